// Tests of the runner's series: the sweep runner's headless environment
// (data file trees with a group, the fake clock, which a wait moves on) with
// the stimulus pool being the tree the test sequences are built in, a
// protocol pool with one protocol "Run", the runner's outside services at
// their least forms, the sweeps and series that the sweep runner completed
// counted, and the handed-on events noted with the number of sweeps
// completed so far. Without a data file the sweeps are not stored.
#pragma once
#include <functional>
#include <string>
#include <vector>

#include "pgf_editor/PgfBase.h"
#include "protocols/ProtASCII.h"
#include "protocols/ProtFile.h"
#include "protocols/ProtHooks.h"
#include "protocols/ProtProcs.h"
#include "protocols/ProtRun.h"
#include "protocols/ProtRunHooks.h"
#include "protocols/ProtTree.h"
#include "tests/acquisition/SweepRunFixture.h"

class RunAcqFixture : public SweepRunFixture {
 protected:
  void SetUp() override {
    SweepRunFixture::SetUp();
    InitModule_ProtASCII();
    InitModule_ProtFile();
    InitModule_ProtRun();
    VersionNumber_ProtTree = 9;
    ResetServices_ProtRun();
    ResetDefaults_ProtHooks();
    Services_ProtRun.NonBlockingAction = [](ProtocolEvent* e, StrOut error) {
      Clear_Strings(error);
      Ran().push_back({GetEntry_Tree(e) - 1, Sweeps()});
      return true;
    };
    Ran().clear();
    Sweeps() = 0;
    SeriesEnded() = 0;
    SweepServices_StimRun.AfterSweep = [] { ++Sweeps(); };
    SweepServices_StimRun.AfterSeries = [] { ++SeriesEnded(); };
    savedPoolTree = PgfPoolTree_PgfBase;
    savedPoolRoot = PgfPoolRoot_PgfBase;
    PgfPoolTree_PgfBase = CurrTree_TreeTools.StimTree;
    PgfPoolRoot_PgfBase = CurrTree_TreeTools.StimRoot;
    State_StimBase.ProtocolRunning = false;
    State_StimBase.Acquiring = false;
    State_StimBase.NoHardware = true;  // simulated data unless a board opens
    // The sweeps are entered in the data tree, not written to a file.
    savedOpen = CurrTree_TreeTools.DataFile.isOpen;
    CurrTree_TreeTools.DataFile.isOpen = false;
    scratch.assign(1 << 16, 0);
    State_StimBase.ScratchVector = scratch.data();
    State_StimBase.ScratchSize = static_cast<int32_t>(scratch.size());
    State_StimBase.ProtReadOnly = false;
    Settings_Setup.WriteEvents = true;
    Settings_Setup.WipeAtStart = false;
    Settings_Setup.BreakStore = false;
    InitVariables_22();
    Run_5.lastEventIndex = -1;
    Run_5.stepMode = false;
    StackIndex_8 = 0;
    ExecutingEvent_9 = false;
    if (ProtocolTree_ProtBase) Shutdown_Tree(ProtocolTree_ProtBase);
    ProtocolTree_ProtBase = nullptr;
    ProtocolRoot_ProtBase = nullptr;
    Protocol_ProtBase = nullptr;
    InitEvents_ProtProcs();
    ASSERT_TRUE(AllocateProtocol_ProtProcs());
    Assign_Strings(Protocol_ProtBase->name, "Run");
  }
  void TearDown() override {
    StopProtocol_ProtRun();
    if (ProtocolTree_ProtBase) Shutdown_Tree(ProtocolTree_ProtBase);
    ProtocolTree_ProtBase = nullptr;
    ProtocolRoot_ProtBase = nullptr;
    Protocol_ProtBase = nullptr;
    Event_ProtBase = nullptr;
    InitEvents_ProtProcs();
    PgfPoolTree_PgfBase = savedPoolTree;
    PgfPoolRoot_PgfBase = savedPoolRoot;
    State_StimBase.NoHardware = false;
    CurrTree_TreeTools.DataFile.isOpen = savedOpen;
    ResetServices_ProtRun();
    ResetDefaults_ProtHooks();
    SweepRunFixture::TearDown();
  }

  // (0-based index, sweeps in the last series) of each handed-on event.
  static std::vector<std::pair<int32_t, int32_t>>& Ran() {
    static std::vector<std::pair<int32_t, int32_t>> ran;
    return ran;
  }
  static int32_t& Sweeps() {
    static int32_t n = 0;
    return n;
  }
  static int32_t& SeriesEnded() {
    static int32_t n = 0;
    return n;
  }
  static SeriesRecord* LastStoredSeries() {
    return static_cast<SeriesRecord*>(SearchLast_Tree(CurrTree_TreeTools.PulsedRoot, 2));
  }
  static int32_t SeriesCount() {
    int32_t n = 0;
    for (int32_t g = 1; g <= Entries_Tree(CurrTree_TreeTools.PulsedRoot); ++g)
      n += Entries_Tree(Get_Tree(CurrTree_TreeTools.PulsedRoot, g));
    return n;
  }

  static ProtocolEvent* Add(EventKind kind, int16_t level = 0) {
    auto* e = static_cast<ProtocolEvent*>(Create_Tree(ProtocolTree_ProtBase, Protocol_ProtBase));
    FillDefaultEvent_ProtProcs(e, kind, level);
    GetMaxEvents_ProtProcs();
    return e;
  }
  static ProtocolEvent* AddSeries(const char* sequence, EventKind kind = Series_EventKind,
                                  int16_t level = 0) {
    ProtocolEvent* e = Add(kind, level);
    Assign_Strings(Params_ProtBase<SeriesParams>(e).sequence, StrIn::C(sequence));
    return e;
  }
  // A sequence "IV" of n sweeps: one output sampled on input 0, 10 ms.
  Stimulation* IV(int32_t sweeps) {
    Stimulation* s = Sequence(sweeps);
    Input(s, 0);
    return s;
  }

  static double Now() { return GetTime_RealTime(); }
  static void Start() { StartProtocol_ProtRun(0, LastEvent_ProtBase, false, true); }
  // Passes every step seconds while the run (or a series) goes on, at most
  // maxPasses; the number of passes. onPass runs before each pass.
  int32_t RunFor(int32_t maxPasses, double step = 0.002) {
    int32_t passes = 0;
    while ((State_StimBase.ProtocolRunning || State_StimBase.Acquiring) && passes < maxPasses) {
      if (onPass) onPass(passes);
      NextProtocol_ProtRun();
      ++passes;
      AdvanceFakeClock(step);
    }
    return passes;
  }

  std::function<void(int32_t)> onPass;
  std::vector<uint8_t> scratch;
  bool savedOpen = false;
  TreeHandle savedPoolTree = nullptr;
  StimRoot* savedPoolRoot = nullptr;
};
