// The Photometry window on the headless screen against the simulated
// Tanq-B: its layout per light source, the checks of the filter DA and the
// camera trigger, undo and broadcasts, the calibration scans and factors,
// and the protocols' photometry event, seen at the interface's outputs.
#include <algorithm>
#include <cmath>
#include <cstring>
#include <fstream>
#include <functional>
#include <iterator>
#include <string>
#include <vector>

#include "acquisition/Digitizer.h"
#include "control/CopyToClipboard.h"
#include "core/Hooks.h"
#include "daq/Tanq.h"
#include "dialogs/IODialog.h"
#include "dialogs/ModDialog.h"
#include "iocontrol/IOControlsFixture.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryWindow.h"
#include "platform/PDraw.h"
#include "platform/PModal.h"
#include "platform/tanq/TanqSim.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtDeviceParams.h"
#include "state/Setup.h"
#include "window/GraphBase.h"

namespace {

// Fixture for the Photometry window on the headless screen: every test starts with no light source
// chosen and fresh photometry parameters, and reads results back from the simulated interface's
// output log, the modal alert records and the Notebook lines.
class PhotometryWindowTest : public IOControlsFixture {
 protected:
  // Clears all device kinds and the test-pulse trigger, puts the window at 60/98 with zero size
  // and hidden, and resets the parameters. Clearing the modal records and answers here means that
  // Alerts() sees only what the test itself raised.
  void SetUp() override {
    IOControlsFixture::SetUp();
    InitModule_Photometry();
    ProgramSettings& s = Settings_Setup;
    s.PhotoKind = s.ImagingKind = 0;
    s.Vistrel = false;
    s.TestTrigMode = 0;
    s.PhotoLeft = 60, s.PhotoTop = 98, s.PhotoWidth = s.PhotoHeight = 0, s.PhotoShow = false;
    InitParams_79(s.Photo, 0);
    ClearAppeared_PModal();
    ClearAnswers_PModal();
  }
  // Shuts the module down before the base fixture tears down, and turns drawing logging off
  // because a scan test turns it on.
  void TearDown() override {
    Shutdown_Photometry();
    SetLogging_PDraw(false);
    IOControlsFixture::TearDown();
  }
  static PhotoParams& P() { return Settings_Setup.Photo; }
  static DialogRecord& D() { return Dialog_Photometry; }
  // The photometry option chosen (as the Configuration window does it).
  static void Choose(int8_t device, bool imaging = false) {
    (imaging ? Settings_Setup.ImagingKind : Settings_Setup.PhotoKind) = device;
    // Configure_Photometry reads the kind that was just stored, so the assignment has to come
    // first.
    Configure_Photometry();
  }
  // An item counts only if the window is open, the index is at most itemCount and the slot holds
  // an item of a known kind. Because of this, Has tells a built field from one that a light source
  // does not use.
  static bool Has(int32_t i) {
    return D().open && D().items && i <= D().itemCount && D().items[i] && D().items[i]->kind != NotKnown_ItemKind;
  }
  static bool Shown(int32_t i) { return Has(i) && IsVisible_ModDialog(&D(), i); }
  // Acts like a user's choice by replaying a macro record. The item's present value goes to
  // D().lastValue first, then the record is played back with the entry index in its first word.
  static void Pick(int32_t i, int16_t entry) {
    MacroItem r{};
    r.item = int16_t(i);
    r.value.words[0] = entry;
    StoreItemValue_ModDialog(&D(), i, D().lastValue, false);
    PlaybackItem_ModDialog(&D(), r, true);
  }
  // The same replay as Pick, with a boolean true for buttons and check boxes. Tests use it to
  // press Undo, Scan and Show/Hide Calibration.
  static void Click(int32_t i) {
    MacroItem r{};
    r.item = int16_t(i);
    r.value.boolean = true;
    StoreItemValue_ModDialog(&D(), i, D().lastValue, false);
    PlaybackItem_ModDialog(&D(), r, true);
  }
  // The volts DA n took, rounded to 0.1 mV.
  static std::vector<double> Volts(int32_t n) {
    std::vector<double> v;
    for (const OutputChange_TanqSim& e : OutputLog_TanqSim())
      if (e.output == n) v.push_back(std::round(e.volts * 10000.0) / 10000.0);
    return v;
  }
  // Flattens the texts of every alert since the last ClearAppeared_PModal into one list.
  static std::vector<std::string> Alerts() {
    std::vector<std::string> a;
    for (const PModalRecord& r : Appeared_PModal())
      for (const std::string& t : r.texts) a.push_back(t);
    return a;
  }
  // Matches substrings, so a short key such as "Header Length conflict" finds the longer alert
  // that contains it.
  static bool Said(const std::string& text) {
    for (const std::string& a : Alerts())
      if (a.find(text) != std::string::npos) return true;
    return false;
  }
  // The window's layout stored as "Save Front Dialog" stores it; the file's bytes.
  std::vector<char> StoreLayout() {
    char path[256] = "";
    EXPECT_TRUE(Store_IODialog(D(), path));
    EXPECT_EQ(folder + "/Photometry.dia", std::string(path));
    std::ifstream in(path, std::ios::binary);
    return std::vector<char>((std::istreambuf_iterator<char>(in)), {});
  }
  // The window closed for good and made again, as at the next start.
  static bool Reopen() {
    Shutdown_Photometry();
    return Initialize_Photometry(false) && D().open;
  }
  static int32_t Height() {
    int32_t top = 0, left = 0, height = 0, width = 0;
    GetWindowPos_ModDialog(&D(), top, left, height, width);
    return height;
  }
  // Wraps the given photometry parameters in a protocol event of the photometry kind, as
  // ExecuteEvent_Photometry expects.
  static ProtocolEvent Event(const PhotometryParams& p) {
    ProtocolEvent e{};
    e.kind = Photometry_EventKind;
    Params_ProtBase<PhotometryParams>(&e) = p;
    return e;
  }
};

TEST_F(PhotometryWindowTest, EachLightSourceGetsItsTitleSizeAndItems) {
  struct Case {
    int8_t device;
    const char* title;
    int32_t height;
    bool filterDac, position, speed, calibration;
  };
  // Width is 518 for every source. Heights are 195 for device 1, 170 for devices 2 and 3, and 230
  // for device 4. Only devices 1 and 4 show the filter DA, only 2 and 3 the filter position, only
  // 3 the speed, and only 1 has a calibration pane.
  for (const Case& c : {Case{1, "Photometry:  TILL Photonics / Cairn OptoScan", 195, true, false, false, true},
                        Case{2, "Photometry:  DG-4 / DG-5", 170, false, true, false, false},
                        Case{3, "Photometry:  Lambda-10", 170, false, true, true, false},
                        Case{4, "Photometry:  pti DeltaRAM", 230, true, false, false, false}}) {
    // Each case starts from a closed window, fresh parameters and PhotoKind 0, so Choose builds
    // the window from scratch for that device.
    Shutdown_Photometry();
    InitParams_79(P(), 0);
    Settings_Setup.PhotoKind = 0;
    Choose(c.device);
    ASSERT_TRUE(D().open) << c.title;
    EXPECT_TRUE(D().showing) << c.title;
    EXPECT_STREQ(c.title, D().items[0]->text);
    EXPECT_EQ(c.device, P().Device);
    int32_t top = 0, left = 0, height = 0, width = 0;
    GetWindowPos_ModDialog(&D(), top, left, height, width);
    EXPECT_EQ(c.height, height) << c.title;
    EXPECT_EQ(518, width) << c.title;
    EXPECT_EQ(c.filterDac, Shown(FilterDac_Photometry)) << c.title;
    EXPECT_EQ(c.position, Shown(FilterPos_Photometry)) << c.title;
    EXPECT_EQ(c.speed, Shown(Speed_Photometry)) << c.title;
    EXPECT_EQ(c.calibration, Has(ScanWindow_Photometry)) << c.title;
    // The calibration pane is hidden when the window is made.
    EXPECT_FALSE(Shown(ScanWindow_Photometry)) << c.title;
    EXPECT_TRUE(Shown(Adc1Signal_Photometry)) << c.title;
    EXPECT_FALSE(Has(CameraTrigger_Photometry)) << c.title;
  }
  // Activated, the window offers Copy (itself as a picture) and no Paste.
  TheCopyProc_CopyToClipboard = ThePasteProc_CopyToClipboard = nullptr;
  ASSERT_NE(nullptr, D().activateProc);
  D().activateProc();
  EXPECT_EQ(CopyDialog_CopyToClipboard, TheCopyProc_CopyToClipboard);
  EXPECT_NE(CopyDialog_CopyToClipboard, ThePasteProc_CopyToClipboard);
  // "no device" for imaging.
  Shutdown_Photometry();
  Settings_Setup.PhotoKind = 0;
  // Kind 5 in the imaging slot gives a 115-high window titled "Imaging" that has the camera
  // trigger but no dead-time field.
  Choose(5, true);
  ASSERT_TRUE(D().open);
  EXPECT_STREQ("Imaging", D().items[0]->text);
  int32_t top = 0, left = 0, height = 0, width = 0;
  GetWindowPos_ModDialog(&D(), top, left, height, width);
  EXPECT_EQ(115, height);
  EXPECT_TRUE(Has(CameraTrigger_Photometry));
  EXPECT_FALSE(Has(DeadTime_Photometry));
}

TEST_F(PhotometryWindowTest, DeltaRamRestsAt300nmOnItsFilterDa) {
  Choose(4);
  ASSERT_TRUE(D().open);
  EXPECT_DOUBLE_EQ(300.0, P().WaveLength0);
  ASSERT_FALSE(Volts(1).empty());
  // The expected volts all fit V = -0.021414 × (nm − 450): 300 nm gives 3.2121 V, 340 nm gives
  // 2.35554 V and 350 nm gives 2.1414 V. The tolerance is 1/3200 V.
  EXPECT_NEAR(3.2121, Volts(1).back(), 1.0 / 3200);
  // FilterVolts_Photometry keeps the computed value itself, so a much tighter tolerance applies
  // here than to the logged output.
  EXPECT_NEAR(3.2121, FilterVolts_Photometry, 1e-12);
}

TEST_F(PhotometryWindowTest, ConfiguringWithTheOptionOffSaysSoAndOpensNothing) {
  Configure_Photometry();
  EXPECT_FALSE(D().open);
  EXPECT_TRUE(Said("The Photometry Option in the Configuration Window has not been activated yet!"));
  // During a protocol the message is a Notebook line.
  State_StimBase.ProtocolRunning = true;
  ClearAppeared_PModal();
  Configure_Photometry();
  EXPECT_TRUE(Alerts().empty());
  ASSERT_FALSE(DefaultLines_Hooks.empty());
  EXPECT_EQ("!The Photometry Option in the Configuration Window has not been activated yet!",
            DefaultLines_Hooks.back());
}

TEST_F(PhotometryWindowTest, AFilterDaOnTheStimulusDaIsRefusedAfterTheOldOneWentToZero) {
  Services_IOControlHooks.isStimDac = [](int32_t da) { return da == 0; };
  Choose(4);
  ASSERT_TRUE(D().open);
  ClearOutputLog_TanqSim();
  DefaultLines_Hooks.clear();
  Pick(DacFilter_Photometry, 0);
  EXPECT_EQ(1, P().DacFilter);
  // Choosing channel 0 zeroes the old channel 1, and then the choice is refused. The log therefore
  // holds one 0 V write on DA 1, nothing on DA 0 and exactly one Notebook line.
  EXPECT_EQ(std::vector<double>{0.0}, Volts(1));
  EXPECT_TRUE(Volts(0).empty());
  ASSERT_EQ(1u, DefaultLines_Hooks.size());
  EXPECT_EQ("! ## Photometry-DAC used for Stim-DAC ## ", DefaultLines_Hooks[0]);
  // A free channel is taken and gets the filter voltage.
  Pick(DacFilter_Photometry, 3);
  EXPECT_EQ(3, P().DacFilter);
  ASSERT_FALSE(Volts(3).empty());
  EXPECT_NEAR(3.2121, Volts(3).back(), 1.0 / 3200);
  // The test pulse's DA trigger on the channel is refused too.
  Settings_Setup.TestTrigMode = 1, Settings_Setup.TestTrigChannel = 2;
  Pick(DacFilter_Photometry, 2);
  EXPECT_EQ(3, P().DacFilter);
  EXPECT_EQ("! ## Photometry-DAC used for Trigger-DAC ## ", DefaultLines_Hooks.back());
}

TEST_F(PhotometryWindowTest, CameraTriggerConflictsAreRefusedWithTheirAlerts) {
  Services_IOControlHooks.isStimDac = [](int32_t da) { return da == 0; };
  Choose(1, true);
  ASSERT_TRUE(Has(CameraTrigger_Photometry));
  // The monochromator's camera trigger starts at entry 11. Entries 1 and 0 are refused below
  // because they clash with the filter DA and with the stimulus DA.
  EXPECT_EQ(11, P().CameraTrigger);
  Pick(CameraTrigger_Photometry, 1);  // the monochromator's DA
  EXPECT_TRUE(Said(" ## Camera Trigger conflicts with DAC used for Monochromator ## "));
  EXPECT_EQ(11, P().CameraTrigger);
  Pick(CameraTrigger_Photometry, 0);
  EXPECT_TRUE(Said(" ## Camera Trigger already used for Stim-DAC ## "));
  EXPECT_EQ(11, P().CameraTrigger);
  // The test pulse's trigger DA gives way.
  Settings_Setup.TestTrigMode = 1, Settings_Setup.TestTrigChannel = 2;
  // A scale of 2.0 makes the reset visible: when the camera trigger takes over the channel, its
  // scale goes back to 1.0 and test-trigger mode drops to 0.
  IO_Digitizer.Dac[2].Scale = 2.0;
  Pick(CameraTrigger_Photometry, 2);
  EXPECT_TRUE(Said(" ## Camera Trigger used for Trigger-DAC, Trigger-DAC deactivated ## "));
  EXPECT_EQ(0, Settings_Setup.TestTrigMode);
  EXPECT_EQ(2, P().CameraTrigger);
  EXPECT_EQ(1.0, IO_Digitizer.Dac[2].Scale);

  // A filter wheel uses the digital lines: only DA channels are offered,
  // and a digital trigger on them fails the filter check.
  Shutdown_Photometry();
  Settings_Setup.ImagingKind = 0;
  Settings_Setup.TestTrigMode = 3, Settings_Setup.TestTrigBit = 5;
  DefaultLines_Hooks.clear();
  Choose(2, true);
  ASSERT_TRUE(Has(CameraTrigger_Photometry));
  // The filter wheel starts at entry 1. Configuring it with the test trigger on a digital line
  // writes three Notebook lines; the first and third are checked.
  EXPECT_EQ(1, P().CameraTrigger);
  ASSERT_EQ(3u, DefaultLines_Hooks.size());
  EXPECT_EQ("! ## Imaging: Digital port used for Trigger-out ## ", DefaultLines_Hooks[0]);
  EXPECT_EQ("! ##       Trigger-out is digital line  5    ## ", DefaultLines_Hooks[2]);
}

TEST_F(PhotometryWindowTest, UndoRestoresTheConstantsOfTheLastConfigure) {
  Choose(4);
  P().Kd = 5, P().Background1 = 0.3, P().Background3 = 0.7;
  // Undo brings back the values that Kd and both backgrounds had when Choose configured the
  // window.
  Click(Undo_PhotometryItem);
  EXPECT_EQ(1.0, P().Kd);
  EXPECT_EQ(0.0, P().Background1);
  EXPECT_EQ(0.0, P().Background3);
  // Done takes the undo copy.
  P().Kd = 2;
  // Closing with Done hides the window and makes Kd = 2 the new undo state, so the next Undo
  // returns 2, not 1.
  EXPECT_TRUE(Close_ModDialog(&D()));
  EXPECT_FALSE(D().showing);
  P().Kd = 3;
  Click(Undo_PhotometryItem);
  EXPECT_EQ(2.0, P().Kd);
  // Broadcasts 5 and 6 hide and show the window list.
  DoBroadcast_ModDialog(5);
  EXPECT_TRUE(D().items[WindowSwitch_Photometry]->hidden);
  DoBroadcast_ModDialog(6);
  EXPECT_FALSE(D().items[WindowSwitch_Photometry]->hidden);
}

// ---- the stored layout ---------------------------------------------------------------------------

bool operator==(const DialogRect& a, const DialogRect& b) {
  return a.top == b.top && a.left == b.left && a.bottom == b.bottom && a.right == b.right;
}

TEST_F(PhotometryWindowTest, ItsStoredLayoutComesBackAndADamagedOneGivesTheBuiltLayout) {
  // The trailing slash makes StoreLayout write folder/Photometry.dia, and Reopen reads the layout
  // back from there.
  Assign_Strings(DiaFilesPath_IODialog, StrIn::C((folder + "/").c_str()));
  Choose(4);
  ASSERT_TRUE(D().open);
  // The built rectangle and digits are kept because every damaged file below has to bring back
  // exactly these.
  const DialogRect built = D().items[Kd_Photometry]->rect;
  const int16_t builtDigits = D().items[Kd_Photometry]->digits;
  // The user moves the Kd field, shows it with two digits and renames its label.
  DialogItem& kd = *D().items[Kd_Photometry];
  kd.rect.top += 30, kd.rect.bottom += 30, kd.rect.left += 12, kd.rect.right += 12;
  const DialogRect moved = kd.rect;
  kd.digits = 2;
  Assign_Strings(D().items[KdH_Photometry]->text, "Kd (uM)");
  const std::vector<char> stored = StoreLayout();
  // The file is a 512-byte header followed by 312-byte records, starting with the window record.
  ASSERT_EQ(512u + 71 * 312u, stored.size());

  // The stored rectangle, digits and label come back, while the title and the 230 height still
  // follow device 4.
  ASSERT_TRUE(Reopen());
  EXPECT_TRUE(D().items[Kd_Photometry]->rect == moved);
  EXPECT_EQ(2, D().items[Kd_Photometry]->digits);
  EXPECT_STREQ("Kd (uM)", D().items[KdH_Photometry]->text);
  EXPECT_STREQ("Photometry:  pti DeltaRAM", D().items[0]->text);
  EXPECT_EQ(230, Height());
  // The moved field still edits Kd.
  MacroItem r{};
  r.item = Kd_Photometry;
  // The new Kd goes in through longReal, and the edit still reaches P().Kd after the field was
  // moved.
  r.value.longReal = 2.5;
  StoreItemValue_ModDialog(&D(), Kd_Photometry, D().lastValue, false);
  PlaybackItem_ModDialog(&D(), r, true);
  EXPECT_EQ(2.5, P().Kd);

  // A damaged file: the window opens as built (an unreadable header after
  // the conflict alert, answered "Abort"); only the window record read
  // counts as read, and the items keep what was built.
  auto int32At = [](std::vector<char>& f, size_t at, int32_t v) { std::memcpy(f.data() + at, &v, sizeof v); };
  struct Case {
    const char* what;
    std::function<void(std::vector<char>&)> damage;
    const char* alert;
  } cases[] = {
      {"cut inside its header", [](std::vector<char>& f) { f.resize(100); }, nullptr},
      {"a header length other than 512", [&](std::vector<char>& f) { int32At(f, 84, 500); }, "Header Length conflict"},
      {"written in the other byte order", [](std::vector<char>& f) { f[96] ^= 1; }, "Version conflict (wrong CPU)"},
      {"a record length shorter than a record", [&](std::vector<char>& f) { int32At(f, 88, 20); },
       "Header Length conflict"},
      {"no window title", [](std::vector<char>& f) { std::memset(f.data() + 512 + 88, 0, 80); }, nullptr},
      {"cut after the window record", [](std::vector<char>& f) { f.resize(512 + 312 + 100); }, nullptr},
      {"items of noise", [](std::vector<char>& f) { for (size_t i = 512 + 312; i < f.size(); ++i) f[i] = char(i * 37); },
       nullptr},
  };
  // Each case starts from a copy of the good file, so only its own damage is in play.
  for (const Case& c : cases) {
    SCOPED_TRACE(c.what);
    std::vector<char> file = stored;
    c.damage(file);
    // The temporary stream is flushed and closed at the end of this statement, before Reopen reads
    // the file.
    std::ofstream(folder + "/Photometry.dia", std::ios::binary).write(file.data(), std::streamsize(file.size()));
    ClearAppeared_PModal();
    ASSERT_TRUE(Reopen());
    EXPECT_TRUE(D().items[Kd_Photometry]->rect == built);
    EXPECT_EQ(builtDigits, D().items[Kd_Photometry]->digits);
    EXPECT_STREQ("Kd * Sf", D().items[KdH_Photometry]->text);
    EXPECT_STREQ("Photometry:  pti DeltaRAM", D().items[0]->text);
    EXPECT_EQ(230, Height());
    EXPECT_TRUE(Shown(Kd_Photometry));
    // Cases without alert text check only the layout; their alerts are not examined.
    if (c.alert != nullptr) {
      EXPECT_TRUE(Said(c.alert));
    }
  }
  // Clearing the first character empties the global path, so later tests neither read nor write
  // layout files.
  DiaFilesPath_IODialog[0] = 0;
}

// The layout file is named after the bare title, the same for every light
// source; the calibration of the monochromator starts hidden.
TEST_F(PhotometryWindowTest, ALayoutStoredWithTheCalibrationOrForAnotherSourceKeepsTheWindowItsSources) {
  Assign_Strings(DiaFilesPath_IODialog, StrIn::C((folder + "/").c_str()));
  Choose(1);
  ASSERT_TRUE(D().open);
  Click(ShowCalib_Photometry);
  // Showing the calibration pane makes the monochromator's window 480 high instead of 195.
  ASSERT_EQ(480, Height());
  Assign_Strings(D().items[RmaxH_Photometry]->text, "Ratio max");
  StoreLayout();
  ASSERT_TRUE(Reopen());
  EXPECT_STREQ("Ratio max", D().items[RmaxH_Photometry]->text);
  // The renamed label comes back, but the window reopens at 195 with the pane hidden, even though
  // the layout was stored while it showed.
  EXPECT_EQ(195, Height());
  EXPECT_FALSE(Shown(ScanWindow_Photometry));
  EXPECT_FALSE(Shown(FSlope_Photometry));
  Click(ShowCalib_Photometry);
  EXPECT_EQ(480, Height());
  EXPECT_TRUE(Shown(ScanWindow_Photometry));

  // Another source: the monochromator's layout is put aside.
  Shutdown_Photometry();
  InitParams_79(P(), 0);
  Settings_Setup.PhotoKind = 0;
  // Device 4 gets its built labels, height and FSlope field back, even though its layout file
  // carries the monochromator's renamed label.
  Choose(4);
  ASSERT_TRUE(D().open);
  EXPECT_STREQ("Photometry:  pti DeltaRAM", D().items[0]->text);
  EXPECT_STREQ("R-max", D().items[RmaxH_Photometry]->text);
  EXPECT_STREQ("Volts/nm", D().items[FSlopeH_Photometry]->text);
  EXPECT_EQ(230, Height());
  EXPECT_TRUE(Shown(FSlope_Photometry));
  DiaFilesPath_IODialog[0] = 0;
}

TEST_F(PhotometryWindowTest, ShutterKindAndSecondMonitorFollowTheirLists) {
  Choose(4);
  EXPECT_FALSE(Shown(ShutterOpen_PhotometryItem));
  Pick(ShutterType_Photometry, 2);
  EXPECT_EQ(2, P().Shutter);
  EXPECT_TRUE(Shown(ShutterOpen_PhotometryItem));
  EXPECT_FALSE(D().items[Adc2Value_Photometry]->enabled);
  Pick(Adc2Signal_Photometry, 3);
  EXPECT_EQ(3, P().Adc2Signal);
  EXPECT_TRUE(D().items[Adc2Value_Photometry]->enabled);
  Pick(Adc2Signal_Photometry, 17);
  EXPECT_FALSE(D().items[Adc2Value_Photometry]->enabled);
}

// ---- the calibration --------------------------------------------------------------------------

TEST_F(PhotometryWindowTest, FactorsFollowTheGratingOrTheLinearLawAndRefuseEqualVoltages) {
  Choose(1);
  // With the monochromator's defaults, the grating law maps 380 nm to -4.5 V and 505 nm to 2.5 V.
  ComputeFactors_88();
  EXPECT_NEAR(0.072511, P().FSlope, 5e-7);
  EXPECT_NEAR(1.82353, P().FOffset, 5e-6);
  EXPECT_NEAR(-4.5, WavelengthToVolts_Photometry(380), 1e-9);
  EXPECT_NEAR(2.5, WavelengthToVolts_Photometry(505), 1e-9);

  Pick(CalibMode_Photometry, 1);
  EXPECT_FALSE(Shown(DegOffs_Photometry));
  P().WaveLength1 = 340, P().Volt1 = -2, P().WaveLength2 = 380, P().Volt2 = 2;
  // Linear law: 340 nm at -2 V and 380 nm at 2 V give a slope of 40 nm / 4 V = 10, and an offset
  // of 360 nm at 0 V.
  ComputeFactors_88();
  EXPECT_DOUBLE_EQ(10.0, P().FSlope);
  EXPECT_DOUBLE_EQ(360.0, P().FOffset);

  struct Case {
    char mode;
    double l1, v1, l2, v2;
  };
  // Equal voltages in either mode, and a 2000 nm point in grating mode, each raise one alert.
  // FSlope and FOffset are set to 10 and 360 first, so any write would show.
  for (const Case& c : {Case{1, 340, 1, 380, 1}, Case{0, 340, 1, 380, 1}, Case{0, 340, -2, 2000, 2}}) {
    P().CalibrationMode = c.mode;
    P().FSlope = 10, P().FOffset = 360;
    P().WaveLength1 = c.l1, P().Volt1 = c.v1, P().WaveLength2 = c.l2, P().Volt2 = c.v2;
    ClearAppeared_PModal();
    ComputeFactors_88();
    EXPECT_EQ(10.0, P().FSlope) << c.l2;
    EXPECT_EQ(360.0, P().FOffset) << c.l2;
    EXPECT_EQ(1u, Appeared_PModal().size()) << c.l2;
  }
}

TEST_F(PhotometryWindowTest, ScansWithoutInterfaceFindTheSimulatedPeaksAndDrawThem) {
  Choose(1);
  Click(ShowCalib_Photometry);
  int32_t top = 0, left = 0, height = 0, width = 0;
  GetWindowPos_ModDialog(&D(), top, left, height, width);
  EXPECT_EQ(480, height);
  ASSERT_TRUE(Shown(ScanWindow_Photometry));
  Shutdown_Tanq();
  ASSERT_EQ(0, Status_Tanq());
  // Limits beyond ±10 V are brought back to -10 and 10 by the scan.
  P().MinVolt = -12, P().MaxVolt = 12;
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  Click(Scan1_Photometry);
  EXPECT_EQ(-10.0, P().MinVolt);
  EXPECT_EQ(10.0, P().MaxVolt);
  // Steps are 20/398 V apart, so step 100 lies at -10 + 100 × 0.050251 ≈ -4.9749 V, drawn as "max
  // at:  -4.975 V". Scan 2's peak at step 300 is ≈ 5.0754 V.
  EXPECT_NEAR(-10 + 100 * 20.0 / 398, P().Volt1, 1e-12);
  Click(Scan2_Photometry);
  EXPECT_NEAR(-10 + 300 * 20.0 / 398, P().Volt2, 1e-12);
  std::vector<std::string> texts = LoggedTexts_PDraw();
  EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), "max at:  -4.975 V"));
  EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), "max at:   5.075 V"));
  // The polyline holds the 400 readings, its highest point at step 300.
  GraphicsWindow* w = D().items[ScanWindow_Photometry]->part.window.graphics;
  ASSERT_NE(nullptr, w);
  EXPECT_EQ(32000, ScanReadings_Photometry[300]);
  EXPECT_GT(w->polylines[0].count, 0);

  // Hiding the pane brings the window back to its built height of 195.
  Click(HideCalib_Photometry);
  GetWindowPos_ModDialog(&D(), top, left, height, width);
  EXPECT_EQ(195, height);
}

