// The event pane of the open editor: which items an event of each kind
// shows, hides and enables, what they are bound to, and the items that
// change the pane's layout, played through the dialog framework.
#include <algorithm>
#include <cstdio>
#include <cstring>
#include <functional>
#include <set>

#include "EditorWindowFixture.h"
#include "control/DialogUt.h"
#include "daq/TanqBase.h"
#include "dialogs/ModDialogTools.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfHooks.h"
#include "pgf_editor/PgfPool.h"
#include "platform/PScreen.h"
#include "dialogs/MacrosTools.h"
#include "protocols/ProtDeviceParams.h"
#include "protocols/ProtRun.h"
#include "core/OSLayer.h"

namespace {

class EventPaneTest : public EditorWindowFixture {
 protected:
  // An event of kind appended to the current protocol (made when there is
  // none), shaped by setup, made current and shown.
  ProtocolEvent* Current(EventKind kind, const std::function<void(ProtocolEvent&)>& setup = {}) {
    // A protocol is allocated only when none exists yet, so successive calls within one test
    // append events to the same protocol instead of starting over.
    if (!Protocol_ProtBase) {
      EXPECT_TRUE(AllocateProtocol_ProtProcs());
    }
    // Create_Tree appends a node to the current protocol's tree; the cast relies on that node
    // being a ProtocolEvent.
    auto* e = static_cast<ProtocolEvent*>(Create_Tree(ProtocolTree_ProtBase, Protocol_ProtBase));
    // EXPECT rather than ASSERT, because gtest's ASSERT macros can only be used in functions
    // returning void.
    EXPECT_NE(e, nullptr);
    // The defaults for the kind are filled first so that setup, run after them, can override any
    // field.
    FillDefaultEvent_ProtProcs(e, kind, 0);
    e->kind = kind;  // kinds outside the table keep their number
    // An empty std::function is skipped, so cases without a setup keep the pure defaults.
    if (setup) setup(*e);
    // CurrentEvent_ProtBase is zero-based while Entries_Tree counts from one: with three events
    // the new one is index 2, the same event Get_Tree reaches as 3.
    CurrentEvent_ProtBase = Entries_Tree(Protocol_ProtBase) - 1;
    // The pane is rebuilt for the selected event, and the return value is Event_ProtBase as that
    // rebuild leaves it, which the tests take to be the event just made.
    UpdateEvents_ProtDialog(false);
    return Event_ProtBase;
  }
  // An item that was never defined counts as not shown, whatever its hidden flag says.
  static bool Shown(int32_t i) { return It(i)->defined && !It(i)->hidden; }
  static std::set<int32_t> ShownPaneItems() {
    std::set<int32_t> out;
    // Only items 46 through 445 are scanned, so items outside that range, such as the cover 44 and
    // the title 446 used below, never appear in the result.
    for (int32_t i = 46; i <= 445; ++i)
      if (Shown(i)) out.insert(i);
    return out;
  }
};

// One row of the rule table: every item in shown must be shown and enabled, every item in hidden
// must not be shown, and items in neither set are not checked.
struct RuleCase {
  const char* what;
  EventKind kind;
  std::function<void(ProtocolEvent&)> setup;
  std::set<int32_t> shown;
  std::set<int32_t> hidden;
};

TEST_F(EventPaneTest, EachKindShowsTheItemsItsSettingsCallFor) {
  // Set before Open so that the pane is built for eight traces; the "DigFilter of 8 traces" row
  // depends on it.
  Settings_Setup.ShownTraces = 8;
  Open();
  // The rows run in order against one protocol: each Current appends a new event, so events of
  // earlier rows stay in the protocol while the pane follows only the newest.
  const RuleCase cases[] = {
      {"IF on a key", If_EventKind, [](ProtocolEvent& e) { Params_ProtBase<IfParams>(&e).operand1 = 5; },
       {282, 283, 298, 299}, {280, 281, 284, 285, 286, 287, 288, 289, 290, 296}},
      {"IF ADC = number", If_EventKind,
       [](ProtocolEvent& e) {
         auto& p = Params_ProtBase<IfParams>(&e);
         p.operand1 = 0;
         p.comparison = 4;
         p.operand2 = 5;
       },
       {280, 281, 282, 285, 286, 287, 288, 289}, {284, 298, 290, 296}},
      {"IF ADC = TRUE", If_EventKind,
       [](ProtocolEvent& e) {
         auto& p = Params_ProtBase<IfParams>(&e);
         p.comparison = 4;
         p.operand2 = 17;
       },
       {280, 285, 286}, {284, 287, 288, 289}},
      {"IF break alert", If_EventKind, [](ProtocolEvent& e) { Params_ProtBase<IfParams>(&e).operand1 = 12; },
       {290, 291, 292, 293, 294, 295}, {280, 281, 285, 286}},
      {"IF series name", If_EventKind, [](ProtocolEvent& e) { Params_ProtBase<IfParams>(&e).operand1 = 15; },
       {296, 297}, {280, 281, 285}},
      {"Wait for any key", Wait_EventKind,
       [](ProtocolEvent& e) {
         auto& p = Params_ProtBase<WaitParams>(&e);
         p.waitMode = 3;
         p.anyKey = true;
       },
       {65, 66, 67}, {64, 68, 69, 62, 46, 47}},
      {"Wait for a key", Wait_EventKind, [](ProtocolEvent& e) { Params_ProtBase<WaitParams>(&e).waitMode = 3; },
       {64, 65, 66, 67}, {68, 62}},
      {"Wait comment alert", Wait_EventKind,
       [](ProtocolEvent& e) { Params_ProtBase<WaitParams>(&e).waitMode = 4; }, {62, 63, 66, 67}, {64, 65, 68, 69}},
      {"Wait relative", Wait_EventKind, [](ProtocolEvent& e) { Params_ProtBase<WaitParams>(&e).waitMode = 1; },
       {66, 67, 68, 69}, {62, 63, 64, 65}},
      {"REPEAT of an event", Repeat_EventKind,
       [](ProtocolEvent& e) { Assign_Strings(Params_ProtBase<RepeatParams>(&e).owner, "Loop"); }, {48},
       {143, 144, 145, 146, 147, 148, 149}},
      {"REPEAT each sweep", Repeat_EventKind,
       [](ProtocolEvent& e) { Params_ProtBase<RepeatParams>(&e).repeatMode = 2; }, {146, 147, 148, 149},
       {143, 144, 145}},
      {"SetDAC equation", SetDAC_EventKind,
       [](ProtocolEvent& e) { Params_ProtBase<SetDacParams>(&e).operation = 25; }, {111, 112, 117, 118, 119},
       {113, 114, 115, 116}},
      {"SetDAC without operand", SetDAC_EventKind,
       [](ProtocolEvent& e) { Params_ProtBase<SetDacParams>(&e).operation = 4; }, {111, 112, 119},
       {113, 114, 115, 116, 117, 118}},
      {"Value equation copied", Value_EventKind,
       [](ProtocolEvent& e) {
         auto& p = Params_ProtBase<ValueParams>(&e);
         p.operation = 27;
         p.copyMode = 1;
       },
       {162, 166, 168, 161, 167, 169}, {160, 163, 164, 165}},
      {"Beep with a delay", Beep_EventKind, [](ProtocolEvent& e) { e.delay = 0.5; }, {46, 47, 48}, {49, 139}},
      {"GOTO_MARK without delay", GotoMark_EventKind, [](ProtocolEvent& e) { e.delay = 0; }, {137, 138, 48},
       {46, 47}},
      {"GOTO_MARK with delay", GotoMark_EventKind, [](ProtocolEvent& e) { e.delay = 1; }, {46, 47, 137}, {}},
      {"Comment", Comment_EventKind, {}, {139, 140}, {46, 47, 48}},
      {"Analysis by method", Analysis_EventKind,
       [](ProtocolEvent& e) { Params_ProtBase<AnalysisParams>(&e).methodMode = 1; }, {201, 202, 203, 204, 209},
       {}},
      {"Analysis kept", Analysis_EventKind, [](ProtocolEvent& e) { Params_ProtBase<AnalysisParams>(&e).methodMode = 0; },
       {204, 209}, {201, 202, 203}},
      {"TraceBuffer scaled", TraceBuffer_EventKind,
       [](ProtocolEvent& e) { Params_ProtBase<TraceBufferParams>(&e).scaling = 1; }, {302, 309, 310, 311, 314},
       {300, 301}},
      {"TraceBuffer equation", TraceBuffer_EventKind,
       [](ProtocolEvent& e) { Params_ProtBase<TraceBufferParams>(&e).scaling = 2; }, {300, 301, 309},
       {310, 311, 312}},
      {"Tipmira without scan", Tipmira_EventKind, {}, {316, 327}, {315}},
      {"DigFilter of 8 traces", DigFilter_EventKind, {}, {214, 215, 228, 229, 246, 253}, {230, 245}},
      {"Kind 0", Empty_EventKind, {}, {}, {46, 47, 48}},
      {"Kind 50", NoKind_EventKind, {}, {}, {46, 47, 48}},
  };
  for (const RuleCase& c : cases) {
    // SCOPED_TRACE attaches the row's text to every failure reported inside this iteration.
    SCOPED_TRACE(c.what);
    ProtocolEvent* e = Current(c.kind, c.setup);
    // ASSERT here ends the whole test, not just the row, when no event could be made.
    ASSERT_NE(e, nullptr);
    for (int32_t i : c.shown) {
      EXPECT_TRUE(Shown(i)) << "item " << i << " " << It(i)->itemName;
      // Enabled is checked only for items expected to be shown; hidden items may be enabled or
      // not.
      EXPECT_TRUE(It(i)->enabled) << "item " << i;
    }
    for (int32_t i : c.hidden) EXPECT_FALSE(Shown(i)) << "item " << i << " " << It(i)->itemName;
  }
}

// The SetDAC pane's DA list follows the interface and the amplifier: the
// stimulus output named, the DAs the interface lacks removed (and offered
// again by a larger interface), the amplifier asked to mark its outputs.
TEST_F(EventPaneTest, SetDacListFollowsTheInterfaceAndTheAmplifier) {
  // The DAC count and the amplifier hooks are saved so that they can be put back at the end for
  // the tests that follow.
  const int32_t savedDacs = NumberDacChannels_TanqBase;
  const AmplifierProcs_DialogUt savedAmplifier = Amplifier_DialogUt;
  // Static so that the captureless lambdas below can write it; -1 means the menu hook has not been
  // called yet.
  static int32_t marked;
  marked = -1;
  // The bool flag is stored as 0 or 1, which the checks below compare against.
  Amplifier_DialogUt.updateDacMenu = [](DialogRecord*, int32_t, bool flag) { marked = flag; };
  // Disables list entry HoldOut + 1; with HoldOut = 1 that is entry 2, the "Stim-out" entry
  // asserted disabled below.
  Amplifier_DialogUt.disableStimDacs = [](DialogRecord* d, int32_t item) {
    EnableItemInList_ModDialogUt(*d, item, Settings_Setup.HoldOut + 1, false);
  };
  Settings_Setup.HoldOut = 1;
  Settings_Setup.TestTrigMode = 0;
  Open();
  // Entry j of item 111 is read for j from 1 to the menu's size; the buffer of 80 characters is
  // handed over with a capacity of 79, leaving room for the terminator.
  auto entries = [] {
    std::vector<std::string> out;
    const DialogItem* list = It(111);
    for (int32_t j = 1; j <= int32_t(list->part.list.menu->entries.size()); ++j) {
      char text[80];
      GetListText_ModDialogUt(D(), 111, j, StrOut(text, 79));
      out.emplace_back(text);
    }
    return out;
  };

  // Four DACs give four entries; entry j names DA-(j-1), except that entry 2 (DA-1, the HoldOut
  // output) is shown as "Stim-out".
  NumberDacChannels_TanqBase = 4;
  State_StimBase.AmplKind = 0;
  Current(SetDAC_EventKind);
  EXPECT_EQ(entries(), (std::vector<std::string>{"DA-0", "Stim-out", "DA-2", "DA-3"}));
  EXPECT_FALSE(ItemEnabled_ModDialogUt(D(), 111, 2)) << "the amplifier's stimulus DA";
  EXPECT_TRUE(ItemEnabled_ModDialogUt(D(), 111, 3));
  // AmplKind 0 makes the editor call the menu hook with the flag on.
  EXPECT_EQ(marked, 1);

  // A larger interface offers the DAs back: eight DACs give eight entries, and AmplKind 1 turns
  // the hook's flag off.
  NumberDacChannels_TanqBase = 8;
  State_StimBase.AmplKind = 1;
  Current(SetDAC_EventKind);
  EXPECT_EQ(entries(),
            (std::vector<std::string>{"DA-0", "Stim-out", "DA-2", "DA-3", "DA-4", "DA-5", "DA-6", "DA-7"}));
  EXPECT_EQ(marked, 0);

  NumberDacChannels_TanqBase = savedDacs;
  Amplifier_DialogUt = savedAmplifier;
}

TEST_F(EventPaneTest, KindsOutsideTheTableShowNothingAndChangeNothing) {
  Open();
  // 0 and 50 are the kinds named in the rule table's last rows; 99 lies beyond them.
  for (int kind : {0, 50, 99}) {
    SCOPED_TRACE(kind);
    // A marker byte in the parameters shows whether building the pane writes into an event of an
    // unknown kind.
    ProtocolEvent* e = Current(EventKind(kind), [](ProtocolEvent& ev) { ev.params[0] = 0x5A; });
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(ShownPaneItems().empty());
    EXPECT_EQ(e->params[0], 0x5A);
    // With a delay set, rebuilding shows items 46 and 47, but not 48, for every kind tried.
    e->delay = 2;
    UpdateEvents_ProtDialog(false);
    EXPECT_EQ(ShownPaneItems(), (std::set<int32_t>{46, 47})) << "a delay is shown whatever the kind";
  }
}

TEST_F(EventPaneTest, RepeatOfAnEventIsTitledByTheNameAlone) {
  Open();
  Current(Repeat_EventKind, [](ProtocolEvent& e) {
    auto& p = Params_ProtBase<RepeatParams>(&e);
    // The owner field is filled to its full size with no terminator, so the title must stop at the
    // field's end instead of reading past it.
    std::memset(p.owner, 'x', sizeof p.owner);  // 32 characters, no terminator
  });
  // Item 446 is the pane's title; it lies outside ShownPaneItems' range and is read directly.
  EXPECT_EQ(std::string(It(446)->text), "REPEAT of event " + std::string(32, 'x'));
  // A fresh event with default owner; repeatMode 2 switches the title to the each-sweep form.
  Current(Repeat_EventKind, [](ProtocolEvent& e) { Params_ProtBase<RepeatParams>(&e).repeatMode = 2; });
  EXPECT_EQ(std::string(It(446)->text), "REPEAT Each Sweep");
}

TEST_F(EventPaneTest, ItemsAreBoundToTheEventsFields) {
  Open();
  ProtocolEvent* e = Current(Series_EventKind);
  // s refers to the series event's parameters, which stay in the protocol after later events are
  // added, so their addresses remain valid to compare against.
  auto& s = Params_ProtBase<SeriesParams>(e);
  EXPECT_EQ(It(51)->value, static_cast<void*>(s.sequence));
  // The lengths 31 and 79 bound what the items may write into the event's text fields.
  EXPECT_EQ(It(51)->length, 31);
  EXPECT_EQ(It(49)->value, static_cast<void*>(&s.avgCount));
  EXPECT_EQ(It(46)->value, static_cast<void*>(&e->delay));
  // Every defined item from 49 to 61 must be visible for a Series event; undefined numbers in that
  // range are skipped.
  for (int32_t i = 49; i <= 61; ++i) {
    if (It(i)->defined) {
      EXPECT_TRUE(Shown(i)) << It(i)->itemName;
    }
  }

  // Another kind unbinds the sequence pane: its fields keep their own storage.
  Current(Command_EventKind);
  // The comparison uses the old event's address: item 51 no longer points into the series event
  // once a Command event is current.
  EXPECT_NE(It(51)->value, static_cast<void*>(s.sequence));
  EXPECT_FALSE(Shown(51));
  // The event just made by Current, whose command text item 189 must now be bound to.
  ProtocolEvent* c = Event_ProtBase;
  EXPECT_EQ(It(189)->value, static_cast<void*>(Params_ProtBase<CommandParams>(c).commandText));
  EXPECT_EQ(It(189)->length, 79);
}

TEST_F(EventPaneTest, AmplifierModeSwitchesTheHoldingBetweenCurrentAndPotential) {
  Open();
  // Mode 1 with a holding of 2e-6 is a current mode, so the holding item shows amperes.
  ProtocolEvent* e = Current(Amplifier_EventKind, [](ProtocolEvent& ev) {
    auto& p = Params_ProtBase<AmplifierParams>(&ev);
    p.mode = 1;
    p.holding = 2e-6;
  });
  auto& p = Params_ProtBase<AmplifierParams>(e);
  EXPECT_STREQ(It(86)->unit, " A");
  EXPECT_STREQ(It(85)->text, "I-initial");
  // In this mode item 83 stays disabled even though the pane is built.
  EXPECT_FALSE(It(83)->enabled);
  EXPECT_TRUE(Shown(85) && Shown(86) && Shown(89) && Shown(90) && Shown(82));

  // Choosing entry 2 of item 90 sets mode 2; crossing from a current to a potential mode resets
  // the holding to 0 and relabels item 85 and unit item 86.
  Choose(90, 2);
  EXPECT_EQ(p.mode, 2);
  EXPECT_EQ(p.holding, 0.0);
  EXPECT_STREQ(It(86)->unit, " V");
  EXPECT_STREQ(It(85)->text, "E-initial");

  // Between two potential modes the holding stays.
  p.holding = 0.25;
  // Mode 2 to mode 3 stays within the potential modes, so 0.25 survives.
  Choose(90, 3);
  EXPECT_EQ(p.mode, 3);
  EXPECT_EQ(p.holding, 0.25);
}

TEST_F(EventPaneTest, TipmiraScansThatReturnForceGoBack) {
  Open();
  // scanMode 12 is one of the scans that return: showing the event sets back to true and disables
  // item 315 so the user cannot clear it.
  ProtocolEvent* e = Current(Tipmira_EventKind, [](ProtocolEvent& ev) { Params_ProtBase<TipmiraParams>(&ev).scanMode = 12; });
  EXPECT_TRUE(Params_ProtBase<TipmiraParams>(e).back);
  EXPECT_TRUE(Shown(315));
  EXPECT_FALSE(It(315)->enabled);
  // A second rebuild of the same event must keep item 315 disabled.
  UpdateEvents_ProtDialog(false);
  EXPECT_FALSE(It(315)->enabled) << "also after the pane was rebuilt";
  // A new event with scanMode 1 leaves back false and item 315 enabled.
  e = Current(Tipmira_EventKind, [](ProtocolEvent& ev) { Params_ProtBase<TipmiraParams>(&ev).scanMode = 1; });
  EXPECT_FALSE(Params_ProtBase<TipmiraParams>(e).back);
  EXPECT_TRUE(It(315)->enabled);
}

TEST_F(EventPaneTest, FileGroupLabelOnlyWithANewGroupOrExperiment) {
  Open();
  // A default File event shows the group label 272 but keeps it disabled until a new group or
  // experiment is chosen.
  Current(File_EventKind);
  EXPECT_TRUE(Shown(272));
  EXPECT_FALSE(It(272)->enabled);
  Current(File_EventKind, [](ProtocolEvent& e) { Params_ProtBase<FileParams>(&e).newExperiment = true; });
  EXPECT_TRUE(It(272)->enabled);
}

// A stored protocol whose flag bytes hold 255 (any byte but 0 is on): the
// pane and the list take them as on, drawn, and leave the bytes as stored.
TEST_F(EventPaneTest, FlagBytesOf255AreOn) {
  // The protocol text holds two events: a Wait for the key "a" and a File event that stores.
  const std::string file = Write("Flags.pro",
                                 "PROTOCOL-FILE 9\n"
                                 "\n"
                                 "PROTOCOL  \"Flags\"\n"
                                 "Wait  (0s): Key = \"a\"\n"
                                 "File  (0s): Store\n");
  Open(file);
  ASSERT_EQ(Entries_Tree(Protocol_ProtBase), 2);
  auto* wait = static_cast<ProtocolEvent*>(Get_Tree(Protocol_ProtBase, 1));
  auto* store = static_cast<ProtocolEvent*>(Get_Tree(Protocol_ProtBase, 2));
  ASSERT_EQ(wait->kind, Wait_EventKind);
  ASSERT_EQ(store->kind, File_EventKind);
  // waitMode 3 is the key wait used in the rule table's "Wait for a key" row.
  ASSERT_EQ(Params_ProtBase<WaitParams>(wait).waitMode, 3);
  // memcpy writes the raw byte 255 into each flag, which assigning to a bool would not do.
  const uint8_t full = 255;
  std::memcpy(&Params_ProtBase<WaitParams>(wait).anyKey, &full, 1);
  std::memcpy(&Params_ProtBase<FileParams>(store).newGroup, &full, 1);
  std::memcpy(&wait->skip, &full, 1);

  // Zero-based index 0 selects the Wait event, which Get_Tree reached as 1; index 1 below selects
  // the File event.
  CurrentEvent_ProtBase = 0;
  UpdateEvents_ProtDialog(true);
  // With anyKey on, the key field 64 is hidden while 65 stays shown.
  EXPECT_FALSE(Shown(64)) << "the key field of a wait for any key";
  EXPECT_TRUE(Shown(65));
  CurrentEvent_ProtBase = 1;
  UpdateEvents_ProtDialog(true);
  EXPECT_TRUE(It(272)->enabled) << "the group label of a new group";
  // The flags are read back byte by byte so that a rewrite of 255 to 1 would show.
  uint8_t byte = 0;
  std::memcpy(&byte, &Params_ProtBase<FileParams>(store).newGroup, 1);
  EXPECT_EQ(byte, 255);
  std::memcpy(&byte, &Params_ProtBase<WaitParams>(wait).anyKey, 1);
  EXPECT_EQ(byte, 255);
}

TEST_F(EventPaneTest, RunningProtocolCoversThePane) {
  Open();
  Current(Command_EventKind);
  // The running flag is set between two events, so only the Series event's rebuild sees a running
  // protocol.
  State_StimBase.ProtocolRunning = true;
  Settings_Setup.WriteEvents = false;
  Current(Series_EventKind);
  // Item 44 covers the pane while a protocol runs.
  EXPECT_TRUE(Shown(44));
  // Item 189 belongs to the Command event's pane, which is left in place beneath the cover instead
  // of being replaced by the Series pane.
  EXPECT_TRUE(Shown(189)) << "the pane underneath is not touched";
  State_StimBase.ProtocolRunning = false;
  // Once the run ends, the rebuild removes the cover and shows the Series pane's item 51.
  UpdateEvents_ProtDialog(false);
  EXPECT_FALSE(Shown(44));
  EXPECT_TRUE(Shown(51));
}

TEST_F(EventPaneTest, SeriesNameWarningsKeepTheName) {
  Open();
  ProtocolEvent* e = Current(Series_EventKind, [](ProtocolEvent& ev) {
    Assign_Strings(Params_ProtBase<SeriesParams>(&ev).sequence, "");
  });
  // Earlier alerts and notebook lines are drained so that only output from the list update is
  // searched.
  TakeAlertTexts();
  TakeNotebookLines();
  UpdateEventInList_17();
  const auto lines = TakeNotebookLines();
  bool warned = false;
  // warned stays true once any notebook line contains the warning text.
  for (const auto& l : lines) warned = warned || l.find(" ## Warning: empty Sequence name ! ## ") != std::string::npos;
  EXPECT_TRUE(warned);
  // The warning must not change the empty name that triggered it.
  EXPECT_STREQ(Params_ProtBase<SeriesParams>(e).sequence, "");
}
}  // namespace

