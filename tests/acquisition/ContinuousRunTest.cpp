// A continuous run on the simulated board, polled by the sweep runner: the samples read chunk by chunk and stored while the sweep runs equal
// those of an ordinary run of the same model cell, also when the AD ring
// and the trace buffers hold less than the sweep; a chunk that ends inside
// a compression block, the delay before the data, a Break before one page
// and the end-of-sweep display.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/ContAlloc.h"
#include "acquisition/Continuous.h"
#include "acquisition/ContinuousChunks.h"
#include "core/IOBytes.h"
#include "datafile/DataFile.h"
#include "datafile/FileIO.h"
#include "tests/acquisition/SweepRunFixture.h"

namespace {

class ContinuousRunTest : public SweepRunFixture {
 protected:
  void SetUp() override {
    SweepRunFixture::SetUp();
    char p[256] = {};
    Assign_Strings(p, StrIn::C((tmp + "Run.dat").c_str()));
    BundleHeader h{};
    ASSERT_TRUE(OpenDataFile_FileIO(p, h, true, true));
    CurrTree_TreeTools.StartPosition = kHeaderSize_DataFile;
    CurrTree_TreeTools.Writable = true;
    InitModule_DataFile();
    scratch.assign(1 << 16, 0);
    State_StimBase.ScratchVector = scratch.data();
    State_StimBase.ScratchSize = static_cast<int32_t>(scratch.size());
    State_StimBase.MaxSamplePoints = 20000;
    State_StimBase.MaxStimPoints = 20000;
    InitModule_Continuous();
    Install_ContinuousChunks();
    TanqSimConfig c;
    c.board = TanqA_TanqSim;
    c.cell.cm = 0.0;
    Configure_TanqSim(c);
    ASSERT_TRUE(InitInterface_Tanq(TanqA_BoardKind)) << ErrorText;
    // The polling thread moves on only with the clock the test advances.
    SetFakeClockAutoAdvance(false);
  }
  void TearDown() override {
    if (CurrTree_TreeTools.DataFile.isOpen) Close_IOBytes(CurrTree_TreeTools.DataFile);
    InitModule_Continuous();
    ResetServices_Continuous();
    SweepRunFixture::TearDown();
  }
  // Two channels, DA k to AD k, 10 s of steps at 1 ms.
  Stimulation* TwoChannels(double seconds = 10.0) {
    Stimulation* s = Sequence(1, 1e-3);
    for (int16_t k = 0; k < 2; ++k) {
      StimChannel* c = Chan(s);
      c->DacChannel = k;
      c->AdcChannel = k;
      c->StoreAdc = true;
      Assign_Strings(c->AdcUnit, "A");
      Seg(c, 0.0, 0.2 * seconds);
      Seg(c, 0.02 * (k + 1), 0.6 * seconds);
      Seg(c, -0.01, 0.2 * seconds);
    }
    return s;
  }
  // The stored samples of the sweep's traces, read from the file.
  std::vector<std::vector<int16_t>> Stored(SweepRecord* sweep) {
    std::vector<std::vector<int16_t>> all;
    IOHandle& f = CurrTree_TreeTools.DataFile;
    for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
      auto* t = static_cast<TraceRecord*>(Get_Tree(sweep, i));
      std::vector<int16_t> v(t->DataPoints);
      int32_t bytes = t->DataPoints * 2;
      EXPECT_TRUE(SetPosition_IOBytes(f, 0, t->DataOffset));
      Read_IOBytes(f, bytes, v.data());
      all.push_back(v);
    }
    return all;
  }
  // One sweep as a continuous run through the sweep runner, polled every
  // step seconds; FALSE when it did not run continuously.
  bool RunContinuous(Stimulation* s, double step, int32_t breakAtPoll = -1) {
    Install_ContinuousChunks();
    static int32_t breakAt;
    static int32_t* pollCount;
    breakAt = breakAtPoll;
    pollCount = &polls;
    polls = 0;
    onPoll = [] {
      if (*pollCount == breakAt + 1) State_StimBase.ControlStatus = 4;
    };
    const bool ok = RunSweep(s, 1, false, step);
    onPoll = nullptr;
    return ok && Running_Continuous;
  }
  bool RunPulsed(Stimulation* s) {
    Services_StimRun.SetupContinuous = [](Stimulation*) { return false; };
    Services_StimRun.ContinuousRunning = [] { return false; };
    return RunSweep(s, 1, false, 0.05);
  }

