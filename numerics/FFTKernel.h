// The shared body of the complex FFT on separate real and imaginary
// arrays, instantiated by FFTReal (32-bit) and FFTLongReal (64-bit).
//
// An in-place radix-2 decimation-in-time transform: bit-reversed
// reordering, then butterflies over the spans 1, 2, 4, ... below n,
// X[k] = sum over j of x[j] exp(sign 2 pi i j k / n), no normalisation.
// Two spans are fused into one pass over the data (the same butterflies
// in the same order, so the result is that of the plain radix-2 form),
// and the small spans are run block by block while a block is in cache.
// The twiddle factors are 64-bit and come from tables made once per span
// with the library's sine and cosine (exact at the quarter turns), which
// keeps the transform accurate to a few ulps even for long transforms.
#pragma once
#include <atomic>
#include <cmath>
#include <cstdint>
#include <memory>
#include <mutex>

// The butterfly loops run over distinct quarters of the data; let the
// vectoriser weigh its run-time checks (refused by the -O2 default).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

namespace fft_impl {

inline bool IsPowerOfTwo(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

// cos and sin of pi j / m for j = 0 .. m-1 (m = 2^level).
struct TwiddleSpan {
  const double* c;
  const double* s;
};

inline TwiddleSpan Twiddles(int level) {
  constexpr int kLevels = 31;
  struct Table {
    std::atomic<double*> data[kLevels] = {};
    std::mutex lock;
  };
  static Table table;
  const int64_t m = int64_t{1} << level;
  double* d = table.data[level].load(std::memory_order_acquire);
  if (d == nullptr) {
    std::lock_guard<std::mutex> guard(table.lock);
    d = table.data[level].load(std::memory_order_relaxed);
    if (d == nullptr) {
      // Kept for the rest of the run; a span's table never moves, so a
      // transform running on another thread is never disturbed.
      d = new double[2 * m];
      const double pi = 3.141592653589793;
      for (int64_t j = 0; j < m; ++j) {
        double c, s;
        if (2 * j == m) {
          c = 0.0;
          s = 1.0;
        } else if (2 * j < m) {
          const double a = pi * static_cast<double>(j) / static_cast<double>(m);
          c = std::cos(a);
          s = std::sin(a);
        } else {
          // Past the quarter turn: rotate the first quarter by 90 degrees,
          // so that W(j + m/2) = i W(j) holds exactly.
          const double a =
              pi * static_cast<double>(j - m / 2) / static_cast<double>(m);
          c = -std::sin(a);
          s = std::cos(a);
        }
        d[j] = c;
        d[m + j] = s;
      }
      table.data[level].store(d, std::memory_order_release);
    }
  }
  return TwiddleSpan{d, d + m};
}

// Twiddle product t = w x: 64-bit, rounded to the element type.
template <typename T>
inline void Mul(double wr, double wi, T xr, T xi, T& tr, T& ti) {
  tr = static_cast<T>(wr * static_cast<double>(xr) - wi * static_cast<double>(xi));
  ti = static_cast<T>(wr * static_cast<double>(xi) + wi * static_cast<double>(xr));
}

template <typename T>
void BitReverse(T* __restrict re, T* __restrict im, int32_t n) {
  int32_t j = 0;
  for (int32_t i = 0; i < n - 1; ++i) {
    if (i < j) {
      const T tr = re[i];
      re[i] = re[j];
      re[j] = tr;
      const T ti = im[i];
      im[i] = im[j];
      im[j] = ti;
    }
    int32_t bit = n >> 1;
    while (j & bit) {
      j ^= bit;
      bit >>= 1;
    }
    j |= bit;
  }
}

// Spans 1 and 2 together over [0, len): four-point butterflies whose
// twiddles are 1 and sign i.
template <typename T>
void FirstPass(T* __restrict re, T* __restrict im, int32_t len, int sign) {
  const T sg = static_cast<T>(sign);
  for (int32_t k = 0; k < len; k += 4) {
    const T r0 = re[k], r1 = re[k + 1], r2 = re[k + 2], r3 = re[k + 3];
    const T i0 = im[k], i1 = im[k + 1], i2 = im[k + 2], i3 = im[k + 3];
    // span 1
    const T b0r = r0 + r1, b0i = i0 + i1, b1r = r0 - r1, b1i = i0 - i1;
    const T b2r = r2 + r3, b2i = i2 + i3, b3r = r2 - r3, b3i = i2 - i3;
    // span 2: t = (sign i) b3 = (-sign b3i, sign b3r)
    const T tr = -sg * b3i, ti = sg * b3r;
    re[k] = b0r + b2r;
    im[k] = b0i + b2i;
    re[k + 2] = b0r - b2r;
    im[k + 2] = b0i - b2i;
    re[k + 1] = b1r + tr;
    im[k + 1] = b1i + ti;
    re[k + 3] = b1r - tr;
    im[k + 3] = b1i - ti;
  }
}

// The butterflies of spans m and 2m on one block of 4m points, given as
// its four quarters (distinct memory, hence restrict).
template <typename T>
void PairBlock(T* __restrict r0, T* __restrict r1, T* __restrict r2, T* __restrict r3,
               T* __restrict i0, T* __restrict i1, T* __restrict i2, T* __restrict i3,
               const double* __restrict c1v, const double* __restrict s1v,
               const double* __restrict c2v, const double* __restrict s2v, int32_t m,
               int sign) {
  const double sg = sign;
  const T sgT = static_cast<T>(sign);
  for (int32_t j = 0; j < m; ++j) {
    const double c1 = c1v[j], s1 = sg * s1v[j];
    const double c2 = c2v[j], s2 = sg * s2v[j];
    T tr, ti;
    Mul(c1, s1, r1[j], i1[j], tr, ti);
    const T b0r = r0[j] + tr, b0i = i0[j] + ti;
    const T b1r = r0[j] - tr, b1i = i0[j] - ti;
    Mul(c1, s1, r3[j], i3[j], tr, ti);
    const T b2r = r2[j] + tr, b2i = i2[j] + ti;
    const T b3r = r2[j] - tr, b3i = i2[j] - ti;
    Mul(c2, s2, b2r, b2i, tr, ti);
    r0[j] = b0r + tr;
    i0[j] = b0i + ti;
    r2[j] = b0r - tr;
    i2[j] = b0i - ti;
    // W(2m, j + m) = (sign i) W(2m, j), exact in the table.
    T ur, ui;
    Mul(c2, s2, b3r, b3i, ur, ui);
    tr = -sgT * ui;
    ti = sgT * ur;
    r1[j] = b1r + tr;
    i1[j] = b1i + ti;
    r3[j] = b1r - tr;
    i3[j] = b1i - ti;
  }
}

// Spans m and 2m together over [0, len), len a multiple of 4m.
template <typename T>
void PairPass(T* re, T* im, int32_t len, int level, int sign) {
  const int32_t m = int32_t{1} << level;
  const TwiddleSpan w1 = Twiddles(level);
  const TwiddleSpan w2 = Twiddles(level + 1);
  for (int32_t k = 0; k < len; k += 4 * m) {
    T* r = re + k;
    T* i = im + k;
    PairBlock(r, r + m, r + 2 * m, r + 3 * m, i, i + m, i + 2 * m, i + 3 * m, w1.c, w1.s,
              w2.c, w2.s, m, sign);
  }
}

// The butterflies of span m on one block of 2m points.
template <typename T>
void SingleBlock(T* __restrict r0, T* __restrict r1, T* __restrict i0, T* __restrict i1,
                 const double* __restrict cv, const double* __restrict sv, int32_t m,
                 int sign) {
  const double sg = sign;
  for (int32_t j = 0; j < m; ++j) {
    T tr, ti;
    Mul(cv[j], sg * sv[j], r1[j], i1[j], tr, ti);
    const T ar = r0[j], ai = i0[j];
    r0[j] = ar + tr;
    i0[j] = ai + ti;
    r1[j] = ar - tr;
    i1[j] = ai - ti;
  }
}

// The last span alone (m = n / 2) when the number of spans is odd.
template <typename T>
void SinglePass(T* re, T* im, int32_t len, int level, int sign) {
  const int32_t m = int32_t{1} << level;
  const TwiddleSpan w = Twiddles(level);
  for (int32_t k = 0; k < len; k += 2 * m) {
    SingleBlock(re + k, re + k + m, im + k, im + k + m, w.c, w.s, m, sign);
  }
}

// Spans are run block by block while the block stays in cache.
constexpr int kBlockLevels = 12;

template <typename T>
bool Transform(T* re, T* im, int32_t n, int sign) {
  if (re == nullptr || im == nullptr || !IsPowerOfTwo(n)) return false;
  if (n == 1) return true;
  BitReverse(re, im, n);
  int levels = 0;
  while ((int32_t{1} << levels) < n) ++levels;
  if (levels == 1) {
    SinglePass(re, im, n, 0, sign);
    return true;
  }
  // Levels 0 and 1, then pairs of levels, within blocks of 2^b points.
  const int b = levels < kBlockLevels ? levels : kBlockLevels;
  const int32_t block = int32_t{1} << b;
  int next = 2;
  while (next + 2 <= b) next += 2;
  for (int32_t base = 0; base < n; base += block) {
    FirstPass(re + base, im + base, block, sign);
    for (int level = 2; level + 2 <= b; level += 2) {
      PairPass(re + base, im + base, block, level, sign);
    }
  }
  // The larger spans over the whole array.
  int level = next;
  for (; level + 2 <= levels; level += 2) PairPass(re, im, n, level, sign);
  if (level < levels) SinglePass(re, im, n, level, sign);
  return true;
}

}  // namespace fft_impl
