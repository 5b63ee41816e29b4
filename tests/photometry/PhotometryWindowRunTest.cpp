// The Photometry window in the whole program as `make run` starts it
// (headless, the simulated Tanq-B with its Stato P1). The user chooses
// light source 4 for photometry in the Configuration window: the window
// "Photometry:  pti DeltaRAM" opens, 518 x 230, and DA-1 rests at 300 nm.
// With "Digital-out 7" as shutter, the protocol "Photometry (wavelength
// 340, open shutter), Series, Photometry (go to resting)" chosen from the
// Protocols menu drives DA-1 to 340 nm with bit 7 set and back to rest with
// bit 7 clear. Switched to light source 1 with "Emit-1" on AD 2, the two
// calibration scans against a light source whose bands lie at known
// voltages find them, and "Compute Factors" maps both wavelengths there.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "config/SetupFile.h"
#include "config_window/SetupDialog.h"
#include "control/WindowSwitch.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModMenus.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryWindow.h"
#include "platform/light/LightSourceSim.h"
#include "platform/tanq/TanqSim.h"
#include "shell/MainMenus.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"

namespace {

constexpr double kStep = 20.0 / 398;
// The bands of the two calibration lines: on scan steps 140 and 290.
const double kBand1 = -10 + 140 * kStep, kBand2 = -10 + 290 * kStep;

void Band(double centre) {
  LightSourceConfig_LightSourceSim light;
  light.control = 1, light.filterDac = 1, light.deadTime = 0;
  light.emission[0] = 2;
  light.peaks = {LightPeak_LightSourceSim{0, centre, 0.3, 5.0}};
  Attach_LightSourceSim(light);
}

class PhotometryWindowRunTest : public ProgramRunFixture {
 protected:
  void TearDown() override {
    Detach_LightSourceSim();
    ProgramRunFixture::TearDown();
  }
};

int32_t height = 0, width = 0;
std::string title;
double resting = 0;
std::vector<OutputChange_TanqSim> outputs;
double volt1 = 0, volt2 = 0, back1 = 0, back2 = 0;
int32_t adc1 = -1;
int32_t shutter = -1;
bool openAt340 = false;
// The digital word's writes in order (called under the simulation's lock,
// which the filter DA's value must not take again: it is kept from the
// output log when the run is over).
std::vector<uint16_t> words;
DigitalObserver_TanqSim earlier = nullptr;
void Watch(int32_t port, uint16_t value) {
  if (port == 0) words.push_back(value);
  if (earlier != nullptr) earlier(port, value);
}

TEST_F(PhotometryWindowRunTest, TheWindowDrivesTheLightSourceAndCalibratesTheMonochromator) {
  const std::string pro = tmp + "Light.pro";
  WriteConfiguration();
  temp_folder::Put(pro,
                   "PROTOCOL-FILE 9\n\nPROTOCOL  \"Light\"\n"
                   "Photometry                       ( 0.000s): Wavel=  340.00, Open\n"
                   "Series                           ( 0.000s): \"IV\",\"\",\"\"\n"
                   "Photometry                       ( 0.000s): SetRest\n");
  Assign_Strings(Settings_Setup.ProtocolFile, StrIn::C(pro.c_str()));
  StoreConfiguration();
  Then(NoDataFileAtStart);
  Then([] { return Choose(SwitchMenu_WindowSwitch, "Configuration"); });
  Then([] {
    ClearOutputLog_TanqSim();
    PickEntry(Dialog_SetupDialog, 41, 4);  // photometry: "pti DeltaRAM"
    return true;
  });
  Then([] {
    title = Dialog_Photometry.items[0]->text;
    int32_t top = 0, left = 0;
    GetWindowPos_ModDialog(&Dialog_Photometry, top, left, height, width);
    for (const OutputChange_TanqSim& e : OutputLog_TanqSim())
      if (e.output == 1) resting = e.volts;
    PickEntry(Dialog_Photometry, ShutterType_Photometry, 2);  // "Digital-out 7"
    shutter = Settings_Setup.Photo.Shutter;
    ClearOutputLog_TanqSim();
    earlier = GetDigitalObserver_TanqSim();
    SetDigitalObserver_TanqSim(Watch);
    return Choose(Bar_MainMenus.ProtocolMenu, "Execute Light");
  });
  Then([] {
    // While the series runs the source stands at 340 nm, the shutter open.
    if (std::fabs(DacVolts_TanqSim(1) - 2.35554) <= 1.0 / 3200 && (DigitalOut_TanqSim(0) & 0x80) != 0)
      openAt340 = true;
    AdvanceFakeClock(0.005);
    if (idleCalls > 200000) return true;
    return !State_StimBase.ProtocolRunning && !State_StimBase.Acquiring && idleCalls > 50;
  });
  Then([] {
    outputs = OutputLog_TanqSim();
    SetDigitalObserver_TanqSim(earlier);
    return Choose(SwitchMenu_WindowSwitch, "Configuration");
  });
  Then([] {
    PickEntry(Dialog_SetupDialog, 41, 1);  // the grating monochromator
    return true;
  });
  Then([] {
    PickEntry(Dialog_Photometry, Adc1Signal_Photometry, 2);
    adc1 = Settings_Setup.Photo.Adc1Signal;
    Press(Dialog_Photometry, ShowCalib_Photometry);
    Band(kBand1);
    Press(Dialog_Photometry, Scan1_Photometry);
    Band(kBand2);
    Press(Dialog_Photometry, Scan2_Photometry);
    Detach_LightSourceSim();
    volt1 = Settings_Setup.Photo.Volt1;
    volt2 = Settings_Setup.Photo.Volt2;
    Press(Dialog_Photometry, ComputeFactors_Photometry);
    back1 = WavelengthToVolts_Photometry(Settings_Setup.Photo.WaveLength1);
    back2 = WavelengthToVolts_Photometry(Settings_Setup.Photo.WaveLength2);
    Quit();
    return true;
  });
  Run();
  EXPECT_EQ("Photometry:  pti DeltaRAM", title) << Said();
  EXPECT_EQ(230, height);
  EXPECT_EQ(518, width);
  EXPECT_NEAR(3.2121, resting, 1.0 / 3200);
  EXPECT_EQ(2, shutter);
  // The filter DA's levels in the order they went out: 340 nm, then rest.
  std::string levels;
  for (const OutputChange_TanqSim& e : outputs) {
    if (e.output != 1) continue;
    const char l = std::fabs(e.volts - 2.35554) <= 1.0 / 3200 ? 'a' : std::fabs(e.volts - 3.2121) <= 1.0 / 3200 ? 'r' : '?';
    if (levels.empty() || levels.back() != l) levels += l;
  }
  EXPECT_NE(std::string::npos, levels.find("ar")) << levels;
  // The shutter opened, then closed (the word's bit 7).
  std::string bit7;
  for (uint16_t w : words) bit7 += (w & 0x80) ? '+' : '-';
  EXPECT_NE(std::string::npos, bit7.find("+-")) << bit7 << Said();
  EXPECT_EQ('-', bit7.empty() ? '?' : bit7.back()) << bit7;
  // 340 nm went out while the shutter was open: between the two writes.
  EXPECT_TRUE(openAt340) << Said();
  EXPECT_EQ(2, adc1);
  EXPECT_NEAR(kBand1, volt1, kStep * 1.01) << Said();
  EXPECT_NEAR(kBand2, volt2, kStep * 1.01);
  EXPECT_NEAR(volt1, back1, 1e-9);
  EXPECT_NEAR(volt2, back2, 1e-9);
}

// The user's own arrangement of the window outlives it. With the "*.dia"
// path set in the configuration, the window stored with "Save Front Dialog"
// (its Kd field moved and its label renamed, as the item configuration
// does) is found back when the window is made again, here after the light
// source was changed and changed back; the other source's window keeps its
// own layout.
DialogRect moved{}, reopened{}, other{};
std::string label, otherLabel, otherTitle;
bool stored = false, front = false;

TEST_F(PhotometryWindowRunTest, TheStoredLayoutComesBackWhenTheWindowIsMadeAgain) {
  WriteConfiguration();
  Assign_Strings(Settings_Setup.DiaFilesPath, StrIn::C(tmp.c_str()));
  StoreConfiguration();
  Then(NoDataFileAtStart);
  Then([] { return Choose(SwitchMenu_WindowSwitch, "Configuration"); });
  Then([] {
    PickEntry(Dialog_SetupDialog, 41, 4);  // photometry: "pti DeltaRAM"
    return true;
  });
  Then([] {
    DialogItem& kd = *Dialog_Photometry.items[Kd_Photometry];
    kd.rect.top += 30, kd.rect.bottom += 30, kd.rect.left += 12, kd.rect.right += 12;
    moved = kd.rect;
    Assign_Strings(Dialog_Photometry.items[KdH_Photometry]->text, "Kd (uM)");
    DialogRecord* d = nullptr;
    front = FrontDialog_ModDialog(d) && d == &Dialog_Photometry;
    return Choose(Bar_MainMenus.MainMenu, "Save Front Dialog");
  });
  Then([this] {
    stored = temp_folder::Slurp(tmp + "Photometry.dia").size() == 512 + 71 * 312;
    return Choose(SwitchMenu_WindowSwitch, "Configuration");
  });
  Then([] {
    PickEntry(Dialog_SetupDialog, 41, 1);  // the grating monochromator
    return true;
  });
  Then([] {
    otherTitle = Dialog_Photometry.items[0]->text;
    otherLabel = Dialog_Photometry.items[KdH_Photometry]->text;
    other = Dialog_Photometry.items[Kd_Photometry]->rect;
    return Choose(SwitchMenu_WindowSwitch, "Configuration");
  });
  Then([] {
    PickEntry(Dialog_SetupDialog, 41, 4);
    return true;
  });
  Then([] {
    reopened = Dialog_Photometry.items[Kd_Photometry]->rect;
    label = Dialog_Photometry.items[KdH_Photometry]->text;
    title = Dialog_Photometry.items[0]->text;
    Quit();
    return true;
  });
  Run();
  EXPECT_TRUE(front) << Said();
  EXPECT_TRUE(stored) << Said();
  EXPECT_EQ("Photometry:  TILL Photonics / Cairn OptoScan", otherTitle);
  EXPECT_EQ("Kd * Sf", otherLabel);
  EXPECT_NE(moved.top, other.top);
  EXPECT_EQ("Photometry:  pti DeltaRAM", title);
  EXPECT_EQ("Kd (uM)", label);
  EXPECT_EQ(moved.top, reopened.top);
  EXPECT_EQ(moved.left, reopened.left);
  EXPECT_EQ(moved.bottom, reopened.bottom);
  EXPECT_EQ(moved.right, reopened.right);
}

}  // namespace
