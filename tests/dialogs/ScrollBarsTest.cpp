/*
 * Checks the scroll bars of a text terminal on the headless screen: where the bars sit and how
 * they follow the window's size, how line and column positions become bar values, and what clicks
 * on arrows, page areas and the thumb hand to the editor. Each fixture test makes a 400 by 600
 * window, a zeroed terminal bound to it with bars from Create_ScrollBars, and a line buffer
 * installed as the edited text with a 40-line window. Tests replace the EditDisplay_ScrollBars
 * procedures with captureless lambdas that can record only into the file's globals. TearDown puts
 * back the procedures and edit state that SetUp saved.
 */
#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "core/Buffer.h"
#include "core/BufferText.h"
#include "core/MacEnv.h"
#include "dialogs/ScrollBars.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "platform/PScreen.h"
#include "platform/PScrollBar.h"
#include "window/ANSITerm.h"
#include "window/EditState.h"

namespace {

// What the replaced editor procedures saw; captureless lambdas can reach them only as globals, and
// SetUp empties them for each test.
std::vector<uint8_t> scrolls;
std::vector<int32_t> positions;
int redraws = 0;

class ScrollBarsTest : public ::testing::Test {
 protected:
  void SetUp() override {
    Start_PBackend(Headless_PBackend, 1024, 768);
    ClearQueue_PEvents();
    InitModule_ScrollBars();
    // Saved before any test replaces a procedure; TearDown restores it together with the edit
    // state saved next.
    saved = EditDisplay_ScrollBars;
    savedBuffer = EditBuffer_EditState;
    savedHeight = WindowHeight_EditState;
    savedFirstLine = FirstLine_EditState;
    savedFirstColumn = FirstColumn_EditState;
    gInBackground_MacEnv = false;
    // The text rect below leaves 16 pixels on the right and at the bottom of this 400 by 600
    // window for the bars.
    window = NewWindow_PScreen(MakeRect_PTypes(100, 100, 500, 700), "Text", true, DocumentZoom_PScreen, true, true,
                               nullptr);
    // Zeroed so every field the bars may read starts defined; only the tag, window, scale, text
    // rect and column count are set after.
    std::memset(static_cast<void*>(&term), 0, sizeof term);
    std::memcpy(term.Tag, "ANSI", 4);
    term.Window = window;
    term.ScrollScale = 1.0;
    term.TextRect = MakeRect_PTypes(0, 0, 384, 584);
    term.Columns = 80;
    Create_ScrollBars(&term);
    text = Create_Buffer("ScrollBarsTest.Text", TextLines_Buffer);
    ASSERT_NE(text, nullptr);
    EditBuffer_EditState = text;
    // A window of 40 lines: the vertical cases below scroll over the line count minus 40.
    WindowHeight_EditState = 40;
    FirstLine_EditState = 1;
    FirstColumn_EditState = 0;
    Scrolled_EditState = false;
    scrolls.clear();
    positions.clear();
    redraws = 0;
  }
  void TearDown() override {
    EditDisplay_ScrollBars = saved;
    EditBuffer_EditState = savedBuffer;
    WindowHeight_EditState = savedHeight;
    FirstLine_EditState = savedFirstLine;
    FirstColumn_EditState = savedFirstColumn;
    Delete_Buffer(text);
    // The bars are disposed before the window they lie in.
    PScrollBar* v = Vertical();
    PScrollBar* h = Horizontal();
    Dispose_PScrollBar(v);
    Dispose_PScrollBar(h);
    DisposeWindow_PScreen(window);
    ClearQueue_PEvents();
    Shutdown_PBackend();
  }
  PScrollBar* Vertical() { return static_cast<PScrollBar*>(term.VerticalBar); }
  PScrollBar* Horizontal() { return static_cast<PScrollBar*>(term.HorizontalBar); }
  void Lines(int32_t n) {
    // Grows or shrinks the buffer to exactly n lines: inserting at have + 1 appends, removing from
    // n + 1 drops the tail.
    int32_t have = RecordCount_BufferText(text);
    if (n > have) Insert_BufferText(text, have + 1, n - have);
    if (n < have) Remove_BufferText(text, n + 1, have - n);
  }
  // A click on a bar at a local point, released at `up` (local), as the
  // terminal hands it over: the event taken and recorded as the current one.
  bool Click(PPoint down, PPoint up) {
    PPort* port = GetWindowPort_PScreen(window);
    PPoint g = LocalToGlobal_PScreen(port, down);
    // Only the mouse-down is taken from the queue here; the mouse-up stays queued for
    // Track_ScrollBars to end its tracking, and the down point becomes the current event in
    // theEvent_MacEnv.
    PostMouseDown_PEvents(g);
    PostMouseUp_PEvents(LocalToGlobal_PScreen(port, up));
    PEvent e;
    GetNextEvent_PEvents(Mask_PEvents(MouseDown_PEvents), e);
    theEvent_MacEnv.what = int16_t(e.what);
    theEvent_MacEnv.whereH = int16_t(g.h);
    theEvent_MacEnv.whereV = int16_t(g.v);
    return Track_ScrollBars(&term);
  }

