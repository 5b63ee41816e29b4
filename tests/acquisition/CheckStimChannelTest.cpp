/*
 * Tests the per-channel findings of the stimulus check. Each test builds a sequence with the
 * StimCheckFixture helpers, changes one field of a channel or segment, runs Check, and compares
 * the result and the Message text with the finding it expects. Table-driven tests build a new
 * sequence for each case, so one case's changes never reach the next. Some findings also repair
 * the channel: compression skip and offset, lock-in compression, too long segments and channels
 * without input or output. For those, the tests read the repaired fields back after Check. Buttons
 * queued with QueueButton_PModal answer the alerts and prompts that the check shows.
 */
#include <cmath>

#include "tests/acquisition/StimCheckFixture.h"

// Adds a helper that appends an output-only channel to a sequence.
class CheckStimChannelTest : public StimCheckFixture {
 protected:
  // The added channel has a single segment of 0 V lasting duration, and AdcMode 0 gives it no
  // input, so only its output side is judged.
  StimChannel* Add(Stimulation* s, int16_t dac, double duration = 1e-3) {
    StimChannel* c = Chan(s);
    c->DacChannel = dac;
    c->AdcMode = 0;
    Seg(c, 0.0, duration);
    return c;
  }
};

// With NumberDacChannels_TanqBase at 4, DAC 0..3 are legal; the cases show that 10 and 13 pass
// too, while 4, 14 and -1 are illegal. DAC 0 fails as a duplicate because the channel that Simple
// made already uses it.
TEST_F(CheckStimChannelTest, OutputsMustBeLegalAndUsedOnce) {
  NumberDacChannels_TanqBase = 4;
  struct Case {
    int16_t dac;
    const char* finding;  // empty: passes
  };
  for (const Case& k : {Case{3, ""}, Case{13, ""}, Case{10, ""}, Case{4, "Illegal DAC."}, Case{14, "Illegal DAC."},
                        Case{-1, "Illegal DAC."}, Case{0, "DAC is already used."}}) {
    Stimulation* s = Simple({1e-3});
    Add(s, k.dac);
    EXPECT_EQ(Check(s), *k.finding == 0) << k.dac;
    if (*k.finding) {
      // The finding names the added channel as channel-2, since channel-1 is the one Simple made.
      EXPECT_EQ(Message(), std::string("Error in sequence \"S\", channel-2: ") + k.finding);
    }
  }
  Stimulation* s = Simple({1e-3});
  // An unknown DacMode on the first channel fails with an alert, and the queued OK dismisses it.
  ChannelOf(s, 1)->DacMode = 5;
  QueueButton_PModal("OK");
  EXPECT_FALSE(Check(s));
  EXPECT_EQ(Alerts().size(), 1u);  // shown even when not interactive
}

// With the digital filter (CompMode 4) the factor may reach 249 but not 250, and a factor below 1
// fails in any mode. A passing check may rewrite skip and offset: factor 10 with skip 12 and
// offset -20 comes back as skip 9 and offset -9.
TEST_F(CheckStimChannelTest, CompressionIsLimitedAndNormalised) {
  struct Case {
    int32_t factor, skip, offset;
    uint16_t mode;
    bool passes;
    int32_t skipAfter, offsetAfter;
  };
  for (const Case& k : {Case{249, 0, 0, 4, true, 0, 0}, Case{250, 0, 0, 4, false, 0, 0},
                        Case{10, 12, -20, 0, true, 9, -9}, Case{0, 0, 0, 0, false, 0, 0},
                        Case{-5, 0, 0, 0, false, 0, 0}}) {
    Stimulation* s = Simple({0.1});
    StimChannel* c = ChannelOf(s, 1);
    c->CompFactor = k.factor;
    c->CompSkip = k.skip;
    c->CompOffset = k.offset;
    c->CompMode = k.mode;
    EXPECT_EQ(Check(s), k.passes) << k.factor << " " << Message();
    if (k.passes) {
      EXPECT_EQ(c->CompSkip, k.skipAfter);
      EXPECT_EQ(c->CompOffset, k.offsetAfter);
    }
  }
  // Message still holds the finding of the loop's last case, factor -5, which is the below-1 text.
  EXPECT_EQ(Message(), "Error in sequence \"S\", channel-1: Compression Factor must be >= 1.");
  // Checked on its own because the loop only showed that factor 250 with the filter fails, not
  // which text it gives.
  Stimulation* s = Simple({0.1});
  ChannelOf(s, 1)->CompFactor = 250;
  ChannelOf(s, 1)->CompMode = 4;
  Check(s);
  EXPECT_EQ(Message(),
            "Error in sequence \"S\", channel-1: Compression Factor must be <= 249 when using the digital filter.");
}

