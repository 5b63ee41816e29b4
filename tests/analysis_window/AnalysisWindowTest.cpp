// The "Analysis" window: its layout with one and with two channels, how
// the function items follow the kind of the active function, the mode
// list, the method rows and the modification check.
#include <string>
#include <vector>

#include "tests/analysis_window/AnalysisWindowFixture.h"

namespace {

class AnalysisWindowTest : public AnalysisWindowFixture {};

TEST_F(AnalysisWindowTest, TheWindowIs504PixelsHighAnd460WithTwoChannels) {
  struct Case {
    int16_t channels;
    int32_t height;
    bool positions;  // graph positions, paging, trace rows, third column, shared X
  };
  for (const Case c : {Case{0, 504, true}, Case{1, 504, true}, Case{2, 460, false}}) {
    SCOPED_TRACE("MultiChannels " + std::to_string(c.channels));
    Settings_Setup.MultiChannels = c.channels;
    Start();
    EXPECT_EQ(DialogHeight_OnlineFill(), c.height);
    EXPECT_EQ(D().itemCount, 146);
    EXPECT_STREQ(D().name, "Analysis");
    for (int32_t i : {1, 2, 3, 4, 5, 140, 31, 32, 33, 34, 37, 40, 68, 69, 90, 91, 92, 116})
      EXPECT_EQ(It(i) != nullptr, c.positions) << "item " << i;
    for (int32_t i : {43, 122, 128, 134, 139, 146}) EXPECT_EQ(It(i), nullptr) << "item " << i;
    // Shared places and a few rows of the table.
    EXPECT_STREQ(It(20)->itemName, "CopyToPool");
    EXPECT_STREQ(It(20)->text, "To Pool");
    EXPECT_EQ(It(20)->rect.left, It(22)->rect.left);
    EXPECT_STREQ(It(136)->itemName, "EMore1");
    EXPECT_EQ(It(136)->rect.left, 211 + 54);
    EXPECT_STREQ(It(8)->itemName, "OA2");
    EXPECT_STREQ(It(9)->itemName, "OA2H");
    EXPECT_FALSE(It(110)->macro);
    EXPECT_TRUE(It(106)->macro);
    Shutdown_OnlineDialog();
    started = false;
  }
}

TEST_F(AnalysisWindowTest, TheListsHoldTheirEntries) {
  Settings_Setup.ShownListValues = 2;
  Assign_Strings(Settings_Setup.ValueName[0], "Temp");
  Assign_Strings(Settings_Setup.ValueName[1], "A name long enough to be cut at thirty-two");
  Start();
  EXPECT_EQ(ListCount(29), 3) << "no assigned pool: three modes";
  EXPECT_EQ(ListText(29, 3), "No Analysis");
  EXPECT_EQ(ListCount(124), 18);
  EXPECT_EQ(ListText(124, 18), "Select by index...");
  EXPECT_EQ(ListCount(83), 19);
  EXPECT_EQ(ListText(83, 4), "Cursors: Copy from Function-1");
  EXPECT_EQ(ListCount(78), 3);
  EXPECT_EQ(ListText(78, 2), "Store in Temp");
  EXPECT_EQ(ListText(78, 3).size(), 32u);
  EXPECT_EQ(ListText(108, 5), "Fixed with last Min/Max");
  EXPECT_EQ(ListText(117, 2), "Wrap + wipe");
}

TEST_F(AnalysisWindowTest, FunctionItemsFollowTheKind) {
  Start();
  ASSERT_NE(OnlineFunction_OnlineBase, nullptr);
  // "Maximum": "Fit" marked while DoFit is FALSE, gone with Auto Bounds.
  Present(8, 2);
  EXPECT_FALSE(Shown(79));
  EXPECT_TRUE(ItemEnabled_ModDialogUt(D(), 86, 3));
  Present(8, 0);
  EXPECT_TRUE(Shown(79));
  EXPECT_EQ(Text(79), "Fit");
  EXPECT_EQ(It(79)->part.check.offValue, 1);
  EXPECT_EQ(Text(66), "Maximum");
  EXPECT_TRUE(Shown(84) && Shown(85));
  // "Trace": "Ramps only" while relative to the segment; relative to the
  // trace it goes and "YOffs" is disabled; no output pair.
  Present(39, 0, 0);
  EXPECT_TRUE(Shown(79));
  EXPECT_EQ(Text(79), "Ramps only");
  EXPECT_EQ(It(79)->part.check.offValue, 0);
  EXPECT_TRUE(Enabled(71));
  EXPECT_FALSE(Shown(78) || Shown(80));
  Present(39, 0, 1);
  EXPECT_FALSE(Shown(79));
  EXPECT_FALSE(Enabled(71));
  // "Mean" copying the cursors of function 3: bounds off, no anchor.
  Present(10, 0, 0, 3);
  EXPECT_FALSE(Enabled(64) || Enabled(65));
  EXPECT_FALSE(Shown(84) || Shown(85));
  EXPECT_TRUE(Enabled(63));
  // "AP Up Slope": a percentage threshold.
  Present(90);
  EXPECT_TRUE(Shown(73));
  EXPECT_EQ(Text(76), "Threshold");
  EXPECT_DOUBLE_EQ(It(73)->scale, 100.0);
  EXPECT_DOUBLE_EQ(It(73)->maximum, 0.99);
  // "AP baseline": YOffs stays enabled relative to the trace.
  Present(84, 0, 1);
  EXPECT_TRUE(Enabled(71));
  EXPECT_FALSE(Enabled(63));
  // "Constant": its field while no shared value is read.
  Present(28);
  EXPECT_TRUE(Shown(73));
  EXPECT_EQ(ListText(77, 1), "Use Constant Value");
  EXPECT_TRUE(Shown(81)) << "no trace row: the result unit";
  EXPECT_FALSE(Shown(68));
  // "a + b": both operands and the operation.
  Present(29);
  EXPECT_TRUE(Shown(74) && Shown(75) && Shown(76));
  EXPECT_EQ(Text(76), "a + b");
}

TEST_F(AnalysisWindowTest, BinAndAveragingCountsAreForcedIntoRange) {
  Start();
  struct Case {
    uint8_t kind;
    int16_t given, expected;
  };
  for (const Case c : {Case{51, 1, 128}, Case{51, 2000, 1024}, Case{51, 64, 64}, Case{77, 4, 5}, Case{77, 300, 251},
                       Case{77, 0, 3}, Case{77, 7, 7}, Case{10, 4, 4}}) {
    EXPECT_EQ(Present(c.kind, 0, 0, 0, c.given).LeftOp, c.expected) << int(c.kind) << " " << c.given;
  }
  Present(51, 0, 0, 0, 10);
  EXPECT_EQ(Text(89), "Histogram Bins");
  Present(66, 0, 0, 0, 10);
  EXPECT_EQ(Text(89), "Average Points");
}

TEST_F(AnalysisWindowTest, TheModeListMapsModesWithoutTheAssignedPool) {
  Settings_Setup.OnlineControl = 7;
  Start();
  EXPECT_FALSE(UseAssignedPool_OnlineBase);
  EXPECT_EQ(Settings_Setup.OnlineControl, 1) << "a stored 7 reads as mode 1";
  D().items[29]->updateProc();
  EXPECT_EQ(*static_cast<uint8_t*>(It(29)->value), 1);
  // "No Analysis" is the third line: mode 3, shown as line 3 again.
  *static_cast<uint8_t*>(It(29)->value) = 2;
  D().items[29]->executeProc();
  EXPECT_EQ(Settings_Setup.OnlineControl, 3);
  EXPECT_EQ(*static_cast<uint8_t*>(It(29)->value), 2);
  // Without the tell-tale file the buttons of the assigned pool stay hidden.
  for (int32_t i : {18, 19, 20}) EXPECT_FALSE(Shown(i));
  for (int32_t i : {21, 22, 23, 24}) EXPECT_TRUE(Shown(i));
  Settings_Setup.OnlineControl = 2;
  D().items[29]->updateProc();
  EXPECT_EQ(*static_cast<uint8_t*>(It(29)->value), 0) << "mode 2 shows as the first line";
}

TEST_F(AnalysisWindowTest, WithTheAssignedPoolTheListHasFourModes) {
  Start(true);
  EXPECT_TRUE(UseAssignedPool_OnlineBase);
  EXPECT_EQ(ListCount(29), 4);
  EXPECT_EQ(ListText(29, 3), "Auto Stim Control: Assigned");
  // Mode 2 without a data file has no target.
  SwitchOnlineControl_OnlineDialog(2);
  EXPECT_EQ(Settings_Setup.OnlineControl, 0);
  EXPECT_EQ(TakeAlertTexts(), std::vector<std::string>{"OnlineControl: cannot switch - target is NIL"});
}

TEST_F(AnalysisWindowTest, ActivatingAMethodBringsItToTheThirdRow) {
  Start();
  AddMethods({"B", "C", "D", "E", "F", "G", "H", "I", "J", "K", "L"});
  ASSERT_EQ(Methods(), 12);
  ActivateAnalysis_OnlineDialog(9, false);
  EXPECT_EQ(MethodScrollOffset_OnlineBase, 6);
  EXPECT_EQ(ActiveMethodIndex_OnlineBase, 3);
  EXPECT_EQ(OnlineMethod_OnlineBase, Method(9));
  EXPECT_EQ(Text(10), "I") << "row 3 shows method 9";
  EXPECT_EQ(Text(11), "9");
  MethodScrollOffset_OnlineBase = 5;
  ActivateAnalysis_OnlineDialog(2, false);
  EXPECT_EQ(MethodScrollOffset_OnlineBase, 0);
  EXPECT_EQ(ActiveMethodIndex_OnlineBase, 2);
  EXPECT_EQ(OnlineMethod_OnlineBase, Method(2));
}

TEST_F(AnalysisWindowTest, TheStoredListPositionIsCheckedAtStart) {
  // The start finds the fresh pool's one method: row 4 at offset 1000 is
  // past its end, and the first row is used.
  Settings_Setup.ActiveMethodIndex = 4;
  Settings_Setup.MethodScrollOffset = 1000;
  Start();
  EXPECT_EQ(ActiveMethodIndex_OnlineBase, 1);
  EXPECT_EQ(MethodScrollOffset_OnlineBase, 0);
  EXPECT_EQ(OnlineMethod_OnlineBase, Method(1));
}

TEST_F(AnalysisWindowTest, TheModificationCheckRefusesWhatMayNotChange) {
  Start();
  // "New" while a protocol runs.
  State_StimBase.ProtocolRunning = true;
  State_StimBase.OnlineChanged = false;
  EXPECT_TRUE(CheckModification_OnlineDialog(25));
  EXPECT_EQ(TakeNotebookLines(),
            std::vector<std::string>{"This analysis operation is not allowed while executing or acquiring. "});
  EXPECT_FALSE(State_StimBase.OnlineChanged);
  EXPECT_EQ(Methods(), 1);
  State_StimBase.ProtocolRunning = false;
  // "Print" while acquiring; a cursor bound while acquiring is accepted
  // and marks the analysis changed.
  State_StimBase.Acquiring = true;
  EXPECT_TRUE(CheckModification_OnlineDialog(44));
  EXPECT_EQ(TakeNotebookLines(), std::vector<std::string>{"This analysis function is not allowed while acquiring. "});
  Present(10);
  EXPECT_FALSE(CheckModification_OnlineDialog(64));
  EXPECT_TRUE(State_StimBase.OnlineChanged);
  State_StimBase.Acquiring = false;
  // A read-only analysis outside mode 2.
  State_StimBase.OnlineReadOnly = true;
  State_StimBase.OnlineChanged = false;
  EXPECT_TRUE(CheckModification_OnlineDialog(96));
  EXPECT_EQ(TakeNotebookLines(), std::vector<std::string>{"Cannot modify read-only analysis."});
  EXPECT_FALSE(State_StimBase.OnlineChanged);
  // Hidden items never run; an item that changes nothing passes.
  EXPECT_TRUE(CheckModification_OnlineDialog(18));
  EXPECT_FALSE(CheckModification_OnlineDialog(61));
}

TEST_F(AnalysisWindowTest, GraphWindowRowsMoveGraphsBetweenTheWindows) {
  Start();
  OnlineRoot* root = OnlineRoot_OnlineBase;
  root->GraphWinNr[4] = 2;
  D().items[1]->updateProc();
  uint16_t& window1 = *static_cast<uint16_t*>(It(1)->value);
  window1 = uint16_t(window1 | (1u << 4));
  It(1)->part.check.lastToggled = 4;
  D().items[1]->executeProc();
  EXPECT_EQ(root->GraphWinNr[4], 1);
  EXPECT_TRUE(root->WindowsAssigned);
  EXPECT_EQ(ActiveGraphIndex_OnlineBase, 4);
  D().items[2]->updateProc();
  EXPECT_EQ(*static_cast<uint16_t*>(It(2)->value) & (1u << 4), 0u);
}

TEST_F(AnalysisWindowTest, FoundLimitsAreStoredOnAutomaticAxesOnly) {
  Start();
  OnlineGraph& g = OnlineMethod_OnlineBase->Graphs[0];
  g.XScaling.ScaleMode = 0;
  g.XScaling.Max = 5.0;
  SetMaxValue_OnlineDialog(0, 7.0, true);
  EXPECT_EQ(g.XScaling.Max, 5.0);
  g.XScaling.ScaleMode = 1;
  SetMaxValue_OnlineDialog(0, 7.0, true);
  EXPECT_EQ(g.XScaling.Max, 7.0);
  g.YScaling.ScaleMode = 2;
  SetMinValue_OnlineDialog(0, -3.0, false);
  EXPECT_EQ(g.YScaling.Min, -3.0);
  SetMinValue_OnlineDialog(99, 1.0, false);  // no such graph: nothing
}

TEST_F(AnalysisWindowTest, ChoosingTheFunctionsOwnCursorSourcePutsTheListBack) {
  Start();
  AddMethods({});
  OnlineFunction& f = Present(10);
  ASSERT_EQ(GetEntry_Tree(&f), 1);
  uint8_t& index = *static_cast<uint8_t*>(It(83)->value);
  index = 3;  // copy from function 1: the function itself
  D().items[83]->executeProc();
  EXPECT_EQ(f.CursorCopyFrom, 0);
  EXPECT_EQ(index, 0);
  index = 1;
  D().items[83]->executeProc();
  EXPECT_EQ(f.CursorSource, 1);
}

}  // namespace

namespace {

TEST_F(AnalysisWindowTest, CursorsOfTheActiveFunctionAndTheirCopies) {
  Start();
  OnlineMethod* m = OnlineMethod_OnlineBase;
  auto* second = static_cast<OnlineFunction*>(Insert_Tree(OnlinePool_OnlineBase, m, 2));
  ASSERT_NE(second, nullptr);
  FillDefaultFunction_OnlineProcs(second, 10);
  OnlineFunction& first = Present(10);
  first.LBound = 0.25;
  first.RBound = 0.5;
  first.CursorSource = 1;
  second->CursorCopyFrom = 1;
  CopyCursors_OnlineDialog();
  EXPECT_EQ(second->LBound, 0.25);
  EXPECT_EQ(second->RBound, 0.5);
  EXPECT_EQ(second->CursorSource, 1);
  // Before the oscilloscope showed a trace there is nothing to put the
  // cursors on.
  State_StimBase.CursorsActive = false;
  OnlineFunction& amplitude = Present(4);
  amplitude.LBound = 0.3;
  SetCursor_OnlineDialog();
  EXPECT_EQ(amplitude.LBound, 0.3);
  EXPECT_FALSE(State_StimBase.CursorsActive);
}

}  // namespace
