// The chirp spectroscopy of one sweep: 64 spectroscopy chirps of 4096
// points at 10 us (8 points per cycle) on one recorded trace with the
// eight result traces through ComputeSweep_Chirp (averaging, latency shift,
// transform with the interface corrections, admittance and impedance,
// online copy), next to the transforms alone: ForwardOfReal_FFTLongReal of
// each of the 64 chirps. Aim: within twice the reference.
// Counter "samples_per_s": response samples per second.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/Records.h"
#include "core/Buffer.h"
#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/StimDecode.h"
#include "datafile/TreeTools.h"
#include "display/Display.h"
#include "methods/Chirp.h"
#include "numerics/FFTLongReal.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace {

// kSamples = 4096 · 64 = 262144 samples, in the recorded trace and in each result trace.
constexpr int32_t kPoints = 4096;
constexpr int32_t kChirps = 64;
constexpr int32_t kSamples = kPoints * kChirps;

// The tree records of one prepared sweep plus the storage its traces point into; samples and
// results must not be resized after Setup, since TraceData holds raw pointers into them.
struct Sweep {
  Stimulation* sequence = nullptr;
  SeriesRecord* series = nullptr;
  SweepRecord* sweep = nullptr;
  std::vector<float> samples;
  std::vector<std::vector<float>> results;
};

Sweep& Setup() {
  // Static, so both benchmarks share one sweep that lives to the end of the program; a non-null
  // sweep marks it as already built.
  static Sweep s;
  if (s.sweep) return s;
  InitModule_Buffer();
  InitModule_TreeFiles();
  InitModule_SetupProcs();
  InitModule_TreeTools();
  InitModule_StimDecode();
  InitModules_Chirp();
  Settings_Setup.SpectroscopyOn = true;
  Settings_Setup.SubtractZero = false;
  CreateTrees_TreeTools(CurrTree_TreeTools);
  FileTrees& t = CurrTree_TreeTools;
  s.sequence = Cleared<Stimulation>(t.StimTree, t.StimRoot);
  s.sequence->NumberSweeps = 1;
  s.sequence->SampleInterval = 1e-5;
  s.sequence->ExtraFlag1 = true;
  auto* stimulus = Cleared<StimChannel>(t.StimTree, s.sequence);
  stimulus->DacMode = 1;
  stimulus->AdcMode = 1;
  stimulus->LinkChannel = 1;
  stimulus->CompFactor = 1;
  stimulus->StimFlags = kUseForSpectroscopy_Chirp;
  stimulus->ChirpKind = 2;
  stimulus->ChirpAmplitude = 0.1;
  stimulus->ChirpMinPoints = 8;
  stimulus->ChirpSkip = 0;
  stimulus->ChanFlag3 = true;
  // One segment per chirp: 4096 · 1e-5 s = 40.96 ms, so each segment spans exactly kPoints samples
  // at the sequence's interval.
  for (int32_t k = 0; k < kChirps; ++k) {
    auto* segment = Cleared<StimSegment>(t.StimTree, stimulus);
    segment->SegmentClass = 5;
    segment->StoreKind = 1;
    segment->Duration = kPoints * 1e-5;
    segment->DeltaVFactor = segment->DeltaTFactor = 1.0;
  }
  GroupRecord* group = nullptr;
  AddGroup_TreeTools(t.PulsedTree, t.PulsedRoot, group, 0, 0);
  AddSeries_TreeTools(t.PulsedTree, group, s.series, 0);
  AddSweep_TreeTools(t.PulsedTree, s.series, s.sweep, 0);
  s.sweep->SweepCount = 1;
  TraceRecord* parent = nullptr;
  AddTrace_TreeTools(t.PulsedTree, s.sweep, parent, 1);
  // Sized before TraceData takes its address, so the pointer stays valid.
  s.samples.resize(kSamples);
  // The index restarts with each chirp, so every block of kPoints holds the same quadratic-phase
  // sine of amplitude 1e-6: i = 4097 uses 1.
  for (int32_t i = 0; i < kSamples; ++i)
    s.samples[i] = static_cast<float>(1e-6 * std::sin(2.0 * M_PI * double(i % kPoints) * (i % kPoints) / kPoints));
  parent->TraceData = s.samples.data();
  parent->LoadedPoints = parent->DataPoints = kSamples;
  parent->XInterval = 1e-5;
  parent->SourceChannel = 1;
  parent->ADChannel = parent->ADChannel2 = 1;
  parent->LinkDAChannel = 1;
  parent->TraceID = 1;
  // The eight result traces of the recorded channel.
  s.results.assign(8, std::vector<float>(kSamples));
  // The eight buffers require Avg_Chirp to ImpZ_Chirp to span exactly eight kinds; the recorded
  // trace sits at position 1 and the results take positions 2 to 9.
  for (int32_t kind = Avg_Chirp; kind <= ImpZ_Chirp; ++kind) {
    TraceRecord* r = nullptr;
    AddTrace_TreeTools(t.PulsedTree, s.sweep, r, kind - Avg_Chirp + 2);
    r->DataKind = VirtualBit_Pulsed;
    r->SourceKind = 4;
    // The result kind is carried in SourceChannel.
    r->SourceChannel = static_cast<int16_t>(kind);
    r->ADChannel = r->ADChannel2 = 1;
    r->LinkDAChannel = 1;
    r->TraceData = s.results[kind - Avg_Chirp].data();
    r->LoadedPoints = r->DataPoints = kSamples;
  }
  return s;
}

void BM_ComputeSweep_Chirp(benchmark::State& state) {
  Sweep& s = Setup();
  for (auto _ : state) {
    // Each pass copies into traces that hold the sweep's points again.
    for (int32_t i = 2; i <= Entries_Tree(s.sweep); ++i)
      static_cast<TraceRecord*>(Get_Tree(s.sweep, i))->LoadedPoints = kSamples;
    const bool ok = ComputeSweep_Chirp(s.series, s.sweep, s.sequence, false);
    benchmark::DoNotOptimize(ok);
  }
  // kIsIterationInvariantRate multiplies 262144 by the iterations and divides by the time: 500 us
  // per pass gives about 5.2e8 samples per second.
  state.counters["samples_per_s"] =
      benchmark::Counter(static_cast<double>(kSamples), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ComputeSweep_Chirp)->Unit(benchmark::kMicrosecond);

// Reference: the transform of each chirp of the sweep alone.
void BM_ForwardOfReal_FFTLongReal(benchmark::State& state) {
  Sweep& s = Setup();
  // Doubles, as ForwardOfReal_FFTLongReal takes them; each chirp's floats are widened into re
  // before its call.
  std::vector<double> re(kPoints), im(kPoints);
  for (auto _ : state) {
    for (int32_t c = 0; c < kChirps; ++c) {
      // Chirp c starts c · 4096 samples in: c = 63 starts at 258048.
      const float* chirp = s.samples.data() + static_cast<size_t>(c) * kPoints;
      // re is refilled before every call, so each transform starts from its chirp's samples.
      for (int32_t i = 0; i < kPoints; ++i) re[i] = chirp[i];
      const bool ok = ForwardOfReal_FFTLongReal(kPoints, re.data(), im.data());
      benchmark::DoNotOptimize(ok);
      benchmark::DoNotOptimize(re.data());
    }
  }
  state.counters["samples_per_s"] =
      benchmark::Counter(static_cast<double>(kSamples), benchmark::Counter::kIsIterationInvariantRate);
}
BENCHMARK(BM_ForwardOfReal_FFTLongReal)->Unit(benchmark::kMicrosecond);

}  // namespace
