// Editing of the current method set (methods, functions, graphs, scalings)
// and the multi-channel expansion, on a pool built in memory.
#include <cmath>

#include "tests/analysis/OnlinePoolFixture.h"

namespace {

class OnlineEditTest : public OnlinePoolFixture {
 protected:
  void SetUp() override {
    OnlinePoolFixture::SetUp();
    Noted_OnlineProcs.clear();
    ASSERT_TRUE(LoadDefault_OnlineProcs());
  }
  void TearDown() override {
    Noted_OnlineProcs.clear();
    OnlinePoolFixture::TearDown();
  }
  // Appends a function of kind to the active method.
  static OnlineFunction* Add(uint8_t kind) {
    // Create_Tree appends the new entry to the active method, so with the default method's single
    // function the first Add gives function 2; FillDefaultFunction_OnlineProcs then sets the
    // fields the kind needs.
    auto* f = static_cast<OnlineFunction*>(Create_Tree(OnlinePool_OnlineBase, OnlineMethod_OnlineBase));
    FillDefaultFunction_OnlineProcs(f, kind);
    return f;
  }
  // Functions are counted from 1 and graphs from 0: the dialogs' graph 5 is G(4), and G(0)..G(15)
  // are the 16 graphs.
  static OnlineFunction* F(int32_t n) { return Function(OnlineMethod_OnlineBase, n); }
  static OnlineGraph& G(int32_t g) { return OnlineMethod_OnlineBase->Graphs[g]; }
};

TEST_F(OnlineEditTest, MethodsAreCreatedCopiedMovedRenamedAndDeletedWithUniqueNames) {
  // AnswerEdit queues the text for the next edit dialog, so "cv" names the new method and "IV2"
  // the copy, which becomes the active method 3.
  Method(1)->Name[0] = 0;
  Assign_Strings(Method(1)->Name, "IV");
  AnswerEdit("cv");
  DoNewOnline_OnlineProcs();
  AnswerEdit("IV2");
  DoCopyOnline_OnlineProcs();
  EXPECT_EQ(Names(), (std::vector<std::string>{"IV", "cv", "IV2"}));
  EXPECT_EQ(OnlineMethod_OnlineBase, Method(3));
  // A name taken in other letter case asks again; Cancel leaves the set.
  AnswerEdit("Iv");
  // "Iv" clashes with "IV" although the case differs, so the name is asked for again; that second
  // request is answered Cancel and the set stays at three methods.
  QueueButton_PModal("Cancel");
  DoNewOnline_OnlineProcs();
  EXPECT_EQ(Methods(), 3);
  EXPECT_EQ(Alerts().back(), "Method name \"Iv\" already exists:");

  // Renaming to a taken name keeps the old one.
  DoNameOnline_OnlineProcs("  CV ");
  // The given name is trimmed ("  Ramp " becomes "Ramp") and compared with the others regardless
  // of case, so "CV" meets "cv" and is refused.
  EXPECT_STREQ(OnlineMethod_OnlineBase->Name, "IV2");
  DoNameOnline_OnlineProcs("  Ramp ");
  EXPECT_STREQ(OnlineMethod_OnlineBase->Name, "Ramp");

  // Moves to 0 or far beyond the end clamp to the first and the last place.
  AnswerEdit("0");
  // Ramp, the active method at place 3, goes to place 1. The next move to 1000000 is held to the
  // last place, 3.
  DoMoveOnline_OnlineProcs();
  EXPECT_EQ(Names(), (std::vector<std::string>{"Ramp", "IV", "cv"}));
  EXPECT_EQ(OnlineMethod_OnlineBase, Method(1));
  AnswerEdit("1000000");
  DoMoveOnline_OnlineProcs();
  EXPECT_EQ(Names(), (std::vector<std::string>{"IV", "cv", "Ramp"}));
  EXPECT_EQ(OnlineMethod_OnlineBase, Method(3));

  QueueButton_PModal("Yes");
  // Deleting the active last method makes the new last one, method 2, active.
  DoDeleteOnline_OnlineProcs();
  EXPECT_EQ(Names(), (std::vector<std::string>{"IV", "cv"}));
  EXPECT_EQ(OnlineMethod_OnlineBase, Method(2));
  QueueButton_PModal("Yes");
  DoDeleteOnline_OnlineProcs();
  QueueButton_PModal("Yes");
  DoDeleteOnline_OnlineProcs();  // the only method: a default one takes its place
  ASSERT_EQ(Methods(), 1);
  EXPECT_NE(std::string(Method(1)->Name), "IV");
  EXPECT_EQ(OnlineMethod_OnlineBase, Method(1));
  EXPECT_EQ(Entries_Tree(Method(1)), 1);
}

TEST_F(OnlineEditTest, MovingAFunctionRenumbersEveryReferenceDeletingRenumbersNone) {
  for (uint8_t kind : {28, 28, 28, 28, 29}) Add(kind);  // functions 2..6
  // These operands, cursor links and graph entries are the references that the move below must
  // keep pointing at the same functions.
  F(6)->LeftOp = 2;
  F(6)->RightOp = 4;
  F(1)->CursorAnker = 3;
  F(1)->CursorCopyFrom = 5;
  G(0).Entries[0].XFunction = 2;
  G(0).Entries[0].YFunction = 1;
  G(15).Entries[3].YFunction = 6;
  ActiveFunctionIndex_OnlineBase = 2;
  OnlineFunction_OnlineBase = F(2);
  const OnlineFunction* moved = F(2);
  F(2)->Constant = 42.0;
  AnswerEdit("5");
  // Moving function 2 to place 5 shifts 3..5 down by one: LeftOp 2 becomes 5, RightOp 4 becomes 3,
  // CursorAnker 3 becomes 2, CursorCopyFrom 5 becomes 4. References to 1 and 6 stay, and the
  // active index follows the moved function to 5.
  DoMoveFunction_OnlineProcs();
  EXPECT_EQ(F(5)->Constant, 42.0);
  EXPECT_EQ(OnlineFunction_OnlineBase, F(5));
  EXPECT_EQ(ActiveFunctionIndex_OnlineBase, 5);
  (void)moved;
  EXPECT_EQ(F(6)->LeftOp, 5);
  EXPECT_EQ(F(6)->RightOp, 3);
  EXPECT_EQ(F(1)->CursorAnker, 2);
  EXPECT_EQ(F(1)->CursorCopyFrom, 4);
  EXPECT_EQ(G(0).Entries[0].XFunction, 5);
  EXPECT_EQ(G(0).Entries[0].YFunction, 1);
  EXPECT_EQ(G(15).Entries[3].YFunction, 6);

  ActiveFunctionIndex_OnlineBase = 3;
  OnlineFunction_OnlineBase = F(3);
  // After the delete of function 3, the former function 6 is function 5 and still holds LeftOp 5;
  // graph entries are not shifted either.
  DoDeleteFunction_OnlineProcs();
  EXPECT_EQ(Entries_Tree(OnlineMethod_OnlineBase), 5);
  EXPECT_EQ(ActiveFunctionIndex_OnlineBase, 2);
  EXPECT_EQ(F(5)->LeftOp, 5);  // not renumbered
  EXPECT_EQ(G(0).Entries[0].XFunction, 5);

  // The last function stays.
  while (Entries_Tree(OnlineMethod_OnlineBase) > 1) DoDeleteFunction_OnlineProcs();
  // The alerts raised so far are taken first, so the list checked after the last delete holds only
  // its own alert.
  Alerts();
  DoDeleteFunction_OnlineProcs();
  EXPECT_EQ(Entries_Tree(OnlineMethod_OnlineBase), 1);
  EXPECT_EQ(Alerts(), (std::vector<std::string>{"Cannot delete all functions."}));
}

TEST_F(OnlineEditTest, FunctionsAreAddedCopiedAndCheckedAsTheirKindsDemand) {
  // The new function is appended as function 2, made active and noted under its default kind's
  // name.
  DoNewFunction_OnlineProcs();
  EXPECT_EQ(Entries_Tree(OnlineMethod_OnlineBase), 2);
  EXPECT_EQ(OnlineFunction_OnlineBase, F(2));
  EXPECT_EQ(Noted_OnlineProcs, (std::vector<std::string>{"Function Type new"}));
  F(2)->Constant = 3.0;
  DoCopyFunction_OnlineProcs();
  EXPECT_EQ(F(3)->Constant, 3.0);

  // Each case gives a function's fields before CheckFunctionFields_OnlineProcs and the fields
  // expected after it. Kind 29 lifts both negative operands to 1, kind 33 corrects only the left
  // operand, kind 8 resets XOffs to 0, and kind 88 sets Constant to 0.2.
  struct Case {
    uint8_t kind;
    int16_t left, right;
    double constant;
    int32_t xOffs;
    int16_t wantLeft, wantRight;
    double wantConstant;
    int32_t wantXOffs;
  } cases[] = {
      {29, -3, -2, 1.0, 5, 1, 1, 1.0, 5},     // operands below 0
      {33, -3, -2, 1.0, 5, 1, -2, 1.0, 5},    // one operand
      {53, 2, -4, 1.0, 5, 2, 0, 0.0, 5},      // trace operand, no constant
      {8, -3, -2, 1.0, 5, -3, -2, 1.0, 0},    // measurements start at the segment
      {88, 1, 1, 1.0, 5, 1, 1, 0.2, 0},
      {51, 1, 1, 7.0, 5, 1, 1, 0.0, 5},
  };
  for (const Case& c : cases) {
    OnlineFunction f{};
    f.Kind = c.kind;
    f.LeftOp = c.left;
    f.RightOp = c.right;
    f.Constant = c.constant;
    f.XOffs = c.xOffs;
    CheckFunctionFields_OnlineProcs(f);
    EXPECT_EQ(f.LeftOp, c.wantLeft) << int(c.kind);
    EXPECT_EQ(f.RightOp, c.wantRight) << int(c.kind);
    EXPECT_EQ(f.Constant, c.wantConstant) << int(c.kind);
    EXPECT_EQ(f.XOffs, c.wantXOffs) << int(c.kind);
  }
  OnlineFunction fit{};
  fit.Kind = 39;
  fit.DoFit = true;
  fit.CursorSource = 1;
  // With DoFit set on kind 39, CursorSource is reset to 0.
  CheckDoFit_OnlineProcs(fit);
  EXPECT_EQ(fit.CursorSource, 0);

  OnlineFunction eq{};
  eq.Kind = 27;
  Assign_Strings(eq.Equation, " 2*3 ");
  // The equation is trimmed and evaluated, and its result goes to the notebook. "2*(" fails and
  // alerts with the position of the error.
  EXPECT_TRUE(CheckParserText_OnlineProcs(eq, true));
  EXPECT_STREQ(eq.Equation, "2*3");
  EXPECT_EQ(Notebook().back().rfind("Equation result = ", 0), 0u);
  Assign_Strings(eq.Equation, "2*(");
  EXPECT_FALSE(CheckParserText_OnlineProcs(eq, true));
  EXPECT_NE(Alerts().back().find(" at position "), std::string::npos);
}

TEST_F(OnlineEditTest, LabelsNameTheOperandsAndTheTrace) {
  OnlineFunction* max = Add(8);
  max->YTrace = 34;
  OnlineFunction* sum = Add(29);
  sum->LeftOp = 1;
  sum->RightOp = 2;
  OnlineFunction* inv = Add(36);
  inv->RightOp = 3;
  OnlineFunction* named = Add(10);
  Assign_Strings(named->Name, "peak");
  char text[64];
  // The label is built for function n of the active method: operands appear as a1 and b2, a name
  // given to the function replaces the built label, and an index past the five functions yields an
  // empty string.
  GenerateFunctionLabel_OnlineProcs(text, 63, 2, true);
  EXPECT_STREQ(text, "Max_B2");
  GenerateFunctionLabel_OnlineProcs(text, 63, 3, true);
  EXPECT_STREQ(text, "a1+b2");
  GenerateFunctionLabel_OnlineProcs(text, 63, 4, true);
  EXPECT_STREQ(text, "1/a3");
  GenerateFunctionLabel_OnlineProcs(text, 63, 5, true);
  EXPECT_STREQ(text, "peak");
  GenerateFunctionLabel_OnlineProcs(text, 63, 9, true);
  EXPECT_STREQ(text, "");
}

TEST_F(OnlineEditTest, ScaleModesWrapOverlayAndGraphCopy) {
  OnlineGraph& g = G(0);
  g.XScaling.LastMin = -2.0;
  g.XScaling.LastMax = 5.0;
  // Mode 3 copies LastMin/LastMax into Min/Max, leaves ScaleMode 0 (fixed) and turns NiceValues
  // off. CopyXfixed_OnlineProcs copies the other way.
  SetScaleMode_OnlineProcs(true, 3);  // "Fixed with last Min/Max"
  EXPECT_EQ(g.XScaling.ScaleMode, 0);
  EXPECT_EQ(g.XScaling.Min, -2.0);
  EXPECT_EQ(g.XScaling.Max, 5.0);
  EXPECT_FALSE(g.XScaling.NiceValues);
  g.XScaling.Min = 1.0;
  CopyXfixed_OnlineProcs();
  EXPECT_EQ(g.XScaling.LastMin, 1.0);

  Notebook();
  // Wrap needs fixed X and Y scaling and a linear X axis. It is refused and noted while Y is
  // automatic, and it takes once SetScaleMode_OnlineProcs(false, 0) fixes Y.
  SetWrap_OnlineProcs(1);  // Y is still automatic
  EXPECT_EQ(g.Wrap, 0);
  EXPECT_EQ(Notebook(), (std::vector<std::string>{
                            "  ## Wrap deactivated: requires fixed X- and Y-scaling, and linear X-axis ! ## "}));
  SetScaleMode_OnlineProcs(false, 0);
  SetWrap_OnlineProcs(1);
  EXPECT_EQ(g.Wrap, 1);

  SetOverlay_OnlineProcs(false);
  SetOverlaySweeps_OnlineProcs(false);
  // Overlay and OverlaySweeps are tied: turning Overlay on turns OverlaySweeps on, and turning
  // OverlaySweeps off turns Overlay off.
  SetOverlay_OnlineProcs(true);
  EXPECT_TRUE(g.OverlaySweeps);
  SetOverlaySweeps_OnlineProcs(false);
  EXPECT_FALSE(g.Overlay);

  Assign_Strings(G(4).Title, "five");
  AnswerEdit("5");
  // Graph 5, which is G(4), is copied into the active graph G(0).
  CopyGraph_OnlineProcs();
  EXPECT_STREQ(g.Title, "five");
  for (const char* index : {"0", "17", "1"}) {  // outside 1..16, or the graph itself
    Assign_Strings(g.Title, "kept");
    AnswerEdit(index);
    CopyGraph_OnlineProcs();
    EXPECT_STREQ(g.Title, "kept") << index;
  }
}

TEST_F(OnlineEditTest, EntryListsChooseFunctionsByLineOrByIndex) {
  for (int i = 0; i < 19; ++i) Add(28);  // 20 functions
  Assign_Strings(F(20)->Name, "last");
  OnlineEntry& e = G(0).Entries[1];
  SetGraphXEntry_OnlineProcs(2, 7);
  EXPECT_EQ(e.XFunction, 7);
  AnswerEdit("20");
  SetGraphYEntry_OnlineProcs(2, 18);
  EXPECT_EQ(e.YFunction, 20);
  char text[64];
  GraphEntryText_OnlineProcs(text, 63, e.YFunction);
  EXPECT_STREQ(text, "last (#20)");
  GraphEntryText_OnlineProcs(text, 63, 16);
  EXPECT_STREQ(text, "Select by index...");
  Alerts();
  // Index 21 is beyond the 20 functions: it is refused with an alert and the entry keeps function
  // 20.
  AnswerEdit("21");
  SetGraphYEntry_OnlineProcs(2, 18);
  EXPECT_EQ(e.YFunction, 20);
  EXPECT_EQ(Alerts().back(), "There is no function with index 21.");
}

TEST_F(OnlineEditTest, ListsScrollOverMethodsFunctionsAndGraphs) {
  for (int i = 0; i < 6; ++i) {
    // Six more methods, each with one function, give seven in all for the scroll commands below.
    auto* m = static_cast<OnlineMethod*>(Create_Tree(OnlinePool_OnlineBase, OnlineRoot_OnlineBase));
    FillDefaultMethod_OnlineProcs(OnlineRoot_OnlineBase, m);
    auto* f = static_cast<OnlineFunction*>(Create_Tree(OnlinePool_OnlineBase, m));
    FillDefaultFunction_OnlineProcs(f, 7);
  }
  DoEndOnlineScroll_OnlineProcs();
  EXPECT_EQ(OnlineMethod_OnlineBase, Method(7));
  // The active method's place is the list index plus the scroll offset.
  EXPECT_EQ(ActiveMethodIndex_OnlineBase + MethodScrollOffset_OnlineBase, 7);
  DoBeginOnlineScroll_OnlineProcs();
  EXPECT_EQ(OnlineMethod_OnlineBase, Method(1));
  DoSetOnlinePool_OnlineProcs(3);
  EXPECT_EQ(OnlineMethod_OnlineBase, Method(3));

  DoSetOnlineGraph_OnlineProcs(10);
  EXPECT_EQ(ActiveGraphIndex_OnlineBase, 10);
  EXPECT_EQ(GraphScrollOffset_OnlineBase, 9);
  DoBeginGraphScroll_OnlineProcs();
  EXPECT_EQ(ActiveGraphIndex_OnlineBase, 0);
  SetOnlineGraph_OnlineProcs(2);
  EXPECT_EQ(ActiveGraphIndex_OnlineBase, 1);
  DoSetOnlineGraph_OnlineProcs(12);  // not in the list
  EXPECT_EQ(ActiveGraphIndex_OnlineBase, 1);
}

// ---- multi-channel expansion ------------------------------------------------------------

class OnlineExpandTest : public OnlineEditTest {
 protected:
  void SetUp() override {
    // After the default function 1 come a sum (function 2, RightOp 2) and an equation over trace
    // 3, function 2 and V[1] (function 3). Graph 0 plots function 3 against function 1, and graph
    // 1's second entry plots function 2.
    OnlineEditTest::SetUp();
    // Three visible functions: a measurement, a sum of 1 and 2, a trace
    // equation.
    Add(29)->RightOp = 2;
    OnlineFunction* eq = Add(78);
    Assign_Strings(eq->Equation, "TR[3]*F[2]+V[1]");
    G(0).Active = true;
    G(0).Entries[0].XFunction = 1;
    G(0).Entries[0].YFunction = 3;
    G(1).Entries[1].YFunction = 2;
    OnlineMethod_OnlineBase->Expanded = false;
  }
};

TEST_F(OnlineExpandTest, TwoChannelsCopyFunctionsAndGraphsForTheSecond) {
  Settings_Setup.MultiChannels = 2;
  // With two channels, functions 1..3 are copied as 4..6 for trace 2. Only the originals keep
  // their store flag, and references in the copies move by 3: the sum's operands become 4 and 5,
  // and in the equation F[2] becomes F[5] while TR and V take the channel. Graphs 0 and 1 are
  // copied to 2 and 3 with their entries moved the same way.
  Expand_OnlineProcs();
  OnlineMethod* m = OnlineMethod_OnlineBase;
  ASSERT_EQ(Entries_Tree(m), 6);
  EXPECT_TRUE(m->Expanded);
  EXPECT_EQ(GetVisibleFunctions_OnlineProcs(m), 3);
  for (int i = 1; i <= 3; ++i) {
    EXPECT_TRUE(GetStore_Tree(F(i)));
    EXPECT_FALSE(GetStore_Tree(F(i + 3)));
    EXPECT_EQ(F(i)->YTrace, 1);
    EXPECT_EQ(F(i + 3)->YTrace, 2);
    EXPECT_EQ(F(i + 3)->Kind, F(i)->Kind);
  }
  EXPECT_STREQ(F(3)->Equation, "TR[1]*F[2]+V[1]");
  EXPECT_STREQ(F(6)->Equation, "TR[2]*F[5]+V[2]");
  EXPECT_EQ(F(5)->LeftOp, 4);
  EXPECT_EQ(F(5)->RightOp, 5);
  EXPECT_EQ(G(2).Entries[0].XFunction, 4);
  EXPECT_EQ(G(2).Entries[0].YFunction, 6);
  EXPECT_TRUE(G(2).Active);
  EXPECT_EQ(G(3).Entries[1].YFunction, 5);
  for (int g = 4; g < 16; ++g) EXPECT_FALSE(G(g).Active) << g;
  for (int g = 0; g < 16; ++g) EXPECT_EQ(OnlineRoot_OnlineBase->GraphWinNr[g], g < 4 ? 1 : 0) << g;

  // Saving writes the first channel only; the channel graphs come back.
  AnswerText(1, P("multi.onl"));
  ASSERT_TRUE(Save_OnlineProcs());
  EXPECT_TRUE(G(2).Active);
  EXPECT_EQ(Entries_Tree(m), 6);
  Settings_Setup.MultiChannels = 1;
  Assign_Strings(Settings_Setup.OnlineFile, StrIn::C(P("multi.onl").c_str()));
  ASSERT_TRUE(Load_OnlineProcs(false));
  EXPECT_EQ(Entries_Tree(OnlineMethod_OnlineBase), 3);
  EXPECT_FALSE(G(2).Active);
}

TEST_F(OnlineExpandTest, IndexTextsThatAreNoIntegersOrAtEquationsStayAsTheyAre) {
  struct Case {
    const char* equation;
    const char* copy;
  } cases[] = {
      {"TR[x]+F[2]", "TR[x]+F[5]"}, {"@gain", "@gain"}, {"", ""}, {"tr[7]+f[ 1]", "tr[2]+f[ 1]"},
      {"TR[3", "TR[3"},             {"F[-1]", "F[2]"},
  };
  // With these arguments F indexes grow by 3 (F[-1] becomes F[2]) and TR indexes become 2. A text
  // that is no plain integer (x, " 1"), an unclosed bracket and an "@" equation are copied
  // unchanged.
  for (const Case& c : cases) {
    OnlineFunction source{};
    source.Kind = 78;
    Assign_Strings(source.Equation, StrIn::C(c.equation));
    OnlineFunction copy{};
    CloneFunction_OnlineProcs(source, copy, 1, 3);
    EXPECT_STREQ(copy.Equation, c.copy) << c.equation;
  }
  char full[8] = "F[9999]";
  // The 8-byte buffer is full with "F[9999]", and the fixed-up text would not fit, so false is
  // returned and the text is left unchanged.
  EXPECT_FALSE(FindAndFixup_OnlineProcs(full, sizeof full, "F[", 1, false));  // would not fit
  EXPECT_STREQ(full, "F[9999]");
}

TEST_F(OnlineExpandTest, ChannelCountsOutsideTheGraphsAreHeldToEight) {
  // Nine channels are held to eight, so 3 × 8 = 24 functions, with the last copy on trace 8. Each
  // channel adds two graphs, so the eighth channel's copy of graph 0 is G(14).
  Settings_Setup.MultiChannels = 9;
  Expand_OnlineProcs();
  EXPECT_EQ(Entries_Tree(OnlineMethod_OnlineBase), 24);
  EXPECT_EQ(F(24)->YTrace, 8);
  EXPECT_TRUE(G(14).Active);  // graph 1's copy for the eighth channel
  // Truncation removes the copies; a method whose functions are all
  // visible is left alone.
  TruncateMethod_OnlineProcs(OnlineMethod_OnlineBase);
  EXPECT_EQ(Entries_Tree(OnlineMethod_OnlineBase), 3);
  EXPECT_FALSE(OnlineMethod_OnlineBase->Expanded);
  OnlineMethod_OnlineBase->Expanded = true;
  TruncateMethod_OnlineProcs(OnlineMethod_OnlineBase);
  EXPECT_TRUE(OnlineMethod_OnlineBase->Expanded);
  Collapse_OnlineProcs();
  EXPECT_FALSE(G(14).Active);
  EXPECT_FALSE(OnlineMethod_OnlineBase->Expanded);
}

}  // namespace
