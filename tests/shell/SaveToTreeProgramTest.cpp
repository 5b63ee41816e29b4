// The program started as `make run` starts it records a series of five
// sweeps analysed by a method with a summary graph (the maximum of each
// sweep against the sweep count) and a parametric graph (current against
// potential); the user stores both graphs with "Save to Tree" of the
// "Analysis" window, then the parametric graph once more without "Overlay
// Sweeps" (its newest point only). The data file read back holds them as
// series.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRun.h"
#include "analysis/OnlineFill.h"
#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/Stim.h"
#include "datafile/TreeTools.h"
#include "pgf_editor/PgfDialog.h"
#include "records/OnlineFile.h"
#include "records/OnlineProcs.h"
#include "tests/ProgramRun.h"

namespace {

class SaveToTreeProgramTest : public ProgramRunFixture {};

// The active method of the pool in use: 1 sweep count, 2 maximum of trace
// 1, 3 trace 2 (potential), 4 trace 1 (current); graph 1 the maximum
// against the sweep count, graph 2 current against potential over all
// stored sweeps.
void BuildMethod() {
  OnlineMethod* m = OnlineMethod_OnlineBase;
  ASSERT_NE(m, nullptr);
  while (Entries_Tree(m) > 0) {
    void* f = Get_Tree(m, 1);
    Delete_Tree(OnlinePool_OnlineBase, f);
  }
  const std::pair<uint8_t, int16_t> kinds[] = {{0, 0}, {8, 1}, {39, 2}, {39, 1}};
  for (const auto& [kind, trace] : kinds) {
    auto* f = static_cast<OnlineFunction*>(Create_Tree(OnlinePool_OnlineBase, m));
    ASSERT_NE(f, nullptr);
    FillDefaultFunction_OnlineProcs(f, kind);
    f->YTrace = trace;
    f->CursorSource = 1;
    f->Notebook = false;
  }
  OnlineFunction_OnlineBase = static_cast<OnlineFunction*>(Get_Tree(m, 1));
  for (uint8_t& w : OnlineRoot_OnlineBase->GraphWinNr) w = 0;
  OnlineRoot_OnlineBase->GraphWinNr[0] = OnlineRoot_OnlineBase->GraphWinNr[1] = 1;
  for (OnlineGraph& g : m->Graphs) g.Active = false;
  for (int32_t k = 0; k < 2; ++k) {
    OnlineGraph& g = m->Graphs[k];
    g.Active = true;
    g.Overlay = false;
    g.OverlaySweeps = k == 1;
    g.Wrap = 0;
    g.Title[0] = 0;
    for (OnlineEntry& e : g.Entries) e.Used = false;
    g.Entries[0].Used = true;
    g.Entries[0].XFunction = k == 0 ? 1 : 3;
    g.Entries[0].YFunction = k == 0 ? 2 : 4;
    g.XScaling.ScaleMode = g.YScaling.ScaleMode = 2;
  }
  m->Expanded = false;
  Settings_Setup.OnlineControl = 0;
}

// "Save to Tree" of graph g clicked in the Analysis window, its proposed
// name confirmed.
void SaveGraph(int32_t g) {
  ActiveGraphIndex_OnlineBase = g;
  QueueButton_PModal("OK");
  Press(Dialog_OnlineDialog, 42);
}

// The samples of a trace stored as 4-byte reals.
std::vector<float> Floats(StoredFile& file, const TraceRecord* t) {
  std::vector<float> v(size_t(std::max(0, t ? t->DataPoints : 0)));
  if (!t || t->DataFormat != 2 ||
      !ReadTraceData_DataFile(t, file.trees().DataFile, t->DataOffset, t->DataPoints, 4, v.data(),
                              SwapTrace_DataFile(t), false))
    v.clear();
  return v;
}

TEST_F(SaveToTreeProgramTest, BothGraphsOfFiveSweepsAreStoredAsSeries) {
  const std::vector<std::string> seen = RunInChild([&] {
    WriteConfiguration();
    std::string dat;
    std::vector<double> xs, ys;
    Then(NoDataFileAtStart);
    Then(Once([&] {
      BuildMethod();
      Toggle(Dialog_ControlDialog, Store_ControlDialog);
      dat = CurrTree_TreeTools.FilePath;
      Stimulation* first = GetIndexedSequence_PgfDialog(1);
      if (first) first->NumberSweeps = 5;
      Toggle(Dialog_ControlDialog, FirstSeqButton_ControlPool);
    }));
    Then(RecordingEnded);
    Then(Once([&] {
      Note("stored points " + std::to_string(GraphDescr_OnlineGraphs[0].Newest + 1));
      for (int32_t i = 0; i < 5; ++i) {
        xs.push_back(GetResult_X_OnlineRun(i, 0, 0));
        ys.push_back(GetResult_Y_OnlineRun(i, 0, 0));
      }
      SaveGraph(0);
      SaveGraph(1);
      // Without "Overlay Sweeps" only the newest point is written.
      OnlineMethod_OnlineBase->Graphs[1].OverlaySweeps = false;
      PScriptedAnswer name;
      name.button = "OK";
      name.texts = {{4, "Newest"}};
      QueueAnswer_PModal(name);
      Press(Dialog_OnlineDialog, 42);
    }));
    ThenQuit();
    Run();
    StoredFile file = ReadBack(dat);
    int32_t s1 = 0, s2 = 0, s3 = 0;
    for (int32_t s = 1; s <= file.SeriesIn(0); ++s) {
      const std::string label = file.Series(0, s)->SeriesLabel;
      if (label == "Graph_1") s1 = s;
      if (label == "Graph_2") s2 = s;
      if (label == "Newest") s3 = s;
    }
    {
      const std::vector<double> current = file.Values(file.Trace(0, 1, 5, 1));
      const std::vector<float> py = Floats(file, file.Trace(0, s3, 1, 1));
      bool same = !py.empty() && py.size() == current.size();
      for (size_t i = 0; same && i < py.size(); ++i) same = std::fabs(py[i] - current[i]) <= 1e-6 * (1 + std::fabs(current[i]));
      Note("newest sweeps " + std::to_string(file.SweepsIn(0, s3)) + (same ? " equal" : " differs"));
    }
    Note("summary sweeps " + std::to_string(file.SweepsIn(0, s1)) + " traces " +
         std::to_string(file.TracesIn(0, s1, 1)));
    const std::vector<float> y = Floats(file, file.Trace(0, s1, 1, 1)), x = Floats(file, file.Trace(0, s1, 1, 2));
    int32_t equal = 0;
    for (size_t i = 0; i < 5 && i < x.size() && i < y.size(); ++i)
      equal += x[i] == float(xs[i]) && y[i] == float(ys[i]) && std::isfinite(ys[i]) ? 1 : 0;
    Note("summary points " + std::to_string(x.size()) + " equal " + std::to_string(equal));
    Note("parametric sweeps " + std::to_string(file.SweepsIn(0, s2)));
    for (int32_t w = 1; w <= file.SweepsIn(0, s2); ++w) {
      const std::vector<double> current = file.Values(file.Trace(0, 1, w, 1));
      const std::vector<double> potential = file.Values(file.Trace(0, 1, w, 2));
      const std::vector<float> py = Floats(file, file.Trace(0, s2, w, 1)), px = Floats(file, file.Trace(0, s2, w, 2));
      bool same = file.TracesIn(0, s2, w) == 2 && !py.empty() && py.size() == current.size() &&
                  px.size() == potential.size();
      for (size_t i = 0; same && i < py.size(); ++i)
        same = std::fabs(py[i] - current[i]) <= 1e-6 * (1 + std::fabs(current[i])) &&
               std::fabs(px[i] - potential[i]) <= 1e-6 * (1 + std::fabs(potential[i]));
      Note("sweep " + std::to_string(w) + (same ? " equal" : " differs") + " " + std::to_string(py.size()) + "/" +
           std::to_string(current.size()));
    }
  });
  auto has = [&](const std::string& line) {
    return std::find(seen.begin(), seen.end(), line) != seen.end();
  };
  EXPECT_TRUE(has("stored points 5")) << ::testing::PrintToString(seen);
  EXPECT_TRUE(has("summary sweeps 1 traces 2")) << ::testing::PrintToString(seen);
  EXPECT_TRUE(has("summary points 5 equal 5")) << ::testing::PrintToString(seen);
  EXPECT_TRUE(has("parametric sweeps 5")) << ::testing::PrintToString(seen);
  EXPECT_TRUE(has("newest sweeps 1 equal")) << ::testing::PrintToString(seen);
  int32_t equal = 0;
  for (const std::string& l : seen) equal += l.rfind("sweep ", 0) == 0 && l.find(" equal ") != std::string::npos;
  EXPECT_EQ(equal, 5) << ::testing::PrintToString(seen);
}

}  // namespace
