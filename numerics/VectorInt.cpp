/*
 * Element-wise kernels over arrays of 16-bit integers: fill and copy, conversion to and from 32-
 * and 64-bit reals, arithmetic, shifts and bit masks, averaging of fixed-size groups, statistics,
 * clipping, search, histogram, sort and byte checksums. Every entry point that takes an array
 * returns at once, writing nothing, when an array is null or the count is not positive. Results
 * are narrowed to 16 bits by Low16, which wraps, unless a clip flag asks for saturation.
 * Real-to-integer steps go through Clamp, so NaN gives 0 and huge values stay defined. No state is
 * shared beyond the init flag, so the kernels do not depend on call order.
 */
#include "numerics/VectorInt.h"

#include <bit>
#include <cmath>
#include <cstring>

// These kernels are single loops over arrays that may be the same array
// (element-wise operations may write into their source). Vectorising them
// needs a run-time overlap test, which the default cost model of -O2
// refuses; let the vectoriser weigh it for the kernels.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

namespace {
bool initialized = false;

// Low 16 bits of a 32-bit (or wider) integer, two's-complement wrap.
inline int16_t Low16(int64_t v) { return static_cast<int16_t>(v); }

// Clamps to [lo, hi]; NaN gives 0.
inline double Clamp(double v, double lo, double hi) {
  v = v > hi ? hi : v;
  v = v < lo ? lo : v;
  // NaN fails both comparisons above and comes through unchanged; it is the only value unequal to
  // itself, so it alone becomes 0 here.
  return v == v ? v : 0.0;
}

// NEAREST: halves away from zero, into 32 bits. NaN gives 0; values
// beyond the 32-bit range saturate instead of being undefined.
inline int32_t Nearest32(double v) {
  // Clamping first keeps the cast defined, since converting a double outside the int32 range would
  // be undefined behaviour.
  const double c = Clamp(v, -2147483648.0, 2147483647.0);
  const int32_t i = static_cast<int32_t>(c);
  // f is exact and lies in (-1, 1): 2 f truncates to +-1 exactly when the
  // fraction is a half or more.
  const double f = c - static_cast<double>(i);
  // Example: 2.5 gives i 2, f 0.5 and 2f 1, so 3; -2.5 gives -3; 2.4 gives 2f 0.8, truncated to 0,
  // so 2. At the clamp limits f is 0, so the sum cannot leave 32 bits.
  return i + static_cast<int32_t>(f + f);
}

// TRUNC toward zero into 32 bits, NaN 0, saturating beyond the range.
inline int32_t Trunc32(double v) {
  // The cast truncates toward zero: -3.7 gives -3.
  return static_cast<int32_t>(Clamp(v, -2147483648.0, 2147483647.0));
}

// Saturation of a 64-bit real to the 16-bit range as the clip flags ask:
// at or below -32768 gives -32768, at or above 32767 gives 32767, NaN 0.
inline int16_t ClipNearest16(double v) {
  // Both bounds are whole numbers, so rounding the clamped value cannot leave the 16-bit range and
  // the narrowing cast is exact: 32766.7 gives 32767, and 40000 gives 32767.
  return static_cast<int16_t>(Nearest32(Clamp(v, -32768.0, 32767.0)));
}
inline int16_t ClipTrunc16(double v) {
  // Truncates rather than rounds: 12.9 gives 12, and -12.9 gives -12.
  return static_cast<int16_t>(Clamp(v, -32768.0, 32767.0));
}

// Histogram bins are counted as 32-bit integers in the caller's real array
// and turned into reals at the end.
inline int32_t LoadCount(const float* bin) {
  // memcpy reads the bin's bits as an integer without breaking the type-aliasing rules, as a
  // pointer cast would.
  int32_t c;
  std::memcpy(&c, bin, sizeof c);
  return c;
}
inline void StoreCount(float* bin, int32_t c) { std::memcpy(bin, &c, sizeof c); }

// Length of a block whose sum is kept in an int32: 32766 values of magnitude at most 32768 sum to
// at most 1,073,676,288, well inside 32 bits.
constexpr int32_t kSumBlock = 32766;
}  // namespace

void InitModule_VectorInt() {
  if (initialized) return;
  initialized = true;
}

