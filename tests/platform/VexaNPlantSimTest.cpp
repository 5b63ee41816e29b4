// The calibration plant of the simulated amplifier board on its own: words
// strobed into the latched board's image the way the interface delivers
// them, and what each layer puts on the multiplexer's and the voltage
// monitor's inputs for given DA volts.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

#include "platform/head/VexaNHeadSim.h"
#include "platform/tanq/TanqSim.h"

namespace {

// Interface channel numbers handed to the simulated head in SetUp. Read puts volts into the DA
// array at kStim and kTest and reads back whichever of kMux or kVmon it is given.
constexpr int32_t kMux = 7, kStim = 2, kTest = 0, kVmon = 3;

// Each test starts with the head attached and board 0 latched, so every Strobe below lands in
// board 0's image. TearDown detaches the head and resets the interface simulation, so no plant and
// no word carries into the next test.
class VexaNPlantSimTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Attach_VexaNHeadSim(1, {'S'});
    Switch(46, 1);  // latch board 0
    VexaNAnalog_HeadSim a;
    a.muxAdc = kMux;
    a.stimDac = kStim;
    a.testDac = kTest;
    a.vmonAdc = kVmon;
    // Tells the simulated head which interface channels its multiplexer output, its voltage
    // monitor and its two DA inputs sit on.
    SetAnalog_VexaNHeadSim(a);
  }
  void TearDown() override {
    Detach_VexaNHeadSim();
    Reset_TanqSim();
  }
  static void Strobe(int32_t index, int32_t data) {
    // The word carries the index from bit 8 up and the data in the low byte, with bits 14 and 15
    // set. Strobe(4, 100) gives 0xC464. Indices stay below 64 so they keep clear of bits 14 and
    // 15.
    const uint16_t w = static_cast<uint16_t>(0xC000 | (index << 8) | (data & 0xFF));
    // The four writes set the word, drop bit 14, set it again, then leave only bit 14 up. The head
    // thus sees bit 14 fall and rise with the data held. For 0xC464 the sequence is 0xC464,
    // 0x8464, 0xC464, 0x4000.
    HeadDigitalOut_TanqSim(1, w);
    HeadDigitalOut_TanqSim(1, static_cast<uint16_t>(w & ~0x4000));
    HeadDigitalOut_TanqSim(1, w);
    HeadDigitalOut_TanqSim(1, 0x4000);
  }
  // A switch word (24..47) with its pair partner as the image holds it.
  static void Switch(int32_t index, int32_t value) {
    // Switch words come in pairs that share one strobe on the even index: its low nibble belongs
    // to the even word and its high nibble to the odd one. The partner's current value is
    // therefore read back from board 0's image and sent again.
    const int32_t even = index & ~1;
    int32_t lo = Word_VexaNHeadSim(0, even), hi = Word_VexaNHeadSim(0, even + 1);
    (index == even ? lo : hi) = value;
    // With word 40 at 8, Switch(41, 5) strobes index 40 with 8 | 5 << 4 = 0x58. Values above 15
    // lose their upper bits.
    Strobe(even, (lo & 15) | ((hi & 15) << 4));
  }
  static void Dac12(int32_t index, int32_t value) {
    // A 12-bit value goes out as three nibble strobes to the even index, low nibble first. The
    // nibble number sits in bits 4 and 5, and bit 6 marks the odd DAC of the pair. Dac12(17, 2148)
    // sends 0x44, 0x56, 0x68 to index 16.
    const int32_t odd = (index & 1) != 0 ? 0x40 : 0;
    for (int32_t n = 0; n < 3; ++n) Strobe(index & ~1, odd | (n << 4) | ((value >> (4 * n)) & 15));
    // A closing strobe with nibble number 3 and no data (0x30, or 0x70 for the odd DAC) ends every
    // DAC write.
    Strobe(index & ~1, odd | 0x30);
  }
  static double Read(int32_t input, double stim, double test, double t = 0.0) {
    // Only the stimulus and test entries get volts; the other six stay 0. volts starts at -99, so
    // a failed read shows as that value as well as a failed expectation.
    double da[8] = {};
    da[kStim] = stim;
    da[kTest] = test;
    double volts = -99.0;
    EXPECT_TRUE(HeadAnalogIn_TanqSim(input, da, t, volts));
    return volts;
  }
};

