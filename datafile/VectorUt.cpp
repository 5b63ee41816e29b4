#include "datafile/VectorUt.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <type_traits>
#include <cstring>
#include <vector>

#if defined(__x86_64__) || defined(__i386__)
#include <immintrin.h>
#endif

#include "core/Hooks.h"
#include "datafile/Pulsed.h"
#include "datafile/StimDecode.h"
#include "datafile/StimHooks.h"
#include "numerics/Filter.h"
#include "state/StimBase.h"

// The conversion and compression loops run over whole chunks of samples;
// let the vectoriser weigh them (the -O2 default refuses loops that need a
// remainder).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

namespace {
bool initialized = false;

// Integer targets saturate and take NaN as 0: a value that does not fit
// the target would otherwise be undefined in the conversion. Written as
// selects: NaN to 0, then limited to the target's range, where the
// conversion truncates toward zero.
template <typename I>
inline double Limited(double y) {
  constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<I>::max());
  y = y == y ? y : 0.0;
  y = y < lo ? lo : y;
  return y > hi ? hi : y;
}
template <typename I>
inline I Truncated(double y) {
  return static_cast<I>(Limited<I>(y));
}
// Halves away from zero: the largest double below one half, added with the
// sign of y, carries y past the next integer exactly when the part cut off
// is at least one half (for |y| < 2^52 the sum rounds that way, a tie of
// 0.5 + that double included), so the truncated sum is round(y) to the bit.
// The limits are integers: limiting first gives what limiting after does.
constexpr double kBelowHalf = 0.5 - 0x1p-54;
template <typename I>
inline I Rounded(double y) {
  y = Limited<I>(y);
  return static_cast<I>(y + std::copysign(kBelowHalf, y));
}

// y := factor x x + offset from S into T; rounding chooses how a real
// becomes an integer. A widening conversion runs from the last element
// to the first, so a target that starts at the source is written safely;
// the others run forward, which is safe for a target at the source start.
// The buffers come from files and records, where a value may sit at any
// byte offset: each element is read and written through memcpy, which the
// compiler turns into plain loads and stores.
template <typename V>
inline V At(const V* p, int32_t k) {
  V v;
  std::memcpy(&v, p + k, sizeof v);
  return v;
}
template <typename V>
inline void Put(V* p, int32_t k, V v) {
  std::memcpy(p + k, &v, sizeof v);
}

template <typename S, typename T, typename Make>
void Convert(const S* s, T* t, int32_t n, double a, double b, Make make) {
  if constexpr (sizeof(T) > sizeof(S)) {
    for (int32_t k = n - 1; k >= 0; --k)
      Put(t, k, static_cast<T>(make(a * static_cast<double>(At(s, k)) + b)));
  } else {
    for (int32_t k = 0; k < n; ++k)
      Put(t, k, static_cast<T>(make(a * static_cast<double>(At(s, k)) + b)));
  }
}

// The two conversions on the way to and from the file, real32 to int16
// (storing) and int16 to real32 (loading), run eight samples at a time on
// processors with AVX2, chosen when the module starts. They do the same
// double arithmetic as the plain loops (a product, then a sum, never
// fused), so the results are the same to the bit. Each block of eight is
// read before it is written, so a narrowing conversion may write over its
// source from its start, and a widening one, run from the last block to
// the first, into a target that starts at or after its source.
bool vectorUnits = false;
bool vectorUnits512 = false;  // AVX-512 (F): sixteen at a time
bool useVectorUnits = true;

inline void RealToInt16Plain(const float* s, int16_t* t, int32_t n, double a, double b) {
  for (int32_t k = 0; k < n; ++k) t[k] = Rounded<int16_t>(a * static_cast<double>(s[k]) + b);
}

inline void Int16ToRealPlain(const int16_t* s, float* t, int32_t n, double a, double b) {
  for (int32_t k = n - 1; k >= 0; --k) t[k] = static_cast<float>(a * static_cast<double>(s[k]) + b);
}

