/*
 * Checks the module's uniform generator, the Gaussian and exponential deviates built on it, and
 * the polar step behind the Gaussians. Each case seeds with Init_Random(seed, kind), using kind 0
 * or 1, and draws through Random_Random. It relies on module-wide state that Init_Random resets,
 * including the pending second Gaussian that FirstNumber_Random flags. The last case writes Python
 * versions of both generators into an Exchange folder, runs them and compares 8000 values bit for
 * bit; it skips when python3 or numpy is absent.
 */
#include "numerics/Random.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "PythonReference.h"
#include "core/Hooks.h"

namespace {
// Reseeds before drawing, so two calls with the same seed and kind return identical vectors.
std::vector<double> Draw(int32_t seed, int32_t kind, int count) {
  Init_Random(seed, kind);
  std::vector<double> v(count);
  for (auto& x : v) x = Random_Random();
  return v;
}

TEST(RandomTest, FixedSeedGivesTheSameSequenceInRange) {
  for (int32_t kind : {0, 1}) {
    const auto a = Draw(-2, kind, 5000);
    const auto b = Draw(-2, kind, 5000);
    EXPECT_EQ(a, b);
    double sum = 0;
    for (double x : a) {
      ASSERT_GE(x, 0.0);
      ASSERT_LT(x, 1.0);
      sum += x;
    }
    // Over 5000 uniform draws the mean's standard error is sqrt(1/12/5000), about 0.004, so the
    // 0.02 band is about five errors wide.
    EXPECT_NEAR(sum / 5000, 0.5, 0.02) << kind;
    // A different seed must change at least one of the first five values.
    EXPECT_NE(Draw(-3, kind, 5), Draw(-2, kind, 5));
  }
  // The two kinds are different generators.
  EXPECT_NE(Draw(-2, 0, 5), Draw(-2, 1, 5));
}

TEST(RandomTest, UnknownKindGivesMinusOneAndDeviatesStayDefined) {
  // Resets the module to its defaults before the unknown kind 7 is set.
  InitModule_Random();
  Init_Random(5, 7);
  // Kind 7 is neither generator, so each draw reports -1.0, outside [0, 1).
  EXPECT_EQ(Random_Random(), -1.0);
  // The polar loop would never end on -1; it gives 0 instead.
  EXPECT_EQ(Gauss_Random(), 0.0);
  // Clears the captured default lines so that the single warning from Exponential_Random can be
  // counted exactly.
  ResetDefaults_Hooks();
  EXPECT_EQ(Exponential_Random(), 0.0);
  ASSERT_EQ(DefaultLines_Hooks.size(), 1u);
  EXPECT_EQ(DefaultLines_Hooks[0],
            "WARNING: The random number routine has generated a value <= zero!");
}

TEST(RandomTest, GaussianDeviatesComeInPairs) {
  Init_Random(-11, 1);
  std::vector<double> u;
  for (int k = 0; k < 40; ++k) u.push_back(Random_Random());
  // The expected pair from the uniform numbers, with rejections.
  double first = 0, second = 0;
  size_t k = 0;
  while (!GaussPair_Random(u[k], u[k + 1], first, second)) k += 2;
  Init_Random(-11, 1);
  EXPECT_DOUBLE_EQ(Gauss_Random(), first);
  // After the first member of a pair, FirstNumber_Random is false: the second member is pending,
  // and the next call returns it.
  EXPECT_FALSE(FirstNumber_Random);
  EXPECT_DOUBLE_EQ(Gauss_Random(), second);
  EXPECT_TRUE(FirstNumber_Random);
  // Init_Random between the two discards the second member.
  Init_Random(-11, 1);
  const double g1 = Gauss_Random();
  Init_Random(-11, 1);
  EXPECT_DOUBLE_EQ(Gauss_Random(), g1);

  // Moments over many deviates.
  Init_Random(-5, 0);
  double s = 0, s2 = 0;
  const int n = 200000;
  for (int i = 0; i < n; ++i) {
    const double g = Gauss_Random();
    s += g;
    s2 += g * g;
  }
  EXPECT_NEAR(s / n, 0.0, 0.01);
  // For 200000 standard normal deviates the error of the mean is about 0.0022 and that of the mean
  // square about sqrt(2/n), or 0.0032, so both bands span several errors.
  EXPECT_NEAR(s2 / n, 1.0, 0.02);
  Init_Random(-5, 0);
  double e = 0;
  for (int i = 0; i < n; ++i) e += Exponential_Random();
  EXPECT_NEAR(e / n, 1.0, 0.02);
}

TEST(RandomTest, PolarStepRejectsTheCentreAndTheOutside) {
  // Uniforms map to 2u - 1, as the pairs below show: (0.75, 0.5) becomes p = 0.5, q = 0.
  double a = 7, b = 7;
  EXPECT_FALSE(GaussPair_Random(0.5, 0.5, a, b));  // radius 0
  // A rejected pair leaves both outputs untouched.
  EXPECT_EQ(a, 7);
  EXPECT_FALSE(GaussPair_Random(1.0, 0.5, a, b));  // on the circle
  EXPECT_FALSE(GaussPair_Random(0.0, 0.0, a, b));  // outside
  ASSERT_TRUE(GaussPair_Random(0.75, 0.5, a, b));  // p = 0.5, q = 0
  EXPECT_EQ(a, 0.0);
  // Here r² = 0.25 and the factor sqrt(-2 ln r² / r²) is about 3.33. The first output is q times
  // it, 0, and the second is p times it, about 1.665.
  EXPECT_DOUBLE_EQ(b, 0.5 * std::sqrt(-2.0 * std::log(0.25) / 0.25));
}

// Both generators against a second implementation written in Python.
TEST(RandomTest, SequencesMatchAnIndependentImplementation) {
  if (!python_reference::Available("numpy")) GTEST_SKIP() << "python3 with numpy absent";
  python_reference::Exchange ex;
  ASSERT_TRUE(ex.Run(R"(
def ran1(seed, count):
    M1, A1, C1 = 259200, 7141, 54773
    M2, A2, C2 = 134456, 8121, 28411
    M3, A3, C3 = 243000, 4561, 51349
    ix1 = (C1 - seed) % M1
    ix1 = (A1 * ix1 + C1) % M1
    ix2 = ix1 % M2
    ix1 = (A1 * ix1 + C1) % M1
    ix3 = ix1 % M3
    r = []
    for j in range(97):
        ix1 = (A1 * ix1 + C1) % M1
        ix2 = (A2 * ix2 + C2) % M2
        r.append((ix1 + ix2 * (1.0 / M2)) * (1.0 / M1))
    out = []
    for _ in range(count):
        ix1 = (A1 * ix1 + C1) % M1
        ix2 = (A2 * ix2 + C2) % M2
        ix3 = (A3 * ix3 + C3) % M3
        j = (97 * ix3) // M3
        out.append(r[j])
        r[j] = (ix1 + ix2 * (1.0 / M2)) * (1.0 / M1)
    return out

def ran2(seed, count):
    M, A, B = 714025, 1366, 150889
    s = (B - seed) % M
    ir = []
    for j in range(97):
        s = (A * s + B) % M
        ir.append(s)
    s = (A * s + B) % M
    y = s
    out = []
    for _ in range(count):
        j = (97 * y) // M
        y = ir[j]
        s = (A * s + B) % M
        ir[j] = s
        out.append(y * (1.0 / M))
    return out

np.array(ran1(-2, 3000) + ran1(-123456, 1000) + ran2(-2, 3000) + ran2(-2147483648, 1000)).tofile('ref')
)"));
  const auto ref = ex.Read("ref");
  // The script writes 3000 + 1000 + 3000 + 1000 = 8000 doubles, and the order in which ours is
  // built below must match.
  ASSERT_EQ(ref.size(), 8000u);
  std::vector<double> ours = Draw(-2, 0, 3000);
  for (double x : Draw(-123456, 0, 1000)) ours.push_back(x);
  for (double x : Draw(-2, 1, 3000)) ours.push_back(x);
  // INT32_MIN as a seed cannot be negated in int32; Python uses the same value with unbounded
  // integers.
  for (double x : Draw(INT32_MIN, 1, 1000)) ours.push_back(x);
  // Exact equality holds because both sides run the same integer recurrences and multiply by the
  // same 1/M; k locates the first divergence.
  for (size_t k = 0; k < ref.size(); ++k) ASSERT_EQ(ours[k], ref[k]) << k;
}
}  // namespace