void Set_VectorInt(int16_t* dst, int32_t n, int32_t value) {
  if (dst == nullptr || n <= 0) return;
  // The value keeps only its low 16 bits: 70000 stores 4464, and 65535 stores -1.
  const int16_t v = Low16(value);
  for (int32_t k = 0; k < n; ++k) dst[k] = v;
}

void SetSkip_VectorInt(int16_t* dst, int32_t n, int32_t step, int32_t value) {
  if (dst == nullptr || n <= 0) return;
  const int16_t v = Low16(value);
  // The index is formed in 64 bits so that k * step cannot overflow; a step of 0 writes dst[0] n
  // times.
  for (int64_t k = 0; k < n; ++k) dst[k * step] = v;
}

void Copy_VectorInt(const int16_t* src, int16_t* dst, int32_t n) {
  // Copying an array onto itself is skipped; memmove handles partly overlapping ranges.
  if (src == nullptr || dst == nullptr || n <= 0 || src == dst) return;
  std::memmove(dst, src, static_cast<size_t>(n) * sizeof(int16_t));
}

void CopySkip_VectorInt(const int16_t* src, int16_t* dst, int32_t n,
                        int32_t srcStep, int32_t dstStep) {
  if (src == nullptr || dst == nullptr || n <= 0) return;
  // Elements go in increasing k, each read just before its write, with both strides multiplied in
  // 64 bits.
  for (int64_t k = 0; k < n; ++k) dst[k * dstStep] = src[k * srcStep];
}

void Float_VectorInt(const int16_t* src, float* dst, int32_t n) {
  if (src == nullptr || dst == nullptr || n <= 0) return;
  for (int32_t k = 0; k < n; ++k) dst[k] = static_cast<float>(src[k]);
}

void LFloat_VectorInt(const int16_t* src, double* dst, int32_t n) {
  if (src == nullptr || dst == nullptr || n <= 0) return;
  for (int32_t k = 0; k < n; ++k) dst[k] = static_cast<double>(src[k]);
}

void FloatAndScale_VectorInt(const int16_t* src, float* dst, int32_t n,
                             double scale, int16_t offset) {
  if (src == nullptr || dst == nullptr || n <= 0) return;
  // A zero scale gives all zeros without looking at the samples.
  if (scale == 0.0) {
    for (int32_t k = 0; k < n; ++k) dst[k] = 0.0f;
    return;
  }
  int32_t low, high;
  // The thresholds hold x + offset to -32767 .. 32767 before scaling. With offset 100, any x at or
  // above 32667 gives 32767 * scale and any x at or below -32767 gives -32767 * scale; the side
  // the offset moves away from keeps the plain limit.
  if (offset > 0) {
    low = -32767;
    high = 32767 - offset;
  } else {
    low = -32767 - offset;
    high = 32767;
  }
  const float lowValue = static_cast<float>(-32767.0 * scale);
  const float highValue = static_cast<float>(32767.0 * scale);
  for (int32_t k = 0; k < n; ++k) {
    const int32_t x = src[k];
    if (x <= low) {
      dst[k] = lowValue;
    } else if (x >= high) {
      dst[k] = highValue;
    } else {
      dst[k] = static_cast<float>(scale * static_cast<double>(x + offset));
    }
  }
}

void Round_VectorInt(const float* src, int16_t* dst, int32_t n) {
  if (src == nullptr || dst == nullptr || n <= 0) return;
  // There is no saturation here: 40000.5 rounds to 40001 and wraps to -25535.
  for (int32_t k = 0; k < n; ++k) dst[k] = Low16(Nearest32(src[k]));
}

void LRound_VectorInt(const double* src, int16_t* dst, int32_t n) {
  if (src == nullptr || dst == nullptr || n <= 0) return;
  for (int32_t k = 0; k < n; ++k) dst[k] = Low16(Nearest32(src[k]));
}

