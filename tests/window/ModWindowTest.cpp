/*
 * Tests the window layer on a headless 1024 x 768 screen. The cases cover clipping window
 * parameters to the screen below the menu bar, creation from parameters or a template, changing
 * parameters, zooming, ordering, titles, and removal with memory returned to the workspace. Each
 * test that creates a window stores it in w. TearDown removes w, and Remove_ModWindow does nothing
 * on null, so tests that never set w also end cleanly.
 */
#include <gtest/gtest.h>

#include "core/Buffer.h"
#include "core/MacEnv.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "window/Graphics.h"
#include "window/ModWindow.h"

namespace {

// Fields are given in WindowParameters order: top, left, bottom, right, font, size. The font
// defaults to 22 and the size to 12.
WindowParameters Params(int16_t top, int16_t left, int16_t bottom, int16_t right, int16_t font = 22,
                        int16_t size = 12) {
  return WindowParameters{top, left, bottom, right, font, size};
}

class ModWindowTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_ModWindow();
    Start_PBackend(Headless_PBackend, 1024, 768);
    ClearQueue_PEvents();
    ASSERT_TRUE(Initialize_Graphics());
  }
  void TearDown() override {
    Remove_ModWindow(w);
    Shutdown_PBackend();
  }
  GraphicsWindow* w = nullptr;
};

TEST_F(ModWindowTest, ClippingKeepsWindowsOnTheScreenBelowTheMenuBar) {
  // Each case pairs an input with the parameters expected after clipping. The expected values keep
  // the edges within columns 1..1023 and rows 25..767, with at least 20 columns and 10 rows, and
  // hold the font size in 6..48. In the first case, left -50 becomes 1, so right 20 is pushed to
  // 21; top 0 becomes 25, so bottom 30 is pushed to 35.
  struct Case {
    WindowParameters in, out;
  } cases[] = {
      // top, left, bottom, right, font, size
      {Params(0, -50, 30, 20, 22, 4), Params(25, 1, 35, 21, 22, 6)},
      {Params(100, 2000, 200, 2100), Params(100, 1003, 200, 1023)},
      {Params(900, 10, 950, 300, 22, 60), Params(757, 10, 767, 300, 22, 48)},
      {Params(100, 100, 300, 400), Params(100, 100, 300, 400)},
  };
  for (const Case& c : cases) {
    WindowParameters p = c.in;
    ClipToMainScreen_ModWindow(p);
    EXPECT_EQ(p.top, c.out.top);
    EXPECT_EQ(p.left, c.out.left);
    EXPECT_EQ(p.bottom, c.out.bottom);
    EXPECT_EQ(p.right, c.out.right);
    EXPECT_EQ(p.size, c.out.size);
    WindowParameters q = c.in;
    ClipToActiveScreen_ModWindow(q);
    // Only the top is compared for the active-screen variant. It must match the main-screen result
    // on the single headless screen.
    EXPECT_EQ(q.top, c.out.top);
  }
  // With no screen known the clipping assumes 640 x 480.
  Shutdown_PBackend();
  // With both the backend and the screen shut down, clipping uses 640 x 480. Right 2100 is clamped
  // to 639 and left follows to 619, keeping 20 columns; bottom 900 becomes 479.
  Shutdown_PScreen();
  WindowParameters p = Params(100, 2000, 900, 2100);
  ClipToMainScreen_ModWindow(p);
  EXPECT_EQ(p.left, 619);
  EXPECT_EQ(p.right, 639);
  EXPECT_EQ(p.bottom, 479);
}

TEST_F(ModWindowTest, AWindowPlacedPartlyOffScreenIsClippedAndCreatedThere) {
  WindowParameters p = Params(-40, -100, 200, 300);
  // Clipping moves top from -40 to 25 and left from -100 to 1 before the window is created.
  ClipToMainScreen_ModWindow(p);
  w = Create_ModWindow(0, p, DocumentZoom_ModWindow, "Partly off", true, true, true);
  ASSERT_NE(w, nullptr);
  PRect c = GetContentRect_PScreen(GetMacWindow_ModWindow(w));
  // MakeRect_PTypes takes left, top, right, bottom.
  EXPECT_EQ(c, MakeRect_PTypes(1, 25, 300, 200));
  EXPECT_EQ(p.top, 25);
  // The graphics window's right and bottom are the content's width and height less one: 300 - 1 =
  // 299 and 200 - 25 = 175.
  EXPECT_EQ(w->right, 299);
  EXPECT_EQ(w->bottom, 175);
  // The title bar lies between the menu bar and the content.
  EXPECT_GE(GetStructureRect_PScreen(GetMacWindow_ModWindow(w)).top, 3);
}

