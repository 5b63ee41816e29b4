/*
 * Tests the sample-vector routines: format conversion with factor and offset, its refusals,
 * conversion within one buffer, bit extraction and setting on int16 words, and block compression
 * of analog and digital traces. The hand-checked tables give the rules in small worked cases:
 * integer sources truncate, real sources round halves away from zero, results saturate and NaN
 * stores 0. The filtered compression is checked against a numpy reference when one is available.
 * The fixture initialises the module and resets the hooks before and after each test, so the
 * counts of error lines and alerts only see that test's own calls.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>
#include <vector>

#include "core/Hooks.h"
#include "datafile/VectorUt.h"
#include "tests/numerics/PythonReference.h"

namespace {

class VectorUtTest : public ::testing::Test {
 protected:
  // ResetDefaults_Hooks empties the recorded lines and alerts; the later expectations on their
  // sizes depend on it.
  void SetUp() override {
    InitModule_VectorUt();
    ResetDefaults_Hooks();
  }
  void TearDown() override { ResetDefaults_Hooks(); }
};

// One sample of any format, as bytes, and read back as a double.
struct Sample {
  // Eight bytes hold the widest format, real64; zeroed so narrower formats leave the rest at 0.
  uint8_t bytes[8] = {};
};
// Format codes follow the tables below: 0 int16, 1 int32, 2 real32, anything else real64; v is
// stored in native byte order after a C++ cast.
Sample Make(int32_t format, double v) {
  Sample s;
  switch (format) {
    case 0: { auto x = static_cast<int16_t>(v); std::memcpy(s.bytes, &x, 2); break; }
    case 1: { auto x = static_cast<int32_t>(v); std::memcpy(s.bytes, &x, 4); break; }
    case 2: { auto x = static_cast<float>(v); std::memcpy(s.bytes, &x, 4); break; }
    default: std::memcpy(s.bytes, &v, 8); break;
  }
  return s;
}
// Widens the stored sample to double, which is exact for all four formats.
double Value(int32_t format, const Sample& s) {
  switch (format) {
    case 0: { int16_t x; std::memcpy(&x, s.bytes, 2); return x; }
    case 1: { int32_t x; std::memcpy(&x, s.bytes, 4); return x; }
    case 2: { float x; std::memcpy(&x, s.bytes, 4); return x; }
    default: { double x; std::memcpy(&x, s.bytes, 8); return x; }
  }
}

// Worked cases: int32 3 x 0.5 = 1.5 truncates to 1; real32 -7.5 rounds to -8; real64 2.5 + 0.25 =
// 2.75 rounds to 3; int16 -100 x 0.01 + 1 = 0 as real32.
TEST_F(VectorUtTest, ConvertFormatScalesTruncatesRoundsAndSaturates) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    int32_t from, to;
    double in, factor, offset, expected;
  } cases[] = {
      {1, 0, 3, 0.5, 0, 1},          // int32 -> int16 truncates
      {1, 0, -3, 0.5, 0, -1},
      {3, 0, 1.5, 1, 0, 2},          // real64 -> int16 rounds halves away
      {3, 0, -1.5, 1, 0, -2},
      {2, 0, 2.5, 1, 0, 3},          // real32 -> int16 rounds
      {2, 0, -2.4, 1, 0, -2},
      {0, 0, 3, 0.5, 0, 1},          // int16 -> int16 truncates
      {0, 0, -3, 0.5, 0, -1},
      {0, 1, 1000, 3, -1, 2999},     // int16 -> int32
      {1, 1, 7, 0.5, 0, 3},
      {2, 1, -7.5, 1, 0, -8},        // real32 -> int32 rounds
      {3, 1, 2.5, 1, 0.25, 3},
      {0, 2, -100, 0.01, 1, 0.0f},   // int16 -> real32 with factor and offset
      {1, 2, 200000, 0.5, 0, 100000},
      {3, 2, 0.1, 1, 0, static_cast<float>(0.1)},
      {2, 3, 0.5, 4, 1, 3},
      {3, 3, 2, -1, 0.5, -1.5},
      // Values beyond the target saturate, NaN becomes 0.
      {1, 0, 100000, 1, 0, 32767},
      {1, 0, -100000, 1, 0, -32768},
      {0, 0, 30000, 2, 0, 32767},
      {3, 0, nan, 1, 0, 0},
      {3, 1, 1e12, 1, 0, 2147483647},
      {3, 1, -1e12, 1, 0, -2147483648.0},
      {2, 1, nan, 1, 0, 0},
      {3, 1, 1, nan, 0, 0},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(std::to_string(c.from) + "->" + std::to_string(c.to) + " " + std::to_string(c.in));
    const Sample in = Make(c.from, c.in);
    Sample out;
    ASSERT_TRUE(ConvertFormat_VectorUt(c.from, c.to, in.bytes, out.bytes, 1, c.factor, c.offset,
                                       false));
    // Real32 targets are compared as floats, since the expected values are written as doubles.
    if (c.to == 2) {
      EXPECT_FLOAT_EQ(Value(c.to, out), static_cast<float>(c.expected));
    } else {
      EXPECT_DOUBLE_EQ(Value(c.to, out), c.expected);
    }
  }
  // None of these conversions may report an error line.
  EXPECT_TRUE(DefaultLines_Hooks.empty());
}

// Integer targets are refused when toMemory is true, and unknown source or target codes are
// refused; each refusal reports one line and leaves the target untouched (t[0] stays 7).
TEST_F(VectorUtTest, ConvertFormatRefusals) {
  int16_t s[2] = {1, 2};
  int32_t t[2] = {7, 7};
  struct Case {
    int32_t from, to;
    bool toMemory;
    const char* line;
  } cases[] = {
      {0, 0, true, "Error: \"int16\" RAM-format not supported."},
      {2, 1, true, "Error: \"int32\" RAM-format not supported."},
      {4, 2, false, "Error: unknown data-format of source."},
      {-1, 2, false, "Error: unknown data-format of source."},
      {0, 4, false, "Error: unknown data-format of target"},
  };
  for (const auto& c : cases) {
    ResetDefaults_Hooks();
    EXPECT_FALSE(ConvertFormat_VectorUt(c.from, c.to, s, t, 2, 1, 0, c.toMemory));
    ASSERT_EQ(DefaultLines_Hooks.size(), 1u) << c.line;
    EXPECT_NE(DefaultLines_Hooks[0].find(c.line), std::string::npos) << DefaultLines_Hooks[0];
    EXPECT_EQ(t[0], 7);
  }
  ResetDefaults_Hooks();
  // A null source or target returns false without reporting a line, as the empty check at the end
  // shows.
  EXPECT_FALSE(ConvertFormat_VectorUt(0, 2, nullptr, t, 2, 1, 0, true));
  EXPECT_FALSE(ConvertFormat_VectorUt(0, 2, s, nullptr, 2, 1, 0, true));
  float r[2];
  EXPECT_TRUE(ConvertFormat_VectorUt(0, 2, s, r, 2, 1, 0, true));  // reals allowed in memory
  EXPECT_TRUE(DefaultLines_Hooks.empty());
}

// The int16 words sit at the front of the float buffer, so widening in place must not overwrite
// words it has not yet read. For k = 0: -15000 x 2 + 1 = -29999, and back: -29999 x 0.5 - 0.5 =
// -15000 exactly.
TEST_F(VectorUtTest, WideningAndNarrowingInOneBuffer) {
  // int16 -> real32 into the same buffer, and back again.
  std::vector<float> buffer(100, -999.0f);
  auto* words = reinterpret_cast<int16_t*>(buffer.data());
  for (int k = 0; k < 100; ++k) words[k] = static_cast<int16_t>(k * 300 - 15000);
  ASSERT_TRUE(ConvertFormat_VectorUt(0, 2, words, buffer.data(), 100, 2.0, 1.0, true));
  for (int k = 0; k < 100; ++k) ASSERT_FLOAT_EQ(buffer[k], 2.0f * (k * 300 - 15000) + 1.0f) << k;
  ASSERT_TRUE(ConvertFormat_VectorUt(2, 0, buffer.data(), words, 100, 0.5, -0.5, false));
  for (int k = 0; k < 100; ++k) ASSERT_EQ(words[k], k * 300 - 15000) << k;

  // The first half of a buffer holds int16 samples; they become real32.
  std::vector<float> shared(64, 0.0f);
  auto* half = reinterpret_cast<int16_t*>(shared.data());
  for (int k = 0; k < 64; ++k) half[k] = static_cast<int16_t>(-k * 511);
  // Widens 64 int16 words held in the first half of the buffer into 64 floats over the whole of
  // it; -63 x 511 = -32193 still fits int16.
  ReverseInt16ToReal_VectorUt(half, shared.data(), 64);
  for (int k = 0; k < 64; ++k) ASSERT_EQ(shared[k], static_cast<float>(-k * 511)) << k;
}

// From the table: ExtractBit leaves 0 or 1. SetBit with mask 0 stores the value, with FFFF ors it
// in, and otherwise ands with the mask and ors in the value, e.g. 0x12F4 & 0xFF0F | 0x0080 =
// 0x1284. SetBits differs in that mask 0 with value 0 clears the word.
TEST_F(VectorUtTest, BitOperations) {
  struct Case {
    const char* name;
    int op;  // 0 extract, 1 SetBit, 2 SetBits
    int32_t bit;
    uint16_t mask, value;
    uint16_t in, expected;
  } cases[] = {
      {"extract 15 of 8000", 0, 15, 0, 0, 0x8000, 1},
      {"extract 0 of 8000", 0, 0, 0, 0, 0x8000, 0},
      {"extract 3 of 0008", 0, 3, 0, 0, 0x0008, 1},
      {"SetBit mask 0 value 0 leaves", 1, 0, 0, 0, 0x1234, 0x1234},
      {"SetBit mask 0 stores value", 1, 0, 0, 0x0040, 0x1234, 0x0040},
      {"SetBit mask FFFF ors", 1, 0, 0xFFFF, 0x0001, 0x1234, 0x1235},
      {"SetBit mask FFFF value 0 leaves", 1, 0, 0xFFFF, 0, 0x1234, 0x1234},
      {"SetBit other mask value 0 ands", 1, 0, 0xFFF0, 0, 0x1234, 0x1230},
      {"SetBit other mask", 1, 0, 0xFF0F, 0x0080, 0x12F4, 0x1284},
      {"SetBits mask 0 value 0 clears", 2, 0, 0, 0, 0x1234, 0},
      {"SetBits mask 0 stores value", 2, 0, 0, 0x8001, 0x1234, 0x8001},
      {"SetBits mask FFFF ors", 2, 0, 0xFFFF, 0x8000, 0x1234, 0x9234},
      {"SetBits other mask", 2, 0, 0x00FF, 0x0100, 0xFF34, 0x0134},
  };
  for (const auto& c : cases) {
    // The third word lies past the count of 2 and must stay 0x5555.
    int16_t w[3] = {static_cast<int16_t>(c.in), static_cast<int16_t>(c.in), 0x5555};
    if (c.op == 0) ExtractBit_VectorUt(w, 2, c.bit);
    if (c.op == 1) SetBit_VectorUt(w, 2, c.mask, c.value);
    if (c.op == 2) SetBits_VectorUt(w, 2, c.mask, c.value);
    EXPECT_EQ(static_cast<uint16_t>(w[0]), c.expected) << c.name;
    EXPECT_EQ(static_cast<uint16_t>(w[1]), c.expected) << c.name;
    EXPECT_EQ(w[2], 0x5555) << c.name;  // beyond count
  }
  // A zero count, a null pointer and a negative count must all leave the word alone.
  int16_t w = 0x1234;
  SetBits_VectorUt(&w, 0, 0, 0);
  SetBits_VectorUt(nullptr, 5, 0, 0);
  ExtractBit_VectorUt(&w, -1, 1);
  EXPECT_EQ(w, 0x1234);
}

// From the cases: each output is the mean of a block of factor samples, less its last skip
// samples, then times scale plus offset; 10 by 3 gives means 2, 5, 8, and the tenth sample is
// dropped. In skip mode the output is the block's first sample (1 + 0.5 = 1.5). Accumulate adds to
// what is already there: 1 + 3 + 1 = 5. A factor of 0 or less, a skip of factor or more, a zero
// count or a count below the factor writes nothing.
TEST_F(VectorUtTest, CompressAnalog) {
  std::vector<float> ramp(10);
  for (int k = 0; k < 10; ++k) ramp[k] = static_cast<float>(k + 1);  // 1 .. 10
  std::vector<int16_t> words(ramp.begin(), ramp.end());
  constexpr float s = 99.0f;  // sentinel
  struct Case {
    const char* name;
    int32_t count, factor, skip;
    double scale, offset;
    bool accumulate, skipMode;
    std::vector<float> before, expected;
  } cases[] = {
      {"10 by 3: mean, tenth dropped", 10, 3, 0, 1, 0, false, false, {s, s, s, s}, {2, 5, 8, s}},
      {"skip 1: mean of first two", 10, 3, 1, 2, 0, false, false, {s, s, s, s}, {3, 9, 15, s}},
      {"skip mode", 10, 3, 0, 1, 0.5, false, true, {s, s, s, s}, {1.5, 4.5, 7.5, s}},
      {"factor 1", 4, 1, 0, 2, 1, false, false, {s, s, s, s, s}, {3, 5, 7, 9, s}},
      {"accumulate adds offset each time", 10, 5, 0, 1, 1, true, false, {1, 2, s}, {5, 11, s}},
      {"accumulate skip mode", 10, 5, 0, 1, 0, true, true, {1, 2, s}, {2, 8, s}},
      {"negative skip counts as 0", 10, 5, -3, 1, 0, false, false, {s, s, s}, {3, 8, s}},
      {"skip equal to factor", 10, 3, 3, 1, 0, false, false, {s, s}, {s, s}},
      {"factor 0", 10, 0, 0, 1, 0, false, false, {s}, {s}},
      {"factor -2", 10, -2, -3, 1, 0, false, false, {s}, {s}},
      {"count 0", 0, 1, 0, 1, 0, false, false, {s}, {s}},
      {"count below factor", 2, 3, 0, 1, 0, false, false, {s}, {s}},
  };
  for (const auto& c : cases) {
    // Int16 and real32 sources must give the same outputs, since the ramp holds whole numbers.
    for (int32_t format : {0, 2}) {
      std::vector<float> t = c.before;
      const void* src = format == 0 ? static_cast<const void*>(words.data()) : ramp.data();
      Compress_VectorUt(src, t.data(), c.count, c.factor, c.skip, c.scale, c.offset, 0, format,
                        c.accumulate, c.skipMode, false);
      EXPECT_EQ(t, c.expected) << c.name << " format " << format;
    }
  }
  EXPECT_TRUE(DefaultAlerts_Hooks.empty());
}

// With a nonzero mask, each block yields its first word, read as unsigned and anded with the mask,
// and scale and offset 5.0 are not applied: 0x8003 gives 32771, and 0x0106 & 0x0102 = 0x0102.
// Accumulate ors into the target: 0x10 | (0x8003 & 6) = 0x12.
TEST_F(VectorUtTest, CompressDigital) {
  const std::vector<int16_t> in = {int16_t(0x8003), 0, 0, 0x0106, 0, 0, 0x00F0, 0, 0};
  std::vector<float> fin(in.size());
  for (size_t k = 0; k < in.size(); ++k) fin[k] = static_cast<uint16_t>(in[k]);
  struct Case {
    const char* name;
    uint16_t mask;
    bool accumulate;
    std::vector<float> before, expected;
  } cases[] = {
      {"FFFF copies unsigned", 0xFFFF, false, {0, 0, 0, 9}, {0x8003, 0x0106, 0x00F0, 9}},
      {"mask ands", 0x0102, false, {0, 0, 0, 9}, {0x0002, 0x0102, 0, 9}},
      {"accumulate ors", 0x0006, true, {0x10, 1, 0x20, 9}, {0x12, 7, 0x20, 9}},
  };
  for (const auto& c : cases) {
    std::vector<float> t = c.before;
    Compress_VectorUt(in.data(), t.data(), 9, 3, 0, 5.0, 5.0, c.mask, 0, c.accumulate, false,
                      true);
    EXPECT_EQ(t, c.expected) << c.name << " int16";
    t = c.before;
    Compress_VectorUt(fin.data(), t.data(), 9, 3, 0, 5.0, 5.0, c.mask, 2, c.accumulate, false,
                      true);
    EXPECT_EQ(t, c.expected) << c.name << " real32";
  }
  // Real32 input with mask FFFF keeps its value, fractions included.
  const float frac[2] = {1.75f, -3.5f};
  float t[2] = {0, 0};
  // A factor of 1 makes each output a single sample.
  Compress_VectorUt(frac, t, 2, 1, 0, 1, 0, 0xFFFF, 2, false, false, false);
  EXPECT_EQ(t[0], 1.75f);
  EXPECT_EQ(t[1], -3.5f);
}

// Format 1 (int32) is refused with one alert, and nothing is written.
TEST_F(VectorUtTest, CompressIllegalFormat) {
  const int32_t in[6] = {1, 2, 3, 4, 5, 6};
  float t[2] = {7, 7};
  Compress_VectorUt(in, t, 6, 3, 0, 1, 0, 0, 1, false, false, false);
  ASSERT_EQ(DefaultAlerts_Hooks.size(), 1u);
  EXPECT_EQ(DefaultAlerts_Hooks[0], "Compress: illegal data format");
  EXPECT_EQ(t[0], 7);
}

// The filtered compression against a Gaussian FIR built in numpy: zeros
// before the first sample, the last sample held beyond the end, weights
// exp(-i^2 / 2 sigma^2) with sigma = 0.132505 x factor over 3.5 sigma
// (at most 249 per side), normalised, then block means.
TEST_F(VectorUtTest, FilteredCompressionMatchesNumpyFir) {
  if (!python_reference::Available("numpy")) GTEST_SKIP() << "no python3 with numpy";
  struct Case {
    int32_t count, factor, skip;
    bool int16;
  } cases[] = {{1000, 5, 0, false}, {2003, 20, 3, true}, {5000, 100, 0, false},
               {6000, 537, 10, true}, {3000, 1000, 0, false}};
  for (const auto& c : cases) {
    SCOPED_TRACE(c.factor);
    std::vector<double> x(c.count);
    for (int32_t k = 0; k < c.count; ++k) {
      // A sine of amplitude 8000, plus a sawtooth-like term, plus a step of 5000 halfway through,
      // so both the edges and the step go through the filter. The samples are rounded for int16
      // cases and passed through float otherwise, so the reference reads exactly the values that
      // are compressed.
      const double v = 8000.0 * std::sin(k * 0.013) + ((k * 7919) % 613) - 300.0 +
                       (k > c.count / 2 ? 5000.0 : 0.0);
      x[k] = c.int16 ? std::round(v) : static_cast<float>(v);
    }
    const double scale = 0.25, offset = -2.0;
    std::vector<int16_t> words(x.begin(), x.end());
    std::vector<float> reals(x.begin(), x.end());
    // Only the m full blocks are written; the extra slot at out[m] is a sentinel that must stay
    // 12345.
    const int32_t m = c.count / c.factor;
    std::vector<float> out(m + 1, 12345.0f);
    Compress_VectorUt(c.int16 ? static_cast<const void*>(words.data()) : reals.data(), out.data(),
                      c.count, c.factor, c.skip, scale, offset, 0, c.int16 ? 0 : 2, false, false,
                      true);
    EXPECT_EQ(out[m], 12345.0f);

    python_reference::Exchange ex;
    ex.Write("x.bin", x);
    // Factor 1000 gives sigma 132.5, and 3.5 sigma = 463.8 exceeds 249, so h is capped at 249 and
    // sigma is reset. Factor 537 gives 3.5 sigma = 249.03, whose integer part 249 is not above the
    // cap, so sigma stays. Factor 100 gives h = 46.
    ASSERT_TRUE(ex.Run("x = np.fromfile('x.bin')\n"
                       "f, skip, scale, offset = " + std::to_string(c.factor) + ", " +
                       std::to_string(c.skip) + ", 0.25, -2.0\n"
                       "sigma = 0.132505 * f\n"
                       "h = min(int(3.5 * sigma), 249)\n"
                       "if int(3.5 * sigma) > 249: sigma = 0.132505 / 0.004216\n"
                       "i = np.arange(-h, h + 1)\n"
                       "w = np.exp(-i * i / (2 * sigma * sigma)); w /= w.sum()\n"
                       "p = np.concatenate([np.zeros(h), x, np.full(h, x[-1])])\n"
                       "y = np.convolve(p, w, mode='valid')\n"
                       "m = len(x) // f\n"
                       "b = y[:m * f].reshape(m, f)[:, :f - skip]\n"
                       "(b.mean(axis=1) * scale + offset).tofile('y.bin')\n"));
    const std::vector<double> ref = ex.Read("y.bin");
    ASSERT_EQ(static_cast<int32_t>(ref.size()), m);
    for (int32_t k = 0; k < m; ++k) {
      // The tolerance is relative (1e-4) because the outputs are stored as real32.
      ASSERT_NEAR(out[k], ref[k], 1e-4 * (1.0 + std::fabs(ref[k]))) << k;
    }
  }
}

}  // namespace