#if defined(__x86_64__) || defined(__i386__)
__attribute__((target("avx2"))) inline __m128i RoundedInt32x4(__m256d y, __m256d lo, __m256d hi) {
  const __m256d sign = _mm256_set1_pd(-0.0);
  const __m256d below = _mm256_set1_pd(kBelowHalf);
  y = _mm256_and_pd(y, _mm256_cmp_pd(y, y, _CMP_ORD_Q));  // NaN to 0
  y = _mm256_min_pd(_mm256_max_pd(y, lo), hi);
  const __m256d away = _mm256_or_pd(_mm256_and_pd(y, sign), below);
  return _mm256_cvttpd_epi32(_mm256_add_pd(y, away));
}

__attribute__((target("avx2"))) void RealToInt16Avx2(const float* s, int16_t* t, int32_t n, double a,
                                                     double b) {
  const __m256d va = _mm256_set1_pd(a);
  const __m256d vb = _mm256_set1_pd(b);
  const __m256d lo = _mm256_set1_pd(-32768.0);
  const __m256d hi = _mm256_set1_pd(32767.0);
  int32_t k = 0;
  for (; k + 8 <= n; k += 8) {
    const __m256 x = _mm256_loadu_ps(s + k);
    const __m256d y0 = _mm256_add_pd(_mm256_mul_pd(va, _mm256_cvtps_pd(_mm256_castps256_ps128(x))), vb);
    const __m256d y1 = _mm256_add_pd(_mm256_mul_pd(va, _mm256_cvtps_pd(_mm256_extractf128_ps(x, 1))), vb);
    const __m128i words = _mm_packs_epi32(RoundedInt32x4(y0, lo, hi), RoundedInt32x4(y1, lo, hi));
    _mm_storeu_si128(reinterpret_cast<__m128i*>(t + k), words);
  }
  RealToInt16Plain(s + k, t + k, n - k, a, b);
}

// GCC 12's AVX-512 headers start some vectors from undefined ones and warn
// about it where they are inlined. AVX-512 brings fused multiply-add, into
// which a product and a sum would otherwise be contracted: kept apart, as
// in the plain loops.
#pragma GCC push_options
#pragma GCC optimize("fp-contract=off")
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"

// The same steps sixteen samples at a time on processors with AVX-512 (F):
// the same limits, NaN to 0 by the mask of the upper limit (whatever the
// lower limit made of a NaN, the lane is zeroed), the same sum with one
// half less a little carrying the sign (sign and half joined in one
// three-way logic step), and the truncation; the limited values fit int16,
// so the narrowing saturates nothing.
__attribute__((target("avx512f"))) inline __m256i RoundedInt32x8(__m512d y, __m512d lo, __m512d hi) {
  const __m512i sign = _mm512_set1_epi64(static_cast<int64_t>(0x8000000000000000ull));
  const __m512i below = _mm512_castpd_si512(_mm512_set1_pd(kBelowHalf));
  const __mmask8 ordered = _mm512_cmp_pd_mask(y, y, _CMP_ORD_Q);
  y = _mm512_maskz_min_pd(ordered, _mm512_max_pd(y, lo), hi);
  // (y & sign) | below
  const __m512i away = _mm512_ternarylogic_epi64(_mm512_castpd_si512(y), sign, below, 0xEA);
  return _mm512_cvttpd_epi32(_mm512_add_pd(y, _mm512_castsi512_pd(away)));
}

