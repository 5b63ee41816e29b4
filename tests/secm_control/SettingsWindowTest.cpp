// The Settings window as the installation builds it on different stages,
// its bound values and ranges, "GetPos", the position correction and the
// hardware listing.
#include "secm_control/SECMControlFixture.h"

namespace {

// Stage is one hardware variant. zRow is the expected bottom of the Z start-position row and
// height is the expected window height.
struct Stage {
  const char* name;
  bool xyMotors, focus, led;
  int32_t zRow, height;
};

}  // namespace

class SettingsWindowTest : public SECMControlFixture {};

TEST_F(SettingsWindowTest, RowsAndHeightFollowTheStage) {
  // Worked from the table: XY motors move the Z row from 239 to 279 and add 40 to the height,
  // focus adds 20 and the LED adds 20. For example, everything is 240 + 40 + 20 + 20 = 320.
  const Stage stages[] = {{"demo stage", true, false, true, 279, 300},
                          {"plain Z stage", false, false, false, 239, 240},
                          {"everything", true, true, true, 279, 320},
                          {"focus, no LED", false, true, false, 239, 260}};
  for (const Stage& s : stages) {
    SCOPED_TRACE(s.name);
    InstallWith([&s](SECMHardware& h) {
      h.HasXYMotors = s.xyMotors;
      h.HasFocusAxis = s.focus;
      h.HasLED = s.led;
    });
    EXPECT_EQ(Item(StartPosZH_SECMSettings).rect.bottom, s.zRow);
    EXPECT_EQ(Item(StartPosZ_SECMSettings).rect.bottom, s.zRow);
    EXPECT_EQ(Defined(StartPosX_SECMSettings), s.xyMotors);
    EXPECT_EQ(Defined(StartPosXH_SECMSettings), s.xyMotors);
    EXPECT_EQ(Defined(StartPosF_SECMSettings), s.focus);
    EXPECT_EQ(Defined(LedLight_SECMSettings), s.led);
    // The LED row lies 20 below the Z row, or 40 below it when the focus row sits between them:
    // 299 for the demo stage, 319 for everything.
    if (s.led) { EXPECT_EQ(Item(LedLight_SECMSettings).rect.bottom, (s.focus ? s.zRow + 20 : s.zRow) + 20); }
    int32_t l = 0, t = 0, w = 0, h = 0;
    GetDialogPosition_ModDialogUt(Dialog_SECMSettings, l, t, w, h);
    EXPECT_EQ(w, 260);
    EXPECT_EQ(h, s.height);
    EXPECT_EQ(l, 80);
    EXPECT_FALSE(SECMskipUpdate_SECMGlobal);
    EXPECT_STREQ(Dialog_SECMSettings.items[PauseBoard_SECMSettings]->text, "Pause Tipmira Board");
    // The window is shut down so that the next stage's InstallWith installs it again with its own
    // hardware.
    Shutdown_SECMProcs();
  }
}

TEST_F(SettingsWindowTest, StartPositionRangesFollowSignsAndRanges) {
  InstallWith([](SECMHardware& h) {
    h.AxisSign[0] = -1;
    h.AxisSign[1] = -1;
    h.HasFocusAxis = true;
  });
  const double x = HW_SECMGlobal.AxisRange[0], y = HW_SECMGlobal.AxisRange[1], z = HW_SECMGlobal.AxisRange[2],
               f = HW_SECMGlobal.AxisRange[3];
  struct Range {
    int32_t item;
    double low, high;
  };
  // With a negative X sign, the X start position runs from minus the X range to 0. Y, Z and F run
  // symmetrically whatever their sign.
  const Range ranges[] = {{StartPosX_SECMSettings, -x, 0},
                          {StartPosY_SECMSettings, -y, y},
                          {StartPosZ_SECMSettings, -z, z},
                          {StartPosF_SECMSettings, -f, f},
                          {DefaultSpeed_SECMSettings, 1, 500},
                          {TipDiameter_SECMSettings, 1e-8, 0.001},
                          {RGValue_SECMSettings, 0.1, 100}};
  for (const Range& r : ranges) {
    SCOPED_TRACE(r.item);
    EXPECT_EQ(Item(r.item).minimum, r.low);
    EXPECT_EQ(Item(r.item).maximum, r.high);
  }
  Shutdown_SECMProcs();
  // A positive X sign takes 0 to the X range.
  InstallWith([](SECMHardware&) {});
  EXPECT_EQ(Item(StartPosX_SECMSettings).minimum, 0.0);
  EXPECT_EQ(Item(StartPosX_SECMSettings).maximum, HW_SECMGlobal.AxisRange[0]);
}

