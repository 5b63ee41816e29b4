// One block of the potentiostat's current through the per-block
// bookkeeping (mean of the last samples, both charges, break check), in
// samples per second, next to a plain loop that forms the same trapezoid
// sums.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstdint>
#include <vector>

#include "amplifier_front/VexaNn.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

std::vector<float> Block(int64_t n) {
  std::vector<float> x(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) x[size_t(i)] = float(1e-6 * std::sin(0.01 * double(i)));
  return x;
}

void BM_ProcessData(benchmark::State& state) {
  const std::vector<float> x = Block(state.range(0));
  Settings_Setup.CurrentIn = 0;
  Settings_Setup.VoltageIn = 1;
  State_StatoTypes.CellMode = 0;
  StimChannel channel{};
  channel.AdcMode = 1;
  channel.AdcChannel = 0;
  channel.BreakMode = 3;
  channel.BreakLevel = 1.0;
  TraceRecord trace{};
  trace.XInterval = 1e-4;
  for (auto _ : state) {
    bool checkTime = false, update = false;
    const bool go = ProcessData_VexaNn(&channel, &trace, x.data(), int32_t(x.size()), 0.0, false, false, checkTime,
                                       update);
    benchmark::DoNotOptimize(go);
  }
  benchmark::DoNotOptimize(State_StatoTypes.AnodicCharge);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

// The reference: the same trapezoids and the same break test in one loop.
void BM_PlainTrapezoids(benchmark::State& state) {
  const std::vector<float> x = Block(state.range(0));
  double anodic = 0.0, cathodic = 0.0;
  const double half = 0.5e-4;
  for (auto _ : state) {
    double a = 0.0;
    bool broken = false;
    for (float v : x) {
      const double q = half * (a + v);
      if (q >= 0) anodic += q;
      else cathodic -= q;
      broken |= std::fabs(double(v)) > 1.0;
      a = v;
    }
    benchmark::DoNotOptimize(broken);
  }
  benchmark::DoNotOptimize(anodic);
  benchmark::DoNotOptimize(cathodic);
  state.SetItemsProcessed(state.iterations() * state.range(0));
}

BENCHMARK(BM_ProcessData)->Arg(1000)->Arg(10000)->Arg(100000);
BENCHMARK(BM_PlainTrapezoids)->Arg(1000)->Arg(10000)->Arg(100000);

}  // namespace
