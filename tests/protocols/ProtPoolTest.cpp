/*
 * Tests for the protocol pool: creating, naming, paging through the six-button view, copying,
 * moving, deleting, finding by name, last-key tracking, listing, and loading, saving and merging
 * protocol files. Each test builds a pool through PoolFixture helpers, queues answers for modal
 * boxes with AnswerText, AnswerNumber and QueueButton_PModal, then calls the pool procedures and
 * checks names, the current protocol and the view state. Shown, Notebook and Alerts are read to
 * check what was collected; tests also call them only to drop that output before the next step, so
 * each read clears it. The file tests add a per-process temporary directory.
 */
#include <unistd.h>

#include <algorithm>
#include <climits>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>

#include "PoolFixture.h"
#include "core/IOFiles.h"
#include "dialogs/ModDialogLoop.h"
#include "window/ANSIBase.h"

namespace {

// Adds nothing to PoolFixture; it only gives the pool tests their own suite name.
class ProtPoolTest : public PoolFixture {};

// With no protocols the first button proposes "Prot-1" and is marked, while buttons two to six
// stay blank but keep their numbers 2..6.
TEST_F(ProtPoolTest, EmptyPoolOffersProt1OnTheFirstButton) {
  SetProtocolPool_ProtProcs(false);
  EXPECT_STREQ(Buttons_ProtProcs[0].text, "Prot-1");
  EXPECT_TRUE(Buttons_ProtProcs[0].marked);
  for (int i = 1; i < 6; ++i) {
    EXPECT_STREQ(Buttons_ProtProcs[i].text, "");
    EXPECT_EQ(Buttons_ProtProcs[i].number, i + 1);
  }
  ActiveItem_ProtHooks = [] { return int32_t(4); };
  AnswerText("Prot-1");
  DoSetProtocolPool_ProtProcs();
  // One box only: the name question, prefilled with the proposal that was accepted unchanged.
  std::vector<PModalRecord> shown = Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].texts[0], "Name of new Protocol:");
  EXPECT_EQ(shown[0].fields[0], "Prot-1");
  EXPECT_EQ(Names(), std::vector<std::string>{"Prot-1"});
  EXPECT_EQ(Current(), "Prot-1");
  EXPECT_STREQ(NameField_ProtProcs, "Prot-1");
}

// A blank button proposes the pool size plus one, here 3 + 1 = "Prot-4"; Cancel must leave the
// pool, the current protocol and the view untouched.
TEST_F(ProtPoolTest, EmptyButtonProposesTheNextNumberAndCancelKeepsEverything) {
  MakePool(3);
  // Mode 5 selects the given button at the given offset, so button 2 at offset 0 makes P2 current.
  ScrollProtocol_ProtProcs(5, 2, 0);
  QueueButton_PModal("Cancel");
  ActiveItem_ProtHooks = [] { return int32_t(12); };  // button 5
  DoSetProtocolPool_ProtProcs();
  std::vector<PModalRecord> shown = Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].fields[0], "Prot-4");
  EXPECT_EQ(Protocols(), 3);
  EXPECT_EQ(Current(), "P2");
  EXPECT_EQ(ActiveProtIndex_ProtBase, 2);
  EXPECT_EQ(ProtScrollOffset_ProtBase, 0);
}

// "A" has an event, so NEW adds a protocol instead of renaming. A taken name brings the uniqueness
// box, "New Name" asks again, and "C" is appended as the third protocol and made current.
TEST_F(ProtPoolTest, TakenNameAsksAgainUntilUniqueOrCancelled) {
  MakePool({"A", "B"});
  AddEvent(Protocol(1), Beep_EventKind);
  AnswerText("A");
  QueueButton_PModal("New Name");
  AnswerText("C");
  DoNew_ProtProcs();
  std::vector<PModalRecord> shown = Shown();
  // Three boxes in order: the name question, the uniqueness box, then the name question again.
  ASSERT_EQ(shown.size(), 3u);
  EXPECT_EQ(shown[1].texts[0], "Protocol name must be unique!");
  EXPECT_EQ(shown[1].buttons, (std::vector<std::string>{"Cancel", "New Name"}));
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "B", "C"}));
  EXPECT_EQ(Current(), "C");
  EXPECT_EQ(ActiveProtIndex_ProtBase, 3);

  // The current "C" gets an event too, so NEW adds again; this time the taken "B" is cancelled and
  // the pool stays at three.
  AddEvent(Protocol(3), Beep_EventKind);
  AnswerText("B");
  QueueButton_PModal("Cancel");
  DoNew_ProtProcs();
  EXPECT_EQ(Protocols(), 3);
  EXPECT_EQ(Current(), "C");
}

// "Fresh" has no events, so NEW on it renames it in place rather than appending a protocol.
TEST_F(ProtPoolTest, NewOnAnEmptyCurrentProtocolRenamesIt) {
  MakePool({"A", "Fresh"});
  ScrollProtocol_ProtProcs(5, 2, 0);
  AnswerText("Renamed");
  DoNew_ProtProcs();
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "Renamed"}));
  // Drops the boxes of the first rename so the next count starts from zero.
  Shown();
  // Its own present name is no clash: kept without the uniqueness question.
  AnswerText("Renamed");
  DoNew_ProtProcs();
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "Renamed"}));
  EXPECT_EQ(Shown().size(), 1u);
  // Another protocol's name is.
  AnswerText("A");
  QueueButton_PModal("Cancel");
  DoNew_ProtProcs();
  EXPECT_EQ(Names(), (std::vector<std::string>{"A", "Renamed"}));
  EXPECT_EQ(Shown().size(), 2u);
}

