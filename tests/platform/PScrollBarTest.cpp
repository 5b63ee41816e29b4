/*
 * Tests a vertical scroll bar in a window on the headless back end: which part a point falls on at
 * several values, clamping of the value, drawing limited by the port's clip, and tracking of
 * presses from scripted mouse events. Track posts a whole press, its moves and its release, then
 * takes the press off the queue as an event loop would before calling Track_PScrollBar, which
 * consumes the rest. Record, the action procedure, appends each part it is called with to the
 * shared actions vector, which SetUp clears.
 */
#include <gtest/gtest.h>

#include <vector>

#include "platform/PBackend.h"
#include "platform/PDraw.h"
#include "platform/PEvents.h"
#include "platform/PScreen.h"
#include "platform/PScrollBar.h"

namespace {

// Global so Record, a plain function pointer with no captures, can reach it.
std::vector<int16_t> actions;
void Record(PScrollBar*, int16_t part) { actions.push_back(part); }

class PScrollBarTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Start_PBackend(Headless_PBackend, 1024, 768);
    ClearQueue_PEvents();
    window = NewWindow_PScreen(MakeRect_PTypes(100, 100, 500, 500), "Text", true, Document_PScreen, true, true,
                               nullptr);
    port = GetWindowPort_PScreen(window);
    SetPort_PDraw(port);
    // A vertical bar 16 x 400: arrows 16 long, a thumb span of 354 pixels.
    bar = New_PScrollBar(window, MakeRect_PTypes(384, 0, 400, 400), true, 0, 0, 100);
    actions.clear();
  }
  void TearDown() override {
    Dispose_PScrollBar(bar);
    DisposeWindow_PScreen(window);
    ClearQueue_PEvents();
    Shutdown_PBackend();
  }
  // The press that the terminal has already taken from the queue.
  int16_t Track(PPoint down, std::vector<PPoint> moves, PPoint up) {
    // Points are given in the window's local coordinates and posted in global ones.
    PostMouseDown_PEvents(LocalToGlobal_PScreen(port, down));
    for (PPoint m : moves) PostMouseMove_PEvents(LocalToGlobal_PScreen(port, m));
    PostMouseUp_PEvents(LocalToGlobal_PScreen(port, up));
    PEvent e;
    GetNextEvent_PEvents(Mask_PEvents(MouseDown_PEvents), e);
    return Track_PScrollBar(bar, down, Record);
  }
  PWindow* window = nullptr;
  PPort* port = nullptr;
  PScrollBar* bar = nullptr;
};

TEST_F(PScrollBarTest, PartsFollowTheThumbAndVanishWhenInactive) {
  // At value 0 the thumb is 16 tall and starts at row 15.
  EXPECT_EQ(ThumbRect_PScrollBar(bar), MakeRect_PTypes(384, 15, 400, 31));
  struct Case {
    int32_t value;
    int32_t v;
    int16_t part;
  } cases[] = {
      {0, 5, UpButton_PScrollBar},    {0, 395, DownButton_PScrollBar}, {0, 20, Thumb_PScrollBar},
      {0, 200, PageDown_PScrollBar},  {100, 380, Thumb_PScrollBar},    {100, 200, PageUp_PScrollBar},
      {50, 200, Thumb_PScrollBar},    {50, 100, PageUp_PScrollBar},    {50, 300, PageDown_PScrollBar},
  };
  for (const Case& c : cases) {
    SetValue_PScrollBar(bar, c.value);
    // The thumb's top moves over 354 pixels: at value 100 it covers 369..385 and holds row 380, at
    // 50 it covers 192..208 and holds row 200.
    EXPECT_EQ(FindPart_PScrollBar(bar, PPoint{392, c.v}), c.part) << c.value << " at " << c.v;
  }
  // Column 383 is just left of the bar, which starts at 384.
  EXPECT_EQ(FindPart_PScrollBar(bar, PPoint{383, 200}), 0);
  int16_t part = 0;
  EXPECT_EQ(FindControl_PScrollBar(window, PPoint{392, 5}, part), bar);
  EXPECT_EQ(part, UpButton_PScrollBar);
  // Hilite 255 makes the bar inactive: no part is found, FindControl skips it and the thumb
  // rectangle is empty.
  SetHilite_PScrollBar(bar, 255);
  EXPECT_EQ(FindPart_PScrollBar(bar, PPoint{392, 5}), 0);
  EXPECT_EQ(FindControl_PScrollBar(window, PPoint{392, 5}, part), nullptr);
  EXPECT_TRUE(EmptyRect_PTypes(ThumbRect_PScrollBar(bar)));
  SetHilite_PScrollBar(bar, 0);
  // A maximum of 0 leaves no range, so the bar is inactive and its value clamped to 0.
  SetMaximum_PScrollBar(bar, 0);  // no range: inactive as well
  EXPECT_FALSE(IsActive_PScrollBar(bar));
  EXPECT_EQ(Value_PScrollBar(bar), 0);
}