TEST_F(SettingsWindowTest, ItemsWriteIntoTheSettings) {
  InstallWith([](SECMHardware& h) { h.HasFocusAxis = true; });
  DialogRecord& d = Dialog_SECMSettings;
  // Each value is played back as a typed entry: the item's current value is first stored in
  // d.lastValue, then replaced by a longReal.
  for (const auto& [item, value] : std::vector<std::pair<int32_t, double>>{
           {RGValue_SECMSettings, 25.0}, {DefaultSpeed_SECMSettings, 120.0}, {StartPosZ_SECMSettings, -300.0}}) {
    StoreItemValue_ModDialog(&d, item, d.lastValue, false);
    MacroItem r{};
    r.item = int16_t(item);
    r.value.longReal = value;
    PlaybackItem_ModDialog(&d, r, true);
  }
  EXPECT_EQ(SECMSettings_SECMGlobal.RG_value, 25.0);
  EXPECT_EQ(SECMSettings_SECMGlobal.DefaultSpeed, 120.0);
  EXPECT_EQ(SECMSettings_SECMGlobal.ZZ_UserStartPos, -300.0);
  // The correction switched off and on clears the drift compensation both times.
  for (int32_t n = 0; n < 2; ++n) {
    motor_x_drift_comp_SECMGlobal = motor_y_drift_comp_SECMGlobal = motor_z_drift_comp_SECMGlobal = 3.0;
    StoreItemValue_ModDialog(&d, PosCorrection_SECMSettings, d.lastValue, false);
    MacroItem r = d.lastValue;
    r.item = PosCorrection_SECMSettings;
    r.value.boolean = !r.value.boolean;
    PlaybackItem_ModDialog(&d, r, true);
    EXPECT_EQ(SECMSettings_SECMGlobal.SECMCorrection, n == 0);
    EXPECT_EQ(motor_x_drift_comp_SECMGlobal + motor_y_drift_comp_SECMGlobal + motor_z_drift_comp_SECMGlobal, 0.0);
  }
}

TEST_F(SettingsWindowTest, GetPosInDemoModeTakesTheRanges) {
  Install();
  SECMSettings_SECMGlobal.XX_UserStartPos = 7.0;
  // In demo mode GetPos overwrites the 7 with X and Y set to 0, Z set to minus its range and F set
  // to plus its range.
  Execute_ModDialog(&Dialog_SECMSettings, GetPos_SECMSettings);
  EXPECT_EQ(SECMSettings_SECMGlobal.XX_UserStartPos, 0.0);
  EXPECT_EQ(SECMSettings_SECMGlobal.YY_UserStartPos, 0.0);
  EXPECT_EQ(SECMSettings_SECMGlobal.ZZ_UserStartPos, -HW_SECMGlobal.AxisRange[2]);
  EXPECT_EQ(SECMSettings_SECMGlobal.FF_UserStartPos, HW_SECMGlobal.AxisRange[3]);
}

// Installing writes the demo hardware listing to the Notebook and raises exactly one alert, the
// demo-mode notice.
TEST_F(SettingsWindowTest, InstallationListsTheDemoConfiguration) {
  Install();
  const std::vector<std::string> lines = TakeNotebookLines();
  EXPECT_TRUE(Has(lines, "Tipmira hardware configuration:")) << Joined(lines);
  EXPECT_TRUE(Has(lines, "  SECM Demo mode")) << Joined(lines);
  EXPECT_TRUE(Has(lines, "  Configuration File Version: 12")) << Joined(lines);
  EXPECT_TRUE(Has(lines, " Ranges of motor axes:")) << Joined(lines);
  EXPECT_EQ(TakeAlertTexts(), std::vector<std::string>{"Not implemented for MacOS -> running in demo mode only."});
}
