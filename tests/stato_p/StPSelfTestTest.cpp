// The self-test steps of the measuring and control sides and a full run on
// the simulated head.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "daq/Tanq.h"
#include "measure/ADMeasure.h"
#include "measure/TestIO.h"
#include "potentiostat/stato_p/StPMeasure.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "potentiostat/stato_p/StPScale.h"
#include "stato_p/StPMeasureFixture.h"
#include "stato_p/SelftestFiles.h"

namespace {

class StPSelfTestTest : public StPMeasureFixture {
 protected:
  void Nominal(const StatoPHeadAnalog& a = StatoPHeadAnalog(), StatoPChannel2_HeadSim two = None_StatoPChannel2) {
    // The head model and the optional second channel come first; then both subtract flags are set
    // on, the state every step starts from here.
    HeadOnLoxarD(a, two);
    State_StatoTypes.P.VoltageSubtractOn = State_StatoTypes.P.CurrentSubtractOn = true;
  }
  // The second board's channel live.
  static void Second() {
    // The first channel's state is saved in slot 0 before the active state is switched to channel
    // 1 with its own DAC and ADC numbers, and then board 2 is made active.
    States_StatoTypes[0] = State_StatoTypes;
    StatoState& s = State_StatoTypes;
    s.ActiveChannel = 1;
    s.StimDac = 2;
    s.ImonAdc = 4;
    s.VmonAdc = 3;
    ActiveBoard_StPSet(2);
  }
  static void FullRun(bool taus) {
    // The steps run in this order, with MuxTransfer_StPMeasure right after the defaults; the abort
    // test also runs it before the current range step.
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
    // The four time-constant steps run only when taus is set; the step test leaves them out.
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
  // A fixed seed gives the same noise on every run, so the tolerances below hold each time.
  a.noise = 50e-6;
  a.seed = 7;
  return a;
}

TEST_F(StPSelfTestTest, StepsFindTheErrorsOfTheHead) {
  Nominal(Faulty());
  FullRun(false);
  const StatoPTestResults& r = Results_StPProtocol;
  EXPECT_NEAR(r.MuxTransfer[0].Gain.Value, 1.02, 1e-4);
  // The head's range 2 has 1/52 where the result reports 50/52; the measured gain is that scale
  // times 50.
  EXPECT_NEAR(r.StimScale[2].Gain.Value, 50.0 / 52.0, 1e-3);
  for (int f = 0; f < 3; ++f) {
    // weOffset of -100 trim steps moves the zero 100 codes above mid-scale: 2047 + 100 = 2147.
    EXPECT_NEAR(LocWorkElectrOffsetDac[f], 2147, 2) << f;
    EXPECT_TRUE(r.WorkingElectrodeOffsetDac[f].Found);
  }
  EXPECT_NEAR(r.CoAmpOffsetPerUnit.Value, 5e-6, 5e-8);
  for (int f = 0; f < 3; ++f) EXPECT_NEAR(LocCoAmpOffsetDac[0][f], 1947, 2) << f;
  for (int k = 2; k <= 11; ++k) {
    // 10 uV per code against 0.3 mV per converter unit: within a unit.
    EXPECT_NEAR(LocCurrentOffsetDac[k], 2147, 31) << k;
    // Range 6's gain is 2.5 % high, so its factor comes out as 1/1.025 ≈ 0.9756. Every other range
    // measures 1.
    EXPECT_NEAR(LocCurrentOutFactor[k], k == 6 ? 1.0 / 1.025 : 1.0, 2e-3) << k;
  }
  // Ranges 0 and 1 are never measured.
  for (int k = 0; k < 2; ++k) {
    // Exact equality: the reset values 2047 and 1.0 are left in place, and the results stay zero.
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
  // Entry i is clamp code 32i - 16. For i = 1 that is code 16: 0.5 + 16*0.1/32 = 0.55. For i = 8
  // it is code 240: 0.5 + 0.75 = 1.25.
  for (int i = 1; i < 9; ++i) EXPECT_NEAR(r.ClampGain[i].Gain.Value, 0.5 + (32 * i - 16) * 0.1 / 32, 3e-3) << i;
  // Entry i is code 512*i, so the gain is the code over 4096: i = 4 gives 0.5.
  for (int i = 0; i < 8; ++i) EXPECT_NEAR(r.IRCompGain[i].Gain.Value, 512.0 * i / 4096.0, 2e-3) << i;
  EXPECT_NEAR(r.IRCompFixOffset.Value, 2047, 2);
  // Ideal subtraction: 3200 codes per volt, the feedback resistance in ohms;
  // the galvanostatic factor of 50 Ohm stands for every feedback.
  EXPECT_NEAR(r.SubtrDacFactor[0][0].Value, 50.0, 0.2);
  EXPECT_NEAR(r.SubtrDacFactor[0][1].Value, 5000.0, 20.0);
  EXPECT_NEAR(r.SubtrDacFactor[0][2].Value, 500000.0, 2000.0);
  // On the second row all three feedbacks get the same factor near 1, so equality is exact.
  EXPECT_NEAR(r.SubtrDacFactor[1][0].Value, 1.0, 4e-3);
  EXPECT_EQ(r.SubtrDacFactor[1][1].Value, r.SubtrDacFactor[1][0].Value);
  EXPECT_EQ(r.SubtrDacFactor[1][2].Value, r.SubtrDacFactor[1][0].Value);

  // The x500 range measured through the +/-200 mV input (its 1/52 is
  // corrected), the input back at +/-10 V after the step.
  CurrentRange_StPMeasure();
  EXPECT_NEAR(LocCurrentOutFactor[11], 1.0, 2e-3);
  // Only bits 1 to 3 of board 1's register 30 are compared.
  EXPECT_EQ(Register_StatoPHeadSim(1, 30) & 0x0E, 0x0A);

  ExtractCalibrationParameters_StPMeasure();
  const StatoPScale& c = Scale_StPScale;
  // The record holds the inverse of each measured gain: 1/1.02 for the mux and 52/50 for stimulus
  // range 2.
  EXPECT_NEAR(c.MuxGainFactor, 1.0 / 1.02, 1e-4);
  EXPECT_NEAR(c.StimScaleFactor[2], 52.0 / 50.0, 1e-3);
  // The clamp slope per code: 0.1 per 32 codes is 0.003125.
  EXPECT_NEAR(c.ClampGainPerUnit, 0.003125, 2e-5);
  EXPECT_NEAR(c.CurrentOutFactor[6], 1.0 / 1.025, 2e-3);
  // The IR gain per code: (512/4096)/512 = 1/4096.
  EXPECT_NEAR(c.IRCompGainSlope, 1.0 / 4096.0, 1e-6);
}

TEST_F(StPSelfTestTest, StepsOfTheOtherBoardWriteNothing) {
  Nominal();
  // Board 1 is active (no second channel), so these four steps must leave their values at 2047 and
  // put only whitespace in the protocol.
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
  // A static counter, so the lambda needs no capture. It answers false on the first call and true
  // from the second on.
  static int calls;
  calls = 0;
  DoAbortProc_StPMeasure = [] { return ++calls > 1; };
  CurrentRange_StPMeasure();  // start check, then range 2 and out
  EXPECT_NEAR(LocCurrentOffsetDac[2], 2147, 31);
  EXPECT_EQ(LocCurrentOffsetDac[3], 2047);
  // Exactly 1.0, the reset value, and not a measured figure near 1: range 2's offset was found,
  // but its factor was not reached.
  EXPECT_EQ(LocCurrentOutFactor[2], 1.0);
  // The counter is reset, so the voltage step finishes gain 0 and stops before gain 1.
  calls = 0;
  VoltageOutputAmplifier_StPMeasure();
  EXPECT_NEAR(LocVoltageOffsetDac[0], 2147, 62);
  EXPECT_EQ(LocVoltageOffsetDac[1], 2047);
}

// Sets the expected value and a symmetric window of ± tolerance around it.
void Around(TestValue& v, double value, double tolerance) {
  v.Value = value;
  v.Lower = value - tolerance;
  v.Upper = value + tolerance;
}
void Wide(TestValue& v) {
  // Opens both limits, so any value passes.
  v.Lower = kNoLower_Protocol;
  v.Upper = kNoUpper_Protocol;
}
template <class T>
void WideAll(T* entries, int n) {
  for (int i = 0; i < n; ++i) {
    // Each entry is taken as sizeof(T)/sizeof(TestValue) TestValues in a row, so T must consist of
    // TestValue fields alone.
    TestValue* v = reinterpret_cast<TestValue*>(&entries[i]);
    for (size_t k = 0; k < sizeof(T) / sizeof(TestValue); ++k) Wide(v[k]);
  }
}
void Transfers(TransferTest* t, int from, int to, double gain, double tolerance) {
  // The tolerance is relative to the gain: a gain of 100 with 0.01 gives a window of ±1.
  for (int i = from; i <= to; ++i) Around(t[i].Gain, gain, tolerance * std::fabs(gain));
}
void Dacs(OffsetDacTest* t, int from, int to, double code, double tolerance) {
  // The tolerance here is in absolute DAC codes.
  for (int i = from; i <= to; ++i) Around(t[i].Dac, code, tolerance);
}
// Filters whose corner lies within reach of their sample interval.
void Corners(ExponentialTest* e, FilterTest* f, const double* corners, int n) {
  for (int i = 0; i < n; ++i) {
    // Tau is 1/(2πf) with a ±15 % window: 20 Hz gives about 7.96 ms ± 1.19 ms. Entries past n keep
    // the open limits set by Wide.
    Around(e[i].Tau, 1.0 / (2.0 * M_PI * corners[i]), 0.15 / (2.0 * M_PI * corners[i]));
    Around(f[i].Fo, corners[i], 0.15 * corners[i]);
  }
}

// The limits of a range file for the nominal head: around its nominal
// values where a board measures them, open elsewhere.
void NominalLimits(bool second) {
  StatoPTestResults& r = Results_StPProtocol;
  // Every limit is opened first; only the values the board measures are narrowed below.
  WideAll(r.MuxTransfer, 4);
  Wide(r.Ref10V);
  WideAll(r.InitDacFactor, 2);
  Wide(r.InitDacOffset);
  WideAll(r.InitSubtrDacFactor, 2);
  WideAll(r.StimScale, 4);
  WideAll(r.StimFilter, 8);
  WideAll(r.StimFilterFreq, 8);
  WideAll(r.StimFilterFo, 8);
  Wide(r.InternalGround);
  WideAll(r.WorkingElectrodeOffsetDac, 3);
  WideAll(r.CurrentOutputAmplifier, 4);
  WideAll(r.CurrentOutFactor, 12);
  WideAll(r.CurrentOffsetDac, 12);
  WideAll(r.CurrentFilter, 7);
  WideAll(r.CurrentFilterFreq, 7);
  WideAll(r.CurrentFilterFo, 7);
  WideAll(r.VoltageFilter, 7);
  WideAll(r.VoltageFilterFreq, 7);
  WideAll(r.VoltageFilterFo, 7);
  WideAll(r.VoltageOutputAmplifier, 4);
  WideAll(r.OffsetVoltageAmplifierDac, 4);
  Wide(r.CoAmpOffsetPerUnit);
  WideAll(r.ControlAmpOffsetDac_Pot, 3);
  WideAll(r.ControlAmpOffsetDac_Gal, 3);
  WideAll(r.ControlAmplifierFreq, 8);
  WideAll(r.ControlAmplifierFo, 8);
  WideAll(r.ClampGain, 9);
  Wide(r.IRCompFixOffset);
  WideAll(r.IRCompGain, 8);
  for (auto& row : r.SubtrDacFactor) WideAll(row, 3);
  Wide(r.SubtrDacOffset);
  Wide(r.CMR1);
  Wide(r.CMR2);
  Wide(r.MeasuredVoltOffDac);
  Wide(r.OCPOffsetDac);

  Around(r.MuxTransfer[0].Gain, 1.0, 0.005);
  Around(r.MuxTransfer[0].Offset, 0.0, 0.005);
  Around(r.MuxTransfer[0].Noise, 0.0, 0.001);
  Around(r.MuxTransfer[1].Gain, 1.0, 0.005);
  Transfers(r.MuxTransfer, 2, 3, 100.0, 0.01);
  Around(r.Ref10V, 10.0, 0.05);
  Around(r.InitDacFactor[0].Gain, -1.024, 0.01);
  Around(r.InitDacFactor[1].Gain, 1.024, 0.01);
  Around(r.InitSubtrDacFactor[0].Gain, -1.0 / 1.024, 0.01);
  Around(r.InitSubtrDacFactor[1].Gain, 1.0 / 1.024, 0.01);
  Transfers(r.StimScale, 0, 3, 1.0, 0.01);
  Transfers(r.StimFilter, 0, 7, 1.0, 0.01);
  const double filters[5] = {20, 600, 2000, 6000, 20000};
  Corners(r.StimFilterFreq, r.StimFilterFo, filters, 5);
  Around(r.InternalGround, 0.0, 0.005);
  Dacs(r.WorkingElectrodeOffsetDac, 0, 2, 2047, 20);
  Transfers(r.CurrentOutputAmplifier, 0, 3, 1.0, 0.01);
  Transfers(r.CurrentOutFactor, 2, 11, 1.0, 0.01);
  Dacs(r.CurrentOffsetDac, 2, 11, 2047, 40);
  Transfers(r.CurrentFilter, 0, 6, 1.0, 0.01);
  Transfers(r.VoltageFilter, 0, 6, 1.0, 0.01);
  Corners(r.CurrentFilterFreq, r.CurrentFilterFo, filters, 5);
  Corners(r.VoltageFilterFreq, r.VoltageFilterFo, filters, 5);
  Transfers(r.VoltageOutputAmplifier, 0, 3, 1.0, 0.01);
  Dacs(r.OffsetVoltageAmplifierDac, 0, 3, 2047, 70);
  Around(r.SubtrDacFactor[0][0], 50.0, 0.5);
  Around(r.SubtrDacFactor[0][1], 5000.0, 50.0);
  Around(r.SubtrDacFactor[0][2], 500000.0, 5000.0);
  if (!second) {
    // The other board's four values stay at zero in the results, because those steps write nothing
    // here.
    for (TestValue* v : {&r.CMR1, &r.CMR2, &r.MeasuredVoltOffDac, &r.OCPOffsetDac}) Around(*v, 0.0, 0.5);
    // Sets the second row's entries [1][1] and [1][2]; the next line sets [1][0].
    for (int m = 0; m < 2; ++m) Around(r.SubtrDacFactor[1][m + 1], 1.0, 0.01);
    Around(r.SubtrDacFactor[1][0], 1.0, 0.01);
    Around(r.CoAmpOffsetPerUnit, 5e-6, 1e-6);
    Dacs(r.ControlAmpOffsetDac_Pot, 0, 2, 2047, 20);
    Dacs(r.ControlAmpOffsetDac_Gal, 0, 2, 2047, 20);
    const double bandwidths[6] = {30, 100, 1000, 3000, 10000, 30000};
    Corners(r.ControlAmplifierFreq, r.ControlAmplifierFo, bandwidths, 6);
    Around(r.ClampGain[0].Gain, 1.0, 0.01);
    for (int i = 1; i < 9; ++i) Around(r.ClampGain[i].Gain, 0.5 + (32 * i - 16) * 0.1 / 32.0, 0.01);
    Around(r.IRCompFixOffset, 2047, 20);
    for (int i = 0; i < 8; ++i) Around(r.IRCompGain[i].Gain, 512.0 * i / 4096.0, 0.01);
  } else {
    // These match the cmr1Best and cmr2Best of the second-board head.
    Around(r.CMR1, 1500, 3);
    Around(r.CMR2, 2600, 3);
    Around(r.MeasuredVoltOffDac, 2047, 20);
    Around(r.OCPOffsetDac, 127, 2);
  }
}

// The range file of the limits, read back into a cleared record.
void RangeFixture(bool second) {
  NominalLimits(second);
  // The limits are written to a range file; InitModule then clears the results, and reading the
  // file back restores only what it carries.
  WriteRangeFile_SelftestFiles("Ranges_1.0.STP");
  InitModule_StPProtocol();
  ASSERT_TRUE(Read_StPProtocol("Ranges_1.0.STP"));
}

// The protocol of the run compared with the limits: its failed lines.
std::vector<std::string> Failures() {
  // Comparison is on only for this one write, so later protocol writes are left uncompared.
  DoCompare_Protocol = true;
  EXPECT_TRUE(Write_StPProtocol("Selftest.txt", false, false));
  DoCompare_Protocol = false;
  std::vector<std::string> failed;
  bool clean = false;
  for (const std::string& l : Lines_Protocol()) {
    if (l.find("FAILED") != std::string::npos) failed.push_back(l);
    if (l.find("No error conditions found.") != std::string::npos) clean = true;
  }
  static const std::string kUnclean = "(no clean summary)";
  // A missing clean summary counts as a failure, so an empty list means no FAILED line and a clean
  // summary.
  if (!clean) failed.push_back(kUnclean);
  return failed;
}

TEST_F(StPSelfTestTest, FullRunOnTheSecondBoardPassesItsRangeFile) {
  StatoPHeadAnalog a;
  a.noise = 50e-6;
  a.cmr1Best = 1500;
  a.cmr2Best = 2600;
  Nominal(a, StatoP2_StatoPChannel2);
  Second();
  RangeFixture(true);
  FullRun(true);
  EXPECT_EQ(Failures(), std::vector<std::string>());
  EXPECT_NEAR(LocCMR1, 1500, 3);
  EXPECT_NEAR(LocCMR2, 2600, 3);
  ExtractCalibrationParameters_StPMeasure();
  // The CMR2 code found by the run goes into the calibration record unchanged.
  EXPECT_EQ(Scale_StPScale.CMR2Dac, LocCMR2);
}

TEST_F(StPSelfTestTest, FullRunOnTheNominalHeadPassesItsRangeFile) {
  StatoPHeadAnalog a;
  a.noise = 50e-6;
  Nominal(a);
  RangeFixture(false);
  FullRun(true);
  EXPECT_EQ(Failures(), std::vector<std::string>());
  int wide = 0;  // the 500 kOhm factor keeps its digits
  for (const std::string& l : Lines_Protocol())
    wide += l.find("Feedback = 500kOhm") != std::string::npos && l.find('*') == std::string::npos;
  EXPECT_GE(wide, 2);  // the results and the calibration parameters
  // The same protocol against a limit the head misses.
  Results_StPProtocol.CurrentOutFactor[6].Gain.Upper = 0.99;
  EXPECT_EQ(Failures().size(), 2u);  // the line and the summary
}

TEST_F(StPSelfTestTest, RefusedOpenCircuitEndsTheSecondBoardsOffsetSteps) {
  StatoPHeadAnalog a;
  a.status = 1024;  // the standby button held
  Nominal(a, StatoP2_StatoPChannel2);
  Second();
  State_StatoTypes.CommandIn = 17;  // the status word's channel
  // Preset values that the refused steps must leave untouched.
  Results_StPProtocol.MeasuredVoltOffDac.Value = 11;
  Results_StPProtocol.OCPOffsetDac.Value = 12;
  MeasuredVoltOffDac_StPMeasure();
  OCP_OffsetDac_StPMeasure();
  EXPECT_EQ(Alerts(), (std::vector<std::string>{"OCP could not be set.", "OCP could not be set."}));
  EXPECT_EQ(Results_StPProtocol.MeasuredVoltOffDac.Value, 11);
  EXPECT_EQ(Results_StPProtocol.OCPOffsetDac.Value, 12);
}

TEST_F(StPSelfTestTest, AutoSubtractionPausesOnlyForASubtractionInEffect) {
  Nominal();
  StatoState& st = State_StatoTypes;
  InitHardware_StPSet();
  ModelCell_StPSet(1);
  SetDacReal_Tanq(st.StimDac, 0.04);  // 0.4 mA through 100 Ohm: 20 mV at 50 Ohm x1
  st.AmplMode = 0;
  st.P.RangeIndex = 2;
  st.CurrentGain = RealCurrentGain_StPPanel(2);
  st.P.SubtractionActive = false;
  // The first call runs with no subtraction in effect; its duration is the baseline.
  double start = ElapsedSeconds();
  ComputeAutoSubtraction_StPMeasure(1e-5);
  const double atOnce = ElapsedSeconds() - start;
  // The pot value is 0.4 mA plus the 1e-5 passed in.
  EXPECT_NEAR(st.P.SubtractionPot, 0.4e-3 + 1e-5, 2e-6);
  st.P.SubtractionActive = true;
  st.P.SubtractionInEffect = 0.4e-3;
  start = ElapsedSeconds();
  ComputeAutoSubtraction_StPMeasure(0.0);
  // With a subtraction active and in effect, the call takes about 10 ms more than the baseline.
  EXPECT_NEAR(ElapsedSeconds() - start - atOnce, 0.01, 2e-3);
}

// Volts on an analog input, mean of 512 samples.
double Read(int16_t adc) {
  double mean = 0.0, rms = 0.0;
  // 512 samples on the given input; only the mean is used.
  MeanAndRms_ADMeasure(adc, 0.2e-3, 512, mean, rms);
  return mean;
}

TEST_F(StPSelfTestTest, TheCalibrationRecordDrivesTheFaultyHeadToWhatIsAsked) {
  Nominal(Faulty());
  FullRun(true);
  InitDacAndSubtrDacOffsets_StPMeasure();
  ExtractCalibrationParameters_StPMeasure();
  StatoState& st = State_StatoTypes;
  const StatoPScale& k = Scale_StPScale;
  // Passes within 1 mV plus 0.5 % of the wanted value.
  auto Within = [](double got, double want) { return std::fabs(got - want) <= 1e-3 + 0.005 * std::fabs(want); };
  InitHardware_StPSet();
  StimulusFilter_StPSet(7);

  // The stimulus through every input range: the DA volts the record gives
  // for a potential put that potential on the stimulus node.
  MuxChannel_StPSet(5);
  for (int32_t r = 0; r < 4; ++r) {
    st.P.StimInScale = static_cast<int8_t>(r);
    StimInScale_StPSet(r);
    // The target shrinks with each input range's factor, so every range gets a potential of the
    // same size relative to its range.
    const double e = 8.0 / StimInScaleToFactor_StPPanel(r) / 1.1;
    double factor = 0.0, offset = 0.0;
    GetVoltageStimScale_StPPanel(0, factor, offset);
    SetDacReal_Tanq(st.StimDac, e * factor + offset);
    double got = Read(st.MuxAdc);
    // The mux reading is corrected by the measured mux offset before it is compared.
    CorrectOffsetForMux_StPMeasure(got);
    EXPECT_PRED2(Within, got, e) << "range " << r;
  }

  // The init DAC: the potential asked for appears at the counter electrode.
  st.P.StimInScale = 0;
  StimInScale_StPSet(0);
  SetDacReal_Tanq(st.StimDac, 0.0);
  MuxChannel_StPSet(2);
  CoAmpOffsetDac_StPSet(k.CoAmpOffsetDacPot[0]);
  for (double e : {-2.0, 0.5, 3.0}) {
    // The record turns a potential into DA volts as offset plus e times the potentiostatic factor,
    // which is then converted to a 16-bit code.
    InitDacValue_StPSet(VoltToDac16_StPSet(k.InitDacOffset + e * k.InitDacPotFactor));
    double got = Read(st.MuxAdc);
    CorrectOffsetForMux_StPMeasure(got);
    // Channel 2 shows the counter electrode with the opposite sign, so -got is compared with e.
    EXPECT_PRED2(Within, -got, e) << e;
  }
  // The init DAC is put back at its offset, zero potential, before the current checks.
  InitDacValue_StPSet(VoltToDac16_StPSet(k.InitDacOffset));

  // The read scale of every tested range gives the model cell's current.
  st.P.CurrentSubtractOn = false;
  CurrentSubtractOn_StPSet(false);
  for (int32_t r = 2; r <= 11; ++r) {
    int32_t range = r, f = 0, g = 0;
    CurrentRangeToFactors_StPPanel(range, f, g);
    // Ranges 2 to 4 use cell 1, 5 to 7 cell 2, and 8 to 11 cell 3.
    const int32_t cell = r <= 4 ? 1 : r <= 7 ? 2 : 3;
    Feedback_StPSet(f);
    CurrentOutputAmplifierGain_StPSet(g);
    ModelCell_StPSet(cell);
    CurrentOffsetDac_StPSet(k.CurrentOffsetDac[r]);
    st.P.RangeIndex = static_cast<uint8_t>(r);
    st.CurrentGain = RealCurrentGain_StPPanel(r);
    const double ohm = ModelCellToOhm_StPPanel(cell);
    const double current = 2.0 / st.CurrentGain;  // 2 V at the current output
    // Small potentials through the +/-200 mV input, as the DA's steps are
    // coarse against them.
    const uint8_t input = current * ohm < 0.2 ? 2 : 0;
    st.P.StimInScale = input;
    StimInScale_StPSet(input);
    double factor = 0.0, offset = 0.0;
    GetVoltageStimScale_StPPanel(0, factor, offset);
    SetDacReal_Tanq(st.StimDac, current * ohm * factor + offset);
    GetCurrentReadScale_StPPanel(0, factor, offset);
    const double got = Read(st.ImonAdc) * factor + offset;
    // 0.5 % plus 1 mV at the output, referred back to current through the range's gain.
    EXPECT_NEAR(got, current, 0.005 * current + 1e-3 / st.CurrentGain) << "range " << r;
  }

  // The read scale of every voltage output gain gives the cell potential.
  ModelCell_StPSet(1);
  for (int32_t g = 0; g < 4; ++g) {
    VoltageOutputAmplifierGain_StPSet(g);
    VoltageOffsetDac_StPSet(k.VoltageOffsetDac[g]);
    st.P.VoltageOutputGain = static_cast<uint8_t>(g);
    // Twice the amplifier's factor, to give 2 V at the voltage output.
    const double e = 2.0 * VoltOutAmplGainToFactor_StPPanel(g);  // 2 V at the voltage output
    const uint8_t input = e < 0.2 ? 2 : 0;
    st.P.StimInScale = input;
    StimInScale_StPSet(input);
    double factor = 0.0, offset = 0.0;
    GetVoltageStimScale_StPPanel(0, factor, offset);
    SetDacReal_Tanq(st.StimDac, e * factor + offset);
    GetVoltageReadScale_StPPanel(0, factor, offset);
    // The window is 0.5 % plus 1 mV at the output, scaled by the same factor.
    EXPECT_NEAR(Read(st.VmonAdc) * factor + offset, e, 0.005 * e + 1e-3 * VoltOutAmplGainToFactor_StPPanel(g))
        << "gain " << g;
  }
}

}  // namespace