void ScaleAndRound_VectorInt(const float* src, int16_t* dst, int32_t n,
                             double a, double b, bool clip) {
  if (src == nullptr || dst == nullptr || n <= 0) return;
  // With a zero factor every element is round(b), wrapped to 16 bits.
  if (a == 0.0) {
    Set_VectorInt(dst, n, Low16(Nearest32(b)));
    return;
  }
  // Saturating path: a * x + b is clamped to -32768 .. 32767 and then rounded, so 1e6 gives 32767
  // and NaN gives 0.
  if (clip) {
    for (int32_t k = 0; k < n; ++k) {
      dst[k] = ClipNearest16(a * static_cast<double>(src[k]) + b);
    }
    return;
  }
  // The identity scale goes to Round_VectorInt, whose result matches the general loop because 1 *
  // x + 0 is exact in double.
  if (a == 1.0 && b == 0.0) {
    Round_VectorInt(src, dst, n);
    return;
  }
  for (int32_t k = 0; k < n; ++k) {
    dst[k] = Low16(Nearest32(a * static_cast<double>(src[k]) + b));
  }
}

void Scale_VectorInt(const int16_t* src, int16_t* dst, int32_t n, double a,
                     double b, bool clip) {
  if (src == nullptr || dst == nullptr || n <= 0) return;
  // b is rounded half away from zero and wrapped once. The shortcuts for a of 0, 1 and -1 use this
  // d, while the clip and general loops truncate a * x + b instead: with b 0.5, an a of 1 adds 1,
  // but an a of 2 on x 0 gives 0.
  const int16_t d = Low16(Nearest32(b));
  if (a == 0.0) {
    Set_VectorInt(dst, n, d);
    return;
  }
  if (clip) {
    for (int32_t k = 0; k < n; ++k) {
      // Clipped values truncate toward zero after clamping: a 2 and x 20000 give 32767, and a 0.5
      // on x -3 gives -1.
      dst[k] = ClipTrunc16(a * static_cast<double>(src[k]) + b);
    }
    return;
  }
  if (a == 1.0) {
    // With a of exactly 1 the result is x + d, wrapped; Offset_VectorInt copies when d is 0.
    Offset_VectorInt(src, dst, n, d, false);
  } else if (a == -1.0) {
    if (d == 0) {
      Negate_VectorInt(src, dst, n);
    } else {
      // d - x is formed in int and then wrapped: d 1 and x -32768 give 32769, stored as -32767.
      for (int32_t k = 0; k < n; ++k) dst[k] = Low16(d - src[k]);
    }
  } else if (d == 0) {
    // Here d is 0, so b is left out: each element is trunc(a * x), wrapped to 16 bits.
    for (int32_t k = 0; k < n; ++k) {
      dst[k] = Low16(Trunc32(a * static_cast<double>(src[k])));
    }
  } else {
    for (int32_t k = 0; k < n; ++k) {
      dst[k] = Low16(Trunc32(a * static_cast<double>(src[k]) + b));
    }
  }
}

void Offset_VectorInt(const int16_t* src, int16_t* dst, int32_t n,
                      int32_t offset, bool clip) {
  if (src == nullptr || dst == nullptr || n <= 0) return;
  // Only the offset's low 16 bits count: 65537 acts as 1, and 65536 acts as 0, which becomes a
  // plain copy.
  const int32_t o = Low16(offset);
  if (o == 0) {
    Copy_VectorInt(src, dst, n);
    return;
  }
  if (clip) {
    for (int32_t k = 0; k < n; ++k) {
      const int32_t s = src[k] + o;
      // s lies in -65536 .. 65534 and is held to -32768 .. 32767: 30000 + 5000 gives 32767.
      dst[k] = static_cast<int16_t>(s <= -32768 ? -32768 : (s < 32767 ? s : 32767));
    }
  } else {
    // Without clipping the sum wraps: 32767 + 1 gives -32768.
    for (int32_t k = 0; k < n; ++k) dst[k] = Low16(src[k] + o);
  }
}

void Negate_VectorInt(const int16_t* src, int16_t* dst, int32_t n) {
  if (src == nullptr || dst == nullptr || n <= 0) return;
  // The negation is done in int and wrapped, so -32768 stays -32768.
  for (int32_t k = 0; k < n; ++k) dst[k] = Low16(-static_cast<int32_t>(src[k]));
}

