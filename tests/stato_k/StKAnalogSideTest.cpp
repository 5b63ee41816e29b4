// The analogue side of the simulated head as the Stato K layer and the
// shared measurements see it: monitors by range, overload bits, trim nodes
// driven by the offset, gain and CMR searches, and the seeded noise.
#include <cmath>

#include "StatoKFixture.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "measure/ADMeasure.h"
#include "measure/StatoMeasure.h"

namespace {

class StKAnalogSideTest : public StatoKFixture {
 protected:
  void SetUp() override {
    StatoKFixture::SetUp();
    InitModule_ADMeasure();
    InitModule_StatoMeasure();
    InitState_StKPanel();
    Error_StatoTypes = 0;
  }
  // A head of this letter with the analogue side given, its default state
  // sent and the cell of the active channel connected.
  static void Head(char letter, const StatoKHeadAnalog& analog, uint8_t active = 0) {
    StatoKHeadConfig c;
    c.letter = letter;
    c.analog = analog;
    Attach_StatoKHeadSim(c);
    Letter(letter);
    AssignVersion_StKPanel(letter);
    GetDefaultState_StKPanel();
    States_StatoTypes[0] = States_StatoTypes[1] = State_StatoTypes;
    States_StatoTypes[1].ActiveChannel = 1;
    LoadTheState_StKPanel();
    if (active == 1) SetActiveAmpl_StKPanel(1);
    EXPECT_TRUE(SetCellMode_StKPanel(0));
  }
  static const StatoState& S() { return State_StatoTypes; }
  // The offset node under search: CurrAmpOffset of the disk.
  static void ApplyCurrAmpOffset() { CurrAmpOffsetDac_StKSet(trial); }
  static void ApplyGain() { CurrAmpGainDac_StKSet(trial); }
  static inline uint16_t trial = 0;
};

TEST_F(StKAnalogSideTest, CurrentMonitorFollowsRangeBoosterAndPreAmplifier) {
  const struct {
    const char* name;
    uint8_t booster;
    bool preAmp;
    uint8_t range;
    double ohms, gain;
  } cases[] = {
      {"1A", 0, false, 1, 10.0, 10.0},           {"10mA", 0, false, 3, 1e3, 1e3},
      {"1uA", 0, false, 7, 1e7, 1e7},            {"50A booster", 2, false, 12, 0.02, 0.2},
      {"20A booster", 1, false, 12, 0.05, 0.5},  {"100nA pre-amplifier", 0, true, 8, 1e8, 1e8},
      {"100pA pre-amplifier", 0, true, 11, 1e11, 1e11},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.name);
    StatoKHeadAnalog a;
    a.booster = c.booster;
    a.preAmplifier = c.preAmp;
    a.cellResistance = c.ohms;
    Head('F', a);
    if (c.booster != 0) {
      ASSERT_EQ(c.booster, S().BoosterPresent);
    }
    if (c.preAmp) SetExternalPreAmplifier_StKPanel(true);
    SetCurrentRange_StKPanel(c.range);
    ASSERT_DOUBLE_EQ(c.gain, S().CurrentGain);
    ASSERT_EQ(0, SetDacReal_Tanq(S().StimDac, 0.5));
    const double connected = SampleMean_ADMeasure(S().ImonAdc);
    EXPECT_NEAR(0.5, SampleMean_ADMeasure(S().VmonAdc), 2e-3);
    // In standby no current flows; what stays is the offset of the trims
    // (the pre-amplifier's probe and Vp offsets one code off their zero).
    EXPECT_TRUE(SetCellMode_StKPanel(1));
    const double standby = SampleMean_ADMeasure(S().ImonAdc);
    EXPECT_NEAR(c.preAmp ? 0.004 : 0.0, standby, 1e-3);
    // 0.5 V over the cell in that range's gain.
    EXPECT_NEAR(0.5 / c.ohms * c.gain, connected - standby, 2e-3);
  }
}

TEST_F(StKAnalogSideTest, GalvanostaticCurrentAndRingMonitors) {
  StatoKHeadAnalog a;
  a.cellResistance = 2000.0;
  Head('K', a);
  SetAmplMode_StKPanel(1);
  SetCurrentRange_StKPanel(4);  // 1 mA: 1e4 V/A
  ASSERT_EQ(0, SetDacReal_Tanq(S().StimDac, 2.0));
  EXPECT_NEAR(2.0, SampleMean_ADMeasure(S().ImonAdc), 2e-3);         // 0.2 mA
  EXPECT_NEAR(0.4, SampleMean_ADMeasure(S().VmonAdc), 2e-3);         // over 2 kOhm
  SetAmplMode_StKPanel(0);
  SetActiveAmpl_StKPanel(1);
  EXPECT_TRUE(SetCellMode_StKPanel(0));
  SetCurrentRange_StKPanel(5);  // 100 uA: 1e5 V/A
  ASSERT_EQ(4, S().ImonAdc);
  ASSERT_EQ(0, SetDacReal_Tanq(S().StimDac, -0.1));
  EXPECT_NEAR(-5.0, SampleMean_ADMeasure(S().ImonAdc), 2e-3);
  EXPECT_NEAR(-0.1, SampleMean_ADMeasure(S().VmonAdc), 2e-3);
}

