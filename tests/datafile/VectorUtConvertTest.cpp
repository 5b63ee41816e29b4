// The sample conversions against a plain reference written the obvious way
// (a scalar loop calling the C library's round and trunc, then saturating),
// over a million random and edge values: every .5 of the int16 range and
// its neighbours, NaN, the infinities, the limits. The stored bytes must be
// the same with and without the processor's vector units, in separate
// buffers and in one shared buffer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <limits>
#include <random>
#include <type_traits>
#include <utility>
#include <vector>

#include "datafile/VectorUt.h"

namespace {

template <typename I>
I RefSaturate(double y) {
  constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<I>::max());
  if (!(y == y)) return 0;
  if (y <= lo) return std::numeric_limits<I>::min();
  if (y >= hi) return std::numeric_limits<I>::max();
  return static_cast<I>(y);
}

// The reference of one sample, x as it is stored in the source format.
template <typename S, typename T>
T Reference(S x, double a, double b) {
  if constexpr (std::is_floating_point_v<T>) {
    if constexpr (std::is_same_v<S, double> && std::is_same_v<T, float>) {
      return static_cast<float>(a * static_cast<double>(static_cast<float>(x)) + b);
    } else {
      return static_cast<T>(a * static_cast<double>(x) + b);
    }
  } else if constexpr (std::is_floating_point_v<S>) {
    return RefSaturate<T>(std::round(a * static_cast<double>(x) + b));
  } else {
    return RefSaturate<T>(std::trunc(a * static_cast<double>(x) + b));
  }
}

template <typename T>
constexpr int32_t Format() {
  if constexpr (std::is_same_v<T, int16_t>) return Int16_VectorUt;
  if constexpr (std::is_same_v<T, int32_t>) return Int32_VectorUt;
  if constexpr (std::is_same_v<T, float>) return Real32_VectorUt;
  return Real64_VectorUt;
}

// Random values of every magnitude around the int16 range, the edges, and
// each k + 0.5 with its nearest neighbours in the source's precision.
template <typename S>
std::vector<S> Values(size_t total) {
  std::vector<S> v;
  const S inf = std::numeric_limits<S>::infinity();
  for (S e : {std::numeric_limits<S>::quiet_NaN(), -std::numeric_limits<S>::quiet_NaN(), inf, -inf,
              S(32767.5), S(-32767.5), S(-0.5), S(0.5), S(-0.0), S(0.0), S(32767), S(-32768),
              S(32768), S(-32769), S(-32768.5), S(2147483647.5), S(-2147483648.5), S(3e38),
              std::numeric_limits<S>::denorm_min(), std::numeric_limits<S>::max(),
              std::numeric_limits<S>::lowest()})
    v.push_back(e);
  for (int32_t k = -32770; k <= 32769; ++k) {
    const S h = static_cast<S>(k + 0.5);
    v.push_back(h);
    v.push_back(std::nextafter(h, inf));
    v.push_back(std::nextafter(h, -inf));
  }
  std::mt19937_64 random(104);
  std::uniform_real_distribution<double> around(-40000.0, 40000.0);
  std::uniform_real_distribution<double> exponent(-30.0, 30.0);
  while (v.size() < total) {
    switch (random() % 4) {
      case 0: v.push_back(static_cast<S>(around(random))); break;
      case 1: v.push_back(static_cast<S>(std::round(around(random)) + (random() % 2 ? 0.5 : -0.5))); break;
      case 2: v.push_back(static_cast<S>((random() % 2 ? 1 : -1) * std::pow(2.0, exponent(random)))); break;
      default: {
        // Any bit pattern: NaNs with payloads, infinities, denormals.
        uint64_t bits = random();
        S x;
        std::memcpy(&x, &bits, sizeof x);
        v.push_back(x);
      }
    }
  }
  return v;
}

template <typename T>
std::vector<uint8_t> Bytes(const T* p, size_t n) {
  std::vector<uint8_t> b(n * sizeof(T));
  std::memcpy(b.data(), p, b.size());
  return b;
}

