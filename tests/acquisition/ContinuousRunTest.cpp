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
#include "datafile/DisplayHooks.h"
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
    ASSERT_TRUE(InitInterface_Tanq(TanqA_BoardKind)) << ErrorText_TanqBase;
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

// The amplifier's break condition on an input (a current beyond its
// range) ends the sweep alone: the run reports the break to the method that
// built the sequence and the control status becomes Next, not the user's
// Break that would end the protocol. The broken sweep is kept or discarded
// as after any break.
TEST_F(ContinuousRunTest, TheInputsBreakConditionEndsTheSweepAsNext) {
  static int32_t calls;
  calls = 0;
  SweepServices_StimRun.ProcessData = [](TraceRecord*, float*, int32_t, int32_t) { return ++calls < 6; };
  Settings_Setup.BreakStore = true;
  State_StimBase.ControlStatus = 0;
  bool reselect = false;
  ASSERT_TRUE(RunContinuous(TwoChannels(), 0.02));
  EXPECT_TRUE(Aborted_Continuous());
  EXPECT_TRUE(DataBreak_Continuous());
  EXPECT_EQ(State_StimBase.ControlStatus, 2);
  auto* t = static_cast<TraceRecord*>(Get_Tree(AqDescr_StimRun.Sweep, 1));
  EXPECT_GT(t->DataPoints, 0);
  EXPECT_LT(t->DataPoints, 10000);
  EndOfSeries_StimRun(reselect, true);
  State_StimBase.ControlStatus = 0;
}

// What a poll in the middle of a run sees, for the tests below.
int32_t seenAtPoll = -1;
int32_t pollToWatch = 0;
int32_t watchedIndex = 0;
int32_t* pollCounter = nullptr;
void WatchPoll() {
  if (*pollCounter != pollToWatch) return;
  const ContinuousRun& r = Run_Continuous;
  seenAtPoll = watchedIndex > 0 ? r.PointsDone[watchedIndex] : (r.ReadCountAdr ? *r.ReadCountAdr : 0);
}

TEST_F(ContinuousRunTest, DelayedDataStartAndSegmentsNotStoredMatchAnOrdinaryRun) {
  // A data start after segment 1 (0.4 s): the first polls bring no more
  // than the delay samples and read nothing. A middle segment not stored:
  // its samples are skipped, the trace holds the stored segments only.
  struct Case {
    const char* name;
    double seconds;
    int16_t dataStartSegment;
    uint8_t storeMiddle;
    uint32_t stored;
    int32_t skipped;
  };
  // The sweep without its middle segment must still last 1 s or more to
  // run chunk by chunk.
  const Case cases[] = {{"delayed", 2.0, 2, 1, 1600, 0}, {"skipped", 4.0, 0, 0, 1600, 2400}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    auto make = [&]() {
      Stimulation* s = TwoChannels(c.seconds);
      s->DataStartSegment = c.dataStartSegment;
      for (int32_t k = 1; k <= 2; ++k) SegmentAt(ChannelAt(s, k), 2)->StoreKind = c.storeMiddle;
      return s;
    };
    ASSERT_TRUE(RunPulsed(make()));
    const std::vector<std::vector<int16_t>> pulsed = Stored(AqDescr_StimRun.Sweep);
    bool reselect = false;
    EndOfSeries_StimRun(reselect, false);
    ASSERT_FALSE(pulsed.empty());
    EXPECT_EQ(pulsed[0].size(), c.stored);

    polls = 0;
    pollCounter = &polls;
    pollToWatch = 3;
    watchedIndex = 0;
    seenAtPoll = -1;
    Install_ContinuousChunks();
    onPoll = WatchPoll;
    ASSERT_TRUE(RunSweep(make(), 1, false, 0.05));
    onPoll = nullptr;
    ASSERT_TRUE(Running_Continuous) << ::testing::PrintToString(Notebook()) << ::testing::PrintToString(Alerts());
    // Three polls of 50 ms: 150 samples, all of them delay samples.
    EXPECT_EQ(seenAtPoll == 0, c.dataStartSegment != 0) << seenAtPoll;
    ExpectSame(Stored(AqDescr_StimRun.Sweep), pulsed);
    auto* first = static_cast<TraceRecord*>(Get_Tree(AqDescr_StimRun.Sweep, 1));
    EXPECT_EQ(Run_Continuous.Skipped[TraceIndex_Continuous(first)], c.skipped);
    EndOfSeries_StimRun(reselect, false);
  }
}