void ScaleAndAdd_VectorInt(const int16_t* p, const int16_t* q, int16_t* r,
                           int32_t n, double a) {
  if (p == nullptr || q == nullptr || r == nullptr || n <= 0) return;
  // Computes r = q + trunc(a * p). The exact factors 0, 1 and -1 go to copy, add and subtract;
  // Subtract_VectorInt gets q first so that it forms q - p.
  if (a == 0.0) {
    Copy_VectorInt(q, r, n);
  } else if (a == 1.0) {
    Add_VectorInt(p, q, r, n);
  } else if (a == -1.0) {
    Subtract_VectorInt(q, p, r, n);
  } else {
    for (int32_t k = 0; k < n; ++k) {
      // q is widened to 64 bits so that adding a saturated Trunc32 product cannot overflow before
      // the wrap.
      r[k] = Low16(static_cast<int64_t>(q[k]) +
                   Trunc32(a * static_cast<double>(p[k])));
    }
  }
}

void Add_VectorInt(const int16_t* p, const int16_t* q, int16_t* r, int32_t n) {
  if (p == nullptr || q == nullptr || r == nullptr || n <= 0) return;
  // The int16 operands are promoted to int, so the sum is exact before Low16 wraps it: 30000 +
  // 10000 gives -25536.
  for (int32_t k = 0; k < n; ++k) r[k] = Low16(p[k] + q[k]);
}

void Subtract_VectorInt(const int16_t* p, const int16_t* q, int16_t* r,
                        int32_t n) {
  if (p == nullptr || q == nullptr || r == nullptr || n <= 0) return;
  for (int32_t k = 0; k < n; ++k) r[k] = Low16(p[k] - q[k]);
}

void Shift_VectorInt(const int16_t* src, int16_t* dst, int32_t n,
                     int32_t shift) {
  if (src == nullptr || dst == nullptr || n <= 0) return;
  if (shift == 0) {
    Copy_VectorInt(src, dst, n);
    return;
  }
  if (shift > 0) {
    // A positive shift moves left, with the count masked to 0 .. 31 (33 acts as 1); only the low
    // 16 bits of the shifted pattern are kept.
    const uint32_t c = static_cast<uint32_t>(shift) & 31u;
    for (int32_t k = 0; k < n; ++k) {
      dst[k] = Low16(static_cast<uint32_t>(static_cast<uint16_t>(src[k])) << c);
    }
  } else {
    // A negative shift moves the unsigned 16-bit pattern right, so zeros come in at the top: -2
    // shifted by -1 gives 32767.
    const uint32_t c = (0u - static_cast<uint32_t>(shift)) & 31u;
    for (int32_t k = 0; k < n; ++k) {
      dst[k] = Low16(static_cast<uint32_t>(static_cast<uint16_t>(src[k])) >> c);
    }
  }
}

void Multiply_VectorInt(const int16_t* p, const int16_t* q, int16_t* r,
                        int32_t n, int32_t shift) {
  if (p == nullptr || q == nullptr || r == nullptr || n <= 0) return;
  if (shift >= 0) {
    const uint32_t c = static_cast<uint32_t>(shift) & 31u;
    for (int32_t k = 0; k < n; ++k) {
      // Unlike Shift_VectorInt, a positive shift here moves right and scales the product down. The
      // operands multiply in int, at most 2^30 in size. The 32-bit pattern then shifts logically,
      // which for shifts up to 16 leaves the same low 16 bits as an arithmetic shift. Example: 300
      // * 300 = 90000 with shift 2 gives 22500.
      const uint32_t prod = static_cast<uint32_t>(p[k] * q[k]);
      r[k] = Low16(prod >> c);
    }
  } else {
    const uint32_t c = (0u - static_cast<uint32_t>(shift)) & 31u;
    for (int32_t k = 0; k < n; ++k) {
      const uint32_t prod = static_cast<uint32_t>(p[k] * q[k]);
      r[k] = Low16(prod << c);
    }
  }
}

void Divide_VectorInt(const int16_t* p, const int16_t* q, int16_t* r,
                      int32_t n, int32_t shift) {
  if (p == nullptr || q == nullptr || r == nullptr || n <= 0) return;
  for (int32_t k = 0; k < n; ++k) {
    // The dividend is sign-extended to 32 bits. Unlike Multiply_VectorInt, a positive shift moves
    // it left before the division: 100 with shift 8 becomes 25600, and divided by 3 that gives
    // 8533.
    const uint32_t bits = static_cast<uint32_t>(static_cast<int32_t>(p[k]));
    uint32_t shifted = bits;
    if (shift > 0) {
      shifted = bits << (static_cast<uint32_t>(shift) & 31u);
    } else if (shift < 0) {
      shifted = bits >> ((0u - static_cast<uint32_t>(shift)) & 31u);
    }
    // Held in 64 bits so that a dividend of -2^31 divided by -1 cannot overflow. -32768 shifted
    // left by 16 gives exactly that dividend, and the quotient 2^31 wraps to 0.
    const int64_t num = static_cast<int32_t>(shifted);
    const int32_t den = q[k];
    if (den == 0) {
      // A zero divisor saturates toward the dividend's sign instead of
      // trapping; 0 / 0 gives 0.
      r[k] = num > 0 ? 32767 : (num < 0 ? -32768 : 0);
    } else {
      r[k] = Low16(num / den);
    }
  }
}

