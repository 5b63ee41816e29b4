/*
 * Tests the spectrum module: the block length and value count it picks for a sample count, the
 * log10 densities and frequencies it writes, and its agreement with a Welch estimate from numpy
 * and scipy. The fixture's Spectrum helper runs the density and the frequency computation on the
 * same samples. It checks that both return the same count, so index k pairs one density with its
 * frequency. The Welch test writes the samples to a temporary file for a Python subprocess and
 * compares the printed numbers value by value.
 */
#include <gtest/gtest.h>
#include <unistd.h>

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "analysis/OnlineSpectrum.h"

namespace {

class OnlineSpectrumTest : public ::testing::Test {
 protected:
  void SetUp() override { InitModule_OnlineSpectrum(); }
  // The density and frequency values of n samples at dt.
  static int32_t Spectrum(const std::vector<float>& s, double dt, std::vector<double>& dens,
                          std::vector<double>& freq) {
    // 512 slots hold the largest output the cases can give, 1024 input points over 2.
    dens.assign(512, 0.0);
    freq.assign(512, 0.0);
    const int32_t n = int32_t(s.size());
    const int32_t k = ComputeDensity_OnlineSpectrum(dens.data(), s.data(), n, dt);
    EXPECT_EQ(k, ComputeFrequency_OnlineSpectrum(freq.data(), s.data(), n, dt));
    return k;
  }
};

TEST_F(OnlineSpectrumTest, BlockSizes) {
  const struct {
    int32_t n, input, values;
  } cases[] = {{0, 8, 0}, {15, 8, 0}, {16, 16, 8}, {31, 16, 8}, {1000, 512, 256}, {1023, 512, 256},
               {1024, 1024, 512}, {2047, 1024, 512}, {2048, 1024, 512}, {1 << 20, 1024, 512}};
  // The input block is the largest power of two up to n, capped at 1024, with 8 below 16. Below 16
  // no values come out; for example n = 1000 gives 512 and 256 values.
  for (const auto& c : cases) {
    EXPECT_EQ(c.input, GetInputPointsPerSpectrum_OnlineSpectrum(c.n)) << c.n;
    EXPECT_EQ(c.input / 2, GetOutputPointsPerSpectrum_OnlineSpectrum(c.n)) << c.n;
    std::vector<float> s(size_t(c.n), 1.0f);
    std::vector<double> dens, freq;
    EXPECT_EQ(c.values, Spectrum(s, 1e-3, dens, freq)) << c.n;
  }
  double out[8];
  const float s[16] = {};
  EXPECT_EQ(0, ComputeDensity_OnlineSpectrum(nullptr, s, 16, 1e-3));
  EXPECT_EQ(0, ComputeDensity_OnlineSpectrum(out, nullptr, 16, 1e-3));
  EXPECT_EQ(0, ComputeFrequency_OnlineSpectrum(nullptr, s, 16, 1e-3));
}

// A sine on bin k: its power A^2/2 over the bin width 1/(N dt), paired with
// its own frequency k/(N dt); two identical blocks average to the same.
TEST_F(OnlineSpectrumTest, SineLandsOnItsOwnFrequency) {
  const double dt = 1e-4, A = 0.3;
  for (int32_t n : {1024, 2048}) {
    // Both lengths give 1024-point blocks; 2048 samples make two identical blocks whose average
    // must equal the single one.
    const int32_t N = 1024, k = 37;
    std::vector<float> s;
    for (int32_t i = 0; i < n; ++i) s.push_back(float(A * std::sin(2 * M_PI * k * i / N)));
    std::vector<double> dens, freq;
    ASSERT_EQ(512, Spectrum(s, dt, dens, freq));
    // Index k-1 because the first value is bin 1, the zero bin being dropped. With A = 0.3, N =
    // 1024 and dt = 1e-4, A² N dt / 2 = 0.004608.
    EXPECT_NEAR(std::log10(A * A * N * dt / 2), dens[k - 1], 1e-5);
    // 37 / (1024 × 1e-4) ≈ 361.33 Hz.
    EXPECT_NEAR(std::log10(k / (N * dt)), freq[k - 1], 1e-12);
    // Six decades down a few bins away shows the power is not spread beyond the sine's bin.
    EXPECT_LT(dens[k + 5], dens[k - 1] - 6);
  }
  // A constant has no power at any frequency above zero.
  std::vector<float> flat(64, 2.0f);
  std::vector<double> dens, freq;
  // 64 samples are one 64-point block, giving 32 values; the first frequency is 1 / (64 × 2e-5)...
  // here 1 / (64 × 1e-4) = 156.25 Hz.
  ASSERT_EQ(32, Spectrum(flat, dt, dens, freq));
  EXPECT_LT(dens[0], -20);
  EXPECT_NEAR(std::log10(1 / (64 * dt)), freq[0], 1e-12);
}

// The density agrees with an independent Welch estimate (boxcar blocks,
// no overlap, no detrending), the constant component left out.
TEST_F(OnlineSpectrumTest, AgreesWithWelch) {
  std::string probe = std::string(GALVORA_PYTHON) + " -c 'import numpy, scipy.signal' 2>/dev/null";
  if (std::system(probe.c_str()) != 0) GTEST_SKIP() << "python3-numpy and python3-scipy are not installed";
  std::mt19937 random(7);
  std::normal_distribution<float> noise(0.0f, 1.0f);
  const double dt = 2e-5;
  // In the temporary folder, named by the process: shuffled runs side by side
  // write their own.
  const std::string samples = ::testing::TempDir() + "welch-" + std::to_string(getpid()) + ".bin";
  for (int32_t n : {100, 1000, 5000}) {
    std::vector<float> s;
    for (int32_t i = 0; i < n; ++i) s.push_back(noise(random) + 0.5f * float(std::sin(i * 0.3)));
    {
      std::ofstream f(samples, std::ios::binary);
      f.write(reinterpret_cast<const char*>(s.data()), std::streamsize(s.size() * 4));
    }
    std::vector<double> dens, freq;
    const int32_t m = Spectrum(s, dt, dens, freq);
    // The reference uses the same block length and cuts the samples to whole blocks, as the module
    // does without overlap.
    const int32_t N = GetInputPointsPerSpectrum_OnlineSpectrum(n);
    std::ostringstream cmd;
    cmd << GALVORA_PYTHON << " -c 'import numpy, scipy.signal\n"
        << "x = numpy.fromfile(\"" << samples << "\", dtype=numpy.float32).astype(numpy.float64)\n"
        << "N = " << N << "\nx = x[: (len(x) // N) * N]\n"
        << "f, p = scipy.signal.welch(x, fs=1/" << dt << ", window=\"boxcar\", nperseg=N, noverlap=0, "
        << "detrend=False)\n"
        << "print(\" \".join(repr(float(v)) for v in numpy.log10(p[1:N//2+1])))\n"
        << "print(\" \".join(repr(float(v)) for v in numpy.log10(f[1:N//2+1])))'";
    std::string out;
    if (FILE* p = popen(cmd.str().c_str(), "r")) {
      char buf[4096];
      while (std::fgets(buf, sizeof buf, p)) out += buf;
      pclose(p);
    }
    std::istringstream in(out);
    std::vector<double> ref;
    double v;
    while (in >> v) ref.push_back(v);
    // Two printed lines of m values each; a mismatch shows the raw output, which includes an empty
    // one if Python failed.
    ASSERT_EQ(size_t(2 * m), ref.size()) << out;
    for (int32_t k = 0; k < m; ++k) {
      EXPECT_NEAR(ref[size_t(k)], dens[size_t(k)], 1e-9) << n << " " << k;
      EXPECT_NEAR(ref[size_t(m + k)], freq[size_t(k)], 1e-9) << n << " " << k;
    }
  }
}

}  // namespace