namespace {
// Areas read from a damaged file: every byte 0xFF (indices past their
// lists, a trace count of 255, a key of kind 255, texts without an end).
TEST_F(EventPaneTest, DamagedParametersOfEveryKindAreShownUnchanged) {
  Open();
  // Every kind from 1 to 49 is tried with parameters filled entirely with 0xFF.
  for (int kind = 1; kind <= 49; ++kind) {
    SCOPED_TRACE(kind);
    ProtocolEvent* e = Current(EventKind(kind), [](ProtocolEvent& ev) { std::memset(ev.params, 0xFF, sizeof ev.params); });
    ASSERT_NE(e, nullptr);
    // The copy is taken after Current's own rebuild, so the comparison covers the second rebuild
    // with true.
    uint8_t before[sizeof e->params];
    std::memcpy(before, e->params, sizeof before);
    UpdateEvents_ProtDialog(true);
    EXPECT_EQ(std::memcmp(before, e->params, sizeof before), 0);
  }
}
}  // namespace

namespace {
// Pixels of item i's rectangle on the screen that are not the background.
int32_t InkIn(PWindow* w, const DialogRect& r, RGBColour background) {
  // Rectangle coordinates are relative to the window's content, so the content rectangle's origin
  // is added to reach screen pixels.
  const PRect content = GetContentRect_PScreen(w);
  int32_t ink = 0;
  // The loops start and end one pixel inside each edge, so the rectangle's border does not count
  // as ink.
  for (int32_t v = r.top + 1; v < r.bottom - 1; ++v)
    for (int32_t h = r.left + 1; h < r.right - 1; ++h) {
      const RGBColour c = GetScreenPixel_PScreen(content.left + h, content.top + v);
      // Each comparison adds 0 or 1; a pixel counts if any of its channels differs from the
      // background.
      ink += c.red != background.red || c.green != background.green || c.blue != background.blue;
    }
  return ink;
}

TEST_F(EventPaneTest, PictureOfTheSeriesPane) {
  Open();
  // Three events are made and the middle one is then reselected, so the pane is rebuilt for an
  // event that is not the newest.
  Current(Wait_EventKind);
  Current(Series_EventKind, [](ProtocolEvent& e) { Assign_Strings(Params_ProtBase<SeriesParams>(&e).sequence, "IV"); });
  Current(Beep_EventKind);
  // Zero-based index 1 is the Series event, between the Wait and the Beep.
  CurrentEvent_ProtBase = 1;
  UpdateEvents_ProtDialog(true);
  Update_ModDialog(&D());
  // The window is redrawn in full before it is captured, so the file shows the rebuilt pane.
  ForceUpdate_ModDialog(&D());
  ASSERT_EQ(Event_ProtBase->kind, Series_EventKind);

  // Kept in the temporary folder for a look by eye.
  const std::string path = ::testing::TempDir() + "protocol_editor_series_pane.png";
  ASSERT_TRUE(WriteWindowPNG_PScreen(D().systemWindow, path.c_str()));
  FILE* f = std::fopen(path.c_str(), "rb");
  ASSERT_NE(f, nullptr);
  unsigned char header[24] = {};
  // In a PNG file the width and height follow the 8-byte signature and the IHDR chunk's length and
  // type, as big-endian 32-bit values at bytes 16 and 20.
  ASSERT_EQ(std::fread(header, 1, sizeof header, f), sizeof header);
  std::fclose(f);
  const PRect content = GetContentRect_PScreen(D().systemWindow);
  // The saved picture must have exactly the size of the window's content.
  EXPECT_EQ((header[16] << 24) | (header[17] << 16) | (header[18] << 8) | header[19], content.right - content.left);
  EXPECT_EQ((header[20] << 24) | (header[21] << 16) | (header[22] << 8) | header[23], content.bottom - content.top);

  // The Series pane: its items shown, drawn, and no other pane's.
  for (int32_t i : {54, 53, 52, 51, 60, 49, 56}) EXPECT_TRUE(IsVisible_ModDialog(&D(), i)) << It(i)->itemName;
  for (int32_t i : {66, 139, 189, 145}) EXPECT_FALSE(IsVisible_ModDialog(&D(), i)) << It(i)->itemName;
  const RGBColour back = It(0)->backColour;
  // More than 20 non-background pixels inside the button's rectangle show that the button was
  // drawn, not merely made visible.
  EXPECT_GT(InkIn(D().systemWindow, It(54)->rect, back), 20) << "the \"Edit PGF Template\" button";
  EXPECT_GT(InkIn(D().systemWindow, It(52)->rect, back), 5) << "the \"Sequence\" label";
  // The selection frame lies on the second line of the list.
  const DialogItem& list = *It(1);
  const DialogRect& frame = It(2)->rect;
  // Line k of the list ends at top + baseline + k * lineSpacing + 3, and k is 1 for the second
  // line; for example a top of 10, a baseline of 12 and a spacing of 15 put the frame's bottom at
  // 40.
  EXPECT_EQ(frame.bottom, list.rect.top + list.textBaseline + 1 * list.lineSpacing + 3);
}
}  // namespace