  EditDisplayProcs_ScrollBars saved{};
  BufferHandle savedBuffer = nullptr;
  int32_t savedHeight = 0, savedFirstLine = 0, savedFirstColumn = 0;
  PWindow* window = nullptr;
  Terminal term;
  BufferHandle text = nullptr;
};

// The expected lefts fit right − 14 − max(60, (width − 16) / 4), never below 0: width 400 gives
// 384 / 4 = 96 and 290; width 200 gives 46, raised to 60, and 126; width 50 comes out negative and
// gives 0; the last case, 30 pixels right, gives 320.
TEST(ScrollBarsGeometry, HorizontalBarTakesTheRightQuarterButAtLeastSixtyPixels) {
  struct Case {
    int32_t width;
    int32_t left;
  } cases[] = {{400, 290}, {200, 126}, {50, 0}, {10, 0}};
  for (const Case& c : cases)
    EXPECT_EQ(LeftPosition_ScrollBars(MakeRect_PTypes(0, 0, c.width, 300)), c.left) << c.width;
  EXPECT_EQ(LeftPosition_ScrollBars(MakeRect_PTypes(30, 0, 430, 300)), 320);
}

TEST_F(ScrollBarsTest, BarsLieAlongTheEdgesAndFollowTheWindowsSize) {
  EXPECT_EQ(ScrollBarsTest::Vertical() != nullptr, true);
  // In the 400 by 600 window the vertical bar runs from one pixel above the top to 586, and the
  // horizontal one spans 290 to 386, the 96 pixels of a quarter of 384.
  EXPECT_EQ(Rect_PScrollBar(Vertical()), MakeRect_PTypes(385, -1, 401, 586));
  EXPECT_EQ(Rect_PScrollBar(Horizontal()), MakeRect_PTypes(290, 585, 386, 601));
  EXPECT_TRUE(IsVisible_PScrollBar(Vertical()));
  SizeWindow_PScreen(window, 200, 300, true);
  Resize_ScrollBars(&term);
  EXPECT_EQ(Rect_PScrollBar(Vertical()), MakeRect_PTypes(185, -1, 201, 286));
  EXPECT_EQ(Rect_PScrollBar(Horizontal()), MakeRect_PTypes(126, 285, 186, 301));
  Show_ScrollBars(&term, false);
  EXPECT_FALSE(IsVisible_PScrollBar(Vertical()));
  EXPECT_FALSE(IsVisible_PScrollBar(Horizontal()));
  gInBackground_MacEnv = true;
  Show_ScrollBars(&term, true);  // not while in the background
  EXPECT_FALSE(IsVisible_PScrollBar(Vertical()));
  gInBackground_MacEnv = false;
  Show_ScrollBars(&term, true);
  EXPECT_TRUE(IsVisible_PScrollBar(Vertical()));
  EXPECT_TRUE(IsVisible_PScrollBar(Horizontal()));
  // The terminal reaches the bars through its procedure table.
  EXPECT_EQ(ScrollBars_ANSITerm.track, &Track_ScrollBars);
  EXPECT_EQ(ScrollBars_ANSITerm.leftPosition(MakeRect_PTypes(0, 0, 400, 10)), 290);
}

TEST_F(ScrollBarsTest, VerticalValuesScaleLongTextsIntoTheBar) {
  struct Case {
    int32_t lines, firstLine;
    bool active;
    double scale;
    int32_t value, maximum;
  } cases[] = {
      {1000, 481, true, 256.0 / 960.0, 127, 255},
      {1000, 961, true, 256.0 / 960.0, 255, 255},
      {50, 7, true, 1.0, 6, 10},
      {295, 1, true, 1.0, 0, 255},
      {296, 2, true, 256.0 / 256.0, 1, 255},
      {40, 1, false, 0, 0, 0},
      {12, 1, false, 0, 0, 0},
  };
  for (const Case& c : cases) {
    Lines(c.lines);
    FirstLine_EditState = c.firstLine;
    Update_ScrollBars(&term);
    EXPECT_EQ(IsActive_PScrollBar(Vertical()), c.active) << c.lines;
    if (!c.active) continue;
    EXPECT_DOUBLE_EQ(term.ScrollScale, c.scale) << c.lines;
    EXPECT_EQ(Value_PScrollBar(Vertical()), c.value) << c.lines;
    EXPECT_EQ(Maximum_PScrollBar(Vertical()), c.maximum) << c.lines;
  }
  // In the background nothing changes.
  Lines(50);
  FirstLine_EditState = 3;
  gInBackground_MacEnv = true;
  Update_ScrollBars(&term);
  gInBackground_MacEnv = false;
  // Still inactive from the 12-line case; 50 lines would have made it active, so this shows the
  // background update was skipped.
  EXPECT_FALSE(IsActive_PScrollBar(Vertical()));
}

TEST_F(ScrollBarsTest, HorizontalBarShowsTheFirstColumnOfNarrowWindows) {
  Lines(100);
  // Up to 253 columns the bar is active, with the first column as value and the column count as
  // maximum; from 254 columns on it is inactive.
  struct Case {
    int32_t columns, first;
    bool active;
  } cases[] = {{80, 5, true}, {253, 200, true}, {254, 0, false}, {255, 0, false}};
  for (const Case& c : cases) {
    term.Columns = c.columns;
    FirstColumn_EditState = c.first;
    Update_ScrollBars(&term);
    EXPECT_EQ(IsActive_PScrollBar(Horizontal()), c.active) << c.columns;
    if (!c.active) continue;
    EXPECT_EQ(Value_PScrollBar(Horizontal()), c.first);
    EXPECT_EQ(Maximum_PScrollBar(Horizontal()), c.columns);
  }
}

TEST_F(ScrollBarsTest, ReleasingTheThumbSetsTheFirstLine) {
  Lines(1000);
  FirstLine_EditState = 481;
  Update_ScrollBars(&term);
  // Pins the thumb's position, so that the release on its centre below starts from a known value.
  ASSERT_EQ(Value_PScrollBar(Vertical()), 127);
  EditDisplay_ScrollBars.setPosition = [](int32_t line, int32_t) { positions.push_back(line); };
  PRect thumb = ThumbRect_PScrollBar(Vertical());
  PPoint at{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
  EXPECT_TRUE(Click(at, at));
  EXPECT_EQ(positions, (std::vector<int32_t>{480}));
  EXPECT_TRUE(Scrolled_EditState);
  // A thumb released where it stands keeps the line, also where the scale
  // (256 / 300) is not exact in binary.
  Lines(340);
  FirstLine_EditState = 225;
  Update_ScrollBars(&term);
  ASSERT_EQ(Value_PScrollBar(Vertical()), 191);
  thumb = ThumbRect_PScrollBar(Vertical());
  at = PPoint{(thumb.left + thumb.right) / 2, (thumb.top + thumb.bottom) / 2};
  positions.clear();
  EXPECT_TRUE(Click(at, at));
  EXPECT_EQ(positions, (std::vector<int32_t>{225}));
  // After the text shrank the scale is 1 again.
  Lines(50);
  FirstLine_EditState = 7;
  Update_ScrollBars(&term);
  EXPECT_DOUBLE_EQ(term.ScrollScale, 1.0);
  EXPECT_EQ(Value_PScrollBar(Vertical()), 6);
  EXPECT_EQ(Maximum_PScrollBar(Vertical()), 10);
  // Off the bars the click is not ours.
  EXPECT_FALSE(Click(PPoint{100, 100}, PPoint{100, 100}));
}

TEST_F(ScrollBarsTest, ArrowsAndPagesScrollLikeTheKeys) {
  Lines(200);
  FirstLine_EditState = 50;
  Update_ScrollBars(&term);
  EditDisplay_ScrollBars.scroll = [](uint8_t kind) { scrolls.push_back(kind); };
  PRect bar = Rect_PScrollBar(Vertical());
  PRect thumb = ThumbRect_PScrollBar(Vertical());
  int32_t h = (bar.left + bar.right) / 2;
  EXPECT_TRUE(Click(PPoint{h, bar.top + 5}, PPoint{h, bar.top + 5}));
  EXPECT_TRUE(Click(PPoint{h, bar.bottom - 5}, PPoint{h, bar.bottom - 5}));
  EXPECT_TRUE(Click(PPoint{h, thumb.top - 10}, PPoint{h, thumb.top - 10}));
  EXPECT_TRUE(Click(PPoint{h, thumb.bottom + 10}, PPoint{h, thumb.bottom + 10}));
  // The up arrow, the down arrow and the pages above and below the thumb hand 3, 4, 42 and 43 to
  // scroll, in click order.
  EXPECT_EQ(scrolls, (std::vector<uint8_t>{3, 4, 42, 43}));
  EXPECT_EQ(Value_PScrollBar(Vertical()), 49);  // updated after tracking
  // 200 lines minus the 40-line window.
  EXPECT_EQ(Maximum_PScrollBar(Vertical()), 160);
}

TEST_F(ScrollBarsTest, PagingSidewaysMovesByHalfTheWindowAndStopsAtColumnZero) {
  Lines(100);
  term.Columns = 80;
  FirstColumn_EditState = 30;
  Update_ScrollBars(&term);
  EditDisplay_ScrollBars.newDisplay = [] { ++redraws; };
  PRect bar = Rect_PScrollBar(Horizontal());
  PRect thumb = ThumbRect_PScrollBar(Horizontal());
  int32_t v = (bar.top + bar.bottom) / 2;
  // Two pixels left of the thumb must lie past the 16-pixel left arrow, or the click would hit the
  // arrow instead of the page area.
  ASSERT_GT(thumb.left - 2, bar.left + 16);
  // Paging left from column 30 by half of the 80 columns would reach −10, so it stops at 0.
  EXPECT_TRUE(Click(PPoint{thumb.left - 2, v}, PPoint{thumb.left - 2, v}));
  EXPECT_EQ(FirstColumn_EditState, 0);
  EXPECT_EQ(Value_PScrollBar(Horizontal()), 0);
  FirstColumn_EditState = 30;
  Update_ScrollBars(&term);
  thumb = ThumbRect_PScrollBar(Horizontal());
  EXPECT_TRUE(Click(PPoint{thumb.right + 2, v}, PPoint{thumb.right + 2, v}));
  // 30 plus half of 80.
  EXPECT_EQ(FirstColumn_EditState, 70);
  // Each of the two pages that moved the column called newDisplay once.
  EXPECT_EQ(redraws, 2);
  // At column 0 the left arrow changes nothing and redraws nothing.
  FirstColumn_EditState = 0;
  Update_ScrollBars(&term);
  // Five pixels in from the bar's left edge lies on the left arrow.
  EXPECT_TRUE(Click(PPoint{bar.left + 5, v}, PPoint{bar.left + 5, v}));
  EXPECT_EQ(FirstColumn_EditState, 0);
  EXPECT_EQ(redraws, 2);
}

}  // namespace
