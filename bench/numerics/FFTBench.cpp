// The FFT against FFTW on the same data: the complex transform against an
// FFTW plan on split arrays in place, the transform of real samples
// against FFTW's real-input (r2c) plan. Our real-input transform hands its
// callers the whole spectrum of n values on split arrays, while r2c stops
// at n / 2 + 1 interleaved values, so the reference's timing includes
// writing that half to split arrays and mirroring it (X[n-k] = conj X[k]):
// both sides then deliver the same n values. FFTW's plans are MEASURE plans,
// made once per size before any timing (FFTW tries its algorithms then
// and keeps the fastest); set GALVORA_FFTW_WISDOM to a file to keep what
// it learnt between runs (FILE and FILE.f). Each iteration restores the input outside the
// timing.
#include <benchmark/benchmark.h>

#include "bench/Check.h"

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "numerics/FFTLongReal.h"
#include "numerics/FFTReal.h"

#ifdef GALVORA_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {
template <typename T>
void Fill(std::vector<T>& x) {
  std::mt19937 gen(1);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (auto& v : x) v = static_cast<T>(u(gen));
}

double Seconds(std::chrono::steady_clock::time_point a,
               std::chrono::steady_clock::time_point b) {
  return std::chrono::duration<double>(b - a).count();
}

void SetFlops(benchmark::State& state, int32_t n, double perPoint) {
  int levels = 0;
  while ((int32_t{1} << levels) < n) ++levels;
  // The customary 5 n log2 n floating-point operations of a complex FFT
  // (half of it for real input).
  state.counters["flops"] = benchmark::Counter(
      perPoint * n * levels * static_cast<double>(state.iterations()),
      benchmark::Counter::kIsRate);
}

// Times f on fresh copies of the inputs; only f is timed. One untimed
// run first makes the twiddle tables (as FFTW's plans are made untimed).
template <typename T, typename F>
void Run(benchmark::State& state, const std::vector<const std::vector<T>*>& inputs,
         const std::vector<T*>& work, F f) {
  for (size_t k = 0; k < inputs.size(); ++k)
    std::memcpy(work[k], inputs[k]->data(), inputs[k]->size() * sizeof(T));
  f();
  for (auto _ : state) {
    for (size_t k = 0; k < inputs.size(); ++k)
      std::memcpy(work[k], inputs[k]->data(), inputs[k]->size() * sizeof(T));
    const auto t0 = std::chrono::steady_clock::now();
    f();
    const auto t1 = std::chrono::steady_clock::now();
    benchmark::DoNotOptimize(work[0]);
    benchmark::ClobberMemory();
    state.SetIterationTime(Seconds(t0, t1));
  }
}

template <typename T>
void BM_Complex(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  std::vector<T> re0(n), im0(n), re(n), im(n);
  Fill(re0);
  Fill(im0);
  Run<T>(state, {&re0, &im0}, {re.data(), im.data()}, [&] {
    if constexpr (std::is_same_v<T, double>) Forward_FFTLongReal(n, re.data(), im.data());
    else Forward_FFTReal(n, re.data(), im.data());
  });
  SetFlops(state, n, 5.0);
}

template <typename T>
void BM_OfReal(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  std::vector<T> x0(n), re(n), im(n);
  Fill(x0);
  Run<T>(state, {&x0}, {re.data()}, [&] {
    if constexpr (std::is_same_v<T, double>) ForwardOfReal_FFTLongReal(n, re.data(), im.data());
    else ForwardOfReal_FFTReal(n, re.data(), im.data());
  });
  SetFlops(state, n, 2.5);
}

void BM_FFTLongReal(benchmark::State& state) { BM_Complex<double>(state); }
void BM_FFTReal(benchmark::State& state) { BM_Complex<float>(state); }
void BM_FFTLongRealOfReal(benchmark::State& state) { BM_OfReal<double>(state); }
void BM_FFTRealOfReal(benchmark::State& state) { BM_OfReal<float>(state); }

// Up to 2^22 points; up to 2^16 in the check of every benchmark (bench/Check.h).
#define FFT_SIZES                                                                            \
  ->RangeMultiplier(4)->Range(1 << 10, Full_Bench(1 << 22, 1 << 16))->UseManualTime()->Unit( \
      benchmark::kMicrosecond)
BENCHMARK(BM_FFTLongReal) FFT_SIZES;
BENCHMARK(BM_FFTReal) FFT_SIZES;
BENCHMARK(BM_FFTLongRealOfReal) FFT_SIZES;
BENCHMARK(BM_FFTRealOfReal) FFT_SIZES;

#ifdef GALVORA_HAVE_FFTW
// Loads and saves FFTW's wisdom when GALVORA_FFTW_WISDOM names a file.
struct Wisdom {
  Wisdom() {
    if (const char* f = std::getenv("GALVORA_FFTW_WISDOM")) {
      fftw_import_wisdom_from_filename(f);
      fftwf_import_wisdom_from_filename((std::string(f) + ".f").c_str());
    }
  }
  static void Save() {
    if (const char* f = std::getenv("GALVORA_FFTW_WISDOM")) {
      fftw_export_wisdom_to_filename(f);
      fftwf_export_wisdom_to_filename((std::string(f) + ".f").c_str());
    }
  }
};