// With nobody to answer, every box takes its default button: the name
// question OK with the text unchanged, the uniqueness question "New Name".
// None of the ways into the name question may then go round for ever; a
// watcher answers Cancel after a dozen boxes so that a loop fails here
// instead of hanging.
TEST_F(ProtPoolTest, UnansweredNameQuestionsEnd) {
  // Counts every box shown; on the twelfth the watcher queues Cancel, so a loop that never ends
  // turns into a failed count.
  int32_t boxes = 0;
  Shown_PModal = [&boxes](PDialog*) {
    if (++boxes == 12) QueueButton_PModal("Cancel");
  };
  // The destructor runs on any exit from the test, so the watcher and any unused answers never
  // reach later tests.
  struct Unwatch {
    ~Unwatch() {
      Shown_PModal = nullptr;
      ClearAnswers_PModal();
    }
  } unwatch;
  // "Prot-3" is taken on purpose: with two protocols it is exactly the name NEW proposes.
  MakePool({"Prot-3", "Fresh"});
  AddEvent(Protocol(1), Beep_EventKind);

  // NEW on an empty current protocol keeps its name.
  ScrollProtocol_ProtProcs(5, 2, 0);
  boxes = 0;
  DoNew_ProtProcs();
  EXPECT_EQ(boxes, 1);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Prot-3", "Fresh"}));
  EXPECT_EQ(Current(), "Fresh");

  // NEW on a protocol with events proposes "Prot-3", which is taken:
  // asked, refused, asked again with the name unchanged, ended.
  AddEvent(Protocol(2), Beep_EventKind);
  boxes = 0;
  // Three boxes: the name question, the uniqueness box taking "New Name", and the name question
  // again with the unchanged name, which ends the round.
  DoNew_ProtProcs();
  EXPECT_EQ(boxes, 3);
  EXPECT_EQ(Names(), (std::vector<std::string>{"Prot-3", "Fresh"}));
  EXPECT_EQ(Current(), "Fresh");

  // A taken name tested without asking first (merge, name field).
  char name[32] = "Prot-3";
  boxes = 0;
  // Two boxes: the uniqueness box and the name question; the unchanged name is still refused and
  // the buffer is left as it was.
  EXPECT_FALSE(UniqueName_120(name, nullptr, false));
  EXPECT_EQ(boxes, 2);
  EXPECT_STREQ(name, "Prot-3");
}

// With the pool read-only no way in may create a protocol or show a box: not NEW on an empty pool,
// NEW on a full protocol, a blank button, or CreateNew.
TEST_F(ProtPoolTest, ReadOnlyPoolNeverCreatesAProtocol) {
  State_StimBase.ProtReadOnly = true;
  DoNew_ProtProcs();  // empty pool
  EXPECT_EQ(Protocols(), 0);
  EXPECT_TRUE(Shown().empty());
  MakePool(3);
  ScrollProtocol_ProtProcs(5, 3, 0);
  AddEvent(Protocol_ProtBase, Beep_EventKind);
  DoNew_ProtProcs();
  // Button 6 at offset 0 lies beyond the three protocols, the blank-button case that would
  // otherwise ask for a new protocol.
  ScrollProtocol_ProtProcs(5, 6, 0);
  SetProtocolByIndex_ProtProcs(5, 0);
  EXPECT_EQ(Protocols(), 3);
  EXPECT_TRUE(Shown().empty());
  EXPECT_NE(Protocol_ProtBase, nullptr);
  EXPECT_FALSE(CreateNew_ProtProcs("X"));
}

// LastEvent is the event count minus one, at least 0; MaxEvents is the count with a floor of 20;
// an out-of-range CurrentEvent is pulled back to LastEvent. For 25 events: last 24, max 25,
// current 1000 becomes 24.
TEST_F(ProtPoolTest, EventCountsAndRows) {
  MakePool(1);
  struct Case {
    int events, last, max;
  } cases[] = {{0, 0, 20}, {20, 19, 20}, {21, 20, 21}, {25, 24, 25}};
  for (const Case& c : cases) {
    while (Entries_Tree(Protocol_ProtBase) < c.events) AddEvent(Protocol_ProtBase, Beep_EventKind);
    CurrentEvent_ProtBase = 1000;
    GetMaxEvents_ProtProcs();
    EXPECT_EQ(LastEvent_ProtBase, c.last) << c.events;
    EXPECT_EQ(MaxEvents_ProtBase, c.max) << c.events;
    EXPECT_EQ(CurrentEvent_ProtBase, c.last) << c.events;
  }
}

// Activating sets the page start to a multiple of six below the protocol, then keeps it within
// 0..pool-6. Protocol 500 of 1000: (500-1)/6*6 = 498, button 2. Protocol 14 of 14: start 12 is cut
// to 14-6 = 8, button 6. Protocol 5 of 5: offset 0.
TEST_F(ProtPoolTest, ActivateRenormalisesToPagesOfSixAndKeepsTheRunningFlag) {
  struct Case {
    int pool, protocol, offset, active;
  } cases[] = {{14, 14, 8, 6}, {8, 7, 2, 5}, {14, 3, 0, 3}, {1000, 500, 498, 2}, {5, 5, 0, 5}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.protocol);
    // Each case starts from a fresh tree so the pool size is exactly the case's.
    Shutdown_Tree(ProtocolTree_ProtBase);
    InitEvents_ProtProcs();
    MakePool(c.pool);
    for (bool running : {false, true}) {
      ActiveProtIndex_ProtBase = 1;
      ProtScrollOffset_ProtBase = 0;
      State_StimBase.ProtocolRunning = running;
      // Run twice, with the running flag off and on, to prove activation neither needs the flag
      // clear nor changes it.
      ActivateProtocol_ProtProcs(Protocol(c.protocol));
      EXPECT_EQ(State_StimBase.ProtocolRunning, running);
      EXPECT_EQ(ProtScrollOffset_ProtBase, c.offset);
      EXPECT_EQ(ActiveProtIndex_ProtBase, c.active);
      EXPECT_EQ(Protocol_ProtBase, Protocol(c.protocol));
    }
    State_StimBase.ProtocolRunning = false;
  }
  // No refusal was written even while running, unlike selection by button.
  EXPECT_TRUE(Notebook().empty());
  ActivateProtocol_ProtProcs(nullptr);  // nothing, no new-protocol question
  EXPECT_TRUE(Shown().empty());
}

