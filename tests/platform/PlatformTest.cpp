/*
 * Tests the platform layer on the headless back end: pixel-exact drawing into small offscreen
 * ports, regions, window stacking and events, scripted mouse and key input, dragging and growing
 * windows, pictures encoded as PNG, scrolls and copies within one port, the replaceable clock, and
 * the back end's cursor, clipboard and beep state. The fixture makes a 16 x 12 offscreen the
 * current port; tests that switch ports set it back before ending, since TearDown disposes it.
 * Pixels are compared as 0xRRGGBB values from Px and areas as pictures of '#' and '.'. The SDL
 * tests rerun this binary under xvfb-run with an environment variable set, so the real display
 * runs in a child and the parent checks only its exit status.
 */
#include <SDL.h>
#include <gtest/gtest.h>
#include <zlib.h>

#include <dlfcn.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "platform/PBackend.h"
#include "platform/PClock.h"
#include "platform/PDraw.h"
#include "platform/PEvents.h"
#include "platform/PModal.h"
#include "platform/PRegion.h"
#include "platform/PScreen.h"

namespace {

// Colours in the 0xRRGGBB form Px returns.
constexpr uint32_t kWhite = 0xFFFFFF, kBlack = 0x000000;

std::string TempPath(const std::string& name) {
  // The process id keeps files of test processes running at once apart.
  return ::testing::TempDir() + "platform_" + std::to_string(getpid()) + "_" + name;
}

std::vector<uint8_t> ReadFile(const std::string& path) {
  std::ifstream f(path, std::ios::binary);
  return std::vector<uint8_t>(std::istreambuf_iterator<char>(f), {});
}

uint32_t Px(PPort* p, int32_t h, int32_t v) {
  RGBColour c = GetPixel_PDraw(p, h, v);
  // Keeps the high byte of each 16-bit channel: 0xFFFF gives 0xFF, 0x8080 gives 0x80.
  return (uint32_t(c.red >> 8) << 16) | (uint32_t(c.green >> 8) << 8) | (c.blue >> 8);
}

// The pixels of r that are black, as a picture of '#' and '.'.
std::string Picture(PPort* p, const PRect& r) {
  std::string s;
  for (int32_t v = r.top; v < r.bottom; ++v) {
    // Only exact black shows as '#'; grey and colours show as '.'.
    for (int32_t h = r.left; h < r.right; ++h) s += Px(p, h, v) == kBlack ? '#' : '.';
    s += '\n';
  }
  return s;
}

class PlatformTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Start_PBackend(Headless_PBackend, 1024, 768);
    ClearQueue_PEvents();
    port = NewOffscreen_PDraw(MakeRect_PTypes(0, 0, 16, 12));
    SetPort_PDraw(port);
  }
  void TearDown() override {
    DisposePort_PDraw(port);
    // Logging is switched off and its log cleared so a test that turned it on leaves nothing to
    // the next.
    SetLogging_PDraw(false);
    ClearLog_PDraw();
    ClearQueue_PEvents();
    Shutdown_PBackend();
  }
  PPort* port = nullptr;
};

TEST_F(PlatformTest, RectanglesAndLinesCoverExactPixels) {
  // Right and bottom are exclusive, so (1,1,4,3) covers columns 1 to 3 and rows 1 to 2.
  PaintRect_PDraw(MakeRect_PTypes(1, 1, 4, 3));  // h 1..3, v 1..2
  MoveTo_PDraw(6, 1);
  LineTo_PDraw(9, 1);  // both ends included
  MoveTo_PDraw(11, 1);
  LineTo_PDraw(11, 1);  // a dot
  PenSize_PDraw(2, 2);
  // A 2-pixel pen frames 1..6 by 5..10 from the inside: rows 5, 6, 9, 10 and columns 1, 2, 5, 6
  // are inked.
  FrameRect_PDraw(MakeRect_PTypes(1, 5, 7, 11));  // 2-pixel frame inside the rectangle
  PenNormal_PDraw();
  MoveTo_PDraw(9, 5);
  // From (9,5) to (12,8) the line takes one pixel a row.
  LineTo_PDraw(12, 8);  // diagonal
  EXPECT_EQ(Picture(port, MakeRect_PTypes(0, 0, 14, 12)),
            "..............\n"
            ".###..####.#..\n"
            ".###..........\n"
            "..............\n"
            "..............\n"
            ".######..#....\n"
            ".######...#...\n"
            ".##..##....#..\n"
            ".##..##.....#.\n"
            ".######.......\n"
            ".######.......\n"
            "..............\n");
}

TEST_F(PlatformTest, XorTwiceRestoresAndGreyBitClearDims) {
  RGBForeColor_PDraw(RGBColour{0xFFFF, 0, 0});
  PaintRect_PDraw(MakeRect_PTypes(0, 0, 8, 8));
  // With PatXor a black pattern flips every bit, so red 0xFF0000 becomes 0x00FFFF and a second
  // paint restores it.
  PenMode_PDraw(PatXor_PDraw);
  PaintRect_PDraw(MakeRect_PTypes(2, 2, 6, 6));
  EXPECT_EQ(Px(port, 3, 3), 0x00FFFFu);  // red inverted
  PaintRect_PDraw(MakeRect_PTypes(2, 2, 6, 6));
  EXPECT_EQ(Px(port, 3, 3), 0xFF0000u);
  PenMode_PDraw(PatBic_PDraw);
  PenPat_PDraw(Gray_PTypes);
  PaintRect_PDraw(MakeRect_PTypes(0, 0, 8, 8));
  // Set bits of the grey pattern become the back colour, the others stay.
  EXPECT_EQ(Px(port, 0, 0), kWhite);
  EXPECT_EQ(Px(port, 1, 0), 0xFF0000u);
  EXPECT_EQ(Px(port, 0, 1), 0xFF0000u);
  EXPECT_EQ(Px(port, 1, 1), kWhite);
}

TEST_F(PlatformTest, ClippingToRegionsAndHugeLinesStayBounded) {
  PRegion clip;
  // The clip is the whole port minus columns 4 to 7, so the painted row shows a gap there.
  RectRgn_PRegion(clip, MakeRect_PTypes(0, 0, 16, 12));
  DiffRect_PRegion(clip, MakeRect_PTypes(4, 0, 8, 12));
  SetClip_PDraw(clip);
  PaintRect_PDraw(MakeRect_PTypes(0, 2, 16, 3));
  EXPECT_EQ(Px(port, 3, 2), kBlack);
  EXPECT_EQ(Px(port, 5, 2), kWhite);
  EXPECT_EQ(Px(port, 8, 2), kBlack);
  ClipRect_PDraw(MakeRect_PTypes(0, 0, 16, 12));
  // A line from far outside crosses the port along row 6: only the
  // visible part is drawn, and quickly.
  MoveTo_PDraw(-2000000000, 6);
  LineTo_PDraw(2000000000, 6);
  // All 16 columns of row 6 are inked although both ends lie two billion pixels away.
  for (int32_t h = 0; h < 16; ++h) EXPECT_EQ(Px(port, h, 6), kBlack) << h;
  EXPECT_EQ(Px(port, 0, 7), kWhite);
}

