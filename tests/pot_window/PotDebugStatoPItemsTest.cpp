// The Stato P service block in the Potentiostat window on the headless
// screen: which items show for the active board and channel, the
// conditional list entries, and the indexed DAC fields' labels.
#include <string>
#include <vector>

#include "dialogs/OpenDialogFixture.h"
#include "pot_window/PotDebug.h"
#include "pot_window/PotDebugStatoPItems.h"
#include "pot_window/PotWindow.h"
#include "potentiostat/stato_p/StPScale.h"
#include "potentiostat/stato_p/StPService.h"
#include "core/Buffer.h"
#include "core/BufferText.h"
#include "measure/Protocol.h"
#include "measure/TestIO.h"
#include "records/StatoTypes.h"
#include "window/TermIO.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace {

class PotDebugStatoPItemsTest : public OpenDialogFixture {
 protected:
  void SetUp() override {
    OpenDialogFixture::SetUp();
    savedState = State_StimBase;
    savedSettings = Settings_Setup;
    savedStato = State_StatoTypes;
    State_StimBase = StimBaseState{};
    InitSettings_SetupProcs(false);
    State_StatoTypes = StatoState{};
    Front_PotWindow = DefaultFront_PotWindow;
    Front_PotWindow.debugOn = [] { return true; };
    InitModule_PotWindow();
    Install_PotDebugStatoP();
  }
  void TearDown() override {
    Shutdown_PotDialog();
    StatoP_PotDebug = None_PotDebug;
    State_StimBase = savedState;
    Settings_Setup = savedSettings;
    State_StatoTypes = savedStato;
    Front_PotWindow = DefaultFront_PotWindow;
    OpenDialogFixture::TearDown();
  }
  void Open(bool dual, bool p8, uint8_t board, uint8_t channel) {
    Shutdown_PotDialog();
    Settings_Setup.ActiveAmpl = 1;
    Settings_Setup.AmplWindMode = 3;
    Settings_Setup.AmplShow = true;
    State_StatoTypes.DualChannel = dual;
    State_StatoTypes.P.AmplifierBoard = p8;
    State_StatoTypes.P.ActiveBoard = board;
    State_StatoTypes.ActiveChannel = channel;
    ASSERT_TRUE(Initialize_PotDialog());
  }
  static DialogItem* It(int32_t i) { return Dialog_PotBase.items[i]; }
  static bool Shown(int32_t i) { return It(i) != nullptr && It(i)->defined && !It(i)->hidden; }
  static size_t Entries(int32_t i) { return It(i)->part.list.menu ? It(i)->part.list.menu->entries.size() : 0; }
  // The shown items of the block as a text of ranges.
  static std::string ShownBlock() {
    std::string out;
    int32_t first = -1;
    for (int32_t i = 154; i <= 262; ++i) {
      const bool on = i <= 261 && Shown(i);
      if (on && first < 0) first = i;
      if (!on && first >= 0) {
        out += " " + std::to_string(first) + (i - 1 > first ? ".." + std::to_string(i - 1) : "");
        first = -1;
      }
    }
    return out;
  }
  StimBaseState savedState{};
  ProgramSettings savedSettings{};
  StatoState savedStato{};
};

TEST_F(PotDebugStatoPItemsTest, OneChannelHidesTheSecondBoardsTestsAndTheCMRCell) {
  Open(false, false, 1, 0);
  for (int32_t i = 180; i <= 183; ++i) EXPECT_FALSE(Shown(i)) << i;
  for (int32_t i = 177; i <= 179; ++i) EXPECT_TRUE(Shown(i)) << i;
  EXPECT_EQ(Entries(201), 4u);
  EXPECT_EQ(Entries(253), 27u);
  EXPECT_TRUE(Shown(222));
  EXPECT_FALSE(Shown(213));
  for (int32_t i : {162, 164, 206}) EXPECT_FALSE(It(i) != nullptr && It(i)->defined) << i;
}

