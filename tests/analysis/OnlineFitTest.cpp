#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "analysis/OnlineFit.h"
#include "core/BufferText.h"
#include "datafile/Pulsed.h"
#include "datafile/StimHooks.h"
#include "numerics/Filter.h"
#include "state/StimBase.h"
#include "tests/window/ScreenLinesFixture.h"
#include "window/TermIO.h"

namespace {

const float kNaNf = std::numeric_limits<float>::quiet_NaN();
const float kInf = std::numeric_limits<float>::infinity();

// A trace of the given samples at 1 ms with the program's scratch block.
class OnlineFitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_Filter();
    InitModule_OnlineFit();
    savedScratch = State_StimBase.ScratchVector;
    savedSize = State_StimBase.ScratchSize;
    scratch.assign(1 << 16, 0.0f);
    State_StimBase.ScratchVector = scratch.data();
    State_StimBase.ScratchSize = int32_t(scratch.size() * 4);
    std::memset(&trace, 0, sizeof trace);
    trace.XInterval = 1e-3;
    TakeNotebookLines();
  }
  void TearDown() override {
    State_StimBase.ScratchVector = savedScratch;
    State_StimBase.ScratchSize = savedSize;
    ResetDefaults_StimHooks();
  }
  OnlineFunction Function(uint8_t kind) {
    OnlineFunction f{};
    f.Kind = kind;
    f.DoFit = true;  // the sample extremum
    f.LeftOp = 1;
    return f;
  }
  double Time(uint8_t mode, const std::vector<float>& s, int32_t averaging, double threshold = 0.5) {
    OnlineFunction f = Function(77);
    f.SearchDir = mode;
    last = f;
    const double t = ComputeThresholdTime_OnlineFit(last, &trace, threshold, s.data(), int32_t(s.size()),
                                                    averaging, 0, 0);
    return t;
  }
  std::vector<float> scratch;
  void* savedScratch = nullptr;
  int32_t savedSize = 0;
  TraceRecord trace{};
  OnlineFunction last{};
};

TEST_F(OnlineFitTest, MeanAndChargesSkipInvalidSamples) {
  const float nan = kNaNf;
  struct Case {
    std::vector<float> s;
    double mean, anodic, cathodic;
  } cases[] = {
      {{1, 2, 3, nan, kInf}, 2.0, INFINITY, 0.0},
      {{1, 2, 3, nan}, 2.0, 6.0, 0.0},
      {{-1, -3, nan}, -2.0, 0.0, 4.0},
      {{nan, nan}, NAN, 0.0, 0.0},
      {{-kInf, 2}, 2.0, 2.0, INFINITY},
  };
  for (const Case& c : cases) {
    const int32_t n = int32_t(c.s.size());
    const double mean = ComputeMean_OnlineFit(&trace, c.s.data(), n);
    if (std::isnan(c.mean)) EXPECT_TRUE(std::isnan(mean));
    else EXPECT_DOUBLE_EQ(c.mean, mean);
    EXPECT_EQ(c.anodic, ComputeAnodicIntegral_OnlineFit(c.s.data(), n));
    EXPECT_EQ(c.cathodic, ComputeCathodicIntegral_OnlineFit(c.s.data(), n));
  }
  EXPECT_TRUE(std::isnan(ComputeMean_OnlineFit(&trace, nullptr, 3)));
  EXPECT_TRUE(std::isnan(ComputeMean_OnlineFit(&trace, cases[0].s.data(), 0)));
  EXPECT_EQ(0.0, ComputeAnodicIntegral_OnlineFit(cases[0].s.data(), -1));
  // The sample vectors' mean (zero offsets) is the same mean, inside the
  // loaded samples only.
  std::vector<float> loaded{4, nan, 8, 100};
  trace.TraceData = loaded.data();
  trace.LoadedPoints = 3;
  EXPECT_DOUBLE_EQ(6.0, ComputeMean_StimHooks(&trace, 0, 10));
  EXPECT_EQ(0.0, ComputeMean_StimHooks(&trace, 3, 1));
}

TEST_F(OnlineFitTest, CrossingsCountByMode) {
  const std::vector<float> pulse{0, 0, 1, 1, 1, 0, 0};
  const struct {
    int32_t mode;
    double count;
  } modes[] = {{0, 2}, {1, 1}, {2, 1}, {3, -1}, {-1, -1}};
  for (const auto& m : modes)
    EXPECT_EQ(m.count, ComputeThresholdCrossings_OnlineFit(0.5, pulse.data(), 7, 1, m.mode)) << m.mode;
  // Samples on the threshold from the start: no crossing.
  const std::vector<float> flat(20, 0.5f);
  EXPECT_EQ(0.0, ComputeThresholdCrossings_OnlineFit(0.5, flat.data(), 20, 1, 0));
  EXPECT_TRUE(std::isnan(Time(0, flat, 1)));
  // Averaging widths beyond the window, 0, and empty windows measure nothing.
  for (int32_t m : {0, 1, 3, 252}) {
    for (int32_t n : {0, 1, 3}) {
      EXPECT_GE(ComputeThresholdCrossings_OnlineFit(0.5, pulse.data(), n, m, 0), 0.0);
      const std::vector<float> part(pulse.begin(), pulse.begin() + n);
      Time(0, part, m);
    }
  }
  EXPECT_EQ(0.0, ComputeThresholdCrossings_OnlineFit(0.5, nullptr, 5, 1, 0));
}