namespace {
// A writer with a known output: target "Osci" and item 5 give "Osci  item5"; it always succeeds.
bool WriterOfTest(const MacroItem& item, StrOut text) {
  const std::string line = std::string(item.target) + "  item" + std::to_string(item.item);
  Assign_Strings(text, StrIn::C(line.c_str()));
  return true;
}

// A protocol made in the editor as a user makes it: New, a Series inserted
// after the first event, its sequence named in the pane, an action of
// another window recorded, saved and read back with the same events.
TEST_F(EventPaneTest, ProtocolMadeInTheEditorIsSavedAndReadBack) {
  Open();
  // The editor's macro writer is replaced before recording, and the program's own writer is put
  // back at the end.
  MacroItemToText_ProtDialog = WriterOfTest;
  Press(30);  // NEW
  ASSERT_NE(Protocol_ProtBase, nullptr);
  // first is the event count right after NEW; the two events added below are expected at the
  // zero-based positions first and first + 1.
  const int32_t first = Entries_Tree(Protocol_ProtBase);
  // Selection 18 of the event menu must stand for a Series event before it is used to insert one.
  ASSERT_EQ(SelectionToEvent_ProtFill(18), Series_EventKind);
  Choose(InsertAfter_ProtFill, 18);  // "   Acquire Series"
  ASSERT_NE(Event_ProtBase, nullptr);
  ASSERT_EQ(Event_ProtBase->kind, Series_EventKind);
  EXPECT_TRUE(IsVisible_ModDialog(&D(), 51));

  // The sequence "Test" chosen in the pane's sequence list lands in the event.
  InitModule_PgfPool();
  ASSERT_TRUE(GenDefPool_PgfPool());
  Assign_Strings(static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, 1))->EntryName, "Test");
  UpdatePgfList_ProtFill();
  Choose(PGFList_ProtFill, 1);
  EXPECT_STREQ(Params_ProtBase<SeriesParams>(Event_ProtBase).sequence, "Test");

  Press(40);  // Record Macros
  MacroItem other{};
  Assign_Strings(other.target, "Osci");
  other.item = 5;
  // An item of another window handed to the recorder is accepted while recording is on.
  EXPECT_TRUE(AddMacroText_35(other));
  Press(40);  // Stop Recording
  // Stopping the recording leaves the recorded Command event as the current event.
  EXPECT_EQ(Event_ProtBase->kind, Command_EventKind);

  // Each event is reduced to its kind and its text, with an empty text for kinds other than Series
  // and Command.
  std::vector<std::pair<int, std::string>> made;
  for (int32_t k = 1; k <= Entries_Tree(Protocol_ProtBase); ++k) {
    auto* e = static_cast<ProtocolEvent*>(Get_Tree(Protocol_ProtBase, k));
    made.emplace_back(e->kind, e->kind == Series_EventKind ? Params_ProtBase<SeriesParams>(e).sequence
                               : e->kind == Command_EventKind ? Params_ProtBase<CommandParams>(e).commandText
                                                              : "");
  }
  ASSERT_EQ(int32_t(made.size()), first + 2);
  EXPECT_EQ(made[first], (std::pair<int, std::string>{Series_EventKind, "Test"}));
  EXPECT_EQ(made[first + 1], (std::pair<int, std::string>{Command_EventKind, "Osci  item5"}));

  const std::string target = (dir / "Session.pro").string();
  // Queued so that SAVE writes to this path, which is then read back.
  QueueFile_Test(target);
  Press(26);  // SAVE
  const std::string saved = Read(target);
  EXPECT_NE(saved.find("\"Test\""), std::string::npos) << saved;
  EXPECT_NE(saved.find("Osci  item5"), std::string::npos) << saved;

  // Read back through LOAD: the same events.
  QueueFile_Test(target);
  // LOAD replaces the protocol with the file's contents, which must match the events made above in
  // kind, text and order.
  Press(23);  // LOAD
  ASSERT_NE(Protocol_ProtBase, nullptr);
  std::vector<std::pair<int, std::string>> read;
  for (int32_t k = 1; k <= Entries_Tree(Protocol_ProtBase); ++k) {
    auto* e = static_cast<ProtocolEvent*>(Get_Tree(Protocol_ProtBase, k));
    read.emplace_back(e->kind, e->kind == Series_EventKind ? Params_ProtBase<SeriesParams>(e).sequence
                               : e->kind == Command_EventKind ? Params_ProtBase<CommandParams>(e).commandText
                                                              : "");
  }
  EXPECT_EQ(read, made);
  MacroItemToText_ProtDialog = MacroItemToText_MacrosTools;  // the program's own writer again
  Shutdown_PgfPool();
}
}  // namespace

