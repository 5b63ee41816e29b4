// The vector kernels in bytes per second (bytes read plus written) next
// to the plain loop or block move that does the same work.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "bench/Check.h"
#include "bench/StreamingRead.h"
#include "numerics/VectorInt.h"
#include "numerics/VectorLongReal.h"
#include "numerics/VectorReal.h"

namespace {
// 2^20 = 1048576 elements per vector, 4 MiB of float.
constexpr int32_t kN = 1 << 20;

// Bytes read plus written per iteration times the iterations, so Google Benchmark reports bytes
// per second.
void Bytes(benchmark::State& state, int64_t perIteration) {
  state.SetBytesProcessed(state.iterations() * perIteration);
}

void BM_Scale_VectorReal(benchmark::State& state) {
  std::vector<float> x(kN, 1.5f), y(kN);
  for (auto _ : state) {
    Scale_VectorReal(x.data(), y.data(), kN, 0.25, 3.0);
    benchmark::DoNotOptimize(y.data());
  }
  // 4 bytes read and 4 written per element.
  Bytes(state, 8LL * kN);
}
BENCHMARK(BM_Scale_VectorReal);

void BM_Scale_PlainLoop(benchmark::State& state) {
  std::vector<float> x(kN, 1.5f), y(kN);
  const double a = 0.25, b = 3.0;  // the same 64-bit arithmetic
  for (auto _ : state) {
    // a · x + b is computed in double before narrowing to float, as the library call is given
    // double factors.
    for (int32_t k = 0; k < kN; ++k) y[k] = static_cast<float>(a * x[k] + b);
    benchmark::DoNotOptimize(y.data());
  }
  Bytes(state, 8LL * kN);
}
BENCHMARK(BM_Scale_PlainLoop);

void BM_Sum_VectorReal(benchmark::State& state) {
  std::vector<float> x(kN, 1.5f);
  for (auto _ : state) benchmark::DoNotOptimize(Sum_VectorReal(x.data(), kN, false));
  // Only reads: 4 bytes per element.
  Bytes(state, 4LL * kN);
}
BENCHMARK(BM_Sum_VectorReal);

void BM_Sum_PlainLoop(benchmark::State& state) {
  std::vector<float> x(kN, 1.5f);
  for (auto _ : state) {
    double s = 0.0;
    for (int32_t k = 0; k < kN; ++k) s += x[k];
    benchmark::DoNotOptimize(s);
  }
  Bytes(state, 4LL * kN);
}
BENCHMARK(BM_Sum_PlainLoop);

void BM_Variance_VectorReal(benchmark::State& state) {
  std::vector<float> x(kN);
  // A large offset of 1e4 with values 0 to 6 repeating; their variance is 4, small beside the
  // squares near 1e8 that a one-pass formula sums.
  for (int32_t k = 0; k < kN; ++k) x[k] = 1e4f + static_cast<float>(k % 7);
  double mean;
  for (auto _ : state) benchmark::DoNotOptimize(Variance_VectorReal(x.data(), kN, mean));
  Bytes(state, 4LL * kN);
}
BENCHMARK(BM_Variance_VectorReal);

// The one-pass sum-of-squares formula (fast, but imprecise on offsets).
void BM_Variance_OnePassLoop(benchmark::State& state) {
  std::vector<float> x(kN);
  for (int32_t k = 0; k < kN; ++k) x[k] = 1e4f + static_cast<float>(k % 7);
  for (auto _ : state) {
    double s = 0.0, q = 0.0;
    for (int32_t k = 0; k < kN; ++k) {
      s += x[k];
      q += static_cast<double>(x[k]) * x[k];
    }
    // With kN = 2^20, q and s²/kN are each about 1.05e14 while their difference is only about
    // 4.2e6, so the result rests on a cancellation.
    benchmark::DoNotOptimize((q - s * s / kN) / (kN - 1));
  }
  Bytes(state, 4LL * kN);
}
BENCHMARK(BM_Variance_OnePassLoop);

void BM_Copy_VectorInt(benchmark::State& state) {
  std::vector<int16_t> x(kN, 7), y(kN);
  for (auto _ : state) {
    Copy_VectorInt(x.data(), y.data(), kN);
    benchmark::DoNotOptimize(y.data());
  }
  // 2 bytes read and 2 written per int16.
  Bytes(state, 4LL * kN);
}
BENCHMARK(BM_Copy_VectorInt);

void BM_Copy_Memcpy(benchmark::State& state) {
  std::vector<int16_t> x(kN, 7), y(kN);
  for (auto _ : state) {
    // 2 bytes per element, the length of the int16 vector in bytes.
    std::memcpy(y.data(), x.data(), 2LL * kN);
    benchmark::DoNotOptimize(y.data());
  }
  Bytes(state, 4LL * kN);
}
BENCHMARK(BM_Copy_Memcpy);

void BM_Float_VectorInt(benchmark::State& state) {
  std::vector<int16_t> x(kN, 7);
  std::vector<float> y(kN);
  for (auto _ : state) {
    Float_VectorInt(x.data(), y.data(), kN);
    benchmark::DoNotOptimize(y.data());
  }
  // 2 bytes of int16 read and 4 of float written per element.
  Bytes(state, 6LL * kN);
}
BENCHMARK(BM_Float_VectorInt);

void BM_Float_PlainLoop(benchmark::State& state) {
  std::vector<int16_t> x(kN, 7);
  std::vector<float> y(kN);
  for (auto _ : state) {
    for (int32_t k = 0; k < kN; ++k) y[k] = x[k];
    benchmark::DoNotOptimize(y.data());
  }
  Bytes(state, 6LL * kN);
}
BENCHMARK(BM_Float_PlainLoop);

void BM_Round_VectorInt(benchmark::State& state) {
  std::vector<float> x(kN);
  // Values from -185 to about 184.6 in steps of 0.37, all within int16.
  for (int32_t k = 0; k < kN; ++k) x[k] = 0.37f * static_cast<float>(k % 1000 - 500);
  std::vector<int16_t> y(kN);
  for (auto _ : state) {
    Round_VectorInt(x.data(), y.data(), kN);
    benchmark::DoNotOptimize(y.data());
  }
  Bytes(state, 6LL * kN);
}
BENCHMARK(BM_Round_VectorInt);

void BM_Round_PlainLoop(benchmark::State& state) {
  std::vector<float> x(kN);
  for (int32_t k = 0; k < kN; ++k) x[k] = 0.37f * static_cast<float>(k % 1000 - 500);
  std::vector<int16_t> y(kN);
  for (auto _ : state) {
    for (int32_t k = 0; k < kN; ++k) y[k] = static_cast<int16_t>(std::lround(x[k]));
    benchmark::DoNotOptimize(y.data());
  }
  Bytes(state, 6LL * kN);
}
BENCHMARK(BM_Round_PlainLoop);

void BM_ScaleAndRound_VectorInt_Clip(benchmark::State& state) {
  std::vector<float> x(kN);
  for (int32_t k = 0; k < kN; ++k) x[k] = 0.37f * static_cast<float>(k % 1000 - 500);
  std::vector<int16_t> y(kN);
  for (auto _ : state) {
    ScaleAndRound_VectorInt(x.data(), y.data(), kN, 100.0, 1.0, true);
    benchmark::DoNotOptimize(y.data());
  }
  Bytes(state, 6LL * kN);
}
BENCHMARK(BM_ScaleAndRound_VectorInt_Clip);

void BM_AccumArray32_VectorInt(benchmark::State& state) {
  std::vector<int16_t> p(kN, 3);
  std::vector<int32_t> q(kN, 1), r(kN);
  for (auto _ : state) {
    AccumArray32_VectorInt(p.data(), q.data(), r.data(), kN);
    benchmark::DoNotOptimize(r.data());
  }
  // 2 bytes of p and 4 of q read, 4 of r written: 10 per element.
  Bytes(state, 10LL * kN);
}
BENCHMARK(BM_AccumArray32_VectorInt);

void BM_AccumArray32_PlainLoop(benchmark::State& state) {
  std::vector<int16_t> p(kN, 3);
  std::vector<int32_t> q(kN, 1), r(kN);
  for (auto _ : state) {
    for (int32_t k = 0; k < kN; ++k) r[k] = q[k] + p[k];
    benchmark::DoNotOptimize(r.data());
  }
  Bytes(state, 10LL * kN);
}
BENCHMARK(BM_AccumArray32_PlainLoop);

void BM_Checksum32_VectorInt(benchmark::State& state) {
  // 4 · kN bytes, the same 4 MiB that the plain loop reads as kN 32-bit words.
  std::vector<uint8_t> b(4 * kN, 0x5A);
  for (auto _ : state) benchmark::DoNotOptimize(Checksum32_VectorInt(b.data(), 4 * kN));
  Bytes(state, 4LL * kN);
}
BENCHMARK(BM_Checksum32_VectorInt);

void BM_Checksum32_PlainLoop(benchmark::State& state) {
  std::vector<uint32_t> w(kN, 0x5A5A5A5A);
  for (auto _ : state) {
    uint32_t s = 0;
    // uint32_t sums wrap modulo 2^32, so 2^20 additions of 0x5A5A5A5A have a defined result.
    for (int32_t k = 0; k < kN; ++k) s += w[k];
    benchmark::DoNotOptimize(s);
  }
  Bytes(state, 4LL * kN);
}
BENCHMARK(BM_Checksum32_PlainLoop);
}  // namespace

