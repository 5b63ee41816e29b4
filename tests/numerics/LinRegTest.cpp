/*
 * Checks the straight-line regressions. Each writes slope, intercept, their standard errors and r
 * squared through reference arguments, and updates the point count. The XY forms take x and y
 * arrays with a start position, a count and a maximum index. The Y forms use the position as x and
 * limit the count by a maximum. The Ln forms fit ln|y| and skip points without a valid logarithm.
 * References come from scipy's linregress run on the same points.
 */
#include "numerics/LinReg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "FitReference.h"

namespace {

struct Fit {
  // Every output starts at -7, so untouched results can be told apart from computed zeros.
  double slope = -7, intercept = -7, slopeError = -7, interceptError = -7, r2 = -7;
};

const double kNaN = std::numeric_limits<double>::quiet_NaN();

class LinRegTest : public ::testing::Test {
 protected:
  void SetUp() override { InitModule_LinReg(); }
};

TEST_F(LinRegTest, ExactLineHasZeroErrorsAndUnitR2) {
  const float x[] = {0, 1, 2};
  const float y[] = {1, 3, 5};
  Fit f;
  int32_t count = 3;
  RealXY_LinReg(x, y, 0, count, 2, f.slope, f.intercept, f.slopeError, f.interceptError, f.r2);
  EXPECT_EQ(count, 3);
  EXPECT_DOUBLE_EQ(f.slope, 2.0);
  EXPECT_DOUBLE_EQ(f.intercept, 1.0);
  EXPECT_EQ(f.slopeError, 0.0);
  EXPECT_EQ(f.interceptError, 0.0);
  EXPECT_DOUBLE_EQ(f.r2, 1.0);

  const int16_t ix[] = {0, 1, 2};
  const int16_t iy[] = {1, 3, 5};
  Fit g;
  count = 3;
  IntXY_LinReg(ix, iy, 0, count, 2, g.slope, g.intercept, g.slopeError, g.interceptError, g.r2);
  EXPECT_DOUBLE_EQ(g.slope, 2.0);
  EXPECT_DOUBLE_EQ(g.intercept, 1.0);
  count = 3;
  Fit h;
  // The index form with a maximum count of 10 fits y against positions 0, 1 and 2.
  IntY_LinReg(iy, count, 10, h.slope, h.intercept, h.slopeError, h.interceptError, h.r2);
  EXPECT_DOUBLE_EQ(h.slope, 2.0);
  EXPECT_DOUBLE_EQ(h.intercept, 1.0);
  EXPECT_DOUBLE_EQ(h.r2, 1.0);
}

TEST_F(LinRegTest, StartPositionRangeIsClippedToMaxIndex) {
  // A line only at positions 5 .. 8; anything read elsewhere spoils it.
  std::vector<float> x(12), y(12, 1000.0f);
  for (int i = 0; i < 12; ++i) x[i] = static_cast<float>(i);
  for (int i = 5; i <= 8; ++i) y[i] = 3.0f * i - 2.0f;
  Fit f;
  int32_t count = 10;
  // Positions 5 to 8 are the four within maxIndex, so count shrinks from 10 to 4 and y = 3x - 2 is
  // recovered exactly.
  RealXY_LinReg(x.data(), y.data(), 5, count, 8, f.slope, f.intercept, f.slopeError,
                f.interceptError, f.r2);
  EXPECT_EQ(count, 4);
  EXPECT_DOUBLE_EQ(f.slope, 3.0);
  EXPECT_DOUBLE_EQ(f.intercept, -2.0);

  // Fewer than three positions available: count 0 and five zeros.
  count = 10;
  // maxIndex 6 leaves only positions 5 and 6, two points.
  RealXY_LinReg(x.data(), y.data(), 5, count, 6, f.slope, f.intercept, f.slopeError,
                f.interceptError, f.r2);
  EXPECT_EQ(count, 0);
  EXPECT_EQ(f.slope, 0.0);
  EXPECT_EQ(f.intercept, 0.0);
  EXPECT_EQ(f.slopeError, 0.0);
  EXPECT_EQ(f.interceptError, 0.0);
  EXPECT_EQ(f.r2, 0.0);
}

TEST_F(LinRegTest, NegativeStartOrMissingArrayLeavesEverythingUnchanged) {
  const float x[] = {0, 1, 2, 3};
  const float y[] = {1, 3, 5, 7};
  Fit f;
  int32_t count = 4;
  // A start of -1 is refused before any output or the count is written.
  RealXY_LinReg(x, y, -1, count, 3, f.slope, f.intercept, f.slopeError, f.interceptError, f.r2);
  EXPECT_EQ(count, 4);
  EXPECT_EQ(f.slope, -7.0);
  EXPECT_EQ(f.r2, -7.0);
  // With y missing, the log form also leaves every output at -7.
  RealLnXY_LinReg(x, nullptr, 0, count, 3, f.slope, f.intercept, f.slopeError,
                  f.interceptError, f.r2);
  EXPECT_EQ(f.slope, -7.0);
  EXPECT_EQ(count, 4);
}

TEST_F(LinRegTest, IndexFitSkipsInvalidPointsButKeepsTheirX) {
  const float y[] = {1.0f, static_cast<float>(kNaN), 5.0f};
  Fit f;
  int32_t count = 3;
  // The NaN at position 1 is dropped while the 5 keeps position 2, so the line through (0,1) and
  // (2,5) has slope 2 and intercept 1.
  RealY_LinReg(y, count, 3, f.slope, f.intercept, f.slopeError, f.interceptError, f.r2);
  EXPECT_DOUBLE_EQ(f.slope, 2.0);
  EXPECT_DOUBLE_EQ(f.intercept, 1.0);
  // Two points leave no degree of freedom for the errors.
  EXPECT_FALSE(std::isfinite(f.slopeError));
  EXPECT_FALSE(std::isfinite(f.interceptError));

  // count is limited to maxCount; one point gives zeros.
  count = 5;
  // count 5 is cut to the maximum of 1, and a single point gives no line.
  RealY_LinReg(y, count, 1, f.slope, f.intercept, f.slopeError, f.interceptError, f.r2);
  EXPECT_EQ(count, 1);
  EXPECT_EQ(f.slope, 0.0);
}

TEST_F(LinRegTest, LogarithmicFitsSkipPointsWithoutValidLogarithm) {
  const float e = static_cast<float>(std::exp(1.0));
  const float y[] = {1.0f, e, e * e};
  Fit f;
  int32_t count = 3;
  // ln y at positions 0, 1 and 2 is 0, 1 and 2.
  RealLnY_LinReg(y, count, 3, 0.0, f.slope, f.intercept, f.slopeError, f.interceptError, f.r2);
  EXPECT_NEAR(f.slope, 1.0, 1e-7);
  EXPECT_NEAR(f.intercept, 0.0, 1e-7);

  // A zero and a negative sign: ln|y| of 0 is skipped, -e counts as e.
  const float z[] = {1.0f, 0.0f, -e * e, e * e * e};
  count = 4;
  // ln|z| is 0, skipped, 2 and 3 at positions 0 to 3. The expected slope 1 and intercept -10 mean
  // ln|z| = x - 10, as if the positions were counted from 10.
  RealLnY_LinReg(z, count, 4, 10.0, f.slope, f.intercept, f.slopeError, f.interceptError, f.r2);
  EXPECT_NEAR(f.slope, 1.0, 1e-6);
  EXPECT_NEAR(f.intercept, -10.0, 1e-5);

  const float x[] = {0, 1, 2, 3};
  count = 4;
  // Against x = 0..3 the same points give slope 1 and intercept 0, and count stays 4 even though
  // one point is skipped.
  RealLnXY_LinReg(x, z, 0, count, 3, f.slope, f.intercept, f.slopeError, f.interceptError, f.r2);
  EXPECT_EQ(count, 4);
  EXPECT_NEAR(f.slope, 1.0, 1e-6);
  EXPECT_NEAR(f.intercept, 0.0, 1e-6);
}

TEST_F(LinRegTest, AllXEqualGivesNonFiniteSlope) {
  const float x[] = {2, 2, 2};
  const float y[] = {1, 2, 3};
  Fit f;
  int32_t count = 3;
  // Zero spread in x leaves the slope's denominator at zero.
  RealXY_LinReg(x, y, 0, count, 2, f.slope, f.intercept, f.slopeError, f.interceptError, f.r2);
  EXPECT_FALSE(std::isfinite(f.slope));
}

// Fits y and then ln|y| against x, writing slope, intercept, stderr, intercept stderr and r
// squared for each: ten numbers in that order.
const char* kLinregScript = R"(
import sys, numpy as np
from scipy import stats
v = np.loadtxt(sys.argv[1])
n = len(v) // 2
x, y = v[:n], v[n:]
out = []
for yy in (y, np.log(np.abs(y))):
    r = stats.linregress(x, yy)
    out += [r.slope, r.intercept, r.stderr, r.intercept_stderr, r.rvalue ** 2]
np.savetxt(sys.argv[2], out, fmt='%.17g')
)";

