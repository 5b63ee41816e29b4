/*
 * Tests the Matrix routines on fixed-size RealMatrix arrays: inversion that returns the
 * determinant, linear solving, element-wise and product operations, transposition and text
 * listings. The fixture reinitializes the module before each test. NotebookCapture collects the
 * notebook output, which is compared line by line, including the range message logged when an
 * order such as 26 or -1 is refused. A final test builds deterministic matrices up to order 25,
 * hands them to a numpy script and compares determinant, inverse and solution within tolerances.
 */
#include "numerics/Matrix.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "FitReference.h"

namespace {

using fit_reference::NotebookCapture;

// The leading blank belongs to the expected text, because notebook lines are compared exactly.
const std::string kRange = " Matrix- Index out of range!";

class MatrixTest : public ::testing::Test {
 protected:
  void SetUp() override { InitModule_Matrix(); }
};

// Zeroes the whole array first, so entries outside the given rows and columns read as 0, which the
// transposition checks rely on.
void Load(RealMatrix& a, std::initializer_list<std::initializer_list<float>> rows) {
  std::memset(a, 0, sizeof(RealMatrix));
  int i = 0;
  for (const auto& row : rows) {
    int j = 0;
    for (float v : row) a[i][j++] = v;
    ++i;
  }
}

TEST_F(MatrixTest, InversionReturnsDeterminantAndInverse) {
  struct Case {
    std::initializer_list<std::initializer_list<float>> a;
    double det;
    std::vector<float> inverse;  // row by row; empty when singular
  };
  // The third matrix is singular, so its determinant is 0 and no inverse is checked. The fourth
  // gives -6: expanding along the first row leaves 2 * (0*0 - 3*1).
  const Case cases[] = {
      {{{2, 0}, {0, 4}}, 8.0, {0.5f, 0, 0, 0.25f}},
      {{{0, 1}, {1, 0}}, -1.0, {0, 1, 1, 0}},
      {{{1, 2}, {2, 4}}, 0.0, {}},
      {{{0, 0, 2}, {0, 3, 0}, {1, 0, 0}}, -6.0, {0, 0, 1, 0, 1.0f / 3, 0, 0.5f, 0, 0}},
  };
  for (const Case& c : cases) {
    RealMatrix a;
    Load(a, c.a);
    const int n = static_cast<int>(c.a.size());
    EXPECT_DOUBLE_EQ(InvertMat_Matrix(a, n), c.det);
    // Element k maps to row k / n and column k % n; for example, with n = 3, k = 5 checks a[1][2].
    for (size_t k = 0; k < c.inverse.size(); ++k)
      EXPECT_FLOAT_EQ(a[k / n][k % n], c.inverse[k]) << "det " << c.det << " element " << k;
  }
}

TEST_F(MatrixTest, OrderOnePastTheLimitIsRefusedWithTheRangeMessage) {
  NotebookCapture notebook;
  RealMatrix a;
  std::memset(a, 0, sizeof a);
  for (int i = 0; i < Size_Matrix; ++i) a[i][i] = 2.0f;
  // Order 26 is one past the accepted 25. The matrix is left unchanged, and each refused call adds
  // one range line, four in all.
  EXPECT_EQ(InvertMat_Matrix(a, 26), 0.0);
  EXPECT_EQ(a[0][0], 2.0f);  // untouched
  EXPECT_EQ(InvertMat_Matrix(a, -1), 0.0);
  float b[Size_Matrix] = {}, x[Size_Matrix];
  EXPECT_FALSE(SolveLinearSystem_Matrix(a, b, x, 26));
  AddMat_Matrix(a, a, a, 2, 26);
  EXPECT_EQ(a[0][0], 2.0f);
  EXPECT_EQ(notebook.lines, std::vector<std::string>(4, kRange));

  // The largest order is accepted: det 2^25, inverse 0.5 on the diagonal.
  notebook.lines.clear();
  // A diagonal of 2 over 25 rows gives det 2^25. Index 25 lies outside the order and keeps its
  // value.
  EXPECT_DOUBLE_EQ(InvertMat_Matrix(a, 25), std::ldexp(1.0, 25));
  EXPECT_EQ(a[24][24], 0.5f);
  EXPECT_EQ(a[25][25], 2.0f);  // outside the order
  EXPECT_TRUE(notebook.lines.empty());
}

TEST_F(MatrixTest, SolvesWithRowExchangeAndReportsASingularMatrix) {
  RealMatrix a;
  // The zero top-left pivot needs a row exchange. Solving [[0,1],[1,0]] x = (2,3) swaps the
  // components to give x = (3,2).
  Load(a, {{0, 1}, {1, 0}});
  const float b[] = {2, 3};
  float x[2] = {};
  EXPECT_TRUE(SolveLinearSystem_Matrix(a, b, x, 2));
  EXPECT_FLOAT_EQ(x[0], 3.0f);
  EXPECT_FLOAT_EQ(x[1], 2.0f);

  NotebookCapture notebook;
  // A zero second row makes the decomposition report a singular matrix. An empty line and the
  // caller's error line follow.
  Load(a, {{1, 2}, {0, 0}});
  EXPECT_FALSE(SolveLinearSystem_Matrix(a, b, x, 2));
  EXPECT_EQ(notebook.lines,
            (std::vector<std::string>{"pause in LUDCMP - singular matrix", "",
                                      " Error detected in procedure SolveLinearSystem "}));

  // A zero pivot after elimination fails without the LUDCMP line.
  notebook.lines.clear();
  // Row two is twice row one, so eliminating the first column leaves the second row all zeros.
  Load(a, {{1, 2}, {2, 4}});
  EXPECT_FALSE(SolveLinearSystem_Matrix(a, b, x, 2));
  EXPECT_EQ(notebook.lines,
            (std::vector<std::string>{"", " Error detected in procedure SolveLinearSystem "}));
}

TEST_F(MatrixTest, ElementwiseArithmeticProductsAndTransposition) {
  RealMatrix a, b, r;
  Load(a, {{1, 2, 3}, {4, 5, 6}});
  Load(b, {{6, 5, 4}, {3, 2, 1}});
  AddMat_Matrix(r, a, b, 2, 3);
  EXPECT_EQ(r[0][0], 7.0f);
  EXPECT_EQ(r[1][2], 7.0f);
  SubMat_Matrix(r, a, b, 2, 3);
  EXPECT_EQ(r[0][0], -5.0f);
  EXPECT_EQ(r[1][2], 5.0f);
  // Applied to the difference (-5 at [0][0], 5 at [1][2]): -2*-5 + 0.5 = 10.5 and -2*5 + 0.5 =
  // -9.5.
  ScaleMat_Matrix(r, 2, 3, -2.0, 0.5);  // x := -2x + 0.5
  EXPECT_EQ(r[0][0], 10.5f);
  EXPECT_EQ(r[1][2], -9.5f);

  // (2 x 3) (3 x 2) -> 2 x 2, written over the first factor.
  RealMatrix c;
  Load(c, {{1, 0}, {0, 1}, {1, 1}});
  // Row 0 becomes (1+3, 2+3) = (4,5) and row 1 becomes (4+6, 5+6) = (10,11), written into a even
  // though a is also the first factor.
  MulMat_Matrix(a, a, c, 2, 3, 2);
  EXPECT_EQ(a[0][0], 4.0f);
  EXPECT_EQ(a[0][1], 5.0f);
  EXPECT_EQ(a[1][0], 10.0f);
  EXPECT_EQ(a[1][1], 11.0f);

  RealMatrix s;
  Load(s, {{1, 2}, {3, 4}});
  // Result and both factors are the same array. The expected values are the true square of
  // [[1,2],[3,4]], so aliasing must not disturb the product.
  MulSquareMat_Matrix(s, s, s, 2);
  EXPECT_EQ(s[0][0], 7.0f);
  EXPECT_EQ(s[0][1], 10.0f);
  EXPECT_EQ(s[1][0], 15.0f);
  EXPECT_EQ(s[1][1], 22.0f);

  // Transposition works on the square of the larger dimension.
  Load(a, {{1, 2, 3}, {4, 5, 6}});
  // The 2 x 3 matrix becomes 3 x 2: a[2][1] takes the old a[1][2] = 6, and the old a[0][2] = 3 is
  // replaced by 0.
  TransposeMat_Matrix(a, 2, 3);
  EXPECT_EQ(a[0][1], 4.0f);
  EXPECT_EQ(a[2][0], 3.0f);
  EXPECT_EQ(a[2][1], 6.0f);
  EXPECT_EQ(a[0][2], 0.0f);
  // A single column is left as it is.
  Load(a, {{1}, {2}, {3}});
  TransposeMat_Matrix(a, 3, 1);
  EXPECT_EQ(a[1][0], 2.0f);
  EXPECT_EQ(a[0][1], 0.0f);
}

TEST_F(MatrixTest, ListingsWriteOneNotebookLinePerRow) {
  NotebookCapture notebook;
  BoolMatrix flags = {};
  flags[0][0] = true;
  flags[1][1] = true;
  // Each row becomes one line, with true written as 1 and false as 0, each in width 2.
  WriteBoolMat_Matrix(flags, 2, 2);
  EXPECT_EQ(notebook.lines, (std::vector<std::string>{" 1 0", " 0 1"}));

  notebook.lines.clear();
  IntMatrix ints = {};
  ints[0][0] = -42;
  ints[0][1] = 7;
  ints[1][0] = 12345;
  // In width 4, -42 fits as " -42", while 12345 does not fit and appears as " ***".
  WriteIntMat_Matrix(ints, 2, 2, 4);
  EXPECT_EQ(notebook.lines, (std::vector<std::string>{" -42   7", " ***   0"}));

  notebook.lines.clear();
  RealMatrix a;
  Load(a, {{3.14159f, -2}, {1234567.891f, 0}});
  // With true the values are written in fixed notation with 2 decimals, and 1234567.891 switches
  // to "1.2E+06". With false they use exponent form, and width 9 is refused for "3.142E+00",
  // leaving nine stars.
  WriteMat_Matrix(a, 2, 2, 8, 2, true);
  WriteMat_Matrix(a, 1, 2, 12, 3, false);
  WriteMat_Matrix(a, 1, 1, 9, 3, false);
  EXPECT_EQ(notebook.lines,
            (std::vector<std::string>{"    3.14   -2.00", " 1.2E+06    0.00",
                                      "   3.142E+00  -2.000E+00", "*********"}));
}

// Deterministic well-conditioned test matrices: entries in [-1, 1) from a
// small congruential sequence, the diagonal raised by the order.
std::vector<float> TestMatrix(int n, uint32_t seed) {
  // (seed >> 8) keeps 24 bits, so dividing by 2^23 gives [0, 2), and subtracting 1 gives [-1, 1).
  std::vector<float> m(n * n);
  for (auto& v : m) {
    seed = seed * 1664525u + 1013904223u;
    v = static_cast<float>((seed >> 8) / 8388608.0 - 1.0);
  }
  // Adds +n on even rows and -n on odd rows. Each off-diagonal entry is below 1 in size, so every
  // row stays diagonally dominant.
  for (int i = 0; i < n; ++i) m[i * n + i] += static_cast<float>(n) * (i % 2 ? -1.0f : 1.0f);
  return m;
}

// Reads blocks made of the order n, n*n entries and n right-hand sides. For each block it writes
// the determinant, the inverse row by row, then the solution, in the order the test reads them
// back.
const char* kLinalgScript = R"(
import sys, numpy as np
v = np.loadtxt(sys.argv[1])
out = []
p = 0
while p < len(v):
    n = int(v[p]); p += 1
    a = v[p:p + n * n].reshape(n, n); p += n * n
    b = v[p:p + n]; p += n
    out.append(np.linalg.det(a))
    out += list(np.linalg.inv(a).ravel())
    out += list(np.linalg.solve(a, b))
np.savetxt(sys.argv[2], out, fmt='%.17g')
)";