TEST_F(PlatformTest, OvalsArcsAndPolygonsStayInsideTheirRectangle) {
  // A 40 x 40 port gives room to probe inside and outside each shape.
  PPort* big = NewOffscreen_PDraw(MakeRect_PTypes(0, 0, 40, 40));
  SetPort_PDraw(big);
  PaintOval_PDraw(MakeRect_PTypes(10, 10, 30, 30));
  EXPECT_EQ(Px(big, 20, 20), kBlack);
  EXPECT_EQ(Px(big, 10, 10), kWhite);  // corner outside the oval
  // Column 30 is the rectangle's exclusive right edge, so the oval does not reach it.
  EXPECT_EQ(Px(big, 30, 20), kWhite);  // right edge is outside
  EraseRect_PDraw(MakeRect_PTypes(0, 0, 40, 40));
  // Angle 0 is at the top and 90 at the right, so (30,10) is inked and the other quarters are not.
  PaintArc_PDraw(MakeRect_PTypes(0, 0, 40, 40), 0, 90);  // upper right quarter
  EXPECT_EQ(Px(big, 30, 10), kBlack);
  EXPECT_EQ(Px(big, 10, 10), kWhite);
  EXPECT_EQ(Px(big, 30, 30), kWhite);
  EraseRect_PDraw(MakeRect_PTypes(0, 0, 40, 40));
  PaintPoly_PDraw({{0, 0}, {20, 0}, {0, 20}});
  EXPECT_EQ(Px(big, 2, 2), kBlack);
  EXPECT_EQ(Px(big, 18, 18), kWhite);
  EraseRect_PDraw(MakeRect_PTypes(0, 0, 40, 40));
  // With 10 x 10 corners the frame's corner pixel (5,5) is cut away, while the middle of its top
  // edge is inked.
  FrameRoundRect_PDraw(MakeRect_PTypes(5, 5, 35, 35), 10, 10);
  EXPECT_EQ(Px(big, 20, 5), kBlack);
  EXPECT_EQ(Px(big, 5, 5), kWhite);  // rounded corner
  EXPECT_EQ(Px(big, 20, 20), kWhite);
  SetPort_PDraw(port);
  DisposePort_PDraw(big);
}

TEST_F(PlatformTest, TextIsLoggedWithItsFontAndMeasured) {
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  TextFont_PDraw(GetFNum_PDraw("Courier"));
  TextSize_PDraw(12);
  MoveTo_PDraw(2, 10);
  // Four characters: '5', a space, the micro sign and 'V'.
  const char text[] = "5 \xB5V";
  DrawString_PDraw(text);
  ASSERT_EQ(LoggedTexts_PDraw(), std::vector<std::string>{text});
  const PDrawOp& op = Log_PDraw().back();
  // The font number is the one GetFNum_PDraw gave for "Courier".
  EXPECT_EQ(op.font, 22);
  EXPECT_EQ(op.size, 12);
  EXPECT_EQ(op.from.h, 2);
  // A monospaced face: every character has the same width.
  int32_t w1 = TextWidth_PDraw("i", 1), w4 = TextWidth_PDraw("iiWW", 4);
  EXPECT_GT(w1, 0);
  EXPECT_EQ(w4, 4 * w1);
  // The pen ends where the four characters' advance puts it.
  EXPECT_EQ(op.to.h, 2 + TextWidth_PDraw(text, 4));
  EXPECT_EQ(GetPen_PDraw().h, op.to.h);
  EXPECT_EQ(ToUTF8_PDraw("\xB5", 1), "\xC2\xB5");
  EXPECT_EQ(GetFNum_PDraw("Paladino"), 16);
  // An unknown name gives font 0.
  EXPECT_EQ(GetFNum_PDraw("NoSuchFont"), 0);
  PFontInfo fi;
  GetFontInfo_PDraw(fi);
  // The ascent and descent are those of the current font and size.
  EXPECT_GT(fi.ascent, 6);
  EXPECT_GT(fi.descent, 0);
}

TEST_F(PlatformTest, RegionsAddAndSubtract) {
  PRegion a, b, out;
  RectRgn_PRegion(a, MakeRect_PTypes(0, 0, 10, 10));
  RectRgn_PRegion(b, MakeRect_PTypes(5, 5, 15, 15));
  UnionRgn_PRegion(a, b, out);
  // Two 10 x 10 squares overlapping in 5 x 5: union 100 + 100 - 25 = 175, intersection 25,
  // difference 100 - 25 = 75.
  EXPECT_EQ(Area_PRegion(out), 175);
  SectRgn_PRegion(a, b, out);
  EXPECT_EQ(Area_PRegion(out), 25);
  DiffRgn_PRegion(a, b, out);
  EXPECT_EQ(Area_PRegion(out), 75);
  EXPECT_FALSE(PtInRgn_PRegion(PPoint{7, 7}, out));
  EXPECT_TRUE(PtInRgn_PRegion(PPoint{2, 7}, out));
  // The difference is an L shape, so its bounds are still the whole first square.
  EXPECT_EQ(Bounds_PRegion(out), MakeRect_PTypes(0, 0, 10, 10));
}

TEST_F(PlatformTest, WindowsStackFindAndConvert) {
  PWindow* back = NewWindow_PScreen(MakeRect_PTypes(100, 100, 300, 250), "Back", true, DocumentZoom_PScreen, true,
                                    true, nullptr);
  PWindow* front = NewWindow_PScreen(MakeRect_PTypes(200, 150, 400, 300), "Front", true, Document_PScreen, true,
                                     true, nullptr);
  EXPECT_EQ(FrontWindow_PScreen(), front);
  EXPECT_TRUE(IsHilited_PScreen(front));
  EXPECT_FALSE(IsHilited_PScreen(back));
  PWindow* hit = nullptr;
  // (250,200) lies in both windows; the front one is hit.
  EXPECT_EQ(FindWindow_PScreen(PPoint{250, 200}, hit), InContent_PScreen);
  EXPECT_EQ(hit, front);
  EXPECT_EQ(FindWindow_PScreen(PPoint{150, 120}, hit), InContent_PScreen);
  EXPECT_EQ(hit, back);
  PRect close = GoAwayBoxRect_PScreen(back);
  EXPECT_EQ(FindWindow_PScreen(PPoint{close.left + 2, close.top + 2}, hit), InGoAway_PScreen);
  PRect zoom = ZoomBoxRect_PScreen(back);
  EXPECT_EQ(FindWindow_PScreen(PPoint{zoom.left + 2, zoom.top + 2}, hit), InZoomOut_PScreen);
  // (150,90) is above the back window's content, which starts at 100, in its title bar.
  EXPECT_EQ(FindWindow_PScreen(PPoint{150, 90}, hit), InDrag_PScreen);
  EXPECT_EQ(FindWindow_PScreen(PPoint{10, 5}, hit), InMenuBar_PScreen);
  EXPECT_EQ(FindWindow_PScreen(PPoint{900, 700}, hit), InDesk_PScreen);
  // Only the back window was created with a zoom box.
  EXPECT_TRUE(EmptyRect_PTypes(ZoomBoxRect_PScreen(front)));

  PRegion vis;
  GetVisibleRgn_PScreen(back, vis);
  // Local (150,100) of the back window is global (250,200), covered by the front window.
  EXPECT_FALSE(PtInRgn_PRegion(PPoint{150, 100}, vis));  // under the front window (local)
  EXPECT_TRUE(PtInRgn_PRegion(PPoint{10, 10}, vis));

  // Sending the front window behind all others leaves the back one in front.
  SendBehind_PScreen(front, nullptr);
  EXPECT_EQ(FrontWindow_PScreen(), back);
  EXPECT_EQ(NextWindow_PScreen(back), front);
  // (295,245) is in the bottom right corner of the back window's content, where its grow box is.
  EXPECT_EQ(FindWindow_PScreen(PPoint{295, 245}, hit), InGrow_PScreen);
  EXPECT_EQ(hit, back);
  // The back window's content starts at global (100,100).
  EXPECT_EQ(LocalToGlobal_PScreen(GetWindowPort_PScreen(back), PPoint{5, 6}), (PPoint{105, 106}));
  EXPECT_EQ(GlobalToLocal_PScreen(GetWindowPort_PScreen(back), PPoint{105, 106}), (PPoint{5, 6}));
  DisposeWindow_PScreen(front);
  DisposeWindow_PScreen(back);
  // DisposeWindow takes the pointer by reference and sets it to null.
  EXPECT_EQ(front, nullptr);
  EXPECT_EQ(FrontWindow_PScreen(), nullptr);
}