TEST_F(ContinuousRunTest, TraceMathRunsChunkByChunkWithItsZeroOffset) {
  // A computed trace of -2 x trace 1, its zero offset from the second half
  // of segment 3: stored as an ordinary run stores it, computed while the
  // sweep runs, its zero offset that of the ordinary run.
  auto make = [&]() {
    Stimulation* s = TwoChannels(2.0);
    StimChannel* computed = Chan(s);
    computed->DacMode = 0;
    computed->AdcMode = 4;
    computed->StoreAdc = true;
    computed->LinkChannel = 1;
    computed->ZeroSegment = 3;
    Assign_Strings(computed->AdcUnit, "A");
    Assign_Strings(computed->BuildInstruction, "0-2*T1");
    Seg(computed, 0.0, 0.4);
    Seg(computed, 0.0, 1.2);
    Seg(computed, 0.0, 0.4);
    return s;
  };
  auto computedTrace = [](SweepRecord* sweep) -> TraceRecord* {
    for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
      auto* t = static_cast<TraceRecord*>(Get_Tree(sweep, i));
      if (t->SourceKind == 4) return t;
    }
    return nullptr;
  };
  ASSERT_TRUE(RunPulsed(make()));
  const std::vector<std::vector<int16_t>> pulsed = Stored(AqDescr_StimRun.Sweep);
  TraceRecord* ordinary = computedTrace(AqDescr_StimRun.Sweep);
  ASSERT_TRUE(ordinary);
  const double zero = ordinary->ZeroData;
  EXPECT_NE(zero, 0.0);
  bool reselect = false;
  EndOfSeries_StimRun(reselect, false);

  Install_ContinuousChunks();
  polls = 0;
  pollCounter = &polls;
  pollToWatch = 20;  // 1 s into the sweep
  seenAtPoll = -1;
  onPoll = WatchPoll;
  Stimulation* s = make();
  Assign_Strings(label_, "");
  // The computed trace's place in the run is known once the sweep is set up.
  ASSERT_TRUE(SetupSweep_StimRun(label_, sizeof label_ - 1, s, true, 1, true, false, false));
  watchedIndex = TraceIndex_Continuous(computedTrace(AqDescr_StimRun.Sweep));
  ASSERT_GT(watchedIndex, 0);
  double now = GetTime_RealTime();
  ASSERT_TRUE(StartSweep_StimRun(true, now, now));
  double last = now;
  bool running = true;
  while (StillAcquiring_StimRun(last, now, running) && polls < 10000) {
    ++polls;
    onPoll();
    AdvanceFakeClock(0.05);
  }
  bool waiting = false;
  ASSERT_TRUE(ResumeMainOrLeak_StimRun(now, waiting, false, true));
  onPoll = nullptr;
  EXPECT_GT(seenAtPoll, 500);
  EXPECT_LT(seenAtPoll, 1500);
  ExpectSame(Stored(AqDescr_StimRun.Sweep), pulsed);
  EXPECT_NEAR(computedTrace(AqDescr_StimRun.Sweep)->ZeroData, zero, 1e-6 * std::fabs(zero) + 1e-12);
  EndOfSeries_StimRun(reselect, false);
}