TEST_F(ModWindowTest, CreateBuildsRootAndTopGraphicsWindow) {
  // Top 300 is below bottom 100, and left 400 is right of right 200. Create swaps them back in the
  // caller's parameters, as the next checks show.
  WindowParameters p = Params(300, 400, 100, 200, 21, 14);  // reversed edges
  w = Create_ModWindow(0, p, DocumentZoom_ModWindow, "Scope", true, true, false);
  ASSERT_NE(w, nullptr);
  EXPECT_EQ(p.top, 100);
  EXPECT_EQ(p.bottom, 300);
  EXPECT_EQ(p.left, 200);
  EXPECT_EQ(p.right, 400);
  WindowRoot* root = w->descriptor;
  EXPECT_STREQ(root->tag, "WIND");
  EXPECT_EQ(root->graphics, w);
  EXPECT_EQ(root->windowKind, 8);
  EXPECT_EQ(root->scaleFactor, 1);
  EXPECT_TRUE(root->zoomable);
  EXPECT_FALSE(root->zoomed);
  EXPECT_EQ(root->backColour, (RGBColour{0xFFFF, 0xFFFF, 0xFFFF}));
  EXPECT_EQ(GetRefCon_PScreen(GetMacWindow_ModWindow(w)), root);
  EXPECT_STREQ(w->tag, "GRAF");
  EXPECT_EQ(w->parent, nullptr);
  // The content is 400 - 200 = 200 pixels wide and 300 - 100 = 200 tall.
  EXPECT_EQ(w->right, 200);
  EXPECT_EQ(w->bottom, 200);
  EXPECT_EQ(w->font, 21);
  EXPECT_EQ(w->size, 14);
  EXPECT_EQ(GetColors_ModWindow(w), 32);
  EXPECT_EQ(GetColors_ModWindow(nullptr), 0);
  EXPECT_FALSE(IsVisible_PScreen(GetMacWindow_ModWindow(w)));
  EXPECT_EQ(GetTitle_PScreen(GetMacWindow_ModWindow(w)), "Scope");
  WindowParameters q = p;
  // A window kind of 4 is refused and gives null.
  EXPECT_EQ(Create_ModWindow(0, q, 4, "", true, true, true), nullptr);
}

TEST_F(ModWindowTest, WindowsComeFromTemplates) {
  WindowParameters p = Params(0, 0, 0, 0, 22, 12);
  // All four edges are zero, so the template with id 143 supplies the content rectangle.
  w = Create_ModWindow(143, p, 8, "Notebook", true, true, true);
  ASSERT_NE(w, nullptr);
  PWindowTemplate t;
  ASSERT_TRUE(GetWindowTemplate_PScreen(143, t));
  EXPECT_EQ(GetContentRect_PScreen(GetMacWindow_ModWindow(w)), t.content);
  EXPECT_EQ(GetTitle_PScreen(GetMacWindow_ModWindow(w)), "Notebook");
  WindowParameters q = p;
  // A template id that does not exist gives null.
  EXPECT_EQ(Create_ModWindow(29999, q, 8, "None", true, true, true), nullptr);
}

