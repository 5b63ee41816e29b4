#include "numerics/VectorReal.h"

#include <cmath>
#include <cstring>

#include "numerics/LongMath.h"
#include "numerics/VectorRealImpl.h"
#include "platform/PClones.h"

namespace {
bool initialized = false;
}  // namespace

void InitModule_VectorReal() {
  if (initialized) return;
  initialized = true;
  InitModule_LongMath();
}

void Set_VectorReal(float* dst, int32_t n, double value) {
  vector_real_impl::Set(dst, n, value);
}

void Copy_VectorReal(const float* src, float* dst, int32_t n) {
  vector_real_impl::Copy(src, dst, n);
}

void CopySkip_VectorReal(const float* src, float* dst, int32_t n, int32_t srcStep, int32_t dstStep) {
  vector_real_impl::CopySkip(src, dst, n, srcStep, dstStep);
}

void FromInt32_VectorReal(const int32_t* src, float* dst, int32_t n) {
  vector_real_impl::FromInt32(src, dst, n);
}

void ToInt32_VectorReal(const float* src, int32_t* dst, int32_t n) {
  vector_real_impl::ToInt32(src, dst, n);
}

void ShortToLong_VectorReal(const float* src, double* dst, int32_t n) {
  if (src == nullptr || dst == nullptr || n <= 0) return;
  // dst may start at src: element k is written only after the source
  // elements it covers (2k and 2k + 1, both >= k) have been read. The
  // accesses go through bytes so that the compiler keeps that order.
  const auto* s = reinterpret_cast<const unsigned char*>(src);
  auto* d = reinterpret_cast<unsigned char*>(dst);
  for (int64_t k = n - 1; k >= 0; --k) {
    float f;
    std::memcpy(&f, s + k * sizeof(float), sizeof f);
    const double v = f;
    std::memcpy(d + k * sizeof(double), &v, sizeof v);
  }
}

void LongToShort_VectorReal(const double* src, float* dst, int32_t n) {
  if (src == nullptr || dst == nullptr || n <= 0) return;
  for (int32_t k = 0; k < n; ++k) dst[k] = static_cast<float>(src[k]);
}

void Offset_VectorReal(const float* src, float* dst, int32_t n, double offset) {
  vector_real_impl::Offset(src, dst, n, offset);
}

void Negate_VectorReal(const float* src, float* dst, int32_t n) {
  vector_real_impl::Negate(src, dst, n);
}

void Scale_VectorReal(const float* src, float* dst, int32_t n, double a, double b) {
  vector_real_impl::Scale(src, dst, n, a, b);
}

void ScaleAndAdd_VectorReal(const float* p, const float* q, float* r, int32_t n, double a) {
  vector_real_impl::ScaleAndAdd(p, q, r, n, a);
}

void Add_VectorReal(const float* p, const float* q, float* r, int32_t n) {
  vector_real_impl::Add(p, q, r, n);
}

void Subtract_VectorReal(const float* p, const float* q, float* r, int32_t n) {
  vector_real_impl::Subtract(p, q, r, n);
}

void Multiply_VectorReal(const float* p, const float* q, float* r, int32_t n) {
  vector_real_impl::Multiply(p, q, r, n);
}

void Divide_VectorReal(const float* p, const float* q, float* r, int32_t n) {
  vector_real_impl::Divide(p, q, r, n);
}

void Accumulate_VectorReal(const int16_t* p, const float* q, float* r, int32_t n) {
  vector_real_impl::Accumulate(p, q, r, n);
}

void Compress_VectorReal(const float* src, float* dst, int32_t n, int32_t g, double a, double b) {
  vector_real_impl::Compress(src, dst, n, g, a, b);
}

void CompressAndAdd_VectorReal(const float* src, float* dst, int32_t n, int32_t g, double a, double b) {
  vector_real_impl::CompressAndAdd(src, dst, n, g, a, b);
}

