// Time constants from averaged square-wave halves and -3 dB points from
// chirp responses, on synthetic first-order data.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "measure/ADMeasure.h"
#include "measure/ChirpReal.h"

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

// The response of a sampled first-order low pass (one sample late, as a
// converter sampling at the output's update sees it) to the periodic chirp.
void FirstOrderResponse(float* array, int32_t n, double tauSamples, double gain) {
  const double a = std::exp(-1.0 / tauSamples);
  double y = 0.0;
  for (int32_t pass = 0; pass < 20; ++pass)
    for (int32_t t = 0; t < n; ++t) {
      if (pass == 19) array[n + t] = static_cast<float>(gain * y);
      y = array[t] + (y - array[t]) * a;
    }
}

TEST(ChirpAndTauTest, ChirpFindsTheCornerOfAFirstOrderPath) {
  static float array[4 * 256 + 2];
  MakeChirp_ChirpReal(256, array);
  float peak = 0.0f;
  for (int t = 0; t < 256; ++t) peak = std::fmax(peak, std::fabs(array[t]));
  EXPECT_FLOAT_EQ(peak, 1.0f);
  double interval = 1e-4;
  for (double corner : {150.0, 400.0, 800.0}) {
    interval = 1.0 / (40.0 * corner);  // the corner about six bins up
    const double tau = 1.0 / (2.0 * M_PI * corner) / interval;
    FirstOrderResponse(array, 256, tau, 2.0);
    TransformResponse_ChirpReal(256, 1.0, 0.0, 0, 0, interval, array);
    EXPECT_NEAR(array[512 + 1], 2.0, 0.05);
    FilterTest entry{};
    for (double search : {corner / 2.0, corner * 2.0, 1.0}) {
      ASSERT_TRUE(FindMinus3db_ChirpReal(interval, 256, array, search, entry)) << corner;
      EXPECT_NEAR(entry.Fo.Value, corner, 0.05 * corner) << corner << " from " << search;
    }
  }
  // A path without a corner in the band, and unusable arguments.
  for (int t = 0; t < 256; ++t) array[256 + t] = array[t];
  TransformResponse_ChirpReal(256, 1.0, 0.0, 0, 0, interval, array);
  FilterTest entry{};
  EXPECT_FALSE(FindMinus3db_ChirpReal(interval, 256, array, 1000.0, entry));
  EXPECT_FALSE(FindMinus3db_ChirpReal(0.0, 256, array, 1000.0, entry));
  EXPECT_FALSE(FindMinus3db_ChirpReal(interval, 300, array, 1000.0, entry));
  double scale = 0.0, iv = interval;
  int16_t codes[4098];
  EXPECT_FALSE(AcquireAverage_ChirpReal(3, 7, 0.0, iv, 256, 15, 1, array, codes, scale));
  EXPECT_FALSE(AcquireAverage_ChirpReal(3, 7, 1.0, iv, 256, 16, 1, array, codes, scale));  // 4352 points
}

}  // namespace
