// Continuous acquisition: which sequences run chunk by chunk, the series
// set-up with its checks and sizes, and the sweep set-up with the order of
// the traces and their places in the data file.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "acquisition/Continuous.h"
#include "datafile/TreeTools.h"
#include "state/Setup.h"
#include "tests/acquisition/SetupFixture.h"

namespace {

// The whole Settings_Setup is saved and restored, so the reference subtraction, fixed X width and
// time range changed here and in the tests don't leak into other tests.
class ContinuousTest : public SetupFixture {
 protected:
  void SetUp() override {
    SetupFixture::SetUp();
    saved = Settings_Setup;
    Settings_Setup.SubRefSeries = false;
    Settings_Setup.SubTBuffers = false;
    Settings_Setup.FixedXWidth = false;
    Settings_Setup.StartTime = 0.0;
    Settings_Setup.EndTime = 1.0;
    ResetServices_Continuous();
    InitModule_Continuous();
  }
  void TearDown() override {
    // The flag is cleared before the settings are restored.
    Running_Continuous = false;
    Settings_Setup = saved;
    SetupFixture::TearDown();
  }

  // A sequence of one input whose channel has segments of the given
  // lengths (s) at 1 ms, the last one continuous when asked.
  Stimulation* Make(std::vector<double> lengths, bool continuous = false) {
    Stimulation* s = Sequence(1, 1e-3);
    StimChannel* c = Chan(s);
    c->AdcChannel = 0;
    c->StoreAdc = true;
    for (size_t i = 0; i < lengths.size(); ++i)
      Seg(c, 0.0, lengths[i], continuous && i + 1 == lengths.size() ? 2 : 0);
    return s;
  }
  // The descriptor as the series set-up leaves it for this sequence.
  void Describe(Stimulation* s) {
    AqDescr& d = AqDescr_StimRun;
    d.StimCopy = s;
    d.Sequence = s;
    d.Group = static_cast<GroupRecord*>(SearchLast_Tree(CurrTree_TreeTools.PulsedRoot, 1));
    d.SweepNumber = 1;
    d.StoreSeries = true;
  }
  // A sweep of a new series with traces of the given TraceCounts, all
  // recorded by channel 1 (points as the sequence gives them).
  SweepRecord* SweepWith(std::vector<int32_t> counts) {
    FileTrees& t = CurrTree_TreeTools;
    SeriesRecord* series = nullptr;
    EXPECT_TRUE(AddSeries_TreeTools(t.PulsedTree, AqDescr_StimRun.Group, series, 0));
    SweepRecord* sweep = nullptr;
    EXPECT_TRUE(AddSweep_TreeTools(t.PulsedTree, series, sweep, 1));
    for (int32_t count : counts) {
      TraceRecord* trace = nullptr;
      EXPECT_TRUE(AddTrace_TreeTools(t.PulsedTree, sweep, trace, 0));
      trace->TraceCount = count;
      trace->SourceChannel = 1;
      trace->ADChannel = trace->ADChannel2 = 1;
      trace->LinkDAChannel = 1;
      trace->DataFormat = 2;
      trace->SourceKind = 1;
    }
    seriesOf = series;
    return sweep;
  }

  ProgramSettings saved{};
  SeriesRecord* seriesOf = nullptr;
};

// Cases: 2 s sweeps run as long sweeps; leak pulses or reference subtraction prevent that; 0.5 s
// sweeps stay ordinary; a continuous segment makes the run continuous.
TEST_F(ContinuousTest, KindOfRun) {
  const struct {
    std::vector<double> lengths;
    bool continuous, leaks, subtractRef;
    bool wantLong, wantContinuous;
  } cases[] = {
      {{1.0, 1.0}, false, false, false, true, false},   // 2 s sweeps: long sweeps
      {{1.0, 1.0}, false, true, false, false, false},   // leak pulses on
      {{0.5}, false, false, false, false, false},       // short sweeps
      {{0.1, 0.1}, true, false, false, false, true},    // continuous segment
      {{1.0, 1.0}, false, false, true, false, false},   // reference series subtracted
  };
  // Both outputs start true, so each case checks that the call writes them.
  for (const auto& c : cases) {
    Stimulation* s = Make(c.lengths, c.continuous);
    // Leak pulses need both a count and LeakOn on the channel.
    if (c.leaks) {
      s->NumberOfLeaks = 4;
      static_cast<StimChannel*>(Get_Tree(s, 1))->LeakOn = true;
    }
    Settings_Setup.SubRefSeries = c.subtractRef;
    double length = 0.0;
    bool longSweeps = true, continuous = true;
    WillBeContinuous_Continuous(s, length, longSweeps, continuous);
    EXPECT_EQ(longSweeps, c.wantLong);
    EXPECT_EQ(continuous, c.wantContinuous);
  }
  Notebook();
  // A continuous run switches the subtraction of a reference series off.
  Settings_Setup.SubRefSeries = true;
  double length = 0.0;
  bool longSweeps = false, continuous = false;
  WillBeContinuous_Continuous(Make({0.1, 0.1}, true), length, longSweeps, continuous);
  EXPECT_FALSE(Settings_Setup.SubRefSeries);
  const auto lines = Notebook();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("## Subtraction of Reference Series disabled for continuous acquisition! ##"),
            std::string::npos);
}