TEST_F(LinRegTest, AgreesWithScipyLinregress) {
  SKIP_WITHOUT_PYTHON();
  const int n = 40;
  std::vector<float> x(n), y(n);
  for (int i = 0; i < n; ++i) {
    x[i] = 0.25f * i - 3.0f;
    // A line with deterministic scatter, kept positive for the log fit.
    y[i] = 2.5f * x[i] + 20.0f + 1.5f * static_cast<float>(std::sin(1.7 * i));
  }
  std::vector<double> input(x.begin(), x.end());
  input.insert(input.end(), y.begin(), y.end());
  const std::vector<double> ref = fit_reference::RunPython(kLinregScript, input);
  ASSERT_EQ(ref.size(), 10u);

  Fit f, g;
  int32_t count = n;
  RealXY_LinReg(x.data(), y.data(), 0, count, n - 1, f.slope, f.intercept, f.slopeError,
                f.interceptError, f.r2);
  count = n;
  RealLnXY_LinReg(x.data(), y.data(), 0, count, n - 1, g.slope, g.intercept, g.slopeError,
                  g.interceptError, g.r2);
  const Fit* fits[] = {&f, &g};
  for (int k = 0; k < 2; ++k) {
    const Fit& h = *fits[k];
    const double got[] = {h.slope, h.intercept, h.slopeError, h.interceptError, h.r2};
    // The tolerance is relative at 1e-9, with 1 added so that values near zero are held to an
    // absolute bound.
    for (int j = 0; j < 5; ++j)
      EXPECT_NEAR(got[j], ref[5 * k + j], 1e-9 * (1.0 + std::fabs(ref[5 * k + j])))
          << "fit " << k << " result " << j;
  }
}

}  // namespace