// With 20 protocols the current one is always Protocol(offset + active); modes 0..3 page back,
// page forward, go to the first and go to the last. Page back from offset 10 lands at 5, showing
// 6..11, so protocol 13 gives way to 11 on button 6.
TEST_F(ProtPoolTest, PagingKeepsTheProtocolWhileVisible) {
  MakePool(20);
  struct Case {
    int mode, offset, active, offsetAfter, activeAfter;
  } cases[] = {
      {0, 10, 3, 5, 6},   // page back: protocol 13 leaves, 11 is nearest
      {0, 3, 2, 0, 1},    // more than one before the start: the first six
      {0, 4, 2, 0, 6},    // one before the start: offset 0, same protocol
      {1, 10, 3, 14, 1},  // page forward stops at the last six
      {2, 10, 3, 0, 1},
      {3, 0, 1, 14, 6},
  };
  for (const Case& c : cases) {
    ProtScrollOffset_ProtBase = c.offset;
    ActiveProtIndex_ProtBase = c.active;
    ScrollProtocol_ProtProcs(c.mode, 0, 0);
    EXPECT_EQ(ProtScrollOffset_ProtBase, c.offsetAfter) << c.mode << " " << c.offset;
    EXPECT_EQ(ActiveProtIndex_ProtBase, c.activeAfter) << c.mode << " " << c.offset;
    // Checks the invariant that the current protocol is the one under the active button of the
    // shown page.
    EXPECT_EQ(Protocol_ProtBase, Protocol(c.offsetAfter + c.activeAfter));
  }
  // Unknown modes leave everything as the last case set it, Protocol(20).
  ScrollProtocol_ProtProcs(7, 0, 0);  // no such mode
  ScrollProtocol_ProtProcs(-1, 0, 0);
  EXPECT_EQ(Protocol_ProtBase, Protocol(20));
}

// Reselecting the same button keeps the current event index; a move to another protocol and back
// resets it to 0, which is the first event, EventAt(..., 1).
TEST_F(ProtPoolTest, NewButtonPositionMakesEventZeroCurrent) {
  MakePool(8);
  AddEvent(Protocol(2), Beep_EventKind);
  AddEvent(Protocol(2), Beep_EventKind);
  AddEvent(Protocol(2), Beep_EventKind);
  ScrollProtocol_ProtProcs(5, 2, 0);
  CurrentEvent_ProtBase = 2;
  ScrollProtocol_ProtProcs(5, 2, 0);  // same button: the index stays
  EXPECT_EQ(CurrentEvent_ProtBase, 2);
  ScrollProtocol_ProtProcs(5, 1, 0);
  ScrollProtocol_ProtProcs(5, 2, 0);
  EXPECT_EQ(CurrentEvent_ProtBase, 0);
  ASSERT_NE(Event_ProtBase, nullptr);
  EXPECT_EQ(Event_ProtBase, EventAt(Protocol(2), 1));
}

// While a protocol runs, selecting another and copying are both refused with a notebook line, and
// each refusal calls RestoreLastValue once.
TEST_F(ProtPoolTest, SelectionIsRefusedWhileAProtocolRuns) {
  MakePool(3);
  State_StimBase.ProtocolRunning = true;
  ScrollProtocol_ProtProcs(3, 0, 0);
  DoCopy_ProtProcs();
  EXPECT_EQ(Current(), "P1");
  EXPECT_EQ(Protocols(), 3);
  EXPECT_EQ(Notebook(), (std::vector<std::string>{"Cannot switch to a new protocol while executing one!",
                                                  "Cannot copy a protocol while executing one!"}));
  EXPECT_EQ(std::count(Calls_ProtHooks.begin(), Calls_ProtHooks.end(), "RestoreLastValue"), 2);
}

// A number outside 1..9, including the extremes, writes a "not found" line and leaves protocol 9
// current on the last page, offset 9 - 6 = 3, whichever protocol was selected before.
TEST_F(ProtPoolTest, ProtocolNumbersOutsideThePool) {
  MakePool(9);
  for (int32_t n : {0, -1, 1000000000, INT_MIN}) {
    ScrollProtocol_ProtProcs(5, 1, 0);
    SetProtIndex_ProtProcs(n);
    EXPECT_EQ(Notebook(), std::vector<std::string>{"Protocol[" + std::to_string(n) + "] not found."});
    EXPECT_EQ(Current(), "P9");
    EXPECT_EQ(ProtScrollOffset_ProtBase, 3);
  }
  // A valid number in the index field selects that protocol, and UpdateProtIndex writes the same
  // number back.
  ProtIndexField_ProtProcs = 4;
  DoSetProtIndex_ProtProcs();
  EXPECT_EQ(Current(), "P4");
  UpdateProtIndex_ProtProcs();
  EXPECT_EQ(ProtIndexField_ProtProcs, 4);
  // While the field is still being dragged nothing happens.
  SelectionMode_ProtHooks = [] { return int32_t(1); };
  ProtIndexField_ProtProcs = 2;
  DoSetProtIndex_ProtProcs();
  EXPECT_EQ(Current(), "P4");
  // A selection of a button far outside the pool, or a negative offset,
  // comes back to a real protocol.
  SelectionMode_ProtHooks = [] { return int32_t(0); };
  // Offset 5 plus button -3 gives protocol 2, which is then shown on the first page as button 2 at
  // offset 0.
  ScrollProtocol_ProtProcs(5, -3, 5);
  EXPECT_EQ(Current(), "P2");
  EXPECT_EQ(ActiveProtIndex_ProtBase, 2);
  EXPECT_EQ(ProtScrollOffset_ProtBase, 0);
}