namespace {
// The recorder's own writer: the ID-form line of an item of an open window.
TEST_F(EventPaneTest, RecordedItemsBecomeIdFormLines) {
  Open();
  // The window's ID name begins every line the writer produces.
  const std::string id = D().idName;
  ASSERT_FALSE(id.empty());
  // A switch and a button of the window that are macro items.
  int16_t sw = 0, bt = 0, plain = 0;
  // Items are scanned from 1 to itemCount, keeping the first match of each sort; plain stays 0
  // when no named item lacks the macro flag.
  for (int16_t i = 1; i <= D().itemCount; ++i) {
    const DialogItem* it = D().items[i];
    if (!it || !it->defined || it->itemName[0] == 0) continue;
    if (!it->macro) {
      if (!plain) plain = i;
    } else if (it->kind == Switch_ItemKind && it->valueType == Boolean_ValueType) {
      if (!sw) sw = i;
    } else if (it->kind == Button_ItemKind) {
      if (!bt) bt = i;
    }
  }
  // The test needs both a boolean switch and a button that are macro items.
  ASSERT_TRUE(sw && bt);
  const DialogItem* record = It(sw);
  const DialogItem* button = It(bt);
  // Pads a line to 19 characters so that the switch's value starts at a fixed column, while longer
  // lines are left as they are; for example "  Prot  Write" (13 characters) gains six spaces
  // before "  TRUE".
  auto column = [](std::string line) {
    if (line.size() < 19) line.resize(19, ' ');
    return line;
  };
  struct Case {
    std::string target;
    int16_t item;
    bool on;
    bool result;
    std::string line;
  } cases[] = {
      {id, sw, true, true, column("  " + id + "  " + record->itemName) + "  TRUE"},
      {id, sw, false, true, column("  " + id + "  " + record->itemName) + "  FALSE"},
      {id, bt, false, true, "  " + id + "  " + button->itemName},  // by name alone
      {"NoSuchWindow", bt, false, true, ""},
      {id, plain, false, false, ""},  // no macro item (0 when the window has none)
      {id, -1, false, true, "  " + id + "  "},  // a key event: the window and its key (none here)
      {id, 0, false, false, ""},
      {id, 9999, false, false, ""},
  };
  for (const Case& c : cases) {
    MacroItem m{};
    Assign_Strings(m.target, StrIn::C(c.target.c_str()));
    m.item = c.item;
    m.value.boolean = c.on;
    // The buffer starts as "x", so a case expecting an empty line shows that the writer clears the
    // text even when it writes nothing.
    char text[81] = "x";
    // The capacity of 80 leaves room for the terminator in the 81-character buffer.
    EXPECT_EQ(MacroItemToText_MacrosTools(m, StrOut(text, 80)), c.result) << c.target << " " << c.item;
    EXPECT_EQ(std::string(text), c.line) << c.target << " " << c.item;
  }
}

TEST_F(EventPaneTest, PhotometryPaneFollowsTheLightSource) {
  Open();
  // With neither photometry nor imaging set up, the pane shows only the delay and skip items.
  Settings_Setup.PhotoKind = 0;
  Settings_Setup.ImagingKind = 0;
  Current(Photometry_EventKind);
  EXPECT_EQ(ShownPaneItems(), (std::set<int32_t>{46, 47, 48})) << "delay and skip only";

  Settings_Setup.PhotoKind = 1;
  const UnitProc_PgfHooks savedUnit = PhotometryUnit_PgfHooks;
  // The hook's unit "Lambda-nm" appears on item 91 cut to its first seven characters.
  PhotometryUnit_PgfHooks = [](StrOut unit) { Assign_Strings(unit, "Lambda-nm"); };
  // Without a shutter, item 98 is shown but disabled and 99 is disabled, while 96 stays enabled.
  LightSourceHasShutter_ProtDialog = [] { return false; };
  Current(Photometry_EventKind);
  EXPECT_STREQ(It(91)->unit, "Lambda-");
  EXPECT_TRUE(Shown(91) && It(91)->enabled);
  EXPECT_TRUE(Shown(98));
  EXPECT_FALSE(It(98)->enabled);
  EXPECT_FALSE(It(99)->enabled);
  EXPECT_TRUE(It(96)->enabled);
  // Without a rest position as well, items 91 to 93 are hidden and 94 is shown.
  LightSourceHasRest_ProtDialog = [] { return false; };
  Current(Photometry_EventKind);
  EXPECT_FALSE(Shown(91) || Shown(92) || Shown(93));
  EXPECT_TRUE(Shown(94));
  PhotometryUnit_PgfHooks = savedUnit;
  // The shutter and rest hooks are set back to answer true, not to saved values.
  LightSourceHasShutter_ProtDialog = [] { return true; };
  LightSourceHasRest_ProtDialog = [] { return true; };
}
}  // namespace

