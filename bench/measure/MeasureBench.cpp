// The measurement library's computing: the chirp transform of 256 points
// and 50 windowed noise spectra of 1024 samples, each against the same
// work done around an FFTW real-input plan (the reference does the same
// scaling, polar conversion and corrections, or the same mean removal,
// window and accumulation); and the gain measurement's work beyond its
// stimulate-and-sample run, against that run on the simulated Tanq-B at
// 100 us (whose samples follow a clock that the benchmark advances, so the
// run costs what the board layer and the simulation cost).
#include <benchmark/benchmark.h>

#include <chrono>
#include <cmath>
#include <random>
#include <vector>

#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "measure/ADMeasure.h"
#include "measure/ChirpReal.h"
#include "measure/SpectrumReal.h"
#include "platform/tanq/TanqSim.h"

#ifdef GALVORA_HAVE_FFTW
#include <fftw3.h>
#endif

namespace {

std::vector<float> Response(int32_t n) {
  std::mt19937 gen(3);
  std::normal_distribution<float> u(0.0f, 3000.0f);
  std::vector<float> x(static_cast<size_t>(n));
  for (float& v : x) v = u(gen);
  return x;
}

std::vector<int16_t> Noise(int32_t n) {
  std::mt19937 gen(5);
  std::normal_distribution<double> u(0.0, 300.0);
  std::vector<int16_t> x(static_cast<size_t>(n));
  for (int16_t& v : x) v = int16_t(std::lround(u(gen)) + 100);
  return x;
}

void BM_ChirpTransform(benchmark::State& state) {
  const int32_t n = 256;
  const std::vector<float> response = Response(n);
  std::vector<float> re(static_cast<size_t>(n)), im(static_cast<size_t>(n)), gain(static_cast<size_t>(n)), phase(static_cast<size_t>(n));
  // Called once before the timed loop, so its cost stays out of the measurement.
  GetCorrections_ADMeasure(1, DacToAdcDelay_ADMeasure, InputFilterTau_ADMeasure, OutputFilterTau_ADMeasure,
                           SampleCorrection_ADMeasure);
  for (auto _ : state) {
    // Refilled each pass, so each call starts from the same 256 samples whatever the transform
    // leaves in re.
    std::copy(response.begin(), response.end(), re.begin());
    TransformResponseExt_ChirpReal(n, 3200.0, -180.0, 0, 0, 1e-4, re.data(), im.data(), gain.data(), phase.data(), 2);
    benchmark::DoNotOptimize(gain.data());
  }
}
BENCHMARK(BM_ChirpTransform);

void BM_Spectra50(benchmark::State& state) {
  const int32_t n = 1024;
  const std::vector<int16_t> samples = Noise(n);
  std::vector<float> window(static_cast<size_t>(n)), re(static_cast<size_t>(n)), im(static_cast<size_t>(n)), accumulator(static_cast<size_t>(n / 2));
  double ms = 0;
  // The window and its ms value are made once, untimed; both spectrum benchmarks pass the same ms
  // to their scaling.
  MakeWindow_SpectrumReal(n, 128, window.data(), ms);
  for (auto _ : state) {
    // Zeroed each pass, so the 50 accumulations of one pass never add onto those of the pass
    // before.
    std::fill(accumulator.begin(), accumulator.end(), 0.0f);
    double meanSum = 0;
    for (int32_t q = 0; q < 50; ++q)
      AccumWithMeanAndWindow_SpectrumReal(samples.data(), re.data(), im.data(), 1.0 / 3200, 1e-4, n, window.data(), ms,
                                          meanSum, accumulator.data());
    benchmark::DoNotOptimize(accumulator.data());
  }
}
BENCHMARK(BM_Spectra50);

#ifdef GALVORA_HAVE_FFTW
void BM_ChirpTransformFFTW(benchmark::State& state) {
  const int32_t n = 256;
  const std::vector<float> response = Response(n);
  std::vector<float> re(static_cast<size_t>(n)), gain(static_cast<size_t>(n)), phase(static_cast<size_t>(n));
  fftwf_complex* out = fftwf_alloc_complex(size_t(n / 2 + 1));
  // A MEASURE plan may overwrite re while it searches; the loop writes every element of re before
  // each execute, so the planning leaves no trace in the results.
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, re.data(), out, FFTW_MEASURE);
  // step is the angular frequency of one bin: with n = 256 and interval = 1e-4 s it is 2π / 0.0256
  // s ≈ 245.4 rad/s, so bin k sits at k · step.
  const double interval = 1e-4, step = 2.0 * M_PI / (interval * n), t0 = -1.5e-6 - interval;
  for (auto _ : state) {
    // For n = 256 this is √2 / (3200 · 16) ≈ 2.76e-5.
    const float scale = float(std::sqrt(2.0) / (3200.0 * std::sqrt(double(n))));
    for (int32_t i = 0; i < n; ++i) re[size_t(i)] = response[size_t(i)] * scale;
    fftwf_execute(plan);
    // u tracks k² mod n without multiplying, since (k+1)² = k² + 2k + 1: k = 1, 2, 3 gives 1, 4,
    // 9; the modulo keeps it below n.
    int64_t u = 1;
    // Bins 0 and n / 2 are left out, so gain[0] and phase[0] are never written.
    for (int32_t k = 1; k < n / 2; ++k) {
      // p is the period of bin k in points: k = 64 of 256 gives p = 4.
      const double w = k * step, p = double(n) / k;
      double r = std::hypot(out[k][0], out[k][1]);
      // 57.29577951308233 is 180/π, turning radians into degrees.
      double phi = std::atan2(out[k][1], out[k][0]) * 57.29577951308233;
      // fi and fo are the magnitudes of first-order low-passes with time constants 1.1 us and 0.45
      // us at w; dividing by them undoes their attenuation, and the atan terms below undo their
      // phase lag.
      const double fi = 1.0 / std::sqrt(1.0 + (w * 1.1e-6) * (w * 1.1e-6));
      const double fo = 1.0 / std::sqrt(1.0 + (w * 0.45e-6) * (w * 0.45e-6));
      phi += 360.0 * double(u) / n + 180.0 / p - 57.29577951308233 * w * t0 + 57.29577951308233 * std::atan(w * 1.1e-6) +
             57.29577951308233 * std::atan(w * 0.45e-6);
      // (π/p)/sin(π/p) grows with frequency: p = 4 gives 0.785 / 0.707 ≈ 1.11.
      r = r * (M_PI / p) / std::sin(M_PI / p) / fi / fo;
      gain[size_t(k)] = float(r);
      // Wraps into [-180, 180): phi = 190 gives floor(370/360) = 1 and so -170.
      phase[size_t(k)] = float(phi - 360.0 * std::floor((phi + 180.0) / 360.0));
      u = (u + 2 * k + 1) % n;
    }
    benchmark::DoNotOptimize(gain.data());
  }
  fftwf_destroy_plan(plan);
  fftwf_free(out);
}
BENCHMARK(BM_ChirpTransformFFTW);

