// Series and sweeps run by the protocol runner on simulated data: a Series
// holds the protocol until it ended, the Control window's Next, Break and
// Wait act on it, Sweep events add one sweep per execution, timed sweeps
// are scheduled, and bad sequences, gap-free recording and a board that
// goes away end the run with their message.
#include <gtest/gtest.h>

#include "tests/protocols/RunAcqFixture.h"

namespace {

using ProtRunAcqTest = RunAcqFixture;

TEST_F(ProtRunAcqTest, SeriesHoldsTheNextEventUntilItEnded) {
  IV(3);
  AddSeries("IV");
  Add(Value_EventKind);
  Start();
  RunFor(5000);
  EXPECT_FALSE(State_StimBase.ProtocolRunning);
  EXPECT_FALSE(State_StimBase.Acquiring);
  ASSERT_EQ(Ran().size(), 1u);
  EXPECT_EQ(Ran()[0].second, 3);  // the Value ran after the third sweep
  EXPECT_EQ(Sweeps(), 3);
  EXPECT_EQ(SeriesEnded(), 1);
  EXPECT_EQ(Run_5.sequence, nullptr);
  EXPECT_EQ(AqDescr_StimRun.Sequence, nullptr);
}

TEST_F(ProtRunAcqTest, NextEndsTheSeriesAfterTheSweepInProgress) {
  IV(10);
  AddSeries("IV");
  Add(Value_EventKind);
  onPass = [](int32_t) {
    if (AqDescr_StimRun.SweepNumber == 2 && State_StimBase.ControlStatus == 0)
      State_StimBase.ControlStatus = 2;
  };
  Start();
  RunFor(20000);
  EXPECT_FALSE(State_StimBase.ProtocolRunning);
  ASSERT_EQ(Ran().size(), 1u);
  EXPECT_EQ(Ran()[0].second, 2);
  EXPECT_EQ(Sweeps(), 2);
  EXPECT_EQ(SeriesEnded(), 1);
}

TEST_F(ProtRunAcqTest, BreakWithoutBreakStoreDropsTheRunningSweepAndStops) {
  IV(3);
  AddSeries("IV");
  Add(Value_EventKind);
  onPass = [](int32_t) {
    if (AqDescr_StimRun.SweepNumber == 2 && State_StimBase.ControlStatus == 0)
      State_StimBase.ControlStatus = 4;
  };
  Start();
  RunFor(20000);
  EXPECT_FALSE(State_StimBase.ProtocolRunning);
  EXPECT_TRUE(Ran().empty());
  EXPECT_EQ(Sweeps(), 1);  // sweep 2 was not finished
  EXPECT_EQ(SeriesEnded(), 1);
  int afterBreak = 0;
  for (const std::string& c : Calls_ProtHooks) afterBreak += c == "AfterBreak";
  EXPECT_GE(afterBreak, 1);
}

TEST_F(ProtRunAcqTest, SweepEventsInAPerSweepLoopAddToOneSeries) {
  IV(4);
  ProtocolEvent* repeat = Add(Repeat_EventKind);
  Params_ProtBase<RepeatParams>(repeat).repeatMode = 2;
  AddSeries("IV", Sweep_EventKind, 1);
  Add(Value_EventKind, 1);
  Add(EndRepeat_EventKind, 1);
  Start();
  RunFor(20000);
  EXPECT_FALSE(State_StimBase.ProtocolRunning);
  EXPECT_EQ(SeriesEnded(), 1);
  EXPECT_EQ(Sweeps(), 4);
  ASSERT_EQ(Ran().size(), 4u);
  for (int k = 0; k < 4; ++k) EXPECT_EQ(Ran()[k].second, k + 1) << k;
}

TEST_F(ProtRunAcqTest, TimedSweepsAreDueAfterTheAverageCountOfIntervals) {
  Stimulation* s = IV(2);
  s->SweepInterval = 1.0;
  s->NoStartWait = true;
  RunningAverage_ProtRunHooks = 3;
  Settings_Setup.MinWaitTime = 0.1;
  AddSeries("IV");
  Start();
  double firstStart = 0.0, due = 0.0, secondStart = 0.0;
  onPass = [&](int32_t) {
    if (AqDescr_StimRun.SweepNumber == 1 && firstStart == 0.0) firstStart = AqDescr_StimRun.SweepStartTime;
    if (RunAcq_ProtRun.waitingForStart && due == 0.0) due = Run_5.nextEventTime;
    if (AqDescr_StimRun.SweepNumber == 2 && secondStart == 0.0) secondStart = AqDescr_StimRun.SweepStartTime;
  };
  RunFor(20000);
  EXPECT_FALSE(State_StimBase.ProtocolRunning);
  // The runner wakes "MinWaitTime" early; the board starts on time.
  EXPECT_DOUBLE_EQ(due, firstStart + 3.0 - 0.1);
  EXPECT_NEAR(secondStart, firstStart + 3.0, 1e-6);
  EXPECT_EQ(Sweeps(), 2);
}

TEST_F(ProtRunAcqTest, WaitBeforeTheFirstSweepFromTheControlWindow) {
  Stimulation* s = IV(1);
  s->SweepInterval = 5.0;
  Settings_Setup.MinWaitTime = 0.1;
  const double t = Now();
  ASSERT_TRUE(StartSeq_ProtRun(s, false, true));
  EXPECT_TRUE(State_StimBase.Acquiring);
  double asked = 0.0, started = 0.0;
  onPass = [&](int32_t) {
    if (RunAcq_ProtRun.waitingForStart) asked = Now();  // the last pass that waited
    if (started == 0.0 && AqDescr_StimRun.Sweep) started = AqDescr_StimRun.SweepStartTime;
  };
  RunFor(20000, 0.01);
  EXPECT_FALSE(State_StimBase.Acquiring);
  // The runner starts it "MinWaitTime" before it is due, the board on time.
  EXPECT_NEAR(asked - t, 4.9, 0.011);
  EXPECT_NEAR(started - t, 5.0, 1e-6);
  EXPECT_EQ(Sweeps(), 1);
  // A second start while one is acquired is refused.
  ASSERT_TRUE(StartSeq_ProtRun(s, false, true));
  EXPECT_FALSE(StartSeq_ProtRun(s, false, true));
  EXPECT_EQ(Notebook().back(), "Cannot start a Series while acquiring one!");
}

TEST_F(ProtRunAcqTest, BadSequencesAndGapFreeEndTheRun) {
  IV(1);
  AddSeries("Missing");
  Notebook();
  Start();
  RunFor(100);
  EXPECT_FALSE(State_StimBase.ProtocolRunning);
  bool found = false;
  for (const std::string& l : Notebook()) found |= l == " ## PGF-sequence not found: Missing ## ";
  EXPECT_TRUE(found);

  // A sequence that fails its check (no interval) before the first sweep.
  Stimulation* bad = Sequence(1, 0.0);
  Assign_Strings(bad->EntryName, "Bad");
  Input(bad, 0);
  bad->IsValid = false;
  ProtocolEvent* e = Event_ProtBase = static_cast<ProtocolEvent*>(Get_Tree(Protocol_ProtBase, 1));
  Assign_Strings(Params_ProtBase<SeriesParams>(e).sequence, "Bad");
  Params_ProtBase<SeriesParams>(e).adjust = true;
  Start();
  RunFor(100);
  EXPECT_FALSE(State_StimBase.ProtocolRunning);
  EXPECT_EQ(Sweeps(), 0);
  std::vector<std::string> checks = Alerts();
  ASSERT_FALSE(checks.empty());
  EXPECT_EQ(checks[0].find("Error in sequence \"Bad\""), 0u);

  // During gap-free recording an output event stops the run.
  Services_ProtRun.GapFreeRunning = [] { return true; };
  Add(Value_EventKind);
  Add(SetDAC_EventKind);
  Add(Value_EventKind);
  e->skip = true;
  Start();
  RunFor(100);
  EXPECT_FALSE(State_StimBase.ProtocolRunning);
  EXPECT_EQ(Ran().size(), 1u);
  EXPECT_EQ(Alerts(), std::vector<std::string>{
                          "Protocol aborted: This event is not allowed during gap-free acquisition!"});
}

TEST_F(ProtRunAcqTest, AnInterfaceThatClosesDuringASeriesEndsTheRun) {
  TanqSimConfig config;
  config.board = TanqA_TanqSim;
  Configure_TanqSim(config);
  ASSERT_TRUE(InitInterface_Tanq(TanqA_BoardKind));
  State_StimBase.NoHardware = false;
  IV(5);
  AddSeries("IV");
  Add(Value_EventKind);
  onPass = [](int32_t) {
    if (AqDescr_StimRun.SweepNumber == 2 && Status_Tanq() != 0) Close_Tanq();
  };
  Start();
  const int32_t passes = RunFor(100000);
  EXPECT_LT(passes, 100000);
  EXPECT_FALSE(State_StimBase.ProtocolRunning);
  EXPECT_FALSE(State_StimBase.Acquiring);
  EXPECT_TRUE(Ran().empty());
  EXPECT_LE(Sweeps(), 2);
}

}  // namespace
