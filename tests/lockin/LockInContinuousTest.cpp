// The lock-in of continuous sweeps: chunks of the parent delivered as the
// continuous acquisition delivers them, segment piece by segment piece,
// give the same result points as the computation of the whole sweep.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "tests/lockin/LockInFixture.h"

namespace {
constexpr double kPi = 3.14159265358979323846;
const float kGuard = 12345.0f;
}  // namespace

class LockInContinuousTest : public LockInFixture {
 protected:
  void TearDown() override {
    FinishContinuous_LockInCalc();
    LockInFixture::TearDown();
  }

  // 5 ms constant, then 20 ms of sine (1 ms cycle at 10 us) with the
  // response of the admittance g + jb (plus a little of the third
  // harmonic, which the correlation must reject); result channels Real(Y),
  // Imag(Y), Phase and Avg (TraceCounts 2..5).
  void Record(int32_t average = 1, int32_t skip = 0, int32_t resultRoom = 40) {
    seq = LockInSeq({-0.005, 0.020});
    StimChannel* stim = ChannelOf(seq, 1);
    stim->SineAverage = average;
    stim->SineSkip = skip;
    for (int16_t kind : {RealY_LockIn, ImagY_LockIn, Phase_LockIn, Avg_LockIn}) Result(seq, kind);
    MakeSweep();
    parent = Response(2500);
    parent->TraceCount = 1;
    parent->XInterval = 1e-5;
    parent->LoaderInt2 = 2500 * 4;
    for (int32_t j = 0; j < 2000; ++j) {
      const double a = 2.0 * kPi * j / 100.0;
      parent->TraceData[500 + j] =
          static_cast<float>(0.01 * (3e-6 * std::sin(a) + 2e-6 * std::cos(a)) + 1e-9 * std::sin(3 * a));
    }
    const int16_t kinds[4] = {RealY_LockIn, ImagY_LockIn, Phase_LockIn, Avg_LockIn};
    for (int32_t k = 0; k < 4; ++k) {
      TraceRecord* t = ResultTrace(3 + k, kinds[k], 210, 2 + k);
      t->TraceCount = 2 + k;
      t->LoadedPoints = 0;
      t->LoaderInt2 = (kinds[k] == Avg_LockIn ? 200 : resultRoom) * 4;
      std::fill(t->TraceData, t->TraceData + 210, kGuard);
      results.push_back(t);
    }
  }

  // The per-sweep results of the same recording, kind by kind.
  std::vector<std::vector<float>> PerSweep() {
    std::vector<std::vector<float>> out;
    std::vector<int32_t> loaded;
    for (TraceRecord* t : results) {
      loaded.push_back(t->LoadedPoints);
      t->LoadedPoints = t->SourceChannel == Avg_LockIn ? 200 : 25;
    }
    EXPECT_TRUE(ComputeSweep_LockIn(series, sweep, seq, false, false));
    for (size_t k = 0; k < results.size(); ++k) {
      out.emplace_back(results[k]->TraceData, results[k]->TraceData + results[k]->LoadedPoints);
      results[k]->LoadedPoints = loaded[k];
      std::fill(results[k]->TraceData, results[k]->TraceData + 210, kGuard);
    }
    return out;
  }

  // Feeds the parent in chunks of size (the last one shorter), cut at the
  // segment border as the acquisition cuts them.
  void Feed(int32_t size, int32_t from = 0, int32_t to = 2500) {
    for (int32_t at = from; at < to;) {
      const int32_t segment = at < 500 ? 1 : 2;
      const int32_t end = std::min({at + size, to, segment == 1 ? 500 : 2500});
      ComputeChunk_LockInCalc(seq, segment, at, end - at, parent);
      at = end;
    }
  }

  bool Start() {
    return SetupContinuous_LockInCalc(seq, nonStored, 32) && InitContinuousSweep_LockInCalc(seq, sweep, series);
  }

  Stimulation* seq = nullptr;
  TraceRecord* parent = nullptr;
  std::vector<TraceRecord*> results;
  int32_t nonStored[33] = {};
};

