// The amplifier start-up with operator dialogue: the Loxar D unit of a
// VexaT_USB is looked up among simulated units (their volumes in the test's
// folder); a board answers only from the simulated rack of a Loxar H (a
// VexaT), since the simulated Loxar D carries no amplifier rack. The alerts
// are answered from the script.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../daq/TanqFixture.h"
#include "amplifier/VexaNInit.h"
#include "amplifier/VxNAD.h"
#include "amplifier/VxNAuto.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNEEPROM.h"
#include "amplifier/VxNError.h"
#include "amplifier/VxNInit.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSelect.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "core/MacEnv.h"
#include "core/RealTime.h"
#include "daq/GLP.h"
#include "daq/LoxarDInterface.h"
#include "daq/LoxarDTools.h"
#include "daq/VelnorBoards.h"
#include "dialogs/Alert.h"
#include "loxard/LoxarDService.h"
#include "platform/PMountTable.h"
#include "platform/PModal.h"
#include "platform/head/VexaNHeadSim.h"
#include "platform/loxard/SimLoxarDApi.h"
#include "tests/window/ScreenLinesFixture.h"

namespace {

class VexaNInitDialogTest : public TanqFixture {
 protected:
  void SetUp() override {
    TanqFixture::SetUp();
    root = tmp + "volumes";
    ASSERT_EQ(0, std::system(("mkdir -p '" + root + "'").c_str()));
    SetVolumesRoot_PMountTable(root);
    InitModule_LoxarDInterface();
    InitModule_LoxarDTools();
    InitModule_Alert();
    InitAllModules_VexaNInit();
    Error_VxNError = 0;
    DeviceNumber_VxNBase[0] = 0;
    TesterMode_VxNBase = false;
    Check_GLP = Enforce_GLP = false;
    ClearAnswers_PModal();
    ClearAppeared_PModal();
    TakeNotebookLines();
  }
  void TearDown() override {
    Check_GLP = Enforce_GLP = false;
    Shutdown_VexaNInit();
    Detach_VexaNHeadSim();
    Shutdown_LoxarDInterface();
    LoxarDService::DestroyService();
    ClearMountPoints_PMountTable();
    SetVolumesRoot_PMountTable("");
    units.clear();
    ClearAnswers_PModal();
    TanqFixture::TearDown();
  }
  // A Loxar D unit with a valid record; firmware 8 needs no update.
  void Unit(const std::string& serial, int32_t firmware = 8) {
    SimLoxarDConfig c;
    c.firmware = c.firmware_number = firmware;
    c.logic = 0;  // no logic yet: any firmware opens
    c.unit_serial_number = c.device_serial_number = serial;
    c.description = "Velnor LoxarD";
    c.eeprom_version = "v03";
    auto unit = SimLoxarDUnit::Create(root + "/Velnor LoxarD " + serial, c);
    ASSERT_NE(unit, nullptr);
    AddMountPoint_PMountTable(unit->Volume());
    units.push_back(std::move(unit));
  }
  // One VexaT board ('S', board 1 of the rack, latched for board 0) with its version in the large EEPROM and,
  // calibrated, its scale and C-fast areas dated today.
  void Board(bool calibrated) {
    Configure_TanqSim(TanqFixture::Board(TanqH_TanqSim));
    Attach_VexaNHeadSim(1, {'R', 'S'}, true, ForBoard_EEPROMHeadSim(TanqH_TanqSim), 65536);
    SetAnalog_VexaNHeadSim(VexaNAnalog_HeadSim{});
    MapActiveBoard_VxNBase = 1;
    ASSERT_TRUE(InitInterface_VxNAD(3, 2, false));
    SetProperties_VelnorBoards(false, false);
    SendToHardware_VxNSet = true;
    State_VxNTypes.Board = 0;
    State_VxNTypes.EEPROMKind = 2;
    BoardVersion_VxNBase = 'S';
    LoadTheState_VxNPanel();
    ASSERT_TRUE(WriteVersion_VxNEEPROM("123456S", 7, true));
    if (calibrated) {
      LoadDefaults_VxNScale();
      Scale_VxNScale.BoardVersion = 'S';
      std::memcpy(Scale_VxNScale.SerialNumber, "123456", 6);
      ToAltDate_RealTime(GetTime_RealTime(), Scale_VxNScale.CalibrationDate, false, false);
      Assign_Strings(date, Scale_VxNScale.CalibrationDate);
      Scale_VxNScale.CFastScale = 1.25;
      char text[256];
      ASSERT_TRUE(WriteScale_VxNEEPROM(text, 255)) << text;
      ASSERT_TRUE(WriteCFast_VxNEEPROM(text, 255)) << text;
    }
    Shutdown_VxNAD();
    LoadDefaults_VxNScale();
  }
  void Start(bool offerExit = false, uint8_t kind = 3) {
    InitializeAndCheckForLife_VexaNInit(kind, false, false, true, offerExit, failed, quit);
  }
  // The buttons of the start-up's choice alerts (those offering "Repeat").
  static std::vector<std::vector<std::string>> Choices() {
    std::vector<std::vector<std::string>> out;
    for (const PModalRecord& r : Appeared_PModal())
      if (!r.buttons.empty() && r.buttons.back() == "Repeat") out.push_back(r.buttons);
    return out;
  }
  // The Notebook lines of the calibration report.
  static std::vector<std::string> Report() {
    std::vector<std::string> out;
    for (const std::string& line : TakeNotebookLines())
      if (line.rfind("Calibration date", 0) == 0) out.push_back(line);
    return out;
  }
  static std::string FirstText(size_t n) {
    const auto& a = Appeared_PModal();
    return n < a.size() && !a[n].texts.empty() ? a[n].texts[0] : "";
  }
  std::string root;
  std::vector<std::unique_ptr<SimLoxarDUnit>> units;
  char date[16] = "";
  bool failed = true, quit = true;
};

TEST_F(VexaNInitDialogTest, CalibratedBoardPassesAtOnceAndReportsItsDate) {
  Board(true);
  Start();
  EXPECT_FALSE(failed);
  EXPECT_FALSE(quit);
  EXPECT_TRUE(Appeared_PModal().empty()) << FirstText(0);
  EXPECT_EQ(1.25, Scale_VxNScale.CFastScale);
  EXPECT_EQ((std::vector<std::string>{std::string("Calibration date of VexaT: ") + date}), Report());
}

TEST_F(VexaNInitDialogTest, MissingScaleOffersContinueAndRunsWithTheDefaultScale) {
  Board(false);
  QueueButton_PModal("Continue");
  Start(true);
  EXPECT_FALSE(failed);
  EXPECT_FALSE(quit);
  ASSERT_EQ(1u, Choices().size());
  EXPECT_EQ((std::vector<std::string>{"Exit", "Continue", "Repeat"}), Choices()[0]);
  const double defaultScale = Scale_VxNScale.CFastScale;
  LoadDefaults_VxNScale();
  EXPECT_EQ(Scale_VxNScale.CFastScale, defaultScale);
  // Repeated many times, the check runs again each time; "Exit" quits.
  ClearAppeared_PModal();
  for (int i = 0; i < 5; ++i) QueueButton_PModal("Repeat");
  QueueButton_PModal("Exit");
  Start(true);
  EXPECT_EQ(6u, Choices().size());
  EXPECT_TRUE(failed);
  EXPECT_TRUE(quit);
  EXPECT_EQ(0, QueuedAnswers_PModal());
}

TEST_F(VexaNInitDialogTest, EnforcedCalibrationWithoutDeviceNumberOffersOnlyExitAndRepeat) {
  Unit("100001000800000");
  Enforce_GLP = true;
  QueueButton_PModal("Repeat");
  QueueButton_PModal("Exit");
  Start(true, 5);
  ASSERT_EQ(2u, Appeared_PModal().size());
  EXPECT_EQ("VexaT_USB error: Loxar D error: Undefined Device Serial Number.", FirstText(0));
  EXPECT_EQ((std::vector<std::string>{"Exit", "Repeat"}), Appeared_PModal()[0].buttons);
  EXPECT_TRUE(failed);
  EXPECT_TRUE(quit);
}

TEST_F(VexaNInitDialogTest, AbsentNamedUnitOffersUseLastFoundWhichTakesTheUnitFound) {
  Unit("100001000800000");
  Assign_Strings(DeviceNumber_VxNBase, "100002000800000");
  QueueButton_PModal("Use Last Found");
  QueueButton_PModal("\"Demo\" Mode");
  Start(false, 5);
  const auto choices = Choices();
  ASSERT_EQ(2u, choices.size());
  EXPECT_EQ((std::vector<std::string>{"Use Last Found", "Repeat"}), choices[0]);
  EXPECT_EQ(0u, FirstText(0).find("VexaT_USB error: Device \"100002000800000\" not found")) << FirstText(0);
  EXPECT_STREQ("100001000800000", DeviceNumber_VxNBase);  // emptied, then the unit found
  // The unit was found the second time; only the board check failed then.
  EXPECT_EQ(std::string::npos, FirstText(1).find("error: Device")) << FirstText(1);
  EXPECT_EQ((std::vector<std::string>{"\"Demo\" Mode", "Repeat"}), choices[1]);
  EXPECT_TRUE(failed);
  EXPECT_FALSE(quit);
}

TEST_F(VexaNInitDialogTest, NoUnitGivesUpWithoutQuittingAndAnAlertThatCannotShowQuits) {
  QueueButton_PModal("\"Demo\" Mode");
  Start(false, 5);
  EXPECT_TRUE(failed);
  EXPECT_FALSE(quit);
  ASSERT_EQ(1u, Choices().size());
  EXPECT_EQ(0u, FirstText(0).find("VexaT_USB error: ")) << FirstText(0);
  EXPECT_EQ((std::vector<std::string>{"\"Demo\" Mode", "Repeat"}), Choices()[0]);
  // In tester mode the second button is "Cancel".
  ClearAppeared_PModal();
  TesterMode_VxNBase = true;
  QueueButton_PModal("Cancel");
  Start(false, 5);
  EXPECT_TRUE(failed);
  EXPECT_FALSE(quit);
  EXPECT_EQ((std::vector<std::string>{"Cancel", "Repeat"}), Choices().at(0));
}

TEST_F(VexaNInitDialogTest, ExpiredDateIsReportedAndWarnedAbout) {
  Board(true);
  Check_GLP = true;
  CalibExpiry_GLP = 1e-6;  // days: a date of today is already too old
  Start();
  CalibExpiry_GLP = 366;
  const std::vector<std::string> lines = Report();
  ASSERT_EQ(1u, lines.size());
  EXPECT_EQ(std::string("Calibration date of VexaT: ") + date + ", too old - is 0 days old, max. is 0 days.",
            lines[0]);
  EXPECT_EQ("The calibration file is outdated. The amplifier should be recalibrated.", FirstText(0));
}

TEST_F(VexaNInitDialogTest, PendingFirmwareUpdateEndsTheProgram) {
  Unit("100001000500000", 5);
  RemoveFakeClock();  // the Loxar D layer's FIFO check waits on the real clock
  InitModule_Tanq();
  ASSERT_TRUE(InitInterface_Tanq(LoxarD_BoardKind)) << ErrorText_TanqBase;
  Assign_Strings(ShortName_MacEnv, "Galvora");
  bool fwFailed = false, fwQuit = false;
  Check_LoxarD_Firmware_VexaNInit(fwFailed, fwQuit);
  EXPECT_TRUE(fwQuit);
  EXPECT_TRUE(fwFailed);
  const std::string text = FirstText(0);
  const std::string tail = "then on again!\rGalvora will now quit.";
  ASSERT_GE(text.size(), tail.size());
  EXPECT_EQ(tail, text.substr(text.size() - tail.size())) << text;
  EXPECT_EQ(0u, text.find("Loxar D Firmware has been updated.\r\rYou now have to power the Loxar D off,")) << text;
  InstallFakeClock(1000.0, 1.5e9);
}

}  // namespace
