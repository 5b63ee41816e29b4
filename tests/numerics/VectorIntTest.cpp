/*
 * Exercises the 16-bit integer vector routines: scaling and rounding from reals, integer
 * arithmetic, shifts, fills and copies, group compression, statistics, limits, histograms and byte
 * checksums. Most routines take source and destination pointers and a count. Where present, a
 * trailing flag chooses whether results outside int16 clip to the range or keep their low 16 bits.
 * The expectations pin down results for cases that plain C++ leaves undefined: signed overflow,
 * division by zero, INT32_MIN / -1 and shift counts of 32 or more.
 */
#include "numerics/VectorInt.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

namespace {
using V16 = std::vector<int16_t>;

TEST(VectorIntTest, ScaleAndRoundRoundsHalvesAwayAndClipsOrWraps) {
  const std::vector<float> src = {2.5f, -2.5f, 40000.0f, -40000.0f, 0.49f,
                                  std::numeric_limits<float>::quiet_NaN()};
  V16 dst(src.size());
  // With clipping, ±40000 saturate and halves round away from zero; NaN becomes 0.
  ScaleAndRound_VectorInt(src.data(), dst.data(), 6, 1.0, 0.0, true);
  EXPECT_EQ(dst, (V16{3, -3, 32767, -32768, 0, 0}));
  ScaleAndRound_VectorInt(src.data(), dst.data(), 6, 1.0, 0.0, false);
  // Without clipping the low 16 bits stay: 40000 - 65536 = -25536 and -40000 + 65536 = 25536.
  EXPECT_EQ(dst, (V16{3, -3, -25536, 25536, 0, 0}));
  // The general path and its shortcuts agree.
  ScaleAndRound_VectorInt(src.data(), dst.data(), 4, -1.0, 0.0, false);
  EXPECT_EQ(dst[0], -3);
  EXPECT_EQ(dst[1], 3);
  ScaleAndRound_VectorInt(src.data(), dst.data(), 2, 2.0, 0.5, false);
  EXPECT_EQ(dst[0], 6);   // 5.5
  EXPECT_EQ(dst[1], -5);  // -4.5
  // Scale 0 gives the rounded offset everywhere, whatever the source: -7.5 rounds away from zero
  // to -8.
  ScaleAndRound_VectorInt(src.data(), dst.data(), 3, 0.0, -7.5, true);
  EXPECT_EQ(dst[0], -8);
  EXPECT_EQ(dst[2], -8);
}

TEST(VectorIntTest, RoundAndLRoundKeepLow16Bits) {
  const std::vector<float> f = {0.5f, -0.5f, 1.4999f, 65536.0f + 3.0f, 1e20f};
  const std::vector<double> d = {0.5, -0.5, 32767.5, -32768.5, 1e300};
  V16 out(5);
  // 65536 + 3 keeps its low 16 bits, 3, and 1.4999 rounds down to 1.
  Round_VectorInt(f.data(), out.data(), 5);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], -1);
  EXPECT_EQ(out[2], 1);
  EXPECT_EQ(out[3], 3);
  // From doubles, 32767.5 rounds to 32768 and wraps, while 1e300 is clamped to 2147483647, whose
  // low 16 bits, 0xFFFF, read as -1.
  LRound_VectorInt(d.data(), out.data(), 5);
  EXPECT_EQ(out[0], 1);
  EXPECT_EQ(out[1], -1);
  EXPECT_EQ(out[2], -32768);  // 32768 wraps
  EXPECT_EQ(out[3], 32767);   // -32769 wraps
  // Out of the 32-bit range: defined (saturated before the low bits).
  EXPECT_EQ(out[4], -1);
}

