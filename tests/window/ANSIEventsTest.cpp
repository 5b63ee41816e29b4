/*
 * Tests how platform events become terminal key kinds. First the pure translation of a key-down by
 * modifiers, keypad mode and key code. Then, through the fixture's terminal, reads of command
 * keys, menu clicks, multiple clicks, window selection, dragging, growing, close and zoom boxes,
 * updates, re-reads, flushes, still-down tracking, polling, high-level events and blocking input.
 * Events are posted to the platform queue and read back one at a time. Program-wide flags such as
 * the active window, ProcessingKeyWindow, Again, Dragging and LastKeyCode are inspected between
 * reads, so the tests depend on the order of posts and reads.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "TerminalFixture.h"

namespace {

// The character goes in the low byte of the message and the key code in the next byte, the layout
// checked against theEvent_MacEnv below.
PEvent KeyEvent(uint8_t character, uint8_t keyCode, uint16_t modifiers = 0) {
  PEvent e;
  e.what = KeyDown_PEvents;
  e.message = uint32_t(character) | (uint32_t(keyCode) << 8);
  e.modifiers = modifiers;
  return e;
}

TEST(ANSIEventsKeyTest, KeysTranslateByModifierModeAndKeyCode) {
  constexpr uint16_t Cmd = CmdKey_PEvents, Ctl = ControlKey_PEvents, Shift = ShiftKey_PEvents;
  struct Case {
    const char* what;
    uint8_t character, keyCode;
    uint16_t modifiers;
    bool application;
    uint8_t kind, result;
  } cases[] = {
      {"keypad 5, application mode", '5', 0x57, 0, true, 12, '5'},
      {"keypad 5, numeric mode", '5', 0x57, 0, false, Character_KeyKind, '5'},
      {"keypad 0", '0', 0x52, 0, true, Numeric0_KeyKind, '0'},
      {"keypad 8", '8', 0x5B, 0, true, 15, '8'},
      {"keypad 9", '9', 0x5C, 0, true, 16, '9'},
      {"keypad enter, application", 3, 0x4C, 0, true, Enter_KeyKind, 3},
      {"keypad enter, numeric", 3, 0x4C, 0, false, Character_KeyKind, 13},
      {"keypad point, numeric", '.', 0x41, 0, false, Character_KeyKind, '.'},
      {"keypad point", '.', 0x41, 0, true, NumericPoint_KeyKind, '.'},
      {"keypad minus", '-', 0x4E, 0, true, NumericMinus_KeyKind, '-'},
      {"keypad plus", '+', 0x45, 0, true, NumericPlus_KeyKind, '+'},
      {"keypad clear", 27, 0x47, 0, true, Clear_KeyKind, 27},
      {"keypad clear, numeric", 27, 0x47, 0, false, Character_KeyKind, 27},
      {"keypad equals", '=', 0x51, 0, true, NumericEquals_KeyKind, '='},
      {"keypad slash", '/', 0x4B, 0, true, NumericDivide_KeyKind, '/'},
      {"keypad star", '*', 0x43, 0, true, NumericMultiply_KeyKind, '*'},
      {"enter key", 3, 0x34, 0, false, Enter_KeyKind, 3},
      {"control-3", '3', 0x14, Ctl, true, 27, '3'},
      {"control-1", '1', 0x12, Ctl, false, F1_KeyKind, '1'},
      {"control-0", '0', 0x1D, Ctl, true, 34, '0'},
      {"control-a", 1, 0x00, Ctl, true, Character_KeyKind, 1},
      {"command-?", '?', 0x2C, Cmd | Shift, true, Help_KeyKind, '?'},
      {"command-/", '/', 0x2C, Cmd, true, Help_KeyKind, '/'},
      {"command-S", 's', 0x01, Cmd, true, MenuBar_KeyKind, 0},
      {"command-keypad 5", '5', 0x57, Cmd, true, MenuBar_KeyKind, 0},
      {"command-backspace", 8, 0x33, Cmd, true, Delete_KeyKind, 8},
      {"command-left", 28, 0x7B, Cmd, true, CursorLeft_KeyKind, 28},
      {"command-up by character", 30, 0x00, Cmd, true, CursorUp_KeyKind, 30},
      {"backspace", 8, 0x33, 0, true, Backspace_KeyKind, 8},
      {"escape", 27, 0x35, 0, true, Character_KeyKind, 27},
      {"return", 13, 0x24, 0, true, Character_KeyKind, 13},
      {"forward delete", 127, 0x75, 0, true, Delete_KeyKind, 127},
      {"help", 5, 0x72, 0, true, Help_KeyKind, 5},
      {"home", 1, 0x73, 0, true, Home_KeyKind, 1},
      {"end", 4, 0x77, 0, true, End_KeyKind, 4},
      {"page up", 11, 0x74, 0, true, PageUp_KeyKind, 11},
      {"page down", 12, 0x79, 0, true, PageDown_KeyKind, 12},
      {"left", 28, 0x7B, 0, true, CursorLeft_KeyKind, 28},
      {"right", 29, 0x7C, 0, true, CursorRight_KeyKind, 29},
      {"down", 31, 0x7D, 0, true, CursorDown_KeyKind, 31},
      {"up", 30, 0x7E, 0, true, CursorUp_KeyKind, 30},
      {"F1", 16, 0x7A, 0, true, F1_KeyKind, 16},
      {"F2", 16, 0x78, 0, true, 26, 16},
      {"F3", 16, 0x63, 0, true, 27, 16},
      {"F5", 16, 0x60, 0, true, 29, 16},
      {"F8", 16, 0x64, 0, true, 32, 16},
      {"F10", 16, 0x6D, 0, true, 34, 16},
      {"F12", 16, 0x6F, 0, true, 36, 16},
      {"F15", 16, 0x71, 0, true, 39, 16},
      {"character 29 without a key code", 29, 0x00, 0, true, CursorRight_KeyKind, 29},
      {"letter", 'a', 0x00, Shift, true, Character_KeyKind, 'a'},
  };
  for (const Case& c : cases) {
    uint8_t kind = 0, character = 0;
    TranslateCharacterCode_ANSIEvents(KeyEvent(c.character, c.keyCode, c.modifiers), c.application, kind, character);
    EXPECT_EQ(kind, c.kind) << c.what;
    EXPECT_EQ(character, c.result) << c.what;
  }
}

class ANSIEventsTest : public TerminalFixture {};

TEST_F(ANSIEventsTest, KeysComeThroughTheTerminalInItsKeypadMode) {
  PostKey_PEvents('5', 0x57, 0);
  PostKey_PEvents('5', 0x57, ShiftKey_PEvents);
  // The terminal starts in application keypad mode, so keypad 5 reads as kind 12. After DECKPNM
  // the second, shifted 5 reads as a plain character with the shift bit (0x02) in modifiers.
  Event e = Read(term);
  EXPECT_EQ(e.kind, 12);
  EXPECT_EQ(e.modifiers, 0);
  DECKPNM_ANSITerm(term);
  e = Read(term);
  EXPECT_EQ(e.kind, Character_KeyKind);
  EXPECT_EQ(e.character, '5');
  EXPECT_EQ(e.modifiers, 0x02);
  EXPECT_EQ(ActiveWindow_ANSITerm(), nullptr);
  // Application mode is honoured only while it is enabled program-wide.
  DECKPAM_ANSITerm(term);
  // Clearing the program-wide flag overrides the terminal's DECKPAM, so keypad Enter reads as
  // Return (13).
  EnableApplicationMode_ANSITerm = false;
  PostKey_PEvents(3, 0x4C, 0);
  e = Read(term);
  EXPECT_EQ(e.kind, Character_KeyKind);
  EXPECT_EQ(e.character, 13);
  // The event is kept in the environment's current event.
  EXPECT_EQ(theEvent_MacEnv.what, KeyDown_PEvents);
  EXPECT_EQ(theEvent_MacEnv.message, 3u | (0x4Cu << 8));
}

TEST_F(ANSIEventsTest, CommandKeysRunTheirMenuCommandBeforeTheyArrive) {
  static std::vector<uint8_t> keys;
  keys.clear();
  // The menu hook receives each command character before the event is read; the menu command
  // arrives with modifiers 0x01 and character 0.
  MenuKey_ANSITerm = [](uint8_t c) { keys.push_back(c); };
  PostKey_PEvents('s', 0, CmdKey_PEvents);
  PostKey_PEvents('?', 0, CmdKey_PEvents | ShiftKey_PEvents);
  Event e = Read(term);
  EXPECT_EQ(e.kind, MenuBar_KeyKind);
  EXPECT_EQ(e.character, 0);
  EXPECT_EQ(e.modifiers, 0x01);
  e = Read(term);
  EXPECT_EQ(e.kind, Help_KeyKind);
  EXPECT_EQ(keys, (std::vector<uint8_t>{'s', '?'}));
}

TEST_F(ANSIEventsTest, AMenuBarClickRunsTheMenuAndArrivesAsAMenuCommand) {
  static std::vector<PPoint> clicks;
  clicks.clear();
  // A click at (40, 5) lies in the menu bar: the hook gets the point, the read reports a menu
  // command and no window becomes active.
  MenuClick_ANSITerm = [](PPoint where) { clicks.push_back(where); };
  PostClick_PEvents(PPoint{40, 5});
  Event e = Read(term);
  EXPECT_TRUE(e.got);
  EXPECT_EQ(e.kind, MenuBar_KeyKind);
  ASSERT_EQ(clicks.size(), 1u);
  EXPECT_EQ(clicks[0], (PPoint{40, 5}));
  EXPECT_EQ(ActiveWindow_ANSITerm(), nullptr);
  // A click on the desktop gives nothing.
  PostClick_PEvents(PPoint{1000, 700});
  EXPECT_FALSE(Read(term).got);
}

TEST_F(ANSIEventsTest, ClicksCloseInTimeAndPlaceBecomeDoubleAndTripleClicks) {
  PPoint p = CellPoint(term, 3, 5);
  std::vector<uint8_t> kinds;
  // Odd clicks land 1 right and 2 down from p, so each click is 3 away from the last. The sequence
  // climbs to a triple click and then starts over at a single click. Each Read after a click takes
  // the mouse-up, which delivers nothing.
  for (int i = 0; i < 4; ++i) {
    PostClick_PEvents(PPoint{p.h + (i % 2), p.v + 2 * (i % 2)});
    kinds.push_back(Read(term).kind);
    EXPECT_FALSE(Read(term).got);  // the mouse-up delivers nothing
  }
  EXPECT_EQ(kinds, (std::vector<uint8_t>{Mouse_KeyKind, DoubleMouse_KeyKind, TripleMouse_KeyKind, Mouse_KeyKind}));
  int32_t row = 0, column = 0;
  GetMouseCUP_ANSITerm(term, row, column);
  EXPECT_EQ(row, 3);
  EXPECT_EQ(column, 5);
  EXPECT_EQ(ActiveWindow_ANSITerm(), term->Window);
  // A second click after the double-click time is a single click.
  AdvanceFakeClock(1.0);
  PostClick_PEvents(p);
  EXPECT_EQ(Read(term).kind, Mouse_KeyKind);
}

TEST_F(ANSIEventsTest, ClickDistanceIsTheSumOfTheAbsoluteDifferences) {
  // 3 pixels right and 3 up: the differences would cancel in a signed sum,
  // but the second click lies 6 pixels away.
  struct Case {
    int32_t dh, dv;
    uint8_t second;
  } cases[] = {{3, -3, Mouse_KeyKind}, {-3, 3, Mouse_KeyKind}, {2, -2, DoubleMouse_KeyKind},
               {5, 0, DoubleMouse_KeyKind}, {0, -6, Mouse_KeyKind}};
  PPoint p = CellPoint(term, 4, 6);
  for (const Case& c : cases) {
    AdvanceFakeClock(1.0);  // the previous case's clicks are long past
    PostClick_PEvents(p);
    ASSERT_EQ(Read(term).kind, Mouse_KeyKind);
    // These extra reads take the mouse-ups so that the next click starts clean.
    Read(term);
    PostClick_PEvents(PPoint{p.h + c.dh, p.v + c.dv});
    EXPECT_EQ(Read(term).kind, c.second) << c.dh << "," << c.dv;
    Read(term);
  }
}

TEST_F(ANSIEventsTest, AClickIntoABackgroundWindowSelectsItThenArrivesAsAClickThere) {
  GraphicsWindow* front = MakeWindow(150, 300, 450, 700, "Front");
  Terminal* frontTerm = MakeTerminal(front);
  Settle();
  ASSERT_EQ(FrontWindow_PScreen(), front->systemWindow);
  PPoint p = CellPoint(term, 2, 3);  // left part of the back window, not covered
  PostClick_PEvents(p);
  // Reading through the front terminal, the click on the back window arrives as a window event. It
  // makes that window active, sets ProcessingKeyWindow and leaves the click queued, which is why
  // polling the back terminal is true.
  Event e = Read(frontTerm);
  EXPECT_EQ(e.kind, Window_KeyKind);
  EXPECT_EQ(ActiveWindow_ANSITerm(), term->Window);
  EXPECT_TRUE(ProcessingKeyWindow_ANSITerm);
  EXPECT_TRUE(Poll_ANSITerm(term));
  // The reader brings that window forward and reads again through it.
  SelectWindow_PScreen(term->Window);
  e = Read(term, 1);
  EXPECT_EQ(e.kind, Mouse_KeyKind);
  int32_t row = 0, column = 0;
  GetMouseCUP_ANSITerm(term, row, column);
  EXPECT_EQ(row, 2);
  EXPECT_EQ(column, 3);
  EXPECT_FALSE(ProcessingKeyWindow_ANSITerm);

  // Without front-click reports only the window event arrives.
  SelectWindow_PScreen(front->systemWindow);
  Settle();
  // With ReportFrontClick off, the click only selects, so the front terminal gets the window event
  // and no queued click follows.
  ReportFrontClick_ANSITerm = false;
  PostClick_PEvents(p);
  EXPECT_EQ(Read(frontTerm).kind, Window_KeyKind);
  EXPECT_FALSE(ProcessingKeyWindow_ANSITerm);
  EXPECT_FALSE(Read(frontTerm).got);
}

TEST_F(ANSIEventsTest, CommandDraggingABackgroundWindowMovesItWithoutActivatingIt) {
  GraphicsWindow* front = MakeWindow(150, 300, 450, 700, "Front");
  Terminal* frontTerm = MakeTerminal(front);
  Settle();
  PRect before = GetContentRect_PScreen(term->Window);
  PPoint grab{before.left + 60, before.top - 8};  // in the title bar
  frontTerm->FullRedraw = false;
  // With the command key held, a title-bar drag moves the back window by (30, 40) and reports
  // Moved. The front window stays in front, and the front terminal is marked for a full redraw.
  SetModifiers_PEvents(CmdKey_PEvents);
  PostMouseDown_PEvents(grab, CmdKey_PEvents);
  PostMouseMove_PEvents(PPoint{grab.h + 30, grab.v + 40});
  PostMouseUp_PEvents(PPoint{grab.h + 30, grab.v + 40}, CmdKey_PEvents);
  Event e = Read(frontTerm);
  EXPECT_EQ(e.kind, Moved_KeyKind);
  EXPECT_EQ(ActiveWindow_ANSITerm(), term->Window);
  PRect after = GetContentRect_PScreen(term->Window);
  EXPECT_EQ(after.left, before.left + 30);
  EXPECT_EQ(after.top, before.top + 40);
  EXPECT_EQ(FrontWindow_PScreen(), front->systemWindow);
  // The descriptor follows the window.
  WindowParameters p{};
  GetWindowParameters_ModWindow(window, p);
  EXPECT_EQ(p.left, after.left);
  EXPECT_TRUE(frontTerm->FullRedraw);
  // Without the command key the drag bar of a background window selects it.
  SetModifiers_PEvents(0);
  PostClick_PEvents(PPoint{after.left + 60, after.top - 8});
  EXPECT_EQ(Read(frontTerm).kind, Window_KeyKind);
}

TEST_F(ANSIEventsTest, GrowingIsLimitedAndAnUnchangedGrowGivesNoEvent) {
  PRect c = GetContentRect_PScreen(term->Window);
  PPoint box{c.right - 5, c.bottom - 5};
  // A grow-box click released where it was pressed changes nothing and reports nothing.
  PostClick_PEvents(box);  // released where it was pressed
  EXPECT_FALSE(Read(term).got);
  PostMouseDown_PEvents(box);
  // A drag far above and left of the window shrinks the content only to 84 by 32, and the window's
  // right and bottom follow.
  PostMouseMove_PEvents(PPoint{c.left - 300, c.top - 300});
  PostMouseUp_PEvents(PPoint{c.left - 300, c.top - 300});
  Event e = Read(term);
  EXPECT_EQ(e.kind, Resized_KeyKind);
  PRect now = GetContentRect_PScreen(term->Window);
  EXPECT_EQ(now.right - now.left, 84);
  EXPECT_EQ(now.bottom - now.top, 32);
  EXPECT_EQ(window->right, 84);
  EXPECT_EQ(window->bottom, 32);
  EXPECT_FALSE(window->descriptor->zoomed);
}

TEST_F(ANSIEventsTest, AResizeWithAResizeProcedureIsConsumed) {
  static int calls = 0;
  calls = 0;
  // The resize procedure receives the terminal whose ProcData is term, adding 1; a null ProcData
  // would add 100. The resize is consumed and the width grows by the 20-pixel drag.
  SetEventProcs_ANSITerm(term, nullptr, [](Terminal* t) { calls += t->ProcData ? 1 : 100; }, term);
  PRect c = GetContentRect_PScreen(term->Window);
  PPoint box{c.right - 5, c.bottom - 5};
  PostMouseDown_PEvents(box);
  PostMouseUp_PEvents(PPoint{box.h + 20, box.v + 10});
  Event e = Read(term);
  EXPECT_TRUE(e.got);
  EXPECT_EQ(e.kind, Consumed_KeyKind);
  EXPECT_EQ(calls, 1);
  EXPECT_EQ(GetContentRect_PScreen(term->Window).right, c.right + 20);
}

TEST_F(ANSIEventsTest, TheCloseBoxReportsOnlyWhenReleasedInside) {
  PRect box = GoAwayBoxRect_PScreen(term->Window);
  PPoint inside{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
  PostMouseDown_PEvents(inside);
  // The press is inside the close box but the release is 200 pixels away, so no close is reported.
  PostMouseUp_PEvents(PPoint{inside.h + 200, inside.v});
  EXPECT_FALSE(Read(term).got);
  PostClick_PEvents(inside);
  EXPECT_EQ(Read(term).kind, WindowClose_KeyKind);
  EXPECT_EQ(ActiveWindow_ANSITerm(), term->Window);
}

TEST_F(ANSIEventsTest, TheZoomBoxZoomsToTheOtherState) {
  PRect box = ZoomBoxRect_PScreen(term->Window);
  PPoint inside{(box.left + box.right) / 2, (box.top + box.bottom) / 2};
  // Zooming toggles the state: the first click enlarges the window beyond this width and the
  // second restores it exactly.
  int32_t width = GetContentRect_PScreen(term->Window).right - GetContentRect_PScreen(term->Window).left;
  PostClick_PEvents(inside);
  EXPECT_EQ(Read(term).kind, Resized_KeyKind);
  EXPECT_TRUE(window->descriptor->zoomed);
  EXPECT_GT(window->right, width);
  box = ZoomBoxRect_PScreen(term->Window);
  PostClick_PEvents(PPoint{(box.left + box.right) / 2, (box.top + box.bottom) / 2});
  EXPECT_EQ(Read(term).kind, Resized_KeyKind);
  EXPECT_FALSE(window->descriptor->zoomed);
  EXPECT_EQ(window->right, width);
  // A window that may not zoom reports nothing.
  Settle();
  window->descriptor->zoomable = false;
  box = ZoomBoxRect_PScreen(term->Window);
  PostClick_PEvents(PPoint{(box.left + box.right) / 2, (box.top + box.bottom) / 2});
  EXPECT_FALSE(Read(term).got);
}

TEST_F(ANSIEventsTest, UpdatesActivatesAndSuspendResumeBecomeWindowEvents) {
  static int updates = 0;
  updates = 0;
  // An invalidated area arrives as an update with character 1. It sets FullRedraw and clears the
  // window's pending update.
  InvalRect_PScreen(term->Window, MakeRect_PTypes(0, 0, 20, 20));
  Event e = Read(term);
  EXPECT_EQ(e.kind, Update_KeyKind);
  EXPECT_EQ(e.character, 1);
  EXPECT_TRUE(term->FullRedraw);
  EXPECT_FALSE(NeedsUpdate_PScreen(term->Window));
  // With an update procedure the update is drawn here and consumed.
  SetEventProcs_ANSITerm(term, [](Terminal*) { ++updates; }, nullptr, nullptr);
  InvalRect_PScreen(term->Window, MakeRect_PTypes(0, 0, 20, 20));
  e = Read(term);
  EXPECT_EQ(e.kind, Consumed_KeyKind);
  EXPECT_EQ(updates, 1);

  GraphicsWindow* other = MakeWindow(420, 50, 600, 400, "Other");
  ASSERT_NE(other, nullptr);
  // A new window taking the front gives two reads: a deactivate while term is still active, then
  // an activate after the active window has moved to the new one.
  Validate_ModWindow(other);
  e = Read(term);
  EXPECT_EQ(e.kind, Deactivate_KeyKind);
  EXPECT_EQ(ActiveWindow_ANSITerm(), term->Window);
  e = Read(term);
  EXPECT_EQ(e.kind, Activate_KeyKind);
  EXPECT_EQ(ActiveWindow_ANSITerm(), other->systemWindow);

  // Suspend and resume arrive as OS events and set or clear gInBackground_MacEnv.
  PostSuspendResume_PEvents(false);
  e = Read(term);
  EXPECT_EQ(e.kind, OSEvent_KeyKind);
  EXPECT_TRUE(gInBackground_MacEnv);
  PostSuspendResume_PEvents(true);
  EXPECT_EQ(Read(term).kind, OSEvent_KeyKind);
  EXPECT_FALSE(gInBackground_MacEnv);
}

// Every window keeps a picture of its own: an update of a window that lies
// wholly behind another is delivered like any other, whether the loop
// polls first or reads at once, and a poll leaves it waiting.
TEST_F(ANSIEventsTest, UpdatesOfCoveredWindowsAreDeliveredAndNotSwallowedByAPoll) {
  GraphicsWindow* cover = MakeWindow(40, 40, 700, 1000, "Cover");
  ASSERT_NE(cover, nullptr);
  for (bool pollFirst : {false, true}) {
    SCOPED_TRACE(pollFirst ? "polled first" : "read at once");
    Settle();
    InvalRect_PScreen(term->Window, MakeRect_PTypes(0, 0, 20, 20));
    if (pollFirst) {
      // A poll finds the update but leaves it pending, so the following read still delivers it and
      // clears it.
      EXPECT_TRUE(Poll_ANSITerm(term));
      EXPECT_TRUE(NeedsUpdate_PScreen(term->Window));
    }
    Event e = Read(term);
    EXPECT_EQ(e.kind, Update_KeyKind);
    EXPECT_EQ(ActiveWindow_ANSITerm(), term->Window);
    EXPECT_FALSE(NeedsUpdate_PScreen(term->Window));
  }
}

TEST_F(ANSIEventsTest, ReadAgainRepeatsTheLastEventAndFlushKeepsItAfterAnUpdate) {
  PostKey_PEvents('q');
  EXPECT_EQ(Read(term).character, 'q');
  // ReadAgain makes the next poll true and the next read repeat the last key.
  ReadAgain_ANSITerm(term);
  EXPECT_TRUE(Poll_ANSITerm(term));
  Event e = Read(term, 1);
  EXPECT_EQ(e.kind, Character_KeyKind);
  EXPECT_EQ(e.character, 'q');
  // Flush after a key forgets the re-read and drops queued events.
  ReadAgain_ANSITerm(term);
  PostKey_PEvents('z');
  // After a key, Flush drops the queued z, forgets the re-read and resets LastKeyCode to 0.
  Flush_ANSITerm();
  EXPECT_FALSE(Again_ANSIEvents);
  EXPECT_EQ(LastKeyCode_ANSIBase, 0);
  EXPECT_FALSE(Read(term).got);
  // Right after an update the re-read survives the flush.
  InvalRect_PScreen(term->Window, MakeRect_PTypes(0, 0, 5, 5));
  EXPECT_EQ(Read(term).kind, Update_KeyKind);
  ReadAgain_ANSITerm(term);
  // When the last event was an update, the re-read survives the flush and the update is delivered
  // again.
  Flush_ANSITerm();
  EXPECT_TRUE(Again_ANSIEvents);
  EXPECT_EQ(Read(term, 1).kind, Update_KeyKind);
}

TEST_F(ANSIEventsTest, HoldingTheButtonDeliversStillDownWhenTheCellChangesOrAtTheEdges) {
  PPoint p = CellPoint(term, 5, 5);
  // The press reads as a mouse event and starts dragging. While the pointer rests in the same
  // cell, three reads give nothing.
  PostMouseDown_PEvents(p);
  EXPECT_EQ(Read(term).kind, Mouse_KeyKind);
  EXPECT_TRUE(Dragging_ANSIEvents);
  EXPECT_FALSE(Read(term, 3).got);  // resting inside the text
  // Moving to another cell delivers a still-down event, and the mouse position reports the new row
  // and column.
  PostMouseMove_PEvents(CellPoint(term, 6, 9));
  Event e = Read(term, 1);
  EXPECT_EQ(e.kind, MouseStillDown_KeyKind);
  int32_t row = 0, column = 0;
  GetMouseCUP_ANSITerm(term, row, column);
  EXPECT_EQ(row, 6);
  EXPECT_EQ(column, 9);
  EXPECT_EQ(LastKeyCode_ANSIBase, Mouse_KeyKind);
  // On the first line every read delivers.
  PostMouseMove_PEvents(CellPoint(term, 1, 9));
  for (int i = 0; i < 3; ++i) EXPECT_EQ(Read(term, 1).kind, MouseStillDown_KeyKind);
  PostMouseUp_PEvents(CellPoint(term, 1, 9));
  EXPECT_FALSE(Read(term, 3).got);
  EXPECT_FALSE(Dragging_ANSIEvents);
}

TEST_F(ANSIEventsTest, PollLooksWithoutTakingAndDropsWhatIsNotWorthReading) {
  // A poll looks without taking: two polls in a row see the same key, and the read then takes it.
  EXPECT_FALSE(Poll_ANSITerm(term));
  PostKey_PEvents('k');
  EXPECT_TRUE(Poll_ANSITerm(term));
  EXPECT_TRUE(Poll_ANSITerm(term));
  EXPECT_EQ(Read(term).character, 'k');
  // A click on the desktop is taken out and gives FALSE.
  PostClick_PEvents(PPoint{1000, 700});
  // Each poll removes one event of a desktop click, so after two polls the queue is empty.
  EXPECT_FALSE(Poll_ANSITerm(term));  // the mouse-down
  EXPECT_FALSE(Poll_ANSITerm(term));  // the mouse-up
  EXPECT_EQ(QueueLength_PEvents(), 0);
  // A click in a window's content waits to be read.
  PostClick_PEvents(CellPoint(term, 2, 2));
  // A click in the content stays queued, both mouse-down and mouse-up.
  EXPECT_TRUE(Poll_ANSITerm(term));
  EXPECT_EQ(QueueLength_PEvents(), 2);
}

TEST_F(ANSIEventsTest, HighLevelEventsGoToTheApplicationsHandlers) {
  static uint32_t received = 0;
  received = 0;
  // A quit message goes to the high-level hook and produces no terminal event.
  HighLevelEvent_ANSITerm = [](const PEvent& e) { received = e.message; };
  PostHighLevel_PEvents(QuitMessage_PEvents);
  EXPECT_FALSE(Read(term).got);
  EXPECT_EQ(received, QuitMessage_PEvents);
}

TEST_F(ANSIEventsTest, InputWaitsForAnEventAndShowsTheCursorMeanwhile) {
  PostKey_PEvents('w');
  // Input waits for the key and removes the cursor it showed while waiting. KeyDown_ANSITerm then
  // reports the held modifiers as shift 0x02 plus option 0x08.
  CUP_ANSITerm(term, 2, 2);
  uint8_t kind = 0, character = 0;
  Input_ANSITerm(term, kind, character);
  EXPECT_EQ(kind, Character_KeyKind);
  EXPECT_EQ(character, 'w');
  EXPECT_FALSE(term->CursorDrawn);  // removed when the event arrived
  SetModifiers_PEvents(ShiftKey_PEvents | OptionKey_PEvents);
  EXPECT_EQ(KeyDown_ANSITerm(), 0x02 | 0x08);
}

}  // namespace
