// The analysis of one sweep of 10^6 points at 10 us through 16 functions
// (extrema with and without the cubic fit and with automatic bounds, mean,
// integral, variance, slope, threshold time, amplitude and crossings,
// action-potential measures, Y(x), an operator and an equation) against the
// sweep's own 10 s and against one plain pass over its samples; and a
// spectrum of 2^20 points against 1024 transforms of 1024 points.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "analysis/OnlineFill.h"
#include "analysis/OnlineRun.h"
#include "analysis/OnlineSpectrum.h"
#include "bench/Records.h"
#include "bench/StreamingRead.h"
#include "core/Buffer.h"
#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/TreeTools.h"
#include "numerics/FFTLongReal.h"
#include "numerics/Parser.h"
#include "records/OnlineFile.h"
#include "records/OnlineProcs.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace {

constexpr int32_t kPoints = 1000000;
constexpr double kInterval = 1e-5;

struct Sweep {
  std::vector<float> samples;
  std::vector<float> scratch;
  SeriesRecord* series = nullptr;
  SweepRecord* sweep = nullptr;
  Stimulation* sequence = nullptr;
  TreeHandle tree = nullptr;
  OnlineRoot* root = nullptr;
  OnlineMethod* method = nullptr;
};

// A data file's trees with one sweep of a noisy pulse recorded through a
// sequence of three segments (1, 4, 5 s), and an active method of 16
// functions on it.
Sweep& Prepared() {
  static Sweep s;
  static int32_t made = -1;
  if (s.sweep && made == TreesMade_Bench()) {
    // Its method is the active one again, whichever another benchmark made active.
    OnlineRoot_OnlineBase = s.root;
    OnlineMethod_OnlineBase = s.method;
    return s;
  }
  s = Sweep();
  InitModule_Buffer();
  InitModule_TreeFiles();
  InitModule_SetupProcs();
  InitModule_TreeTools();
  InitModule_Parser();
  InitModule_OnlineFile();
  InitModule_OnlineRun();
  FileTrees& t = CurrTree_TreeTools;
  NewTrees_Bench();
  made = TreesMade_Bench();
  auto* group = static_cast<GroupRecord*>(Get_Tree(t.PulsedRoot, 1));
  AddSeries_TreeTools(t.PulsedTree, group, s.series, 0);
  AddSweep_TreeTools(t.PulsedTree, s.series, s.sweep, 0);
  s.sweep->SweepCount = 1;
  s.samples.resize(kPoints);
  uint32_t noise = 1;
  for (int32_t i = 0; i < kPoints; ++i) {
    noise = noise * 1664525u + 1013904223u;
    const double x = i * kInterval;
    const double pulse = x > 1.0 && x < 5.0 ? 1e-9 * std::exp(-(x - 1.0)) : 0.0;
    s.samples[size_t(i)] = float(pulse + 1e-12 * (int32_t(noise >> 16) - 32768) / 32768.0);
  }
  TraceRecord* trace = nullptr;
  AddTrace_TreeTools(t.PulsedTree, s.sweep, trace, 0);
  trace->TraceData = s.samples.data();
  trace->LoadedPoints = trace->DataPoints = kPoints;
  trace->TraceID = 1;
  trace->SourceChannel = trace->LinkDAChannel = 1;
  trace->ADChannel = trace->ADChannel2 = 1;
  trace->XInterval = kInterval;
  s.sequence = Cleared<Stimulation>(t.StimTree, t.StimRoot);
  s.sequence->NumberSweeps = 1;
  s.sequence->SampleInterval = kInterval;
  auto* c = Cleared<StimChannel>(t.StimTree, s.sequence);
  c->DacMode = c->AdcMode = 1;
  c->CompFactor = 1;
  c->LinkChannel = 1;
  c->RelXSegment = c->RelYSegment = 2;
  for (double d : {1.0, 4.0, 5.0}) {
    auto* g = Cleared<StimSegment>(t.StimTree, c);
    g->StoreKind = 1;
    g->Voltage = 0.1;
    g->Duration = d;
    g->DeltaVFactor = g->DeltaTFactor = 1.0;
  }
  s.scratch.resize(size_t(4 * kPoints));
  State_StimBase.ScratchVector = s.scratch.data();
  State_StimBase.ScratchSize = int32_t(s.scratch.size() * 4);
  Settings_Setup.OnlineResults = 64;
  Settings_Setup.OnlineControl = 0;
  Initialize_OnlineRun();
  s.tree = Define_Tree("OnlineBench.VR", 3, RamSizes_OnlineTree, FileSizes_OnlineFile, FileToRam_OnlineFile,
                       RamToFile_OnlineFile, RecordInit_OnlineFile);
  auto* root = Created<OnlineRoot>(s.tree, nullptr);
  FillDefaultRoot_OnlineProcs(root);
  auto* method = Created<OnlineMethod>(s.tree, root);
  FillDefaultMethod_OnlineProcs(root, method);
  OnlineRoot_OnlineBase = s.root = root;
  OnlineMethod_OnlineBase = s.method = method;
  struct FunctionSetup {
    uint8_t kind;
    bool doFit;
    uint8_t baseline;
  } setups[] = {{8, false, 0}, {9, true, 0}, {7, false, 2}, {10, true, 0}, {11, true, 1}, {12, true, 0},
               {13, true, 0}, {77, true, 0}, {79, true, 0}, {99, true, 0}, {85, true, 0}, {89, true, 0},
               {98, true, 0}, {29, true, 0}, {27, true, 0}, {76, false, 1}};
  for (const FunctionSetup& p : setups) {
    auto* f = Created<OnlineFunction>(s.tree, method);
    FillDefaultFunction_OnlineProcs(f, p.kind);
    f->YTrace = 1;
    f->Notebook = false;
    f->DoFit = p.doFit;
    f->Baseline = p.baseline;
    f->LBound = 0.0;
    f->RBound = 1.0;
    f->LeftOp = p.kind == 29 ? 1 : 5;
    f->RightOp = p.kind == 29 ? 4 : 0;
    f->Constant = p.kind == 98 ? 2.0 : p.kind >= 84 ? 0.1 : 0.5e-9;
    if (p.kind == 27) std::strcpy(f->Equation, "F(1)*2 + F(4)");
    FunctionName_OnlineFill(*f);
  }
  return s;
}

