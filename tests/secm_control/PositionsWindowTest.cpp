// The Positions window: the probe drawn as a marker or a trail at its plot
// position (X mirrored), the trail's length, the shown range cut to the
// stage travel, the template's points and the window's items.
#include <cmath>

#include "core/Hooks.h"
#include "platform/PDraw.h"
#include "secm/control/SECMPosition.h"
#include "secm_control/SECMControlFixture.h"
#include "window/Graphics.h"

class PositionsWindowTest : public SECMControlFixture {
 protected:
  static DialogRecord& P() { return PositionsDescr_SECMPosition; }
  static GraphicsWindow* W() { return P().items[PosWindow_SECMPosition]->part.window.graphics; }

  void Build() {
    SECMSettings_SECMGlobal.SECMPositionShow = true;
    Install();
    ASSERT_TRUE(P().visible);
    ASSERT_NE(W(), nullptr);
    // The origin in the middle of the stage: the range is not cut.
    xxpos_offset_SECMGlobal = 0.5 * HW_SECMGlobal.AxisRange[0];
    yypos_offset_SECMGlobal = 0.5 * HW_SECMGlobal.AxisRange[1];
  }
  // The probe at x, y micrometres (motors), drawn as the periodic task does.
  static void Probe(double x, double y) {
    motor_xxpos_SECMGlobal = x;
    motor_yypos_SECMGlobal = y;
    DrawPosition_SECMPosition();
  }
  // Pixels of colour (0xRRGGBB) around the plot point (x, y).
  static int32_t Ink(double x, double y, uint32_t colour) {
    int32_t h = 0, v = 0;
    WindowToLocal_Graphics(W(), x, y, h, v);
    std::vector<uint32_t> px;
    ReadPixels_PDraw(W()->descriptor->port, MakeRect_PTypes(h - 3, v - 3, h + 4, v + 4), px);
    int32_t n = 0;
    for (uint32_t p : px) n += (p & 0xFFFFFF) == colour;
    return n;
  }
  static constexpr uint32_t kBlue = 0x0000FF, kGreen = 0x00FF00;
};

TEST_F(PositionsWindowTest, TheProbeIsDrawnMirroredAndOnlyWhenItMoves) {
  Build();
  // The window's first redraw drew the probe where it stood: the origin.
  ASSERT_EQ(TrailCount_SECMPosition(), 1);
  // The range cut to the travel set after it: the picture starts anew.
  Probe(100.0, 50.0);
  EXPECT_TRUE(LastCleared_SECMPosition);
  EXPECT_EQ(LastStroke_SECMPosition, 1);
  ASSERT_EQ(TrailCount_SECMPosition(), 2);
  double x = 0, y = 0;
  TrailPoint_SECMPosition(1, x, y);
  EXPECT_DOUBLE_EQ(x, -100e-6);
  EXPECT_DOUBLE_EQ(y, 50e-6);
  // Drawn left of the origin, nothing at the unmirrored place.
  EXPECT_GT(Ink(-100e-6, 50e-6, kBlue), 0);
  EXPECT_EQ(Ink(100e-6, 50e-6, kBlue), 0);
  // The same position again: nothing drawn, the trail keeps its points.
  Probe(100.0, 50.0);
  EXPECT_EQ(LastStroke_SECMPosition, 0);
  EXPECT_EQ(TrailCount_SECMPosition(), 2);
  // With overlay a new position adds a line; a redraw draws the whole trail.
  Probe(120.0, 50.0);
  EXPECT_FALSE(LastCleared_SECMPosition);
  EXPECT_EQ(LastStroke_SECMPosition, 2);
  EXPECT_GT(Ink(-110e-6, 50e-6, kBlue), 0);
  Execute_ModDialog(&P(), Overlay_SECMPosition);
  EXPECT_TRUE(LastCleared_SECMPosition);
  EXPECT_EQ(LastStroke_SECMPosition, 3);
  EXPECT_GT(Ink(-110e-6, 50e-6, kBlue), 0);
  // Without overlay every position clears the picture and shows one marker.
  SECMSettings_SECMGlobal.SECMPosOverlay = false;
  Probe(140.0, 50.0);
  EXPECT_TRUE(LastCleared_SECMPosition);
  EXPECT_EQ(LastStroke_SECMPosition, 1);
  EXPECT_EQ(Ink(-110e-6, 50e-6, kBlue), 0);
  // Wipe empties the trail.
  Execute_ModDialog(&P(), Wipe_SECMPosition);
  EXPECT_EQ(TrailCount_SECMPosition(), 1);
}

TEST_F(PositionsWindowTest, TheTrailKeepsItsNewest999Points) {
  Build();
  for (int32_t i = 0; i < 1000; ++i) Probe(0.1 * i, 0.0);
  ASSERT_EQ(TrailCount_SECMPosition(), kTrailPoints_SECMPosition);
  double x = 0, y = 0;
  TrailPoint_SECMPosition(0, x, y);
  EXPECT_DOUBLE_EQ(x, -0.1e-6);  // the first point dropped out
  TrailPoint_SECMPosition(kTrailPoints_SECMPosition - 1, x, y);
  EXPECT_DOUBLE_EQ(x, -99.9e-6);
  // Repeating a position 10,000 times changes nothing.
  for (int32_t i = 0; i < 10000; ++i) Probe(99.9, 0.0);
  EXPECT_EQ(TrailCount_SECMPosition(), kTrailPoints_SECMPosition);
}