// The sums, means and variances are compiled for AVX2 and for plain x86-64
// and chosen when the program loads. The chosen copies stay inside this
// file: clang gives a multi-versioned function no symbol of its own name
// for other files to call, so they are called through plain procedures.
namespace {

CLONES_PClones("avx2", "default")
double SumClones(const float* p, int32_t n, bool skipInvalid) {
  return vector_real_impl::Sum(p, n, skipInvalid);
}

CLONES_PClones("avx2", "default")
double MeanClones(const float* p, int32_t n, bool skipInvalid) {
  return vector_real_impl::Mean(p, n, skipInvalid, NaN_LongMath);
}

CLONES_PClones("avx2", "default")
double VarianceClones(const float* p, int32_t n, double& mean) {
  return vector_real_impl::Variance(p, n, mean);
}

// The least and greatest key of a block of samples: each sample's bits
// made an integer that orders as the values do (-0 and +0 alike), the
// infinities and NaNs left out; eight lanes side by side.
typedef int32_t V8i __attribute__((vector_size(32)));

[[gnu::always_inline]] inline int32_t KeyOf(float x, bool& finite) {
  uint32_t bits;
  std::memcpy(&bits, &x, sizeof bits);
  finite = (bits & 0x7f800000u) != 0x7f800000u;
  const int32_t magnitude = static_cast<int32_t>(bits & 0x7fffffffu);
  const int32_t sign = static_cast<int32_t>(bits) >> 31;
  return (magnitude ^ sign) - sign;
}

constexpr int32_t kNoLow = 0x7fffffff, kNoHigh = -0x7fffffff - 1;

CLONES_PClones("avx2", "default")
void BlockKeys(const float* p, int32_t n, int32_t& low, int32_t& high) {
  V8i lo = {kNoLow, kNoLow, kNoLow, kNoLow, kNoLow, kNoLow, kNoLow, kNoLow};
  V8i hi = {kNoHigh, kNoHigh, kNoHigh, kNoHigh, kNoHigh, kNoHigh, kNoHigh, kNoHigh};
  const V8i magnitudeBits = lo, exponentBits = lo - lo + 0x7f800000;
  int32_t k = 0;
  for (; k + 8 <= n; k += 8) {
    V8i bits;
    std::memcpy(&bits, p + k, sizeof bits);
    const V8i finite = (bits & exponentBits) != exponentBits;
    const V8i sign = bits >> 31;
    const V8i key = ((bits & magnitudeBits) ^ sign) - sign;
    const V8i forLow = finite ? key : lo - lo + kNoLow, forHigh = finite ? key : hi - hi + kNoHigh;
    lo = forLow < lo ? forLow : lo;
    hi = forHigh > hi ? forHigh : hi;
  }
  int32_t l = kNoLow, h = kNoHigh;
  for (int j = 0; j < 8; ++j) {
    l = lo[j] < l ? lo[j] : l;
    h = hi[j] > h ? hi[j] : h;
  }
  for (; k < n; ++k) {
    bool finite;
    const int32_t key = KeyOf(p[k], finite);
    if (finite && key < l) l = key;
    if (finite && key > h) h = key;
  }
  low = l;
  high = h;
}

}  // namespace

bool FiniteLimits_VectorReal(const float* p, int32_t n, int32_t& minIndex, int32_t& maxIndex) {
  if (p == nullptr || n <= 0) return false;
  // Blocks small enough to stay in the cache for the search of the first
  // index of an extreme, in the block where it first appears.
  constexpr int32_t kBlock = 4096;
  int32_t low = kNoLow, high = kNoHigh, lowBlock = -1, highBlock = -1;
  for (int32_t b = 0; b < n; b += kBlock) {
    int32_t l, h;
    BlockKeys(p + b, n - b < kBlock ? n - b : kBlock, l, h);
    // No finite key equals kNoLow or kNoHigh.
    if (l < low) low = l, lowBlock = b;
    if (h > high) high = h, highBlock = b;
  }
  if (lowBlock < 0 || highBlock < 0) return false;
  auto firstOf = [&](int32_t k, int32_t key) {
    for (;; ++k) {
      bool finite;
      if (KeyOf(p[k], finite) == key && finite) return k;
    }
  };
  minIndex = firstOf(lowBlock, low);
  maxIndex = firstOf(highBlock, high);
  return true;
}

double Sum_VectorReal(const float* p, int32_t n, bool skipInvalid) { return SumClones(p, n, skipInvalid); }

double Mean_VectorReal(const float* p, int32_t n, bool skipInvalid) { return MeanClones(p, n, skipInvalid); }

double Variance_VectorReal(const float* p, int32_t n, double& mean) { return VarianceClones(p, n, mean); }

double ScalarProduct_VectorReal(const float* p, const float* q, int32_t n) {
  return vector_real_impl::ScalarProduct(p, q, n);
}

namespace {

// A real32's bits as an integer that orders as the reals do, -0 just below
// +0 and the NaNs at the two ends; the mapping is its own inverse.
inline int32_t OrderKey(uint32_t bits) {
  return static_cast<int32_t>(bits ^ (static_cast<uint32_t>(static_cast<int32_t>(bits) >> 31) & 0x7fffffffu));
}

inline float FromKey(int32_t key) {
  const uint32_t bits = static_cast<uint32_t>(OrderKey(static_cast<uint32_t>(key)));
  float x;
  std::memcpy(&x, &bits, sizeof x);
  return x;
}

// The first index of a value equal to v, which the vector holds.
inline int32_t FirstEqual(const float* p, int32_t n, float v) {
  int32_t k = 0;
  for (; k + 16 <= n; k += 16) {
    int32_t any = 0;
    for (int32_t j = 0; j < 16; ++j) any |= p[k + j] == v;
    if (any) break;
  }
  while (k < n && !(p[k] == v)) ++k;
  return k;
}

}  // namespace

