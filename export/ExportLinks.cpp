/*
 * Installs export procedures into the procedure variables of the analysis engine and of the Replay
 * window's trace export, and copies the ASCII export settings into the analysis engine's options.
 * The two local adapters turn graph names and column heads from std::string into bounded character
 * buffers.
 */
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

namespace {
void GraphName(int32_t graph, char* name, int32_t high) {
  // Nothing is written for a null buffer or a negative high; FunctionHead appends to line instead
  // of replacing its contents.
  if (name && high >= 0) Assign_Strings(StrOut(name, high), StrIn::C(GraphName_OnlineExportLinks(graph).c_str()));
}
void FunctionHead(int32_t function, char* line, int32_t high) {
  std::string head;
  FunctionHead_OnlineExportLinks(function, head);
  if (line && high >= 0) Concat_Strings(StrOut(line, high), StrIn::C(head.c_str()));
}
}  // namespace

void InstallOnlineExportLinks_Export() {
  MakeGraphName_OnlineExport = GraphName;
  AddFunctionName_OnlineExport = FunctionHead;
}

void SetAnalysisOptions_Export() {
  const ProgramSettings& p = Settings_Setup;
  // The separator field is read up to its first NUL, at most 3 characters.
  Assign_Strings(Options_ExpASCII.separator, StrIn(p.ASCIISeparator, int32_t(strnlen(p.ASCIISeparator, 3))));
  Options_ExpASCII.headers = p.ASCIIHeaders;
  Options_ExpASCII.scientific = p.ScientUnits;
}
