// The Stato P service block in the Potentiostat window on the headless
// screen: which items show for the active board and channel, the
// conditional list entries, and the indexed DAC fields' labels.
#include <string>
#include <vector>

#include "dialogs/OpenDialogFixture.h"
#include "pot_window/PotDebug.h"
#include "pot_window/PotDebugStatoPItems.h"
#include "pot_window/PotWindow.h"
#include "potentiostat/stato_p/PotDebugStatoP.h"
#include "potentiostat/stato_p/StPScale.h"
#include "potentiostat/stato_p/StPService.h"
#include "core/Buffer.h"
#include "core/BufferText.h"
#include "measure/Protocol.h"
#include "measure/TestIO.h"
#include "records/StatoTypes.h"
#include "window/TermIO.h"
#include "amplifier/VxNSet.h"
#include "daq/Tanq.h"
#include "platform/head/StatoPHeadSim.h"
#include "platform/tanq/TanqSim.h"
#include "potentiostat/stato_p/StPSet.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace {

// Fixture for the Stato P debug block: it saves the globals it touches, opens the Potentiostat
// window with debugging on, and addresses each dialog item by its index in Dialog_PotBase.items.
class PotDebugStatoPItemsTest : public OpenDialogFixture {
 protected:
  // The saved copies are taken before any global is reset, so TearDown can put back exactly what
  // the previous test left.
  void SetUp() override {
    OpenDialogFixture::SetUp();
    savedState = State_StimBase;
    savedSettings = Settings_Setup;
    savedStato = State_StatoTypes;
    savedSend = SendToHardware_VxNSet;
    SendToHardware_VxNSet = false;  // no interface set up yet, whatever ran before
    State_StimBase = StimBaseState{};
    InitSettings_SetupProcs(false);
    State_StatoTypes = StatoState{};
    Front_PotWindow = DefaultFront_PotWindow;
    // Forcing debugOn to return true makes the window build the debug items that these tests
    // inspect.
    Front_PotWindow.debugOn = [] { return true; };
    InitModule_PotWindow();
    // The block is installed after InitModule_PotWindow, on the module state that call prepares.
    Install_PotDebugStatoP();
  }
  void TearDown() override {
    Shutdown_PotWindow();
    // StatoP_PotDebug is set back to None_PotDebug before the saved globals are restored.
    StatoP_PotDebug = None_PotDebug;
    State_StimBase = savedState;
    Settings_Setup = savedSettings;
    State_StatoTypes = savedStato;
    SendToHardware_VxNSet = savedSend;
    Front_PotWindow = DefaultFront_PotWindow;
    OpenDialogFixture::TearDown();
  }
  // Shuts any open dialog first, so Initialize_PotDialog rebuilds every item from the amplifier
  // settings and the dual, p8, board and channel values set here.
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
  // May return null for an index the window never created; Shown checks for that.
  static DialogItem* It(int32_t i) { return Dialog_PotBase.items[i]; }
  // Notebook lines written since the last call.
  static std::vector<std::string> NotebookLines() {
    // TermIO is initialized once per process, on the first call.
    static bool termIO = false;
    if (!termIO) {
      termIO = true;
      InitModule_TermIO();
    }
    Flush_TermIO();
    std::vector<std::string> out;
    // The Notebook is the "/Shell/List" text buffer; before anything has been written it may not
    // exist, and the result is then empty.
    BufferHandle list = Lookup_Buffer("/Shell/List");
    if (list == nullptr) return out;
    // Buffer records are numbered from 1.
    for (int32_t i = 1; i <= RecordCount_BufferText(list); ++i) {
      char text[300] = {};
      Get_BufferText(list, i, text);
      out.emplace_back(text);
    }
    // Every record just read is removed, so the next call returns only lines written after this
    // one.
    Remove_BufferText(list, 1, RecordCount_BufferText(list));
    return out;
  }
  // A completed change (mouse released, entry chosen) or a drag of item i.
  static void Change(int32_t i, uint8_t mode = 3) {
    // Mode 3 stands for a finished change and mode 1 for a drag; it is reset to 0 afterwards so
    // later code sees no selection in progress.
    ActiveSelectionMode_ModDialogTools = mode;
    It(i)->executeProc();
    ActiveSelectionMode_ModDialogTools = 0;
  }
  static bool Shown(int32_t i) { return It(i) != nullptr && It(i)->defined && !It(i)->hidden; }
  // Returns 0 for an item without a list menu.
  static size_t Entries(int32_t i) { return It(i)->part.list.menu ? It(i)->part.list.menu->entries.size() : 0; }
  // The shown items of the block as a text of ranges.
  static std::string ShownBlock() {
    std::string out;
    int32_t first = -1;
    for (int32_t i = 154; i <= 262; ++i) {
      // The loop runs one step past 261 with on forced false, so a run that ends at 261 is still
      // closed and written.
      const bool on = i <= 261 && Shown(i);
      if (on && first < 0) first = i;
      if (!on && first >= 0) {
        out += " " + std::to_string(first) + (i - 1 > first ? ".." + std::to_string(i - 1) : "");
        first = -1;
      }
    }
    return out;
  }
  // These copies are restored in TearDown.
  StimBaseState savedState{};
  ProgramSettings savedSettings{};
  StatoState savedStato{};
  bool savedSend = false;
};