TEST_F(StKAnalogSideTest, OverloadBitsOfTheStatusWord) {
  const struct {
    char letter;
    bool disk, ring;
    uint16_t bits;
  } cases[] = {
      {'H', false, true, 0x0200}, {'K', false, true, 0x0002}, {'F', true, true, 0x0001},
      {'N', true, false, 0x0001}, {'H', false, false, 0x0000},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.letter);
    StatoKHeadAnalog a;
    a.overload[0] = c.disk;
    a.overload[1] = c.ring;
    Head(c.letter, a);
    const uint16_t status = ReadDigitalIO_Tanq();
    EXPECT_EQ(c.bits, status & 0x0203);
    EXPECT_EQ(c.disk || (c.ring && c.letter != 'F'), Overload_StKPanel(status));
    EXPECT_EQ(c.ring && c.letter != 'F', States_StatoTypes[1].Overload != 0);
  }
}

TEST_F(StKAnalogSideTest, OffsetSearchFindsTheTrimNodesZero) {
  for (const int32_t zero : {1500, 3100}) {
    SCOPED_TRACE(zero);
    StatoKHeadAnalog a;
    a.offsetZero12 = zero;
    a.offsetZero8 = 127;
    Head('F', a);
    // Every other offset DAC of the current monitor at its zero.
    DiffAmpOffsetDac_StKSet(static_cast<uint16_t>(zero));
    trial = 2047;
    EXPECT_TRUE(AdjustOffset_StatoMeasure(trial, S().ImonAdc, ApplyCurrAmpOffset, 4095, false));
    EXPECT_NEAR(zero, trial, 1.0);
    EXPECT_EQ(0, Error_StatoTypes);
  }
}

TEST_F(StKAnalogSideTest, GainDacBringsTheCurrentPathToTen) {
  StatoKHeadAnalog a;
  a.gainCode8 = 90;
  Head('F', a);  // 100 Ohm in the 10 mA range: nominal gain 10
  SetCurrentRange_StKPanel(3);
  const struct {
    uint16_t code;
    double gain;
  } cases[] = {{90, 10.0}, {140, 12.0}, {40, 8.0}};
  for (const auto& c : cases) {
    trial = c.code;
    ApplyGain();
    EXPECT_NEAR(c.gain, Gain_StatoMeasure(S().StimDac, S().ImonAdc, 0.05), c.gain * 0.01) << c.code;
  }
}

TEST_F(StKAnalogSideTest, CMRResidualGrowsAwayFromTheBestCode) {
  StatoKHeadAnalog a;
  a.cmrBest = 1000;
  Head('K', a, 1);
  ASSERT_EQ(1, S().ActiveChannel);
  EXPECT_TRUE(SetCellMode_StKPanel(1));
  CMR1Dac_StKSetRing(1000);
  CMR2Dac_StKSetRing(1000);
  CMR3Dac_StKSetRing(1000);
  EXPECT_NEAR(0.0, CMR_StatoMeasure(2, S().StimDac, 0, S().ImonAdc, 1.0), 0.2);
  // 100 codes away: a residual of 0.01 V per volt, 32 units of 3200 a volt.
  CMR1Dac_StKSetRing(1100);
  EXPECT_NEAR(4.0, CMR_StatoMeasure(2, S().StimDac, 0, S().ImonAdc, 1.0), 0.04);
  CMR1Dac_StKSetRing(1050);
  CMR3Dac_StKSetRing(950);
  EXPECT_NEAR(4.0, CMR_StatoMeasure(1, S().StimDac, 0, S().ImonAdc, 1.0), 0.04);
}

TEST_F(StKAnalogSideTest, SeededNoiseOnTheCurrentMonitor) {
  StatoKHeadAnalog a;
  a.noise = 0.01;
  a.seed = 7;
  Head('F', a);
  SetCurrentRange_StKPanel(5);  // 1e5 V/A
  EXPECT_TRUE(SetCellMode_StKPanel(1));
  const double first = Noise_StatoMeasure();
  EXPECT_NEAR(0.01 / 1e5, first, 0.01 / 1e5 * 0.05);
  SetAnalog_StatoKHeadSim(a);  // the same seed gives the same samples
  EXPECT_DOUBLE_EQ(first, Noise_StatoMeasure());
  a.noise = 0.0;
  SetAnalog_StatoKHeadSim(a);
  EXPECT_NEAR(0.0, Noise_StatoMeasure(), 1e-9);
}

}  // namespace
