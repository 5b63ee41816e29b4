// The protocol runner driven pass by pass on the fake clock: starting and
// its refusals, delays on the schedule, bursts, waits, loops, conditions,
// jumps, BREAK and subroutine calls, and bad protocols that must end with
// their message rather than hang.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>

#include "protocols/ProtRunProcs.h"
#include "tests/protocols/RunFixture.h"

namespace {

using ProtRunTest = RunFixture;

TEST_F(ProtRunTest, StartSkipsALeadingEndAndRefusesASecondRun) {
  // The END_IF at index 0 is passed over at start, so only the Value events at indices 1 and 2
  // run.
  Add(EndIf_EventKind);
  Add(Value_EventKind);
  Add(Value_EventKind);
  Start();
  EXPECT_TRUE(State_StimBase.ProtocolRunning);
  EXPECT_EQ(Lines("Execute protocol:"), std::vector<std::string>{"Execute protocol:   Test"});
  // A second full run while one is active is refused with a notebook line.
  StartProtocol_ProtRun(0, LastEvent_ProtBase, false, true);
  EXPECT_EQ(Lines("Cannot"), std::vector<std::string>{"Cannot start a Protocol while executing one!"});
  // A step may start while the protocol runs.
  StartProtocol_ProtRun(2, 2, true, true);
  EXPECT_TRUE(Lines("Cannot").empty());
  StopProtocol_ProtRun();

  // After StopProtocol_ProtRun, a new start runs to the end within one second of passes.
  Start();
  RunFor(1.0);
  EXPECT_FALSE(State_StimBase.ProtocolRunning);
  EXPECT_EQ(RanIndices(), (std::vector<int32_t>{1, 2}));

  // A series being acquired blocks a start.
  State_StimBase.Acquiring = true;
  Start();
  EXPECT_EQ(Lines("Cannot"), std::vector<std::string>{"Cannot start a Protocol while acquiring a Series!"});
  State_StimBase.Acquiring = false;
  // Without WriteEvents the start line is still written, the events not.
  Settings_Setup.WriteEvents = false;
  Start();
  RunFor(1.0);
  std::vector<std::string> lines = Notebook();
  ASSERT_EQ(lines.size(), 1u);
  EXPECT_EQ(lines[0], "Execute protocol:   Test");
  // With no protocol selected, the start only writes its refusal.
  Protocol_ProtBase = nullptr;
  Start();
  EXPECT_EQ(Lines("There is"), std::vector<std::string>{"There is no Protocol to execute!"});
}

TEST_F(ProtRunTest, DelaysKeepTheirScheduleAndRestartWhenBehind) {
  // Five Value events with a 1 s delay each. Event k is due k seconds after the start, so the
  // first runs at once.
  for (int k = 0; k < 5; ++k) Add(Value_EventKind, 0, 1.0);
  const double t = Now();
  Start();
  // Passes every 0.13 s: each event runs at the first pass after its time.
  RunFor(10.0, 0.13);
  ASSERT_EQ(Ran().size(), 5u);
  // Each event lands at or after its due time and before the next 0.13 s pass.
  for (int k = 0; k < 5; ++k) {
    EXPECT_GE(Ran()[k].second, t + k - 1e-9) << k;
    EXPECT_LT(Ran()[k].second, t + k + 0.13) << k;
  }

  // Held up: the third runs at t+4.5, the fourth at once, the fifth a
  // delay later.
  Ran().clear();
  // Trace: event 1 runs at u+1, then the clock jumps to u+4.5. Event 2, due at u+2, runs there,
  // and event 3, due at u+3, runs at the next pass at the same time. The pass at u+5 leaves event
  // 4 waiting: it is due 1 s after event 3 ran, at u+5.5, not at its original u+4.
  const double u = Now();
  Start();
  NextProtocol_ProtRun();
  AdvanceFakeClock(1.0);
  NextProtocol_ProtRun();
  AdvanceFakeClock(3.5);
  NextProtocol_ProtRun();
  NextProtocol_ProtRun();
  AdvanceFakeClock(0.5);
  NextProtocol_ProtRun();
  EXPECT_EQ(Ran().size(), 4u);
  AdvanceFakeClock(0.5);
  NextProtocol_ProtRun();
  ASSERT_EQ(Ran().size(), 5u);
  EXPECT_DOUBLE_EQ(Ran()[2].second - u, 4.5);
  EXPECT_DOUBLE_EQ(Ran()[3].second - u, 4.5);
  EXPECT_DOUBLE_EQ(Ran()[4].second - u, 5.5);
}

TEST_F(ProtRunTest, BurstsEndAtBlockingAmplifierAndDelays) {
  Add(Amplifier_EventKind);
  Add(Value_EventKind);
  ProtocolEvent* wait = Add(Wait_EventKind);
  Params_ProtBase<WaitParams>(wait).time = 5.0;
  wait->skip = true;  // costs nothing
  Add(Value_EventKind);
  Add(Wait_EventKind);  // abs 0 s: ends the burst
  Add(Value_EventKind);
  Start();
  // Pass 1 runs only the Amplifier event, which ends its burst. Pass 2 runs 1, passes over the
  // skipped Wait and runs 3 until the zero Wait at 4. Pass 3 runs 5.
  NextProtocol_ProtRun();
  EXPECT_EQ(RanIndices(), std::vector<int32_t>{0});
  NextProtocol_ProtRun();
  EXPECT_EQ(RanIndices(), (std::vector<int32_t>{0, 1, 3}));
  NextProtocol_ProtRun();
  EXPECT_EQ(RanIndices(), (std::vector<int32_t>{0, 1, 3, 5}));
}

TEST_F(ProtRunTest, WaitModesAndStop) {
  ProtocolEvent* key = Add(Wait_EventKind);
  // Wait modes used here: 3 waits for the key {2, 'x'}, 2 waits at the Icon, and the default mode
  // with time 10^9 waits on the clock.
  Params_ProtBase<WaitParams>(key).waitMode = 3;
  Params_ProtBase<WaitParams>(key).key = ProtKey{2, 'x'};
  Add(Value_EventKind);
  ProtocolEvent* icon = Add(Wait_EventKind);
  Params_ProtBase<WaitParams>(icon).waitMode = 2;
  Add(Value_EventKind);
  ProtocolEvent* abs = Add(Wait_EventKind);
  Params_ProtBase<WaitParams>(abs).time = 1e9;
  Add(Value_EventKind);
  Start();
  RunFor(2.0);
  // Two seconds of passes run nothing and leave ControlStatus at 1 while the key wait holds.
  EXPECT_TRUE(Ran().empty());
  EXPECT_EQ(State_StimBase.ControlStatus, 1);
  LastKey_2 = ProtKey{2, 'x'};
  NextProtocol_ProtRun();
  // The key ended the wait; the Icon wait of the same burst waits for the
  // user to resume.
  EXPECT_EQ(RanIndices(), std::vector<int32_t>{1});
  RunFor(1.0);
  EXPECT_EQ(RanIndices(), std::vector<int32_t>{1});
  EXPECT_EQ(State_StimBase.ControlStatus, 1);
  // Clearing ControlStatus resumes the run; two passes later event 3 has run.
  State_StimBase.ControlStatus = 0;
  NextProtocol_ProtRun();
  NextProtocol_ProtRun();
  EXPECT_EQ(RanIndices(), (std::vector<int32_t>{1, 3}));
  // A wait of 10^9 s ends on Stop at the next pass.
  RunFor(1.0);
  EXPECT_TRUE(State_StimBase.ProtocolRunning);
  State_StimBase.ControlStatus = 3;
  NextProtocol_ProtRun();
  EXPECT_FALSE(State_StimBase.ProtocolRunning);

  // An unknown wait mode 7 ends the run at its first pass with a marked notebook line.
  Params_ProtBase<WaitParams>(key).waitMode = 7;
  State_StimBase.ControlStatus = 0;
  Notebook();
  Start();
  NextProtocol_ProtRun();
  EXPECT_FALSE(State_StimBase.ProtocolRunning);
  EXPECT_EQ(Lines("##"), std::vector<std::string>{" ## wait type unknown ## "});
}

TEST_F(ProtRunTest, RepeatCountsLogsAndPeriods) {
  // Count 3 with no period gives three runs within five seconds and one log line per repetition.
  AddRepeat(3);
  Add(Value_EventKind, 1);
  Add(EndRepeat_EventKind, 1);
  Start();
  RunFor(5.0);
  EXPECT_EQ(Ran().size(), 3u);
  EXPECT_EQ(Lines("repeat:"),
            (std::vector<std::string>{"          repeat: 1 of 3", "          repeat: 2 of 3",
                                      "          repeat: 3 of 3"}));

  // Period 2 s, increment 0.5 s: repetitions at t, t+2, t+4.5, t+7.5.
  Params_ProtBase<RepeatParams>(EventAt(Protocol_ProtBase, 1)).count = 4;
  Params_ProtBase<RepeatParams>(EventAt(Protocol_ProtBase, 1)).period = 2.0;
  Params_ProtBase<RepeatParams>(EventAt(Protocol_ProtBase, 1)).periodInc = 0.5;
  Ran().clear();
  const double t = Now();
  Start();
  // Passes every 0.25 s fall exactly on each due time (2.0, 4.5, 7.5), so the times match to 1e-9.
  RunFor(20.0, 0.25);
  ASSERT_EQ(Ran().size(), 4u);
  const double want[4] = {0.0, 2.0, 4.5, 7.5};
  for (int k = 0; k < 4; ++k) EXPECT_NEAR(Ran()[k].second - t, want[k], 1e-9) << k;
}

TEST_F(ProtRunTest, BadRepeatsEndOrRunAtOnce) {
  // Counts 0 and -1 run the body once and end. A NaN period with count 3 runs all three
  // repetitions within the one second of passes instead of waiting.
  ProtocolEvent* repeat = AddRepeat(0);
  Add(Value_EventKind, 1);
  Add(EndRepeat_EventKind, 1);
  struct Case {
    int32_t count;
    double period;
    size_t runs;
  } cases[] = {{0, 0.0, 1}, {-1, 0.0, 1}, {3, std::numeric_limits<double>::quiet_NaN(), 3}};
  for (const Case& c : cases) {
    Params_ProtBase<RepeatParams>(repeat).count = c.count;
    Params_ProtBase<RepeatParams>(repeat).period = c.period;
    Ran().clear();
    Start();
    RunFor(1.0);
    EXPECT_FALSE(State_StimBase.ProtocolRunning) << c.count;
    EXPECT_EQ(Ran().size(), c.runs) << c.count;
  }
}

TEST_F(ProtRunTest, ConditionsOnAValue) {
  // Static so the lambda, which captures nothing, can read it; each case sets it before starting.
  static double value = 0.0;
  Services_ProtRun.ProtocolValue = [](int32_t) { return value; };
  ProtocolEvent* ifEvent = Add(If_EventKind);
  Add(Value_EventKind, 1);
  Add(EndIf_EventKind, 1);
  IfParams& p = Params_ProtBase<IfParams>(ifEvent);
  p.operand1 = 4;  // Value-1
  p.index1 = 0;
  struct Case {
    double value;
    uint8_t comparison;
    double right;
    double tolerance;
    bool taken;
    const char* text;
  } cases[] = {
      {3.00002, 4, 3.0, 0.0, true, nullptr},
      {3.0001, 4, 3.0, 0.0, false, nullptr},
      {3.0001, 4, 3.0, 0.001, true, nullptr},
      {3.0001, 5, 3.0, 0.0, true, nullptr},
      {-4.0, 2, 3.0, 0.0, true, nullptr},
      {7.0, 6, 0.5, 0.0, false, ": invalid "},
      {7.0, 6, 3.0, 0.0, false, " MOD 3 = 1"},
      {9.0, 6, 3.0, 0.0, true, " MOD 3 = 0"},
      {std::nan(""), 7, 0.0, 0.0, true, " invalid "},
  };
  // Comparison 4 with no tolerance treats a difference of 0.00002 as equal and 0.0001 as unequal;
  // a tolerance of 0.001 admits the latter. Comparison 6 is MOD: 7 MOD 3 = 1 is false, 9 MOD 3 = 0
  // is true, and a divisor of 0.5 is invalid and false. Comparison 7 on a NaN value is true.
  for (const Case& c : cases) {
    value = c.value;
    p.comparison = c.comparison;
    p.value = c.right;
    p.tolerance = c.tolerance;
    Ran().clear();
    Notebook();
    Start();
    RunFor(1.0);
    EXPECT_EQ(Ran().size(), c.taken ? 1u : 0u) << c.value << " " << int(c.comparison);
    std::vector<std::string> result = Lines("IF result: ");
    // Every case writes exactly one IF result line. It starts with the operand name and ends in
    // TRUE or FALSE.
    ASSERT_EQ(result.size(), 1u);
    EXPECT_EQ(result[0].find("       IF result: Value-1 = "), 0u) << result[0];
    if (c.text) {
      EXPECT_NE(result[0].find(c.text), std::string::npos) << result[0];
    }
    EXPECT_NE(result[0].find(c.taken ? "=> TRUE" : "=> FALSE"), std::string::npos) << result[0];
  }
}

TEST_F(ProtRunTest, IfElsifElseRunOneBranch) {
  ProtocolEvent* first = Add(If_EventKind);
  Add(Value_EventKind, 1);  // 1
  ProtocolEvent* second = Add(Elsif_EventKind, 1);
  Add(Value_EventKind, 1);  // 3
  Add(Else_EventKind, 1);
  Add(Value_EventKind, 1);  // 5
  Add(EndIf_EventKind, 1);
  Add(Value_EventKind);     // 7
  struct Case {
    uint8_t first, second;
    std::vector<int32_t> ran;
    size_t ifResults;
  } cases[] = {{17, 17, {1, 7}, 1}, {18, 17, {3, 7}, 2}, {18, 18, {5, 7}, 2}};
  // Operand 17 makes a condition true and 18 makes it false here. IF true runs index 1 with one
  // result line. IF false with ELSIF true runs 3 with two result lines. Both false runs the ELSE
  // branch at 5. Index 7, after END_IF, runs each time.
  for (const Case& c : cases) {
    Params_ProtBase<IfParams>(first).operand1 = c.first;
    Params_ProtBase<IfParams>(second).operand1 = c.second;
    Ran().clear();
    Notebook();
    Start();
    RunFor(1.0);
    EXPECT_EQ(RanIndices(), c.ran);
    std::vector<std::string> lines = Notebook();
    int executes = 0, results = 0;
    for (const std::string& l : lines) {
      executes += l.find("execute (") != std::string::npos && l.find("IF") != std::string::npos;
      results += l.find("IF result:") != std::string::npos;
    }
    EXPECT_EQ(executes, 1);  // the IF; ELSIF, ELSE and END_IF write none
    EXPECT_EQ(size_t(results), c.ifResults);
  }
}

TEST_F(ProtRunTest, GotoWrapsAroundAndAMissingMarkEndsTheRun) {
  static int passes = 0;
  passes = 0;
  // Records each action as the default hook does. On the second call it renames the mark at entry
  // 1, the GOTO_MARK "Top".
  Services_ProtRun.NonBlockingAction = [](ProtocolEvent* e, StrOut error) {
    Clear_Strings(error);
    Ran().push_back({GetEntry_Tree(e) - 1, GetTime_RealTime()});
    // The second time round the mark is renamed, so the GOTO fails.
    if (++passes == 2) Assign_Strings(Params_ProtBase<GotoParams>(EventAt(Protocol_ProtBase, 1)).markName, "gone");
    return true;
  };
  AddNamed(GotoMark_EventKind, "Top");
  Add(Value_EventKind);
  // The GOTO names "TOP" yet finds the mark "Top", so the match ignores case. The jump back runs
  // index 1 a second time.
  AddNamed(Goto_EventKind, "TOP");
  AddNamed(GotoMark_EventKind, "later");
  Start();
  RunFor(1.0);
  // With the mark renamed, the GOTO fails and the run ends, with no ## line.
  EXPECT_FALSE(State_StimBase.ProtocolRunning);
  EXPECT_EQ(RanIndices(), (std::vector<int32_t>{1, 1}));
  EXPECT_TRUE(Lines("##").empty());
}

TEST_F(ProtRunTest, BreakInEachScope) {
  auto addBreak = [](BreakScope scope, int16_t level) {
    Params_ProtBase<BreakParams>(Add(Break_EventKind, level)).breakScope = scope;
  };
  // Operand 17 makes the IF true, so its BREAK runs.
  Params_ProtBase<IfParams>(Add(If_EventKind)).operand1 = 17;
  addBreak(2, 1);
  Add(Value_EventKind, 1);  // 2, passed over
  Add(EndIf_EventKind, 1);
  AddRepeat(5);             // 4
  Add(Value_EventKind, 1);  // 5
  addBreak(1, 1);
  Add(EndRepeat_EventKind, 1);
  Add(Value_EventKind);     // 8
  addBreak(0, 0);
  Add(Value_EventKind);     // 10, never
  // Scope 2 leaves the IF before index 2. Scope 1 leaves the REPEAT after its first pass, so 5
  // runs once of five. Scope 0 ends the protocol before index 10.
  Start();
  RunFor(1.0);
  EXPECT_FALSE(State_StimBase.ProtocolRunning);
  EXPECT_EQ(RanIndices(), (std::vector<int32_t>{5, 8}));

  // Without their block.
  for (BreakScope scope : {BreakScope(1), BreakScope(2)}) {
    // Each scope is tried in a fresh one-event protocol. A scope-1 or scope-2 BREAK at level 0
    // ends the run with one "Event without" line.
    Shutdown_Tree(ProtocolTree_ProtBase);
    InitEvents_ProtProcs();
    MakePool({"Alone"});
    addBreak(scope, 0);
    Notebook();
    Start();
    RunFor(1.0);
    EXPECT_FALSE(State_StimBase.ProtocolRunning);
    EXPECT_EQ(Lines("Event without").size(), 1u);
  }
}

TEST_F(ProtRunTest, ChainCallsReturnAndTooManyCalls) {
  // A fresh pool holds Main and Sub. Sub has one Value event, and Main calls it with returns
  // inside a two-pass REPEAT.
  Shutdown_Tree(ProtocolTree_ProtBase);
  InitEvents_ProtProcs();
  MakePool({"Main", "Sub"});
  SwitchProtocol_ProtProcs(Protocol(2));
  Add(Value_EventKind);
  SwitchProtocol_ProtProcs(Protocol(1));
  AddRepeat(2);
  ProtocolEvent* chain = Add(Chain_EventKind, 1);
  Assign_Strings(Params_ProtBase<ChainParams>(chain).protocolName, "Sub");
  Params_ProtBase<ChainParams>(chain).returns = true;
  Add(Value_EventKind, 1);
  Add(EndRepeat_EventKind, 1);
  Start();
  RunFor(2.0);
  EXPECT_FALSE(State_StimBase.ProtocolRunning);
  // Sub's event (index 0) then the caller's event after the Chain, twice.
  EXPECT_EQ(RanIndices(), (std::vector<int32_t>{0, 2, 0, 2}));
  // Each return writes one line, and the call stack index is back at 0 after the run.
  EXPECT_EQ(Lines("Return to protocol: Main").size(), 2u);
  EXPECT_EQ(StackIndex_8, 0);

  // A protocol that calls itself: 49 calls are held, the 50th is refused.
  SwitchProtocol_ProtProcs(Protocol(2));
  // Sub now chains to itself after its Value event. Each entry into Sub runs index 0 once, so
  // Ran() counts the entries made before the refusal ends the run.
  ProtocolEvent* self = Add(Chain_EventKind);
  Assign_Strings(Params_ProtBase<ChainParams>(self).protocolName, "Sub");
  Params_ProtBase<ChainParams>(self).returns = true;
  Ran().clear();
  Start();
  RunFor(5.0);
  EXPECT_FALSE(State_StimBase.ProtocolRunning);
  EXPECT_EQ(Ran().size(), 50u);
  EXPECT_EQ(Lines("##"), std::vector<std::string>{" ## Too many subroutine calls ## "});

  // A Chain to a protocol that does not exist ends the run.
  Assign_Strings(Params_ProtBase<ChainParams>(self).protocolName, "Nowhere");
  Start();
  RunFor(1.0);
  EXPECT_FALSE(State_StimBase.ProtocolRunning);
}

}  // namespace

