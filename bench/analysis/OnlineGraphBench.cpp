// The result graphs against the sweeps they show: a parametric graph of a
// 10^6-point current-against-potential sweep (10 s at 10 us) drawn whole,
// with and without thinning to the window ("CompressVectors"); and the
// per-sweep store and newest-point draw of 16 summary graphs. Aim: below
// 1 % of the sweep's own duration each ("percent_of_sweep").
#include <benchmark/benchmark.h>

#include <algorithm>
#include <chrono>
#include <cmath>
#include <cstring>
#include <vector>

#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineRun.h"
#include "analysis/OnlineRunGraphs.h"
#include "analysis/ParametricPlot.h"
#include "bench/Records.h"
#include "core/Buffer.h"
#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModDialog.h"
#include "numerics/Parser.h"
#include "platform/PBackend.h"
#include "records/OnlineFile.h"
#include "records/OnlineProcs.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "window/Graphics.h"

namespace {

// Benchmarks two result-graph paths on one synthetic sweep that Prepared builds once: drawing a
// parametric current-against-potential graph of all 10^6 points, and the per-sweep update of 16
// summary graphs. Prepared makes the data trees, two traces over vectors it owns, and an online
// tree holding two methods. Activate then makes one method current, gives its graphs windows and
// clears the graphs, so each benchmark calls Prepared, then Activate, before it analyses the
// sweep. Both benchmarks report the mean time of a turn as a percent of the sweep's 10 s.
constexpr int32_t kPoints = 1000000;
constexpr double kInterval = 1e-5;
// 10^6 points times 1e-5 s gives 10 s; it is used both as the page width and as the divisor of
// percent_of_sweep.
constexpr double kSweepSeconds = kPoints * kInterval;

struct Setup {
  std::vector<float> current, potential;
  SeriesRecord* series = nullptr;
  SweepRecord* sweep = nullptr;
  TreeHandle tree = nullptr;
  OnlineRoot* root = nullptr;
  OnlineMethod* parametric = nullptr;
  OnlineMethod* summary = nullptr;
};

// Creates a function under method m with the defaults of kind, reading trace, kept out of the
// notebook, with the given constant.
OnlineFunction* Add(TreeHandle tree, OnlineMethod* m, uint8_t kind, int16_t trace, double constant = 0) {
  auto* f = Created<OnlineFunction>(tree, m);
  FillDefaultFunction_OnlineProcs(f, kind);
  f->YTrace = trace;
  f->Notebook = false;
  f->Constant = constant;
  return f;
}

// Makes g show one entry, function y against function x, with every other entry switched off and
// both axes on fixed scales from -1 to 1.
void Use(OnlineGraph& g, int16_t x, int16_t y, bool connect) {
  g.Active = true;
  g.Overlay = false;
  for (OnlineEntry& e : g.Entries) e.Used = false;
  g.Entries[0].Used = true;
  g.Entries[0].XFunction = x;
  g.Entries[0].YFunction = y;
  g.Entries[0].Connect = connect;
  // Unconnected points get marker kind 1 so they stay visible; connected lines need no marker.
  g.Entries[0].MarkerKind = connect ? 0 : 1;
  g.Entries[0].MarkerSize = 3;
  g.XScaling.ScaleMode = g.YScaling.ScaleMode = 0;
  g.XScaling.Min = g.YScaling.Min = -1;
  g.XScaling.Max = g.YScaling.Max = 1;
}

// The windows open on the headless screen, one sweep of a cyclic
// voltammogram (potential a triangle, current its derivative and noise),
// and two methods: one parametric graph in window 1, or 16 summary graphs
// of constants over both windows.
Setup& Prepared() {
  static Setup s;
  // Built again once another benchmark has made trees (bench/Records.h).
  static int32_t made = -1;
  // Reused only while no other benchmark has made trees since this one was built.
  if (s.sweep && made == TreesMade_Bench()) return s;
  static bool started = false;
  // The backend and the modules are started once per process; later rebuilds only reset settings,
  // trees and data.
  if (!started) {
    started = true;
    Start_PBackend(Headless_PBackend, 1024, 768);
    InitModule_Buffer();
    InitModule_TreeFiles();
    InitModule_SetupProcs();
    InitModule_TreeTools();
    InitModule_Parser();
    InitModule_ModDialog();
    Initialize_Graphics();
    InitModule_OnlineFile();
    InitModule_OnlineGraphs();
    InitModule_OnlineRun();
    InitModule_ParametricPlot();
  }
  s = Setup();
  Settings_Setup.OnlineResults = 64;
  Settings_Setup.OnlineSweeps = 1024;
  Settings_Setup.OnlineMaxSwp = 100;
  Settings_Setup.OnlineControl = 0;
  Settings_Setup.Graph1Show = Settings_Setup.Graph2Show = true;
  Initialize_OnlineGraphs();
  Initialize_OnlineRun();
  FileTrees& t = CurrTree_TreeTools;
  NewTrees_Bench();
  made = TreesMade_Bench();
  auto* group = static_cast<GroupRecord*>(Get_Tree(t.PulsedRoot, 1));
  AddSeries_TreeTools(t.PulsedTree, group, s.series, 0);
  AddSweep_TreeTools(t.PulsedTree, s.series, s.sweep, 0);
  s.series->PageWidth = kSweepSeconds;
  s.sweep->SweepCount = 1;
  s.current.resize(kPoints);
  s.potential.resize(kPoints);
  // A 32-bit linear congruential generator seeded with 1, so every rebuild yields the same
  // samples; its upper 16 bits become noise of about ±0.01.
  uint32_t noise = 1;
  for (int32_t i = 0; i < kPoints; ++i) {
    noise = noise * 1664525u + 1013904223u;
    const double phase = double(i) / kPoints;
    // A triangle: phase 0 gives -1, 0.25 gives 0, 0.5 gives 1, 0.75 gives 0; the current is +0.5
    // on the rising half and -0.5 on the falling one.
    s.potential[size_t(i)] = float(phase < 0.5 ? 4 * phase - 1 : 3 - 4 * phase);
    s.current[size_t(i)] = float((phase < 0.5 ? 0.5 : -0.5) + 0.01 * (int32_t(noise >> 16) - 32768) / 32768.0);
  }
  // Slot 1 is the current and slot 2 the potential, each TraceID equal to its slot; the traces
  // point into s's vectors, so those must outlive them.
  for (int32_t slot = 1; slot <= 2; ++slot) {
    TraceRecord* trace = nullptr;
    AddTrace_TreeTools(t.PulsedTree, s.sweep, trace, 0);
    std::vector<float>& v = slot == 1 ? s.current : s.potential;
    trace->TraceData = v.data();
    trace->LoadedPoints = trace->DataPoints = kPoints;
    trace->TraceID = slot;
    trace->XInterval = kInterval;
  }
  s.tree = Define_Tree("OnlineGraphBench.VR", 3, RamSizes_OnlineTree, FileSizes_OnlineFile, FileToRam_OnlineFile,
                       RamToFile_OnlineFile, RecordInit_OnlineFile);
  s.root = Created<OnlineRoot>(s.tree, nullptr);
  FillDefaultRoot_OnlineProcs(s.root);
  s.parametric = Created<OnlineMethod>(s.tree, s.root);
  FillDefaultMethod_OnlineProcs(s.root, s.parametric);
  // All default graphs are switched off so that only graph 0, set up below, draws.
  for (OnlineGraph& g : s.parametric->Graphs) g.Active = false;
  // The first function added reads the potential (trace 2), the second the current (trace 1).
  OnlineFunction* e = Add(s.tree, s.parametric, 39, 2);
  OnlineFunction* i = Add(s.tree, s.parametric, 39, 1);
  e->CursorSource = i->CursorSource = 1;
  Use(s.parametric->Graphs[0], 1, 2, true);
  s.summary = Created<OnlineMethod>(s.tree, s.root);
  FillDefaultMethod_OnlineProcs(s.root, s.summary);
  Add(s.tree, s.summary, 0, 0);
  Add(s.tree, s.summary, 28, 0, 0.5);
  for (int32_t g = 0; g < kGraphs_OnlineTree; ++g) Use(s.summary->Graphs[g], 1, 2, true);
  // Sweep counts in the timed loop reach 1000, which stays inside this X range.
  for (OnlineGraph& g : s.summary->Graphs) g.XScaling.Max = 2000;
  return s;
}

void Activate(Setup& s, OnlineMethod* m, bool sixteen) {
  OnlineRoot_OnlineBase = s.root;
  OnlineMethod_OnlineBase = m;
  ActiveGraphIndex_OnlineBase = 0;
  // With sixteen, graphs alternate between windows 1 and 2 (graph 0 to 1, graph 1 to 2); otherwise
  // only graph 0 goes to window 1 and the rest get 0.
  for (int32_t g = 0; g < kGraphs_OnlineTree; ++g) s.root->GraphWinNr[g] = uint8_t(sixteen ? 1 + g % 2 : g == 0);
  MarkAsChanged_OnlineGraphs(1);
  MarkAsChanged_OnlineGraphs(2);
  ClearGraphs_OnlineRun();
}

void BM_ParametricGraphOf1e6Points(benchmark::State& state) {
  Setup& s = Prepared();
  Activate(s, s.parametric, false);
  // Argument 0 draws every point; argument 1 turns on CompressVectors.
  Settings_Setup.CompressVectors = state.range(0) != 0;
  // The sweep analysed once: the graph stores where its data lie (the
  // whole traces, as a sequence without cursors gives no window).
  OnlineAnalysis_OnlineRun(s.series, s.sweep, nullptr, true, true);
  GraphDescriptor& d = GraphDescr_OnlineGraphs[0];
  ParamPoint& q = d.Points[0].P[0];
  // Both axes of the graph's first point are set to span the whole sweep.
  q.X.PointCount = q.Y.PointCount = kPoints;
  std::vector<double> xs, ys;
  SeriesRecord* series;
  SweepRecord* sweep;
  bool longReal;
  if (!LoadOne_ParametricPlot(0, 0, 0, series, sweep, xs, ys, longReal)) state.SkipWithError("nothing to draw");
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // Set on every turn so that each Draw redraws the whole graph.
    d.RedrawAll = true;
    Draw_ParametricPlot(0, d, s.parametric->Graphs[0], false);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["values"] = double(xs.size());
  // For example, 50 ms per turn gives 100 * 0.05 / 10 = 0.5 %; the max keeps a run of zero
  // iterations from dividing by zero.
  state.counters["percent_of_sweep"] = 100.0 * seconds / double(std::max<int64_t>(1, state.iterations())) / kSweepSeconds;
}
BENCHMARK(BM_ParametricGraphOf1e6Points)->Arg(0)->Arg(1)->Unit(benchmark::kMillisecond);

// 16 summary graphs: one sweep's values stored and its newest point drawn
// in each, against a sweep of 10 s.
void BM_SixteenSummaryGraphsPerSweep(benchmark::State& state) {
  Setup& s = Prepared();
  Activate(s, s.summary, true);
  // One untimed analysis with the fourth argument true; the timed turns pass false.
  OnlineAnalysis_OnlineRun(s.series, s.sweep, nullptr, true, false);
  int32_t count = 1;
  const auto start = std::chrono::steady_clock::now();
  for (auto _ : state) {
    // Counts run 2, 3, … 1000, then 1, so each turn looks like a sweep of another number.
    s.sweep->SweepCount = 1 + count++ % 1000;
    OnlineAnalysis_OnlineRun(s.series, s.sweep, nullptr, false, false);
  }
  const double seconds = std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count();
  state.counters["percent_of_sweep"] = 100.0 * seconds / double(std::max<int64_t>(1, state.iterations())) / kSweepSeconds;
}
BENCHMARK(BM_SixteenSummaryGraphsPerSweep)->Unit(benchmark::kMicrosecond);

}  // namespace
