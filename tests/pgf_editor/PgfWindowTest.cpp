// The "PGF-Editor" window on the headless screen: its items in the three
// views, its lists, the sequence buttons, the check on loading a sequence,
// the sweep-length figures and the items that draw a text of their own.
#include <gtest/gtest.h>

#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

#include "core/Tree.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/OpenDialogFixture.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfFill.h"
#include "pgf_editor/PgfHooks.h"
#include "pgf_editor/PgfPool.h"
#include "platform/PModal.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// Width and height of the window as read back by WindowSize.
struct Size {
  int32_t width, height;
};

// Each test starts from one fixed configuration and the default pool; SetUp keeps copies of the
// settings, the stimulus state and the program kind, and TearDown writes them back, so a test may
// change any of them without affecting the next.
class PgfWindowTest : public OpenDialogFixture {
 protected:
  void SetUp() override {
    OpenDialogFixture::SetUp();
    InitModules_PgfDialog();
    InitModule_PgfPool();
    savedSettings = std::make_unique<ProgramSettings>(Settings_Setup);
    savedState = std::make_unique<StimBaseState>(State_StimBase);
    savedKind = ProgramKind_StimBase;
    ResetDefaults_PgfHooks();
    ClearAnswers_PModal();
    ClearAppeared_PModal();
    ProgramKind_StimBase = 2;
    State_StimBase.Interactive = true;
    State_StimBase.MaxSamplePoints = 500000;
    State_StimBase.AllowSlowAq = true;
    State_StimBase.ShowingReplaySeq = false;
    Settings_Setup.ShowPgfLeaks = true;
    Settings_Setup.PgfViewKind = 0;
    Settings_Setup.PgfPictMode = 0;
    Settings_Setup.DialogFontSize = 10;
    Settings_Setup.PgfLeft = 20;
    Settings_Setup.PgfTop = 40;
    Settings_Setup.ActiveAmpl = 0;
    Settings_Setup.Probes = 0;
    Assign_Strings(Settings_Setup.PgfFile, "/tmp/pools/pool.pgf");
    SeqScrollOffset_PgfBase = 0;
    // Every test starts on the first sequence and channel, with no list scrolled.
    ActiveSeqIndex_PgfBase = 1;
    ActiveChnIndex_PgfBase = 1;
    ChnScrollOffset_PgfBase = 0;
    CheckingEnabled_PgfBase = true;
    // The default pool's first sequence is the one named "Test" that the opening test expects on
    // its button.
    ASSERT_TRUE(GenDefPool_PgfPool());
  }

  void TearDown() override {
    // Closes the window and drops the pool, clears the template-view globals a test may have set,
    // then restores the saved settings and state.
    Shutdown_PgfDialog();
    Shutdown_PgfPool();
    ReplaySequence_PgfDialog = nullptr;
    DataFileName_PgfDialog[0] = 0;
    ResetDefaults_PgfHooks();
    ClearAnswers_PModal();
    Settings_Setup = *savedSettings;
    State_StimBase = *savedState;
    ProgramKind_StimBase = savedKind;
    OpenDialogFixture::TearDown();
  }

  static DialogRecord& D() { return Dialog_PgfDialog; }
  // Items are addressed by number; item 0 holds the window title text.
  static DialogItem* It(int32_t i) { return ItemVector_PgfDialog[i]; }
  static bool Defined(int32_t i) { return It(i) && It(i)->defined; }

  // Closes any open window first, so every call rebuilds the layout from the current settings and
  // pool.
  static bool Open() {
    Shutdown_PgfDialog();
    return Initialize_PgfDialog();
  }

  static Size WindowSize() {
    int32_t left, top, width, height;
    GetDialogPosition_ModDialogUt(D(), left, top, width, height);
    return {width, height};
  }

  // Returns nothing for an undefined item or one without a list menu, so a size check on such an
  // item fails instead of reading a null menu.
  static std::vector<std::string> Entries(int32_t i) {
    std::vector<std::string> out;
    if (!Defined(i) || !It(i)->part.list.menu) return out;
    for (const ListMenuEntry& e : It(i)->part.list.menu->entries) out.push_back(e.text);
    return out;
  }
  static bool Enabled(int32_t i, int32_t entry) { return ItemEnabled_ModDialogUt(D(), i, entry); }

  // A snapshot of all 400 item rectangles; element i-1 holds item i.
  static std::vector<DialogRect> Rects() {
    std::vector<DialogRect> out;
    for (int32_t i = 1; i <= 400; ++i) out.push_back(It(i)->rect);
    return out;
  }

