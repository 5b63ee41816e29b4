// Noise spectra: the widening bands, the tapered window, the power spectrum
// against a double-precision transform of the same samples, accumulation,
// compression, band frequencies and plot axes, and the spectrum of the
// simulated interfaces' white noise against its known density.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "daq/TanqFixture.h"
#include "measure/SpectrumReal.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "window/Graphics.h"
#include "window/ModWindow.h"

namespace {

// Calls the module's initializer before every test, because the tests below change its shared
// globals: the band widths, the band count and the bin constant.
struct SpectrumRealTest : ::testing::Test {
  void SetUp() override { InitModule_SpectrumReal(); }
};

TEST_F(SpectrumRealTest, BandsWidenWithFrequency) {
  // 1024 points give 512 one-sided bins. The loop below turns the widths into prefix sums, so
  // first[i] is the first bin of band i. The widths add up to 512 because every band past the
  // count has width 0.
  ComputeCompression_SpectrumReal(1024, 10);
  EXPECT_EQ(47, NComprPoints_SpectrumReal);
  std::vector<int32_t> first(64);
  int32_t s = 0;
  for (int32_t i = 0; i < 64; ++i) first[size_t(i)] = s, s += ComprFactors_SpectrumReal[i];
  EXPECT_EQ(512, s);
  for (int32_t i = 0; i < 10; ++i) EXPECT_EQ(1, ComprFactors_SpectrumReal[i]);
  // Ten single bins (0..9), then band 10 starts at bin 10 with width 2, band 17 at bin 26 with
  // width 3, and the last band, 46, at bin 490 with width 22, covering bins 490..511.
  EXPECT_EQ(10, first[10]);
  EXPECT_EQ(2, ComprFactors_SpectrumReal[10]);
  EXPECT_EQ(26, first[17]);
  EXPECT_EQ(3, ComprFactors_SpectrumReal[17]);
  EXPECT_EQ(490, first[46]);
  EXPECT_EQ(22, ComprFactors_SpectrumReal[46]);
  EXPECT_EQ(0, ComprFactors_SpectrumReal[47]);

  struct {
    // Each case gives a point count, a bin constant, the expected band count and the width of the
    // last band. A last width of 0 means that width is not checked, as for 1 << 30, where only the
    // count of 63 is asserted.
    int32_t n, b, count, last;  // last: width of the last band
  } cases[] = {{64, 10, 19, 3}, {64, 0, 19, 3}, {64, -5, 19, 3}, {0, 10, 0, 0}, {1, 10, 0, 0},
               {2, 10, 1, 1},   {8, 1, 3, 1},   {1 << 30, 10, 63, 0}};
  for (const auto& c : cases) {
    ComputeCompression_SpectrumReal(c.n, c.b);
    EXPECT_EQ(c.count, NComprPoints_SpectrumReal) << c.n << " " << c.b;
    if (c.count > 0 && c.last > 0) { EXPECT_EQ(c.last, ComprFactors_SpectrumReal[c.count - 1]) << c.n; }
    // A bin constant of 0 or -5 falls back to 10. Point counts of 0 and 1 give no bands, and 2
    // gives a single band of width 1.
    EXPECT_EQ(c.b < 1 ? 10 : c.b, BinConstant_SpectrumReal);
  }
  ComputeCompression_SpectrumReal(64, 10);
  // 64 points give 32 bins, covered as 10 x 1 + 5 x 2 + 4 x 3 = 32.
  const int16_t widths[19] = {1, 1, 1, 1, 1, 1, 1, 1, 1, 1, 2, 2, 2, 2, 2, 3, 3, 3, 3};
  for (int32_t i = 0; i < 19; ++i) EXPECT_EQ(widths[i], ComprFactors_SpectrumReal[i]) << i;
}

TEST_F(SpectrumRealTest, TaperedWindow) {
  std::vector<float> w(1024);
  double meanSquare = 0;
  // A taper of 0 leaves every weight at 1, so the mean square is exactly 1.
  MakeWindow_SpectrumReal(1024, 0, w.data(), meanSquare);
  for (float v : w) ASSERT_EQ(1.0f, v);
  EXPECT_DOUBLE_EQ(1.0, meanSquare);
  // With a taper of 128 each end rises from 0, passes 1 at sample 64 and nears 2 at sample 127,
  // then the flat part at 1 begins. The two ends mirror each other, and meanSquare is the mean of
  // w squared over all 1024 samples.
  MakeWindow_SpectrumReal(1024, 128, w.data(), meanSquare);
  EXPECT_FLOAT_EQ(0.0f, w[0]);
  EXPECT_FLOAT_EQ(1.0f, w[64]);
  EXPECT_NEAR(1.9997, w[127], 1e-4);
  EXPECT_EQ(1.0f, w[128]);
  EXPECT_EQ(1.0f, w[1024 - 129]);
  for (int32_t i = 0; i < 128; ++i) EXPECT_EQ(w[size_t(i)], w[size_t(1023 - i)]);
  double squares = 0;
  for (float v : w) squares += double(v) * v;
  EXPECT_NEAR(squares / 1024, meanSquare, 1e-9);
}

TEST_F(SpectrumRealTest, PowerAgreesWithAPlainTransformOfTheSameSamples) {
  const int32_t n = 256;
  const double dt = 1e-4;
  std::mt19937 rng(7);
  std::normal_distribution<double> noise(0.0, 300.0);
  std::vector<int16_t> samples(n);
  // Gaussian samples with a spread of 300 units around 1000, rounded to int16.
  for (auto& s : samples) s = int16_t(std::lround(noise(rng)) + 1000);
  // The reference: the same definition as numpy.fft.fft, in double precision.
  const double volts = 1.0 / 3200.0;
  double mean = 0;
  for (int16_t s : samples) mean += s;
  mean /= n;
  std::vector<float> window(n), re(n), im(n), accumulator(n / 2, 0.0f), plain(n / 2, 0.0f);
  // meanSum starts at 5, not 0, to show that the record mean is added to it rather than stored in
  // it (checked as 5 + mean).
  double ms = 0, meanSum = 5.0;
  MakeWindow_SpectrumReal(n, 32, window.data(), ms);
  AccumWithMeanAndWindow_SpectrumReal(samples.data(), re.data(), im.data(), volts, dt, n, window.data(), ms, meanSum,
                                      accumulator.data());
  EXPECT_NEAR(5.0 + mean, meanSum, 1e-9);
  Accumulate_SpectrumReal(samples.data(), re.data(), im.data(), volts, dt, n, plain.data());
  for (int32_t k = 0; k < n / 2; ++k) {
    std::complex<double> windowed = 0, raw = 0;
    for (int32_t t = 0; t < n; ++t) {
      // k * t is reduced mod n in 64 bits before the angle is formed, which keeps the phase
      // argument within one turn.
      const std::complex<double> e = std::polar(1.0, -2.0 * M_PI * double(int64_t(k) * t % n) / n);
      windowed += (samples[size_t(t)] - mean) * volts * double(window[size_t(t)]) * e;
      raw += samples[size_t(t)] * volts * e;
    }
    // The expected windowed density is 2 dt / n x |X_k|^2, with the mean taken off before the
    // window and the result divided by the window's mean square.
    const double want = 2.0 * dt / n * std::norm(windowed) / ms;
    // A relative tolerance of 1e-4 allows for the float accumulator. The tiny absolute term covers
    // bins whose power is near zero.
    EXPECT_NEAR(want, accumulator[size_t(k)], 1e-4 * want + 1e-14) << k;
    // Accumulate_SpectrumReal neither removes the mean nor applies the window, so it is checked
    // against the raw transform.
    const double wantRaw = 2.0 * dt / n * std::norm(raw);
    EXPECT_NEAR(wantRaw, plain[size_t(k)], 1e-4 * wantRaw + 1e-14) << k;
  }
  // A constant record has no power once its mean is off.
  std::vector<int16_t> constant(n, 1234);
  std::fill(accumulator.begin(), accumulator.end(), 0.0f);
  meanSum = 0;
  // Three passes over the constant record leave every bin at 0 and add 1234 to meanSum each time.
  for (int32_t q = 0; q < 3; ++q)
    AccumWithMeanAndWindow_SpectrumReal(constant.data(), re.data(), im.data(), volts, dt, n, window.data(), ms,
                                        meanSum, accumulator.data());
  for (float v : accumulator) EXPECT_EQ(0.0f, v);
  EXPECT_DOUBLE_EQ(3 * 1234.0, meanSum);
  // A record that is no power of two is not transformed.
  AccumWithMeanAndWindow_SpectrumReal(samples.data(), re.data(), im.data(), volts, dt, 255, window.data(), ms, meanSum,
                                      accumulator.data());
  // A length of 255 leaves the accumulator unchanged at zero.
  for (float v : accumulator) EXPECT_EQ(0.0f, v);
}

TEST_F(SpectrumRealTest, CompressionAndBandFrequencies) {
  std::vector<float> accumulator(512);
  for (int32_t k = 0; k < 512; ++k) accumulator[size_t(k)] = float(k);
  CompressedSpectrum c;
  // The mean is 300 / 4 spectra = 75, and the step is 1 / (1024 x 1e-5 s) = 97.65625 Hz. Each
  // value is the mean of its band's bins divided by the spectra, e.g. band 17 averages bins 26..28
  // to 27, giving 27 / 4.
  Compress_SpectrumReal(accumulator.data(), 300.0, 1.0e-5, 1024, 4, c);
  EXPECT_DOUBLE_EQ(75.0, c.mean);
  EXPECT_DOUBLE_EQ(97.65625, c.frequencyStep);
  EXPECT_EQ(1024, c.points);
  EXPECT_EQ(4, c.spectra);
  EXPECT_EQ(10, c.binConstant);
  EXPECT_EQ(47, c.count);
  EXPECT_FLOAT_EQ(9.0f / 4, c.values[9]);
  EXPECT_FLOAT_EQ(27.0f / 4, c.values[17]);         // bins 26..28
  EXPECT_FLOAT_EQ((490 + 511) / 2.0f / 4, c.values[46]);
  float f[64] = {};
  // Each band is placed at its middle bin times the step. Band 0 sits at 0 Hz.
  GetFrequencies_SpectrumReal(c, f);
  EXPECT_EQ(0.0f, f[0]);
  EXPECT_FLOAT_EQ(97.65625f, f[1]);
  EXPECT_FLOAT_EQ(11 * 97.65625f, f[10]);  // bins 10 and 11: the upper middle bin
  EXPECT_FLOAT_EQ(27 * 97.65625f, f[17]);  // bins 26..28
  // No spectra divides by 1; no interval gives a step of 1 Hz.
  Compress_SpectrumReal(accumulator.data(), 300.0, 0.0, 1024, 0, c);
  EXPECT_DOUBLE_EQ(300.0, c.mean);
  EXPECT_DOUBLE_EQ(1.0, c.frequencyStep);
  EXPECT_FLOAT_EQ(9.0f, c.values[9]);
}

TEST_F(SpectrumRealTest, PlotAxesSpanSixDecadesBelowTheLargestBand) {
  InitModule_ModWindow();
  Start_PBackend(Headless_PBackend, 1024, 768);
  ClearQueue_PEvents();
  ASSERT_TRUE(Initialize_Graphics());
  // The window is opened on the headless backend so the scaling can be read back without a
  // display.
  WindowParameters p{100, 100, 300, 400, 22, 12};
  GraphicsWindow* top = Create_ModWindow(0, p, 8, "Spectrum", true, true, true);
  ASSERT_NE(top, nullptr);
  CompressedSpectrum c;
  c.frequencyStep = 97.65625;
  c.points = 1024;
  c.binConstant = 10;
  c.count = 47;
  // Only the bands past band 0 set the vertical range. The largest, 0.003, gives a top of -1 and a
  // bottom six decades lower at -7.
  for (int32_t i = 0; i < 47; ++i) c.values[i] = 1e-5f;
  c.values[0] = 1.0f;  // the DC band does not count
  c.values[3] = 0.003f;
  double x1, y1, x2, y2;
  MakePlotCoords_SpectrumReal(top, c);
  GetScaling_Graphics(top, x1, y1, x2, y2);
  EXPECT_DOUBLE_EQ(-7.0, y1);
  EXPECT_DOUBLE_EQ(-1.0, y2);
  // The horizontal axis starts half a decade below the step's logarithm and spans log10 of the 512
  // bins plus one more decade.
  EXPECT_NEAR(std::log10(97.65625) - 0.5, x1, 1e-12);
  EXPECT_NEAR(x1 + 1 + std::log10(512.0), x2, 1e-12);
  PlotSpectrum_SpectrumReal(top, c);
  for (float& v : c.values) v = 0.0f;
  MakePlotCoords_SpectrumReal(top, c);
  GetScaling_Graphics(top, x1, y1, x2, y2);
  // When every band is 0, the axes fall back to 0 and -6.
  EXPECT_DOUBLE_EQ(-6.0, y1);
  EXPECT_DOUBLE_EQ(0.0, y2);
  PlotSpectrum_SpectrumReal(top, c);  // values at -100, outside the axes
  Remove_ModWindow(top);
  Shutdown_PBackend();
}

// The white noise of the simulated interfaces' inputs has a flat one-sided
// density 2 sigma^2 dt (the converter's rounding adds 1/12 of a unit
// squared): every band of 50 windowed spectra of 1024 samples shows it.
class NoiseSpectrumTest : public TanqFixture {};

TEST_F(NoiseSpectrumTest, WhiteNoiseOfEveryInterfaceHasItsDensity) {
  // With sigma = 2 mV and dt = 0.1 ms, the noise alone gives 2 x 4e-6 x 1e-4 = 8e-10 V^2/Hz before
  // the rounding term.
  const double sigma = 2.0e-3, dt = 1.0e-4;
  for (TanqSimBoard board : {TanqA_TanqSim, TanqB_TanqSim, TanqH_TanqSim}) {
    SCOPED_TRACE(int(board));
    TanqSimConfig c = Board(board);
    c.cell.noise = sigma;
    // Each board gets its own seed.
    c.cell.seed = 11 + uint64_t(board);
    const uint8_t kind = board == TanqA_TanqSim ? TanqA_BoardKind : board == TanqB_TanqSim ? TanqB_BoardKind
                                                                                          : LoxarH_BoardKind;
    ASSERT_TRUE(Open(c, kind)) << Error();
    InitModule_SpectrumReal();
    const int32_t n = 1024, spectra = 50;
    std::vector<float> window(n), re(n), im(n), accumulator(n / 2, 0.0f);
    std::vector<int16_t> samples(n);
    double ms = 0, meanSum = 0;
    MakeWindow_SpectrumReal(n, 128, window.data(), ms);
    for (int32_t q = 0; q < spectra; ++q) {
      double interval = dt;
      // Each of the 50 records is 1024 samples of input 0 at dt.
      Sample_Tanq(0, interval, samples.data(), n, n);
      AccumWithMeanAndWindow_SpectrumReal(samples.data(), re.data(), im.data(), 1.0 / AdcUnitsPerVolt_TanqBase[0], dt,
                                          n, window.data(), ms, meanSum, accumulator.data());
    }
    // The bin constant is set directly before compressing. The loop below reads the band widths
    // from ComprFactors_SpectrumReal.
    BinConstant_SpectrumReal = 10;
    CompressedSpectrum s;
    Compress_SpectrumReal(accumulator.data(), meanSum, dt, n, spectra, s);
    const double unit = 1.0 / AdcUnitsPerVolt_TanqBase[0];
    const double density = 2.0 * (sigma * sigma + unit * unit / 12.0) * dt;
    EXPECT_NEAR(0.0, s.mean, 0.5);  // AD units
    double sum = 0;
    int32_t bin = 0;
    for (int32_t i = 0; i < s.count; ++i) {
      const int32_t w = ComprFactors_SpectrumReal[i];
      // Each band averages w x 50 squared magnitudes (about exponential):
      // four standard deviations, and a tapered record's neighbours are
      // not independent.
      if (i > 0) { EXPECT_NEAR(density, s.values[i], density * 5.0 / std::sqrt(double(w) * spectra)) << i; }
      // Weighting each band by its width rebuilds the bin sum. bin counts every bin, band 0's too,
      // so bin - 1 bins enter the average.
      if (i > 0) sum += s.values[i] * w;
      bin += w;
    }
    EXPECT_NEAR(density, sum / (bin - 1), density * 0.03);
    // The interface is closed and the simulation reset before the next board is opened.
    Shutdown_Tanq();
    Reset_TanqSim();
  }
}

}  // namespace
