// The amplifier menu: which items an installation gives and their numbers,
// the C-fast submenu's marks, the automatic C-slow and time-out dialogues
// with their checks, the version text and the hardware options texts.
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "../daq/TanqFixture.h"
#include "amplifier/VexaNBase.h"
#include "amplifier/VexaNInit.h"
#include "amplifier/VexaNMenus.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNInit.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNSelect.h"
#include "amplifier/VxNTypes.h"
#include "daq/TanqBase.h"
#include "daq/Tanq.h"
#include "dialogs/Alert.h"
#include "dialogs/InputDialog.h"
#include "dialogs/ModMenus.h"
#include "platform/PBackend.h"
#include "platform/PMenu.h"
#include "platform/PModal.h"
#include "window/TermIO.h"

namespace {

// Each test starts from a headless backend with a menu bar, the dialogue modules and a closed
// Loxar H board; the scripted answers and the record of shown modals are emptied, so every queued
// answer and every recorded alert belongs to the running test.
class VexaNMenusTest : public TanqFixture {
 protected:
  void SetUp() override {
    TanqFixture::SetUp();
    Start_PBackend(Headless_PBackend, 1024, 768);
    NewMenuBar_PMenu(129, "Galvora");
    InitModule_ModMenus();
    InitModule_TermIO();
    InitModule_Alert();
    InitModule_InputDialog();
    InitAllModules_VexaNInit();
    SetBoardType_Tanq(2);  // a Loxar H, closed
    ClearAnswers_PModal();
    ClearAppeared_PModal();
    // State_VxNTypes starts from the panel's default state, so a test sets only the fields it
    // checks.
    GetDefaultState_VxNPanel();
  }
  void TearDown() override {
    // The menu is removed before the selection module shuts down, and answers left in the queue
    // are dropped so they cannot reach the next test.
    Shutdown_VexaNMenus();
    Shutdown_VxNSelect();
    ClearAnswers_PModal();
    TanqFixture::TearDown();
  }
  // Item numbers run from 1 to CountItems_ModMenus, so the vector's index is one less than the
  // item number.
  static std::vector<std::string> Texts(int32_t menu) {
    std::vector<std::string> v;
    for (int32_t i = 1; i <= CountItems_ModMenus(menu); ++i) {
      char s[256];
      GetItemText_ModMenus(menu, i, s);
      v.emplace_back(s);
    }
    return v;
  }
  // The menu and version texts read these globals, so Title_VxNBase is refreshed from the kind
  // each time it changes.
  static void Kind(uint8_t kind, uint8_t adBoard, char letter) {
    AmplKind_VxNBase = kind;
    ADBoard_VxNBase = adBoard;
    BoardVersion_VxNBase = letter;
    GetName_VxNBase(kind, Title_VxNBase);
  }
  // Answers the three-field dialogue with the texts and OK.
  static void Fields(const std::string& a, const std::string& b, const std::string& c) {
    // The scripted answer presses button 1 and fills the items numbered 6, 8 and 10 with the three
    // texts; one answer serves one showing of the dialogue.
    QueueAnswer_PModal(PScriptedAnswer{1, "", {{6, a}, {8, b}, {10, c}}});
  }
};

TEST_F(VexaNMenusTest, InterfaceOnlyGivesASeparatorAndTheInfoItem) {
  // Kind 1 with every option false leaves only the separator and the version item; an index of 0
  // in Items_VexaNMenus marks an item that is absent.
  Kind(1, 3, 0);
  Install_VexaNMenus("Amplifier", 1, false, false, false, false, false, false, false);
  ASSERT_NE(0, VexaNMenu_VexaNMenus);
  char version[256];
  GetVersionInfo_VexaNMenus(version);
  EXPECT_EQ((std::vector<std::string>{"-", version}), Texts(VexaNMenu_VexaNMenus));
  EXPECT_EQ(2, Items_VexaNMenus.info);
  EXPECT_EQ(0, Items_VexaNMenus.initialize);
}

TEST_F(VexaNMenusTest, AmplifierItemsCloseUpWithoutTheExtendedRanges) {
  Kind(3, 2, 'S');
  VxNBoards_VxNBase = 1;
  SerialNumber_VxNBase[0] = 0;
  // Every option is on, yet the C-fast range and join items are absent (index 0), so the items
  // after them close up and the version item lands at 15.
  Install_VexaNMenus("Amplifier", 3, true, true, true, true, true, true, true);
  const std::vector<std::string> expected = {
      "Enable Batch Control", "Enable Background", "C-fast Mode", "Log Tracking", "Auto C-slow Settings",
      "Auto Rs-Comp Settings", "Timeout Settings", "Monitor Refresh Interval", "Search Mode Delay",
      "Minimum Test Pulse Interval", "-", "Test and Calibrate", "Initialize VexaT", "-", "VexaT-S"};
  std::vector<std::string> got = Texts(VexaNMenu_VexaNMenus);
  ASSERT_FALSE(HasRefGainTrim_VxNPanel());  // so the Rs-comp settings item is there
  EXPECT_EQ(expected, got);
  EXPECT_EQ(15, Items_VexaNMenus.info);
  EXPECT_EQ(0, Items_VexaNMenus.cfastRange);
  EXPECT_EQ(0, Items_VexaNMenus.join);
  // The C-fast submenu: with the extended range on both are disabled and
  // "Computed" is checked.
  const int32_t sub = Items_VexaNMenus.cfastMenu;
  ASSERT_NE(0, sub);
  EXPECT_EQ((std::vector<std::string>{"Use Lookup Table", "Computed"}), Texts(sub));
  // With CFastHigh off the mark follows ComputedCFast_VxNBase: false checks "Use Lookup Table";
  // with CFastHigh on both items are disabled and "Computed" is checked whatever that flag holds.
  ComputedCFast_VxNBase = false;
  State_VxNTypes.CFastHigh = false;
  UpdateMenu_VexaNMenus();
  EXPECT_TRUE(GetItemChecked_ModMenus(sub, 1));
  EXPECT_TRUE(GetItemEnabled_ModMenus(sub, 2));
  State_VxNTypes.CFastHigh = true;
  UpdateMenu_VexaNMenus();
  EXPECT_FALSE(GetItemEnabled_ModMenus(sub, 1));
  EXPECT_FALSE(GetItemEnabled_ModMenus(sub, 2));
  EXPECT_TRUE(GetItemChecked_ModMenus(sub, 2));
  EXPECT_FALSE(GetItemChecked_ModMenus(sub, 1));
  // A toggle inverts its flag and its mark.
  WriteCapTrack_VexaNBase = false;
  ExecuteMenuProc_ModMenus(VexaNMenu_VexaNMenus, Items_VexaNMenus.logTracking);
  EXPECT_TRUE(WriteCapTrack_VexaNBase);
  EXPECT_TRUE(GetItemChecked_ModMenus(VexaNMenu_VexaNMenus, Items_VexaNMenus.logTracking));
}

TEST_F(VexaNMenusTest, AutoCSlowSettingsRefuseWhatIsOutOfRangeUntilValid) {
  Kind(3, 2, 'S');
  Install_VexaNMenus("Amplifier", 3, false, false, false, false, false, false, false);
  State_VxNTypes.AutoCSlowAmplitude = 0.005;
  State_VxNTypes.AutoCSlowCycles = 10;
  State_VxNTypes.AutoTimeout = 8.0;
  // 25 mV is accepted by the range check but warned about; "Decline" shows the dialogue again with
  // 25 still in the first field, "Accept" keeps it. Four modals appear: dialogue, warning,
  // dialogue, warning. The 0.2 s timeout is raised to 1 s.
  Fields("25", "10", "0.2");
  QueueButton_PModal("Decline");
  Fields("25", "10", "0.2");  // shown again with 25 mV
  QueueButton_PModal("Accept");
  ExecuteMenuProc_ModMenus(VexaNMenu_VexaNMenus, Items_VexaNMenus.autoCSlow);
  EXPECT_DOUBLE_EQ(0.025, State_VxNTypes.AutoCSlowAmplitude);
  EXPECT_EQ(10, State_VxNTypes.AutoCSlowCycles);
  EXPECT_EQ(1.0, State_VxNTypes.AutoTimeout);
  const auto& shown = Appeared_PModal();
  ASSERT_EQ(4u, shown.size());
  EXPECT_EQ((std::vector<std::string>{"Accept", "Decline"}), shown[1].buttons);
  EXPECT_EQ(0u, shown[1].texts.at(0).find("The C-slow Peak Amplitude ( ")) << shown[1].texts[0];
  EXPECT_NE(std::string::npos, shown[1].texts[0].find("V ) is very large.\rDefault is 5mV.")) << shown[1].texts[0];
  EXPECT_EQ(25.0, std::stod(shown[2].fields.at(0)));
  // 0.5 mV, 40 and 3 cycles are refused; Cancel changes nothing.
  ClearAppeared_PModal();
  // Each refused entry brings an alert and then the dialogue again, so the next queued fields
  // answer it; the final "Cancel" leaves amplitude and cycles as they were.
  Fields("0.5", "10", "8");
  QueueButton_PModal("OK");
  Fields("5", "40", "8");
  QueueButton_PModal("Ok");
  Fields("5", "3", "8");
  QueueButton_PModal("Ok");
  QueueButton_PModal("Cancel");
  ExecuteMenuProc_ModMenus(VexaNMenu_VexaNMenus, Items_VexaNMenus.autoCSlow);
  EXPECT_DOUBLE_EQ(0.025, State_VxNTypes.AutoCSlowAmplitude);
  EXPECT_EQ(10, State_VxNTypes.AutoCSlowCycles);
  std::vector<std::string> refusals;
  // Alerts carry texts but no fields, which tells the refusals apart from the dialogue showings.
  for (const PModalRecord& r : Appeared_PModal())
    if (!r.texts.empty() && r.fields.empty()) refusals.push_back(r.texts[0]);
  ASSERT_EQ(3u, refusals.size());
  EXPECT_NE(std::string::npos, refusals[0].find("V ) must be  >=  1mV.\rDefault is 5mV."));
  EXPECT_EQ("Too many C-slow Cycles: 40.\rMin is 4, max is 38, default is 10.", refusals[1]);
  EXPECT_EQ("Too few C-slow Cycles: 3.\rMin is 4, max is 38, default is 10.", refusals[2]);
  EXPECT_EQ(0, QueuedAnswers_PModal());
}

TEST_F(VexaNMenusTest, TimeoutsBelowOneSecondBecomeOneSecond) {
  Kind(3, 2, 'S');
  Install_VexaNMenus("Amplifier", 3, false, false, false, false, false, false, false);
  TimeoutGLeak_VxNBase = 8.0;
  // An unreadable third field keeps the dialogue open, so only "Cancel" ends it and
  // TimeoutGLeak_VxNBase keeps 8.
  Fields("0.2", "12", "nonsense");
  QueueButton_PModal("Cancel");  // the unreadable field keeps the dialogue up
  ExecuteMenuProc_ModMenus(VexaNMenu_VexaNMenus, Items_VexaNMenus.timeouts);
  EXPECT_EQ(8.0, TimeoutGLeak_VxNBase);
  // Here 0.2 and -1 are both raised to the 1 s minimum, while 12 is taken as given.
  Fields("0.2", "12", "-1");
  ExecuteMenuProc_ModMenus(VexaNMenu_VexaNMenus, Items_VexaNMenus.timeouts);
  EXPECT_EQ(1.0, TimeoutCFast_VxNBase);
  EXPECT_EQ(12.0, TimeoutOffset_VxNBase);
  EXPECT_EQ(1.0, TimeoutGLeak_VxNBase);
}

TEST_F(VexaNMenusTest, VersionTextPutsTheLetterBehindTheSerial) {
  // With one board and a serial number the letter follows the serial after a dash; without a
  // serial only the title and letter remain; two boards add "/2".
  Kind(3, 2, 'S');
  VxNBoards_VxNBase = 1;
  Assign_Strings(SerialNumber_VxNBase, "123456");
  char text[256];
  GetVersionInfo_VexaNMenus(text);
  EXPECT_STREQ("VexaT, Serial No 123456-S", text);
  SerialNumber_VxNBase[0] = 0;
  GetVersionInfo_VexaNMenus(text);
  EXPECT_STREQ("VexaT-S", text);
  VxNBoards_VxNBase = 2;
  GetVersionInfo_VexaNMenus(text);
  EXPECT_STREQ("VexaT/2-S", text);
}

TEST_F(VexaNMenusTest, HardwareOptionTextsCloseUpOnlyEmptyTexts) {
  char l1[128], l2[128], l3[128], l4[128];
  // A board amplifier without device number: L2 begins with two breaks and
  // L3 with the current-clamp ranges, so nothing moves.
  Kind(3, 2, 'S');
  VxNBoards_VxNBase = 1;
  IsVexaNN_VxNBase = false;
  MaxSelectors_VxNBase = 0;
  TrivoActive_VxNBase = false;
  DeviceNumber_VxNBase[0] = 0;
  Assign_Strings(SerialNumber_VxNBase, "123456");
  SerialNumber2_VxNBase[0] = 0;
  ExtEEPROMVersion2_VxNBase[0] = 0;
  VxNState& s = State_VxNTypes;
  s.HasTrueCC = false;
  s.HasCCFast = true;
  s.HasCCGain0 = false;
  s.HasCCGain1 = true;
  s.HasCCHighGains = true;
  s.HasInternalVmon = false;
  s.HasCFastHigh = false;
  s.HasVrefX2 = true;
  HardwareOptionTexts_VexaNMenus(l1, l2, l3, l4);
  EXPECT_STREQ("VexaT, Version S, Loxar H\rSerial Number: 123456", l1);
  EXPECT_STREQ("\r\rHas CC-fast", l2);
  EXPECT_STREQ("CC-ranges:  1pA/mV, 10pA/mV, 100pA/mV", l3);
  EXPECT_STREQ("Has ext.stim.range", l4);
  // Only an interface: without a second unit number L3 takes L4.
  Kind(1, 2, 0);
  Assign_Strings(ExtEEPROMVersion1_VxNBase, "654321-X");
  TrivoActive_VxNBase = true;
  MaxDigBitOut_VxNBase = 15;
  HardwareOptionTexts_VexaNMenus(l1, l2, l3, l4);
  EXPECT_STREQ("VexaE, Loxar H\rSerial Number: 123456", l1);
  EXPECT_STREQ("\rUnit-1 Number: 654321-X", l2);
  EXPECT_STREQ("\rTrivo: 16 dig-out", l3);
  EXPECT_STREQ("", l4);
}

}  // namespace
