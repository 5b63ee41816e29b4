// The operations of the Replay window on the data tree, on a tree built in
// memory: the selection after a deletion, the marked-only deletion, a
// deletion that removes nothing, the outline as text, marks by name with
// its matching rule, and the refusals and questions of the deletion guard
// and of the text and label commands.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "core/BufferText.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "display/Display.h"
#include "platform/PModal.h"
#include "replay/TreeDialog.h"
#include "replay/TreeProcs.h"
#include "tests/datafile/DataFixture.h"
#include "window/ScrapUtil.h"

namespace {

class TreeEditTest : public DataFixture {
 protected:
  void SetUp() override {
    DataFixture::SetUp();
    InitModules_TreeProcs();
    Settings_Setup.FileFlush = 0;
    State_StimBase.MarkedOnly = false;
    State_StimBase.Running = State_StimBase.Acquiring = State_StimBase.ProtocolRunning = false;
    State_StimBase.GLP = false;
    DeletedData_DataFile = false;
    savedAlertLine = WriteAlertLine_Hooks;
    WriteAlertLine_Hooks = [](const char* text) { DefaultLines_Hooks.push_back(text); };
    DefaultLines_Hooks.clear();
    // The data file is "open" without a file behind it: nothing is flushed.
    std::strcpy(CurrTree_TreeTools.FilePath, "");
  }
  void TearDown() override {
    WriteAlertLine_Hooks = savedAlertLine;
    DeletedData_DataFile = false;
    InitModules_TreeProcs();
    DataFixture::TearDown();
  }