// Accepted are skips with 0 ≤ skip < factor and offsets with −skip ≤ offset ≤ 0; for example, skip
// 4 with factor 4 fails, and so does offset −3 with skip 2.
TEST_F(ContinuousTest, CompressionChecksAndCommonFactor) {
  const struct {
    int32_t factor, skip, offset;
    const char* message;
  } refusals[] = {
      {4, 4, 0, "## CompressionSkip must be >= 0 and < CompressionFactor! ##"},
      {4, -1, 0, "## CompressionSkip must be >= 0 and < CompressionFactor! ##"},
      {4, 2, -3, "## CompressionOffset must be <= 0 and >= -CompressionSkip! ##"},
      {4, 2, 1, "## CompressionOffset must be <= 0 and >= -CompressionSkip! ##"},
  };
  for (const auto& r : refusals) {
    Stimulation* s = Make({1.0, 1.0});
    StimChannel* c = static_cast<StimChannel*>(Get_Tree(s, 1));
    c->CompFactor = r.factor;
    c->CompSkip = r.skip;
    c->CompOffset = r.offset;
    Describe(s);
    Notebook();
    EXPECT_FALSE(SetupSequence_Continuous());
    // A refused set-up leaves the run not running.
    EXPECT_FALSE(Running_Continuous);
    const auto lines = Notebook();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(r.message), std::string::npos) << lines.back();
  }
  Stimulation* s = Make({1.0, 1.0});
  static_cast<StimChannel*>(Get_Tree(s, 1))->CompFactor = 2;
  // Two input-only channels, on AD 3 and 4, with factors 3 and 4, join the first channel's factor
  // 2.
  for (int32_t factor : {3, 4}) {
    StimChannel* c = Chan(s);
    c->DacMode = 0;
    c->AdcChannel = static_cast<int16_t>(factor);
    c->CompFactor = factor;
    Seg(c, 0.0, 2.0);
  }
  Describe(s);
  EXPECT_TRUE(SetupSequence_Continuous());
  EXPECT_EQ(Run_Continuous.CommonFactor, 24);
  EXPECT_TRUE(Running_Continuous);
}

// A fixed width of 0.3 − 0.2 = 0.1 s is below the minimum, so it is raised to 0.4 s, 400 points at
// 1 ms, and FixedXmin moves to 0.
TEST_F(ContinuousTest, SeriesSizesAndTheMinimalPageWidth) {
  Stimulation* s = Make({1.0, 0.5}, true);
  Describe(s);
  Settings_Setup.FixedXWidth = true;
  Settings_Setup.FixedXmin = 0.2;
  Settings_Setup.FixedXmax = 0.3;
  Notebook();
  ASSERT_TRUE(SetupSequence_Continuous());
  ASSERT_TRUE(Running_Continuous);
  const ContinuousRun& r = Run_Continuous;
  const auto lines = Notebook();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("## Page width increased to minimum of"), std::string::npos);
  EXPECT_NE(lines.back().find("0.400 s! ##"), std::string::npos);
  EXPECT_DOUBLE_EQ(r.PageWidth, 0.4);
  EXPECT_EQ(r.PagePoints, 400);
  EXPECT_EQ(Settings_Setup.FixedXmin, 0.0);
  EXPECT_FALSE(r.LongSweeps);
  // Ring mode holds only when both the page limit and the trace points are 1000; the AD buffer
  // then has 1001 points, otherwise one more than the page limit.
  EXPECT_EQ(r.RingMode, r.PageLimit == 1000 && r.TracePoints == 1000);
  EXPECT_EQ(r.MinPage, 400);
  EXPECT_EQ(r.AdPoints, r.RingMode ? 1001 : r.PageLimit + 1);
  EXPECT_EQ(r.AdBytes, 2);
  EXPECT_EQ(r.Stim, s);
  // One stored input, one trace buffer.
  EXPECT_EQ(TrcBufCount_ContAlloc(), 1);

  FinishedSequence_Continuous();
  EXPECT_FALSE(Running_Continuous);
}

