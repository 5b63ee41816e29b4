/*
 * Tests the mouse module on a headless 1024x768 backend with a fake clock. They cover choosing
 * cursor shapes and how often the wait, watch and cross cursors may change frame. They also cover
 * help mode, and reading the pointer in world coordinates from the live pointer and from the
 * current event record. The rest checks warping, waiting for the button to be released, and
 * hide/show counting. Each test starts with an empty event queue and fresh mouse state. Tear-down
 * resets the global event record, because the reading test writes into it.
 */
#include <gtest/gtest.h>

#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "platform/PBackend.h"
#include "platform/PCursor.h"
#include "platform/PEvents.h"
#include "platform/PScreen.h"
#include "window/Graphics.h"
#include "window/ModWindow.h"
#include "window/Mouse.h"

namespace {

class MouseTest : public ::testing::Test {
 protected:
  // Initialize_Mouse runs after InitModule_Mouse so each test starts with help mode off and a hide
  // level of 0, which later tests rely on.
  void SetUp() override {
    Start_PBackend(Headless_PBackend, 1024, 768);
    ClearQueue_PEvents();
    InstallFakeClock(100.0, 1.0e9);
    InitModule_Mouse();
    Initialize_Mouse();
  }
  void TearDown() override {
    RemoveFakeClock();
    ClearQueue_PEvents();
    // The reading test fills theEvent_MacEnv by hand; clearing it keeps that event from leaking
    // into the next test.
    theEvent_MacEnv = SystemEvent{};
    Shutdown_PBackend();
  }
};

// Ten calls 0.09 s apart span only 0.81 s, so only the first call shows a frame (3000). The clock
// then stands 0.9 s after that frame, and 0.1 s more brings it to one second, so the next call
// shows 3001. Seven more one-second steps show 3002 to 3007 and then wrap to 3000, for nine shows
// in all.
TEST_F(MouseTest, WaitCursorTurnsAtMostOneFramePerSecond) {
  int32_t shown = ShowCount_PCursor();
  for (int k = 0; k < 10; ++k) {
    SetWaitCursor_Mouse();
    AdvanceFakeClock(0.09);
  }
  EXPECT_EQ(ShowCount_PCursor(), shown + 1);
  EXPECT_EQ(ShownImage_PCursor(), 3000);
  EXPECT_EQ(GetCursorShape_Mouse(), Wait_CursorShape);
  EXPECT_EQ(GetCursorShape_PBackend(), Wait_CursorShape);
  AdvanceFakeClock(0.1);  // one second after the first frame
  SetWaitCursor_Mouse();
  EXPECT_EQ(ShownImage_PCursor(), 3001);
  for (int32_t frame = 3002; frame <= 3008; ++frame) {
    AdvanceFakeClock(1.0);
    SetWaitOrWatchCursor_Mouse();
    EXPECT_EQ(ShownImage_PCursor(), frame == 3008 ? 3000 : frame);
  }
  EXPECT_EQ(ShowCount_PCursor(), shown + 9);
  // Replacing another shape starts the animation again.
  SetArrowCursor_Mouse();
  AdvanceFakeClock(0.2);
  SetWaitCursor_Mouse();
  EXPECT_EQ(ShownImage_PCursor(), 3000);
}

// Four one-second steps end on frame 4005. Unlike the wait cursor, the watch resumes on its stored
// frame after another shape was shown. It only advances once a full second has passed since the
// last advance: 0.5 s is too soon, and 1.5 s moves it to 4006.
TEST_F(MouseTest, WatchGoesOnFromWhereItStopped) {
  SetWatchCursor_Mouse();
  for (int k = 0; k < 4; ++k) {
    AdvanceFakeClock(1.0);
    SetWatchCursor_Mouse();
  }
  EXPECT_EQ(ShownImage_PCursor(), 4005);
  AdvanceFakeClock(0.5);
  SetArrowCursor_Mouse();
  SetWatchCursor_Mouse();
  EXPECT_EQ(ShownImage_PCursor(), 4005);  // shown again, not advanced
  SetWatchCursor_Mouse();
  EXPECT_EQ(ShownImage_PCursor(), 4005);
  AdvanceFakeClock(1.0);
  SetWatchCursor_Mouse();
  EXPECT_EQ(ShownImage_PCursor(), 4006);
  // While the watch is shown, SetWaitOrWatchCursor_Mouse keeps it. When the wait cursor was shown
  // instead (first test), the same call animated the wait cursor.
  SetWaitOrWatchCursor_Mouse();  // the watch is shown: it stays the watch
  EXPECT_EQ(GetCursorShape_Mouse(), Watch_CursorShape);
}

// Setting the shape that is already shown calls no show at all, even after 5 s, so saving and
// restoring a shape never advances the animation. An unknown value (9) falls back to the arrow,
// both in this module and in the backend.
TEST_F(MouseTest, RestoringTheShapeShownDoesNotAnimate) {
  SetWaitCursor_Mouse();
  AdvanceFakeClock(5.0);
  int32_t shown = ShowCount_PCursor();
  CursorShape saved = GetCursorShape_Mouse();
  SetCursorShape_Mouse(saved);
  EXPECT_EQ(ShowCount_PCursor(), shown);
  EXPECT_EQ(ShownImage_PCursor(), 3000);
  SetCursorShape_Mouse(Edit_CursorShape);
  EXPECT_EQ(ShownImage_PCursor(), 5002);
  SetCursorShape_Mouse(9);  // unknown: the arrow
  EXPECT_EQ(GetCursorShape_Mouse(), Arrow_CursorShape);
  EXPECT_EQ(ShownImage_PCursor(), 0);
  EXPECT_EQ(GetCursorShape_PBackend(), Arrow_CursorShape);
}

// Index 2 shows 5005. The out-of-range 9 shows the first cross cursor, 5003. Animating from the
// last one (5006) wraps to 5003. A second animated call within half a second changes nothing, and
// one 0.6 s later moves to 5004.
TEST_F(MouseTest, CrossCursorsAreChosenOrAnimatedAmongThoseThatExist) {
  SelectCrossCursor_Mouse(2, false);
  EXPECT_EQ(ShownImage_PCursor(), 5005);
  EXPECT_EQ(GetCursorShape_Mouse(), Cross_CursorShape);
  SelectCrossCursor_Mouse(9, false);
  EXPECT_EQ(ShownImage_PCursor(), 5003);
  SelectCrossCursor_Mouse(3, false);
  AdvanceFakeClock(0.1);
  SelectCrossCursor_Mouse(0, true);  // the last one (5006): back to the first
  EXPECT_EQ(ShownImage_PCursor(), 5003);
  SelectCrossCursor_Mouse(0, true);  // within half a second: nothing
  EXPECT_EQ(ShownImage_PCursor(), 5003);
  AdvanceFakeClock(0.6);
  SelectCrossCursor_Mouse(0, true);
  EXPECT_EQ(ShownImage_PCursor(), 5004);
}

// Help mode replaces only the arrow's image (5010); the reported shape stays the arrow. With the
// wait cursor shown, help mode leaves 3000 in place until the arrow is set again. Initialize_Mouse
// turns help mode off.
TEST_F(MouseTest, HelpModeShowsTheHelpArrowWhenTheArrowIsShown) {
  SetHelpCursor_Mouse(true);
  EXPECT_EQ(ShownImage_PCursor(), 5010);
  EXPECT_EQ(GetCursorShape_Mouse(), Arrow_CursorShape);
  SetHelpCursor_Mouse(false);
  EXPECT_EQ(ShownImage_PCursor(), 0);
  SetWaitCursor_Mouse();
  SetHelpCursor_Mouse(true);
  EXPECT_EQ(ShownImage_PCursor(), 3000);
  SetArrowCursor_Mouse();
  EXPECT_EQ(ShownImage_PCursor(), 5010);
  Initialize_Mouse();  // help mode off again
  SetArrowCursor_Mouse();
  EXPECT_EQ(ShownImage_PCursor(), 0);
}

// With scaling 0..10 over the window, the pointer on the left edge counts as outside (strict
// inside) and buttons become 0. The centre reads back as about (5, 5), which is local/factor -
// offset. A null first window gives false.
TEST_F(MouseTest, ReadingGivesWorldCoordinatesButtonsAndStrictInside) {
  ASSERT_TRUE(Initialize_Graphics());
  InitModule_ModWindow();
  WindowParameters p{100, 100, 300, 300, 22, 12};
  GraphicsWindow* w = Create_ModWindow(0, p, 4, "Mouse", true, true, true);
  ASSERT_NE(w, nullptr);
  SetScaling_Graphics(w, 0.0, 0.0, 10.0, 10.0);
  PPort* port = GetWindowPort_PScreen(w->systemWindow);
  double x = 0, y = 0;
  uint16_t buttons = 99;
  PPoint border = LocalToGlobal_PScreen(port, PPoint{w->left, (w->top + w->bottom) / 2});
  WarpTo(border.h, border.v);
  EXPECT_FALSE(Read_Mouse(w, w, x, y, buttons));  // on the left border
  EXPECT_EQ(buttons, 0);
  PPoint inside{(w->left + w->right) / 2, (w->top + w->bottom) / 2};
  WarpTo(LocalToGlobal_PScreen(port, inside).h, LocalToGlobal_PScreen(port, inside).v);
  EXPECT_TRUE(Read_Mouse(w, w, x, y, buttons));
  EXPECT_NEAR(x, inside.h / w->real.xFactor - w->real.xOffset, 1e-9);
  EXPECT_NEAR(y, inside.v / w->real.yFactor - w->real.yOffset, 1e-9);
  EXPECT_NEAR(x, 5.0, 0.1);
  EXPECT_NEAR(y, 5.0, 0.1);
  EXPECT_FALSE(Read_Mouse(nullptr, w, x, y, buttons));

  // Each case puts a location and modifier word into theEvent_MacEnv, and ReadEvent_Mouse reports
  // from that record. A mouse-down gives a button word that depends on the modifiers, while a
  // key-down gives false and 0. buttons is preset to 99 so each case proves it was written.
  struct Case {
    uint16_t what;
    uint16_t modifiers;
    uint16_t buttons;
    bool result;
  } cases[] = {
      {MouseDown_PEvents, ShiftKey_PEvents | CmdKey_PEvents, 34, true},
      {MouseDown_PEvents, 0, 1, true},
      {MouseDown_PEvents, OptionKey_PEvents | ControlKey_PEvents | AlphaLock_PEvents, 28, true},
      {KeyDown_PEvents, ShiftKey_PEvents, 0, false},
  };
  PPoint g = LocalToGlobal_PScreen(port, inside);
  for (const Case& c : cases) {
    theEvent_MacEnv.what = int16_t(c.what);
    theEvent_MacEnv.whereH = int16_t(g.h);
    theEvent_MacEnv.whereV = int16_t(g.v);
    theEvent_MacEnv.modifiers = c.modifiers;
    buttons = 99;
    EXPECT_EQ(ReadEvent_Mouse(w, w, x, y, buttons), c.result) << c.modifiers;
    EXPECT_EQ(buttons, c.buttons) << c.modifiers;
  }
  // Held now: the word has the modifier bits.
  PostMouseDown_PEvents(g, ShiftKey_PEvents);
  PEvent e;
  GetNextEvent_PEvents(Mask_PEvents(MouseDown_PEvents), e);
  SetModifiers_PEvents(ShiftKey_PEvents | CmdKey_PEvents);
  EXPECT_TRUE(ButtonDown_Mouse());
  EXPECT_TRUE(Read_Mouse(w, w, x, y, buttons));
  EXPECT_EQ(buttons, 34);
  Remove_ModWindow(w);
}

// Points off the 1024x768 screen (x = -5, x = 2000) leave the pointer where the last valid warp
// put it.
TEST_F(MouseTest, WarpMovesThePointerOnlyOntoTheScreen) {
  WarpTo(200, 300);
  EXPECT_EQ(GetMouse_PEvents(), (PPoint{200, 300}));
  WarpTo(-5, 300);
  WarpTo(2000, 10);
  EXPECT_EQ(GetMouse_PEvents(), (PPoint{200, 300}));
  // bundle first points to itself, so the check for nullptr shows that the failing call wrote to
  // it. The two error codes are compared as given.
  void* bundle = &bundle;
  EXPECT_EQ(LoadFrameworkBundle("ApplicationServices.framework", &bundle), -4960);
  EXPECT_EQ(bundle, nullptr);
  EXPECT_EQ(LoadFrameworkBundle("ApplicationServices.framework", nullptr), -50);
}

// After the mouse-down is taken, WaitButtonUp_Mouse takes both the move and the release, leaving
// the queue empty. In the second round no release is queued, and the call still returns. Two hides
// and one show leave hide level 1, and Initialize_Mouse resets it to 0.
TEST_F(MouseTest, WaitingForTheButtonTakesTheReleaseAndNeverBlocksAScript) {
  PostMouseDown_PEvents(PPoint{50, 50});
  PostMouseMove_PEvents(PPoint{60, 60});
  PostMouseUp_PEvents(PPoint{70, 70});
  PEvent e;
  GetNextEvent_PEvents(Mask_PEvents(MouseDown_PEvents), e);
  EXPECT_TRUE(ButtonDown_Mouse());
  WaitButtonUp_Mouse();
  EXPECT_FALSE(ButtonDown_Mouse());
  EXPECT_EQ(QueueLength_PEvents(), 0);
  PostMouseDown_PEvents(PPoint{50, 50});
  GetNextEvent_PEvents(Mask_PEvents(MouseDown_PEvents), e);
  WaitButtonUp_Mouse();  // nothing queued: returns
  Hide_Mouse();
  Hide_Mouse();
  Show_Mouse();
  EXPECT_EQ(HideLevel_PCursor(), 1);
  Initialize_Mouse();
  EXPECT_EQ(HideLevel_PCursor(), 0);
}

}  // namespace
