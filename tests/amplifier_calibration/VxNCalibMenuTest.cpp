// The "Calibrate" menu on a board of the simulated rack: the two layouts,
// the enabling by interface and board, the scale source's check marks; the
// checks of the external correction dialogs and the gain DAC's move, the
// single amplifier's question and the C-fast table's failure texts.
#include "amplifier/calibration/VxNCalibMenu.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "LayerFixture.h"
#include "amplifier/VexaNMenus.h"
#include "amplifier/VxNAD.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNTypes.h"
#include "daq/Tanq.h"
#include "dialogs/Alert.h"
#include "dialogs/InputDialog.h"
#include "dialogs/ModMenus.h"
#include "platform/PMenu.h"
#include "platform/PModal.h"

namespace {

// The menu bar is created before the menu modules start. TearDown resets `ScaleFromDisk_VxNBase`
// because one test switches the scale source to disk.
class VxNCalibMenuTest : public LayerFixture {
 protected:
  void SetUp() override {
    LayerFixture::SetUp();
    NewMenuBar_PMenu(129, "Galvora");
    InitModule_ModMenus();
    InitModule_Alert();
    InitModule_InputDialog();
    InitTesterModules_VxNCalibMenu();
  }
  void TearDown() override {
    ShutdownTesterModules_VxNCalibMenu();
    ScaleFromDisk_VxNBase = false;
    LayerFixture::TearDown();
  }
  // Menu items are numbered from 1 to the item count, and separators are read as "-".
  static std::vector<std::string> Texts() {
    std::vector<std::string> v;
    for (int32_t i = 1; i <= CountItems_ModMenus(Menu_VxNCalibMenu); ++i) {
      char s[256];
      GetItemText_ModMenus(Menu_VxNCalibMenu, i, s);
      v.emplace_back(s);
    }
    return v;
  }
  // Returns the 1-based numbers of the enabled items, in ascending order.
  static std::vector<int32_t> Enabled() {
    std::vector<int32_t> v;
    for (int32_t i = 1; i <= CountItems_ModMenus(Menu_VxNCalibMenu); ++i)
      if (GetItemEnabled_ModMenus(Menu_VxNCalibMenu, i)) v.push_back(i);
    return v;
  }
  // Unlike the firmware test's helper, this one flattens every text of every recorded modal, in
  // order.
  static std::vector<std::string> AlertTexts() {
    std::vector<std::string> v;
    for (const PModalRecord& r : Appeared_PModal())
      for (const std::string& t : r.texts) v.push_back(t);
    return v;
  }
};

// Both layouts begin with these ten items.
const std::vector<std::string> kFixed = {"Calibrate",
                                         "Full Test",
                                         "External Gain Calibration",
                                         "External Zero Calibration",
                                         "-",
                                         "Scale from/to EEPROM",
                                         "Scale from/to Disk",
                                         "-",
                                         "Save Protocol",
                                         "Print Protocol File"};

// With `true` only the ten fixed items exist, and every index variable of the extra commands stays
// 0. With `false`, seven more items and the version text give 18 items, so the commands sit at 12
// to 16 and 18, while 11 and 17 are separators.
TEST_F(VxNCalibMenuTest, TheSubmenuHasTheTenFixedItemsAndTheMenuOfItsOwnEighteen) {
  Install_VxNCalibMenu(true, nullptr, nullptr);
  ASSERT_NE(0, Menu_VxNCalibMenu);
  EXPECT_EQ(kFixed, Texts());
  EXPECT_EQ(0, iJoinUnits_VxNCalibMenu + iSplitUnits_VxNCalibMenu + iWriteFPGA_VxNCalibMenu +
                   iWriteFirmware_VxNCalibMenu + iIdentify_VxNCalibMenu + iWriteInfo_VxNCalibMenu);

  Shutdown_VxNCalibMenu();
  EXPECT_EQ(0, Menu_VxNCalibMenu);
  Install_VxNCalibMenu(false, nullptr, nullptr);
  std::vector<std::string> all = kFixed;
  char version[256];
  // While the interface is open, the last item shows the version text returned here.
  GetVersionInfo_VexaNMenus(version);  // the interface is open
  for (const char* t : {"-", "Join Units", "Split Units", "Upgrade FPGA", "Upgrade Firmware",
                        "Identify Amplifier Unit", "-"})
    all.emplace_back(t);
  all.emplace_back(version);
  EXPECT_EQ(all, Texts());
  EXPECT_EQ((std::vector<int32_t>{12, 13, 14, 15, 16, 18}),
            (std::vector<int32_t>{iJoinUnits_VxNCalibMenu, iSplitUnits_VxNCalibMenu, iWriteFPGA_VxNCalibMenu,
                                  iWriteFirmware_VxNCalibMenu, iIdentify_VxNCalibMenu, iWriteInfo_VxNCalibMenu}));
}

TEST_F(VxNCalibMenuTest, ItemsFollowInterfaceBoardAndScaleSource) {
  Install_VxNCalibMenu(false, nullptr, nullptr);
  // A Vexa T on the open Loxar H, one unit, without the EEPROM choice.
  HardwareVersion_VxNBase &= ~uint16_t(8192);
  // With bit 8192 cleared, the EEPROM and disk items (6 and 7) and the unit commands are disabled,
  // and the mark sits on item 7.
  UpdateVersionMenu_VxNCalibMenu();
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 9, 10, 18}), Enabled());
  EXPECT_TRUE(GetItemChecked_ModMenus(Menu_VxNCalibMenu, 7));
  EXPECT_FALSE(GetItemChecked_ModMenus(Menu_VxNCalibMenu, 6));

  // The EEPROM choice: the mark follows the scale source.
  HardwareVersion_VxNBase |= 8192;
  ScaleFromDisk_VxNBase = false;
  UpdateVersionMenu_VxNCalibMenu();
  EXPECT_EQ((std::vector<int32_t>{1, 2, 3, 4, 6, 7, 9, 10, 18}), Enabled());
  EXPECT_TRUE(GetItemChecked_ModMenus(Menu_VxNCalibMenu, 6));
  // A menu command is encoded as menu id × 65536 + item number; choosing item 7 sets the disk as
  // the scale source and moves the mark from 6 to 7.
  ProcessMenuCommand_ModMenus(Menu_VxNCalibMenu * 65536 + 7);
  EXPECT_TRUE(ScaleFromDisk_VxNBase);
  EXPECT_TRUE(GetItemChecked_ModMenus(Menu_VxNCalibMenu, 7));
  EXPECT_FALSE(GetItemChecked_ModMenus(Menu_VxNCalibMenu, 6));

  // A Vexa S board may always have its firmware upgraded.
  const char letter = BoardVersion_VxNBase;
  // Board letter 'C' enables item 15, "Upgrade Firmware". The old letter is put back so the
  // following steps see the original board.
  BoardVersion_VxNBase = 'C';
  UpdateVersionMenu_VxNCalibMenu();
  EXPECT_TRUE(GetItemEnabled_ModMenus(Menu_VxNCalibMenu, 15));
  BoardVersion_VxNBase = letter;

  // Closed, on a Loxar D: only the Loxar D and unit commands.
  Shutdown_Tanq();
  // After the interface is shut down and with board type 3, only items 12 to 15 stay enabled, and
  // item 18 reads "Version Information". The board type is restored afterwards.
  const uint8_t kind = GetBoardType_VxNAD();
  SetBoardType_VxNAD(3);
  UpdateVersionMenu_VxNCalibMenu();
  EXPECT_EQ((std::vector<int32_t>{12, 13, 14, 15}), Enabled());
  char text[256];
  GetItemText_ModMenus(Menu_VxNCalibMenu, 18, text);
  EXPECT_EQ(std::string("Version Information"), text);
  SetBoardType_VxNAD(kind);
}

