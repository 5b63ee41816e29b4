// The HP-GL interpreter of the template scan: the positions each text
// gives step by step, its errors, and the reading of whole files into the
// table of template positions with the limits of the file scan.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "secm/instrument/SECMGlobal.h"
#include "secm/scan/SECMHPGL.h"
#include "secm_instrument/SECMFixture.h"

namespace {

struct Produced {
  double x, y;
  bool pen;
  uint8_t status;
};

struct Walk {
  std::vector<Produced> steps;
  uint8_t status = Start_SECMHPGL;
  std::string log;
  double x = 0.0, y = 0.0;  // where the last call left the pen
};

// Steps over text until the interpreter gives no position (at most 20,000
// steps).
Walk Steps(const char* text, double minIncrement = 0.0) {
  State_SECMHPGL.xScale = State_SECMHPGL.yScale = 1.0;
  State_SECMHPGL.xOffset = State_SECMHPGL.yOffset = 0.0;
  State_SECMHPGL.minIncrement = minIncrement;
  Walk r;
  int32_t position = 0;
  for (int32_t i = 0; i < 20000; ++i) {
    bool pen = false;
    if (!Scan_SECMHPGL(text, position, r.x, r.y, pen, r.status, r.log)) break;
    r.steps.push_back({r.x, r.y, pen, r.status});
  }
  return r;
}

// The positions drawn with the pen down.
std::vector<std::pair<double, double>> Down(const Walk& r) {
  std::vector<std::pair<double, double>> v;
  for (const Produced& p : r.steps)
    if (p.pen && p.status == Drawing_SECMHPGL) v.emplace_back(p.x, p.y);
  return v;
}

}  // namespace

class HPGLTest : public SECMFixture {
 protected:
  void SetUp() override {
    SECMFixture::SetUp();
    InitModule_SECMHPGL();
    savedScale = SECMSettings_SECMGlobal.HPGLScale;
    savedIncrement = SECMSettings_SECMGlobal.MinIncrement;
    // One plotter unit is -1 µm after scaling.
    SECMSettings_SECMGlobal.HPGLScale = 1.0 / 0.0254;
    SECMSettings_SECMGlobal.MinIncrement = 0.0;
  }
  void TearDown() override {
    SECMSettings_SECMGlobal.HPGLScale = savedScale;
    SECMSettings_SECMGlobal.MinIncrement = savedIncrement;
    InitModule_SECMHPGL();
    SECMFixture::TearDown();
  }
  int32_t ScanText(const std::string& text) {
    temp_folder::Put(P("path.plt"), text);
    State_SECMHPGL.minIncrement = SECMSettings_SECMGlobal.MinIncrement / 0.0254;
    State_SECMHPGL.xScale = State_SECMHPGL.yScale = -1e-6;
    return ScanPath_SECMHPGL(P("path.plt"));
  }
  double savedScale = 0.0, savedIncrement = 0.0;
};

TEST_F(HPGLTest, CoordinatePairsContinueTheirInstructionAndOnlyWithADigit) {
  Walk r = Steps("PD;PA10,20,30,40;");
  ASSERT_EQ(Down(r).size(), 2u);
  EXPECT_EQ(Down(r)[0], std::make_pair(10.0, 20.0));
  EXPECT_EQ(Down(r)[1], std::make_pair(30.0, 40.0));
  EXPECT_EQ(r.status, End_SECMHPGL);

  r = Steps("PD;PA10,20,-30,40;");
  EXPECT_EQ(Down(r).size(), 1u);
  EXPECT_EQ(r.status, Error_SECMHPGL);
  EXPECT_EQ(r.log, "syntax error in instruction");

  // A relative pair goes from the last target; a text without ';' ends
  // cleanly; unknown instructions are skipped to the next ';'.
  r = Steps("PA5,5;LT1,2;PD;PR 1 , 2 ;PR3,4");
  ASSERT_EQ(Down(r).size(), 2u);
  EXPECT_EQ(Down(r)[0], std::make_pair(6.0, 7.0));
  EXPECT_EQ(Down(r)[1], std::make_pair(9.0, 11.0));
  EXPECT_EQ(r.status, End_SECMHPGL);
}

