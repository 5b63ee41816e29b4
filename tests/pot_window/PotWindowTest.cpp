// The "Potentiostat" window on the headless screen: its item set for each
// amplifier kind against stored snapshots, the pane heights the build
// computes, the lists, number formats and protocol buttons, and the window's
// procedures: pane selection, refusals during a series and in local mode,
// the Assign button, the broadcasts and the service forwarding.
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "amplifier_front/PotBase.h"
#include "dialogs/OpenDialogFixture.h"
#include "platform/PModal.h"
#include "pot_window/PotDebug.h"
#include "pot_window/PotWindow.h"
#include "potentiostat/stato_p/StPSet_P8.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace {

// One window setup for Open. Brace lists fill the fields in this order, so a case like {1, true}
// sets only the kind and the dual-channel flag and leaves the rest at their defaults; p8 is last
// and needs every field before it written out.
struct Config {
  uint8_t kind;
  bool dual = false;
  uint16_t options = 0;
  bool hideQ = false;
  bool hideD = false;
  bool amplOnly = false;
  int16_t protocols = 0;
  bool p8 = false;  // channel 2 is the amplifier board of a Stato P8
};

// Gives the family stored in State_StimBase.AmplKind. Kinds 1, 3 and 4 give 0, kinds 5 and 6 give
// 1, and every other kind gives 4, including 0, 7, 8, 9 and 200 from the cases below.
uint8_t FamilyOf(uint8_t kind) { return kind == 1 || kind == 3 || kind == 4 ? 0 : kind == 5 || kind == 6 ? 1 : 4; }