TEST_F(PotDebugStatoPItemsTest, TheSecondStatoPBoardShowsItsTestsAndDacs) {
  Open(true, false, 2, 1);
  for (int32_t i = 177; i <= 179; ++i) EXPECT_FALSE(Shown(i)) << i;
  for (int32_t i = 180; i <= 183; ++i) EXPECT_TRUE(Shown(i)) << i;
  EXPECT_EQ(Entries(201), 5u);
  EXPECT_EQ(Entries(253), 32u);
  EXPECT_TRUE(Shown(213));
  EXPECT_TRUE(Shown(221));
  EXPECT_FALSE(Shown(237));
  EXPECT_FALSE(Shown(222));
}

TEST_F(PotDebugStatoPItemsTest, WithTheVexaTBoardActiveOnlyTheOutputOptionsAndItsBlockShow) {
  Open(true, true, 2, 1);
  EXPECT_EQ(ShownBlock(), " 154..156 256..261");
  State_StatoTypes.P.ActiveBoard = 1;
  ActivateBoardItems_PotDebugStatoP();
  EXPECT_TRUE(Shown(222));
  EXPECT_FALSE(Shown(213));
  EXPECT_FALSE(Shown(256));
}

TEST_F(PotDebugStatoPItemsTest, TheIndexedDacFieldsFollowTheFeedback) {
  Open(false, false, 1, 0);
  State_StatoTypes.P.Feedback = 1;
  Scale_StPScale.WorkElectrOffsetDac[1] = 1234;
  SetScalePointers_PotDebugStatoP();
  EXPECT_STREQ(It(208)->text, "WorkElectrOffsetDac[1]");
  EXPECT_STREQ(It(225)->text, "CoAmpOffsetDac[1]");
  EXPECT_EQ(It(207)->value, static_cast<void*>(&Scale_StPScale.WorkElectrOffsetDac[1]));
  State_StatoTypes.P.CurrentRange = 7;
  SetScalePointers_PotDebugStatoP();
  EXPECT_STREQ(It(212)->text, "CurrentOffsetDac[7]");
}

TEST_F(PotDebugStatoPItemsTest, InitWithoutAnInterfaceSaysWhyAndLeavesTheState) {
  std::vector<std::string> alerts;
  Ask_StPService.ok = [&](const std::string& m) { alerts.push_back(m); };
  Ask_StPService.beep = [] {};
  State_StatoTypes.P.Feedback = 2;
  EXPECT_FALSE(DoInitStatoP_PotDebugStatoP());
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].rfind("Initialization failed: ", 0), 0u) << alerts[0];
  EXPECT_EQ(State_StatoTypes.P.Feedback, 2);
  InitModule_StPService();
}

TEST_F(PotDebugStatoPItemsTest, WriteStateListsTheChannelsOfBothAmplifiers) {
  static bool termIO = false;
  if (!termIO) {
    termIO = true;
    InitModule_TermIO();
  }
  StatoState& s = State_StatoTypes;
  s.DualChannel = true;
  s.ActiveChannel = 0;
  s.StimDac = 3, s.TestDac = 10, s.VmonAdc = 5, s.ImonAdc = 6, s.MuxAdc = 7;
  const StatoState saved1 = States_StatoTypes[1];
  States_StatoTypes[1] = s;
  States_StatoTypes[1].StimDac = 2, States_StatoTypes[1].TestDac = 0, States_StatoTypes[1].VmonAdc = 3;
  States_StatoTypes[1].ImonAdc = 4;
  WriteStateProc_Protocol = nullptr;
  WriteState_TestBase = true;
  SetWriteState_PotDebugStatoP();
  WriteState_TestBase = false;
  States_StatoTypes[1] = saved1;
  Flush_TermIO();
  BufferHandle list = Lookup_Buffer("/Shell/List");
  ASSERT_NE(list, nullptr);
  const int32_t n = RecordCount_BufferText(list);
  ASSERT_GE(n, 2);
  char line[300] = {};
  Get_BufferText(list, n - 1, line);
  EXPECT_STREQ(line, "Ampl-1: StimDac= 3, TestDac=10, VMonAdc= 5, IMonAdc= 6, MuxAdc= 7");
  Get_BufferText(list, n, line);
  EXPECT_STREQ(line, "Ampl-2: StimDac= 2, TestDac= 0, VMonAdc= 3, IMonAdc= 4, MuxAdc= 7");
}

}  // namespace
