// The three property dialogs of the "Analysis" window, opened from its
// items and answered with clicks and keys on the headless screen:
// "Function Type", "Scale Properties" and "Marker Properties". Each shows
// its record's values at the opening and writes them only on Done.
#include <cstring>
#include <string>

#include "analysis/OnlineFill.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/ParametricPlot.h"
#include "analysis_window/OnlineEntries.h"
#include "analysis_window/OnlineFunction.h"
#include "analysis_window/OnlineScale.h"
#include "dialogs/ModColorPicker.h"
#include "platform/PEvents.h"
#include "platform/PScreen.h"
#include "tests/analysis_window/AnalysisWindowFixture.h"
#include "window/ANSITerm.h"

namespace {

// Helpers that drive the property dialogs through the headless event queue. Each helper takes the
// DialogRecord it acts on, so the same clicks, keys and choices work for the Analysis window and
// for every dialog it opens.
class AnalysisDialogsTest : public AnalysisWindowFixture {
 protected:
  // The window started and shown as the window switch shows it.
  void Start() {
    // The base start runs with the assigned pool off. The window is then shown, raised and
    // updated, so a click posted at an item's screen position reaches this window.
    AnalysisWindowFixture::Start();
    Show_ModDialog(&Dialog_OnlineDialog);
    BringToFront_ModDialog(&Dialog_OnlineDialog);
    Update_ModDialog(&Dialog_OnlineDialog);
  }
  // The events waiting for dialog d taken by it.
  static void Pump(DialogRecord& d) {
    // At most 60 passes. When the terminal yields no event but the platform queue still holds
    // some, the loop goes round again so the terminal can take them. An empty queue ends it early.
    for (int n = 0; n < 60; ++n) {
      uint8_t kind = 0, character = 0, modifiers = 0;
      if (!NextEvent_ANSITerm(d.terminal, kind, character, modifiers)) {
        if (QueueLength_PEvents() == 0) break;
        continue;
      }
      // Each event the terminal yields is handed to the dialog's own processing, as the running
      // program would hand it.
      Process_ModDialog(&d, kind, character, modifiers, nullptr);
    }
  }
  // A mouse click on item i of window d.
  static void Click(DialogRecord& d, int32_t i) {
    // Clicking an undefined item fails here and returns before any click is posted.
    ASSERT_TRUE(d.items[i]->defined) << "item " << i;
    const PRect c = GetContentRect_PScreen(d.systemWindow);
    const DialogRect& r = d.items[i]->rect;
    // This aims at the item's centre, offset by the window's content rectangle. For example,
    // content left 100 with item left 10 and right 50 gives x = 100 + 30 = 130. Integer division
    // rounds odd widths down.
    PostClick_PEvents(PPoint{c.left + (r.left + r.right) / 2, c.top + (r.top + r.bottom) / 2});
    Pump(d);
  }
  // Character 13 (Return) acts as Done and 27 (Escape) as Cancel in the tests below.
  static void Key(DialogRecord& d, uint8_t character) {
    PostKey_PEvents(character);
    Pump(d);
  }
  // A list entry (0-based) chosen as its popup chooses it.
  static void Choose(DialogRecord& d, int32_t i, uint8_t entry) {
    // The dialog's helpProc decides first: when it returns true for the item, the entry is neither
    // stored nor executed. The read-only tests below rely on this and expect the value unchanged.
    if (d.helpProc && d.helpProc(i)) return;
    *static_cast<uint8_t*>(d.items[i]->value) = entry;
    Execute_ModDialog(&d, i);
  }
  static bool On(DialogRecord& d, int32_t i) {
    // Undefined items and items without a value read as off, so items a setting leaves out can be
    // tested without a null check.
    return d.items[i]->defined && d.items[i]->value && *static_cast<bool*>(d.items[i]->value);
  }
  static bool Showing(const DialogRecord& d) { return d.open && d.showing; }
  static int32_t Functions() { return Entries_Tree(OnlineMethod_OnlineBase); }
  // Equal records but for the label, which the window rebuilds.
  static bool Same(OnlineFunction a, OnlineFunction b) {
    // Both records are copies, so blanking their labels leaves the caller's records alone. The
    // comparison is byte for byte over the rest.
    std::memset(a.Label, 0, sizeof a.Label);
    std::memset(b.Label, 0, sizeof b.Label);
    return std::memcmp(&a, &b, sizeof a) == 0;
  }
  static std::vector<std::string> Alerts() {
    // Only notebook lines mentioning "read-only" are kept. Taking the lines empties the notebook,
    // so the next call sees only new refusals.
    std::vector<std::string> out;
    for (const std::string& line : TakeNotebookLines())
      if (line.find("read-only") != std::string::npos) out.push_back(line);
    return out;
  }
  static OnlineGraph& Graph0() { return OnlineMethod_OnlineBase->Graphs[0]; }
  // The Scale Properties of graph 1 opened by the window's "Modify Axis".
  void OpenScale() {
    // Index 0 is graph 1; item 113 opens the Scale Properties for the active graph.
    ActiveGraphIndex_OnlineBase = 0;
    Click(Dialog_OnlineDialog, 113);
    ASSERT_TRUE(Showing(Dialog_OnlineScale));
  }
};

// ---- Function Type ---------------------------------------------------------------------------------

TEST_F(AnalysisDialogsTest, FunctionTypeShowsTheKindAndRestoresTheOpeningRecord) {
  Start();
  OnlineFunction& f = *OnlineFunction_OnlineBase;
  // Kind 8 is set before the opening, so the dialog must show "Maximum" (item 11) on. LBound and
  // YTrace are odd values that show whether the opening record comes back later.
  f.Kind = 8;
  f.LBound = 0.25;
  f.YTrace = 2;
  Click(Dialog_OnlineDialog, 62);  // the Type button
  ASSERT_TRUE(Showing(Dialog_OnlineFunction));
  // The record of the opening (its label rebuilt by the window).
  const OnlineFunction opened = OldFunction_OnlineFunction();
  ASSERT_EQ(opened.LBound, 0.25);
  ASSERT_EQ(opened.YTrace, 2);
  // Across items 3 to 118 exactly one kind is on: item 11 for kind 8.
  for (int32_t i = 3; i <= 118; ++i) EXPECT_EQ(On(Dialog_OnlineFunction, i), i == 11) << "item " << i;
  EXPECT_STREQ(Dialog_OnlineFunction.items[11]->text, "Maximum");

  Click(Dialog_OnlineFunction, KindItem_OnlineFunction(10));  // "Mean"
  EXPECT_EQ(f.Kind, 10);
  OnlineFunction mean{};
  // Choosing a kind refills the record with that kind's defaults. A freshly filled record of kind
  // 10 gives the expected LBound.
  FillDefaultFunction_OnlineProcs(&mean, 10);
  EXPECT_EQ(f.LBound, mean.LBound);
  EXPECT_TRUE(On(Dialog_OnlineFunction, 13));
  EXPECT_FALSE(On(Dialog_OnlineFunction, 11));
  EXPECT_TRUE(State_StimBase.OnlineChanged);

  // Choosing the opening kind again gives back the opening record (LBound 0.25, YTrace 2), not the
  // defaults of kind 8.
  Click(Dialog_OnlineFunction, 11);  // "Maximum" again: the record of the opening
  Key(Dialog_OnlineFunction, 13);    // Return: Done
  EXPECT_FALSE(Showing(Dialog_OnlineFunction));
  EXPECT_TRUE(Same(f, opened));

  // "Mean" and Done keeps the defaults of "Mean".
  Click(Dialog_OnlineDialog, 62);
  Click(Dialog_OnlineFunction, 13);
  Click(Dialog_OnlineFunction, kDone_OnlineFunction);
  EXPECT_EQ(f.Kind, 10);
  EXPECT_EQ(f.LBound, mean.LBound);
  // Item 66 of the Analysis window names the active function's kind.
  EXPECT_EQ(Text(66), "Mean") << "the Analysis window follows the kind";
}

TEST_F(AnalysisDialogsTest, CancelDeletesANewFunctionAndRestoresAnOldOne) {
  Start();
  const int32_t before = Functions();
  // "New" inserts a function of kind 7 into the method and opens the dialog on it.
  Click(Dialog_OnlineDialog, 57);  // "New"
  ASSERT_EQ(Functions(), before + 1);
  ASSERT_TRUE(Showing(Dialog_OnlineFunction));
  EXPECT_TRUE(On(Dialog_OnlineFunction, KindItem_OnlineFunction(7)));
  Click(Dialog_OnlineFunction, KindItem_OnlineFunction(29));
  // Cancel on a new function deletes it, so the count falls back to its value before "New".
  Key(Dialog_OnlineFunction, 27);  // Escape: Cancel
  EXPECT_FALSE(Showing(Dialog_OnlineFunction));
  EXPECT_EQ(Functions(), before);

  OnlineFunction& f = *OnlineFunction_OnlineBase;
  Click(Dialog_OnlineDialog, 62);
  const OnlineFunction opened = OldFunction_OnlineFunction();
  // Cancel on an existing function keeps it and restores its opening record, kind 28 included.
  Click(Dialog_OnlineFunction, KindItem_OnlineFunction(28));
  EXPECT_EQ(f.Kind, 28);
  Click(Dialog_OnlineFunction, kCancel_OnlineFunction);
  EXPECT_EQ(Functions(), before);
  EXPECT_TRUE(Same(*OnlineFunction_OnlineBase, opened));
}

TEST_F(AnalysisDialogsTest, TheKindsOfferedFollowTheSettings) {
  // The item set is built at the start, so each setting gets its own start and shutdown. Clearing
  // started keeps TearDown from shutting down a second time.
  for (const bool secm : {false, true}) {
    SCOPED_TRACE(secm ? "SECM on" : "SECM off");
    Settings_Setup.SECM = secm;
    Assign_Strings(Settings_Setup.UserParam[0].Name, "Pressure");
    Start();
    DialogRecord& d = Dialog_OnlineFunction;
    ASSERT_TRUE(d.open);
    EXPECT_STREQ(d.items[0]->text, "Function Type");
    // The dialog always has 131 items; SECM only decides whether the listed kinds and item 131 are
    // defined.
    EXPECT_EQ(d.itemCount, 131);
    for (int32_t kind : {80, 81, 82, 96, 97, 100, 101})
      EXPECT_EQ(d.items[KindItem_OnlineFunction(kind)]->defined, secm) << "kind " << kind;
    EXPECT_EQ(d.items[131]->defined, secm);
    EXPECT_FALSE(d.items[126]->defined);
    EXPECT_FALSE(d.items[KindItem_OnlineFunction(69)]->defined);
    EXPECT_STREQ(d.items[KindItem_OnlineFunction(55)]->text, "OCP");
    // The user-parameter texts are those of the opening.
    EXPECT_STREQ(d.items[22]->text, "Pressure");
    // The user-parameter texts are read again at each opening: item 22 is the first parameter,
    // item 118 the tenth.
    Assign_Strings(Settings_Setup.UserParam[0].Name, "Flow");
    Assign_Strings(Settings_Setup.UserParam[9].Name, "Tenth");
    Click(Dialog_OnlineDialog, 62);
    EXPECT_STREQ(d.items[22]->text, "Flow");
    EXPECT_STREQ(d.items[118]->text, "Tenth");
    Key(d, 27);
    Shutdown_OnlineDialog();
    started = false;
  }
}

TEST_F(AnalysisDialogsTest, ReadOnlyAnalysisRefusesEveryKindButDoneAndCancelWork) {
  Start();
  OnlineFunction& f = *OnlineFunction_OnlineBase;
  f.Kind = 8;
  Click(Dialog_OnlineDialog, 62);
  const OnlineFunction opened = OldFunction_OnlineFunction();
  // Read-only is set after the opening, so the dialog opens normally and the refusal comes at the
  // click.
  State_StimBase.OnlineReadOnly = true;
  // OnlineChanged is cleared to show that a refused click does not mark the analysis changed.
  State_StimBase.OnlineChanged = false;
  // Earlier notebook lines are drained so Alerts counts only the refusal.
  TakeNotebookLines();
  Click(Dialog_OnlineFunction, KindItem_OnlineFunction(10));
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Cannot modify read-only analysis."});
  EXPECT_TRUE(Same(f, opened));
  EXPECT_TRUE(On(Dialog_OnlineFunction, 11));
  EXPECT_FALSE(State_StimBase.OnlineChanged);
  Key(Dialog_OnlineFunction, 13);
  EXPECT_FALSE(Showing(Dialog_OnlineFunction));
  EXPECT_TRUE(Same(f, opened));
}

// ---- Scale Properties -----------------------------------------------------------------------------

TEST_F(AnalysisDialogsTest, TheScaleModeDecidesTheOptionsAndOpeningClearsTheOtherOne) {
  Start();
  OnlineGraph& g = Graph0();
  // X is fixed (mode 0) with nice values on; Y is mode 1 with centring on. The opening must clear
  // the option each mode does not offer: Nice for mode 0, Centered for mode 1.
  g.XScaling.ScaleMode = 0;
  g.XScaling.NiceValues = true;
  g.YScaling.ScaleMode = 1;
  g.YScaling.Centered = true;
  OpenScale();
  DialogRecord& d = Dialog_OnlineScale;
  EXPECT_FALSE(d.items[XNice_OnlineScale]->defined);
  EXPECT_FALSE(d.items[XIncludeZero_OnlineScale]->defined);
  EXPECT_TRUE(d.items[XCentered_OnlineScale]->defined);
  EXPECT_TRUE(d.items[YNice_OnlineScale]->defined);
  EXPECT_TRUE(d.items[YIncludeZero_OnlineScale]->defined);
  EXPECT_FALSE(d.items[YCentered_OnlineScale]->defined);
  for (int32_t heading : {NiceH_OnlineScale, CenteredH_OnlineScale, IncludeZeroH_OnlineScale})
    EXPECT_TRUE(d.items[heading]->enabled) << heading;
  Key(d, 27);
  EXPECT_FALSE(Showing(d));
  // The clearing is done to the graph at the opening, so it stays after Cancel.
  EXPECT_FALSE(g.XScaling.NiceValues) << "cleared at the opening, kept after Cancel";
  EXPECT_FALSE(g.YScaling.Centered);

  // Both axes fixed: nothing to round, so the nice-values row is dimmed.
  g.YScaling.ScaleMode = 0;
  OpenScale();
  EXPECT_FALSE(d.items[NiceH_OnlineScale]->enabled);
  EXPECT_FALSE(d.items[IncludeZeroH_OnlineScale]->enabled);
  EXPECT_TRUE(d.items[CenteredH_OnlineScale]->enabled);
  Key(d, 27);
}

TEST_F(AnalysisDialogsTest, ScaleDoneWritesTheItemsAndCancelLeavesTheGraph) {
  Start();
  OnlineGraph& g = Graph0();
  g.XScaling.ScaleMode = 1;
  g.YScaling.ScaleMode = 1;
  // Nonzero axis bytes show that Cancel keeps them and that Done writes 0 for both.
  g.XScaling.AxisByte = 3;
  g.YScaling.AxisByte = 5;
  g.XScaling.Grid = false;
  g.YScaling.HideUnit = false;
  Assign_Strings(g.Title, "IV");
  OpenScale();
  DialogRecord& d = Dialog_OnlineScale;
  EXPECT_STREQ(static_cast<char*>(d.items[Header_OnlineScale]->value), "IV");
  EXPECT_TRUE(On(d, YUnit_OnlineScale));
  Click(d, XGrid_OnlineScale);
  // The scale type chosen here is dropped by the Cancel that follows, so ScaleType stays 0.
  Choose(d, XScType_OnlineScale, 1);
  Key(d, 27);
  EXPECT_FALSE(g.XScaling.Grid) << "Cancel writes nothing";
  EXPECT_EQ(g.XScaling.ScaleType, 0);
  EXPECT_EQ(g.XScaling.AxisByte, 3);

  OpenScale();
  EXPECT_FALSE(On(d, XGrid_OnlineScale)) << "the opening shows the record again";
  Click(d, XGrid_OnlineScale);
  // Normalize 1 removes the Y unit box at once, and Done then stores HideUnit true for Y only.
  Choose(d, Normalize_OnlineScale, 1);  // "y' = y / max"
  EXPECT_FALSE(d.items[YUnit_OnlineScale]->defined) << "the Y unit box goes at once";
  Click(d, Sort_OnlineScale);
  Key(d, 13);
  EXPECT_FALSE(Showing(d));
  EXPECT_TRUE(g.XScaling.Grid);
  EXPECT_TRUE(g.YScaling.HideUnit);
  EXPECT_FALSE(g.XScaling.HideUnit);
  EXPECT_EQ(g.Normalize, 1);
  EXPECT_TRUE(g.Sort);
  EXPECT_EQ(g.XScaling.AxisByte, 0);
  EXPECT_EQ(g.YScaling.AxisByte, 0);
  EXPECT_STREQ(g.Title, "IV");

  // Back to "None": the box returns and shows the unit again.
  OpenScale();
  // The stored Normalize 1 leaves the box disabled at the opening; choosing 0 defines and enables
  // it again.
  EXPECT_FALSE(d.items[YUnit_OnlineScale]->enabled);
  Choose(d, Normalize_OnlineScale, 0);
  EXPECT_TRUE(d.items[YUnit_OnlineScale]->defined);
  EXPECT_TRUE(d.items[YUnit_OnlineScale]->enabled);
  Click(d, YUnit_OnlineScale);
  Key(d, 13);
  EXPECT_FALSE(g.YScaling.HideUnit);
}

TEST_F(AnalysisDialogsTest, ScaleFieldsKeepTheirLimits) {
  Start();
  OpenScale();
  DialogRecord& d = Dialog_OnlineScale;
  struct Case {
    int32_t item;
    double typed, kept;
  };
  // The pairs show the ranges: tics are held to 2..100 (1 becomes 2, 101 becomes 100), grid
  // factors to 0.01..100 (0 becomes 0.01, 250 becomes 100).
  for (const Case c : {Case{XTicNr_OnlineScale, 1, 2}, Case{YTicNr_OnlineScale, 101, 100},
                       Case{XGridFac_OnlineScale, 0, 0.01}, Case{YGridFac_OnlineScale, 250, 100}}) {
    SCOPED_TRACE("item " + std::to_string(c.item));
    // The number as the field takes a typed one: into its variable, then
    // held to the field's range.
    SetItemValueFromReal_ModDialogUt(*d.items[c.item], c.typed, false);
    CheckOneValue_ModDialogUt(d, c.item);
    EXPECT_DOUBLE_EQ(ItemValueAsReal_ModDialogUt(*d.items[c.item]), c.kept);
  }
  Key(d, 13);
  EXPECT_EQ(Graph0().XScaling.Tics, 2);
  EXPECT_EQ(Graph0().YScaling.Tics, 100);
  EXPECT_DOUBLE_EQ(Graph0().XScaling.GridFactor, 0.01);
}

TEST_F(AnalysisDialogsTest, ReadOnlyScaleRefusesTheAxesButNotNormalizeAndSort) {
  Start();
  OnlineGraph& g = Graph0();
  g.XScaling.Grid = false;
  g.Sort = false;
  OpenScale();
  DialogRecord& d = Dialog_OnlineScale;
  State_StimBase.OnlineReadOnly = true;
  TakeNotebookLines();
  Click(d, XGrid_OnlineScale);
  // Each refused action gives one alert: the grid click and the level choice make two.
  Choose(d, XLevel_OnlineScale, 2);
  EXPECT_EQ(Alerts(), (std::vector<std::string>{"Cannot modify read-only analysis.", "Cannot modify read-only analysis."}));
  Click(d, Sort_OnlineScale);
  // Sort and Normalize are not refused in read-only mode; Done stores them.
  Choose(d, Normalize_OnlineScale, 2);
  EXPECT_TRUE(Alerts().empty());
  Key(d, 13);
  EXPECT_FALSE(g.XScaling.Grid);
  // The refused level choice leaves AxisPosition at 0.
  EXPECT_EQ(g.XScaling.AxisPosition, 0);
  EXPECT_TRUE(g.Sort);
  EXPECT_EQ(g.Normalize, 2);
}

TEST_F(AnalysisDialogsTest, AParametricGraphDimsTheScaleTypes) {
  Start();
  OnlineFunction& f = *OnlineFunction_OnlineBase;
  // Kind 39 is a trace. Used as both X and Y of the only used entry, it makes graph 1 parametric,
  // which disables both scale-type popups.
  FillDefaultFunction_OnlineProcs(&f, 39);  // a trace
  OnlineGraph& g = Graph0();
  g.Entries[0].Used = true;
  g.Entries[0].XFunction = 1;
  g.Entries[0].YFunction = 1;
  // All other entries are unused, so entry 0 alone decides whether the graph is parametric.
  for (int32_t k = 1; k < kEntries_OnlineTree; ++k) g.Entries[k].Used = false;
  ASSERT_TRUE(IsParametric_ParametricPlot(0));
  OpenScale();
  EXPECT_FALSE(Dialog_OnlineScale.items[XScType_OnlineScale]->enabled);
  EXPECT_FALSE(Dialog_OnlineScale.items[YScType_OnlineScale]->enabled);
  Key(Dialog_OnlineScale, 27);
  // Back to kind 8 the graph is no longer parametric and the scale types are enabled again.
  FillDefaultFunction_OnlineProcs(&f, 8);
  OpenScale();
  EXPECT_TRUE(Dialog_OnlineScale.items[XScType_OnlineScale]->enabled);
  Key(Dialog_OnlineScale, 27);
}

// ---- Marker Properties ----------------------------------------------------------------------------

TEST_F(AnalysisDialogsTest, MarkerPropertiesShowTheEntryAndDoneWritesIt) {
  Start();
  OnlineEntry& e = Graph0().Entries[0];
  ActiveGraphIndex_OnlineBase = 0;
  e.MarkerKind = 3;
  e.MarkerSize = 4;
  e.Connect = true;
  e.SameColor = false;
  e.Color[0] = 0xFFFF, e.Color[1] = 0, e.Color[2] = 0;
  // Item 135 opens the marker properties of entry 1 of the active graph.
  Click(Dialog_OnlineDialog, 135);  // "..." of entry 1
  DialogRecord& d = Dialog_OnlineEntries;
  ASSERT_TRUE(Showing(d));
  EXPECT_EQ(TheEntry_OnlineEntries(), &e);
  char shown[80] = "";
  const uint8_t chosen = *static_cast<uint8_t*>(d.items[Type_OnlineEntries]->value);
  // The stored choice is 0-based and list texts are 1-based, so marker kind 3 reads entry 4,
  // "Diamond".
  GetListText_ModDialogUt(d, Type_OnlineEntries, chosen + 1, StrOut(shown, 79));
  EXPECT_STREQ(shown, "Diamond");
  EXPECT_EQ(d.items[Color_OnlineEntries]->backColour, (RGBColour{0xFFFF, 0, 0}));
  OnlineMethod_OnlineBase->Expanded = true;
  const OnlineEntry before = e;
  Key(d, 13);
  EXPECT_FALSE(Showing(d));
  EXPECT_EQ(std::memcmp(&e, &before, sizeof e), 0) << "Done without changes writes the same values";

  // A picked colour with Cancel leaves the entry; with Done it is stored.
  Click(Dialog_OnlineDialog, 135);
  // The colour picker's answer is queued before the click so the picker takes it: OK with red 0,
  // green 0, blue 4096.
  PScriptedAnswer a;
  a.button = "OK";
  a.texts = {{RedField_ModColorPicker, "0"}, {GreenField_ModColorPicker, "0"}, {BlueField_ModColorPicker, "4096"}};
  QueueAnswer_PModal(a);
  Click(d, Color_OnlineEntries);
  EXPECT_EQ(d.items[Color_OnlineEntries]->backColour, (RGBColour{0, 0, 4096}));
  // The dark colour gives the swatch light text.
  EXPECT_TRUE(d.items[Color_OnlineEntries]->inverted) << "light text on the dark colour";
  Click(d, Cancel_OnlineEntries);
  EXPECT_EQ(e.Color[2], 0);
  Click(Dialog_OnlineDialog, 135);
  EXPECT_EQ(d.items[Color_OnlineEntries]->backColour, (RGBColour{0xFFFF, 0, 0})) << "the opening loads it again";
  QueueAnswer_PModal(a);
  Click(d, Color_OnlineEntries);
  Click(d, Connect_OnlineEntries);
  Choose(d, Type_OnlineEntries, 5);
  Click(d, Done_OnlineEntries);
  EXPECT_EQ(e.Color[0], 0);
  EXPECT_EQ(e.Color[2], 4096);
  EXPECT_FALSE(e.Connect);
  EXPECT_EQ(e.MarkerKind, 5);
}

TEST_F(AnalysisDialogsTest, ReadOnlyMarkerPropertiesRefuseEveryValue) {
  Start();
  ActiveGraphIndex_OnlineBase = 0;
  OnlineEntry& e = Graph0().Entries[0];
  e.Connect = false;
  const OnlineEntry before = e;
  Click(Dialog_OnlineDialog, 135);
  DialogRecord& d = Dialog_OnlineEntries;
  State_StimBase.OnlineReadOnly = true;
  TakeNotebookLines();
  // One OK is queued for the colour picker; the refused colour click must leave it queued.
  QueueButton_PModal("OK");
  Click(d, Color_OnlineEntries);
  Click(d, Connect_OnlineEntries);
  Click(d, TraceColor_OnlineEntries);
  Choose(d, Type_OnlineEntries, 2);
  // One alert for each of the four refused actions: colour, connect, trace colour and type.
  EXPECT_EQ(Alerts().size(), 4u);
  EXPECT_EQ(QueuedAnswers_PModal(), 1) << "no colour picker came up";
  // The unused answer is cleared so it cannot answer a later dialog.
  ClearAnswers_PModal();
  Key(d, 13);
  EXPECT_FALSE(Showing(d));
  EXPECT_EQ(std::memcmp(&e, &before, sizeof e), 0);
}

}  // namespace
