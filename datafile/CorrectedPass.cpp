#include "datafile/CorrectedPass.h"

#include "platform/PClones.h"

namespace {

enum LeakSource { kNoLeak, kStoredLeak, kRealLeak };

// Compiled for the processor's widest vectors (with AVX-512's word and
// double widenings the loop stays in whole 512-bit vectors; AVX-512F alone
// left it shuffling halves, a third slower); each element is computed as
// the plain loop does (no contraction into fused multiply-adds, which
// AVX-512 brings), so the results are the same bits on every processor.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC push_options
#pragma GCC optimize("vect-cost-model=dynamic", "fp-contract=off")
#endif

template <bool kStoredMain, int kLeak, bool kReference>
__attribute__((always_inline)) inline void Span(const CorrectedPass& p, int32_t from, int32_t to) {
  float* __restrict out = p.out;
  const int16_t* __restrict s = p.main;
  const int16_t* __restrict ls = p.leak;
  const float* __restrict lr = p.leakReal;
  const int16_t* __restrict rs = p.reference;
  const double a = p.factor, b = p.offset;
  const double la = p.leakFactor, lb = p.leakOffset, lz = p.leakZero;
  const double z = p.zero;
  const double ra = p.refFactor, rb = p.refOffset;
  for (int32_t i = from; i < to; ++i) {
    float m;
    if constexpr (kStoredMain)
      m = static_cast<float>(a * static_cast<double>(s[i]) + b);
    else
      m = out[i];
    if constexpr (kLeak == kStoredLeak) {
      const float l = static_cast<float>(la * static_cast<double>(ls[i]) + lb);
      m = static_cast<float>(static_cast<double>(m) + l - lz);
    } else if constexpr (kLeak == kRealLeak) {
      m = static_cast<float>(static_cast<double>(m) + lr[i] - lz);
    }
    m = static_cast<float>(static_cast<double>(m) - z);
    if constexpr (kReference) m = m - static_cast<float>(ra * static_cast<double>(rs[i]) + rb);
    out[i] = m;
  }
}

template <bool kStoredMain, int kLeak, bool kReference>
__attribute__((always_inline)) inline void Whole(const CorrectedPass& p) {
  int32_t split = kLeak == kNoLeak ? 0 : p.leakCount;
  if (split < 0) split = 0;
  if (split > p.count) split = p.count;
  if (split > 0) Span<kStoredMain, kLeak, kReference>(p, 0, split);
  if (split < p.count) Span<kStoredMain, kNoLeak, kReference>(p, split, p.count);
}

template <bool kStoredMain, bool kReference>
__attribute__((always_inline)) inline void WithLeak(const CorrectedPass& p) {
  if (p.leak)
    Whole<kStoredMain, kStoredLeak, kReference>(p);
  else if (p.leakReal)
    Whole<kStoredMain, kRealLeak, kReference>(p);
  else
    Whole<kStoredMain, kNoLeak, kReference>(p);
}

CLONES_PClones("arch=x86-64-v4", "avx2", "default") void Run(const CorrectedPass& p) {
  if (p.main) {
    if (p.reference)
      WithLeak<true, true>(p);
    else
      WithLeak<true, false>(p);
  } else {
    if (p.reference)
      WithLeak<false, true>(p);
    else
      WithLeak<false, false>(p);
  }
}

#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC pop_options
#endif

}  // namespace

void Run_CorrectedPass(const CorrectedPass& p) {
  if (!p.out || p.count <= 0) return;
  Run(p);
}