// SegmentClass 2 marks a continuous segment. A zero duration stays zero under a DeltaTFactor of 2,
// so it counts as fixed and passes, while 1e-3 under the same factor does not.
TEST_F(CheckStimChannelTest, ContinuousSegmentsOnlyLastAndWithAFixedDuration) {
  Stimulation* s = Simple({1e-3, 1e-3, 1e-3, 1e-3});
  StimChannel* c = ChannelOf(s, 1);
  SegmentOf(c, 3)->SegmentClass = 2;
  EXPECT_FALSE(Check(s));
  EXPECT_NE(Message().find("Only last segment can be continuous."), std::string::npos);
  SegmentOf(c, 3)->SegmentClass = 0;
  StimSegment* last = SegmentOf(c, 4);
  last->SegmentClass = 2;
  last->Duration = 0.0;
  last->DeltaTFactor = 2.0;
  EXPECT_TRUE(Check(s)) << Message();
  last->Duration = 1e-3;
  EXPECT_FALSE(Check(s));
  EXPECT_NE(Message().find("A continuous segment cannot have a variable duration."), std::string::npos);
  // With the factor back at 1 the duration is fixed, so the only finding left is StoreKind 0.
  last->DeltaTFactor = 1.0;
  last->StoreKind = 0;
  EXPECT_FALSE(Check(s));
  EXPECT_NE(Message().find("A continuous segment must be stored."), std::string::npos);
}

// MaxOutVolts_TanqBase at 10.24 puts 12 V beyond the output. A range warning does not fail the
// check; the warn flag, passed by reference, decides whether it is shown.
TEST_F(CheckStimChannelTest, OutputRangeWarningsAreGivenOnceAndBothEndsCount) {
  MaxOutVolts_TanqBase = 10.24;
  Stimulation* s = Simple({1e-3});
  StimSegment* g = SegmentOf(ChannelOf(s, 1), 1);
  g->Voltage = 12.0;
  bool warn = false;
  // With warn false, no alert appears even though the voltage is out of range.
  EXPECT_TRUE(Check_CheckStim(CurrTree_TreeTools.StimTree, s, warn, true, false));
  EXPECT_TRUE(Alerts().empty());
  warn = true;
  QueueButton_PModal("OK");
  // With warn true, one alert appears and the flag comes back false, so the same run gives no
  // second warning.
  EXPECT_TRUE(Check_CheckStim(CurrTree_TreeTools.StimTree, s, warn, true, false));
  EXPECT_FALSE(warn);
  std::vector<std::string> shown = Alerts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("Segment Voltage too large, maximum is:"), std::string::npos);
  // A low end beyond the range warns too.
  g->Voltage = -12.0;
  warn = true;
  // No button is queued for this call, and the low-end text is read from Message.
  EXPECT_TRUE(Check_CheckStim(CurrTree_TreeTools.StimTree, s, warn, false, false));
  EXPECT_FALSE(warn);
  EXPECT_NE(Message().find("Segment Voltage too low, minimum is:- "), std::string::npos);
}

TEST_F(CheckStimChannelTest, HoldingsBeyondTheOutputFail) {
  MaxOutVolts_TanqBase = 10.24;
  struct Case {
    int16_t dac;
    double holding;
    bool passes;
  };
  // DA 10 and 13 have no stimulus scale of their own: the interface's range holds.
  // DA 1 puts out 2 V per unit: its holding reaches 5.12 at most.
  IO_Digitizer.Dac[1].Scale = 2.0;
  // A NaN holding fails like one beyond the range, and -5.5 on DA 1 shows that the scaled limit
  // holds on the negative side too.
  for (const Case& k : {Case{0, 10.0, true}, Case{0, 10.5, false}, Case{13, 11.0, false}, Case{10, -10.0, true},
                        Case{0, std::nan(""), false}, Case{1, 5.0, true}, Case{1, -5.5, false}}) {
    Stimulation* s = Simple({1e-3});
    ChannelOf(s, 1)->DacChannel = k.dac;
    ChannelOf(s, 1)->Holding = k.holding;
    EXPECT_EQ(Check(s), k.passes) << k.dac << " " << k.holding;
  }
  // Leak pulses need both LeakOn and a leak count; the leak holding of -11 V then lies below
  // -10.24.
  Stimulation* s = Simple({1e-3});
  StimChannel* c = ChannelOf(s, 1);
  c->LeakOn = true;
  s->NumberOfLeaks = 1;
  c->LeakHold = -11.0;
  EXPECT_FALSE(Check(s));
  EXPECT_NE(Message().find("Leak-Holding Voltage too low, minimum is:- "), std::string::npos);
}

