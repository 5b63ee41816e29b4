/*
 * Checks the Gaussian smoothing filter. SetGaussFilterParam_Filter fills a GaussFilterRecord from
 * a corner frequency, a delay factor and a delayed flag, and returns the half-width; the corner is
 * passed by reference and written back when raised. RealParam_Filter, LongrealParam_Filter and
 * RealFFTParam_Filter then apply the record to float or double traces. The record flags
 * HistoryBeforeStart, MirrorAtEnd and SkipEnd choose how the edges are read and written.
 * FilterParameters_Filter is a module-wide record behind the forms without a record argument.
 * Refusals are read from DefaultLines_Hooks after ResetDefaults_Hooks.
 */
#include "numerics/Filter.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "PythonReference.h"
#include "core/Hooks.h"

namespace {
using VD = std::vector<double>;
using VF = std::vector<float>;

GaussFilterRecord Fresh() {
  // Value-initialised, so every coefficient and flag starts at zero; a record in this state is
  // refused by the filter calls.
  GaussFilterRecord r{};
  return r;
}

bool SameRecord(const GaussFilterRecord& a, const GaussFilterRecord& b) {
  // 499 weights are two sides of the 249-point maximum half-width plus the centre.
  for (int k = 0; k < 499; ++k) {
    if (a.Coefficients[k] != b.Coefficients[k]) return false;
  }
  return a.DelayFactor == b.DelayFactor && a.HalfWidth == b.HalfWidth &&
         a.LeadCount == b.LeadCount && a.Delayed == b.Delayed &&
         a.HistoryBeforeStart == b.HistoryBeforeStart && a.MirrorAtEnd == b.MirrorAtEnd &&
         a.SkipEnd == b.SkipEnd;
}

VD Noise(int n, unsigned seed) {
  std::mt19937 gen(seed);
  std::normal_distribution<double> g;
  VD v(n);
  for (auto& x : v) x = g(gen) + 3.0;
  return v;
}

TEST(FilterTest, CoefficientsForTheEdgeCaseCorners) {
  InitModule_Filter();
  GaussFilterRecord r = Fresh();
  double fc = 0.5;
  EXPECT_EQ(SetGaussFilterParam_Filter(r, fc, 0.0, false), 1);
  // At fc 0.5 the half-width is 1: a dominant centre and two equal side weights.
  EXPECT_NEAR(r.Coefficients[0], 0.035115, 1e-6);
  EXPECT_NEAR(r.Coefficients[1], 0.92977, 1e-5);
  EXPECT_NEAR(r.Coefficients[2], 0.035115, 1e-6);
  EXPECT_EQ(r.LeadCount, 1);

  fc = 0.1;
  ASSERT_EQ(SetGaussFilterParam_Filter(r, fc, 0.0, false), 4);
  double sum = 0;
  for (int k = 0; k < 9; ++k) {
    sum += r.Coefficients[k];
    EXPECT_DOUBLE_EQ(r.Coefficients[k], r.Coefficients[8 - k]);
  }
  EXPECT_NEAR(sum, 1.0, 1e-15);
  // For fc 0.1 the expected width is sigma = 0.132505 / 0.1 = 1.32505 samples. The ratio of the
  // centre's neighbour to the centre must be that Gaussian's exp(-1 / (2 sigma^2)).
  const double sigma = 0.132505 / 0.1;
  EXPECT_NEAR(r.Coefficients[5] / r.Coefficients[4], std::exp(-1 / (2 * sigma * sigma)), 1e-15);
  EXPECT_EQ(r.LeadCount, 4);
  EXPECT_FALSE(r.Delayed);

  ResetDefaults_Hooks();
  fc = 0.001;
  // fc 0.001 would need more coefficients than fit. The call reports this, raises fc to 0.004216
  // and caps the half-width at 249.
  EXPECT_EQ(SetGaussFilterParam_Filter(r, fc, 0.0, false), 249);
  EXPECT_EQ(fc, 0.004216);
  ASSERT_EQ(DefaultLines_Hooks.size(), 1u);
  EXPECT_EQ(DefaultLines_Hooks[0], "Filter: Too many coefficients:    463");
  sum = std::accumulate(r.Coefficients, r.Coefficients + 499, 0.0);
  EXPECT_NEAR(sum, 1.0, 1e-14);
  EXPECT_GT(r.Coefficients[0], 0.0);  // all 249 points per side are computed
}

TEST(FilterTest, IllegalDelayFactorAndCornerAreRefused) {
  GaussFilterRecord r = Fresh();
  double fc = 0.1;
  ASSERT_EQ(SetGaussFilterParam_Filter(r, fc, 0.0, false), 4);
  const GaussFilterRecord before = r;
  // With the delayed form asked for, a delay factor of 0, a negative one or NaN is refused with
  // return 0.
  for (double df : {0.0, -1.0, std::nan("")}) {
    ResetDefaults_Hooks();
    fc = 0.05;
    EXPECT_EQ(SetGaussFilterParam_Filter(r, fc, df, true), 0);
    ASSERT_EQ(DefaultLines_Hooks.size(), 1u);
    EXPECT_EQ(DefaultLines_Hooks[0], "GaussFilter: Illegal DelayFactor.");
    // The half-width and weights from the fc 0.1 setup survive the refusal.
    EXPECT_EQ(r.HalfWidth, 4);
    EXPECT_EQ(r.Coefficients[4], before.Coefficients[4]);
  }
  // Restored so that the corner checks compare against the record exactly as set for fc 0.1.
  r = before;
  for (double bad : {0.0, -0.1, std::nan("")}) {
    ResetDefaults_Hooks();
    fc = bad;
    EXPECT_EQ(SetGaussFilterParam_Filter(r, fc, 2.0, true), 0);
    ASSERT_EQ(DefaultLines_Hooks.size(), 1u);
    EXPECT_EQ(DefaultLines_Hooks[0], "GaussFilter: Illegal corner frequency.");
    // A bad corner leaves the whole record as it was, weights and flags alike.
    EXPECT_TRUE(SameRecord(r, before));
  }
}

TEST(FilterTest, ConstantTraceStaysConstantAtBothEdges) {
  for (double fc : {0.5, 0.1, 0.01}) {
    for (bool mirror : {false, true}) {
      for (bool delayed : {false, true}) {
        GaussFilterRecord r = Fresh();
        r.MirrorAtEnd = mirror;
        double f = fc;
        const int32_t h = SetGaussFilterParam_Filter(r, f, 3.0, delayed);
        ASSERT_GT(h, 0);
        // Lengths run from the half-width itself, the shortest accepted, up to 500, so the two
        // edge regions either overlap or stay apart.
        for (int32_t n : {h, h + 1, 2 * h + 3, 500}) {
          VF x(n, 2.5f), y(n, 0.0f);
          ASSERT_TRUE(RealParam_Filter(r, x.data(), y.data(), n));
          for (int32_t k = 0; k < n; ++k) {
            // Weights summing to 1, with edge padding taken from trace values, keep a constant
            // trace constant in every edge and delay mode.
            ASSERT_NEAR(y[k], 2.5f, 2e-6) << fc << " " << mirror << " " << delayed << " " << n;
          }
        }
      }
    }
  }
}

TEST(FilterTest, DataShorterThanTheFilterAreRefused) {
  GaussFilterRecord r = Fresh();
  double fc = 0.01;
  const int32_t h = SetGaussFilterParam_Filter(r, fc, 0.0, false);
  VD x(h, 1.0), y(h, -7.0);
  ResetDefaults_Hooks();
  // One sample fewer than the half-width is refused with the message and y untouched; exactly the
  // half-width is accepted.
  EXPECT_FALSE(LongrealParam_Filter(r, x.data(), y.data(), h - 1));
  ASSERT_EQ(DefaultLines_Hooks.size(), 1u);
  EXPECT_EQ(DefaultLines_Hooks[0], "GaussFilter: More Filter Coefficients than Data Points.");
  EXPECT_EQ(y, VD(h, -7.0));
  EXPECT_TRUE(LongrealParam_Filter(r, x.data(), y.data(), h));
  // A record never set up is refused without touching anything.
  GaussFilterRecord none = Fresh();
  EXPECT_FALSE(LongrealParam_Filter(none, x.data(), y.data(), h));
}

// Reference: numpy convolution of the series padded as the filter reads
// beyond its ends (the first sample held before the start; the last held,
// or mirrored at the last point, beyond the end).
TEST(FilterTest, MatchesScipyAndNumpyConvolution) {
  if (!python_reference::Available("numpy, scipy.ndimage")) {
    GTEST_SKIP() << "python3 with numpy and scipy absent";
  }
  python_reference::Exchange ex;
  const int32_t n = 3000;
  const VD x = Noise(n, 5);
  ex.Write("x", x);
  VD results;
  std::string cases;
  int count = 0;
  // Three corners from wide to narrow filters, each with both end modes, all undelayed.
  for (double fc : {0.3, 0.05, 0.003}) {
    for (bool mirror : {false, true}) {
      GaussFilterRecord r = Fresh();
      r.MirrorAtEnd = mirror;
      double f = fc;
      const int32_t h = SetGaussFilterParam_Filter(r, f, 0.0, false);
      // The first 2h + 1 entries are the whole weight vector for half-width h.
      ex.Write("w" + std::to_string(count),
               VD(r.Coefficients, r.Coefficients + 2 * h + 1));
      cases += "(" + std::to_string(count) + "," + std::to_string(h) + "," +
               (mirror ? "True" : "False") + "),";
      VD y(n);
      ASSERT_TRUE(LongrealParam_Filter(r, x.data(), y.data(), n));
      ex.Write("y" + std::to_string(count), y);
      VF xf(x.begin(), x.end()), yf(n);
      ASSERT_TRUE(RealParam_Filter(r, xf.data(), yf.data(), n));
      ex.Write("f" + std::to_string(count), VD(yf.begin(), yf.end()));
      ++count;
    }
  }
  // Without mirroring, convolve1d with mode 'nearest' holds the first and last samples beyond the
  // ends. For mirroring, the series gets h copies of x[0] in front and x[n-2] down to x[n-h-1]
  // behind, and a valid convolution returns n outputs. Float results are judged against the input
  // rounded to float32, and the exit status counts the failing cases.
  ASSERT_TRUE(ex.Run(
      "from scipy.ndimage import convolve1d\n"
      "x = np.fromfile('x', '<f8'); xs = x.astype(np.float32).astype(np.float64)\n"
      "bad = 0\n"
      "def ref(x, w, h, mirror):\n"
      "  if not mirror: return convolve1d(x, w, mode='nearest')\n"
      "  p = np.concatenate([np.full(h, x[0]), x, x[-2:-h-2:-1]])\n"
      "  return np.convolve(p, w, mode='valid')\n"
      "for c, h, mirror in [" + cases + "]:\n"
      "  w = np.fromfile(f'w{c}', '<f8')\n"
      "  y = np.fromfile(f'y{c}', '<f8'); f = np.fromfile(f'f{c}', '<f8')\n"
      "  r = ref(x, w, h, mirror); rs = ref(xs, w, h, mirror)\n"
      "  e = np.max(np.abs(y - r)) / np.max(np.abs(r))\n"
      "  ef = np.max(np.abs(f - rs)) / np.max(np.abs(rs))\n"
      "  if e > 1e-13 or ef > 1e-6:\n"
      "    print('case', c, h, mirror, e, ef); bad += 1\n"
      "raise SystemExit(bad)\n"));
}

TEST(FilterTest, HistoryBeforeStartReadsTheSamplesBeforeTheInput) {
  GaussFilterRecord r = Fresh();
  double fc = 0.05;
  const int32_t h = SetGaussFilterParam_Filter(r, fc, 0.0, false);
  const VD x = Noise(400, 9);
  VD whole(400), part(400, -1.0);
  ASSERT_TRUE(LongrealParam_Filter(r, x.data(), whole.data(), 400));
  r.HistoryBeforeStart = true;
  // Started 100 samples in with HistoryBeforeStart, the filter reads the real samples before its
  // start pointer, so from index 100 on it must reproduce the whole-trace result.
  ASSERT_TRUE(LongrealParam_Filter(r, x.data() + 100, part.data() + 100, 300));
  for (int k = 100; k < 400; ++k) EXPECT_NEAR(part[k], whole[k], 1e-13) << k;
  // Nothing is written before the output pointer.
  EXPECT_EQ(part[99], -1.0);
  ASSERT_GT(h, 1);
}

TEST(FilterTest, SkipEndLeavesTheEndSectionAlone) {
  GaussFilterRecord r = Fresh();
  double fc = 0.05;
  const int32_t h = SetGaussFilterParam_Filter(r, fc, 0.0, false);
  const VD x = Noise(200, 2);
  VD full(200), skip(200, -9.0);
  ASSERT_TRUE(LongrealParam_Filter(r, x.data(), full.data(), 200));
  r.SkipEnd = true;
  ASSERT_TRUE(LongrealParam_Filter(r, x.data(), skip.data(), 200));
  const int32_t last = 199;
  // With SkipEnd the last h + 1 outputs, indices 199 - h to 199, keep their -9; all earlier ones
  // match the full run.
  for (int k = 0; k < last - h; ++k) EXPECT_DOUBLE_EQ(skip[k], full[k]) << k;
  for (int k = last - h; k <= last; ++k) EXPECT_EQ(skip[k], -9.0) << k;
}

TEST(FilterTest, ReducedDelayFormUsesFewerLaterSamplesAndShifts) {
  GaussFilterRecord r = Fresh();
  double fc = 0.02;
  const int32_t h = SetGaussFilterParam_Filter(r, fc, 4.0, true);
  ASSERT_EQ(h, 23);
  // 1 / (4 * 0.02) = 12.5, truncated to a lead of 12.
  const int32_t lead = static_cast<int32_t>(1.0 / (4.0 * 0.02));
  EXPECT_EQ(r.LeadCount, lead);
  EXPECT_TRUE(r.Delayed);
  // k = 23 - 12 = 11, so indices 0 to 11 are zero and index 12 holds the first weight; the
  // remaining weights still sum to 1.
  const int32_t k = h - lead;
  for (int32_t i = 0; i <= k; ++i) EXPECT_EQ(r.Coefficients[i], 0.0) << i;
  EXPECT_GT(r.Coefficients[k + 1], 0.0);
  EXPECT_NEAR(std::accumulate(r.Coefficients, r.Coefficients + 2 * h + 1, 0.0), 1.0, 1e-14);
  // A step: the undelayed response is shifted later by LeadCount points.
  const int32_t n = 300;
  VD x(n, 0.0), y(n), plain(n);
  for (int i = 150; i < n; ++i) x[i] = 1.0;
  ASSERT_TRUE(LongrealParam_Filter(r, x.data(), y.data(), n));
  GaussFilterRecord u = r;
  u.Delayed = false;
  ASSERT_TRUE(LongrealParam_Filter(u, x.data(), plain.data(), n));
  // The delayed output equals the undelayed one moved 12 samples later. The first 12 outputs
  // repeat plain[0], which is 0 here because the step starts at 150.
  for (int q = lead; q < n; ++q) EXPECT_DOUBLE_EQ(y[q], plain[q - lead]) << q;
  for (int q = 0; q < lead; ++q) EXPECT_EQ(y[q], plain[0]);
  // A tiny delay factor asks for more later samples than the half-width:
  // LeadCount is held at the half-width and nothing outside is read.
  double f2 = 0.02;
  // 1 / (1e-9 * 0.02) is far beyond the half-width of 23.
  SetGaussFilterParam_Filter(r, f2, 1e-9, true);
  EXPECT_EQ(r.LeadCount, h);
  // The narrow filter switches the delayed form off.
  double f3 = 0.5;
  // At fc 0.5 the half-width is 1, and the call clears both Delayed and DelayFactor.
  EXPECT_EQ(SetGaussFilterParam_Filter(r, f3, 4.0, true), 1);
  EXPECT_FALSE(r.Delayed);
  EXPECT_EQ(r.DelayFactor, 0.0);
}

TEST(FilterTest, ModuleFilterAndEdgeFlagsStayAsTheCallerSetThem) {
  InitModule_Filter();
  // Set before the coefficients, so the check shows that SetGaussFilter_Filter leaves the flag
  // alone.
  FilterParameters_Filter.MirrorAtEnd = true;
  double fc = 0.1;
  EXPECT_EQ(SetGaussFilter_Filter(fc, 0.0, false), 4);
  EXPECT_TRUE(FilterParameters_Filter.MirrorAtEnd);
  FilterParameters_Filter.MirrorAtEnd = false;
  VF x(50, 1.0f), y(50);
  // A single spike of +10 on a baseline of 1. Each nearby output is 1 plus 10 times the weight at
  // that offset: centre index 4 at 25, index 3 one sample away.
  x[25] = 11.0f;
  ASSERT_TRUE(Real_Filter(x.data(), y.data(), 50));
  EXPECT_NEAR(y[25], 1.0 + 10.0 * FilterParameters_Filter.Coefficients[4], 1e-6);
  VD xd(x.begin(), x.end()), yd(50);
  ASSERT_TRUE(Longreal_Filter(xd.data(), yd.data(), 50));
  EXPECT_NEAR(yd[24], 1.0 + 10.0 * FilterParameters_Filter.Coefficients[3], 1e-14);
}

// The FFT form against the direct one over every edge mode and delay, on
// traces of noise, steps and a ramp and of values near 0 (where the 32-bit
// rounding is finest): the same outputs bit for bit. Samples that are not
// all finite spread through the direct form's way.
TEST(FilterTest, FFTFormGivesTheDirectFormsOutputs) {
  InitModule_Filter();
  struct Case {
    double fc;
    bool delayed;
    bool history, mirror, skipEnd;
  } cases[] = {{0.0001, false, false, false, false}, {0.0001, false, true, false, false},
               {0.0001, true, false, true, false}, {0.001, false, false, true, true},
               {0.001, true, true, false, false},  {0.003, false, false, false, false},
               {0.05, false, false, false, false}};
  // 300 samples lie ahead of each trace's start, so the HistoryBeforeStart cases have real samples
  // to read.
  constexpr int32_t n = 30000, before = 300;
  std::mt19937 gen(5);
  std::normal_distribution<float> g;
  VF noisy(before + n), tiny(before + n);
  for (int32_t i = 0; i < before + n; ++i) {
    // Noise plus a jump of 40 between 9000 and 17000 and a rising ramp after 20000.
    noisy[size_t(i)] = g(gen) + (i > 9000 && i < 17000 ? 40.0f : 0.0f) + (i > 20000 ? 0.002f * (i - 20000) : 0.0f);
    tiny[size_t(i)] = float(1e-9 * std::sin(i * 1e-3) + 1e-12 * g(gen));
  }
  VF broken = noisy;
  broken[size_t(before + 15000)] = std::numeric_limits<float>::quiet_NaN();
  broken[size_t(before + 25000)] = std::numeric_limits<float>::infinity();
  for (const VF* trace : {&noisy, &tiny, &broken})
    for (const Case& c : cases) {
      SCOPED_TRACE(testing::Message() << "trace " << (trace == &noisy ? 0 : trace == &tiny ? 1 : 2) << " fc " << c.fc
                                      << " delayed " << c.delayed << " history " << c.history << " mirror "
                                      << c.mirror << " skipEnd " << c.skipEnd);
      const float* x = trace->data() + before;
      GaussFilterRecord r = Fresh();
      double fc = c.fc;
      ASSERT_GT(SetGaussFilterParam_Filter(r, fc, 1.0, c.delayed), 0);
      r.HistoryBeforeStart = c.history;
      r.MirrorAtEnd = c.mirror;
      r.SkipEnd = c.skipEnd;
      // Both outputs start at -7, so an output written by one form and skipped by the other also
      // shows as a difference.
      VF direct(n, -7.0f), fft(n, -7.0f);
      ASSERT_TRUE(RealParam_Filter(r, x, direct.data(), n));
      ASSERT_TRUE(RealFFTParam_Filter(r, x, fft.data(), n));
      int32_t differ = 0;
      for (int32_t i = 0; i < n; ++i)
        if (std::memcmp(&direct[size_t(i)], &fft[size_t(i)], sizeof(float)) != 0) ++differ;
      EXPECT_EQ(0, differ);
    }
  // Data shorter than the filter are refused by both forms alike.
  GaussFilterRecord r = Fresh();
  double fc = 0.0001;
  SetGaussFilterParam_Filter(r, fc, 1.0, false);
  VF y(10);
  // 10 samples are fewer than this narrow filter's half-width, so the FFT form refuses as well.
  EXPECT_FALSE(RealFFTParam_Filter(r, noisy.data(), y.data(), 10));
}
}  // namespace
