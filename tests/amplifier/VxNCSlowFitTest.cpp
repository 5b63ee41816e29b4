// The two-exponential fit of the C-slow transient and the subtraction of
// its slow component.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "amplifier/VxNCSlowFit.h"
#include "amplifier/VxNInit.h"
#include "amplifier/VxNTypes.h"

namespace {

class VxNCSlowFitTest : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_VxNCSlowFit();
    State_VxNTypes.Filter1 = 2;  // 59 us monitor delay
    CSlow2_VxNCSlowFit = 0.0;
    RSeries2_VxNCSlowFit = 0.0;
  }
};

TEST_F(VxNCSlowFitTest, SubtractionNeedsAPositiveFiniteSlowComponent) {
  int32_t sums[50];
  for (int32_t& v : sums) v = 1000;
  const double bad[] = {0.0, std::nan(""), std::numeric_limits<double>::infinity(), -1e-12};
  for (double c2 : bad) {
    SCOPED_TRACE(c2);
    CSlow2_VxNCSlowFit = c2;
    RSeries2_VxNCSlowFit = 1e7;
    EXPECT_FALSE(DoSubtract_VxNCSlowFit(sums, 0.02, 20e-6, 1e-12, 50, 3));
    for (int32_t v : sums) ASSERT_EQ(1000, v);
  }
  // 10 pF through 10 MOhm: the component is taken from sample 3 on only.
  CSlow2_VxNCSlowFit = 10e-12;
  RSeries2_VxNCSlowFit = 1e7;
  EXPECT_TRUE(DoSubtract_VxNCSlowFit(sums, 0.02, 20e-6, 1e-12, 50, 3));
  EXPECT_EQ(1000, sums[2]);
  const double y3 = 0.02 / 1e7 * std::exp(-(59e-6 + 3 * 20e-6) / 1e-4);
  EXPECT_EQ(1000 - std::lround(y3 / 0.6e-12), sums[3]);
}

TEST_F(VxNCSlowFitTest, ResidualOfTooFewPointsIsTheLargestReal) {
  const double p[5] = {1, 1, 1, 1, 0};
  const double x[3] = {0, 1, 2}, y[3] = {0, 0, 0};
  EXPECT_EQ(std::numeric_limits<double>::max(), CalcResidual_VxNCSlowFit(p, x, y, 1, 2));
  EXPECT_EQ(std::numeric_limits<double>::max(), CalcResidual_VxNCSlowFit(p, x, y, 2, 1));
  EXPECT_TRUE(std::isfinite(CalcResidual_VxNCSlowFit(p, x, y, 0, 3)));
}

// A transient of two components (5 MOhm / 20 pF and 50 MOhm / 40 pF):
// the fit finds the slow one; a start that gives no finite residual
// gives FALSE.
TEST_F(VxNCSlowFitTest, FitFindsTheSlowComponent) {
  const double step = 0.02, interval = 20e-6, scale = 1e-13;
  int32_t sums[50];
  for (int32_t j = 0; j < 50; ++j) {
    const double x = 59e-6 + interval * j;
    const double i = step / 5e6 * std::exp(-x / 100e-6) + step / 50e6 * std::exp(-x / 2000e-6);
    sums[j] = static_cast<int32_t>(std::lround(i / scale));
  }
  State_VxNTypes.GSeries = 1.0 / 5.5e6;
  State_VxNTypes.CSlow = 18e-12;
  RSeries2_VxNCSlowFit = 40e6;
  CSlow2_VxNCSlowFit = 30e-12;
  ASSERT_TRUE(DoFit_VxNCSlowFit(sums, step, interval, scale, 50, 1));
  EXPECT_NEAR(50e6, RSeries2_VxNCSlowFit, 5e6);
  EXPECT_NEAR(40e-12, CSlow2_VxNCSlowFit, 8e-12);
  State_VxNTypes.GSeries = 0.0;
  RSeries2_VxNCSlowFit = 0.0;
  EXPECT_FALSE(DoFit_VxNCSlowFit(sums, step, interval, scale, 50, 1));
}

}  // namespace
