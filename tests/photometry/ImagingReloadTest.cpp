#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>
#include <vector>

#include "batch/QZComm.h"
#include "core/IOBytes.h"
#include "core/OSLayer.h"
#include "core/Tree.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/TreeTools.h"
#include "display/OsciDialog.h"
#include "photometry/ImagingLink.h"
#include "photometry/ImagingParams.h"
#include "photometry/ImagingReload.h"
#include "photometry/ImagingRoi.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryPgf.h"
#include "tests/pgf_editor/PoolFixture.h"

namespace {

// An open data file "x.dat" whose tree holds, in group 1, series 1
// (unmarked, 1 sweep), 2 (marked, 2 sweeps), 3 (marked, no sweeps) and 4
// (marked, 1 sweep), and in group 2 series 1 (marked, 1 sweep), all of the
// pool's "Img" sequence (3 exposures a cycle, 4 cycles, 2 ROIs). Imaging
// on at debug level 1, batch control a sender without polling.
class ImagingReloadTest : public PoolFixture {
 protected:
  void SetUp() override {
    PoolFixture::SetUp();
    EnterTemp();
    InstallFakeClock(100.0, 1.0e9);
    ASSERT_TRUE(GenDefPool_PgfPool());
    Settings_Setup.PhotoKind = 0;
    Settings_Setup.ImagingKind = 4;
    Settings_Setup.Vistrel = false;
    InitModule_Photometry();
    InitParams_79(Settings_Setup.Photo, 1);
    ImagingDebug_Photometry = 1;
    State_StimBase.Acquiring = false;
    State_StimBase.ControlStatus = 0;
    InitModules_QZComm();
    Settings_Setup.BatchCommKind = 2;
    Settings_Setup.BatchCommPolling = false;
    Settings_Setup.BatchCommAddresses = 0;
    Settings_Setup.BatchCommTarget = 0;
    Assign_Strings(Settings_Setup.BatchCommPath, StrIn::C(tmp.c_str()));
    State_StimBase.BatchActive = true;
    ASSERT_TRUE(Startup_QZComm());
    Stimulation* s = Add("Img");
    s->SampleInterval = 1e-3;
    ImagingParameters_PhotometryPgf v;
    v.Exposure[0] = v.Exposure[1] = v.Exposure[2] = 0.01;
    v.Readout = 0.01, v.Cycles = 4, v.Rois = 2;
    ASSERT_TRUE(SetImagingParameters_PhotometryPgf(s, v, true, true));
    FileTrees& t = CurrTree_TreeTools;
    ASSERT_TRUE(CreateTrees_TreeTools(t));
    keptStimRoot = t.StimRoot;
    t.StimRoot = reinterpret_cast<StimRoot*>(PgfPoolRoot_PgfBase);
    std::ofstream(tmp + "x.dat") << std::string(256, 'h');
    ASSERT_TRUE(Open_IOBytes(StrIn::C((tmp + "x.dat").c_str()), nullptr, IORead | IOWrite, t.DataFile));
    t.Writable = true;
    Assign_Strings(t.FileName, "x.dat");
    groups[0] = static_cast<GroupRecord*>(Get_Tree(t.PulsedRoot, 1));
    groups[0]->GroupCount = 1;
    const int32_t stim = GetEntry_Tree(s);
    struct Plan {
      int32_t group, sweeps;
      bool marked;
    };
    for (const Plan& p : {Plan{0, 1, false}, Plan{0, 2, true}, Plan{0, 0, true}, Plan{0, 1, true}, Plan{1, 1, true}}) {
      if (!groups[p.group]) { ASSERT_TRUE(AddGroup_TreeTools(t.PulsedTree, t.PulsedRoot, groups[p.group], 0, 2)); }
      SeriesRecord* series = nullptr;
      ASSERT_TRUE(AddSeries_TreeTools(t.PulsedTree, groups[p.group], series, 0));
      series->SeriesCount = Entries_Tree(groups[p.group]);
      for (int32_t w = 1; w <= p.sweeps; ++w) {
        SweepRecord* sweep = nullptr;
        ASSERT_TRUE(AddSweep_TreeTools(t.PulsedTree, series, sweep, 0));
        sweep->StimCount = stim;
        sweep->SweepCount = w;
      }
      SetMark_Tree(series, p.marked);
    }
    Notebook();
  }
  void TearDown() override {
    TerminateReloading_132();
    FileTrees& t = CurrTree_TreeTools;
    if (t.DataFile.isOpen) Close_IOBytes(t.DataFile);
    t.StimRoot = keptStimRoot;
    DeleteTrees_TreeTools(t);
    t.Selection = TreeSelection{};
    t.Target = nullptr;
    Close_QZComm();
    InitModules_QZComm();
    RemoveFakeClock();
    PoolFixture::TearDown();
  }