// Each test rebuilds the window from settings. Every global the fixture changes is saved in SetUp
// and put back in TearDown, so no test sees another's settings.
class PotWindowTest : public OpenDialogFixture {
 protected:
  void SetUp() override {
    OpenDialogFixture::SetUp();
    savedState = State_StimBase;
    savedSettings = Settings_Setup;
    savedStato = State_StatoTypes;
    savedOnly = AmplOnly_StimBase;
    savedPot = PotState_PotBase;
    State_StimBase = StimBaseState{};
    PotState_PotBase = PotSettings{};
    InitSettings_SetupProcs(false);
    State_StatoTypes = StatoState{};
    // The two per-channel state copies are saved and then cleared, so every window build starts
    // from empty channel states.
    savedCopies[0] = States_StatoTypes[0];
    savedCopies[1] = States_StatoTypes[1];
    States_StatoTypes[0] = States_StatoTypes[1] = StatoState{};
    Front_PotWindow = DefaultFront_PotWindow;
    Items_PotWindow = DefaultItems_PotWindow;
    // Both debug forwarders start unset. The service-forwarding test fills the StatoK one before
    // it opens the window.
    StatoP_PotDebug = StatoK_PotDebug = None_PotDebug;
    InitModule_PotWindow();
    ConnectFrontEnd_PotWindow();  // the module starts once per process: its links given back
    DefaultLines_Hooks.clear();
    // Alerts land in the same list as ordinary lines but with a leading '!', which is how the
    // refusal tests tell an alert from a Notebook line.
    WriteAlertLine_Hooks = [](const char* text) { DefaultLines_Hooks.push_back(std::string("!") + text); };
  }
  void TearDown() override {
    Shutdown_PotWindow();
    // Runs on every test, since Open starts this module for the P8 case.
    Shutdown_StPSet_P8();
    State_StimBase = savedState;
    Settings_Setup = savedSettings;
    State_StatoTypes = savedStato;
    AmplOnly_StimBase = savedOnly;
    PotState_PotBase = savedPot;
    States_StatoTypes[0] = savedCopies[0];
    States_StatoTypes[1] = savedCopies[1];
    // Tests replace front-end callbacks with lambdas; resetting here keeps them out of the next
    // test.
    Front_PotWindow = DefaultFront_PotWindow;
    OpenDialogFixture::TearDown();
  }
  void Open(const Config& c) {
    // The old window is shut first, so each Open builds the item set anew from the settings
    // written below.
    Shutdown_PotDialog();
    Settings_Setup.ActiveAmpl = c.kind;
    Settings_Setup.HideChargeItems = c.hideQ;
    Settings_Setup.HideDensityItems = c.hideD;
    Settings_Setup.AmplProtocols = c.protocols;
    Settings_Setup.AmplWindMode = 3;
    Settings_Setup.AmplShow = true;
    AmplOnly_StimBase = c.amplOnly;
    // The family is derived from the kind, so within one case the two never disagree.
    State_StimBase.AmplKind = FamilyOf(c.kind);
    State_StatoTypes.DualChannel = c.dual;
    State_StatoTypes.K.HardwareOptions = c.options;
    State_StatoTypes.P.AmplifierBoard = c.p8;
    // The amplifier board's channel starts its own module, as the program
    // starts it, so the board's mode is its first one.
    if (c.p8) InitModule_StPSet_P8();
    // A failed ASSERT here returns only from Open. The calling test goes on, and its later checks
    // run against whatever the failed build left.
    ASSERT_TRUE(Initialize_PotDialog());
  }
  static DialogItem* It(int32_t i) { return Dialog_PotBase.items[i]; }
  // An item counts as absent when its slot is null or it was never defined.
  static bool Has(int32_t i) { return It(i) != nullptr && It(i)->defined; }
  // Entries are written as ' [text]', with '/off' added to disabled ones. For example, ' [Off/off]
  // [0.1x] [1.0x]' means that only the first of three entries is disabled. An item without a menu
  // gives an empty string.
  static std::string Entries(int32_t i) {
    std::string out;
    const ListMenu* m = It(i)->part.list.menu;
    if (m == nullptr) return out;
    for (const auto& e : m->entries) out += " [" + e.text + (e.enabled ? "" : "/off") + "]";
    return out;
  }
  // One line per made item: number, name, kind, left, bottom, width x height,
  // text, and the list entries.
  static std::string Snapshot() {
    std::ostringstream o;
    // Undefined items are skipped, so the snapshot changes only when an item is made, moved,
    // resized, renamed or given new text.
    for (int32_t i = 1; i <= kItems_PotDialog; ++i) {
      if (!Has(i)) continue;
      DialogItem* it = It(i);
      // The position is written as left and bottom, and the size as width and height taken from
      // the rectangle.
      o << i << ' ' << it->itemName << ' ' << int(it->kind) << ' ' << it->rect.left << ',' << it->rect.bottom << ' '
        << it->rect.right - it->rect.left << 'x' << it->rect.bottom - it->rect.top << " \"" << it->text << '"';
      if (it->kind == List_ItemKind) o << Entries(i);
      o << '\n';
    }
    return o.str();
  }
  StimBaseState savedState{};
  ProgramSettings savedSettings{};
  StatoState savedStato{};
  bool savedOnly = false;
  PotSettings savedPot{};
  StatoState savedCopies[2]{};
};

// Each case opens one configuration and compares its whole item listing with a stored text file
// named after the case.
TEST_F(PotWindowTest, TheItemSetOfEachKindMatchesItsSnapshot) {
  const struct {
    const char* file;
    Config config;
  } cases[] = {{"statop1", {1}},        {"statop2", {1, true}},  {"statok_usb", {3}}, {"statok", {4, true, 0x20}},
               {"statol_remote", {5}},  {"statol_local", {6}},   {"statoc5", {7}},     {"telegraph", {9}},
               {"none", {0}},           {"statop8", {1, true, 0, false, false, false, 0, true}}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.file);
    Open(c.config);
    std::string path = GALVORA_FIXTURES;
    path.append("/pot_window/").append(c.file).append(".txt");
    const std::string got = Snapshot();
    // With GALVORA_WRITE_SNAPSHOTS set, the file is rewritten from the current build before it is
    // read back, so the case passes by construction. When it is unset, a missing file reads as
    // empty and the case fails.
    if (std::getenv("GALVORA_WRITE_SNAPSHOTS") != nullptr) std::ofstream(path) << got;
    std::ifstream in(path);
    std::stringstream want;
    want << in.rdbuf();
    EXPECT_EQ(got, want.str());
  }
}