TEST_F(ContinuousTest, SweepTracesInCountOrderWithTheirFilePlaces) {
  Stimulation* s = Make({1.0, 1.0});
  // An input-only channel on AD 1 with factor 2: its 2 s give 1000 stored points against 2000 on
  // the first channel.
  StimChannel* second = Chan(s);
  second->DacMode = 0;
  second->AdcChannel = 1;
  second->CompFactor = 2;
  Seg(second, 0.0, 2.0);
  Describe(s);
  // Simulated: the AD buffers start the sweep with the DA templates.
  std::vector<int16_t> stimulus(2100);
  for (size_t i = 0; i < stimulus.size(); ++i) stimulus[i] = static_cast<int16_t>(i * 3 - 500);
  AqDescr_StimRun.Simulated = true;
  AqDescr_StimRun.DacTemplates[0] = stimulus.data();
  // The second template starts one sample later, so the two AD buffers can be told apart.
  AqDescr_StimRun.DacTemplates[1] = stimulus.data() + 1;
  s->ActualAdcChannels = 2;
  ASSERT_TRUE(SetupSequence_Continuous());
  // The count-2 trace comes first in the sweep; it is made the compressed input below.
  SweepRecord* sweep = SweepWith({2, 1, 1});
  TraceRecord* first = static_cast<TraceRecord*>(Get_Tree(sweep, 1));
  TraceRecord* one = static_cast<TraceRecord*>(Get_Tree(sweep, 2));
  first->ADChannel = first->ADChannel2 = 2;  // the compressed input
  CurrTree_TreeTools.StartPosition = 1000;
  ASSERT_TRUE(SetupSweep_Continuous(seriesOf, sweep));
  const ContinuousRun& r = Run_Continuous;
  // Run traces follow TraceCount, count 1 before count 2.
  EXPECT_EQ(r.Traces[0], one);
  EXPECT_EQ(r.Traces[1], first);
  EXPECT_EQ(r.Traces[2], nullptr);  // the second trace of count 1 is left out
  EXPECT_EQ(first->DataPoints, 1000);
  EXPECT_EQ(one->DataPoints, 2000);
  // File places follow the sweep order: the first trace at StartPosition, and the next 4000 bytes
  // later, 4 bytes for each of its 1000 points.
  EXPECT_EQ(first->DataOffset, 1000);
  EXPECT_EQ(one->DataOffset, 1000 + 4000);
  EXPECT_EQ(first->TraceData, TrcBufferAdr_ContAlloc(1));
  EXPECT_EQ(one->TraceData, TrcBufferAdr_ContAlloc(2));
  // Both traces cover 2000 samples; the first in the sweep is the reference.
  EXPECT_EQ(r.RefTrace, first);
  EXPECT_EQ(r.ToRead, 2000);
  EXPECT_EQ(r.DisplayStep, 25);
  EXPECT_EQ(r.BufferPoints, 1000);
  EXPECT_EQ(r.DisplayPoints[1], r.PagePoints);
  // The compressed trace shows half the page points, as it has half the samples.
  EXPECT_EQ(r.DisplayPoints[2], r.PagePoints / 2);
  EXPECT_FALSE(r.Interleaved);
  const auto* ad0 = static_cast<const int16_t*>(AdcBufferAdr_ContAlloc(0));
  const auto* ad1 = static_cast<const int16_t*>(AdcBufferAdr_ContAlloc(1));
  ASSERT_TRUE(ad0 && ad1);
  // The first, middle and last samples of each AD buffer match its template.
  for (int32_t i : {0, 1, 999, 1999}) {
    EXPECT_EQ(ad0[i], stimulus[static_cast<size_t>(i)]);
    EXPECT_EQ(ad1[i], stimulus[static_cast<size_t>(i) + 1]);
  }
}