void And_VectorInt(const int16_t* p, const int16_t* q, int16_t* r, int32_t n) {
  if (p == nullptr || q == nullptr || r == nullptr || n <= 0) return;
  for (int32_t k = 0; k < n; ++k) r[k] = static_cast<int16_t>(p[k] & q[k]);
}

void Or_VectorInt(const int16_t* p, const int16_t* q, int16_t* r, int32_t n) {
  if (p == nullptr || q == nullptr || r == nullptr || n <= 0) return;
  for (int32_t k = 0; k < n; ++k) r[k] = static_cast<int16_t>(p[k] | q[k]);
}

void Mask_VectorInt(const int16_t* src, int16_t* dst, int32_t n,
                    uint16_t andMask, uint16_t orMask, uint16_t xorMask) {
  if (src == nullptr || dst == nullptr || n <= 0) return;
  for (int32_t k = 0; k < n; ++k) {
    // The masks apply in the order and, or, xor on the unsigned bit pattern: x 0x1234 with and
    // 0x00FF, or 0 and xor 0x00F0 gives 0x00C4.
    const uint16_t w = static_cast<uint16_t>(src[k]);
    dst[k] = static_cast<int16_t>(
        static_cast<uint16_t>(((w & andMask) | orMask) ^ xorMask));
  }
}

void Compress_VectorInt(const int16_t* src, float* dst, int32_t n, int32_t g,
                        double a, double b) {
  if (src == nullptr || dst == nullptr || n <= 0) return;
  // A group size below 1 or larger than n writes nothing. Only n / g whole groups are written; the
  // last n mod g samples are ignored.
  if (g <= 0 || n < g) return;
  if (g == 1) {
    for (int32_t k = 0; k < n; ++k) {
      dst[k] = static_cast<float>(a * static_cast<double>(src[k]) + b);
    }
    return;
  }
  const int32_t groups = n / g;
  // a / g turns the group sum into a times the group mean. Example: g 4, samples 1 2 3 4, a 2 and
  // b 1 give sum 10, f 0.5 and result 6.
  const double f = a / static_cast<double>(g);
  for (int32_t k = 0; k < groups; ++k) {
    const int16_t* s = src + static_cast<int64_t>(k) * g;
    int64_t sum = 0;
    for (int32_t j = 0; j < g; ++j) sum += s[j];
    dst[k] = static_cast<float>(f * static_cast<double>(sum) + b);
  }
}

void CompressInt_VectorInt(const int16_t* src, int16_t* dst, int32_t n,
                           int32_t g) {
  // Unlike Compress_VectorInt there is no n < g test; in that case groups is 0 and nothing is
  // written.
  if (src == nullptr || dst == nullptr || n <= 0 || g <= 0) return;
  if (g == 1) {
    Copy_VectorInt(src, dst, n);
    return;
  }
  const int32_t groups = n / g;
  // The same quotients (truncated towards zero) without a 64-bit division
  // per group, which took most of a trace's compression: pairs by a shift,
  // groups whose sum fits 32 bits by a 32-bit division.
  if (g == 2) {
    for (int32_t k = 0; k < groups; ++k) dst[k] = Low16((int32_t(src[2 * k]) + int32_t(src[2 * k + 1])) / 2);
    return;
  }
  // The bound keeps the sum inside 32 bits: 65535 samples of magnitude at most 32768 sum to at
  // most 2,147,450,880, below 2^31 - 1.
  if (g <= 65535) {
    for (int32_t k = 0; k < groups; ++k) {
      const int16_t* s = src + static_cast<int64_t>(k) * g;
      int32_t sum = 0;
      for (int32_t j = 0; j < g; ++j) sum += s[j];
      dst[k] = Low16(sum / g);
    }
    return;
  }
  for (int32_t k = 0; k < groups; ++k) {
    const int16_t* s = src + static_cast<int64_t>(k) * g;
    int64_t sum = 0;
    for (int32_t j = 0; j < g; ++j) sum += s[j];
    dst[k] = Low16(sum / g);
  }
}