  static Stimulation* Seq(int32_t n) { return static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, n)); }
  // Appends a default sequence with the given name to the end of the pool.
  static Stimulation* Add(const char* name) {
    return GenDefStimulus_PgfPool(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, StrIn::C(name));
  }
  static StimChannel* Channel(Stimulation* s, int32_t n) { return static_cast<StimChannel*>(Get_Tree(s, n)); }
  // Appends a channel with one stored segment of duration seconds.
  static StimChannel* AddChannel(Stimulation* s, double duration) {
    auto* c = static_cast<StimChannel*>(Create_Tree(PgfPoolTree_PgfBase, s));
    FillDefaultChannel_PgfPool(c);
    auto* g = static_cast<StimSegment*>(Create_Tree(PgfPoolTree_PgfBase, c));
    // The segment is filled with defaults first, so the duration set on the next line is the one
    // kept.
    FillDefaultStimSegment_PgfPool(s, g);
    g->Duration = duration;
    return c;
  }

  // The text an item currently draws; Redraw has the dialog refresh it.
  static std::string Text(int32_t i) { return It(i)->text; }
  static void Redraw(int32_t i) { UpdateItem_ModDialog(&D(), i); }

  std::unique_ptr<ProgramSettings> savedSettings;
  std::unique_ptr<StimBaseState> savedState;
  ProgramKind savedKind = 2;
};

// Each view gets its own window size and preview position: view 0 is 604 by 531, view 2 is 604 by
// 286 and view 1 is 345 by 130.
TEST_F(PgfWindowTest, OpensInEachViewWithItsItemsInsideAndLoadsTheSequence) {
  struct Case {
    int8_t view;
    Size size;
    int16_t previewTop, previewLeft;
  };
  for (const Case& c : {Case{0, {604, 531}, 374, 6}, Case{2, {604, 286}, 177, 6}, Case{1, {345, 130}, 21, 6}}) {
    SCOPED_TRACE(c.view);
    Settings_Setup.PgfViewKind = c.view;
    ASSERT_TRUE(Open());
    ASSERT_TRUE(D().open);
    EXPECT_EQ(WindowSize().width, c.size.width);
    EXPECT_EQ(WindowSize().height, c.size.height);
    EXPECT_EQ(It(4)->rect.top, c.previewTop);
    EXPECT_EQ(It(4)->rect.left, c.previewLeft);
    std::set<std::string> names;
    int32_t defined = 0;
    for (int32_t i = 1; i <= 400; ++i) {
      if (!Defined(i)) continue;
      ++defined;
      names.insert(It(i)->itemName);
      const DialogRect& r = It(i)->rect;
      // The window-switch list lies left of the window on purpose.
      if (r.left < 0 || r.left >= 10000) continue;
      // Items parked at a left of 10000 or more are hidden by the view, so only the items shown
      // are held within the window's bounds.
      EXPECT_LE(r.right, c.size.width) << i;
      EXPECT_LE(r.bottom, c.size.height) << i;
      EXPECT_GE(r.top, 0) << i;
    }
    // A duplicate item name would leave the set smaller than the count of defined items.
    EXPECT_EQ(static_cast<int32_t>(names.size()), defined);
    // Opening loads sequence 1; items 5 and 6 are its button's name and number.
    EXPECT_EQ(CurrentReplaySeq_PgfBase, Seq(1));
    EXPECT_EQ(Text(5), "Test");
    EXPECT_EQ(Text(6), "1");
    EXPECT_STREQ(It(0)->text, "Pulse Generator File:  pool");
  }
  // Items that no configuration defines.
  for (int32_t i : {17, 41, 45, 174, 213, 221, 226, 308, 400}) EXPECT_FALSE(Defined(i)) << i;
}

