// Segments written into a channel's template: levels, ramps, sine and
// square waves with their repetition and staircase, chirps without the
// chirp generator, digital bits and words, the holding output, file
// templates, continuous and illegal segments, the template's end; and the
// DA scaling by table, equation and factor.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "tests/acquisition/AcqFixture.h"

namespace {

// Prefill for templates: any element still equal to it after a call was not written.
constexpr float kStale = 99.0f;

// Three sweeps at a 1 ms sample interval, so a segment of d seconds has d / 1e-3 points; the
// channel drives DA 0.
class StimGenSegmentTest : public AcqFixture {
 protected:
  void SetUp() override {
    AcqFixture::SetUp();
    seq = Seq(3, 1e-3);
    chan = Chan(seq, 0.0);
    chan->DacChannel = 0;
  }
  // Writes segment g into a template of capacity reals filled with kStale.
  std::vector<float> Write(StimSegment* g, int32_t capacity, int32_t n = 1, double holding = 0.0,
                           bool* ok = nullptr) {
    // n is the sweep number; element size 4 marks a float template.
    std::vector<float> t(capacity, kStale);
    // Each call writes from the template's start with the running value at the holding, which a
    // ramp starts from and a continuous segment replaces.
    position = 0;
    running = holding;
    continuous = false;
    const bool r = Segment_StimGen(seq, chan, g, n, 4, t.data(), capacity, holding, running,
                                   position, continuous, false);
    if (ok) *ok = r;
    return t;
  }
  // Word templates are prefilled with present so the bits a segment leaves alone stay visible.
  std::vector<uint16_t> WriteWords(StimSegment* g, int32_t capacity, uint16_t present) {
    std::vector<uint16_t> t(capacity, present);
    position = 0;
    running = 0.0;
    continuous = false;
    EXPECT_TRUE(Segment_StimGen(seq, chan, g, 1, 2, t.data(), capacity, 0.0, running, position,
                                continuous, false));
    return t;
  }

