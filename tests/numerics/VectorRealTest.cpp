/*
 * Tests the 32-bit real vector routines, with some 64-bit counterparts from VectorLongReal and the
 * in-order reference walk of VectorRealImpl. The checks fix the handling of invalid values: a flag
 * lets sums, means and limits skip NaNs and infinities, and a NaN counts below in a histogram.
 * Scalar arithmetic is checked to run in double and round once to float, and sums are checked to
 * accumulate in double. Zero signs and NaN bits are compared through their raw bit patterns.
 */
#include "numerics/VectorReal.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <vector>

#include "numerics/LongMath.h"
#include "numerics/VectorLongReal.h"
#include "numerics/VectorRealImpl.h"

namespace {
using VF = std::vector<float>;
using VD = std::vector<double>;
const float kNaN = std::numeric_limits<float>::quiet_NaN();

// Returns the raw bits, so that -0 can be told from +0 and a NaN's sign seen, which == cannot do.
uint32_t Bits(float x) {
  uint32_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

TEST(VectorRealTest, ScaleShortcutsAndGeneralPath) {
  const VF src = {1.5f, -2.0f, 0.0f, kNaN};
  VF dst(4);
  // Scale 0 writes the offset, even over a NaN.
  Scale_VectorReal(src.data(), dst.data(), 4, 0.0, 7.0);
  EXPECT_EQ(dst, VF(4, 7.0f));
  Scale_VectorReal(src.data(), dst.data(), 4, 1.0, 0.0);
  // Scale 1 with offset 0 copies the bits exactly, NaN included.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(Bits(dst[k]), Bits(src[k]));
  Scale_VectorReal(src.data(), dst.data(), 4, -1.0, 0.0);
  // Scale -1 with offset 0 flips only the sign bit, so 0 and NaN change sign too.
  for (int k = 0; k < 4; ++k) EXPECT_EQ(Bits(dst[k]), Bits(src[k]) ^ 0x80000000u);
  // With an offset the general path runs: -1.5 + 3 = 1.5 and 2 + 3 = 5.
  Scale_VectorReal(src.data(), dst.data(), 3, -1.0, 3.0);
  EXPECT_EQ(dst[0], 1.5f);
  EXPECT_EQ(dst[1], 5.0f);
  Scale_VectorReal(src.data(), dst.data(), 3, 2.0, 0.5);
  EXPECT_EQ(dst[0], 3.5f);
  EXPECT_EQ(dst[1], -3.5f);
  // The scalar arithmetic is 64-bit, rounded once.
  const VF one = {1.0f};
  Scale_VectorReal(one.data(), dst.data(), 1, 1.0 / 3.0, 1e-9);
  // Float spacing near 1/3 is about 3e-8, so 1e-9 only matters if it is added in double before the
  // single rounding.
  EXPECT_EQ(dst[0], static_cast<float>(1.0 / 3.0 + 1e-9));
}

TEST(VectorRealTest, CompressNeedsWholeGroups) {
  VF src = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10};
  VF dst(10, -1.0f);
  // 10 is not a multiple of 3, so nothing is written; 9 points give the means 2, 5 and 8.
  Compress_VectorReal(src.data(), dst.data(), 10, 3, 1.0, 0.0);
  EXPECT_EQ(dst, VF(10, -1.0f));
  Compress_VectorReal(src.data(), dst.data(), 9, 3, 1.0, 0.0);
  EXPECT_EQ(dst[0], 2.0f);
  EXPECT_EQ(dst[1], 5.0f);
  EXPECT_EQ(dst[2], 8.0f);
  EXPECT_EQ(dst[3], -1.0f);
  Compress_VectorReal(src.data(), dst.data(), 2, 1, 2.0, 1.0);  // as Scale
  EXPECT_EQ(dst[0], 3.0f);
  EXPECT_EQ(dst[1], 5.0f);
  // In place.
  Compress_VectorReal(src.data(), src.data(), 10, 2, 1.0, 0.0);
  EXPECT_EQ((VF{src[0], src[1], src[4]}), (VF{1.5f, 3.5f, 9.5f}));
  VF acc = {10.0f, 20.0f};
  const VF s = {1, 3, 5, 7};
  // Each group mean times 2 plus 1 is added: means 2 and 6 give 5 and 13 on top of 10 and 20.
  // Three points are not whole groups, so that call changes nothing.
  CompressAndAdd_VectorReal(s.data(), acc.data(), 4, 2, 2.0, 1.0);
  EXPECT_EQ(acc, (VF{15.0f, 33.0f}));
  CompressAndAdd_VectorReal(s.data(), acc.data(), 3, 2, 2.0, 1.0);
  EXPECT_EQ(acc, (VF{15.0f, 33.0f}));
}

TEST(VectorRealTest, SumAndMeanSkipInvalid) {
  InitModule_LongMath();
  const VF nans(3, kNaN);
  // With every value NaN, skipping leaves nothing valid and the mean is NaN; a count of 0 or a
  // null array gives 0 instead.
  EXPECT_TRUE(std::isnan(Mean_VectorReal(nans.data(), 3, true)));
  EXPECT_TRUE(std::isnan(Mean_VectorReal(nans.data(), 3, false)));
  EXPECT_EQ(Mean_VectorReal(nans.data(), 0, true), 0.0);
  EXPECT_EQ(Mean_VectorReal(nullptr, 3, true), 0.0);
  const VF mixed = {1.0f, kNaN, 3.0f, std::numeric_limits<float>::infinity()};
  // Skipping drops the NaN and the infinity: 1 + 3 = 4 over two valid elements gives a mean of 2.
  EXPECT_EQ(Sum_VectorReal(mixed.data(), 4, true), 4.0);
  EXPECT_EQ(Mean_VectorReal(mixed.data(), 4, true), 2.0);
  EXPECT_TRUE(std::isnan(Sum_VectorReal(mixed.data(), 4, false)));
  // 64-bit accumulation: 2^24 + 1 + 1 ... is not lost.
  VF many(1001, 1.0f);
  many[0] = 16777216.0f;
  // In float, 2^24 + 1 rounds back to 2^24, so all thousand ones would be lost.
  EXPECT_EQ(Sum_VectorReal(many.data(), 1001, false), 16777216.0 + 1000.0);
}

TEST(VectorRealTest, VarianceOfSmallCasesAndLargeOffset) {
  double mean = 42.0;
  const VF one = {5.0f};
  // One element gives variance 0 and leaves the mean as it was.
  EXPECT_EQ(Variance_VectorReal(one.data(), 1, mean), 0.0);
  EXPECT_EQ(mean, 42.0);
  const VF three = {1, 2, 3};
  EXPECT_EQ(Variance_VectorReal(three.data(), 3, mean), 1.0);
  EXPECT_EQ(mean, 2.0);
  // A trace of 1e7 +- 0.5: the one-pass sum of squares loses every digit
  // here; two passes give the exact variance of the stored values.
  VD big(100001);
  // There are 50001 values at 1e9 - 0.5 and 50000 at 1e9 + 0.5, so the mean is 1e9 - 0.5/n and the
  // squared deviations sum to 0.25 * (n - 1/n).
  for (size_t k = 0; k < big.size(); ++k) big[k] = 1e9 + ((k % 2) ? 0.5 : -0.5);
  const double n = static_cast<double>(big.size());
  const double expected = 0.25 * (n - 1.0 / n) / (n - 1.0);
  EXPECT_NEAR(Variance_VectorLongReal(big.data(), static_cast<int32_t>(n), mean),
              expected, 1e-12);
  EXPECT_NEAR(mean, 1e9 - 0.5 / n, 1e-6);
}

// The vectorised limits give the same values (to the bit, a zero's sign
// included) and places as a walk in order, over random vectors of every
// length up to 100 and a long one, with NaNs, infinities, zeros of both
// signs, ties and the extreme reals among ordinary values.
TEST(VectorRealTest, LimitsMatchAWalkInOrderOverRandomAndSpecialValues) {
  const float specials[] = {kNaN, -kNaN, std::numeric_limits<float>::infinity(),
                            -std::numeric_limits<float>::infinity(), 0.0f, -0.0f,
                            std::numeric_limits<float>::max(), -std::numeric_limits<float>::max(),
                            std::numeric_limits<float>::denorm_min(), -std::numeric_limits<float>::denorm_min(),
                            1.0f, -1.0f};
  uint32_t state = 12345u;
  // A fixed linear congruential step makes the vectors the same on every run; the top 24 bits are
  // returned.
  auto next = [&state] {
    state = state * 1664525u + 1013904223u;
    return state >> 8;
  };
  // Lengths run through every value from 1 to 100, then 1100.
  for (int32_t n = 1; n <= 1100; n = n < 100 ? n + 1 : n + 1000) {
    for (int32_t round = 0; round < 20; ++round) {
      VF v(static_cast<size_t>(n));
      for (float& x : v) {
        const uint32_t r = next();
        // One value in four is special; the rest are multiples of 1/8 in [-125, 125], so ties are
        // frequent.
        if (r % 4 == 0)
          x = specials[r / 4 % (sizeof specials / sizeof specials[0])];
        else
          x = static_cast<float>(static_cast<int32_t>(r % 2001) - 1000) / 8.0f;  // ties
      }
      for (bool zeros : {true, false}) {
        double mn = 0, mx = 0, wantMin = 0, wantMax = 0;
        int32_t mi = -1, ma = -1, wantMi = -1, wantMa = -1;
        Limits_VectorReal(v.data(), n, mn, mx, mi, ma, zeros);
        vector_real_impl::Limits(v.data(), n, wantMin, wantMax, wantMi, wantMa, zeros);
        // Comparing the doubles' bits tells -0 from +0, which == would treat as equal.
        uint64_t got[2], want[2];
        std::memcpy(&got[0], &mn, 8);
        std::memcpy(&got[1], &mx, 8);
        std::memcpy(&want[0], &wantMin, 8);
        std::memcpy(&want[1], &wantMax, 8);
        ASSERT_EQ(got[0], want[0]) << n << " " << round << " " << zeros;
        ASSERT_EQ(got[1], want[1]) << n << " " << round << " " << zeros;
        ASSERT_EQ(mi, wantMi) << n << " " << round << " " << zeros;
        ASSERT_EQ(ma, wantMa) << n << " " << round << " " << zeros;
      }
    }
  }
}

TEST(VectorRealTest, LimitsFollowTheTakingPartRules) {
  double mn = 0, mx = 0;
  int32_t mi = -1, ma = -1;
  const VF a = {0, 3, 1};
  // With zeros taking part, 0 at index 0 is the minimum; without them, 1 at index 2 is.
  Limits_VectorReal(a.data(), 3, mn, mx, mi, ma, true);
  EXPECT_EQ((VD{mn, mx}), (VD{0.0, 3.0}));
  EXPECT_EQ(mi, 0);
  EXPECT_EQ(ma, 1);
  Limits_VectorReal(a.data(), 3, mn, mx, mi, ma, false);
  EXPECT_EQ((VD{mn, mx}), (VD{1.0, 3.0}));
  EXPECT_EQ(mi, 2);
  EXPECT_EQ(ma, 1);
  const VF b = {5, 2, 5, 2};
  // Ties keep the earliest index.
  Limits_VectorReal(b.data(), 4, mn, mx, mi, ma, true);
  EXPECT_EQ((VD{mn, mx}), (VD{2.0, 5.0}));
  EXPECT_EQ(mi, 1);
  EXPECT_EQ(ma, 0);
  const VF z = {0.0f, -0.0f};
  // When every element is a zero and zeros are excluded, 0 and place 0 come back for both limits.
  Limits_VectorReal(z.data(), 2, mn, mx, mi, ma, false);
  EXPECT_EQ((VD{mn, mx}), (VD{0.0, 0.0}));
  EXPECT_EQ(mi, 0);
  EXPECT_EQ(ma, 0);
  const VF c = {kNaN, 4, -1};
  // The NaN at index 0 never takes part.
  Limits_VectorReal(c.data(), 3, mn, mx, mi, ma, true);
  EXPECT_EQ((VD{mn, mx}), (VD{-1.0, 4.0}));
  EXPECT_EQ(mi, 2);
  EXPECT_EQ(ma, 1);
  mn = 7;
  // A null array leaves mn as it was but sets mi to 0.
  Limits_VectorReal(nullptr, 3, mn, mx, mi, ma, true);
  EXPECT_EQ(mn, 7);
  EXPECT_EQ(mi, 0);
}

TEST(VectorRealTest, HistogramBinZeroIsReachedFromBothSides) {
  const VF v = {-0.5f, -1.0f, 0.5f, 2.9f, 3.0f, kNaN};
  VF bins(3, -1.0f);
  int32_t below = -1, above = -1;
  // x / 1 truncated toward zero puts both -0.5 and 0.5 in bin 0; -1 counts below and 3 above. Bins
  // and counts restart from their -1 values.
  Histogram_VectorReal(v.data(), 5, 0.0, 1.0, bins.data(), 3, below, above);
  EXPECT_EQ(bins, (VF{2.0f, 0.0f, 1.0f}));
  EXPECT_EQ(below, 1);
  EXPECT_EQ(above, 1);
  Histogram_VectorReal(v.data(), 6, 0.0, 1.0, bins.data(), 3, below, above);
  EXPECT_EQ(below, 2);  // NaN counts below
  bins.assign(3, -1.0f);
  // A NaN width writes nothing.
  Histogram_VectorReal(v.data(), 6, 0.0, std::nan(""), bins.data(), 3, below, above);
  EXPECT_EQ(bins[0], -1.0f);
  const VF huge = {3e38f, -3e38f};
  // ±3e38 over a width of 1e-30 is far beyond any bin index, and the values still count above and
  // below.
  Histogram_VectorReal(huge.data(), 2, 0.0, 1e-30, bins.data(), 3, below, above);
  EXPECT_EQ(below, 1);
  EXPECT_EQ(above, 1);
  VD dbins(3);
  const VD dv = {-0.5, -1.0, 0.5, 2.9, 3.0};
  Histogram_VectorLongReal(dv.data(), 5, 0.0, 1.0, dbins.data(), 3, below, above);
  EXPECT_EQ(dbins, (VD{2.0, 0.0, 1.0}));
}

TEST(VectorRealTest, ClipSearchSortAndCorrelate) {
  const VF v = {-1, 0, 5, 10, 11, kNaN};
  VF out(6);
  int32_t lc = 3, hc = 0;
  // Values at or below 0 become -7 and values at or above 10 become 70. The NaN is neither clipped
  // nor counted, and lc goes from 3 to 5 as counts add up.
  Clip_VectorReal(v.data(), out.data(), 6, 0.0, -7.0, lc, 10.0, 70.0, hc);
  EXPECT_EQ((VF{out[0], out[1], out[2], out[3], out[4]}), (VF{-7, -7, 5, 70, 70}));
  EXPECT_TRUE(std::isnan(out[5]));
  EXPECT_EQ(lc, 5);
  EXPECT_EQ(hc, 2);
  // With the low limit above the high one, every element, NaN included, takes the low value.
  Clip_VectorReal(v.data(), out.data(), 6, 10.0, -7.0, lc, 0.0, 70.0, hc);
  EXPECT_EQ(out, VF(6, -7.0f));
  EXPECT_EQ(lc, 5);

  // Returns the first index whose value lies within the two bounds, here 5 at index 2; with the
  // bounds swapped, nothing matches.
  EXPECT_EQ(Search_VectorReal(v.data(), 6, 4.0, 10.0), 2);
  EXPECT_EQ(Search_VectorReal(v.data(), 6, 10.0, 4.0), -1);
  EXPECT_EQ(Search_VectorReal(nullptr, 6, 0.0, 1.0), -1);

  // Stability: sort pairs encoded so that equal keys stay in order.
  VF s = {2.0f, -0.0f, 1.0f, 0.0f, 1.0f};
  // The -0 given before +0 stays before it, as a stable sort keeps equal keys in order.
  InsertSort_VectorReal(s.data(), 5);
  EXPECT_EQ(Bits(s[0]), Bits(-0.0f));
  EXPECT_EQ(Bits(s[1]), Bits(0.0f));
  EXPECT_EQ((VF{s[2], s[3], s[4]}), (VF{1, 1, 2}));

  const VF p = {1, 2}, q = {3, 4};
  VF r(2);
  // r[k] sums p[i] * q[i + k], so r[0] = 3 + 8 = 11. At lag 1 the wrapping form adds 2 * 3 to 1 *
  // 4, giving 10; the other form stops at 4.
  Correlate_VectorReal(p.data(), q.data(), r.data(), 2, true);
  EXPECT_EQ(r, (VF{11, 10}));
  Correlate_VectorReal(p.data(), q.data(), r.data(), 2, false);
  EXPECT_EQ(r, (VF{11, 4}));
}

TEST(VectorRealTest, ElementWiseFunctionsAndPowers) {
  const VF v = {4.0f, -1.0f, 0.0f, 2.0f};
  VF out(4);
  // The square root of -1 is NaN, and the log of 0 below is -infinity.
  sqrt_VectorReal(v.data(), out.data(), 4);
  EXPECT_EQ(out[0], 2.0f);
  EXPECT_TRUE(std::isnan(out[1]));
  ln_VectorReal(v.data(), out.data(), 4);
  EXPECT_TRUE(std::isinf(out[2]) && out[2] < 0);
  exp_VectorReal(v.data(), out.data(), 1);
  EXPECT_EQ(out[0], static_cast<float>(std::exp(4.0)));
  // Each element becomes the numerator over x: 2 / 4 = 0.5 and 2 / 0 = infinity.
  Inverse_VectorReal(v.data(), out.data(), 4, 2.0);
  EXPECT_EQ(out[0], 0.5f);
  EXPECT_TRUE(std::isinf(out[2]));
  // Power 0 gives 1 for every element, 0 and -1 included.
  Power_VectorReal(v.data(), out.data(), 4, 0.0);
  EXPECT_EQ(out, VF(4, 1.0f));
  Power_VectorReal(v.data(), out.data(), 1, 0.5);
  EXPECT_EQ(out[0], 2.0f);
  // Integer powers keep the sign: (-1)³ = -1. Negative powers give reciprocals, 4^-2 = 0.0625.
  PowerInt_VectorReal(v.data(), out.data(), 4, 3);
  EXPECT_EQ(out, (VF{64, -1, 0, 8}));
  PowerInt_VectorReal(v.data(), out.data(), 4, -2);
  EXPECT_EQ(out[0], 0.0625f);
  PowerInt_VectorReal(v.data(), out.data(), 4, -1);
  EXPECT_EQ(out[3], 0.5f);
  const VF p = {1, 2}, q = {3, 4};
  VF r(2);
  Add_VectorReal(p.data(), q.data(), r.data(), 2);
  EXPECT_EQ(r, (VF{4, 6}));
  Subtract_VectorReal(p.data(), q.data(), r.data(), 2);
  EXPECT_EQ(r, (VF{-2, -2}));
  Multiply_VectorReal(p.data(), q.data(), r.data(), 2);
  EXPECT_EQ(r, (VF{3, 8}));
  Divide_VectorReal(p.data(), q.data(), r.data(), 2);
  EXPECT_EQ(r, (VF{1.0f / 3.0f, 0.5f}));
  // Gives p * scale + q: -1 + 3 = 2 and 0.5 + 3 = 3.5.
  ScaleAndAdd_VectorReal(p.data(), q.data(), r.data(), 2, -1.0);
  EXPECT_EQ(r, (VF{2, 2}));
  ScaleAndAdd_VectorReal(p.data(), q.data(), r.data(), 2, 0.5);
  EXPECT_EQ(r, (VF{3.5, 5}));
  const std::vector<int16_t> sweep = {-3, 7};
  // Adds the int16 sweep to q: -3 + 3 = 0 and 7 + 4 = 11.
  Accumulate_VectorReal(sweep.data(), q.data(), r.data(), 2);
  EXPECT_EQ(r, (VF{0, 11}));
  EXPECT_EQ(ScalarProduct_VectorReal(p.data(), q.data(), 2), 11.0);
}

TEST(VectorRealTest, CopiesAndConversions) {
  // Widening in place: the 64-bit result occupies the same memory.
  VD buffer(4);
  float* f = reinterpret_cast<float*>(buffer.data());
  for (int k = 0; k < 4; ++k) f[k] = 0.25f * static_cast<float>(k + 1);
  // Double k covers floats 2k and 2k + 1, so converting front to back without a copy would
  // overwrite float 1 before reading it.
  ShortToLong_VectorReal(f, buffer.data(), 4);
  EXPECT_EQ(buffer, (VD{0.25, 0.5, 0.75, 1.0}));
  VF back(4);
  const VD d = {0.1, 1e300, -2.5, 3.0};
  // 1e300 is beyond float range and becomes infinity.
  LongToShort_VectorReal(d.data(), back.data(), 4);
  EXPECT_EQ(back[0], 0.1f);
  EXPECT_TRUE(std::isinf(back[1]));

  VF a = {1, 2, 3, 4, 5};
  // Moving left over an overlap, each element is read before it is overwritten.
  Copy_VectorReal(a.data() + 1, a.data(), 4);  // overlapping
  EXPECT_EQ(a, (VF{2, 3, 4, 5, 5}));
  VF strided(6, 0.0f);
  // Source stride 1 and destination stride 2 leave the odd slots untouched.
  CopySkip_VectorReal(a.data(), strided.data(), 3, 1, 2);
  EXPECT_EQ(strided, (VF{2, 0, 3, 0, 4, 0}));

  const std::vector<int32_t> ints = {-7, 16777217};
  VF fi(2);
  // 16777217 = 2^24 + 1 has no float, so it rounds to 2^24.
  FromInt32_VectorReal(ints.data(), fi.data(), 2);
  EXPECT_EQ(fi, (VF{-7.0f, 16777216.0f}));
  const VF reals = {-2.7f, 2.7f, 3e9f, kNaN};
  std::vector<int32_t> to(4);
  // Truncates toward zero, saturates 3e9 at INT32_MAX and gives 0 for NaN.
  ToInt32_VectorReal(reals.data(), to.data(), 4);
  EXPECT_EQ(to, (std::vector<int32_t>{-2, 2, INT32_MAX, 0}));

  VF off(2);
  Set_VectorReal(off.data(), 2, 0.1);
  EXPECT_EQ(off, VF(2, 0.1f));
  // The offset is added in double and rounded once: float(0.1f + 1.0).
  Offset_VectorReal(off.data(), off.data(), 2, 1.0);
  EXPECT_EQ(off, VF(2, static_cast<float>(0.1f + 1.0)));
}

TEST(VectorRealTest, LongRealMemberComputesIn64Bits) {
  const VD p = {1.0 / 3.0, 1e16};
  const VD q = {1.0 / 3.0, 1.0};
  VD r(2);
  // Double spacing at 1e16 is 2, so 1e16 + 1 rounds back to 1e16.
  Add_VectorLongReal(p.data(), q.data(), r.data(), 2);
  EXPECT_EQ(r[0], 2.0 / 3.0);
  EXPECT_EQ(r[1], 1e16);
  PowerInt_VectorLongReal(p.data(), r.data(), 1, 2);
  EXPECT_EQ(r[0], (1.0 / 3.0) * (1.0 / 3.0));
  Negate_VectorLongReal(p.data(), r.data(), 2);
  EXPECT_EQ(r[0], -1.0 / 3.0);
  const std::vector<int16_t> sweep = {-3, 7};
  Accumulate_VectorLongReal(sweep.data(), q.data(), r.data(), 2);
  EXPECT_EQ(r[1], 8.0);
  const std::vector<int32_t> ints = {16777217, -1};
  VD d(2);
  FromInt32_VectorLongReal(ints.data(), d.data(), 2);
  EXPECT_EQ(d[0], 16777217.0);
  std::vector<int32_t> back(2);
  const VD t = {-1.9, 1.9};
  // Truncates toward zero: ±1.9 give ±1.
  ToInt32_VectorLongReal(t.data(), back.data(), 2);
  EXPECT_EQ(back, (std::vector<int32_t>{-1, 1}));
  VD data = {3, 1, 2, 1};
  InsertSort_VectorLongReal(data.data(), 4);
  EXPECT_EQ(data, (VD{1, 1, 2, 3}));
}
}  // namespace