// Switching views must keep item rectangles reversible: whatever a view moves or scales, the full
// view puts back exactly.
TEST_F(PgfWindowTest, ViewSwitchesPutEveryItemBack) {
  ASSERT_TRUE(Open());
  const std::vector<DialogRect> full = Rects();
  const DialogRect execute = It(135)->rect;
  ShowViewItems_PgfFill(false, true, false, true);
  // A second switch to the view already shown must not scale again: the "Execute" button ends at
  // twice its full-view size, not four times.
  ShowViewItems_PgfFill(false, true, false, true);
  EXPECT_EQ(WindowSize().height, 286);
  EXPECT_EQ(It(135)->rect.right - It(135)->rect.left, 2 * (execute.right - execute.left));
  EXPECT_EQ(It(135)->rect.bottom - It(135)->rect.top, 2 * (execute.bottom - execute.top));
  EXPECT_EQ(It(134)->rect.top, 38);
  EXPECT_GE(It(21)->rect.left, 10000);
  EXPECT_LT(It(20)->rect.left, 10000);
  ShowViewItems_PgfFill(true, false, false, true);
  EXPECT_EQ(WindowSize().height, 531);
  for (int32_t i = 1; i <= 400; ++i) {
    EXPECT_EQ(Rects()[i - 1].left, full[i - 1].left) << i;
    EXPECT_EQ(Rects()[i - 1].top, full[i - 1].top) << i;
    EXPECT_EQ(Rects()[i - 1].right, full[i - 1].right) << i;
    EXPECT_EQ(Rects()[i - 1].bottom, full[i - 1].bottom) << i;
  }
  // A detour through view 2 and then the 345-wide view still returns every top and left to the
  // full-view snapshot.
  ShowViewItems_PgfFill(false, true, false, true);
  ShowViewItems_PgfFill(false, false, true, true);
  EXPECT_EQ(WindowSize().width, 345);
  ShowViewItems_PgfFill(true, false, false, true);
  const std::vector<DialogRect> again = Rects();
  for (int32_t i = 1; i <= 400; ++i) EXPECT_EQ(again[i - 1].top, full[i - 1].top) << i;
  for (int32_t i = 1; i <= 400; ++i) EXPECT_EQ(again[i - 1].left, full[i - 1].left) << i;
  // Both flags: the cartoon view wins, the panes keep what was passed.
  ShowViewItems_PgfFill(false, true, true, false);
  // View 1 is the one whose window is 345 wide above.
  EXPECT_EQ(Settings_Setup.PgfViewKind, 1);
  EXPECT_TRUE(*static_cast<bool*>(It(2)->value));
  EXPECT_TRUE(*static_cast<bool*>(It(3)->value));
  EXPECT_EQ(It(3)->style, 1);
}

TEST_F(PgfWindowTest, ListsFollowTheConfiguration) {
  ASSERT_TRUE(Open());
  // With ShowPgfLeaks on, the trigger list has four entries; with it off it has the three checked
  // further down.
  EXPECT_EQ(Entries(191).size(), 4u);
  EXPECT_EQ(Entries(301).size(), 7u);
  EXPECT_EQ(Entries(236).size(), 29u);  // row 1's DA list
  EXPECT_EQ(Entries(237).size(), 63u);  // row 1's AD list
  EXPECT_EQ(Entries(237)[40], "Chirp_Avg");
  EXPECT_EQ(Entries(237)[49], "LockIn_Avg");
  EXPECT_EQ(Entries(237)[58], "Image_W1");
  EXPECT_EQ(Entries(240).size(), 16u);  // compression menu
  // Bound to channel 1, which has no build instruction.
  EXPECT_EQ(Entries(240)[15], "  empty");
  EXPECT_EQ(Entries(247).size(), 9u);   // stimulus to DA
  EXPECT_EQ(Entries(159)[5], "Break on \"next\"");
  EXPECT_EQ(StimIDItemsOffset_PgfFill, 2);
  // Item 233 + 14 × r is row r's stimulus-to-DA list: for r = 1 that is item 247, the nine-entry
  // list above.
  for (int32_t r = 1; r <= 4; ++r) {
    EXPECT_FALSE(Enabled(233 + 14 * r, 2)) << "apply StimScale";
    EXPECT_FALSE(Enabled(233 + 14 * r, 7)) << "use DA-Scaling";
  }
  // After the segment classes list is updated, entries 2, 4, 5, 6 and 7 of item 47 are disabled
  // and the rest of the first twelve are enabled.
  UpdateSegmClassesList_PgfFill(false);
  for (int32_t entry = 1; entry <= 12; ++entry) {
    const bool expected = entry != 2 && entry != 4 && entry != 5 && entry != 6 && entry != 7;
    EXPECT_EQ(Enabled(47, entry), expected) << entry;
  }

  Settings_Setup.ShowPgfLeaks = false;
  ASSERT_TRUE(Open());
  EXPECT_EQ(Entries(191), (std::vector<std::string>{"Not Triggered", "Trigger Series", "Trigger Sweeps"}));
  // Hiding the leak items moves item 192 and leaves the listed leak-related items undefined.
  EXPECT_EQ(It(192)->rect.left, 346);
  EXPECT_EQ(It(192)->rect.bottom, 413);
  for (int32_t i : {229, 234, 243, 248, 175, 186, 306}) EXPECT_FALSE(Defined(i)) << i;

  // The number of probes sets the length of list 153: 0, 1 and 2 probes give 4, 6 and 7 entries.
  for (int16_t probes : {0, 1, 2}) {
    Settings_Setup.Probes = probes;
    ASSERT_TRUE(Open());
    EXPECT_EQ(Entries(153).size(), std::vector<size_t>({4, 6, 7})[probes]) << probes;
  }
}