__attribute__((target("avx512f"))) void RealToInt16Avx512(const float* s, int16_t* t, int32_t n, double a,
                                                         double b) {
  const __m512d va = _mm512_set1_pd(a);
  const __m512d vb = _mm512_set1_pd(b);
  const __m512d lo = _mm512_set1_pd(-32768.0);
  const __m512d hi = _mm512_set1_pd(32767.0);
  int32_t k = 0;
  for (; k + 16 <= n; k += 16) {
    const __m256 x0 = _mm256_loadu_ps(s + k);
    const __m256 x1 = _mm256_loadu_ps(s + k + 8);
    const __m512d y0 = _mm512_add_pd(_mm512_mul_pd(va, _mm512_cvtps_pd(x0)), vb);
    const __m512d y1 = _mm512_add_pd(_mm512_mul_pd(va, _mm512_cvtps_pd(x1)), vb);
    const __m512i words = _mm512_inserti64x4(_mm512_castsi256_si512(RoundedInt32x8(y0, lo, hi)),
                                             RoundedInt32x8(y1, lo, hi), 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(t + k), _mm512_cvtsepi32_epi16(words));
  }
  RealToInt16Plain(s + k, t + k, n - k, a, b);
}

// The same results in fewer steps where the factor is finite and not 0 and
// the offset finite: y is then NaN exactly where x is, so the NaN lanes are
// found once on the sixteen inputs and zeroed by the narrowing; and only
// the upper limit is needed, since below -2^31 the truncation gives the
// least int32 (as it does for -inf), which the narrowing takes to -32768
// as the lower limit would.
__attribute__((target("avx512f"))) inline __m256i RoundedInt32x8Finite(__m512d y, __m512d hi) {
  const __m512i sign = _mm512_set1_epi64(static_cast<int64_t>(0x8000000000000000ull));
  const __m512i below = _mm512_castpd_si512(_mm512_set1_pd(kBelowHalf));
  y = _mm512_min_pd(y, hi);
  // (y & sign) | below
  const __m512i away = _mm512_ternarylogic_epi64(_mm512_castpd_si512(y), sign, below, 0xEA);
  return _mm512_cvttpd_epi32(_mm512_add_pd(y, _mm512_castsi512_pd(away)));
}

__attribute__((target("avx512f"))) void RealToInt16Avx512Finite(const float* s, int16_t* t, int32_t n,
                                                               double a, double b) {
  const __m512d va = _mm512_set1_pd(a);
  const __m512d vb = _mm512_set1_pd(b);
  const __m512d hi = _mm512_set1_pd(32767.0);
  int32_t k = 0;
  for (; k + 16 <= n; k += 16) {
    const __m512 x = _mm512_loadu_ps(s + k);
    const __mmask16 ordered = _mm512_cmp_ps_mask(x, x, _CMP_ORD_Q);
    const __m512d y0 = _mm512_add_pd(_mm512_mul_pd(va, _mm512_cvtps_pd(_mm512_castps512_ps256(x))), vb);
    const __m512d y1 = _mm512_add_pd(
        _mm512_mul_pd(va, _mm512_cvtps_pd(_mm256_castpd_ps(_mm512_extractf64x4_pd(_mm512_castps_pd(x), 1)))), vb);
    const __m512i words = _mm512_inserti64x4(_mm512_castsi256_si512(RoundedInt32x8Finite(y0, hi)),
                                             RoundedInt32x8Finite(y1, hi), 1);
    _mm256_storeu_si256(reinterpret_cast<__m256i*>(t + k), _mm512_maskz_cvtsepi32_epi16(ordered, words));
  }
  RealToInt16Plain(s + k, t + k, n - k, a, b);
}
#pragma GCC diagnostic pop
#pragma GCC pop_options

__attribute__((target("avx2"))) inline void Int16ToRealBlock(const int16_t* s, float* t, __m256d va,
                                                             __m256d vb) {
  const __m256i w = _mm256_cvtepi16_epi32(_mm_loadu_si128(reinterpret_cast<const __m128i*>(s)));
  const __m256d y0 = _mm256_add_pd(_mm256_mul_pd(va, _mm256_cvtepi32_pd(_mm256_castsi256_si128(w))), vb);
  const __m256d y1 = _mm256_add_pd(_mm256_mul_pd(va, _mm256_cvtepi32_pd(_mm256_extracti128_si256(w, 1))), vb);
  _mm256_storeu_ps(t, _mm256_set_m128(_mm256_cvtpd_ps(y1), _mm256_cvtpd_ps(y0)));
}