TEST_F(HPGLTest, ErrorsStopTheScanWithTheirText) {
  const struct {
    const char* text;
    const char* error;
  } cases[] = {
      {"PA1e400;", "syntax error in argument"},
      {"AA0,0,90,0;", "syntax error in argument"},
      {"CI5,-1;", "syntax error in argument"},
      {"EW5,0,90,-2;", "syntax error in argument"},
      {"PA1,x;", "syntax error in argument"},
      {"IN 5;", "too many arguments"},
      {"CI1,2,3;", "too many arguments"},
      {"SC1,2;", "wrong number of arguments"},
      {"PA5;", "wrong number of arguments"},
      {"EA5;", "wrong number of arguments"},
      {"pa1,1;", "syntax error in instruction"},
      {"12,3;", "syntax error in instruction"},
  };
  for (const auto& c : cases) {
    const Walk r = Steps(c.text);
    EXPECT_EQ(r.status, Error_SECMHPGL) << c.text;
    EXPECT_EQ(r.log, c.error) << c.text;
  }
}

TEST_F(HPGLTest, ACircleIsAPenUpMoveSeventyTwoChordsAndAPenUpReturn) {
  const Walk r = Steps("PA10,10;CI5;");
  // The pen-up move to (10, 10), the centre, the move to centre + (5, 0).
  ASSERT_GE(r.steps.size(), 3u);
  EXPECT_FALSE(r.steps[1].pen);
  EXPECT_EQ(r.steps[1].x, 10.0);
  EXPECT_FALSE(r.steps[2].pen);
  EXPECT_EQ(r.steps[2].x, 15.0);
  EXPECT_EQ(r.steps[2].y, 10.0);
  const auto down = Down(r);
  ASSERT_EQ(down.size(), 72u);
  for (size_t k = 0; k < down.size(); ++k) {
    const double a = double(k + 1) * 5.0 * 3.14159265358979323846 / 180.0;
    EXPECT_NEAR(down[k].first, 10.0 + 5.0 * std::cos(a), 1e-9) << k;
    EXPECT_NEAR(down[k].second, 10.0 + 5.0 * std::sin(a), 1e-9) << k;
  }
  // Back at the centre with the pen up.
  EXPECT_EQ(r.x, 10.0);
  EXPECT_EQ(r.y, 10.0);
  EXPECT_EQ(r.status, End_SECMHPGL);
}