TEST_F(PgfWindowTest, ParameterNamesInTheSourceLists) {
  ASSERT_TRUE(Open());
  // ParamNames[k] appears as "p(k+1)" at list entry k+2: the name "Vstep" in slot 1 shows as entry
  // 3, "p2: "Vstep"". An empty name shows the bare label, and a 32-character name with no end mark
  // is cut to 10 characters, with no closing quote.
  Assign_Strings(PgfPoolRoot_PgfBase->ParamNames[1], "Vstep");
  PgfPoolRoot_PgfBase->ParamNames[2][0] = 0;
  std::memset(PgfPoolRoot_PgfBase->ParamNames[3], 'x', 32);  // no end mark
  UpdateParamLists_PgfFill();
  for (int32_t n = 1; n <= 6; ++n) {
    // For n = 1 these are items 55 and 56; each of the six rows has two source lists.
    for (int32_t list : {32 + 14 * n + 9, 32 + 14 * n + 10}) {
      EXPECT_EQ(Entries(list)[3], "p2: \"Vstep\"") << list;
      EXPECT_EQ(Entries(list)[4], "p3") << list;
      EXPECT_EQ(Entries(list)[5], "p4: \"xxxxxxxxxx") << list;
    }
  }
}

TEST_F(PgfWindowTest, SequenceButtonsPastThePoolShowOnlyTheirNumbers) {
  Add("Two");
  Add("Three");
  ASSERT_TRUE(Open());
  EXPECT_EQ(Text(7), "Two");
  EXPECT_EQ(Text(9), "Three");
  // Button j has its name at item 3 + 2j and its number at item 4 + 2j; buttons 4 to 6 lie past
  // the three sequences and show only their numbers.
  for (int32_t j = 4; j <= 6; ++j) {
    EXPECT_EQ(Text(3 + 2 * j), "") << j;
    EXPECT_EQ(Text(4 + 2 * j), std::to_string(j)) << j;
  }
  // Sequence 3 brings the row to it and makes its button the active one.
  InitSeqMenu_PgfBase(Seq(3), true);
  // Item 9 is button 3's value; item 5, button 1's, is switched off.
  EXPECT_EQ(ActiveSeqIndex_PgfBase, 3);
  EXPECT_TRUE(*static_cast<bool*>(It(9)->value));
  EXPECT_FALSE(*static_cast<bool*>(It(5)->value));
}

TEST_F(PgfWindowTest, StoredAmountUnits) {
  struct Case {
    int64_t bytes;
    int32_t shown;
    std::string unit;
  };
  // Below 102400 bytes the figure stays in bytes; from 102400 it is shown in kb (102400 / 1024 =
  // 100); from 104857600 in MB. Division truncates, so 104857599 bytes shows as 102399 kb.
  for (const Case& c : {Case{102400, 100, " kb"}, Case{104857600, 100, " MB"}, Case{102399, 102399, " bytes"},
                        Case{0, 0, " bytes"}, Case{104857599, 102399, " kb"}}) {
    int32_t shown = -1;
    const char* unit = "";
    StoredAmount_PgfBase(c.bytes, shown, unit);
    EXPECT_EQ(shown, c.shown) << c.bytes;
    EXPECT_EQ(unit, c.unit) << c.bytes;
  }
}

