/*
 * Tests DoFit_PolynomialFit and CalcXzero_PolynomialFit. DoFit fits a polynomial of order 0 to 3
 * to n samples at x = 0, 1, …, n-1 and writes four coefficients, lowest power first, zeroing those
 * above the order. CalcXzero locates the first zero crossing of equally spaced samples by linear
 * interpolation and advances x. Exact polynomials, refused arguments, NaN samples and a numpy
 * polyfit comparison cover the fit. Both element types, chosen by a type-name string, and the
 * verbose notebook listing cover the crossing.
 */
#include "numerics/PolynomialFit.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "FitReference.h"

namespace {

class PolynomialFitTest : public ::testing::Test {
 protected:
  void SetUp() override { InitModule_PolynomialFit(); }
};

TEST_F(PolynomialFitTest, ParabolaOfTheIndexIsRecoveredExactly) {
  const float y[] = {0, 1, 4, 9, 16};
  // The 9s mark entries the fit must overwrite; c[3] becomes 0 for an order-2 fit.
  double c[4] = {9, 9, 9, 9};
  ASSERT_TRUE(DoFit_PolynomialFit(y, 5, 2, c));
  EXPECT_NEAR(c[0], 0.0, 1e-12);
  EXPECT_NEAR(c[1], 0.0, 1e-12);
  EXPECT_NEAR(c[2], 1.0, 1e-12);
  EXPECT_EQ(c[3], 0.0);
}

TEST_F(PolynomialFitTest, EachOrderRecoversItsPolynomialAndZeroesTheRest) {
  const double poly[4] = {1.5, -0.75, 0.125, 0.03125};
  for (int32_t order = 0; order <= 3; ++order) {
    std::vector<float> y(9);
    for (int i = 0; i < 9; ++i) {
      double v = 0, p = 1;
      // v = sum of poly[k] * i^k for k up to the order, evaluated at x = i.
      for (int k = 0; k <= order; ++k, p *= i) v += poly[k] * p;
      y[i] = static_cast<float>(v);  // exact in 32 bits for these values
    }
    double c[4] = {9, 9, 9, 9};
    ASSERT_TRUE(DoFit_PolynomialFit(y.data(), 9, order, c)) << order;
    for (int k = 0; k < 4; ++k)
      EXPECT_NEAR(c[k], k <= order ? poly[k] : 0.0, 1e-10) << "order " << order << " c" << k;
  }
}

TEST_F(PolynomialFitTest, BadArgumentsAreRefusedAndLeaveCoefficients) {
  const float y[] = {1, 2, 3, 4};
  double c[4] = {9, 9, 9, 9};
  // Two samples for a line, order 4, a negative order and a null array are all refused, and the
  // coefficients keep their 9s.
  EXPECT_FALSE(DoFit_PolynomialFit(y, 2, 1, c));
  EXPECT_FALSE(DoFit_PolynomialFit(y, 4, 4, c));
  EXPECT_FALSE(DoFit_PolynomialFit(y, 4, -1, c));
  EXPECT_FALSE(DoFit_PolynomialFit(nullptr, 4, 1, c));
  for (double v : c) EXPECT_EQ(v, 9.0);
}

TEST_F(PolynomialFitTest, MeanOfOrderZeroSkipsInvalidValues) {
  const float y[] = {2, NAN, 4};
  double c[4];
  // (2 + 4) / 3 = 2, not the 3 that averaging only the valid values would give.
  ASSERT_TRUE(DoFit_PolynomialFit(y, 3, 0, c));
  // The sum skips the NaN but the divisor stays n.
  EXPECT_DOUBLE_EQ(c[0], 2.0);
}

// polyfit returns the highest power first, so the script reverses it and pads with zeros to four
// entries per order, 16 in all, matching c.
const char* kPolyfitScript = R"(
import sys, numpy as np
y = np.loadtxt(sys.argv[1])
x = np.arange(len(y), dtype=float)
out = []
for order in range(4):
    c = np.polyfit(x, y, order)[::-1]
    out += list(c) + [0.0] * (3 - order)
np.savetxt(sys.argv[2], out, fmt='%.17g')
)";