// After going to the last of eight, the page starts at 3: buttons show P3..P8 numbered 3..8 and
// only the sixth, the current one, is marked.
TEST_F(ProtPoolTest, ButtonsShowTheirPage) {
  MakePool(8);
  ScrollProtocol_ProtProcs(3, 0, 0);
  Calls_ProtHooks.clear();
  SetProtocolPool_ProtProcs(true);
  const char* texts[6] = {"P3", "P4", "P5", "P6", "P7", "P8"};
  for (int i = 0; i < 6; ++i) {
    EXPECT_STREQ(Buttons_ProtProcs[i].text, texts[i]);
    EXPECT_EQ(Buttons_ProtProcs[i].number, i + 3);
    EXPECT_EQ(Buttons_ProtProcs[i].marked, i == 5);
  }
  // Rebuilding the buttons redraws the pool item, the name and the index field, then calls
  // ControlPool(1), in this order.
  EXPECT_EQ(Calls_ProtHooks, (std::vector<std::string>{"RedrawItem(Pr)", "RedrawItem(Name)",
                                                       "RedrawItem(ProtIndex)", "ControlPool(1)"}));
  Calls_ProtHooks.clear();
  // A full GUI update with false refreshes the event list first, then the pool control, then both
  // protocol name lists.
  UpdateGUI_113(false);
  EXPECT_EQ(Calls_ProtHooks, (std::vector<std::string>{"UpdateEvents(0)", "ControlPool(0)", "InsertProtocolNames",
                                                       "UpdateProtocolList"}));
}

// Copy proposes the source name plus "-" and the pool size plus one, "Scan" + "-" + (3 + 1),
// appends the copy with all its events and makes it current.
TEST_F(ProtPoolTest, CopyProposesANumberedNameAndBecomesLast) {
  MakePool({"Scan", "B", "C"});
  AddEvent(Protocol(1), Beep_EventKind);
  AddEvent(Protocol(1), Wait_EventKind);
  QueueButton_PModal("OK");
  DoCopy_ProtProcs();
  std::vector<PModalRecord> shown = Shown();
  ASSERT_EQ(shown.size(), 1u);
  EXPECT_EQ(shown[0].texts[0], "New Entry-Name");
  EXPECT_EQ(shown[0].fields[0], "Scan-4");
  EXPECT_EQ(Names(), (std::vector<std::string>{"Scan", "B", "C", "Scan-4"}));
  EXPECT_EQ(Current(), "Scan-4");
  EXPECT_EQ(Entries_Tree(Protocol(4)), 2);
  EXPECT_EQ(EventAt(Protocol(4), 2)->kind, Wait_EventKind);

  // Refused names end the copy: empty, taken.
  AnswerText("   ");
  // A name of blanks is refused as empty: an error box, and the copy ends without asking again.
  DoCopy_ProtProcs();
  AnswerText("B");
  DoCopy_ProtProcs();
  EXPECT_EQ(Protocols(), 4);
  shown = Shown();
  // Four boxes: each of the two copies shows its name question and then one error box.
  ASSERT_EQ(shown.size(), 4u);
  EXPECT_EQ(shown[1].texts[0], "Empty Name String !");
  EXPECT_EQ(shown[3].texts[0], "Name already taken !");
}

// The moved protocol takes the target position and stays current; a target past the end goes last
// (9 on five becomes 5) and 0 goes first.
TEST_F(ProtPoolTest, MoveTakesTheTargetPosition) {
  struct Case {
    int from, to;
    std::vector<std::string> order;
    int current;
  } cases[] = {
      {2, 9, {"P1", "P3", "P4", "P5", "P2"}, 5},
      {2, 2, {"P1", "P2", "P3", "P4", "P5"}, 2},
      {2, 0, {"P2", "P1", "P3", "P4", "P5"}, 1},
      {4, 2, {"P1", "P4", "P2", "P3", "P5"}, 2},
      {1, 3, {"P2", "P3", "P1", "P4", "P5"}, 3},
  };
  for (const Case& c : cases) {
    Shutdown_Tree(ProtocolTree_ProtBase);
    InitEvents_ProtProcs();
    MakePool(5);
    AddEvent(Protocol(c.from), Beep_EventKind);
    ScrollProtocol_ProtProcs(5, c.from, 0);
    // The target number is answered in the move box; the single event marks the moved protocol so
    // its new place can be checked.
    AnswerNumber(c.to);
    DoMove_ProtProcs();
    EXPECT_EQ(Names(), c.order) << c.from << "->" << c.to;
    EXPECT_EQ(Protocol_ProtBase, Protocol(c.current)) << c.from << "->" << c.to;
    EXPECT_EQ(Entries_Tree(Protocol(c.current)), 1);
  }
}