TEST_F(LockInContinuousTest, ChunksOfAnySizeGiveThePerSweepResults) {
  for (int32_t average : {1, 3}) {
    for (int32_t size : {1, 7, 100, 250, 1000, 1000000}) {
      SCOPED_TRACE(testing::Message() << "m " << average << " chunk " << size);
      results.clear();
      Record(average, 2);
      const std::vector<std::vector<float>> expected = PerSweep();
      ASSERT_TRUE(Start());
      Feed(size);
      ComputeResults_LockInCalc();
      const LockInContext& c = *ContextBase_LockInCalc;
      EXPECT_EQ(c.groupsDone, average == 1 ? 25 : 7);
      for (size_t k = 0; k < results.size(); ++k) {
        const std::vector<float>& e = expected[k];
        const int32_t points = results[k]->SourceChannel == Avg_LockIn ? 100 : c.groupsDone;
        ASSERT_EQ(static_cast<int32_t>(e.size()) >= points, true);
        for (int32_t j = 0; j < points; ++j) {
          const float got = results[k]->TraceData[j];
          if (std::isnan(e[j])) {
            EXPECT_TRUE(std::isnan(got)) << k << " " << j;
          } else {
            EXPECT_NEAR(got, e[j], 1e-6 * std::fabs(e[j]) + 1e-20) << k << " " << j;
          }
        }
      }
      const int32_t inSine = average == 1 ? 10 : 5;
      EXPECT_NEAR(results[0]->TraceData[inSine], 3e-6, 3e-12);
      EXPECT_NEAR(results[1]->TraceData[inSine], 2e-6, 3e-12);
      EXPECT_EQ(results[3]->LoadedPoints, 100);  // the averaged cycle
      // Nothing past a result buffer.
      for (TraceRecord* t : results)
        if (t->SourceChannel != Avg_LockIn) { EXPECT_EQ(t->TraceData[40], kGuard); }
      // The results are formed once; the sweep's store finds nothing left.
      Notebook();
      ContinuousSweepDone_LockInCalc();
      EXPECT_TRUE(Notebook().empty());
      FinishContinuous_LockInCalc();
      EXPECT_EQ(ContextBase_LockInCalc, nullptr);
    }
  }
}

TEST_F(LockInContinuousTest, CarriedPointsAndGroupsToSkip) {
  // A chunk of 250 at n m = 100 uses 200 and carries 50; the next chunk's
  // first group starts 50 samples before it.
  Record();
  ASSERT_TRUE(Start());
  LockInContext& c = *ContextBase_LockInCalc;
  ComputeChunk_LockInCalc(seq, 2, 500, 250, parent);
  EXPECT_EQ(c.groupsDone, 2);
  EXPECT_EQ(c.carried, 50);
  ComputeChunk_LockInCalc(seq, 2, 750, 50, parent);
  EXPECT_EQ(c.groupsDone, 3);
  EXPECT_EQ(c.carried, 0);
  EXPECT_NEAR(results[0]->TraceData[2], 3e-6, 3e-12);

  // Two groups to skip with chunks of 100: points only from the third.
  results.clear();
  Record(1, 2);
  ASSERT_TRUE(Start());
  LockInContext& d = *ContextBase_LockInCalc;
  ComputeChunk_LockInCalc(seq, 2, 500, 100, parent);
  EXPECT_EQ(d.groupsDone, 2);
  EXPECT_EQ(d.cyclesFed, 0);
  ComputeChunk_LockInCalc(seq, 2, 600, 100, parent);
  EXPECT_EQ(d.cyclesFed, 0);
  ComputeChunk_LockInCalc(seq, 2, 700, 100, parent);
  EXPECT_EQ(d.cyclesFed, 1);
  EXPECT_EQ(d.groupsDone, 3);
  EXPECT_TRUE(std::isnan(results[0]->TraceData[0]));
  EXPECT_NEAR(results[0]->TraceData[2], 3e-6, 3e-12);
}

TEST_F(LockInContinuousTest, SetupFindsOneContextPerRecordingInput) {
  Record();
  // No lock-in result channel: no contexts.
  Stimulation* plain = LockInSeq({0.01});
  EXPECT_FALSE(SetupContinuous_LockInCalc(plain, nonStored, 32));
  EXPECT_EQ(ContextBase_LockInCalc, nullptr);
  // Four result channels on one input share one context.
  ASSERT_TRUE(SetupContinuous_LockInCalc(seq, nonStored, 32));
  ASSERT_NE(ContextBase_LockInCalc, nullptr);
  EXPECT_EQ(ContextBase_LockInCalc->next, nullptr);
  // A LINK channel that names no channel, or lock-in mode 0: none.
  ChannelOf(seq, 3)->LinkChannel = 40;
  EXPECT_FALSE(SetupContinuous_LockInCalc(seq, nonStored, 32));
  EXPECT_EQ(ContextBase_LockInCalc, nullptr);
  ChannelOf(seq, 3)->LinkChannel = 2;
  S().LockIn_LMode = 0;
  EXPECT_FALSE(SetupContinuous_LockInCalc(seq, nonStored, 32));
}

