// Sample conversion and compression of acquired chunks, in samples per
// second. The floor of the int16 -> real32 conversion reads the same int16
// bytes and writes the same real32 bytes with the same arithmetic in a
// plain loop built for the widest vectors; memcpy of the real32 bytes
// reads twice the bytes the conversion reads and is shown for scale only.
// Filtered compression runs with half-widths from 2 to 249.
#include <benchmark/benchmark.h>

#include <cmath>
#include <cstring>
#include <vector>

#include "datafile/VectorUt.h"

namespace {

constexpr int32_t kSamples = 1 << 20;

std::vector<int16_t> Words() {
  std::vector<int16_t> w(kSamples);
  for (int32_t k = 0; k < kSamples; ++k)
    w[k] = static_cast<int16_t>(20000.0 * std::sin(k * 0.001) + (k % 97));
  return w;
}

void BM_ConvertInt16ToReal32(benchmark::State& state) {
  InitModule_VectorUt();
  const std::vector<int16_t> in = Words();
  std::vector<float> out(kSamples);
  for (auto _ : state) {
    ConvertFormat_VectorUt(0, 2, in.data(), out.data(), kSamples, 3.125e-4, -0.01, true);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_ConvertInt16ToReal32);

// Storing's conversion: real32 samples to int16 with the scale of a
// current trace (rounded half away from zero, saturated), in the chunks the
// store converts between writes (64 K samples, held in a core's cache).
void BM_ConvertReal32ToInt16(benchmark::State& state) {
  InitModule_VectorUt();
  constexpr int32_t kChunk = 1 << 16;
  std::vector<float> in(kSamples);
  for (int32_t k = 0; k < kSamples; ++k) in[k] = static_cast<float>(6.1 * std::sin(k * 0.001) + 1e-4 * (k % 97));
  std::vector<int16_t> out(kChunk);
  for (auto _ : state) {
    for (int32_t k = 0; k < kSamples; k += kChunk)
      ConvertFormat_VectorUt(2, 0, in.data() + k, out.data(), kChunk, 1.0 / 3.05e-4, -0.25 / 3.05e-4, false);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_ConvertReal32ToInt16);

// The floor of BM_ConvertInt16ToReal32: its int16 input read and its
// real32 output written once, each sample scaled as the conversion scales
// it (a product and a sum in double, never fused), in vectors: the
// pointers do not alias, and the compiler's cost model lets it vectorise.
#pragma GCC push_options
#pragma GCC optimize("vect-cost-model=dynamic", "fp-contract=off")
__attribute__((target_clones("arch=x86-64-v4", "avx2", "default"))) void PlainWiden(
    const int16_t* __restrict s, float* __restrict t, int32_t n, double a, double b) {
  for (int32_t k = 0; k < n; ++k) t[k] = static_cast<float>(a * static_cast<double>(s[k]) + b);
}
#pragma GCC pop_options

void BM_PlainWidenInt16ToReal32(benchmark::State& state) {
  const std::vector<int16_t> in = Words();
  std::vector<float> out(kSamples);
  for (auto _ : state) {
    PlainWiden(in.data(), out.data(), kSamples, 3.125e-4, -0.01);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_PlainWidenInt16ToReal32);

// The real32 result's bytes moved by memcpy.
void BM_MemcpyReal32(benchmark::State& state) {
  std::vector<float> in(kSamples, 1.0f);
  std::vector<float> out(kSamples);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), sizeof(float) * kSamples);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_MemcpyReal32);

// The int16 input's bytes moved by memcpy.
void BM_MemcpyInt16(benchmark::State& state) {
  const std::vector<int16_t> in = Words();
  std::vector<int16_t> out(kSamples);
  for (auto _ : state) {
    std::memcpy(out.data(), in.data(), sizeof(int16_t) * kSamples);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_MemcpyInt16);

// Mean compression of int16 samples by the factor in range(0).
void BM_CompressMean(benchmark::State& state) {
  InitModule_VectorUt();
  const int32_t factor = static_cast<int32_t>(state.range(0));
  const std::vector<int16_t> in = Words();
  std::vector<float> out(kSamples / factor + 1);
  for (auto _ : state) {
    Compress_VectorUt(in.data(), out.data(), kSamples, factor, 0, 3.125e-4, 0.0, 0, 0, false,
                      false, false);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_CompressMean)->Arg(1)->Arg(10)->Arg(100);

// Filtered compression; factors 5, 50 and 537 give half-widths 2, 23 and
// 249 of the Gauss filter.
void BM_CompressFiltered(benchmark::State& state) {
  InitModule_VectorUt();
  const int32_t factor = static_cast<int32_t>(state.range(0));
  const std::vector<int16_t> in = Words();
  std::vector<float> out(kSamples / factor + 1);
  for (auto _ : state) {
    Compress_VectorUt(in.data(), out.data(), kSamples, factor, 0, 3.125e-4, 0.0, 0, 0, false,
                      false, true);
    benchmark::DoNotOptimize(out.data());
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * kSamples);
}
BENCHMARK(BM_CompressFiltered)->Arg(5)->Arg(50)->Arg(537);

}  // namespace
