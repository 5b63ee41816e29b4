/*
 * Checks the stimulus decoder's counts, lengths, delays, sources and amplitudes against values
 * worked out by hand, on small sequences built with the fixture's Seq, Chan and Seg helpers. Each
 * test builds its sequences fresh and then changes single fields between calls, which shows what
 * each result depends on. Hooks set inside a test, such as the lock-in detectors, stay in force
 * for the rest of that test until TearDown restores the defaults. The second group compares the
 * decoder's shortcuts for extreme values with a walk over every sweep, and times them at a sweep
 * count near a billion.
 */
#include <gtest/gtest.h>

#include "tests/Slowdown.h"

#include <algorithm>
#include <functional>
#include <string>
#include <utility>
#include <cmath>
#include <cstdio>
#include <random>
#include <limits>
#include <vector>

#include "datafile/VectorUt.h"
#include "tests/datafile/StimDecodeFixture.h"

namespace {

// Adds nothing to the fixture; it only names this group of counting tests.
class StimDecodeCountTest : public StimDecodeFixture {};

// One sweep at 1 ms: a 0.05 s unstored segment, then a 0.2 s stored one. With the data starting
// 0.01 s into segment 2, the delay is 0.05 + 0.01 = 0.06 s, of which 0.05 s is conditioning, and
// 0.06 / 1e-3 = 60 samples, which is also the largest delay because there is only one sweep.
TEST_F(StimDecodeCountTest, DataDelayAndSegmentPositions) {
  Stimulation* s = Seq(1, 1e-3);
  StimChannel* c = Chan(s);
  Seg(c, 0, 0.05, 0, 0);  // conditioning
  Seg(c, 0, 0.2);
  s->DataStartSegment = 2;
  s->DataStartTime = 0.01;
  double cond = -1;
  EXPECT_NEAR(DataDelay_StimDecode(1, s, cond), 0.06, 1e-15);
  EXPECT_NEAR(cond, 0.05, 1e-15);
  EXPECT_EQ(DelaySamples_StimDecode(1, s), 60);
  EXPECT_EQ(MaxDelaySamples_StimDecode(s), 60);

  // At a 10 µs interval, a 5 µs segment before the data start is half a sample; that delay is
  // expected to come out as 0, the same as for a null sequence.
  Stimulation* tiny = Seq(1, 10e-6);
  StimChannel* tc = Chan(tiny);
  Seg(tc, 0, 5e-6);
  Seg(tc, 0, 1e-3);
  tiny->DataStartSegment = 2;
  EXPECT_EQ(DataDelay_StimDecode(1, tiny, cond), 0.0);
  EXPECT_EQ(DataDelay_StimDecode(1, nullptr, cond), 0.0);

  // A conditioning first segment, DataStartSegment 0.
  Stimulation* q = Seq(1, 1e-3);
  StimChannel* qc = Chan(q);
  // Store kind 0 makes this 0.1 s segment acquired but not stored; DataStartSegment stays 0 here.
  Seg(qc, 0, 0.1, 0, 0);
  Seg(qc, 0, 0.2);
  int32_t before = -1, in = -1;
  // Segment 2 at 1 ms holds 0.2 / 1e-3 = 200 points, and no stored points come before it; the
  // unstored conditioning alone is 0.1 / 1e-3 = 100 points.
  EXPECT_EQ(SegmentPoints_StimDecode(1, q, qc, 1e-3, 2, before, in), 200);
  EXPECT_EQ(before, 0);
  EXPECT_EQ(MaxCondPoints_StimDecode(1, q), 100);
  SegmentSamples_StimDecode(1, q, qc, 2, before, in);
  EXPECT_EQ(before, 100);  // acquired, not stored: the conditioning counts
  EXPECT_EQ(in, 200);
  int32_t start = -1;
  double duration = -1;
  // The returned value is 0 for both segment 2 and the unstored segment 1; only the duration
  // out-parameter tells them apart.
  EXPECT_EQ(SegmentLength_StimDecode(1, q, qc, 1e-3, 2, start, duration), 0);
  EXPECT_NEAR(duration, 0.2, 1e-15);
  EXPECT_EQ(SegmentLength_StimDecode(1, q, qc, 1e-3, 1, start, duration), 0);
  EXPECT_EQ(duration, 0.0);  // not stored
  EXPECT_EQ(SegmentPoints_StimDecode(1, q, qc, 1e-3, 5, before, in), 0);  // missing segment

  // With a data delay inside the first stored segment, segment samples
  // before the delay are cut off.
  s->DataStartSegment = 2;
  s->DataStartTime = 0.05;  // delay 0.1 into a 0.2 s segment
  // The delay is now 0.05 + 0.05 = 0.1 s, or 100 samples; segment 1 has 0.05 s, or 50 samples, so
  // 50 - 100 is clamped to 0 rather than going negative.
  SegmentSamples_StimDecode(1, s, c, 1, before, in);
  EXPECT_EQ(before, 0);
  EXPECT_EQ(in, 0);  // 50 - 100: cut to nothing
  // Of segment 2's 0.2 s, the 0.05 s that lies before the delay falls away, leaving 0.15 s.
  EXPECT_EQ(SegmentLength_StimDecode(1, s, c, 1e-3, 2, start, duration), 0);
  EXPECT_NEAR(duration, 0.15, 1e-12);
}

// Five sweeps at 1 ms. Channel 1 has a first-sweep segment (store 2, 0.1 s), a segment growing
// 0.01 s per sweep (0.20 in sweep 1 up to 0.24 in sweep 5), a last-sweep segment (store 3, 0.05 s)
// and a 1.0 s continuous segment (class 2). Channel 2 keeps its own 0.01 s timing, and channel 3
// has a 5.0 s segment but is timed by channel 1.
TEST_F(StimDecodeCountTest, TemplateLengthsAndSampleCounts) {
  Stimulation* s = Seq(5, 1e-3);
  s->SweepInterval = 1.0;
  StimChannel* c = Chan(s);
  Seg(c, 0, 0.1, 0, 2);            // "First Sweep"
  StimSegment* v = Seg(c, 0, 0.2);
  v->DeltaTIncrement = 0.01;        // 0.2 .. 0.24
  Seg(c, 0, 0.05, 0, 3);           // "Last Sweep"
  Seg(c, 0, 1.0, 2);               // continuous
  StimChannel* own = Chan(s);
  own->OwnTime = true;
  Seg(own, 0, 0.01);
  StimChannel* follower = Chan(s);  // times of the first channel
  Seg(follower, 0, 5.0);

  // Template lengths leave out the continuous segment and count the first- and last-sweep segments
  // only in their own sweep: sweep 1 is 0.1 + 0.2, sweep 2 is 0.21, sweep 5 is 0.24 + 0.05.
  EXPECT_NEAR(SweepTemplateLength_StimDecode(1, s), 0.3, 1e-12);
  EXPECT_NEAR(SweepTemplateLength_StimDecode(2, s), 0.21, 1e-12);
  EXPECT_NEAR(SweepTemplateLength_StimDecode(5, s), 0.29, 1e-12);
  EXPECT_EQ(SweepTemplatePoints_StimDecode(2, s), 210);
  EXPECT_NEAR(MaxChannelTemplateLength_StimDecode(s, c), 0.3, 1e-12);
  // Sweeps 3 and 4 give 0.22 and 0.23, so the minimum is sweep 2's 0.21 and not sweep 1's 0.3.
  EXPECT_NEAR(MinChannelTemplateLength_StimDecode(s, c), 0.21, 1e-12);
  EXPECT_EQ(MinChannelTemplatePoints_StimDecode(s, own), 10);
  EXPECT_NEAR(MaxSweepTemplateLength_StimDecode(s), 0.3, 1e-12);
  EXPECT_EQ(MaxSweepTemplatePoints_StimDecode(s), 300);
  // Over all channels, the minimum comes from the own-time channel's 0.01 s, which is 10 points at
  // 1 ms.
  EXPECT_NEAR(MinSweepTemplateLength_StimDecode(s), 0.01, 1e-12);
  EXPECT_EQ(MinSweepTemplatePoints_StimDecode(s), 10);
  // The sample total of a sweep does include the continuous segment: 0.1 + 0.2 + 1.0 = 1.3 s, or
  // 1300 samples. Sweep 5 gives 0.24 + 0.05 + 1.0 = 1.29 s, so sweep 1's total is also the series
  // value.
  EXPECT_EQ(TotalSweepSamples_StimDecode(1, s), 1300);
  EXPECT_EQ(TotalSeriesSamples_StimDecode(s), 1300);
  EXPECT_NEAR(TotalSeriesDuration_StimDecode(s), 0.3 + 0.21 + 0.22 + 0.23 + 0.29 + 4.0, 1e-12);
  EXPECT_NEAR(MinSweepInterval_StimDecode(s), 1.3, 1e-12);
  // First- and last-sweep segments are conditioning in every sweep.
  EXPECT_EQ(MaxCondPoints_StimDecode(3, s), 150);
  // The growing segment enters at its sweep-5 length of 0.24 s, and the continuous segment is left
  // out.
  EXPECT_NEAR(PGF_CartoonLength_StimDecode(s), 0.1 + 0.24 + 0.05, 1e-12);

  // Stored lengths: the first channel's stored segment (and the
  // continuous one) at the compression of each channel.
  own->CompFactor = 10;
  // Stored points of sweep 1 count only the store-kind-1 segments: 0.2 + 1.0 = 1.2 s, or 1200
  // points at compression 1. The same times at channel 2's compression of 10 give 120.
  EXPECT_EQ(ChannelPoints_StimDecode(1, s, c, c), 1200);
  EXPECT_EQ(ChannelPoints_StimDecode(1, s, c, own), 120);
  // Sweep 5 is the largest: 0.24 + 1.0 = 1.24 s, or 1240 points.
  EXPECT_EQ(MaxChannelPoints_StimDecode(s, c, c), 1240);
  EXPECT_EQ(MaxSweepPoints_StimDecode(s), 1240);
  EXPECT_NEAR(SweepLength_StimDecode(1, s), 1.2, 1e-12);
  EXPECT_NEAR(MaxSweepLength_StimDecode(s), 1.24, 1e-12);
  // Channel 3's own 5.0 s segment does not count; it takes channel 1's stored 0.2 s segment, while
  // channel 2 keeps its 0.01 s.
  EXPECT_NEAR(ChannelWidth_StimDecode(1, s, follower), 0.2, 1e-12);
  EXPECT_NEAR(ChannelWidth_StimDecode(1, s, own), 0.01, 1e-12);
  // 0.24 s is the widest channel width over all sweeps, from sweep 5's growing segment.
  EXPECT_NEAR(PageWidth_StimDecode(s), 0.24, 1e-12);
  follower->LinkChannel = 9;  // the walk over channels stops here
  own->LinkChannel = 2;
  own->CompFactor = 1;
  // A link past the last channel, and channel 2 linked to itself, leave the maximum at 1240.
  EXPECT_EQ(MaxSweepPoints_StimDecode(s), 1240);

  // A one-sweep sequence takes its only sweep for the interval.
  Stimulation* one = Seq(1, 1e-3);
  Seg(Chan(one), 0, 0.5);
  EXPECT_NEAR(MinSweepInterval_StimDecode(one), 0.5, 1e-12);

  // Null sequences give 0 here rather than failing.
  EXPECT_EQ(TotalSweepSamples_StimDecode(1, nullptr), 0);
  EXPECT_EQ(MaxSweepPoints_StimDecode(nullptr), 0);
  EXPECT_EQ(PageWidth_StimDecode(nullptr), 0.0);
}

// A NaN sample interval yields 0 points, while a zero interval saturates at INT32_MAX instead of
// dividing by zero. A NaN that reaches the duration through the parameter pool yields 0 again.
TEST_F(StimDecodeCountTest, NaNAndZeroIntervalsGiveNoPoints) {
  Stimulation* s = Seq(2, std::numeric_limits<double>::quiet_NaN());
  StimChannel* c = Chan(s);
  Seg(c, 0, 0.1);
  EXPECT_EQ(SweepTemplatePoints_StimDecode(1, s), 0);
  s->SampleInterval = 0.0;
  EXPECT_EQ(SweepTemplatePoints_StimDecode(1, s), 2147483647);  // saturates
  s->SampleInterval = 1e-3;
  // The pool's entry [0][0] is made NaN, and segment 1 is switched to DurationSource 2; with that,
  // the expected count drops to 0.
  pool.ParamValues[0][0] = std::numeric_limits<double>::quiet_NaN();
  static_cast<StimSegment*>(Get_Tree(c, 1))->DurationSource = 2;
  EXPECT_EQ(SweepTemplatePoints_StimDecode(1, s), 0);
}

// Pairs of sample interval and compression with their expected page widths. By interval times
// compression, 2e-5 gives 1, 0.01 gives 10, 0.1 gives 100, 0.5 gives 1000 and 100 gives 10000, and
// a zero compression gives 1.
TEST_F(StimDecodeCountTest, DefaultPageWidths) {
  struct Case {
    double interval;
    int32_t comp;
    double expected;
  } cases[] = {{20e-6, 1, 1}, {1e-3, 10, 10}, {0.05, 10, 1000}, {1.0, 100, 10000},
               {1e-3, 0, 1}, {0.1, 1, 100}};
  for (const auto& k : cases) {
    Stimulation* s = Seq(1, k.interval);
    Chan(s)->CompFactor = k.comp;
    EXPECT_EQ(DefPageWidth_StimDecode(s), k.expected) << k.interval << " " << k.comp;
  }
  // Unlike most null results in these tests, a null sequence gives a width of 1.0, not 0.
  EXPECT_EQ(DefPageWidth_StimDecode(nullptr), 1.0);
}

// Channel 1 (a), channel 2 (b) linked to 1, and channel 3 (lock) linked to 2 with ADC mode 4.
TEST_F(StimDecodeCountTest, SourcesOfChannelsAndTraces) {
  Stimulation* s = Seq(1);
  StimChannel* a = Chan(s);
  StimChannel* b = Chan(s);
  StimChannel* lock = Chan(s);
  b->LinkChannel = 1;
  lock->LinkChannel = 2;
  lock->AdcMode = 4;
  // The time source follows LinkChannel unless OwnTime is set; channel 1 links to itself by Chan's
  // default, so it is its own source.
  EXPECT_EQ(GetChannelTimeSource_StimDecode(a), a);
  EXPECT_EQ(GetChannelTimeSource_StimDecode(b), a);
  b->OwnTime = true;
  EXPECT_EQ(GetChannelTimeSource_StimDecode(b), b);
  EXPECT_EQ(GetChannelTimeSource_StimDecode(nullptr), nullptr);
  // The DA source of channel 3 is one step along its link, which is channel 2.
  EXPECT_EQ(GetChannelDASource_StimDecode(lock, s), b);
  lock->AdcChannel = 22;  // a chirp result channel follows its link once more
  // Channel 2 already links to 1, so the expected channel a is two link steps away from channel 3.
  b->LinkChannel = 1;
  EXPECT_EQ(GetChannelDASource_StimDecode(lock, s), a);
  lock->AdcChannel = 0;
  // Once the lock-in hook recognises ADC mode 4, channel 3 also resolves two steps to channel 1,
  // even with AdcChannel back at 0.
  IsLockInChannel_StimHooks = [](const StimChannel* c) { return c && c->AdcMode == 4; };
  EXPECT_EQ(GetChannelDASource_StimDecode(lock, s), a);
  // A link to channel 7, which does not exist, breaks the chain and gives null.
  b->LinkChannel = 7;
  EXPECT_EQ(GetChannelDASource_StimDecode(lock, s), nullptr);
  EXPECT_EQ(GetChannelDASource_StimDecode(a, nullptr), nullptr);

  // Value-initialised; AD channel 3 and DA link 3 both resolve to channel 3.
  TraceRecord t{};
  t.ADChannel = t.ADChannel2 = 3;
  t.LinkDAChannel = 3;
  EXPECT_EQ(GetTraceADSource_StimDecode(&t, s), lock);
  EXPECT_EQ(GetTraceDASource_StimDecode(&t, s), lock);
  // A lock-in trace takes one more link step, from channel 3 to channel 2.
  IsLockInTrace_DataHooks = [](const TraceRecord*) { return true; };
  EXPECT_EQ(GetTraceDASource_StimDecode(&t, s), b);
  IsLockInTrace_DataHooks = nullptr;
  // A DA link of 0 names no channel and gives null.
  t.LinkDAChannel = 0;
  EXPECT_EQ(GetTraceDASource_StimDecode(&t, s), nullptr);
  EXPECT_EQ(GetTraceADSource_StimDecode(nullptr, s), nullptr);
}

// The sample interval is 0.1 ms and the holding is 0. Segment class 1 ramps from the holding to
// the segment's 1 V over 100 samples, so sample 50 reads 0.5 V, and the unit comes from the
// channel's DacUnit.
TEST_F(StimDecodeCountTest, AmplitudeAtASample) {
  const double dt = 1e-4;
  Stimulation* s = Seq(1, dt);
  StimChannel* c = Chan(s, 0.0);
  std::snprintf(c->DacUnit, sizeof c->DacUnit, "V");
  Seg(c, 1.0, 100 * dt, 1);  // ramp 0 -> 1 V
  TraceRecord t{};
  t.LinkDAChannel = 1;
  t.XInterval = dt;
  double a = 0;
  // Starts as "x" so the test can see whether the unit was written.
  char unit[9] = "x";
  ASSERT_TRUE(IndexToAmplitude_StimDecode(&t, s, 1, 50, a, unit));
  EXPECT_NEAR(a, 0.5, 1e-12);
  EXPECT_STREQ(unit, "V");

  Stimulation* s2 = Seq(1, dt);
  StimChannel* c2 = Chan(s2, 0.0);
  // A flat 0 V segment covers samples 0 to 99 ahead of the ramp. Sample 150 is 50 samples into the
  // ramp, giving 0.5 V; sample 20 lies in the flat part, giving 0 V.
  Seg(c2, 0.0, 100 * dt);
  Seg(c2, 1.0, 100 * dt, 1);
  ASSERT_TRUE(IndexToAmplitude_StimDecode(&t, s2, 1, 150, a, unit));
  EXPECT_NEAR(a, 0.5, 1e-12);
  ASSERT_TRUE(IndexToAmplitude_StimDecode(&t, s2, 1, 20, a, unit));
  EXPECT_EQ(a, 0.0);

  // A square wave of 10-sample cycles: high half, then low half.
  Stimulation* s3 = Seq(1, dt);
  StimChannel* c3 = Chan(s3, 0.0);
  // Class 4 on a 0.1 V base with a 10-sample cycle and duration factor 0.5. Sample 2 falls in the
  // high half at 0.1 + 0.02 = 0.12, and sample 7 in the low half at 0.1 - 0.03 = 0.07.
  Seg(c3, 0.1, 100 * dt, 4);
  c3->SquareCycle = 10 * dt;
  c3->SquarePosAmplitude = 0.02;
  c3->SquareNegAmplitude = -0.03;
  c3->SquareDurFactor = 0.5;
  ASSERT_TRUE(IndexToAmplitude_StimDecode(&t, s3, 1, 2, a, unit));
  EXPECT_NEAR(a, 0.12, 1e-12);
  ASSERT_TRUE(IndexToAmplitude_StimDecode(&t, s3, 1, 7, a, unit));
  EXPECT_NEAR(a, 0.07, 1e-12);
  // A sine of 20-sample cycles: a quarter cycle in, the full amplitude.
  Stimulation* s4 = Seq(1, dt);
  StimChannel* c4 = Chan(s4, 0.0);
  Seg(c4, 0.0, 100 * dt, 3);
  c4->SineCycle = 20 * dt;
  c4->SineAmplitude = 0.01;
  // Sample 5 of 20 is 0.25 of a cycle, where the sine peaks at its 0.01 amplitude.
  ASSERT_TRUE(IndexToAmplitude_StimDecode(&t, s4, 1, 5, a, unit));
  EXPECT_NEAR(a, 0.01, 1e-12);

  // Galvanostatic with StimScale: nanoamperes.
  c2->AmplMode = 2;
  c2->StimFlags = 1;
  c2->Holding = 2.0;
  EXPECT_NEAR(OldTraceHolding_StimDecode(&t, 1, s2), 2e-9, 1e-24);
  ASSERT_TRUE(IndexToAmplitude_StimDecode(&t, s2, 1, 150, a, unit));
  EXPECT_NEAR(a, 0.5e-9, 1e-24);

  // Nothing found: NaN and no unit.
  struct Miss {
    const char* name;
    int32_t index;
    int32_t link;
    uint8_t dacMode;
  } misses[] = {{"past the end", 500, 1, 1}, {"no channel", 10, 4, 1}, {"no DA", 10, 1, 0}};
  for (const auto& m : misses) {
    t.LinkDAChannel = m.link;
    c->DacMode = m.dacMode;
    // Reset in every round so that each case shows its own clearing of the unit.
    std::snprintf(unit, sizeof unit, "x");
    EXPECT_FALSE(IndexToAmplitude_StimDecode(&t, s, 1, m.index, a, unit)) << m.name;
    EXPECT_TRUE(std::isnan(a)) << m.name;
    EXPECT_STREQ(unit, "") << m.name;
  }
  // A null trace gives false, and a null trace gives a holding of 0.
  EXPECT_FALSE(IndexToAmplitude_StimDecode(nullptr, s, 1, 1, a, unit));
  EXPECT_EQ(OldTraceHolding_StimDecode(nullptr, 1, s), 0.0);

  // The sweep's stored holding of an analog DA channel.
  SweepRecord w{};
  w.SweepCount = 1;
  w.SweepHolding[3] = -0.07;
  t.LinkDAChannel = 1;
  c->DacMode = 1;
  c->DacChannel = 3;
  c->StimFlags = 2;  // relative
  StimSegment* g = static_cast<StimSegment*>(Get_Tree(c, 1));
  EXPECT_NEAR(SegmentAmplitude_StimDecode(&w, &t, s, g), 0.93, 1e-12);
  // DAC channel 16 takes no stored sweep holding, leaving the segment's 1.0.
  c->DacChannel = 16;
  EXPECT_NEAR(SegmentAmplitude_StimDecode(&w, &t, s, g), 1.0, 1e-12);
  // A null sweep gives 0.
  EXPECT_EQ(SegmentAmplitude_StimDecode(nullptr, &t, s, g), 0.0);
}

// Three sweeps with HoldLastSeg: sweep 1 starts at the channel's -0.08 holding, and sweep 2 starts
// at the 0.05 that sweep 1's last segment left.
TEST_F(StimDecodeCountTest, OldHoldingAndBandwidth) {
  Stimulation* s = Seq(3);
  StimChannel* c = Chan(s, -0.08);
  c->HoldLastSeg = true;
  Seg(c, 0.05, 0.1);
  TraceRecord t{};
  t.LinkDAChannel = 1;
  EXPECT_DOUBLE_EQ(OldTraceHolding_StimDecode(&t, 1, s), -0.08);
  EXPECT_DOUBLE_EQ(OldTraceHolding_StimDecode(&t, 2, s), 0.05);

  // 1 / (2 × 1e-4) = 5000 Hz, and the reverse conversion gives the interval back; a zero interval
  // gives 0 rather than infinity.
  EXPECT_DOUBLE_EQ(SampleIntervalToBandwidth_StimDecode(1e-4, 2.0), 5000.0);
  EXPECT_DOUBLE_EQ(BandwidthToSampleInterval_StimDecode(5000.0, 2.0), 1e-4);
  EXPECT_EQ(SampleIntervalToBandwidth_StimDecode(0.0, 2.0), 0.0);
}

// Each trace sample holds its own index, so every mean is easy to check. At 1 ms, segment 1 covers
// samples 0 to 9 and segment 2 covers samples 10 to 19.
TEST_F(StimDecodeCountTest, ZeroOffsetOverPartOfASegment) {
  const double dt = 1e-3;
  Stimulation* s = Seq(1, dt);
  StimChannel* c = Chan(s);
  Seg(c, 0, 0.01);  // samples 0..9
  Seg(c, 0, 0.01);  // samples 10..19
  std::vector<float> data(20);
  for (int k = 0; k < 20; ++k) data[k] = static_cast<float>(k);
  TraceRecord t{};
  t.LinkDAChannel = 1;
  t.XInterval = dt;
  t.TraceData = data.data();
  t.LoadedPoints = 20;
  SweepRecord w{};
  w.SweepCount = 1;
  // from and to are fractions of the segment's length; loaded caps how many trace samples are
  // usable.
  struct Case {
    const char* name;
    int32_t segment, loaded;
    double from, to, expected;
  } cases[] = {
      {"whole second segment", 2, 20, 0.0, 1.0, 14.5},
      {"first half of it", 2, 20, 0.0, 0.5, 12.0},
      {"cut at the loaded samples", 2, 16, 0.3, 1.0, 14.0},
      {"no samples leaves it", 2, 20, 0.3, 0.3, -7.0},
      {"segment 0", 0, 20, 0.0, 1.0, -7.0},
      {"missing segment", 5, 20, 0.0, 1.0, -7.0},
      {"starts before the first sample", 1, 20, -0.5, 0.5, 2.0},
      {"NaN part", 1, 20, std::nan(""), 0.5, -7.0},
  };
  // Segment 2 whole gives the mean of 10 to 19, which is 14.5. Its first half gives 10 to 14,
  // which is 12. From 0.3 with 16 loaded gives 13 to 15, which is 14. Segment 1 from -0.5 clamps
  // to sample 0 and gives 0 to 4, which is 2.
  for (const auto& k : cases) {
    // Reset to -7 in every round: cases that find no samples must leave it untouched.
    t.ZeroData = -7.0;
    t.LoadedPoints = k.loaded;
    ComputeZeroData_VectorUt(&w, &t, s, k.segment, k.from, k.to);
    EXPECT_DOUBLE_EQ(t.ZeroData, k.expected) << k.name;
  }
}

}  // namespace