// With four leaks, the leak storing modes 0, 1 and 2 give one, two and six times the plain amount;
// four-byte compression doubles that again, and a channel that stores no AD data counts as zero.
TEST_F(PgfWindowTest, LeakStoringModesMultiplyTheStoredBytes) {
  Stimulation* s = Seq(1);
  StimChannel* c = Channel(s, 1);
  c->AdcMode = 1;
  c->LinkChannel = 1;
  c->StoreAdc = true;
  c->LeakOn = true;
  s->NumberOfLeaks = 4;
  c->LeakStore = 0;
  const int64_t plain = StoredBytes_PgfBase(s);
  ASSERT_GT(plain, 0);
  c->LeakStore = 1;
  EXPECT_EQ(StoredBytes_PgfBase(s), 2 * plain);
  c->LeakStore = 2;
  EXPECT_EQ(StoredBytes_PgfBase(s), 6 * plain);
  c->CompMode = 1;  // 4-byte reals
  EXPECT_EQ(StoredBytes_PgfBase(s), 12 * plain);
  c->StoreAdc = false;
  EXPECT_EQ(StoredBytes_PgfBase(s), 0);
}

// 32 channels near the point limit storing every leak pulse pass 2^31
// bytes; the total and the figure shown stay right.
TEST_F(PgfWindowTest, ThirtyTwoLargeChannelsShowTheirRealSize) {
  Stimulation* s = Seq(1);
  // At 1 µs per sample, each added 0.45 s channel holds 450000 points, under the 500000
  // sample-point limit set in SetUp.
  s->SampleInterval = 1e-6;
  s->NumberOfLeaks = 40;
  Channel(s, 1)->StoreAdc = false;
  for (int32_t n = 2; n <= 32; ++n) {
    StimChannel* c = AddChannel(s, 0.45);
    c->AdcMode = 1;
    // n % 16 keeps each AD number between 0 and 15.
    c->AdcChannel = static_cast<int16_t>(n % 16);
    c->LinkChannel = n;
    c->StoreAdc = true;
    c->LeakOn = true;
    c->LeakStore = 2;
    c->CompMode = 1;
  }
  const int64_t total = StoredBytes_PgfBase(s);
  EXPECT_GT(total, int64_t(INT32_MAX));
  // Channel 32 is active and the list is scrolled by 28; checking is switched off, so opening does
  // not run the sequence check shown in the loading test.
  ActiveChnIndex_PgfBase = 32;
  ChnScrollOffset_PgfBase = 28;
  CheckingEnabled_PgfBase = false;
  ASSERT_TRUE(Open());
  // The total exceeds INT32_MAX yet the MB figure must equal the 64-bit total divided by 1048576.
  EXPECT_EQ(It(298)->ownValue.longInt, total / 1048576);
  EXPECT_STREQ(It(298)->unit, " MB");
  // The rows show channels 29 to 32.
  EXPECT_GT(It(221 + 14 * 4 + 6)->ownValue.longInt, 0);
}

TEST_F(PgfWindowTest, LoadingChecksTheSequenceAndSwitchesCheckingOff) {
  // The hook lambdas capture nothing, so they read each case's data through these statics; checks
  // counts the calls and picks the next verdict.
  static int32_t checks;
  static std::vector<bool> verdicts;
  CheckStim_PgfHooks = [](TreeHandle, Stimulation*, bool&, bool, bool) {
    const bool v = verdicts[static_cast<size_t>(checks++)];
    return v;
  };
  static bool intervalChanged;
  CheckSampleInterval_PgfHooks = [](Stimulation*, bool, bool&, bool& changed) {
    changed = intervalChanged;
    return true;
  };
  ASSERT_TRUE(Open());
  struct Case {
    std::vector<bool> verdicts;
    bool intervalChanged;
    bool checking, redraw;
    int32_t alerts;
  };
  // One passing check keeps checking on; a changed sample interval also asks for a redraw; a
  // failed check is tried once more; two failures switch checking off and show one alert.
  for (const Case& c : {Case{{true}, false, true, false, 0}, Case{{true}, true, true, true, 0},
                        Case{{false, true}, false, true, true, 0}, Case{{false, false}, false, false, false, 1}}) {
    checks = 0;
    verdicts = c.verdicts;
    intervalChanged = c.intervalChanged;
    CheckingEnabled_PgfBase = true;
    ClearAppeared_PModal();
    UpdateAll_PgfBase();
    EXPECT_EQ(checks, static_cast<int32_t>(c.verdicts.size()));
    EXPECT_EQ(CheckingEnabled_PgfBase, c.checking);
    EXPECT_EQ(NeedsRedraw_PgfBase, c.redraw);
    EXPECT_EQ(static_cast<int32_t>(Appeared_PModal().size()), c.alerts);
  }
  // In the template view nothing is checked.
  State_StimBase.ShowingReplaySeq = true;
  ReplaySequence_PgfDialog = Seq(1);
  Assign_Strings(DataFileName_PgfDialog, "Cell");
  checks = 0;
  UpdateAll_PgfBase();
  EXPECT_EQ(checks, 0);
  EXPECT_STREQ(It(0)->text, "PGF-Template of Series:  Cell / Test");
}

