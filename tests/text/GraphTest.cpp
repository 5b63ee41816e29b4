/*
 * Tests the graph module: the rounding of NiceValue_Graph and NiceValues_Graph, then scale bars,
 * axes, tick labels and titles drawn into windows of a headless backend. GraphWindowTest makes a
 * fresh top window for each test, drawing black on white, and reads results in two ways: pixels of
 * the top window's port through Ink, and the PDraw log filtered by operation kind through Ops.
 * AxisGraphTest adds a frame window scaled 0..1 and a Graph over data 0..10 by 0..1, which most
 * axis tests draw or change. Each test turns logging on itself and calls ClearLog_PDraw right
 * before the draw it checks, so counts cover that draw only.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <set>
#include <string>
#include <vector>

#include "core/Decode.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "text/Graph.h"
#include "text/GraphicsUt.h"
#include "window/Graphics.h"
#include "window/ModWindow.h"

namespace {

// --- nice values --------------------------------------------------------------------------

TEST(NiceValueTest, RoundsToOneTwoFiveOrTenths) {
  // kind picks the rounding rule. Going by the cases, 0 goes to the nearest of 1, 2, 5 or 10 times
  // a power of ten, 1 rounds up and 2 rounds down on that grid. Kinds 3 and 4 round toward plus
  // and minus infinity on a finer grid: steps of 0.2 below 2, 0.5 up to 5 and 1 above, so 1.23
  // becomes 1.4 or 1.2.
  struct Case {
    double x;
    int32_t kind;
    double expected;
  };
  const Case cases[] = {
      {0.37, 0, 0.5},   {0.3, 0, 0.2},     {0.3, 1, 0.5},    {0.3, 2, 0.2},   {8, 0, 10},
      {1.4, 0, 1},      {3.5, 0, 5},       {7.4, 0, 5},      {1.0, 1, 1},     {2.01, 1, 5},
      {5.2, 1, 10},     {1.99, 2, 1},      {9.99, 2, 5},     {-0.37, 4, -0.4}, {0.37, 4, 0.35},
      {0.37, 3, 0.4},   {-0.37, 3, -0.35}, {7.1, 3, 8},      {2.3, 3, 2.5},   {1.23, 3, 1.4},
      {1.23, 4, 1.2},   {123, 0, 100},     {4.2e-7, 0, 5e-7}, {0.001, 0, 0.001}, {-8, 0, -10},
      {0.37, 9, 0.4},  // any other kind rounds up in tenths
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.x << " kind " << c.kind);
    // The tolerance is relative to the expected value, and fabs keeps it positive for the negative
    // cases such as -8 giving -10.
    EXPECT_NEAR(NiceValue_Graph(c.x, c.kind), c.expected, std::fabs(c.expected) * 1e-12);
  }
}

// Zero, NaN and infinity all give exactly 0.0, whatever the kind.
TEST(NiceValueTest, ZeroAndInvalidNumbersGiveZero) {
  EXPECT_EQ(NiceValue_Graph(0, 0), 0.0);
  EXPECT_EQ(NiceValue_Graph(std::numeric_limits<double>::quiet_NaN(), 1), 0.0);
  EXPECT_EQ(NiceValue_Graph(std::numeric_limits<double>::infinity(), 3), 0.0);
}

TEST(NiceValuesTest, WidensToTidyLimitsWithZeroOnAMark) {
  struct Case {
    double low, high;
    int32_t ticks;
    double expectedLow, expectedHigh;
    int32_t expectedCount;
  };
  // Each case gives the limits, the target tick count, and the widened limits and tick count
  // expected back; the counts are ticks, one more than the intervals.
  const Case cases[] = {
      {0.37, 2.3, 5, 0, 2.5, 6},     // intervals of 0.5
      {-3.2, 7.1, 5, -4, 8, 7},      // intervals of 2, zero on a mark
      {-7.1, -3.2, 5, -8, -3, 6},    // both below zero
      {-7.1, 3.2, 5, -8, 4, 7},      // the lower side is the larger
      {0, 100, 5, 0, 100, 6},        // 10 intervals merged into 5
      {0.37, 2.3, 10, 0, 2.5, 11},   // 5 intervals doubled to 10
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(testing::Message() << c.low << " .. " << c.high << " target " << c.ticks);
    double low = c.low, high = c.high;
    // Starting at -1 makes a call that never writes the count fail the check.
    int32_t count = -1;
    // low, high and count are all in-out: the limits are widened in place and the count is
    // replaced.
    NiceValues_Graph(low, high, c.ticks, count);
    EXPECT_NEAR(low, c.expectedLow, 1e-12);
    EXPECT_NEAR(high, c.expectedHigh, 1e-12);
    EXPECT_EQ(count, c.expectedCount);
  }
}

TEST(NiceValuesTest, EqualReversedOrInvalidLimitsOnlyGiveTheTarget) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The four cases are equal limits, reversed limits, a NaN low and an infinite high. In each the
  // limits must come back unchanged and the count must equal the target.
  const double pairs[][2] = {{3, 3}, {5, 1}, {nan, 1}, {0, std::numeric_limits<double>::infinity()}};
  for (const auto& p : pairs) {
    double low = p[0], high = p[1];
    int32_t count = 0;
    NiceValues_Graph(low, high, 7, count);
    EXPECT_EQ(count, 7);
    // NaN never compares equal to itself, so a NaN input is matched with isnan instead.
    EXPECT_TRUE(low == p[0] || (std::isnan(low) && std::isnan(p[0])));
    EXPECT_TRUE(high == p[1] || (std::isnan(high) && std::isnan(p[1])));
  }
}

// --- windows ----------------------------------------------------------------------------------

class GraphWindowTest : public ::testing::Test {
 protected:
  // The modules are initialised before the backend starts. The event queue is cleared so that keys
  // left by an earlier test cannot reach this one.
  void SetUp() override {
    InitModule_ModWindow();
    InitModule_Graph();
    Start_PBackend(Headless_PBackend, 1024, 768);
    ClearQueue_PEvents();
    ASSERT_TRUE(Initialize_Graphics());
    WindowParameters p{50, 50, 450, 650, 22, 12};
    top = Create_ModWindow(0, p, 8, "Graph", true, true, true);
    ASSERT_NE(top, nullptr);  // 600 x 400 pixels
    SetRGBForeColor_Graphics(top, Black_Graphics);
    SetRGBBackColor_Graphics(top, White_Graphics);
  }
  // Logging is stopped and the log emptied before the window goes, so no drawing record leaks into
  // the next test.
  void TearDown() override {
    SetLogging_PDraw(false);
    ClearLog_PDraw();
    Remove_ModWindow(top);
    Shutdown_PBackend();
  }
  bool Ink(int32_t h, int32_t v) {
    // A pixel counts as ink when all three 16-bit channels are below half intensity, which holds
    // for black on the white background.
    RGBColour c = GetPixel_PDraw(Port_GraphBase(top), h, v);
    return c.red < 0x8000 && c.green < 0x8000 && c.blue < 0x8000;
  }
  // Returns the logged operations of one kind, such as "Line" or "Text", in the order they were
  // drawn.
  std::vector<PDrawOp> Ops(const char* kind) {
    std::vector<PDrawOp> r;
    for (const PDrawOp& op : Log_PDraw())
      if (op.kind == kind) r.push_back(op);
    return r;
  }
  GraphicsWindow* top = nullptr;
};

TEST_F(GraphWindowTest, FractionsOfTheWorldRange) {
  GraphicsWindow* w = CreateWindowInt_Graphics(top, 0, 0, 200, 100);
  // World x runs -2..6 and y 10..30. So fraction 0.25 of x is -2 + 0.25 * 8 = 0, fraction 0.5 of y
  // is 10 + 0.5 * 20 = 20, and y = 15 is fraction (15 - 10) / 20 = 0.25.
  SetScaling_Graphics(w, -2, 10, 6, 30);
  EXPECT_DOUBLE_EQ(XValue_GraphicsUt(w, 0.25), 0.0);
  EXPECT_DOUBLE_EQ(YValue_GraphicsUt(w, 0.5), 20.0);
  EXPECT_DOUBLE_EQ(XFraction_GraphicsUt(w, 6), 1.0);
  EXPECT_DOUBLE_EQ(YFraction_GraphicsUt(w, 15), 0.25);
  // A null window gives 0 from both the value and the fraction helpers.
  EXPECT_EQ(XValue_GraphicsUt(nullptr, 0.5), 0.0);
  EXPECT_EQ(YFraction_GraphicsUt(nullptr, 0.5), 0.0);
}

TEST_F(GraphWindowTest, TextAnchorsPlaceTheBaselineStart) {
  GraphicsWindow* w = CreateWindowInt_Graphics(top, 0, 0, 300, 200);
  SetScaling_Graphics(w, 0, 0, 10, 10);
  const double tw = TextWidth_Graphics(w, "Anchor"), th = TextHeight_Graphics(w);
  ASSERT_GT(tw, 0);
  ASSERT_GT(th, 0);
  // Anchor = row * 3 + column. Column 0 starts the text at x, 1 centres it and 2 ends it there.
  // Row 0 puts the baseline th below y, row 1 half a line below, and row 2 on y.
  const double expected[9][2] = {{5, 5 - th},          {5 - tw / 2, 5 - th},     {5 - tw, 5 - th},
                                 {5, 5 - th / 2},      {5 - tw / 2, 5 - th / 2}, {5 - tw, 5 - th / 2},
                                 {5, 5},               {5 - tw / 2, 5},          {5 - tw, 5}};
  for (int32_t anchor = 0; anchor < 9; ++anchor) {
    double px, py;
    GetTextPos_GraphicsUt(w, 5, 5, "Anchor", anchor, px, py);
    EXPECT_DOUBLE_EQ(px, expected[anchor][0]) << anchor;
    EXPECT_DOUBLE_EQ(py, expected[anchor][1]) << anchor;
  }
  double px, py;
  // Any anchor out of 0..8 returns the text's own width and height instead of a position.
  GetTextPos_GraphicsUt(w, 5, 5, "Anchor", 9, px, py);
  EXPECT_DOUBLE_EQ(px, tw);
  EXPECT_DOUBLE_EQ(py, th);
}

TEST_F(GraphWindowTest, HorizontalScaleBarHasANiceLengthAndItsLabelBelow) {
  GraphicsWindow* w = CreateWindowInt_Graphics(top, 0, 0, 352, 202);
  SetScaling_Graphics(w, 0, 0, 7, 4);  // 50 pixels per unit
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  // The anchor at fractions (0.2, 0.5) is world (1.4, 2). The length fraction 0.2 of the 7-unit
  // range gives 1.4, which is cut to the nice value 1.
  DrawXScaleBar_Graph(w, 0, 0.2, 0.5, 0.2, " s", 6);  // 0.2 * 7 = 1.4 -> 1
  std::vector<PDrawOp> lines = Ops("Line");
  ASSERT_EQ(lines.size(), 1u);
  int32_t h1, v1, h2, v2;
  // The bar runs right from the anchor, from x = 1.4 to 2.4, and is horizontal, so both ends share
  // v1.
  WindowToLocal_Graphics(w, 1.4, 2, h1, v1);
  WindowToLocal_Graphics(w, 2.4, 2, h2, v2);
  EXPECT_EQ(lines[0].from.h, h1);
  EXPECT_EQ(lines[0].to.h, h2);
  EXPECT_EQ(lines[0].from.v, v1);
  EXPECT_EQ(lines[0].to.v, v1);
  std::vector<PDrawOp> texts = Ops("Text");
  ASSERT_EQ(texts.size(), 1u);
  // The unit " s" is appended as given, leading blank included, after the value with two decimals.
  EXPECT_EQ(texts[0].text, "1.00 s");
  // Centred under the bar, its box below it.
  EXPECT_NEAR((texts[0].rect.left + texts[0].rect.right) / 2.0, (h1 + h2) / 2.0, 1.5);
  EXPECT_GT(texts[0].rect.top, v1);
}

TEST_F(GraphWindowTest, ScaleBarLabelsPutThePrefixNextToTheUnit) {
  GraphicsWindow* w = CreateWindowInt_Graphics(top, 0, 0, 400, 300);
  SetScaling_Graphics(w, 0, 0, 0.01, 0.004);
  SetLogging_PDraw(true);
  struct Case {
    const char* unit;
    const char* label;
  };
  // Bars of 0.001 (x) and 0.001 (y: 0.25 * 0.004).
  const Case cases[] = {{" V", "1.00 mV"}, {"V", "1.00mV"}, {"", "1.00m"}};
  for (const Case& c : cases) {
    ClearLog_PDraw();
    // Both bars come out at 0.001: 0.1 * 0.01 along x and 0.25 * 0.004 along y. The log then holds
    // the x label and the y label, in that order.
    DrawScaleBar_Graph(w, 0, 0.5, 0.5, 0.1, 0.25, StrIn::C(c.unit), StrIn::C(c.unit), 6, 6);
    std::vector<std::string> texts = LoggedTexts_PDraw();
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0], c.label);
    EXPECT_EQ(texts[1], c.label);
  }
}

TEST_F(GraphWindowTest, ScaleBarKindsPlaceBarsAndEndMarks) {
  GraphicsWindow* w = CreateWindowInt_Graphics(top, 0, 0, 502, 302);
  SetScaling_Graphics(w, 0, 0, 10, 6);  // 50 pixels per unit
  SetLogging_PDraw(true);
  // t is the half-height of an end mark, and g is 0.006 of the 10-unit x range; the shifted bar
  // kinds move by 1.6 * g.
  const double th = TextHeight_Graphics(w), t = 0.3 * th, g = 0.006 * 10;
  struct Case {
    int32_t kind;
    double from, to;  // of the x bar, anchor at (5, 3), length 2
    size_t lines;
  };
  // Kind 0 runs right from the anchor and kind 1 left. Kinds 2 and 3 are the same bars moved
  // outward by 1.6 * g, kinds 4 and 5 add a mark at each end, and kind 6 draws nothing.
  const Case cases[] = {{0, 5, 7, 1},           {1, 5, 3, 1},           {2, 5 + 1.6 * g, 7 + 1.6 * g, 1},
                        {3, 5 - 1.6 * g, 3 - 1.6 * g, 1}, {4, 5 + 1.6 * g, 7 + 1.6 * g, 3},
                        {5, 5 - 1.6 * g, 3 - 1.6 * g, 3}, {6, 0, 0, 0}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.kind);
    ClearLog_PDraw();
    // The anchor fractions put the bar at world (5, 3), and 0.2 of the x range is already the nice
    // length 2.
    DrawXScaleBar_Graph(w, c.kind, 0.5, 0.5, 0.2, "V", 6);
    std::vector<PDrawOp> lines = Ops("Line");
    ASSERT_EQ(lines.size(), c.lines);
    if (c.lines == 0) continue;
    // The local top here hides the fixture's window of the same name for the rest of the loop.
    int32_t h1, v, h2, top, bottom;
    WindowToLocal_Graphics(w, c.from, 3, h1, v);
    WindowToLocal_Graphics(w, c.to, 3, h2, v);
    EXPECT_EQ(lines[0].from.h, h1);
    EXPECT_EQ(lines[0].to.h, h2);
    if (c.lines == 3) {
      // The end marks are vertical, from y = 3 - t up to 3 + t; since pixel v grows downward,
      // from.v is the larger bottom value.
      WindowToLocal_Graphics(w, c.from, 3 + t, h1, top);
      WindowToLocal_Graphics(w, c.from, 3 - t, h1, bottom);
      EXPECT_EQ(lines[1].from.h, h1);
      EXPECT_EQ(lines[1].from.v, bottom);
      EXPECT_EQ(lines[1].to.v, top);
      EXPECT_EQ(lines[2].from.h, h2);
    }
    // Kinds 0, 2, 4 label below the bar, 1, 3, 5 above.
    std::vector<PDrawOp> texts = Ops("Text");
    ASSERT_EQ(texts.size(), 1u);
    // The check is skipped for kind 6 by the continue above, since that kind draws no label.
    if (c.kind % 2 == 0) EXPECT_GT(texts[0].rect.top, v);
    else EXPECT_LT(texts[0].from.v, v);
  }
}

TEST_F(GraphWindowTest, VerticalScaleBarRunsUpFromTheAnchorWithItsLabelLeft) {
  GraphicsWindow* w = CreateWindowInt_Graphics(top, 0, 0, 502, 302);
  SetScaling_Graphics(w, 0, 0, 10, 6);
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  // The anchor is world (5, 3), and 0.3 of the 6-unit y range is 1.8, rounded to 2, so the bar
  // reaches y = 5.
  DrawYScaleBar_Graph(w, 0, 0.5, 0.5, 0.3, " A", 6);  // 0.3 * 6 = 1.8 -> 2
  std::vector<PDrawOp> lines = Ops("Line");
  ASSERT_EQ(lines.size(), 1u);
  int32_t h, vTop, vAnchor;
  WindowToLocal_Graphics(w, 5, 5, h, vTop);
  WindowToLocal_Graphics(w, 5, 3, h, vAnchor);
  EXPECT_EQ(lines[0].from.v, vTop);
  EXPECT_EQ(lines[0].to.v, vAnchor);
  EXPECT_EQ(lines[0].from.h, h);
  std::vector<PDrawOp> texts = Ops("Text");
  ASSERT_EQ(texts.size(), 1u);
  EXPECT_EQ(texts[0].text, "2.00 A");
  // The label box must end left of the bar's column, and its vertical middle must lie within 3
  // pixels of the bar's middle.
  EXPECT_LT(texts[0].rect.right, h);
  EXPECT_NEAR((texts[0].rect.top + texts[0].rect.bottom) / 2.0, (vTop + vAnchor) / 2.0, 3.0);
}

// --- axis graphs --------------------------------------------------------------------------------

class AxisGraphTest : public GraphWindowTest {
 protected:
  // The frame covers the top window's 600 by 400 pixels. The plot takes fractions 0.15..0.95
  // across and 0.15..0.9 up, with data 0..10 by 0..1.
  void SetUp() override {
    GraphWindowTest::SetUp();
    frame = CreateWindowInt_Graphics(top, 0, 0, 600, 400);
    SetScaling_Graphics(frame, 0, 0, 1, 1);
    ASSERT_TRUE(Create_Graph(g, frame, 0.15, 0.15, 0.95, 0.9, 0, 0, 10, 1, 0, 0, 22, 12, 22, 10));
  }
  // Pixel of a data point as the plot window puts it.
  void PlotPixel(double x, double y, int32_t& h, int32_t& v) { WindowToLocal_Graphics(g.plot, x, y, h, v); }
  GraphicsWindow* frame = nullptr;
  // Value-initialised, so a Create_Graph that fails leaves null window pointers, as
  // CreationFailsCleanly relies on.
  Graph g{};
};

TEST_F(AxisGraphTest, DefaultLayoutPutsFiveTicksWhereThePlotHasItsData) {
  EXPECT_EQ(g.mode, 1);
  EXPECT_EQ(g.xAxis.tickCount, 5);
  EXPECT_EQ(g.yAxis.labelFormat, 4);
  EXPECT_EQ(g.yAxis.digits, 6);
  EXPECT_FALSE(g.yAxis.labelSide);
  EXPECT_TRUE(g.xAxis.labelSide);
  EXPECT_DOUBLE_EQ(g.xAxis.ownerValue2, 0.0002);
  EXPECT_DOUBLE_EQ(g.yAxis.ownerValue2, 0.0001);
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  DrawGraph_Graph(g);
  // The snapshot stays in the temporary folder for a look by eye.
  EXPECT_TRUE(WritePNG_PDraw(Port_GraphBase(top), (::testing::TempDir() + "axis-graph.png").c_str()));

  int32_t h0, v0, h1, v1;
  PlotPixel(0, 0, h0, v0);
  PlotPixel(10, 1, h1, v1);
  // Ticks of the x axis: the columns inked just above the axis line, right
  // of the y axis (labels lie below the x axis and left of the y axis).
  std::set<int32_t> xTicks, yTicks;
  // Columns from x = 0 to 2 pixels past x = 10 are probed 2 pixels above the axis line, and rows 2
  // pixels right of the y axis; labels lie outside both probes.
  for (int32_t h = h0; h <= h1 + 2; ++h)
    if (Ink(h, v0 - 2)) xTicks.insert(h);
  for (int32_t v = v1 - 2; v <= v0; ++v)
    if (Ink(h0 + 2, v)) yTicks.insert(v);
  ASSERT_EQ(xTicks.size(), 5u);
  ASSERT_EQ(yTicks.size(), 5u);
  auto xi = xTicks.begin();
  // std::set sorts ascending, and the y ticks are read in reverse so that i = 0 is the bottom
  // tick, which has the largest v.
  auto yi = yTicks.rbegin();
  for (int32_t i = 0; i < 5; ++i, ++xi, ++yi) {
    int32_t h, v;
    // Ticks are expected within one pixel of every 2.5 along x and every 0.25 along y.
    PlotPixel(2.5 * i, 0.25 * i, h, v);
    EXPECT_NEAR(*xi, h, 1) << "x tick " << i;
    EXPECT_NEAR(*yi, v, 1) << "y tick " << i;
  }
  // Between the ticks nothing above the axis line.
  EXPECT_FALSE(Ink((h0 + h1) / 2 + 10, v0 - 2));

  // Labels: engineering notation in 6 characters, centred under the x ticks
  // and ending left of the y axis.
  std::vector<PDrawOp> texts = Ops("Text");
  std::vector<std::string> labels;
  for (const PDrawOp& op : texts) labels.push_back(op.text);
  // The x labels come first, padded with blanks to their field. The y labels follow without
  // leading blanks; 250.m is 0.25 in engineering notation.
  const std::vector<std::string> expected = {"  0.00 ", "  2.50 ", "  5.00 ", "  7.50 ", "  10.0 ",
                                             "0.00",    "250.m",   "500.m",   "750.m",   "1.00"};
  EXPECT_EQ(labels, expected);
  // Asserted only after the label comparison, so the indexing below is never out of range.
  ASSERT_EQ(texts.size(), 10u);
  xi = xTicks.begin();
  for (int32_t i = 0; i < 5; ++i, ++xi) {
    EXPECT_NEAR((texts[i].rect.left + texts[i].rect.right) / 2.0, *xi, 1.5);
    EXPECT_GT(texts[i].rect.top, v0);
  }
  for (int32_t i = 5; i < 10; ++i) EXPECT_LT(texts[i].rect.right, h0);
}

TEST_F(AxisGraphTest, ClosedFrameCarriesInwardTicksWithoutLabels) {
  // In this layout the x axis gets tick style 0 and the y axis style 1. The draw then yields ten
  // texts, five for each of the lower and left axes.
  InitTotal_Graph(g, 0, 5, 5, "", "", "", "");
  EXPECT_EQ(g.xAxis.tickStyle, 0);
  EXPECT_EQ(g.yAxis.tickStyle, 1);
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  DrawGraph_Graph(g);
  EXPECT_EQ(LoggedTexts_PDraw().size(), 10u);  // labels of the lower and left axes only
  int32_t h0, v0, h1, v1, hMid, vMid;
  PlotPixel(0, 0, h0, v0);
  PlotPixel(10, 1, h1, v1);
  PlotPixel(5, 0.5, hMid, vMid);
  // Upper edge: the tick at x = 5 points down into the plot, not up.
  EXPECT_TRUE(Ink(hMid, v1 + 2));
  EXPECT_FALSE(Ink(hMid, v1 - 2));
  // Right edge: the tick at y = 0.5 points left into the plot.
  EXPECT_TRUE(Ink(h1 - 2, vMid));
  EXPECT_FALSE(Ink(h1 + 2, vMid));
  // Lower edge: ticks point up only.
  EXPECT_TRUE(Ink(hMid, v0 - 2));
  EXPECT_FALSE(Ink(hMid, v0 + 2));
}

TEST_F(AxisGraphTest, TitlesAreCentredInTheLargerPartAndStackedWhenVertical) {
  InitTotal_Graph(g, 1, 5, 5, "Time", "Current", "", "");
  // With 3 as the lower bound, the x title's along position is (10 + 3 - width) / 2, so a text of
  // that width sits centred between 3 and 10.
  RescaleGraphWindow_Graph(g, 0, 0, 10, 1, 3, 0);
  const double width = TextWidth_Graphics(g.axes, "Time");
  EXPECT_NEAR(g.xAxis.title.along, (10 + 3 - width) / 2, 1e-12);  // centred in 3 .. 10
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  // A vertical axis in label format 5 draws no tick labels, so its title "Current" gives one text
  // per letter, seven in all.
  DrawAxis_Graph(g, true, 0, 1, 3, 5, 6, false, "Current");
  std::vector<PDrawOp> texts = Ops("Text");
  ASSERT_EQ(texts.size(), 7u);  // no labels in format 5, seven letters
  int32_t h, v;
  // The first letter is drawn at the title's stored position; each later letter lies lower and
  // within 6 pixels of the same column.
  WindowToLocal_Graphics(g.axes, g.yAxis.title.across, g.yAxis.title.along, h, v);
  EXPECT_EQ(texts[0].text, "C");
  EXPECT_EQ(texts[0].from.v, v);
  for (size_t i = 1; i < texts.size(); ++i) {
    EXPECT_GT(texts[i].from.v, texts[i - 1].from.v);
    EXPECT_NEAR(texts[i].from.h, h, 6);
  }
  EXPECT_EQ(texts[6].text, "t");
}

TEST_F(AxisGraphTest, GridLinesPerTickInterval) {
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  DrawGraph_Graph(g);
  // The line count of a draw without a grid, from which the grid's own lines are found by
  // subtraction.
  const size_t plain = Ops("Line").size();
  struct Case {
    double step;
    size_t lines;
  };
  // The step is counted in tick intervals. Over five ticks, step 1 gives one grid line per tick
  // (5), 0.5 adds the half-way lines (9) and 2 takes every other tick (3).
  for (const Case c : {Case{0.5, 9}, Case{2, 3}, Case{1, 5}}) {
    g.xAxis.grid = true;
    g.xAxis.gridStep = c.step;
    ClearLog_PDraw();
    DrawGraph_Graph(g);
    EXPECT_EQ(Ops("Line").size() - plain, c.lines) << c.step;
  }
  EXPECT_EQ(g.axes->lineType, 0);  // set back after the grid
  // A step of zero or below, or a single tick, gives no grid (and no
  // endless loop); the axis itself is still drawn.
  for (const double step : {0.0, -1.0}) {
    g.xAxis.gridStep = step;
    ClearLog_PDraw();
    DrawGraph_Graph(g);
    EXPECT_EQ(Ops("Line").size(), plain) << step;
  }
  g.xAxis.gridStep = 1;
  // With one tick and no grid, exactly the x axis's five tick lines drop from the count.
  g.xAxis.tickCount = 1;
  ClearLog_PDraw();
  DrawGraph_Graph(g);
  EXPECT_EQ(Ops("Line").size(), plain - 5);  // the x axis's ticks are gone
}

// Graphs of the sizes the analysis windows stack: no two labels drawn over
// each other, and the label of the top of the vertical axis drawn. Where the
// axes cross, the lowest label of the vertical axis (its baseline half a
// line below the axis) and the label of the first tick along the bottom
// (centred on the crossing, its baseline 1.55 lines below) are placed so
// that their lines touch while their characters stay apart: that pair is
// the layout's own.
TEST_F(AxisGraphTest, TheLabelsOfTheTwoAxesStayApart) {
  // Each case gives a frame size, the y data range and the y unit, against a fixed x range of
  // -3.3e-3 to 0.5.
  struct Case {
    int32_t width, height;
    double ymin, ymax;
    const char* yUnit;
  } cases[] = {{600, 400, 0, 1, "V"}, {470, 130, -8.67e-8, 9.44e-8, "A"}, {470, 130, -3.3e-3, 0.5, "V"},
               {300, 100, 0, 1e-9, "A"}, {470, 48, -1e-6, 1e-6, "A"}, {180, 130, 0, 1, "V"}};
  for (const Case& c : cases) {
    GraphicsWindow* f = CreateWindowInt_Graphics(top, 0, 0, c.width, c.height);
    ASSERT_NE(f, nullptr);
    SetScaling_Graphics(f, 0, 0, 1, 1);
    Graph h{};
    ASSERT_TRUE(Create_Graph(h, f, 0.15, 0.15, 0.95, 0.9, -3.3e-3, c.ymin, 0.5, c.ymax, 0, 0, 22, 12, 22, 10));
    InitTotal_Graph(h, 1, 5, 5, "", "", "V", StrIn::C(c.yUnit));
    SetLogging_PDraw(true);
    ClearLog_PDraw();
    DrawGraph_Graph(h);
    struct Label {
      int32_t left, right, top, bottom;
      std::string text;
    };
    std::vector<Label> labels;
    for (const PDrawOp& op : Log_PDraw()) {
      const size_t first = op.text.find_first_not_of(' ');
      if (op.kind != "Text" || first == std::string::npos) continue;
      // Each character is taken to be equally wide. The box is narrowed to the span from the first
      // to the last non-blank, and blank-only texts are skipped.
      const double per = double(op.to.h - op.from.h) / double(op.text.size());
      labels.push_back(Label{op.from.h + int32_t(per * first),
                             op.from.h + int32_t(per * (op.text.find_last_not_of(' ') + 1)), op.rect.top,
                             op.rect.bottom, op.text});
    }
    SetLogging_PDraw(false);
    const GraphicsWindow& plot = *h.plot;
    // Among labels ending at or left of the plot's left edge and starting above its bottom, this
    // keeps the one reaching furthest down.
    int32_t lowest = -1;  // the lowest label left of the plot
    for (size_t i = 0; i < labels.size(); ++i)
      if (labels[i].right <= plot.left + 1 && labels[i].top < plot.bottom &&
          (lowest < 0 || labels[i].bottom > labels[size_t(lowest)].bottom))
        lowest = int32_t(i);
    // A pair is exempt when one member is that lowest label and the other lies below the plot and
    // starts left of it: the crossing pair described above.
    auto corner = [&](size_t a, size_t b) {
      const Label& other = labels[size_t(lowest) == a ? b : a];
      return (size_t(lowest) == a || size_t(lowest) == b) && other.top >= plot.bottom && other.left < plot.left;
    };
    std::string all;
    for (const Label& l : labels) all += "[" + l.text + "]";
    for (size_t a = 0; a < labels.size(); ++a)
      for (size_t b = a + 1; b < labels.size(); ++b) {
        const Label &p = labels[a], &q = labels[b];
        // Boxes collide only when they share more than 1 pixel across and more than 2 pixels down.
        const bool across = std::min(p.right, q.right) - std::max(p.left, q.left) > 1;
        const bool over = std::min(p.bottom, q.bottom) - std::max(p.top, q.top) > 2;
        EXPECT_FALSE(across && over && !corner(a, b))
            << c.width << "x" << c.height << ": \"" << p.text << "\" and \"" << q.text << "\" of " << all;
      }
    char topLabel[81] = "";
    // The top label is found by formatting ymax the same way, with 6 digits, and matching its
    // first four non-blank characters at the start of a logged label.
    Engineering_Decode(c.ymax, topLabel, 6);
    std::string wanted(topLabel);
    wanted = wanted.substr(wanted.find_first_not_of(' '), 4);
    EXPECT_NE(all.find("[" + wanted), std::string::npos) << c.width << "x" << c.height << " " << all;
    // The graph and its frame are removed within each case, so the next case starts from the top
    // window alone.
    Delete_Graph(h);
    RemoveWindow_Graphics(f);
  }
}

TEST_F(AxisGraphTest, EngineeringLabelsApplyTheUnitRule) {
  // A copy of the x axis, so changing it leaves the fixture's graph untouched.
  GraphAxis a = g.xAxis;
  a.start = 0.002;
  a.end = 0.004;
  a.tickCount = 2;
  SetLogging_PDraw(true);
  struct Case {
    const char* unit;
    std::vector<std::string> labels;
  };
  // These horizontal labels keep leading blanks and end with a blank, on top of the unit rule seen
  // with scale bars.
  const Case cases[] = {{" V", {"  2.00 mV ", "  4.00 mV "}}, {"V", {"  2.00mV ", "  4.00mV "}}};
  for (const Case& c : cases) {
    Assign_Strings(a.unit, StrIn::C(c.unit));
    ClearLog_PDraw();
    DrawTicLabels_Graph(g.axes, a);
    EXPECT_EQ(LoggedTexts_PDraw(), c.labels);
  }
  // Fixed notation gets the unit unchanged; a vertical axis loses the
  // leading blanks.
  a.labelFormat = 2;
  a.digits = 1;
  a.vertical = true;
  a.start = 2;
  a.end = 4;
  Assign_Strings(a.unit, " V");
  ClearLog_PDraw();
  DrawTicLabels_Graph(g.axes, a);
  EXPECT_EQ(LoggedTexts_PDraw(), (std::vector<std::string>{"2.0 V", "4.0 V"}));
}

TEST_F(AxisGraphTest, TinyEngineeringValuesShowAsZero) {
  GraphAxis a = g.xAxis;
  a.start = 1e-17;  // ticks 1e-17, 1, 2: the first is tiny against the span
  a.end = 2;
  a.tickCount = 3;
  // An empty unit, so the label is the value alone.
  a.unit[0] = 0;
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  DrawTicLabels_Graph(g.axes, a);
  // The expected label is zero as Engineering_Decode prints it, with its trailing blanks dropped
  // and one blank added.
  char zero[20] = " ";
  Engineering_Decode(0, zero, 6);
  std::string expected(zero);
  while (!expected.empty() && expected.back() == ' ') expected.pop_back();
  ASSERT_EQ(LoggedTexts_PDraw().size(), 3u);
  EXPECT_EQ(LoggedTexts_PDraw()[0], expected + " ");
}

TEST_F(AxisGraphTest, OtherLabelFormats) {
  GraphAxis a = g.yAxis;  // vertical: no leading blanks
  a.start = -1.6;
  a.end = 2.6;
  a.tickCount = 2;
  a.unit[0] = 0;
  SetLogging_PDraw(true);
  struct Case {
    uint8_t format;
    int16_t digits;
    uint8_t transform;
    std::vector<std::string> labels;
  };
  // Format 0 truncates toward zero (-1.6 to -1), format 1 rounds (-1.6 to -2), and format 2 prints
  // the given number of decimals. Transform 3 squares the value before rounding.
  const Case cases[] = {
      {0, 0, 0, {"-1", "2"}},
      {1, 0, 0, {"-2", "3"}},
      {2, 2, 0, {"-1.60", "2.60"}},
      {1, 0, 3, {"3", "7"}},  // squares 2.56, 6.76
  };
  for (const Case& c : cases) {
    a.labelFormat = c.format;
    a.digits = c.digits;
    a.transform = c.transform;
    ClearLog_PDraw();
    DrawTicLabels_Graph(g.axes, a);
    EXPECT_EQ(LoggedTexts_PDraw(), c.labels) << int(c.format);
  }
  // In format 6 the value is seconds: 3661 = 1 h 1 min 1 s gives 01:01:01, and 7200 gives
  // 02:00:00.
  a.labelFormat = 6;  // time of day
  a.digits = 0;
  a.transform = 0;
  a.start = 3661;
  a.end = 7200;
  ClearLog_PDraw();
  DrawTicLabels_Graph(g.axes, a);
  EXPECT_EQ(LoggedTexts_PDraw(), (std::vector<std::string>{"01:01:01", "02:00:00"}));
}

TEST_F(AxisGraphTest, LabelFormatFiveDrawsAxisAndTicksOnly) {
  g.xAxis.labelFormat = 5;
  g.yAxis.labelFormat = 5;
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  DrawGraph_Graph(g);
  EXPECT_TRUE(LoggedTexts_PDraw().empty());
  // Two axis lines plus five ticks on each axis make 12, and format 5 gives no texts at all.
  EXPECT_EQ(Ops("Line").size(), 12u);  // two axis lines and ten ticks
}

TEST_F(AxisGraphTest, CreationFailsCleanly) {
  Graph h{};
  // A null frame makes creation fail.
  EXPECT_FALSE(Create_Graph(h, nullptr, 0.1, 0.1, 0.9, 0.9, 0, 0, 1, 1, 0, 0, 22, 12, 22, 10));
  GraphicsWindow* other = CreateWindowInt_Graphics(top, 0, 0, 100, 100);
  SetScaling_Graphics(other, 0, 0, 1, 1);
  // A plot rectangle beyond the frame: no window is left behind.
  EXPECT_FALSE(Create_Graph(h, other, 0.1, 0.1, 1.5, 0.9, 0, 0, 1, 1, 0, 0, 22, 12, 22, 10));
  EXPECT_EQ(other->firstChild, nullptr);
  EXPECT_EQ(h.plot, nullptr);
  EXPECT_EQ(h.axes, nullptr);
  // A graph that failed to create must be drawable without effect, since it has no windows.
  DrawGraph_Graph(h);  // nothing to draw into
  // Deleting the fixture's graph nulls its plot pointer and takes its windows out of the frame.
  Delete_Graph(g);
  EXPECT_EQ(g.plot, nullptr);
  EXPECT_EQ(frame->firstChild, nullptr);
}

}  // namespace