TEST_F(PScrollBarTest, ValueStaysInRangeAndDrawsOnlyWithinTheClip) {
  SetValue_PScrollBar(bar, 500);
  EXPECT_EQ(Value_PScrollBar(bar), 100);
  SetValue_PScrollBar(bar, -3);
  EXPECT_EQ(Value_PScrollBar(bar), 0);
  // With the clip kept on the text, only the value changes.
  ClipRect_PDraw(MakeRect_PTypes(0, 0, 384, 400));
  RGBColour before = GetPixel_PDraw(port, 392, 200);
  SetValue_PScrollBar(bar, 50);
  EXPECT_EQ(GetPixel_PDraw(port, 392, 200), before);
  ClipRect_PDraw(GetPortBounds_PDraw(port));
  // With the clip widened, drawing puts the thumb at 192..208, over row 200.
  Draw_PScrollBar(bar);
  EXPECT_NE(GetPixel_PDraw(port, 392, 200), before);  // the thumb is there now
  Hide_PScrollBar(bar);
  // Hiding erases the bar to white and makes FindControl skip it.
  EXPECT_EQ(GetPixel_PDraw(port, 392, 200), (RGBColour{0xFFFF, 0xFFFF, 0xFFFF}));
  EXPECT_FALSE(IsVisible_PScrollBar(bar));
  int16_t part = 0;
  EXPECT_EQ(FindControl_PScrollBar(window, PPoint{392, 200}, part), nullptr);
}

TEST_F(PScrollBarTest, ThumbIsSetWhereItIsReleased) {
  // Grabbed at its middle and moved by half the span: half the range.
  EXPECT_EQ(Track(PPoint{392, 23}, {PPoint{392, 100}}, PPoint{392, 23 + 177}), Thumb_PScrollBar);
  EXPECT_EQ(Value_PScrollBar(bar), 50);
  // The release 220 pixels further down would put the thumb past the end, so the value stops at
  // 100.
  EXPECT_EQ(Track(PPoint{392, 200}, {}, PPoint{392, 420}), Thumb_PScrollBar);
  EXPECT_EQ(Value_PScrollBar(bar), 100);
  // Released far from the bar, the thumb goes back.
  EXPECT_EQ(Track(PPoint{392, 380}, {}, PPoint{100, 100}), 0);
  EXPECT_EQ(Value_PScrollBar(bar), 100);
  // Thumb drags never call the action procedure.
  EXPECT_TRUE(actions.empty());
}

TEST_F(PScrollBarTest, ArrowsAndPagesCallTheActionWhileHeld) {
  // Even a press released at once calls the action one time for the arrow.
  EXPECT_EQ(Track(PPoint{392, 395}, {}, PPoint{392, 395}), DownButton_PScrollBar);
  EXPECT_EQ(actions, (std::vector<int16_t>{DownButton_PScrollBar}));
  actions.clear();
  // The action ran for the page part, but a release outside the bar returns 0.
  EXPECT_EQ(Track(PPoint{392, 300}, {}, PPoint{10, 10}), 0);  // released elsewhere
  EXPECT_EQ(actions, (std::vector<int16_t>{PageDown_PScrollBar}));
  // With nothing queued the press ends at once (a script never blocks).
  actions.clear();
  PostMouseDown_PEvents(LocalToGlobal_PScreen(port, PPoint{392, 5}));
  PEvent e;
  GetNextEvent_PEvents(Mask_PEvents(MouseDown_PEvents), e);
  EXPECT_EQ(Track_PScrollBar(bar, PPoint{392, 5}, Record), UpButton_PScrollBar);
  EXPECT_EQ(actions.size(), 1u);
}

}  // namespace