// The planner's effort: MEASURE, or ESTIMATE in the check of every
// benchmark (bench/Check.h), which runs the same execute calls without the
// minutes of measuring.
unsigned Planner() { return Full_Bench(unsigned(FFTW_MEASURE), unsigned(FFTW_ESTIMATE)); }

// A MEASURE plan overwrites its arrays while it searches, so it is made
// on scratch arrays and run with the new-array execute calls.
void BM_FFTW_SplitComplex(benchmark::State& state) {
  static Wisdom wisdom;
  const int32_t n = static_cast<int32_t>(state.range(0));
  std::vector<double> re0(n), im0(n), re(n), im(n);
  Fill(re0);
  Fill(im0);
  fftw_iodim dim{n, 1, 1};
  fftw_plan plan = fftw_plan_guru_split_dft(1, &dim, 0, nullptr, re.data(), im.data(), re.data(),
                                            im.data(), Planner());
  Wisdom::Save();
  Run<double>(state, {&re0, &im0}, {re.data(), im.data()}, [&] {
    fftw_execute_split_dft(plan, re.data(), im.data(), re.data(), im.data());
  });
  fftw_destroy_plan(plan);
  SetFlops(state, n, 5.0);
}

void BM_FFTWf_SplitComplex(benchmark::State& state) {
  static Wisdom wisdom;
  const int32_t n = static_cast<int32_t>(state.range(0));
  std::vector<float> re0(n), im0(n), re(n), im(n);
  Fill(re0);
  Fill(im0);
  fftwf_iodim dim{n, 1, 1};
  fftwf_plan plan = fftwf_plan_guru_split_dft(1, &dim, 0, nullptr, re.data(), im.data(),
                                              re.data(), im.data(), Planner());
  Wisdom::Save();
  Run<float>(state, {&re0, &im0}, {re.data(), im.data()}, [&] {
    fftwf_execute_split_dft(plan, re.data(), im.data(), re.data(), im.data());
  });
  fftwf_destroy_plan(plan);
  SetFlops(state, n, 5.0);
}

// The n / 2 + 1 values of an r2c output written out as the whole
// spectrum on split arrays, as our real-input transform returns it.
template <typename T>
void Unpack(const T (*out)[2], T* __restrict re, T* __restrict im, int32_t n) {
  const int32_t h = n / 2;
  for (int32_t k = 0; k <= h; ++k) {
    re[k] = out[k][0];
    im[k] = out[k][1];
  }
  for (int32_t k = 1; k < h; ++k) {
    re[n - k] = out[k][0];
    im[n - k] = -out[k][1];
  }
}

// Real input to n / 2 + 1 complex values, out of place (FFTW's r2c
// plans for one dimension are at their fastest out of place), then
// unpacked to the whole spectrum.
void BM_FFTW_RealToComplex(benchmark::State& state) {
  static Wisdom wisdom;
  const int32_t n = static_cast<int32_t>(state.range(0));
  std::vector<double> x0(n), x(n), re(n), im(n);
  Fill(x0);
  fftw_complex* out = fftw_alloc_complex(n / 2 + 1);
  fftw_plan plan = fftw_plan_dft_r2c_1d(n, x.data(), out, Planner());
  Wisdom::Save();
  Run<double>(state, {&x0}, {x.data()}, [&] {
    fftw_execute_dft_r2c(plan, x.data(), out);
    Unpack<double>(out, re.data(), im.data(), n);
    benchmark::DoNotOptimize(re.data());
    benchmark::DoNotOptimize(im.data());
  });
  fftw_destroy_plan(plan);
  fftw_free(out);
  SetFlops(state, n, 2.5);
}

void BM_FFTWf_RealToComplex(benchmark::State& state) {
  static Wisdom wisdom;
  const int32_t n = static_cast<int32_t>(state.range(0));
  std::vector<float> x0(n), x(n), re(n), im(n);
  Fill(x0);
  fftwf_complex* out = fftwf_alloc_complex(n / 2 + 1);
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, x.data(), out, Planner());
  Wisdom::Save();
  Run<float>(state, {&x0}, {x.data()}, [&] {
    fftwf_execute_dft_r2c(plan, x.data(), out);
    Unpack<float>(out, re.data(), im.data(), n);
    benchmark::DoNotOptimize(re.data());
    benchmark::DoNotOptimize(im.data());
  });
  fftwf_destroy_plan(plan);
  fftwf_free(out);
  SetFlops(state, n, 2.5);
}

BENCHMARK(BM_FFTW_SplitComplex) FFT_SIZES;
BENCHMARK(BM_FFTWf_SplitComplex) FFT_SIZES;
BENCHMARK(BM_FFTW_RealToComplex) FFT_SIZES;
BENCHMARK(BM_FFTWf_RealToComplex) FFT_SIZES;
#endif
}  // namespace
