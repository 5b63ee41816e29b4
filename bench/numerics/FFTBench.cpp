// The complex FFT against FFTW (estimate plan, split arrays, in place) on
// the same data. Each iteration restores the input outside the timing.
// The counter "vs_fftw" is our time divided by FFTW's.
#include <benchmark/benchmark.h>

#include <chrono>
#include <cstring>
#include <random>
#include <vector>

#include "numerics/FFTLongReal.h"
#include "numerics/FFTReal.h"

#ifdef GALVORA_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {
template <typename T>
void Fill(std::vector<T>& re, std::vector<T>& im) {
  std::mt19937 gen(1);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (auto& x : re) x = static_cast<T>(u(gen));
  for (auto& x : im) x = static_cast<T>(u(gen));
}

double Seconds(std::chrono::steady_clock::time_point a,
               std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void SetFlops(benchmark::State& state, int32_t n) {
  int levels = 0;
  while ((int32_t{1} << levels) < n) ++levels;
  // The customary 5 n log2 n floating-point operations of a complex FFT.
  state.counters["flops"] = benchmark::Counter(
      5.0 * n * levels * static_cast<double>(state.iterations()), benchmark::Counter::kIsRate);
}

void BM_FFTLongReal(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  std::vector<double> re0(n), im0(n), re(n), im(n);
  Fill(re0, im0);
#ifdef GALVORA_HAVE_FFTW
  fftw_iodim dim{n, 1, 1};
  fftw_plan plan = fftw_plan_guru_split_dft(1, &dim, 0, nullptr, re.data(), im.data(),
                                            re.data(), im.data(), FFTW_ESTIMATE);
  double ours = 0, theirs = 0;
#endif
  for (auto _ : state) {
    std::memcpy(re.data(), re0.data(), n * sizeof(double));
    std::memcpy(im.data(), im0.data(), n * sizeof(double));
    auto t0 = std::chrono::steady_clock::now();
    Forward_FFTLongReal(n, re.data(), im.data());
    auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(re.data());
    state.SetIterationTime(Seconds(t0, t1));
#ifdef GALVORA_HAVE_FFTW
    ours += Seconds(t0, t1);
    std::memcpy(re.data(), re0.data(), n * sizeof(double));
    std::memcpy(im.data(), im0.data(), n * sizeof(double));
    t0 = std::chrono::steady_clock::now();
    fftw_execute_split_dft(plan, re.data(), im.data(), re.data(), im.data());
    t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(re.data());
    theirs += Seconds(t0, t1);
#endif
  }
  SetFlops(state, n);
#ifdef GALVORA_HAVE_FFTW
  state.counters["vs_fftw"] = ours / theirs;
  fftw_destroy_plan(plan);
#endif
}
BENCHMARK(BM_FFTLongReal)->RangeMultiplier(2)->Range(1 << 10, 1 << 22)->UseManualTime()
    ->Unit(benchmark::kMicrosecond);

void BM_FFTReal(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  std::vector<float> re0(n), im0(n), re(n), im(n);
  Fill(re0, im0);
  for (auto _ : state) {
    std::memcpy(re.data(), re0.data(), n * sizeof(float));
    std::memcpy(im.data(), im0.data(), n * sizeof(float));
    const auto t0 = std::chrono::steady_clock::now();
    Forward_FFTReal(n, re.data(), im.data());
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(re.data());
    state.SetIterationTime(Seconds(t0, t1));
  }
  SetFlops(state, n);
}
BENCHMARK(BM_FFTReal)->RangeMultiplier(4)->Range(1 << 10, 1 << 22)->UseManualTime()
    ->Unit(benchmark::kMicrosecond);
}  // namespace
