// The gain and offset steps and the injection capacitors measured on the
// simulated board's calibration plant, with true values off nominal and
// seeded noise: each step finds what the plant holds, in the standard and
// in the forced extended stimulus range; and what bad readings, searches
// that never bracket and an integrator that never settles leave behind.
#include "amplifier/calibration/VxNAutoCal.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "PlantFixture.h"
#include "amplifier/VxNMeasure.h"
#include "amplifier/VxNSet.h"
#include "amplifier/calibration/VxNTester.h"
#include "core/RealTime.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "daq/VelnorBoards.h"
#include "tests/window/ScreenLinesFixture.h"

namespace {

// Fixture for the gain, offset and injection-capacitor steps. SetUp opens a tester bracket that
// TearDown closes, and clears the shared error text and notebook, so each test reads only what it
// wrote.
class VxNAutoCalTest : public PlantFixture {
 protected:
  void SetUp() override {
    PlantFixture::SetUp();
    InitModule_VxNAutoCal();
    SetStart_VxNTester(bracket);
    ErrorText_TestIO[0] = 0;
    TakeNotebookLines();
  }
  void TearDown() override {
    SetEnd_VxNTester(bracket);
    PlantFixture::TearDown();
  }
  // Off nominal everywhere, with noise on the multiplexer.
  static VexaNPlant_HeadSim OffNominal() {
    VexaNPlant_HeadSim p;
    // The seed fixes the multiplexer noise, so every run sees the same readings.
    p.seed = 7;
    p.muxGain.value = 1.04;
    p.muxOffset.value = 0.012;
    p.muxOffset.noise = 0.5e-3;
    p.testOffset.value = 0.003;
    p.stimDacGain.value = 0.104;
    p.stimScaleZero.value = 121.0;
    p.stimScaleGain.value = -9.6;
    p.stimOffset.value = 0.0021;
    p.vpOffsetZero.value = 2100.0;
    p.vpOffsetScale.value = 10000.0;
    p.probeVolts.value = 0.004;
    p.probeOffset[0].value = 0.02;
    p.probeOffset[1].value = -0.035;
    p.probeOffset[2].value = 0.011;
    p.vmonX100Gain.value = 98.0;
    p.vmonOffset.value = 0.0015;
    p.injCap[1].value = 1.07e-12;
    p.injCap[2].value = 9.6e-12;
    return p;
  }
  // The largest volts an analog output put out since the last call.
  static double Peak(int32_t output) {
    double peak = 0.0;
    for (const OutputChange_TanqSim& c : OutputLog_TanqSim())
      if (c.output == output) peak = std::max(peak, std::fabs(c.volts));
    // Clearing the log means the next call sees only outputs after this one. Calling Peak and
    // ignoring the result, as before InjectionCapacitors, just empties the log.
    ClearOutputLog_TanqSim();
    return peak;
  }
  RunBracket_VxNTester bracket{};
};

TEST_F(VxNAutoCalTest, EachStepFindsWhatThePlantHolds) {
  const VexaNPlant_HeadSim p = OffNominal();
  for (bool x2 : {false, true}) {
    SCOPED_TRACE(x2 ? "VrefX2 forced" : "standard range");
    ForceVrefX2_VxNBase = x2;
    Plant(p);
    LoadDefaults_VxNScale();
    // Bit 512 and HasVmonX100 are set together, as in the Vmon test, where clearing the bit leaves
    // the Vmon defaults.
    HardwareVersion_VxNBase |= 512;
    State_VxNTypes.HasVmonX100 = true;
    // f divides the stimulus peak and slope and multiplies StimDacFactor. In the standard range it
    // is 1.
    const double f = x2 ? p.vrefX2.value : 1.0;
    const double g = p.muxGain.value;
    const VxNScaleRecord& sc = Scale_VxNScale;
    const VxNState& s = State_VxNTypes;

    ClearOutputLog_TanqSim();
    ASSERT_TRUE(InitialSetup_VxNAutoCal()) << ErrorText_TestIO;
    EXPECT_NEAR(8.0 / f, Peak(s.StimDac), 0.01);  // one fifth with the extended range
    EXPECT_NEAR(g, sc.MuxPathGain, 0.002);
    EXPECT_NEAR(p.muxOffset.value, sc.MuxZero, 0.0003);
    // MuxAdcOffset is MuxZero converted to ADC units and is checked to within half a unit.
    EXPECT_NEAR(sc.MuxZero * AdcUnitsPerVolt_TanqBase[s.MuxAdc], sc.MuxAdcOffset, 0.5);
    // StimDacFactor = muxGain × f × stimDacGain. In the standard range that is 1.04 × 0.104 ≈
    // 0.108.
    EXPECT_NEAR(g * f * p.stimDacGain.value, sc.StimDacFactor, 0.002 * f);

    StimScale_VxNAutoCal();
    EXPECT_NEAR(p.stimScaleZero.value, sc.StimScaleZero, 1.0);
    EXPECT_NEAR(p.stimScaleGain.value / f, sc.StimScaleGain, 0.01 * std::fabs(p.stimScaleGain.value / f));

    VCStimOffsets_VxNAutoCal();
    // The offset DAC value cancels the plant's 0.0021 V stimulus offset. It is checked as −0.0021
    // V times the DAC's units per volt, to within 4 units.
    EXPECT_NEAR(-p.stimOffset.value * DacUnitsPerVolt_TanqBase[s.StimDac], sc.VCStimOffset, 4.0);

    ProbeOffset_VxNAutoCal();
    for (int32_t r = 0; r < 3; ++r)
      EXPECT_NEAR(2048.0 - p.probeOffset[r].value / p.probeOffsetStep.value, sc.Ranges[r].ProbeOffsetDac, 2.0) << r;

    VpOffset_VxNAutoCal();
    EXPECT_NEAR(p.vpOffsetZero.value, sc.VpOffsetZero, 3.0);
    // VpOffsetScale comes out as the plant scale divided by the multiplexer gain: 10000 / 1.04 ≈
    // 9615.
    EXPECT_NEAR(p.vpOffsetScale.value / g, sc.VpOffsetScale, 0.005 * p.vpOffsetScale.value);

    Peak(s.TestDac);
    InjectionCapacitors_VxNAutoCal();
    EXPECT_FALSE(Error_VxNAutoCal) << ErrorText_TestIO;
    EXPECT_NEAR(8.0 / f, Peak(s.TestDac), 0.01);
    // c1 is the 1 pF capacitor as seen through the multiplexer gain. InjectionCap[1] is expected
    // at 0.319 of it, [2] at c1 and [3] at the 10 pF capacitor, each to within one percent.
    const double c1 = g * p.injCap[1].value;
    EXPECT_NEAR(0.319 * c1, sc.InjectionCap[1], 0.01 * 0.319 * c1);
    EXPECT_NEAR(c1, sc.InjectionCap[2], 0.01 * c1);
    EXPECT_NEAR(g * p.injCap[2].value, sc.InjectionCap[3], 0.01 * g * p.injCap[2].value);
    EXPECT_EQ(0, Warnings_VxNAutoCal);
  }
}

TEST_F(VxNAutoCalTest, VmonGainAndOffsetWithAndWithoutTheX100Path) {
  VexaNPlant_HeadSim p;
  p.stimDacGain.value = 0.104;
  p.vmonX100Gain.value = 98.0;
  p.vmonOffset.value = 0.0015;
  p.vmonOffset.noise = 0.2e-3;
  Plant(p);
  VxNScaleRecord& sc = Scale_VxNScale;
  HardwareVersion_VxNBase |= 512;
  State_VxNTypes.HasVmonX100 = true;
  VmonGainAndOffset();
  // VmonGain = 0.1 / (98 × 0.104) ≈ 0.00981.
  EXPECT_NEAR(0.1 / (98.0 * 0.104), sc.VmonGain, 1e-5);
  EXPECT_NEAR(0.0015, sc.VmonOffset, 0.0002);
  // The step leaves the x100 path switched off when it finishes.
  EXPECT_FALSE(State_VxNTypes.VmonX100);
  HardwareVersion_VxNBase &= ~512u;
  VmonGainAndOffset();
  // With bit 512 cleared, exactly 0.01 and 0 are stored.
  EXPECT_EQ(0.01, sc.VmonGain);
  EXPECT_EQ(0.0, sc.VmonOffset);
}

TEST_F(VxNAutoCalTest, ChecksPassOnTheirLimits) {
  // The limits are inclusive: 0.9 and 1.1 pass, while 0.8999, 1.1001, NaN and 0 fail.
  for (double gain : {0.9, 1.1, 1.0}) EXPECT_TRUE(MuxAmpGainOk_VxNAutoCal(gain)) << gain;
  for (double gain : {0.8999, 1.1001, std::nan(""), 0.0}) EXPECT_FALSE(MuxAmpGainOk_VxNAutoCal(gain)) << gain;
  struct Row {
    double gain, scaler;
    bool ok;
  };
  // The window is 0.08 to 0.12 divided by the scaler. With scaler 0.2, that makes the limits 0.4
  // and 0.6, and 0.5 fails at scaler 1.
  for (const Row& r : {Row{0.08, 1, true}, Row{0.12, 1, true}, Row{0.4, 0.2, true}, Row{0.6, 0.2, true},
                       Row{0.0799, 1, false}, Row{0.5, 1, false}, Row{std::nan(""), 1, false}})
    EXPECT_EQ(r.ok, StimDacGainOk_VxNAutoCal(r.gain, r.scaler)) << r.gain << " " << r.scaler;
  // Injection capacitors pass from 0.3 pF to 3 pF inclusive.
  for (double c : {3e-13, 3e-12, 1e-12}) EXPECT_TRUE(InjCapOk_VxNAutoCal(c)) << c;
  for (double c : {2.99e-13, 3.01e-12, std::nan("")}) EXPECT_FALSE(InjCapOk_VxNAutoCal(c)) << c;
  struct Clamp {
    double in;
    uint32_t dac12, dac8;
  };
  // NaN, negatives and infinity give 0, 2.5 gives 3, and values above 4095 or 255 stop at that
  // limit.
  for (const Clamp& c : {Clamp{std::nan(""), 0, 0}, Clamp{-5, 0, 0}, Clamp{2.5, 3, 3}, Clamp{300, 300, 255},
                         Clamp{5000, 4095, 255}, Clamp{std::numeric_limits<double>::infinity(), 0, 0}}) {
    double x = c.in, y = c.in;
    EXPECT_EQ(c.dac12, Dac12Val(x)) << c.in;
    // The argument is changed in place to the same clamped value the function returns.
    EXPECT_EQ(c.dac12, x);
    EXPECT_EQ(c.dac8, Dac8Val(y)) << c.in;
    EXPECT_EQ(c.dac8, y);
  }
  ForceVrefX2_VxNBase = true;
  // The scaler behind the one fifth seen in the stimulus peak of the first test.
  EXPECT_DOUBLE_EQ(0.2, StimScaler());
}

TEST_F(VxNAutoCalTest, AutoGainMeasuresAtEightVoltsFirstAndStopsBelowGainOne) {
  Plant(VexaNPlant_HeadSim{});
  const VxNState& s = State_VxNTypes;
  InitHardware_VxNSet();
  SetMux_VxNPanel(0);  // stimulus DAC to V-ref: gain 0.1
  ClearOutputLog_TanqSim();
  // AutoGain returns the path gain, 0.1 here.
  EXPECT_NEAR(0.1, AutoGain(0.5), 0.001);
  double top = 0;
  int32_t edges = 0;
  double last = 0;
  for (const OutputChange_TanqSim& c : OutputLog_TanqSim()) {
    if (c.output != s.StimDac) continue;
    top = std::max(top, std::fabs(c.volts));
    // An edge is a sign change between two consecutive stimulus outputs both above 7.9 V. Each
    // half-period of the ±8 V square wave counts once.
    if (std::fabs(c.volts) > 7.9 && std::fabs(last) > 7.9 && c.volts * last < 0) ++edges;
    last = c.volts;
  }
  // The measurement runs at the full 8 V.
  EXPECT_NEAR(8.0, top, 0.01);
  EXPECT_LE(edges, 25);  // one square wave of ten cycles: a single measurement
}

TEST_F(VxNAutoCalTest, FailingChecksAndSearchesAtALimitLeaveTheirTextsAndDefaults) {
  TestWriteMode_ADMeasure = 1;
  {
    SCOPED_TRACE("multiplexer gain 0");
    VexaNPlant_HeadSim p;
    p.muxGain.value = 0.0;
    Plant(p);
    // A zero multiplexer gain makes InitialSetup fail with the StimDac-to-Vref text.
    EXPECT_FALSE(InitialSetup_VxNAutoCal());
    EXPECT_STREQ("Error in InitialSetup: StimDac to Vref gain is wrong", ErrorText_TestIO);
    const double k = Scale_VxNScale.StimScaleGain;
    StimScale_VxNAutoCal();  // a gain that is no number: the slope stays
    EXPECT_EQ(k, Scale_VxNScale.StimScaleGain);
  }
  {
    SCOPED_TRACE("V-ref factor 0");
    VexaNPlant_HeadSim p;
    p.vrefX2.value = 0.0;
    Plant(p);
    // A zero vrefX2 matters only with the range forced, so the flag is set for this block and
    // cleared after it.
    ForceVrefX2_VxNBase = true;
    EXPECT_FALSE(InitialSetup_VxNAutoCal());
    EXPECT_STREQ("Error in InitialSetup: StimDac to Vref gain is wrong", ErrorText_TestIO);
    ForceVrefX2_VxNBase = false;
  }
  // Drops the lines so far, so the warnings collected at the end come from the blocks below.
  TakeNotebookLines();
  {
    SCOPED_TRACE("stimulus scale stuck at full scale: no gain, the slope stays");
    VexaNPlant_HeadSim p;
    p.stimScaleZero.fault = true;
    Plant(p);
    LoadDefaults_VxNScale();
    StimScale_VxNAutoCal();
    EXPECT_EQ(120.0, Scale_VxNScale.StimScaleZero);  // 128 of the record less 8: the first value, taken as root
    // The record's loaded slope, kept because no gain was found.
    EXPECT_EQ(-10.0, Scale_VxNScale.StimScaleGain);
    EXPECT_EQ(0, Warnings_VxNAutoCal);
  }
  {
    SCOPED_TRACE("stimulus scale that never brackets");
    VexaNPlant_HeadSim p;
    p.stimScaleZero.value = 400.0;
    Plant(p);
    LoadDefaults_VxNScale();
    StimScale_VxNAutoCal();
    // A zero at 400 is never bracketed, so 130 is stored as the default and one warning is
    // counted.
    EXPECT_EQ(130.0, Scale_VxNScale.StimScaleZero);
    EXPECT_EQ(1, Warnings_VxNAutoCal);
  }
  {
    SCOPED_TRACE("Vp-offset DAC that never brackets");
    VexaNPlant_HeadSim p;
    p.vpOffsetZero.value = 9000.0;
    Plant(p);
    Scale_VxNScale.VpOffsetZero = 100.0;
    VpOffset_VxNAutoCal();
    // VpOffsetZero was first set to 100 to show that 2048 replaces it. Warnings keeps counting
    // across blocks, so it reads 2.
    EXPECT_EQ(2048.0, Scale_VxNScale.VpOffsetZero);
    EXPECT_EQ(2, Warnings_VxNAutoCal);
  }
  TestWriteMode_ADMeasure = 0;
  {
    SCOPED_TRACE("stimulus offset the search does not reach in its iterations");
    VexaNPlant_HeadSim p;
    p.stimOffset.value = -2.0;
    Plant(p);
    VCStimOffsets_VxNAutoCal();
    // 26 × 64 = 1664, the value named in the warning text.
    EXPECT_EQ(26 * 64, Scale_VxNScale.VCStimOffset);  // its last value
    EXPECT_EQ(3, Warnings_VxNAutoCal);
  }
  {
    SCOPED_TRACE("probe offset beyond the DAC");
    VexaNPlant_HeadSim p;
    p.probeOffset[1].value = 1.0;
    Plant(p);
    SetRange_VxNPanel(1);
    // A 1 V offset in range 1 drives the search to DAC 0. That value is returned and kept, and the
    // output gain is left at 0.
    EXPECT_EQ(0, SimpleProbeOffset_VxNAutoCal());
    EXPECT_EQ(0, State_VxNTypes.Gain);
    EXPECT_EQ(4, Warnings_VxNAutoCal);
  }
  // Whatever the test write mode, each warning reached the Notebook.
  std::vector<std::string> warnings;
  for (const std::string& line : TakeNotebookLines())
    if (line.rfind("Calibration warning: ", 0) == 0) warnings.push_back(line);
  const std::vector<std::string> expected = {
      "Calibration warning: Error determining bStimScale. Default used.",
      "Calibration warning: No convergence of bVpOffset. Using default",
      "Calibration warning: VCStimDacOffset kept at 1664",
      "Calibration warning: ProbeOffsetDac kept at 0",
  };
  // Four warnings, in the order the blocks ran, matching the count of 4 above.
  EXPECT_EQ(expected, warnings);
}

// A probe offset whose zero lies a hair above a DAC step: every pass
// measures the same small error at that step, so the search sets that value
// pass after pass until its iterations run out. It is found there, and the
// run counts no warning for it.
TEST_F(VxNAutoCalTest, AnOffsetOnADacStepIsFoundWithoutAWarning) {
  for (const double zero : {2000.001, 2049.001}) {
    SCOPED_TRACE(zero);
    VexaNPlant_HeadSim p = OffNominal();
    p.muxOffset.noise = 0.0;
    // probeOffset = (2048 − zero) × step, so the DAC zero lies 0.001 step above 2000 or 2049.
    // int32_t(zero) truncates to that step.
    for (int32_t r = 0; r < 3; ++r) p.probeOffset[r].value = (2048.0 - zero) * p.probeOffsetStep.value;
    Plant(p);
    LoadDefaults_VxNScale();
    ASSERT_TRUE(InitialSetup_VxNAutoCal()) << ErrorText_TestIO;
    // Reset after setup, so only warnings from ProbeOffset are counted.
    Warnings_VxNAutoCal = 0;
    TakeNotebookLines();
    ProbeOffset_VxNAutoCal();
    for (int32_t r = 0; r < 3; ++r) EXPECT_EQ(int32_t(zero), Scale_VxNScale.Ranges[r].ProbeOffsetDac) << r;
    EXPECT_EQ(0, Warnings_VxNAutoCal);
    for (const std::string& line : TakeNotebookLines()) EXPECT_EQ(std::string::npos, line.find("warning")) << line;
  }
}

TEST_F(VxNAutoCalTest, ProbeOffsetSearchesAtOutputGainTenInTheHighRangeAndFortyElse) {
  Plant(VexaNPlant_HeadSim{});
  for (int32_t range : {0, 1, 2}) {
    SCOPED_TRACE(range);
    InitHardware_VxNSet();
    SetRange_VxNPanel(range);
    SetGain_VxNPanel(2);
    FlushCache_VelnorBoards();
    // Words sent before the search are skipped by index.
    const size_t before = Words_VexaNHeadSim().size();
    EXPECT_NEAR(2048, SimpleProbeOffset_VxNAutoCal(), 1);
    FlushCache_VelnorBoards();
    // The output gains the board was given, in the order given: word 31
    // (bits 0..1) and the low-gain bit of word 30 share one pair word.
    std::vector<int32_t> gains;
    const std::vector<uint16_t> words = Words_VexaNHeadSim();
    for (size_t i = before; i < words.size(); ++i) {
      // Bits 8 to 13 hold the word number. Bits 4 and 5 give 4 when both are set, else 2 for bit
      // 4, else 1. A set bit 2 keeps that gain, and a clear one multiplies it by ten.
      if (((words[i] >> 8) & 0x3F) != 30) continue;
      const int32_t g = ((words[i] >> 4) & 3) == 3 ? 4 : ((words[i] >> 4) & 1) != 0 ? 2 : 1;
      const int32_t gain = (words[i] & 4) != 0 ? g : 10 * g;
      // Only changes are recorded, so repeated words with the same gain count once.
      if (gains.empty() || gains.back() != gain) gains.push_back(gain);
    }
    ASSERT_FALSE(gains.empty());
    // The gain before the last one is the search gain: 10 in range 2 and 40 in ranges 0 and 1. The
    // size check guards a list with one entry.
    EXPECT_EQ(range == 2 ? 10 : 40, gains.size() > 1 ? gains[gains.size() - 2] : 0);
    EXPECT_EQ(1, gains.back());
    EXPECT_EQ(0, State_VxNTypes.Gain);
  }
}

TEST_F(VxNAutoCalTest, InjectionCapacitorsAndProbeType) {
  VexaNPlant_HeadSim p;
  p.injCap[1].value = 3.5e-12;  // beyond 3 pF: replaced by 1 pF
  Plant(p);
  InitialSetup_VxNAutoCal();
  InjectionCapacitors_VxNAutoCal();
  EXPECT_TRUE(Error_VxNAutoCal);
  EXPECT_STREQ("Injection Capacitor: Measured value out of range.", ErrorText_TestIO);
  // After the error, the record holds 0.319 pF and 1 pF rather than the measured values.
  EXPECT_DOUBLE_EQ(0.319e-12, Scale_VxNScale.InjectionCap[1]);
  EXPECT_DOUBLE_EQ(1e-12, Scale_VxNScale.InjectionCap[2]);
  // Range 0 ends with gain 5048000 and trim DAC 3055 after the failed step.
  EXPECT_EQ(5048000.0, Scale_VxNScale.Ranges[0].RangeGain);
  EXPECT_EQ(3055, Scale_VxNScale.Ranges[0].GainTrimDac);

  struct Row {
    double medium, low;
    int32_t kind;
  };
  // 5e8 with 5e6 gives 9 and 5e8 with 1e8 gives 7. A low value of 1e6, or a medium value of 5e7,
  // gives 0.
  for (const Row& r : {Row{5e8, 5e6, 9}, Row{5e8, 1e8, 7}, Row{5e8, 1e6, 0}, Row{5e7, 5e6, 0}}) {
    SCOPED_TRACE(r.kind);
    p = VexaNPlant_HeadSim{};
    p.feedback[1].value = r.medium;
    p.feedback[0].value = r.low;
    Plant(p);
    EXPECT_EQ(r.kind, VexaProbeType_VxNAutoCal());
  }
}

TEST_F(VxNAutoCalTest, IntegratorThatNeverSettlesIsLeftAfterTenSeconds) {
  TestWriteMode_ADMeasure = 1;
  for (bool fault : {false, true}) {
    SCOPED_TRACE(fault);
    VexaNPlant_HeadSim p;
    p.integratorSettle.fault = fault;
    Plant(p);
    SetMux_VxNPanel(7);
    TakeNotebookLines();
    const double t0 = GetTime_RealTime();
    WaitForIntegrator();
    const double waited = GetTime_RealTime() - t0;
    // The multiplexer setting made before the wait is still in place after it.
    EXPECT_EQ(7, State_VxNTypes.Mux);
    const std::vector<std::string> lines = TakeNotebookLines();
    ASSERT_FALSE(lines.empty());
    if (fault) {
      // A never-settling integrator is abandoned after 10 s, with "did not settle!" on the last
      // notebook line.
      EXPECT_NEAR(10.0, waited, 0.1);
      EXPECT_EQ("waiting for the test integrator to settle....did not settle!", lines.back());
    } else {
      // Otherwise the wait ends at the plant's settle time, to within 0.1 s.
      EXPECT_NEAR(p.integratorSettle.value, waited, 0.1);
      EXPECT_EQ("waiting for the test integrator to settle..done.", lines.back());
    }
  }
}

}  // namespace