TEST_F(PlatformTest, ContentUnderTheMenuBarIsNotVisible) {
  PWindow* w = NewWindow_PScreen(MakeRect_PTypes(10, 10, 110, 60), "High", true, Document_PScreen, true, false, nullptr);
  PRegion vis;
  GetVisibleRgn_PScreen(w, vis);
  // Local row 12 is global row 22, so the window's content above global row 22 lies under the menu
  // bar and is not visible.
  EXPECT_EQ(Bounds_PRegion(vis), MakeRect_PTypes(0, 12, 100, 50));
  DisposeWindow_PScreen(w);
}

TEST_F(PlatformTest, ShownWindowsAskForUpdatesAndActivation) {
  PWindow* a = NewWindow_PScreen(MakeRect_PTypes(50, 50, 150, 150), "A", true, Document_PScreen, true, true, nullptr);
  PEvent e;
  // A window shown in front queues its activation before its first update.
  ASSERT_TRUE(GetNextEvent_PEvents(EveryEvent_PEvents, e));
  EXPECT_EQ(e.what, ActivateEvt_PEvents);
  EXPECT_EQ(e.window, a);
  EXPECT_TRUE(e.modifiers & ActiveFlag_PEvents);
  ASSERT_TRUE(GetNextEvent_PEvents(EveryEvent_PEvents, e));
  EXPECT_EQ(e.what, UpdateEvt_PEvents);
  EXPECT_EQ(e.window, a);
  BeginUpdate_PScreen(a);
  PRegion r;
  GetUpdatingRgn_PScreen(a, r);
  EXPECT_EQ(Bounds_PRegion(r), MakeRect_PTypes(0, 0, 100, 100));
  EndUpdate_PScreen(a);
  // After EndUpdate nothing is queued; GetNextEvent returns false with a null event.
  EXPECT_FALSE(GetNextEvent_PEvents(EveryEvent_PEvents, e));
  EXPECT_EQ(e.what, NullEvent_PEvents);
  // A second window in front deactivates the first, then activates itself.
  PWindow* b = NewWindow_PScreen(MakeRect_PTypes(60, 60, 160, 160), "B", true, Document_PScreen, true, true, nullptr);
  ASSERT_TRUE(GetNextEvent_PEvents(Mask_PEvents(ActivateEvt_PEvents), e));
  EXPECT_EQ(e.window, a);
  EXPECT_FALSE(e.modifiers & ActiveFlag_PEvents);
  ASSERT_TRUE(GetNextEvent_PEvents(Mask_PEvents(ActivateEvt_PEvents), e));
  EXPECT_EQ(e.window, b);
  // Growing adds only the new part to the update region.
  ValidRect_PScreen(b, MakeRect_PTypes(0, 0, 100, 100));
  // The whole old content was validated first, so growing from 100 to 120 wide adds only columns
  // 100 to 119.
  SizeWindow_PScreen(b, 120, 100, true);
  GetUpdateRgn_PScreen(b, r);
  EXPECT_EQ(Bounds_PRegion(r), MakeRect_PTypes(100, 0, 120, 100));
  DisposeWindow_PScreen(b);
  DisposeWindow_PScreen(a);
}

TEST_F(PlatformTest, ScriptedInputKeepsOrderAndMouseState) {
  PostKey_PEvents('a');
  PostMouseDown_PEvents(PPoint{10, 40});
  PostMouseMove_PEvents(PPoint{20, 45});
  PEvent e;
  // Key-ups are masked out, so the posted key gives one key-down here.
  ASSERT_TRUE(GetNextEvent_PEvents(EveryEvent_PEvents & ~Mask_PEvents(KeyUp_PEvents), e));
  EXPECT_EQ(e.what, KeyDown_PEvents);
  EXPECT_EQ(e.message & 0xFF, uint32_t('a'));
  EXPECT_EQ((e.message >> 8) & 0xFF, 0u);  // 'a' is key 0 on the main keyboard
  ASSERT_TRUE(GetNextEvent_PEvents(EveryEvent_PEvents & ~Mask_PEvents(KeyUp_PEvents), e));
  EXPECT_EQ(e.what, MouseDown_PEvents);
  // With the press taken and a move queued, the button still counts as down, and GetMouse already
  // gives the queued move's position.
  EXPECT_TRUE(StillDown_PEvents());
  EXPECT_EQ(GetMouse_PEvents(), (PPoint{20, 45}));
  PostMouseUp_PEvents(PPoint{30, 50});
  EXPECT_FALSE(StillDown_PEvents());  // the release is queued
  PPoint where;
  // TrackMouse consumes the queue up to the release and reports where it was.
  TrackMouse_PEvents(where);
  EXPECT_EQ(where, (PPoint{30, 50}));
  EXPECT_FALSE(Button_PEvents());
  EXPECT_EQ(QueueLength_PEvents(), 0);
  PostKey_PEvents(28);
  ASSERT_TRUE(GetNextEvent_PEvents(Mask_PEvents(KeyDown_PEvents), e));
  // Key 28 is reported with the left-arrow key code in the message's second byte.
  EXPECT_EQ((e.message >> 8) & 0xFF, uint32_t(KeyLeft_PEvents));
}