  // The Replay target: the root (level 0), a group (1) or a series (2).
  void Select(int32_t level, int32_t group = 1, int32_t series = 0) {
    FileTrees& t = CurrTree_TreeTools;
    TreeSelection& s = t.Selection;
    s = TreeSelection{t.PulsedRoot, nullptr, nullptr, nullptr, nullptr, nullptr, level};
    if (level >= 1) s.Group = groups[group - 1];
    if (level >= 2) s.Series = static_cast<SeriesRecord*>(Get_Tree(s.Group, series));
    t.Target = level == 0 ? static_cast<void*>(s.Root) : level == 1 ? static_cast<void*>(s.Group) : s.Series;
  }

  // Runs the transfer to its end: every request is answered at once (all
  // images of the series counted); the requests' group and series counts.
  std::vector<std::string> RunToEnd() {
    std::vector<std::string> asked;
    for (int32_t pass = 0; pass < 20 && ReloadActive_Photometry(); ++pass) {
      PeriodicTask_Photometry();
      for (const std::string& line : Notebook()) {
        const std::string head = "RequestSeriesROI    ImagingRecompute \"Img\", ";
        if (line.rfind(head, 0) == 0) asked.push_back(line.substr(head.size()));
      }
      if (Reload_Status == 2) {
        Roi_Photometry.Rois = 1;
        Roi_Photometry.Processed = Reload_SeriesImages;
      }
    }
    return asked;
  }

  // The line of the last block this program wrote.
  std::string Sent() const {
    std::ifstream in(tmp + "VxNBatch.In");
    std::string head, line;
    std::getline(in, head);
    std::getline(in, line);
    return line;
  }