// monitor, tuning and all are the expected YposMonitor1, YposTuning1 and zoom heights. Kind 200,
// like 0 and 8, gets 161, 254 and 303. Hiding charges and densities takes kind 1 from 163/338/423
// down to 101/235/320, and amplifier-only takes kind 4 from 161/358/464 down to 124/299/364.
TEST_F(PotWindowTest, PaneHeightsFollowTheLayoutOfEachKind) {
  const struct {
    Config config;
    int32_t monitor, tuning, all;
  } cases[] = {
      {{1}, 163, 338, 423},
      {{1, true}, 213, 388, 473},
      {{4}, 161, 358, 464},
      {{3}, 161, 358, 464},
      {{4, true}, 197, 394, 500},
      {{4, false, 0x20}, 161, 358, 484},
      {{5}, 161, 292, 338},
      {{6}, 161, 292, 297},
      {{7}, 161, 254, 325},
      {{8}, 161, 254, 303},
      {{0}, 161, 254, 303},
      {{9}, 161, 254, 237},
      {{200}, 161, 254, 303},
      {{1, false, 0, true, true}, 101, 235, 320},
      {{4, false, 0, false, false, true}, 124, 299, 364},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.config.kind));
    Open(c.config);
    EXPECT_EQ(YposMonitor1_PotBase, c.monitor);
    EXPECT_EQ(YposTuning1_PotBase, c.tuning);
    EXPECT_EQ(ZoomHeight1_PotBase, c.all);
    // Both zoom heights are expected to be equal for these kinds; only the Stato P8 items test
    // expects the second to exceed the first.
    EXPECT_EQ(ZoomHeight2_PotBase, c.all);
  }
  // Without charges and densities the lists of the Stato P move up.
  Open({1, false, 0, true, true});
  EXPECT_EQ(It(14)->rect.bottom, 60);
  EXPECT_EQ(It(33)->rect.bottom, 78);
  EXPECT_FALSE(Has(79));
  EXPECT_EQ(It(77)->rect.bottom - It(77)->rect.top, 17);
}

// Without an AD board, kind 5 loses items 2 and 18, and the heights collapse from 161/292/338 to
// 153/153/155.
TEST_F(PotWindowTest, TheStatoLWithoutADBoardGetsTheSoftPanel) {
  State_StimBase.NoADBoard = true;
  Open({5});
  EXPECT_FALSE(Has(2));
  EXPECT_FALSE(Has(18));
  EXPECT_TRUE(Has(39));
  EXPECT_EQ(YposMonitor1_PotBase, 153);
  EXPECT_EQ(YposTuning1_PotBase, 153);
  EXPECT_EQ(ZoomHeight1_PotBase, 155);
  EXPECT_TRUE(It(16)->hidden);
  // List 108's first entry comes disabled here, whereas kind 4 in the next test has all three
  // entries enabled.
  EXPECT_EQ(Entries(108), " [Off/off] [0.1x] [1.0x]");
}

// Several settings change between the Opens, so the test checks only the combined result. No
// booster gives 50 A first; BoosterPresent 1 with version 'L' and options 0x80 gives 20 A;
// BoosterPresent 2 on kind 1 gives 50 A again.
TEST_F(PotWindowTest, ListsFollowBoosterVersionAndOptions) {
  Open({4});
  EXPECT_EQ(Entries(39).substr(0, 7), " [50 A]");
  EXPECT_EQ(Entries(108), " [Off] [0.1x] [1.0x]");
  EXPECT_EQ(Entries(87), " [500 kHz] [50 kHz] [5 kHz] [0.5 kHz]");
  State_StatoTypes.BoosterPresent = 1;
  State_StatoTypes.BoardVersion = 'L';
  Open({4, false, 0x80});
  EXPECT_EQ(Entries(39).substr(0, 7), " [20 A]");
  EXPECT_EQ(Entries(108), " [Off] [0.1x/off] [1.0x]");
  EXPECT_EQ(Entries(87).substr(0, 9), " [Bypass]");
  State_StatoTypes.BoosterPresent = 2;
  Open({1});
  EXPECT_EQ(Entries(39).substr(0, 7), " [50 A]");
}