// Keys, a wheel turn or a second press made while the button is held come
// before the release in the queue: the release is still seen, taken where
// it happened, and the other input is left for the event loop in order.
TEST_F(PlatformTest, InputWhileTheButtonIsHeldDoesNotHideTheRelease) {
  // Three ways of waiting for the release: TrackMouse, WaitMouseUp, and taking keys while down
  // before WaitMouseUp.
  for (int way = 0; way < 3; ++way) {
    SCOPED_TRACE(way);
    ClearQueue_PEvents();
    PostMouseDown_PEvents(PPoint{10, 40});
    PEvent e;
    ASSERT_TRUE(GetNextEvent_PEvents(Mask_PEvents(MouseDown_PEvents), e));
    PostKey_PEvents(27);
    PostWheel_PEvents(PPoint{12, 44}, 2);
    PostKey_PEvents('x');
    PostMouseMove_PEvents(PPoint{25, 48});
    // Keys, a wheel turn and a move queued before the release do not end the press.
    EXPECT_TRUE(StillDown_PEvents());  // no release yet
    PostMouseUp_PEvents(PPoint{30, 50});
    PostKey_PEvents('y');  // after the release
    EXPECT_FALSE(StillDown_PEvents());
    if (way == 0) {
      PPoint where;
      TrackMouse_PEvents(where);
      EXPECT_EQ(where, (PPoint{30, 50}));
    } else if (way == 1) {
      EXPECT_FALSE(WaitMouseUp_PEvents());
    } else {
      // A key pressed while holding can be taken; none after the release.
      ASSERT_TRUE(TakeKeyWhileDown_PEvents(e));
      EXPECT_EQ(e.message & 0xFF, 27u);
      ASSERT_TRUE(TakeKeyWhileDown_PEvents(e));
      EXPECT_EQ(e.message & 0xFF, uint32_t('x'));
      EXPECT_FALSE(TakeKeyWhileDown_PEvents(e));
      EXPECT_FALSE(WaitMouseUp_PEvents());
    }
    EXPECT_FALSE(Button_PEvents());
    EXPECT_FALSE(StillDown_PEvents());
    std::string keys;
    while (GetNextEvent_PEvents(EveryEvent_PEvents & ~Mask_PEvents(KeyUp_PEvents), e)) {
      EXPECT_EQ(e.what, KeyDown_PEvents);
      keys += char(e.message & 0xFF);
    }
    // Every remaining event must be a key-down: escape, 'x' and 'y' in order, or only 'y' after
    // the held keys were taken.
    EXPECT_EQ(keys, way == 2 ? "y" : "\x1bxy");
  }
}

// While a window is dragged or sized its outline follows each move of the
// pointer on the screen; it is gone once the button is released.
TEST_F(PlatformTest, DraggingAndGrowingShowTheOutlineOnTheWay) {
  PWindow* w = NewWindow_PScreen(MakeRect_PTypes(100, 100, 300, 200), "Drag", true, DocumentZoom_PScreen, true, true,
                                 nullptr);
  // The structure rectangle includes the window's frame; the outlines drawn match it moved.
  const PRect frame = GetStructureRect_PScreen(w);
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  auto outlines = [] {
    std::vector<PRect> out;
    for (const PDrawOp& op : Log_PDraw())
      if (op.kind == "FrameRect" && op.port == "screen") out.push_back(op.rect);
    return out;
  };
  PostMouseMove_PEvents(PPoint{160, 95});
  PostMouseMove_PEvents(PPoint{180, 100});
  PostMouseUp_PEvents(PPoint{180, 100});
  // Pressed at (150,90): the first move is (+10,+5), the second (+30,+10), and each draws two
  // frames, so drawn[0] and drawn[2] are the first frames of each move.
  DragWindow_PScreen(w, PPoint{150, 90}, ScreenRect_PScreen());
  std::vector<PRect> drawn = outlines();
  ASSERT_GE(drawn.size(), 4u);  // two frames (outer and inner line) a move
  EXPECT_EQ(drawn[0], OffsetRect_PTypes(frame, 10, 5));
  EXPECT_EQ(drawn[2], OffsetRect_PTypes(frame, 30, 10));
  // The content moved by (30,10): from 100,100 to 130,110.
  EXPECT_EQ(GetContentRect_PScreen(w), MakeRect_PTypes(130, 110, 330, 210));
  ClearLog_PDraw();
  Composite_PScreen();
  // After the release the composited screen draws no outline.
  EXPECT_TRUE(outlines().empty());

  PostMouseMove_PEvents(PPoint{350, 230});
  PostMouseUp_PEvents(PPoint{350, 230});
  // Pressed at (320,200) and moved to (350,230), the outline grows by 30 in each direction.
  GrowWindow_PScreen(w, PPoint{320, 200}, MakeRect_PTypes(84, 32, 0, 0));
  drawn = outlines();
  ASSERT_GE(drawn.size(), 1u);
  PRect grown = GetStructureRect_PScreen(w);
  grown.right += 30;
  grown.bottom += 30;
  EXPECT_EQ(drawn[0], grown);
  SetLogging_PDraw(false);
  ClearLog_PDraw();
  DisposeWindow_PScreen(w);
}

TEST_F(PlatformTest, DraggingAndGrowingFollowTheScript) {
  PWindow* w = NewWindow_PScreen(MakeRect_PTypes(100, 100, 300, 200), "Drag", true, DocumentZoom_PScreen, true, true,
                                 nullptr);
  PostMouseMove_PEvents(PPoint{160, 95});
  PostMouseUp_PEvents(PPoint{170, 110});
  DragWindow_PScreen(w, PPoint{150, 90}, ScreenRect_PScreen());
  // The release is (+20,+20) from the press, so the content moves from 100,100 to 120,120.
  EXPECT_EQ(GetContentRect_PScreen(w), MakeRect_PTypes(120, 120, 320, 220));
  PostMouseUp_PEvents(PPoint{400, 100});
  // Pressed at (310,210) and released at (400,100): width 200 + 90 = 290, height 100 - 110 = -10,
  // limited to the smallest height 32.
  int32_t size = GrowWindow_PScreen(w, PPoint{310, 210}, MakeRect_PTypes(84, 32, 0, 0));
  EXPECT_EQ(size & 0xFFFF, 290);
  // The result packs the height in the high 16 bits and the width in the low 16.
  EXPECT_EQ(size >> 16, 32);  // limited to the smallest height
  PostMouseUp_PEvents(PPoint{315, 215});
  // A release where the press was means no change and a result of 0.
  EXPECT_EQ(GrowWindow_PScreen(w, PPoint{315, 215}, MakeRect_PTypes(84, 32, 0, 0)), 0);
  PRect z = ZoomBoxRect_PScreen(w);
  PostMouseUp_PEvents(PPoint{z.left + 1, z.top + 1});
  // TrackBox is true only when the release is inside the box.
  EXPECT_TRUE(TrackBox_PScreen(w, PPoint{z.left + 2, z.top + 2}, InZoomOut_PScreen));
  PostMouseUp_PEvents(PPoint{z.left - 30, z.top});
  EXPECT_FALSE(TrackBox_PScreen(w, PPoint{z.left + 2, z.top + 2}, InZoomOut_PScreen));
  // Zooming out fills the standard state; zooming in returns to the size and place before it.
  ZoomWindow_PScreen(w, InZoomOut_PScreen, false);
  EXPECT_EQ(GetContentRect_PScreen(w), GetStandardState_PScreen(w));
  ZoomWindow_PScreen(w, InZoomIn_PScreen, false);
  EXPECT_EQ(GetContentRect_PScreen(w), MakeRect_PTypes(120, 120, 320, 220));
  DisposeWindow_PScreen(w);
}

