// Tests of the sweep runner: the set-up's environment with the program's
// clock faked, and a small runner that drives a series as the protocol
// runner does (set-up, start, a poll per main-loop pass with the clock
// moved on, resume while it waits, display, end of series), noting the
// order in which the sub-sweeps start.
#pragma once
#include <string>
#include <vector>

#include "acquisition/StimRunSweep.h"
#include "core/OSLayer.h"
#include "core/RealTime.h"
#include "daq/Tanq.h"
#include "platform/tanq/TanqSim.h"
#include "tests/acquisition/SetupFixture.h"

class SweepRunFixture : public SetupFixture {
 protected:
  void SetUp() override {
    SetupFixture::SetUp();
    InstallFakeClock(1000.0, 1.5e9);
    ResetSweepServices_StimRun();
    InitModule_Tanq();
    State_StimBase.ControlStatus = 0;
    State_StimBase.QuitRequested = false;  // a whole-program run before this one quit
    Settings_Setup.MinWaitTime = 0.0;
    Settings_Setup.ADBoard = 0;
  }
  void TearDown() override {
    SetFakeClockAutoAdvance(true);
    Shutdown_Tanq();
    Reset_TanqSim();
    ResetSweepServices_StimRun();
    SetupFixture::TearDown();
    RemoveFakeClock();
  }

  // One sweep of the series: set-up, start, polls every step seconds (at
  // most maxPolls), resume until nothing is awaited. The kinds started go
  // to order ("L1" leak 1, "M" main; "pause" for a wait between them).
  // FALSE when a step failed.
  bool RunSweep(Stimulation* s, int32_t sweep, bool simulated, double step,
                int32_t maxPolls = 100000) {
    Assign_Strings(label_, "");
    if (!SetupSweep_StimRun(label_, sizeof label_ - 1, s, sweep == 1, sweep, true, false, simulated))
      return false;
    double now = GetTime_RealTime();
    if (!StartSweep_StimRun(sweep == 1, now, now)) return false;
    Note();
    double last = now;
    for (;;) {
      bool running = true;
      while (StillAcquiring_StimRun(last, now, running)) {
        if (++polls > maxPolls) return false;
        if (onPoll) onPoll();
        AdvanceFakeClock(step);
      }
      if (!running) return false;
      bool waiting = false;
      const uint8_t kind = AqDescr_StimRun.SweepKind;
      const int32_t leak = AqDescr_StimRun.LeakIndex;
      if (!ResumeMainOrLeak_StimRun(now, waiting, false, sweep == s->NumberSweeps)) return false;
      if (!waiting) break;
      if (AqDescr_StimRun.SweepKind == kind && AqDescr_StimRun.LeakIndex == leak) {
        if (order.empty() || order.back() != "pause") order.push_back("pause");
        AdvanceFakeClock(step);
      } else {
        Note();
      }
    }
    DisplaySweep_StimRun(sweep == s->NumberSweeps);
    return true;
  }
  bool RunSeries(Stimulation* s, bool simulated, double step) {
    bool ok = true;
    for (int32_t w = 1; w <= s->NumberSweeps && ok; ++w) ok = RunSweep(s, w, simulated, step);
    bool reselect = false;
    EndOfSeries_StimRun(reselect, !ok);
    return ok;
  }
  void Note() {
    const AqDescr& d = AqDescr_StimRun;
    order.push_back(d.SweepKind == 2 ? "M" : "L" + std::to_string(d.LeakIndex));
  }

  std::vector<std::string> order;
  int32_t polls = 0;
  void (*onPoll)() = nullptr;
};