TEST_F(PotWindowTest, NumberFormatsAndTheDigitsOfTheCurrentFilter) {
  Open({4});
  EXPECT_EQ(It(89)->kind, Drag_ItemKind);
  EXPECT_DOUBLE_EQ(It(89)->scale, 0.001);
  EXPECT_STREQ(It(105)->unit, " \xBD");
  EXPECT_DOUBLE_EQ(It(105)->maximum, 1000000);
  // The digits follow the bandwidth: 25000 gives 0, 2500 gives 1, 1500 gives 2 and 150 gives 3.
  // SetIFilterLimits_PotDialog must run after each change of bandwidth for the item to take it.
  for (auto [bw, digits] : {std::pair{25000.0, 0}, {1500.0, 2}, {150.0, 3}, {2500.0, 1}}) {
    State_StatoTypes.CurrentBandwidth = bw;
    SetIFilterLimits_PotDialog();
    EXPECT_EQ(It(89)->digits, digits) << bw;
  }
  // For kind 9, item 39 becomes a drag number with scale 10, items 89 and 3 are not made, and item
  // 4 moves to left 78.
  Open({9});
  EXPECT_EQ(It(39)->kind, Drag_ItemKind);
  EXPECT_DOUBLE_EQ(It(39)->scale, 10);
  EXPECT_DOUBLE_EQ(It(105)->maximum, 100);
  EXPECT_FALSE(Has(89));
  EXPECT_FALSE(Has(3));
  EXPECT_EQ(It(4)->rect.left, 78);
}

TEST_F(PotWindowTest, ProtocolButtonsAndWindowWidths) {
  Open({1});
  EXPECT_FALSE(Has(127));
  EXPECT_EQ(ZoomWidth_PotDialog, 234);
  // The name is stored before Open, so the first button takes it as its text.
  std::snprintf(Settings_Setup.AmplProtName[0], 128, "Zero");
  Open({1, false, 0, false, false, false, 5});
  EXPECT_EQ(ZoomWidth_PotDialog, 396);
  EXPECT_EQ(It(152)->rect.top, 20);
  EXPECT_EQ(It(152)->rect.bottom, 76);
  EXPECT_EQ(It(127)->rect.left, 314);
  EXPECT_EQ(It(127)->rect.bottom, 38);
  // The buttons sit in two columns at left 237 and 314, one row every 18 pixels: bottoms 56, 56,
  // 74, 74 and 92.
  const int32_t places[5][2] = {{237, 56}, {314, 56}, {237, 74}, {314, 74}, {237, 92}};
  for (int32_t i = 0; i < 5; ++i) {
    EXPECT_EQ(It(128 + i)->rect.left, places[i][0]);
    EXPECT_EQ(It(128 + i)->rect.bottom, places[i][1]);
  }
  EXPECT_FALSE(Has(133));
  EXPECT_STREQ(It(128)->text, "Zero");
  EXPECT_STREQ(It(128)->itemName, "Protocol0");
  // A count beyond the 24 buttons makes 24; a negative one none.
  Open({1, false, 0, false, false, false, 30});
  // Item 151 is the 24th button, 128 + 23.
  EXPECT_TRUE(Has(151));
  // Twenty-four buttons make 12 rows of 18 pixels; the frame adds 20 to that.
  EXPECT_EQ(It(152)->rect.bottom - It(152)->rect.top, 12 * 18 + 20);
  EXPECT_EQ(It(153)->kind, List_ItemKind);
  Open({1, false, 0, false, false, false, -3});
  EXPECT_FALSE(Has(127));
}

// The pane flags decide the width and AmplWindMode. The third flag gives 396 and mode 3, the first
// gives 234 and mode 1, and no flag gives mode 0 with the previous height kept.
TEST_F(PotWindowTest, PaneSelectionSizesTheWindow) {
  Open({1, false, 0, false, false, false, 3});
  SetWindow_PotDialog(false, false, true, false);
  int32_t left, top, width, height;
  GetDialogPosition_ModDialogUt(Dialog_PotBase, left, top, width, height);
  EXPECT_EQ(width, 396);
  EXPECT_EQ(Settings_Setup.AmplWindMode, 3);
  EXPECT_EQ(It(4)->style, 1);
  SetWindow_PotDialog(true, false, false, false);
  GetDialogPosition_ModDialogUt(Dialog_PotBase, left, top, width, height);
  EXPECT_EQ(width, 234);
  EXPECT_EQ(Settings_Setup.AmplWindMode, 1);
  const int32_t keptHeight = height;
  SetWindow_PotDialog(false, false, false, false);
  GetDialogPosition_ModDialogUt(Dialog_PotBase, left, top, width, height);
  EXPECT_EQ(width, 234);
  EXPECT_EQ(height, keptHeight);
  EXPECT_EQ(Settings_Setup.AmplWindMode, 0);
  EXPECT_TRUE(It(4)->ownValue.boolean);
  EXPECT_EQ(It(2)->style, 0);
}

