/*
 * Tests CheckSampleInterval_CheckStim, which fits segment durations and lock-in sine cycles to
 * whole sample intervals. Each test builds a sequence with a given interval and calls the check
 * with change, which is in and out. Set beforehand, change allows edits without asking; otherwise
 * an interactive call asks and sets it from the queued answer. fixed reports whether any duration
 * was altered, and the Durations helper reads the results back.
 */
#include <cmath>

#include "tests/acquisition/StimCheckFixture.h"

class CheckStimIntervalTest : public StimCheckFixture {
 protected:
  // Stops at the first index for which SegmentOf gives no segment.
  std::vector<double> Durations(Stimulation* s, int32_t channel = 1) {
    std::vector<double> d;
    StimChannel* c = ChannelOf(s, channel);
    for (int32_t i = 1; StimSegment* g = SegmentOf(c, i); ++i) d.push_back(g->Duration);
    return d;
  }
};

// At 10 us, 14 us becomes 10 us, 3 us becomes 10 us and 1 ns becomes 0. Durations that are already
// multiples, 20 and 30 us, stay as they are and leave fixed false.
TEST_F(CheckStimIntervalTest, MisalignedDurationsBecomeWholeIntervals) {
  struct Case {
    std::vector<double> before;
    bool fixed;
    std::vector<double> after;
  };
  const Case cases[] = {
      {{14e-6, 14e-6}, true, {10e-6, 10e-6}},
      {{20e-6, 30e-6}, false, {20e-6, 30e-6}},
      {{3e-6, 50e-6}, true, {10e-6, 50e-6}},
      {{1e-9, 50e-6}, true, {0.0, 50e-6}},
  };
  for (const Case& k : cases) {
    Stimulation* s = Simple(k.before, 10e-6);
    bool change = true, fixed = false;
    EXPECT_TRUE(CheckSampleInterval_CheckStim(s, false, change, fixed));
    EXPECT_EQ(fixed, k.fixed);
    const std::vector<double> d = Durations(s);
    ASSERT_EQ(d.size(), k.after.size());
    for (size_t i = 0; i < d.size(); ++i) EXPECT_NEAR(d[i], k.after[i], 1e-12) << k.before[0];
  }
}

TEST_F(CheckStimIntervalTest, WithoutConsentNothingChanges) {
  Stimulation* s = Simple({14e-6, 14e-6}, 10e-6);
  bool change = false, fixed = false;
  // Not interactive and without consent, the check fails with the question as its message and
  // leaves the durations alone.
  EXPECT_FALSE(CheckSampleInterval_CheckStim(s, false, change, fixed));
  EXPECT_EQ(Message(), "Error in sequence \"S\", channel-1: Durations must be multiple of Sample Interval. "
                       "Change durations accordingly?");
  EXPECT_FALSE(fixed);
  EXPECT_EQ(Durations(s)[0], 14e-6);

  QueueButton_PModal("Change");
  // Interactive, the queued Change answer sets change, and 14 us becomes 10 us.
  EXPECT_TRUE(CheckSampleInterval_CheckStim(s, true, change, fixed));
  EXPECT_TRUE(change);
  EXPECT_TRUE(fixed);
  EXPECT_NEAR(Durations(s)[0], 10e-6, 1e-12);
}

// A single 10 us segment gives one point at 10 us, below the two a DA channel needs, and Fix makes
// it 20 us. With CompFactor 10, the five samples of 50 us give no trace point, and Fix makes the
// segment 200 us.
TEST_F(CheckStimIntervalTest, AnOutputNeedsTwoPointsAndATraceOne) {
  Stimulation* s = Simple({10e-6}, 10e-6);
  bool change = false, fixed = false;
  EXPECT_FALSE(CheckSampleInterval_CheckStim(s, false, change, fixed));
  EXPECT_NE(Message().find("There must be at least 2 points per DA channel: fix  1. segment ?"), std::string::npos);
  QueueButton_PModal("Fix");
  EXPECT_TRUE(CheckSampleInterval_CheckStim(s, true, change, fixed));
  EXPECT_NEAR(Durations(s)[0], 20e-6, 1e-12);

  Stimulation* t = Simple({50e-6}, 10e-6);
  ChannelOf(t, 1)->CompFactor = 10;
  fixed = false;
  EXPECT_FALSE(CheckSampleInterval_CheckStim(t, false, change, fixed));
  EXPECT_EQ(Message(), "There must be at least 1 point per trace: fix  1. segment ?");
  QueueButton_PModal("Fix");
  EXPECT_TRUE(CheckSampleInterval_CheckStim(t, true, change, fixed));
  EXPECT_NEAR(Durations(t)[0], 200e-6, 1e-12);

  // A compression below 1 counts as 1.
  Stimulation* u = Simple({50e-6}, 10e-6);
  ChannelOf(u, 1)->CompFactor = 0;
  EXPECT_TRUE(CheckSampleInterval_CheckStim(u, false, change, fixed));
}

TEST_F(CheckStimIntervalTest, LockInCyclesAreWholeIntervalsOfAtLeastFour) {
  struct Case {
    double cycle, rounded;
  };
  for (const Case& k : {Case{1.03e-3, 1.0e-3}, Case{0.2e-3, 0.4e-3}}) {
    Stimulation* s = Simple({10e-3, 10.3e-3}, 0.1e-3);
    StimChannel* c = ChannelOf(s, 1);
    c->StimFlags = 1u << 3;
    c->ChanFlag1 = true;
    c->SineCycle = k.cycle;
    SegmentOf(c, 2)->SegmentClass = 3;
    bool change = true, fixed = false;
    EXPECT_TRUE(CheckSampleInterval_CheckStim(s, false, change, fixed));
    EXPECT_NEAR(c->SineCycle, k.rounded, 1e-12);
    // Every segment of the lock-in channel lasts whole cycles.
    for (double d : Durations(s)) EXPECT_NEAR(std::fmod(d + 1e-12, k.rounded), 0.0, 1e-9) << d;
  }
  // None of these repairs writes a Notebook line.
  EXPECT_TRUE(Notebook().empty());
}