TEST_F(LockInContinuousTest, BadInputWritesNothingPastABuffer) {
  // Result buffers of 10 points for 25 groups; chunks of 0 points, one
  // beyond the parent's buffer, a trace that is no parent.
  Record(1, 0, 10);
  ASSERT_TRUE(Start());
  ComputeChunk_LockInCalc(seq, 2, 500, 0, parent);
  ComputeChunk_LockInCalc(seq, 1, 0, 500, parent);
  ComputeChunk_LockInCalc(seq, 2, 500, 1000000, parent);
  ComputeChunk_LockInCalc(seq, 2, 500, 100, results[0]);
  ComputeChunk_LockInCalc(seq, 99, 500, 100, parent);
  ComputeChunk_LockInCalc(seq, 2, 500, 100, nullptr);
  for (TraceRecord* t : results) {
    if (t->SourceChannel != Avg_LockIn) {
      for (int32_t j = 10; j < 20; ++j) EXPECT_EQ(t->TraceData[j], kGuard) << j;
    }
  }
  EXPECT_NEAR(results[0]->TraceData[7], 3e-6, 3e-12);
  ClearChunks_LockInCalc();
  EXPECT_TRUE(std::isnan(results[0]->TraceData[9]));
  EXPECT_EQ(results[0]->TraceData[10], kGuard);

  // A sweep without its parent: the error line at the sweep's end.
  sweep->SweepCount = 2;
  parent->ADChannel = 9;
  ASSERT_TRUE(InitContinuousSweep_LockInCalc(seq, sweep, series));
  ComputeChunk_LockInCalc(seq, 2, 500, 100, parent);
  Notebook();
  ComputeResults_LockInCalc();
  const std::vector<std::string> lines = Notebook();
  ASSERT_FALSE(lines.empty());
  EXPECT_NE(lines.back().find("LockIn Error: The selected Parent Trace is not valid.Please check your settings"),
            std::string::npos);

  // A sweep whose set-up fails (no amplifier state) says so and ends the
  // lock-in of the run.
  parent->ADChannel = 2;
  series->AmplStateSeries = 99;
  EXPECT_FALSE(InitContinuousSweep_LockInCalc(seq, sweep, series));
  EXPECT_EQ(Notebook().back(), "LockIn: computation stopped for this series.");
  EXPECT_EQ(ContextBase_LockInCalc, nullptr);
}

TEST_F(LockInContinuousTest, SegmentsNotStoredKeepTheResultTracesInStep) {
  Record();
  SegmentOf(ChannelOf(seq, 1), 1)->StoreKind = 0;
  ASSERT_TRUE(Start());
  ComputeChunk_LockInCalc(seq, 1, 0, 250, parent);
  ComputeChunk_LockInCalc(seq, 1, 0, 250, parent);
  // Five groups of 100 samples for each result trace (TraceCounts 2..4);
  // the averaged cycle has no vector.
  for (int32_t count : {2, 3, 4}) EXPECT_EQ(nonStored[count], 500) << count;
  EXPECT_EQ(nonStored[5], 0);
  EXPECT_EQ(ContextBase_LockInCalc->groupsDone, 0);
}

TEST_F(LockInContinuousTest, TheRecordedStimulusServesInEitherOrder) {
  // Stimulus trace in slot 6 (manual calibration, one cycle skipped): the
  // first call for a chunk start only notes it; the second computes, with
  // the recorded stimulus whichever trace came first.
  for (bool parentFirst : {true, false}) {
    SCOPED_TRACE(parentFirst);
    results.clear();
    Record();
    S().LockIn_Calibration = 2;
    StimChannel* stim = ChannelOf(seq, 1);
    stim->VChannel = 6;
    stim->SineSkip = 1;
    TraceRecord* second = AddTrace(2500, 6);
    second->TraceCount = 6;
    second->LoaderInt2 = 2500 * 4;
    for (int32_t j = 0; j < 2000; ++j)
      second->TraceData[500 + j] = static_cast<float>(0.01 * std::sin(2.0 * kPi * j / 100.0));
    ASSERT_TRUE(Start());
    LockInContext& c = *ContextBase_LockInCalc;
    ASSERT_EQ(c.second, second);
    for (int32_t at = 500; at < 2500; at += 100) {
      TraceRecord* first = parentFirst ? parent : second;
      TraceRecord* last = parentFirst ? second : parent;
      ComputeChunk_LockInCalc(seq, 2, at, 100, first);
      const int32_t before = c.cyclesFed;
      ComputeChunk_LockInCalc(seq, 2, at, 100, last);
      if (at > 600) { EXPECT_EQ(c.cyclesFed, before + 1) << at; }
    }
    // Against the recorded stimulus the response is 3e-6 + j 2e-6 (the
    // stimulus amplitude read from the trace).
    EXPECT_NEAR(std::hypot(results[0]->TraceData[10], results[1]->TraceData[10]), std::hypot(3e-6, 2e-6), 2e-8);
  }
}