TEST(VectorIntTest, ScaleTruncatesAndHasItsShortcuts) {
  const V16 src = {3, -3, 30000, -30000};
  V16 dst(4);
  // Scale truncates toward zero, so ±1.5 give ±1; with clipping, 60000 becomes 32767.
  Scale_VectorInt(src.data(), dst.data(), 4, 0.5, 0.0, true);
  EXPECT_EQ(dst, (V16{1, -1, 15000, -15000}));
  Scale_VectorInt(src.data(), dst.data(), 4, 2.0, 0.0, true);
  EXPECT_EQ(dst, (V16{6, -6, 32767, -32768}));
  Scale_VectorInt(src.data(), dst.data(), 4, 2.0, 0.0, false);
  // Unclipped, 60000 keeps its low 16 bits: 60000 - 65536 = -5536.
  EXPECT_EQ(dst, (V16{6, -6, -5536, 5536}));
  Scale_VectorInt(src.data(), dst.data(), 4, -1.0, 10.0, false);
  EXPECT_EQ(dst, (V16{7, 13, -29990, 30010}));
  // With scale 1 the offset is first rounded to an integer, 2.6 to 3, and then added: 3 + 3 = 6
  // and -3 + 3 = 0.
  Scale_VectorInt(src.data(), dst.data(), 4, 1.0, 2.6, false);  // offset NEAREST(b)
  EXPECT_EQ(dst, (V16{6, 0, 30003, -29997}));
  Scale_VectorInt(src.data(), dst.data(), 4, 0.0, -2.5, false);
  // Scale 0 gives NEAREST(-2.5) = -3 in every element, as halves round away from zero.
  EXPECT_EQ(dst, (V16{-3, -3, -3, -3}));
}

TEST(VectorIntTest, OffsetClipsOrWraps) {
  const V16 src = {32700, -32768, 0};
  V16 dst(3);
  // Clipped, 32700 + 100 stops at 32767; unclipped, it wraps to 32800 - 65536 = -32736.
  Offset_VectorInt(src.data(), dst.data(), 3, 100, true);
  EXPECT_EQ(dst, (V16{32767, -32668, 100}));
  Offset_VectorInt(src.data(), dst.data(), 3, 100, false);
  EXPECT_EQ(dst, (V16{-32736, -32668, 100}));
  // Only the low 16 bits of the offset count: 65536 is no offset.
  Offset_VectorInt(src.data(), dst.data(), 3, 65536, true);
  EXPECT_EQ(dst, src);
}

TEST(VectorIntTest, FloatAndScaleMarksTheEndsOfTheRange) {
  const V16 src = {32757, -32767, 100, -32757, 32767};
  std::vector<float> dst(5);
  // Other values give (x + offset) * scale, so 100 gives 220. Sources of exactly ±32767 mark the
  // range ends and give ±32767 * scale whatever the offset: -32767 gives -65534, not (-32767 + 10)
  // * 2 = -65514.
  FloatAndScale_VectorInt(src.data(), dst.data(), 3, 2.0, 10);
  EXPECT_EQ(dst[0], 65534.0f);
  EXPECT_EQ(dst[1], -65534.0f);
  EXPECT_EQ(dst[2], 220.0f);
  FloatAndScale_VectorInt(src.data(), dst.data(), 5, 2.0, -10);
  EXPECT_EQ(dst[3], -65534.0f);
  EXPECT_EQ(dst[4], 65534.0f);
  EXPECT_EQ(dst[2], 180.0f);
  // Scale 0 gives zeros, the range ends included.
  FloatAndScale_VectorInt(src.data(), dst.data(), 5, 0.0, -10);
  EXPECT_EQ(dst, std::vector<float>(5, 0.0f));
}

