// The program started headless with `make run`'s configuration: the user
// records the pool's first sequence at five sweeps into a new data file
// (Store on, the sequence's Control-window button), then works in the
// Replay window: a double click on the series replays its sweeps in order,
// the selection following each sweep and trace; "Delete" on sweep 3
// answered No changes nothing, answered Yes removes it; after Quit the file
// opened again holds sweeps 1, 2, 4 and 5 with the samples they had.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/FileIO.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/TreeTools.h"
#include "display/Display.h"
#include "pgf_editor/PgfDialog.h"
#include "replay/TreeDefs.h"
#include "replay/TreeDialog.h"
#include "replay/TreeProcs.h"
#include "shell/MainMenus.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"
#include "text/TreeUtil.h"
#include "window/Graphics.h"

namespace {

// What the windows that follow the selection are shown, call by call (the
// Parameters window, which would show it, is not part of the program yet).
// Taken while the records live: a sweep the run deletes later takes its
// records with it. 0 where there is none.
struct Shown {
  int32_t level;
  int32_t sweep;  // its sweep count
  int32_t trace;  // its place in its sweep
  int32_t drawn;  // the sweep count of the sweep drawn last
};
std::vector<Shown> shown;
void Watch(RootRecord*, GroupRecord*, SeriesRecord*, SweepRecord* sweep, TraceRecord* trace, int32_t level) {
  const SweepRecord* drawn = State_Display.lastSweep;
  shown.push_back({level, sweep ? sweep->SweepCount : 0, trace ? GetEntry_Tree(trace) : 0,
                   drawn ? drawn->SweepCount : 0});
}

class ReplayProgramTest : public ProgramRunFixture {
 protected:
  void SetUp() override {
    ProgramRunFixture::SetUp();
    WriteConfiguration();
    Assign_Strings(Settings_Setup.NameDescr, "Run");
    Settings_Setup.AutoName = true;
    Settings_Setup.CtrlShow = true;
    // A Replay window wide enough for the four levels below the root.
    Settings_Setup.TreeWidth = 400;
    Settings_Setup.HighShow = 4;
    StoreConfiguration();
    shown.clear();
  }
  void TearDown() override {
    Services_TreeProcs = DefaultServices_TreeProcs;
    ProgramRunFixture::TearDown();
  }

