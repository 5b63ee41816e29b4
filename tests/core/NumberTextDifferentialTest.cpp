// Number text against the C library it once went through: printf's "%.*E"
// and "%.*f" and strtod, all in the C locale. Every text written and every
// value read must be the same, over edge values and random ones.
// GALVORA_NUMBER_TEXT_COUNT sets the number of random values (default
// 20000; the change to <charconv> was checked with 10^6).
#include <gtest/gtest.h>
#include <locale.h>

#include <cerrno>
#include <climits>
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <random>
#include <string>
#include <vector>

#include "core/Decode.h"
#include "core/Encode.h"
#include "core/EncodeUt.h"
#include "core/OSLayer.h"

namespace {

locale_t CLoc() {
  static locale_t c = newlocale(LC_ALL_MASK, "C", static_cast<locale_t>(nullptr));
  return c;
}

// uselocale changes only the calling thread's locale, and the old one is put back after the call.
// The longest text asked for, -DBL_MAX with 20 decimals, is a sign, 309 digits, a point and 20
// decimals: 331 characters, within 512.
std::string Printf(const char* format, int precision, double x) {
  char buf[512];
  locale_t old = uselocale(CLoc());
  std::snprintf(buf, sizeof buf, format, precision, x);
  uselocale(old);
  return buf;
}

// Only leading blanks go, so right-justified fields compare with printf's unpadded text; a
// trailing blank still counts as a difference.
std::string Trimmed(const char* s) {
  while (*s == ' ') ++s;
  return s;
}

int Count() {
  // Unset gives 20000. atoi turns a text that is not a number into 0, which leaves only the fixed
  // values.
  const char* e = std::getenv("GALVORA_NUMBER_TEXT_COUNT");
  return e ? std::atoi(e) : 20000;
}

std::vector<double> Values() {
  // Fixed values come first: signed zeros, the smallest normal and subnormal numbers, the
  // extremes, ties such as 0.5 and 2.5 that show the rounding rule, and the neighbours of 1e22,
  // 1e23 and the 9.999999999999995e31 bound used below.
  std::vector<double> v = {0.0,     -0.0,    DBL_MIN,  -DBL_MIN, DBL_TRUE_MIN, DBL_MAX, -DBL_MAX,
                           0.5,     1.5,     2.5,      0.125,    0.05,         0.15,    9.5,
                           99.5,    1e22,    1e23,     1e-5,     1e-7,         123456.5, 9.9999995,
                           1e31,    9.999999999999995e31, 1e32, 5e-324,     1.7976931348623157e308,
                           2.2250738585072009e-308, 0.1,   0.3,      1.0 / 3.0,    2.0 / 3.0};
  std::mt19937_64 rng(20240523);
  std::uniform_real_distribution<double> mantissa(1.0, 10.0);
  std::uniform_int_distribution<int> decade(-40, 40);
  const int n = Count();
  for (int i = 0; i < n; ++i) {
    // Even draws reinterpret 64 random bits as a double, which reaches every exponent and the
    // subnormals; NaNs and infinities are dropped, so fewer than n values may be added. Odd draws
    // take a mantissa in [1, 10) times 10^-40 to 10^40, and those with i % 4 == 1 are negated.
    if (i % 2 == 0) {
      uint64_t bits = rng();
      double x;
      std::memcpy(&x, &bits, 8);
      if (std::isfinite(x)) v.push_back(x);
    } else {
      const double x = mantissa(rng) * std::pow(10.0, decade(rng));
      v.push_back(i % 4 == 1 ? -x : x);
    }
  }
  return v;
}

TEST(NumberTextDifferentialTest, RealTextsAreThoseOfPrintf) {
  InitModule_Decode();
  int differences = 0;
  for (double x : Values()) {
    // The primitives, with the 40 bytes they copy.
    for (int digits : {1, 2, 5, 7, 12, 17, 33}) {
      char got[40];
      // The 'x' fill makes any byte left unwritten show as a difference, since expected is zero
      // after its text.
      std::memset(got, 'x', sizeof got);
      RealToFloat(x, digits, StrOut(got, 39));
      // A precision of digits - 1 gives that many significant figures: digits 7 of 1234.5 gives
      // 1.234500E+03.
      std::string want = Printf("%.*E", digits - 1, x);
      // With 33 digits, -DBL_MAX takes a sign, a digit, a point, 32 digits and E+308, which is 40
      // characters, so 39 asterisks are expected. 1.0 takes 38 characters and fits.
      if (want.size() > 39) want = std::string(39, '*');
      char expected[40] = {};
      std::memcpy(expected, want.data(), want.size());
      // Every difference is counted, but only the first nine are reported; the final EXPECT_EQ
      // fails on any.
      if (std::memcmp(got, expected, 40) != 0 && ++differences < 10)
        ADD_FAILURE() << "%E " << digits << " of " << want;
    }
    for (int decimals : {0, 1, 3, 6, 12, 20}) {
      char got[40];
      RealToFixed(x, decimals, StrOut(got, 39));
      std::string want = Printf("%.*f", decimals, x);
      if (want.size() > 39) want = std::string(39, '*');
      char expected[40] = {};
      std::memcpy(expected, want.data(), want.size());
      if (std::memcmp(got, expected, 40) != 0 && ++differences < 10)
        ADD_FAILURE() << "%f " << decimals << " of " << want;
    }
    // The decoders: a field just wide enough holds the text alone.
    for (int width : {7, 10, 14, 23, 38}) {
      char got[64] = "";
      Scientific_Decode(x, got, width);
      // A field of width w expects w - 7 decimals, so width 10 asks for %.3E, four significant
      // digits.
      const std::string want = Printf("%.*E", width - 7, x);
      if (Trimmed(got) != want && ++differences < 10)
        ADD_FAILURE() << "Scientific " << width << ": " << got << " / " << want;
    }
    // Fixed form is checked only below 10^32 in magnitude, and texts longer than the 38-character
    // field are skipped.
    if (std::fabs(x) <= 9.999999999999995e31) {
      for (int decimals : {0, 2, 4, 9}) {
        const std::string want = Printf("%.*f", decimals, x);
        if (want.size() > 38) continue;
        char got[64] = "";
        Fixed_Decode(x, got, 38, decimals);
        if (Trimmed(got) != want && ++differences < 10)
          ADD_FAILURE() << "Fixed " << decimals << ": " << got << " / " << want;
      }
    }
    // Engineering form: printf's digits with the point moved to a power of
    // a thousand and its prefix, the exponent kept beyond the prefixes;
    // right-justified after a prefix of the text.
    for (int width : {6, 8, 10, 14, 30}) {
      const std::string sci = Printf("%.*E", width - 4, x);
      const size_t e = sci.find('E');
      const int exponent = std::atoi(sci.c_str() + e + 1);
      // k is exponent / 3 rounded down, which C++ division gives only for non-negative values.
      // Exponent 5 gives 1, -1 gives -((1 + 2) / 3) = -1, and -4 gives -2.
      const int k = exponent >= 0 ? exponent / 3 : -((-exponent + 2) / 3);
      std::string want = sci;
      // Only k from -8 to 8 gets a prefix; outside that range the expected text keeps printf's
      // exponent form.
      if (k >= -8 && k <= 8) {
        const size_t lead = sci[0] == '-' ? 2 : 1;
        std::string digits = sci.substr(lead + 1, e - lead - 1);
        // moved, 0 to 2, is how many digits cross the point. For 123456 at width 6, %.2E gives
        // 1.23E+05: exponent 5, k 1, moved 2. The expected text is 123. with the prefix for k = 1,
        // and the point is kept with no digits after it.
        const size_t moved = std::min<size_t>(exponent - 3 * k, digits.size());
        want = sci.substr(0, lead) + digits.substr(0, moved) + "." + digits.substr(moved) +
               GetMagnitudeUnit_EncodeUt(k);
      }
      // Shorter texts are padded on the left to the width; longer ones are expected as they are.
      if (static_cast<int>(want.size()) < width) want.insert(0, width - want.size(), ' ');
      // The v= already in got checks that the decoder writes after existing text and leaves that
      // text intact.
      char got[64] = "v=";
      Engineering_Decode(x, got, width);
      if ("v=" + want != got && ++differences < 10)
        ADD_FAILURE() << "Engineering " << width << ": \"" << got << "\" / \"" << want << "\"";
    }
  }
  EXPECT_EQ(0, differences);
}

// Whole numbers against printf's digits: right-justified in the width, the
// overflow mark (a blank and asterisks, or asterisks alone below three)
// when they do not fit, just the digits in free format; after a prefix.
TEST(NumberTextDifferentialTest, IntegersAreThoseOfPrintf) {
  InitModule_Decode();
  // int64_t holds both UINT32_MAX and negatives. Each value goes only to the decoder whose type
  // holds it.
  std::vector<int64_t> values = {0, 1, -1, INT32_MAX, INT32_MIN, UINT32_MAX};
  // Powers of ten from 10 to 10^9, with their neighbours and negatives, are where the digit count
  // changes. 10^10 exceeds UINT32_MAX and ends the loop.
  for (int64_t p = 10; p <= UINT32_MAX; p *= 10)
    for (int64_t d : {-1, 0, 1}) values.insert(values.end(), {p + d, -(p + d)});
  std::mt19937_64 rng(23);
  for (int i = 0; i < 10 * Count(); ++i) {
    const uint32_t bits = static_cast<uint32_t>(rng());
    // A random shift of 0 to 31 spreads the signed values over every digit count. Negatives come
    // only from a shift of 0.
    values.push_back(static_cast<int32_t>(bits >> (rng() % 32)));
    values.push_back(bits);
  }
  auto expected = [](const char* prefix, const std::string& digits, int32_t width) {
    // A width of zero or less is free format. On overflow the sign counts as a digit: -12345 in
    // width 5 expects " ****", and 12345 in width 2 expects "**".
    if (width <= 0) return prefix + digits;
    if (static_cast<int32_t>(digits.size()) > width)
      return prefix + (width >= 3 ? " " + std::string(width - 1, '*') : std::string(width, '*'));
    return prefix + std::string(width - digits.size(), ' ') + digits;
  };
  int differences = 0;
  for (int64_t v : values) {
    const bool whole = v >= INT32_MIN && v <= INT32_MAX;
    const bool cardinal = v >= 0 && v <= UINT32_MAX;
    for (const char* prefix : {"", "ab"})
      for (int32_t width : {0, 1, 2, 3, 5, 10, 11, 12}) {
        char got[64];
        if (whole) {
          std::snprintf(got, sizeof got, "%s", prefix);
          Integer_Decode(static_cast<int32_t>(v), got, width);
          const std::string want = expected(prefix, std::to_string(v), width);
          if (want != got && ++differences < 10)
            ADD_FAILURE() << v << " in " << width << ": \"" << got << "\" / \"" << want << "\"";
        }
        if (cardinal) {
          std::snprintf(got, sizeof got, "%s", prefix);
          Cardinal_Decode(static_cast<uint32_t>(v), got, width);
          const std::string want = expected(prefix, std::to_string(v), width);
          if (want != got && ++differences < 10)
            ADD_FAILURE() << "cardinal " << v << " in " << width << ": \"" << got << "\" / \""
                          << want << "\"";
        }
      }
  }
  EXPECT_EQ(0, differences);
}

TEST(NumberTextDifferentialTest, RealsReadAreThoseOfStrtod) {
  InitModule_Encode();
  // The fixed texts cover signed zeros, underflow and overflow, bare points, dangling exponents,
  // hexadecimal, underscores, doubled signs and more digits than a double holds.
  std::vector<std::string> texts = {"0",       "-0",     "+0.0",     "1e-400",   "-1e-400",
                                    "0e-400",  "1e400",  "-1e400",   "4.9e-324", "2.2e-308",
                                    "1.",      ".5",     "-.5",      "1e",       "1e+",
                                    "0x10",    "1_0",    "+-1",      "00012.50", "1E5",
                                    "123456789012345678901234567890", "2.2250738585072011e-308"};
  std::mt19937_64 rng(7);
  for (double x : Values()) {
    texts.push_back(Printf("%.*g", 17, x));
    texts.push_back(Printf("%.*E", static_cast<int>(rng() % 20), x));
    // fmod keeps the magnitude below 10^12, so the %f texts stay short.
    texts.push_back(Printf("%.*f", static_cast<int>(rng() % 6), std::fmod(x, 1e12)));
  }
  int differences = 0;
  for (const std::string& t : texts) {
    // The -7.0 and 255 sentinels make outputs left unwritten show as differences.
    double got = -7.0;
    uint8_t code = 255;
    StrToReal(StrIn(t.c_str(), static_cast<int32_t>(t.size())), got, code);
    char* end = nullptr;
    errno = 0;
    const double want = strtod_l(t.c_str(), &end, CLoc());
    // Leftover text takes precedence over a range error. 1e stops after the 1 and expects the
    // format code, while 1e400 is consumed with ERANGE and expects the range code.
    const uint8_t wantCode = *end != 0 ? kStrToRealFormat : errno == ERANGE ? kStrToRealRange : kStrToRealOK;
    // Comparing bytes tells -0 from 0.
    if ((std::memcmp(&got, &want, 8) != 0 || code != wantCode) && ++differences < 10)
      ADD_FAILURE() << t << ": " << got << " code " << int(code) << " / " << want << " code "
                    << int(wantCode);
    // And through the reader of texts the user types.
    double viaEncode = -7.0;
    const int32_t pos = Real_Encode(StrIn(t.c_str(), static_cast<int32_t>(t.size())), viaEncode);
    // Real_Encode is checked only when it returns -1, strtod consumed the whole text to a finite
    // value, and the text has no x, underscore or plus sign.
    if (pos == -1 && std::isfinite(want) && *end == 0 && std::memcmp(&viaEncode, &want, 8) != 0 &&
        t.find_first_of("x_+") == std::string::npos && ++differences < 10)
      ADD_FAILURE() << "Real_Encode " << t << ": " << viaEncode << " / " << want;
  }
  EXPECT_EQ(0, differences);
}

}  // namespace