// One channel on board 1: items 177..179 show, 180..183 stay hidden, and items 162, 164 and 206
// are not even defined.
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

// Dual channel with board 2 active swaps the groups: 180..183 show, and lists 201 and 253 gain
// entries (5 and 32 instead of 4 and 27).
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

// With p8 set, only 154..156 and 256..261 show; after ActiveBoard becomes 1,
// ActivateBoardItems_PotDebugStatoP changes the visibility without reopening the window.
TEST_F(PotDebugStatoPItemsTest, WithTheVexaTBoardActiveOnlyTheOutputOptionsAndItsBlockShow) {
  Open(true, true, 2, 1);
  EXPECT_EQ(ShownBlock(), " 154..156 256..261");
  State_StatoTypes.P.ActiveBoard = 1;
  ActivateBoardItems_PotDebugStatoP();
  EXPECT_TRUE(Shown(222));
  EXPECT_FALSE(Shown(213));
  EXPECT_FALSE(Shown(256));
}

// SetScalePointers_PotDebugStatoP must be called again after Feedback or CurrentRange changes;
// then each label carries the index in use and each value points at that array element.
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

// No window is opened; the Ask hooks are replaced to capture the alert, and StPService is
// initialized again at the end.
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

// States_StatoTypes[1] is a copy of s with some fields changed, so Ampl-2 keeps MuxAdc 7 from s.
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
  // With no protocol procedure set, SetWriteState_PotDebugStatoP writes the channel lines, and
  // they become the last two Notebook records.
  WriteStateProc_Protocol = nullptr;
  WriteState_TestBase = true;
  SetWriteState_PotDebugStatoP();
  WriteState_TestBase = false;
  // The second amplifier's record is put back before any assertion, so a failure cannot leave it
  // changed.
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

// Item 254 selects which DAC row 255 shows; its values come from the StPSet switch states 43
// (E-init) and 42 (Subtract).
TEST_F(PotDebugStatoPItemsTest, TheSixteenBitDacRowShowsTheChosenDacAndWritesItOnlyWhenEntered) {
  Open(false, false, 1, 0);
  InitModule_StPSet();
  ActiveBoard_StPSet(1);
  InitDacValue_StPSet(40000);
  SubtractDacValue_StPSet(30000);
  int32_t& value = It(255)->ownValue.longInt;
  It(254)->ownValue.byte = 1;  // "E-init Dac"
  Change(254);
  EXPECT_EQ(value, 40000);
  It(254)->ownValue.byte = 0;  // "Subtract Dac"
  Change(254);
  EXPECT_EQ(value, 30000);

  It(254)->ownValue.byte = 1;
  value = 1000;
  Change(255, 1);  // dragging: not even the image
  EXPECT_EQ(GetSwitchState_StPSet(43), 40000);
  Change(255);
  EXPECT_EQ(GetSwitchState_StPSet(43), 1000);
  EXPECT_EQ(GetSwitchState_StPSet(42), 30000);
  // 70000 is above the 16-bit range, so the switch state stores 65535.
  value = 70000;  // beyond the DAC: its top
  Change(255);
  EXPECT_EQ(GetSwitchState_StPSet(43), 65535);
}

