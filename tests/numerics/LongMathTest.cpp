/*
 * Checks the LongMath helpers. After InitModule_LongMath, the NaN and infinity constants must hold
 * fixed bit patterns. The validity, NaN and infinity predicates must sort finite, subnormal,
 * signed-zero, negative-NaN and lowest-mantissa-bit values correctly. The power, angle and
 * evenness helpers must follow the conventions pinned here, such as powerI giving 0 for a NaN
 * base.
 */
#include "numerics/LongMath.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>

namespace {
// Copies the raw bits rather than reading the double through an integer pointer, so the comparison
// sees the exact pattern, payload included, without breaking aliasing rules.
uint64_t Bits(double x) {
  uint64_t b;
  std::memcpy(&b, &x, sizeof b);
  return b;
}

TEST(LongMathTest, ConstantsHaveTheirBitPatterns) {
  InitModule_LongMath();
  EXPECT_EQ(Bits(NaN_LongMath), 0x7FFF000000000000ull);
  EXPECT_EQ(Bits(Inf_LongMath), 0x7FF0000000000000ull);
  uint32_t s;
  std::memcpy(&s, &NaN_Short_LongMath, sizeof s);
  EXPECT_EQ(s, 0x7FF80000u);
  EXPECT_TRUE(std::isnan(NaN_LongMath));
  EXPECT_TRUE(std::isinf(Inf_LongMath));
}

TEST(LongMathTest, ValidityNaNAndInfinityTests) {
  InitModule_LongMath();
  const double inf = std::numeric_limits<double>::infinity();
  EXPECT_TRUE(IsValidNumber_LongMath(1e308));
  EXPECT_TRUE(IsValidNumber_LongMath(-0.0));
  EXPECT_TRUE(IsValidNumber_LongMath(5e-324));
  EXPECT_FALSE(IsValidNumber_LongMath(Inf_LongMath));
  EXPECT_FALSE(IsValidNumber_LongMath(NaN_LongMath));
  EXPECT_FALSE(IsValidNumber_LongMath(-inf));
  EXPECT_FALSE(IsNaN_LongMath(-inf));
  EXPECT_TRUE(IsInf_LongMath(-inf));
  EXPECT_TRUE(IsNaN_LongMath(NaN_LongMath));
  // A negative quiet NaN still counts as NaN, so the sign bit plays no part in the test.
  EXPECT_TRUE(IsNaN_LongMath(-std::numeric_limits<double>::quiet_NaN()));
  EXPECT_FALSE(IsInf_LongMath(NaN_LongMath));
  EXPECT_FALSE(IsNaN_LongMath(1.0));
  EXPECT_FALSE(IsInf_LongMath(1e308));
  // A NaN whose only mantissa bit is the lowest one.
  double low;
  const uint64_t b = 0x7FF0000000000001ull;
  std::memcpy(&low, &b, sizeof low);
  EXPECT_TRUE(IsNaN_LongMath(low));
}

TEST(LongMathTest, PowersFollowTheProgramsConventions) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  EXPECT_EQ(power_LongMath(0.0, 0.0), 1.0);
  EXPECT_EQ(power_LongMath(nan, 0.0), 1.0);
  EXPECT_EQ(power_LongMath(2.0, 10.0), 1024.0);
  EXPECT_TRUE(std::isnan(power_LongMath(-8.0, 1.0 / 3.0)));
  EXPECT_EQ(powerI_LongMath(-2.0, 3), -8.0);
  EXPECT_EQ(powerI_LongMath(-2.0, 2), 4.0);
  // A zero base with a negative exponent gives 0 rather than an infinity. A NaN base gives 0 for a
  // nonzero exponent and 1 for exponent 0.
  EXPECT_EQ(powerI_LongMath(0.0, -1), 0.0);
  EXPECT_EQ(powerI_LongMath(2.0, -1), 0.5);
  EXPECT_EQ(powerI_LongMath(nan, 3), 0.0);
  EXPECT_EQ(powerI_LongMath(nan, 0), 1.0);
  EXPECT_EQ(powerI_LongMath(-2.0, -3), -0.125);
}

TEST(LongMathTest, DegreesRadiansAndEvenness) {
  EXPECT_NEAR(RadToDeg_LongMath(DegToRad_LongMath(180.0)), 180.0, 1e-12);
  EXPECT_DOUBLE_EQ(DegToRad_LongMath(180.0), 3.141592653589793);
  EXPECT_FALSE(IsEven_LongMath(-3));
  EXPECT_TRUE(IsEven_LongMath(0));
  EXPECT_TRUE(IsEven_LongMath(-2));
  EXPECT_FALSE(IsEven_LongMath(7));
  // The largest even value below the 32-bit maximum checks evenness at the top of the int range.
  EXPECT_TRUE(IsEven_LongMath(2147483646));
}
}  // namespace