namespace {

// The reader's quick path for plain decimal texts against its general scan:
// the same success, position, length and value bits for every text, with
// and without a magnitude prefix, comma allowed or not.
TEST(NumberTextDifferentialTest, PlainRealsReadAsTheGeneralScanReadsThem) {
  InitModule_Encode();
  // Texts with an embedded NUL, such as 1.5\0 7, are read by their full size.
  std::vector<std::string> cores = {"0",    "-0",    "0.0",   "-0.000", "00",     "007",   "0.5",   "1.",
                                    ".5",   "-.5",   "1e",    "1e+",    "1e-",    "1E5",   "1e-400", "1e400",
                                    "0e400", "4.9e-324", "2.2250738585072011e-308", "1.5.3", "1e5.3", "1,5",
                                    "- 1",  "+1",    "+-1",   "--1",    "nan",    "-inf",  "e5",    "",
                                    "123456789012345678901234567890", "-1.25e-3", "1e0000000000000000000001",
                                    "1e306", "-1.7e308", "1e-306", "2.2250738585072014e-306", "0e5",
                                    "1e9999999", "2.5", "-47", std::string(150, '7') + ".5",
                                    // around the exact product of digits and a power of ten
                                    "9007199254740992", "9007199254740993", "-9007199254740993e-5",
                                    "9007199254740992e22", "1e22", "1e23", "1e-22", "1e-23", "4.5e-20",
                                    "0.0000000000000000000001", "0.00000000000000000000001", "1234567890123456789",
                                    "12345678901234567890", "18446744073709551616", "1.8446744073709551617e3",
                                    "0.30000000000000004", "-0e-999", "000.5", std::string("1.5\0 7", 6),
                                    std::string("2\0m", 3)};
  std::mt19937_64 rng(11);
  // Short decimal texts of 1 to 20 digits, a point anywhere, exponents
  // beyond the exact powers both ways.
  for (int i = 0; i < 3000; ++i) {
    std::string d;
    const int n = 1 + static_cast<int>(rng() % 20);
    // The first digit is 1 to 9, so there are no leading zeros. A point position equal to n means
    // no point, and exponents run from -30 to 30.
    for (int j = 0; j < n; ++j) d += static_cast<char>('0' + (j == 0 ? 1 + rng() % 9 : rng() % 10));
    const int point = static_cast<int>(rng() % (n + 1));
    if (point < n) d.insert(static_cast<std::size_t>(point), ".");
    if (rng() % 2) d += "e" + std::to_string(static_cast<int>(rng() % 61) - 30);
    cores.push_back(rng() % 3 == 0 ? "-" + d : d);
  }
  for (double x : Values()) {
    // Printf texts are added while there are at most 6100 cores; each pass adds three, so the
    // total may go slightly over.
    if (cores.size() > 6100) break;
    cores.push_back(Printf("%.*g", 17, x));
    cores.push_back(Printf("%.*E", static_cast<int>(rng() % 20), x));
    cores.push_back(Printf("%.*f", static_cast<int>(rng() % 6), std::fmod(x, 1e12)));
  }
  const char* leads[] = {"", " ", "   "};
  // The tails of blanks, prefix letters including the byte 0xB5, separators and stray characters
  // test that both paths stop at the same place.
  const char* tails[] = {"", " ", "m", " m", "  m", "k", "u", "\xB5", " ;", ",", ";", ".", "x", " 5", "  ", "e"};
  int differences = 0;
  for (bool comma : {true, false}) {
    // The previous comma setting is returned and restored once all cores have been tried with this
    // one.
    const bool before = AllowComma_EncodeUt(comma);
    for (const std::string& c : cores)
      for (const char* lead : leads)
        for (const char* tail : tails) {
          const std::string t = lead + c + tail;
          const StrIn in(t.c_str(), static_cast<int32_t>(t.size()));
          for (bool engineering : {false, true}) {
            // Both ways start at position 0, with end and x at sentinels, so an output written by
            // only one path shows as a difference.
            int32_t pos[2] = {0, 0}, end[2] = {-5, -5};
            double x[2] = {-7.0, -7.0};
            bool ok[2];
            for (int way = 0; way < 2; ++way) {
              // Way 0 takes the quick path and way 1 the general scan; the flag is left on
              // afterwards.
              PlainRealPath_EncodeUt = way == 0;
              ok[way] = NextReal_EncodeUt(in, pos[way], end[way], engineering, x[way]);
            }
            PlainRealPath_EncodeUt = true;
            if ((ok[0] != ok[1] || pos[0] != pos[1] || end[0] != end[1] || std::memcmp(&x[0], &x[1], 8) != 0) &&
                ++differences < 10)
              ADD_FAILURE() << "\"" << t << "\" engineering " << engineering << " comma " << comma << ": "
                            << ok[0] << " " << pos[0] << " " << x[0] << " / " << ok[1] << " " << pos[1] << " "
                            << x[1];
          }
        }
    AllowComma_EncodeUt(before);
  }
  EXPECT_EQ(0, differences);
}

}  // namespace
