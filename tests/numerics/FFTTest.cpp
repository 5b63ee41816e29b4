/*
 * Checks the in-place fast Fourier transforms in 64-bit (FFTLongReal) and 32-bit (FFTReal) form.
 * Each takes a length and separate real and imaginary arrays, and returns false when it refuses.
 * The expectations fix the conventions: forward uses exponent sign -1 and reverse +1 with no
 * scaling, so a round trip gives n times the input. Results are also compared with numpy, which
 * gets the inputs through the files of an Exchange and a short script.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <random>
#include <vector>

#include "PythonReference.h"
#include "numerics/FFTLongReal.h"
#include "numerics/FFTReal.h"

namespace {
using VD = std::vector<double>;
using VF = std::vector<float>;

TEST(FFTTest, ImpulsesGiveTheirSpectra) {
  VD re = {1, 0, 0, 0}, im = {0, 0, 0, 0};
  ASSERT_TRUE(Forward_FFTLongReal(4, re.data(), im.data()));
  // An impulse at 0 makes every bin equal to 1.
  EXPECT_EQ(re, (VD{1, 1, 1, 1}));
  EXPECT_EQ(im, (VD{0, 0, 0, 0}));
  re = {0, 1, 0, 0};
  im = {0, 0, 0, 0};
  ASSERT_TRUE(Forward_FFTLongReal(4, re.data(), im.data()));
  // An impulse at 1 gives bin k = exp(-2πik/4), that is 1, -i, -1, i.
  EXPECT_EQ(re, (VD{1, 0, -1, 0}));
  EXPECT_EQ(im, (VD{0, -1, 0, 1}));
  VF fr = {0, 1, 0, 0}, fi = {0, 0, 0, 0};
  ASSERT_TRUE(Forward_FFTReal(4, fr.data(), fi.data()));
  EXPECT_EQ(fr, (VF{1, 0, -1, 0}));
  EXPECT_EQ(fi, (VF{0, -1, 0, 1}));
  fr = {0, 1, 0, 0};
  fi = {0, 0, 0, 0};
  // Reverse uses the conjugate exponent, so the imaginary parts flip sign against the forward
  // result above.
  ASSERT_TRUE(Reverse_FFTReal(4, fr.data(), fi.data()));
  EXPECT_EQ(fi, (VF{0, 1, 0, -1}));  // sign +1
  // Lengths 1 and 2.
  re = {3};
  im = {4};
  EXPECT_TRUE(Forward_FFTLongReal(1, re.data(), im.data()));
  EXPECT_EQ(re[0], 3);
  re = {1, 2};
  im = {0, 1};
  // For length 2 the bins are sum and difference: (1+0i)+(2+1i) = 3+1i and (1+0i)-(2+1i) = -1-1i.
  EXPECT_TRUE(Forward_FFTLongReal(2, re.data(), im.data()));
  EXPECT_EQ(re, (VD{3, -1}));
  EXPECT_EQ(im, (VD{1, -1}));
}

TEST(FFTTest, ForwardThenReverseGivesNTimesTheInput) {
  std::mt19937 gen(7);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int32_t n : {8, 32, 4096, 8192, 32768}) {
    VD re(n), im(n);
    for (auto& x : re) x = u(gen);
    for (auto& x : im) x = u(gen);
    VD r2 = re, i2 = im;
    ASSERT_TRUE(Forward_FFTLongReal(n, r2.data(), i2.data()));
    ASSERT_TRUE(Reverse_FFTLongReal(n, r2.data(), i2.data()));
    double err = 0;
    for (int32_t k = 0; k < n; ++k) {
      // Dividing by n undoes the unscaled round trip, and the tolerance sits near double rounding.
      err = std::max(err, std::abs(r2[k] / n - re[k]));
      err = std::max(err, std::abs(i2[k] / n - im[k]));
    }
    EXPECT_LT(err, 1e-14) << n;

    VF fr(re.begin(), re.end()), fi(im.begin(), im.end());
    ASSERT_TRUE(Forward_FFTReal(n, fr.data(), fi.data()));
    ASSERT_TRUE(Reverse_FFTReal(n, fr.data(), fi.data()));
    double ferr = 0;
    for (int32_t k = 0; k < n; ++k) {
      // Only the real parts of the 32-bit round trip are checked, to single-precision tolerance.
      ferr = std::max(ferr, std::abs(static_cast<double>(fr[k]) / n - re[k]));
    }
    EXPECT_LT(ferr, 1e-5) << n;
  }
}

// The form for real samples gives the spectrum of the complex transform
// with zero imaginary parts, whatever the imaginary array held before.
TEST(FFTTest, RealInputGivesTheSpectrumOfTheComplexTransform) {
  std::mt19937 gen(11);
  std::uniform_real_distribution<double> u(-1.0, 1.0);
  for (int32_t n : {1, 2, 4, 8, 16, 1024, 1 << 16, 1 << 19}) {
    VD x(n);
    // The 0.25 offset makes the zero-frequency bin large, and both tolerances below scale with the
    // largest bin, top.
    for (auto& v : x) v = u(gen) + 0.25;
    // ri starts at 99 (and fi at -5 below), so the real-input forms must overwrite the imaginary
    // array rather than read it.
    VD re = x, im(n, 0.0), rr = x, ri(n, 99.0);
    ASSERT_TRUE(Forward_FFTLongReal(n, re.data(), im.data()));
    ASSERT_TRUE(ForwardOfReal_FFTLongReal(n, rr.data(), ri.data()));
    VF fr(x.begin(), x.end()), fi(n, -5.0f);
    ASSERT_TRUE(ForwardOfReal_FFTReal(n, fr.data(), fi.data()));
    double err = 0, ferr = 0, top = 0;
    for (int32_t k = 0; k < n; ++k) {
      top = std::max(top, std::abs(std::complex<double>(re[k], im[k])));
      err = std::max(err, std::abs(std::complex<double>(rr[k] - re[k], ri[k] - im[k])));
      ferr = std::max(ferr, std::abs(std::complex<double>(fr[k] - re[k], fi[k] - im[k])));
    }
    EXPECT_LT(err, 1e-13 * top) << n;
    EXPECT_LT(ferr, 2e-6 * top) << n;
    // The zero-frequency bin of a real input is a plain sum, so its imaginary part must come out
    // exactly zero.
    EXPECT_EQ(ri[0], 0.0) << n;
  }
  EXPECT_FALSE(ForwardOfReal_FFTLongReal(12, nullptr, nullptr));
  VD x(6, 1.0), y(6, 2.0);
  // A length of 6 is no power of two and is refused before x is changed.
  EXPECT_FALSE(ForwardOfReal_FFTLongReal(6, x.data(), y.data()));
  EXPECT_EQ(x, VD(6, 1.0));
}

TEST(FFTTest, LengthsThatAreNoPowerOfTwoAreRefused) {
  VD re(12, 1.0), im(12, 2.0);
  for (int32_t n : {0, -4, 3, 6, 12, 1000, INT32_MIN}) {
    EXPECT_FALSE(Forward_FFTLongReal(n, re.data(), im.data())) << n;
    EXPECT_FALSE(Reverse_FFTLongReal(n, re.data(), im.data())) << n;
  }
  // The refused calls left both arrays as they were.
  EXPECT_EQ(re, VD(12, 1.0));
  EXPECT_EQ(im, VD(12, 2.0));
  EXPECT_FALSE(Forward_FFTLongReal(8, nullptr, im.data()));
  // With the arrays' high bounds: a length beyond them is refused too.
  VF fr(6, 1.0f), fi(8, 0.0f);
  // 5 and 7 are the last indices of the six- and eight-element arrays. Length 8 overruns fr,
  // length 4 fits, and the forward bin 0 of four ones is 4.
  EXPECT_FALSE(Forward_FFTReal(8, fr.data(), 5, fi.data(), 7));
  EXPECT_EQ(fr, VF(6, 1.0f));
  EXPECT_TRUE(Forward_FFTReal(4, fr.data(), 5, fi.data(), 7));
  EXPECT_EQ(fr[0], 4.0f);
}

TEST(FFTTest, MatchesNumpyToAFewUlps) {
  if (!python_reference::Available("numpy")) GTEST_SKIP() << "python3 with numpy absent";
  python_reference::Exchange ex;
  const std::vector<int32_t> sizes = {2, 8, 1024, 8192, 32768, 1 << 20};
  std::mt19937_64 gen(42);
  std::normal_distribution<double> g;
  std::vector<VD> res, ims;
  std::string list;
  for (int32_t n : sizes) {
    VD re(n), im(n);
    for (auto& x : re) x = g(gen);
    for (auto& x : im) x = g(gen) + 0.5;
    ex.Write("re" + std::to_string(n), re);
    ex.Write("im" + std::to_string(n), im);
    res.push_back(re);
    ims.push_back(im);
    list += std::to_string(n) + ",";
  }
  // numpy's ifft divides by n, so multiplying by n gives the unscaled reverse the library
  // computes. The s arrays transform the inputs first rounded to float32, the fair reference for
  // the 32-bit form.
  ASSERT_TRUE(ex.Run(
      "for n in [" + list + "]:\n"
      "  x = np.fromfile(f're{n}', '<f8') + 1j*np.fromfile(f'im{n}', '<f8')\n"
      "  f = np.fft.fft(x); b = np.fft.ifft(x) * n\n"
      "  f.real.tofile(f'fr{n}'); f.imag.tofile(f'fi{n}')\n"
      "  b.real.tofile(f'br{n}'); b.imag.tofile(f'bi{n}')\n"
      "  xs = (np.fromfile(f're{n}', '<f8').astype(np.float32).astype(np.float64)\n"
      "        + 1j*np.fromfile(f'im{n}', '<f8').astype(np.float32).astype(np.float64))\n"
      "  s = np.fft.fft(xs); s.real.tofile(f'sr{n}'); s.imag.tofile(f'si{n}')\n"));
  for (size_t t = 0; t < sizes.size(); ++t) {
    const int32_t n = sizes[t];
    const std::string s = std::to_string(n);
    const VD fr = ex.Read("fr" + s), fi = ex.Read("fi" + s);
    const VD br = ex.Read("br" + s), bi = ex.Read("bi" + s);
    const VD sr = ex.Read("sr" + s), si = ex.Read("si" + s);
    ASSERT_EQ(fr.size(), static_cast<size_t>(n));
    // Largest complex difference over the largest reference magnitude, so small bins are not
    // judged against their own size.
    auto relErr = [n](const VD& r, const VD& i, const VD& rr, const VD& ri) {
      double num = 0, den = 0;
      for (int32_t k = 0; k < n; ++k) {
        num = std::max(num, std::abs(std::complex<double>(r[k] - rr[k], i[k] - ri[k])));
        den = std::max(den, std::abs(std::complex<double>(rr[k], ri[k])));
      }
      return num / den;
    };
    VD re = res[t], im = ims[t];
    ASSERT_TRUE(Forward_FFTLongReal(n, re.data(), im.data()));
    EXPECT_LT(relErr(re, im, fr, fi), 1e-12) << n;
    re = res[t];
    im = ims[t];
    ASSERT_TRUE(Reverse_FFTLongReal(n, re.data(), im.data()));
    EXPECT_LT(relErr(re, im, br, bi), 1e-12) << n;
    // The 32-bit form is compared only up to 32768 points.
    if (n <= 32768) {
      VF fre(res[t].begin(), res[t].end()), fim(ims[t].begin(), ims[t].end());
      ASSERT_TRUE(Forward_FFTReal(n, fre.data(), fim.data()));
      EXPECT_LT(relErr(VD(fre.begin(), fre.end()), VD(fim.begin(), fim.end()), sr, si), 2e-6)
          << n;
    }
  }
}
}  // namespace