void BM_Spectra50FFTW(benchmark::State& state) {
  const int32_t n = 1024;
  const std::vector<int16_t> samples = Noise(n);
  std::vector<float> window(static_cast<size_t>(n)), re(static_cast<size_t>(n)), accumulator(static_cast<size_t>(n / 2));
  double ms = 0;
  MakeWindow_SpectrumReal(n, 128, window.data(), ms);
  fftwf_complex* out = fftwf_alloc_complex(size_t(n / 2 + 1));
  fftwf_plan plan = fftwf_plan_dft_r2c_1d(n, re.data(), out, FFTW_MEASURE);
  for (auto _ : state) {
    std::fill(accumulator.begin(), accumulator.end(), 0.0f);
    double meanSum = 0;
    for (int32_t q = 0; q < 50; ++q) {
      double sum = 0;
      for (int16_t s : samples) sum += s;
      const double mean = sum / n;
      // Mean removed, scaled by 1/3200 and windowed in one pass, written as float into the plan's
      // input.
      for (int32_t i = 0; i < n; ++i) re[size_t(i)] = float((samples[size_t(i)] - mean) / 3200.0 * window[size_t(i)]);
      fftwf_execute(plan);
      // With n = 1024 this is 2e-4 / 1024 ≈ 1.95e-7, divided by the window's ms.
      const double scale = 2.0 * 1e-4 / n / ms;
      // Only the first n / 2 bins are summed, matching the accumulator's size; bin n / 2 of the
      // output is left out.
      for (int32_t k = 0; k < n / 2; ++k)
        accumulator[size_t(k)] += float(scale * (double(out[k][0]) * out[k][0] + double(out[k][1]) * out[k][1]));
      meanSum += mean;
    }
    benchmark::DoNotOptimize(accumulator.data());
  }
  fftwf_destroy_plan(plan);
  fftwf_free(out);
}
BENCHMARK(BM_Spectra50FFTW);
#endif

// The stimulate-and-sample run of the gain measurement alone, and the whole
// measurement: the difference is the measurement's own computing.
struct Board {
  // Configures the simulator before the interface is initialised; ok records whether
  // InitInterface_Tanq succeeded.
  Board() {
    TanqSimConfig c;
    c.board = TanqB_TanqSim;
    c.cell.cm = 0.0;
    c.cell.rm = c.cell.rs = 1.0e6;
    c.cell.gain = 2.0e6;
    c.speed = 1000.0;
    Configure_TanqSim(c);
    InitModule_Tanq();
    ok = InitInterface_Tanq(TanqB_BoardKind);
  }
  // Shuts the interface down before resetting the simulator, the reverse of the constructor's
  // order.
  ~Board() {
    Shutdown_Tanq();
    Reset_TanqSim();
  }
  bool ok = false;
};

void BM_GainRunOnly(benchmark::State& state) {
  Board board;
  // SkipWithError before the loop makes the loop run no iterations.
  if (!board.ok) state.SkipWithError("no simulated board");
  for (auto _ : state) {
    // Declared inside the loop so each run starts from 1e-4 whatever the call does with it.
    double interval = 1e-4;
    StimAndSample_Tanq(0, 0, interval, StimArray_ADMeasure, DataArray_ADMeasure, kHigh_ADMeasure + 1, 1200);
    benchmark::DoNotOptimize(DataArray_ADMeasure);
  }
}
BENCHMARK(BM_GainRunOnly)->Unit(benchmark::kMicrosecond);

void BM_GainWhole(benchmark::State& state) {
  Board board;
  if (!board.ok) state.SkipWithError("no simulated board");
  for (auto _ : state) benchmark::DoNotOptimize(Gain_ADMeasure(0, 0, 1.0, 1e-4));
}
BENCHMARK(BM_GainWhole)->Unit(benchmark::kMicrosecond);

}  // namespace
