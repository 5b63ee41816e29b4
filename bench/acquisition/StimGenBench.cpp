// Building the DA templates of one sweep: main, leak and alternate leak
// templates of 2,000,000 points on 5 analog outputs, one segment class at a
// time, against memset of the main templates and memcpy into the leak and
// alternate ones (the bytes the build must write at the least). Counters:
// seconds per template point ("per_point", over the 5 outputs) and the
// build time as a share of the sweep it serves at 5 us sampling (10 s).
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "acquisition/StimGen.h"
#include "bench/Records.h"
#include "core/Buffer.h"
#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "daq/TanqBase.h"
#include "datafile/Stim.h"
#include "datafile/TreeTools.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace {

constexpr int32_t kMaxStimPoints = 2000000;
constexpr int32_t kOutputs = 5;
constexpr double kInterval = 5e-6;
// Template points: the segment's, then the 8 after-points.
constexpr int32_t kSegmentPoints = kMaxStimPoints - 8;
constexpr int32_t kTemplatePoints = kSegmentPoints + 8;
constexpr double kSweepSeconds = kMaxStimPoints * kInterval;

// Set up at every run: the binary's other benchmarks share the trees and
// the acquisition's limits, and set, replace or delete them.
void Setup() {
  static bool done = false;
  if (!done) {
    done = true;
    InitModule_Buffer();
    InitModule_TreeFiles();
    InitModule_SetupProcs();
    InitModule_TreeTools();
    InitModule_StimGen();
    for (double& u : DacUnitsPerVolt_TanqBase) u = 3200.0;
  }
  State_StimBase.MaxStimPoints = kMaxStimPoints;
  State_StimBase.MaxStimTraces = kOutputs;
  State_StimBase.ScratchHeap = Enter_Buffer("ScratchHeap.VR", RecordHeap_Buffer);
  // Trees of its own, made again once another benchmark has made, opened or
  // deleted trees (bench/Records.h).
  static int32_t made = -1;
  static TreeHandle pulsed = nullptr;
  OwnTrees_Bench(made, pulsed);
}

// A sequence of one segment class in the current stimulus tree, which the
// benchmark deletes again: its rows run again and again (repetitions,
// interleaved with the binary's other benchmarks, which share the tree).
Stimulation* Sequence(uint8_t segmentClass) {
  TreeHandle tree = CurrTree_TreeTools.StimTree;
  auto* s = Cleared<Stimulation>(tree, CurrTree_TreeTools.StimRoot);
  s->NumberSweeps = 1;
  s->SampleInterval = kInterval;
  s->NumberOfLeaks = 1;
  for (int16_t d = 0; d < kOutputs; ++d) {
    auto* c = Cleared<StimChannel>(tree, s);
    c->DacMode = 1;
    c->DacChannel = d;
    c->OwnTime = true;
    c->LeakOn = true;
    c->LeakAlternate = true;
    c->LeakSize = -0.25;
    c->LeakHold = -0.05;
    c->SineCycle = 1e-3;
    c->SineAmplitude = 0.01;
    c->SquareCycle = 1e-3;
    c->SquarePosAmplitude = 0.02;
    c->SquareNegAmplitude = -0.02;
    c->SquareDurFactor = 0.3;
    auto* g = Cleared<StimSegment>(tree, c);
    g->SegmentClass = segmentClass;
    g->StoreKind = 1;
    g->Voltage = 0.1;
    g->Duration = kSegmentPoints * kInterval;
    g->DeltaVFactor = 1.0;
    g->DeltaTFactor = 1.0;
  }
  return s;
}

void Counters(benchmark::State& state) {
  state.counters["per_point"] = benchmark::Counter(double(kTemplatePoints) * kOutputs,
                                                   benchmark::Counter::kIsIterationInvariantRate |
                                                       benchmark::Counter::kInvert);
  state.counters["sweep_share"] = benchmark::Counter(
      kSweepSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
}

// Argument: the segment class (0 constant, 1 ramp, 3 sine, 4 square).
void BM_StimulusTemplates(benchmark::State& state) {
  Setup();
  Stimulation* s = Sequence(static_cast<uint8_t>(state.range(0)));
  int32_t mainPoints = 0, leakPoints = 0;
  // The buffers are allocated (and their pages touched) by the first build.
  bool built = Stimulus_StimGen(s, 1, mainPoints, leakPoints, 0, 0, false);
  for (auto _ : state) {
    if (!built || !Stimulus_StimGen(s, 1, mainPoints, leakPoints, 0, 0, false)) {
      state.SkipWithError("the templates could not be built");
      break;
    }
    benchmark::DoNotOptimize(MainPulse_StimGen[0]);
    benchmark::ClobberMemory();
  }
  Counters(state);
  void* record = s;
  Delete_Tree(CurrTree_TreeTools.StimTree, record);
}
BENCHMARK(BM_StimulusTemplates)->Arg(0)->Arg(1)->Arg(3)->Arg(4)->Unit(benchmark::kMillisecond);

// The same bytes written by memset and copied by memcpy.
void BM_TemplatesReference(benchmark::State& state) {
  std::vector<int16_t> main(size_t(kTemplatePoints) * kOutputs), leak(main.size()), alt(main.size());
  int16_t value = 0;
  for (auto _ : state) {
    std::memset(main.data(), ++value & 0x7F, main.size() * 2);
    std::memcpy(leak.data(), main.data(), main.size() * 2);
    std::memcpy(alt.data(), main.data(), main.size() * 2);
    benchmark::DoNotOptimize(alt.data());
    benchmark::ClobberMemory();
  }
  Counters(state);
}
BENCHMARK(BM_TemplatesReference)->Unit(benchmark::kMillisecond);

}  // namespace
