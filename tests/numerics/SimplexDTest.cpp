/*
 * Tests the double-precision simplex minimiser. The caller passes one function value to each call
 * of Next_SimplexD and gets back, in the same array, the next point to evaluate. SetUp resets the
 * module and zeroes Stepsize_SimplexD before each case. The Rosenbrock result is compared with
 * scipy's Nelder-Mead, which the fit reference helper runs from the same start.
 */
#include "numerics/SimplexD.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "FitReference.h"

namespace {

double Rosenbrock(const double* x) {
  return 100.0 * (x[1] - x[0] * x[0]) * (x[1] - x[0] * x[0]) + (1.0 - x[0]) * (1.0 - x[0]);
}

class SimplexDTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_SimplexD();
    Stepsize_SimplexD = 0;
  }
};

TEST_F(SimplexDTest, StartOffsetsAndRefusedDimensions) {
  ASSERT_TRUE(Init_SimplexD(2));
  double p[2] = {1, 1};
  Next_SimplexD(p, 2, 0.0);
  EXPECT_NEAR(p[0], 1.0965926, 1e-7);
  EXPECT_NEAR(p[1], 1.0258819, 1e-7);
  // Dimensions 0 and 20 are refused and 19 is accepted; after a refusal, Next_SimplexD leaves the
  // point it is given unchanged.
  EXPECT_FALSE(Init_SimplexD(0));
  EXPECT_FALSE(Init_SimplexD(20));
  double q[3] = {5, 5, 5};
  Next_SimplexD(q, 3, 1.0);
  EXPECT_EQ(q[0], 5.0);
  EXPECT_TRUE(Init_SimplexD(19));
}

const char* kNelderMeadScript = R"(
import sys, numpy as np
from scipy.optimize import minimize, rosen
x0 = np.loadtxt(sys.argv[1])
r = minimize(rosen, x0, method='Nelder-Mead',
             options={'xatol': 1e-10, 'fatol': 1e-14, 'maxfev': 20000})
np.savetxt(sys.argv[2], list(r.x) + [r.fun], fmt='%.17g')
)";

TEST_F(SimplexDTest, RosenbrockMinimumAgreesWithScipyNelderMead) {
  SKIP_WITHOUT_PYTHON();
  const std::vector<double> x0 = {-1.2, 1.0};
  const std::vector<double> ref = fit_reference::RunPython(kNelderMeadScript, x0);
  ASSERT_EQ(ref.size(), 3u);

  ASSERT_TRUE(Init_SimplexD(2));
  double p[2] = {x0[0], x0[1]};
  int evaluations = 0;
  do {
    Next_SimplexD(p, 2, Rosenbrock(p));
  } while (++evaluations < 20000 && !AbsConv_SimplexD(1e-16));
  EXPECT_LT(evaluations, 20000);
  double best[2];
  // The answer is the centroid of the final simplex, not the last point handed out, which is a
  // trial point.
  Centroid_SimplexD(best, 2);
  EXPECT_LT(Rosenbrock(best), 1e-10);
  EXPECT_NEAR(best[0], ref[0], 1e-4);
  EXPECT_NEAR(best[1], ref[1], 1e-4);
  EXPECT_NEAR(Rosenbrock(best), ref[2], 1e-9);
}

}  // namespace