// Deleting the first, a middle or the last of five leaves four protocols, and each time the new
// last one becomes current.
TEST_F(ProtPoolTest, DeleteMakesTheLastProtocolCurrent) {
  for (int which : {1, 3, 5}) {
    Shutdown_Tree(ProtocolTree_ProtBase);
    InitEvents_ProtProcs();
    MakePool(5);
    ScrollProtocol_ProtProcs(5, which, 0);
    QueueButton_PModal("Yes");
    DoDelete_ProtProcs();
    EXPECT_EQ(Protocols(), 4);
    EXPECT_EQ(Protocol_ProtBase, Protocol(4)) << which;
  }
  // "No" in the confirmation keeps the pool; the box text is checked here.
  QueueButton_PModal("No");
  DoDelete_ProtProcs();
  EXPECT_EQ(Protocols(), 4);
  EXPECT_EQ(Shown().back().texts[0], "Really delete this Protocol?");

  // The only protocol: the new-protocol question follows; Cancel leaves an
  // empty pool without a current protocol.
  Shutdown_Tree(ProtocolTree_ProtBase);
  InitEvents_ProtProcs();
  MakePool(1);
  QueueButton_PModal("Cancel");
  // Deleting the only protocol, called without a confirmation box, asks for a new one with
  // "Prot-1"; Cancel leaves an empty pool but keeps the root.
  DeleteProt_ProtProcs();
  EXPECT_EQ(Shown().back().fields[0], "Prot-1");
  EXPECT_EQ(Protocols(), 0);
  EXPECT_EQ(Protocol_ProtBase, nullptr);
  EXPECT_NE(ProtocolRoot_ProtBase, nullptr);
  // With no current protocol, delete, copy and move each return without any box.
  DoDelete_ProtProcs();  // nothing to delete
  DoCopy_ProtProcs();
  DoMove_ProtProcs();
  EXPECT_TRUE(Shown().empty());
}

// The cases run in order on the same current protocol, so a refused or empty entry keeps the name
// the previous case stored. Names are trimmed, checked as exact and case-sensitive strings, and
// cut to 31 characters, all without a box.
TEST_F(ProtPoolTest, NameFieldTrimsRefusesTakenNamesAndRestoresEmptyOnes) {
  MakePool({"IVCurve", "Other"});
  struct Case {
    const char* typed;
    const char* stored;
  } cases[] = {
      {"  Ramp  ", "Ramp"},
      {"Other", "Ramp"},
      {"", "Ramp"},
      {"    ", "Ramp"},
      {"ivcurve", "ivcurve"},  // names are case-sensitive
      {"0123456789012345678901234567890123456789", "0123456789012345678901234567890"},
  };
  for (const Case& c : cases) {
    Assign_Strings(NameField_ProtProcs, StrIn::C(c.typed));
    DoName_ProtProcs();
    EXPECT_STREQ(Protocol_ProtBase->name, c.stored) << c.typed;
    EXPECT_STREQ(NameField_ProtProcs, c.stored) << c.typed;
  }
  EXPECT_TRUE(Shown().empty());
}

// The last argument chooses where a miss is reported: 1 the notebook, 2 an alert, 0 nowhere. A
// miss also clears the out pointer.
TEST_F(ProtPoolTest, FindByNameReportsAsAsked) {
  MakePool({"IVCurve", "Scan"});
  ProtocolRecord* p = nullptr;
  EXPECT_TRUE(FindProtocolByName_ProtProcs("Scan", p, 1));
  EXPECT_EQ(p, Protocol(2));
  EXPECT_FALSE(FindProtocolByName_ProtProcs("ivcurve", p, 1));
  EXPECT_EQ(p, nullptr);
  EXPECT_FALSE(FindProtocolByName_ProtProcs("", p, 1));
  EXPECT_EQ(Notebook(), (std::vector<std::string>{" ## Protocol not found: \"ivcurve\" ## ",
                                                  " ## Protocol name is empty ## "}));
  EXPECT_FALSE(FindProtocolByName_ProtProcs("x", p, 2));
  EXPECT_EQ(Alerts(), std::vector<std::string>{" ## Protocol not found: \"x\" ## "});
  EXPECT_FALSE(FindProtocolByName_ProtProcs("x", p, 0));
  EXPECT_TRUE(Notebook().empty());
  EXPECT_TRUE(Alerts().empty());

  // Lookup here is case-sensitive too. With false the found protocol is not made current.
  EXPECT_FALSE(TestProtocol_ProtProcs("IVCURVE", true));
  EXPECT_TRUE(TestProtocol_ProtProcs("Scan", false));
  EXPECT_EQ(Current(), "IVCurve");
  AddEvent(Protocol(2), Beep_EventKind);
  AddEvent(Protocol(2), Beep_EventKind);
  // With two events and true, "Scan" becomes current and is started through the StartProtocol
  // hook.
  EXPECT_TRUE(TestProtocol_ProtProcs("Scan", true));
  EXPECT_EQ(Current(), "Scan");
  EXPECT_EQ(Calls_ProtHooks.back(), "StartProtocol(0,1,0,0)");
}