TEST_F(PgfWindowTest, DrawnTexts) {
  ASSERT_TRUE(Open());
  Show_ModDialog(&D());
  struct TimeCase {
    double seconds;
    std::string text;
  };
  // Times are rounded to tenths of a second (100.06 gives 40.1); from 90000 s (25 h) on they are
  // shown as days, hours and minutes.
  for (const TimeCase& c : {TimeCase{100.02, "00:01:40.0"}, TimeCase{100.06, "00:01:40.1"},
                            TimeCase{90000, "  1d 01h 00m"}, TimeCase{2 * 86400 + 3 * 3600 + 300, "  2d 03h 05m"},
                            TimeCase{123 * 86400.0, "123d 00h 00m"}}) {
    It(294)->ownValue.longReal = c.seconds;
    Redraw(294);
    EXPECT_EQ(Text(294), c.text) << c.seconds;
  }
  // A whole 100 s is drawn without the clock form used for 100.02 s.
  It(294)->ownValue.longReal = 100;
  Redraw(294);
  EXPECT_EQ(Text(294).find(':'), std::string::npos) << Text(294);

  struct SetCase {
    uint16_t set;
    std::string text;
  };
  // Each set bit adds its name, joined by commas: 0x3 gives two names and 0x88 two others. 0 reads
  // "absolute voltage", 0x8001 reads only "reserved" and 0x100 draws nothing.
  for (const SetCase& c : {SetCase{0, "absolute voltage"}, SetCase{0x8001, "reserved"}, SetCase{0x100, ""},
                           SetCase{0x3, "StimScale, Relative"}, SetCase{0x88, "LockIn, Camera"}}) {
    *It(247)->part.list.checkSet = c.set;
    Redraw(247);
    EXPECT_EQ(Text(247), c.text) << c.set;
  }

  // A 5e-5 s interval is drawn with its rate, 1 / 5e-5 = 20 kHz. Item 160 shows a frequency only
  // with a filter factor: 20 kHz / 5 = 4.00 kHz.
  It(143)->ownValue.longReal = 5e-5;
  Redraw(143);
  EXPECT_NE(Text(143).find("  (20.0kHz)"), std::string::npos) << Text(143);
  It(160)->ownValue.longReal = 5;
  Seq(1)->SampleInterval = 5e-5;
  Seq(1)->FilterFactor = 0;
  Redraw(160);
  EXPECT_EQ(Text(160).find("Hz"), std::string::npos) << Text(160);
  Seq(1)->FilterFactor = 5;
  Redraw(160);
  EXPECT_NE(Text(160).find("(4.00kHz)"), std::string::npos) << Text(160);
}

// Out-of-range settings must still open the window: view 7 falls back to view 0 and its 604-wide
// window, and the cartoon and the full update then draw without failing.
TEST_F(PgfWindowTest, HostileSettingsAndPoolsOpenTheWindow) {
  Settings_Setup.PgfViewKind = 7;
  Settings_Setup.PgfPictMode = 9;
  Settings_Setup.PgfLeft = 30000;
  Settings_Setup.PgfTop = -30000;
  Settings_Setup.DialogFontSize = 0;
  ASSERT_TRUE(Open());
  EXPECT_EQ(Settings_Setup.PgfViewKind, 0);
  EXPECT_EQ(WindowSize().width, 604);
  Show_ModDialog(&D());
  UpdateCartoon_PgfBase();
  Update_ModDialog(&D());

  // A pool without sequences.
  void* only = Seq(1);
  // With the only sequence deleted, opening loads no replay sequence, and with the pool shut down
  // the window still opens and updates.
  Delete_Tree(PgfPoolTree_PgfBase, only);
  ASSERT_EQ(Entries_Tree(PgfPoolRoot_PgfBase), 0);
  CurrentReplaySeq_PgfBase = nullptr;
  ASSERT_TRUE(Open());
  EXPECT_EQ(CurrentReplaySeq_PgfBase, nullptr);
  UpdateCartoon_PgfBase();
  // No pool at all.
  Shutdown_PgfPool();
  ASSERT_TRUE(Open());
  UpdateEverything_PgfBase(true);
  UpdateParamLists_PgfFill();
}

}  // namespace
