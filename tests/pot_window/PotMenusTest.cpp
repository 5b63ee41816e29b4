// The potentiostat's menu on the headless screen: its title and items for
// each amplifier kind, the information texts, the check marks and the
// answers of its item procedures.
#include <string>
#include <vector>

#include "acquisition/Digitizer.h"
#include "amplifier_front/PotAmplInit.h"
#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotDevice.h"
#include "amplifier_front/PotDialog.h"
#include "amplifier_front/PotSim.h"
#include "core/Hooks.h"
#include "platform/tanq/TanqSim.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "dialogs/ModMenus.h"
#include "dialogs/OpenDialogFixture.h"
#include "platform/PModal.h"
#include "pot_window/PotMenus.h"
#include "pot_window/PotWindow.h"
#include "potentiostat/stato_k/StKInit.h"
#include "potentiostat/stato_k/StKPanel.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace {

// Each test saves the globals the menu touches and starts from cleared pot and Stato state with a
// 0.3 s update delay and the name "Pot". It then builds the window, the menu module and the
// potentiostat menu in that order, with no queued answers or recorded modals.
class PotMenusTest : public OpenDialogFixture {
 protected:
  void SetUp() override {
    OpenDialogFixture::SetUp();
    savedState = State_StimBase;
    savedSettings = Settings_Setup;
    savedPot = PotState_PotBase;
    savedStato = State_StatoTypes;
    InitSettings_SetupProcs(false);
    State_StatoTypes = StatoState{};
    PotState_PotBase = PotSettings{};
    PotState_PotBase.UpdateDelay = 0.3;
    Assign_Strings(PotName_PotBase, "Pot");
    InitModule_PotWindow();
    InitModule_ModMenus();
    InitModule_PotMenus();
    ClearAnswers_PModal();
    ClearAppeared_PModal();
  }
  void TearDown() override {
    Shutdown_PotMenus();
    ClearAnswers_PModal();
    // The scale-source choice is a global that the StatoK test changes, so it is reset here.
    ScaleFromDisk_StKInit = false;
    State_StimBase = savedState;
    Settings_Setup = savedSettings;
    PotState_PotBase = savedPot;
    State_StatoTypes = savedStato;
    OpenDialogFixture::TearDown();
  }
  static void Install(uint8_t kind) {
    Settings_Setup.ActiveAmpl = kind;
    // Kinds 1, 3 and 4 map to amplifier kind 0, kinds 5 and 6 map to 1, and every other kind maps
    // to 4.
    State_StimBase.AmplKind = kind == 1 || kind == 3 || kind == 4 ? 0 : kind == 5 || kind == 6 ? 1 : 4;
    Install_PotMenus();
    // A zero menu handle means the menu was not built; this assertion returns only from the
    // helper, not from the calling test.
    ASSERT_NE(AmplMenu_2, 0);
  }
  // Menu items are numbered from 1, and each item-position global holds 0 when the installed kind
  // lacks that item.
  static std::string Text(int32_t item) {
    char text[81] = "";
    GetItemText_ModMenus(AmplMenu_2, item, text);
    return text;
  }
  static std::vector<std::string> Items() {
    std::vector<std::string> items;
    for (int32_t i = 1; i <= CountItems_ModMenus(AmplMenu_2); ++i) items.push_back(Text(i));
    return items;
  }
  static std::string Title() {
    char text[81] = "";
    GetMenuText_ModMenus(AmplMenu_2, text);
    return text;
  }
  // The expected Initialize text is built from whatever board type the Tanq layer reports, so the
  // checks hold for any board.
  static std::string Interface() {
    char name[41] = "";
    ToInterfaceName_TanqBase(GetBoardType_Tanq(), name);
    return name;
  }
  static void Choose(int32_t item) { ExecuteMenuProc_ModMenus(AmplMenu_2, item); }

  StimBaseState savedState{};
  ProgramSettings savedSettings{};
  PotSettings savedPot{};
  StatoState savedStato{};
};

