// The chirp transfer-function measurement: the chirp itself, the transform
// against a plain discrete Fourier transform of the same samples, the
// polar form and phase window, the searches on known curves, and the whole
// measurement of first- and second-order paths on every simulated
// interface kind with its own DA-to-AD timing.
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <string>
#include <vector>

#include "daq/LoxarDFixture.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "measure/ADMeasure.h"
#include "measure/ChirpReal.h"
#include "platform/tanq/TanqSim.h"

namespace {

// The discrete Fourier transform of the samples in double precision, the
// same definition (sign -1, no scaling) as numpy.fft.fft.
std::vector<std::complex<double>> Dft(const std::vector<double>& x) {
  const size_t n = x.size();
  std::vector<std::complex<double>> r(n);
  for (size_t k = 0; k < n; ++k)
    for (size_t t = 0; t < n; ++t) r[k] += x[t] * std::polar(1.0, -2.0 * M_PI * double(k * t % n) / double(n));
  return r;
}

struct ChirpRealTest : ::testing::Test {
  void SetUp() override {
    InitModule_ADMeasure();
    DacToAdcDelay_ADMeasure = InputFilterTau_ADMeasure = OutputFilterTau_ADMeasure = SampleCorrection_ADMeasure = 0;
  }
  std::vector<float> work = std::vector<float>(4 * 1024 + 8, 0.0f);
};

TEST_F(ChirpRealTest, ChirpHasUnitMagnitudeInEveryBinAndNoMean) {
  for (int32_t n : {4, 64, 256, 1024}) {
    MakeChirp_ChirpReal(n, work.data());
    std::vector<double> x(work.begin() + 2 * n, work.begin() + 3 * n);
    const std::vector<std::complex<double>> spectrum = Dft(x);
    const double unit = std::sqrt(0.5 / n) * n;  // the scaled inverse transform of unit bins
    EXPECT_NEAR(0.0, std::abs(spectrum[0]), 1e-3 * unit) << n;
    for (int32_t k = 1; k < n; ++k) EXPECT_NEAR(1.0, std::abs(spectrum[size_t(k)]) / unit, 1e-4) << n << " " << k;
    // Bin i holds e^(-i 2 pi i^2 / n).
    for (int32_t k = 1; k < n / 2; ++k) {
      const double want = std::remainder(-2.0 * M_PI * double(int64_t(k) * k % n) / n, 2.0 * M_PI);
      EXPECT_NEAR(0.0, std::remainder(std::arg(spectrum[size_t(k)]) - want, 2.0 * M_PI), 1e-3) << n << " " << k;
    }
    if (n == 256) {
      double squares = 0, peak = 0;
      for (double v : x) squares += v * v, peak = std::fmax(peak, std::fabs(v));
      EXPECT_NEAR(0.706, std::sqrt(squares / n), 0.005);
      EXPECT_NEAR(1.07, peak, 0.1);
    }
  }
  // Sizes that are no power of two leave the buffer alone.
  for (int32_t n : {0, 2, 255, 3000, -4}) {
    std::fill(work.begin(), work.end(), 7.0f);
    MakeChirp_ChirpReal(n, work.data());
    EXPECT_EQ(7.0f, work[0]) << n;
  }
}

// The transform of a response that is the chirp through a known filter
// (computed in the frequency domain): gain and phase per bin agree with
// the double-precision transform of the same samples.
TEST_F(ChirpRealTest, TransformAgreesWithAPlainTransformOfTheSameSamples) {
  const int32_t n = 256;
  const double interval = 1e-4;
  MakeChirp_ChirpReal(n, work.data());
  std::vector<double> chirp(work.begin() + 2 * n, work.begin() + 3 * n);
  const std::vector<std::complex<double>> c = Dft(chirp);
  // H(f) = 2 / (1 + i f / 800 Hz), applied bin by bin; the response is real.
  std::vector<std::complex<double>> h(n);
  for (int32_t k = 0; k < n; ++k) {
    const int32_t kk = k <= n / 2 ? k : k - n;
    h[size_t(k)] = 2.0 / std::complex<double>(1.0, kk / (n * interval) / 800.0);
  }
  std::vector<double> response(n, 0.0);
  for (int32_t t = 0; t < n; ++t) {
    std::complex<double> sum = 0;
    for (int32_t k = 0; k < n; ++k) sum += c[size_t(k)] * h[size_t(k)] * std::polar(1.0, 2.0 * M_PI * k * t / n);
    response[size_t(t)] = sum.real() / n * 1000.0;  // 1000 response units per unit of stimulus
  }
  std::vector<float> re(response.begin(), response.end()), im(n), gain(n, -1), phase(n, -1);
  const std::vector<std::complex<double>> reference = Dft(response);
  TransformResponseExt_ChirpReal(n, 1000.0, -180.0, 0, 0, interval, re.data(), im.data(), gain.data(), phase.data(), 2);
  for (int32_t k = 1; k < n / 2; ++k) {
    const double p = double(n) / k;
    const std::complex<double> ratio = reference[size_t(k)] / (c[size_t(k)] * 1000.0);
    // The transform takes off the half sample of the DA hold.
    EXPECT_NEAR(std::abs(ratio) * (M_PI / p) / std::sin(M_PI / p), gain[size_t(k)], 2e-4 * std::abs(ratio)) << k;
    const double want = std::remainder(std::arg(ratio) * 180.0 / M_PI + 180.0 / p, 360.0);
    EXPECT_NEAR(0.0, std::remainder(phase[size_t(k)] - want, 360.0), 0.02) << k;
    EXPECT_GE(phase[size_t(k)], -180.0f);
    EXPECT_LT(phase[size_t(k)], 180.0f);
  }
  EXPECT_EQ(-1.0f, gain[0]);  // bin 0 and bins from n/2 on are not written
  EXPECT_EQ(-1.0f, gain[n / 2]);
}

TEST_F(ChirpRealTest, PolarFormPhaseWindowAndRatio) {
  struct {
    double x, y, magnitude, phase;
  } cases[] = {
      {1, 1, std::sqrt(2.0), 45 - 360},   {1, -1, std::sqrt(2.0), -45},    {-1, 1, std::sqrt(2.0), 135 - 360},
      {-1, -1, std::sqrt(2.0), -135},     {0, 2, 2, 90 - 360},              {0, -2, 2, -90},
      {1e-6, 1, 1, 90 - 360 - 1e-6 * 180 / M_PI}, {3, 0, 3, 0},
  };
  for (const auto& c : cases) {
    double m = 0, p = 12345;
    ConvertToPolar_ChirpReal(c.x, c.y, m, p);
    EXPECT_NEAR(c.magnitude, m, 1e-12) << c.x << " " << c.y;
    EXPECT_NEAR(c.phase, p, 1e-9) << c.x << " " << c.y;
  }
  double m = 5, p = 12345;
  ConvertToPolar_ChirpReal(0, 0, m, p);
  EXPECT_EQ(0, m);
  EXPECT_EQ(12345, p);  // no phase for magnitude 0

  // The ratio brings the phase into the window: 200 degrees becomes -160,
  // -180 stays; a transfer function over itself is 1 and 0.
  float gain[6] = {1, 2, 4, 8, 3, 3}, phase[6] = {0, 200, -180, 30, 0, 0};
  const float refGain[6] = {1, 1, 2, 8, 1, 1}, refPhase[6] = {0, 0, 0, 30, 0, 0};
  TransferFunctionRatioExt_ChirpReal(6, gain, phase, refGain, refPhase, -180.0);
  EXPECT_FLOAT_EQ(2, gain[1]);
  EXPECT_FLOAT_EQ(-160, phase[1]);
  EXPECT_FLOAT_EQ(-180, phase[2]);
  EXPECT_FLOAT_EQ(1, gain[3]);
  EXPECT_FLOAT_EQ(0, phase[3]);
  EXPECT_FLOAT_EQ(3, gain[4]);  // bins beyond n/2 untouched
  EXPECT_NEAR(1 / std::sqrt(2.0), TimeConstant_ChirpReal(1e-3, 1e3), 1e-12);
}

// Gain and phase curves of a second-order low-pass, sampled per bin.
void SecondOrderCurves(std::vector<float>& buffer, int32_t n, double interval, double fo, double q, double dc) {
  for (int32_t k = 0; k < n; ++k) {
    const double f = k / (n * interval) / fo;
    const std::complex<double> h = dc / std::complex<double>(1.0 - f * f, f / q);
    buffer[size_t(k)] = float(std::abs(h));
    buffer[size_t(n + k)] = float(std::arg(h) * 180.0 / M_PI);
  }
}

TEST_F(ChirpRealTest, SearchesOnKnownCurves) {
  const int32_t n = 256;
  const double interval = 1e-4;  // 39.0625 Hz per bin
  std::vector<float> buffer(2 * n);
  for (double q : {0.5, 0.7071, 2.0}) {
    for (double fo : {1000.0, 2500.0}) {
      SCOPED_TRACE(std::to_string(fo) + " Hz, Q " + std::to_string(q));
      SecondOrderCurves(buffer, n, interval, fo, q, 1.5);
      double f = 0, qq = 0;
      for (double start : {fo / 3, fo * 2, 0.0, 1e9}) {
        ASSERT_TRUE(FindCornerFrequencyAndQ_ChirpReal(interval, n, buffer.data(), -90.0, start, f, qq)) << start;
        EXPECT_NEAR(fo, f, 0.01 * fo) << start;
        EXPECT_NEAR(q, qq, 0.03 * q) << start;
      }
      // -3 dB: where |H| = 0.707 |H(0)|.
      const double x2 = 1 - 1 / (2 * q * q);
      const double minus3 = fo * std::sqrt(x2 + std::sqrt(x2 * x2 + 1));
      ASSERT_TRUE(FindMinus3db_ChirpReal(interval, n, buffer.data(), fo / 2, f));
      EXPECT_NEAR(minus3, f, 0.01 * minus3);
      double peak = 0;
      FindFrequencyAtMaximum_ChirpReal(interval, n, buffer.data(), 40.0, 1, peak);
      if (q > 1) { EXPECT_NEAR(fo * std::sqrt(1 - 1 / (2 * q * q)), peak, 40.0); }
      double g = 0;
      ASSERT_TRUE(FindGainFromFreq_ChirpReal(interval, n, buffer.data(), 5 / (n * interval), g));
      EXPECT_FLOAT_EQ(buffer[5], float(g));
    }
  }
  // A flat curve never falls to 0.707; the target of bin 0 and beyond the
  // bins is no gain; unusable arguments find nothing and do not crash.
  std::fill(buffer.begin(), buffer.begin() + n, 1.0f);
  double f = -1, g = -1, q = -1;
  EXPECT_FALSE(FindMinus3db_ChirpReal(interval, n, buffer.data(), 100.0, f));
  EXPECT_FALSE(FindGainFromFreq_ChirpReal(interval, n, buffer.data(), 10.0, g));
  EXPECT_EQ(0, g);
  EXPECT_FALSE(FindGainFromFreq_ChirpReal(interval, n, buffer.data(), 1e6, g));
  for (double iv : {0.0, -1e-4, std::nan("")}) {
    EXPECT_FALSE(FindMinus3db_ChirpReal(iv, n, buffer.data(), 100.0, f));
    EXPECT_FALSE(FindCornerFrequencyAndQ_ChirpReal(iv, n, buffer.data(), -90, 100.0, f, q));
  }
  for (int32_t bad : {0, 2, 255})
    EXPECT_FALSE(FindMinus3db_ChirpReal(interval, bad, buffer.data(), 100.0, f)) << bad;
  EXPECT_FALSE(FindMinus3db_ChirpReal(interval, n, nullptr, 100.0, f));
}

// The whole measurement on each simulated interface kind.
struct Kind {
  const char* name;
  uint8_t board;
};
const Kind kKinds[] = {{"Tanq-A", TanqA_BoardKind},
                       {"Tanq-B", TanqB_BoardKind},
                       {"Loxar H", LoxarH_BoardKind},
                       {"Loxar D", LoxarD_BoardKind}};

class ChirpPathTest : public LoxarDFixture {
 protected:
  void TearDown() override {
    Close();
    LoxarDFixture::TearDown();
  }
  void Close() {
    Shutdown_Tanq();
    Reset_TanqSim();
    Shutdown_LoxarDInterface();
    ClearMountPoints_PMountTable();
    units.clear();
  }
  void Open(const Kind& kind, TanqSimPath path) {
    path.on = true;
    if (kind.board == LoxarD_BoardKind) {
      // A unit whose inputs read its outputs one to one: the path alone
      // stands between them.
      SimLoxarDConfig c = Single("100001000800000");
      c.gain = 1.0;
      c.offset = 0.0;
      for (int i = 0; i < 9; ++i) c.input_calibration_scale[i] = 0.0003125, c.input_calibration_offset[i] = 0.0;
      c.path = path;
      Mount(std::to_string(++mounts), c);
      RemoveFakeClock();
      InitModule_Tanq();
      ASSERT_TRUE(InitInterface_Tanq(LoxarD_BoardKind)) << ErrorText_TanqBase;
      InstallFakeClock(2000.0, 1.5e9);
      Now_PClock = ElapsedSeconds;
    } else {
      TanqSimConfig c;
      c.board = kind.board == TanqA_BoardKind ? TanqA_TanqSim : kind.board == TanqB_BoardKind ? TanqB_TanqSim
                                                                                              : TanqH_TanqSim;
      c.cell.noise = 0.0;
      c.path = path;
      Configure_TanqSim(c);
      InitModule_Tanq();
      ASSERT_TRUE(InitInterface_Tanq(kind.board)) << ErrorText_TanqBase;
    }
    InitModule_ADMeasure();
    Corrections(kind.board);
  }
  static void Corrections(uint8_t board) {
    GetCorrections_ADMeasure(board, DacToAdcDelay_ADMeasure, InputFilterTau_ADMeasure, OutputFilterTau_ADMeasure,
                             SampleCorrection_ADMeasure);
  }
  int32_t mounts = 0;
  float work[4 * 256];
  int16_t io[kIntPoints_ChirpReal];
};

TEST_F(ChirpPathTest, SecondOrderLowPassGivesItsCornerQAndMinus3db) {
  const int32_t n = 256;
  const double fo = 2000.0, q = 1.2, gain = 0.6;
  for (const Kind& kind : kKinds) {
    SCOPED_TRACE(kind.name);
    TanqSimPath path;
    path.order = 2;
    path.gain = gain;
    path.fo = fo;
    path.q = q;
    path.delay = 12.0e-6;
    Open(kind, path);
    if (HasFatalFailure()) return;
    MakeChirp_ChirpReal(n, work);
    double interval = 2.0e-5, amplitude = 0;
    ASSERT_TRUE(AcquireAverage_ChirpReal(0, 0, 4.0, interval, n, 4, 2, work, io, amplitude));
    EXPECT_NEAR(4.0 * 3200, amplitude, 1);
    TransformResponse_ChirpReal(n, amplitude, -360.0, 0, 0, interval, work);
    // The path's own transfer function, delay included, bin by bin, up to
    // a third of the band: above it what the path lets through beyond half
    // the sample rate folds back onto the bins.
    for (int32_t k = 1; k <= 43; k += 3) {
      const double f = k / (n * interval), x = f / fo;
      const std::complex<double> h =
          gain / std::complex<double>(1 - x * x, x / q) * std::polar(1.0, -2 * M_PI * f * path.delay);
      EXPECT_NEAR(std::abs(h), work[k], 0.01 * std::abs(h)) << k;
      EXPECT_NEAR(0.0, std::remainder(work[n + k] - std::arg(h) * 180 / M_PI, 360.0), 0.8) << k;
    }
    // Without the delay of the path the phase passes -90 degrees at fo.
    for (int32_t k = 1; k < n / 2; ++k) work[n + k] += float(360.0 * k / (n * interval) * path.delay);
    double f = 0, qq = 0;
    ASSERT_TRUE(FindCornerFrequencyAndQ_ChirpReal(interval, n, work, -90.0, fo / 2, f, qq));
    EXPECT_NEAR(fo, f, 0.01 * fo);
    EXPECT_NEAR(q, qq, 0.03 * q);
    const double x2 = 1 - 1 / (2 * q * q);
    const double minus3 = fo * std::sqrt(x2 + std::sqrt(x2 * x2 + 1));
    ASSERT_TRUE(FindMinus3db_ChirpReal(interval, n, work, fo / 2, f));
    EXPECT_NEAR(minus3, f, 0.015 * minus3);
    FindFrequencyAtMaximum_ChirpReal(interval, n, work, 200.0, 1, f);
    EXPECT_NEAR(fo * std::sqrt(x2), f, 1 / (n * interval));

    // Without the interface's corrections the phases are off by degrees.
    Corrections(NoBoard_BoardKind);
    ASSERT_TRUE(AcquireAverage_ChirpReal(0, 0, 4.0, interval, n, 4, 1, work, io, amplitude));
    TransformResponse_ChirpReal(n, amplitude, -360.0, 0, 0, interval, work);
    const int32_t k = 40;
    const double fk = k / (n * interval), xk = fk / fo;
    const std::complex<double> hk =
        gain / std::complex<double>(1 - xk * xk, xk / q) * std::polar(1.0, -2 * M_PI * fk * path.delay);
    EXPECT_GT(std::fabs(std::remainder(work[n + k] - std::arg(hk) * 180 / M_PI, 360.0)), 3.0);
    Close();
  }
}

TEST_F(ChirpPathTest, OverloadAndUnusableRuns) {
  TanqSimPath path;
  path.gain = 3.0;  // 5 V of chirp reads past the converter's range
  Open(kKinds[1], path);
  if (HasFatalFailure()) return;
  MakeChirp_ChirpReal(256, work);
  double interval = 1e-4, amplitude = 0;
  EXPECT_FALSE(AcquireAverage_ChirpReal(0, 0, 5.0, interval, 256, 4, 1, work, io, amplitude));
  EXPECT_TRUE(AcquireAverage_ChirpReal(0, 0, 1.0, interval, 256, 4, 1, work, io, amplitude));
  struct {
    double amplitude, interval;
    int32_t n, cycles, acquisitions;
  } bad[] = {{0.0, 1e-4, 256, 4, 1},  {NAN, 1e-4, 256, 4, 1},  {1.0, 0.0, 256, 4, 1}, {1.0, -1e-4, 256, 4, 1},
             {1.0, 1e-4, 0, 4, 1},    {1.0, 1e-4, 255, 4, 1},  {1.0, 1e-4, 256, 0, 1}, {1.0, 1e-4, 256, 4, 0},
             {1.0, 1e-4, 256, 16, 1}, {1.0, 1e-4, 4096, 0, 1}};
  for (const auto& b : bad) {
    double iv = b.interval;
    EXPECT_FALSE(AcquireAverage_ChirpReal(0, 0, b.amplitude, iv, b.n, b.cycles, b.acquisitions, work, io, amplitude))
        << b.amplitude << " " << b.interval << " " << b.n << " " << b.cycles;
  }
  // 1e9 V is clipped to the output range and written back in DA units.
  EXPECT_FALSE(AcquireAverage_ChirpReal(0, 0, 1e9, interval, 256, 1, 1, work, io, amplitude));
  EXPECT_NEAR(32767, std::fabs(amplitude), 33);
}

}  // namespace