__attribute__((target("avx2"))) void Int16ToRealAvx2(const int16_t* s, float* t, int32_t n, double a,
                                                     double b) {
  const __m256d va = _mm256_set1_pd(a);
  const __m256d vb = _mm256_set1_pd(b);
  const int32_t blocks = n / 8;
  const int32_t rest = n - blocks * 8;
  // The samples past the last whole block first, then the blocks from the
  // last to the first.
  Int16ToRealPlain(s + blocks * 8, t + blocks * 8, rest, a, b);
  for (int32_t k = (blocks - 1) * 8; k >= 0; k -= 8) Int16ToRealBlock(s + k, t + k, va, vb);
}

#pragma GCC push_options
#pragma GCC optimize("fp-contract=off")
#pragma GCC diagnostic push
#pragma GCC diagnostic ignored "-Wmaybe-uninitialized"
#pragma GCC diagnostic ignored "-Wuninitialized"
__attribute__((target("avx512f"))) void Int16ToRealAvx512(const int16_t* s, float* t, int32_t n, double a,
                                                         double b) {
  const __m512d va = _mm512_set1_pd(a);
  const __m512d vb = _mm512_set1_pd(b);
  const int32_t blocks = n / 16;
  const int32_t rest = n - blocks * 16;
  // As above: the rest first, then the blocks from the last to the first,
  // each read whole before it is written.
  Int16ToRealPlain(s + blocks * 16, t + blocks * 16, rest, a, b);
  for (int32_t k = (blocks - 1) * 16; k >= 0; k -= 16) {
    const __m512i w = _mm512_cvtepi16_epi32(_mm256_loadu_si256(reinterpret_cast<const __m256i*>(s + k)));
    const __m512d y0 = _mm512_add_pd(_mm512_mul_pd(va, _mm512_cvtepi32_pd(_mm512_castsi512_si256(w))), vb);
    const __m512d y1 = _mm512_add_pd(_mm512_mul_pd(va, _mm512_cvtepi32_pd(_mm512_extracti64x4_epi64(w, 1))), vb);
    const __m256 f0 = _mm512_cvtpd_ps(y0);
    const __m256 f1 = _mm512_cvtpd_ps(y1);
    _mm256_storeu_ps(t + k + 8, f1);
    _mm256_storeu_ps(t + k, f0);
  }
}
#pragma GCC diagnostic pop
#pragma GCC pop_options
#endif

void RealToInt16(const float* s, int16_t* t, int32_t n, double a, double b) {
#if defined(__x86_64__) || defined(__i386__)
  if (vectorUnits512 && useVectorUnits) {
    if (std::isfinite(a) && a != 0.0 && std::isfinite(b)) return RealToInt16Avx512Finite(s, t, n, a, b);
    return RealToInt16Avx512(s, t, n, a, b);
  }
  if (vectorUnits && useVectorUnits) return RealToInt16Avx2(s, t, n, a, b);
#endif
  RealToInt16Plain(s, t, n, a, b);
}

void Int16ToReal(const int16_t* s, float* t, int32_t n, double a, double b) {
#if defined(__x86_64__) || defined(__i386__)
  // Blocks from the end are safe for a target at or after the source and
  // for one that ends before it.
  const auto target = reinterpret_cast<uintptr_t>(t);
  const auto source = reinterpret_cast<uintptr_t>(s);
  if (vectorUnits && useVectorUnits &&
      (target >= source || target + sizeof(float) * static_cast<uint32_t>(n) <= source)) {
    if (vectorUnits512) return Int16ToRealAvx512(s, t, n, a, b);
    return Int16ToRealAvx2(s, t, n, a, b);
  }
#endif
  Int16ToRealPlain(s, t, n, a, b);
}