TEST_F(ModWindowTest, SetParametersMovesSizesAndKeepsTheWorldRange) {
  WindowParameters p = Params(100, 100, 200, 300);
  w = Create_ModWindow(0, p, DocumentZoom_ModWindow, "Place", true, true, true);
  ASSERT_NE(w, nullptr);
  SetScaling_Graphics(w, -1, -2, 1, 2);
  w->descriptor->zoomed = true;
  // Bottom 150 lies above top 400, so the two are swapped to 150 and 400.
  WindowParameters n = Params(400, 50, 150, 450, 4, 9);  // bottom above top
  SetWindowParameters_ModWindow(w, n);
  EXPECT_EQ(n.top, 150);
  EXPECT_EQ(n.bottom, 400);
  EXPECT_EQ(GetContentRect_PScreen(GetMacWindow_ModWindow(w)), MakeRect_PTypes(50, 150, 450, 400));
  // Setting parameters clears the zoomed flag.
  EXPECT_FALSE(w->descriptor->zoomed);
  EXPECT_EQ(w->right, 400);
  // The new content is 400 x 250 (450 - 50 by 400 - 150).
  EXPECT_EQ(w->bottom, 250);
  double x1, y1, x2, y2;
  GetScaling_Graphics(w, x1, y1, x2, y2);
  EXPECT_EQ(x2, 1.0);
  int32_t h, v;
  WindowToLocal_Graphics(w, 1.0, 2.0, h, v);
  // The world range -1..1 by -2..2 is kept across the resize. World (1, 2) maps one pixel inside
  // the top-right corner: column 399 and row 1.
  EXPECT_EQ(h, 399);
  EXPECT_EQ(v, 1);
  WindowParameters g{};
  GetWindowParameters_ModWindow(w, g);
  EXPECT_EQ(g.left, 50);
  EXPECT_EQ(g.font, 4);
  EXPECT_EQ(g.size, 9);
}

TEST_F(ModWindowTest, ZoomingWithZoomRectanglesGoesThereAndBack) {
  WindowParameters p = Params(100, 100, 200, 300);
  w = Create_ModWindow(0, p, DocumentZoom_ModWindow, "Zoom", true, true, true);
  ASSERT_NE(w, nullptr);
  PWindow* win = GetMacWindow_ModWindow(w);
  // Once zoomRectsSet is true, zooming out goes to zoomRect rather than to a size taken from the
  // screen.
  w->descriptor->zoomRectsSet = true;
  w->descriptor->zoomRect = MakeRect_PTypes(10, 40, 1000, 700);
  PRect r;
  DoZoom_ModWindow(w, r, true, false);
  EXPECT_EQ(GetContentRect_PScreen(win), MakeRect_PTypes(10, 40, 1000, 700));
  // r receives the new content size with its origin at (0, 0): 990 x 660.
  EXPECT_EQ(r, MakeRect_PTypes(0, 0, 990, 660));
  EXPECT_TRUE(w->descriptor->zoomed);
  // userRect keeps the content rectangle from before the zoom so that zooming in can return to it.
  EXPECT_EQ(w->descriptor->userRect, MakeRect_PTypes(100, 100, 300, 200));
  w->descriptor->zoomRect = MakeRect_PTypes(0, 30, 20, 50);
  DoZoom_ModWindow(w, r, true, false);  // already zoomed: nothing
  EXPECT_EQ(GetContentRect_PScreen(win), MakeRect_PTypes(10, 40, 1000, 700));
  ZoomIn_ModWindow(w);
  EXPECT_EQ(GetContentRect_PScreen(win), MakeRect_PTypes(100, 100, 300, 200));
  EXPECT_FALSE(w->descriptor->zoomed);
  EXPECT_EQ(w->right, 200);
  // After SetWindowParameters the next zoom zooms out again.
  ZoomOut_ModWindow(w);
  WindowParameters n = Params(120, 120, 220, 320);
  SetWindowParameters_ModWindow(w, n);
  DoZoom_ModWindow(w, r, true, false);
  EXPECT_TRUE(w->descriptor->zoomed);
  // Not zoomable: nothing happens.
  w->descriptor->zoomable = false;
  // With zoomable false, DoZoom leaves the zoomed flag and the window as they were.
  DoZoom_ModWindow(w, r, false, false);
  EXPECT_TRUE(w->descriptor->zoomed);
}