// Draws the same window twice, with the back end started again in between, and expects
// byte-identical PNGs of the screen.
TEST_F(PlatformTest, TheSameDrawingGivesTheSamePNG) {
  auto draw = [] {
    PWindow* w = NewWindow_PScreen(MakeRect_PTypes(40, 60, 240, 160), "Same", true, DocumentZoom_PScreen, true, true,
                                   nullptr);
    SetPort_PDraw(GetWindowPort_PScreen(w));
    RGBForeColor_PDraw(RGBColour{0, 0x8000, 0xFFFF});
    PaintOval_PDraw(MakeRect_PTypes(10, 10, 90, 60));
    MoveTo_PDraw(20, 80);
    DrawString_PDraw("Same \xB5");
    return w;
  };
  std::string p1 = TempPath("same1.png"), p2 = TempPath("same2.png");
  PWindow* w = draw();
  ASSERT_TRUE(WriteScreenPNG_PScreen(p1.c_str()));
  DisposeWindow_PScreen(w);
  Start_PBackend(Headless_PBackend, 1024, 768);
  w = draw();
  ASSERT_TRUE(WriteScreenPNG_PScreen(p2.c_str()));
  std::vector<uint8_t> a = ReadFile(p1), b = ReadFile(p2);
  ASSERT_GT(a.size(), 8u);
  // A PNG starts with the byte 0x89 and "PNG".
  EXPECT_EQ(std::vector<uint8_t>(a.begin(), a.begin() + 4), (std::vector<uint8_t>{0x89, 'P', 'N', 'G'}));
  EXPECT_EQ(a, b);
  std::remove(p1.c_str());
  std::remove(p2.c_str());
  SetPort_PDraw(port);
}

TEST_F(PlatformTest, PicturesBecomePNGAt72DotsPerInch) {
  // The picture's frame is 10 x 6 pixels.
  ASSERT_TRUE(OpenPicture_PDraw(port, MakeRect_PTypes(2, 2, 12, 8)));
  PaintRect_PDraw(MakeRect_PTypes(0, 0, 20, 20));
  PPicture* pic = ClosePicture_PDraw(port);
  ASSERT_NE(pic, nullptr);
  EXPECT_EQ(Px(port, 5, 5), kWhite);  // the port itself was not drawn into
  std::vector<uint8_t> png;
  ASSERT_TRUE(PictureToPNG_PDraw(pic, png));
  // IHDR width and height, then the pHYs chunk with 2835 dots per metre.
  EXPECT_EQ(png[19], 10);
  EXPECT_EQ(png[23], 6);
  // IHDR takes 4 + 4 + 13 + 4 = 25 bytes from byte 8, so the next chunk's type is at 37 and its
  // data at 41.
  std::string phys(png.begin() + 37, png.begin() + 41);
  EXPECT_EQ(phys, "pHYs");
  // 72 dots per inch divided by 0.0254 metres per inch is about 2834.6, stored as 2835.
  EXPECT_EQ((png[41] << 24) | (png[42] << 16) | (png[43] << 8) | png[44], 2835);
  KillPicture_PDraw(pic);
}

// The rows of a PNG of 8-bit RGB without filters, unpacked (zlib checks
// the stream and its checksum) as 0x00RRGGBB values.
std::vector<uint32_t> PNGPixels(const std::vector<uint8_t>& png, int32_t w, int32_t h) {
  std::vector<uint8_t> packed;
  // Each chunk is a 4-byte length, 4-byte type, n bytes of data and a 4-byte CRC, so the next
  // starts n + 12 bytes on; the IDAT data are joined.
  for (size_t at = 8; at + 12 <= png.size();) {
    const size_t n = (size_t(png[at]) << 24) | (size_t(png[at + 1]) << 16) | (size_t(png[at + 2]) << 8) | png[at + 3];
    if (std::string(png.begin() + long(at) + 4, png.begin() + long(at) + 8) == "IDAT")
      packed.insert(packed.end(), png.begin() + long(at) + 8, png.begin() + long(at + 8 + n));
    at += n + 12;
  }
  // Each row is a filter byte and then 3 bytes a pixel.
  std::vector<uint8_t> rows(size_t(h) * (size_t(w) * 3 + 1));
  uLongf size = uLongf(rows.size());
  // Anything but a complete stream of exactly the expected size gives an empty result.
  if (uncompress(rows.data(), &size, packed.data(), uLong(packed.size())) != Z_OK || size != rows.size()) return {};
  std::vector<uint32_t> pixels;
  for (int32_t y = 0; y < h; ++y) {
    const uint8_t* r = &rows[size_t(y) * (size_t(w) * 3 + 1)];
    // Only filter type 0 is accepted; any other row fails the comparison.
    if (r[0] != 0) return {};
    for (int32_t x = 0; x < w; ++x) pixels.push_back((uint32_t(r[1 + 3 * x]) << 16) | (r[2 + 3 * x] << 8) | r[3 + 3 * x]);
  }
  return pixels;
}

