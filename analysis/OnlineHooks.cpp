/*
 * Supplies the least forms of the hooks declared in analysis/OnlineHooks.h and installs them as
 * the hooks' initial values. Each least form does nothing, refuses (the method lookups return
 * false), or records the request where it can be read back: batch and export work lines in string
 * vectors, dialog requests in Noted_OnlineProcs, and MAT-file bytes in two byte vectors. A matrix
 * is built by one ArrayTags call, then one AppendValue call per element; WriteBytes then moves the
 * scratch bytes into MatWritten_MatFile and empties the scratch. ResetHooks_OnlineHooks restores
 * every hook and empties every capture vector.
 */
#include "analysis/OnlineHooks.h"

#include <algorithm>
#include <cstdio>

#include "analysis/OnlineFill.h"
#include "analysis/OnlineProcs.h"
#include "records/OnlineProcs.h"

namespace {
bool NoMethod(StrIn) { return false; }
void KeepLine(StrIn line) { SentToBatch_OnlineHooks.emplace_back(line.s, size_t(Length_Strings(line))); }
void NoCount(int32_t) {}
void KeepWork(StrIn line) { Work_ExpASCII.emplace_back(line.s, size_t(Length_Strings(line))); }
void GraphName(int32_t graph, char* name, int32_t high) {
  // The buffer holds high characters plus the terminator, hence the size high + 1. Graphs are
  // counted from 0 here and from 1 in the name, so graph 0 becomes "Graph_1".
  if (name && high > 0) std::snprintf(name, size_t(high) + 1, "Graph_%d", graph + 1);
}
// The name (at most 32 characters) and the unit (at most 8) are put in brackets inside quotes and
// right-aligned in 16 columns. For example, name Amp and unit mV give seven spaces and then the
// 9-character "Amp[mV]" with its quotes. Without a function, both parts are empty.
void FunctionHeader(int32_t n, char* line, int32_t high) {
  OnlineFunction* f = nullptr;
  GetFunction_OnlineFill(n, f);
  char quoted[64];
  std::snprintf(quoted, sizeof quoted, "\"%.32s[%.8s]\"", f ? f->Name : "", f ? f->Unit : "");
  char field[80];
  std::snprintf(field, sizeof field, "%s%16s", Options_ExpASCII.separator, quoted);
  Concat_Strings(StrOut(line, high), StrIn::C(field));
}
template <typename T>
void Put(T value) {
  // Appends the value's bytes in the machine's own byte order.
  const auto* b = reinterpret_cast<const uint8_t*>(&value);
  MatBytes_MatFile.insert(MatBytes_MatFile.end(), b, b + sizeof value);
}
// A matrix element of 64-bit reals: its tag, the array flags, the
// dimensions and the name, each padded to 8 bytes; the values follow.
void ArrayTags(int32_t rows, int32_t columns, StrIn name) {
  const uint32_t length = uint32_t(Length_Strings(name));
  const uint32_t namePadded = (length + 7) / 8 * 8;
  const uint64_t data = uint64_t(std::max(0, rows)) * uint64_t(std::max(0, columns)) * 8;
  Put<uint32_t>(14);  // miMATRIX
  // The size counts everything after this 8-byte matrix tag: 16 for the flags element, 16 for the
  // dimensions, the 8-byte name tag with the padded name, and the 8-byte values tag with 8 bytes
  // per value. For example, name "ab" with 3 rows by 2 columns gives 16+16+8+8+8+48 = 104.
  Put<uint32_t>(uint32_t(16 + 16 + 8 + namePadded + 8 + data));
  Put<uint32_t>(6), Put<uint32_t>(8), Put<uint32_t>(6), Put<uint32_t>(0);  // miUINT32 flags: double class
  Put<uint32_t>(5), Put<uint32_t>(8), Put<int32_t>(rows), Put<int32_t>(columns);  // miINT32 dimensions
  Put<uint32_t>(1), Put<uint32_t>(length);  // miINT8 name
  // Zero bytes fill the name up to the next multiple of 8.
  for (uint32_t i = 0; i < namePadded; ++i) MatBytes_MatFile.push_back(i < length ? uint8_t(name.s[i]) : 0);
  Put<uint32_t>(9), Put<uint32_t>(uint32_t(data));  // miDOUBLE values
}
void NoteFunctionKind(bool newFunction) {
  Noted_OnlineProcs.emplace_back(newFunction ? "Function Type new" : "Function Type");
}
bool NoteScale() {
  Noted_OnlineProcs.emplace_back("Scale Properties");
  return true;
}
void NoteEntry(OnlineEntry& entry) {
  int32_t number = 0;
  // The entry's 1-based place in the active graph is found by comparing addresses. An entry
  // outside the active graph, or no active graph, reports 0.
  if (OnlineMethod_OnlineBase && ActiveGraphIndex_OnlineBase >= 0 && ActiveGraphIndex_OnlineBase < kGraphs_OnlineTree)
    for (int32_t k = 0; k < kEntries_OnlineTree; ++k)
      if (&OnlineMethod_OnlineBase->Graphs[ActiveGraphIndex_OnlineBase].Entries[k] == &entry) number = k + 1;
  Noted_OnlineProcs.emplace_back("Marker Properties " + std::to_string(number));
}
void AppendValue(double v) { Put<double>(v); }
void WriteBytes() {
  MatWritten_MatFile.insert(MatWritten_MatFile.end(), MatBytes_MatFile.begin(), MatBytes_MatFile.end());
  MatBytes_MatFile.clear();
}
}  // namespace