template <typename S>
void ConvertFrom(const S* s, void* target, int32_t toFormat, int32_t n, double a, double b,
                 bool truncate) {
  switch (toFormat) {
    case Int16_VectorUt:
      if constexpr (std::is_same_v<S, float>) {
        RealToInt16(s, static_cast<int16_t*>(target), n, a, b);
      } else if (truncate) {
        Convert(s, static_cast<int16_t*>(target), n, a, b, Truncated<int16_t>);
      } else {
        Convert(s, static_cast<int16_t*>(target), n, a, b, Rounded<int16_t>);
      }
      break;
    case Int32_VectorUt:
      if (truncate) {
        Convert(s, static_cast<int32_t*>(target), n, a, b, Truncated<int32_t>);
      } else {
        Convert(s, static_cast<int32_t*>(target), n, a, b, Rounded<int32_t>);
      }
      break;
    case Real32_VectorUt: {
      // The source is taken as a real32 first, then scaled.
      auto* t = static_cast<float*>(target);
      auto make = [](double y) { return static_cast<float>(y); };
      if constexpr (std::is_same_v<S, double>) {
        for (int32_t k = 0; k < n; ++k)
          Put(t, k, make(a * static_cast<double>(static_cast<float>(At(s, k))) + b));
      } else if constexpr (std::is_same_v<S, int16_t>) {
        Int16ToReal(s, t, n, a, b);
      } else {
        Convert(s, t, n, a, b, make);
      }
      break;
    }
    default:
      Convert(s, static_cast<double*>(target), n, a, b, [](double y) { return y; });
      break;
  }
}

void RamFormatError(const char* name) {
  char line[80];
  std::snprintf(line, sizeof line, "Error: \"%s\" RAM-format not supported.", name);
  WriteAlertLine_Hooks(line);
}

// Scratch space of compression: the program's shared work buffer when it
// is large enough, else a buffer of this module that grows as needed.
std::vector<float> ownWork;
float* WorkBuffer(int64_t floats) {
  const int64_t bytes = floats * static_cast<int64_t>(sizeof(float));
  if (State_StimBase.ScratchVector != nullptr && State_StimBase.ScratchSize >= bytes) {
    return static_cast<float*>(State_StimBase.ScratchVector);
  }
  if (static_cast<int64_t>(ownWork.size()) < floats) ownWork.resize(static_cast<size_t>(floats));
  return ownWork.data();
}

// The Gauss filter of compression, kept for the last factor used; its own
// record leaves the program's filter alone.
GaussFilterRecord compressFilter;
int32_t compressFilterFactor = 0;

int32_t CompressFilter(int32_t factor) {
  if (compressFilterFactor != factor) {
    double fc = 1.0 / factor;
    compressFilter.HistoryBeforeStart = true;  // the zeros placed before the input
    compressFilter.MirrorAtEnd = false;
    compressFilter.SkipEnd = false;
    if (SetGaussFilterParam_Filter(compressFilter, fc, 0.0, false) <= 0) return 0;
    compressFilterFactor = factor;
  }
  return compressFilter.HalfWidth;
}

inline int32_t SampleAsInteger(const void* source, int32_t format, int64_t k) {
  if (format == Int16_VectorUt) {
    return static_cast<uint16_t>(static_cast<const int16_t*>(source)[k]);
  }
  return Truncated<int32_t>(static_cast<const float*>(source)[k]);
}

void CompressDigital(const void* source, float* target, int32_t m, int32_t f, uint16_t mask,
                     int32_t format, bool accumulate) {
  for (int32_t k = 0; k < m; ++k) {
    const int64_t i = static_cast<int64_t>(k) * f;
    const int32_t sample = SampleAsInteger(source, format, i);
    if (accumulate) {
      target[k] = static_cast<float>(Truncated<int32_t>(target[k]) | (mask & sample));
    } else if (mask == 0xFFFF) {
      target[k] = format == Int16_VectorUt ? static_cast<float>(sample)
                                           : static_cast<const float*>(source)[i];
    } else {
      target[k] = static_cast<float>(mask & sample);
    }
  }
}

