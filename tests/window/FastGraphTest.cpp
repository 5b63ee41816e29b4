/*
 * Tests offscreen windows against a headless 1024 x 768 screen. The fixture gives each test a top
 * window whose content starts at screen (100, 100), and a 300 x 200 child of it at local (50,
 * 40)-(350, 240) that serves as the offscreen window's parent. Tests draw into the offscreen
 * buffer and check that the screen stays white until Update_FastGraph copies the buffer across.
 * ScreenPx samples the screen, so a local coordinate is written as 100 plus that coordinate. Other
 * tests cover resizing, output devices, ports, copying and removal.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "window/FastGraph.h"
#include "window/Graphics.h"
#include "window/ModWindow.h"

namespace {

// Packed as 0xRRGGBB, the same layout ScreenPx returns.
constexpr uint32_t kRed = 0xFF0000, kWhite = 0xFFFFFF;

uint32_t ScreenPx(int32_t h, int32_t v) {
  RGBColour c = GetScreenPixel_PScreen(h, v);
  // Keeps the high byte of each 16-bit channel, so Red_Graphics ({0xFFFF, 0, 0}) reads back as
  // 0xFF0000.
  return (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | (c.blue >> 8);
}

class FastGraphTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_ModWindow();
    InitModule_FastGraph();
    Start_PBackend(Headless_PBackend, 1024, 768);
    ClearQueue_PEvents();
    ASSERT_TRUE(Initialize_Graphics());
    WindowParameters p{100, 100, 400, 500, 22, 12};  // content 400 x 300 at (100, 100)
    top = Create_ModWindow(0, p, 8, "Scope", true, true, true);
    ASSERT_NE(top, nullptr);
    // The rectangle is in the top window's local pixels, which begin at screen (100, 100).
    parent = CreateWindowInt_Graphics(top, 50, 40, 350, 240);  // 300 x 200
  }
  void TearDown() override {
    Remove_ModWindow(top);
    Shutdown_PBackend();
  }
  GraphicsWindow* top = nullptr;
  GraphicsWindow* parent = nullptr;
};

TEST_F(FastGraphTest, RedDrawnOffscreenAppearsExactlyThereAfterUpdate) {
  GraphicsWindow* off = CreateOffscreenWindow_FastGraph(parent);
  ASSERT_NE(off, nullptr);
  EXPECT_TRUE(off->offscreen);
  EXPECT_EQ(off->left, 50);
  EXPECT_EQ(off->top, 40);
  EXPECT_EQ(off->right, 350);
  EXPECT_EQ(off->bottom, 240);
  EXPECT_EQ(parent->firstChild, off);
  SetScaling_Graphics(off, 0, 0, 1, 1);
  SetRGBForeColor_Graphics(off, Red_Graphics);
  FilledRectangle_Graphics(off, 0, 0, 1, 1);  // corners (51, 239) and (349, 41): columns 51..348, rows 41..238
  // Nothing on the screen until the update.
  EXPECT_EQ(ScreenPx(100 + 200, 100 + 100), kWhite);
  Update_FastGraph(off);
  std::vector<uint32_t> row;
  // Samples local row 140 from column 48 to column 351, two pixels beyond each of the parent's
  // edges at 50 and 350.
  for (int32_t h = 100 + 48; h < 100 + 352; ++h) row.push_back(ScreenPx(h, 100 + 140));
  for (size_t i = 0; i < row.size(); ++i) {
    int32_t local = 48 + int32_t(i);
    // The one-pixel world margin leaves columns 50 and 349 white, so red covers columns 51 to 348
    // only.
    bool inside = local >= 51 && local < 349;
    EXPECT_EQ(row[i], inside ? kRed : kWhite) << "column " << local;
  }
  EXPECT_EQ(ScreenPx(100 + 200, 100 + 40), kWhite);   // row 40 is the margin
  EXPECT_EQ(ScreenPx(100 + 200, 100 + 41), kRed);
  EXPECT_EQ(ScreenPx(100 + 200, 100 + 238), kRed);
  EXPECT_EQ(ScreenPx(100 + 200, 100 + 239), kWhite);  // the bottom corner's row is outside
  EXPECT_EQ(ScreenPx(100 + 10, 100 + 10), kWhite);    // outside the parent
  // Copying a window onto itself does nothing.
  CopyWindow_FastGraph(off, off);
  // Update on an ordinary window does nothing.
  SetRGBForeColor_Graphics(parent, Black_Graphics);
  Update_FastGraph(parent);
  // The red pixel remains, so updating the parent leaves the screen as it was.
  EXPECT_EQ(ScreenPx(100 + 200, 100 + 100), kRed);
}

TEST_F(FastGraphTest, ResizingTheParentRebuildsAndClearsTheBuffer) {
  GraphicsWindow* off = CreateOffscreenWindow_FastGraph(parent);
  ASSERT_NE(off, nullptr);
  SetRGBForeColor_Graphics(off, Red_Graphics);
  FilledRectangle_Graphics(off, 0, 0, 1, 1);
  ResizeWindowInt_Graphics(parent, 40, 30, 380, 260);
  EXPECT_EQ(off->left, 40);
  EXPECT_EQ(off->top, 30);
  EXPECT_EQ(off->right, 380);
  EXPECT_EQ(off->bottom, 260);
  // The buffer is rebuilt with the parent's new bounds.
  EXPECT_EQ(GetPortBounds_PDraw(off->offscreenWorld), MakeRect_PTypes(40, 30, 380, 260));
  // The rebuilt buffer is white, so the red drawn before the resize is gone.
  EXPECT_EQ(GetPixel_PDraw(off->offscreenWorld, 200, 100), (RGBColour{0xFFFF, 0xFFFF, 0xFFFF}));
  // Drawing after the resize uses the new rectangle.
  FilledRectangle_Graphics(off, 0, 0, 1, 1);
  Update_FastGraph(off);
  // With the new bounds 40..380, the margin puts the first red column at 41. Column 42 is inside
  // it, and the edge column 40 stays white.
  EXPECT_EQ(ScreenPx(100 + 42, 100 + 32), kRed);
  EXPECT_EQ(ScreenPx(100 + 40, 100 + 32), kWhite);
}

TEST_F(FastGraphTest, OffscreenWindowsStayOnTheScreenDeviceAndGoWithTheirParent) {
  GraphicsWindow* off = CreateOffscreenWindow_FastGraph(parent);
  ASSERT_NE(off, nullptr);
  SetOutputDevice_Graphics(off, 2, "/tmp/never.png");
  // Devices 2 and 3 are refused for an offscreen window, and it stays on device 0.
  EXPECT_EQ(GetOutputDevice_Graphics(off), 0);
  SetOutputDevice_Graphics(off, 3, "");
  EXPECT_EQ(GetOutputDevice_Graphics(off), 0);
  EXPECT_EQ(CreateOffscreenWindow_FastGraph(nullptr), nullptr);
  GraphPortSave save;
  // SetPort_FastGraph locks the buffer's pixels and makes the buffer the current port.
  // EndPort_FastGraph must follow with the same save so that the pixels are unlocked.
  ASSERT_TRUE(SetPort_FastGraph(off, save));
  EXPECT_TRUE(off->pixelsLocked);
  EXPECT_EQ(GetPort_PDraw(), off->offscreenWorld);
  EndPort_FastGraph(off, save);
  EXPECT_FALSE(off->pixelsLocked);
  // Copying a visible window into an offscreen one takes its pixels.
  SetRGBForeColor_Graphics(parent, Red_Graphics);
  FilledRectangle_Graphics(parent, 0, 0, 1, 1);
  CopyWindow_FastGraph(parent, off);
  // The buffer uses the parent's local coordinates, so (200, 100) lies inside the red rectangle
  // drawn in the parent.
  EXPECT_EQ(GetPixel_PDraw(off->offscreenWorld, 200, 100), (RGBColour{0xFFFF, 0, 0}));
  RemoveWindow_Graphics(parent);
  // The call clears the caller's pointer. The offscreen child goes with its parent, which leaves
  // the top window with no children.
  EXPECT_EQ(parent, nullptr);
  EXPECT_EQ(top->firstChild, nullptr);
}

}  // namespace