TEST_F(PhotometryWindowTest, AFlatResponseFindsNoMaximumAndKeepsTheVoltage) {
  Choose(1);
  Click(ShowCalib_Photometry);
  // AD 2 listens to the idle DA 2 of the simulated interface.
  P().Adc1Signal = 2;
  P().Volt1 = 0.5;
  SetLogging_PDraw(true);
  ClearLog_PDraw();
  Click(Scan1_Photometry);
  // Without a maximum, the scan leaves Volt1 as it was and writes "no max found" in the scan
  // window.
  EXPECT_EQ(0.5, P().Volt1);
  const std::vector<std::string> texts = LoggedTexts_PDraw();
  EXPECT_NE(texts.end(), std::find(texts.begin(), texts.end(), "no max found"));
  // MinVolt above MaxVolt scans downwards without harm.
  P().MinVolt = 5, P().MaxVolt = -5;
  Click(Scan2_Photometry);
  EXPECT_TRUE(std::isfinite(P().Volt2));
}

// ---- the protocol event ------------------------------------------------------------------------

TEST_F(PhotometryWindowTest, EventMovesTheSourceInItsOrder) {
  Choose(4);
  Pick(ShutterType_Photometry, 2);
  ClearOutputLog_TanqSim();
  PhotometryParams p{};
  p.wavelength = 340, p.wavelengthGiven = true, p.openShutter = true;
  ProtocolEvent e = Event(p);
  ExecuteEvent_Photometry(&e);
  // The shutter type was set to entry 2, so opening the shutter sets bit 7 of digital port 0
  // together with the 340 nm voltage.
  EXPECT_NEAR(2.35554, Volts(1).back(), 1.0 / 3200);
  EXPECT_EQ(0x80, DigitalOut_TanqSim(0) & 0x80);
  EXPECT_TRUE(ShutterOpen_Photometry);
  // A new resting value with "go to resting": the source ends there, shut.
  p = PhotometryParams{};
  p.restWavelength = 350, p.restGiven = true, p.setRest = true;
  e = Event(p);
  ExecuteEvent_Photometry(&e);
  // The new rest of 350 nm becomes both Resting and WaveLength0, and the DA goes to 2.1414 V with
  // bit 7 cleared.
  EXPECT_EQ(350.0, P().Resting);
  EXPECT_EQ(350.0, P().WaveLength0);
  EXPECT_NEAR(-0.021414 * (350 - 450), Volts(1).back(), 1e-4);
  EXPECT_EQ(0, DigitalOut_TanqSim(0) & 0x80);
  // Close wins over open.
  p = PhotometryParams{};
  p.openShutter = p.closeShutter = true;
  e = Event(p);
  ExecuteEvent_Photometry(&e);
  // With both flags set, the shutter ends up closed.
  EXPECT_FALSE(ShutterOpen_Photometry);
  // No speed for this device.
  p = PhotometryParams{};
  p.speed = 5, p.speedGiven = true;
  e = Event(p);
  ExecuteEvent_Photometry(&e);
  // Device 4 takes no speed, so Speed keeps its default of 1.
  EXPECT_EQ(1, P().Speed);
}

TEST_F(PhotometryWindowTest, EventOnAFilterWheelSetsTheNearestPosition) {
  Choose(2);
  P().DeadTime = 0.01;
  ClearOutputLog_TanqSim();
  PhotometryParams p{};
  p.wavelength = 3.6, p.wavelengthGiven = true;
  ProtocolEvent e = Event(p);
  ExecuteEvent_Photometry(&e);
  // 3.6 is set to the nearest position, 4, which goes out as the low four bits of digital port 0.
  EXPECT_EQ(4, P().FilterPos);
  EXPECT_EQ(4, DigitalOut_TanqSim(0) & 0x0F);
  // Without a light source the event does nothing.
  P().Device = 5;
  p.wavelength = 7;
  e = Event(p);
  ExecuteEvent_Photometry(&e);
  // Device 5 has no light source, so FilterPos stays 4 even though 7 was asked for.
  EXPECT_EQ(4, P().FilterPos);
}

}  // namespace
