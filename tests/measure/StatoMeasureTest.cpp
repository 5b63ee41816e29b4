// The shared measurements against the simulated Tanq-B interface, whose
// model cell is set up as a plain divider from DA output k to AD input k
// (plus an offset and seeded noise where a test asks for them).
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "daq/TanqBase.h"
#include "daq/TanqFixture.h"
#include "measure/ADMeasure.h"
#include "measure/StatoMeasure.h"
#include "records/StatoTypes.h"

namespace {

class StatoMeasureTest : public TanqFixture {
 protected:
  void SetUp() override {
    TanqFixture::SetUp();
    InitModule_StatoTypes();
    InitModule_StatoMeasure();
    applied.clear();
    slope = 0.001;
    bent = false;
  }
  bool OpenDivider(double gainFactor, double offset = 0.0, double noise = 0.0) {
    TanqSimConfig c = Board(TanqB_TanqSim, gainFactor);
    c.cell.offset = offset;
    c.cell.noise = noise;
    return Open(c, TanqB_BoardKind);
  }
  // The offset node: the DAC value drives DA 0 at `slope` volts per code.
  static void Apply() {
    applied.push_back(dac);
    SetDacReal_Tanq(0, bent ? Bent(dac - 30.0) : dac * slope);
  }
  static inline uint16_t dac = 0;
  static inline double slope = 0.001;
  static inline bool bent = false;  // a node bent around its zero at code 30
  static double Bent(double d) { return 1.0e-3 * d + 2.0e-5 * d * std::fabs(d); }
  static inline std::vector<uint16_t> applied;
};

TEST(ADMeasureCorrections, TimingCorrectionsByBoardKind) {
  const struct {
    uint8_t kind;
    double delay, inTau, outTau, sample;
  } cases[] = {
      {0, -1.1e-6, 0.0, 0.45e-6, -1.0},      {1, -1.5e-6, 1.1e-6, 0.45e-6, -1.0},
      {2, 3.2e-6, 1.1e-6, 0.45e-6, -1.0},    {3, -4.65e-6, 0.15e-6, 0.40e-6, -1.0},
      {4, 0.0, 0.0, 0.0, 0.0},               {255, 0.0, 0.0, 0.0, 0.0},
  };
  for (const auto& c : cases) {
    double d = 9.0, i = 9.0, o = 9.0, s = 9.0;
    GetCorrections_ADMeasure(c.kind, d, i, o, s);
    EXPECT_DOUBLE_EQ(c.delay, d) << int(c.kind);
    EXPECT_DOUBLE_EQ(c.inTau, i) << int(c.kind);
    EXPECT_DOUBLE_EQ(c.outTau, o) << int(c.kind);
    EXPECT_DOUBLE_EQ(c.sample, s) << int(c.kind);
  }
}

TEST(ADMeasureWaves, SquareWaveOfTheGainMeasurement) {
  std::vector<int16_t> s(kHigh_ADMeasure + 1, 77);
  MakeSquareWave_ADMeasure(1001, 50, 10, s.data(), kHigh_ADMeasure);
  EXPECT_EQ(0, s[0]);
  for (int i = 1; i < 50; ++i) ASSERT_EQ(500, s[i]) << i;
  for (int p = 0; p < 11; ++p)
    for (int j = 0; j < 50; ++j) {
      ASSERT_EQ(-1001, s[50 + 100 * p + j]) << p << " " << j;
      ASSERT_EQ(1001, s[100 + 100 * p + j]) << p << " " << j;
    }
  for (int i = 1150; i < 1199; ++i) ASSERT_EQ(-500, s[i]) << i;
  EXPECT_EQ(0, s[1199]);
  EXPECT_EQ(77, s[1200]);  // never sent, left alone
}

TEST(ADMeasureWaves, SineWaveStartsWithItsNegativeLobeAfterAZeroLeadIn) {
  std::vector<int16_t> s(kHigh_ADMeasure + 1, 77);
  MakeSineWave_ADMeasure(1000, 50, 10, s.data(), kHigh_ADMeasure);
  for (int i = 0; i <= 50; ++i) ASSERT_EQ(0, s[i]) << i;
  EXPECT_EQ(-1000, s[75]);
  EXPECT_EQ(1000, s[125]);
  EXPECT_EQ(static_cast<int16_t>(-std::trunc(1000 * std::sin(M_PI * 10 / 50))), s[60]);
  EXPECT_EQ(s[60], s[90]);
  EXPECT_EQ(-s[60], s[110]);
  for (int p = 1; p < 11; ++p)
    for (int j = 0; j < 100; ++j)
      if (50 + 100 * p + j != 1149) {
        ASSERT_EQ(s[50 + j], s[50 + 100 * p + j]) << p << " " << j;
      }
  EXPECT_EQ(0, s[1149]);
  for (int i = 1150; i < kHigh_ADMeasure; ++i) ASSERT_EQ(0, s[i]) << i;
  // A period that does not fit leaves the zeros alone.
  std::vector<int16_t> small(60, 5);
  MakeSineWave_ADMeasure(1000, 40, 10, small.data(), 60);
  for (int16_t v : small) EXPECT_EQ(0, v);
}

TEST(ADMeasureWaves, AverageCyclesSkipsTheFirstPeriod) {
  std::vector<int16_t> data(1202, 0);
  for (int i = 0; i < 1202; ++i) data[i] = static_cast<int16_t>(i < 4 ? 1000 : (i % 4) + (i / 4) % 3);
  int32_t sums[4];
  int16_t avg[4];
  AverageCycles_ADMeasure(2, 3, data.data(), sums, avg);
  // Periods at 4, 8, 12: offsets (i / 4) % 3 = 1, 2, 0.
  for (int j = 0; j < 4; ++j) {
    EXPECT_EQ(3 * j + 3, sums[j]);
    EXPECT_EQ(j + 1, avg[j]);
  }
  AverageCycles_ADMeasure(2, 0, data.data(), sums, avg);
  EXPECT_EQ(32767, avg[0]);
}

TEST_F(StatoMeasureTest, GainOfADividerPath) {
  ASSERT_TRUE(OpenDivider(0.5)) << Error();
  EXPECT_NEAR(0.5, Gain_StatoMeasure(0, 0, 2.0), 0.005);
  EXPECT_NEAR(0.5, Gain_ADMeasure(1, 1, 1.0, 100.0e-6), 0.005);
  EXPECT_EQ(1.0e-10, Gain_StatoMeasure(0, 0, 0.0));
  EXPECT_NEAR(0.0, DacVolts_TanqSim(0), 1e-3);  // the output is left at 0 V
}

TEST_F(StatoMeasureTest, OffsetSearchFindsTheZeroOfARisingOrFallingNode) {
  struct Case {
    double slope, offset;
    bool invert, converges;
  } cases[] = {
      {0.001, -2.0, false, true},   // rises through 0 at code 2000
      {-0.001, 2.0, true, true},    // falls: converges only inverted
      {-0.001, 2.0, false, false},  // runs to a limit without a sign change
      {0.001, 1.0, false, false},   // never crosses zero
  };
  for (const Case& c : cases) {
    ASSERT_TRUE(OpenDivider(1.0, c.offset)) << Error();
    slope = c.slope;
    dac = 1500;
    Apply();
    Error_StatoTypes = 7;
    bool ok = AdjustOffset_StatoMeasure(dac, 0, Apply, 4095, c.invert);
    EXPECT_EQ(c.converges, ok) << c.slope << " " << c.invert;
    EXPECT_EQ(0, Error_StatoTypes);
    EXPECT_EQ(applied.back(), dac);  // the last value written
    if (c.converges) {
      EXPECT_NEAR(2000, dac, 2);
    }
    Shutdown_Tanq();
  }
}

TEST_F(StatoMeasureTest, OffsetSearchWithTheZeroBetweenTwoCodesEndsOnTheCloserCode) {
  // A DAC code is 1 mV (3.2 AD units): the node reads -1.0 and +2.2 units
  // around a zero at 2000.3, and the rounded interpolation comes back to
  // the code below it. The search ends there instead of measuring it again
  // until its limits.
  struct Case {
    double slope, offset;
    bool invert;
    uint16_t code;
  } cases[] = {
      {0.001, -2.0003, false, 2000},  // zero at 2000.3
      {0.001, -2.0007, false, 2001},  // zero at 2000.7
      {-0.001, 2.0003, true, 2000},   // falling, inverted
      {0.001, -0.0306, false, 31},    // zero at 30.6, far below the start
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.slope << " " << c.offset);
    ASSERT_TRUE(OpenDivider(1.0, c.offset)) << Error();
    slope = c.slope;
    dac = 1500;
    Apply();
    applied.clear();
    Error_StatoTypes = 7;
    EXPECT_TRUE(AdjustOffset_StatoMeasure(dac, 0, Apply, 4095, c.invert));
    EXPECT_EQ(0, Error_StatoTypes);
    EXPECT_EQ(c.code, dac);
    ASSERT_FALSE(applied.empty());
    EXPECT_EQ(applied.back(), dac);
    EXPECT_LE(applied.size(), 20u);
    Shutdown_Tanq();
  }
}