// Names are compared after being cut to 31 characters plus an end mark, so 32-byte buffers without
// a terminator must still work.
TEST_F(ProtPoolTest, UniqueNamesAreCutToThirtyOneCharacters) {
  MakePool({"0123456789012345678901234567890"});
  char name[32];
  std::memset(name, 'A', sizeof name);  // 32 characters, no end mark
  EXPECT_TRUE(NameIsUnique_ProtProcs(name, nullptr));
  EXPECT_EQ(Length_Strings(name), 31);
  char taken[32];
  // Cut to 31 characters this equals the existing name, so it is taken unless that same protocol
  // is passed as the one to ignore.
  std::memcpy(taken, "0123456789012345678901234567890X", 32);
  EXPECT_FALSE(NameIsUnique_ProtProcs(taken, nullptr));
  EXPECT_TRUE(NameIsUnique_ProtProcs(taken, Protocol(1)));
  // The only protocol has no events, so CreateNew reuses it, renamed with the cut name, instead of
  // adding a second one.
  EXPECT_TRUE(CreateNew_ProtProcs("0123456789012345678901234567890123"));
  EXPECT_EQ(Protocols(), 1);  // the empty protocol at the button was reused
  EXPECT_EQ(Current(), "0123456789012345678901234567890");
  AddEvent(Protocol(1), Beep_EventKind);
  EXPECT_TRUE(CreateNew_ProtProcs("Second"));
  EXPECT_EQ(Names(), (std::vector<std::string>{"0123456789012345678901234567890", "Second"}));
  EXPECT_EQ(ProtIndexField_ProtProcs, 2);
  EXPECT_FALSE(CreateNew_ProtProcs("0123456789012345678901234567890"));
  EXPECT_EQ(Protocols(), 2);
}

TEST_F(ProtPoolTest, LastKey) {
  // Keys are a kind and a character; the test gives no meaning to the kinds beyond what the cases
  // check.
  const ProtKey f1{30, 0};
  const ProtKey a{2, 'a'};
  const ProtKey none{0, 0};
  const ProtKey dead{1, 'a'};
  // Nothing pressed yet.
  EXPECT_FALSE(IsLast_ProtProcs(a, false, false));
  EXPECT_FALSE(IsLast_ProtProcs(none, true, false));
  LastKeyCode_ANSIBase = 2;
  LastCharacter_ANSIBase = 'a';
  // Recording takes the terminal's last key and then marks it consumed, kind 1 with no character.
  RecordLast_ProtProcs();
  EXPECT_EQ(LastKeyCode_ANSIBase, 1);
  EXPECT_EQ(LastCharacter_ANSIBase, 0);
  struct Case {
    ProtKey key;
    bool anyKey, expected;
  } cases[] = {{a, false, true}, {f1, false, false}, {none, false, false}, {dead, false, false},
               {none, true, true}, {f1, true, true}};
  // Only a key equal to the recorded 'a' matches unless any key is accepted; then none and f1 also
  // match, but dead, kind 1, still does not.
  for (const Case& c : cases) {
    EXPECT_EQ(IsLast_ProtProcs(c.key, c.anyKey, false), c.expected) << int(c.key.kind) << c.anyKey;
  }
  // A consumed terminal key (kind 1) leaves the last key as it was.
  RecordLast_ProtProcs();
  // The third argument also writes the result text, "Key = " followed by the key.
  EXPECT_TRUE(IsLast_ProtProcs(a, false, true));
  EXPECT_EQ(std::string(IfResultField_ProtProcs).rfind("Key = ", 0), 0u);
  EXPECT_STRNE(IfResultField_ProtProcs, "Key = none");
  // Once invalidated, not even "any key" matches and the result text reads "Key = none".
  InvalidateLast_ProtProcs();
  EXPECT_FALSE(IsLast_ProtProcs(none, true, true));
  EXPECT_STREQ(IfResultField_ProtProcs, "Key = none");
  ProtKey k = a;
  InvalidateKey_ProtProcs(k);
  EXPECT_FALSE(ValidateKey_ProtProcs(k));
  EXPECT_TRUE(ValidateKey_ProtProcs(f1));
}

// Listing writes a blank line first, then either a reason there is nothing to list or the protocol
// header and one line per event in file form, ending with a blank line.
TEST_F(ProtPoolTest, ListingWritesTheProtocolInFileForm) {
  DoListEvents_ProtProcs();
  EXPECT_EQ(Notebook(), (std::vector<std::string>{"", "There is no protocol to list."}));
  MakePool({"IV"});
  DoListEvents_ProtProcs();
  EXPECT_EQ(Notebook(), (std::vector<std::string>{"", "Protocol is empty."}));
  ProtocolEvent* beep = AddEvent(Protocol_ProtBase, Beep_EventKind);
  beep->delay = 0.5;
  ProtocolEvent* comment = AddEvent(Protocol_ProtBase, Comment_EventKind);
  Assign_Strings(Params_ProtBase<CommentParams>(comment).text, " done");
  DoListEvents_ProtProcs();
  // FileLine gives the expected file-form text for each event, so the listing and the file writer
  // must agree.
  EXPECT_EQ(Notebook(),
            (std::vector<std::string>{"", "PROTOCOL  \"IV\"", FileLine(beep), FileLine(comment), ""}));
}

// ---- files ------------------------------------------------------------------------------

class ProtPoolFileTest : public PoolFixture {
 protected:
  void SetUp() override {
    PoolFixture::SetUp();
    // The chooser gives back a normalised path: no doubled "/".
    dir = ::testing::TempDir();
    // Adds the trailing "/" only when missing, so joined paths never hold "//" and compare equal
    // to the chooser's paths.
    if (dir.empty() || dir.back() != '/') dir += '/';
    // The process id keeps concurrent test runs in separate directories.
    dir += "pool_" + std::to_string(getpid()) + "/";
    std::filesystem::create_directories(dir);
  }
  // Removes the whole directory, so each test starts with no files from another.
  void TearDown() override {
    std::filesystem::remove_all(dir);
    PoolFixture::TearDown();
  }
  // Writes the bytes exactly, in binary mode, and returns the full path for QueueFile_Test.
  std::string Write(const std::string& name, const std::string& bytes) {
    std::ofstream f(dir + name, std::ios::binary);
    f << bytes;
    return dir + name;
  }
  // Reads the whole file back in binary mode so saved output is compared byte for byte.
  static std::string Read(const std::string& p) {
    std::ifstream f(p, std::ios::binary);
    return std::string(std::istreambuf_iterator<char>(f), std::istreambuf_iterator<char>());
  }
  std::string dir;
};