// Converts the values through ConvertFormat_VectorUt, from an aligned and
// an unaligned start and with and without a remainder past the last
// vector block, into a separate target, into the source's own buffer and
// into a buffer that holds the source right after the target, and compares
// the bytes with the reference.
template <typename S, typename T>
void Check(const std::vector<S>& in, double a, double b) {
  std::vector<T> want(in.size());
  for (size_t k = 0; k < in.size(); ++k) want[k] = Reference<S, T>(in[k], a, b);
  const bool toMemory = std::is_floating_point_v<T>;
  for (bool vector : {true, false}) {
    UseVectorUnits_VectorUt(vector);
    for (size_t skip : {size_t{0}, size_t{3}}) {
      const size_t n = in.size() - skip - skip % 5;
      std::vector<T> out(n + 1);
      ASSERT_TRUE(ConvertFormat_VectorUt(Format<S>(), Format<T>(), in.data() + skip, out.data() + 1,
                                         static_cast<int32_t>(n), a, b, toMemory));
      ASSERT_EQ(Bytes(out.data() + 1, n), Bytes(want.data() + skip, n))
          << "vector " << vector << " skip " << skip << " a " << a << " b " << b;
      // One buffer: the source at its start, the target written over it.
      std::vector<uint8_t> shared(n * (sizeof(S) > sizeof(T) ? sizeof(S) : sizeof(T)) + 64);
      std::memcpy(shared.data(), in.data() + skip, n * sizeof(S));
      ASSERT_TRUE(ConvertFormat_VectorUt(Format<S>(), Format<T>(), shared.data(), shared.data(),
                                         static_cast<int32_t>(n), a, b, toMemory));
      ASSERT_EQ(std::vector<uint8_t>(shared.begin(), shared.begin() + n * sizeof(T)),
                Bytes(want.data() + skip, n))
          << "in place, vector " << vector << " skip " << skip;
      // One buffer: the target first, the source right after it.
      std::vector<uint8_t> after(n * (sizeof(S) + sizeof(T)));
      std::memcpy(after.data() + n * sizeof(T), in.data() + skip, n * sizeof(S));
      ASSERT_TRUE(ConvertFormat_VectorUt(Format<S>(), Format<T>(), after.data() + n * sizeof(T),
                                         after.data(), static_cast<int32_t>(n), a, b, toMemory));
      ASSERT_EQ(std::vector<uint8_t>(after.begin(), after.begin() + n * sizeof(T)),
                Bytes(want.data() + skip, n))
          << "source after target, vector " << vector << " skip " << skip;
    }
  }
  UseVectorUnits_VectorUt(true);
}

class VectorUtConvertTest : public ::testing::Test {
 protected:
  void SetUp() override { InitModule_VectorUt(); }
  void TearDown() override { UseVectorUnits_VectorUt(true); }
};

TEST_F(VectorUtConvertTest, RealsToIntegersAsTheLibraryRounds) {
  const std::vector<float> reals = Values<float>(1000000);
  const std::vector<double> longReals = Values<double>(1000000);
  // Unit scale hits the .5 edges exactly; the others the sums and products,
  // products beyond the largest double, and a factor of 0 or an offset that
  // is no number, where an infinite sample makes NaN.
  const double inf = std::numeric_limits<double>::infinity();
  for (auto [a, b] : {std::pair{1.0, 0.0}, std::pair{1.0 / 3.05e-4, -0.25 / 3.05e-4},
                      std::pair{-0.5, 0.5}, std::pair{1e5, -3.0}, std::pair{1e300, 0.0},
                      std::pair{0.0, 0.5}, std::pair{1.0, -inf}}) {
    Check<float, int16_t>(reals, a, b);
    Check<float, int32_t>(reals, a, b);
    Check<double, int16_t>(longReals, a, b);
  }
}

TEST_F(VectorUtConvertTest, IntegersToRealsAndIntegers) {
  std::vector<int16_t> words;
  for (int32_t k = -32768; k <= 32767; ++k) words.push_back(static_cast<int16_t>(k));
  std::mt19937 random(7);
  while (words.size() < 200000) words.push_back(static_cast<int16_t>(random()));
  std::vector<int32_t> longs;
  for (int16_t w : words) longs.push_back(w * 65521 + static_cast<int32_t>(random() % 7));
  for (auto [a, b] : {std::pair{1.0, 0.0}, std::pair{3.05e-4, 0.25}, std::pair{-1e-7, 1e-3},
                      std::pair{1e35, 0.0}, std::pair{0.5, -0.5}}) {
    Check<int16_t, float>(words, a, b);
    Check<int16_t, double>(words, a, b);
    Check<int16_t, int32_t>(words, a, b);
    Check<int32_t, int16_t>(longs, a, b);
    Check<int32_t, float>(longs, a, b);
  }
}

// Every real32 bit pattern, stored as int16 with the unit scale (which
// meets each half exactly) and with a current trace's scale, against the
// library's rounding written out: the truncation, then one more away from
// zero where the cut-off part is at least one half; saturated; NaN as 0.
// The reference is evaluated where the stored value changes: with a
// positive factor it never falls as the sample rises, so stored values that
// never fall either and equal it at both ends of each run of equal values
// equal it everywhere in between. Compiled optimised (the test sources are
// not): 2^32 samples per scale.
#pragma GCC push_options
#pragma GCC optimize("O3")
int16_t LibraryRound(double y) {
  if (!(y == y)) return 0;
  if (y >= 32767.0) return 32767;
  if (y <= -32768.0) return -32768;
  const int64_t whole = static_cast<int64_t>(y);
  const double part = y - static_cast<double>(whole);
  return static_cast<int16_t>(whole + (part >= 0.5) - (part <= -0.5));
}