// The least and greatest value taking part (finite, and not zero unless
// zeros count) and the first place of each. Both are found as the least
// and greatest ordering key in one vectorised pass, then their first places;
// the values returned are the elements at those places, so that a zero keeps
// the sign of the first zero as a walk in order would.
namespace {

CLONES_PClones("avx2", "default")
void LimitsClones(const float* p, int32_t n, double& min, double& max, int32_t& minIndex, int32_t& maxIndex,
                  bool countZeros) {
  minIndex = 0;
  maxIndex = 0;
  if (p == nullptr || n <= 0) return;
  min = static_cast<double>(p[0]);
  max = static_cast<double>(p[0]);
  const uint32_t zeroCounts = countZeros ? 1u : 0u;
  // Eight lanes at a time, then the rest one by one.
  using Keys = int32_t __attribute__((vector_size(32)));
  using Bits = uint32_t __attribute__((vector_size(32)));
  const Keys none = {INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX, INT32_MAX};
  const Keys noneHigh = -none - 1;
  Keys los = none, his = noneHigh;
  int32_t k = 0;
  for (; k + 8 <= n; k += 8) {
    Bits bits;
    std::memcpy(&bits, p + k, sizeof bits);
    const Keys part = ((bits & 0x7f800000u) != 0x7f800000u) & (((bits & 0x7fffffffu) | zeroCounts) != 0);
    const Keys signs = reinterpret_cast<Keys&>(bits) >> 31;
    const Keys key = reinterpret_cast<Keys&>(bits) ^ (signs & 0x7fffffff);
    const Keys forLo = part ? key : none;
    const Keys forHi = part ? key : noneHigh;
    los = forLo < los ? forLo : los;
    his = forHi > his ? forHi : his;
  }
  int32_t lo = INT32_MAX, hi = INT32_MIN;
  for (int32_t j = 0; j < 8; ++j) {
    lo = los[j] < lo ? los[j] : lo;
    hi = his[j] > hi ? his[j] : hi;
  }
  for (; k < n; ++k) {
    uint32_t bits;
    std::memcpy(&bits, p + k, sizeof bits);
    const bool part = (bits & 0x7f800000u) != 0x7f800000u && ((bits & 0x7fffffffu) | zeroCounts) != 0;
    const int32_t key = OrderKey(bits);
    if (part && key < lo) lo = key;
    if (part && key > hi) hi = key;
  }
  if (lo == INT32_MAX) return;  // no value takes part (the NaN keys never do)
  minIndex = FirstEqual(p, n, FromKey(lo));
  maxIndex = FirstEqual(p, n, FromKey(hi));
  min = static_cast<double>(p[minIndex]);
  max = static_cast<double>(p[maxIndex]);
}

}  // namespace

void Limits_VectorReal(const float* p, int32_t n, double& min, double& max, int32_t& minIndex, int32_t& maxIndex,
                       bool countZeros) {
  LimitsClones(p, n, min, max, minIndex, maxIndex, countZeros);
}

void Clip_VectorReal(const float* src, float* dst, int32_t n, double low, double lowValue, int32_t& lowCount, double high, double highValue, int32_t& highCount) {
  vector_real_impl::Clip(src, dst, n, low, lowValue, lowCount, high, highValue, highCount);
}

int32_t Search_VectorReal(const float* p, int32_t n, double lo, double hi) {
  return vector_real_impl::Search(p, n, lo, hi);
}

void Histogram_VectorReal(const float* p, int32_t n, double offset, double width, float* bins, int32_t m, int32_t& below, int32_t& above) {
  vector_real_impl::Histogram(p, n, offset, width, bins, m, below, above);
}

void ln_VectorReal(const float* src, float* dst, int32_t n) {
  vector_real_impl::Apply(src, dst, n, [](double x) { return std::log(x); });
}

void exp_VectorReal(const float* src, float* dst, int32_t n) {
  vector_real_impl::Apply(src, dst, n, [](double x) { return std::exp(x); });
}

void sqrt_VectorReal(const float* src, float* dst, int32_t n) {
  vector_real_impl::Apply(src, dst, n, [](double x) { return std::sqrt(x); });
}

void Inverse_VectorReal(const float* src, float* dst, int32_t n, double value) {
  vector_real_impl::Inverse(src, dst, n, value);
}

void Power_VectorReal(const float* src, float* dst, int32_t n, double power) {
  vector_real_impl::Power(src, dst, n, power);
}

void PowerInt_VectorReal(const float* src, float* dst, int32_t n, int32_t power) {
  vector_real_impl::PowerInt(src, dst, n, power);
}

void InsertSort_VectorReal(float* p, int32_t n) {
  vector_real_impl::InsertSort(p, n);
}

void Correlate_VectorReal(const float* p, const float* q, float* r, int32_t n, bool circular) {
  vector_real_impl::Correlate(p, q, r, n, circular);
}