TEST_F(PotMenusTest, AStatoLNamesItsInterfaceAndHasNoCalibrateItem) {
  Install(5);
  // Kind 5 titles the menu "StatoL" and names the interface in its Initialize item.
  EXPECT_EQ(Title(), "StatoL");
  EXPECT_EQ(Text(InitializeItem_8), "Initialize StatoL and " + Interface());
  EXPECT_EQ(CalibrateItem_9, 0);
  EXPECT_EQ(StimRangingItem_7, 0);
  EXPECT_EQ(Text(VersionInfoItem_15), "StatoL, Serial No n.a.");
  // The whole item list is compared before and after UpdateInfo, so any other changed text would
  // fail the check.
  const std::vector<std::string> before = Items();
  Assign_Strings(PotState_PotBase.SerialNumber, "1234");
  UpdateInfo_PotMenus();
  std::vector<std::string> expected = before;
  expected[VersionInfoItem_15 - 1] = "StatoL, Serial No 1234";
  EXPECT_EQ(Items(), expected) << "only the Initialize and version items change";
}

TEST_F(PotMenusTest, ItemsOfEachKind) {
  struct Case {
    uint8_t kind;
    bool titled, calibrate, stimRanging, eis, scale, version;
  };
  // Each flag says whether the kind has that item; kinds 7 and 8 get the plain "Potentiostat"
  // title and only the shared items.
  const Case cases[] = {
      {1, true, true, true, true, false, true},   {3, true, true, false, false, true, true},
      {4, true, true, false, false, true, true},  {6, true, false, false, false, false, true},
      {7, false, false, false, false, false, false}, {8, false, false, false, false, false, false},
  };
  for (const Case& c : cases) {
    Install(c.kind);
    SCOPED_TRACE(int(c.kind));
    if (!c.titled) {
      EXPECT_EQ(Title(), "Potentiostat");
      EXPECT_EQ(Text(InitializeItem_8), "Initialize " + Interface());
    }
    EXPECT_EQ(CalibrateItem_9 != 0, c.calibrate);
    EXPECT_EQ(StimRangingItem_7 != 0, c.stimRanging);
    EXPECT_EQ(CalibrateEISItem_10 != 0, c.eis);
    // The two scale-source items exist together and sit next to each other.
    EXPECT_EQ(ScaleFromEEPROMItem_11 != 0 && ScaleFromDiskItem_12 == ScaleFromEEPROMItem_11 + 1, c.scale);
    EXPECT_EQ(VersionInfoItem_15 != 0, c.version);
    EXPECT_EQ(Text(ECorrectionItem_3), "E vs. Reference");
    EXPECT_EQ(Text(ECorrFromDataItem_4 + 1), "Use Value in Data File");
    EXPECT_EQ(Text(UpdateDelayItem_6), "Update Delay");
    // The menu is shut down between kinds so the next Install builds it from nothing.
    Shutdown_PotMenus();
  }
}