TEST(VectorIntTest, DivArray32GuardsItsDivisor) {
  const std::vector<int32_t> p = {-7, 7, INT32_MIN, 100000};
  V16 dst(4);
  // Divisor 0 gives 32767 whatever the dividend's sign. Divisor 40000 gives 0 for every element,
  // even 100000, whose plain quotient would be 2.
  DivArray32_VectorInt(p.data(), dst.data(), 4, 0);
  EXPECT_EQ(dst, V16(4, 32767));
  DivArray32_VectorInt(p.data(), dst.data(), 4, 40000);
  EXPECT_EQ(dst, V16(4, 0));
  DivArray32_VectorInt(p.data(), dst.data(), 2, 3);
  // -7 / 3 truncates toward zero to -2.
  EXPECT_EQ(dst[0], -2);
  EXPECT_EQ(dst[1], 2);
  // INT32_MIN / -1 does not trap; it wraps to the low 16 bits.
  DivArray32_VectorInt(p.data(), dst.data(), 4, -1);
  // INT32_MIN / -1 is 2^31, whose low 16 bits are 0.
  EXPECT_EQ(dst[2], 0);
  EXPECT_EQ(dst[3], static_cast<int16_t>(-100000));
}

TEST(VectorIntTest, DivideByZeroSaturatesInsteadOfTrapping) {
  const V16 p = {5, -5, 0, 100, -32768};
  const V16 q = {0, 0, 0, 7, -1};
  V16 r(5);
  // A zero divisor saturates by the dividend's sign, 0 / 0 gives 0, 100 / 7 truncates to 14, and
  // -32768 / -1 = 32768 wraps.
  Divide_VectorInt(p.data(), q.data(), r.data(), 5, 0);
  EXPECT_EQ(r, (V16{32767, -32768, 0, 14, -32768}));  // 32768 wraps
  // (-32768 << 16) / -1 overflows 32 bits: defined, no trap.
  Divide_VectorInt(p.data(), q.data(), r.data(), 5, 16);
  // With shift 16 the dividend is p << 16 in 32 bits: 5 << 16 over 0 still saturates, and 6553600
  // / 7 = 936228 keeps its low 16 bits.
  EXPECT_EQ(r[0], 32767);
  EXPECT_EQ(r[4], 0);
  EXPECT_EQ(r[3], static_cast<int16_t>((100 << 16) / 7));
  // A negative shift shifts right with zeros entering.
  const V16 m = {-2};
  const V16 one = {1};
  Divide_VectorInt(m.data(), one.data(), r.data(), 1, -1);
  EXPECT_EQ(r[0], -1);  // 0x7FFFFFFF, low 16 bits
}

TEST(VectorIntTest, ShiftsAreLogicalAndMaskTheirCount) {
  const V16 src = {-2, 1, 0x4001};
  V16 dst(3);
  // Shift -1 is a logical right shift of the 16-bit pattern: -2 (0xFFFE) becomes 0x7FFF = 32767,
  // and 0x4001 becomes 0x2000.
  Shift_VectorInt(src.data(), dst.data(), 3, -1);
  EXPECT_EQ(dst, (V16{32767, 0, 0x2000}));
  Shift_VectorInt(src.data(), dst.data(), 3, 1);
  EXPECT_EQ(dst, (V16{-4, 2, static_cast<int16_t>(0x8002)}));
  // A count of 16 clears every bit of a 16-bit value.
  Shift_VectorInt(src.data(), dst.data(), 3, 16);
  EXPECT_EQ(dst, V16(3, 0));
  // Counts of 32 or more are taken modulo 32, never undefined.
  Shift_VectorInt(src.data(), dst.data(), 3, 33);
  // 33 & 31 = 1, so 33 acts as 1 and -33 as -1.
  EXPECT_EQ(dst, (V16{-4, 2, static_cast<int16_t>(0x8002)}));
  Shift_VectorInt(src.data(), dst.data(), 3, -33);
  EXPECT_EQ(dst, (V16{32767, 0, 0x2000}));
  Shift_VectorInt(src.data(), dst.data(), 3, INT32_MIN);  // count 0 after masking
  EXPECT_EQ(dst, src);

  const V16 p = {300, -300};
  const V16 q = {300, 300};
  V16 r(2);
  // The product is formed in 32 bits before 16 are kept; a positive count shifts the product right
  // logically and a negative one shifts it left, so 90000 >> 8 = 351.
  Multiply_VectorInt(p.data(), q.data(), r.data(), 2, 0);
  EXPECT_EQ(r, (V16{static_cast<int16_t>(90000), static_cast<int16_t>(-90000)}));
  Multiply_VectorInt(p.data(), q.data(), r.data(), 2, 8);
  EXPECT_EQ(r[0], 90000 >> 8);
  EXPECT_EQ(r[1], static_cast<int16_t>(static_cast<uint32_t>(-90000) >> 8));
  Multiply_VectorInt(p.data(), q.data(), r.data(), 2, 40);  // 40 & 31 = 8
  EXPECT_EQ(r[0], 90000 >> 8);
  Multiply_VectorInt(p.data(), q.data(), r.data(), 2, -4);
  EXPECT_EQ(r[0], static_cast<int16_t>(90000 << 4));
}