// The cases show that the factor check accepts 0.8 and 1.2 inclusive and that the offset check
// accepts -0.2 to 0.2 inclusive. NaN and values just outside fail both checks. A failing check
// asks once; "Cancel" sets `giveUp`, while "New Value" leaves it false. Two buttons are queued per
// round, one for each check, and `ClearAnswers_PModal` drops any that were not used.
TEST_F(VxNCalibMenuTest, CorrectionChecksAcceptTheirLimitsAndAskForNewValuesOutside) {
  struct Case {
    double value;
    bool factorOk, offsetOk;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  for (const Case& c : {Case{0.8, true, false}, Case{1.2, true, false}, Case{0.79, false, false},
                        Case{1.21, false, false}, Case{0.2, false, true}, Case{-0.2, false, true},
                        Case{0.0, false, true}, Case{-1.0, false, false}, Case{nan, false, false}}) {
    SCOPED_TRACE(c.value);
    for (const char* button : {"New Value", "Cancel"}) {
      ClearAppeared_PModal();
      QueueButton_PModal(button);
      QueueButton_PModal(button);
      bool giveUp = false;
      EXPECT_EQ(c.factorOk, CheckFactor_VxNCalibMenu(c.value, giveUp));
      EXPECT_EQ(!c.factorOk && std::string(button) == "Cancel", giveUp);
      giveUp = false;
      EXPECT_EQ(c.offsetOk, CheckOffset_VxNCalibMenu(c.value, giveUp));
      EXPECT_EQ(!c.offsetOk && std::string(button) == "Cancel", giveUp);
      ClearAnswers_PModal();
    }
  }
  // A failing value shows exactly one message per check, in the order the checks were called.
  ClearAppeared_PModal();
  bool giveUp = false;
  CheckFactor_VxNCalibMenu(1.5, giveUp);
  CheckOffset_VxNCalibMenu(0.5, giveUp);
  EXPECT_EQ((std::vector<std::string>{"Correction factors must be > 0.8 and < 1.2 !",
                                      "Offsets must be <= 0.2V and >= -0.2V !"}),
            AlertTexts());
}

// Traced: 1000 × 1.0 / 0.9 = 1111.1 gives 1111, and 0.9 is stored. 2 × 1.0 / 2.0 = 1 is kept. 2047
// × 1.0 / 0.5 = 4094 is refused, so word and factor stay. Zero, negative, huge and NaN factors are
// refused likewise, leaving the factor at 1.0.
TEST_F(VxNCalibMenuTest, ANewGainFactorMovesTheDacWordOnlyWithinItsRange) {
  struct Case {
    uint16_t dac;
    double factor;
    uint16_t dacAfter;
    double factorAfter;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // The word times the old factor over the new one, rounded; a word that
  // would leave 1..4094 (exclusive) keeps word and factor.
  for (const Case& c : {Case{1000, 0.9, 1111, 0.9}, Case{1000, 1.0, 1000, 1.0}, Case{2, 2.0, 1, 2.0},
                        Case{1, 2.0, 1, 1.0}, Case{2047, 0.5, 2047, 1.0}, Case{100, 0.0, 100, 1.0},
                        Case{100, -1.0, 100, 1.0}, Case{100, 1e9, 100, 1.0}, Case{100, nan, 100, 1.0}}) {
    SCOPED_TRACE(testing::Message() << c.dac << " / " << c.factor);
    Scale_VxNScale.Ranges[1].GainTrimDac = c.dac;
    Scale_VxNScale.GainFactor[1] = 1.0;
    FixGain_VxNCalibMenu(1, c.factor);
    EXPECT_EQ(c.dacAfter, Scale_VxNScale.Ranges[1].GainTrimDac);
    EXPECT_EQ(c.factorAfter, Scale_VxNScale.GainFactor[1]);
  }
}

// With no selectors on a single amplifier, exactly one Yes/No question appears. The result follows
// the answer, and `all` ends false either way. The text begins with "Calibrate the " and ends with
// the sentence built from the second argument.
TEST_F(VxNCalibMenuTest, ASingleAmplifierIsAskedYesOrNo) {
  IsVexaNN_VxNBase = false;
  MaxSelectors_VxNBase = 0;
  for (bool yes : {false, true}) {
    ClearAppeared_PModal();
    QueueButton_PModal(yes ? "Yes" : "No");
    bool all = true;
    EXPECT_EQ(yes, AllSelector_VxNCalibMenu(StrIn::C("Calibrate"), StrIn::C("10 min"), all));
    EXPECT_FALSE(all);
    const std::vector<std::string> texts = AlertTexts();
    ASSERT_EQ(1u, texts.size());
    const std::string tail = "This will take about 10 min. Do you want to proceed?";
    EXPECT_EQ(0u, texts[0].rfind("Calibrate the ", 0)) << texts[0];
    ASSERT_GE(texts[0].size(), tail.size());
    EXPECT_EQ(tail, texts[0].substr(texts[0].size() - tail.size()));
  }
}

// Codes 1 to 3 have their own names, and 4 gives "Unknown error". Each text ends with " while
// generating C-fast table."
TEST_F(VxNCalibMenuTest, CFastTableFailuresAreNamed) {
  const std::vector<std::pair<uint8_t, std::string>> cases = {
      {1, "Noise suspiciously low"}, {2, "Noise was high"}, {3, "Saturation occurred"}, {4, "Unknown error"}};
  for (const auto& [code, what] : cases) {
    char text[128] = "";
    CFastErrorText_VxNCalibMenu(code, StrOut(text));
    EXPECT_EQ(what + " while generating C-fast table.", std::string(text));
  }
}

}  // namespace