void CompressAndAdd_VectorInt(const int16_t* src, float* dst, int32_t n,
                              int32_t g, double a, double b) {
  // Uses the same grouping as Compress_VectorInt, but each result is added onto dst[k], so dst
  // must already hold the values to accumulate into; there is no one-sample shortcut.
  if (src == nullptr || dst == nullptr || n <= 0) return;
  if (g <= 0 || n < g) return;
  const int32_t groups = n / g;
  const double f = a / static_cast<double>(g);
  for (int32_t k = 0; k < groups; ++k) {
    const int16_t* s = src + static_cast<int64_t>(k) * g;
    int64_t sum = 0;
    for (int32_t j = 0; j < g; ++j) sum += s[j];
    dst[k] = static_cast<float>(static_cast<double>(dst[k]) +
                                f * static_cast<double>(sum) + b);
  }
}

void AccumArray32_VectorInt(const int16_t* p, const int32_t* q, int32_t* r,
                            int32_t n) {
  if (p == nullptr || q == nullptr || r == nullptr || n <= 0) return;
  for (int32_t k = 0; k < n; ++k) {
    // The addition is done in unsigned 32 bits so that overflow wraps modulo 2^32 instead of being
    // undefined. r may be q for in-place accumulation, since each element is read before its own
    // write.
    r[k] = static_cast<int32_t>(static_cast<uint32_t>(q[k]) +
                                static_cast<uint32_t>(static_cast<int32_t>(p[k])));
  }
}

void DivArray32_VectorInt(const int32_t* p, int16_t* dst, int32_t n,
                          int32_t divisor) {
  if (p == nullptr || dst == nullptr || n <= 0) return;
  // A zero divisor fills with 32767 whatever the sign of the data, and a divisor of magnitude
  // 32768 or more gives all zeros without dividing.
  if (divisor == 0) {
    Set_VectorInt(dst, n, 32767);
    return;
  }
  if (divisor >= 32768 || divisor <= -32768) {
    Set_VectorInt(dst, n, 0);
    return;
  }
  const int64_t d = divisor;
  // Quotients truncate toward zero and keep their low 16 bits: 100000 / 3 = 33333 is stored as
  // -32203.
  for (int32_t k = 0; k < n; ++k) dst[k] = Low16(static_cast<int64_t>(p[k]) / d);
}

double Sum_VectorInt(const int16_t* p, int32_t n) {
  if (p == nullptr || n <= 0) return 0.0;
  double total = 0.0;
  // Each block sum is an exact int32, and the total stays below 2^46 in size, so the double result
  // is exact for every n.
  for (int32_t start = 0; start < n; start += kSumBlock) {
    const int32_t end = (n - start > kSumBlock) ? start + kSumBlock : n;
    int32_t block = 0;
    for (int32_t k = start; k < end; ++k) block += p[k];
    total += static_cast<double>(block);
  }
  return total;
}

double Mean_VectorInt(const int16_t* p, int32_t n) {
  if (p == nullptr || n <= 0) return 0.0;
  return Sum_VectorInt(p, n) / static_cast<double>(n);
}

double Variance_VectorInt(const int16_t* p, int32_t n, double& mean) {
  // Fewer than two samples return 0 and leave mean as it was.
  if (p == nullptr || n <= 1) return 0.0;
  // Sums of integers are exact in 64 bits (|x| <= 2^15, n < 2^31), and
  // n * sum of squares - sum^2 is exact in 128 bits, so the variance is
  // free of the cancellation that a trace with a large offset suffers in
  // the sum-of-squares formula; one rounding at the end.
  int64_t s = 0;
  int64_t q = 0;
  for (int32_t start = 0; start < n; start += kSumBlock) {
    const int32_t end = (n - start > kSumBlock) ? start + kSumBlock : n;
    int32_t block = 0;
    int64_t squares = 0;
    for (int32_t k = start; k < end; ++k) {
      const int32_t x = p[k];
      block += x;
      squares += x * x;
    }
    s += block;
    q += squares;
  }
  mean = static_cast<double>(s) / static_cast<double>(n);
  // Example: samples 1, 2, 3 give s 6, q 14, mean 2 and num 3 * 14 - 36 = 6, so the variance is 6
  // / (3 * 2) = 1, the n - 1 form.
  const __int128 num = static_cast<__int128>(n) * q - static_cast<__int128>(s) * s;
  return static_cast<double>(num) /
         (static_cast<double>(n) * static_cast<double>(n - 1));
}

