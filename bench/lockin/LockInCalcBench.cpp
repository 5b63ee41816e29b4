// The lock-in computation of one sweep of 10^6 samples: a 1 s sine segment
// at 1 us with 100 points per cycle and one cycle per group (10000 result
// points of 13 kinds and the averaged cycle) through Compute_LockInCalc,
// next to the least any correlation must do: two multiply-adds per sample
// against sine and cosine tables. Aim: within twice the reference.
// Counter "samples_per_s": response samples per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/Records.h"
#include "core/Buffer.h"
#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "datafile/AmplTree.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/StimDecode.h"
#include "datafile/TreeTools.h"
#include "lockin/LockIn.h"
#include "lockin/LockInCalc.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace {

// At the 1 us sample interval set on the sequence, 10^6 samples make the 1 s segment: Duration =
// 1000000 * 1e-6 = 1 s.
constexpr int32_t kSamples = 1000000;
// A sine cycle of 100 samples lasts 100 * 1e-6 = 1e-4 s, so the sweep holds 10^6 / 100 = 10000
// cycles, one result point per cycle.
constexpr int32_t kPerCycle = 100;

// The pointers lead into the benchmark's trees; samples is the buffer that parent->TraceData
// points into, so it must not be resized while the trace is in use.
struct Sweep {
  Stimulation* sequence = nullptr;
  StimChannel* stimulus = nullptr;
  StimChannel* input = nullptr;
  SeriesRecord* series = nullptr;
  SweepRecord* sweep = nullptr;
  TraceRecord* parent = nullptr;
  std::vector<float> samples;
};

// Builds the trees once and hands back the same Sweep while TreesMade_Bench() is unchanged; made
// starts at -1 so the first call always builds, and a new tree count rebuilds so no pointer into
// old trees is reused.
Sweep& Setup() {
  static Sweep s;
  static int32_t made = -1;
  if (s.parent && made == TreesMade_Bench()) return s;
  // Clears every pointer and the sample buffer before rebuilding, so nothing from the previous
  // trees survives.
  s = Sweep();
  InitModule_Buffer();
  InitModule_TreeFiles();
  InitModule_SetupProcs();
  InitModule_TreeTools();
  InitModule_StimDecode();
  // The result vectors come from the program's scratch heap, as in a run.
  State_StimBase.ScratchHeap = Enter_Buffer("ScratchHeap.VR", RecordHeap_Buffer);
  // The lock-in modules are set up only after the scratch heap exists, and their settings are
  // reset to defaults before any tree is built.
  InitModules_LockIn();
  DoInitSettings_LockInCalc(true);
  NewTrees_Bench();
  made = TreesMade_Bench();
  FileTrees& t = CurrTree_TreeTools;
  s.sequence = Cleared<Stimulation>(t.StimTree, t.StimRoot);
  s.sequence->NumberSweeps = 1;
  s.sequence->SampleInterval = 1e-6;
  s.sequence->LockInEnabled = true;
  s.stimulus = Cleared<StimChannel>(t.StimTree, s.sequence);
  s.stimulus->DacMode = 1;
  s.stimulus->LinkChannel = 1;
  s.stimulus->StimFlags = 1u << 3;
  s.stimulus->SineCycleMode = 2;
  s.stimulus->SineCycle = kPerCycle * 1e-6;
  s.stimulus->SineAmplitude = 0.01;
  s.stimulus->SineAverage = 1;
  s.stimulus->ChanFlag1 = true;
  auto* segment = Cleared<StimSegment>(t.StimTree, s.stimulus);
  segment->SegmentClass = 3;
  segment->StoreKind = 1;
  segment->Duration = kSamples * 1e-6;
  segment->DeltaVFactor = segment->DeltaTFactor = 1.0;
  s.input = Cleared<StimChannel>(t.StimTree, s.sequence);
  s.input->AdcMode = 1;
  s.input->LinkChannel = 1;
  s.input->CompFactor = 1;
  GroupRecord* group = nullptr;
  // Group, series and sweep are chained, each added under the one before, because the sweep and
  // trace need a parent to hang from.
  AddGroup_TreeTools(t.PulsedTree, t.PulsedRoot, group, 0, 0);
  AddSeries_TreeTools(t.PulsedTree, group, s.series, 0);
  AddSweep_TreeTools(t.PulsedTree, s.series, s.sweep, 0);
  s.sweep->SweepCount = 1;
  // Amplifier series 1 with state 1; the series' AmplStateSeries = 1 below refers to it.
  auto* amplSeries = Created<AmplSeriesRecord>(t.AmplTree, t.AmplRoot);
  amplSeries->SeriesNumber = 1;
  Created<AmplStateRecord>(t.AmplTree, amplSeries)->StateNumber = 1;
  s.series->AmplStateSeries = 1;
  AddTrace_TreeTools(t.PulsedTree, s.sweep, s.parent, 1);
  s.samples.resize(kSamples);
  // A 1e-8 sine with a 100-sample period and a 0.3 rad phase offset; for example, i = 25 gives
  // 1e-8 * sin(pi/2 + 0.3).
  for (int32_t i = 0; i < kSamples; ++i)
    s.samples[i] = static_cast<float>(1e-8 * std::sin(2.0 * M_PI * i / kPerCycle + 0.3));
  // The trace reads the samples in place from s.samples, and both point counts are set to the full
  // length so the whole sweep counts as loaded.
  s.parent->TraceData = s.samples.data();
  s.parent->LoadedPoints = s.parent->DataPoints = kSamples;
  s.parent->SourceChannel = 2;
  s.parent->ADChannel = s.parent->ADChannel2 = 2;
  return s;
}

void BM_Compute_LockInCalc(benchmark::State& state) {
  Sweep& s = Setup();
  for (auto _ : state) {
    const bool ok = Compute_LockInCalc(s.sequence, s.stimulus, s.input, s.series, s.sweep, s.parent, false);
    benchmark::DoNotOptimize(ok);
  }
  // An iteration-invariant rate multiplies 10^6 by the iteration count and divides by the elapsed
  // time, giving samples per second.
  state.counters["samples_per_s"] =
      benchmark::Counter(static_cast<double>(kSamples), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_Compute_LockInCalc)->Unit(benchmark::kMillisecond);

// Reference: two multiply-adds per sample against the tables.
void BM_TwoMultiplyAddsPerSample(benchmark::State& state) {
  Sweep& s = Setup();
  // Each table holds exactly one cycle, so index j lines up with sample j of every cycle.
  std::vector<double> sine(kPerCycle), cosine(kPerCycle);
  for (int32_t j = 0; j < kPerCycle; ++j) {
    sine[j] = std::sin(2.0 * M_PI * j / kPerCycle);
    cosine[j] = std::cos(2.0 * M_PI * j / kPerCycle);
  }
  for (auto _ : state) {
    double x = 0.0, y = 0.0;
    // i moves one whole cycle at a time, so the inner loop runs 10000 * 100 = 10^6 samples at two
    // multiply-adds each.
    for (int32_t i = 0; i < kSamples; i += kPerCycle) {
      const float* cycle = s.samples.data() + i;
      for (int32_t j = 0; j < kPerCycle; ++j) {
        x += cycle[j] * sine[j];
        y += cycle[j] * cosine[j];
      }
    }
    // Keeping both sums alive stops the loops from being optimized away.
    benchmark::DoNotOptimize(x);
    benchmark::DoNotOptimize(y);
  }
  state.counters["samples_per_s"] =
      benchmark::Counter(static_cast<double>(kSamples), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_TwoMultiplyAddsPerSample)->Unit(benchmark::kMillisecond);

}  // namespace
