/*
 * Checks how stimulation sequences decode into per-sweep values: incremented values under each
 * increment mode, which segments are stored or belong to a sweep's template, parameter-sourced
 * fields written back into the segment, sweep lists read from a channel's build instruction,
 * holdings carried between sweeps, durations taken from scan rates, and the voltage, scan-rate and
 * leak ranges of a channel. Each test builds its sequence, channel and segments with the fixture's
 * Seq, Chan and Seg helpers and its parameter pool. It then calls the decode functions with sweep
 * numbers counted from 1. Table rows stream their name or sweep, so a failing row can be
 * identified.
 */
#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "tests/datafile/StimDecodeFixture.h"

namespace {

// Adds no members; the tests rely on the fixture's Seq, Chan and Seg helpers, its pool and the
// PoolRoot_StimHooks hook.
class StimDecodeValueTest : public StimDecodeFixture {};

// The plain rows fit v*f^k + i*k for step k, so "factor 2" at sweep 3 (k=2) is 10*4 + 2*1 = 42.
// The log rows fit v plus i*f^(|k|-1) carrying k's sign, so "log toggle" at sweep 3 (k=-1) is 10 -
// 1 = 9, and "log factor 0" gives 5 at sweep 2 only if f^0 counts as 1. The second negative-factor
// row does not fit the plain rule and is fixed only by its values.
TEST_F(StimDecodeValueTest, IncrementRules) {
  struct Case {
    const char* name;
    // mode is the increment-mode number; the rows use 0 to 4 and 10 as plain orders, 5 and 11 as
    // log ones, and 42 as an unknown value.
    int32_t sweeps, mode;
    double v, i, f;
    std::vector<double> expected;  // sweeps 1, 2, ...
  } cases[] = {
      {"increase", 6, 0, 0, 1, 1, {0, 1, 2, 3, 4, 5}},
      {"decrease", 6, 1, 0, 1, 1, {5, 4, 3, 2, 1, 0}},
      {"interleave +", 6, 2, 0, 1, 1, {0, 2, 1, 4, 3, 5}},
      {"interleave -", 6, 3, 0, 1, 1, {5, 3, 4, 1, 2, 0}},
      {"alternate", 6, 4, 0, 1, 1, {0, 5, 1, 4, 2, 3}},
      {"toggle", 6, 10, 0, 1, 1, {0, 1, -1, 2, -2, 3}},
      {"unknown mode as increase", 6, 42, 0, 1, 1, {0, 1, 2}},
      {"factor 2", 4, 0, 10, 1, 2, {10, 21, 42, 83}},
      {"log increase", 4, 5, 10, 1, 2, {10, 11, 12, 14}},
      {"log toggle", 5, 11, 10, 1, 2, {10, 11, 9, 12, 8}},
      {"negative factor, no increment", 4, 0, 5, 0, -1, {5, -5, 5, -5}},
      {"negative factor alternates two sweeps", 4, 0, 5, 2, -1, {5, 3, 5, 3}},
      {"factor 0", 3, 0, 4, 0, 0, {4, 0, 0}},
      {"log factor 0", 3, 5, 4, 1, 0, {4, 5, 4}},
  };
  for (const auto& c : cases) {
    // The sweep count fixes the reversed orders: with 6 sweeps "decrease" starts at step 5, and
    // "alternate" pairs step 0 with step 5.
    Stimulation* s = Seq(c.sweeps);
    // Only the listed sweeps are checked, so the unknown-mode row tests three of its six sweeps.
    for (size_t n = 1; n <= c.expected.size(); ++n) {
      EXPECT_DOUBLE_EQ(IncrementedValue_StimDecode(static_cast<int32_t>(n), s, c.v, c.i, c.f,
                                                   c.mode),
                       c.expected[n - 1])
          << c.name << " sweep " << n;
    }
  }
  // Without a sequence the result is 0 whatever the start value.
  EXPECT_EQ(IncrementedValue_StimDecode(3, nullptr, 10, 1, 2, 0), 0.0);
}

// Only kind 1 is stored; kind 0 belongs to every sweep's template, kind 2 only to sweep 1 and kind
// 3 only to the last sweep, here sweep 3.
TEST_F(StimDecodeValueTest, TemplateMembershipAndStoring) {
  Stimulation* s = Seq(3);
  StimChannel* c = Chan(s);
  struct Case {
    uint8_t kind;
    bool stored, in1, in2, in3;
  } cases[] = {{0, false, true, true, true},
               {1, true, true, true, true},
               {2, false, true, false, false},
               {3, false, false, false, true}};
  for (const auto& k : cases) {
    // Each row adds one more segment to the same channel, and only that new segment is checked;
    // the fifth argument of Seg sets the kind under test.
    StimSegment* g = Seg(c, 0, 1, 0, k.kind);
    EXPECT_EQ(SegmentStored_StimDecode(g), k.stored) << int(k.kind);
    EXPECT_EQ(SegmentInTemplate_StimDecode(1, s, g), k.in1) << int(k.kind);
    EXPECT_EQ(SegmentInTemplate_StimDecode(2, s, g), k.in2) << int(k.kind);
    EXPECT_EQ(SegmentInTemplate_StimDecode(3, s, g), k.in3) << int(k.kind);
  }
  // A null segment is neither stored nor in any template.
  EXPECT_FALSE(SegmentStored_StimDecode(nullptr));
  EXPECT_FALSE(SegmentInTemplate_StimDecode(1, s, nullptr));
}

// The rows show the numbering: source n reads ParamValues[block][n-2] for n from 2 to 11, so
// source 4 is p3 and 11 is p10. Sources 0 and 1, those past 11, negative ones and block 8 all
// leave the field's own 0.5.
TEST_F(StimDecodeValueTest, ParameterSourcesWriteBack) {
  pool.ParamValues[0][2] = -0.02;
  pool.ParamValues[0][9] = 7.0;
  pool.ParamValues[1][0] = 3.0;
  struct Case {
    const char* name;
    bool duration;
    int32_t source, block;
    double expected;
  } cases[] = {
      {"voltage from p3", false, 4, 0, -0.02},
      {"voltage from p10", false, 11, 0, 7.0},
      {"block 1", false, 2, 1, 3.0},
      {"duration never negative", true, 4, 0, 0.0},
      {"stored value", false, 0, 0, 0.5},
      {"holding source keeps the field", false, 1, 0, 0.5},
      {"source 12 beyond the parameters", false, 12, 0, 0.5},
      {"source 1000", true, 1000, 0, 0.5},
      {"negative source", false, -3, 0, 0.5},
      {"block out of range", false, 2, 8, 0.5},
  };
  for (const auto& c : cases) {
    // The field is passed by reference; each row checks both the return and the field, so a kept
    // value must also leave the field at 0.5.
    double field = 0.5;
    const double r = c.duration ? DurationParameter_StimDecode(field, c.source)
                                : VoltageParameter_StimDecode(field, c.source, c.block);
    EXPECT_EQ(r, c.expected) << c.name;
    EXPECT_EQ(field, c.expected) << c.name;
  }
  // The segment itself carries the resolved value afterwards.
  Stimulation* s = Seq(1);
  StimChannel* ch = Chan(s);
  StimSegment* g = Seg(ch, 0.3, 0.2);
  // Source 4 points both fields at p3 = -0.02: the voltage takes it, and the duration clamps it to
  // 0.
  g->VoltageSource = 4;
  g->DurationSource = 4;
  EXPECT_DOUBLE_EQ(SegmentVoltage_StimDecode(1, s, ch, g, 0), -0.02);
  EXPECT_DOUBLE_EQ(g->Voltage, -0.02);
  EXPECT_EQ(SegmentDuration_StimDecode(1, s, ch, g), 0.0);
  EXPECT_EQ(g->Duration, 0.0);
  // Without a pool the stored values stand.
  PoolRoot_StimHooks = [] { return static_cast<StimRoot*>(nullptr); };
  // Restores the voltage the earlier call overwrote with -0.02, so 0.3 can only come from the
  // field itself.
  g->Voltage = 0.3;
  EXPECT_DOUBLE_EQ(SegmentVoltage_StimDecode(1, s, ch, g, 0), 0.3);
}

// Only g at 0.2 is checked; in a sweep the instruction leaves out, g's voltage reads as the first
// segment's 0.1, so the sweeps returning 0.2 are the decoded list. Text without STIMSWP activates
// all eight sweeps. The keyword matches in any case and after other text, while an unclosed list,
// a bad number or an overflowing one activates none.
TEST_F(StimDecodeValueTest, SweepListsOfTheBuildInstruction) {
  struct Case {
    const char* instruction;
    std::vector<int32_t> active;  // of sweeps 1..8
  } cases[] = {
      {"", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"I-mon", {1, 2, 3, 4, 5, 6, 7, 8}},
      {"STIMSWP(1,3,5-7)", {1, 3, 5, 6, 7}},
      {"x;stimSwp( 2-4 ) rest", {2, 3, 4}},
      {"STIMSWP(2 - 4)", {2}},  // a blank ends the item; "- 4" reads as -4
      {"STIMSWP(8)", {8}},
      {"STIMSWP(1,3", {}},
      {"STIMSWP(1x)", {}},
      {"STIMSWP(2-x)", {}},
      {"STIMSWP(99999999999)", {}},
      {"STIMSWP(a;2)", {2}},
      {"STIMSWP()", {}},
  };
  for (const auto& c : cases) {
    Stimulation* s = Seq(8);
    StimChannel* ch = Chan(s);
    // snprintf truncates to the fixed array and always ends it with a NUL.
    std::snprintf(ch->BuildInstruction, sizeof ch->BuildInstruction, "%s", c.instruction);
    Seg(ch, 0.1, 0.01);
    StimSegment* g = Seg(ch, 0.2, 0.01);
    std::vector<int32_t> active;
    for (int32_t n = 1; n <= 8; ++n) {
      const double v = SegmentVoltage_StimDecode(n, s, ch, g, 0);
      // An exact compare is enough here, since an active sweep returns the segment's 0.2 as
      // stored.
      if (v == 0.2) {
        active.push_back(n);
      } else {
        EXPECT_DOUBLE_EQ(v, 0.1) << c.instruction;  // the first segment's value
      }
    }
    EXPECT_EQ(active, c.active) << c.instruction;
  }
  // Fully used instruction text without a terminating NUL.
  Stimulation* s = Seq(2);
  StimChannel* ch = Chan(s);
  // The digits fill the array to its end with no NUL and no ')', so the instruction ends only at
  // the array's size and, as with an unclosed list, no sweep is active.
  std::memset(ch->BuildInstruction, '1', sizeof ch->BuildInstruction);
  std::memcpy(ch->BuildInstruction, "STIMSWP(", 8);
  StimSegment* g = Seg(ch, 0.2, 0.01);
  EXPECT_DOUBLE_EQ(SegmentVoltage_StimDecode(1, s, ch, g, 0), 0.2);  // inactive: first = g
}

TEST_F(StimDecodeValueTest, RelativeChannelsAndHoldings) {
  Stimulation* s = Seq(3);
  StimChannel* rel = Chan(s, -0.07);
  rel->StimFlags = 2;
  StimSegment* g = Seg(rel, 0.01, 0.1);
  EXPECT_NEAR(SegmentVoltage_StimDecode(1, s, rel, g, -0.07), -0.06, 1e-15);
  // -0.12 is the absolute level -0.06 doubled by the factor at sweep 2; doubling only the 0.01
  // step would give -0.05.
  g->DeltaVFactor = 2;
  EXPECT_NEAR(SegmentVoltage_StimDecode(2, s, rel, g, -0.07), -0.12, 1e-15);

  // A holding-sourced segment outputs the holding of its sweep.
  StimSegment* hold = Seg(rel, 5.0, 0.1);
  hold->VoltageSource = 1;
  EXPECT_DOUBLE_EQ(SegmentVoltage_StimDecode(2, s, rel, hold, -0.07), -0.07);

  // The last segment's value carries over to the next sweep.
  Stimulation* s2 = Seq(4);
  StimChannel* c = Chan(s2, -0.08);
  // HoldLastSeg starts sweep 1 at the channel holding and every later sweep at the last segment's
  // 0.05.
  c->HoldLastSeg = true;
  Seg(c, 0.2, 0.1);
  StimSegment* last = Seg(c, 0.05, 0.1);
  for (int32_t n = 1; n <= 4; ++n) {
    EXPECT_DOUBLE_EQ(ChannelHolding_StimDecode(n, s2, c, -0.08), n == 1 ? -0.08 : 0.05) << n;
  }
  EXPECT_DOUBLE_EQ(ChannelHolding_StimDecode(3, s2, nullptr, -0.08), 0.05);  // first channel
  // A very large sweep number still returns the carried value.
  EXPECT_DOUBLE_EQ(ChannelHolding_StimDecode(2000000000, s2, c, -0.08), 0.05);
  // A relative channel with a step carries the sum.
  c->StimFlags = 2;
  last->DeltaVIncrement = 0.0;
  EXPECT_NEAR(ChannelHolding_StimDecode(3, s2, c, -0.08), -0.08 + 0.05 + 0.05, 1e-15);
  // Without keepLast the template voltage ignores the carried holding.
  EXPECT_NEAR(SegmentTemplateVoltage_StimDecode(3, s2, c, last, -0.08, false), -0.03, 1e-15);
  EXPECT_NEAR(SegmentTemplateVoltage_StimDecode(3, s2, c, last, -0.08, true), 0.07, 1e-15);
  // The keepLast-false call leaves the channel's HoldLastSeg as it was.
  EXPECT_TRUE(c->HoldLastSeg);

  // A missing sequence, channel or segment gives 0.
  EXPECT_EQ(SegmentVoltage_StimDecode(1, nullptr, c, last, 1), 0.0);
  EXPECT_EQ(SegmentVoltage_StimDecode(1, s2, nullptr, last, 1), 0.0);
  EXPECT_EQ(SegmentVoltage_StimDecode(1, s2, c, nullptr, 1), 0.0);
  EXPECT_EQ(ChannelHolding_StimDecode(1, nullptr, c, 1), 0.0);
}

// Without scan rates, step at sweep 2 is 0.01*2 + 0.001 = 0.021. With UseScanRates, each ramp
// takes |ΔV|/|rate| from the level before it: 0.5/0.1 = 5 s from holding 0, and 0.3/0.1 = 3 s from
// step's 0.2. In that mode step loses its factor and gives 0.01 + 0.001.
TEST_F(StimDecodeValueTest, DurationsAndScanRates) {
  Stimulation* s = Seq(3);
  StimChannel* c = Chan(s, 0.0);
  StimSegment* ramp = Seg(c, 0.5, 1.0, 1);
  ramp->ScanRate = 0.1;
  StimSegment* step = Seg(c, 0.2, 0.01);
  step->DeltaTFactor = 2;
  step->DeltaTIncrement = 0.001;
  StimSegment* down = Seg(c, -0.1, 1.0, 1);
  down->ScanRate = 0.1;
  EXPECT_NEAR(SegmentDuration_StimDecode(2, s, c, step), 0.021, 1e-15);
  EXPECT_DOUBLE_EQ(SegmentDuration_StimDecode(1, s, c, ramp), 1.0);
  s->UseScanRates = true;
  EXPECT_NEAR(SegmentDuration_StimDecode(1, s, c, ramp), 5.0, 1e-12);
  EXPECT_NEAR(SegmentDuration_StimDecode(2, s, c, step), 0.011, 1e-15);  // factor not used
  EXPECT_NEAR(SegmentDuration_StimDecode(1, s, c, down), 3.0, 1e-12);   // 0.2 -> -0.1
  // A signed rate gives the same duration either way round.
  for (double rate : {-0.1, 0.1}) {
    ramp->ScanRate = rate;
    down->ScanRate = -rate;
    EXPECT_NEAR(SegmentDuration_StimDecode(1, s, c, ramp), 5.0, 1e-12) << rate;
    EXPECT_NEAR(SegmentDuration_StimDecode(1, s, c, down), 3.0, 1e-12) << rate;
  }
  // A zero rate, a null sequence and a null segment each give 0.
  ramp->ScanRate = 0.0;
  EXPECT_EQ(SegmentDuration_StimDecode(1, s, c, ramp), 0.0);
  EXPECT_EQ(SegmentDuration_StimDecode(1, nullptr, c, ramp), 0.0);
  EXPECT_EQ(SegmentDuration_StimDecode(1, s, c, nullptr), 0.0);
}

// The sign of the sweep's step decides. With 4 sweeps, "decrease" puts sweep 1 at step 3, toggle
// puts sweep 3 at step -1, and factor -1 makes step 1 negative; a null segment gives 0.
TEST_F(StimDecodeValueTest, SignOfTheIncrement) {
  Stimulation* s = Seq(4);
  StimChannel* c = Chan(s);
  StimSegment* g = Seg(c, 0, 1);
  EXPECT_EQ(SegmentBaseSign_StimDecode(2, s, g), 1);
  g->VoltageIncMode = 1;  // decrease: steps count down to 0
  EXPECT_EQ(SegmentBaseSign_StimDecode(1, s, g), 1);
  g->VoltageIncMode = 10;
  EXPECT_EQ(SegmentBaseSign_StimDecode(3, s, g), -1);
  g->VoltageIncMode = 0;
  g->DeltaVFactor = -1;
  EXPECT_EQ(SegmentBaseSign_StimDecode(2, s, g), -1);
  EXPECT_EQ(SegmentBaseSign_StimDecode(2, s, nullptr), 0);
}

// Over 5 sweeps a climbs to 0.05 + 4*0.02 = 0.13 and the second segment sits at -0.3, so the range
// is -0.3 to 0.13 with the holding -0.1 inside.
TEST_F(StimDecodeValueTest, VoltageScanRateAndLeakRanges) {
  Stimulation* s = Seq(5);
  StimChannel* c = Chan(s, -0.1);
  StimSegment* a = Seg(c, 0.05, 0.01);
  a->DeltaVIncrement = 0.02;  // 0.05 .. 0.13 over 5 sweeps
  Seg(c, -0.3, 0.01);
  double lo = 99, hi = 99;
  GetVoltRange_StimDecode(s, c, -0.1, lo, hi);
  EXPECT_DOUBLE_EQ(lo, -0.3);
  EXPECT_NEAR(hi, 0.13, 1e-15);

  // A square wave adds its amplitudes and staircase; a sine its amplitude.
  StimSegment* sq = Seg(c, 0.0, 0.1, 4);
  (void)sq;
  // A duration of 0.1 over a 0.01 cycle is 10 cycles. The wave reaches 0.02 + 10*0.001 = 0.03
  // above 0 V and -0.03 below, both inside the range, so nothing changes yet.
  c->SquareCycleMode = 0;
  c->SquareCycle = 0.01;  // 10 cycles
  c->SquarePosAmplitude = 0.02;
  c->SquareNegAmplitude = -0.03;
  c->SquareDurFactor = 0.5;
  c->SquareStepIncrement = 0.001;
  GetVoltRange_StimDecode(s, c, -0.1, lo, hi);
  EXPECT_DOUBLE_EQ(lo, -0.3);
  EXPECT_NEAR(hi, 0.13, 1e-15);
  c->SquarePosAmplitude = 0.5;
  GetVoltRange_StimDecode(s, c, -0.1, lo, hi);
  EXPECT_NEAR(hi, 0.5 + 0.01, 1e-12);  // up = pos + 10 steps, around 0 V
  Seg(c, 0.0, 0.1, 3);
  // The expected values widen the whole range by the sine amplitude at both ends, 0.51 + 0.25 and
  // -0.3 - 0.25, not just around the sine segment's 0 V.
  c->SineAmplitude = 0.25;
  GetVoltRange_StimDecode(s, c, -0.1, lo, hi);
  EXPECT_NEAR(hi, 0.51 + 0.25, 1e-12);
  EXPECT_NEAR(lo, -0.3 - 0.25, 1e-12);
  lo = hi = 99;
  // Without a sequence, lo and hi keep what they held.
  GetVoltRange_StimDecode(nullptr, c, 0, lo, hi);
  EXPECT_EQ(lo, 99);

  // Scan rates: a ramp from the holding 0 to 0.5 in 1 s, then back in 2 s.
  Stimulation* r = Seq(1);
  StimChannel* rc = Chan(r, 0.0);
  Seg(rc, 0.5, 1.0, 1);
  Seg(rc, 0.0, 2.0, 1);
  GetScanrateRange_StimDecode(r, rc, 0.0, lo, hi);
  // Rates are signed ΔV/Δt: 0.5/1 = 0.5 going up and -0.5/2 = -0.25 coming back.
  EXPECT_DOUBLE_EQ(lo, -0.25);
  EXPECT_DOUBLE_EQ(hi, 0.5);
  GetScanrateRange_StimDecode(s, c, -0.1, lo, hi);  // no ramps
  EXPECT_EQ(lo, 0.0);
  EXPECT_EQ(hi, 0.0);

  // Leaks: pulses scaled by LeakSize around the leak holding.
  Stimulation* l = Seq(1);
  l->NumberOfLeaks = 4;
  StimChannel* lc = Chan(l, -0.08);
  lc->LeakSize = -0.25;
  lc->LeakHold = -0.02;
  lc->LeakHoldMode = 1;  // relative to the holding
  Seg(lc, 0.0, 0.01);
  StimSegment* h = Seg(lc, 0.0, 0.01);
  h->VoltageSource = 1;
  // With LeakHoldMode 1 the leak holding is -0.08 - 0.02 = -0.1. The one pulse, 0.08 above the
  // holding, scaled by -0.25 is -0.02, so both ends are -0.12. The holding-sourced h adds nothing.
  GetLeakRange_StimDecode(l, lc, lo, hi);
  EXPECT_NEAR(hi, (0.0 - -0.08) * -0.25 - 0.1, 1e-15);  // "upper" of a negative size
  EXPECT_NEAR(lo, (0.0 - -0.08) * -0.25 - 0.1, 1e-15);
  // LeakAlternate adds the mirrored pulse, giving ±0.02 around -0.1.
  lc->LeakAlternate = true;
  GetLeakRange_StimDecode(l, lc, lo, hi);
  EXPECT_NEAR(hi, 0.02 - 0.1, 1e-15);
  EXPECT_NEAR(lo, -0.02 - 0.1, 1e-15);
  // Only holding-sourced segments: an empty range.
  Stimulation* e = Seq(1);
  StimChannel* ec = Chan(e, 0.0);
  ec->LeakSize = 0.25;
  Seg(ec, 0.3, 0.01)->VoltageSource = 1;
  GetLeakRange_StimDecode(e, ec, lo, hi);
  // lo above hi marks the empty range.
  EXPECT_GT(lo, hi);
}

}  // namespace
