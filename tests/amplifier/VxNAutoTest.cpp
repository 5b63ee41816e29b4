// Automatic procedures on a board started through the check for life on
// the simulated Loxar H rack: the pipette-offset search against a seal
// with a known offset, the noise of the current monitor, the gentle mode
// switch and the saved settings.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "../daq/TanqFixture.h"
#include "amplifier/VxNAD.h"
#include "core/OSLayer.h"
#include "amplifier/VxNAuto.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNEEPROM.h"
#include "amplifier/VxNError.h"
#include "amplifier/VxNInit.h"
#include "amplifier/VxNMeasure.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSelect.h"
#include "amplifier/VxNTypes.h"
#include "platform/head/VexaNHeadSim.h"

namespace {

class VxNAutoTest : public TanqFixture {
 protected:
  void SetUp() override {
    TanqFixture::SetUp();
    InitAllModules_VxNInit();
    InitModule_VxNAuto();
  }
  void TearDown() override {
    Shutdown_VxNSelect();
    Detach_VexaNHeadSim();
    TanqFixture::TearDown();
  }
  // Starts the Stato P8 board of a Loxar H (version from the tell-tale
  // file) and then connects the analogue side.
  void Start(VexaNAnalog_HeadSim analog, double noise = 0.0) {
    TanqSimConfig c = Board(TanqH_TanqSim);
    c.cell.noise = noise;
    Configure_TanqSim(c);
    Attach_VexaNHeadSim(1, {'R', 'S'});
    SetAnalog_VexaNHeadSim(VexaNAnalog_HeadSim{});
    MapActiveBoard_VxNBase = 1;
    temp_folder::Put(P("VxTVersion.On"), "123456S\n");
    char message[256];
    int32_t first = 0, last = 0;
    ASSERT_EQ(0, DoInitializeAndCheckForLife_VxNInit(message, first, last, 3, true, false, true, false, nullptr,
                                                     nullptr))
        << message;
    FinishInitialization_VxNInit(false, BoardVersion_VxNBase, FirstRackBoards_VxNBase, SecondRackBoards_VxNBase);
    analog.imonAdc = State_VxNTypes.IMonAdc;
    analog.vmonAdc = State_VxNTypes.VMonAdc;
    SetAnalog_VexaNHeadSim(analog);
    Error_VxNError = 0;
  }
};

TEST_F(VxNAutoTest, PipetteOffsetIsFoundAndTheSettingsComeBack) {
  VexaNAnalog_HeadSim a;
  a.imonPerVolt = 100.0;
  a.pipetteOffset = 0.007;
  Start(a);
  SetGain_VxNPanel(2);
  SetMux_VxNPanel(5);
  SetGLeak_VxNPanel(1e-9);
  State_VxNTypes.VLiquidJunction = 0.003;
  const VxNState before = State_VxNTypes;
  ASSERT_TRUE(VpOffset_VxNAuto());
  EXPECT_EQ(0, Error_VxNError);
  const double found = State_VxNTypes.VpOffset + Scale_VxNScale.RangeVpOffset[State_VxNTypes.Range];
  EXPECT_NEAR(0.007, found, 0.0003125 / State_VxNTypes.StimDacScale + 1.0 / 10240);
  EXPECT_EQ(before.Gain, State_VxNTypes.Gain);
  EXPECT_EQ(before.Mux, State_VxNTypes.Mux);
  EXPECT_EQ(before.Filter1, State_VxNTypes.Filter1);
  EXPECT_EQ(before.GLeak, State_VxNTypes.GLeak);
  EXPECT_DOUBLE_EQ(-0.003, State_VxNTypes.VHold);
}

TEST_F(VxNAutoTest, SearchThatFailsLeavesTheOffset) {
  VexaNAnalog_HeadSim a;
  a.imonPerVolt = 100.0;
  a.pipetteOffset = 0.5;  // beyond the DAC: never bracketed
  Start(a);
  SetVpOffset_VxNPanel(0.01);
  const double before = State_VxNTypes.VpOffset;
  EXPECT_FALSE(VpOffset_VxNAuto());
  EXPECT_EQ(before, State_VxNTypes.VpOffset);
  a.pipetteOffset = 0.007;
  SetAnalog_VexaNHeadSim(a);
  TimeoutOffset_VxNBase = -1.0;  // the deadline has passed at once
  EXPECT_FALSE(VpOffset_VxNAuto());
  EXPECT_EQ(18, Error_VxNError);
  EXPECT_EQ(before, State_VxNTypes.VpOffset);
}

TEST_F(VxNAutoTest, GentleSwitchTakesOverTheHoldingValue) {
  struct Row {
    double vmon, hold;
  };
  for (const Row& r : {Row{-0.25, 0.0}, Row{-0.0571, -0.058}, Row{0.05, 0.05}}) {
    SCOPED_TRACE(r.vmon);
    VexaNAnalog_HeadSim a;
    Start(a);
    const VxNState& s = State_VxNTypes;
    ASSERT_TRUE(s.HasInternalVmon);
    a.vmonAdc = s.VMonAdc;
    a.vmon = (r.vmon + s.VmonOffset) / s.VmonFactor;
    SetAnalog_VexaNHeadSim(a);
    SetMode_VxNPanel(2);
    ASSERT_TRUE(SetModeGently_VxNAuto(1));
    EXPECT_EQ(1, s.Mode);
    EXPECT_NEAR(r.hold, s.VHold, 1e-9);
    Shutdown_VxNAD();
    Shutdown_VxNSelect();
    Detach_VexaNHeadSim();
  }
}

TEST_F(VxNAutoTest, CSlowCyclesAreLimitedAndKeepHoldsTheMeasuringSettings) {
  Start(VexaNAnalog_HeadSim{});
  VxNState& s = State_VxNTypes;
  struct Row {
    int16_t cycles, stored;
  };
  for (const Row& r : {Row{50, 46}, Row{10, 10}, Row{32767, 46}, Row{0, 1}, Row{-1, 1}}) {
    s.AutoCSlowCycles = r.cycles;
    CSlow_VxNAuto(false);
    EXPECT_EQ(r.stored, s.AutoCSlowCycles) << r.cycles;
  }
  s.AutoCSlowCycles = 10;
  SetMux_VxNPanel(5);
  SetGain_VxNPanel(1);
  SetRsOn_VxNPanel(true);
  const VxNState before = s;
  // No cell: nothing to compensate, the present values stand.
  ASSERT_TRUE(CSlow_VxNAuto(true));
  EXPECT_EQ(14, s.Mux);
  EXPECT_FALSE(s.RsOn);
  EXPECT_NE(before.Gain, s.Gain);
  ResetTempState_VxNAuto();
  EXPECT_EQ(before.Mux, s.Mux);
  EXPECT_EQ(before.Gain, s.Gain);
  EXPECT_TRUE(s.RsOn);
}

TEST_F(VxNAutoTest, CSlowTimeoutAndSaturationRestoreEverything) {
  VexaNAnalog_HeadSim a;
  Start(a);
  VxNState& s = State_VxNTypes;
  SetCSlowRange_VxNPanel(0);
  SetMux_VxNPanel(5);
  const VxNState before = s;
  s.AutoTimeout = -1.0;
  EXPECT_FALSE(CSlow_VxNAuto(true));
  EXPECT_EQ(18, Error_VxNError);
  EXPECT_EQ(0, s.CSlowRange);
  EXPECT_EQ(before.Mux, s.Mux);
  EXPECT_EQ(before.CSlow, s.CSlow);
  // A cell that saturates the monitor at every amplitude.
  s.AutoTimeout = 8.0;
  a.stimDac = s.StimDac;
  a.muxCurrentPerStim = 1e6;
  SetAnalog_VexaNHeadSim(a);
  EXPECT_FALSE(CSlow_VxNAuto(false));
  EXPECT_EQ(19, Error_VxNError);
  EXPECT_EQ(0, s.CSlowRange);
  EXPECT_EQ(before.Mux, s.Mux);
  EXPECT_EQ(before.Gain, s.Gain);
  EXPECT_EQ(before.GSeries, s.GSeries);
}

TEST_F(VxNAutoTest, CFastSearchesAndTheirRefusals) {
  VexaNAnalog_HeadSim a;
  Start(a);
  VxNState& s = State_VxNTypes;
  SetMux_VxNPanel(5);
  SetGain_VxNPanel(2);
  SetCFast1_VxNPanel(1e-12);
  const VxNState before = s;
  // No table: the computed search; without a cell nothing is left to take.
  CFastFileLoaded_VxNInit = false;
  ASSERT_TRUE(CFast_VxNAuto());
  EXPECT_EQ(before.Mux, s.Mux);
  EXPECT_EQ(before.Gain, s.Gain);
  EXPECT_EQ(before.Filter1, s.Filter1);
  EXPECT_GE(s.CFast1, 0.0);
  // A table of zeros (no sample interval) or of NaN is refused.
  CFastFileLoaded_VxNInit = true;
  for (float v : {0.0f, std::nanf("")}) {
    SCOPED_TRACE(v);
    for (float& x : CFastTable_VxNAuto) x = v;
    SetCFast1_VxNPanel(1e-12);
    SetCFast2_VxNPanel(0.5e-12);
    const VxNState kept = s;
    EXPECT_FALSE(CFast_VxNAuto());
    EXPECT_EQ(19, Error_VxNError);
    EXPECT_EQ(kept.CFast1, s.CFast1);
    EXPECT_EQ(kept.CFast2, s.CFast2);
    EXPECT_EQ(kept.Mux, s.Mux);
    EXPECT_EQ(kept.Gain, s.Gain);
  }
  // With the high C-fast range the computed search runs in spite of it.
  s.CFastHigh = true;
  EXPECT_TRUE(CFast_VxNAuto());
  s.CFastHigh = false;
}

TEST_F(VxNAutoTest, TableCorrectionsKeepBothComponentsAndTauInBounds) {
  VexaNAnalog_HeadSim a;
  Start(a);
  VxNState& s = State_VxNTypes;
  a.stimDac = s.StimDac;
  a.muxCurrentPerStim = 0.1;  // a resistor: a flat response function
  a.imonAdc = s.IMonAdc;
  a.vmonAdc = s.VMonAdc;
  SetAnalog_VexaNHeadSim(a);
  // One sign of the C-fast 2 row drives it far below 0, whatever the sign
  // of the response.
  bool emptied = false;
  for (float sign : {1.0f, -1.0f}) {
    for (int32_t b = 0; b < 3; ++b) {
      float* t = CFastTable_VxNAuto + b * kBlock_CFastTable;
      for (int32_t i = 0; i < kBlock_CFastTable; ++i) t[i] = 0.0f;
      t[0] = 5e-6f;
      for (int32_t i = 257; i < 513; ++i) t[i] = sign * 1e-3f;
      for (int32_t i = 513; i < 769; ++i) t[i] = 1.0f;  // tau driven down
    }
    CFastFileLoaded_VxNInit = true;
    SetCFast1_VxNPanel(2e-12);
    SetCFast2_VxNPanel(1e-12);
    CFast_VxNAuto();
    EXPECT_GE(s.CFast1, 0.0);
    EXPECT_GE(s.CFast2, 0.0);
    EXPECT_GE(s.CFastTau, 1.5e-6 - 1e-12);
    emptied = emptied || (s.CFast2 == 0.0 && s.CFast1 < 2e-12);
  }
  EXPECT_TRUE(emptied);
}

// What the board's settings realise on the model cell; notes whether
// C-slow was switched off meanwhile (the starting estimate runs so).
bool CSlowWentOff = false;
bool LeakCompensated = true;
VexaNRealised_HeadSim Realised() {
  const VxNState& s = State_VxNTypes;
  VexaNRealised_HeadSim z;
  z.cfast1 = s.CFast1;
  z.cfast2 = s.CFast2;
  z.cfastTau = s.CFastTau;
  z.cslow = s.CSlowRange != 0 ? s.CSlow : 0.0;
  CSlowWentOff = CSlowWentOff || s.CSlowRange == 0;
  z.gseries = s.GSeries;
  z.gain = s.CurrentGain;
  z.filterTau = s.Filter1 == 1 ? 1.6e-6 : 10e-6;
  z.stimScale = s.StimDacScale;
  z.gleak = LeakCompensated ? s.GLeak : 0.0;
  return z;
}

class VxNAutoCellTest : public VxNAutoTest {
 protected:
  // A pipette of 10 pF (2 us) and 5 MOhm with a 7 mV offset, in the bath;
  // the board in gain range 0.
  void StartCell() {
    a_.cell.on = true;
    a_.cell.pipetteOffset = 0.007;
    a_.cell.rs = 5e6;
    a_.cell.noise = 0.002;
    a_.realised = Realised;
    Start(a_);
    const VxNState& s = State_VxNTypes;
    a_.imonAdc = s.IMonAdc;
    a_.vmonAdc = s.VMonAdc;
    a_.stimDac = s.StimDac;
    a_.cell.tauP = Scale_VxNScale.CFastTauSteps[3];
    a_.cell.cp = 10e-12;
    SetAnalog_VexaNHeadSim(a_);
    SetRange_VxNPanel(0);
    SetGain_VxNPanel(2);
    CSlowWentOff = false;
    LeakCompensated = true;
  }
  // Sealed (1 GOhm), then broken into a 20 pF cell.
  void Seal() {
    a_.cell.rm = 1e9;
    SetAnalog_VexaNHeadSim(a_);
  }
  void BreakIn() {
    a_.cell.cm = 20e-12;
    SetAnalog_VexaNHeadSim(a_);
  }
  VexaNAnalog_HeadSim a_;
};

// The pipette offset, C-fast (computed, then from a table) and C-slow are
// found within what the noise allows, and the board's words differ
// afterwards only in what each compensates.
TEST_F(VxNAutoCellTest, CompensatesAModelCell) {
  StartCell();
  VxNState& s = State_VxNTypes;
  // Charge a sample of the monitor's noise stands for, per volt of the
  // 10 mV C-fast steps: the tolerances below are a multiple of it.
  const double noiseCharge = a_.cell.noise / s.CurrentGain * 5e-6 / 0.01;
  const VxNState before = s;
  std::vector<uint16_t> image = Image_VexaNHeadSim(0);
  auto settingsBack = [&](const char* what) {
    SCOPED_TRACE(what);
    EXPECT_EQ(before.Gain, s.Gain);
    EXPECT_EQ(before.Mux, s.Mux);
    EXPECT_EQ(before.Filter1, s.Filter1);
    EXPECT_EQ(before.StimFilter, s.StimFilter);
    EXPECT_EQ(before.RsOn, s.RsOn);
    EXPECT_EQ(0, Error_VxNError);
  };

  ASSERT_TRUE(VpOffset_VxNAuto());
  EXPECT_NEAR(0.007, s.VpOffset + Scale_VxNScale.RangeVpOffset[s.Range], 0.0003125 / s.StimDacScale + 1.0 / 10240);
  settingsBack("Vp offset");
  const double vp = s.VpOffset;
  SetVpOffset_VxNPanel(before.VpOffset);
  EXPECT_EQ(image, Image_VexaNHeadSim(0));
  SetVpOffset_VxNPanel(vp);
  image = Image_VexaNHeadSim(0);

  Seal();
  CFastFileLoaded_VxNInit = false;
  SetCFastTau_VxNPanel(Scale_VxNScale.CFastTauSteps[5]);
  ASSERT_TRUE(CFast_VxNAuto());
  EXPECT_NEAR(10e-12, s.CFast1 + s.CFast2, 1e-13 + 20 * noiseCharge);
  EXPECT_EQ(Scale_VxNScale.CFastTauSteps[3], s.CFastTau / 1.000001);
  settingsBack("computed C-fast");

  // A table that corrects C-fast 2 by the charge of the response function.
  for (int32_t b = 0; b < 3; ++b) {
    float* t = CFastTable_VxNAuto + b * kBlock_CFastTable;
    for (int32_t i = 0; i < kBlock_CFastTable; ++i) t[i] = 0.0f;
    t[0] = 5e-6f;
    for (int32_t r = 0; r < 16; ++r)
      for (int32_t k = 1; k < 16; ++k) t[257 + 16 * r + k] = 1.5f * 2.5e-6f;
  }
  CFastFileLoaded_VxNInit = true;
  SetCFast1_VxNPanel(0.0);
  SetCFast2_VxNPanel(0.0);
  ASSERT_TRUE(CFast_VxNAuto());
  EXPECT_NEAR(10e-12, s.CFast1 + s.CFast2, 1e-13 + 20 * noiseCharge);
  settingsBack("C-fast from the table");
  const double c1 = s.CFast1, c2 = s.CFast2, tau = s.CFastTau;
  SetCFast1_VxNPanel(before.CFast1);
  SetCFast2_VxNPanel(before.CFast2);
  SetCFastTau_VxNPanel(before.CFastTau);
  EXPECT_EQ(image, Image_VexaNHeadSim(0));
  SetCFast1_VxNPanel(c1);
  SetCFast2_VxNPanel(c2);
  SetCFastTau_VxNPanel(tau);
  image = Image_VexaNHeadSim(0);

  // The cell as the compensation sees it: the transient of Cm through Rs
  // with the leak beside it.
  BreakIn();
  const double share = a_.cell.rm / (a_.cell.rs + a_.cell.rm);
  CSlowWentOff = false;
  ASSERT_TRUE(CSlow_VxNAuto(false));
  EXPECT_TRUE(CSlowWentOff);  // the first run on the board starts from the estimate
  EXPECT_NEAR(20e-12 * share * share, s.CSlow, 0.02 * 20e-12);
  EXPECT_NEAR(share / a_.cell.rs, s.GSeries, 0.02 / a_.cell.rs);
  settingsBack("C-slow");
  const double cs = s.CSlow;
  // A second run starts from the values found: C-slow stays on.
  CSlowWentOff = false;
  ASSERT_TRUE(CSlow_VxNAuto(false));
  EXPECT_FALSE(CSlowWentOff);
  EXPECT_NEAR(cs, s.CSlow, 0.02 * cs);
  s.CSlow = before.CSlow;
  s.GSeries = before.GSeries;
  SetCSlowRange_VxNPanel(before.CSlowRange);
  EXPECT_EQ(image, Image_VexaNHeadSim(0));
}

// Without a transient to compensate every correction exceeds the value it
// corrects: the restarts end the search (not the deadline) and the
// previous values come back.
TEST_F(VxNAutoCellTest, CSlowWithoutACellRestartsAndGivesUp) {
  StartCell();
  VxNState& s = State_VxNTypes;
  a_.cell.cp = 0.0;
  SetAnalog_VexaNHeadSim(a_);
  SetCSlowRange_VxNPanel(2);
  SetCSlow_VxNPanel(5e-12);
  SetGSeries_VxNPanel(1e-7);
  const VxNState before = s;
  const std::vector<uint16_t> image = Image_VexaNHeadSim(0);
  EXPECT_FALSE(CSlow_VxNAuto(false));
  EXPECT_EQ(19, Error_VxNError);
  EXPECT_EQ(before.CSlow, s.CSlow);
  EXPECT_EQ(before.GSeries, s.GSeries);
  EXPECT_EQ(before.CSlowRange, s.CSlowRange);
  EXPECT_EQ(image, Image_VexaNHeadSim(0));
}

// A seal of 20 nS: compensated in two passes when the board realises the
// leak compensation; when it does not, the second pass still sees it and
// the previous value comes back.
TEST_F(VxNAutoCellTest, LeakIsCompensatedInTwoPasses) {
  for (bool realised : {true, false}) {
    SCOPED_TRACE(realised);
    StartCell();
    VxNState& s = State_VxNTypes;
    a_.cell.cp = 0.0;
    a_.cell.rm = 1.0 / 20e-9 - a_.cell.rs;
    SetAnalog_VexaNHeadSim(a_);
    LeakCompensated = realised;
    SetGLeak_VxNPanel(0.0);
    const VxNState before = s;
    EXPECT_EQ(realised, GLeak_VxNAuto());
    EXPECT_EQ(realised ? 0 : 19, Error_VxNError);
    if (realised)
      EXPECT_NEAR(20e-9, s.GLeak, 1e-9);
    else
      EXPECT_EQ(before.GLeak, s.GLeak);
    EXPECT_EQ(before.Mux, s.Mux);
    EXPECT_EQ(before.Filter1, s.Filter1);
    Shutdown_VxNSelect();
    Detach_VexaNHeadSim();
  }
}

// The repeated Vp search waits SearchModeDelay after the last search; the
// Rs correction does nothing in current clamp.
TEST_F(VxNAutoCellTest, RepeatedSearchAndRsCorrectionRefuseWithoutTouchingTheBoard) {
  StartCell();
  VxNState& s = State_VxNTypes;
  ASSERT_TRUE(VpOffset_VxNAuto());
  const VxNState before = s;
  const std::vector<uint16_t> image = Image_VexaNHeadSim(0);
  s.SearchModeDelay = 2.0;
  EXPECT_FALSE(Search_VxNAuto());
  EXPECT_EQ(image, Image_VexaNHeadSim(0));
  EXPECT_EQ(before.VpOffset, s.VpOffset);
  WaitSeconds(2.5);
  EXPECT_TRUE(Search_VxNAuto());
  EXPECT_NEAR(before.VpOffset, s.VpOffset, 2.0 / 10240);
  SetMode_VxNPanel(2);
  const std::vector<uint16_t> clamp = Image_VexaNHeadSim(0);
  const double fraction = s.RsFraction;
  EXPECT_FALSE(RsComp_VxNAuto(0.05, 0.02));
  EXPECT_EQ(clamp, Image_VexaNHeadSim(0));
  EXPECT_EQ(fraction, s.RsFraction);
}

TEST_F(VxNAutoTest, NoiseOfTheCurrentMonitorInAmperes) {
  VexaNAnalog_HeadSim a;
  a.imonPerVolt = 0.0;
  Start(a, 0.002);
  const double noise = MeasureNoise_VxNAuto();
  EXPECT_NEAR(0.002 / State_VxNTypes.CurrentGain, noise, 0.0002 / State_VxNTypes.CurrentGain);
  EXPECT_EQ(46, MaxCycles_VxNAuto(50, 46 + 10));
  EXPECT_EQ(10, MaxCycles_VxNAuto(16, 10));
  EXPECT_EQ(0, MaxCycles_VxNAuto(0, 10));
}

TEST_F(VxNAutoTest, MeasurementsOfTheCalibrationGuardTheirInputs) {
  double tau = 0, amplitude = 1, base = 1, gain = 1, phase = 1, y1 = 1, y2 = 1, y3 = 1;
  EXPECT_FALSE(TimeConstant_VxNMeasure(0, 7, 0.0, 1e-5, 0, tau, amplitude, base, false, true));
  EXPECT_EQ(1e-6, tau);
  EXPECT_EQ(0.0, amplitude + base);
  GainAndPhase_VxNMeasure(0, 7, 0.1, 1e-5, 101, 10, gain, phase, false, true);
  EXPECT_EQ(0.0, gain + phase);
  RiseTime_VxNMeasure(0, 7, 0.0, 1e-5, gain, y1, y2, y3, false, true);
  EXPECT_EQ(0.0, gain + y1 + y2 + y3);
  DataArrayInfo_VxNMeasure("none");
}

}  // namespace