// The analog input as real32: filtered or converted into the work
// buffer, or the real32 input itself.
const float* AnalogInput(const void* source, int32_t n, int32_t f, int32_t format, bool filter) {
  if (filter && f > 1) {
    const int32_t h = CompressFilter(f);
    if (h > 0 && n >= h) {
      float* work = WorkBuffer(static_cast<int64_t>(h) + 2 * static_cast<int64_t>(n));
      float* in = work + h;
      float* out = in + n;
      std::memset(work, 0, sizeof(float) * static_cast<size_t>(h));
      if (format == Int16_VectorUt) {
        const auto* s = static_cast<const int16_t*>(source);
        for (int32_t k = 0; k < n; ++k) in[k] = static_cast<float>(s[k]);
      } else {
        std::memcpy(in, source, sizeof(float) * static_cast<size_t>(n));
      }
      if (RealParam_Filter(compressFilter, in, out, n)) return out;
      return in;
    }
    // Fewer samples than the filter is wide: compressed unfiltered.
  }
  if (format == Int16_VectorUt) {
    float* work = WorkBuffer(n);
    const auto* s = static_cast<const int16_t*>(source);
    for (int32_t k = 0; k < n; ++k) work[k] = static_cast<float>(s[k]);
    return work;
  }
  return static_cast<const float*>(source);
}

void CompressAnalog(const float* x, float* target, int32_t m, int32_t f, int32_t skip,
                    double scale, double offset, bool accumulate, bool skipMode) {
  if (skipMode || f == 1) {
    for (int32_t k = 0; k < m; ++k) {
      const double y = static_cast<double>(x[static_cast<int64_t>(k) * f]) * scale + offset;
      target[k] = static_cast<float>(accumulate ? target[k] + y : y);
    }
    return;
  }
  const int32_t r = f - skip;
  const double a = scale / r;
  for (int32_t k = 0; k < m; ++k) {
    const float* block = x + static_cast<int64_t>(k) * f;
    double sum = 0.0;
    for (int32_t j = 0; j < r; ++j) sum += static_cast<double>(block[j]);
    const double y = sum * a + offset;
    target[k] = static_cast<float>(accumulate ? target[k] + y : y);
  }
}
}  // namespace

void InitModule_VectorUt() {
  if (initialized) return;
  initialized = true;
#if defined(__x86_64__) || defined(__i386__)
  vectorUnits = __builtin_cpu_supports("avx2");
  vectorUnits512 = vectorUnits && __builtin_cpu_supports("avx512f");
#endif
  InitModule_Hooks();
  InitModule_Filter();
  InitModule_StimBase();
  InitModule_StimDecode();
}

bool ConvertFormat_VectorUt(int32_t fromFormat, int32_t toFormat, const void* source,
                            void* target, int32_t count, double factor, double offset,
                            bool toMemory) {
  if (source == nullptr || target == nullptr) return false;
  if (fromFormat < Int16_VectorUt || fromFormat > Real64_VectorUt) {
    WriteAlertLine_Hooks("Error: unknown data-format of source.");
    return false;
  }
  if (toFormat < Int16_VectorUt || toFormat > Real64_VectorUt) {
    WriteAlertLine_Hooks("Error: unknown data-format of target");
    return false;
  }
  if (toMemory && toFormat == Int16_VectorUt) {
    RamFormatError("int16");
    return false;
  }
  if (toMemory && toFormat == Int32_VectorUt) {
    RamFormatError("int32");
    return false;
  }
  if (count <= 0) return true;
  switch (fromFormat) {
    case Int16_VectorUt:
      ConvertFrom(static_cast<const int16_t*>(source), target, toFormat, count, factor, offset,
                  true);
      break;
    case Int32_VectorUt:
      ConvertFrom(static_cast<const int32_t*>(source), target, toFormat, count, factor, offset,
                  true);
      break;
    case Real32_VectorUt:
      ConvertFrom(static_cast<const float*>(source), target, toFormat, count, factor, offset,
                  false);
      break;
    default:
      ConvertFrom(static_cast<const double*>(source), target, toFormat, count, factor, offset,
                  false);
      break;
  }
  return true;
}

