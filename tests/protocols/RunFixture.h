// Tests of the protocol runner: the pool fixture with the program's clock
// faked and still unless a test moves it, the runner's outside services at
// their least forms, events written to the Notebook, and the handed-on
// events (Value, Amplifier, ...) noted with their position and time.
#pragma once
#include <memory>
#include <string>
#include <utility>
#include <vector>

#include "core/OSLayer.h"
#include "core/RealTime.h"
#include "protocols/ProtRun.h"
#include "protocols/ProtRunHooks.h"
#include "tests/protocols/PoolFixture.h"

class RunFixture : public PoolFixture {
 protected:
  void SetUp() override {
    PoolFixture::SetUp();
    InstallFakeClock(1000.0, 1.5e9);
    SetFakeClockAutoAdvance(false);
    savedSettings = std::make_unique<ProgramSettings>(Settings_Setup);
    savedState = std::make_unique<StimBaseState>(State_StimBase);
    ResetServices_ProtRun();
    Services_ProtRun.NonBlockingAction = [](ProtocolEvent* e, StrOut error) {
      Clear_Strings(error);
      Ran().push_back({GetEntry_Tree(e) - 1, GetTime_RealTime()});
      return true;
    };
    Ran().clear();
    State_StimBase.ControlStatus = 0;
    State_StimBase.Acquiring = false;
    State_StimBase.SECMAqRunning = false;
    State_StimBase.SECMScanDone = false;
    State_StimBase.MacroExecuting = false;
    Settings_Setup.WriteEvents = true;
    Settings_Setup.WipeAtStart = false;
    Settings_Setup.MinWaitTime = 0.1;
    InitVariables_22();
    Run_5.lastEventIndex = -1;
    Run_5.stepMode = false;
    StackIndex_8 = 0;
    ExecutingEvent_9 = false;
    MakePool({"Test"});
  }
  void TearDown() override {
    StopProtocol_ProtRun();
    ResetServices_ProtRun();
    Settings_Setup = *savedSettings;
    State_StimBase = *savedState;
    SetFakeClockAutoAdvance(true);
    RemoveFakeClock();
    PoolFixture::TearDown();
  }

  // (0-based index, time) of each handed-on event, in order.
  static std::vector<std::pair<int32_t, double>>& Ran() {
    static std::vector<std::pair<int32_t, double>> ran;
    return ran;
  }
  static std::vector<int32_t> RanIndices() {
    std::vector<int32_t> out;
    for (const auto& r : Ran()) out.push_back(r.first);
    return out;
  }

  // An event appended to the current protocol.
  static ProtocolEvent* Add(EventKind kind, int16_t level = 0, double delay = 0.0) {
    ProtocolEvent* e = AddEvent(Protocol_ProtBase, kind, level);
    e->delay = delay;
    GetMaxEvents_ProtProcs();
    return e;
  }
  static ProtocolEvent* AddRepeat(int32_t count, int16_t level = 0, double period = 0.0,
                                  double inc = 0.0, RepeatMode mode = 0) {
    ProtocolEvent* e = Add(Repeat_EventKind, level);
    RepeatParams& p = Params_ProtBase<RepeatParams>(e);
    p.count = count;
    p.period = period;
    p.periodInc = inc;
    p.repeatMode = mode;
    return e;
  }
  static ProtocolEvent* AddNamed(EventKind kind, const char* name, int16_t level = 0) {
    ProtocolEvent* e = Add(kind, level);
    Assign_Strings(Params_ProtBase<GotoParams>(e).markName, StrIn::C(name));
    return e;
  }

  static double Now() { return GetTime_RealTime(); }
  // Starts the whole current protocol as the Control window does.
  static void Start() { StartProtocol_ProtRun(0, LastEvent_ProtBase, false, true); }
  // Passes every step seconds until the run ends or maxSeconds passed;
  // the number of passes.
  static int32_t RunFor(double maxSeconds, double step = 0.01) {
    int32_t passes = 0;
    const double end = Now() + maxSeconds;
    while (State_StimBase.ProtocolRunning && Now() <= end) {
      NextProtocol_ProtRun();
      ++passes;
      AdvanceFakeClock(step);
    }
    return passes;
  }
  // The Notebook lines that contain text.
  static std::vector<std::string> Lines(const std::string& text) {
    std::vector<std::string> out;
    for (const std::string& l : Notebook())
      if (l.find(text) != std::string::npos) out.push_back(l);
    return out;
  }

  std::unique_ptr<ProgramSettings> savedSettings;
  std::unique_ptr<StimBaseState> savedState;
};
