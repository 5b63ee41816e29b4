// libFuzzer target for the arguments of the program's commands that read
// names, numbers, paths, targets, binhex blocks, times and keywords from the
// controller's line: the first byte picks the command word, the rest is its
// argument text; the last pick resolves the bytes as a path against the
// folders writing commands are confined to. The commands act on a pool of
// two sequences and a data tree of one sweep. A reply must stay within a
// line, and the pool must keep its sequences. Built and run by `make fuzz`.
#include <cstring>
#include <string>

#include "batch/BatchComm.h"
#include "batch/QZComm.h"
#include "batch/QZCommIO.h"
#include "core/IOBase.h"
#include "core/OSLayer.h"
#include "core/Tree.h"
#include "datafile/TreeTools.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfPool.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "tests/fuzz/FuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzz_driver::Headless();
    fuzz_driver::QuietHooks();
    Initialize_IOBase();
    SetDirectory_IOBase(StrIn::C(fuzz_driver::Folder().c_str()));
    InitSettings_SetupProcs(false);
    InstallFakeClock(100.0, 1.0e9);
    InitModule_PgfPool();
    GenDefPool_PgfPool();
    GenDefStimulus_PgfPool(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, "A");
    FileTrees& t = CurrTree_TreeTools;
    CreateTrees_TreeTools(t);
    GroupRecord* group = nullptr;
    SeriesRecord* series = nullptr;
    SweepRecord* sweep = nullptr;
    TraceRecord* trace = nullptr;
    AddGroup_TreeTools(t.PulsedTree, t.PulsedRoot, group, 0, 0);
    AddSeries_TreeTools(t.PulsedTree, group, series, 0);
    AddSweep_TreeTools(t.PulsedTree, series, sweep, 0);
    AddTrace_TreeTools(t.PulsedTree, sweep, trace, 0);
    t.DataFile.isOpen = true;
    return true;
  }();
  (void)ready;
  if (size == 0) return 0;
  // (CloseWindow reads its names as ShowWindow does, which hides nothing.)
  static const char* const kWords[] = {"GetParameters ",   "SetWindow ",          "ShowWindow ",
                                       "SendOnlineAnalysis ", "GetChildren ",      "GetLabel ",
                                       "SetLabel ",         "SetComment ",         "NewSequence ",
                                       "GetSeqBlock ",      "SetSeqBlock ",        "CheckSequence ",
                                       "GetMarker ",        "SetMarkerGeneral ",   "SetMarkerSolutionIndex ",
                                       "ImagingSetSeriesROI ", "ImagingSetHisto ", "ImagingPrimeSeq ",
                                       "ImagingUpdateBinningModes ", "SetPulseMode ", "DeleteSequence "};
  const int32_t sequences = Entries_Tree(PgfPoolRoot_PgfBase);
  constexpr size_t kPicks = sizeof kWords / sizeof kWords[0];
  const size_t pick = data[0] % (kPicks + 1);
  std::string text(reinterpret_cast<const char*>(data + 1), size - 1);
  for (char& c : text)
    if (c == 0 || c == '\r' || c == '\n') c = ' ';
  if (text.size() > size_t(kLineSize_BatchComm - 64)) text.resize(size_t(kLineSize_BatchComm - 64));
  InitModules_QZComm();
  Settings_Setup.BatchCommKind = 1;
  Settings_Setup.OnlineResults = 8;
  if (pick == kPicks) {
    KeepFolders_QZCommIO();
    char resolved[256] = "";
    if (InsideFolders_QZCommIO(StrIn::C(text.c_str()), resolved) && std::strlen(resolved) > 255) __builtin_trap();
  } else {
    const std::string line = std::string(kWords[pick]) + text;
    SetLine_BatchComm(StrIn::C(line.c_str()));
    Process_QZCommands_16();
    if (std::strlen(OutputString_BatchComm) >= size_t(kLineSize_BatchComm)) __builtin_trap();
    // A pool is never emptied; what a run added goes again.
    if (Entries_Tree(PgfPoolRoot_PgfBase) < 1) __builtin_trap();
    while (Entries_Tree(PgfPoolRoot_PgfBase) > sequences) {
      void* last = Get_Tree(PgfPoolRoot_PgfBase, Entries_Tree(PgfPoolRoot_PgfBase));
      Delete_Tree(PgfPoolTree_PgfBase, last);
    }
  }
  State_StimBase.ControlStatus = 0;
  fuzz_driver::Forget();
  return 0;
}