TEST_F(VexaNPlantSimTest, EachLayerPutsOutWhatItsTrueValuesMake) {
  struct Row {
    const char* name;
    std::function<void(VexaNPlant_HeadSim&)> plant;
    std::function<void()> words;
    int32_t input;
    double stim, test, expected;
  };
  // Each row changes only the plant elements it names and sets only the words it needs. The
  // expected values are the literal results. The stimulus-scale row is (100 − 120) / (−2550) × 51
  // / 255 ≈ 0.00157. The probe-offset row is 40 × (0.01 + 0.015) = 1.0, where 100 is the distance
  // of DAC 2148 from 2048. The 1 pF row is −0.0025.
  const std::vector<Row> rows = {
      {"offset reference through the multiplexer amplifier",
       [](VexaNPlant_HeadSim& p) { p.offsetReference.value = 0.1; p.muxGain.value = 2.0; p.muxOffset.value = 0.01; },
       [] { Switch(41, 5); }, kMux, 0, 0, 0.21},
      {"x64 gain", [](VexaNPlant_HeadSim& p) { p.offsetReference.value = 0.01; p.muxX64.value = 60.0; },
       [] { Switch(41, 5); Switch(39, 2); }, kMux, 0, 0, 0.6},
      {"test DAC with the Q switch on", [](VexaNPlant_HeadSim& p) { p.testPath.value = 0.9; p.testOffset.value = 0.1; },
       [] { Switch(41, 13); }, kMux, 0, 1.5, 1.45},
      {"test DAC with the Q switch off", [](VexaNPlant_HeadSim& p) { p.testOffset.value = 0.1; },
       [] { Switch(41, 13); Switch(45, 1); }, kMux, 0, 1.5, 0.1},
      {"multiplexer off its AD input", [](VexaNPlant_HeadSim&) {}, [] { Switch(41, 13); Switch(45, 4); }, kMux, 0,
       1.5, 0.0},
      {"stimulus DAC to V-ref", [](VexaNPlant_HeadSim& p) { p.stimDacGain.value = 0.11; },
       [] { Switch(41, 0); Dac12(16, 2048); }, kMux, 2.0, 0, 0.22},
      {"V-ref factor", [](VexaNPlant_HeadSim& p) { p.vrefX2.value = 4.0; },
       [] { Switch(41, 0); Dac12(16, 2048); Switch(29, 8); }, kMux, 2.0, 0, 0.8},
      {"stimulus-scale DAC pair", [](VexaNPlant_HeadSim& p) { p.stimScaleZero.value = 120.0; },
       [] { Switch(41, 0); Dac12(16, 2048); Switch(32, 1); Strobe(4, 100); Strobe(5, 51); }, kMux, 0, 1.0,
       (100 - 120.0) / (-10.0 * 255) * 51 / 255},
      {"Vp-offset DAC and probe volts",
       [](VexaNPlant_HeadSim& p) { p.vpOffsetScale.value = 10000; p.probeVolts.value = 0.02; },
       [] { Switch(41, 0); Dac12(16, 3048); }, kMux, 0, 0, 0.1 - 0.02},
      {"probe output", [](VexaNPlant_HeadSim& p) { p.probeVolts.value = 0.0133; }, [] { Switch(41, 6); }, kMux, 0, 0,
       -0.01},
      {"stimulus output with its offset", [](VexaNPlant_HeadSim& p) { p.stimOffset.value = 0.5; },
       [] { Switch(41, 10); }, kMux, 2.0, 0, -2.5},
      {"probe offset of the medium range at output gain 40",
       [](VexaNPlant_HeadSim& p) { p.probeOffset[1].value = 0.01; },
       [] { Switch(41, 14); Switch(40, 8); Switch(31, 3); Dac12(17, 2148); }, kMux, 0, 0, 40 * (0.01 + 100 * 0.15e-3)},
      {"1 pF injection of the integrating test path", [](VexaNPlant_HeadSim& p) { p.injCap[1].value = 2e-12; },
       [] { Switch(41, 14); Switch(30, 4); Switch(39, 4); Switch(42, 4); Dac12(17, 2048); }, kMux, 0, 1.0,
       -2e-12 * 250 * 5e6},
      {"10 pF at the V-ref factor", [](VexaNPlant_HeadSim&) {},
       [] { Switch(41, 14); Switch(30, 4); Switch(39, 4); Switch(42, 8); Dac12(17, 2048); Switch(29, 8); }, kMux, 0,
       1.0, -10e-12 * 250 * 5 * 5e6},
      {"feedback resistor of the high range", [](VexaNPlant_HeadSim& p) { p.feedback[2].value = 2e10; },
       [] { Switch(41, 15); Switch(40, 12); }, kMux, 0, 0.5, 10.0},
      {"voltage monitor", [](VexaNPlant_HeadSim&) {}, [] {}, kVmon, 1.0, 0, 1.0},
      {"voltage monitor x100", [](VexaNPlant_HeadSim& p) { p.vmonX100Gain.value = 90; p.vmonOffset.value = 0.5; },
       [] { Switch(33, 1); }, kVmon, 1.0, 0, 8.5},
      {"a faulty element drives its readings to full scale", [](VexaNPlant_HeadSim& p) { p.testPath.fault = true; },
       [] { Switch(41, 13); }, kMux, 0, 1.0, 11.0},
      {"a faulty element off the path does not", [](VexaNPlant_HeadSim& p) { p.testPath.fault = true; },
       [] { Switch(41, 5); }, kMux, 0, 1.0, 0.0},
  };
  for (const Row& r : rows) {
    SCOPED_TRACE(r.name);
    // A fresh default plant for each row, so no element set by an earlier row stays set.
    VexaNPlant_HeadSim p;
    r.plant(p);
    SetPlant_VexaNHeadSim(p);
    // Every switch word the rows touch, except 41, goes back to 0 before the row's own words. Each
    // multiplexer row sets 41 itself. The two voltage monitor rows read with 41 at whatever the
    // row before them left.
    for (int32_t w : {29, 30, 31, 32, 33, 39, 40, 42, 45}) Switch(w, 0);
    r.words();
    // The tolerance of 1e-9 is far below any effect in the rows, so each expected value must come
    // out of the plant almost exactly.
    EXPECT_NEAR(r.expected, Read(r.input, r.stim, r.test), 1e-9);
  }
}