TEST_F(StatoMeasureTest, OffsetSearchFromZeroStartsAtOneAndStopsOnAZeroReading) {
  // A closed interface samples zeros: the first reading ends the search.
  dac = 0;
  EXPECT_TRUE(AdjustOffset_StatoMeasure(dac, 0, Apply, 4095, false));
  EXPECT_EQ(1, dac);
  EXPECT_EQ(std::vector<uint16_t>{1}, applied);
}

TEST_F(StatoMeasureTest, OffsetSearchLimits) {
  // A bent node with its zero at code 30, searched from code 1: closing in
  // needs more than the 2 iterations an upper limit of 40 allows, not more
  // than the 204 of 4095.
  ASSERT_TRUE(OpenDivider(1.0)) << Error();
  bent = true;
  dac = 1;
  Apply();
  applied.clear();
  EXPECT_FALSE(AdjustOffset_StatoMeasure(dac, 0, Apply, 40, false));
  EXPECT_EQ(16, Error_StatoTypes);
  EXPECT_EQ(3u, applied.size());
  dac = 1;
  Apply();
  EXPECT_TRUE(AdjustOffset_StatoMeasure(dac, 0, Apply, 4095, false));
  EXPECT_NEAR(30, dac, 2);
  // The time limit is checked before the iteration limit.
  OffsetTimeout_StatoTypes = 0.0;
  dac = 1;
  Apply();
  EXPECT_FALSE(AdjustOffset_StatoMeasure(dac, 0, Apply, 40, false));
  EXPECT_EQ(13, Error_StatoTypes);
  // Upper limit 0 ends at once.
  OffsetTimeout_StatoTypes = 5.0;
  dac = 0;
  applied.clear();
  EXPECT_FALSE(AdjustOffset_StatoMeasure(dac, 0, Apply, 0, false));
  EXPECT_LE(applied.size(), 2u);
}

