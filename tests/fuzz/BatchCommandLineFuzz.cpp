// libFuzzer target for every command a controller may send, as one line of
// the batch in-file read by the program: the first byte picks the command
// word (the program's table and the link's own words, but those that end
// the program, start an acquisition or open and close the data file), the rest is its argument text, cut
// into words that are mostly numbers of every form ("1x", "1e308", "-0",
// "0x10", empty, thousands of digits). The commands act on a pool of two
// sequences and a data tree of one sweep in the process's own folder. A
// reply must stay within a line, the pool must keep its sequences and the
// data tree its records. Built and run by `make fuzz`.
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

namespace {

const char* const kWords[] = {
    // the program's commands
    "CheckSequence ", "CloseWindow ", "DeleteSequence ", "DisableUserActions", "EnableUserActions", "Export ",
    "GetVexaParams-", "GetChildren ", "GetComment ", "GetLabel ",
    "GetMarker ", "GetParameters ", "GetSeqBlock ", "GetSettings", "GetTarget", "GetVersion", "HardwareAccess ",
    "ImagingGetParams ", "ImagingGetVersion", "ImagingPrimeSeq ", "ImagingSetHisto ", "ImagingSetRange ",
    "ImagingSetSeriesROI ", "ImagingSetSeqROI ", "ImagingSetOverlapReadout ", "ImagingUpdateBinningModes ",
    "ListEvents", "ListMarkers", "ListProtocols", "ListSequences", "SetMarkerGeneral ", "SetMarkerSolutionIndex ",
    "SetMarkerSolutionValue ", "NewSequence ", "OpenOnlineFile ", "OpenPgfFile ", "OpenProtFile ",
    "Reply_ImagingGetVersion ", "SavePgfPool", "SelectSequence ", "SendOfflineAnalysis ", "SendOnlineAnalysis ",
    "SetComment ", "SetLabel ", "SetPulseMode ", "SetPGF ", "SetSeqBlock ", "SetValue ", "SetTarget ",
    "SetWindow ", "ShowWindow ", "SweepInfoExt", "SweepInfo", "Query",
    // the link's own
    "acknowledged", "ConnectionIdentify", "ConnectionProperties ", "Echo ", "GetTime", "SetSleep ", "Time ",
    "WriteHeartbeat ", "Get ", "GetItemStatus ", "Set ", "WriteToNotebook ", "WriteToTermIO ", "Heartbeat"};
constexpr size_t kPicks = sizeof kWords / sizeof kWords[0];

// Number forms a controller's line may hold; a byte below 16 of the
// argument text stands for one of them.
const char* const kNumbers[] = {"1x", "1e308", "-0", "0x10", "", "1", "2", "4", "0", "-1", "2147483647",
                                "-2147483648", "1e3", "7k", "1.5", "nan"};

}  // namespace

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
  const int32_t sequences = Entries_Tree(PgfPoolRoot_PgfBase);
  std::string text;
  for (size_t i = 1; i < size; ++i) {
    const uint8_t c = data[i];
    if (c < 16) text += kNumbers[c];
    else if (c == '\r' || c == '\n') text += ' ';
    else if (c == 0xFF) text += std::string(10000, '9');
    else text += char(c);
  }
  const std::string line = std::string(kWords[data[0] % kPicks]) + text;
  if (line.size() > size_t(kLineSize_BatchComm - 64)) return 0;
  InitModules_QZComm();
  Settings_Setup.BatchCommKind = 1;
  Settings_Setup.OnlineResults = 8;
  SetLine_BatchComm(StrIn::C(line.c_str()));
  ProcessNextCommand_56(Process_QZCommands_16);
  if (std::strlen(OutputString_BatchComm) >= size_t(kLineSize_BatchComm)) __builtin_trap();
  // A pool is never emptied; what a run added goes again.
  if (Entries_Tree(PgfPoolRoot_PgfBase) < 1) __builtin_trap();
  while (Entries_Tree(PgfPoolRoot_PgfBase) > sequences) {
    void* last = Get_Tree(PgfPoolRoot_PgfBase, Entries_Tree(PgfPoolRoot_PgfBase));
    Delete_Tree(PgfPoolTree_PgfBase, last);
  }
  const FileTrees& t = CurrTree_TreeTools;
  if (Entries_Tree(t.PulsedRoot) != 1) __builtin_trap();
  State_StimBase.ControlStatus = 0;
  fuzz_driver::Forget();
  return 0;
}
