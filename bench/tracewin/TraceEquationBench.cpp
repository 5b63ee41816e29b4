// A trace equation over 10^6 points (the per-point time is the time / items
// processed) against muparser evaluating the same formula with the same
// x and y per point, when muparser is available.
#include <benchmark/benchmark.h>

#include <cmath>
#include <vector>

#include "numerics/Parser.h"
#include "tracewin/TraceEquation.h"

#ifdef GALVORA_HAVE_MUPARSER
#include <muParser.h>
#endif

namespace {

constexpr int32_t kPoints = 1000000;
// Spacing of x between points: point i sits at x = i * 1e-5, so point 1000 is at 0.01, where
// sin(x*100) is sin(1).
constexpr double kDx = 1e-5;

// The y values: one sine period every 2*pi/0.001, about 6283 points, built anew for each
// benchmark.
std::vector<float> Samples() {
  std::vector<float> v(kPoints);
  for (int32_t i = 0; i < kPoints; ++i) v[i] = static_cast<float>(std::sin(i * 0.001));
  return v;
}

void BM_TraceEquation(benchmark::State& state) {
  InitModule_Parser();
  const std::vector<float> source = Samples();
  std::vector<float> data;
  char error[256];
  for (auto _ : state) {
    // Each pass starts again from the untouched samples, and the copy is kept out of the timed
    // part.
    state.PauseTiming();
    data = source;
    state.ResumeTiming();
    ComputeTraceEquation_OnlineFit("y*2.5 + sin(x*100) - 0.1", nullptr, data.data(), kPoints, 0, 0.0,
                                   kDx, nullptr, error);
    benchmark::DoNotOptimize(data.data());
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_TraceEquation)->Unit(benchmark::kMillisecond);

#ifdef GALVORA_HAVE_MUPARSER
void BM_MuParserReference(benchmark::State& state) {
  const std::vector<float> source = Samples();
  std::vector<float> data;
  double x = 0.0, y = 0.0;
  // DefineVar binds x and y by address, so the loop only assigns them before each Eval; the
  // expression is set once, outside the timed loop.
  mu::Parser parser;
  parser.DefineVar("x", &x);
  parser.DefineVar("y", &y);
  parser.SetExpr("y*2.5 + sin(x*100) - 0.1");
  for (auto _ : state) {
    state.PauseTiming();
    data = source;
    state.ResumeTiming();
    for (int32_t i = 0; i < kPoints; ++i) {
      x = i * kDx;
      y = data[i];
      data[i] = static_cast<float>(parser.Eval());
    }
    benchmark::DoNotOptimize(data.data());
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_MuParserReference)->Unit(benchmark::kMillisecond);
#endif

}  // namespace
