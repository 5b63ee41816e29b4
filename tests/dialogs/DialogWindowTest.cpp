// The parts of the dialog records that meet a real window of the headless
// screen: finding the dialog of a window, its place in design units, the
// zoom rectangle, item drawing windows, coordinates and the size-box mark.
#include <gtest/gtest.h>

#include "DialogFixture.h"
#include "core/MacEnv.h"
#include "platform/PBackend.h"
#include "platform/PDraw.h"
#include "platform/PEvents.h"
#include "platform/PScreen.h"
#include "window/Graphics.h"
#include "window/ModWindow.h"

namespace {

// Returns whichever window the test last stored, for the key-log decoder's event-window query.
PWindow* eventWindow = nullptr;
PWindow* EventWindow() { return eventWindow; }
// Returns whichever window the test names as the notebook, for the decoder's notebook query.
PWindow* notebook = nullptr;
PWindow* NotebookWindow() { return notebook; }

class DialogWindowTest : public DialogFixture {
 protected:
  void SetUp() override {
    DialogFixture::SetUp();
    InitModule_ModWindow();
    Start_PBackend(Headless_PBackend, 1024, 768);
    ClearQueue_PEvents();
    ASSERT_TRUE(Initialize_Graphics());
    WindowParameters p{100, 60, 250, 360, 22, 12};  // content 300 x 150 at (60, 100)
    window = Create_ModWindow(0, p, DocumentZoom_ModWindow, "Scope", true, true, true);
    ASSERT_NE(window, nullptr);
    ASSERT_TRUE(Prepare(dialog, items, "Scope"));
    dialog.window = window;
    dialog.systemWindow = window->systemWindow;
    // The window's reference constant points at the record, and the lookup by window reads it.
    SetRefCon_PScreen(dialog.systemWindow, &dialog);
    Open(dialog);
    // Reads the window's place into the record's frame, which the later tests use.
    UpdateWindowPosition_ModDialogUt(dialog);
  }
  void TearDown() override {
    for (int k = 1; k <= dialog.itemCount; ++k) {
      if (Item(k).kind == GWindow_ItemKind || Item(k).kind == Offscreen_ItemKind) {
        if (Item(k).part.window.offscreen) RemoveWindow_Graphics(Item(k).part.window.offscreen);
        if (Item(k).part.window.graphics) RemoveWindow_Graphics(Item(k).part.window.graphics);
      }
    }
    Remove_ModWindow(other);
    Remove_ModWindow(window);
    eventWindow = notebook = nullptr;
    LogoWindowPtr_MacEnv = nullptr;
    Shutdown_PBackend();
    ScreenFactor_MacEnv = 1.0;
    DialogFixture::TearDown();
  }
  GraphicsWindow* window = nullptr;
  GraphicsWindow* other = nullptr;
};

TEST_F(DialogWindowTest, TheDialogOfAWindowIsFoundOnlyThroughItsOwnRecord) {
  // A window is matched only if the record's systemWindow is that window and its tag is "DIAL".
  // Breaking either one makes the lookup return null.
  EXPECT_EQ(MacWindowToDialogPtr_ModDialogTools(dialog.systemWindow), &dialog);
  EXPECT_EQ(MacWindowToDialogPtr_ModDialogTools(nullptr), nullptr);
  WindowParameters p{300, 300, 400, 500, 22, 12};
  other = Create_ModWindow(0, p, Document_ModWindow, "Other", false, true, true);
  ASSERT_NE(other, nullptr);
  EXPECT_EQ(MacWindowToDialogPtr_ModDialogTools(other->systemWindow), nullptr);  // its window root
  dialog.systemWindow = other->systemWindow;
  EXPECT_EQ(MacWindowToDialogPtr_ModDialogTools(window->systemWindow), nullptr);
  dialog.systemWindow = window->systemWindow;
  dialog.tag[0] = 0;
  EXPECT_EQ(MacWindowToDialogPtr_ModDialogTools(window->systemWindow), nullptr);
  std::memcpy(dialog.tag, "DIAL", 4);

  // The key log names the window an event concerned.
  TextLayer_ModDialogTools.eventWindow = EventWindow;
  TextLayer_ModDialogTools.notebookWindow = NotebookWindow;
  char line[120];
  eventWindow = window->systemWindow;
  // The decoder names the window by its title, or as "Logo" or "Notebook" when it is one of those
  // windows.
  DecodeKey_ModDialogTools(Activate_KeyKind, 0, 0, line);
  EXPECT_STREQ(line, "KeyActivate   :     0   Scope");
  eventWindow = other->systemWindow;
  LogoWindowPtr_MacEnv = other->systemWindow;
  DecodeKey_ModDialogTools(WindowClose_KeyKind, 1, 0, line);
  EXPECT_STREQ(line, "KeyWindowClose:     1   Logo");
  LogoWindowPtr_MacEnv = nullptr;
  notebook = other->systemWindow;
  DecodeKey_ModDialogTools(Update_KeyKind, 1, 0, line);
  EXPECT_STREQ(line, "KeyUpdate     :     1   Notebook");
}

TEST_F(DialogWindowTest, ThePlaceIsReadInPixelsAndGivenInDesignUnits) {
  // With a factor of 1.5, left is 60 / 1.5 = 40, width is 300 / 1.5 = 200 and height is 150 / 1.5
  // = 100. Only top is taken about the top origin.
  ScreenFactor_MacEnv = 1.5;
  int32_t left, top, width, height;
  GetDialogPosition_ModDialogUt(dialog, left, top, width, height);
  EXPECT_EQ(dialog.frame.top, 100);
  EXPECT_EQ(dialog.frame.left, 60);
  EXPECT_EQ(dialog.frame.bottom, 250);
  EXPECT_EQ(dialog.frame.right, 360);
  EXPECT_EQ(Item(0).rect.top, 0);
  EXPECT_EQ(Item(0).rect.right, 300);
  EXPECT_EQ(Item(0).rect.bottom, 150);
  // About the top origin (menu bar + 22): (100 - 44) / 1.5 + 44 = 81.
  EXPECT_EQ(TopOrigin_ModDialogTools(), 44);
  EXPECT_EQ(left, 40);
  EXPECT_EQ(top, 81);
  EXPECT_EQ(width, 200);
  EXPECT_EQ(height, 100);

  // A packed dialog gets its place in packedFrame.
  dialog.packed = true;
  UpdateWindowPosition_ModDialogUt(dialog);
  EXPECT_EQ(dialog.packedFrame.top, 100);
  EXPECT_EQ(dialog.packedFrame.right, 360);
}

TEST_F(DialogWindowTest, TheZoomRectangleFillsTheScreenUnlessGiven) {
  // With no height given, the zoom height runs down the screen. Left is 1 + 4 = 5, top is 25 + 17
  // = 42, right is 5 + 300 = 305 and bottom is 767 - 6 = 761.
  SetMaxZoom_ModDialogUt(dialog, 0, 0, 300, 0, false, false);
  WindowRoot* root = window->descriptor;
  EXPECT_TRUE(root->zoomRectsSet);
  EXPECT_FALSE(root->zoomed);
  EXPECT_EQ(root->userRect, MakeRect_PTypes(60, 100, 360, 250));
  // The screen below the menu bar (1..1023 x 25..767) inset by 4, 17, 4, 6.
  EXPECT_EQ(root->zoomRect, MakeRect_PTypes(5, 42, 305, 761));

  ScreenFactor_MacEnv = 2.0;
  // With both flags set the window is marked zoomed. The given place, scaled by 2, becomes the
  // user rectangle (20, 40, 220, 140), and the zoom rectangle is the window's current frame.
  SetMaxZoom_ModDialogUt(dialog, 10, 20, 100, 50, true, true);
  EXPECT_TRUE(root->zoomed);
  EXPECT_EQ(root->userRect, MakeRect_PTypes(20, 40, 220, 140));
  EXPECT_EQ(root->zoomRect, MakeRect_PTypes(60, 100, 360, 250));
}

TEST_F(DialogWindowTest, DrawingItemsGetWindowsThatFollowTheItem) {
  // The GWindow item gets a graphics child of the dialog's window, 100 by 50 with a white back.
  // The offscreen item gets an offscreen window only.
  FillTextField_ModDialogUt(dialog, 1, GWindow_ItemKind, "G", false, "", 10, 70, 100, 50);
  FillTextField_ModDialogUt(dialog, 2, Offscreen_ItemKind, "O", false, "", 120, 70, 100, 50);
  CreateItemWindow_ModDialogUt(dialog, 1);
  CreateItemWindow_ModDialogUt(dialog, 2);
  GraphicsWindow* g = Item(1).part.window.graphics;
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(Item(1).part.window.offscreen, nullptr);
  EXPECT_EQ(g->parent, window);
  EXPECT_EQ(g->left, 10);
  EXPECT_EQ(g->top, 20);
  EXPECT_EQ(g->right, 110);
  EXPECT_EQ(g->bottom, 70);
  EXPECT_EQ(g->backColour, (RGBColour{0xFFFF, 0xFFFF, 0xFFFF}));
  ASSERT_NE(Item(2).part.window.offscreen, nullptr);
  EXPECT_TRUE(Item(2).part.window.offscreen->offscreen);

  // Moving the item by (5, 10) gives it a new window, read again here, at left 15 and top 30.
  RepositionItem_ModDialogUt(dialog, 1, 5, 10);
  g = Item(1).part.window.graphics;
  ASSERT_NE(g, nullptr);
  EXPECT_EQ(g->left, 15);
  EXPECT_EQ(g->top, 30);
  EXPECT_TRUE(Item(1).defined);

  // Without a window to live in the item is undefined.
  GraphicsWindow* saved = dialog.window;
  RemoveWindow_Graphics(Item(1).part.window.graphics);
  dialog.window = nullptr;
  CreateItemWindow_ModDialogUt(dialog, 1);
  dialog.window = saved;
  EXPECT_FALSE(Item(1).defined);
  EXPECT_EQ(Item(1).part.window.graphics, nullptr);
}

TEST_F(DialogWindowTest, CoordinatesStateAndTheSizeBoxMark) {
  int32_t h = 0, v = 0;
  // Adds the content origin (60, 100): (5, 7) becomes (65, 107).
  LocalToGlobal_ModDialogTools(&dialog, 5, 7, h, v);
  EXPECT_EQ(h, 65);
  EXPECT_EQ(v, 107);

  PPort* before = GetPort_PDraw();
  DialogState s;
  // GetState sets the dialog's port, and ResetState puts the earlier port back.
  ASSERT_TRUE(GetState_ModDialogTools(s, &dialog));
  EXPECT_TRUE(s.portSet);
  ResetState_ModDialogTools(s);
  EXPECT_EQ(GetPort_PDraw(), before);

  UpdateWindowPosition_ModDialogUt(dialog);
  dialog.showing = true;
  dialog.growable = true;
  PPort* port = GetWindowPort_PScreen(dialog.systemWindow);
  // Drawing the mark turns pixels on its diagonal black while pixels above it stay white. Calling
  // again with false paints the mark white.
  ResizeIcon_ModDialogTools(&dialog, 0, true);
  // The long diagonal runs from (300 - 12, 150) to (300, 138).
  EXPECT_EQ(GetPixel_PDraw(port, 289, 149), (RGBColour{0, 0, 0}));
  EXPECT_EQ(GetPixel_PDraw(port, 294, 149), (RGBColour{0, 0, 0}));
  EXPECT_EQ(GetPixel_PDraw(port, 289, 140), (RGBColour{0xFFFF, 0xFFFF, 0xFFFF}));
  ResizeIcon_ModDialogTools(&dialog, 0, false);
  EXPECT_EQ(GetPixel_PDraw(port, 289, 149), (RGBColour{0xFFFF, 0xFFFF, 0xFFFF}));
}

}  // namespace