TEST_F(PlatformTest, PicturePNGsHoldTheirPixels) {
  // Runs of grey and of colours longer than a copy can reach, single
  // pixels, antialiased text and rows of white.
  const PRect frame = MakeRect_PTypes(0, 0, 700, 40);
  auto draw = [] {
    RGBForeColor_PDraw(RGBColour{0x8080, 0x8080, 0x8080});
    PaintRect_PDraw(MakeRect_PTypes(3, 2, 650, 5));
    RGBForeColor_PDraw(RGBColour{0xFFFF, 0x2000, 0});
    PaintRect_PDraw(MakeRect_PTypes(0, 6, 700, 8));
    RGBForeColor_PDraw(RGBColour{0, 0, 0xFFFF});
    for (int32_t h = 0; h < 700; h += 2) {
      MoveTo_PDraw(h, 10 + h % 7);
      LineTo_PDraw(h + 1, 12 + h % 5);
    }
    RGBForeColor_PDraw(RGBColour{0, 0, 0});
    MoveTo_PDraw(20, 34);
    DrawString_PDraw("Sweep 1 \xB5V");
    // Dotted lines: every other pixel from the row's first, from its
    // second up to a solid stretch, and two colours taking turns that
    // break off one pixel before the row's end.
    auto dot = [](int32_t h, int32_t v) { PaintRect_PDraw(MakeRect_PTypes(h, v, h + 1, v + 1)); };
    RGBForeColor_PDraw(RGBColour{0, 0x9F9F, 0x9F9F});
    for (int32_t h = 0; h < 700; h += 2) dot(h, 36);
    for (int32_t h = 1; h < 401; h += 2) dot(h, 37);
    PaintRect_PDraw(MakeRect_PTypes(401, 37, 450, 38));
    for (int32_t h = 0; h < 699; ++h) {
      RGBForeColor_PDraw(h % 2 ? RGBColour{0xFFFF, 0, 0} : RGBColour{0, 0, 0xFFFF});
      dot(h, 38);
    }
  };
  PPort* big = NewOffscreen_PDraw(frame);
  ASSERT_NE(big, nullptr);
  SetPort_PDraw(big);
  ASSERT_TRUE(OpenPicture_PDraw(big, frame));
  draw();
  PPicture* pic = ClosePicture_PDraw(big);
  // The same drawing straight into the port gives the pixels the picture must hold.
  draw();
  std::vector<uint32_t> drawn;
  ReadPixels_PDraw(big, frame, drawn);
  std::vector<uint8_t> png;
  ASSERT_TRUE(PictureToPNG_PDraw(pic, png));
  EXPECT_EQ(PNGPixels(png, 700, 40), drawn);
  KillPicture_PDraw(pic);
  // A later picture of that size reuses the pixels of the one before, yet
  // starts white whatever comes first: nothing, a shape, a copy of part of
  // a port, a copy of all of it.
  PPort* source = NewOffscreen_PDraw(frame);
  ASSERT_NE(source, nullptr);
  SetPort_PDraw(source);
  draw();
  SetPort_PDraw(big);
  const PRect part = MakeRect_PTypes(100, 5, 300, 39), spot = MakeRect_PTypes(1, 1, 3, 2);
  const std::vector<uint32_t> white(700 * 40, kWhite);
  std::vector<uint32_t> partly = white, spotted = white;
  for (int32_t v = part.top; v < part.bottom; ++v)
    for (int32_t h = part.left; h < part.right; ++h) partly[size_t(v) * 700 + h] = drawn[size_t(v) * 700 + h];
  // The spot (1,1)-(3,2) covers pixels (1,1) and (2,1), at 1 * 700 + 1 = 701 and 702.
  spotted[701] = spotted[702] = kBlack;
  const struct {
    const char* what;
    std::function<void()> how;
    const std::vector<uint32_t>& pixels;
  } cases[] = {
      {"nothing", [] {}, white},
      {"a shape", [&] { PaintRect_PDraw(spot); }, spotted},
      {"part copied", [&] { CopyBits_PDraw(source, big, part, part, SrcCopy_PDraw, nullptr); }, partly},
      {"all copied", [&] { CopyBits_PDraw(source, big, frame, frame, SrcCopy_PDraw, nullptr); }, drawn},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    // The picture before it leaves all its pixels drawn.
    ASSERT_TRUE(OpenPicture_PDraw(big, frame));
    // Every pixel of this picture is painted in a colour used nowhere else, so a later picture
    // that kept any of them would show it.
    RGBForeColor_PDraw(RGBColour{0x1234, 0x5678, 0x9ABC});
    PaintRect_PDraw(frame);
    RGBForeColor_PDraw(RGBColour{0, 0, 0});
    KillPicture_PDraw(pic = ClosePicture_PDraw(big));
    ASSERT_TRUE(OpenPicture_PDraw(big, frame));
    c.how();
    pic = ClosePicture_PDraw(big);
    ASSERT_TRUE(PictureToPNG_PDraw(pic, png));
    EXPECT_EQ(PNGPixels(png, 700, 40), c.pixels);
    KillPicture_PDraw(pic);
  }
  DisposePort_PDraw(source);
  DisposePort_PDraw(big);
  SetPort_PDraw(port);
}

// Scrolls and copies within one port read every pixel before it is
// overwritten, whichever way they move, and a copy through a mask of two
// rectangles moves only what the mask holds.
TEST_F(PlatformTest, CopiesWithinOnePortMoveTheOldPixels) {
  // Each pixel gets its own colour: red steps of 2000 and green steps of 3000 stay distinct after
  // Px drops the low bytes.
  const int32_t W = 30, H = 20;
  const PRect frame = MakeRect_PTypes(0, 0, W, H);
  PPort* p = NewOffscreen_PDraw(frame);
  ASSERT_NE(p, nullptr);
  auto fill = [&] {
    SetPort_PDraw(p);
    for (int32_t v = 0; v < H; ++v)
      for (int32_t h = 0; h < W; ++h) {
        RGBForeColor_PDraw(RGBColour{uint16_t(h * 2000), uint16_t(v * 3000), 0x8080});
        PaintRect_PDraw(MakeRect_PTypes(h, v, h + 1, v + 1));
      }
    RGBForeColor_PDraw(RGBColour{0, 0, 0});
    std::vector<uint32_t> px;
    ReadPixels_PDraw(p, frame, px);
    return px;
  };
  const PRect inner = MakeRect_PTypes(3, 2, 25, 17);
  PRegion twoRects;
  RectRgn_PRegion(twoRects, MakeRect_PTypes(4, 4, 10, 9));
  UnionRect_PRegion(twoRects, MakeRect_PTypes(14, 10, 22, 15));
  const struct {
    const char* what;
    int32_t dh, dv;
    bool scroll;  // a scroll of inner; else a copy of inner moved by (dh, dv)
    const PRegion* mask;
  } cases[] = {
      {"scroll up", 0, -3, true, nullptr},      {"scroll down", 0, 4, true, nullptr},
      {"scroll left", -5, 0, true, nullptr},    {"scroll right", 2, 0, true, nullptr},
      {"scroll up left", -2, -1, true, nullptr}, {"copy down right", 3, 2, false, nullptr},
      {"copy up left", -3, -2, false, nullptr}, {"copy through two rectangles", 2, 3, false, &twoRects},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(c.what);
    const std::vector<uint32_t> old = fill();
    std::vector<uint32_t> want = old;
    // Where a copy's destination lies: inner moved by (dh,dv).
    const PRect to = OffsetRect_PTypes(inner, c.dh, c.dv);
    for (int32_t v = 0; v < H; ++v)
      for (int32_t h = 0; h < W; ++h) {
        const PPoint at{h, v}, from{h - c.dh, v - c.dv};
        uint32_t& w = want[size_t(v) * W + h];
        if (c.scroll) {
          // Inside inner a scrolled pixel comes from (h - dh, v - dv) when that lies in inner; the
          // part left behind is white. Scrolling up 3, row 16 would come from row 19, outside
          // inner, so it is white.
          if (PtInRect_PTypes(at, inner)) w = PtInRect_PTypes(from, inner) ? old[size_t(from.v) * W + from.h] : kWhite;
        } else if (PtInRect_PTypes(at, to) && (!c.mask || PtInRgn_PRegion(at, *c.mask))) {
          w = old[size_t(from.v) * W + from.h];
        }
      }
    if (c.scroll)
      ScrollRect_PDraw(inner, c.dh, c.dv, nullptr);
    else
      CopyBits_PDraw(p, p, inner, to, SrcCopy_PDraw, c.mask);
    std::vector<uint32_t> got;
    ReadPixels_PDraw(p, frame, got);
    EXPECT_EQ(got, want);
  }
  DisposePort_PDraw(p);
  SetPort_PDraw(port);
}

TEST_F(PlatformTest, WaitingWithoutEventsSleepsThroughThePlatformClock) {
  // Static so the lambdas, which capture nothing, can use them.
  static double now;
  static double slept;
  now = 1000.0;
  slept = 0;
  Now_PClock = [] { return now; };
  Sleep_PClock = [](double s) {
    slept += s;
    now += s;
  };
  PEvent e;
  // Waiting 6 ticks with nothing queued sleeps 6 / 60 = 0.1 seconds and returns false.
  EXPECT_FALSE(WaitNextEvent_PEvents(EveryEvent_PEvents, e, 6));
  EXPECT_DOUBLE_EQ(slept, 0.1);
  // The tick count is the fake clock's seconds times 60.1667, truncated.
  EXPECT_EQ(TickCount_PClock(), uint32_t(1000.1 * 60.1667));
  // Restores the real clock for the tests after this one.
  UseSystemClock_PClock();
}