TEST_F(PotWindowTest, AmplifierItemsAreRefusedDuringASeriesUnlessAMacroRuns) {
  Open({4});
  State_StimBase.Acquiring = true;
  // True goes with the alert, so item 39 is held back while a series is acquiring. Item 77 passes
  // and is recorded as the last processed item, and a running macro lets item 39 through.
  EXPECT_TRUE(CheckItems_58(39));
  EXPECT_EQ(DefaultLines_Hooks.back(), "!Function cannot run while acquiring a Series!");
  EXPECT_FALSE(CheckItems_58(77));
  EXPECT_EQ(LastProcessedItem_PotDialog, 77);
  State_StimBase.MacroExecuting = true;
  EXPECT_FALSE(CheckItems_58(39));
  State_StimBase.Acquiring = false;
  // Window items and out-of-range numbers such as 500 and -1 are not amplifier items; 82 is one.
  for (int32_t i : {2, 3, 4, 78, 79, 118, 119, 153, 500, -1}) EXPECT_FALSE(IsAmplifierItem_57(i)) << i;
  EXPECT_TRUE(IsAmplifierItem_57(82));
}

TEST_F(PotWindowTest, LocalModeRefusesAndRestores) {
  Open({6});
  LocalModeError_116();
  EXPECT_EQ(DefaultLines_Hooks.back(), "!  ## Cannot set: StatoL is in local mode ! ##  ");
  // In local mode, the amplifier items' execute procedure is the error routine itself, so any
  // change ends in this alert.
  EXPECT_EQ(It(39)->executeProc, LocalModeError_116);
}

TEST_F(PotWindowTest, OutputMultiplierIsForcedBackWithAnAlert) {
  Open({7});
  // The item's value points at a single byte, which the routine writes back to 0.
  auto* value = static_cast<uint8_t*>(It(112)->value);
  *value = 2;
  ClearAppeared_PModal();
  DisallowChanges_63(112, "Not allowed");
  EXPECT_EQ(*value, 0);
  ASSERT_EQ(Appeared_PModal().size(), 1u);
  EXPECT_EQ(Appeared_PModal()[0].texts[0], "Not allowed");
  // Nothing more when it is at 0 already.
  DisallowChanges_63(112, "Not allowed");
  EXPECT_EQ(Appeared_PModal().size(), 1u);
}

TEST_F(PotWindowTest, AssignAsksForAValidIndexAndRenamesTheButton) {
  // answer is static because the callbacks are captureless lambdas, which cannot capture a local.
  static int32_t answer;
  Front_PotWindow.askNumber = [](StrIn, int32_t) { return answer; };
  Front_PotWindow.editString = [](StrIn, StrOut text) {
    Assign_Strings(text, StrIn::C("Sweep"));
    return true;
  };
  std::snprintf(Settings_Setup.AmplProtName[1], 128, "Old");
  Open({1, false, 0, false, false, false, 2});
  // With two buttons, indices 0, 3 and -1 change neither the stored name nor the button. Index 2
  // renames AmplProtName[1] and item 129, which is 128 + 1.
  for (int32_t bad : {0, 3, -1}) {
    answer = bad;
    AssignProtocol_117();
    EXPECT_STREQ(Settings_Setup.AmplProtName[1], "Old");
    EXPECT_STREQ(It(129)->text, "Old");
  }
  answer = 2;
  AssignProtocol_117();
  EXPECT_STREQ(Settings_Setup.AmplProtName[1], "Sweep");
  EXPECT_STREQ(It(129)->text, "Sweep");
}

