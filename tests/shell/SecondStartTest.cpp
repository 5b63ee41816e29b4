// The program started twice in one process with `make run`'s configuration
// (the Stato P1 on the simulated Tanq-B), headless: each run records a
// series of the pool's "IV" sequence with Store on and quits; both data
// files hold the series with every sample of its sweep. In the second run
// the calendar is then put 30 s behind the program's clock: the Control
// window's clock check moves the clock back, and the Potentiostat window
// shows an overload of the simulated head on the monitor's next pass.
// Before the second run draws anything, the Fixed Y-scale choice finds no
// sweep of the first run to take its scale from.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <utility>
#include <vector>

#include "amplifier_front/PotDialog.h"
#include "amplifier_front/PotSim.h"
#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "core/BufferText.h"
#include "core/Hooks.h"
#include "core/OSLayer.h"
#include "core/RealTime.h"
#include "core/Tree.h"
#include "platform/PScreen.h"
#include "datafile/DataFile.h"
#include "datafile/FileIO.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModMenus.h"
#include "shell/MainMenus.h"
#include "state/Setup.h"
#include "tests/ProgramRun.h"
#include "text/TermWindow.h"
#include "tracewin/FileDialog.h"

namespace {

class SecondStartTest : public ProgramRunFixture {
 protected:
  // The start's file dialog closed, Store on, the first sequence button
  // clicked and its series run to its end.
  void RecordSeries() {
    Then(NoDataFileAtStart);
    Then([this] {
      // Each start has its menus, none of them found taken.
      EXPECT_NE(0, FileMenu_ModMenus);
      EXPECT_NE(0, Menu_TermWindow);
      EXPECT_EQ(std::string::npos, Said().find("already used as menu")) << Said();
      // The Notebook's writer and the alerts, as this start installed them.
      writers.push_back({WriteLine_Hooks, OKAlert_Hooks});
      Toggle(Dialog_ControlDialog, Store_ControlDialog);
      EXPECT_TRUE(Storing_FileIO());
      files.push_back(CurrTree_TreeTools.FilePath);
      Toggle(Dialog_ControlDialog, FirstSeqButton_ControlPool);
      EXPECT_TRUE(State_StimBase.Acquiring) << Said();
      return true;
    });
    Then(RecordingEnded);
  }
  void RunProgram() {
    idleCalls = 0;
    nextStep = 0;
    Configure_TanqSim(FromName_TanqSim("tanq-b"));
    // Started as `make run` starts it: the configuration on the command
    // line, which the start reads and clears.
    Assign_Strings(CommandLine_MacEnv, StrIn::C(path.c_str()));
    Run();
    script.clear();
  }

  // The recorded series of a data file: its label and, for each trace of
  // its first sweep, the samples the file holds of it.
  struct Recorded {
    std::string label;
    int32_t sweeps = 0;
    std::vector<int32_t> points;
    std::vector<int32_t> readable;
  };
  static Recorded Read(const std::string& path) {
    Recorded r;
    StoredFile file = ReadBack(path);
    SeriesRecord* series = file.Groups() == 1 && file.SeriesIn(1) == 1 ? file.Series(1, 1) : nullptr;
    if (series == nullptr) return r;
    r.label = series->SeriesLabel;
    r.sweeps = file.SweepsIn(1, 1);
    for (int32_t k = 1; k <= file.TracesIn(1, 1, 1); ++k) {
      const TraceRecord* trace = file.Trace(1, 1, 1, k);
      r.points.push_back(trace->DataPoints);
      r.readable.push_back(int32_t(file.Samples(trace).size()));
    }
    return r;
  }

  std::vector<std::string> files;
  std::vector<std::pair<NotebookTextProc, AlertTextProc>> writers;
};

TEST_F(SecondStartTest, TwoRunsInOneProcessStoreTheirSeriesInFullAndAClockMovedBackStillShowsTheOverload) {
  WriteConfiguration();
  RecordSeries();
  ThenQuit();
  RunProgram();
  EXPECT_FALSE(Dialog_ControlDialog.open) << "the first run's windows went with its end";
  EXPECT_EQ(nullptr, FirstWindow_PScreen()) << "a window of the first run is left on the screen";
  ASSERT_EQ(1u, writers.size());
  EXPECT_NE(writers[0].first, WriteLine_Hooks) << "the Notebook's writer went with the first run";
  EXPECT_NE(writers[0].second, OKAlert_Hooks) << "the alerts went with the first run";

  // The oscilloscope of the second run has drawn nothing yet: taking the
  // Y scale of the last drawn sweep must not reach the first run's tree.
  Then(NoDataFileAtStart);
  Then([] {
    EXPECT_TRUE(Choose(Bar_MainMenus.DisplayMenu, "Fixed Y-scale"));
    EXPECT_TRUE(Choose(Bar_MainMenus.DisplayMenu, "Auto Y-scale"));
    return true;
  });
  RecordSeries();
  // Then the calendar 30 s behind the program's clock, and a minute on,
  // when the Control window checks the clock again.
  bool shownBefore = true, shownAfter = false;
  double before = 0.0, after = 0.0, driven = 0.0, shownAt = 0.0;
  script.push_back([&] {
    InstallFakeClock(ElapsedSeconds(), CurrentClockSource().calendarUtc() - 30.0 - GetTimeDiff_RealTime());
    AdvanceFakeClock(61.0);
    before = GetTime_RealTime();
    shownBefore = OverloadShown_PotDialog(0);
    return true;
  });
  script.push_back([&] {
    after = GetTime_RealTime();
    if (after > before - 20.0) return idleCalls > 200000;  // the clock check has not come yet
    // The most sensitive range with the cell driven: the head overloads,
    // also in the finer stimulus range the recorded "IV" chose.
    SetRange_PotSim(11);
    EXPECT_EQ(0, SetDacReal_Tanq(StimDac_PotSim, 5.0));
    driven = GetTime_RealTime();
    return true;
  });
  script.push_back([&] {
    AdvanceFakeClock(0.05);
    shownAfter = OverloadShown_PotDialog(0);
    shownAt = GetTime_RealTime();
    return shownAfter || idleCalls > 200000;
  });
  ThenQuit();
  RunProgram();
  ASSERT_EQ(2u, writers.size());
  EXPECT_EQ(writers[0], writers[1]) << "the second start installs the Notebook's writer and the alerts afresh";

  EXPECT_FALSE(shownBefore);
  EXPECT_NEAR(before - 30.0, after, 1.0) << "the clock check moved the clock back 30 s";
  EXPECT_TRUE(shownAfter) << "the overload was shown after the clock moved back";
  EXPECT_LT(shownAt - driven, 2.0) << "the overload waited for the clock to catch up";

  ASSERT_EQ(2u, files.size());
  EXPECT_NE(files[0], files[1]);
  const Recorded first = Read(files[0]);
  const Recorded second = Read(files[1]);
  for (const Recorded& r : {first, second}) {
    EXPECT_EQ("IV", r.label);
    EXPECT_GE(r.sweeps, 1);
    ASSERT_GE(r.points.size(), 2u);
    for (size_t k = 0; k < r.points.size(); ++k) {
      EXPECT_GE(r.points[k], 600) << k;
      EXPECT_EQ(r.points[k], r.readable[k]) << k;
    }
  }
  EXPECT_EQ(first.points, second.points);
  EXPECT_EQ(first.sweeps, second.sweeps);
}

}  // namespace
