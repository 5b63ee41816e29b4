/*
 * Tests the sequence-wide checks and queries of CheckStim: channel and trace counts, the range of
 * the sample interval, the data start, the normalising of digital outputs, the syncing of segment
 * times across channels, the fixed marks, the leak and continuous queries, hardware leak
 * correction, and the processor time a damaged sweep count takes. Sequences come from the
 * StimCheckFixture helpers. Most tests call Check and compare its result and Message; others call
 * the CheckStim functions directly. Answers to prompts are queued with QueueButton_PModal before
 * the interactive call that shows them.
 */
#include <cmath>

#include "tests/acquisition/StimCheckFixture.h"
#include "tests/Slowdown.h"

class CheckStimTest : public StimCheckFixture {};

// Check fails on a sequence with no channels and also clears IsValid; Check_CheckStim given a null
// sequence fails too.
TEST_F(CheckStimTest, ASequenceWithoutChannelsFails) {
  Stimulation* s = Seq(1);
  Assign_Strings(s->EntryName, "Empty");
  s->IsValid = true;
  EXPECT_FALSE(Check(s));
  EXPECT_FALSE(s->IsValid);
  EXPECT_EQ(Message(), "Error in sequence \"Empty\": A Sequence must have at least 1 Channel.");
  bool warn = true;
  EXPECT_FALSE(Check_CheckStim(CurrTree_TreeTools.StimTree, nullptr, warn, false, false));
}

// The three digital-bit channels (DacMode 3) share one stimulus trace, so two analog outputs plus
// the bits need 3. With MaxStimTraces at 2 this fails: silently when not interactive, and with one
// alert when interactive. At 3 it passes and IsValid is set.
TEST_F(CheckStimTest, AllDigitalOutputsCountAsOneAgainstTheStimulusTraces) {
  Stimulation* s = Simple({1e-3});
  StimChannel* second = Chan(s);
  second->DacChannel = 1;
  Seg(second, 0.0, 1e-3);
  for (int i = 0; i < 3; ++i) {
    StimChannel* bit = Chan(s);
    bit->DacMode = 3;
    bit->DigitalBit = static_cast<int16_t>(i);
    Seg(bit, 1.0, 1e-3);
  }
  State_StimBase.MaxStimTraces = 2;
  EXPECT_FALSE(Check(s));
  EXPECT_EQ(Message(), "Error in sequence \"S\": Too many DAC channels:   required:  3   allocated: 2");
  EXPECT_TRUE(Alerts().empty());

  QueueButton_PModal("OK");
  EXPECT_FALSE(Check(s, true));
  const std::vector<std::string> shown = Alerts();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_NE(shown[0].find("required:  3"), std::string::npos);

  State_StimBase.MaxStimTraces = 3;
  EXPECT_TRUE(Check(s)) << Message();
  EXPECT_TRUE(s->IsValid);
}

TEST_F(CheckStimTest, TheSampleIntervalMustLieBetweenTheShortestAndOneSecond) {
  // One channel on Tanq-A: the shortest interval is the board's 5 us.
  struct Case {
    double interval;
    bool passes;
  };
  for (const Case& k : {Case{0.999995 * 5e-6, true}, Case{0.99998 * 5e-6, false}, Case{1.000005, true},
                        Case{1.00002, false}}) {
    Stimulation* s = Simple({2.0});
    s->SampleInterval = k.interval;
    EXPECT_EQ(Check(s), k.passes) << k.interval << " " << Message();
  }
  Stimulation* s = Simple({1e-3});
  s->SampleInterval = 1e-6;
  EXPECT_FALSE(Check(s));
  EXPECT_NE(Message().find("Sample interval too short, minimum is:  "), std::string::npos);
  EXPECT_NE(Message().find("s for 1 input channels"), std::string::npos);

  // "Set Min." repairs the interval; the sweep count is then not looked at.
  s->NumberSweeps = 0;
  QueueButton_PModal("Set Min.");
  EXPECT_TRUE(Check(s, true)) << Message();
  EXPECT_DOUBLE_EQ(s->SampleInterval, 5e-6);
  // A plain check after the repair reaches the sweep count and reports 0 as negative.
  EXPECT_FALSE(Check(s));
  EXPECT_NE(Message().find("Negative number of sweeps."), std::string::npos);
}

