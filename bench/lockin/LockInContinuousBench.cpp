// The lock-in of a continuous sweep: one second of stream at the fastest
// sample interval of the simulated interface (5 us) on each of its 8 AD
// channels, every channel recording the lock-in sine (100 points a cycle,
// one cycle a group) with Real(Y), Imag(Y), Admit(Y), Phase, Real(Z),
// Imag(Z) and Imp|Z| result traces, delivered in chunks of 10 ms as the
// continuous acquisition delivers them; next to the least any correlation
// must do: two multiply-adds per sample of the same stream. Aim: a second of
// stream in under 50 ms of one core.
// Counter "samples_per_s": samples of all channels per second.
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

constexpr int32_t kChannels = 8;
constexpr double kInterval = 5e-6;
// 200000 samples * 5e-6 s = 1 s of stream per channel.
constexpr int32_t kSamples = 200000;  // one second
constexpr int32_t kPerCycle = 100;
// 2000 * 5e-6 s = 10 ms, so each channel takes 200000 / 2000 = 100 chunks per iteration.
constexpr int32_t kChunk = 2000;      // 10 ms
// The seven result kinds; index k here matches results[c][k], and the count 7 is also written out
// in Stream and in the result loops.
constexpr int16_t kKinds[7] = {4, 5, 10, 11, 12, 13, 14};

struct Stream {
  Stimulation* sequence = nullptr;
  SeriesRecord* series = nullptr;
  SweepRecord* sweep = nullptr;
  TraceRecord* parents[kChannels] = {};
  std::vector<float> samples[kChannels];
  // One buffer per channel and kind, assigned 200000 / 100 = 2000 points in Setup, one per cycle.
  std::vector<float> results[kChannels][7];
  // Passed to SetupContinuous_LockInCalc together with the count 32.
  int32_t nonStored[33] = {};
};

// Every segment spans the full second; the class passed in is 3 for the stimulus and inputs and 0
// for the result channels.
void AddSegment(TreeHandle tree, StimChannel* channel, uint8_t segmentClass) {
  auto* segment = Cleared<StimSegment>(tree, channel);
  segment->SegmentClass = segmentClass;
  segment->StoreKind = 1;
  segment->Duration = kSamples * kInterval;
  segment->DeltaVFactor = segment->DeltaTFactor = 1.0;
}

// Same reuse rule as a single sweep: rebuilt only when TreesMade_Bench() changes, and the first
// call always builds.
Stream& Setup() {
  static Stream s;
  static int32_t made = -1;
  if (s.sequence && made == TreesMade_Bench()) return s;
  s = Stream();
  InitModule_Buffer();
  InitModule_TreeFiles();
  InitModule_SetupProcs();
  InitModule_TreeTools();
  InitModule_StimDecode();
  State_StimBase.ScratchHeap = Enter_Buffer("ScratchHeap.VR", RecordHeap_Buffer);
  InitModules_LockIn();
  DoInitSettings_LockInCalc(true);
  Settings_Setup.LockIn.LockIn_LMode = 4;
  Settings_Setup.LockIn.LockIn_Calibration = 2;
  NewTrees_Bench();
  made = TreesMade_Bench();
  FileTrees& t = CurrTree_TreeTools;
  s.sequence = Cleared<Stimulation>(t.StimTree, t.StimRoot);
  s.sequence->NumberSweeps = 1;
  s.sequence->SampleInterval = kInterval;
  s.sequence->LockInEnabled = true;
  // Channel 1: the stimulus; 2..9 the inputs; then 7 result channels each.
  auto* stimulus = Cleared<StimChannel>(t.StimTree, s.sequence);
  stimulus->DacMode = 1;
  stimulus->StimFlags = 1u << 3;
  stimulus->SineCycleMode = 2;
  stimulus->SineCycle = kPerCycle * kInterval;
  stimulus->SineAmplitude = 0.01;
  stimulus->SineAverage = 1;
  stimulus->ChanFlag1 = true;
  AddSegment(t.StimTree, stimulus, 3);
  // Each input records AD channel c and links to channel 1, the stimulus.
  for (int32_t c = 0; c < kChannels; ++c) {
    auto* input = Cleared<StimChannel>(t.StimTree, s.sequence);
    input->AdcMode = 1;
    input->AdcChannel = int16_t(c);
    input->LinkChannel = 1;
    input->CompFactor = 1;
    AddSegment(t.StimTree, input, 3);
  }
  // 8 * 7 = 56 result channels; LinkChannel 2 + c points each one at input c, following the
  // channel numbering described above.
  for (int32_t c = 0; c < kChannels; ++c)
    for (int16_t kind : kKinds) {
      auto* result = Cleared<StimChannel>(t.StimTree, s.sequence);
      result->AdcMode = 4;
      result->AdcChannel = kind;
      result->LinkChannel = 2 + c;
      AddSegment(t.StimTree, result, 0);
    }
  GroupRecord* group = nullptr;
  AddGroup_TreeTools(t.PulsedTree, t.PulsedRoot, group, 0, 0);
  AddSeries_TreeTools(t.PulsedTree, group, s.series, 0);
  AddSweep_TreeTools(t.PulsedTree, s.series, s.sweep, 0);
  s.sweep->SweepCount = 1;
  auto* amplSeries = Created<AmplSeriesRecord>(t.AmplTree, t.AmplRoot);
  amplSeries->SeriesNumber = 1;
  Created<AmplStateRecord>(t.AmplTree, amplSeries)->StateNumber = 1;
  s.series->AmplStateSeries = 1;
  // Trace slots count up from 1: inputs take 1..8 and results take 9..64.
  int32_t slot = 1;
  for (int32_t c = 0; c < kChannels; ++c) {
    TraceRecord* p = nullptr;
    AddTrace_TreeTools(t.PulsedTree, s.sweep, p, slot);
    s.samples[c].resize(kSamples);
    for (int32_t i = 0; i < kSamples; ++i)
      s.samples[c][i] = float(1e-8 * std::sin(2.0 * M_PI * i / kPerCycle + 0.1 * c));
    p->TraceData = s.samples[c].data();
    p->LoadedPoints = p->DataPoints = kSamples;
    // The size in bytes of the float samples, 200000 * 4 = 800000.
    p->LoaderInt2 = kSamples * 4;
    p->SourceChannel = int16_t(2 + c);
    p->ADChannel = p->ADChannel2 = 2 + c;
    p->TraceCount = slot++;
    p->XInterval = kInterval;
    s.parents[c] = p;
  }
  for (int32_t c = 0; c < kChannels; ++c)
    for (int32_t k = 0; k < 7; ++k) {
      TraceRecord* r = nullptr;
      AddTrace_TreeTools(t.PulsedTree, s.sweep, r, slot);
      // Cleared to zero each time Setup rebuilds.
      s.results[c][k].assign(kSamples / kPerCycle, 0.0f);
      r->TraceData = s.results[c][k].data();
      r->LoaderInt2 = int32_t(s.results[c][k].size() * 4);
      r->DataKind |= VirtualBit_Pulsed;
      r->SourceKind = 4;
      r->SourceChannel = int16_t(kKinds[k]);
      r->LinkDAChannel = 2 + c;
      // Numbered after the inputs: c = 0, k = 0 gives 10, and c = 7, k = 6 gives 10 + 49 + 6 = 65.
      r->ADChannel = r->ADChannel2 = 10 + 7 * c + k;
      // Capped at 32: slots 9..32 keep their own number, and slots 33..64 all get 32.
      r->TraceCount = slot > 32 ? 32 : slot;
      ++slot;
    }
  return s;
}