  StimRoot* keptStimRoot = nullptr;
  GroupRecord* groups[2] = {};
};

TEST_F(ImagingReloadTest, TheReloadAsksForTheMarkedSeriesBelowTheTarget) {
  // 3 frames x 4 cycles a sweep. Series 3 has no sweeps and is passed over;
  // the group ends the walk of a group, the root's goes on into group 2.
  struct Case {
    int32_t level, series;
    std::vector<std::string> asked;
  };
  const Case cases[] = {
      {1, 0, {"24, 1, 2, \"x\"", "12, 1, 4, \"x\""}},
      {0, 0, {"24, 1, 2, \"x\"", "12, 1, 4, \"x\"", "12, 2, 1, \"x\""}},
      {2, 2, {"24, 1, 2, \"x\""}},
  };
  for (const Case& c : cases) {
    Select(c.level, 1, c.series);
    ReloadROI_64();
    EXPECT_EQ(c.asked, RunToEnd()) << "level " << c.level;
    EXPECT_FALSE(ReloadActive_Photometry());
  }
}

TEST_F(ImagingReloadTest, BreakEndsTheTransferAfterTheSeriesDone) {
  for (const bool histograms : {false, true}) {
    Select(1);
    State_StimBase.ControlStatus = 0;
    if (histograms) GetHistograms_65();
    else ReloadROI_64();
    PeriodicTask_Photometry();  // series 2 asked for
    ASSERT_EQ(2, Reload_Status);
    Notebook();
    State_StimBase.ControlStatus = 4;
    PeriodicTask_Photometry();
    EXPECT_FALSE(ReloadActive_Photometry());
    const std::vector<std::string> lines = Notebook();
    const std::string aborted = histograms ? "Imaging: Histogram transfer aborted" : "Imaging: Recompute aborted";
    EXPECT_NE(std::find(lines.begin(), lines.end(), aborted), lines.end()) << ::testing::PrintToString(lines);
    // Series 4 is not asked for.
    for (const std::string& line : lines) EXPECT_EQ(std::string::npos, line.find("Request")) << line;
  }
  State_StimBase.ControlStatus = 0;
}

TEST_F(ImagingReloadTest, HistogramLinesThatCannotBeStoredAreRefused) {
  const int32_t counts[4] = {1, 2, 3, 4};
  auto put = [&](int32_t first) {
    char error[128] = "";
    const bool ok = ImagingSetHisto_Photometry(1, 2, 2, first, 1, 1, 1, 4, 10.0, counts, StrOut(error));
    return ok ? std::string("Done") : std::string(error);
  };
  // No reload runs: no source series.
  EXPECT_EQ("Source series is NIL !", put(0));
  // A later line without the series its first line made.
  EXPECT_EQ("no histogram series", put(1));
  State_StimBase.Acquiring = true;
  EXPECT_EQ("acquiring", put(0));
  State_StimBase.Acquiring = false;
  Settings_Setup.ImagingKind = 0;
  EXPECT_EQ("not active", put(0));
  // Nothing was added to the tree.
  EXPECT_EQ(4, Entries_Tree(groups[0]));
  EXPECT_EQ(1, Entries_Tree(groups[1]));
}

TEST_F(ImagingReloadTest, AtDebugLevelThreeTheReloadEchoesSimulatedValues) {
  // The number of "ImagingDebug.On" gives the level: 2 and 3, else 1.
  struct Level {
    const char* text;
    int32_t level;
  };
  for (const Level& l : {Level{"3\n", 3}, Level{"2.2\n", 2}, Level{"7\n", 1}, Level{"\n", 1}}) {
    std::ofstream(tmp + "ImagingDebug.On") << l.text;
    ReadDebugMode_Photometry();
    EXPECT_EQ(l.level, ImagingDebug_Photometry) << l.text;
  }
  ImagingDebug_Photometry = 3;
  // Series 2, two sweeps: nothing is asked of the imaging application; the
  // values of 3 ROIs (the sequence has 2) go out through the link as an
  // echo, sweep 2's 36 values last, at offset 3 x 4 x 3.
  Select(2, 1, 2);
  ReloadROI_64();
  PeriodicTask_Photometry();
  const std::vector<std::string> lines = Notebook();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "RequestSeriesROI - debug"), lines.end());
  for (const std::string& line : lines) EXPECT_EQ(std::string::npos, line.find("ImagingRecompute")) << line;
  EXPECT_EQ(0u, Sent().rfind("Echo ImagingSetSeriesROI 1,2,1,3,36,36,", 0)) << Sent();
}

TEST_F(ImagingReloadTest, RecomputeIsRefusedOnASweepAndAsksForAReadOnlyFile) {
  // The sweeps of the marked series are marked too; the walk replays each
  // marked sweep below the target (their traces have nothing to compute).
  static std::vector<int32_t> replayed;
  replayed.clear();
  const ReplayServices_Photometry kept = Replay_Photometry;
  Replay_Photometry.displaySweep = [](GroupRecord* g, SeriesRecord* s, SweepRecord* w) {
    replayed.push_back(100 * g->GroupCount + 10 * s->SeriesCount + w->SweepCount);
    return true;
  };
  for (GroupRecord* g : groups)
    for (int32_t i = 1; i <= Entries_Tree(g); ++i) {
      void* series = Get_Tree(g, i);
      for (int32_t w = 1; w <= Entries_Tree(series); ++w) SetMark_Tree(Get_Tree(series, w), GetMark_Tree(series));
    }
  // The oscilloscope's neighbours at their least forms.
  ResetServices_OsciDialog();
  FileTrees& t = CurrTree_TreeTools;
  Select(2, 1, 2);
  t.Selection.Sweep = static_cast<SweepRecord*>(Get_Tree(t.Selection.Series, 1));
  t.Selection.Level = 3;
  t.Target = t.Selection.Sweep;
  Alerts();
  RecomputeMarked_63();
  EXPECT_EQ(std::vector<std::string>{"Selection must be Root, Group, or Series."}, Alerts());
  EXPECT_TRUE(replayed.empty());
  // A read-only file: "No" leaves it, "Yes" goes on.
  t.Writable = false;
  Select(1);
  QueueButton_PModal("No");
  RecomputeMarked_63();
  EXPECT_TRUE(replayed.empty());
  QueueButton_PModal("Yes");
  RecomputeMarked_63();
  EXPECT_EQ((std::vector<int32_t>{121, 122, 141}), replayed);
  EXPECT_FALSE(State_StimBase.MarkedOnly);
  Replay_Photometry = kept;
}

}  // namespace