TEST(VectorIntTest, ArithmeticWrapsTo16Bits) {
  const V16 p = {32767, -32768, 5};
  const V16 q = {1, 1, 7};
  V16 r(3);
  Add_VectorInt(p.data(), q.data(), r.data(), 3);
  // 32767 + 1 wraps to -32768, and -32768 + 1 = -32767 needs no wrap.
  EXPECT_EQ(r, (V16{-32768, -32767, 12}));
  Subtract_VectorInt(p.data(), q.data(), r.data(), 3);
  EXPECT_EQ(r, (V16{32766, 32767, -2}));
  Negate_VectorInt(p.data(), r.data(), 3);
  // Negating -32768 wraps back to -32768.
  EXPECT_EQ(r, (V16{-32767, -32768, -5}));
  // The result is p * scale + q truncated toward zero, then wrapped: 5 * 0.5 + 7 = 9.5 gives 9.
  // With scale -1, 32768 + 1 wraps to -32767.
  ScaleAndAdd_VectorInt(p.data(), q.data(), r.data(), 3, 0.5);
  EXPECT_EQ(r, (V16{16384, -16383, 9}));
  ScaleAndAdd_VectorInt(p.data(), q.data(), r.data(), 3, -1.0);
  EXPECT_EQ(r, (V16{-32766, -32767, 2}));
  And_VectorInt(p.data(), q.data(), r.data(), 3);
  EXPECT_EQ(r, (V16{1, 0, 5}));
  Or_VectorInt(p.data(), q.data(), r.data(), 3);
  EXPECT_EQ(r, (V16{32767, -32767, 7}));
  // The first mask keeps bits and the other two bring in 0x0100 and 0x8000: 32767 & 0x00FF =
  // 0x00FF becomes 0x81FF.
  Mask_VectorInt(p.data(), r.data(), 3, 0x00FF, 0x0100, 0x8000);
  EXPECT_EQ(r, (V16{static_cast<int16_t>(0x81FF), static_cast<int16_t>(0x8100),
                    static_cast<int16_t>(0x8105)}));
}

TEST(VectorIntTest, FillsCopiesAndStrides) {
  V16 a(6, 0);
  Set_VectorInt(a.data(), 6, 65537);  // low 16 bits
  EXPECT_EQ(a, V16(6, 1));
  // Writes 3 values at every second element, from index 0.
  SetSkip_VectorInt(a.data(), 3, 2, -4);
  EXPECT_EQ(a, (V16{-4, 1, -4, 1, -4, 1}));
  V16 b = {1, 2, 3, 4, 5, 6};
  // Moving right over an overlap, each source element is read before it is overwritten, as with
  // memmove.
  Copy_VectorInt(b.data(), b.data() + 1, 5);  // overlapping
  EXPECT_EQ(b, (V16{1, 1, 2, 3, 4, 5}));
  const V16 inter = {10, 20, 11, 21, 12, 22};
  V16 chan(3);
  // Reads every second element from offset 1 (the second channel) and writes them contiguously;
  // the strides are given source first.
  CopySkip_VectorInt(inter.data() + 1, chan.data(), 3, 2, 1);
  EXPECT_EQ(chan, (V16{20, 21, 22}));
  // NULL and non-positive counts do nothing.
  Set_VectorInt(nullptr, 3, 1);
  Set_VectorInt(a.data(), 0, 9);
  Copy_VectorInt(b.data(), nullptr, 3);
  EXPECT_EQ(a[0], -4);
}

