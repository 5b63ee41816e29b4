// The shared body of the complex FFT on separate real and imaginary
// arrays, instantiated by FFTReal (32-bit) and FFTLongReal (64-bit).
//
// An in-place radix-2 decimation-in-time transform: bit-reversed
// reordering, then butterflies over the spans 1, 2, 4, ... below n,
// X[k] = sum over j of x[j] exp(sign 2 pi i j k / n), no normalisation.
// Two spans are fused into one pass over the data (the same butterflies
// in the same order, so the result is that of the plain radix-2 form).
//
// Memory, not arithmetic, bounds the long transforms, so every stage is
// ordered for the cache: the reordering moves square tiles of rows (each
// row a run of whole cache lines), the small spans run block by block
// while a block is in cache, and the large spans run several at a time on
// narrow columns of the array. Only the order in which butterflies run
// changes, never their arithmetic, so the result does not depend on it.
//
// The twiddle factors come from tables made once per span with the
// library's sine and cosine in 64 bits (exact at the quarter turns), which
// keeps the transform accurate to a few ulps even for long transforms; the
// 32-bit transform uses them rounded to 32 bits and 32-bit arithmetic.
//
// Everything here is inlined into the entry points of the two modules,
// which are compiled once per instruction set and chosen at run time.
#pragma once
#include <atomic>
#include <cmath>
#include <cstdint>
#include <mutex>
#include <type_traits>

#define FFT_INLINE [[gnu::always_inline]] inline

