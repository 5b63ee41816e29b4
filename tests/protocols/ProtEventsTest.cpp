/*
 * These tests exercise the protocol editor's event operations on a pool protocol: insertion with
 * automatic partner events and levels, the nesting checks that refuse an insertion, searches back
 * and forth over levels, and deleting, moving, skipping, duplicating and stepping through events.
 * Each test builds events with MakeEvents from (kind, level) pairs and checks the result through
 * Shape, which yields the same pairs. Tests that need a fresh protocol shut the tree down and call
 * InitEvents_ProtProcs before building again. Refusals are read from the notebook or from alerts.
 */
#include <algorithm>

#include "PoolFixture.h"
#include "tests/Slowdown.h"

namespace {

using Shape_t = std::vector<std::pair<int, int>>;
// Short names for the event kinds used in the shape tables.
constexpr EventKind kIf = If_EventKind, kElsif = Elsif_EventKind, kElse = Else_EventKind,
                    kEndIf = EndIf_EventKind, kRep = Repeat_EventKind, kEndRep = EndRepeat_EventKind,
                    kSweep = Sweep_EventKind, kSeries = Series_EventKind, kBeep = Beep_EventKind,
                    kComment = Comment_EventKind;

class ProtEventsTest : public PoolFixture {
 protected:
  // Inserts relative to CurrentEvent_ProtBase and discards the number and wasEmpty outputs.
  bool Insert(EventKind kind, bool after) {
    int32_t number = 0;
    bool wasEmpty = false;
    return InsertItem_ProtProcs(kind, after, number, wasEmpty);
  }
  // The alerts shown, without the questions for a position.
  static std::vector<std::string> Refusals() {
    // Drops the prompts for a move target, so only the refusal texts are left.
    std::vector<std::string> out;
    for (const std::string& text : Alerts()) {
      if (text != "Position to which to move:") out.push_back(text);
    }
    return out;
  }
};

TEST_F(ProtEventsTest, InsertingAddsPartnersOnTheirLevels) {
  MakeEvents({{kBeep, 0}});
  // A REPEAT inserted after the Beep brings its END_REPEAT, one level deeper, and the new REPEAT
  // becomes the current event.
  ASSERT_TRUE(Insert(kRep, true));
  EXPECT_EQ(Shape(), (Shape_t{{kBeep, 0}, {kRep, 0}, {kEndRep, 1}}));
  EXPECT_EQ(CurrentEvent_ProtBase, 1);
  CurrentEvent_ProtBase = 2;
  ASSERT_TRUE(Insert(kBeep, true));  // after the END_REPEAT: back on 0
  EXPECT_EQ(Shape().back(), std::make_pair(int(kBeep), 0));
  // LastEvent_ProtBase is the 0-based index of the last event.
  EXPECT_EQ(LastEvent_ProtBase, 3);

  Shutdown_Tree(ProtocolTree_ProtBase);
  InitEvents_ProtProcs();
  MakeEvents({{kRep, 0}, {kBeep, 1}, {kEndRep, 1}});
  CurrentEvent_ProtBase = 1;
  // A Sweep inserted after the Beep inside the loop gets its own REPEAT (mode 2, named "REPEAT")
  // at level 1, with the Sweep and its END_REPEAT at level 2; the current event is that REPEAT.
  ASSERT_TRUE(Insert(kSweep, true));
  EXPECT_EQ(Shape(), (Shape_t{{kRep, 0}, {kBeep, 1}, {kRep, 1}, {kSweep, 2}, {kEndRep, 2}, {kEndRep, 1}}));
  EXPECT_EQ(CurrentEvent_ProtBase, 2);
  EXPECT_EQ(Params_ProtBase<RepeatParams>(EventAt(Protocol_ProtBase, 3)).repeatMode, 2);
  EXPECT_STREQ(EventAt(Protocol_ProtBase, 3)->kindName, "REPEAT");

  // Before: the new event (a Sweep's REPEAT) takes the current place.
  CurrentEvent_ProtBase = 1;
  // The IF takes position 1, and its END_IF one level deeper follows it; the current index stays
  // at 1.
  ASSERT_TRUE(Insert(kIf, false));
  EXPECT_EQ(Shape()[1], std::make_pair(int(kIf), 1));
  EXPECT_EQ(Shape()[2], std::make_pair(int(kEndIf), 2));
  EXPECT_EQ(CurrentEvent_ProtBase, 1);
}

TEST_F(ProtEventsTest, MethodEventsGetTheirOwnLoop) {
  MakePool({"M"});
  // A CV event arrives wrapped in a REPEAT owned by "CV", with count 1, counter 1 and mode 0; the
  // current event is that REPEAT.
  ASSERT_TRUE(Insert(CV_EventKind, true));
  EXPECT_EQ(Shape(), (Shape_t{{kRep, 0}, {CV_EventKind, 1}, {kEndRep, 1}}));
  EXPECT_EQ(CurrentEvent_ProtBase, 1);
  RepeatParams& p = Params_ProtBase<RepeatParams>(EventAt(Protocol_ProtBase, 1));
  EXPECT_STREQ(p.owner, "CV");
  EXPECT_EQ(p.count, 1);
  EXPECT_EQ(p.counter, 1);
  EXPECT_EQ(p.repeatMode, 0);
  CurrentEvent_ProtBase = 2;
  // Inserted after the first loop's END_REPEAT, the EIS loop starts at position 4, which becomes
  // current.
  ASSERT_TRUE(Insert(EIS_EventKind, true));
  EXPECT_EQ(Shape(), (Shape_t{{kRep, 0}, {CV_EventKind, 1}, {kEndRep, 1}, {kRep, 0}, {EIS_EventKind, 1},
                              {kEndRep, 1}}));
  EXPECT_EQ(CurrentEvent_ProtBase, 4);
  EXPECT_STREQ(Params_ProtBase<RepeatParams>(EventAt(Protocol_ProtBase, 4)).owner, "EIS");
  // An Empty first event stays behind the new one.
  Shutdown_Tree(ProtocolTree_ProtBase);
  InitEvents_ProtProcs();
  MakeEvents({{Empty_EventKind, 0}});
  ASSERT_TRUE(Insert(kBeep, true));
  EXPECT_EQ(Shape(), (Shape_t{{kBeep, 0}, {Empty_EventKind, 0}}));
  // The current event stays 0, the new Beep.
  EXPECT_EQ(CurrentEvent_ProtBase, 0);
}

TEST_F(ProtEventsTest, FirstEventWithoutAProtocolMakesOne) {
  // Cancel on the name prompt still leaves a protocol "Prot-1", but with no events and a notebook
  // error.
  QueueButton_PModal("Cancel");
  EXPECT_FALSE(Insert(kBeep, true));
  EXPECT_EQ(Names(), std::vector<std::string>{"Prot-1"});
  EXPECT_EQ(Entries_Tree(Protocol_ProtBase), 0);
  EXPECT_EQ(Notebook(), std::vector<std::string>{"Error creating new event."});
  Protocol_ProtBase = nullptr;
  // With no current protocol, the next insert asks for a name, and "Mine" becomes a second
  // protocol holding the Beep.
  AnswerText("Mine");
  EXPECT_TRUE(Insert(kBeep, true));
  EXPECT_EQ(Names(), (std::vector<std::string>{"Prot-1", "Mine"}));
  EXPECT_EQ(Shape(), (Shape_t{{kBeep, 0}}));
  // Positions outside the protocol are refused.
  int32_t count = 7;
  // Position -1, position 5 in a one-event protocol, and NoKind are all refused; count starts at 7
  // and is set to 0.
  EXPECT_FALSE(AllocateEvent_ProtProcs(kBeep, -1, count));
  EXPECT_FALSE(AllocateEvent_ProtProcs(kBeep, 5, count));
  EXPECT_FALSE(AllocateEvent_ProtProcs(NoKind_EventKind, 0, count));
  EXPECT_EQ(count, 0);
  EXPECT_EQ(Entries_Tree(Protocol_ProtBase), 1);
}

TEST_F(ProtEventsTest, NestingRules) {
  struct Case {
    Shape_t events;
    int current;
    EventKind kind;
    bool after;
    const char* refusal;  // nullptr: accepted
  } cases[] = {
      {{{kIf, 0}, {kBeep, 1}, {kEndIf, 1}}, 1, kElsif, true, nullptr},
      {{{kIf, 0}, {kBeep, 1}, {kEndIf, 1}}, 0, kElse, true, nullptr},
      {{{kIf, 0}, {kBeep, 1}, {kElse, 1}, {kBeep, 1}, {kEndIf, 1}}, 1, kElsif, true,
       "No \"ELSE\" allowed after \"ELSIF\"."},
      {{{kIf, 0}, {kBeep, 1}, {kElse, 1}, {kBeep, 1}, {kEndIf, 1}}, 3, kElse, true,
       "No \"ELSE\" allowed before \"ELSE\"."},
      {{{kIf, 0}, {kBeep, 1}, {kElsif, 1}, {kBeep, 1}, {kEndIf, 1}}, 1, kElse, true,
       "No \"ELSIF\" allowed after \"ELSE\"."},
      {{{kIf, 0}, {kBeep, 1}, {kEndIf, 1}}, 2, kElse, true, "No \"END_IF\" found after \"ELSE\"."},
      {{{kBeep, 0}}, 0, kElsif, true, "No \"IF\" found before \"ELSIF\"."},
      {{{kRep, 0}, {kSweep, 1}, {kEndRep, 1}}, 1, kSeries, true,
       "\"Acquire Series\" cannot be inside an \"Acquire Each Sweep\" loop."},
      {{{kRep, 0}, {kSweep, 1}, {kEndRep, 1}}, 2, kSeries, true, nullptr},
      {{{kRep, 0}, {kSweep, 1}, {kEndRep, 1}}, 0, kSweep, true, "\"Acquire Each Sweep\" cannot be nested."},
      {{{kBeep, 0}, {kRep, 0}, {kSweep, 1}, {kEndRep, 1}}, 0, kSweep, false, nullptr},
      {{{kRep, 0}, {kBeep, 1}, {kComment, 0}, {kSweep, 1}, {kEndRep, 1}}, 1, kSeries, true,
       "\"Acquire Series\" cannot be inside an \"Acquire Each Sweep\" loop."},
      {{{kBeep, 0}}, 0, Empty_EventKind, true, ""},
      {{{kBeep, 0}}, 0, kRep, true, nullptr},
  };
  for (const Case& c : cases) {
    Shutdown_Tree(ProtocolTree_ProtBase);
    InitEvents_ProtProcs();
    std::vector<std::pair<EventKind, int16_t>> events;
    for (auto [k, l] : c.events) events.emplace_back(EventKind(k), int16_t(l));
    MakeEvents(events);
    CurrentEvent_ProtBase = c.current;
    SCOPED_TRACE(std::to_string(c.kind) + " at " + std::to_string(c.current));
    // The cases are traced from the current index and the insert direction; only refused cases add
    // a notebook line.
    EXPECT_EQ(InsertionAllowed_ProtProcs(c.kind, c.after), c.refusal == nullptr);
    std::vector<std::string> lines = Notebook();
    if (c.refusal && *c.refusal) {
      EXPECT_EQ(lines, std::vector<std::string>{c.refusal});
    } else {
      EXPECT_TRUE(lines.empty());
    }
  }
  // Anything goes into an empty protocol; nothing while a pop-up is tracked.
  Shutdown_Tree(ProtocolTree_ProtBase);
  InitEvents_ProtProcs();
  MakePool({"Empty"});
  EXPECT_TRUE(InsertionAllowed_ProtProcs(kElse, true));
  // Selection mode 1 refuses any insertion, so DoAppend inserts nothing and keeps its field; mode
  // 0 appends the Beep and resets the field to 0.
  SelectionMode_ProtHooks = [] { return int32_t(1); };
  EXPECT_FALSE(InsertionAllowed_ProtProcs(kBeep, true));
  InsertAfterField_ProtProcs = kBeep;
  DoAppend_ProtProcs();
  EXPECT_EQ(Entries_Tree(Protocol_ProtBase), 0);
  EXPECT_EQ(InsertAfterField_ProtProcs, kBeep);
  SelectionMode_ProtHooks = [] { return int32_t(0); };
  DoAppend_ProtProcs();
  EXPECT_EQ(Shape(), (Shape_t{{kBeep, 0}}));
  EXPECT_EQ(InsertAfterField_ProtProcs, 0);
  InsertBeforeField_ProtProcs = kElse;  // refused: no IF
  DoInsertBefore_ProtProcs();
  EXPECT_EQ(Shape(), (Shape_t{{kBeep, 0}}));
  EXPECT_EQ(InsertBeforeField_ProtProcs, 0);
}

TEST_F(ProtEventsTest, Searches) {
  MakeEvents({{kRep, 0}, {kSweep, 1}, {kEndRep, 1}, {kBeep, 0}, {kRep, 0}, {kBeep, 1}, {kEndRep, 1}, {kBeep, 0}});
  bool sweep = false;
  int32_t pos = 0;
  // Positions are 0-based, while EventAt counts from 1; from the first event nothing lies before,
  // and from the last nothing lies after.
  EXPECT_EQ(FindPreviousEvent_ProtProcs(pos, 0, kBeep, true, false, false, sweep), nullptr);
  pos = 7;
  EXPECT_EQ(FindNextEvent_ProtProcs(pos, 0, kBeep, true, false), nullptr);
  pos = 3;  // from the Beep between the loops: the first REPEAT, passing the Sweep
  ProtocolEvent* found = FindPreviousEvent_ProtProcs(pos, 0, kRep, true, false, false, sweep);
  EXPECT_EQ(found, EventAt(Protocol_ProtBase, 1));
  EXPECT_EQ(pos, 0);
  // A search inside a loop stops at its REPEAT; across blocks it goes on.
  pos = 4;
  // From position 4 on level 1, the Beep at position 3 (level 0) is found only when the sixth
  // argument lets the search leave the block; pos then holds 3.
  EXPECT_EQ(FindPreviousEvent_ProtProcs(pos, 1, kBeep, true, false, false, sweep), nullptr);
  pos = 4;
  EXPECT_EQ(FindPreviousEvent_ProtProcs(pos, 1, kBeep, true, false, true, sweep), EventAt(Protocol_ProtBase, 4));
  EXPECT_EQ(pos, 3);
  // A Sweep on the searched level passed inside the block is reported.
  pos = 3;
  // Searching back from 3 for a level-1 REPEAT passes the Sweep at 1 and reports it in sweep; from
  // position 8 no Sweep is reported.
  EXPECT_EQ(FindPreviousEvent_ProtProcs(pos, 1, kRep, true, false, false, sweep), EventAt(Protocol_ProtBase, 1));
  EXPECT_TRUE(sweep);
  pos = 8;
  FindPreviousEvent_ProtProcs(pos, 1, kRep, true, false, false, sweep);
  EXPECT_FALSE(sweep);
  pos = 0;
  // Forward search on level 1 finds the END_REPEAT at position 2.
  EXPECT_EQ(FindNextEvent_ProtProcs(pos, 1, kEndRep, true, false), EventAt(Protocol_ProtBase, 3));
  EXPECT_EQ(pos, 2);
  // With the fourth argument false, a skipped END_REPEAT is not found.
  EventAt(Protocol_ProtBase, 3)->skip = true;
  pos = 0;
  EXPECT_EQ(FindNextEvent_ProtProcs(pos, 1, kEndRep, false, false), nullptr);
  // A negative start position finds nothing.
  pos = -5;
  EXPECT_EQ(FindNextEvent_ProtProcs(pos, 0, kBeep, true, true), nullptr);
}

TEST_F(ProtEventsTest, DeleteTakesBlocksAndRefusesEnds) {
  MakeEvents({{kBeep, 0}, {kRep, 0}, {kIf, 1}, {kBeep, 2}, {kEndIf, 2}, {kEndRep, 1}, {kComment, 0}, {kBeep, 0}});
  CurrentEvent_ProtBase = 1;
  // Deleting the REPEAT at 1 also removes the IF block inside it, its END_REPEAT and the level-0
  // comment that follows, leaving two Beeps; the current index stays 1.
  DoDeleteEvent_ProtProcs();
  EXPECT_EQ(Shape(), (Shape_t{{kBeep, 0}, {kBeep, 0}}));
  EXPECT_EQ(CurrentEvent_ProtBase, 1);

  Shutdown_Tree(ProtocolTree_ProtBase);
  InitEvents_ProtProcs();
  MakeEvents({{kIf, 0}, {kBeep, 1}, {kElse, 1}, {kBeep, 1}, {kEndIf, 1}, {kRep, 0}, {kSweep, 1}, {kEndRep, 1}});
  CurrentEvent_ProtBase = 2;
  // Deleting the ELSE removes only that event: seven remain, and a level-1 Beep moves up to
  // position 2.
  DoDeleteEvent_ProtProcs();
  EXPECT_EQ(Shape().size(), 7u);
  EXPECT_EQ(Shape()[2], std::make_pair(int(kBeep), 1));
  // Positions 3, 5 and 6 are now the END_IF, the Sweep and the END_REPEAT; each is refused, in the
  // order of the notebook texts.
  for (int at : {3, 5, 6}) {
    CurrentEvent_ProtBase = at;
    DoDeleteEvent_ProtProcs();
  }
  EXPECT_EQ(Shape().size(), 7u);
  EXPECT_EQ(Notebook(), (std::vector<std::string>{"\"END\" events cannot be deleted.",
                                                  "\"Acquire Each Sweep\" events cannot be deleted.",
                                                  "\"END\" events cannot be deleted."}));
  CurrentEvent_ProtBase = 4;
  // Deleting the REPEAT removes three events, and the current index moves back to 3.
  DoDeleteEvent_ProtProcs();  // the REPEAT with its Sweep
  EXPECT_EQ(Shape().size(), 4u);
  EXPECT_EQ(CurrentEvent_ProtBase, 3);
}

TEST_F(ProtEventsTest, MoveTakesItsLevelFromTheEventsBefore) {
  struct Case {
    // from and at are 1-based entries, and to is the answered target: 7 lands at 7, 12 is clamped
    // to 10, 0 leaves the event at 3, 11 from 10 stays at 10, and 2 from 7 lands at 2.
    int from, to, at;
  } cases[] = {{3, 7, 7}, {3, 12, 10}, {3, 0, 3}, {10, 11, 10}, {7, 2, 2}};
  for (const Case& c : cases) {
    Shutdown_Tree(ProtocolTree_ProtBase);
    InitEvents_ProtProcs();
    std::vector<std::pair<EventKind, int16_t>> events(10, {kBeep, 0});
    MakeEvents(events);
    ProtocolEvent* moving = EventAt(Protocol_ProtBase, c.from);
    moving->delay = 42.0;
    // The current index is 0-based, hence from - 1.
    CurrentEvent_ProtBase = c.from - 1;
    AnswerNumber(c.to);
    DoMoveEvent_ProtProcs();
    EXPECT_EQ(EventAt(Protocol_ProtBase, c.at)->delay, 42.0) << c.from << "->" << c.to;
    EXPECT_EQ(CurrentEvent_ProtBase, c.at - 1);
    EXPECT_EQ(Entries_Tree(Protocol_ProtBase), 10);
  }
  Shutdown_Tree(ProtocolTree_ProtBase);
  InitEvents_ProtProcs();
  MakeEvents({{kBeep, 0}, {kRep, 0}, {kComment, 3}, {kBeep, 1}, {kEndRep, 1}, {kIf, 0}, {kEndIf, 1}});
  CurrentEvent_ProtBase = 0;
  AnswerNumber(3);  // behind the REPEAT and a comment: inside the loop
  DoMoveEvent_ProtProcs();
  EXPECT_EQ(Shape(), (Shape_t{{kRep, 0}, {kComment, 3}, {kBeep, 1}, {kBeep, 1}, {kEndRep, 1}, {kIf, 0}, {kEndIf, 1}}));
  CurrentEvent_ProtBase = 2;
  AnswerNumber(5);  // behind the END_REPEAT: out on level 0
  DoMoveEvent_ProtProcs();
  EXPECT_EQ(Shape()[4], std::make_pair(int(kBeep), 0));
  CurrentEvent_ProtBase = 5;
  // Position 5 is now the IF, which cannot be moved.
  DoMoveEvent_ProtProcs();
  EXPECT_EQ(Refusals(), std::vector<std::string>{"\"If\"-events cannot be moved."});
}

TEST_F(ProtEventsTest, SweepStaysInItsLoop) {
  MakeEvents({{kBeep, 0}, {kRep, 0}, {kSweep, 1}, {kBeep, 1}, {kEndRep, 1}, {kBeep, 0}});
  CurrentEvent_ProtBase = 2;
  AnswerNumber(6);  // past its own END_REPEAT
  // Targets after its END_REPEAT and before its REPEAT are refused, each with its own wording, and
  // the Sweep stays at position 2.
  DoMoveEvent_ProtProcs();
  AnswerNumber(1);
  DoMoveEvent_ProtProcs();
  EXPECT_EQ(Refusals(), (std::vector<std::string>{"\"Sweep\"-Event cannot be moved out of its REPEAT loop.",
                                                "\"Sweep\"-events cannot be moved out of its REPEAT loop."}));
  EXPECT_EQ(Shape()[2], std::make_pair(int(kSweep), 1));
  AnswerNumber(4);  // within the loop
  // A target inside the loop is accepted, and the Sweep becomes current at position 3.
  DoMoveEvent_ProtProcs();
  EXPECT_EQ(Shape()[3], std::make_pair(int(kSweep), 1));
  EXPECT_EQ(CurrentEvent_ProtBase, 3);
}

TEST_F(ProtEventsTest, SkipCoversTheBlock) {
  MakeEvents({{kRep, 0}, {kBeep, 1}, {kComment, 1}, {kBeep, 1}, {kEndRep, 1}, {kBeep, 0}});
  ProtocolEvent* repeat = EventAt(Protocol_ProtBase, 1);
  repeat->skip = true;
  // Skipping the REPEAT marks its block and its END_REPEAT but not the comment inside or the Beep
  // after.
  DoSkip_ProtProcs();
  std::vector<bool> skipped;
  for (int i = 1; i <= 6; ++i) skipped.push_back(EventAt(Protocol_ProtBase, i)->skip);
  EXPECT_EQ(skipped, (std::vector<bool>{true, true, false, true, true, false}));

  Shutdown_Tree(ProtocolTree_ProtBase);
  InitEvents_ProtProcs();
  MakeEvents({{kIf, 0}, {kBeep, 1}, {kElsif, 1}, {kBeep, 1}, {kElse, 1}, {kBeep, 1}, {kEndIf, 1}, {kSweep, 0}});
  CurrentEvent_ProtBase = 2;
  EventAt(Protocol_ProtBase, 3)->skip = true;
  // Skipping the ELSIF at 2 covers only its branch (positions 2 and 3).
  DoSkip_ProtProcs();
  skipped.clear();
  for (int i = 1; i <= 7; ++i) skipped.push_back(EventAt(Protocol_ProtBase, i)->skip);
  EXPECT_EQ(skipped, (std::vector<bool>{false, false, true, true, false, false, false}));
  CurrentEvent_ProtBase = 7;
  EventAt(Protocol_ProtBase, 8)->skip = true;
  // Skipping the level-0 Sweep turns its skip flag back off.
  DoSkip_ProtProcs();
  EXPECT_FALSE(EventAt(Protocol_ProtBase, 8)->skip);
}

TEST_F(ProtEventsTest, Duplicate) {
  MakeEvents({{kSeries, 0}, {kRep, 0}, {kSweep, 1}, {kEndRep, 1}});
  ProtocolEvent* series = EventAt(Protocol_ProtBase, 1);
  series->delay = 2.5;
  series->skip = true;
  series->params[3] = 7;
  // The Series copy goes right after it at level 0 with the same delay, skip flag and parameters;
  // the copy becomes current.
  DoDuplEvent_ProtProcs();
  EXPECT_EQ(Shape()[1], std::make_pair(int(kSeries), 0));
  EXPECT_EQ(CurrentEvent_ProtBase, 1);
  ProtocolEvent* copy = EventAt(Protocol_ProtBase, 2);
  EXPECT_EQ(copy->delay, 2.5);
  EXPECT_TRUE(copy->skip);
  EXPECT_EQ(copy->params[3], 7);
  // Position 2 (REPEAT) and position 3 (Sweep) are refused, and the event count stays 5.
  for (int at : {2, 3}) {
    CurrentEvent_ProtBase = at;
    DoDuplEvent_ProtProcs();
  }
  EXPECT_EQ(Alerts(), (std::vector<std::string>{"These events cannot be duplicated: IF, ELSE, REPEAT, END.",
                                                "\"Acquire Each Sweep\" event cannot be duplicated."}));
  EXPECT_EQ(Entries_Tree(Protocol_ProtBase), 5);
  // A CV copy gets its own loop and keeps that loop's level.
  CurrentEvent_ProtBase = 4;
  ASSERT_TRUE(Insert(CV_EventKind, true));
  // Duplicating the CV puts the copy, inside its own REPEAT at level 1, after the original within
  // the outer loop; the copy at 8 becomes current.
  DoDuplEvent_ProtProcs();
  EXPECT_EQ(Shape(), (Shape_t{{kSeries, 0}, {kSeries, 0}, {kRep, 0}, {kSweep, 1}, {kEndRep, 1}, {kRep, 0},
                              {CV_EventKind, 1}, {kRep, 1}, {CV_EventKind, 2}, {kEndRep, 2}, {kEndRep, 1}}));
  EXPECT_EQ(CurrentEvent_ProtBase, 8);
}

TEST_F(ProtEventsTest, SteppingIsClamped) {
  MakeEvents(std::vector<std::pair<EventKind, int16_t>>(30, {kBeep, 0}));
  // With 21 rows shown, a page moves 20 events, clamped to 0..29: up goes 0 to 20 to 29, down goes
  // 29 to 9 to 0.
  EventsInList_ProtBase = 21;
  DoUpPage_ProtProcs();
  EXPECT_EQ(CurrentEvent_ProtBase, 20);
  DoUpPage_ProtProcs();
  EXPECT_EQ(CurrentEvent_ProtBase, 29);
  DoDownPage_ProtProcs();
  EXPECT_EQ(CurrentEvent_ProtBase, 9);
  DoDownPage_ProtProcs();
  EXPECT_EQ(CurrentEvent_ProtBase, 0);
  // A single step below 0 stays at 0; a step up selects event 1, which is entry 2.
  DoDown_ProtProcs();
  EXPECT_EQ(CurrentEvent_ProtBase, 0);
  DoUp_ProtProcs();
  EXPECT_EQ(CurrentEvent_ProtBase, 1);
  EXPECT_EQ(Event_ProtBase, EventAt(Protocol_ProtBase, 2));
  DoEnd_ProtProcs();
  EXPECT_EQ(CurrentEvent_ProtBase, 29);
  DoHome_ProtProcs();
  EXPECT_EQ(CurrentEvent_ProtBase, 0);
  // Held: a step per scroll-rate time until the button is let go (three
  // polls; how many of them start a step depends on the clock).
  static int polls;
  polls = 0;
  // The button reads as held on polls 1 to 3 and as released on the fourth.
  ButtonDown_ProtHooks = [] { return ++polls < 4; };
  // With a near-zero scroll rate, a held poll can start another step; the rate is reset right
  // after.
  Settings_Setup.ScrollRate = 1e-9;
  Calls_ProtHooks.clear();
  DoUp_ProtProcs();
  Settings_Setup.ScrollRate = 0.0;
  EXPECT_GE(CurrentEvent_ProtBase, 2);
  EXPECT_LE(CurrentEvent_ProtBase, 4);
  // Starting from 0, each step inverts the Up item once, so the count equals the index reached;
  // the item is redrawn at the end.
  EXPECT_EQ(std::count(Calls_ProtHooks.begin(), Calls_ProtHooks.end(), "InvertItem(Up)"), CurrentEvent_ProtBase);
  EXPECT_EQ(Calls_ProtHooks.back(), "RedrawItem(Up)");
}

TEST_F(ProtEventsTest, LargeProtocolStaysQuick) {
  std::vector<std::pair<EventKind, int16_t>> events;
  events.emplace_back(kRep, 0);
  // One REPEAT holding 19998 Beeps and comments, then its END_REPEAT at position 19999.
  for (int i = 0; i < 19998; ++i) events.emplace_back(i % 3 ? kBeep : kComment, 1);
  events.emplace_back(kEndRep, 1);
  const double start = ThreadProcessorSeconds_Tests();
  MakeEvents(events);
  CurrentEvent_ProtBase = 19999;
  EXPECT_TRUE(InsertionAllowed_ProtProcs(kSweep, true));
  // The Sweep is inserted after that END_REPEAT, so it gets a loop of its own after the large one.
  EXPECT_TRUE(Insert(kSweep, true));
  CurrentEvent_ProtBase = 10000;
  EXPECT_TRUE(InsertionAllowed_ProtProcs(kSeries, true));
  // Inside the large loop a Series is allowed, since that loop holds no Sweep; an ELSE is refused
  // because no IF is present.
  EXPECT_FALSE(InsertionAllowed_ProtProcs(kElse, true));
  CurrentEvent_ProtBase = 0;
  // Deleting the REPEAT at 0 removes the whole large block and leaves only the Sweep's loop.
  DoDeleteEvent_ProtProcs();
  EXPECT_EQ(Shape(), (Shape_t{{kRep, 0}, {kSweep, 1}, {kEndRep, 1}}));
  // The whole sequence is timed in thread processor time against ProcessorBound_Tests(5.0).
  EXPECT_LT(ThreadProcessorSeconds_Tests() - start, ProcessorBound_Tests(5.0));
}

}  // namespace
