// Time constants from averaged square-wave halves, on synthetic
// first-order data.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "measure/ADMeasure.h"

namespace {

// Sums of a first-order path answering +/-a over cycles: the first half
// steps up from -a at sample 0, the second steps down from +a.
std::vector<int32_t> SquareSums(int32_t n, int32_t cycles, double a, double tauSamples, double base = 0.0) {
  std::vector<int32_t> sums(static_cast<size_t>(2 * n));
  for (int32_t i = 0; i < n; ++i) {
    const double up = a * (1.0 - 2.0 * std::exp(-i / tauSamples));
    sums[static_cast<size_t>(i)] = static_cast<int32_t>(std::lround(cycles * (base + up)));
    sums[static_cast<size_t>(i + n)] = static_cast<int32_t>(std::lround(cycles * (base - up)));
  }
  return sums;
}

TEST(ChirpAndTauTest, TauOfAnExponentialInBothModes) {
  for (double tau : {1.5, 3.0, 7.0}) {
    const std::vector<int32_t> sums = SquareSums(50, 10, 16000.0, tau, 300.0);
    for (bool ratio : {false, true}) {
      double t = 0.0, amplitude = 0.0, base = 0.0;
      ASSERT_TRUE(GetTauFromSquareWave_ADMeasure(1, 50, 10, 1e-4, ratio, sums.data(), t, amplitude, base))
          << tau << " " << ratio;
      EXPECT_NEAR(t, tau, 0.02 * tau) << ratio;
      EXPECT_NEAR(amplitude, 16000.0, 80.0);
      EXPECT_NEAR(base, 16000.0, 80.0);  // the offset cancels in the halves' difference
    }
  }
}

TEST(ChirpAndTauTest, NoRelaxationGivesFalse) {
  double t = 0.0, amplitude = 0.0, base = 0.0;
  // A step already settled at the first sample: ratio 1, tau 10^6.
  std::vector<int32_t> flat(100, 0);
  for (int i = 0; i < 50; ++i) flat[static_cast<size_t>(i)] = 1000, flat[static_cast<size_t>(i + 50)] = -1000;
  EXPECT_FALSE(GetTauFromSquareWave_ADMeasure(1, 50, 10, 1e-4, false, flat.data(), t, amplitude, base));
  EXPECT_EQ(t, 1e6);
  EXPECT_FALSE(GetTauFromSquareWave_ADMeasure(1, 50, 10, 1e-4, true, flat.data(), t, amplitude, base));
  EXPECT_FALSE(GetTauFromSquareWave_ADMeasure(1, 50, 10, 1e-4, true, nullptr, t, amplitude, base));
  // A start past the half-cycle.
  const std::vector<int32_t> sums = SquareSums(50, 10, 16000.0, 3.0);
  EXPECT_FALSE(GetTauFromSquareWave_ADMeasure(49, 50, 10, 1e-4, false, sums.data(), t, amplitude, base));
}

}  // namespace