TEST_F(ModWindowTest, SystemZoomFillsTheScreenBelowTheMenuBar) {
  WindowParameters p = Params(100, 100, 200, 300);
  w = Create_ModWindow(0, p, DocumentZoom_ModWindow, "Zoom", true, true, true);
  ZoomOut_ModWindow(w);
  PRect c = GetContentRect_PScreen(GetMacWindow_ModWindow(w));
  // With no zoom rectangles, zooming out fills the screen. The top of the title bar stays at or
  // below the menu bar.
  EXPECT_GE(c.top - kTitleBarHeight_PScreen, MenuBarHeight_ModWindow());
  EXPECT_GT(c.right - c.left, 900);
  // The graphics window's right follows the new content width.
  EXPECT_EQ(w->right, c.right - c.left);
  ZoomIn_ModWindow(w);
  EXPECT_EQ(GetContentRect_PScreen(GetMacWindow_ModWindow(w)), MakeRect_PTypes(100, 100, 300, 200));
}

TEST_F(ModWindowTest, ShowHideFrontTitleAndRemove) {
  WindowParameters p = Params(100, 100, 200, 300);
  w = Create_ModWindow(0, p, DocumentZoom_ModWindow, "One", false, true, false);
  WindowParameters q = Params(150, 150, 250, 350);
  GraphicsWindow* other = Create_ModWindow(0, q, Document_ModWindow, "Two", true, true, true);
  EXPECT_FALSE(IsInFront_ModWindow(w));
  EXPECT_TRUE(IsInFront_ModWindow(other));
  BringToFront_ModWindow(w);
  EXPECT_TRUE(IsInFront_ModWindow(w));
  gInBackground_MacEnv = true;
  // While the application is in the background, no window counts as in front.
  EXPECT_FALSE(IsInFront_ModWindow(w));
  gInBackground_MacEnv = false;
  Hide_ModWindow(w);
  EXPECT_TRUE(IsInFront_ModWindow(other));
  Show_ModWindow(w);
  SetTitle_ModWindow(w, "");
  // An empty title is ignored, and the window keeps "One".
  EXPECT_EQ(GetTitle_PScreen(GetMacWindow_ModWindow(w)), "One");
  SetTitle_ModWindow(w, "Renamed");
  EXPECT_EQ(GetTitle_PScreen(GetMacWindow_ModWindow(w)), "Renamed");
  Validate_ModWindow(w);
  EXPECT_FALSE(NeedsUpdate_PScreen(GetMacWindow_ModWindow(w)));
  // A sub-window is not removed by the window layer.
  GraphicsWindow* sub = CreateWindowInt_Graphics(other, 10, 10, 50, 50);
  GraphicsWindow* keep = sub;
  Remove_ModWindow(sub);
  // Remove_ModWindow leaves a sub-window alone, including the caller's pointer.
  EXPECT_EQ(sub, keep);
  PWindow* win = GetMacWindow_ModWindow(other);
  Remove_ModWindow(other);
  EXPECT_EQ(other, nullptr);
  // Removing a top window clears the pointer and destroys its platform window.
  EXPECT_FALSE(IsWindow_PScreen(win));
  Remove_ModWindow(other);     // NIL: nothing
}

TEST_F(ModWindowTest, RemovedWindowsGiveTheirMemoryBack) {
  // Measures the graphics workspace buffer that windows are allocated from.
  BufferHandle ws = WorkspaceHandle_GraphBase();
  ASSERT_NE(ws, nullptr);
  WindowParameters p = Params(100, 100, 200, 300);
  GraphicsWindow* first = Create_ModWindow(0, p, 8, "First", true, true, true);
  CreateWindowInt_Graphics(first, 0, 0, 50, 50);
  Remove_ModWindow(first);
  int32_t segBytes, segCount, freeBytes1, freeCount;
  // The baseline is taken after one create-and-remove cycle. The 50 further cycles must leave both
  // the segment total and the free total unchanged, so each window and its sub-window give back
  // all they took.
  GetSize_Buffer(ws, segBytes, segCount, freeBytes1, freeCount);
  for (int i = 0; i < 50; ++i) {
    GraphicsWindow* g = Create_ModWindow(0, p, 8, "Again", true, true, true);
    ASSERT_NE(g, nullptr);
    CreateWindowInt_Graphics(g, 0, 0, 50, 50);
    Remove_ModWindow(g);
  }
  int32_t segBytes2, segCount2, freeBytes2, freeCount2;
  GetSize_Buffer(ws, segBytes2, segCount2, freeBytes2, freeCount2);
  EXPECT_EQ(segBytes2, segBytes);
  EXPECT_EQ(freeBytes2, freeBytes1);
}

}  // namespace