// The bit patterns from `first` to `last` (one sign, NaNs left out): the
// count of samples stored wrong, and the first of them.
int64_t WrongInt16(double a, double b, uint32_t first, uint32_t last, uint32_t& at) {
  constexpr uint32_t kChunk = 1u << 12;
  std::vector<uint32_t> inBuffer(kChunk);
  std::vector<int16_t> outBuffer(kChunk);
  uint32_t* in = inBuffer.data();
  int16_t* out = outBuffer.data();
  auto reference = [&](uint32_t bits) {
    float x;
    std::memcpy(&x, &bits, sizeof x);
    return LibraryRound(a * static_cast<double>(x) + b);
  };
  // Positive samples rise with their bits, negative ones fall.
  const bool rising = (first >> 31) == 0;
  int64_t wrong = 0;
  auto miss = [&](uint32_t bits) {
    if (wrong++ == 0) at = bits;
  };
  int16_t previous = 0;
  constexpr uint32_t kSame = 64;
  std::vector<int16_t> same(kSame, 0);
  for (uint64_t start = first; start <= last; start += kChunk) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kChunk, uint64_t{last} + 1 - start));
    for (uint32_t k = 0; k < n; ++k) in[k] = static_cast<uint32_t>(start) + k;
    if (!ConvertFormat_VectorUt(Real32_VectorUt, Int16_VectorUt, in, out, static_cast<int32_t>(n), a, b, false))
      return -1;
    uint32_t k = 0;
    if (start == first) {
      previous = out[0];
      if (out[0] != reference(first)) miss(first);
      k = 1;
    }
    for (; k < n; ++k) {
      // Whole blocks that hold the previous value, at once.
      if (same[0] != previous) std::fill(same.begin(), same.end(), previous);
      while (k + kSame <= n && std::memcmp(out + k, same.data(), sizeof(int16_t) * kSame) == 0) k += kSame;
      if (k == n) break;
      if (out[k] == previous) continue;
      const uint32_t bits = static_cast<uint32_t>(start) + k;
      if ((out[k] > previous) != rising || reference(bits - 1) != previous) miss(bits - 1);
      if (out[k] != reference(bits)) miss(bits);
      previous = out[k];
    }
  }
  if (previous != reference(last)) miss(last);
  return wrong;
}

// How many of the bit patterns from `first` to `last` store other than 0.
int64_t NonZero(double a, double b, uint32_t first, uint32_t last) {
  constexpr uint32_t kChunk = 1u << 12;
  std::vector<uint32_t> in(kChunk);
  std::vector<int16_t> out(kChunk);
  int64_t count = 0;
  for (uint64_t start = first; start <= last; start += kChunk) {
    const uint32_t n = static_cast<uint32_t>(std::min<uint64_t>(kChunk, uint64_t{last} + 1 - start));
    for (uint32_t k = 0; k < n; ++k) in[k] = static_cast<uint32_t>(start) + k;
    if (!ConvertFormat_VectorUt(Real32_VectorUt, Int16_VectorUt, in.data(), out.data(), static_cast<int32_t>(n), a,
                                b, false))
      return -1;
    for (uint32_t k = 0; k < n; ++k) count += out[k] != 0;
  }
  return count;
}
#pragma GCC pop_options

TEST_F(VectorUtConvertTest, EveryReal32StoresAsTheLibraryRounds) {
  for (auto [a, b] : {std::pair{1.0, 0.0}, std::pair{1.0 / 3.05e-4, -0.25 / 3.05e-4}}) {
    // From +0 to +inf and from -0 to -inf.
    for (auto [first, last] : {std::pair{0x00000000u, 0x7F800000u}, std::pair{0x80000000u, 0xFF800000u}}) {
      uint32_t at = 0;
      EXPECT_EQ(WrongInt16(a, b, first, last, at), 0)
          << "a " << a << " b " << b << ", first at bits " << std::hex << at;
    }
    // Every NaN stores 0.
    for (auto [first, last] : {std::pair{0x7F800001u, 0x7FFFFFFFu}, std::pair{0xFF800001u, 0xFFFFFFFFu}})
      EXPECT_EQ(NonZero(a, b, first, last), 0) << "NaN, a " << a << " b " << b;
  }
}

}  // namespace
