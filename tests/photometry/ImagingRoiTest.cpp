#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "acquisition/StimRun.h"
#include "core/RealTime.h"
#include "core/Tree.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/TreeTools.h"
#include "photometry/ImagingParams.h"
#include "photometry/ImagingRoi.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryPgf.h"
#include "tests/pgf_editor/PoolFixture.h"

namespace {

// A data tree in memory: group 1, series 1 with one sweep of the pool's
// "Img" sequence (3 exposures a cycle, 4 cycles, 2 ROIs) and its six ROI
// traces (W1, W2, W3 of ROIs 1 and 2) of four points each, the sweep being
// acquired.
class ImagingRoiTest : public PoolFixture {
 protected:
  void SetUp() override {
    PoolFixture::SetUp();
    ASSERT_TRUE(GenDefPool_PgfPool());
    Settings_Setup.PhotoKind = 0;
    Settings_Setup.ImagingKind = 4;
    Settings_Setup.Vistrel = false;
    InitModule_Photometry();
    InitParams_79(Settings_Setup.Photo, 1);
    Settings_Setup.Photo.Background1 = 1, Settings_Setup.Photo.Background2 = 2, Settings_Setup.Photo.Background3 = 3;
    Settings_Setup.Photo.CreateRatio = false;
    Stimulation* s = Add("Img");
    s->SampleInterval = 1e-3;
    ImagingParameters_PhotometryPgf v;
    v.Exposure[0] = v.Exposure[1] = v.Exposure[2] = 0.01;
    v.Readout = 0.01, v.Cycles = 4, v.Rois = 2;
    ASSERT_TRUE(SetImagingParameters_PhotometryPgf(s, v, true, true));
    ASSERT_TRUE(CreateTrees_TreeTools(CurrTree_TreeTools));
    FileTrees& t = CurrTree_TreeTools;
    keptStimRoot = t.StimRoot;
    t.StimRoot = reinterpret_cast<StimRoot*>(PgfPoolRoot_PgfBase);
    group = static_cast<GroupRecord*>(Get_Tree(t.PulsedRoot, 1));
    group->GroupCount = 1;
    ASSERT_TRUE(AddSeries_TreeTools(t.PulsedTree, group, series, 0));
    series->SeriesCount = 1;
    ASSERT_TRUE(AddSweep_TreeTools(t.PulsedTree, series, sweep, 0));
    sweep->StimCount = GetEntry_Tree(s);
    sweep->SweepCount = 1;
    for (int32_t roi = 0; roi < 2; ++roi)
      for (int32_t k = 0; k < 3; ++k) {
        TraceRecord* trace = nullptr;
        ASSERT_TRUE(AddTrace_TreeTools(t.PulsedTree, sweep, trace, 0));
        trace->DataKind |= VirtualBit_Pulsed;
        trace->SourceChannel = int16_t(31 + 5 * roi + k);
        trace->TraceSpareInt2 = 0;
        trace->DataFormat = 2;
        trace->DataPoints = trace->LoadedPoints = 4;
        data[roi * 3 + k].assign(4, -1.0f);
        trace->TraceData = data[roi * 3 + k].data();
      }
    State_StimBase.Acquiring = true;
    AqDescr_StimRun.Sequence = s;
    AqDescr_StimRun.Sweep = sweep;
    AqDescr_StimRun.StimCopy = nullptr;
    AqDescr_StimRun.SweepStartTime = GetTime_RealTime();
    Settings_Setup.Photo.WaitPeriod = 1000;
  }
  void TearDown() override {
    for (int32_t i = 1; sweep && i <= Entries_Tree(sweep); ++i)
      static_cast<TraceRecord*>(Get_Tree(sweep, i))->TraceData = nullptr;
    CurrTree_TreeTools.StimRoot = keptStimRoot;
    DeleteTrees_TreeTools(CurrTree_TreeTools);
    State_StimBase.Acquiring = false;
    AqDescr_StimRun.Sequence = nullptr;
    AqDescr_StimRun.Sweep = nullptr;
    PoolFixture::TearDown();
  }