TEST_F(PlatformTest, HeadlessKeepsCursorClipboardAndBeeps) {
  SetCursorShape_PBackend(3);
  EXPECT_EQ(GetCursorShape_PBackend(), 3);
  SetCursorShape_PBackend(9);
  // Shape 9 is not accepted and the shape reads back as 0.
  EXPECT_EQ(GetCursorShape_PBackend(), 0);
  SetClipboardText_PBackend("1.5 \xB5" "A\r2");
  EXPECT_EQ(GetClipboardText_PBackend(), "1.5 \xB5" "A\r2");
  // Beeps are counted, so only the difference is checked.
  int32_t before = BeepCount_PBackend();
  Beep_PBackend();
  EXPECT_EQ(BeepCount_PBackend(), before + 1);
}

// Runs this test binary's test `name` in a child under Xvfb.
void RunSdlChild(const char* name) {
  // Without xvfb-run the test is skipped rather than failed.
  if (access("/usr/bin/xvfb-run", X_OK) != 0) GTEST_SKIP() << "xvfb-run is not installed";
  char self[4096];
  // readlink does not end the name with a zero, so one byte is kept free for it.
  ssize_t n = readlink("/proc/self/exe", self, sizeof self - 1);
  ASSERT_GT(n, 0);
  self[n] = 0;
  // The variable makes the child run the test's own body; a 24-bit 800 x 600 screen is asked for
  // and the child's output is discarded.
  std::string cmd = "GALVORA_SDL_CHILD=1 xvfb-run -a -s '-screen 0 800x600x24' '" + std::string(self) +
                    "' --gtest_filter=" + name + " >/dev/null 2>&1";
  // The child's exit status is 0 only when its tests passed.
  EXPECT_EQ(std::system(cmd.c_str()), 0);
}

// The SDL back end under Xvfb: runs itself in a child under xvfb-run and
// checks there that the SDL frame shows the composited screen.
TEST(PlatformSdlTest, SdlBackEndPresentsTheComposedScreen) {
  if (std::getenv("GALVORA_SDL_CHILD")) {
    // Start_PBackend returns the back end it started, so this fails if SDL could not be used.
    ASSERT_EQ(Start_PBackend(SDL_PBackend, 640, 480), SDL_PBackend);
    PWindow* w = NewWindow_PScreen(MakeRect_PTypes(100, 100, 300, 200), "Shown", true, Document_PScreen, true, true,
                                   nullptr);
    SetPort_PDraw(GetWindowPort_PScreen(w));
    RGBForeColor_PDraw(RGBColour{0xFFFF, 0, 0});
    PaintRect_PDraw(MakeRect_PTypes(0, 0, 200, 100));
    Present_PBackend();
    std::string path = TempPath("sdl.png");
    ASSERT_TRUE(WritePresentedPNG_PBackend(path.c_str()));
    Shutdown_PBackend();
    Start_PBackend(Headless_PBackend, 640, 480);
    // Read the PNG back through a window-less check: its bytes hold the
    // red area; compare with the headless composite of the same scene.
    PWindow* h = NewWindow_PScreen(MakeRect_PTypes(100, 100, 300, 200), "Shown", true, Document_PScreen, true, true,
                                   nullptr);
    SetPort_PDraw(GetWindowPort_PScreen(h));
    RGBForeColor_PDraw(RGBColour{0xFFFF, 0, 0});
    PaintRect_PDraw(MakeRect_PTypes(0, 0, 200, 100));
    std::string ref = TempPath("ref.png");
    ASSERT_TRUE(WriteScreenPNG_PScreen(ref.c_str()));
    // The PNG of the frame SDL presented must equal the headless composite of the same scene byte
    // for byte.
    EXPECT_EQ(ReadFile(path), ReadFile(ref));
    std::remove(path.c_str());
    std::remove(ref.c_str());
    Shutdown_PBackend();
    return;
  }
  RunSdlChild("PlatformSdlTest.SdlBackEndPresentsTheComposedScreen");
}

// Global so the wheel procedure, a lambda with no captures, can record into it.
std::vector<std::pair<PPoint, int32_t>> turns;

// The wheel of the SDL window reaches the wheel procedure at the pointer
// of each turn, steps away from the user positive on either direction
// setting.
TEST(PlatformSdlTest, SdlWheelTurnsScrollAtTheirPointer) {
  if (!std::getenv("GALVORA_SDL_CHILD")) return RunSdlChild("PlatformSdlTest.SdlWheelTurnsScrollAtTheirPointer");
  ASSERT_EQ(Start_PBackend(SDL_PBackend, 640, 480), SDL_PBackend);
  ClearQueue_PEvents();
  turns.clear();
  // The previous wheel procedure is put back before any assertion can end the test.
  WheelProc_PEvents saved = Wheel_PEvents;
  Wheel_PEvents = [](PPoint where, int32_t steps) { turns.emplace_back(where, steps); };
  struct Turn {
    int32_t x, y, steps;
    uint32_t direction;
  } sent[] = {{150, 120, 2, SDL_MOUSEWHEEL_NORMAL}, {200, 130, 1, SDL_MOUSEWHEEL_FLIPPED}, {210, 140, 0, 0}};
  for (const Turn& t : sent) {
    SDL_Event ev{};
    ev.type = SDL_MOUSEWHEEL;
    ev.wheel.y = t.steps;
    ev.wheel.x = t.steps == 0 ? 3 : 0;  // a sideways turn scrolls nothing
    ev.wheel.direction = t.direction;
    ev.wheel.mouseX = t.x;
    ev.wheel.mouseY = t.y;
    ASSERT_EQ(SDL_PushEvent(&ev), 1);
  }
  // One pump turns the pushed SDL events into platform events.
  Pump_PBackend(0);
  PEvent e;
  // Draining the queue lets every wheel turn reach the procedure.
  while (GetNextEvent_PEvents(EveryEvent_PEvents, e)) {
  }
  Wheel_PEvents = saved;
  ASSERT_EQ(turns.size(), 2u);
  EXPECT_EQ(turns[0].first, (PPoint{150, 120}));
  EXPECT_EQ(turns[0].second, 2);
  EXPECT_EQ(turns[1].first, (PPoint{200, 130}));
  EXPECT_EQ(turns[1].second, -1);
  Shutdown_PBackend();
}