// 10^7 doubles (80 MB, far beyond the caches) against the memory: the
// variance (two passes) next to two streaming reads, the sum that skips
// invalid values (one in 1000 here is NaN) next to one streaming read.
namespace {
// 10^5 in the check of every benchmark (bench/Check.h).
const int32_t kLong = Full_Bench(10000000, 100000);

// Built once on first use and shared: 1e4 + k % 7 with a NaN at index 500 and every 1000 after, so
// 10^7 elements hold 10^4 NaNs.
const std::vector<double>& LongSamples() {
  static std::vector<double> x = [] {
    std::vector<double> v(kLong);
    for (int32_t k = 0; k < kLong; ++k) v[k] = 1e4 + static_cast<double>(k % 7);
    for (int32_t k = 500; k < kLong; k += 1000) v[k] = std::nan("");
    return v;
  }();
  return x;
}

// A read of every element at the memory's pace: four vector sums that do
// not wait on each other, kept in registers (bench/StreamingRead.h), built
// for AVX2 where the processor has it, as the sums and variances it is the
// floor of.
double StreamingRead(const double* x, int32_t n) { return SumStreaming(x, size_t(n)); }

void BM_Variance_VectorLongReal(benchmark::State& state) {
  // A copy made outside the timing, each NaN replaced by 1e4 so the variance sees only valid
  // values.
  std::vector<double> x = LongSamples();
  for (double& v : x) v = std::isnan(v) ? 1e4 : v;
  double mean;
  for (auto _ : state) benchmark::DoNotOptimize(Variance_VectorLongReal(x.data(), kLong, mean));
  // 8 bytes per element are counted once; BM_TwoStreamingReads counts the same, so the two rates
  // compare directly.
  Bytes(state, 8LL * kLong);
}
BENCHMARK(BM_Variance_VectorLongReal)->Unit(benchmark::kMillisecond);

void BM_TwoStreamingReads(benchmark::State& state) {
  const std::vector<double>& x = LongSamples();
  for (auto _ : state) {
    // Two full reads per iteration, each result kept so neither read is dropped.
    benchmark::DoNotOptimize(StreamingRead(x.data(), kLong));
    benchmark::DoNotOptimize(StreamingRead(x.data(), kLong));
  }
  Bytes(state, 8LL * kLong);
}
BENCHMARK(BM_TwoStreamingReads)->Unit(benchmark::kMillisecond);

void BM_SumSkipInvalid_VectorLongReal(benchmark::State& state) {
  const std::vector<double>& x = LongSamples();
  // true asks the sum to skip invalid values, here the NaNs of LongSamples.
  for (auto _ : state) benchmark::DoNotOptimize(Sum_VectorLongReal(x.data(), kLong, true));
  Bytes(state, 8LL * kLong);
}
BENCHMARK(BM_SumSkipInvalid_VectorLongReal)->Unit(benchmark::kMillisecond);

void BM_OneStreamingRead(benchmark::State& state) {
  const std::vector<double>& x = LongSamples();
  for (auto _ : state) benchmark::DoNotOptimize(StreamingRead(x.data(), kLong));
  Bytes(state, 8LL * kLong);
}
BENCHMARK(BM_OneStreamingRead)->Unit(benchmark::kMillisecond);
}  // namespace