TEST_F(PotWindowTest, AProtocolButtonThatCannotRunShowsTheRunnersMessage) {
  static std::string ran;
  Front_PotWindow.runNonblockingProtocol = [](StrIn name, StrOut message) {
    ran = std::string(name.s, size_t(Length_Strings(name)));
    Assign_Strings(message, StrIn::C("Protocol is blocking"));
    return false;
  };
  std::snprintf(Settings_Setup.AmplProtName[0], 128, "Blocker");
  Open({4, false, 0, false, false, false, 1});
  ClearAppeared_PModal();
  // Item 128 is the first button, so AmplProtName[0] is run.
  ActiveItem_ModDialogTools = 128;
  ExecuteProtocol_118();
  EXPECT_EQ(ran, "Blocker");
  ASSERT_EQ(Appeared_PModal().size(), 1u);
  EXPECT_EQ(Appeared_PModal()[0].texts[0], "Protocol is blocking");
  // A button outside the made ones runs nothing.
  ran.clear();
  // Item 140 lies beyond the single made button, so nothing runs.
  ActiveItem_ModDialogTools = 140;
  ExecuteProtocol_118();
  EXPECT_EQ(ran, "");
  // Reset so the active item does not carry into later tests.
  ActiveItem_ModDialogTools = 0;
}

TEST_F(PotWindowTest, BroadcastsAndTheWindowSwitchList) {
  Open({1});
  // The window-switch list starts off-screen. Broadcast 5 brings it to 4..229, and 6 moves it back
  // to -229, the same width to the left of zero.
  EXPECT_LT(It(153)->rect.left, 0);
  EXPECT_TRUE(BroadcastCall_119(7));
  EXPECT_TRUE(BroadcastCall_119(5));
  EXPECT_EQ(It(153)->rect.left, 4);
  EXPECT_EQ(It(153)->rect.right, 229);
  EXPECT_TRUE(BroadcastCall_119(6));
  EXPECT_EQ(It(153)->rect.left, -229);
  // The call reports success but leaves the window open.
  EXPECT_TRUE(HideDialog_120(0));
  EXPECT_TRUE(Dialog_PotBase.open);
}

TEST_F(PotWindowTest, TitleAndName) {
  char title[80];
  Settings_Setup.ActiveAmpl = 5;
  SetAmplifierName_143(title);
  EXPECT_STREQ(title, "StatoL Remote");
  Settings_Setup.ActiveAmpl = 7;
  SetAmplifierName_143(title);
  EXPECT_STREQ(title, "StatoC5");
  // Besides the title, the name is also stored as the acquisition's amplifier name.
  EXPECT_STREQ(State_StimBase.AmplifierName, "StatoC5");
  Settings_Setup.ActiveAmpl = 9;
  SetAmplifierName_143(title);
  EXPECT_STREQ(title, "Potentiostat");
}

// Counts every forwarded StatoK debug call; the test compares it before and after each Open.
int calls = 0;
void CountCall() { ++calls; }

TEST_F(PotWindowTest, ServiceForwardingOnlyInDebugModeAndClearedForOtherKinds) {
  StatoK_PotDebug.update = CountCall;
  StatoK_PotDebug.autoZero = CountCall;
  StatoK_PotDebug.fillItemFields = CountCall;
  calls = 0;
  Open({4});
  // A direct AutoZero_PotDebug call is forwarded even without debug mode.
  EXPECT_EQ(calls, 0);
  AutoZero_PotDebug();
  EXPECT_EQ(calls, 1);
  Front_PotWindow.setDebugOn(true);
  State_StimBase.TestDacUsable = false;
  Open({4});
  // With debug on, the kind 4 build leaves TestDacUsable false, kind 3 sets it true, and kind 5
  // turns debug off, after which Update_PotDebug forwards nothing.
  EXPECT_GE(calls, 3);  // the service items and the refresh
  EXPECT_FALSE(State_StimBase.TestDacUsable);
  Open({3});
  EXPECT_TRUE(State_StimBase.TestDacUsable);
  Open({5});
  EXPECT_FALSE(Front_PotWindow.debugOn());
  Open({4});
  const int before = calls;
  Update_PotDebug();
  EXPECT_EQ(calls, before);
}

}  // namespace