TEST_F(StatoMeasureTest, CommonModeResidualOfASine) {
  // 1 V through a divider of 0.01 reaches AD 0 as a sine of 32 units at
  // 3200 units per volt: sqrt(100 x 32^2 / 2 / 3200) = 4.
  ASSERT_TRUE(OpenDivider(0.01)) << Error();
  ASSERT_DOUBLE_EQ(3200.0, AdcUnitsPerVolt_TanqBase[0]);
  EXPECT_NEAR(4.0, CMR_StatoMeasure(1, 0, 1, 0, 1.0), 0.04);
  EXPECT_EQ(0, Error_StatoTypes);
  // Only dac1 drives with dacCount 1: nothing reaches AD 1 then.
  EXPECT_NEAR(0.0, CMR_StatoMeasure(1, 0, 1, 1, 1.0), 0.2);
  EXPECT_NEAR(4.0, CMR_StatoMeasure(2, 0, 1, 1, 1.0), 0.04);
}

TEST_F(StatoMeasureTest, CommonModeFailures) {
  ASSERT_TRUE(OpenDivider(0.01)) << Error();
  for (double amplitude : {0.0, std::nan(""), double(INFINITY)}) {
    Error_StatoTypes = 0;
    EXPECT_EQ(kFailed_StatoMeasure, CMR_StatoMeasure(1, 0, 1, 0, amplitude)) << amplitude;
    EXPECT_EQ(16, Error_StatoTypes);
    Error_StatoTypes = 5;  // an earlier error is kept
    EXPECT_EQ(kFailed_StatoMeasure, CMR_StatoMeasure(1, 0, 1, 0, amplitude));
    EXPECT_EQ(5, Error_StatoTypes);
  }
  Error_StatoTypes = 0;
  InjectStatus_TanqSim("TanqB_Start", 0x12345678);
  EXPECT_EQ(kFailed_StatoMeasure, CMR_StatoMeasure(1, 0, 1, 0, 1.0));
  EXPECT_EQ(16, Error_StatoTypes);
}