  static DialogRecord& R() { return Dialog_TreeDialog; }
  static TreeView* View() { return static_cast<TreeView*>(CurrTree_TreeTools.TreeView); }
  static SeriesRecord* Series() {
    RootRecord* root = CurrTree_TreeTools.PulsedRoot;
    if (root == nullptr || Entries_Tree(root) == 0) return nullptr;
    void* group = Get_Tree(root, Entries_Tree(root));
    return Entries_Tree(group) > 0 ? static_cast<SeriesRecord*>(Get_Tree(group, 1)) : nullptr;
  }
  static SweepRecord* Sweep(int32_t w) { return static_cast<SweepRecord*>(Get_Tree(Series(), w)); }
  static std::vector<int32_t> SweepCounts() {
    std::vector<int32_t> counts;
    for (int32_t w = 1; Series() != nullptr && w <= Entries_Tree(Series()); ++w) counts.push_back(Sweep(w)->SweepCount);
    return counts;
  }
  // A double click on the selected entry of the outline.
  static void DoubleClickSelection() {
    TreeView* v = View();
    const double x = (v->leftmostShown != 0 ? v->firstColumnOffset : 0.0) +
                     v->columnPitch * (v->selectedLevel - v->leftmostShown) + 0.5 * v->boxWidth;
    const double y = v->topRowPosition - v->rowPitch * (v->selectedRow - 1) + v->halfBoxHeight;
    int32_t h = 0, vv = 0;
    WindowToGlobal_Graphics(v->window, x, y, h, vv);
    PostClick_PEvents(PPoint{int16_t(h), int16_t(vv)});
    PostClick_PEvents(PPoint{int16_t(h), int16_t(vv)});
  }
  // The stored samples of every trace of sweep w, as the running program
  // has them in its data file.
  static std::vector<std::vector<int16_t>> SamplesOf(SweepRecord* sweep) {
    std::vector<std::vector<int16_t>> out;
    for (int32_t k = 1; k <= Entries_Tree(sweep); ++k) {
      auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, k));
      std::vector<int16_t> v(size_t(std::max(trace->DataPoints, 0)));
      if (trace->DataFormat != 0 ||
          !ReadTraceData_DataFile(trace, CurrTree_TreeTools.DataFile, trace->DataOffset, trace->DataPoints, 2,
                                  v.data(), SwapTrace_DataFile(trace), false))
        v.clear();
      out.push_back(v);
    }
    return out;
  }
  static bool DeleteChosen(int16_t answerItem) {
    PScriptedAnswer a;
    a.item = answerItem;
    QueueAnswer_PModal(a);
    return Choose(Bar_MainMenus.ReplayMenu, "Delete");
  }

  void Record() {
    Then(NoDataFileAtStart);
    Then([this] {
      Toggle(Dialog_ControlDialog, Store_ControlDialog);
      EXPECT_TRUE(Storing_FileIO());
      dat = CurrTree_TreeTools.FilePath;
      Stimulation* first = GetIndexedSequence_PgfDialog(1);
      EXPECT_NE(first, nullptr);
      if (first != nullptr) first->NumberSweeps = 5;
      Toggle(Dialog_ControlDialog, FirstSeqButton_ControlPool);
      return true;
    });
    Then(RecordingEnded);
  }
  // The series selected with the scroll buttons, the selection following
  // the replay down to the traces, and a double click on it.
  void ReplaySeries() {
    passes = 0;
    // The window brought forward from the Windows menu; the replay follows
    // the selection down to the traces; the selection goes left to the
    // series.
    Then([] { return Choose(Bar_MainMenus.MainMenu, "Replay"); });
    Then(Once([] {
      EXPECT_TRUE(InFront(R()));
      EXPECT_TRUE(R().open && R().showing);
      PickEntry(R(), Tracing_TreeDefs, 4);
      EXPECT_EQ(Settings_Setup.Tracing, 4);
      EXPECT_EQ(SweepCounts(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
    }));
    Then([this] {
      if (CurrTree_TreeTools.Selection.Level > 2 && ++passes < 50) {
        ClickItem(R(), ScrollLeft_TreeDefs);
        return false;
      }
      EXPECT_EQ(CurrTree_TreeTools.Target, static_cast<void*>(Series()));
      Services_TreeProcs.showPulsed = Watch;
      shown.clear();
      // Without automatic replay on selection a double click replays all
      // the same.
      Settings_Setup.AutoShow = false;
      DoubleClickSelection();
      if (interfere) {
        // Queued behind the double click: a second double click and the
        // File menu's "Close".
        DoubleClickSelection();
        Choose(FileMenu_ModMenus, "Close");
      }
      return true;
    });
  }

  void Script() {
    Record();
    ReplaySeries();
    Then([this] {
      if (Replaying_TreeProcs || shown.empty()) {
        return ++passes > 5000;
      }
      Services_TreeProcs.showPulsed = DefaultServices_TreeProcs.showPulsed;
      replayed = shown;
      samples.clear();
      for (int32_t w = 1; w <= 5; ++w) samples.push_back(SamplesOf(Sweep(w)));
      return true;
    });
    // Sweep 3 selected with the scroll buttons: left to the sweep, up twice.
    Then([this] {
      const int32_t level = CurrTree_TreeTools.Selection.Level;
      SweepRecord* s = CurrTree_TreeTools.Selection.Sweep;
      if (level == 4) ClickItem(R(), ScrollLeft_TreeDefs);
      else if (level == 3 && s != nullptr && s->SweepCount > 3) ClickItem(R(), ScrollUp_TreeDefs);
      else return true;
      return ++passes > 100;
    });
    Then(Once([this] {
      EXPECT_EQ(CurrTree_TreeTools.Target, static_cast<void*>(Sweep(3)));
      questionsBefore = AlertTexts().size();
      EXPECT_TRUE(DeleteChosen(1));
    }));
    Then(Once([this] {
      EXPECT_EQ(SweepCounts(), (std::vector<int32_t>{1, 2, 3, 4, 5}));
      EXPECT_FALSE(DeletedData_DataFile);
      EXPECT_EQ(CurrTree_TreeTools.Target, static_cast<void*>(Sweep(3)));
      const std::vector<std::string> texts = AlertTexts();
      EXPECT_TRUE(texts.size() > questionsBefore &&
                  texts.back() == "Really delete Sweep?\rData in file will be modified.")
          << Said();
      EXPECT_TRUE(DeleteChosen(2));
    }));
    Then(Once([] {
      EXPECT_EQ(SweepCounts(), (std::vector<int32_t>{1, 2, 4, 5}));
      EXPECT_TRUE(DeletedData_DataFile);
      EXPECT_EQ(CurrTree_TreeTools.Target, static_cast<void*>(Sweep(2)));
      Quit();
    }));
  }

  // A second double click and the data file closed from the File menu
  // queued behind the double click that replays; afterwards a window too
  // small for its outline, its scroll button and outline clicked.
  void BadInputs() {
    interfere = true;
    Record();
    ReplaySeries();
    Then([this] {
      if (Replaying_TreeProcs || shown.empty()) return ++passes > 5000;
      return true;
    });
    // The second double click and the "Close" were taken after the replay:
    // the file is closed and the outline gone with it.
    Then([this] {
      if (CurrTree_TreeTools.DataFile.isOpen) return ++passes > 10000;
      EXPECT_EQ(CurrTree_TreeTools.TreeView, nullptr);
      return true;
    });
    // A window too small for its outline, its scroll button and outline
    // clicked.
    Then(Once([] {
      SetWindowPos_ModDialog(&R(), 0, 0, 10, 10);
      R().itemProc(0);
      ClickItem(R(), ScrollDown_TreeDefs);
      ClickItem(R(), TreeSelect_TreeDefs);
    }));
    Then(Once([] { Quit(); }));
  }

  std::string dat;
  int32_t passes = 0;
  bool interfere = false;
  std::vector<Shown> replayed;
  std::vector<std::vector<std::vector<int16_t>>> samples;
  size_t questionsBefore = 0;
};

TEST_F(ReplayProgramTest, ASeriesReplaysInOrderAndASweepIsDeletedFromTheFile) {
  Script();
  RunToQuit();
  // The replay: every sweep in order, each one's traces from the last to
  // the first, the selection on each of them while it is drawn.
  std::vector<std::pair<int32_t, int32_t>> traces;  // sweep count, trace index
  std::vector<int32_t> drawn;
  for (const Shown& s : replayed) {
    if (s.level == 4 && s.sweep && s.trace) {
      const std::pair<int32_t, int32_t> at{s.sweep, s.trace};
      if (traces.empty() || traces.back() != at) traces.push_back(at);
    }
    if (s.drawn && (drawn.empty() || drawn.back() != s.drawn)) drawn.push_back(s.drawn);
  }
  std::vector<std::pair<int32_t, int32_t>> expected;
  const int32_t n = samples.empty() ? 0 : int32_t(samples[0].size());
  for (int32_t w = 1; w <= 5; ++w)
    for (int32_t k = n; k >= 1; --k) expected.push_back({w, k});
  EXPECT_GE(n, 1);
  // Before the first sweep is drawn the selection descends to the tracing
  // level through the first children.
  while (!traces.empty() && traces.front() != std::make_pair(1, n)) traces.erase(traces.begin());
  EXPECT_EQ(traces, expected);
  while (!drawn.empty() && drawn.front() != 1) drawn.erase(drawn.begin());
  EXPECT_EQ(drawn, (std::vector<int32_t>{1, 2, 3, 4, 5}));
  ShutDown();

  ASSERT_FALSE(dat.empty());
  ASSERT_EQ(samples.size(), 5u);
  StoredFile file = ReadBack(dat);
  ASSERT_TRUE(file.opened());
  ASSERT_EQ(file.Groups(), 1);
  ASSERT_EQ(file.SeriesIn(1), 1);
  ASSERT_EQ(file.SweepsIn(1, 1), 4);
  const int32_t kept[4] = {1, 2, 4, 5};
  for (int32_t i = 0; i < 4; ++i) {
    EXPECT_EQ(file.Sweep(1, 1, i + 1)->SweepCount, kept[i]);
    const auto& before = samples[size_t(kept[i] - 1)];
    ASSERT_EQ(file.TracesIn(1, 1, i + 1), int32_t(before.size()));
    for (int32_t k = 1; k <= file.TracesIn(1, 1, i + 1); ++k) {
      const std::vector<int16_t> now = file.Samples(file.Trace(1, 1, i + 1, k));
      EXPECT_FALSE(now.empty());
      EXPECT_EQ(now, before[size_t(k - 1)]) << "sweep " << kept[i] << " trace " << k;
    }
  }
}

// Bad input while replaying and afterwards: the Notebook's refusal, no
// crash, no hang, and a data file that opens again.
TEST_F(ReplayProgramTest, RefusalsDuringAReplayAndATinyWindowEndWell) {
  BadInputs();
  RunToQuit();
  ShutDown();
  ASSERT_FALSE(dat.empty());
  StoredFile file = ReadBack(dat);
  ASSERT_TRUE(file.opened());
  EXPECT_EQ(file.SweepsIn(1, 1), 5);
}

}  // namespace