TEST(VectorIntTest, CompressionAndAccumulation) {
  const V16 src = {1, 2, 3, 4, 5, 6, 100};
  V16 dst(3, 0);
  CompressInt_VectorInt(src.data(), dst.data(), 7, 3);
  EXPECT_EQ(dst, (V16{2, 5, 0}));  // seventh point ignored, dst[2] untouched
  const V16 neg = {-1, -2};
  CompressInt_VectorInt(neg.data(), dst.data(), 2, 2);
  EXPECT_EQ(dst[0], -1);  // -3 / 2 truncates toward zero
  // Pairs in place; the widest groups whose sums still fit 32 bits, and
  // wider ones.
  V16 pairs = {-3, 0, 7, 8, -32768, -32767};
  // Each pair's mean truncates toward zero, so (-3 + 0) / 2 gives -1 and 7.5 gives 7. Writing in
  // place works because group k's result lands at k, at or behind its inputs.
  CompressInt_VectorInt(pairs.data(), pairs.data(), 6, 2);
  EXPECT_EQ((V16{pairs[0], pairs[1], pairs[2]}), (V16{-1, 7, -32767}));
  // Groups of 65535 and 65536 values at either end of the range must return that end exactly;
  // 65536 copies of -32768 sum to -2^31.
  for (int32_t g : {65535, 65536}) {
    const V16 low(size_t(g), -32768), high(size_t(g), 32767);
    V16 one(1, 0);
    CompressInt_VectorInt(low.data(), one.data(), g, g);
    EXPECT_EQ(one[0], -32768) << g;
    CompressInt_VectorInt(high.data(), one.data(), g, g);
    EXPECT_EQ(one[0], 32767) << g;
  }
  std::vector<float> f(3, 0.0f);
  // Each group's mean is scaled and offset: 2 * 2 + 1 = 5 and 5 * 2 + 1 = 11; the seventh point
  // and f[2] are left alone.
  Compress_VectorInt(src.data(), f.data(), 7, 3, 2.0, 1.0);
  EXPECT_FLOAT_EQ(f[0], 5.0f);
  EXPECT_FLOAT_EQ(f[1], 11.0f);
  EXPECT_EQ(f[2], 0.0f);
  // Adds each group's mean to what is there: 5 + 2 = 7 and 11 + 5 = 16.
  CompressAndAdd_VectorInt(src.data(), f.data(), 7, 3, 1.0, 0.0);
  EXPECT_FLOAT_EQ(f[0], 7.0f);
  EXPECT_FLOAT_EQ(f[1], 16.0f);
  Compress_VectorInt(src.data(), f.data(), 2, 3, 1.0, 0.0);  // n < g: nothing
  EXPECT_FLOAT_EQ(f[0], 7.0f);

  const std::vector<int32_t> q = {INT32_MAX, 0};
  std::vector<int32_t> r(2);
  const V16 p = {1, -5};
  AccumArray32_VectorInt(p.data(), q.data(), r.data(), 2);
  EXPECT_EQ(r[0], INT32_MIN);  // wraps, no undefined overflow
  EXPECT_EQ(r[1], -5);
}

