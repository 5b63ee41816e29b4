// The shared body of the real vector kernels: one design in two element
// types, instantiated by VectorReal (32-bit reals) and VectorLongReal
// (64-bit reals). Element-wise operations between two vectors compute in
// the element type; operations with a 64-bit scalar, the standard
// functions and the powers compute in 64 bits and round once; sums,
// means, variances and products accumulate in 64 bits.
// Includes nothing but the standard library (the kernel library uses it).
#pragma once
#include <cmath>
#include <cstdint>
#include <cstring>

// These kernels are single loops over arrays that may be the same array
// (element-wise operations may write into their source). Vectorising them
// needs a run-time overlap test, which the default cost model of -O2
// refuses; let the vectoriser weigh it for the kernels.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

namespace vector_real_impl {

template <typename T>
inline bool Valid(T x) {
  return std::isfinite(static_cast<double>(x));
}

template <typename T>
void Set(T* dst, int32_t n, double value) {
  if (dst == nullptr || n <= 0) return;
  const T v = static_cast<T>(value);
  for (int32_t k = 0; k < n; ++k) dst[k] = v;
}

template <typename T>
void Copy(const T* src, T* dst, int32_t n) {
  if (src == nullptr || dst == nullptr || n <= 0 || src == dst) return;
  std::memmove(dst, src, static_cast<size_t>(n) * sizeof(T));
}

template <typename T>
void CopySkip(const T* src, T* dst, int32_t n, int32_t srcStep,
              int32_t dstStep) {
  if (src == nullptr || dst == nullptr || n <= 0) return;
  for (int64_t k = 0; k < n; ++k) dst[k * dstStep] = src[k * srcStep];
}

template <typename T>
void FromInt32(const int32_t* src, T* dst, int32_t n) {
  if (src == nullptr || dst == nullptr || n <= 0) return;
  for (int32_t k = 0; k < n; ++k) dst[k] = static_cast<T>(src[k]);
}

// Truncation toward zero; NaN gives 0 and values beyond the 32-bit range
// saturate, where a plain conversion would be undefined.
template <typename T>
void ToInt32(const T* src, int32_t* dst, int32_t n) {
  if (src == nullptr || dst == nullptr || n <= 0) return;
  for (int32_t k = 0; k < n; ++k) {
    const double v = src[k];
    if (v > -2147483649.0 && v < 2147483648.0) {
      dst[k] = static_cast<int32_t>(v);
    } else {
      dst[k] = std::isnan(v) ? 0 : (v > 0 ? INT32_MAX : INT32_MIN);
    }
  }
}

template <typename T>
void Offset(const T* src, T* dst, int32_t n, double offset) {
  if (src == nullptr || dst == nullptr || n <= 0) return;
  if (offset == 0.0) {
    Copy(src, dst, n);
    return;
  }
  for (int32_t k = 0; k < n; ++k) {
    dst[k] = static_cast<T>(static_cast<double>(src[k]) + offset);
  }
}

// IEEE negation only inverts the sign bit: 0 becomes -0, NaN keeps its
// payload.
template <typename T>
void Negate(const T* src, T* dst, int32_t n) {
  if (src == nullptr || dst == nullptr || n <= 0) return;
  for (int32_t k = 0; k < n; ++k) dst[k] = -src[k];
}

template <typename T>
void Scale(const T* src, T* dst, int32_t n, double a, double b) {
  if (src == nullptr || dst == nullptr || n <= 0) return;
  if (a == 0.0) {
    Set(dst, n, b);
  } else if (a == 1.0) {
    Offset(src, dst, n, b);
  } else if (a == -1.0) {
    if (b == 0.0) {
      Negate(src, dst, n);
    } else {
      for (int32_t k = 0; k < n; ++k) {
        dst[k] = static_cast<T>(b - static_cast<double>(src[k]));
      }
    }
  } else if (b == 0.0) {
    for (int32_t k = 0; k < n; ++k) {
      dst[k] = static_cast<T>(a * static_cast<double>(src[k]));
    }
  } else {
    for (int32_t k = 0; k < n; ++k) {
      dst[k] = static_cast<T>(a * static_cast<double>(src[k]) + b);
    }
  }
}

template <typename T>
void Add(const T* p, const T* q, T* r, int32_t n) {
  if (p == nullptr || q == nullptr || r == nullptr || n <= 0) return;
  for (int32_t k = 0; k < n; ++k) r[k] = p[k] + q[k];
}

template <typename T>
void Subtract(const T* p, const T* q, T* r, int32_t n) {
  if (p == nullptr || q == nullptr || r == nullptr || n <= 0) return;
  for (int32_t k = 0; k < n; ++k) r[k] = p[k] - q[k];
}

template <typename T>
void Multiply(const T* p, const T* q, T* r, int32_t n) {
  if (p == nullptr || q == nullptr || r == nullptr || n <= 0) return;
  for (int32_t k = 0; k < n; ++k) r[k] = p[k] * q[k];
}

template <typename T>
void Divide(const T* p, const T* q, T* r, int32_t n) {
  if (p == nullptr || q == nullptr || r == nullptr || n <= 0) return;
  for (int32_t k = 0; k < n; ++k) r[k] = p[k] / q[k];
}

template <typename T>
void ScaleAndAdd(const T* p, const T* q, T* r, int32_t n, double a) {
  if (p == nullptr || q == nullptr || r == nullptr || n <= 0) return;
  if (a == 0.0) {
    Copy(q, r, n);
  } else if (a == 1.0) {
    Add(p, q, r, n);
  } else if (a == -1.0) {
    Subtract(q, p, r, n);
  } else {
    for (int32_t k = 0; k < n; ++k) {
      r[k] = static_cast<T>(static_cast<double>(q[k]) +
                            a * static_cast<double>(p[k]));
    }
  }
}

template <typename T>
void Accumulate(const int16_t* p, const T* q, T* r, int32_t n) {
  if (p == nullptr || q == nullptr || r == nullptr || n <= 0) return;
  for (int32_t k = 0; k < n; ++k) r[k] = q[k] + static_cast<T>(p[k]);
}

template <typename T>
double GroupSum(const T* s, int32_t g) {
  double sum = 0.0;
  for (int32_t j = 0; j < g; ++j) sum += static_cast<double>(s[j]);
  return sum;
}

template <typename T>
void Compress(const T* src, T* dst, int32_t n, int32_t g, double a, double b) {
  if (src == nullptr || dst == nullptr || n <= 0) return;
  if (g <= 0 || n < g || n % g != 0) return;
  if (g == 1) {
    Scale(src, dst, n, a, b);
    return;
  }
  const int32_t groups = n / g;
  const double f = a / static_cast<double>(g);
  for (int32_t k = 0; k < groups; ++k) {
    // Group k is read completely before dst[k] (k <= k * g) is written.
    const double sum = GroupSum(src + static_cast<int64_t>(k) * g, g);
    dst[k] = static_cast<T>(f * sum + b);
  }
}

template <typename T>
void CompressAndAdd(const T* src, T* dst, int32_t n, int32_t g, double a,
                    double b) {
  if (src == nullptr || dst == nullptr || n <= 0) return;
  if (g <= 0 || n % g != 0) return;
  const int32_t groups = n / g;
  const double f = a / static_cast<double>(g);
  for (int32_t k = 0; k < groups; ++k) {
    const double sum = GroupSum(src + static_cast<int64_t>(k) * g, g);
    dst[k] = static_cast<T>(static_cast<double>(dst[k]) + f * sum + b);
  }
}

// Four 64-bit values side by side; the compiler splits what the target
// lacks into halves, so every target adds the same numbers in the same
// order.
typedef double V4 __attribute__((vector_size(32)));
typedef int64_t V4i __attribute__((vector_size(32)));
typedef float V4f __attribute__((vector_size(16)));

// (Vectors pass by reference: their passing by value differs between
// the targets.)
[[gnu::always_inline]] inline void Load4(const double* p, V4& v) { std::memcpy(&v, p, sizeof v); }

[[gnu::always_inline]] inline void Load4(const float* p, V4& v) {
  V4f f;
  std::memcpy(&f, p, sizeof f);
  v = __builtin_convertvector(f, V4);
}

[[gnu::always_inline]] inline double Total(const V4& a, const V4& b) {
  return ((a[0] + b[0]) + (a[1] + b[1])) + ((a[2] + b[2]) + (a[3] + b[3]));
}

// The 64-bit sum and the number of elements that counted: eight partial
// sums (element k goes to sum k mod 8), so that the loop runs at the pace
// of the memory. An invalid element adds 0 when skipped, so with no
// invalid element both forms give the same sum. x - x is 0 for a finite x
// and NaN for an infinity or a NaN.
template <typename T>
[[gnu::always_inline]] inline double SumCounted(const T* p, int32_t n, bool skipInvalid,
                                                int32_t& counted) {
  counted = 0;
  if (p == nullptr || n <= 0) return 0.0;
  V4 s0 = {0, 0, 0, 0}, s1 = s0;
  double tail[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  int32_t k = 0;
  if (!skipInvalid) {
    for (; k + 8 <= n; k += 8) {
      V4 x0, x1;
      Load4(p + k, x0);
      Load4(p + k + 4, x1);
      s0 += x0;
      s1 += x1;
    }
    for (int32_t j = 0; k < n; ++k, ++j) tail[j] = static_cast<double>(p[k]);
    counted = n;
  } else {
    V4i c0 = {0, 0, 0, 0}, c1 = c0;
    const V4 zero = {0, 0, 0, 0};
    for (; k + 8 <= n; k += 8) {
      V4 x0, x1;
      Load4(p + k, x0);
      Load4(p + k + 4, x1);
      const V4i f0 = (x0 - x0) == zero, f1 = (x1 - x1) == zero;  // -1 where finite
      s0 += f0 ? x0 : zero;
      s1 += f1 ? x1 : zero;
      c0 -= f0;
      c1 -= f1;
    }
    int32_t c = static_cast<int32_t>((c0[0] + c0[1]) + (c0[2] + c0[3]) + (c1[0] + c1[1]) +
                                     (c1[2] + c1[3]));
    for (int32_t j = 0; k < n; ++k, ++j) {
      const double x = static_cast<double>(p[k]);
      if (x - x == 0.0) {
        tail[j] = x;
        ++c;
      }
    }
    counted = c;
  }
  s0 += V4{tail[0], tail[1], tail[2], tail[3]};
  s1 += V4{tail[4], tail[5], tail[6], tail[7]};
  return Total(s0, s1);
}

template <typename T>
[[gnu::always_inline]] inline double Sum(const T* p, int32_t n, bool skipInvalid) {
  int32_t counted;
  return SumCounted(p, n, skipInvalid, counted);
}

template <typename T>
[[gnu::always_inline]] inline double Mean(const T* p, int32_t n, bool skipInvalid, double nan) {
  int32_t counted;
  const double s = SumCounted(p, n, skipInvalid, counted);
  if (counted > 0) return s / static_cast<double>(counted);
  if (skipInvalid && p != nullptr && n > 0) return nan;
  return 0.0;
}

// Two passes: the mean first, then the squared deviations from it (with
// the usual correction for the rounding of the mean). A trace riding on a
// large offset keeps its precision, which the one-pass sum-of-squares
// formula loses to cancellation. Eight partial sums of each, as in the sum.
template <typename T>
[[gnu::always_inline]] inline double Variance(const T* p, int32_t n, double& mean) {
  if (p == nullptr || n <= 1) return 0.0;
  int32_t counted;
  const double m = SumCounted(p, n, false, counted) / static_cast<double>(n);
  mean = m;
  const V4 mv = {m, m, m, m};
  V4 d0 = {0, 0, 0, 0}, d1 = d0, q0 = d0, q1 = d0;
  int32_t k = 0;
  for (; k + 8 <= n; k += 8) {
    V4 a, b;
    Load4(p + k, a);
    Load4(p + k + 4, b);
    a -= mv;
    b -= mv;
    d0 += a;
    d1 += b;
    q0 += a * a;
    q1 += b * b;
  }
  double dt[8] = {0, 0, 0, 0, 0, 0, 0, 0}, qt[8] = {0, 0, 0, 0, 0, 0, 0, 0};
  for (int32_t j = 0; k < n; ++k, ++j) {
    dt[j] = static_cast<double>(p[k]) - m;
    qt[j] = dt[j] * dt[j];
  }
  d0 += V4{dt[0], dt[1], dt[2], dt[3]};
  d1 += V4{dt[4], dt[5], dt[6], dt[7]};
  q0 += V4{qt[0], qt[1], qt[2], qt[3]};
  q1 += V4{qt[4], qt[5], qt[6], qt[7]};
  const double d = Total(d0, d1);
  return (Total(q0, q1) - d * d / static_cast<double>(n)) / static_cast<double>(n - 1);
}

template <typename T>
double ScalarProduct(const T* p, const T* q, int32_t n) {
  if (p == nullptr || q == nullptr || n <= 0) return 0.0;
  double s0 = 0.0, s1 = 0.0;
  int32_t k = 0;
  for (; k + 2 <= n; k += 2) {
    s0 += static_cast<double>(p[k]) * static_cast<double>(q[k]);
    s1 += static_cast<double>(p[k + 1]) * static_cast<double>(q[k + 1]);
  }
  for (; k < n; ++k) s0 += static_cast<double>(p[k]) * static_cast<double>(q[k]);
  return s0 + s1;
}

template <typename T>
void Limits(const T* p, int32_t n, double& min, double& max, int32_t& minIndex,
            int32_t& maxIndex, bool countZeros) {
  minIndex = 0;
  maxIndex = 0;
  if (p == nullptr || n <= 0) return;
  min = static_cast<double>(p[0]);
  max = static_cast<double>(p[0]);
  auto takesPart = [countZeros](T x) {
    return Valid(x) && (countZeros || x != T(0));
  };
  int32_t first = 0;
  while (first < n && !takesPart(p[first])) ++first;
  if (first == n) return;
  T lo = p[first], hi = p[first];
  int32_t loAt = first, hiAt = first;
  for (int32_t k = first + 1; k < n; ++k) {
    const T x = p[k];
    if (!takesPart(x)) continue;
    if (x < lo) {
      lo = x;
      loAt = k;
    } else if (x > hi) {
      hi = x;
      hiAt = k;
    }
  }
  min = static_cast<double>(lo);
  max = static_cast<double>(hi);
  minIndex = loAt;
  maxIndex = hiAt;
}

template <typename T>
void Clip(const T* src, T* dst, int32_t n, double low, double lowValue,
          int32_t& lowCount, double high, double highValue,
          int32_t& highCount) {
  if (src == nullptr || dst == nullptr || n <= 0) return;
  if (low >= high) {
    Set(dst, n, lowValue);
    return;
  }
  const T lo = static_cast<T>(lowValue), hi = static_cast<T>(highValue);
  int32_t lc = 0, hc = 0;
  for (int32_t k = 0; k < n; ++k) {
    const double x = static_cast<double>(src[k]);
    if (x <= low) {
      dst[k] = lo;
      ++lc;
    } else if (x >= high) {
      dst[k] = hi;
      ++hc;
    } else {
      dst[k] = src[k];
    }
  }
  lowCount += lc;
  highCount += hc;
}

template <typename T>
int32_t Search(const T* p, int32_t n, double lo, double hi) {
  if (p == nullptr || n <= 0) return -1;
  for (int32_t k = 0; k < n; ++k) {
    const double x = static_cast<double>(p[k]);
    if (lo <= x && x <= hi) return k;
  }
  return -1;
}

// The bin of each element is (offset + x) / width truncated toward zero;
// the comparisons are made on the quotient itself, so a quotient beyond
// the 32-bit range counts above or below instead of overflowing.
template <typename T>
void Histogram(const T* p, int32_t n, double offset, double width, T* bins,
               int32_t m, int32_t& below, int32_t& above) {
  if (p == nullptr || bins == nullptr || n <= 0 || m <= 0) return;
  if (!(width > 0.0)) return;
  below = 0;
  above = 0;
  if constexpr (sizeof(T) == sizeof(int32_t)) {
    // 32-bit reals: counted as 32-bit integers in place, converted at the
    // end (a 32-bit real cannot count past 2^24 one by one).
    for (int32_t k = 0; k < m; ++k) {
      const int32_t zero = 0;
      std::memcpy(bins + k, &zero, sizeof zero);
    }
    for (int32_t k = 0; k < n; ++k) {
      const double q = (offset + static_cast<double>(p[k])) / width;
      if (!(q > -1.0)) {
        ++below;
      } else if (q >= static_cast<double>(m)) {
        ++above;
      } else {
        const int32_t b = static_cast<int32_t>(q);
        int32_t c;
        std::memcpy(&c, bins + b, sizeof c);
        ++c;
        std::memcpy(bins + b, &c, sizeof c);
      }
    }
    for (int32_t k = 0; k < m; ++k) {
      int32_t c;
      std::memcpy(&c, bins + k, sizeof c);
      bins[k] = static_cast<T>(c);
    }
  } else {
    for (int32_t k = 0; k < m; ++k) bins[k] = T(0);
    for (int32_t k = 0; k < n; ++k) {
      const double q = (offset + static_cast<double>(p[k])) / width;
      if (!(q > -1.0)) {
        ++below;
      } else if (q >= static_cast<double>(m)) {
        ++above;
      } else {
        bins[static_cast<int32_t>(q)] += T(1);
      }
    }
  }
}

template <typename T, typename F>
void Apply(const T* src, T* dst, int32_t n, F f) {
  if (src == nullptr || dst == nullptr || n <= 0) return;
  for (int32_t k = 0; k < n; ++k) {
    dst[k] = static_cast<T>(f(static_cast<double>(src[k])));
  }
}

template <typename T>
void Inverse(const T* src, T* dst, int32_t n, double value) {
  Apply(src, dst, n, [value](double x) { return value / x; });
}

template <typename T>
void Power(const T* src, T* dst, int32_t n, double power) {
  if (src == nullptr || dst == nullptr || n <= 0) return;
  if (power == 0.0) {
    Set(dst, n, 1.0);
  } else if (power == 1.0) {
    Copy(src, dst, n);
  } else if (power == -1.0) {
    Inverse(src, dst, n, 1.0);
  } else {
    Apply(src, dst, n, [power](double x) { return std::pow(x, power); });
  }
}

template <typename T>
void PowerInt(const T* src, T* dst, int32_t n, int32_t power) {
  if (src == nullptr || dst == nullptr || n <= 0) return;
  switch (power) {
    case 0:
      Set(dst, n, 1.0);
      break;
    case 1:
      Copy(src, dst, n);
      break;
    case 2:
      for (int32_t k = 0; k < n; ++k) dst[k] = src[k] * src[k];
      break;
    case 3:
      for (int32_t k = 0; k < n; ++k) dst[k] = src[k] * src[k] * src[k];
      break;
    case -1:
      Inverse(src, dst, n, 1.0);
      break;
    default:
      Power(src, dst, n, static_cast<double>(power));
      break;
  }
}

// Straight insertion: an element moves only past strictly greater ones,
// so equal elements keep their order.
template <typename T>
void InsertSort(T* p, int32_t n) {
  if (p == nullptr || n <= 1) return;
  for (int32_t i = 1; i < n; ++i) {
    const T x = p[i];
    int32_t j = i;
    while (j > 0 && p[j - 1] > x) {
      p[j] = p[j - 1];
      --j;
    }
    p[j] = x;
  }
}

template <typename T>
void Correlate(const T* p, const T* q, T* r, int32_t n, bool circular) {
  if (p == nullptr || q == nullptr || r == nullptr || n <= 0) return;
  for (int32_t i = 0; i < n; ++i) {
    double s = 0.0;
    const int32_t straight = n - i;  // terms without wrap
    for (int32_t j = 0; j < straight; ++j) {
      s += static_cast<double>(p[j]) * static_cast<double>(q[i + j]);
    }
    if (circular) {
      for (int32_t j = straight; j < n; ++j) {
        s += static_cast<double>(p[j]) * static_cast<double>(q[i + j - n]);
      }
    }
    r[i] = static_cast<T>(s);
  }
}

}  // namespace vector_real_impl