TEST_F(MatrixTest, InverseDeterminantAndSolutionAgreeWithNumpyUpToTheLimit) {
  SKIP_WITHOUT_PYTHON();
  const int orders[] = {1, 2, 3, 7, 16, 25};
  std::vector<double> input;
  std::vector<std::vector<float>> mats, rhs;
  for (int n : orders) {
    // The seed depends on n, so each order gets different entries.
    mats.push_back(TestMatrix(n, 17u + n));
    std::vector<float> b(n);
    for (int i = 0; i < n; ++i) b[i] = static_cast<float>(std::sin(0.7 * i) * 10.0);
    rhs.push_back(b);
    input.push_back(n);
    // Each input block is n, then the matrix row by row, then b, as the script expects.
    input.insert(input.end(), mats.back().begin(), mats.back().end());
    input.insert(input.end(), b.begin(), b.end());
  }
  const std::vector<double> ref = fit_reference::RunPython(kLinalgScript, input);
  size_t p = 0;
  for (size_t c = 0; c < std::size(orders); ++c) {
    const int n = orders[c];
    // Each result block holds 1 + n*n + n values; checking the size first keeps the indexing below
    // in bounds.
    ASSERT_GE(ref.size(), p + 1 + n * n + n) << "order " << n;
    RealMatrix a, lu;
    // lu keeps an unchanged copy for solving, because InvertMat_Matrix overwrites a with its
    // inverse.
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) a[i][j] = lu[i][j] = mats[c][i * n + j];
    const double det = InvertMat_Matrix(a, n);
    // A ratio makes the tolerance relative, since the order-25 determinant, with a diagonal near
    // ±25, is very large.
    EXPECT_NEAR(det / ref[p], 1.0, 1e-4) << "order " << n;
    ++p;
    double worst = 0;
    for (int i = 0; i < n; ++i)
      for (int j = 0; j < n; ++j) worst = std::max(worst, std::fabs(a[i][j] - ref[p + i * n + j]));
    EXPECT_LT(worst, 1e-5) << "inverse of order " << n;
    p += n * n;
    float x[Size_Matrix];
    ASSERT_TRUE(SolveLinearSystem_Matrix(lu, rhs[c].data(), x, n));
    for (int i = 0; i < n; ++i)
      EXPECT_NEAR(x[i], ref[p + i], 1e-4 * (1.0 + std::fabs(ref[p + i]))) << "order " << n;
    p += n;
  }
}

}  // namespace
