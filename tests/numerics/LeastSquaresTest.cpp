/*
 * Checks Fit_LeastSquares, which takes a count of basis vectors given as an array of pointers, the
 * data and their length, and writes one coefficient per basis vector. It leaves the normal
 * matrix's determinant in Determinant_LeastSquares and the basis-by-data products in
 * Y_LeastSquares. ComputeFittedFunction_LeastSquares rebuilds the fitted values from the
 * coefficients. Error lines go to the Notebook hooks and are caught by NotebookCapture, and a
 * numpy lstsq script supplies a reference.
 */
#include "numerics/LeastSquares.h"

#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "FitReference.h"

namespace {

using fit_reference::NotebookCapture;

class LeastSquaresTest : public ::testing::Test {
 protected:
  // Each test starts from freshly initialised module state, since the fit leaves its results in
  // module globals.
  void SetUp() override { InitModule_LeastSquares(); }
};

TEST_F(LeastSquaresTest, LineThroughThreePointsAndItsFittedFunction) {
  const float one[] = {1, 1, 1};
  const float ramp[] = {0, 1, 2};
  const float* basis[] = {one, ramp};
  const float data[] = {1, 3, 5};
  float coeffs[2] = {};
  Fit_LeastSquares(2, basis, data, 3, coeffs);
  // The normal matrix is inverted in 32-bit reals.
  EXPECT_NEAR(coeffs[0], 1.0f, 1e-6);
  EXPECT_NEAR(coeffs[1], 2.0f, 1e-6);
  EXPECT_NEAR(Determinant_LeastSquares, 6.0, 1e-6);  // det ((3, 3), (3, 5))
  // Y projects the data on each basis vector: 1+3+5 = 9 and 0*1+1*3+2*5 = 13. Solving
  // ((3,3),(3,5)) c = (9,13) gives c = (1, 2).
  EXPECT_FLOAT_EQ(Y_LeastSquares[0], 9.0f);
  EXPECT_FLOAT_EQ(Y_LeastSquares[1], 13.0f);

  float fit[3] = {7, 7, 7};
  ComputeFittedFunction_LeastSquares(2, basis, 3, coeffs, fit);
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(fit[i], data[i], 2e-6);
}

TEST_F(LeastSquaresTest, BasisCountPastTheLimitIsRefusedWithTheRangeMessage) {
  std::vector<std::vector<float>> vectors(26, std::vector<float>(26, 0.0f));
  std::vector<const float*> basis;
  for (int i = 0; i < 26; ++i) {
    vectors[i][i] = 1.0f;
    basis.push_back(vectors[i].data());
  }
  std::vector<float> data(26);
  for (int i = 0; i < 26; ++i) data[i] = static_cast<float>(i + 1);

  NotebookCapture notebook;
  std::vector<float> coeffs(26, -1.0f);
  // Set beforehand so the check shows that the refusal resets it to 0.
  Determinant_LeastSquares = 5.0;
  // 26 basis vectors exceed the limit, so nothing is solved and every coefficient keeps its -1.
  Fit_LeastSquares(26, basis.data(), data.data(), 26, coeffs.data());
  EXPECT_EQ(notebook.lines, std::vector<std::string>{" Matrix- Index out of range!"});
  EXPECT_EQ(Determinant_LeastSquares, 0.0);
  for (float c : coeffs) EXPECT_EQ(c, -1.0f);

  // 25 unit vectors are the largest basis: the coefficients are the data.
  notebook.lines.clear();
  // For unit vectors the normal matrix is the identity, with determinant 1.
  Fit_LeastSquares(25, basis.data(), data.data(), 26, coeffs.data());
  EXPECT_TRUE(notebook.lines.empty());
  EXPECT_DOUBLE_EQ(Determinant_LeastSquares, 1.0);
  for (int i = 0; i < 25; ++i) EXPECT_FLOAT_EQ(coeffs[i], data[i]);
  EXPECT_EQ(coeffs[25], -1.0f);
}

TEST_F(LeastSquaresTest, SingularNormalMatrixGivesZeroDeterminantAndCoefficients) {
  const float a[] = {1, 2, 3};
  const float* basis[] = {a, a};
  const float data[] = {1, 1, 1};
  float coeffs[2] = {9, 9};
  // Two identical basis vectors make the normal matrix ((14,14),(14,14)), with determinant 0, and
  // the coefficients are then set to 0.
  Fit_LeastSquares(2, basis, data, 3, coeffs);
  EXPECT_EQ(Determinant_LeastSquares, 0.0);
  EXPECT_EQ(coeffs[0], 0.0f);
  EXPECT_EQ(coeffs[1], 0.0f);
}

// The input file holds b0, b1, b2 and y, n values each. The first 3n values form a 3-by-n array
// whose transpose is the design matrix.
const char* kLstsqScript = R"(
import sys, numpy as np
v = np.loadtxt(sys.argv[1])
n = len(v) // 4
a = v[:3 * n].reshape(3, n).T
y = v[3 * n:]
np.savetxt(sys.argv[2], np.linalg.lstsq(a, y, rcond=None)[0], fmt='%.17g')
)";

TEST_F(LeastSquaresTest, AgreesWithNumpyLstsq) {
  SKIP_WITHOUT_PYTHON();
  const int n = 30;
  std::vector<float> b0(n, 1.0f), b1(n), b2(n), y(n);
  for (int i = 0; i < n; ++i) {
    const float t = static_cast<float>(i) / n;
    b1[i] = t;
    b2[i] = static_cast<float>(std::exp(-3.0 * t));
    y[i] = static_cast<float>(0.5 - 1.25 * t + 2.0 * b2[i] + 0.05 * std::sin(5.0 * i));
  }
  std::vector<double> input;
  for (const auto* v : {&b0, &b1, &b2, &y}) input.insert(input.end(), v->begin(), v->end());
  const std::vector<double> ref = fit_reference::RunPython(kLstsqScript, input);
  ASSERT_EQ(ref.size(), 3u);
  const float* basis[] = {b0.data(), b1.data(), b2.data()};
  float coeffs[3];
  Fit_LeastSquares(3, basis, y.data(), n, coeffs);
  // The loose tolerance allows for the normal matrix being inverted in 32-bit reals.
  for (int i = 0; i < 3; ++i) EXPECT_NEAR(coeffs[i], ref[i], 2e-3 * (1.0 + std::fabs(ref[i]))) << i;
}

}  // namespace