TEST_F(CheckStimChannelTest, InputSideFindings) {
  struct Case {
    void (*set)(Stimulation*, StimChannel*);
    const char* finding;
  };
  // Each lambda sets the fields of one case; it also gets the sequence, for findings that need
  // sequence-wide settings.
  const Case cases[] = {
      {[](Stimulation*, StimChannel* c) { c->LinkChannel = 3; }, "LINK channel does not exist."},
      {[](Stimulation*, StimChannel* c) { c->AdcMode = 5; }, "Illegal ADC mode."},
      {[](Stimulation*, StimChannel* c) { c->AdcChannel = 8; }, "Illegal ADC."},
      {[](Stimulation*, StimChannel* c) { c->LeakStore = 1; }, "Leak correction requires activation of Leak Pulses."},
      {[](Stimulation* s, StimChannel* c) {
         // The leak count and LeakStore keep the leak-pulse finding from coming first; segment 3
         // lies beyond the single segment that Simple made.
         s->NumberOfLeaks = 1;
         c->LeakStore = 1;
         c->ZeroSegment = 3;
       },
       "Zero Offset Segment out of range."},
      {[](Stimulation*, StimChannel* c) { c->RelYSegment = 2; }, "Relevant Y-Segment out of range."},
      {[](Stimulation*, StimChannel* c) {
         // Bit 3 of StimFlags marks the lock-in input.
         c->StimFlags = 1u << 3;
         c->CompFactor = 2;
       },
       "Compression Factor must be = 1 for a LockIn AD-channel."},
  };
  for (const Case& k : cases) {
    Stimulation* s = Simple({1e-3});
    k.set(s, ChannelOf(s, 1));
    EXPECT_FALSE(Check(s)) << k.finding;
    EXPECT_EQ(Message(), std::string("Error in sequence \"S\", channel-1: ") + k.finding);
  }
  // autoFix repairs the compression of a lock-in input.
  Stimulation* s = Simple({1e-3});
  ChannelOf(s, 1)->StimFlags = 1u << 3;
  ChannelOf(s, 1)->CompFactor = 2;
  EXPECT_TRUE(Check(s, false, true)) << Message();
  EXPECT_EQ(ChannelOf(s, 1)->CompFactor, 1);
}

// 30000 s at 20 us is 1.5e9 points. With both point limits raised to 2e9, the limit met is the
// per-segment one. The longest segment offered, 20000 s or 05:33:20, is 1e9 points.
TEST_F(CheckStimChannelTest, TooLongSegmentsOfferTheLongest) {
  Stimulation* s = Simple({30000.0}, 20e-6);
  State_StimBase.MaxSamplePoints = 2000000000;
  State_StimBase.MaxStimPoints = 2000000000;
  EXPECT_FALSE(Check(s));
  EXPECT_NE(Message().find("Too many points per segment:"), std::string::npos);
  EXPECT_NE(Message().find("max seg. duration: "), std::string::npos);
  EXPECT_NE(Message().find("s  (05:33:20)"), std::string::npos) << Message();
  QueueButton_PModal("Set Max.");
  // The interactive call shows the prompt, and the queued Set Max. answer sets the segment to that
  // longest duration.
  Check(s, true);
  EXPECT_DOUBLE_EQ(SegmentOf(ChannelOf(s, 1), 1)->Duration, 20000.0);
}

// The text gives the maximum and the request, each on its own line after a tab, in ksamples. bytes
// is filled even though the check fails.
TEST_F(CheckStimChannelTest, TheRangeTextNamesMaximumAndRequestInKilosamples) {
  Stimulation* s = Simple({60.0});
  State_StimBase.MaxSamplePoints = 2000000000;
  State_StimBase.MaxStimPoints = 500000;
  double bytes = 0.0;
  char text[256] = "";
  StimChannel* c = ChannelOf(s, 1);
  EXPECT_FALSE(CheckTimeRange_CheckStim(s, c, c, bytes, text));
  EXPECT_EQ(std::string(text), std::string("Too many stimulus points:") + LF_Alert + "max:" + TAB_Alert +
                                   "500 ksamples" + LF_Alert + "      requesting:" + TAB_Alert + "601 ksamples");
  EXPECT_DOUBLE_EQ(bytes, 1200000.0);
  Settings_Setup.Pot_StimRange = true;
  // With Settings_Setup.Pot_StimRange on, the same channel passes the time range check.
  EXPECT_TRUE(CheckTimeRange_CheckStim(s, c, c, bytes, text));
}

// A channel with neither output nor input that is not the last one is reset rather than rejected:
// of StimFlags 0x0023 only bit 0 remains, and the compression, link, holding, HoldLastSeg and
// segment voltage return to their plain values.
TEST_F(CheckStimChannelTest, AChannelWithoutInputAndOutputIsCleared) {
  Stimulation* s = Simple({1e-3});
  StimChannel* c = Chan(s, 0.5);
  c->DacMode = 0;
  c->AdcMode = 0;
  c->CompFactor = 7;
  c->LinkChannel = 2;
  c->StimFlags = 0x0023;
  c->HoldLastSeg = true;
  Seg(c, 0.7, 1e-3);
  // A later channel keeps it from being dropped as a trailing one.
  StimChannel* after = Chan(s);
  after->DacChannel = 1;
  Seg(after, 0.0, 1e-3);
  EXPECT_TRUE(Check(s)) << Message();
  EXPECT_EQ(c->CompFactor, 1);
  EXPECT_EQ(c->LinkChannel, 1);
  EXPECT_EQ(c->Holding, 0.0);
  EXPECT_EQ(c->StimFlags, 0x0001);
  EXPECT_FALSE(c->HoldLastSeg);
  EXPECT_EQ(SegmentOf(c, 1)->Voltage, 0.0);
}