double ScalarProduct_VectorInt(const int16_t* p, const int16_t* q, int32_t n) {
  if (p == nullptr || q == nullptr || n <= 0) return 0.0;
  int64_t sum = 0;
  // Each product is at most 2^30 in size, so the 64-bit sum is exact; the double result is exact
  // while the sum stays below 2^53.
  for (int32_t k = 0; k < n; ++k) sum += static_cast<int32_t>(p[k]) * q[k];
  return static_cast<double>(sum);
}

void Limits_VectorInt(const int16_t* p, int32_t n, int32_t& min, int32_t& max,
                      int32_t& minIndex, int32_t& maxIndex, bool countZeros) {
  // The indices are reset even on null or empty input, where min and max are left untouched.
  minIndex = 0;
  maxIndex = 0;
  if (p == nullptr || n <= 0) return;
  // min and max start at p[0]; when zeros are skipped and every sample is 0, they stay 0 with both
  // indices 0.
  min = p[0];
  max = p[0];
  int32_t first = 0;
  if (!countZeros) {
    while (first < n && p[first] == 0) ++first;
    if (first == n) return;
  }
  int32_t lo = p[first], hi = p[first];
  int32_t loAt = first, hiAt = first;
  for (int32_t k = first + 1; k < n; ++k) {
    const int32_t x = p[k];
    if (!countZeros && x == 0) continue;
    // Strict comparisons keep the first position of a repeated extreme. Example: 0, 5, -2, 5
    // without zeros starts at index 1 and gives min -2 at 2 and max 5 at 1.
    if (x < lo) {
      lo = x;
      loAt = k;
    } else if (x > hi) {
      hi = x;
      hiAt = k;
    }
  }
  min = lo;
  max = hi;
  minIndex = loAt;
  maxIndex = hiAt;
}

void Clip_VectorInt(const int16_t* src, int16_t* dst, int32_t n, int32_t low,
                    int32_t lowValue, int32_t& lowCount, int32_t high,
                    int32_t highValue, int32_t& highCount) {
  if (src == nullptr || dst == nullptr || n <= 0) return;
  // Limits and replacement values keep their low 16 bits. The bounds are inclusive, so an x equal
  // to low counts as low.
  const int32_t lo = Low16(low), hi = Low16(high);
  const int16_t loV = Low16(lowValue), hiV = Low16(highValue);
  // An empty or inverted range fills dst with the low replacement and leaves both counts as they
  // were.
  if (lo >= hi) {
    Set_VectorInt(dst, n, loV);
    return;
  }
  int32_t lc = 0, hc = 0;
  for (int32_t k = 0; k < n; ++k) {
    const int32_t x = src[k];
    if (x <= lo) {
      dst[k] = loV;
      ++lc;
    } else if (x >= hi) {
      dst[k] = hiV;
      ++hc;
    } else {
      dst[k] = static_cast<int16_t>(x);
    }
  }
  // The counts are added to, not set, so they accumulate over calls until the caller zeroes them.
  lowCount += lc;
  highCount += hc;
}

int32_t Search_VectorInt(const int16_t* p, int32_t n, int32_t value) {
  if (p == nullptr || n <= 0) return -1;
  // The value is wrapped before the comparison: searching for 65535 finds the first -1.
  const int16_t v = Low16(value);
  for (int32_t k = 0; k < n; ++k) {
    if (p[k] == v) return k;
  }
  return -1;
}

