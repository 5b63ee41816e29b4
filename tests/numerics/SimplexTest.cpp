#include "numerics/Simplex.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

namespace {

class SimplexTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_Simplex();
    Stepsize_Simplex = 0;
  }
};

// The offsets of the start simplex for m = 2 and the default step 0.1.
const double kPX = 0.0965926;
const double kQX = 0.0258819;

TEST_F(SimplexTest, StartSimplexUsesTheRegularOffsetsRelativeToTheParameters) {
  ASSERT_TRUE(Init_Simplex(2));
  EXPECT_FLOAT_EQ(Stepsize_Simplex, 0.1f);
  float p[2] = {1, 1};
  Next_Simplex(p, 2, 10);
  EXPECT_NEAR(p[0], 1 + kPX, 1e-6);
  EXPECT_NEAR(p[1], 1 + kQX, 1e-6);
  // The next vertex takes its offsets from the point passed in (vertex 1).
  const double v1[2] = {p[0], p[1]};
  Next_Simplex(p, 2, 20);
  EXPECT_NEAR(p[0], 1 + kQX * v1[0], 1e-6);
  EXPECT_NEAR(p[1], 1 + kPX * v1[1], 1e-6);
  EXPECT_EQ(State_Simplex, 2);

  // A parameter of 0 gets no offset at all.
  ASSERT_TRUE(Init_Simplex(2));
  float z[2] = {0, 3};
  Next_Simplex(z, 2, 1);
  EXPECT_EQ(z[0], 0.0f);
  EXPECT_NEAR(z[1], 3 + 3 * kQX, 1e-6);
}

// Walks one search through every move with chosen function values and
// checks each point handed out, the state, and that the convergence tests
// answer only after a call that completed an iteration.
TEST_F(SimplexTest, ReflectExpandContractAndShrinkInTurn) {
  ASSERT_TRUE(Init_Simplex(2));
  std::vector<std::vector<double>> v(3, std::vector<double>(2));
  float p[2] = {1, 1};
  v[0] = {1, 1};
  Next_Simplex(p, 2, 10);
  v[1] = {p[0], p[1]};
  Next_Simplex(p, 2, 20);
  v[2] = {p[0], p[1]};
  EXPECT_FALSE(RelConv_Simplex(1e30f));

  auto mid = [&](int a, int b) {
    return std::vector<double>{(v[a][0] + v[b][0]) / 2, (v[a][1] + v[b][1]) / 2};
  };
  auto expectPoint = [&](const std::vector<double>& want, int state, bool converged,
                         const char* what) {
    EXPECT_NEAR(p[0], want[0], 2e-6) << what;
    EXPECT_NEAR(p[1], want[1], 2e-6) << what;
    EXPECT_EQ(State_Simplex, state) << what;
    EXPECT_EQ(RelConv_Simplex(1e30f), converged) << what;
    EXPECT_EQ(AbsConv_Simplex(1e30f), converged) << what;
  };

  // Values 10, 20, 30: worst is vertex 2, reflected through the others.
  Next_Simplex(p, 2, 30);
  std::vector<double> g = mid(0, 1);
  std::vector<double> xr = {2 * g[0] - v[2][0], 2 * g[1] - v[2][1]};
  expectPoint(xr, 3, false, "first reflection");

  // Better than the best: expansion.
  Next_Simplex(p, 2, 5);
  std::vector<double> xe = {2 * xr[0] - g[0], 2 * xr[1] - g[1]};
  expectPoint(xe, 4, false, "expansion");

  // Expansion better still: it replaces vertex 2 (values 10, 20, 1); the
  // iteration ends and vertex 1 is reflected.
  Next_Simplex(p, 2, 1);
  v[2] = xe;
  g = mid(0, 2);
  xr = {2 * g[0] - v[1][0], 2 * g[1] - v[1][1]};
  expectPoint(xr, 3, true, "second reflection");
  EXPECT_TRUE(AbsConv_Simplex(19.5f));   // spread 20 - 1
  EXPECT_FALSE(AbsConv_Simplex(19.0f));
  EXPECT_TRUE(RelConv_Simplex(19.5f));   // (20 - 1) / 1
  EXPECT_FALSE(RelConv_Simplex(18.5f));

  // Between best and worst: accepted (values 10, 15, 1), vertex 1 stays the
  // worst and is reflected again.
  Next_Simplex(p, 2, 15);
  v[1] = xr;
  xr = {2 * g[0] - v[1][0], 2 * g[1] - v[1][1]};
  expectPoint(xr, 3, true, "accepted reflection");

  // Worse than the worst: contraction towards the centroid.
  Next_Simplex(p, 2, 50);
  const std::vector<double> xc = {0.5 * v[1][0] + 0.5 * g[0], 0.5 * v[1][1] + 0.5 * g[1]};
  expectPoint(xc, 5, false, "contraction");

  // Contraction no better: shrink every vertex towards the best (vertex 2),
  // the best one included.
  Next_Simplex(p, 2, 100);
  v[0] = mid(0, 2);
  expectPoint(v[0], 6, false, "shrink 0");
  Next_Simplex(p, 2, 4);
  v[1] = mid(1, 2);
  expectPoint(v[1], 6, false, "shrink 1");
  Next_Simplex(p, 2, 3);
  expectPoint(v[2], 6, false, "shrink 2");
  // Values now 4, 3, 2: vertex 0 is the worst.
  Next_Simplex(p, 2, 2);
  g = mid(1, 2);
  xr = {2 * g[0] - v[0][0], 2 * g[1] - v[0][1]};
  expectPoint(xr, 3, true, "reflection after shrink");

  float c[2];
  Centroid_Simplex(c, 2);
  EXPECT_NEAR(c[0], (v[0][0] + v[1][0] + v[2][0]) / 3, 2e-6);
  EXPECT_NEAR(c[1], (v[0][1] + v[1][1] + v[2][1]) / 3, 2e-6);
}

TEST_F(SimplexTest, DimensionOutsideOneToNineteenIsRefused) {
  for (int32_t m : {0, -1, 20, 1000}) {
    EXPECT_FALSE(Init_Simplex(m)) << m;
    EXPECT_EQ(State_Simplex, 0);
    std::vector<float> p(1000, 1.0f);
    Next_Simplex(p.data(), 1000, 3.0f);
    for (float v : p) ASSERT_EQ(v, 1.0f) << m;
    EXPECT_FALSE(AbsConv_Simplex(1e30f));
  }
  // Too short a parameter array is left alone as well.
  ASSERT_TRUE(Init_Simplex(3));
  float q[2] = {1, 1};
  Next_Simplex(q, 2, 3.0f);
  EXPECT_EQ(q[0], 1.0f);
  EXPECT_EQ(State_Simplex, 1);
}

TEST_F(SimplexTest, NineteenParametersMinimiseAQuadratic) {
  const int m = 19;
  ASSERT_TRUE(Init_Simplex(m));
  std::vector<float> p(m);
  for (int k = 0; k < m; ++k) p[k] = 1.0f + 0.1f * k;
  auto f = [&] {
    double s = 0;
    for (int k = 0; k < m; ++k) s += (k + 1) * (p[k] - 2.0) * (p[k] - 2.0);
    return static_cast<float>(s);
  };
  const float start = f();
  int evaluations = 0;
  do {
    Next_Simplex(p.data(), m, f());
  } while (++evaluations < 20000 && !AbsConv_Simplex(1e-6f));
  float best[m];
  Centroid_Simplex(best, m);
  std::copy(best, best + m, p.begin());
  EXPECT_LT(f(), 1e-3f * start);
}

}  // namespace