// Two protocols in file form: "IV" with one Beep event and "Ramp" with one line of its own.
const char kTwo[] =
    "PROTOCOL-FILE 9\n"
    "\n"
    "PROTOCOL  \"IV\"\n"
    "Beep                             ( 0.000s)\n"
    "\n"
    "PROTOCOL  \"Ramp\"\n"
    "; x\n";

// A failed read must not touch the pool, its events or the configured file name; only a good read
// replaces the pool, makes its first protocol current on button 1 and records the new path.
TEST_F(ProtPoolFileTest, LoadReplacesThePoolOnlyWhenTheReadSucceeds) {
  MakePool({"Old"});
  AddEvent(Protocol_ProtBase, Beep_EventKind);
  const std::string good = Write("good.pro", kTwo);
  // Two protocols share the name "A", which makes this read fail.
  const std::string bad = Write("bad.pro", "PROTOCOL-FILE 9\n\nPROTOCOL  \"A\"\n\nPROTOCOL  \"A\"\n");
  Assign_Strings(Settings_Setup.ProtocolFile, "old.pro");

  QueueFile_Test(bad);
  EXPECT_FALSE(Load_ProtProcs(true, false));
  EXPECT_EQ(Names(), std::vector<std::string>{"Old"});
  EXPECT_EQ(Current(), "Old");
  EXPECT_EQ(Entries_Tree(Protocol_ProtBase), 1);
  EXPECT_STREQ(Settings_Setup.ProtocolFile, "old.pro");
  Alerts();

  // A path that does not exist fails the same way, with output in both the notebook and the
  // alerts.
  QueueFile_Test(dir + "missing.pro");
  EXPECT_FALSE(Load_ProtProcs(true, false));
  EXPECT_EQ(Current(), "Old");
  Notebook();
  Alerts();

  QueueFile_Test(good);
  Calls_ProtHooks.clear();
  EXPECT_TRUE(Load_ProtProcs(true, false));
  EXPECT_EQ(Names(), (std::vector<std::string>{"IV", "Ramp"}));
  EXPECT_EQ(Current(), "IV");
  EXPECT_EQ(Settings_Setup.ProtocolFile, good);
  EXPECT_FALSE(State_StimBase.ProtReadOnly);
  EXPECT_EQ(ActiveProtIndex_ProtBase, 1);
  EXPECT_TRUE(AllowAsyncUpdates_ModDialogLoop);
  EXPECT_NE(std::find(Calls_ProtHooks.begin(), Calls_ProtHooks.end(), "SetTitle(1)"), Calls_ProtHooks.end());
  EXPECT_NE(std::find(Calls_ProtHooks.begin(), Calls_ProtHooks.end(), "FileOpened(" + good + ")"),
            Calls_ProtHooks.end());
  // The pool lives under its own buffer name again: a second load works.
  ProtocolRecord* found = nullptr;
  // The loaded protocols can be found by name.
  EXPECT_TRUE(FindProtocolByName_ProtProcs("Ramp", found, 0));
  QueueFile_Test(good);
  EXPECT_TRUE(Load_ProtProcs(true, false));
  EXPECT_EQ(Protocols(), 2);
  // After each successful load the pool sits under "Protocol.VR" and no "ProtocolLoad.VR" buffer
  // is left behind.
  EXPECT_NE(Lookup_Buffer("Protocol.VR"), nullptr);
  EXPECT_EQ(Lookup_Buffer("ProtocolLoad.VR"), nullptr);
}

TEST_F(ProtPoolFileTest, LoadRefusalsAndStartUpLoad) {
  MakePool({"Old"});
  Calls_ProtHooks.clear();
  State_StimBase.SetupReadOnly = true;
  // A locked setup counts as handled, returns true, and only writes the reason.
  EXPECT_TRUE(Load_ProtProcs(true, false));
  EXPECT_EQ(Notebook(), std::vector<std::string>{"Cannot load new protocol: Configuration is locked."});
  EXPECT_EQ(Current(), "Old");
  State_StimBase.SetupReadOnly = false;
  // With no file queued the chooser gives nothing back, which returns false.
  EXPECT_FALSE(Load_ProtProcs(true, false));  // chooser cancelled
  // Without the chooser and with no configured file, loading is skipped as a success, and no hook
  // is called at any point so far.
  EXPECT_TRUE(Load_ProtProcs(false, true));   // no file configured
  EXPECT_EQ(Current(), "Old");
  EXPECT_TRUE(Calls_ProtHooks.empty());

  // At start-up: no pool yet, the configured file, expanded to a full path.
  Shutdown_Tree(ProtocolTree_ProtBase);
  // A fresh, empty tree stands for start-up, when no pool exists yet.
  InitEvents_ProtProcs();
  Write("start.pro", kTwo);
  char saved[256];
  // The working directory is saved and restored so the relative file name resolves here without
  // affecting later tests.
  ASSERT_TRUE(GetDirectory_IOFiles(saved));
  ASSERT_TRUE(SetDirectory_IOFiles(StrIn::C(dir.c_str())));
  Assign_Strings(Settings_Setup.ProtocolFile, "start.pro");
  const bool ok = Load_ProtProcs(false, true);
  SetDirectory_IOFiles(saved);
  EXPECT_TRUE(ok);
  EXPECT_EQ(Names(), (std::vector<std::string>{"IV", "Ramp"}));
  // The relative "start.pro" is stored afterwards as its full canonical path.
  EXPECT_EQ(std::filesystem::path(Settings_Setup.ProtocolFile), std::filesystem::canonical(dir + "start.pro"));
}

