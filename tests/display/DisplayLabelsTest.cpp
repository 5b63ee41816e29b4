// Grid lines and values, step labels, label texts with their units, the
// zero line and event markers.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "datafile/MarkerProcs.h"
#include "tests/display/DisplayFixture.h"

namespace {

class DisplayLabelsTest : public DisplayFixture {};

TEST_F(DisplayLabelsTest, GridStepsAndLines) {
  struct Case {
    double low, high;
    double step, first;
    int32_t count;
  } cases[] = {
      {0, 1, 0.1, 0.1, 10},
      {0, 3.7, 0.5, 0.5, 7},     // lines 0 .. 3.5
      {0, 1.4, 0.2, 0.2, 7},     // 14 steps of 0.1 are too many: doubled
      {-1, 1, 0.2, -0.8, 10},
      {2, 2.3, 0.04, 2.04, 7},      // 15 steps of 0.02: doubled
  };
  for (const Case& c : cases) {
    double first, span, step;
    int32_t count;
    DrawGridLines_58(nullptr, 0, first, span, step, count, 10, true, c.low, 0, c.high, 1);
    EXPECT_NEAR(step, c.step, 1e-12) << c.high;
    EXPECT_NEAR(first, c.first, 1e-9) << c.high;
    EXPECT_EQ(count, c.count) << c.high;
    EXPECT_DOUBLE_EQ(span, c.high - c.low);
  }
  // An empty or broken axis draws no lines.
  for (double high : {0.0, double(NAN), double(INFINITY)}) {
    double first, span, step;
    int32_t count = -1;
    DrawGridLines_58(nullptr, 0, first, span, step, count, 10, false, 0, 0, 1, high);
    EXPECT_EQ(count, 0) << high;
  }
}

TEST_F(DisplayLabelsTest, LabelTextsPutThePrefixBeforeTheUnit) {
  struct Case {
    double value;
    const char* unit;
    const char* ending;
  } cases[] = {{0.002, "V", "2.00 mV"}, {2, "V", "2.00 V"}, {-1.5e-9, "A", "-1.50 nA"}};
  for (const Case& c : cases) {
    char text[32] = " ";
    AppendLabel_55(c.value, false, text);
    AppendUnit_56(text, StrIn::C(c.unit));
    std::string s(text);
    ASSERT_GE(s.size(), std::strlen(c.ending));
    EXPECT_EQ(s.substr(s.size() - std::strlen(c.ending)), c.ending) << s;
  }
  // A full text is never written beyond its end.
  char full[4] = "abc";
  AppendUnit_56(full, "V");
  EXPECT_EQ(std::string(full), "abc");
}

TEST_F(DisplayLabelsTest, GridValuesStepLabelsAndZeroLine) {
  Settings_Setup.GridMode = 2;
  Settings_Setup.ZeroLine = true;
  TraceRecord* a = InMemory(sweep, std::vector<float>(100, 0.5f), 1);
  TraceRecord* b = InMemory(sweep, std::vector<float>(100, -0.5f), 2);
  series->PageWidth = 0.01;  // 100 samples of 0.1 ms
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  ASSERT_TRUE(Sweep_Display(group, series, sweep, false, false, true));
  // Y values of -1..1 every 0.2 in 6 characters, the one at zero as
  // "   0.0 "; X values of 0..10 ms on every second line (10 lines, at most
  // 7 values).
  EXPECT_TRUE(Logged(" -800. mV")) << ::testing::PrintToString(LoggedTexts_PDraw());
  EXPECT_TRUE(Logged("  400. mV"));
  EXPECT_TRUE(Logged("   0.0 V"));
  EXPECT_TRUE(Logged("  1.00 ms"));
  EXPECT_TRUE(Logged("  9.00 ms"));
  EXPECT_FALSE(Logged("  2.00 ms"));
  // The zero line: solid, in the grid colour, on the row of Y = 0 (the
  // dotted grid line there would leave gaps).
  for (int32_t h = 405; h < 425; ++h) EXPECT_EQ(Pixel(h, Row(0)), 0x808080u) << h;
  // Mode 1: the step of each axis once, " Y: " then " X: ".
  Settings_Setup.GridMode = 1;
  ClearLog_PDraw();
  Erase_Display(true, true);
  ASSERT_TRUE(Sweep_Display(group, series, sweep, false, false, true));
  std::vector<std::string> texts = LoggedTexts_PDraw();
  // Slot 2 has the same range: its own label shows the same step.
  EXPECT_EQ(std::count(texts.begin(), texts.end(), std::string(" Y:  200. mV  ")), 2);
  EXPECT_EQ(std::count(texts.begin(), texts.end(), std::string(" X:  1.00 ms  ")), 1);
  // The second slot on the same grid adds only its own " Y: " label.
  Settings_Setup.FixedYmin[2] = -2;
  Settings_Setup.FixedYmax[2] = 2;
  ClearLog_PDraw();
  ASSERT_TRUE(Trace_Display(group, series, sweep, b, false));
  texts = LoggedTexts_PDraw();
  EXPECT_EQ(texts, (std::vector<std::string>{" Y:  400. mV  "}));
  (void)a;
  Forget(sweep);
}

// Grid values in low windows, as the stimulus cartoon has them: the X
// values run along the bottom, and no Y value is written into their line;
// the Y values above it are written.
TEST_F(DisplayLabelsTest, GridValuesOfTheTwoAxesStayApart) {
  struct Case {
    int32_t height;
    double y1, y2;  // the levels shown, with a margin of 3 % as the cartoon's
  } cases[] = {{60, -0.003, 0.103}, {80, -0.003, 0.103}, {100, -0.0633, 0.0033}, {120, -0.103, 0.103},
               {400, -1.06, 1.06}};
  for (const Case& c : cases) {
    GraphicsWindow* w = CreateWindowInt_Graphics(top, 0, 0, 300, c.height);
    ASSERT_NE(w, nullptr);
    SetScaling_Graphics(w, -0.0003, c.y1, 0.0103, c.y2);
    SetLogging_PDraw(true);
    ClearLog_PDraw();
    DrawLabels_Display(nullptr, w, "s", "V", 1, true, 2, Black_Graphics, Black_Graphics, Black_Graphics, false,
                       false);
    std::vector<PDrawOp> xs, ys;
    for (const PDrawOp& op : Log_PDraw()) {
      if (op.kind != "Text") continue;
      (op.text.find('s') != std::string::npos ? xs : ys).push_back(op);
    }
    SetLogging_PDraw(false);
    EXPECT_FALSE(xs.empty()) << c.height;
    EXPECT_GE(ys.size(), 2u) << c.height;
    for (const PDrawOp& y : ys)
      for (const PDrawOp& x : xs) {
        const bool across = std::min(y.rect.right, x.rect.right) > std::max(y.rect.left, x.rect.left);
        const bool over = std::min(y.rect.bottom, x.rect.bottom) - std::max(y.rect.top, x.rect.top) > 1;
        EXPECT_FALSE(across && over) << c.height << ": \"" << y.text << "\" over \"" << x.text << "\"";
      }
    RemoveWindow_Graphics(w);
  }
}

// Printing draws each trace on the screen and then on the page, labels
// forced there; the page is three times as wide as the picture. The
// screen's step captions stay where they are without a print between: the
// second trace's " Y: " caption is not put where the page would put it,
// over the first ones.
TEST_F(DisplayLabelsTest, StepCaptionsOnTheScreenStayPutAcrossAPrint) {
  Settings_Setup.GridMode = 1;
  TraceRecord* a = InMemory(sweep, std::vector<float>(100, 0.5f), 1);
  TraceRecord* b = InMemory(sweep, std::vector<float>(100, -0.5f), 2);
  GraphicsWindow* page = CreateWindowInt_Graphics(top, 0, 0, 3 * kWidth, kHeight);
  ASSERT_NE(page, nullptr);
  // The captions written on the screen's buffer: text and left edge.
  auto screenCaptions = [&](bool print) {
    Erase_Display(true, true);
    SetLogging_PDraw(true);
    ClearLog_PDraw();
    for (TraceRecord* t : {a, b}) {
      EXPECT_TRUE(Trace_Display(group, series, sweep, t, false));
      if (!print) continue;
      State_StimBase.Printing = true;
      EXPECT_TRUE(DoTrace_Display(page, group, series, sweep, t, true, false, false));
      State_StimBase.Printing = false;
    }
    std::vector<std::pair<std::string, int32_t>> out;
    for (const PDrawOp& op : Log_PDraw())
      if (op.kind == "Text" && op.port == GetPortName_PDraw(Port_GraphBase(offScreen)) && op.text.find(':') == 2)
        out.emplace_back(op.text, op.rect.left);
    SetLogging_PDraw(false);
    return out;
  };
  const auto before = screenCaptions(false);
  ASSERT_EQ(before.size(), 3u) << ::testing::PrintToString(before);
  EXPECT_EQ(screenCaptions(true), before);
  RemoveWindow_Graphics(page);
  Forget(sweep);
}

TEST_F(DisplayLabelsTest, EventMarkersStackFromTheTop) {
  sweep->SweepTime = 100;
  char error[80] = {};
  int32_t index = 0;
  ASSERT_TRUE(AddMarker_MarkerProcs(0, 3, 100.002, "first", index, error));
  ASSERT_TRUE(AddMarker_MarkerProcs(0, 0, 100.0095, "second", index, error));
  ASSERT_TRUE(AddMarker_MarkerProcs(0, 0, 100.5, "later", index, error));
  InMemory(sweep, std::vector<float>(100, 0.0f), 1);
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  ASSERT_TRUE(Sweep_Display(group, series, sweep, false, false, true));
  std::vector<PDrawOp> texts;
  for (const PDrawOp& op : Log_PDraw())
    if (op.kind == "Text") texts.push_back(op);
  ASSERT_EQ(texts.size(), 2u);
  EXPECT_EQ(texts[0].text, "[1] 3: first");
  EXPECT_EQ(texts[1].text, "[2] second");
  EXPECT_LT(texts[0].from.v, texts[1].from.v);  // one row lower
  // The one near the right edge is written to the left of its line.
  EXPECT_LT(texts[1].rect.right, Column(0.0095) + 1);
  EXPECT_GT(texts[0].rect.left, Column(0.002) - 1);
  Forget(sweep);
}

}  // namespace
