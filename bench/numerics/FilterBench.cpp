// The Gaussian filter over a trace of one million samples, in samples per
// second, for a narrow, a medium and the widest filter; next to a plain
// direct-form convolution loop of the same width as the reference.
#include <benchmark/benchmark.h>

#include <random>
#include <vector>

#include "numerics/Filter.h"

namespace {
constexpr int32_t kSamples = 1 << 20;

std::vector<float> Trace() {
  std::mt19937 gen(3);
  std::normal_distribution<float> g;
  std::vector<float> x(kSamples);
  for (auto& v : x) v = g(gen);
  return x;
}

// fc in units of 1e-4 of the sampling rate; filter is the form timed.
template <typename Filter>
void RunGauss(benchmark::State& state, Filter filter) {
  GaussFilterRecord r{};
  double fc = static_cast<double>(state.range(0)) * 1e-4;
  const int32_t h = SetGaussFilterParam_Filter(r, fc, 0.0, false);
  const std::vector<float> x = Trace();
  std::vector<float> y(kSamples);
  for (auto _ : state) {
    filter(r, x.data(), y.data(), kSamples);
    benchmark::DoNotOptimize(y.data());
  }
  state.counters["half_width"] = h;
  state.SetItemsProcessed(state.iterations() * kSamples);
}

void BM_GaussFilter(benchmark::State& state) { RunGauss(state, RealParam_Filter); }
BENCHMARK(BM_GaussFilter)->Arg(2000)->Arg(100)->Arg(20)->Unit(benchmark::kMillisecond);

// The same outputs with the middle through the FFT.
void BM_GaussFilterFFT(benchmark::State& state) { RunGauss(state, RealFFTParam_Filter); }
BENCHMARK(BM_GaussFilterFFT)->Arg(2000)->Arg(100)->Arg(20)->Unit(benchmark::kMillisecond);

// Reference: the textbook loop, one output at a time, 64-bit sums.
void BM_PlainConvolution(benchmark::State& state) {
  GaussFilterRecord r{};
  double fc = static_cast<double>(state.range(0)) * 1e-4;
  const int32_t h = SetGaussFilterParam_Filter(r, fc, 0.0, false);
  const std::vector<float> x = Trace();
  std::vector<float> y(kSamples);
  const double* w = r.Coefficients;
  for (auto _ : state) {
    for (int32_t i = h; i < kSamples - h; ++i) {
      double acc = 0.0;
      for (int32_t j = -h; j <= h; ++j) acc += w[h + j] * x[i - j];
      y[i] = static_cast<float>(acc);
    }
    benchmark::DoNotOptimize(y.data());
  }
  state.counters["half_width"] = h;
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_PlainConvolution)->Arg(2000)->Arg(100)->Arg(20)->Unit(benchmark::kMillisecond);
}  // namespace
