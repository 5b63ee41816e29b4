#include "analysis/OnlineHooks.h"

namespace {
void NoDraw(SeriesRecord*, int32_t, bool, bool, bool, bool, bool, bool, bool) {}
bool NoMethod(StrIn) { return false; }
void KeepLine(StrIn line) { Written_QZCommIO.emplace_back(line.s, size_t(Length_Strings(line))); }
void NoCount(int32_t) {}
}  // namespace

DoDrawProc DoDraw_OnlineGraph = NoDraw;
MethodByNameProc SelectAnalysis_OnlineDialog = NoMethod;
MethodByNameProc CopyOnlinePlot_OnlineDialog = NoMethod;
OutLineProc WriteToOutFile_QZCommIO = KeepLine;
std::vector<std::string> Written_QZCommIO;
CountLinesProc CountNotebookLines_ExpASCII = NoCount;

void ResetHooks_OnlineHooks() {
  DoDraw_OnlineGraph = NoDraw;
  SelectAnalysis_OnlineDialog = NoMethod;
  CopyOnlinePlot_OnlineDialog = NoMethod;
  WriteToOutFile_QZCommIO = KeepLine;
  Written_QZCommIO.clear();
  CountNotebookLines_ExpASCII = NoCount;
}