// With DataStartSegment 0 any start time is dropped to 0. With segment 3, a start of 160 us rounds
// to 200 us.
TEST_F(CheckStimTest, TheDataStartTimeIsDroppedOrRoundedToWholeIntervals) {
  Stimulation* s = Simple({1e-3, 1e-3, 1e-3});
  s->DataStartTime = 0.4e-4;
  s->DataStartSegment = -0;
  EXPECT_TRUE(Check(s)) << Message();
  EXPECT_EQ(s->DataStartTime, 0.0);
  s->DataStartSegment = 3;
  s->DataStartTime = 1.6e-4;
  EXPECT_TRUE(Check(s)) << Message();
  EXPECT_NEAR(s->DataStartTime, 2e-4, 1e-15);
  s->DataStartTime = 1e-3;
  EXPECT_FALSE(Check(s));
  EXPECT_NE(Message().find("DataStartTime begins after DataStartSegment."), std::string::npos);
  // Segment 4 does not exist in this three-segment sequence.
  s->DataStartSegment = 4;
  EXPECT_FALSE(Check(s));
  EXPECT_NE(Message().find("DataStartSegment does not exist."), std::string::npos);
}

// With LeakStore 2 and StoreAdc, each leak adds a trace: 30 leaks give 32 traces, the maximum, and
// 31 give 33.
TEST_F(CheckStimTest, ThirtyTwoTracesPassAndThirtyThreeFail) {
  Stimulation* s = Simple({1e-3});
  StimChannel* c = ChannelOf(s, 1);
  c->LeakStore = 2;
  c->StoreAdc = true;
  s->NumberOfLeaks = 30;
  EXPECT_EQ(GetNumberOfTraces_CheckStim(s), 32);
  EXPECT_TRUE(Check(s)) << Message();
  s->NumberOfLeaks = 31;
  EXPECT_FALSE(Check(s));
  EXPECT_EQ(Message(), "Error in sequence \"S\": Too many Traces:   required: 33   maximum:  32");
  // A leak count of 2000000000 fails as well.
  s->NumberOfLeaks = 2000000000;
  EXPECT_FALSE(Check(s));
}

// Word and bit channels are normalised instead of rejected, and the word's clamp is logged once in
// the Notebook.
TEST_F(CheckStimTest, DigitalSegmentsAreNormalised) {
  Stimulation* s = Simple({1e-3});
  StimChannel* word = Chan(s);
  word->DacMode = 2;
  word->StimFlags = 0x004B;  // scale, relative, lock-in, spectroscopy
  StimSegment* big = Seg(word, 70000.0, 1e-3, 1);
  StimChannel* bit = Chan(s);
  bit->DacMode = 3;
  bit->DigitalBit = 3;
  StimSegment* low = Seg(bit, -3.0, 1e-3);
  low->VoltageSource = 1;
  low->DeltaVIncrement = 1.0;
  EXPECT_TRUE(Check(s)) << Message();
  // The word (DacMode 2) is clamped to 65535, its segment class becomes 0 and its four flags are
  // cleared. The bit's -3 becomes -1, and its parameter source and increment are cleared.
  EXPECT_EQ(big->Voltage, 65535.0);
  EXPECT_EQ(big->SegmentClass, 0);
  EXPECT_EQ(word->StimFlags & 0x004B, 0);
  EXPECT_EQ(low->Voltage, -1.0);
  EXPECT_EQ(low->VoltageSource, 0);
  EXPECT_EQ(low->DeltaVIncrement, 0.0);
  const std::vector<std::string> lines = Notebook();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_NE(lines[0].find("Digital word out of range."), std::string::npos);

  // With bit 3 now above MaxDigOutBit, the bit channel's voltage becomes 0 and the word keeps only
  // bits 0..2, so 65535 becomes 7.
  State_StimBase.MaxDigOutBit = 2;  // bit 3 now belongs to the amplifier
  low->Voltage = 1.0;
  EXPECT_TRUE(Check(s)) << Message();
  EXPECT_EQ(low->Voltage, 0.0);
  EXPECT_EQ(big->Voltage, 7.0);
}