OutLineProc AddWork_ExpASCII = KeepWork;
std::vector<std::string> Work_ExpASCII;
ExportOptions Options_ExpASCII = {"\t", true, true};
GraphNameProc MakeGraphName_OnlineExport = GraphName;
FunctionNameAppendProc AddFunctionName_OnlineExport = FunctionHeader;
ArrayTagsProc AppendLongrealArrayTags_MatFile = ArrayTags;
LongRealProc AppendLongReal_MatFile = AppendValue;
WriteProc WriteScratch_MatFile = WriteBytes;
std::vector<uint8_t> MatBytes_MatFile;
std::vector<uint8_t> MatWritten_MatFile;

MethodByNameProc SelectAnalysis_OnlineHooks = NoMethod;
MethodByNameProc CopyOnlinePlot_OnlineHooks = NoMethod;
OutLineProc SendToBatch_OnlineHooks = KeepLine;
std::vector<std::string> SentToBatch_OnlineHooks;
CountLinesProc CountNotebookLines_ExpASCII = NoCount;
FunctionKindProc SetFunctionKind_OnlineHooks = NoteFunctionKind;
ScalePropertiesProc SetScaleProperties_OnlineHooks = NoteScale;
EntryPropertiesProc SetEntryProperties_OnlineHooks = NoteEntry;

// Must set the same hooks to the same values as the definitions above, so that a reset gives back
// the state the program started with.
void ResetHooks_OnlineHooks() {
  SelectAnalysis_OnlineHooks = NoMethod;
  CopyOnlinePlot_OnlineHooks = NoMethod;
  SendToBatch_OnlineHooks = KeepLine;
  SentToBatch_OnlineHooks.clear();
  CountNotebookLines_ExpASCII = NoCount;
  SetFunctionKind_OnlineHooks = NoteFunctionKind;
  SetScaleProperties_OnlineHooks = NoteScale;
  SetEntryProperties_OnlineHooks = NoteEntry;
  AddWork_ExpASCII = KeepWork;
  Work_ExpASCII.clear();
  Options_ExpASCII = {"\t", true, true};
  MakeGraphName_OnlineExport = GraphName;
  AddFunctionName_OnlineExport = FunctionHeader;
  AppendLongrealArrayTags_MatFile = ArrayTags;
  AppendLongReal_MatFile = AppendValue;
  WriteScratch_MatFile = WriteBytes;
  MatBytes_MatFile.clear();
  MatWritten_MatFile.clear();
}