TEST_F(OnlineFitTest, ThresholdTimes) {
  // A ramp 0, 1, 2, ... crosses 2.5 half way between samples 2 and 3.
  std::vector<float> ramp;
  for (int i = 0; i < 10; ++i) ramp.push_back(float(i));
  EXPECT_NEAR(2.5e-3, Time(0, ramp, 1, 2.5), 1e-12);
  EXPECT_NEAR(2.5e-3, last.ResultTime, 1e-12);
  // The time counts from the segment's start, plus the X start when the
  // trace uses it.
  OnlineFunction f = Function(77);
  EXPECT_NEAR(7.5e-3, ComputeThresholdTime_OnlineFit(f, &trace, 2.5, ramp.data(), 10, 1, 0, 5), 1e-12);
  trace.TraceSpareBool = true;
  trace.XStart = 1.0;
  EXPECT_NEAR(1.0025, ComputeThresholdTime_OnlineFit(f, &trace, 2.5, ramp.data(), 10, 1, 5, 5), 1e-12);
  trace.TraceSpareBool = false;
  // Mode 1 on a signal that starts above and only falls: no crossing; once
  // it has been below, its next rise is the crossing.
  const std::vector<float> falling{3, 2, 1, 0, 0};
  EXPECT_TRUE(std::isnan(Time(1, falling, 1, 1.5)));
  const std::vector<float> dip{3, 2, 1, 0, 1, 2, 3};
  EXPECT_NEAR(4.5e-3, Time(1, dip, 1, 1.5), 1e-12);
  // An invalid mean just before the crossing makes the position invalid.
  const std::vector<float> gap{0, 0, 0, 0, kNaNf, kNaNf, kNaNf, 5, 5, 5, 5};
  EXPECT_TRUE(std::isnan(Time(0, gap, 3, 2.0)));
  EXPECT_TRUE(std::isnan(last.ResultTime));
}

TEST_F(OnlineFitTest, Extrema) {
  // A sampled parabola with its vertex between samples: the fit finds the
  // vertex, the sample search the nearest sample.
  std::vector<float> p;
  for (int i = 0; i < 30; ++i) p.push_back(float(5.0 - 0.01 * (i - 12.3) * (i - 12.3)));
  OnlineFunction f = Function(8);
  EXPECT_NEAR(4.9991, MinMax_OnlineFit(f, nullptr, nullptr, &trace, nullptr, p.data(), 0, 30, 0, 29), 1e-6);
  EXPECT_NEAR(12e-3, f.ResultTime, 1e-12);
  f.DoFit = false;
  EXPECT_NEAR(5.0, MinMax_OnlineFit(f, nullptr, nullptr, &trace, nullptr, p.data(), 0, 30, 0, 29), 1e-5);
  EXPECT_NEAR(12.3e-3, f.ResultTime, 1e-6);
  f.Kind = 76;
  EXPECT_NEAR(12.3e-3 + 4e-3, MinMax_OnlineFit(f, nullptr, nullptr, &trace, nullptr, p.data(), 0, 30, 4, 33),
              1e-6);
  // A monotonic window: the fitted value at its end.
  std::vector<float> ramp;
  for (int i = 0; i < 20; ++i) ramp.push_back(float(2 * i));
  f.Kind = 8;
  EXPECT_NEAR(38.0, MinMax_OnlineFit(f, nullptr, nullptr, &trace, nullptr, ramp.data(), 0, 20, 0, 19), 1e-4);
  // The baseline between the cursor intersections takes a ramp to 0.
  f.Kind = 7;
  f.Baseline = 1;
  EXPECT_NEAR(0.0, MinMax_OnlineFit(f, nullptr, nullptr, &trace, nullptr, ramp.data(), 0, 20, 0, 19), 1e-4);
  // ... unless the window does not fit in the scratch block.
  State_StimBase.ScratchSize = 40;
  EXPECT_TRUE(std::isnan(MinMax_OnlineFit(f, nullptr, nullptr, &trace, nullptr, ramp.data(), 0, 20, 0, 19)));
  EXPECT_FALSE(TakeNotebookLines().empty());
  // Kinds that are not extrema, empty windows and missing amplitude
  // sources give NaN.
  f.Baseline = 0;
  for (uint8_t kind : {10, 53, 103, 104}) {
    f.Kind = kind;
    EXPECT_TRUE(std::isnan(MinMax_OnlineFit(f, nullptr, nullptr, &trace, nullptr, p.data(), 0, 30, 0, 29)));
  }
  f.Kind = 8;
  EXPECT_TRUE(std::isnan(MinMax_OnlineFit(f, nullptr, nullptr, &trace, nullptr, p.data(), 0, 30, 5, 4)));
  // One and three points.
  EXPECT_EQ(p[0], MinMax_OnlineFit(f, nullptr, nullptr, &trace, nullptr, p.data(), 0, 1, 0, 0));
  EXPECT_TRUE(std::isfinite(MinMax_OnlineFit(f, nullptr, nullptr, &trace, nullptr, p.data(), 0, 3, 0, 2)));
}

