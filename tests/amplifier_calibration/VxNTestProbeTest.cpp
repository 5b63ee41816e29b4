// The probe tests on the simulated board with the model circuit on its
// probe input: the requests answered from the alert script while the
// script moves the circuit's switch, the reference gain trim on a board
// that carries it, and the whole probe test written through the protocol
// writer, a test capacitor 30 % off failing.
#include "amplifier/calibration/VxNTestProbe.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "LayerFixture.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSet.h"

namespace {

class VxNTestProbeTest : public LayerFixture {
 protected:
  void SetUp() override {
    LayerFixture::SetUp();
    AmplKind_VxNBase = 5;
  }
  // Each showing of an alert first moves the switch to the next position
  // of the script (the last one stays), then the queued answer is given.
  void Script(const std::vector<int32_t>& positions, const std::vector<std::string>& answers) {
    moves = positions;
    shown = 0;
    Shown_PModal = [this](PDialog*) {
      if (!moves.empty()) SetSwitch_VexaNHeadSim(moves[std::min<size_t>(shown, moves.size() - 1)]);
      ++shown;
    };
    for (const std::string& a : answers) QueueButton_PModal(a);
  }
  void Options(uint32_t bits, bool on) {
    HardwareVersion_VxNBase = static_cast<uint16_t>(on ? HardwareVersion_VxNBase | bits : HardwareVersion_VxNBase & ~bits);
    CopyVxNBaseFields_VxNPanel();
  }
  static std::string FirstText(const PModalRecord& r) { return r.texts.empty() ? "" : r.texts[0]; }
  std::vector<int32_t> moves;
  size_t shown = 0;
};

TEST_F(VxNTestProbeTest, RequestsRepeatUntilTheSwitchIsWhereAsked) {
  Layers(VexaNPlant_HeadSim{}, VexaNFilters_HeadSim{}, VexaNClamp_HeadSim{});
  struct Case {
    const char* name;
    bool (*request)();
    int32_t target;
    const char* first;
    const char* retry;
  };
  const Case cases[] = {
      {"10 MOhm", Request10MOhmResistor_VxNTestProbe, k10MOhm_HeadSim,
       "Please connect the ModixT Model Circuit and set the switch to the 10 MOhm position.",
       "The switch does not seem to be in the 10 MOhm position.\r\rPlease set the switch to the 10 MOhm position:"},
      {"0.5 GOhm", Request500MOhmResistor_VxNTestProbe, k500MOhm_HeadSim,
       "Please connect the ModixT Model Circuit and set the switch to the 0.5 GOhm position.",
       "The switch does not seem to be in the 0.5 GOhm position.\r\rPlease set the switch to the 0.5 GOhm position:"},
      {"shield", [] { return RequestRemoveAndShield_VxNTestProbe(true, false); }, kShielded_HeadSim,
       "Please remove anything from the probe and shield the probe input:\r\rYou will need the ModixT Model Circuit "
       "shortly.",
       "Something seems to be connected to the probe input. \r\rPlease remove anything from the probe and shield the "
       "probe input"},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    const int32_t wrong = c.target == k10MOhm_HeadSim ? kOpen_HeadSim : k10MOhm_HeadSim;
    ClearAppeared_PModal();
    Script({wrong, wrong, c.target}, {"Continue", "Continue", "Continue"});
    EXPECT_TRUE(c.request());
    const std::vector<PModalRecord>& a = Appeared_PModal();
    ASSERT_EQ(3u, a.size());
    EXPECT_EQ(c.first, FirstText(a[0]));
    EXPECT_EQ(c.retry, FirstText(a[1]));
    EXPECT_EQ(c.retry, FirstText(a[2]));
    EXPECT_EQ((std::vector<std::string>{"Abort", "Continue"}), a[0].buttons);
    EXPECT_TRUE(SpinCursor);

    ClearAppeared_PModal();
    Script({wrong}, {"Continue", "Continue", "Abort"});
    EXPECT_FALSE(c.request());
    EXPECT_EQ(3u, Appeared_PModal().size());
  }
}

TEST_F(VxNTestProbeTest, SwitchClassesOnTheirBoundaries) {
  EXPECT_TRUE(TenMOhmPosition_VxNTestProbe(3.0));
  EXPECT_FALSE(HalfGOhmPosition_VxNTestProbe(3.0));
  EXPECT_TRUE(HalfGOhmPosition_VxNTestProbe(0.05));
  EXPECT_FALSE(HalfGOhmPosition_VxNTestProbe(0.0499));
  EXPECT_FALSE(NothingConnected_VxNTestProbe(0.24));
  EXPECT_TRUE(NothingConnected_VxNTestProbe(0.2399));
  EXPECT_FALSE(TenMOhmPosition_VxNTestProbe(std::nan("")));
  // Measured: a switch gain of exactly 3 in the 10 MOhm position.
  VexaNClamp_HeadSim c;
  c.switchGain[k10MOhm_HeadSim].value = 3.0;
  c.switchPosition = k10MOhm_HeadSim;
  Layers(VexaNPlant_HeadSim{}, VexaNFilters_HeadSim{}, c);
  EXPECT_DOUBLE_EQ(3.0, ModixN_SwitchGain_VxNTestProbe());
}

TEST_F(VxNTestProbeTest, TheOverrideOffersCancelOnlyAfterAFailedCheck) {
  Layers(VexaNPlant_HeadSim{}, VexaNFilters_HeadSim{}, VexaNClamp_HeadSim{});
  Script({kOpen_HeadSim}, {"Continue", "Cancel"});
  EXPECT_TRUE(DoRequest10MOhmResistor_VxNTestProbe(true));
  const std::vector<PModalRecord>& a = Appeared_PModal();
  ASSERT_EQ(2u, a.size());
  EXPECT_EQ((std::vector<std::string>{"Abort", "Continue"}), a[0].buttons);
  EXPECT_EQ((std::vector<std::string>{"Abort", "Cancel", "Continue"}), a[1].buttons);
  ClearAppeared_PModal();
  Script({kOpen_HeadSim}, {"Continue", "Continue", "Abort"});
  EXPECT_FALSE(DoRequest10MOhmResistor_VxNTestProbe(false));
  for (const PModalRecord& r : Appeared_PModal())
    EXPECT_EQ((std::vector<std::string>{"Abort", "Continue"}), r.buttons);
}

TEST_F(VxNTestProbeTest, WithoutTheExtendedRangeTheGainTrimSwitchesNothing) {
  Layers(VexaNPlant_HeadSim{}, VexaNFilters_HeadSim{}, VexaNClamp_HeadSim{});
  Options(0x4000, false);
  const size_t words = Words_VexaNHeadSim().size();
  double value = 0.0;
  EXPECT_FALSE(AdjustRefGainTrimDac_VxNTestProbe(false, value));
  EXPECT_TRUE(std::isnan(value));
  double a = 7.0, b = 8.0;
  RefGainTrimDacMinMax_VxNTestProbe(a, b);
  EXPECT_EQ(7.0, a);
  EXPECT_EQ(8.0, b);
  EXPECT_EQ(words, Words_VexaNHeadSim().size());
  // The calibration stores -1 for both adjustments and fails.
  TestValue trim[4] = {};
  const std::vector<std::string> lines = Written([&] { EXPECT_FALSE(CalibrateRefGainTrimDac_VxNTestProbe(trim)); });
  EXPECT_EQ(-1.0, trim[2].Value);
  EXPECT_EQ(-1.0, trim[3].Value);
  EXPECT_EQ(1, Count(lines, "RefGainTrimSpan"));
}

// A board with the reference gain trim ('Y').
class VxNGainTrimTest : public VxNTestProbeTest {
 protected:
  VxNGainTrimTest() { letters = {'R', 'Y'}; }
  void SetUp() override {
    VxNTestProbeTest::SetUp();
    BoardVersion_VxNBase = State_VxNTypes.BoardVersion = 'Y';
  }
};

TEST_F(VxNGainTrimTest, TheSearchFindsTheBalanceOfEachStimulusRange) {
  VexaNClamp_HeadSim c;
  c.trimBalance[0].value = 1711.0;
  c.trimBalance[1].value = 2390.0;
  Layers(VexaNPlant_HeadSim{}, VexaNFilters_HeadSim{}, c);
  Options(0x4000, true);
  ASSERT_TRUE(HasRefGainTrim_VxNPanel());
  State_VxNTypes.RefGainTrimDac = 0;  // starts at 1
  const size_t before = Words_VexaNHeadSim().size();
  double value = 0.0;
  EXPECT_TRUE(AdjustRefGainTrimDac_VxNTestProbe(true, value));
  EXPECT_NEAR(1711.0, value, 1.0);
  // The gain-trim DAC (word 23: the odd DAC of pair 22, three nibbles,
  // then the latch) first takes 1.
  int32_t first = -1, assembled = 0;
  const std::vector<uint16_t> words = Words_VexaNHeadSim();
  for (size_t i = before; i < words.size() && first < 0; ++i) {
    const int32_t index = (words[i] >> 8) & 0x3F, data = words[i] & 0xFF;
    if ((index & 0x3E) != 22 || (data & 0x40) == 0) continue;
    const int32_t nibble = (data >> 4) & 3;
    if (nibble == 3)
      first = assembled;
    else
      assembled = (assembled & ~(15 << (4 * nibble))) | ((data & 15) << (4 * nibble));
  }
  EXPECT_EQ(1, first);
  EXPECT_EQ(0, State_VxNTypes.RefGainTrimDac);  // the state's value is not changed here

  // A balance beyond the DAC: the walk ends at 4095 and counts as found.
  c.trimBalance[0].value = 9000.0;
  Layers(VexaNPlant_HeadSim{}, VexaNFilters_HeadSim{}, c);
  EXPECT_TRUE(AdjustRefGainTrimDac_VxNTestProbe(false, value));
  EXPECT_NEAR(4095.0, value, 0.5);

  double at3995 = 0.0, at100 = 0.0;
  RefGainTrimDacMinMax_VxNTestProbe(at3995, at100);
  EXPECT_NEAR(0.1 * c.trimGain.value * (9000.0 - 3995.0), at3995, 0.01 * at3995);
  EXPECT_NEAR(0.1 * c.trimGain.value * (9000.0 - 100.0), at100, 0.01 * at100);
}

TEST_F(VxNGainTrimTest, CalibrationStoresBothValuesAndThePotentiostatChannelUsesTheSearch) {
  VexaNClamp_HeadSim c;
  c.trimBalance[0].value = 1711.0;
  c.trimBalance[1].value = 2390.0;
  Layers(VexaNPlant_HeadSim{}, VexaNFilters_HeadSim{}, c);
  Options(0x4000, true);
  TestValue trim[4] = {};
  const std::vector<std::string> lines = Written([&] { EXPECT_TRUE(CalibrateRefGainTrimDac_VxNTestProbe(trim)); });
  EXPECT_EQ(1, Count(lines, "RefGainTrimDac"));
  EXPECT_NEAR(1711.0, trim[2].Value, 1.0);
  EXPECT_FALSE(State_VxNTypes.VrefX2);
  EXPECT_EQ(std::lround(trim[2].Value), Scale_VxNScale.RefGainTrimDac);
  EXPECT_EQ(std::lround(trim[2].Value), State_VxNTypes.RefGainTrimDac);
  EXPECT_NEAR(0.1 * c.trimGain.value * (1711.0 - 3995.0), trim[0].Value, 0.002);
}

class VxNProbeTestTest : public VxNTestProbeTest {
 protected:
  // Limits around the nominal probe: input gain 0.5, the test capacitors
  // at their nominal gains (the low range's 1 pF at the reference 5.05).
  void ProbeLimits(VxNResults& r) {
    for (TransferTest* t : {&r.Input10M, &r.CMR}) Open(*t);
    for (TestValue& v : r.ProbeOffsets) Open(v);
    for (TestValue& v : r.ProbeOut) Open(v);
    for (int32_t i = 0; i < 3; ++i) {
      Open(r.Test1pF[i]);
      Open(r.Test10pF[i]);
      // The medium range's 0.75 mV answer spans about two converter
      // units: its single measurement says little.
      if (i != 1) Around(r.Test1pF[i].Gain, i == 0 ? 5.05 : 1.0, 0.1);
      for (TestValue& v : r.ProbeNoise[i]) Open(v);
    }
    Around(r.Input10M.Gain, 0.5, 0.1);
  }
  static void Open(TransferTest& t) {
    for (TestValue* v : {&t.Gain, &t.Offset, &t.Noise}) LayerFixture::Open(*v);
  }
  static void Open(TestValue& v) { LayerFixture::Open(v); }
  VxNResults r{};
};

TEST_F(VxNProbeTestTest, TheWholeProbeTestAndAFaultedTestCapacitor) {
  VexaNPlant_HeadSim p;
  p.muxOffset.noise = 0.3e-3;
  Layers(p, VexaNFilters_HeadSim{}, VexaNClamp_HeadSim{});
  ProbeLimits(r);
  TestWriteMode_ADMeasure = 1;
  Script({k10MOhm_HeadSim, kShielded_HeadSim}, {"Continue", "Continue"});
  std::vector<std::string> lines = Written([&] { EXPECT_TRUE(All_VxNTestProbe(r, false, true, true, false)); });
  EXPECT_EQ(0, Count(lines, "FAILED")) << ::testing::PrintToString(lines);
  EXPECT_FALSE(r.VexaRProbe);
  EXPECT_NEAR(0.5, r.Input10M.Gain.Value, 0.02);
  for (const char* heading : {"Input10M", "CMR", "Offsets [mV]", "ProbeOut", "Test1pF", "Test10pF", "Noise"})
    EXPECT_EQ(1, std::count(lines.begin(), lines.end(), heading)) << heading;
  // Without pausing each range's gain search samples five times: the gain
  // doubles four times, from 40 to 640.
  const std::vector<std::string> notebook = TakeNotebookLines();
  std::string all;
  for (const std::string& l : notebook) all += l + "\n";
  size_t searches = 0;
  for (size_t at = all.find("gain ="); at != std::string::npos; at = all.find("gain =", at + 1)) ++searches;
  EXPECT_EQ(3u * 5u, searches);
  EXPECT_EQ(std::string::npos, all.find("1280"));
  EXPECT_NE(std::string::npos, all.find("640"));

  // The 1 pF capacitor 30 % off: its entries fail.
  p.injCap[1].value = 1.3e-12;
  Layers(p, VexaNFilters_HeadSim{}, VexaNClamp_HeadSim{});
  Script({kShielded_HeadSim}, {"Continue"});
  lines = Written([&] { EXPECT_TRUE(All_VxNTestProbe(r, false, false, false, false)); });
  EXPECT_EQ(2, Count(lines, "FAILED"));

  // A reference gain of 0 (no 1 pF injection in the low range) is reported
  // and replaced by 1.
  VexaNClamp_HeadSim c;
  c.probeCapGain[0].value = 0.0;
  Layers(p, VexaNFilters_HeadSim{}, c);
  TakeNotebookLines();
  All_VxNTestProbe(r, false, false, false, false);
  all.clear();
  for (const std::string& l : TakeNotebookLines()) all += l + "\n";
  EXPECT_NE(std::string::npos, all.find(" Reference gain is off by a factor of         0.00\n"));
  EXPECT_NE(std::string::npos, all.find(" Assuming a factor of 1.0 for computing spectra.\n"));
}

TEST_F(VxNProbeTestTest, BadInputsOfTheNoiseMeasurement) {
  VexaNPlant_HeadSim p;
  p.integratorRate.value = 1e9;  // the chirp overloads at every amplitude
  Layers(p, VexaNFilters_HeadSim{}, VexaNClamp_HeadSim{});
  TestWriteMode_ADMeasure = 1;
  ProbeLimits(r);
  SetMode_VxNPanel(0);
  SetTestDacPath_VxNPanel(4);  // the test integrator injects
  MeasureNoise_VxNTestProbe(2, 1e-10, false, r);
  std::vector<std::string> notebook = TakeNotebookLines();
  std::string all;
  for (const std::string& l : notebook) all += l;
  EXPECT_NE(std::string::npos, all.find("Signal too large in Chirp.Acquire"));

  // An abort leaves the range's values as they were.
  for (TestValue& v : r.ProbeNoise[1]) v.Value = 42.0;
  Aborted_TestBase = true;
  MeasureNoise_VxNTestProbe(1, 1e-10, false, r);
  for (const TestValue& v : r.ProbeNoise[1]) EXPECT_EQ(42.0, v.Value);
}

}  // namespace