TEST(VectorIntTest, SumsMeansVarianceAndProducts) {
  V16 big(100000, 32767);
  // 3276700000 is beyond int32, so the sum must be held wider than 32 bits to come out exact.
  EXPECT_EQ(Sum_VectorInt(big.data(), 100000), 3276700000.0);
  EXPECT_EQ(Mean_VectorInt(big.data(), 100000), 32767.0);
  double mean = -1;
  EXPECT_EQ(Variance_VectorInt(big.data(), 100000, mean), 0.0);
  EXPECT_EQ(mean, 32767.0);
  const V16 v = {1, 2, 3};
  // The sample variance divides by n - 1: the squares 1 + 0 + 1 over 2 give 1.
  EXPECT_DOUBLE_EQ(Variance_VectorInt(v.data(), 3, mean), 1.0);
  EXPECT_DOUBLE_EQ(mean, 2.0);
  mean = 42;
  // With one element the variance is 0 and the mean reference is left at 42.
  EXPECT_EQ(Variance_VectorInt(v.data(), 1, mean), 0.0);
  EXPECT_EQ(mean, 42);
  // A small signal on a large offset: 32000 +- 1 alternating.
  V16 off(1000001);
  for (size_t k = 0; k < off.size(); ++k) off[k] = (k % 2) ? 32001 : 31999;
  const double n = static_cast<double>(off.size());
  // There are 500001 values of 31999 and 500000 of 32001, so the mean is 32000 - 1/n. The squared
  // deviations sum to n - 1/n, which over n - 1 gives (n + 1) / n.
  const double expected = (n + 1.0) / n;  // (n - 1/n) / (n - 1)
  EXPECT_NEAR(Variance_VectorInt(off.data(), static_cast<int32_t>(off.size()), mean),
              expected, 1e-12);
  const V16 a = {-32768, 2};
  const V16 b = {-32768, 3};
  // (-32768)² = 1073741824 plus 2 * 3 gives 1073741830; each int16 product is kept whole.
  EXPECT_EQ(ScalarProduct_VectorInt(a.data(), b.data(), 2), 1073741830.0);
  EXPECT_EQ(Mean_VectorInt(nullptr, 3), 0.0);
}

TEST(VectorIntTest, LimitsClipSearchAndSort) {
  int32_t mn = 99, mx = 99, mi = 9, ma = 9;
  const V16 zeros(4, 0);
  // With zeros excluded and every element 0, all four outputs come back 0.
  Limits_VectorInt(zeros.data(), 4, mn, mx, mi, ma, false);
  EXPECT_EQ(mn, 0);
  EXPECT_EQ(mx, 0);
  EXPECT_EQ(mi, 0);
  EXPECT_EQ(ma, 0);
  const V16 v = {0, 5, -3, 5, -3};
  // Ties keep the first place: -3 first at index 2 and 5 first at index 1.
  Limits_VectorInt(v.data(), 5, mn, mx, mi, ma, true);
  EXPECT_EQ(mn, -3);
  EXPECT_EQ(mi, 2);
  EXPECT_EQ(mx, 5);
  EXPECT_EQ(ma, 1);
  Limits_VectorInt(v.data(), 5, mn, mx, mi, ma, false);
  EXPECT_EQ(mn, -3);
  EXPECT_EQ(mx, 5);

  const V16 c = {-1, 0, 5, 10, 11};
  V16 out(5);
  int32_t lc = 1, hc = 0;
  // Values at or below the low limit take the low value, and values at or above the high limit
  // take the high value. The counts add to what they hold, so lc goes from 1 to 3.
  Clip_VectorInt(c.data(), out.data(), 5, 0, -100, lc, 10, 100, hc);
  EXPECT_EQ(out, (V16{-100, -100, 5, 100, 100}));
  EXPECT_EQ(lc, 3);
  EXPECT_EQ(hc, 2);
  // When the low limit is not below the high one, every element takes the low value and the low
  // count stays 3.
  Clip_VectorInt(c.data(), out.data(), 5, 10, 7, lc, 10, 100, hc);
  EXPECT_EQ(out, V16(5, 7));
  EXPECT_EQ(lc, 3);

  // Returns the first index holding the value, and -1 when the value is absent or the array is
  // null.
  EXPECT_EQ(Search_VectorInt(c.data(), 5, 10), 3);
  EXPECT_EQ(Search_VectorInt(c.data(), 5, 12), -1);
  EXPECT_EQ(Search_VectorInt(nullptr, 5, 12), -1);

  V16 s = {3, -1, 2, -1, 0};
  InsertSort_VectorInt(s.data(), 5);
  EXPECT_EQ(s, (V16{-1, -1, 0, 2, 3}));
}

