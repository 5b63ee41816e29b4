// The analysis control modes: the methods assigned in the data file,
// finding methods by name, copying them into the data file, "Duplicate",
// "To Pool" and the protocols' analysis event.
#include <string>
#include <vector>

#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "tests/analysis_window/AnalysisWindowFixture.h"

namespace {

class AnalysisControlTest : public AnalysisWindowFixture {
 protected:
  // A series selected in the data tree whose sequence names analysis.
  void SelectSeries(const std::string& analysis) {
    sequence = Stimulation{};
    Assign_Strings(sequence.EntryName, "IV");
    Assign_Strings(sequence.AnalName, StrIn::C(analysis.c_str()));
    CurrTree_TreeTools.Selection.Series = &series;
    CurrTree_TreeTools.Selection.Stim = &sequence;
  }
  static OnlineRoot* FileRoot() { return static_cast<OnlineRoot*>(CurrTree_TreeTools.OnlinePlotRoot); }

  SeriesRecord series{};
  Stimulation sequence{};
};

TEST_F(AnalysisControlTest, NamesAreFoundIgnoringLetterCase) {
  Start();
  AddMethods({"Ramp", "RAMP", "IV"});
  OnlineMethod* m = nullptr;
  int32_t index = -1;
  NameToMethod_OnlineDialog("ramp", OnlineRoot_OnlineBase, m, index);
  EXPECT_EQ(index, 2) << "the first of two names equal but for case";
  NameToMethod_OnlineDialog("", OnlineRoot_OnlineBase, m, index);
  EXPECT_EQ(m, nullptr);
  EXPECT_EQ(index, 0);
  NameToMethod_OnlineDialog("IV", nullptr, m, index);
  EXPECT_EQ(index, 0);
  EXPECT_TRUE(SelectAnalysis_OnlineDialog("iv"));
  EXPECT_EQ(OnlineMethod_OnlineBase, Method(4));
  OnlineMethod* before = OnlineMethod_OnlineBase;
  EXPECT_FALSE(SelectAnalysis_OnlineDialog("Nothing"));
  EXPECT_EQ(OnlineMethod_OnlineBase, before) << "an unknown name keeps the method";
  EXPECT_FALSE(SelectAnalysis_OnlineDialog(""));
  EXPECT_TRUE(AnalysisFound_OnlineDialog("RAMP"));
  EXPECT_FALSE(AnalysisFound_OnlineDialog("CV"));
}

TEST_F(AnalysisControlTest, ManyMethodsAndNone) {
  Start();
  std::vector<std::string> names;
  for (int32_t i = 2; i <= 1000; ++i) names.push_back("M" + std::to_string(i));
  AddMethods(names);
  ASSERT_EQ(Methods(), 1000);
  EXPECT_TRUE(SelectAnalysis_OnlineDialog("M1000"));
  EXPECT_EQ(MethodScrollOffset_OnlineBase, 997);
  EXPECT_EQ(ActiveMethodIndex_OnlineBase, 3);
  // An event without any root in use does nothing.
  OnlineRoot* root = OnlineRoot_OnlineBase;
  OnlineRoot_OnlineBase = nullptr;
  ExecuteEvent_OnlineDialog("M2", 1, 1, false, 0, 0);
  EXPECT_EQ(Settings_Setup.OnlineControl, 0);
  OnlineRoot_OnlineBase = root;
  // With every method gone a switch of the mode makes one to work with.
  while (Methods() > 0) {
    void* m = Method(1);
    Delete_Tree(OnlinePool_OnlineBase, m);
  }
  OnlineMethod_OnlineBase = nullptr;
  OnlineFunction_OnlineBase = nullptr;
  SwitchOnlineControl_OnlineDialog(3);
  EXPECT_EQ(Methods(), 1);
  ASSERT_NE(OnlineMethod_OnlineBase, nullptr);
  EXPECT_NE(OnlineFunction_OnlineBase, nullptr);
}

TEST_F(AnalysisControlTest, DuplicateNumbersTheCopy) {
  Start(true);
  AddMethods({"CV_3", "Sweep"});
  SelectSeries("Ramp");
  ASSERT_TRUE(SelectAnalysis_OnlineDialog("CV_3"));
  D().items[19]->executeProc();
  EXPECT_EQ(Names(), (std::vector<std::string>{Names()[0], "CV_3", "Sweep", "CV_1"}));
  EXPECT_STREQ(sequence.AnalName, "CV_1");
  EXPECT_STREQ(OnlineMethod_OnlineBase->Name, "CV_1");
  // A numbered method the sequence names already.
  ASSERT_TRUE(SelectAnalysis_OnlineDialog("CV_3"));
  SelectSeries("CV_3");
  D().items[19]->executeProc();
  EXPECT_EQ(TakeAlertTexts(), std::vector<std::string>{"Duplicate: this method is already assigned to the selected series."});
  EXPECT_EQ(Methods(), 4);
  // Not numbered: "_1" whatever the sequence names.
  ASSERT_TRUE(SelectAnalysis_OnlineDialog("Sweep"));
  D().items[19]->executeProc();
  EXPECT_STREQ(OnlineMethod_OnlineBase->Name, "Sweep_1");
  // Without a selected series.
  CurrTree_TreeTools.Selection = TreeSelection{};
  D().items[19]->executeProc();
  EXPECT_EQ(TakeAlertTexts().back(), "Duplicate failed: no Series is selected in the tree.");
}

TEST_F(AnalysisControlTest, DuplicateGivesUpWhenNinetyNineNamesAreTaken) {
  Start(true);
  std::vector<std::string> names = {"Step"};
  for (int32_t n = 1; n <= 99; ++n) names.push_back("Step_" + std::to_string(n));
  AddMethods(names);
  SelectSeries("");
  ASSERT_TRUE(SelectAnalysis_OnlineDialog("Step"));
  const int32_t before = Methods();
  D().items[19]->executeProc();
  EXPECT_EQ(TakeAlertTexts(), std::vector<std::string>{"Duplicate failed: could not generate new name."});
  EXPECT_EQ(Methods(), before);
}

TEST_F(AnalysisControlTest, ToPoolReplacesOnlyAfterTheCopyStands) {
  Start(true);
  AddMethods({"IV", "Ramp"});
  NewDataFileTree();
  Settings_Setup.OnlineControl = 0;
  SwitchOnlineControl_OnlineDialog(2);
  ASSERT_EQ(Settings_Setup.OnlineControl, 2);
  ASSERT_EQ(OnlineRoot_OnlineBase, FileRoot());
  // The file's method (a copy of the pool's first) goes to the pool under
  // the name "Ramp": "New Name" asks again, then "Replace".
  OnlineMethod_OnlineBase->Graphs[0].Title[0] = 'X';
  AnswerEdit("Ramp");
  Answer("New Name");
  AnswerEdit("Ramp");
  Answer("Replace");
  D().items[20]->executeProc();
  const std::vector<std::string> pool = Names(MasterRoot_OnlineBase);
  ASSERT_EQ(pool.size(), 3u);
  EXPECT_EQ(pool[2], "Ramp") << "the copy takes the replaced method's place";
  auto* copy = static_cast<OnlineMethod*>(Get_Tree(MasterRoot_OnlineBase, 3));
  EXPECT_EQ(copy->Graphs[0].Title[0], 'X');
  EXPECT_TRUE(State_StimBase.OnlineChanged);
  // "Cancel" leaves the pool alone.
  AnswerEdit("IV");
  Answer("Cancel");
  D().items[20]->executeProc();
  EXPECT_EQ(Names(MasterRoot_OnlineBase).size(), 3u);
}

TEST_F(AnalysisControlTest, TheAssignedPoolFollowsTheSeries) {
  Start(true);
  AddMethods({"IV", "Ramp"});
  Settings_Setup.OnlineControl = 2;
  NewDataFileTree();
  ResetOnlineControl_OnlineDialog();
  // A new data file's analysis tree holds the placeholder "unnamed".
  EXPECT_EQ(Names(FileRoot()), std::vector<std::string>{"unnamed"});
  EXPECT_EQ(OnlineRoot_OnlineBase, FileRoot());
  for (int32_t i : {18, 19, 20}) EXPECT_TRUE(Shown(i));
  for (int32_t i : {21, 22, 23, 24}) EXPECT_FALSE(Shown(i));
  // A series of sequence "IV" copies the pool's method; the placeholder goes.
  char name[32] = "iv";
  EXPECT_TRUE(CopyOnlinePlot_OnlineDialog(name, 31));
  EXPECT_EQ(Names(FileRoot()), std::vector<std::string>{"IV"});
  EXPECT_STREQ(name, "iv") << "a name equal but for case stays";
  // A name the pool lacks is reported; the series goes on.
  char missing[32] = "Nope";
  EXPECT_TRUE(CopyOnlinePlot_OnlineDialog(missing, 31));
  EXPECT_EQ(TakeNotebookLines().back(), "Creating Analysis-Plot failed: Analysis method \"Nope\" not found");
  // Back to the pool: the namesake becomes active.
  SwitchOnlineControl_OnlineDialog(1);
  EXPECT_EQ(OnlineRoot_OnlineBase, MasterRoot_OnlineBase);
  EXPECT_STREQ(OnlineMethod_OnlineBase->Name, "IV");
  // Methods no sequence names leave the file at its last store; the file
  // keeps a default method, so its analysis tree is still stored.
  CleanAssignedPool_OnlineDialog();
  const std::vector<std::string> kept = Names(FileRoot());
  ASSERT_EQ(kept.size(), 1u);
  EXPECT_NE(kept[0], "IV");
  EXPECT_STREQ(OnlineMethod_OnlineBase->Name, "IV") << "the pool's method stays active";
}

TEST_F(AnalysisControlTest, AClosedDataFileGivesThePoolBack) {
  Start(true);
  AddMethods({"IV"});
  Settings_Setup.OnlineControl = 2;
  NewDataFileTree();
  ResetOnlineControl_OnlineDialog();
  ASSERT_EQ(OnlineRoot_OnlineBase, FileRoot());
  // Closed, the file's trees stay in memory until the next open.
  CurrTree_TreeTools.DataFile.isOpen = false;
  ResetOnlineControl_OnlineDialog();
  EXPECT_EQ(OnlineRoot_OnlineBase, MasterRoot_OnlineBase);
  ASSERT_NE(OnlineMethod_OnlineBase, nullptr);
  EXPECT_EQ(GetParent_Tree(OnlineMethod_OnlineBase), MasterRoot_OnlineBase);
  SwitchOnlineControl_OnlineDialog(1);
  SwitchOnlineControl_OnlineDialog(2);
  EXPECT_EQ(Settings_Setup.OnlineControl, 1) << "no open file: no target";
}

TEST_F(AnalysisControlTest, WithoutTheTellTaleFileNothingIsCopied) {
  Start();
  AddMethods({"IV"});
  Settings_Setup.OnlineControl = 1;
  NewDataFileTree();
  ResetOnlineControl_OnlineDialog();
  char name[32] = "IV";
  EXPECT_TRUE(CopyOnlinePlot_OnlineDialog(name, 31));
  EXPECT_EQ(Names(FileRoot()), std::vector<std::string>{"Def-1"});
}

TEST_F(AnalysisControlTest, TheAnalysisEventSelectsSwitchesAndWipes) {
  Start();
  AddMethods({"IV", "Ramp"});
  // Bad choices, wipes and names change nothing.
  const std::string longName(80, 'x');
  ExecuteEvent_OnlineDialog(StrIn(longName.c_str(), 80), 9, 40, false, 0, 0);
  EXPECT_EQ(Settings_Setup.OnlineControl, 0);
  Settings_Setup.OnlineControl = 1;
  ExecuteEvent_OnlineDialog("Unknown", 1, 1, false, 0, 0);
  EXPECT_EQ(Settings_Setup.OnlineControl, 1) << "an unknown method changes no mode";
  ExecuteEvent_OnlineDialog("ramp", 1, 0, false, 0, 0);
  EXPECT_EQ(Settings_Setup.OnlineControl, 0);
  EXPECT_STREQ(OnlineMethod_OnlineBase->Name, "Ramp");
  // Without the assigned pool choice 4 is "No Analysis".
  ExecuteEvent_OnlineDialog("", 4, 0, false, 0, 0);
  EXPECT_EQ(Settings_Setup.OnlineControl, 3);
  ExecuteEvent_OnlineDialog("", 3, 0, false, 0, 0);
  EXPECT_EQ(Settings_Setup.OnlineControl, 1);
  // The graph sets, not with two channels.
  ExecuteEvent_OnlineDialog("", 0, 0, true, 0x0003, 0x0004);
  EXPECT_EQ(OnlineRoot_OnlineBase->GraphWinNr[0], 1);
  EXPECT_EQ(OnlineRoot_OnlineBase->GraphWinNr[2], 2);
  Settings_Setup.MultiChannels = 2;
  ExecuteEvent_OnlineDialog("", 0, 0, true, 0, 0);
  EXPECT_EQ(OnlineRoot_OnlineBase->GraphWinNr[0], 1);
}

TEST_F(AnalysisControlTest, StoredModesOutOfRangeReadAsOne) {
  for (int8_t stored : {int8_t(7), int8_t(-1)}) {
    Settings_Setup.OnlineControl = stored;
    Start();
    EXPECT_EQ(Settings_Setup.OnlineControl, 1) << int(stored);
    Shutdown_OnlineDialog();
    started = false;
  }
  Start();
  SwitchOnlineControl_OnlineDialog(255);
  EXPECT_EQ(Settings_Setup.OnlineControl, 1);
}

}  // namespace