// Each refusal returns false: an empty pool gives an alert, a locked setup or a read-only pool
// gives a notebook line, a cancelled chooser gives nothing.
TEST_F(ProtPoolFileTest, SaveWritesThePoolWhereTheUserChooses) {
  EXPECT_FALSE(Save_ProtProcs());
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Empty Protocols cannot be saved."});
  MakePool({"IV"});
  AddEvent(Protocol_ProtBase, Beep_EventKind);
  State_StimBase.SetupReadOnly = true;
  EXPECT_FALSE(Save_ProtProcs());
  State_StimBase.SetupReadOnly = false;
  State_StimBase.ProtReadOnly = true;
  EXPECT_FALSE(Save_ProtProcs());
  State_StimBase.ProtReadOnly = false;
  EXPECT_EQ(Notebook(), (std::vector<std::string>{"Cannot save protocol: Configuration is locked.",
                                                  "Cannot save protocol: protocol is read-only."}));
  EXPECT_FALSE(Save_ProtProcs());  // chooser cancelled
  QueueFile_Test(dir + "saved.pro");
  CurrentEvent_ProtBase = 0;
  ASSERT_TRUE(Save_ProtProcs());
  // The file holds the format header, a blank line, then the protocol in the same form the listing
  // writes.
  EXPECT_EQ(Read(dir + "saved.pro"), "PROTOCOL-FILE 9\n\nPROTOCOL  \"IV\"\nBeep                             ( 0.000s)\n");
  EXPECT_EQ(Settings_Setup.ProtocolFile, dir + "saved.pro");
  // A successful save records the path and clears the modified mark.
  EXPECT_FALSE(ProtocolRoot_ProtBase->modified);
}

// Merging appends the file's protocols after the pool; each clashing name brings the uniqueness
// box, and Cancel skips that protocol. The last appended protocol becomes current and the notebook
// reports how many were merged and skipped.
TEST_F(ProtPoolFileTest, MergeAppendsWithUniqueNamesAndReports) {
  MakePool({"IV", "Other"});
  const std::string file = Write("merge.pro", kTwo);
  Assign_Strings(Settings_Setup.ProtocolFile, "pool.pro");

  QueueFile_Test(file);
  // Only the clash with "IV" needs an answer; "Ramp" is free and goes in without a box.
  QueueButton_PModal("Cancel");  // "IV" is taken
  DoMerge_ProtProcs();
  EXPECT_EQ(Names(), (std::vector<std::string>{"IV", "Other", "Ramp"}));
  EXPECT_EQ(Current(), "Ramp");
  EXPECT_EQ(Notebook(), (std::vector<std::string>{"Protocol Editor: successfully merged    1 Protocols.",
                                                  "   1 Protocols skipped (name not unique)."}));
  EXPECT_STREQ(MergeName_3, file.c_str());
  Shown();

  QueueFile_Test(file);
  // This time "IV" is renamed to "IV 2" and keeps its Beep, while "Ramp", now in the pool, is
  // skipped.
  QueueButton_PModal("New Name");
  AnswerText("IV 2");
  QueueButton_PModal("Cancel");  // "Ramp" is taken now
  DoMerge_ProtProcs();
  EXPECT_EQ(Names(), (std::vector<std::string>{"IV", "Other", "Ramp", "IV 2"}));
  EXPECT_EQ(Entries_Tree(Protocol(4)), 1);
  EXPECT_EQ(EventAt(Protocol(4), 1)->kind, Beep_EventKind);
  EXPECT_EQ(Notebook(), (std::vector<std::string>{"Protocol Editor: successfully merged    1 Protocols.",
                                                  "   1 Protocols skipped (name not unique)."}));
  // No "ProtocolMerge.VR" buffer is left once the merge ends.
  EXPECT_EQ(Lookup_Buffer("ProtocolMerge.VR"), nullptr);
}

// A file with two protocols named "New" fails to read, so nothing is merged, no count line is
// written and the clash is raised as an alert.
TEST_F(ProtPoolFileTest, FailedMergeReadWritesNoCount) {
  MakePool({"IV"});
  QueueFile_Test(Write("half.pro", "PROTOCOL-FILE 9\n\nPROTOCOL  \"New\"\nBeep\n\nPROTOCOL  \"New\"\n"));
  DoMerge_ProtProcs();
  EXPECT_EQ(Names(), std::vector<std::string>{"IV"});
  for (const std::string& line : Notebook()) EXPECT_EQ(line.find("successfully merged"), std::string::npos);
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Protocol - name is not unique: \"New\""});

  // A locked setup and a read-only pool each refuse the merge with their own notebook line.
  State_StimBase.SetupReadOnly = true;
  DoMerge_ProtProcs();
  State_StimBase.SetupReadOnly = false;
  State_StimBase.ProtReadOnly = true;
  DoMerge_ProtProcs();
  EXPECT_EQ(Notebook(), (std::vector<std::string>{"Cannot merge to protocol: Configuration is locked.",
                                                  "Cannot merge to protocol: Protocol is read-only."}));
}

}  // namespace