void Histogram_VectorInt(const int16_t* p, int32_t n, int32_t offset,
                         int32_t width, float* bins, int32_t m,
                         int32_t& below, int32_t& above) {
  if (p == nullptr || bins == nullptr || n <= 0 || m <= 0 || width <= 0) return;
  // below and above are reset only once the arguments are accepted; on rejected input they and
  // bins are left untouched.
  below = 0;
  above = 0;
  for (int32_t k = 0; k < m; ++k) StoreCount(bins + k, 0);
  for (int32_t k = 0; k < n; ++k) {
    // Division truncates toward zero, so an offset + x between -width and 0 still lands in bin 0:
    // with width 10, offset + x = -5 gives bin 0, and only -10 or less counts as below.
    const int64_t bin = (static_cast<int64_t>(offset) + p[k]) / width;
    if (bin < 0) {
      ++below;
    } else if (bin >= m) {
      ++above;
    } else {
      StoreCount(bins + bin, LoadCount(bins + bin) + 1);
    }
  }
  // Each count becomes a float in place, exact up to 2^24.
  for (int32_t k = 0; k < m; ++k) bins[k] = static_cast<float>(LoadCount(bins + k));
}

void InsertSort_VectorInt(int16_t* p, int32_t n) {
  if (p == nullptr || n <= 1) return;
  for (int32_t i = 1; i < n; ++i) {
    const int16_t x = p[i];
    int32_t j = i;
    // Strict > stops at equal elements, so the ascending sort keeps equal values in their original
    // order.
    while (j > 0 && p[j - 1] > x) {
      p[j] = p[j - 1];
      --j;
    }
    p[j] = x;
  }
}

int32_t Checksum8_VectorInt(const void* address, int32_t count) {
  if (address == nullptr || count <= 0) return 0;
  const auto* b = static_cast<const uint8_t*>(address);
  uint32_t sum = 0;
  // The byte sum wraps modulo 2^32 and is returned with the same bits as a signed value.
  for (int32_t k = 0; k < count; ++k) sum += b[k];
  return static_cast<int32_t>(sum);
}

int32_t Checksum16_VectorInt(const void* address, int32_t count) {
  if (address == nullptr || count <= 0) return 0;
  const auto* b = static_cast<const uint8_t*>(address);
  const int32_t words = count / 2;
  uint32_t sum = 0;
  for (int32_t k = 0; k < words; ++k) {
    uint16_t w;  // host byte order
    // memcpy reads the word at any alignment. Words are taken in host byte order, so the sum
    // depends on the machine.
    std::memcpy(&w, b + 2 * static_cast<int64_t>(k), sizeof w);
    sum += w;
  }
  // An odd trailing byte adds its own value: 5 bytes give two words plus byte 4.
  if (count % 2 != 0) sum += b[count - 1];
  return static_cast<int32_t>(sum);
}

int32_t Checksum32_VectorInt(const void* address, int32_t count) {
  if (address == nullptr || count <= 0) return 0;
  const auto* b = static_cast<const uint8_t*>(address);
  const int32_t words = count / 4;
  uint32_t sum = 0;
  for (int32_t k = 0; k < words; ++k) {
    const uint8_t* w = b + 4 * static_cast<int64_t>(k);
    uint32_t v;
    // Words are always read as little-endian: by memcpy where the host matches, and assembled from
    // bytes elsewhere, so the sum is the same on every host.
    if constexpr (std::endian::native == std::endian::little) {
      std::memcpy(&v, w, sizeof v);
    } else {
      v = static_cast<uint32_t>(w[0]) | (static_cast<uint32_t>(w[1]) << 8) |
          (static_cast<uint32_t>(w[2]) << 16) | (static_cast<uint32_t>(w[3]) << 24);
    }
    sum += v;
  }
  const uint8_t* rest = b + 4 * static_cast<int64_t>(words);
  // Leftover bytes add as one value: a single byte alone, two bytes as a little-endian pair, and
  // three as the pair plus the third byte unshifted, so bytes 1, 2, 3 add 1 + 512 + 3 = 516.
  switch (count % 4) {
    case 1:
      sum += rest[0];
      break;
    case 2:
      sum += static_cast<uint32_t>(rest[0]) | (static_cast<uint32_t>(rest[1]) << 8);
      break;
    case 3:
      sum += (static_cast<uint32_t>(rest[0]) | (static_cast<uint32_t>(rest[1]) << 8)) +
             rest[2];
      break;
    default:
      break;
  }
  return static_cast<int32_t>(sum);
}