// Item 258 holds the free address and item 259 points at that address's switch word; 257 shows the
// name IC_Name_VxNSet gives for it.
TEST_F(PotDebugStatoPItemsTest, TheFreeVexaTWordIsReportedAndSentAllTheSame) {
  Open(true, true, 2, 1);
  // Empties the Notebook, so only lines written from here on are counted.
  NotebookLines();
  It(258)->ownValue.shortInt = 47;
  Change(258);
  EXPECT_EQ(It(259)->value, static_cast<void*>(&SwitchState_VxNSet[47]));
  char name[16] = "";
  IC_Name_VxNSet(47, name);
  EXPECT_STREQ(It(257)->text, name);

  const bool debug = DebugWrite_VxNSet;
  DebugWrite_VxNSet = true;  // the sent word shows in the Notebook
  SwitchState_VxNSet[47] = 9;
  Change(259, 1);  // dragging sends nothing
  EXPECT_TRUE(NotebookLines().empty());
  Change(259);
  DebugWrite_VxNSet = debug;
  const std::vector<std::string> lines = NotebookLines();
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  EXPECT_EQ(lines[0], "free address");
  EXPECT_EQ(lines[1].rfind("  switch   ", 0), 0u) << lines[1];
  EXPECT_EQ(SwitchState_VxNSet[47], 9);  // not clipped like a switch word
}

// The simulated head reports status bit 10 (standby held); output appears only while the bool
// behind item 165 is true.
TEST_F(PotDebugStatoPItemsTest, WriteDigPortsListsBothPortsTheStatusAndTheCurrentMonitorEachPass) {
  Open(false, false, 1, 0);
  Configure_TanqSim(FromName_TanqSim("tanq-b"));
  ASSERT_TRUE(InitInterface_Tanq(TanqB_BoardKind));
  StatoPHeadConfig head;
  head.analog.status = 1u << 10;  // the standby button held
  Attach_StatoPHeadSim(head);
  State_StatoTypes.ImonAdc = 6;
  NotebookLines();
  PeriodicTask_PotDebugStatoP();
  EXPECT_TRUE(NotebookLines().empty());  // off: nothing

  *static_cast<bool*>(It(165)->value) = true;
  // Two passes give two lines, one per pass.
  PeriodicTask_PotDebugStatoP();
  PeriodicTask_PotDebugStatoP();
  *static_cast<bool*>(It(165)->value) = false;
  const std::vector<std::string> lines = NotebookLines();
  // The simulators are shut down before the ASSERTs, so an early return still leaves them clean.
  Detach_StatoPHeadSim();
  Shutdown_Tanq();
  Reset_TanqSim();
  ASSERT_EQ(lines.size(), 2u) << ::testing::PrintToString(lines);
  const std::string& l = lines[0];
  ASSERT_GT(l.size(), 44u);
  // Layout: "Port-1: " plus 16 bits at 0..23, ",  Port-2: " at 24, 16 bits at 35..50, then the
  // status text at 51.
  EXPECT_EQ(l.substr(0, 8), "Port-1: ");
  EXPECT_EQ(l.substr(24, 11), ",  Port-2: ");
  EXPECT_EQ(l.substr(8, 16).find_first_not_of("01"), std::string::npos) << l;
  EXPECT_EQ(l.substr(35, 16).find_first_not_of("01"), std::string::npos) << l;
  EXPECT_EQ(l.substr(51, 16), "  StandbyPressed");
  EXPECT_TRUE(State_StatoTypes.ManualStandby);
  EXPECT_NE(l.find(", mean:"), std::string::npos);
  EXPECT_NE(l.find(",  rms:"), std::string::npos);
}

// A click reaching these buttons from the event turns of a test or
// calibration would start over the head the run is measuring.
TEST_F(PotDebugStatoPItemsTest, InitAndSetDefaultsAreRefusedWhileARunIsInProgress) {
  // While Running_PotDebugStatoP is true, both buttons do nothing; with it cleared, Set Defaults
  // sets BoardVersion to 'B' and Init raises exactly one alert.
  Open(false, false, 1, 0);
  std::vector<std::string> alerts;
  Ask_StPService.ok = [&](const std::string& m) { alerts.push_back(m); };
  Ask_StPService.beep = [] {};
  State_StatoTypes.BoardVersion = 0;
  Running_PotDebugStatoP = true;
  Change(161);  // "Init StatoP": no interface, so it would alert
  Change(163);  // "Set Defaults": it would give the letter B
  Running_PotDebugStatoP = false;
  EXPECT_TRUE(alerts.empty()) << ::testing::PrintToString(alerts);
  EXPECT_EQ(State_StatoTypes.BoardVersion, 0);

  Change(163);
  EXPECT_EQ(State_StatoTypes.BoardVersion, 'B');
  Change(161);
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].rfind("Initialization failed: ", 0), 0u) << alerts[0];
  InitModule_StPService();
}

}  // namespace