TEST_F(ContinuousRunTest, ImagingTracesTakeTheRoiValuesAsTheyComeAndKeepTheirLength) {
  // Beside the two channels of 2 s, a virtual imaging channel (trace kind
  // 31, W1 of ROI 1) of 10 cycles of 0.2 s, one point a cycle. Its values
  // come in one every third chunk, six in all: they are stored at the
  // trace's next points as they come; the other cycles keep no value.
  Stimulation* s = TwoChannels(2.0);
  StimChannel* image = Chan(s);
  image->DacMode = 0;
  image->AdcMode = 4;
  image->AdcChannel = 31;
  image->PhotoIndex = 11;
  image->StoreAdc = true;
  image->LinkChannel = 1;
  image->CompFactor = 200;
  image->CompMode = 1;  // real values
  Seg(image, 0.0, 0.4);
  Seg(image, 0.0, 1.2);
  Seg(image, 0.0, 0.4);
  Services_StimRun.FillPhotometryFields = [](SeriesRecord*, SweepRecord*, TraceRecord* t, Stimulation*,
                                             StimChannel* c) {
    if (c->AdcChannel == 31) t->SourceChannel = 31;
  };
  static int32_t calls, sent, asked;
  calls = sent = asked = 0;
  Install_ContinuousChunks();
  Services_Continuous.UseForImaging = [](Stimulation*) { return true; };
  Services_Continuous.ImagingSweepAcquired = [](bool final) {
    asked += final ? 1 : 0;
    return true;
  };
  Services_Continuous.ImagingProcessChunk = [](float* const* chunks, int32_t count) -> int32_t {
    if (++calls % 3 != 0 || sent >= 6) return 0;
    for (int32_t i = 1; i <= count; ++i)
      if (chunks[i]) chunks[i][0] = float(100 + sent);
    ++sent;
    return 1;
  };
  ASSERT_TRUE(RunSweep(s, 1, false, 0.05)) << ::testing::PrintToString(Alerts());
  ASSERT_TRUE(Running_Continuous);
  EXPECT_EQ(6, sent);
  EXPECT_GT(asked, 0);
  TraceRecord* imaging = nullptr;
  for (TraceRecord* t : Traces(AqDescr_StimRun.Sweep))
    if (t->SourceChannel == 31) imaging = t;
  ASSERT_TRUE(imaging);
  ASSERT_EQ(10, imaging->DataPoints);
  ASSERT_EQ(2, imaging->DataFormat);
  std::vector<float> stored(10);
  int32_t bytes = 40;
  ASSERT_TRUE(SetPosition_IOBytes(CurrTree_TreeTools.DataFile, 0, imaging->DataOffset));
  ASSERT_TRUE(Read_IOBytes(CurrTree_TreeTools.DataFile, bytes, stored.data()));
  for (int32_t k = 0; k < 10; ++k) {
    if (k < 6) EXPECT_EQ(float(100 + k), stored[size_t(k)]) << k;
    else EXPECT_TRUE(std::isnan(stored[size_t(k)])) << k << ": " << stored[size_t(k)];
  }
  bool reselect = false;
  EndOfSeries_StimRun(reselect, false);
}

TEST_F(ContinuousRunTest, ZeroOffsetIsSubtractedOnTheDisplayOnly) {
  // Segment 1 (50 ms) is the zero segment; with "SubtractZero" on the
  // values in memory lose the zero offset once it is complete, including
  // the points that came before; the file keeps the samples.
  auto make = [&]() {
    Stimulation* s = Sequence(1, 1e-3);
    for (int16_t k = 0; k < 2; ++k) {
      StimChannel* c = Chan(s);
      c->DacChannel = k;
      c->AdcChannel = k;
      c->StoreAdc = true;
      c->ZeroSegment = 1;
      Assign_Strings(c->AdcUnit, "A");
      Seg(c, 0.03, 0.05);
      Seg(c, 0.02 * (k + 1), 1.95);
    }
    return s;
  };
  bool reselect = false;
  for (bool subtract : {false, true}) {
    SCOPED_TRACE(subtract);
    Settings_Setup.SubtractZero = subtract;
    ASSERT_TRUE(RunPulsed(make()));
    const std::vector<std::vector<int16_t>> pulsed = Stored(AqDescr_StimRun.Sweep);
    EndOfSeries_StimRun(reselect, false);
    ASSERT_TRUE(RunContinuous(make(), 0.02));
    ASSERT_TRUE(Run_Continuous.ZeroValid);
    SweepRecord* sweep = AqDescr_StimRun.Sweep;
    const std::vector<std::vector<int16_t>> stored = Stored(sweep);
    ExpectSame(stored, pulsed);
    for (int32_t i = 1; i <= 2; ++i) {
      auto* t = static_cast<TraceRecord*>(Get_Tree(sweep, i));
      ASSERT_GT(std::fabs(t->ZeroData), 0.0);
      const float* data = t->TraceData + t->LoaderInt1;
      const int32_t first = t->LoaderInt1;
      float worst = 0.0f;
      for (int32_t k = 0; k < t->LoadedPoints; ++k) {
        const double want = stored[i - 1][first + k] * t->DataFactor - (subtract ? t->ZeroData : 0.0);
        worst = std::max(worst, static_cast<float>(std::fabs(data[k] - want)));
      }
      EXPECT_LE(worst, t->DataFactor) << "trace " << i << ", points " << t->LoadedPoints;
      EXPECT_GT(t->LoadedPoints, 100);
    }
    EndOfSeries_StimRun(reselect, false);
  }
  Settings_Setup.SubtractZero = false;
}