  Stimulation* seq = nullptr;
  StimChannel* chan = nullptr;
  int32_t position = 0;
  double running = 0.0;
  bool continuous = false;
};

TEST_F(StimGenSegmentTest, RampStartsAfterThePreviousValueAndEndsOnItsOwn) {
  // Class 1 ramps over 4 points from the running 0 to 1.0: point i holds (i+1)/4, so the first
  // point is already past the previous value and the last is exactly the level.
  const auto t = Write(Seg(chan, 1.0, 4e-3, 1), 6);
  EXPECT_EQ(t, (std::vector<float>{0.25f, 0.5f, 0.75f, 1.0f, kStale, kStale}));
  EXPECT_EQ(position, 4);
  EXPECT_EQ(running, 1.0);
}

TEST_F(StimGenSegmentTest, SineRepeatsItsFirstCycle) {
  chan->SineCycle = 10e-3;
  chan->SineAmplitude = 0.5;
  // The 10 ms cycle is 10 points; the first cycle is level plus amplitude times sin(2πi/10), and
  // the 25 points repeat it, ending on half a cycle.
  const auto t = Write(Seg(chan, 0.2, 25e-3, 3), 25);
  for (int32_t i = 0; i < 10; ++i)
    EXPECT_FLOAT_EQ(t[i], static_cast<float>(0.2 + 0.5 * std::sin(i * 6.283185307179585 / 10)));
  for (int32_t i = 10; i < 25; ++i) EXPECT_EQ(t[i], t[i % 10]) << i;
  EXPECT_EQ(position, 25);
}

TEST_F(StimGenSegmentTest, StaircaseSquareRisesCycleByCycle) {
  chan->SquareCycle = 10e-3;
  chan->SquareDurFactor = 0.3;
  chan->SquarePosAmplitude = 0.02;
  chan->SquareNegAmplitude = -0.02;
  chan->SquareStepIncrement = 0.005;
  // SquareDurFactor 0.3 makes each 10-point cycle 3 points high and 7 low, and each cycle adds the
  // increment to both: 0.1 + 0.02 = 0.12 then 0.125, 0.1 - 0.02 = 0.08 then 0.085.
  const auto t = Write(Seg(chan, 0.1, 30e-3, 4), 30);
  const double high[] = {0.12, 0.125, 0.13};
  const double low[] = {0.08, 0.085, 0.09};
  for (int32_t i = 0; i < 30; ++i) {
    const int32_t cycle = i / 10;
    EXPECT_NEAR(t[i], (i % 10) < 3 ? high[cycle] : low[cycle], 1e-6) << i;
  }
}

TEST_F(StimGenSegmentTest, SquareLongerThanTheSegmentIsOneTruncatedCycle) {
  chan->SquareCycle = 10e-3;
  chan->SquareDurFactor = 0.5;
  chan->SquarePosAmplitude = 1.0;
  chan->SquareNegAmplitude = -1.0;
  // A 10-point cycle in a 4-point segment.
  const auto t = Write(Seg(chan, 0.0, 4e-3, 4), 4);
  // m is cut to the 4 points, its high part is 2 of them.
  EXPECT_EQ(t, (std::vector<float>{1.0f, 1.0f, -1.0f, -1.0f}));
}

// A wave without a cycle, or whose high part is longer than the segment,
// holds the segment's level instead of leaving what the buffer held.
TEST_F(StimGenSegmentTest, WaveWithoutACycleHoldsTheLevel) {
  chan->SineAmplitude = 0.5;
  chan->SineCycle = 0.0;
  EXPECT_EQ(Write(Seg(chan, 0.3, 3e-3, 3), 3), std::vector<float>(3, 0.3f));
  chan->SquareCycle = 0.0;
  EXPECT_EQ(Write(Seg(chan, 0.4, 3e-3, 4), 3), std::vector<float>(3, 0.4f));
  chan->SquareCycle = 10e-3;
  chan->SquareDurFactor = 2.0;
  // A DurFactor of 2.0 asks for 20 high points in a 10-point segment.
  EXPECT_EQ(Write(Seg(chan, 0.5, 10e-3, 4), 10), std::vector<float>(10, 0.5f));
}

TEST_F(StimGenSegmentTest, ChirpWithoutTheGeneratorKeepsTheLevelAndSaysSo) {
  chan->ChirpAmplitude = 0.1;
  // A nonzero ChirpAmplitude on class 5 with MakeChirpTemplate_StimGen at its default holds the
  // level and writes one Notebook line.
  const auto t = Write(Seg(chan, 0.2, 5e-3, 5), 5);
  EXPECT_EQ(t, std::vector<float>(5, 0.2f));
  EXPECT_EQ(Notebook(), std::vector<std::string>{"Chirp: creating FFT template failed."});
}

TEST_F(StimGenSegmentTest, ChirpPreChirpStaysInsideTheTemplate) {
  chan->ChirpAmplitude = 2.0;
  // The hook receives in pre the room before position and writes from -pre; afterwards it reports
  // 5, more than that room.
  MakeChirpTemplate_StimGen = [](Stimulation*, StimChannel*, StimSegment*, int32_t, double,
                                 int32_t points, float* destination, int32_t& pre) {
    // A generator that asks for more pre points than there are.
    const int32_t asked = 5;
    // Clamp to the room the caller offered, here 2.
    pre = asked < pre ? asked : pre;
    for (int32_t i = -pre; i < points; ++i) destination[i] = 1.0f;
    pre = asked;
    return true;
  };
  std::vector<float> t(6, kStale);
  position = 2;
  running = 0.0;
  ASSERT_TRUE(Segment_StimGen(seq, chan, Seg(chan, 0.5, 3e-3, 5), 1, 4, t.data(), 6, 0.0,
                              running, position, continuous, false));
  // The two pre points and three segment points all take level plus amplitude times the
  // generator's value, 0.5 + 2.0 × 1.0 = 2.5; index 5 lies past the segment and stays stale.
  EXPECT_EQ(t, (std::vector<float>{2.5f, 2.5f, 2.5f, 2.5f, 2.5f, kStale}));
}

TEST_F(StimGenSegmentTest, SegmentsThatWriteNothing) {
  // Continuous: the flag, nothing written, the position stays.
  auto t = Write(Seg(chan, 0.7, 3e-3, 2), 3);
  EXPECT_TRUE(continuous);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(t, std::vector<float>(3, kStale));
  EXPECT_EQ(running, 0.7);
  // Outside the template of sweep 2 (a "first sweep" segment): the value
  // still becomes the running one.
  t = Write(Seg(chan, 0.9, 3e-3, 0, 2), 3, 2);
  EXPECT_EQ(position, 0);
  EXPECT_EQ(running, 0.9);
  EXPECT_EQ(t, std::vector<float>(3, kStale));
  // No points.
  t = Write(Seg(chan, 0.9, 0.2e-3, 0), 3);
  EXPECT_EQ(position, 0);
}

TEST_F(StimGenSegmentTest, IllegalClassFailsWithItsLine) {
  bool ok = true;
  // Class 6 on an analog channel and class 9 on a digital bit each fail with the same Notebook
  // line.
  Write(Seg(chan, 0.1, 2e-3, 6), 2, 1, 0.0, &ok);
  EXPECT_FALSE(ok);
  chan->DacMode = 3;
  std::vector<uint16_t> w(2, 0);
  EXPECT_FALSE(Segment_StimGen(seq, chan, Seg(chan, 1.0, 2e-3, 9), 1, 2, w.data(), 2, 0.0,
                               running, position, continuous, false));
  EXPECT_EQ(Notebook(), std::vector<std::string>(2, "StimGen.Segment: illegal segment class."));
}

TEST_F(StimGenSegmentTest, NeverWritesPastTheTemplate) {
  // An 8-point ramp into a 5-element template stops at index 4, which holds the ramp's fifth
  // point, 0.3 × 5/8.
  const auto t = Write(Seg(chan, 0.3, 8e-3, 1), 5);
  EXPECT_EQ(t.size(), 5u);
  EXPECT_FLOAT_EQ(t[4], static_cast<float>(0.3 * 5 / 8));
  EXPECT_EQ(position, 8);  // the timing of later segments stays right
  std::vector<float> guarded(8, kStale);
  position = 6;
  // Capacity 7 in an 8-element buffer: from position 6 only index 6 is written.
  ASSERT_TRUE(Segment_StimGen(seq, chan, Seg(chan, 0.2, 4e-3, 0), 1, 4, guarded.data(), 7, 0.0,
                              running, position, continuous, false));
  EXPECT_EQ(guarded[6], 0.2f);
  EXPECT_EQ(guarded[7], kStale);
}

TEST_F(StimGenSegmentTest, DigitalBitAndWord) {
  chan->DacMode = 3;
  chan->DigitalBit = 3;
  // Bit 3 is 0x0008: level -1 clears it, level 0 leaves the word as it was and level 1 sets it.
  EXPECT_EQ(WriteWords(Seg(chan, -1.0, 2e-3, 0), 2, 0xFFFF), (std::vector<uint16_t>{0xFFF7, 0xFFF7}));
  EXPECT_EQ(WriteWords(Seg(chan, 0.0, 2e-3, 1), 2, 0x0101), (std::vector<uint16_t>{0x0101, 0x0101}));
  EXPECT_EQ(WriteWords(Seg(chan, 1.0, 2e-3, 3), 2, 0x0000), (std::vector<uint16_t>{0x0008, 0x0008}));
  // A bit outside the mask of the stimulus lines is left alone.
  State_StimBase.MaxDigOutBit = 2;
  EXPECT_EQ(WriteWords(Seg(chan, 1.0, 1e-3, 0), 1, 0x0000), (std::vector<uint16_t>{0x0000}));
  // A word takes its value in the mask's bits only.
  State_StimBase.MaxDigOutBit = 3;
  chan->DacMode = 2;
  // MaxDigOutBit 3 makes the mask the low four bits: 5.4 puts 5 there, so 0xABC8 becomes 0xABC5
  // and the upper bits stay.
  EXPECT_EQ(WriteWords(Seg(chan, 5.4, 2e-3, 0), 2, 0xABC8), (std::vector<uint16_t>{0xABC5, 0xABC5}));
  std::vector<uint16_t> end(2, 0xFF00);
  // In word mode the end value 2.0 sets the masked bits to 2; in bit mode the same call leaves the
  // words at 0xFF02 although bit 3 is clear there.
  MakeDigitalEnd_StimGen(chan, 2.0, end.data(), 2);
  EXPECT_EQ(end, (std::vector<uint16_t>{0xFF02, 0xFF02}));
  chan->DacMode = 3;
  MakeDigitalEnd_StimGen(chan, 1.0, end.data(), 2);
  EXPECT_EQ(end, (std::vector<uint16_t>{0xFF02, 0xFF02}));
}

TEST_F(StimGenSegmentTest, HoldingOutputAndFileTemplates) {
  chan->StimFlags = OutputHolding_StimGen;
  // With OutputHolding_StimGen the level 0.9 is ignored: the points and the running value take the
  // holding.
  auto t = Write(Seg(chan, 0.9, 2e-3, 1), 2, 1, -0.07);
  EXPECT_EQ(t, std::vector<float>(2, -0.07f));
  EXPECT_EQ(running, -0.07);
  // A relative file template gets the holding added to its loaded values.
  chan->StimFlags = FromFile_StimGen | Relative_StimGen;
  std::vector<float> loaded{0.1f, 0.2f, 0.3f};
  position = 0;
  // The three values already in the buffer stand for a loaded file; the holding 1.0 is added to
  // each.
  ASSERT_TRUE(Segment_StimGen(seq, chan, Seg(chan, 0.9, 3e-3, 0), 1, 4, loaded.data(), 3, 1.0,
                              running, position, continuous, false));
  EXPECT_EQ(loaded, (std::vector<float>{1.1f, 1.2f, 1.3f}));
  EXPECT_EQ(position, 3);
}

TEST_F(StimGenSegmentTest, ScaledConstantSegmentTakesTheChannelsScaling) {
  chan->StimFlags = DacScaling_StimGen;
  chan->DacChannel = 2;
  Settings_Setup.DacTheo[2].Mode = 0;
  Settings_Setup.DacTheo[2].Scale = 3.0;
  // Mode 0 multiplies by Scale: 0.5 × 3.0 = 1.5.
  EXPECT_EQ(Write(Seg(chan, 0.5, 2e-3, 0), 2), std::vector<float>(2, 1.5f));
  chan->StimFlags = Wavelength_StimGen | DacScaling_StimGen;
  WavelengthToVolts_StimGen = [](double w) { return w / 100.0; };
  // The expected 3.4 is the hook's 340/100 with the 3.0 scale of DA 2 not applied.
  EXPECT_EQ(Write(Seg(chan, 340.0, 1e-3, 0), 1), std::vector<float>(1, 3.4f));
}

class ScaledDacValueTest : public AcqFixture {};

TEST_F(ScaledDacValueTest, LookupTableTakesTheFirstThresholdBelow) {
  LookupTable& table = IO_Digitizer.DacTable[1];
  // Entries are {threshold, output} with falling thresholds; mode 1 selects the table for DA 1,
  // and an unloaded table gives 0.
  const LookupEntry pairs[] = {{5, 50}, {2, 20}, {0, 0}, {-10, -100}};
  std::memcpy(table.Entries, pairs, sizeof pairs);
  table.LastIndex = 2;
  Settings_Setup.DacTheo[1].Mode = 1;
  EXPECT_EQ(ScaledDacValue_StimGen(3.0, 1, true), 0.0);  // not loaded
  table.Loaded = true;
  // The result is the output of the first entry whose threshold is strictly below the input: 3
  // gives 20 from {2, 20}, 2 gives 0 because 2 is not below 2, 0 gives -100, and -20, below every
  // threshold, also takes -100.
  const double cases[][2] = {{3, 20}, {-20, -100}, {6, 50}, {2, 0}, {0, -100}};
  for (const auto& c : cases) EXPECT_EQ(ScaledDacValue_StimGen(c[0], 1, true), c[1]) << c[0];
}

TEST_F(ScaledDacValueTest, EquationFactorAndUnscaled) {
  Assign_Strings(Settings_Setup.DacTheo[0].LookupTable, "AMPL*2");
  Settings_Setup.DacTheo[0].Mode = 2;
  // Mode 2 evaluates the text in LookupTable with AMPL as the value: 0.35 × 2 = 0.7.
  EXPECT_EQ(ScaledDacValue_StimGen(0.35, 0, true), 0.7);
  Settings_Setup.DacTheo[0].Mode = 7;
  Settings_Setup.DacTheo[0].Scale = -4.0;
  // Mode 7 multiplies by Scale; a false flag, DA 8 and DA -1 each return the value unchanged.
  EXPECT_EQ(ScaledDacValue_StimGen(0.5, 0, true), -2.0);
  EXPECT_EQ(ScaledDacValue_StimGen(0.5, 0, false), 0.5);
  EXPECT_EQ(ScaledDacValue_StimGen(0.5, 8, true), 0.5);
  EXPECT_EQ(ScaledDacValue_StimGen(0.5, -1, true), 0.5);
  EXPECT_TRUE(Notebook().empty());
}

TEST_F(ScaledDacValueTest, EquationThatDoesNotParseGivesZeroAndOneLinePerSegment) {
  Assign_Strings(Settings_Setup.DacTheo[0].LookupTable, "AMPL*(2");
  Settings_Setup.DacTheo[0].Mode = 2;
  // The unbalanced parenthesis yields 0 and one Notebook line naming the position of the error.
  EXPECT_EQ(ScaledDacValue_StimGen(1.0, 0, true), 0.0);
  const auto lines = Notebook();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find(" at position "), std::string::npos) << lines[0];
  // A ramp of 50 points converts every point but reports once.
  Stimulation* s = Seq(1, 1e-3);
  StimChannel* c = Chan(s);
  c->StimFlags = DacScaling_StimGen;
  std::vector<float> t(50, kStale);
  int32_t position = 0;
  double running = 0.0;
  bool continuous = false;
  // Each of the 50 ramp points goes through the failing equation, yet the segment writes one line.
  ASSERT_TRUE(Segment_StimGen(s, c, Seg(c, 1.0, 50e-3, 1), 1, 4, t.data(), 50, 0.0, running,
                              position, continuous, false));
  EXPECT_EQ(t, std::vector<float>(50, 0.0f));
  EXPECT_EQ(Notebook().size(), 1u);
}

}  // namespace