// The first channel's segments, 1 ms and 2 ms, set the times of the other channels. longer is cut
// to two segments, the second lasting 2 ms and taking StoreKind 0. ending's second segment ends
// with class 0. shorter's single 7 ms segment is split into 1 ms and 2 ms, the second with
// VoltageSource 1.
TEST_F(CheckStimTest, ChannelsWithoutOwnTimeFollowTheFirstChannelsSegments) {
  Stimulation* s = Simple({1e-3, 2e-3});
  SegmentOf(ChannelOf(s, 1), 2)->StoreKind = 0;
  StimChannel* longer = Chan(s);
  longer->DacChannel = 1;
  Seg(longer, 0.5, 5e-3);
  Seg(longer, 0.5, 5e-3);
  Seg(longer, 0.5, 5e-3);
  StimChannel* ending = Chan(s);
  ending->DacChannel = 3;
  Seg(ending, 0.5, 5e-3);
  Seg(ending, 0.5, 5e-3, 2);
  StimChannel* shorter = Chan(s);
  shorter->DacChannel = 2;
  Seg(shorter, 0.3, 7e-3);
  // Channels at the end with neither DA nor AD go.
  StimChannel* idle = Chan(s);
  idle->DacMode = 0;
  idle->AdcMode = 0;
  Seg(idle, 0.0, 1e-3);
  EXPECT_TRUE(Check(s)) << Message();
  // The idle channel at the end is dropped, which leaves four channels.
  EXPECT_EQ(Entries_Tree(s), 4);
  ASSERT_EQ(Entries_Tree(longer), 2);
  EXPECT_EQ(SegmentOf(longer, 2)->Duration, 2e-3);
  EXPECT_EQ(SegmentOf(longer, 2)->StoreKind, 0);
  EXPECT_EQ(SegmentOf(ending, 2)->SegmentClass, 0);
  ASSERT_EQ(Entries_Tree(shorter), 2);
  EXPECT_EQ(SegmentOf(shorter, 1)->Duration, 1e-3);
  EXPECT_EQ(SegmentOf(shorter, 1)->Voltage, 0.3);
  EXPECT_EQ(SegmentOf(shorter, 2)->VoltageSource, 1);
  EXPECT_EQ(SegmentOf(shorter, 2)->Duration, 2e-3);

  // The first channel itself is kept even without DA and AD.
  Stimulation* lone = Simple({1e-3});
  ChannelOf(lone, 1)->DacMode = 0;
  ChannelOf(lone, 1)->AdcMode = 0;
  EXPECT_TRUE(SyncTimeSegments_CheckStim(CurrTree_TreeTools.StimTree, lone, false));
  EXPECT_EQ(Entries_Tree(lone), 1);
}

// A parameter source sets UsesParameters but keeps IsFixed. A voltage increment or HoldLastSeg
// clears IsFixed.
TEST_F(CheckStimTest, FixedMarksFollowIncrementsAndParameterSources) {
  Stimulation* s = Simple({1e-3, 1e-3});
  StimChannel* c = ChannelOf(s, 1);
  ComputeStimFixed_CheckStim(s);
  EXPECT_TRUE(c->IsFixed);
  EXPECT_FALSE(c->UsesParameters);
  SegmentOf(c, 2)->VoltageSource = 3;
  ComputeStimFixed_CheckStim(s);
  EXPECT_TRUE(c->IsFixed);
  EXPECT_TRUE(c->UsesParameters);
  SegmentOf(c, 1)->DeltaVIncrement = 0.01;
  ComputeStimFixed_CheckStim(s);
  EXPECT_FALSE(c->IsFixed);
  SegmentOf(c, 1)->DeltaVIncrement = 0.0;
  c->HoldLastSeg = true;
  ComputeStimFixed_CheckStim(s);
  EXPECT_FALSE(c->IsFixed);
}

// A LeakOn on the input channel (DacMode 0) alone does not count. With true, the call clears that
// channel's LeakOn and LeakStore and the sequence's leak count. Once the output channel has
// LeakOn, the query is true.
TEST_F(CheckStimTest, LeakAndContinuousQueries) {
  Stimulation* s = Simple({1e-3, 1e-3});
  StimChannel* c = ChannelOf(s, 1);
  StimChannel* input = Chan(s);
  input->DacMode = 0;
  input->LeakOn = true;
  input->LeakStore = 1;
  Seg(input, 0.0, 1e-3);
  s->NumberOfLeaks = 4;
  EXPECT_FALSE(CheckForLeak_CheckStim(s, true));
  EXPECT_FALSE(input->LeakOn);
  EXPECT_EQ(s->NumberOfLeaks, 0);
  EXPECT_EQ(input->LeakStore, 0);
  c->LeakOn = true;
  EXPECT_TRUE(CheckForLeak_CheckStim(s, true));

  // A continuous segment (SegmentClass 2) makes the query true, and together with leak pulses it
  // fails the check.
  EXPECT_FALSE(ContinuousSegmentInSequence_CheckStim(s));
  SegmentOf(c, 2)->SegmentClass = 2;
  EXPECT_TRUE(ContinuousSegmentInSequence_CheckStim(s));
  s->NumberOfLeaks = 1;
  EXPECT_FALSE(Check(s));
  EXPECT_NE(Message().find("No P/n leak correction during continuous acquisition."), std::string::npos) << Message();
}

