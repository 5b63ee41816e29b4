#include "export/ExportLinks.h"

#include <cstring>

#include "analysis/OnlineHooks.h"
#include "replay/TreeProcsTrace.h"
#include "state/Setup.h"

bool GetDataOffsets_ExpASCII(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, float*& data,
                             int32_t& first, int32_t& count);

void InstallLinks_Export() {
  CountNotebookLines_ExpASCII = export_links::CountLines;
  AddWork_ExpASCII = export_links::AddWork;
  AppendLongrealArrayTags_MatFile = export_links::ArrayTags;
  AppendLongReal_MatFile = export_links::LongReal;
  WriteScratch_MatFile = export_links::WriteScratch;
  GetDataOffsets_TreeProcs = GetDataOffsets_ExpASCII;
}

void SetAnalysisOptions_Export() {
  const ProgramSettings& p = Settings_Setup;
  Assign_Strings(Options_ExpASCII.separator, StrIn(p.ASCIISeparator, int32_t(strnlen(p.ASCIISeparator, 3))));
  Options_ExpASCII.headers = p.ASCIIHeaders;
  Options_ExpASCII.scientific = p.ScientUnits;
}