void ExtractBit_VectorUt(int16_t* words, int32_t count, int32_t bit) {
  if (words == nullptr || count <= 0) return;
  const uint32_t shift = static_cast<uint32_t>(bit) & 31u;
  for (int32_t k = 0; k < count; ++k) {
    const uint32_t w = static_cast<uint16_t>(words[k]);
    words[k] = static_cast<int16_t>((w >> shift) & 1u);
  }
}

void SetBit_VectorUt(int16_t* words, int32_t count, uint16_t mask, uint16_t value) {
  if (words == nullptr || count <= 0) return;
  if (value == 0 && (mask == 0 || mask == 0xFFFF)) return;
  SetBits_VectorUt(words, count, mask, value);
}

void SetBits_VectorUt(int16_t* words, int32_t count, uint16_t mask, uint16_t value) {
  if (words == nullptr || count <= 0) return;
  const auto v = static_cast<int16_t>(value);
  if (mask == 0) {
    for (int32_t k = 0; k < count; ++k) words[k] = v;
  } else if (mask == 0xFFFF) {
    for (int32_t k = 0; k < count; ++k) words[k] = static_cast<int16_t>(words[k] | v);
  } else {
    const auto m = static_cast<int16_t>(mask);
    for (int32_t k = 0; k < count; ++k) words[k] = static_cast<int16_t>((words[k] & m) | v);
  }
}

bool UseVectorUnits_VectorUt(bool use) {
  useVectorUnits = use;
  return vectorUnits && useVectorUnits;
}

void ReverseInt16ToReal_VectorUt(const int16_t* source, float* target, int32_t count) {
  if (source == nullptr || target == nullptr || count <= 0) return;
  Int16ToReal(source, target, count, 1.0, 0.0);
}

void Compress_VectorUt(const void* source, float* target, int32_t count, int32_t factor,
                       int32_t skip, double scale, double offset, uint16_t mask,
                       int32_t format, bool accumulate, bool skipMode, bool filter) {
  if (source == nullptr || target == nullptr || count <= 0 || factor <= 0 || skip >= factor) {
    return;
  }
  if (format != Int16_VectorUt && format != Real32_VectorUt) {
    OKAlert_Hooks("Compress: illegal data format");
    return;
  }
  // A negative skip would average samples of the following block and
  // read past the last one.
  if (skip < 0) skip = 0;
  const int32_t m = count / factor;
  if (m <= 0) return;
  if (mask != 0) {
    CompressDigital(source, target, m, factor, mask, format, accumulate);
    return;
  }
  const float* x = AnalogInput(source, count, factor, format, filter);
  CompressAnalog(x, target, m, factor, skip, scale, offset, accumulate, skipMode);
}

void ComputeZeroData_VectorUt(const SweepRecord* sweep, TraceRecord* trace,
                              Stimulation* stimulation, int32_t segment, double from, double to) {
  if (segment <= 0 || !trace) return;
  StimChannel* channel = GetTraceDASource_StimDecode(trace, stimulation);
  if (!channel) return;
  const int32_t n = sweep ? sweep->SweepCount : 1;
  int32_t first = 0, number = 0;
  SegmentPoints_StimDecode(n, stimulation, channel, trace->XInterval, segment, first, number);
  int64_t start = first + static_cast<int64_t>(Truncated<int32_t>(number * from));
  int64_t count = Truncated<int32_t>(number * (to - from));
  // A part that begins before the first sample is cut there, as one that
  // runs past the last loaded sample is cut at that one.
  if (start < 0) {
    count += start;
    start = 0;
  }
  if (start + count > trace->LoadedPoints) count = trace->LoadedPoints - start;
  if (count <= 0) return;
  trace->ZeroData = ComputeMean_StimHooks(trace, static_cast<int32_t>(start),
                                          static_cast<int32_t>(count));
}