  std::string Put(int32_t group, int32_t series, bool offline, int32_t rois, int32_t offset, int32_t count) {
    std::vector<float> values(size_t(std::max(count, 0)));
    for (int32_t i = 0; i < count; ++i) values[size_t(i)] = float(100 + offset + i);
    char error[128] = "";
    const bool ok =
        ImagingSetSeriesROI_Photometry(group, series, offline, rois, offset, count, values.data(), StrOut(error));
    return ok ? "Done" : error;
  }

  StimRoot* keptStimRoot = nullptr;
  GroupRecord* group = nullptr;
  SeriesRecord* series = nullptr;
  SweepRecord* sweep = nullptr;
  std::vector<float> data[6];
};

TEST_F(ImagingRoiTest, ChunksContinueTheirTransferAndFillWholeCycles) {
  // R 2, F 3: 6 values a cycle. 17 values wait while acquiring.
  EXPECT_EQ("Done", Put(1, 1, false, 2, 0, 17));
  EXPECT_EQ(17, Roi_Photometry.Pending);
  // After the sweep two whole cycles go into its traces, 5 values wait.
  EXPECT_TRUE(ImagingProcessData_Photometry(true));
  EXPECT_EQ(5, Roi_Photometry.Pending);
  EXPECT_EQ(12, Roi_Photometry.Processed);
  // ROI 2's W2 value of cycle 1 is at offset 6 + 1 x 2 + 1 = 9, less 2.
  EXPECT_EQ((std::vector<float>{100 + 3 - 2, 100 + 9 - 2, -1, -1}), data[4]);
  EXPECT_EQ((std::vector<float>{100 - 1, 100 + 6 - 1, -1, -1}), data[0]);
  EXPECT_EQ("offset conflict", Put(1, 1, false, 2, 16, 1));
  EXPECT_EQ("Done", Put(1, 1, false, 2, 17, 1));
  EXPECT_TRUE(ImagingProcessData_Photometry(true));
  EXPECT_EQ((std::vector<float>{100 + 4 - 3, 100 + 10 - 3, 100 + 16 - 3, -1}), data[2]);
  // The values wait in 256 places: 255 at most.
  EXPECT_EQ("Done", Put(1, 1, false, 2, 0, 200));
  EXPECT_EQ("buffer overflow", Put(1, 1, false, 2, 200, 56));
  EXPECT_EQ("Done", Put(1, 1, false, 2, 200, 55));
}

TEST_F(ImagingRoiTest, RefusedChunksChangeNothing) {
  EXPECT_EQ("Done", Put(1, 1, false, 2, 0, 6));
  struct Case {
    int32_t group, series;
    bool offline;
    int32_t rois, offset;
    const char* error;
  };
  const Case cases[] = {
      {9, 1, false, 2, 6, "group not found"},         {1, 9, false, 2, 6, "series not found"},
      {1, 1, true, 2, 6, "offline while acquiring"}, {1, 1, false, 3, 6, "ROI count conflict"},
      {1, 1, false, 2, 7, "offset conflict"},
  };
  for (const Case& c : cases) EXPECT_EQ(c.error, Put(c.group, c.series, c.offline, c.rois, c.offset, 1));
  EXPECT_EQ(6, Roi_Photometry.Pending);
  EXPECT_EQ(6, Roi_Photometry.Received);
  // Group 0 and series 0 reset the transfer.
  EXPECT_EQ("Done", Put(0, 0, false, 2, 0, 0));
  EXPECT_EQ(0, Roi_Photometry.Pending);
  Settings_Setup.ImagingKind = 0;
  EXPECT_EQ("not active", Put(1, 1, false, 2, 0, 1));
}

TEST_F(ImagingRoiTest, TheSweepWaitsForItsFramesAndTheSeqRoiCountIsHeld) {
  EXPECT_FALSE(ImagingSweepAcquired_Photometry(false));
  EXPECT_EQ("Done", Put(1, 1, false, 2, 0, 24));  // 4 cycles of 6 values
  EXPECT_TRUE(ImagingSweepAcquired_Photometry(false));
  EXPECT_FALSE(ImagingSweepAcquired_Photometry(true));  // not yet copied
  EXPECT_TRUE(ImagingProcessData_Photometry(true));
  EXPECT_TRUE(ImagingSweepAcquired_Photometry(true));
  // A ROI count above 6 would overrun the copy's table: it is held to 6.
  Stimulation* s = AqDescr_StimRun.Sequence;
  EXPECT_TRUE(ImagingSetSeqROI_Photometry(s, 9));
  StimChannel* camera = nullptr;
  int32_t index = 0;
  ASSERT_TRUE(GetTargetDASource_PhotometryPgf(s, CameraBit_PhotometryPgf, camera, index));
  EXPECT_EQ(6, camera->PhotoRoiNo);
  EXPECT_TRUE(UseForImaging_Photometry(s));
  EXPECT_TRUE(ImagingSetSeqROI_Photometry(s, -2));
  EXPECT_FALSE(UseForImaging_Photometry(s));
}

TEST_F(ImagingRoiTest, ValuesOfADeletedSweepAreSkippedAndTheNextSweepFilled) {
  // The sweep is sweep 2 (its first frame 12): sweep 1 was deleted. Its 24
  // values are passed over, with the Notebook told; sweep 2 gets the rest.
  sweep->SweepCount = 2;
  for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) static_cast<TraceRecord*>(Get_Tree(sweep, i))->TraceSpareInt2 = 12;
  Notebook();
  EXPECT_EQ("Done", Put(1, 1, false, 2, 0, 48));
  EXPECT_TRUE(ImagingProcessData_Photometry(true));
  EXPECT_EQ(0, Roi_Photometry.Pending);
  const std::vector<std::string> lines = Notebook();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Target sweep of ROI got deleted."), lines.end())
      << ::testing::PrintToString(lines);
  // ROI 1's W1 value of cycle c of sweep 2 is at offset 24 + 6 c.
  EXPECT_EQ((std::vector<float>{124 - 1, 130 - 1, 136 - 1, 142 - 1}), data[0]);
}