TEST_F(PositionsWindowTest, TheRangeIsCutToTheStageTravel) {
  Build();
  const double travel = 1e-6 * HW_SECMGlobal.AxisRange[0];
  struct Case {
    double range;
    double xmin, xmax, lowered;
  };
  const Case cases[] = {{0.0005, -0.0005, 0.0005, 0.0005},
                        {100.0, 0.0, travel, travel},
                        {1e-12, -1e-12, 1e-12, 1e-12}};
  for (const Case& c : cases) {
    SCOPED_TRACE(c.range);
    SECMSettings_SECMGlobal.SECMPosRange = c.range;
    xxpos_offset_SECMGlobal = 0.0;
    Probe(10.0, 0.0);
    // With the origin at the stage's end X runs from 0 only.
    EXPECT_DOUBLE_EQ(AxisXmax_SECMPosition, std::min(c.xmax, travel));
    EXPECT_DOUBLE_EQ(AxisXmin_SECMPosition, std::max(c.xmin, 0.0));
    EXPECT_DOUBLE_EQ(SECMSettings_SECMGlobal.SECMPosRange, c.lowered);
  }
  // Typed into the field the range is held to its limits and redraws.
  SECMSettings_SECMGlobal.SECMPosRange = 0.0005;
  xxpos_offset_SECMGlobal = 0.5 * HW_SECMGlobal.AxisRange[0];
  Execute_ModDialog(&P(), PosRange_SECMPosition);
  EXPECT_TRUE(LastCleared_SECMPosition);
  EXPECT_DOUBLE_EQ(AxisXmin_SECMPosition, -0.0005);
  EXPECT_DOUBLE_EQ(AxisYmax_SECMPosition, 0.0005);
}

TEST_F(PositionsWindowTest, TemplatePointsShowOnlyBeforeATemplateScan) {
  Build();
  Probe(0.0, 0.0);
  HPGLPosition_SECMGlobal[0] = {100e-6, 100e-6, 0, true};
  HPGLPosition_SECMGlobal[1] = {-100e-6, 100e-6, 0, true};
  TemplatePositionCount_SECMPosition = 2;
  for (uint8_t mode : {uint8_t(2), uint8_t(6)}) {
    for (uint8_t flag : {uint8_t(0), uint8_t(1)}) {
      SCOPED_TRACE(std::to_string(mode) + " " + std::to_string(flag));
      ScanParam_SECMScan.ScanMode = mode;
      ScanParam_SECMScan.ScanFlag = flag;
      DrawStructure_SECMPosition();
      const bool shown = mode == 6 && flag == 0;
      EXPECT_EQ(Ink(-100e-6, 100e-6, kGreen) > 0, shown);
      EXPECT_EQ(Ink(100e-6, 100e-6, kGreen) > 0, shown);
    }
  }
  ScanParam_SECMScan.ScanFlag = 0;
  TemplatePositionCount_SECMPosition = 0;
}

TEST_F(PositionsWindowTest, HiddenOrPackedWindowsKeepTheirState) {
  Build();
  Probe(10.0, 0.0);
  Hide_ModDialog(&P());
  Probe(20.0, 0.0);
  EXPECT_EQ(TrailCount_SECMPosition(), 3);  // the origin of the first redraw, 10 and 20
  Show_ModDialog(&P());
  P().packed = true;
  Probe(30.0, 0.0);
  P().packed = false;
  EXPECT_EQ(TrailCount_SECMPosition(), 4);
  // A replayed scan series is kept only while the window is open; closing
  // only hides the window.
  EXPECT_TRUE(Close_ModDialog(&P()));
  EXPECT_TRUE(P().open);
  EXPECT_FALSE(P().visible);
}

// The picture's item has no name: the window's set-up defines it all the
// same, without a Notebook line, and a redraw of the window redraws the
// picture through it.
TEST_F(PositionsWindowTest, TheUnnamedPictureItemRedrawsThePicture) {
  DefaultLines_Hooks.clear();
  Build();
  std::vector<std::string> said = TakeNotebookLines();
  said.insert(said.end(), DefaultLines_Hooks.begin(), DefaultLines_Hooks.end());
  for (const std::string& l : said) EXPECT_EQ(l.find("ItemName cannot be empty"), std::string::npos) << l;
  ASSERT_TRUE(P().items[Picture_SECMPosition]->defined);
  EXPECT_EQ(P().items[Picture_SECMPosition]->itemName[0], 0);
  Probe(100.0, 50.0);
  LastCleared_SECMPosition = false;
  LastStroke_SECMPosition = 0;
  Update_ModDialog(&P());
  EXPECT_TRUE(LastCleared_SECMPosition);
  EXPECT_GE(LastStroke_SECMPosition, 2);  // the trail drawn again
  EXPECT_GT(Ink(-100e-6, 50e-6, kBlue), 0);
}
