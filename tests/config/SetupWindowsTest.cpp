// Window positions between the settings (design units) and the screen.
#include "ConfigFixture.h"

#include "config/SetupWindows.h"
#include "dialogs/ModDialogUt.h"

namespace {

class SetupWindowsTest : public ConfigFixture {
 protected:
  // Clears the window table so the pointer to a test's local DialogRecord does not outlive the
  // test.
  void TearDown() override {
    Windows_SetupProcs = SetupWindows{};
    ConfigFixture::TearDown();
  }
};

TEST_F(SetupWindowsTest, ScreenFactorAboutTheTopBorderBothWays) {
  ASSERT_EQ(TopBorder_SetupProcs(), 44);
  ScreenFactor_MacEnv = 1.5;
  int16_t left = 100, top = 144, width = 200, height = 100;
  bool shown = true;
  // Scaled about the 44-pixel border: top 144 gives 44 + 100 × 1.5 = 194, left 100 gives 150, and
  // width and height become 300 and 150.
  ScaleDialogPos_SetupProcs(nullptr, false, left, top, width, height, shown);
  EXPECT_EQ(left, 150);
  EXPECT_EQ(top, 194);
  EXPECT_EQ(width, 300);
  EXPECT_EQ(height, 150);

  // The open window at that place comes back in design units.
  DialogRecord dialog{};
  dialog.open = true;
  dialog.visible = true;
  // Frame as top, left, bottom, right: 194, 150, 344 (194 + 150) and 450 (150 + 300), the screen
  // place from above, which divides back to 100, 144, 200 and 100.
  dialog.frame = WindowParameters{194, 150, 344, 450, 0, 12};
  shown = false;
  ScaleDialogPos_SetupProcs(&dialog, true, left, top, width, height, shown);
  EXPECT_EQ(left, 100);
  EXPECT_EQ(top, 144);
  EXPECT_EQ(width, 200);
  EXPECT_EQ(height, 100);
  // An open, visible window sets shown even when it was passed in false.
  EXPECT_TRUE(shown);

  // A factor this close to 1 rounds back: 44 + 100 × 1.0005 is 144.05, which gives 144.
  ScreenFactor_MacEnv = 1.0005;
  ScaleDialogPos_SetupProcs(nullptr, false, left, top, width, height, shown);
  EXPECT_EQ(top, 144);
  EXPECT_EQ(height, 100);
}

TEST_F(SetupWindowsTest, ClosedWindowsAreStoredAsNotShownWithTheirPosition) {
  ProgramSettings& s = Settings_Setup;
  s.OsciShow = s.CtrlShow = s.AmplShow = true;
  const int16_t osciLeft = s.OsciLeft, osciTop = s.OsciTop;
  DialogRecord control{};
  control.open = true;
  control.visible = true;
  control.frame = WindowParameters{60, 5, 160, 305, 0, 12};
  Windows_SetupProcs.control = &control;
  // A shown flag with no window behind it is cleared while the position stays; the open control
  // window supplies left 5 and width 300 from its frame.
  ScaleAllDialogPos_44(true);
  EXPECT_FALSE(s.OsciShow);
  EXPECT_EQ(s.OsciLeft, osciLeft);
  EXPECT_EQ(s.OsciTop, osciTop);
  EXPECT_TRUE(s.CtrlShow);
  EXPECT_EQ(s.CtrlLeft, 5);
  EXPECT_EQ(s.CtrlWidth, 300);
  EXPECT_TRUE(s.AmplShow);  // no potentiostat window: its entry is skipped

  const std::string before = Record();
  ScaleAllDialogPos_44(false);  // factor 1: nothing moves
  EXPECT_TRUE(Record() == before);
  // With no windows to move, the stored record stays unchanged.
  SetFrameWindowPos_SetupProcs(1, 2, 3, 4);
  EXPECT_TRUE(Record() == before);
}

}  // namespace