namespace fft_impl {

inline bool IsPowerOfTwo(int32_t n) { return n > 0 && (n & (n - 1)) == 0; }

inline int Log2(int32_t n) {
  int levels = 0;
  while ((int32_t{1} << levels) < n) ++levels;
  return levels;
}

// cos and sin of pi j / m for j = 0 .. m-1 (m = 2^level).
template <typename T>
struct TwiddleSpan {
  const T* c;
  const T* s;
};

template <typename T>
TwiddleSpan<T> Twiddles(int level);

template <>
inline TwiddleSpan<double> Twiddles<double>(int level) {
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
  return TwiddleSpan<double>{d, d + m};
}

// The 64-bit table rounded to 32 bits.
template <>
inline TwiddleSpan<float> Twiddles<float>(int level) {
  constexpr int kLevels = 31;
  struct Table {
    std::atomic<float*> data[kLevels] = {};
    std::mutex lock;
  };
  static Table table;
  const int64_t m = int64_t{1} << level;
  float* d = table.data[level].load(std::memory_order_acquire);
  if (d == nullptr) {
    const TwiddleSpan<double> w = Twiddles<double>(level);
    std::lock_guard<std::mutex> guard(table.lock);
    d = table.data[level].load(std::memory_order_relaxed);
    if (d == nullptr) {
      d = new float[2 * m];
      for (int64_t j = 0; j < m; ++j) {
        d[j] = static_cast<float>(w.c[j]);
        d[m + j] = static_cast<float>(w.s[j]);
      }
      table.data[level].store(d, std::memory_order_release);
    }
  }
  return TwiddleSpan<float>{d, d + m};
}

// Twiddle product t = w x.
template <typename T>
FFT_INLINE void Mul(T wr, T wi, T xr, T xi, T& tr, T& ti) {
  tr = wr * xr - wi * xi;
  ti = wr * xi + wi * xr;
}

inline uint32_t ReverseBits(uint32_t x, int bits) {
  uint32_t r = 0;
  for (int b = 0; b < bits; ++b) {
    r = (r << 1) | (x & 1);
    x >>= 1;
  }
  return r;
}

// The pairs (i, rev i) with i < rev i for a transform of 2^level points,
// made once per level and kept for the rest of the run, packed as
// i << 16 | rev i (levels below kPairLevels only).
constexpr int kPairLevels = 12;

inline const uint32_t* SwapPairs(int level, int32_t& count) {
  struct Table {
    std::atomic<uint32_t*> data[kPairLevels] = {};
    std::atomic<int32_t> count[kPairLevels] = {};
    std::mutex lock;
  };
  static Table table;
  uint32_t* d = table.data[level].load(std::memory_order_acquire);
  if (d == nullptr) {
    std::lock_guard<std::mutex> guard(table.lock);
    d = table.data[level].load(std::memory_order_relaxed);
    if (d == nullptr) {
      const uint32_t n = uint32_t{1} << level;
      d = new uint32_t[n / 2 + 1];
      int32_t c = 0;
      for (uint32_t i = 0; i < n; ++i) {
        const uint32_t j = ReverseBits(i, level);
        if (i < j) d[c++] = i << 16 | j;
      }
      table.count[level].store(c, std::memory_order_relaxed);
      table.data[level].store(d, std::memory_order_release);
    }
  }
  count = table.count[level].load(std::memory_order_relaxed);
  return d;
}

// The element-by-element reordering, for transforms that fit in cache:
// the swaps from the table, without a test per element.
template <typename T>
FFT_INLINE void BitReverseSmall(T* __restrict re, T* __restrict im, int32_t n) {
  int32_t count = 0;
  const uint32_t* pairs = SwapPairs(Log2(n), count);
  for (int32_t p = 0; p < count; ++p) {
    const uint32_t i = pairs[p] >> 16, j = pairs[p] & 0xFFFF;
    const T tr = re[i];
    re[i] = re[j];
    re[j] = tr;
    const T ti = im[i];
    im[i] = im[j];
    im[j] = ti;
  }
}

// An index of L bits is (a, b, c): a the top and c the bottom kTileBits,
// b the middle. Its reverse is (rev c, rev b, rev a), so the tile of all
// (a, *, c) with middle b goes whole onto the tile with middle rev b,
// transposed. Tiles are swapped in pairs through a small buffer; each
// row of a tile is a run of 2^kTileBits neighbours.
constexpr int kTileBits = 4;

template <typename T>
FFT_INLINE void BitReverse(T* __restrict re, T* __restrict im, int32_t n) {
  constexpr int32_t Q = int32_t{1} << kTileBits;
  const int levels = Log2(n);
  if (levels < kPairLevels) {
    BitReverseSmall(re, im, n);
    return;
  }
  const int midBits = levels - 2 * kTileBits;
  const int high = levels - kTileBits;  // shift of a
  const uint32_t mids = uint32_t{1} << midBits;
  int32_t revQ[Q];
  for (int32_t a = 0; a < Q; ++a) revQ[a] = static_cast<int32_t>(ReverseBits(uint32_t(a), kTileBits));
  alignas(64) T br[Q * Q], bi[Q * Q], cr[Q * Q], ci[Q * Q];
  for (uint32_t b = 0; b < mids; ++b) {
    const uint32_t b2 = ReverseBits(b, midBits);
    if (b2 < b) continue;
    const int64_t off1 = int64_t(b) << kTileBits, off2 = int64_t(b2) << kTileBits;
    for (int32_t a = 0; a < Q; ++a) {
      const int64_t row = (int64_t(a) << high) + off1;
      for (int32_t c = 0; c < Q; ++c) {
        br[a * Q + c] = re[row + c];
        bi[a * Q + c] = im[row + c];
      }
    }
    if (b2 != b) {
      for (int32_t a = 0; a < Q; ++a) {
        const int64_t row = (int64_t(a) << high) + off2;
        for (int32_t c = 0; c < Q; ++c) {
          cr[a * Q + c] = re[row + c];
          ci[a * Q + c] = im[row + c];
        }
      }
    }
    // (a, b, c) -> (rev c, b2, rev a), and back for the partner tile.
    for (int32_t c = 0; c < Q; ++c) {
      const int64_t row = (int64_t(revQ[c]) << high) + off2;
      for (int32_t a = 0; a < Q; ++a) {
        re[row + revQ[a]] = br[a * Q + c];
        im[row + revQ[a]] = bi[a * Q + c];
      }
    }
    if (b2 != b) {
      for (int32_t c = 0; c < Q; ++c) {
        const int64_t row = (int64_t(revQ[c]) << high) + off1;
        for (int32_t a = 0; a < Q; ++a) {
          re[row + revQ[a]] = cr[a * Q + c];
          im[row + revQ[a]] = ci[a * Q + c];
        }
      }
    }
  }
}

// Spans 1 and 2 together over [0, len): four-point butterflies whose
// twiddles are 1 and sign i. Each group of four runs in one vector of its
// real and one of its imaginary parts; a difference is taken as the sum
// with a factor -1 and sign i as a product with sign +-1, all of which are
// exact, so the results are those of the plain scalar butterflies.
template <typename T>
FFT_INLINE void FirstPass(T* __restrict re, T* __restrict im, int32_t len, int sign) {
  typedef T V __attribute__((vector_size(4 * sizeof(T))));
  const T sg = static_cast<T>(sign);
  const V pm = {T(1), T(-1), T(1), T(-1)};
  const V fr = {T(1), -sg, T(-1), sg};
  const V fi = {T(1), sg, T(-1), -sg};
  for (int32_t k = 0; k < len; k += 4) {
    V r, i;
    __builtin_memcpy(&r, re + k, sizeof(V));
    __builtin_memcpy(&i, im + k, sizeof(V));
    // The shuffles take constant lanes (0 to 3 of the first vector, 4 to 7
    // of the second), which GCC and clang both compile.
    // span 1: (x0 + x1, x0 - x1, x2 + x3, x2 - x3)
    const V br = __builtin_shufflevector(r, r, 0, 0, 2, 2) + __builtin_shufflevector(r, r, 1, 1, 3, 3) * pm;
    const V bi = __builtin_shufflevector(i, i, 0, 0, 2, 2) + __builtin_shufflevector(i, i, 1, 1, 3, 3) * pm;
    // span 2: (b0 + b2, b1 + t, b0 - b2, b1 - t), t = (sign i) b3
    const V outR = __builtin_shufflevector(br, br, 0, 1, 0, 1) + __builtin_shufflevector(br, bi, 2, 7, 2, 7) * fr;
    const V outI = __builtin_shufflevector(bi, bi, 0, 1, 0, 1) + __builtin_shufflevector(bi, br, 2, 7, 2, 7) * fi;
    __builtin_memcpy(re + k, &outR, sizeof(V));
    __builtin_memcpy(im + k, &outI, sizeof(V));
  }
}

// The butterflies of spans m and 2m on m consecutive positions of one
// block of 4m points, given as its four quarters (distinct memory, hence
// restrict), with the twiddles of those positions.
template <typename T>
FFT_INLINE void PairBlock(T* __restrict r0, T* __restrict r1, T* __restrict r2, T* __restrict r3,
                          T* __restrict i0, T* __restrict i1, T* __restrict i2, T* __restrict i3,
                          const T* __restrict c1v, const T* __restrict s1v,
                          const T* __restrict c2v, const T* __restrict s2v, int32_t m,
                          int sign) {
  const T sg = static_cast<T>(sign);
  for (int32_t j = 0; j < m; ++j) {
    const T c1 = c1v[j], s1 = sg * s1v[j];
    const T c2 = c2v[j], s2 = sg * s2v[j];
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
    tr = -sg * ui;
    ti = sg * ur;
    r1[j] = b1r + tr;
    i1[j] = b1i + ti;
    r3[j] = b1r - tr;
    i3[j] = b1i - ti;
  }
}

// Spans m and 2m together over [0, len), len a multiple of 4m.
template <typename T>
FFT_INLINE void PairPass(T* re, T* im, int32_t len, int level, int sign) {
  const int32_t m = int32_t{1} << level;
  const TwiddleSpan<T> w1 = Twiddles<T>(level);
  const TwiddleSpan<T> w2 = Twiddles<T>(level + 1);
  for (int32_t k = 0; k < len; k += 4 * m) {
    T* r = re + k;
    T* i = im + k;
    PairBlock(r, r + m, r + 2 * m, r + 3 * m, i, i + m, i + 2 * m, i + 3 * m, w1.c, w1.s,
              w2.c, w2.s, m, sign);
  }
}

// The butterflies of span m on m consecutive positions of one block of
// 2m points.
template <typename T>
FFT_INLINE void SingleBlock(T* __restrict r0, T* __restrict r1, T* __restrict i0,
                            T* __restrict i1, const T* __restrict cv, const T* __restrict sv,
                            int32_t m, int sign) {
  const T sg = static_cast<T>(sign);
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
FFT_INLINE void SinglePass(T* re, T* im, int32_t len, int level, int sign) {
  const int32_t m = int32_t{1} << level;
  const TwiddleSpan<T> w = Twiddles<T>(level);
  for (int32_t k = 0; k < len; k += 2 * m) {
    SingleBlock(re + k, re + k + m, im + k, im + k + m, w.c, w.s, m, sign);
  }
}

// The spans 2^lo .. 2^(hi-1) over the whole array, hi - lo of them: the
// pairs of spans, then a single one when the count is odd. The array is
// seen as rows of 2^lo points; the spans combine rows 2^(hi-lo) apart at
// most, so they run on one narrow column of 2^(hi-lo) rows at a time,
// which stays in cache from the first of these spans to the last.
constexpr int32_t kColumn = 32;

template <typename T>
FFT_INLINE void ColumnPasses(T* re, T* im, int32_t n, int lo, int hi, int sign) {
  const int32_t stride = int32_t{1} << lo;
  const int32_t rows = int32_t{1} << (hi - lo);
  const int32_t width = stride < kColumn ? stride : kColumn;
  for (int64_t base = 0; base < n; base += int64_t{1} << hi) {
    for (int32_t j0 = 0; j0 < stride; j0 += width) {
      T* r = re + base + j0;
      T* i = im + base + j0;
      int level = lo;
      for (; level + 2 <= hi; level += 2) {
        const TwiddleSpan<T> w1 = Twiddles<T>(level);
        const TwiddleSpan<T> w2 = Twiddles<T>(level + 1);
        const int32_t m = int32_t{1} << (level - lo);  // rows apart
        const int64_t d = int64_t(m) * stride;
        for (int32_t rb = 0; rb < rows; rb += 4 * m) {
          for (int32_t q = 0; q < m; ++q) {
            const int64_t p = int64_t(rb + q) * stride;
            const int64_t t = int64_t(q) * stride + j0;
            PairBlock(r + p, r + p + d, r + p + 2 * d, r + p + 3 * d, i + p, i + p + d,
                      i + p + 2 * d, i + p + 3 * d, w1.c + t, w1.s + t, w2.c + t, w2.s + t,
                      width, sign);
          }
        }
      }
      if (level < hi) {
        const TwiddleSpan<T> w = Twiddles<T>(level);
        const int32_t m = int32_t{1} << (level - lo);
        const int64_t d = int64_t(m) * stride;
        for (int32_t rb = 0; rb < rows; rb += 2 * m) {
          for (int32_t q = 0; q < m; ++q) {
            const int64_t p = int64_t(rb + q) * stride;
            const int64_t t = int64_t(q) * stride + j0;
            SingleBlock(r + p, r + p + d, i + p, i + p + d, w.c + t, w.s + t, width, sign);
          }
        }
      }
    }
  }
}

// Small spans are run block by block while the block stays in cache; the
// large ones at most kColumnLevels at a time on columns. Four levels keep a
// column (16 rows of kColumn points) in the first-level cache, which beats
// fewer sweeps over the array with columns that spill from it. The count
// is even: every group then starts at an even level, so the spans pair up
// the same whatever the count, and so do the results, bit for bit.
constexpr int kBlockLevels = 12;
constexpr int kColumnLevels = 4;
static_assert(kColumnLevels % 2 == 0, "groups of columns start at even levels");

// The butterflies of all spans on data already in bit-reversed order.
template <typename T>
FFT_INLINE void Butterflies(T* re, T* im, int32_t n, int sign) {
  if (n == 1) return;
  const int levels = Log2(n);
  if (levels == 1) {
    SinglePass(re, im, n, 0, sign);
    return;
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
  // The larger spans, a group of columns passes at a time.
  for (int lo = next; lo < levels; lo += kColumnLevels) {
    const int hi = lo + kColumnLevels < levels ? lo + kColumnLevels : levels;
    ColumnPasses(re, im, n, lo, hi, sign);
  }
}

template <typename T>
FFT_INLINE bool Transform(T* re, T* im, int32_t n, int sign) {
  if (re == nullptr || im == nullptr || !IsPowerOfTwo(n)) return false;
  if (n == 1) return true;
  BitReverse(re, im, n);
  Butterflies(re, im, n, sign);
  return true;
}

// The even samples x[2k] to zr[rev k] and the odd ones x[2k+1] to
// zi[rev k], rev reversing the bits of k below h: the split of the real
// transform and the reordering of its half-length transform in one pass,
// out of place. Large h goes in tiles as BitReverse does, each row of a
// source tile a run of 2 Q interleaved samples.
template <typename T>
FFT_INLINE void SplitReverse(const T* __restrict x, T* __restrict zr, T* __restrict zi,
                             int32_t h) {
  constexpr int32_t Q = int32_t{1} << kTileBits;
  const int levels = Log2(h);
  if (levels < 2 * kTileBits + 2) {
    int32_t j = 0;
    for (int32_t k = 0; k < h; ++k) {
      zr[j] = x[2 * k];
      zi[j] = x[2 * k + 1];
      int32_t bit = h >> 1;
      while (j & bit) {
        j ^= bit;
        bit >>= 1;
      }
      j |= bit;
    }
    return;
  }
  const int midBits = levels - 2 * kTileBits;
  const int high = levels - kTileBits;
  const uint32_t mids = uint32_t{1} << midBits;
  int32_t revQ[Q];
  for (int32_t a = 0; a < Q; ++a) revQ[a] = static_cast<int32_t>(ReverseBits(uint32_t(a), kTileBits));
  alignas(64) T br[Q * Q], bi[Q * Q];
  for (uint32_t b = 0; b < mids; ++b) {
    const int64_t off1 = int64_t(b) << kTileBits;
    const int64_t off2 = int64_t(ReverseBits(b, midBits)) << kTileBits;
    for (int32_t a = 0; a < Q; ++a) {
      const T* src = x + 2 * ((int64_t(a) << high) + off1);
      for (int32_t c = 0; c < Q; ++c) {
        br[a * Q + c] = src[2 * c];
        bi[a * Q + c] = src[2 * c + 1];
      }
    }
    for (int32_t c = 0; c < Q; ++c) {
      const int64_t row = (int64_t(revQ[c]) << high) + off2;
      for (int32_t a = 0; a < Q; ++a) {
        zr[row + revQ[a]] = br[a * Q + c];
        zi[row + revQ[a]] = bi[a * Q + c];
      }
    }
  }
}

// The spectrum of n real samples x (in re; im is ignored) through one
// complex transform of n / 2 points: z[k] = x[2k] + i x[2k+1]. Its
// spectrum Z gives the spectra of the even and the odd samples,
// E[k] = (Z[k] + conj Z[h-k]) / 2 and O[k] = (Z[k] - conj Z[h-k]) / 2i
// (h = n / 2), and X[k] = E[k] + W^k O[k], X[k+h] = E[k] - W^k O[k],
// X[n-k] = conj X[k]. All n values of X are written to re and im.
// Up to this length the split and the reordering run as one pass out of
// place; beyond it the two in-place passes measure faster.
constexpr int32_t kFusedSplitMax = int32_t{1} << 18;

template <typename T>
FFT_INLINE bool RealTransform(T* __restrict re, T* __restrict im, int32_t n, int sign) {
  if (re == nullptr || im == nullptr || !IsPowerOfTwo(n)) return false;
  if (n == 1) {
    im[0] = T(0);
    return true;
  }
  const int32_t h = n / 2;
  T* zr = re;
  T* zi = im;
  if (n <= kFusedSplitMax) {
    // z goes to im, its real parts below h and its imaginary parts
    // above, already in the order the butterflies want.
    zr = im;
    zi = im + h;
    SplitReverse(re, zr, zi, h);
    Butterflies(zr, zi, h, sign);
  } else {
    // One pass: place k is written only after places 2k and 2k + 1 were
    // read, and no later k reads below 2k + 2, so vectors may run it.
#pragma GCC ivdep
    for (int32_t k = 0; k < h; ++k) {
      im[k] = re[2 * k + 1];
      re[k] = re[2 * k];
    }
    Transform(re, im, h, sign);
  }
  {
    const T r = zr[0], i = zi[0];
    re[0] = r + i;
    im[0] = T(0);
    re[h] = r - i;
    im[h] = T(0);
  }
  if (h == 1) return true;
  const TwiddleSpan<T> w = Twiddles<T>(Log2(h));  // angle pi k / h
  const T sg = static_cast<T>(sign);
  const T half = T(0.5);
  // X[k] = E + P and X[h+k] = E - P; X[n-k] and X[h-k] are their
  // conjugates. Each k reads Z[k] and Z[h-k], which lie (in either
  // layout) among the places k, h - k, h + k and n - k of re and im, and
  // writes X at those same places, so the iterations are independent and
  // run in vectors; k = h / 2, where h - k = k, comes last on its own.
  const int32_t q = h / 2;
#pragma GCC ivdep
  for (int32_t k = 1; k < q; ++k) {
    const int32_t k2 = h - k;
    const T ar = zr[k], ai = zi[k], br = zr[k2], bi = zi[k2];
    const T er = half * (ar + br), ei = half * (ai - bi);
    const T orr = half * (ai + bi), oi = half * (br - ar);
    T pr, pi;
    Mul(w.c[k], sg * w.s[k], orr, oi, pr, pi);
    re[k] = er + pr;
    im[k] = ei + pi;
    re[n - k] = er + pr;
    im[n - k] = -(ei + pi);
    re[h + k] = er - pr;
    im[h + k] = ei - pi;
    re[k2] = er - pr;
    im[k2] = pi - ei;
  }
  {
    const T ar = zr[q], ai = zi[q];
    const T er = half * (ar + ar), ei = half * (ai - ai);
    const T orr = half * (ai + ai), oi = half * (ar - ar);
    T pr, pi;
    Mul(w.c[q], sg * w.s[q], orr, oi, pr, pi);
    re[q] = er + pr;
    im[q] = ei + pi;
    re[n - q] = er + pr;
    im[n - q] = -(ei + pi);
  }
  return true;
}

}  // namespace fft_impl