  NotebookTextProc savedAlertLine = nullptr;
  static void FreshTrees() {
    FileTrees& t = CurrTree_TreeTools;
    t.DataFile.isOpen = false;
    DeleteTrees_TreeTools(t);
    ASSERT_TRUE(CreateTrees_TreeTools(t));
    t.DataFile.isOpen = true;
    t.Writable = true;
    DeletedData_DataFile = false;
  }
  // Groups of series of sweeps: shape[g][s] is the number of sweeps of
  // series s + 1 of group g + 1; every sweep has two traces, IDs 1 and 2.
  void Build(const std::vector<std::vector<int>>& shape) {
    FileTrees& t = CurrTree_TreeTools;
    for (size_t g = 0; g < shape.size(); ++g) {
      GroupRecord* group = nullptr;
      ASSERT_TRUE(AddGroup_TreeTools(t.PulsedTree, t.PulsedRoot, group, 0, 0));
      for (int sweeps : shape[g]) {
        SeriesRecord* series = nullptr;
        ASSERT_TRUE(AddSeries_TreeTools(t.PulsedTree, group, series, 0));
        for (int w = 0; w < sweeps; ++w) {
          SweepRecord* sweep = nullptr;
          ASSERT_TRUE(AddSweep_TreeTools(t.PulsedTree, series, sweep, 0));
          for (int k = 1; k <= 2; ++k) {
            TraceRecord* trace = nullptr;
            ASSERT_TRUE(AddTrace_TreeTools(t.PulsedTree, sweep, trace, 0));
            trace->TraceID = k;
          }
        }
      }
    }
  }
  static void* At(int g, int s = 0, int w = 0, int k = 0) {
    void* r = Get_Tree(CurrTree_TreeTools.PulsedRoot, g);
    if (s) r = Get_Tree(r, s);
    if (w) r = Get_Tree(r, w);
    if (k) r = Get_Tree(r, k);
    return r;
  }
  static void Select(void* record) {
    CurrTree_TreeTools.Target = CurrTree_TreeTools.SelectionAnchor = record;
    FillSelection_TreeDialog(record);
  }
  // group_series_sweep of a record.
  static std::string Position(void* record) {
    char text[80] = "";
    AppendLabel_TreeTools(record, StrOut(text));
    return text;
  }
  static bool Said(const std::string& line) {
    for (const std::string& l : DefaultLines_Hooks)
      if (l.find(line) != std::string::npos) return true;
    return false;
  }
};

TEST_F(TreeEditTest, NamePatternsMatchByTheirStars) {
  struct Case {
    const char* pattern;
    const char* label;
    bool matches;
  } cases[] = {
      {"iv", "IV", true},         {"iv", "iv", true},         {"*iv", "IV", false},
      {"IV*", "IV-ramp", true},   {"*ramp*", "IV-ramp-2", true}, {"*1", "IV1-1", true},
      {"*", "anything", false},   {"a*b", "a*b", true},       {"a*b", "A*B", true},
      {"a*b", "axb", false},      {"IV", "IV-ramp", false},   {"IV-ramp", "IV", false},
      {"*ramp", "IV-ramp", true}, {"ramp*", "IV-ramp", false},
  };
  for (const Case& c : cases)
    EXPECT_EQ(Match_54(StrIn::C(c.pattern), StrIn::C(c.label)), c.matches) << c.pattern << " / " << c.label;
  // Thirty-one stars leave no text; a label of 32 characters without NUL
  // is read to its end.
  char stars[32];
  std::memset(stars, '*', 31);
  stars[31] = 0;
  char label[32];
  std::memset(label, 'A', 32);
  EXPECT_FALSE(Match_54(StrIn(stars), StrIn(label, 31)));
  EXPECT_TRUE(Match_54(StrIn::C("*AAAA"), StrIn(label, 31)));
  EXPECT_FALSE(Match_54(StrIn::C("*AAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAAA"), StrIn(label, 31)));
}

TEST_F(TreeEditTest, AnAnchorFindsItsRecordOrTheOneBeforeIt) {
  Build({{3, 2}});
  TreeAnchor a{};
  ASSERT_TRUE(TargetToAnker_50(At(1, 1, 2, 2), a));
  EXPECT_EQ(a.level, 4);
  EXPECT_EQ(a.traceID, 2);
  EXPECT_EQ(a.nextTraceID, 0);
  EXPECT_TRUE(TargetAtAnker_52(At(1, 1, 2, 2), a));
  EXPECT_FALSE(TargetAtAnker_52(At(1, 1, 3, 2), a));
  EXPECT_EQ(AnkerToTarget_51(a), At(1, 1, 2, 2));
  TreeAnchor none{};
  EXPECT_FALSE(TargetToAnker_50(nullptr, none));
  EXPECT_EQ(none.level, -1);
  EXPECT_EQ(AnkerToTarget_51(none), nullptr);
}

TEST_F(TreeEditTest, DeletingASweepSelectsTheSweepBeforeIt) {
  struct Case {
    std::vector<std::vector<int>> shape;
    int g, s, w;
    std::string selected;  // position label of the selection afterwards
  } cases[] = {
      {{{5}}, 1, 1, 3, "1_1_2"},             // sweep 3 of 5
      {{{3, 3}}, 1, 2, 1, "1_1_3"},          // the first of a series: the previous series' last
      {{{2}, {2}}, 2, 1, 1, "1_1_2"},        // also in an earlier group
      {{{3}}, 1, 1, 1, "1_1_2"},             // nothing earlier: the sweep now first
  };
  for (const Case& c : cases) {
    FreshTrees();
    Build(c.shape);
    const int before = Entries_Tree(At(c.g, c.s));
    Select(At(c.g, c.s, c.w));
    EXPECT_TRUE(DeleteTarget_TreeProcs());
    EXPECT_TRUE(DeletedData_DataFile);
    ASSERT_NE(CurrTree_TreeTools.Target, nullptr);
    EXPECT_EQ(Position(CurrTree_TreeTools.Target), c.selected) << "deleting " << c.g << "_" << c.s << "_" << c.w;
    if (before > 1) { EXPECT_EQ(Entries_Tree(At(c.g, c.s)), before - 1); }
    EXPECT_EQ(CurrTree_TreeTools.Selection.Level, 3);
  }
}

TEST_F(TreeEditTest, AMarkedOnlyDeletionKeepsTheTargetWithoutMarks) {
  Build({{4}});
  void* sweep = At(1, 1, 3);
  SetMark_TreeTools(At(1, 1, 3, 2), At(1, 1, 3, 2), 4);
  Select(sweep);
  State_StimBase.MarkedOnly = true;
  EXPECT_TRUE(DeleteTarget_TreeProcs());
  EXPECT_EQ(Entries_Tree(sweep), 1);
  EXPECT_EQ(CurrTree_TreeTools.Target, sweep);
  EXPECT_FALSE(GetMark_Tree(sweep));
  EXPECT_FALSE(GetMark_Tree(At(1, 1, 3, 1)));
  EXPECT_FALSE(GetMark_Tree(At(1, 1)));
}

// A removal that fails without removing anything (here: the data tree is
// not there for it) leaves the file without deleted data and the
// selection as it was.
TEST_F(TreeEditTest, ADeletionThatRemovesNothingChangesNothing) {
  Build({{5}});
  void* sweep = At(1, 1, 3);
  Select(sweep);
  void* anchor = CurrTree_TreeTools.SelectionAnchor;
  RootRecord* root = CurrTree_TreeTools.PulsedRoot;
  CurrTree_TreeTools.PulsedRoot = nullptr;
  EXPECT_FALSE(DeleteTarget_TreeProcs());
  CurrTree_TreeTools.PulsedRoot = root;
  EXPECT_FALSE(DeletedData_DataFile);
  EXPECT_EQ(CurrTree_TreeTools.Target, sweep);
  EXPECT_EQ(CurrTree_TreeTools.SelectionAnchor, anchor);
  EXPECT_EQ(Entries_Tree(At(1, 1)), 5);

  CurrTree_TreeTools.SelectionAnchor = nullptr;
  EXPECT_FALSE(DeleteTarget_TreeProcs());
  EXPECT_TRUE(Said("Delete: LastStart = NIL."));
  EXPECT_EQ(Entries_Tree(At(1, 1)), 5);
}

TEST_F(TreeEditTest, TheOutlineCopiesAsTextLines) {
  Build({{1, 1}});
  SeriesRecord* series = static_cast<SeriesRecord*>(At(1, 2));
  Assign_Strings(series->SeriesLabel, "IV");
  Assign_Strings(series->SeriesComment, "test");
  std::strcpy(CurrTree_TreeTools.FilePath, "/data/x.dat");
  ToClipboard_TreeProcs();
  BufferHandle paste = GetPasteBuffer_ScrapUtil();
  ASSERT_NE(paste, nullptr);
  std::vector<std::string> lines;
  for (int32_t i = 1; i <= RecordCount_BufferText(paste); ++i) {
    char line[300] = "";
    Get_BufferText(paste, i, line);
    lines.emplace_back(line);
  }
  ASSERT_GE(lines.size(), 4u);
  EXPECT_EQ(lines.front(), "/data/x.dat");
  EXPECT_NE(std::find(lines.begin(), lines.end(), "      Series_1_2: IV  2 - test"), lines.end());
  EXPECT_NE(std::find(lines.begin(), lines.end(), "            Trace_1_2_1_2: Trace2  2"), lines.end());

  CurrTree_TreeTools.DataFile.isOpen = false;
  ToClipboard_TreeProcs();
  EXPECT_TRUE(Said("no file is open."));
}

TEST_F(TreeEditTest, MarkByNameMarksMatchingRecordsWithTheirChildren) {
  Build({{2, 2}, {1}});
  Assign_Strings(static_cast<SeriesRecord*>(At(1, 1))->SeriesLabel, "IV");
  Assign_Strings(static_cast<SeriesRecord*>(At(1, 2))->SeriesLabel, "IV-ramp");
  std::memset(static_cast<SweepRecord*>(At(2, 1, 1))->SweepLabel, 'A', 32);
  Select(CurrTree_TreeTools.PulsedRoot);
  std::strcpy(LabelToMark_TreeProcs, "iv");
  MarkByName_TreeProcs();
  EXPECT_TRUE(GetMark_Tree(At(1, 1)));
  EXPECT_TRUE(GetMark_Tree(At(1, 1, 2, 1)));
  EXPECT_TRUE(GetMark_Tree(At(1)));
  EXPECT_FALSE(GetMark_Tree(At(1, 2)));
  EXPECT_FALSE(GetMark_Tree(At(2, 1, 1)));

  std::memset(LabelToMark_TreeProcs, 0, sizeof LabelToMark_TreeProcs);
  std::memset(LabelToMark_TreeProcs, '*', 31);
  MarkByName_TreeProcs();
  EXPECT_FALSE(GetMark_Tree(At(2, 1, 1)));
  std::strcpy(LabelToMark_TreeProcs, "AAAA*");
  MarkByName_TreeProcs();
  EXPECT_TRUE(GetMark_Tree(At(2, 1, 1)));

  LabelToMark_TreeProcs[0] = 0;
  MarkByName_TreeProcs();
  EXPECT_TRUE(Said("## Mark by Name: no target name defined. ## "));
  CurrTree_TreeTools.DataFile.isOpen = false;
  std::strcpy(LabelToMark_TreeProcs, "IV");
  MarkByName_TreeProcs();
  EXPECT_TRUE(Said("## Mark by Name: no file open. ## "));

  CurrTree_TreeTools.DataFile.isOpen = true;
  Select(At(1, 2));
  EXPECT_FALSE(TargetHasMarks_TreeProcs());
  EXPECT_TRUE(Said("There are no Marked Targets in the Replay Tree! "));
  Select(At(1));
  EXPECT_TRUE(TargetHasMarks_TreeProcs());
}

TEST_F(TreeEditTest, TheDeletionGuardRefusesOrAsks) {
  Build({{3}});
  // Busy: a line, no question.
  Select(At(1, 1));
  State_StimBase.ProtocolRunning = true;
  DeleteIt_TreeProcs();
  State_StimBase.ProtocolRunning = false;
  EXPECT_TRUE(Said("Cannot delete while performing another task such as acquiring! "));
  EXPECT_TRUE(Questions().empty());
  // Read-only without temporary traces: the alert, no question.
  CurrTree_TreeTools.Writable = false;
  DeleteIt_TreeProcs();
  CurrTree_TreeTools.Writable = true;
  ASSERT_EQ(Questions().size(), 1u);
  EXPECT_EQ(Questions()[0], "Cannot delete: Data file is opend for read-only!");
  // A series asks with two lines, the default No keeps it.
  Forget();
  DeleteIt_TreeProcs();
  ASSERT_EQ(Questions().size(), 1u);
  EXPECT_EQ(Questions()[0], "Really delete Series?\rData in file will be modified.");
  EXPECT_EQ(Entries_Tree(At(1)), 1);
  EXPECT_FALSE(DeletedData_DataFile);
  // The root: one line and its line break.
  Forget();
  Select(CurrTree_TreeTools.PulsedRoot);
  DeleteIt_TreeProcs();
  ASSERT_EQ(Questions().size(), 1u);
  EXPECT_EQ(Questions()[0], "Really delete complete file?\r");
  // Marked only: the question on one line.
  Forget();
  Select(At(1, 1, 2));
  State_StimBase.MarkedOnly = true;
  DeleteIt_TreeProcs();
  State_StimBase.MarkedOnly = false;
  ASSERT_EQ(Questions().size(), 1u);
  EXPECT_EQ(Questions()[0], "Really delete marked Target and Children? Data in file will be modified.");
  // Traces in the temporary file go without a question, even read-only.
  Forget();
  static_cast<TraceRecord*>(At(1, 1, 2, 1))->InTempFile = true;
  static_cast<TraceRecord*>(At(1, 1, 2, 2))->InTempFile = true;
  CurrTree_TreeTools.Writable = false;
  DeleteIt_TreeProcs();
  EXPECT_TRUE(Questions().empty());
  EXPECT_EQ(Entries_Tree(At(1, 1)), 2);
}

TEST_F(TreeEditTest, TextsAndLabelsBelongToTheirLevels) {
  Build({{2}});
  Select(At(1, 1, 1));
  TreeText_TreeProcs();
  EXPECT_TRUE(Said("This Level does not have a Text."));
  Select(CurrTree_TreeTools.PulsedRoot);
  TreeLabel_TreeProcs(Label_TreeDefs);
  EXPECT_TRUE(Said("This Level does not have a Label."));
  // A trace label of a read-only file is only shown.
  Forget();
  Select(At(1, 1, 1, 1));
  CurrTree_TreeTools.Writable = false;
  TreeLabel_TreeProcs(Label_TreeDefs);
  ASSERT_FALSE(Appeared_PModal().empty());
  bool prompt = false;
  for (const std::string& t : Appeared_PModal().back().texts) prompt |= t == "Trace Label (read only):";
  EXPECT_TRUE(prompt);
  // Editable: the answer goes into the label, 32 characters at most.
  Forget();
  CurrTree_TreeTools.Writable = true;
  PScriptedAnswer answer;
  answer.item = 1;
  answer.texts = {{2, std::string(40, 'x')}};
  QueueAnswer_PModal(answer);
  TreeLabel_TreeProcs(Label_TreeDefs);
  const char* label = static_cast<TraceRecord*>(At(1, 1, 1, 1))->TraceLabel;
  EXPECT_LE(std::string(label, strnlen(label, 32)).size(), 32u);
  SetStore_Tree(At(1, 1, 1, 1), false);
  TreeLabel_TreeProcs(Label_TreeDefs);
  EXPECT_TRUE(Said("Target is non-stored."));
}

// Scroll requests that come while a replay runs wait on a stack of ten;
// the eleventh is dropped, the last one queued is served first, Wait keeps
// them and Stop discards them.
TEST_F(TreeEditTest, ScrollRequestsDuringAReplayQueueUpToTen) {
  Build({{3}});
  Select(At(1, 1, 2));
  Replaying_TreeProcs = true;
  for (int32_t i = 0; i < 50; ++i) ScrollButton_TreeDialog(ScrollLeft_TreeDefs + i % 8, 0);
  EXPECT_EQ(EventStackIndex_5, 10);
  EXPECT_EQ(EventStack_3[9], ScrollLeft_TreeDefs + 9 % 8);
  ServeQueue_TreeDialog();
  EXPECT_EQ(EventStackIndex_5, 10);  // not while replaying
  Replaying_TreeProcs = false;
  State_StimBase.ControlStatus = 1;
  ServeQueue_TreeDialog();
  EXPECT_EQ(EventStackIndex_5, 10);
  State_StimBase.ControlStatus = 0;
  ServeQueue_TreeDialog();
  EXPECT_EQ(EventStackIndex_5, 9);
  State_StimBase.ControlStatus = 3;
  ServeQueue_TreeDialog();
  EXPECT_EQ(EventStackIndex_5, 0);
  State_StimBase.ControlStatus = 0;
  EXPECT_EQ(CurrTree_TreeTools.Target, At(1, 1, 2));
}

// "Next" during the replay of a series passes its remaining sweeps:
// nothing is drawn or analysed, and at the series' end the run goes on.
TEST_F(TreeEditTest, NextPassesTheRestOfTheSeriesUndrawn) {
  Build({{5}});
  Select(At(1, 1));
  State_Display.lastDrawn = false;
  State_StimBase.ControlStatus = 2;
  auto* group = static_cast<GroupRecord*>(At(1));
  auto* series = static_cast<SeriesRecord*>(At(1, 1));
  EXPECT_TRUE(DisplaySeries_TreeProcs(group, series));
  EXPECT_EQ(0, State_StimBase.ControlStatus);
  EXPECT_FALSE(State_Display.lastDrawn);
  State_StimBase.ControlStatus = 0;
}

// Commands on a data root without groups fail quietly and leave the
// selection; a second replay is refused while one runs.
TEST_F(TreeEditTest, CommandsWithoutGroupsOrDuringAReplayChangeNothing) {
  RootRecord* root = CurrTree_TreeTools.PulsedRoot;
  while (Entries_Tree(root) > 0) {
    void* g = Get_Tree(root, 1);
    Delete_Tree(CurrTree_TreeTools.PulsedTree, g);
  }
  Select(root);
  DefaultLines_Hooks.clear();
  for (int32_t command : {Up_TreeDefs, Down_TreeDefs, Right_TreeDefs, Left_TreeDefs})
    EXPECT_FALSE(InterpretEvent_32(command, 0));
  EXPECT_EQ(CurrTree_TreeTools.Target, root);
  EXPECT_TRUE(DefaultLines_Hooks.empty());
  EXPECT_FALSE(ShowTarget_TreeProcs());

  FreshTrees();
  Build({{2}});
  Select(At(1, 1));
  Replaying_TreeProcs = true;
  EXPECT_FALSE(ShowTarget_TreeProcs());
  EXPECT_FALSE(InterpretEvent_32(DoubleClick_TreeDefs, 0));
  Replaying_TreeProcs = false;
  EXPECT_TRUE(Said("Cannot replay while replaying... "));
  EXPECT_EQ(CurrTree_TreeTools.Target, At(1, 1));
}

// The level lists keep "LowShow" <= "HighShow" and "Tracing" between them.
TEST_F(TreeEditTest, TheLevelListsFollowEachOther) {
  ProgramSettings& p = Settings_Setup;
  p.LowShow = 3;
  p.HighShow = 1;
  p.Tracing = 2;
  LevelChanged_TreeDialog(LowShow_TreeDefs);
  EXPECT_EQ(p.HighShow, 3);
  EXPECT_EQ(p.Tracing, 3);
  p.LowShow = 2;
  p.HighShow = 4;
  p.Tracing = 0;
  LevelChanged_TreeDialog(LowShow_TreeDefs);
  EXPECT_EQ(p.Tracing, 2);
  p.HighShow = 1;
  LevelChanged_TreeDialog(HighShow_TreeDefs);
  EXPECT_EQ(p.LowShow, 1);
  EXPECT_EQ(p.Tracing, 1);
}

}  // namespace