TEST_F(CheckStimTest, HardwareLeakCorrectionNeedsANegativeLeakDelay) {
  // The hook now reports amplifier family 3, under which hardware leak correction is kept and its
  // LeakDelay is checked.
  AmplFamily_StimCheckHooks = [] { return uint8_t{3}; };
  Stimulation* s = Simple({1e-3});
  s->SampleInterval = 12e-6;
  s->LeakCompMode = 1;
  s->NumberOfLeaks = 1;
  ChannelOf(s, 1)->LeakOn = true;
  s->LeakDelay = 0.0;
  EXPECT_FALSE(Check(s));
  EXPECT_EQ(Message(),
            "Error in sequence \"S\": Hardware leak correction requires Leak Delay to be negative.");
  // With an odd count of outputs the interval stays the board's; adding a
  // second output doubles it.
  s->LeakDelay = -0.1;
  EXPECT_TRUE(Check(s)) << Message();
  StimChannel* second = Chan(s);
  second->DacChannel = 1;
  second->AdcMode = 0;
  Seg(second, 0.0, 1e-3);
  // With two outputs, the 12 us interval is below the doubled minimum.
  EXPECT_FALSE(Check(s));
  EXPECT_NE(Message().find("too short"), std::string::npos);
  // Without the hardware leak buffer the mode is switched off.
  ResetDefaults_StimCheckHooks();
  EXPECT_TRUE(Check(s)) << Message();
  EXPECT_EQ(s->LeakCompMode, 0);
}

// A damaged sweep count is checked in bounded time, with a channel that
// carries its last segment into the next sweep, ramps whose durations
// follow their scan rate, and a data start segment whose shortest duration
// is looked for over the sweeps: the largest counts end the loops as well.
TEST_F(CheckStimTest, EverySweepCountIsCheckedQuickly) {
  // The counts run from below 1 up to the int32 maximum, with neighbours around 2048 and 10000.
  for (int32_t count : {-1, 0, 1, 2, 2047, 2048, 2049, 10000, 10001, 2147483646, 2147483647}) {
    for (bool scanRates : {false, true}) {
      Stimulation* s = Simple({1e-3, 1e-3, 1e-3}, 1e-4, count);
      s->UseScanRates = scanRates;
      s->DataStartSegment = 2;
      StimChannel* c = ChannelOf(s, 1);
      c->HoldLastSeg = true;
      c->StimFlags = 2;  // relative: every sweep adds to the holding
      StimSegment* ramp = SegmentOf(c, 2);
      ramp->SegmentClass = 1;
      ramp->Voltage = 0.01;
      ramp->ScanRate = 1.0;
      ramp->DeltaTIncrement = 1e-6;
      SegmentOf(c, 3)->DeltaVIncrement = 1e-5;
      // Only the processor time of Check itself is measured against ProcessorBound_Tests(1.0).
      const double start = ThreadProcessorSeconds_Tests();
      const bool passed = Check(s);
      const double seconds = ThreadProcessorSeconds_Tests() - start;
      EXPECT_LT(seconds, ProcessorBound_Tests(1.0)) << count << (scanRates ? " sweeps, scan rates" : " sweeps");
      // Counts of 0 and -1 both fail as a negative number of sweeps. A positive count may pass or
      // fail, but a failure must leave a message.
      if (count <= 0) {
        EXPECT_FALSE(passed) << count;
        EXPECT_NE(Message().find("Negative number of sweeps."), std::string::npos) << Message();
      } else {
        EXPECT_TRUE(passed || !Message().empty()) << count;
      }
    }
  }
}