TEST_F(HPGLTest, RectanglesWedgesAndArcsFollowTheirOutline) {
  // A rectangle is drawn with the pen down and ends at its first corner.
  Walk r = Steps("PA1,1;EA4,3;");
  std::vector<std::pair<double, double>> rect = {{4, 1}, {4, 3}, {1, 3}, {1, 1}};
  EXPECT_EQ(Down(r), rect);
  r = Steps("PA1,1;ER3,2;");
  EXPECT_EQ(Down(r), rect);

  // A wedge: the radius to its start angle, its arc from there, the centre.
  r = Steps("EW10,90,90,45;");
  auto w = Down(r);
  ASSERT_EQ(w.size(), 4u);
  EXPECT_NEAR(w[0].first, 0.0, 1e-9);
  EXPECT_NEAR(w[0].second, 10.0, 1e-9);
  EXPECT_NEAR(w[1].first, -10.0 / std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(w[1].second, 10.0 / std::sqrt(2.0), 1e-9);
  EXPECT_NEAR(w[2].first, -10.0, 1e-9);
  EXPECT_NEAR(w[2].second, 0.0, 1e-9);
  EXPECT_NEAR(w[3].first, 0.0, 1e-9);
  EXPECT_NEAR(w[3].second, 0.0, 1e-9);

  // An arc of -90 degrees in 30-degree chords around (0, 0) from (0, 4):
  // arc points from +X, clockwise.
  r = Steps("PA0,4;PD;AA0,0,-90,30;");
  auto a = Down(r);
  ASSERT_EQ(a.size(), 3u);
  EXPECT_NEAR(a[2].first, 0.0, 1e-9);
  EXPECT_NEAR(a[2].second, -4.0, 1e-9);
}

TEST_F(HPGLTest, TheMinimalIncrementDividesEverySegment) {
  std::vector<std::pair<double, double>> steps = {{3, 0}, {6, 0}, {9, 0}};
  EXPECT_EQ(Down(Steps("PD;PA10,0;", 3.0)), steps);
  // A negative increment counts as 0: one step per segment.
  steps = {{10, 0}};
  EXPECT_EQ(Down(Steps("PD;PA10,0;", -3.0)), steps);
  // A circle of radius 0 ends too.
  EXPECT_EQ(Steps("CI0,0.0001;").status, End_SECMHPGL);
}

TEST_F(HPGLTest, AFileBecomesTemplatePositionsRelativeToTheFirst) {
  ASSERT_EQ(ScanText("IN;SC;PA10,20;PD30,40;\r\nPA30,\n50;PU0,0;PD1,1;"), 3);
  const HPGLPoint_SECMGlobal* p = HPGLPosition_SECMGlobal;
  // Scaled positions are -1 µm per unit; stored y has the opposite sign.
  EXPECT_EQ(p[0].x, 0.0);
  EXPECT_EQ(p[0].y, 0.0);
  EXPECT_TRUE(p[0].pen);
  EXPECT_NEAR(p[1].x, 0.0, 1e-15);
  EXPECT_NEAR(p[1].y, 10e-6, 1e-15);
  EXPECT_FALSE(p[1].pen);
  EXPECT_NEAR(p[2].x, 29e-6, 1e-15);
  EXPECT_NEAR(p[2].y, -39e-6, 1e-15);
  EXPECT_TRUE(p[2].pen);  // a new stroke after the pen was up
  EXPECT_TRUE(TakeAlertTexts().empty());

  // The offsets move the scaled positions but not the stored table.
  SetOffset_SECMHPGL(100.0, -50.0);
  ASSERT_EQ(ScanText("PD;PA30,40;PA30,50;"), 2);
  EXPECT_NEAR(HPGLPosition_SECMGlobal[1].y, 10e-6, 1e-15);
}

TEST_F(HPGLTest, FilesOfAnyLengthAndTheirLimits) {
  EXPECT_EQ(ScanText(""), 0);
  EXPECT_TRUE(TakeAlertTexts().empty());

  // Lines of 200 characters are read whole through the small buffer.
  std::string text = "PD;";
  int32_t expected = 0;
  for (int32_t line = 0; line < 40; ++line) {
    std::string l;
    while (l.size() < 190) l += "PA" + std::to_string(++expected) + ",0;";
    text += l + std::string(200 - l.size(), ' ') + "\n";
  }
  ASSERT_EQ(ScanText(text), expected);
  EXPECT_NEAR(HPGLPosition_SECMGlobal[expected - 1].x, -(expected - 1) * 1e-6, 1e-12);

  // 20,000 points are more than the table holds.
  text = "PD;";
  for (int32_t i = 1; i <= 20000; ++i) text += "PA" + std::to_string(i) + ",0;\n";
  EXPECT_EQ(ScanText(text), -1);
  std::vector<std::string> alerts = TakeAlertTexts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], "Parsing HPGL file failed: Too many scanning steps.");

  // A long pen-up walk produces positions without storing them.
  text = "";
  for (int32_t i = 1; i <= 12000; ++i) text += "PA" + std::to_string(i) + ",0;";
  EXPECT_EQ(ScanText(text), -1);
  alerts = TakeAlertTexts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], "Parsing HPGL file failed: Too many parsing loops.");

  EXPECT_EQ(ScanText("PD;PA1,1;CI5,-1;"), -1);
  alerts = TakeAlertTexts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0], "Parsing HPGL file failed: syntax error in argument");

  EXPECT_EQ(ScanPath_SECMHPGL(P("missing.plt")), 0);
  alerts = TakeAlertTexts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].rfind("Error opening file", 0), 0u) << alerts[0];
}