TEST_F(ContinuousRunTest, DrawsAboutTwentyTimesASecondOfTheProgramClock) {
  // A 2 s sweep is drawn about 40 times however often the main loop polls;
  // a loop that falls behind by more than one step of points draws only
  // the full page.
  struct Case {
    double step;
    int32_t least, most;
  };
  const Case cases[] = {{0.002, 38, 42}, {0.01, 38, 42}, {0.05, 38, 42}, {0.2, 1, 2}};
  bool reselect = false;
  for (const Case& c : cases) {
    ASSERT_TRUE(RunContinuous(TwoChannels(2.0), c.step)) << c.step;
    EXPECT_GE(Run_Continuous.DrawCount, c.least) << c.step;
    EXPECT_LE(Run_Continuous.DrawCount, c.most) << c.step;
    EndOfSeries_StimRun(reselect, false);
  }
}

// What the oscilloscope's centring and scaling are told during a run.
struct Centred {
  TraceRecord* trace;
  double value;
};
std::vector<Centred> centred;
double rangeMin = 0.0, rangeMax = 0.0;
int32_t pointsWhenCentred = 0;

TEST_F(ContinuousRunTest, CentringScalingAndEndOfSweepSlotsUseTheAcquiredData) {
  // One second into a 2 s sweep the centring of all traces and the sweep
  // scaling see the points acquired so far; at the end of the sweep each
  // trace's display slot holds its page.
  centred.clear();
  CentreTrace_ContinuousChunks = [](TraceRecord* t, double centre) { centred.push_back({t, centre}); };
  SetYRange_ContinuousChunks = [](TraceRecord*, double lo, double hi) {
    rangeMin = lo;
    rangeMax = hi;
  };
  // One display slot per trace, by its count.
  const ScaleIndexProc savedScaleIndex = GetScaleIndex_DisplayHooks;
  GetScaleIndex_DisplayHooks = [](const TraceRecord* t) { return t->TraceCount - 1; };
  EXPECT_FALSE(AutoCenter_Continuous(true));  // no run
  EXPECT_FALSE(AutoYScaleSweep_Continuous());
  polls = 0;
  pollCounter = &polls;
  Install_ContinuousChunks();
  onPoll = [] {
    if (*pollCounter != 20) return;
    pointsWhenCentred = Run_Continuous.PointsDone[TraceIndex_Continuous(Run_Continuous.Traces[0])];
    EXPECT_TRUE(AutoCenter_Continuous(true));
    EXPECT_TRUE(AutoYScaleSweep_Continuous());
  };
  Stimulation* s = TwoChannels(2.0);
  for (int32_t k = 1; k <= 2; ++k) SegmentAt(ChannelAt(s, k), 1)->Voltage = 0.01 * k;
  ASSERT_TRUE(RunSweep(s, 1, false, 0.05));
  onPoll = nullptr;
  ASSERT_TRUE(Running_Continuous);
  SweepRecord* sweep = AqDescr_StimRun.Sweep;
  const std::vector<std::vector<int16_t>> stored = Stored(sweep);
  ASSERT_EQ(centred.size(), 2u);
  ASSERT_GT(pointsWhenCentred, 500);
  for (const Centred& c : centred) {
    const int32_t k = c.trace->TraceCount - 1;
    double sum = 0.0;
    for (int32_t i = 0; i < pointsWhenCentred; ++i) sum += stored[k][i];
    EXPECT_NEAR(c.value, sum / pointsWhenCentred * c.trace->DataFactor, c.trace->DataFactor) << k;
  }
  auto* first = static_cast<TraceRecord*>(Get_Tree(sweep, 1));
  const auto [lo, hi] = std::minmax_element(stored[0].begin(), stored[0].begin() + pointsWhenCentred);
  EXPECT_NEAR(rangeMin, *lo * first->DataFactor, first->DataFactor);
  EXPECT_NEAR(rangeMax, *hi * first->DataFactor, first->DataFactor);
  EXPECT_LT(rangeMin, rangeMax);

  for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
    auto* t = static_cast<TraceRecord*>(Get_Tree(sweep, i));
    const DisplaySlot& slot = State_StimBase.DisplaySlots[GetScaleIndex_DisplayHooks(t)];
    ASSERT_EQ(slot.trace, t) << i;
    ASSERT_GT(t->LoadedPoints, 100);
    for (int32_t p = 0; p < t->LoadedPoints; p += 97)
      EXPECT_NEAR(slot.data[p], stored[i - 1][slot.loadedStart + p] * t->DataFactor, t->DataFactor) << i << " " << p;
  }
  bool reselect = false;
  EndOfSeries_StimRun(reselect, false);
  CentreTrace_ContinuousChunks = nullptr;
  SetYRange_ContinuousChunks = nullptr;

  // Broken off before the first chunk (the first polls bring only delay
  // samples): the slots are left alone.
  for (DisplaySlot& slot : State_StimBase.DisplaySlots) slot.trace = nullptr;
  Stimulation* late = TwoChannels(2.0);
  late->DataStartSegment = 2;
  State_StimBase.ControlStatus = 4;
  Settings_Setup.BreakStore = true;
  Install_ContinuousChunks();
  RunSweep(late, 1, false, 0.05);
  EXPECT_TRUE(Run_Continuous.FirstChunk);
  for (const DisplaySlot& slot : State_StimBase.DisplaySlots) EXPECT_EQ(slot.trace, nullptr);
  EndOfSeries_StimRun(reselect, true);
  State_StimBase.ControlStatus = 0;
  Settings_Setup.BreakStore = false;
  GetScaleIndex_DisplayHooks = savedScaleIndex;
}

