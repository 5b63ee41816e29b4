// Writing one segment of 10^6 points into a channel template (the per-point
// time is the time / items processed), per segment class, next to a plain
// loop that fills the same values: std::fill for a level, a running sum
// for a ramp, one computed cycle copied over the rest for sine and square.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "acquisition/StimGen.h"
#include "bench/Records.h"
#include "core/Buffer.h"
#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "datafile/TreeTools.h"
#include "state/SetupProcs.h"

namespace {

constexpr int32_t kPoints = 1000000;
constexpr double kInterval = 1e-5;
constexpr int32_t kCycle = 100;

struct Sequence {
  Stimulation* seq = nullptr;
  StimChannel* chan = nullptr;
  StimSegment* seg = nullptr;
};

// A sequence of one segment class in the current stimulus tree, which the
// benchmark deletes again: its rows run again and again (repetitions,
// interleaved with the binary's other benchmarks, which share the tree),
// and sequences left behind filled it.
Sequence Make(uint8_t segmentClass) {
  static bool ready = false;
  if (!ready) {
    InitModule_Buffer();
    InitModule_TreeFiles();
    InitModule_SetupProcs();
    InitModule_TreeTools();
    InitModule_StimGen();
    ready = true;
  }
  // Trees of its own, made again once another benchmark has made, opened or
  // deleted trees (bench/Records.h).
  static int32_t made = -1;
  static TreeHandle pulsed = nullptr;
  OwnTrees_Bench(made, pulsed);
  FileTrees& t = CurrTree_TreeTools;
  Sequence s;
  s.seq = Cleared<Stimulation>(t.StimTree, t.StimRoot);
  s.seq->NumberSweeps = 1;
  s.seq->SampleInterval = kInterval;
  s.chan = Cleared<StimChannel>(t.StimTree, s.seq);
  s.chan->DacMode = 1;
  s.chan->LinkChannel = 1;
  s.chan->CompFactor = 1;
  s.chan->SineCycle = kCycle * kInterval;
  s.chan->SineAmplitude = 0.01;
  s.chan->SquareCycle = kCycle * kInterval;
  s.chan->SquarePosAmplitude = 0.01;
  s.chan->SquareNegAmplitude = -0.01;
  s.chan->SquareDurFactor = 0.5;
  s.seg = Cleared<StimSegment>(t.StimTree, s.chan);
  s.seg->SegmentClass = segmentClass;
  s.seg->StoreKind = 1;
  s.seg->Voltage = 0.1;
  s.seg->Duration = kPoints * kInterval;
  s.seg->DeltaVFactor = 1.0;
  s.seg->DeltaTFactor = 1.0;
  return s;
}

void BM_Segment(benchmark::State& state) {
  const Sequence s = Make(static_cast<uint8_t>(state.range(0)));
  std::vector<float> t(kPoints);
  for (auto _ : state) {
    int32_t position = 0;
    double running = 0.0;
    bool continuous = false;
    Segment_StimGen(s.seq, s.chan, s.seg, 1, 4, t.data(), kPoints, 0.0, running, position,
                    continuous, false);
    benchmark::DoNotOptimize(t.data());
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
  void* record = s.seq;
  Delete_Tree(CurrTree_TreeTools.StimTree, record);
}

void BM_PlainLoop(benchmark::State& state) {
  std::vector<float> t(kPoints);
  const int32_t kind = static_cast<int32_t>(state.range(0));
  // The count known only at run time, as the segment's is.
  const int32_t points = static_cast<int32_t>(t.size());
  const int32_t cycle = kCycle + static_cast<int32_t>(state.range(1));
  for (auto _ : state) {
    float* out = t.data();
    switch (kind) {
      case 0:
        std::fill(out, out + points, 0.1f);
        break;
      case 1: {
        const double step = 0.1 / points;
        double running = 0.0;
        for (int32_t i = 0; i < points; ++i) out[i] = static_cast<float>(running += step);
        break;
      }
      default: {
        for (int32_t i = 0; i < cycle; ++i)
          out[i] = static_cast<float>(kind == 3 ? 0.1 + 0.01 * std::sin(i * 6.283185307179585 / cycle)
                                                : (i < cycle / 2 ? 0.11 : 0.09));
        for (int32_t i = cycle; i < points; ++i) out[i] = out[i - cycle];
        break;
      }
    }
    benchmark::DoNotOptimize(out);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

// 0 constant, 1 ramp, 3 sine, 4 square.
BENCHMARK(BM_Segment)->Arg(0)->Arg(1)->Arg(3)->Arg(4)->Unit(benchmark::kMicrosecond);
// The second argument is 0; it keeps the cycle length unknown to the compiler.
BENCHMARK(BM_PlainLoop)->Args({0, 0})->Args({1, 0})->Args({3, 0})->Args({4, 0})->Unit(benchmark::kMicrosecond);

}  // namespace