TEST(VectorIntTest, HistogramTruncatesTowardZero) {
  const V16 v = {-5, -10, 0, 9, 10, 29, 30};
  std::vector<float> bins(3, -1.0f);
  int32_t below = 7, above = 7;
  // The bin is (x + offset) / width truncated toward zero, so -5 joins 0 and 9 in bin 0, -10
  // counts below and 30 above. Bins and both counts are reset first.
  Histogram_VectorInt(v.data(), 7, 0, 10, bins.data(), 3, below, above);
  EXPECT_EQ(bins, (std::vector<float>{3.0f, 1.0f, 1.0f}));
  EXPECT_EQ(below, 1);
  EXPECT_EQ(above, 1);
  bins.assign(3, -1.0f);
  Histogram_VectorInt(v.data(), 7, 0, 0, bins.data(), 3, below, above);
  EXPECT_EQ(bins[0], -1.0f);  // width 0: nothing happens
  Histogram_VectorInt(v.data(), 7, INT32_MAX, 10, bins.data(), 3, below, above);
  EXPECT_EQ(above, 7);  // offset + x does not overflow
}

TEST(VectorIntTest, Checksums) {
  const uint8_t three[3] = {1, 2, 3};
  // Little-endian 16-bit words are summed, then a trailing byte: 0x0201 + 3.
  EXPECT_EQ(Checksum16_VectorInt(three, 3), 0x0201 + 3);
  EXPECT_EQ(Checksum8_VectorInt(three, 3), 6);
  // Little-endian 32-bit words come first, then a remaining 16-bit word, then a remaining byte:
  // 'abc' gives 0x6261 + 0x63 = 25284.
  EXPECT_EQ(Checksum32_VectorInt("abc", 3), 25284);
  const uint8_t six[6] = {1, 2, 3, 4, 5, 6};
  EXPECT_EQ(Checksum32_VectorInt(six, 6), 0x04030201 + 0x0605);
  const uint8_t seven[7] = {1, 2, 3, 4, 5, 6, 7};
  EXPECT_EQ(Checksum32_VectorInt(seven, 7), 0x04030201 + 0x0605 + 7);
  EXPECT_EQ(Checksum32_VectorInt(seven, 5), 0x04030201 + 5);
  EXPECT_EQ(Checksum32_VectorInt(seven, 0), 0);
  // The 32-bit sum wraps.
  const uint8_t ff[8] = {0xFF, 0xFF, 0xFF, 0xFF, 0x02, 0, 0, 0};
  // 0xFFFFFFFF + 2 wraps to 1.
  EXPECT_EQ(Checksum32_VectorInt(ff, 8), 1);
  EXPECT_EQ(Checksum8_VectorInt(nullptr, 8), 0);
}

TEST(VectorIntTest, ConversionsToReals) {
  const V16 v = {-32768, 0, 32767};
  std::vector<float> f(3);
  std::vector<double> d(3);
  Float_VectorInt(v.data(), f.data(), 3);
  LFloat_VectorInt(v.data(), d.data(), 3);
  // Every int16 value is exact in float and in double.
  EXPECT_EQ(f, (std::vector<float>{-32768.0f, 0.0f, 32767.0f}));
  EXPECT_EQ(d, (std::vector<double>{-32768.0, 0.0, 32767.0}));
}
}  // namespace