TEST_F(StatoMeasureTest, NoiseOfTheCurrentInput) {
  ASSERT_TRUE(OpenDivider(1.0, 0.3, 0.01)) << Error();
  State_StatoTypes.ImonAdc = 0;
  State_StatoTypes.CurrentGain = 0.1;  // V/A
  EXPECT_NEAR(0.1, Noise_StatoMeasure(), 0.005);  // 10 mV rms / 0.1 V/A
}

TEST_F(StatoMeasureTest, QuickMeans) {
  EXPECT_EQ(0.0, SampleMean_ADMeasure(0));  // closed
  ASSERT_TRUE(OpenDivider(1.0, 1.5)) << Error();
  EXPECT_NEAR(1.5, SampleMean_ADMeasure(0), 0.002);
  double a = 0, b = 0;
  SetDacReal_Tanq(1, 2.0);
  Sample2Means_ADMeasure(0, 1, a, b);
  EXPECT_NEAR(1.5, a, 0.002);
  EXPECT_NEAR(3.5, b, 0.002);
}

}  // namespace

TEST_F(StatoMeasureTest, MeanAndRmsOfAnInputWithoutItsFirstSample) {
  ASSERT_TRUE(OpenDivider(1.0, 0.5, 0.01));
  double mean = -1, rms = -1;
  MeanAndRms_ADMeasure(0, 1e-4, 512, mean, rms);
  EXPECT_NEAR(mean, 0.5, 0.003);
  EXPECT_NEAR(rms, 0.01, 0.002);
  EXPECT_EQ(LastPoints_ADMeasure, 512);
  MeanAndRms_ADMeasure(0, 1e-4, 5000, mean, rms);
  EXPECT_EQ(LastPoints_ADMeasure, kHigh_ADMeasure + 1);
  MeanAndRms_ADMeasure(0, 1e-4, 1, mean, rms);
  EXPECT_EQ(mean, 0);
  EXPECT_EQ(rms, 0);
  EXPECT_EQ(LastPoints_ADMeasure, kHigh_ADMeasure + 1);  // nothing sampled

  // The integer mean comes off every sample; one sample has no rms.
  int16_t samples[3] = {10, 12, 15};
  ComputeMeanAndRms_ADMeasure(0, samples, 3, mean, rms);
  EXPECT_DOUBLE_EQ(mean, (37.0 / 3) / 3200);
  EXPECT_EQ(samples[0], -2);
  EXPECT_EQ(samples[2], 3);
  EXPECT_DOUBLE_EQ(rms, std::sqrt(13.0 / 2) / 3200);
  ComputeMeanAndRms_ADMeasure(0, samples, 1, mean, rms);
  EXPECT_EQ(rms, 0);
}

TEST(ADMeasureCorrections, TimingCorrectionsByInterfaceKind) {
  struct Case {
    uint8_t kind;
    double delay, in, out, sample;
  };
  const Case cases[] = {{0, -1.1e-6, 0, 0.45e-6, -1},         {1, -1.5e-6, 1.1e-6, 0.45e-6, -1},
                        {2, 3.2e-6, 1.1e-6, 0.45e-6, -1},      {3, -4.65e-6, 0.15e-6, 0.40e-6, -1},
                        {4, 0, 0, 0, 0},                      {200, 0, 0, 0, 0}};
  for (const Case& c : cases) {
    double d = 9, i = 9, o = 9, s = 9;
    GetCorrections_ADMeasure(c.kind, d, i, o, s);
    EXPECT_EQ(d, c.delay) << int(c.kind);
    EXPECT_EQ(i, c.in) << int(c.kind);
    EXPECT_EQ(o, c.out) << int(c.kind);
    EXPECT_EQ(s, c.sample) << int(c.kind);
  }
}
