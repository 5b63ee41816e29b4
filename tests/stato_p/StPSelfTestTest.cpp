// The self-test steps of the measuring and control sides and a full run on
// the simulated head.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "measure/TestIO.h"
#include "potentiostat/stato_p/StPMeasure.h"
#include "potentiostat/stato_p/StPScale.h"
#include "stato_p/StPMeasureFixture.h"

namespace {

class StPSelfTestTest : public StPMeasureFixture {
 protected:
  void Nominal(const StatoPHeadAnalog& a = StatoPHeadAnalog(), StatoPChannel2_HeadSim two = None_StatoPChannel2) {
    Head(a, two);
    State_StatoTypes.TestDac = 1;
    State_StatoTypes.P.VoltageSubtractOn = State_StatoTypes.P.CurrentSubtractOn = true;
  }
  static void FullRun(bool taus) {
    SetDefaults_StPMeasure();
    MuxTransfer_StPMeasure();
    InternalGround_StPMeasure();
    StimScale_StPMeasure();
    StimFilter_StPMeasure();
    CMR2_StPMeasure();
    CMR1_StPMeasure();
    ControlAmpOffsetDac_StPMeasure();
    WorkingElectrode_StPMeasure();
    CurrentRange_StPMeasure();
    VoltageOutputAmplifier_StPMeasure();
    InitDac_StPMeasure();
    SubtrDac_StPMeasure();
    InitSubtrDac_StPMeasure();
    CurrentOutputAmplifier_StPMeasure();
    CurrentFilter_StPMeasure();
    VoltageFilter_StPMeasure();
    ClampGain_StPMeasure();
    IRCompGain_StPMeasure();
    MeasuredVoltOffDac_StPMeasure();
    OCP_OffsetDac_StPMeasure();
    if (!taus) return;
    StimFilterTau_StPMeasure();
    CurrentFilterTau_StPMeasure();
    VoltageFilterTau_StPMeasure();
    ControlAmplifierTau_StPMeasure();
  }
};

// A head with known errors: mux gain, a current range 2.5 % high, offset
// DACs whose zero lies 100 codes off mid-scale, stimulus range 2 at 1/52.
StatoPHeadAnalog Faulty() {
  StatoPHeadAnalog a;
  a.muxGain = 1.02;  // 10 V of reference still inside the converter's range
  a.currentRangeGain[6] = 1.025;
  a.stimScale[2] = 1.0 / 52.0;
  a.weOffset = -100 * a.weTrimPerCode;            // zero at 2147
  a.coAmpOffset = 100 * a.coAmpTrimPerCode;       // zero at 1947
  a.currentOffset = -100 * a.currentTrimPerCode;  // zero at 2147 (falling)
  a.voltageOffset = -100 * a.voltageTrimPerCode;  // zero at 2147
  a.noise = 50e-6;
  a.seed = 7;
  return a;
}

TEST_F(StPSelfTestTest, StepsFindTheErrorsOfTheHead) {
  Nominal(Faulty());
  FullRun(false);
  const StatoPTestResults& r = Results_StPProtocol;
  EXPECT_NEAR(r.MuxTransfer[0].Gain.Value, 1.02, 1e-4);
  EXPECT_NEAR(r.StimScale[2].Gain.Value, 50.0 / 52.0, 1e-3);
  for (int f = 0; f < 3; ++f) {
    EXPECT_NEAR(LocWorkElectrOffsetDac[f], 2147, 2) << f;
    EXPECT_TRUE(r.WorkingElectrodeOffsetDac[f].Found);
  }
  EXPECT_NEAR(r.CoAmpOffsetPerUnit.Value, 5e-6, 5e-8);
  for (int f = 0; f < 3; ++f) EXPECT_NEAR(LocCoAmpOffsetDac[0][f], 1947, 2) << f;
  for (int k = 2; k <= 11; ++k) {
    // 10 uV per code against 0.3 mV per converter unit: within a unit.
    EXPECT_NEAR(LocCurrentOffsetDac[k], 2147, 31) << k;
    EXPECT_NEAR(LocCurrentOutFactor[k], k == 6 ? 1.0 / 1.025 : 1.0, 2e-3) << k;
  }
  // Ranges 0 and 1 are never measured.
  for (int k = 0; k < 2; ++k) {
    EXPECT_EQ(LocCurrentOffsetDac[k], 2047);
    EXPECT_EQ(LocCurrentOutFactor[k], 1.0);
    EXPECT_EQ(r.CurrentOutFactor[k].Gain.Value, 0.0);
    EXPECT_EQ(r.CurrentOffsetDac[k].Dac.Value, 0.0);
  }
  for (int g = 0; g < 4; ++g) {
    static const int kUnit[4] = {62, 13, 2, 2};  // codes within a converter unit
    EXPECT_NEAR(LocVoltageOffsetDac[g], 2147, kUnit[g]) << g;
    EXPECT_NEAR(LocVoltageOutFactor[g], 1.0, 2e-3) << g;
    EXPECT_NEAR(r.CurrentOutputAmplifier[g].Gain.Value, 1.0, 2e-3) << g;
  }
  // Clamp codes 0, 16, 48 ... 240: off for the first, then 0.5 + 0.1 per 32.
  EXPECT_NEAR(r.ClampGain[0].Gain.Value, 1.0, 2e-3);
  for (int i = 1; i < 9; ++i) EXPECT_NEAR(r.ClampGain[i].Gain.Value, 0.5 + (32 * i - 16) * 0.1 / 32, 3e-3) << i;
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(r.IRCompGain[i].Gain.Value, 512.0 * i / 4096.0, 2e-3) << i;
  EXPECT_NEAR(r.IRCompFixOffset.Value, 2047, 2);
  // Ideal subtraction: 3200 codes per volt, the feedback resistance in ohms;
  // the galvanostatic factor of 50 Ohm stands for every feedback.
  EXPECT_NEAR(r.SubtrDacFactor[0][0].Value, 50.0, 0.2);
  EXPECT_NEAR(r.SubtrDacFactor[0][1].Value, 5000.0, 20.0);
  EXPECT_NEAR(r.SubtrDacFactor[0][2].Value, 500000.0, 2000.0);
  EXPECT_NEAR(r.SubtrDacFactor[1][0].Value, 1.0, 4e-3);
  EXPECT_EQ(r.SubtrDacFactor[1][1].Value, r.SubtrDacFactor[1][0].Value);
  EXPECT_EQ(r.SubtrDacFactor[1][2].Value, r.SubtrDacFactor[1][0].Value);

  ExtractCalibrationParameters_StPMeasure();
  const StatoPScale& c = Scale_StPScale;
  EXPECT_NEAR(c.MuxGainFactor, 1.0 / 1.02, 1e-4);
  EXPECT_NEAR(c.StimScaleFactor[2], 52.0 / 50.0, 1e-3);
  EXPECT_NEAR(c.ClampGainPerUnit, 0.003125, 2e-5);
  EXPECT_NEAR(c.CurrentOutFactor[6], 1.0 / 1.025, 2e-3);
  EXPECT_NEAR(c.IRCompGainSlope, 1.0 / 4096.0, 1e-6);
}

TEST_F(StPSelfTestTest, StepsOfTheOtherBoardWriteNothing) {
  Nominal();
  OpenOutFile_Protocol("board1.txt");
  CMR1_StPMeasure();
  CMR2_StPMeasure();
  MeasuredVoltOffDac_StPMeasure();
  OCP_OffsetDac_StPMeasure();
  CloseOutFile_Protocol();
  EXPECT_EQ(LocCMR1, 2047);
  EXPECT_EQ(LocCMR2, 2047);
  std::ifstream in("board1.txt");
  std::string all((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  EXPECT_EQ(all.find_first_not_of(" \r\n"), std::string::npos) << all;
}

TEST_F(StPSelfTestTest, AbortBetweenPointsLeavesTheRestAtTheirResets) {
  Nominal(Faulty());
  MuxTransfer_StPMeasure();
  static int calls;
  calls = 0;
  DoAbortProc_StPMeasure = [] { return ++calls > 1; };
  CurrentRange_StPMeasure();  // start check, then range 2 and out
  EXPECT_NEAR(LocCurrentOffsetDac[2], 2147, 31);
  EXPECT_EQ(LocCurrentOffsetDac[3], 2047);
  EXPECT_EQ(LocCurrentOutFactor[2], 1.0);
  calls = 0;
  VoltageOutputAmplifier_StPMeasure();
  EXPECT_NEAR(LocVoltageOffsetDac[0], 2147, 62);
  EXPECT_EQ(LocVoltageOffsetDac[1], 2047);
}

}  // namespace