// The few calls of Xlib that stand for another application on the X
// server and look at the stacking and the keyboard focus; loaded at run
// time, as the SDL library loads it.
struct OtherXClient {
  using Window = unsigned long;
  void* x11 = nullptr;
  void* display = nullptr;
  void* (*openDisplay)(const char*) = nullptr;
  int (*closeDisplay)(void*) = nullptr;
  Window (*rootWindow)(void*) = nullptr;
  Window (*createSimpleWindow)(void*, Window, int, int, unsigned, unsigned, unsigned, unsigned long,
                               unsigned long) = nullptr;
  int (*storeName)(void*, Window, const char*) = nullptr;
  int (*mapRaised)(void*, Window) = nullptr;
  int (*setInputFocus)(void*, Window, int, unsigned long) = nullptr;
  int (*getInputFocus)(void*, Window*, int*) = nullptr;
  int (*queryTree)(void*, Window, Window*, Window*, Window**, unsigned*) = nullptr;
  int (*fetchName)(void*, Window, char**) = nullptr;
  int (*xFree)(void*) = nullptr;
  int (*sync)(void*, int) = nullptr;

  template <typename F>
  bool Get(F& f, const char* name) {
    f = reinterpret_cast<F>(dlsym(x11, name));
    return f != nullptr;
  }
  bool Open() {
    // Loaded at run time, so the test binary does not need to link the X library.
    x11 = dlopen("libX11.so.6", RTLD_NOW);
    if (!x11) return false;
    bool all = Get(openDisplay, "XOpenDisplay") && Get(closeDisplay, "XCloseDisplay") &&
               Get(rootWindow, "XDefaultRootWindow") && Get(createSimpleWindow, "XCreateSimpleWindow") &&
               Get(storeName, "XStoreName") && Get(mapRaised, "XMapRaised") && Get(setInputFocus, "XSetInputFocus") &&
               Get(getInputFocus, "XGetInputFocus") && Get(queryTree, "XQueryTree") && Get(fetchName, "XFetchName") &&
               Get(xFree, "XFree") && Get(sync, "XSync");
    // The display is opened only when every symbol was found; a null name means the DISPLAY
    // variable.
    display = all ? openDisplay(nullptr) : nullptr;
    return display != nullptr;
  }
  // A window over the whole screen, on top, with the keyboard.
  Window Cover() {
    Window w = createSimpleWindow(display, rootWindow(display), 0, 0, 800, 600, 0, 0, 0xFFFFFF);
    storeName(display, w, "Other");
    mapRaised(display, w);
    // The window must be mapped and viewable before it can take the focus, so the server is synced
    // first.
    sync(display, 0);
    setInputFocus(display, w, 2 /* RevertToParent */, 0 /* CurrentTime */);
    sync(display, 0);
    return w;
  }
  // The top-level windows from bottom to top, by name.
  std::vector<std::string> Stack() {
    std::vector<std::string> names;
    Window root = 0, parent = 0, *children = nullptr;
    unsigned count = 0;
    // XQueryTree lists the children from bottom to top of the stacking order.
    if (!queryTree(display, rootWindow(display), &root, &parent, &children, &count)) return names;
    for (unsigned k = 0; k < count; ++k) {
      char* name = nullptr;
      names.emplace_back(fetchName(display, children[k], &name) && name ? name : "");
      if (name) xFree(name);
    }
    if (children) xFree(children);
    return names;
  }
  std::string FocusName() {
    Window focus = 0;
    int revert = 0;
    getInputFocus(display, &focus, &revert);
    char* name = nullptr;
    // Focus values 0 and 1 are None and PointerRoot, which are no window and have no name.
    std::string out = focus > 1 && fetchName(display, focus, &name) && name ? name : "";
    if (name) xFree(name);
    return out;
  }
  ~OtherXClient() {
    if (display) closeDisplay(display);
  }
};

// Another application's window in front of the program's display and with
// the keyboard, as when the program starts behind the terminal it was
// started from: a modal dialog shown brings the display in front of it
// and gives it the keyboard.
TEST(PlatformSdlTest, AModalDialogBringsTheDisplayInFrontWithTheKeyboard) {
  if (!std::getenv("GALVORA_SDL_CHILD")) {
    void* x11 = dlopen("libX11.so.6", RTLD_NOW);
    if (!x11) GTEST_SKIP() << "the X library is not installed";
    dlclose(x11);
    return RunSdlChild("PlatformSdlTest.AModalDialogBringsTheDisplayInFrontWithTheKeyboard");
  }
  ASSERT_EQ(Start_PBackend(SDL_PBackend, 800, 600), SDL_PBackend);
  OtherXClient other;
  ASSERT_TRUE(other.Open());
  auto pumpUntil = [](bool keyboard) {
    // Pumps at most 300 times with 0.01-second waits, about 3 seconds, until the display has or
    // lacks the keyboard.
    for (int k = 0; k < 300 && DisplayHasKeyboard_PBackend() != keyboard; ++k) Pump_PBackend(0.01);
    return DisplayHasKeyboard_PBackend() == keyboard;
  };
  pumpUntil(true);  // whatever the X server gave the new window
  other.Cover();
  // After the other window covers the screen and takes the focus, the display must report that it
  // lost the keyboard.
  ASSERT_TRUE(pumpUntil(false));
  std::vector<std::string> stack = other.Stack();
  ASSERT_FALSE(stack.empty());
  ASSERT_EQ(stack.back(), "Other");
  ASSERT_EQ(other.FocusName(), "Other");

  // A dialog with one OK button, which is its default item.
  PDialogLayout layout;
  layout.id = 901;
  layout.items.push_back(PDialogItemSpec{});
  layout.items.back().type = Button_PModal;
  layout.items.back().rect = MakeRect_PTypes(200, 80, 280, 100);
  layout.items.back().text = "OK";
  layout.defaultItem = 1;
  PDialog* question = NewDialogFrom_PModal(layout);
  ASSERT_NE(question, nullptr);
  ShowDialog_PModal(question);
  EXPECT_TRUE(pumpUntil(true));
  // Syncing lets the stacking and focus read next reflect the raise.
  other.sync(other.display, 0);
  stack = other.Stack();
  ASSERT_FALSE(stack.empty());
  // The program's window must now be top of the stack and hold the focus.
  EXPECT_EQ(stack.back(), "Galvora");
  EXPECT_EQ(other.FocusName(), "Galvora");
  DisposeDialog_PModal(question);
  Shutdown_PBackend();
}

}  // namespace

// Each case maps the program's 8-bit text to UTF-8 and back to the same bytes.
TEST(PlatformTextTest, EightBitTextMapsToUnicodeAndBack) {
  struct Case {
    const char* eightBit;
    const char* utf8;
  } cases[] = {
      {"\xB5V", "\xC2\xB5V"},        // micro sign
      {"\xBD", "\xCE\xA9"},          // omega
      {"\xA1" "C", "\xC2\xB0" "C"},  // degree sign
      {"\xB1", "\xC2\xB1"},          // plus-minus
      {"abc", "abc"},
  };
  for (const Case& c : cases) {
    // strlen is used since the 8-bit strings hold no zero byte.
    EXPECT_EQ(ToUTF8_PDraw(c.eightBit, int32_t(strlen(c.eightBit))), c.utf8) << c.eightBit;
    EXPECT_EQ(FromUTF8_PDraw(c.utf8), c.eightBit) << c.utf8;
  }
  EXPECT_EQ(FromUTF8_PDraw("\xE2\x82\xAC\xF0\x9F\x98\x80x"), "\xDB?x");  // euro, then a character the set lacks
}