TEST_F(OnlineFitTest, AutomaticBounds) {
  // A bump on a flat line: the bounds run from its steepest rise to its
  // steepest fall.
  std::vector<float> bump;
  for (int i = 0; i < 400; ++i) bump.push_back(float(std::exp(-0.5 * std::pow((i - 200) / 20.0, 2))));
  OnlineFunction f = Function(8);
  int32_t first = -1, last = -1;
  trace.XInterval = 1e-3;
  // The stimulus amplitude is needed only for the extremum kinds that
  // follow its direction; the maximum searches the maximum.
  f.Kind = 8;
  f.RightOp = 0;
  // Without a sequence the stimulus direction is unknown: no bounds.
  EXPECT_FALSE(ComputeAutoPeak_OnlineFit(f, nullptr, nullptr, &trace, nullptr, bump.data(), 0, 400, first,
                                         last));
  EXPECT_EQ(-1, first);
  EXPECT_FALSE(ComputeAutoPeak_OnlineFit(f, nullptr, nullptr, &trace, nullptr, bump.data(), 0, 3, first, last));
}

// The sample extremum is the first finite sample of the largest (or the
// smallest) value, as one compare per sample finds it: ties, -0 and +0,
// infinities and NaNs, over lengths that span several blocks of the
// search, the extreme first in a late block or in the last sample.
TEST_F(OnlineFitTest, SampleExtremumIsTheFirstOfItsValue) {
  const float inf = std::numeric_limits<float>::infinity();
  std::vector<std::vector<float>> cases;
  uint32_t noise = 3;
  auto rnd = [&] {
    noise = noise * 1664525u + 1013904223u;
    return float(int32_t(noise >> 8) % 1000) / 10.0f;
  };
  for (int32_t n : {1, 8, 13, 4096, 4097, 9000}) {
    std::vector<float> x(static_cast<size_t>(n));
    for (float& v : x) v = rnd() - 50.0f;
    cases.push_back(x);
    if (n > 4097) {
      x[4200] = 200.0f, x[8500] = 200.0f, x[100] = -200.0f, x[4500] = -200.0f;  // ties across blocks
      x[10] = kNaNf, x[20] = inf, x[30] = -inf;
      cases.push_back(x);
      x.back() = 300.0f;
      cases.push_back(x);
    }
  }
  cases.push_back({0.0f, -0.0f, 0.0f, -0.0f});
  cases.push_back({-0.0f, 0.0f, -1.0f, -0.0f});
  cases.push_back({kNaNf, -0.0f, inf, 0.0f, kNaNf});
  cases.push_back({kNaNf, inf, -inf});
  for (size_t c = 0; c < cases.size(); ++c) {
    const std::vector<float>& x = cases[c];
    const int32_t n = int32_t(x.size());
    double lo = 0, hi = 0;
    int32_t loAt = -1, hiAt = -1;
    for (int32_t i = 0; i < n; ++i) {
      const double v = x[size_t(i)];
      if (!std::isfinite(v)) continue;
      if (loAt < 0 || v < lo) lo = v, loAt = i;
      if (hiAt < 0 || v > hi) hi = v, hiAt = i;
    }
    if (loAt < 0) lo = hi = x[0], loAt = hiAt = 0;
    for (uint8_t kind : {8, 9}) {
      SCOPED_TRACE(testing::Message() << "case " << c << " kind " << int(kind));
      OnlineFunction f = Function(kind);
      const double value = MinMax_OnlineFit(f, nullptr, nullptr, &trace, nullptr, x.data(), 0, n, 0, n - 1);
      const double expected = kind == 8 ? hi : lo;
      if (std::isnan(expected)) {
        EXPECT_TRUE(std::isnan(value));
      } else {
        EXPECT_EQ(expected, value);
        EXPECT_EQ(std::signbit(expected), std::signbit(value));
      }
      EXPECT_EQ((kind == 8 ? hiAt : loAt) * trace.XInterval, f.ResultTime);
    }
  }
}

}  // namespace