void BM_OnlineRun16Functions(benchmark::State& state) {
  Sweep& s = Prepared();
  for (auto _ : state) {
    OnlineAnalysis_OnlineRun(s.series, s.sweep, s.sequence, false, false);
    benchmark::DoNotOptimize(GetLastResult_OnlineRun(16));
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_OnlineRun16Functions)->Unit(benchmark::kMillisecond);

// One plain pass over the same samples: their sum read as a stream, the
// least any function reading every sample costs (a serial sum, each add
// waiting on the one before, took five times as long).
void BM_PlainPassOf1e6Points(benchmark::State& state) {
  Sweep& s = Prepared();
  for (auto _ : state) benchmark::DoNotOptimize(SumStreaming(s.samples.data(), s.samples.size()));
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_PlainPassOf1e6Points)->Unit(benchmark::kMillisecond);

// The sweep itself: 10^6 points at 10 us last 10 s.
void BM_SweepOf1e6PointsAt10us(benchmark::State& state) {
  for (auto _ : state) state.SetIterationTime(kPoints * kInterval);
}
BENCHMARK(BM_SweepOf1e6PointsAt10us)->UseManualTime()->Unit(benchmark::kMillisecond);

void BM_Spectrum2e20(benchmark::State& state) {
  InitModule_OnlineSpectrum();
  std::vector<float> x(size_t(1) << 20);
  for (size_t i = 0; i < x.size(); ++i) x[i] = float(std::sin(double(i) * 0.01) + 0.001 * double(i % 7));
  std::vector<double> out(512);
  for (auto _ : state) benchmark::DoNotOptimize(ComputeDensity_OnlineSpectrum(out.data(), x.data(), int32_t(x.size()), 1e-5));
}
BENCHMARK(BM_Spectrum2e20)->Unit(benchmark::kMillisecond);

void BM_FFT1024Calls(benchmark::State& state) {
  InitModule_FFTLongReal();
  std::vector<double> re(1024), im(1024);
  for (auto _ : state) {
    for (int32_t call = 0; call < 1024; ++call) {
      for (int32_t i = 0; i < 1024; ++i) re[size_t(i)] = std::sin(i * 0.01), im[size_t(i)] = 0.0;
      Forward_FFTLongReal(1024, re.data(), im.data());
    }
    benchmark::DoNotOptimize(re.data());
  }
}
BENCHMARK(BM_FFT1024Calls)->Unit(benchmark::kMillisecond);

}  // namespace