TEST_F(VexaNPlantSimTest, IntegratorSettlesOnTheClockAndNoiseIsSeeded) {
  VexaNPlant_HeadSim p;
  p.integratorSettle.value = 0.5;
  SetPlant_VexaNHeadSim(p);
  Switch(41, 4);
  // The 0.5 settle window runs from the first read after the switch, at 10.0. At 10.4 the reading
  // is still inside it; at 10.6 it is past.
  EXPECT_EQ(5.0, Read(kMux, 0, 0, 10.0));
  EXPECT_EQ(5.0, Read(kMux, 0, 0, 10.4));
  EXPECT_EQ(0.0, Read(kMux, 0, 0, 10.6));
  Switch(42, 4);  // other capacitors: settling again
  // The new window is counted from 11.0, so 11.6 is already past it.
  EXPECT_EQ(5.0, Read(kMux, 0, 0, 11.0));
  EXPECT_EQ(0.0, Read(kMux, 0, 0, 11.6));

  // The multiplexer offset gets noise with a fixed seed. The lambda sets the plant again before
  // each run, so the generator starts over and both 2000-reading runs must match.
  p.muxOffset.noise = 0.01;
  p.seed = 42;
  auto readings = [&] {
    SetPlant_VexaNHeadSim(p);
    Switch(41, 5);
    std::vector<double> v;
    for (int i = 0; i < 2000; ++i) v.push_back(Read(kMux, 0, 0));
    return v;
  };
  const std::vector<double> a = readings(), b = readings();
  // The two sequences are compared element for element and exactly.
  EXPECT_EQ(a, b);
  double sum = 0, squares = 0;
  for (double x : a) sum += x, squares += x * x;
  // Over 2000 samples the mean must lie within 0.001 of 0 and the root mean square within 0.001 of
  // the noise level 0.01.
  EXPECT_NEAR(0.0, sum / 2000, 0.001);
  EXPECT_NEAR(0.01, std::sqrt(squares / 2000), 0.001);
}

}  // namespace