TEST_F(PolynomialFitTest, AgreesWithNumpyPolyfit) {
  SKIP_WITHOUT_PYTHON();
  const int n = 60;
  std::vector<float> y(n);
  // A cubic plus a cosine leaves residuals, so this checks a true least-squares fit rather than an
  // exact one.
  for (int i = 0; i < n; ++i)
    y[i] = static_cast<float>(3.0 - 0.4 * i + 0.02 * i * i - 2e-4 * i * i * i +
                              0.8 * std::cos(2.3 * i));
  const std::vector<double> ref =
      fit_reference::RunPython(kPolyfitScript, std::vector<double>(y.begin(), y.end()));
  ASSERT_EQ(ref.size(), 16u);
  for (int32_t order = 0; order <= 3; ++order) {
    double c[4];
    ASSERT_TRUE(DoFit_PolynomialFit(y.data(), n, order, c));
    for (int k = 0; k < 4; ++k) {
      const double want = ref[4 * order + k];
      EXPECT_NEAR(c[k], want, 1e-8 * (1.0 + std::fabs(want))) << "order " << order << " c" << k;
    }
  }
}

TEST_F(PolynomialFitTest, ZeroCrossingIsInterpolatedAndXAdvanced) {
  const float y[] = {-1, -1, 1};
  double x = 0, result = -9;
  // The sign changes between x = 1 (-1) and x = 2 (1); interpolating gives 1 + 1/2 = 1.5.
  CalcXzero_PolynomialFit(x, y, 1.0, 3, "REAL", result, false);
  EXPECT_DOUBLE_EQ(result, 1.5);
  EXPECT_DOUBLE_EQ(x, 2.0);  // the abscissa of the first point past the zero

  const double yl[] = {4, 2, 0.5, -1};
  x = 10;
  // Samples lie at 10, 10.5, 11 and 11.5; the change is between 11 (0.5) and 11.5 (-1), so the
  // crossing is 11 + 0.5 * 0.5/1.5.
  CalcXzero_PolynomialFit(x, yl, 0.5, 4, "LONGREAL", result, false);
  EXPECT_DOUBLE_EQ(result, 11.0 + 0.5 * 0.5 / 1.5);

  const float positive[] = {1, 2, 3};
  x = 0;
  // No crossing: the result is 0 and x runs past the last sample to 3.
  CalcXzero_PolynomialFit(x, positive, 1.0, 3, "REAL", result, false);
  EXPECT_EQ(result, 0.0);
  EXPECT_DOUBLE_EQ(x, 3.0);

  result = -9;
  x = 0;
  // The lower-case "real" is not recognized: the result is set to 0 and x is not advanced.
  CalcXzero_PolynomialFit(x, y, 1.0, 3, "real", result, false);
  EXPECT_EQ(result, 0.0);
  EXPECT_EQ(x, 0.0);
}

TEST_F(PolynomialFitTest, VerboseZeroCrossingListsStartAndResult) {
  const std::string stars(79, '*');
  const float y[] = {-1, -1, 1};
  const double yl[] = {-1, -1, 1};
  for (bool longReal : {false, true}) {
    fit_reference::NotebookCapture notebook;
    double x = 0, result = 0;
    if (longReal) {
      CalcXzero_PolynomialFit(x, yl, 1.0, 3, "LONGREAL", result, true);
    } else {
      CalcXzero_PolynomialFit(x, y, 1.0, 3, "REAL", result, true);
    }
    std::vector<std::string> want = {"",
                                     stars,
                                     "CALCULATE XZERO",
                                     stars,
                                     "START VALUE X:     0.00000E+00",
                                     "START VALUE Y:    -1.00000E+00"};
    // Only the LONGREAL listing has an empty line before the result.
    if (longReal) want.push_back("");
    want.push_back("XZero VAUE   :     1.50000E+00");
    want.push_back(stars);
    EXPECT_EQ(notebook.lines, want) << (longReal ? "LONGREAL" : "REAL");
    EXPECT_TRUE(notebook.pending.empty());
  }
}

}  // namespace