  // The traces hold the same samples; the first difference is named.
  static void ExpectSame(const std::vector<std::vector<int16_t>>& got,
                         const std::vector<std::vector<int16_t>>& want) {
    ASSERT_EQ(got.size(), want.size());
    for (size_t k = 0; k < got.size(); ++k) {
      ASSERT_EQ(got[k].size(), want[k].size()) << "trace " << k + 1;
      const auto at = std::mismatch(got[k].begin(), got[k].end(), want[k].begin());
      EXPECT_TRUE(at.first == got[k].end())
          << "trace " << k + 1 << " differs from point " << (at.first - got[k].begin()) << ": "
          << *at.first << " instead of " << *at.second;
    }
  }

  std::vector<uint8_t> scratch;
};

TEST_F(ContinuousRunTest, TenSecondTwoChannelSweepStoresTheSamplesOfAnOrdinaryRun) {
  Stimulation* s = TwoChannels();
  ASSERT_TRUE(RunPulsed(s)) << ::testing::PrintToString(Notebook()) << ::testing::PrintToString(Alerts());
  const std::vector<std::vector<int16_t>> pulsed = Stored(AqDescr_StimRun.Sweep);
  bool reselect = false;
  EndOfSeries_StimRun(reselect, false);
  ASSERT_EQ(pulsed.size(), 2u);
  ASSERT_EQ(pulsed[0].size(), 10000u);

  // Polls of 50 ms and of 37 ms (chunks that never meet the segment ends),
  // and a ring of 3000 samples (MaxSamplePoints) for a sweep of 10000.
  struct Case {
    double step;
    int32_t maxPoints;
  };
  for (const Case& c : {Case{0.05, 20000}, Case{0.037, 20000}, Case{0.05, 3000}}) {
    State_StimBase.MaxSamplePoints = c.maxPoints;
    Stimulation* again = TwoChannels();
    ASSERT_TRUE(RunContinuous(again, c.step)) << c.step << " " << c.maxPoints;
    EXPECT_GE(polls, 5);  // several chunks
    ExpectSame(Stored(AqDescr_StimRun.Sweep), pulsed);
    EndOfSeries_StimRun(reselect, false);
    EXPECT_FALSE(Running_Continuous);
  }
}

TEST_F(ContinuousRunTest, CompressedInputKeepsTheBlockThatAChunkSplits) {
  // Factor 3 in mean mode, polls of 37 samples that split compression
  // blocks: every value is the mean of three consecutive samples, the same
  // as in an ordinary run.
  auto make = [&]() {
    Stimulation* s = TwoChannels(2.0);
    for (int32_t k = 1; k <= 2; ++k) {
      StimChannel* c = ChannelAt(s, k);
      c->CompFactor = 3;
      c->CompMode = 2;
      // Segments of 399, 1200 and 402 samples: whole blocks in each.
      SegmentAt(c, 1)->Duration = 0.399;
      SegmentAt(c, 3)->Duration = 0.402;
    }
    return s;
  };
  ASSERT_TRUE(RunPulsed(make()));
  const std::vector<std::vector<int16_t>> pulsed = Stored(AqDescr_StimRun.Sweep);
  bool reselect = false;
  EndOfSeries_StimRun(reselect, false);
  ASSERT_TRUE(RunContinuous(make(), 0.037));
  ExpectSame(Stored(AqDescr_StimRun.Sweep), pulsed);
  EndOfSeries_StimRun(reselect, false);
}

TEST_F(ContinuousRunTest, BreakBeforeOnePageDiscardsTheSweepAndWithBreakStoreKeepsIt) {
  bool reselect = false;
  for (bool breakStore : {false, true}) {
    Settings_Setup.BreakStore = breakStore;
    State_StimBase.ControlStatus = 0;
    Stimulation* s = TwoChannels();
    ASSERT_TRUE(RunContinuous(s, 0.02, 3)) << breakStore;
    SweepRecord* sweep = AqDescr_StimRun.Sweep;
    EXPECT_EQ(GetStore_Tree(sweep), breakStore);
    EXPECT_EQ(sweep->SweepLabel[0] == '#', !breakStore);
    auto* t = static_cast<TraceRecord*>(Get_Tree(sweep, 1));
    EXPECT_EQ(t->TraceLabel[0] == '#', !breakStore);
    if (breakStore) {
      EXPECT_TRUE(Stopped_Continuous);
      EXPECT_GT(t->DataPoints, 0);
      EXPECT_LT(t->DataPoints, 200);
    }
    EndOfSeries_StimRun(reselect, true);
  }
}

}  // namespace