TEST_F(ImagingRoiTest, RoiTracesThatCannotBeBuiltLeaveTheSeriesAsItWas) {
  // Offline values rebuild the series' ROI traces: 300 cycles a sweep are
  // more than a trace holds; 5 cycles would need new room for the traces
  // of 4 points, which no data file can give here. Either way the traces
  // stay as they were.
  State_StimBase.Acquiring = false;
  StimChannel* camera = nullptr;
  int32_t index = 0;
  ASSERT_TRUE(GetTargetDASource_PhotometryPgf(AqDescr_StimRun.Sequence, CameraBit_PhotometryPgf, camera, index));
  for (const int32_t cycles : {300, 5}) {
    camera->PhotoMaxCycles = cycles;
    Notebook();
    EXPECT_EQ("Imaging: failed to create new ROI-trace", Put(1, 1, true, 2, 0, 6 * 4)) << cycles;
    const std::vector<std::string> lines = Notebook();
    const char* said = cycles > 256 ? "Imaging: too many cycles per trace." : "Imaging: could not store new Trace.";
    EXPECT_NE(std::find(lines.begin(), lines.end(), said), lines.end()) << ::testing::PrintToString(lines);
    ASSERT_EQ(6, Entries_Tree(sweep));
    for (int32_t i = 1; i <= 6; ++i) {
      const auto* t = static_cast<TraceRecord*>(Get_Tree(sweep, i));
      EXPECT_EQ(4, t->DataPoints) << cycles;
      EXPECT_EQ(31 + 5 * ((i - 1) / 3) + (i - 1) % 3, t->SourceChannel);
    }
  }
}

}  // namespace