void BM_ContinuousLockIn(benchmark::State& state) {
  Stream& s = Setup();
  for (auto _ : state) {
    // Each iteration repeats the full order: set up contexts, initialise the sweep, feed chunks,
    // compute results, finish. If any context fails, the loop ends with an error.
    const bool ok = SetupContinuous_LockInCalc(s.sequence, s.nonStored, 32) &&
                    InitContinuousSweep_LockInCalc(s.sequence, s.sweep, s.series);
    if (!ok) {
      state.SkipWithError("no lock-in contexts");
      break;
    }
    // Time is the outer loop and channels the inner, so each 10 ms chunk reaches all 8 channels
    // before the next; that is 100 * 8 = 800 calls per iteration.
    for (int32_t at = 0; at < kSamples; at += kChunk)
      for (TraceRecord* p : s.parents) ComputeChunk_LockInCalc(s.sequence, 1, at, kChunk, p);
    // Results are computed once, after the last chunk of every channel.
    ComputeResults_LockInCalc();
    FinishContinuous_LockInCalc();
  }
  // 200000 * 8 = 1.6e6 samples per iteration, turned into a rate per second.
  state.counters["samples_per_s"] = benchmark::Counter(double(kSamples) * kChannels,
                                                       benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ContinuousLockIn)->Unit(benchmark::kMillisecond);

// Reference: two multiply-adds per sample of every channel against the
// tables.
void BM_ContinuousTwoMultiplyAdds(benchmark::State& state) {
  Stream& s = Setup();
  std::vector<double> sine(kPerCycle), cosine(kPerCycle);
  for (int32_t j = 0; j < kPerCycle; ++j) {
    sine[j] = std::sin(2.0 * M_PI * j / kPerCycle);
    cosine[j] = std::cos(2.0 * M_PI * j / kPerCycle);
  }
  for (auto _ : state) {
    for (int32_t c = 0; c < kChannels; ++c) {
      double x = 0.0, y = 0.0;
      // The same cycle-aligned pass as the single-sweep reference, repeated for each of the 8
      // channels.
      for (int32_t i = 0; i < kSamples; i += kPerCycle) {
        const float* cycle = s.samples[c].data() + i;
        for (int32_t j = 0; j < kPerCycle; ++j) {
          x += cycle[j] * sine[j];
          y += cycle[j] * cosine[j];
        }
      }
      // Keeping both sums alive for every channel stops the loops from being optimized away.
      benchmark::DoNotOptimize(x);
      benchmark::DoNotOptimize(y);
    }
  }
  state.counters["samples_per_s"] = benchmark::Counter(double(kSamples) * kChannels,
                                                       benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ContinuousTwoMultiplyAdds)->Unit(benchmark::kMillisecond);

}  // namespace