namespace {

TEST_F(ProtRunTest, ARefusedCommandEndsTheRun) {
  // The module's own action is used, so the command text goes through the macro check instead of
  // the recording stub.
  Services_ProtRun.NonBlockingAction = NonBlockingEvent_ProtRunProcs;
  ProtocolEvent* command = Add(Command_EventKind);
  Assign_Strings(Params_ProtBase<CommandParams>(command).commandText, "Osci Wipe");
  ProtocolEvent* value = Add(Value_EventKind);
  Params_ProtBase<ValueParams>(value).target = 11;
  Params_ProtBase<ValueParams>(value).operand = 9;
  Settings_Setup.Value[0] = 1;
  Notebook();
  Start();
  RunFor(1.0);
  EXPECT_FALSE(State_StimBase.ProtocolRunning);
  EXPECT_EQ(Settings_Setup.Value[0], 1);  // the Value event after it never ran
  const std::vector<std::string> lines = Notebook();
  auto count = [&](const std::string& line) { return std::count(lines.begin(), lines.end(), line); };
  // The marked line and the protocol error line each appear once, so the refusal is not reported
  // twice.
  EXPECT_EQ(count(" ## Error in Command text: Osci Wipe ## "), 1);
  EXPECT_EQ(count("Error in protocol \"Test\" - macro: \"Osci Wipe\"."), 1);
}

}  // namespace
