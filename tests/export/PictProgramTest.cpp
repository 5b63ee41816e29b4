// The program started headless records three sweeps; the user chooses the
// picture format in the Replay menu and exports the series into a folder.
// Each picture is decoded and checked by rule: the size of the
// Oscilloscope's drawing, trace pixels inside it, and the positioning
// marker in the grid colour at the top right corner.
#include <cairo.h>

#include <filesystem>

#include "analysis/OnlineRun.h"
#include "control/WindowSwitch.h"
#include "core/IOFiles.h"
#include "export/ExpBase.h"
#include "tests/export/AnalysisMethod.h"
#include "tests/export/ExportRunFixture.h"
#include "window/GraphBase.h"

namespace {

struct Png {
  int32_t width = 0, height = 0;
  std::vector<uint32_t> pixels;  // 0x00RRGGBB
  explicit Png(const std::string& path) {
    cairo_surface_t* s = cairo_image_surface_create_from_png(path.c_str());
    if (cairo_surface_status(s) == CAIRO_STATUS_SUCCESS) {
      cairo_surface_flush(s);
      width = cairo_image_surface_get_width(s);
      height = cairo_image_surface_get_height(s);
      const int32_t stride = cairo_image_surface_get_stride(s);
      const unsigned char* data = cairo_image_surface_get_data(s);
      for (int32_t y = 0; y < height; ++y)
        for (int32_t x = 0; x < width; ++x) {
          uint32_t p = 0;
          std::memcpy(&p, data + y * stride + x * 4, 4);
          pixels.push_back(p & 0xFFFFFF);
        }
    }
    cairo_surface_destroy(s);
  }
  uint32_t At(int32_t x, int32_t y) const { return pixels[size_t(y) * size_t(width) + size_t(x)]; }
};

uint32_t Rgb(const RGBColour& c) { return uint32_t(c.red >> 8) << 16 | uint32_t(c.green >> 8) << 8 | (c.blue >> 8); }

class PictProgramTest : public ExportRunFixture {
 protected:
  void SetUp() override {
    ExportRunFixture::SetUp();
    Settings_Setup.GrayBackTrace = true;
    Settings_Setup.OverlayTraces = true;
    Settings_Setup.OverlaySweeps = true;
    Settings_Setup.OverlayAll = false;
    StoreConfiguration();
  }
  void ExportAs(const std::string& name) {
    Then(Once([this, name] {
      ChooseSub(Bar_MainMenus.ExpTargetMenu, "PICT");
      AnswerChooser(tmp + name);
      Choose(Bar_MainMenus.ReplayMenu, "Export");
    }));
  }
  static void SettingsKept() {
    EXPECT_TRUE(Settings_Setup.GrayBackTrace);
    EXPECT_TRUE(Settings_Setup.OverlayTraces);
    EXPECT_TRUE(Settings_Setup.OverlaySweeps);
    EXPECT_FALSE(Settings_Setup.OverlayAll);
  }
  int32_t width = 0, height = 0;
  uint32_t grid = Rgb(Settings_Setup.GridRGB), background = 0;
  bool graphs[2] = {false, false};
};

TEST_F(PictProgramTest, EverySweepOfASeriesIsOnePictureWithItsMarker) {
  Record(3);
  Select(2);
  ExportAs("exp1");
  Then(Once([this] {
    EXPECT_STREQ(State_ExpBase.Error, "") << Said();
    SettingsKept();
    EXPECT_EQ(CurrTree_TreeTools.Selection.Level, 2);
    // Back in the program's common folder, out of the picture folder.
    char folder[512] = "";
    ASSERT_TRUE(GetDirectory_IOFiles(StrOut(folder, 511)));
    EXPECT_EQ(std::string(folder).find("exp1"), std::string::npos) << folder;
    GraphicsWindow* w = GetOnScreenWindow_Display();
    ASSERT_NE(w, nullptr);
    width = w->right - w->left;
    height = w->bottom - w->top;
    grid = Rgb(Settings_Setup.GridRGB);
    Quit();
  }));
  Run();

  for (int32_t k = 1; k <= 3; ++k) {
    const std::string name = tmp + "exp1/exp1_1_1_" + std::to_string(k) + ".png";
    SCOPED_TRACE(name);
    const Png p(name);
    ASSERT_EQ(p.width, width);
    ASSERT_EQ(p.height, height);
    ASSERT_GT(width, 20);
    // The marker: a solid grid-coloured stroke down the last column from the
    // top right corner (the grid's own lines are dotted).
    for (int32_t y = 0; y < 6; ++y) EXPECT_EQ(p.At(width - 1, y), grid) << y;
    // Traces: pixels of neither the background nor the grid colour away
    // from the edges.
    const uint32_t back = p.At(width / 2, 1);
    int32_t drawn = 0;
    for (int32_t y = 8; y < height - 8; ++y)
      for (int32_t x = 8; x < width - 8; ++x) drawn += p.At(x, y) != back && p.At(x, y) != grid;
    EXPECT_GT(drawn, width / 4);
  }
  EXPECT_FALSE(Exists(tmp + "exp1/exp1_1_1_4.png"));
  // The pictures alone: no temporary is left once the export is done.
  EXPECT_EQ(std::distance(std::filesystem::directory_iterator(tmp + "exp1"), {}), 3);
}

// With the analysis export on, every analysis window that shows graphs
// gets a picture per series, drawn from the stored results.
TEST_F(PictProgramTest, AnalysisWindowsWithGraphsArePicturedPerSeries) {
  AnalysisMethod m;
  Then(NoDataFileAtStart);
  Then(Once([&] {
    m.Build();
    Choose(SwitchMenu_WindowSwitch, "Analysis Window 1");
  }));
  Record(3);
  Select(2);
  Then(Once([] { ChooseSub(Bar_MainMenus.ExpModeMenu, "Analysis - Graphs"); }));
  ExportAs("exp3");
  Then(Once([this] {
    EXPECT_STREQ(State_ExpBase.Error, "") << Said();
    for (int32_t w = 0; w < 2; ++w) graphs[w] = HasGraph_OnlineRun(w);
    // The grid colour of the running program's settings, not of whatever
    // test ran before.
    grid = Rgb(Settings_Setup.GridRGB);
    Quit();
  }));
  Run();
  EXPECT_TRUE(graphs[0]);
  EXPECT_FALSE(graphs[1]);
  for (int32_t w = 1; w <= 2; ++w) {
    const std::string name = tmp + "exp3/Analysis" + std::to_string(w) + "_1_1.png";
    EXPECT_EQ(Exists(name), graphs[w - 1]) << name;
    if (!graphs[w - 1]) continue;
    const Png p(name);
    ASSERT_GT(p.width, 20);
    for (int32_t y = 0; y < 6; ++y) EXPECT_EQ(p.At(p.width - 1, y), grid) << y;
  }
  for (int32_t k = 1; k <= 3; ++k) EXPECT_TRUE(Exists(tmp + "exp3/exp3_1_1_" + std::to_string(k) + ".png")) << k;
}

// A file where the folder should be: the export is refused and the
// settings it clears come back.
TEST_F(PictProgramTest, AFileInPlaceOfTheFolderRefusesAndKeepsTheSettings) {
  temp_folder::Put(tmp + "exp2", "a file");
  Record(1);
  Select(2);
  Then(Once([this] {
    ChooseSub(Bar_MainMenus.ExpTargetMenu, "PICT");
    AnswerChooser(tmp + "exp2");
    QueueButton_PModal("Replace");  // the chooser asks: the name is a file's
    Choose(Bar_MainMenus.ReplayMenu, "Export");
  }));
  Then(Once([] {
    EXPECT_EQ(std::string(State_ExpBase.Error).rfind("Creating folder", 0), 0u) << Said();
    SettingsKept();
    Quit();
  }));
  Run();
  EXPECT_EQ(Slurp(tmp + "exp2"), "a file");
}

}  // namespace
