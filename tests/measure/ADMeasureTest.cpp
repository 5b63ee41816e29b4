// The AD measurement library on its own: wave layouts, the guarded inputs
// of every measurement, and the loop-back the board layer gives without an
// open interface (the stimulus comes back as the response).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/Buffer.h"
#include "core/BufferText.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "daq/TanqFixture.h"
#include "measure/ADMeasure.h"
#include "window/TermIO.h"

namespace {

class ADMeasureTest : public TanqFixture {
 protected:
  void SetUp() override {
    TanqFixture::SetUp();
    InitModule_ADMeasure();
    InitModule_TermIO();
    TestWriteMode_ADMeasure = 0;
    DacToAdcDelay_ADMeasure = InputFilterTau_ADMeasure = OutputFilterTau_ADMeasure = SampleCorrection_ADMeasure = 0;
  }
  void TearDown() override {
    TestWriteMode_ADMeasure = 0;
    TanqFixture::TearDown();
  }
  static std::vector<std::string> Lines() {
    Flush_TermIO();
    std::vector<std::string> out;
    BufferHandle list = Lookup_Buffer("/Shell/List");
    if (!list) return out;
    for (int32_t i = 1; i <= RecordCount_BufferText(list); ++i) {
      char text[300] = {};
      Get_BufferText(list, i, text);
      out.emplace_back(text);
    }
    return out;
  }
};

TEST_F(ADMeasureTest, PeakAmplitudeWindowsAndTriangleLayout) {
  std::vector<int16_t> avg(100, 0);
  for (int32_t i = 5; i < 45; ++i) avg[size_t(i)] = 100;
  for (int32_t i = 55; i < 95; ++i) avg[size_t(i)] = -100;
  avg[4] = avg[45] = avg[54] = avg[95] = 30000;  // just outside both windows
  EXPECT_DOUBLE_EQ(100.0, PeakAmplitude_ADMeasure(avg.data(), 50, 40));
  EXPECT_EQ(0.0, PeakAmplitude_ADMeasure(avg.data(), 50, 0));
  EXPECT_EQ(0.0, PeakAmplitude_ADMeasure(avg.data(), 40, 50));

  std::vector<int16_t> s(1202, 77);
  MakeRampWave_ADMeasure(1000, 50, 10, s.data(), 1201);
  for (int32_t i = 0; i < 25; ++i) EXPECT_EQ(0, s[size_t(i)]) << i;
  EXPECT_EQ(-40, s[26]);      // (2 x 1000 / 50) x 1, the negative ramp first
  EXPECT_EQ(-1000, s[50]);    // the negative peak at H DIV 2 into the period
  EXPECT_EQ(0, s[75]);
  EXPECT_EQ(1000, s[100]);
  EXPECT_EQ(-1000, s[1050]);  // the eleventh period ends at 1124
  for (int32_t i = 1125; i < 1201; ++i) EXPECT_EQ(0, s[size_t(i)]) << i;
  EXPECT_EQ(77, s[1201]);
}

// Without an open interface the response is the stimulus: gain 1 (3200
// units per volt both ways), the rise complete at once, gain and phase of
// a pure gain.
TEST_F(ADMeasureTest, LoopBackWithoutAnInterface) {
  EXPECT_NEAR(1.0, Gain_ADMeasure(0, 0, 1.0, 1e-4), 1e-3);
  EXPECT_EQ(1200, LastPoints_ADMeasure);
  double gain = 0, y1 = 9, y2 = 9, y3 = 9;
  RiseTime_ADMeasure(0, 0, 2.0, 1e-4, gain, y1, y2, y3);
  EXPECT_NEAR(1.0, gain, 1e-3);
  EXPECT_NEAR(0.0, y1, 1e-3);
  EXPECT_NEAR(0.0, y3, 1e-3);
  double phase = 9;
  GainAndPhase_ADMeasure(0, 0, 1.0, 1e-4, 100, 50, gain, phase);
  EXPECT_EQ(1200, LastPoints_ADMeasure);  // N limited to 10: 12 cycles of 100
  EXPECT_NEAR(1.0, gain, 1e-3);
  // The stimulus holds its mid-sample values and the loop-back answers
  // them at once: half a sample early against the held sine.
  EXPECT_NEAR(-360.0 / 100 / 2, phase, 0.01);
  GainAndPhase_ADMeasure(0, 0, 1.0, 1e-4, 2, 4, gain, phase);
  EXPECT_EQ(0.0, phase);
  // A ramp answered by itself: the mean over the middle of the ramps.
  EXPECT_NEAR(0.0, MeanFromRamp_ADMeasure(0, 0, 1.0, 1e-4, 0.2, 0.8), 0.02);
}

TEST_F(ADMeasureTest, GuardedInputsNeitherCrashNorHang) {
  // Amplitudes: 0 and not a number give the guarded results, 10^9 is
  // clipped to the output range.
  for (double a : {0.0, std::nan("")}) {
    EXPECT_EQ(1e-10, Gain_ADMeasure(0, 0, a, 1e-4)) << a;
    double tau = 0, amp = 9, base = 9;
    EXPECT_FALSE(TimeConstant_ADMeasure(0, 0, a, 1e-4, 1, false, tau, amp, base));
    EXPECT_EQ(1e-6, tau);
    double g = 9, y1 = 9, y2 = 9, y3 = 9;
    RiseTime_ADMeasure(0, 0, a, 1e-4, g, y1, y2, y3);
    EXPECT_EQ(0.0, g + y1 + y2 + y3);
    GainAndPhase_ADMeasure(0, 0, a, 1e-4, 20, 4, g, y1);
    EXPECT_EQ(0.0, g + y1);
  }
  for (double a : {1e9, -1e9}) {
    const double g = Gain_ADMeasure(0, 0, a, 1e-4);
    EXPECT_NEAR(1.0, g, 1e-3) << a;  // ratio to the voltage produced
  }
  // Points per cycle and cycles: without output.
  struct {
    int32_t points, cycles;
  } bad[] = {{101, 4}, {1, 4}, {0, 4}, {20, 0}, {20, -3}, {1000, 1}};
  for (const auto& b : bad) {
    LastPoints_ADMeasure = -7;
    double g = 9, p = 9;
    GainAndPhase_ADMeasure(0, 0, 1.0, 1e-4, b.points, b.cycles, g, p);
    EXPECT_EQ(0.0, g) << b.points << " " << b.cycles;
    EXPECT_EQ(0.0, p);
    EXPECT_EQ(-7, LastPoints_ADMeasure);
  }
  // Intervals of 0 or below end at once.
  for (double iv : {0.0, -1e-4}) {
    Gain_ADMeasure(0, 0, 1.0, iv);
    double g, p, m, r;
    GainAndPhase_ADMeasure(0, 0, 1.0, iv, 20, 4, g, p);
    MeanAndRms_ADMeasure(0, iv, 100, m, r);
    Variance_ADMeasure(0, iv, m, r);
  }
  // Points of mean and rms: fewer than 2 sample nothing, more than the
  // array are limited to it.
  for (int32_t points : {0, 1, 2, 5000}) {
    double m = 9, r = 9;
    LastPoints_ADMeasure = -7;
    MeanAndRms_ADMeasure(0, 1e-4, points, m, r);
    EXPECT_EQ(points < 2 ? -7 : points > 1202 ? 1202 : points, LastPoints_ADMeasure) << points;
    EXPECT_TRUE(std::isfinite(m) && std::isfinite(r)) << points;
  }
  // Mean from a ramp: a window of no length or outside the half-period.
  EXPECT_EQ(0.0, MeanFromRamp_ADMeasure(0, 0, 1.0, 1e-4, 0.5, 0.5));
  EXPECT_EQ(0.0, MeanFromRamp_ADMeasure(0, 0, 1.0, 1e-4, -1.0, 0.5));
  EXPECT_EQ(0.0, MeanFromRamp_ADMeasure(0, 0, 1.0, 1e-4, 0.2, std::nan("")));
  // Delay: H above the arrays, no crossing.
  std::vector<int32_t> flat(1202, 5);
  EXPECT_EQ(0.0, DelayTime_ADMeasure(flat.data(), 0, 50, 0, 0, 1e-4));
  EXPECT_EQ(0.0, DelayTime_ADMeasure(flat.data(), 0, 5000, 0, 0, 1e-4));
  EXPECT_EQ(0.0, DelayTime_ADMeasure(nullptr, 0, 50, 0, 0, 1e-4));
}

TEST_F(ADMeasureTest, DataArrayLineOnlyInItsMode) {
  for (int32_t i = 0; i < 1200; ++i) DataArray_ADMeasure[i] = int16_t(i % 7 - 3);
  DataArray_ADMeasure[600] = 32767;
  LastPoints_ADMeasure = 1200;
  Lines();
  const size_t before = Lines().size();
  TestWriteMode_ADMeasure = 3;
  DataArrayInfo_ADMeasure("Gain");
  EXPECT_EQ(before, Lines().size());
  TestWriteMode_ADMeasure = 2;
  DataArrayInfo_ADMeasure("Gain");
  std::vector<std::string> lines = Lines();
  ASSERT_EQ(before + 1, lines.size());
  EXPECT_EQ("         DataArrayInfo - Gain:  points=  1200,  max=  32767,  min=     -3 overflow ", lines.back());
  LastPoints_ADMeasure = 0;
  DataArrayInfo_ADMeasure("None");
  EXPECT_EQ("         DataArrayInfo - None:  points=     0", Lines().back());
}

}  // namespace