namespace {
// While recording, the framework's recorder hook hands every changed item
// to the editor: the change becomes a Command event and the item gets its
// previous value back; closes and keys are not recorded; stopping leaves
// the framework's empty recorder in the hook.
TEST_F(EventPaneTest, TheFrameworksRecorderTurnsAnItemChangeIntoACommandEvent) {
  Open();
  // The program's own writer is used, so the recorded line takes the ID form checked in the
  // previous test.
  MacroItemToText_ProtDialog = MacroItemToText_MacrosTools;
  Press(30);  // NEW
  ASSERT_NE(Protocol_ProtBase, nullptr);
  const int32_t before = Entries_Tree(Protocol_ProtBase);
  Press(40);  // Record Macros
  ASSERT_TRUE(RecordingActive_ModDialog);
  // Pressing Record installs the editor's recorder in the framework's hook.
  ASSERT_EQ(RecordProc_ModDialogTools, RecordMacro_50);

  // The user switches "Write" on: the framework stores the old value,
  // changes the variable, runs the item and calls the recorder.
  Settings_Setup.WriteEvents = false;
  // The framework's order is copied: the old value (false) of item 22 is stored in lastValue, the
  // variable is changed, then the hook is called.
  StoreItemValue_ModDialog(&D(), 22, D().lastValue, false);
  Settings_Setup.WriteEvents = true;
  RecordProc_ModDialogTools(&D(), 22);
  // The recorder restores the stored value, so recording a change does not apply it.
  EXPECT_FALSE(Settings_Setup.WriteEvents) << "the previous value is back";
  ASSERT_EQ(Entries_Tree(Protocol_ProtBase), before + 1);
  ASSERT_EQ(Event_ProtBase->kind, Command_EventKind);
  const std::string line = Params_ProtBase<CommandParams>(Event_ProtBase).commandText;
  // rfind with position 0 equals 0 only when the line starts with the window's ID and the item's
  // name.
  EXPECT_EQ(line.rfind(std::string(D().idName) + "  " + It(22)->itemName, 0), 0u) << line;
  EXPECT_NE(line.find("TRUE"), std::string::npos) << line;

  // Item 0, a key (-1), an item beyond the window and a null dialog each leave the protocol
  // unchanged.
  RecordProc_ModDialogTools(&D(), 0);
  RecordProc_ModDialogTools(&D(), -1);
  RecordProc_ModDialogTools(&D(), 9999);
  RecordProc_ModDialogTools(nullptr, 22);
  EXPECT_EQ(Entries_Tree(Protocol_ProtBase), before + 1);

  // Playing item 40 with an empty MacroItem switches the recording off as the user would.
  Play(40, MacroItem{});  // "Stop Recording" switched off
  EXPECT_FALSE(RecordingActive_ModDialog);
  EXPECT_EQ(RecordProc_ModDialogTools, NoRecordProc_ModDialogUt);
}
}  // namespace