namespace {

// The largest stored points and lengths over the sweeps, found from a few
// sweeps only, against a walk over every sweep: random small sequences
// with sane durations in every increment mode.
class StimDecodeExtremesTest : public StimDecodeFixture {};

// Four hundred random sequences: 1 to 60 sweeps, 1 to 3 channels of 1 to 5 segments each, with
// random links, compressions, store kinds, increment modes and data starts.
TEST_F(StimDecodeExtremesTest, FewSweepsGiveTheWalksResults) {
  // A fixed seed, so a round named by SCOPED_TRACE can be run again.
  std::mt19937 random(20261213);
  auto uniform = [&](double a, double b) { return std::uniform_real_distribution<double>(a, b)(random); };
  auto pick = [&](int32_t a, int32_t b) { return std::uniform_int_distribution<int32_t>(a, b)(random); };
  for (int32_t round = 0; round < 400; ++round) {
    const int32_t N = pick(1, 60);
    Stimulation* s = Seq(N, pick(0, 3) == 0 ? 1e-4 : 1e-3);
    s->UseScanRates = pick(0, 5) == 0;
    s->DataStartSegment = pick(0, 4) == 0 ? 2 : pick(0, 1);
    s->DataStartTime = pick(0, 4) == 0 ? uniform(0.0, 0.01) : 0.0;
    const int32_t channels = pick(1, 3);
    for (int32_t i = 1; i <= channels; ++i) {
      StimChannel* c = Chan(s, uniform(-0.1, 0.1));
      c->OwnTime = i > 1 && pick(0, 1) == 1;
      c->CompFactor = pick(1, 3);
      c->LinkChannel = pick(1, channels);
      const int32_t segments = pick(1, 5);
      for (int32_t k = 1; k <= segments; ++k) {
        // Store kind 1 is weighted three in six; kinds 0, 2 and 3 come up once each.
        const uint8_t store = static_cast<uint8_t>(std::vector<int32_t>{0, 1, 1, 1, 2, 3}[pick(0, 5)]);
        // The class is 2 one time in five, otherwise 0 or 1.
        StimSegment* g = Seg(c, uniform(-0.1, 0.1), uniform(0.001, 0.1), pick(0, 4) == 0 ? 2 : pick(0, 1),
                             store);
        g->DurationIncMode = pick(0, 11);
        g->VoltageIncMode = pick(0, 11);
        g->ScanRate = uniform(0.5, 5.0);
        // Bounds a linear step so that N - 1 steps change the duration by less than half of it.
        // With 0.1 s and 50 sweeps the step stays within ±0.001, and the total change is at most
        // 0.049 s.
        const double limit = g->Duration / (2.0 * N);
        switch (pick(0, 4)) {
          case 0: break;  // fixed
          case 1: g->DeltaTIncrement = uniform(-limit, limit); break;
          case 2: g->DeltaTIncrement = uniform(0.0, 0.01); break;
          case 3:  // growing by a factor
            g->DeltaTFactor = uniform(0.7, 1.2);
            g->DeltaTIncrement = uniform(0.0, 0.002);
            break;
          default:  // alternating
            g->DeltaTFactor = -1.0;
            g->DeltaTIncrement = uniform(0.0, limit);
            break;
        }
        if (pick(0, 2) == 0) g->DeltaVIncrement = uniform(-0.01, 0.01);
      }
    }
    // Reference values: each measure taken at every sweep and kept at its maximum.
    int32_t walkedSweep = 0, walkedChannel = 0, walkedSamples = 0;
    double walkedLength = 0.0, walkedTemplate = 0.0, walkedWidth = 0.0;
    for (int32_t n = 1; n <= N; ++n) {
      walkedLength = std::max(walkedLength, SweepLength_StimDecode(n, s));
      walkedTemplate = std::max(walkedTemplate, SweepTemplateLength_StimDecode(n, s));
      walkedSamples = std::max(walkedSamples, TotalSweepSamples_StimDecode(n, s));
      for (int32_t i = 1; i <= channels; ++i)
        walkedWidth = std::max(walkedWidth,
                               ChannelWidth_StimDecode(n, s, static_cast<StimChannel*>(Get_Tree(s, i))));
      for (int32_t i = 1; i <= channels; ++i) {
        auto* c = static_cast<StimChannel*>(Get_Tree(s, i));
        // ChannelPoints gets each channel's link as its first channel argument, so walkedSweep is
        // the maximum over all channel-and-link pairs.
        auto* link = static_cast<StimChannel*>(Get_Tree(s, c->LinkChannel));
        walkedSweep = std::max(walkedSweep, ChannelPoints_StimDecode(n, s, link, c));
      }
      auto* first = static_cast<StimChannel*>(Get_Tree(s, 1));
      walkedChannel = std::max(walkedChannel, ChannelPoints_StimDecode(n, s, first, first));
    }
    auto* first = static_cast<StimChannel*>(Get_Tree(s, 1));
    // Without a varying duration the first sweep stands for all.
    bool varies = false, allVary = true;
    // A channel varies when any segment of its time source changes duration per sweep, or, with
    // scan rates on, when a class-1 segment's voltage changes.
    for (int32_t i = 1; i <= channels; ++i) {
      auto* c = static_cast<StimChannel*>(Get_Tree(s, i));
      StimChannel* t = GetChannelTimeSource_StimDecode(c);
      bool channelVaries = false;
      for (int32_t k = 1; k <= Entries_Tree(t); ++k) {
        auto* g = static_cast<StimSegment*>(Get_Tree(t, k));
        channelVaries = channelVaries || g->DeltaTFactor != 1.0 || g->DeltaTIncrement != 0.0 ||
                        (s->UseScanRates && g->SegmentClass == 1 &&
                         (g->DeltaVFactor != 1.0 || g->DeltaVIncrement != 0.0));
      }
      varies = varies || channelVaries;
      allVary = allVary && channelVaries;
    }
    // Sequences without any variation are skipped, so only varying ones reach the comparisons.
    if (!varies) continue;
    SCOPED_TRACE(round);
    EXPECT_EQ(MaxSweepPoints_StimDecode(s), walkedSweep);
    // Lengths must match exactly, with no tolerance.
    EXPECT_EQ(MaxSweepLength_StimDecode(s), walkedLength);
    // A channel whose durations do not vary counts its first sweep only.
    if (allVary) {
      EXPECT_EQ(MaxSweepTemplateLength_StimDecode(s), walkedTemplate);
    }
    EXPECT_EQ(TotalSeriesSamples_StimDecode(s), walkedSamples);
    EXPECT_EQ(PageWidth_StimDecode(s), walkedWidth);
    bool firstVaries = false;
    for (int32_t k = 1; k <= Entries_Tree(first); ++k) {
      auto* g = static_cast<StimSegment*>(Get_Tree(first, k));
      firstVaries = firstVaries || g->DeltaTFactor != 1.0 || g->DeltaTIncrement != 0.0 ||
                    (s->UseScanRates && g->SegmentClass == 1 &&
                     (g->DeltaVFactor != 1.0 || g->DeltaVIncrement != 0.0));
    }
    // Checked only when channel 1's own segments vary.
    if (firstVaries) {
      EXPECT_EQ(MaxChannelPoints_StimDecode(s, first, first), walkedChannel);
    }
  }
}

// A damaged sweep count (a billion sweeps) with sweep-dependent durations,
// sane and insane ones, a data start after the first segment or not, costs
// a few sweeps in every walk over the sweeps, not one per sweep.
TEST_F(StimDecodeExtremesTest, HugeSweepCountsReturnAtOnce) {
  // 1,072,695,808 sweeps; every call below must return within the processor-time bound.
  constexpr int32_t kSweeps = 1072695808;
  for (double factor : {1.0, 0.5}) {
    for (int32_t dataStart : {0, 2}) {
      SCOPED_TRACE(testing::Message() << "factor " << factor << ", data start " << dataStart);
      Stimulation* s = Seq(kSweeps, 1e-3);
      s->DataStartSegment = dataStart;
      StimChannel* c = Chan(s);
      Seg(c, 0.0, 0.01);
      StimSegment* g = Seg(c, 0.0, 0.02);
      // Factor 1.0 is paired with a 1 ns increment per sweep, and factor 0.5 with a -1 ms
      // increment.
      g->DeltaTIncrement = factor == 1.0 ? 1e-9 : -1e-3;
      g->DeltaTFactor = factor;
      // Every call is wrapped to return a double so that one loop can time them all; int32 results
      // convert to double exactly.
      const std::pair<const char*, std::function<double()>> calls[] = {
          {"MaxChannelPoints", [&] { return MaxChannelPoints_StimDecode(s, c, c); }},
          {"MaxSweepPoints", [&] { return MaxSweepPoints_StimDecode(s); }},
          {"MaxSweepLength", [&] { return MaxSweepLength_StimDecode(s); }},
          {"MaxDelaySamples", [&] { return MaxDelaySamples_StimDecode(s); }},
          {"MaxChannelTemplateLength", [&] { return MaxChannelTemplateLength_StimDecode(s, c); }},
          {"MinChannelTemplateLength", [&] { return MinChannelTemplateLength_StimDecode(s, c); }},
          {"MaxSweepTemplatePoints", [&] { return MaxSweepTemplatePoints_StimDecode(s); }},
          {"MinSweepTemplatePoints", [&] { return MinSweepTemplatePoints_StimDecode(s); }},
          {"TotalSeriesSamples", [&] { return TotalSeriesSamples_StimDecode(s); }},
          {"TotalSeriesDuration", [&] { return TotalSeriesDuration_StimDecode(s); }},
          {"MinSweepInterval", [&] { return MinSweepInterval_StimDecode(s); }},
          {"CartoonLength", [&] { return PGF_CartoonLength_StimDecode(s); }},
          {"PageWidth", [&] { return PageWidth_StimDecode(s); }},
      };
      for (const auto& [name, call] : calls) {
        // Measures thread processor time per call, not wall time.
        const double start = ThreadProcessorSeconds_Tests();
        const double value = call();
        EXPECT_LT(ThreadProcessorSeconds_Tests() - start, ProcessorBound_Tests(1.0)) << name;
        // Checked only in the linear case with the data starting at segment 0: (0.03 +
        // 1.072695807) / 1e-3 = 1102.7, which rounds to 1103.
        if (factor == 1.0 && dataStart == 0 && std::string(name) == "MaxChannelPoints") {
          // The last sweep's: 0.03 s and 1,072,695,807 increments of 1 ns.
          EXPECT_EQ(value, std::lround((0.03 + (kSweeps - 1) * 1e-9) / 1e-3));
        }
        if (factor == 1.0 && std::string(name) == "TotalSeriesDuration") {
          // A fixed step per sweep: the sweeps left out count exactly.
          const double mean = 0.03 + 0.5 * (kSweeps - 1) * 1e-9;
          EXPECT_NEAR(value, mean * kSweeps, 1e-9 * mean * kSweeps) << name;
        }
      }
    }
  }
}

}  // namespace
