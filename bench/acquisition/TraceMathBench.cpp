// Computed traces over 10^6 points: T1*T2+T3*T4 and the running integral
// I2, each next to a plain loop doing the same arithmetic in one pass.
#include <benchmark/benchmark.h>

#include <vector>

#include "acquisition/TraceMath.h"
#include "datafile/DisplayHooks.h"
#include "state/StimBase.h"

namespace {

constexpr int32_t kPoints = 1000000;
constexpr double kDx = 1e-5;

// Slots 1..5 are used and slot 0 stays empty. Trace n holds ((i*n) % 1000) × 0.01, values from 0
// to 9.99; for example, n = 3 and i = 250 give 7.5. Trace 5 is also where the results are written.
struct Traces {
  TraceRecord records[6]{};
  std::vector<float> data[6];
  SweepRecord sweep{};
  Traces() {
    for (int32_t n = 1; n <= 5; ++n) {
      data[n].resize(kPoints);
      for (int32_t i = 0; i < kPoints; ++i) data[n][i] = static_cast<float>((i * n) % 1000) * 0.01f;
      records[n].XInterval = kDx;
      records[n].DataPoints = kPoints;
    }
  }
};

Traces& T() {
  static Traces t;
  return t;
}

// This is the lookup Compute_TraceMath calls. Counts outside 1..5 fail, and an n of 0 or above
// kPoints becomes kPoints.
bool Adr(int32_t count, SweepRecord*, TraceRecord*& trace, float*& data, int32_t& n, StrOut) {
  if (count < 1 || count > 5) return false;
  trace = &T().records[count];
  data = T().data[count].data();
  if (n == 0 || n > kPoints) n = kPoints;
  return true;
}

// Installed by Prepare as TraceCountToTrace_DisplayHooks, this resolves the same counts as Adr.
bool Find(SweepRecord*, int32_t count, TraceRecord*& trace) {
  if (count < 1 || count > 5) return false;
  trace = &T().records[count];
  return true;
}

void Prepare() {
  State_StimBase.MaxSamplePoints = kPoints;
  TraceCountToTrace_DisplayHooks = Find;
}

void Evaluate(benchmark::State& state, const char* text) {
  Prepare();
  char error[256];
  for (auto _ : state) {
    // On failure, the error text the call fills in becomes the skip message.
    if (!Compute_TraceMath(StrIn::C(text), Adr, 5, &T().sweep, true, error)) {
      state.SkipWithError(error);
      break;
    }
    benchmark::DoNotOptimize(T().data[5].data());
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}

void BM_TraceMath_ProductsSum(benchmark::State& state) { Evaluate(state, "T1*T2+T3*T4"); }
BENCHMARK(BM_TraceMath_ProductsSum)->Unit(benchmark::kMillisecond);

void BM_PlainLoop_ProductsSum(benchmark::State& state) {
  Traces& t = T();
  for (auto _ : state) {
    const float *a = t.data[1].data(), *b = t.data[2].data(), *c = t.data[3].data(),
                *d = t.data[4].data();
    float* y = t.data[5].data();
    // Trace 5 gets the product sum in one pass, the same result slot the expression benchmark
    // writes.
    for (int32_t i = 0; i < kPoints; ++i) y[i] = a[i] * b[i] + c[i] * d[i];
    benchmark::DoNotOptimize(y);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_PlainLoop_ProductsSum)->Unit(benchmark::kMillisecond);

void BM_TraceMath_Integral(benchmark::State& state) { Evaluate(state, "I2"); }
BENCHMARK(BM_TraceMath_Integral)->Unit(benchmark::kMillisecond);

void BM_PlainLoop_Integral(benchmark::State& state) {
  Traces& t = T();
  for (auto _ : state) {
    const float* s = t.data[2].data();
    float* y = t.data[5].data();
    double acc = 0.0;
    y[0] = 0.0f;
    // Trapezoids are accumulated in double. With s[0] = 0 and s[1] = 0.02, y[1] = 0.02 × 5e-6 =
    // 1e-7.
    for (int32_t k = 1; k < kPoints; ++k) {
      acc += (static_cast<double>(s[k - 1]) + s[k]) * (kDx / 2);
      y[k] = static_cast<float>(acc);
    }
    benchmark::DoNotOptimize(y);
  }
  state.SetItemsProcessed(state.iterations() * kPoints);
}
BENCHMARK(BM_PlainLoop_Integral)->Unit(benchmark::kMillisecond);

}  // namespace