TEST_F(PotMenusTest, AStatoKHeadWithoutScaleOptionDisablesTheScaleItems) {
  State_StatoTypes.BoardVersion = 'A';
  // With HardwareOptions 1 both scale items are disabled; setting 32 below enables them.
  State_StatoTypes.K.HardwareOptions = 1;
  Install(4);
  char model[41] = "";
  // The title, the Calibrate text and the version text all use the name the panel gives board
  // version 'A'.
  VersionToName_StKPanel('A', model);
  EXPECT_EQ(Title(), model);
  EXPECT_EQ(Text(CalibrateItem_9), std::string("Calibrate ") + model);
  EXPECT_EQ(Text(VersionInfoItem_15), std::string(model) + ", Serial No n.a. (90V)");
  EXPECT_FALSE(GetItemEnabled_ModMenus(AmplMenu_2, ScaleFromEEPROMItem_11));
  EXPECT_FALSE(GetItemEnabled_ModMenus(AmplMenu_2, ScaleFromDiskItem_12));
  EXPECT_TRUE(GetItemChecked_ModMenus(AmplMenu_2, ScaleFromEEPROMItem_11));
  ScaleFromDisk_StKInit = true;
  Update_PotMenus();
  EXPECT_TRUE(GetItemChecked_ModMenus(AmplMenu_2, ScaleFromDiskItem_12)) << "the check follows while disabled";
  State_StatoTypes.K.HardwareOptions = 32;
  Update_PotMenus();
  EXPECT_TRUE(GetItemEnabled_ModMenus(AmplMenu_2, ScaleFromDiskItem_12));
  // Choosing the EEPROM item clears the disk flag and moves the check mark to that item.
  Choose(ScaleFromEEPROMItem_11);
  EXPECT_FALSE(ScaleFromDisk_StKInit);
  EXPECT_TRUE(GetItemChecked_ModMenus(AmplMenu_2, ScaleFromEEPROMItem_11));
  EXPECT_FALSE(GetItemChecked_ModMenus(AmplMenu_2, ScaleFromDiskItem_12));
}

TEST_F(PotMenusTest, ReferenceItemsSetTheCorrectionAndTheirChecks) {
  Install(1);
  // Reference choices are consecutive items starting at ECorrectionItem_3, and the offset chosen
  // is stored as ECorrection: item +2 stores 2 and takes the check from the first item.
  Choose(ECorrectionItem_3 + 2);
  EXPECT_EQ(PotState_PotBase.ECorrection, 2);
  EXPECT_TRUE(GetItemChecked_ModMenus(AmplMenu_2, ECorrectionItem_3 + 2));
  EXPECT_FALSE(GetItemChecked_ModMenus(AmplMenu_2, ECorrectionItem_3));
  // The two data-file items turn ECorrectionFromData off and on, and the second item means on.
  Choose(ECorrFromDataItem_4 + 1);
  EXPECT_TRUE(PotState_PotBase.ECorrectionFromData);
  EXPECT_TRUE(GetItemChecked_ModMenus(AmplMenu_2, ECorrFromDataItem_4 + 1));
  Choose(ECorrFromDataItem_4);
  EXPECT_FALSE(PotState_PotBase.ECorrectionFromData);
  const bool ranging = Settings_Setup.Pot_StimRange;
  // The stimulus-ranging item toggles the setting and its check mark together.
  Choose(StimRangingItem_7);
  EXPECT_EQ(Settings_Setup.Pot_StimRange, !ranging);
  EXPECT_EQ(GetItemChecked_ModMenus(AmplMenu_2, StimRangingItem_7), !ranging);
}

TEST_F(PotMenusTest, UpdateDelayAnswers) {
  Install(7);
  const struct {
    const char* typed;
    double stored;
  } cases[] = {{"0.5", 0.5}, {"0", 0.25}, {"-1", 0.25}, {"abc", 0.25}};
  for (const auto& c : cases) {
    PotState_PotBase.UpdateDelay = 0.25;
    for (const char* p = c.typed; *p; ++p) PostKey_PEvents(uint8_t(*p), 0, 0);
    Choose(UpdateDelayItem_6);
    EXPECT_DOUBLE_EQ(PotState_PotBase.UpdateDelay, c.stored) << c.typed;
  }
  PotState_PotBase.UpdateDelay = 0.7;
  // Cancel leaves the delay unchanged, yet the prompt still appears, and its text names the
  // default.
  QueueButton_PModal("Cancel");
  Choose(UpdateDelayItem_6);
  EXPECT_DOUBLE_EQ(PotState_PotBase.UpdateDelay, 0.7);
  EXPECT_NE(Appeared_PModal().back().texts.at(0).find("Update Delay [s] (default: 0.25s):"), std::string::npos);
}