// Refused: no traces, a TraceCount of 40, 32 traces numbered 1..32, and a parent DA channel 7 that
// is not there.
TEST_F(ContinuousTest, UnusableSweepsAreRefused) {
  Stimulation* s = Make({1.0, 1.0});
  Describe(s);
  ASSERT_TRUE(SetupSequence_Continuous());
  const struct {
    std::vector<int32_t> counts;
    const char* message;
  } cases[] = {
      {{}, "This sweep has no traces. "},
      {{1, 40}, "TraceCount out of range. "},
      {std::vector<int32_t>(32), "This sweep has too many traces. "},
  };
  for (const auto& c : cases) {
    // A copy, as the table is const; the 32-entry case is numbered 1..32 here.
    std::vector<int32_t> counts = c.counts;
    if (counts.size() == 32)
      for (size_t i = 0; i < 32; ++i) counts[i] = static_cast<int32_t>(i + 1);
    SweepRecord* sweep = SweepWith(counts);
    Notebook();
    EXPECT_FALSE(SetupSweep_Continuous(seriesOf, sweep));
    const auto lines = Notebook();
    ASSERT_FALSE(lines.empty());
    EXPECT_NE(lines.back().find(c.message), std::string::npos) << lines.back();
  }
  SweepRecord* sweep = SweepWith({1});
  static_cast<TraceRecord*>(Get_Tree(sweep, 1))->LinkDAChannel = 7;
  Notebook();
  EXPECT_FALSE(SetupSweep_Continuous(seriesOf, sweep));
  EXPECT_NE(Notebook().back().find("Parent DA-channel not found. "), std::string::npos);
  // Without a continuous run a sweep is always fine.
  Running_Continuous = false;
  EXPECT_TRUE(SetupSweep_Continuous(seriesOf, sweep));
}

// Traces of more than 500000 points interleave behind the contiguous ones, with the skip equal to
// the sum of their sizes. In the third case the only long trace, 700000 points, stays contiguous
// at 512 + 2000 + 4000 = 6512 with size and skip 0.
TEST_F(ContinuousTest, LongTracesInterleave) {
  const struct {
    std::vector<int32_t> points;
    std::vector<int32_t> sizes;  // interleave size of each trace
    int32_t skip;
    bool interleaved;
  } cases[] = {
      {{600000, 2000000}, {1200000, 4000000}, 5200000, true},
      {{10000000, 1000000}, {10000000, 1000000}, 11000000, true},
      {{1000, 700000, 2000}, {0, 0, 0}, 0, false},
  };
  for (const auto& c : cases) {
    std::vector<TraceRecord> traces(c.points.size());
    // The run is reset before each case, then the case's traces fill the first slots.
    InitModule_Continuous();
    for (size_t i = 0; i < traces.size(); ++i) {
      traces[i] = TraceRecord{};
      traces[i].DataPoints = c.points[i];
      traces[i].DataFormat = 0;  // int16
      Run_Continuous.Traces[i] = &traces[i];
    }
    CurrTree_TreeTools.StartPosition = 512;
    Interleave_Continuous();
    // The expected offset, advanced over each contiguous trace at 2 bytes a point.
    int64_t at = 512;
    // The contiguous traces first, then the interleaved ones by their size.
    for (size_t i = 0; i < traces.size(); ++i) {
      EXPECT_EQ(traces[i].InterleaveSize, c.sizes[i]);
      if (c.points[i] <= 500000) {
        EXPECT_EQ(traces[i].DataOffset, at);
        at += 2LL * c.points[i];
      }
    }
    for (size_t i = 0; i < traces.size(); ++i) {
      if (c.points[i] <= 500000) continue;
      EXPECT_EQ(traces[i].DataOffset, at);
      EXPECT_EQ(traces[i].InterleaveSkip, c.skip);
      at += c.interleaved ? c.sizes[i] : 0;
    }
    EXPECT_EQ(Run_Continuous.Interleaved, c.interleaved);
  }
}

TEST_F(ContinuousTest, ZeroOffsetsChunkByChunk) {
  Stimulation* s = Make({0.05, 1.0, 1.0});
  static_cast<StimChannel*>(Get_Tree(s, 1))->ZeroSegment = 1;
  int32_t samples = 0;
  // The zero segment is the first, 0.05 s at 1 ms = 50 samples.
  EXPECT_TRUE(ZeroValid_Continuous(s, samples));
  EXPECT_EQ(samples, 50);
  // A stored zero segment must end within 0.1 s.
  Stimulation* late = Make({0.2, 1.0});
  static_cast<StimChannel*>(Get_Tree(late, 1))->ZeroSegment = 1;
  EXPECT_FALSE(ZeroValid_Continuous(late, samples));
  // No segment before it may be stored.
  Stimulation* stored = Make({0.01, 0.01, 1.0});
  static_cast<StimChannel*>(Get_Tree(stored, 1))->ZeroSegment = 2;
  EXPECT_FALSE(ZeroValid_Continuous(stored, samples));
}

}  // namespace