namespace {
// Recording into a protocol that a running protocol chains to: the run's
// start ends the recording, and while the run is in the chained protocol
// the editor refuses to record; the chained protocol keeps its events.
TEST_F(EventPaneTest, RecordingIntoAProtocolThatARunChainsToIsRefused) {
  // Main holds only a Chain to "Sub", and Sub holds a single relative Wait.
  const std::string file = Write("Chain.pro",
                                 "PROTOCOL-FILE 9\n"
                                 "\n"
                                 "PROTOCOL  \"Main\"\n"
                                 "Chain                            ( 0.000s): \"Sub\"\n"
                                 "\n"
                                 "PROTOCOL  \"Sub\"\n"
                                 "Wait  (0s): rel 10s\n");
  Open(file);
  MacroItemToText_ProtDialog = MacroItemToText_MacrosTools;
  ASSERT_EQ(Names(), (std::vector<std::string>{"Main", "Sub"}));
  // Index 2 follows the order Names returns, so it selects "Sub".
  SetProtocolByIndex_ProtProcs(2, 0);
  ASSERT_STREQ(Protocol_ProtBase->name, "Sub");
  Press(40);  // Record Macros, into "Sub"
  ASSERT_TRUE(RecordingActive_ModDialog);
  // Drained so that the abort message below is the only thing searched for.
  TakeNotebookLines();

  // Main starts (from the Control window or the Protocols menu); no
  // display to wipe here.
  Settings_Setup.WipeAtStart = false;
  SetProtocolByIndex_ProtProcs(1, 0);
  // Starting Main ends the recording that was aimed at Sub and logs that it was aborted.
  StartProtocol_ProtRun(0, LastEvent_ProtBase, false, true);
  EXPECT_FALSE(RecordingActive_ModDialog);
  std::vector<std::string> lines = TakeNotebookLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Recording macros aborted. "), lines.end());
  // At most 1000 steps of 10 ms on the fake clock bring the run into Sub; the bound ends the loop
  // if it never gets there.
  for (int pass = 0; pass < 1000 && State_StimBase.ProtocolRunning && std::string(Protocol_ProtBase->name) != "Sub";
       ++pass) {
    AdvanceFakeClock(0.01);
    NextProtocol_ProtRun();
  }
  ASSERT_TRUE(State_StimBase.ProtocolRunning);
  ASSERT_STREQ(Protocol_ProtBase->name, "Sub") << "the run is in the chained protocol";
  TakeNotebookLines();

  // The user tries to record into it: the window refuses, and so does the
  // switch's own procedure; a change handed to the recorder is not taken.
  Press(40);
  EXPECT_FALSE(RecordingActive_ModDialog);
  SetMacroRecordMode_36();
  EXPECT_FALSE(RecordingActive_ModDialog);
  lines = TakeNotebookLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Cannot record a macro while executing a protocol !"), lines.end());
  MacroItem item{};
  Assign_Strings(item.target, StrIn::C(D().idName));
  item.item = 22;
  // Handed directly to the recorder, the item is refused, and Sub keeps its single Wait event.
  EXPECT_FALSE(AddMacroText_35(item));
  ASSERT_EQ(Entries_Tree(Protocol_ProtBase), 1);
  EXPECT_EQ(static_cast<ProtocolEvent*>(Get_Tree(Protocol_ProtBase, 1))->kind, Wait_EventKind);

  // The run is stopped and stepped until it ends, so no test that follows starts with a protocol
  // running.
  StopProtocol_ProtRun();
  for (int pass = 0; pass < 1000 && State_StimBase.ProtocolRunning; ++pass) {
    AdvanceFakeClock(0.01);
    NextProtocol_ProtRun();
  }
  EXPECT_FALSE(State_StimBase.ProtocolRunning);
}
}  // namespace