TEST_F(PotMenusTest, AnEmptySerialShowsNotAvailableAndZerosInTheOptions) {
  State_StatoTypes.BoardVersion = 'B';
  Install(3);
  char model[41] = "";
  VersionToName_StKPanel('B', model);
  // With no serial number the item reads "n.a.", while the information box shows the serial as
  // zeros.
  EXPECT_EQ(Text(VersionInfoItem_15), std::string(model) + ", Serial No n.a.");
  ClearAppeared_PModal();
  Choose(VersionInfoItem_15);
  ASSERT_EQ(Appeared_PModal().size(), 1u);
  std::string all;
  for (const std::string& t : Appeared_PModal()[0].texts) all += t + "|";
  EXPECT_NE(all.find("Pot, version B"), std::string::npos) << all;
  EXPECT_NE(all.find("Serial number: 000000"), std::string::npos) << all;
  EXPECT_NE(all.find("V-output range:  10V"), std::string::npos) << all;
}

TEST_F(PotMenusTest, WithoutAcquisitionTheInitializeAndCalibrateItemsAreOff) {
  // Without acquisition the hardware items are disabled, while the update delay stays usable.
  State_StimBase.NoAcquisition = true;
  Install(1);
  EXPECT_FALSE(GetItemEnabled_ModMenus(AmplMenu_2, InitializeItem_8));
  EXPECT_FALSE(GetItemEnabled_ModMenus(AmplMenu_2, CalibrateItem_9));
  EXPECT_FALSE(GetItemEnabled_ModMenus(AmplMenu_2, CalibrateEISItem_10));
  EXPECT_TRUE(GetItemEnabled_ModMenus(AmplMenu_2, UpdateDelayItem_6));
}

TEST_F(PotMenusTest, InitializeIsRefusedWhileAcquiringAndAskedOtherwise) {
  // A simulated board is set up and initialized so the Initialize item has live hardware to act
  // on.
  InitModule_Digitizer();
  InitModule_Tanq();
  TanqSimConfig c;
  c.board = TanqB_TanqSim;
  Configure_TanqSim(c);
  Reset_PotDevice();
  Install_PotSim();
  Settings_Setup.AmplVersion = 'A';
  Settings_Setup.ADBoard = TanqB_BoardKind;
  Settings_Setup.ActiveAmpl = 1;
  State_StimBase.AmplKind = 0;
  ASSERT_TRUE(DoInitializeHardware_PotAmplInit(true, false, false));
  ASSERT_NE(Status_Tanq(), 0);
  Assign_Strings(PotName_PotBase, "Pot");  // the window names the potentiostat
  Install(1);
  State_StimBase.Acquiring = true;
  DefaultLines_Hooks.clear();
  // Alert lines are redirected into the notebook list with a "!" prefix so the refusal text can be
  // checked exactly.
  WriteAlertLine_Hooks = [](const char* text) { DefaultLines_Hooks.push_back(std::string("!") + text); };
  ClearAppeared_PModal();
  Choose(InitializeItem_8);
  // While acquiring, the item only writes the alert and asks nothing.
  EXPECT_EQ(DefaultLines_Hooks, std::vector<std::string>{"! Cannot initialize potentiostat while acquiring! "});
  EXPECT_TRUE(Appeared_PModal().empty()) << "no question";
  State_StimBase.Acquiring = false;
  // The queued "No" answers the confirmation question that appears once acquisition stops.
  QueueButton_PModal("No");
  Choose(InitializeItem_8);
  ASSERT_EQ(Appeared_PModal().size(), 1u);
  EXPECT_NE(Appeared_PModal()[0].texts.at(0).find("Are you sure you want to initialize the Pot ?"), std::string::npos)
      << Appeared_PModal()[0].texts.at(0);
  // The hardware is shut down in reverse order of setup and the simulated board is reset, so later
  // tests start without an open device.
  Shutdown_PotDialog();
  if (StatoP_PotDevice.shutdown) StatoP_PotDevice.shutdown();
  Shutdown_Tanq();
  Reset_TanqSim();
}

}  // namespace
