// Sums, means, variances and scalar products against numpy (math.fsum for
// the exactly rounded sums), on traces that ride on large offsets.
#include <gtest/gtest.h>

#include <cmath>
#include <random>
#include <vector>

#include "PythonReference.h"
#include "numerics/VectorInt.h"
#include "numerics/VectorLongReal.h"
#include "numerics/VectorReal.h"

namespace {
TEST(VectorReferenceTest, SumsAndVariancesMatchNumpy) {
  if (!python_reference::Available("numpy")) GTEST_SKIP() << "python3 with numpy absent";
  python_reference::Exchange ex;
  const int32_t n = 1000003;
  std::mt19937_64 gen(17);
  std::normal_distribution<double> g;
  std::vector<float> f(n);
  std::vector<double> d(n), q(n);
  std::vector<int16_t> s(n);
  for (int32_t k = 0; k < n; ++k) {
    // Each trace is a small spread on a large offset, so the sum of squares nearly cancels and a
    // naive sum loses digits.
    f[k] = static_cast<float>(1.0e4 + 0.01 * g(gen));
    d[k] = 1.0e8 + 1e-3 * g(gen);
    q[k] = g(gen);
    s[k] = static_cast<int16_t>(std::lround(30000.0 + 5.0 * g(gen)));
  }
  // The script reads every file as little-endian doubles, so the float and int16 traces are
  // widened before writing.
  ex.Write("f", std::vector<double>(f.begin(), f.end()));
  ex.Write("d", d);
  ex.Write("q", q);
  ex.Write("s", std::vector<double>(s.begin(), s.end()));
  ASSERT_TRUE(ex.Run(
      "import math\n"
      "out = []\n"
      "for name in ['f', 'd', 's']:\n"
      "  x = np.fromfile(name, '<f8')\n"
      "  out += [math.fsum(x), np.var(x, ddof=1), math.fsum(x) / len(x)]\n"
      "d = np.fromfile('d', '<f8'); q = np.fromfile('q', '<f8')\n"
      "out.append(math.fsum(d * q))\n"
      "np.array(out).tofile('out')\n"));
  const auto ref = ex.Read("out");
  // Three values (sum, sample variance, mean) for each of f, d and s in that order, then the
  // scalar product, make 10.
  ASSERT_EQ(ref.size(), 10u);
  // The variance calls also return the mean through this argument, which is checked right after
  // each of them.
  double mean = 0;

  EXPECT_NEAR(Sum_VectorReal(f.data(), n, false), ref[0], 1e-13 * std::abs(ref[0]));
  EXPECT_NEAR(Variance_VectorReal(f.data(), n, mean), ref[1], 1e-9 * ref[1]);
  EXPECT_NEAR(mean, ref[2], 1e-13 * ref[2]);
  EXPECT_NEAR(Mean_VectorReal(f.data(), n, true), ref[2], 1e-13 * ref[2]);

  EXPECT_NEAR(Sum_VectorLongReal(d.data(), n, false), ref[3], 1e-14 * ref[3]);
  // A spread of 1e-3 on 1e8 keeps only about five digits per deviation in a double, hence the
  // loose bound.
  EXPECT_NEAR(Variance_VectorLongReal(d.data(), n, mean), ref[4], 1e-6 * ref[4]);
  EXPECT_NEAR(mean, ref[5], 2e-14 * ref[5]);

  // About 1e6 values near 30000 sum to roughly 3e10, beyond int32 range but exact in a double, so
  // equality is expected.
  EXPECT_EQ(Sum_VectorInt(s.data(), n), ref[6]);
  EXPECT_NEAR(Variance_VectorInt(s.data(), n, mean), ref[7], 1e-13 * ref[7]);
  EXPECT_NEAR(mean, ref[8], 1e-15 * ref[8]);

  EXPECT_NEAR(ScalarProduct_VectorLongReal(d.data(), q.data(), n), ref[9],
              1e-9 * std::abs(ref[9]) + 1e-3);
}
}  // namespace