TEST_F(ContinuousRunTest, PageWidthChangedDuringTheRun) {
  // A sweep ending in a continuous segment takes its page width from the
  // settings, also while it runs: half the width halves the page; a width
  // below the minimum stays at the minimum with its Notebook line. The
  // samples stored are the same either way.
  auto make = [&]() {
    Stimulation* s = TwoChannels(2.0);
    for (int32_t k = 1; k <= 2; ++k) SegmentAt(ChannelAt(s, k), 3)->SegmentClass = 2;
    return s;
  };
  bool reselect = false;
  ASSERT_TRUE(RunContinuous(make(), 0.05));
  const double fullWidth = Run_Continuous.PageWidth;
  const double minimal = Run_Continuous.MinPage * 1e-3;
  const std::vector<std::vector<int16_t>> unchanged = Stored(AqDescr_StimRun.Sweep);
  EndOfSeries_StimRun(reselect, false);
  ASSERT_GT(fullWidth, 2 * minimal);

  struct Case {
    double endTime;
    bool message;
  };
  static double endTime;
  for (const Case& c : {Case{0.5, false}, Case{1e-6, true}}) {
    SCOPED_TRACE(c.endTime);
    Settings_Setup.EndTime = 1.0;
    endTime = c.endTime;
    pollCounter = &polls;
    polls = 0;
    Install_ContinuousChunks();
    onPoll = [] {
      if (*pollCounter == 10) Settings_Setup.EndTime = endTime;
    };
    Notebook();
    ASSERT_TRUE(RunSweep(make(), 1, false, 0.05));
    onPoll = nullptr;
    ASSERT_TRUE(Running_Continuous);
    const double want = c.message ? minimal : fullWidth * c.endTime;
    EXPECT_NEAR(Run_Continuous.PageWidth, want, 1.5e-3);
    bool line = false;
    for (const std::string& l : Notebook())
      line |= l.rfind("# Minimal possible display width is ", 0) == 0;
    EXPECT_EQ(line, c.message);
    ExpectSame(Stored(AqDescr_StimRun.Sweep), unchanged);
    EndOfSeries_StimRun(reselect, false);
  }
  Settings_Setup.EndTime = 1.0;
}

}  // namespace
