/*
 * Tests the procedures that read numbers from text. The whole-text encoders return -1 when the
 * text is accepted, or otherwise a position in it, and leave a clamped value on overflow. The Next
 * forms read from a position in a character array, move it past what they read, and return whether
 * the value was accepted. The tests also cover the comma switch, engineering prefixes, long digit
 * strings, and texts written by the decoders reading back.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>

#include "core/Decode.h"
#include "core/Encode.h"
#include "core/EncodeNext.h"
#include "core/EncodeUt.h"

namespace {

// Builds a StrIn with an explicit length, for texts made at run time; literals go through
// StrIn::C.
StrIn S(const std::string& s) { return StrIn(s.c_str(), static_cast<int32_t>(s.size())); }

TEST(EncodeTest, WholeTextIntegers) {
  // Text after the number is accepted here: "12x" and "1.5" give -1. k and M multiply by 1000 and
  // 1000000, lowercase m does not, and a blank before the letter ends the number. Overflow clamps:
  // "2147483648" stops at 9, its last digit, and stores 2147483647, while "-2147483648" fits.
  struct Case {
    const char* text;
    int32_t result;
    int32_t value;
  } cases[] = {
      {"12", -1, 12},       {"12x", -1, 12},       {"1.5", -1, 1},
      {"x12", 0, 0},        {"", 0, 0},            {"- 42", -1, -42},
      {"  +7", -1, 7},      {"2k", -1, 2000},      {"3000000k", 8, 2147483647},
      {"-3000000k", 9, -2147483647 - 1},           {"2147483647", -1, 2147483647},
      {"2147483648", 9, 2147483647},               {"-2147483647", -1, -2147483647},
      {"-2147483648", -1, -2147483647 - 1},        {"-2147483649", 10, -2147483647 - 1},
      {"99999999999", 9, 2147483647},              {"2 k", -1, 2},
      {"2M", -1, 2000000},  {"2m", -1, 2},         {"-", 1, 0},
  };
  for (const auto& c : cases) {
    // A starting value that no case expects, so a case that stores nothing is caught.
    int32_t v = 12345;
    EXPECT_EQ(Integer_Encode(StrIn::C(c.text), v), c.result) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(EncodeTest, WholeTextCardinals) {
  // A minus sign is refused at 1 with 0 stored. 5G exceeds 32 bits and clamps to the maximum.
  struct Case {
    const char* text;
    int32_t result;
    uint32_t value;
  } cases[] = {{"-5", 1, 0},
               {"4294967295", -1, 4294967295u},
               {"4294967296", 9, 4294967295u},
               {"4G", -1, 4000000000u},
               {"5G", 2, 4294967295u},
               {"+3", -1, 3}};
  for (const auto& c : cases) {
    uint32_t v = 7;
    EXPECT_EQ(Cardinal_Encode(StrIn::C(c.text), v), c.result) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

TEST(EncodeTest, HexadecimalAndOctal) {
  // Unlike Integer_Encode, an empty or blank text is accepted as 0, and a trailing blank or
  // foreign digit is refused: "12 " at 2, "1g" at 1, and octal "178" at 2 with 15 kept. A ninth
  // hexadecimal digit clamps the value to 0xFFFFFFFF.
  struct Case {
    const char* text;
    int32_t result;
    uint32_t value;
  } hex[] = {{"1f", -1, 31},          {"123456789", 8, 0xFFFFFFFFu}, {"FFFFFFFF", -1, 0xFFFFFFFFu},
             {"  aB", -1, 0xAB},      {"", -1, 0},                   {"   ", -1, 0},
             {"1g", 1, 1},            {"12 ", 2, 0x12}},
    oct[] = {{"17", -1, 15},          {"37777777777", -1, 0xFFFFFFFFu},
             {"8", 0, 0},             {"40000000000", 10, 0xFFFFFFFFu},
             {" 7", -1, 7},           {"178", 2, 15}};
  for (const auto& c : hex) {
    uint32_t v = 99;
    EXPECT_EQ(Hexadecimal_Encode(StrIn::C(c.text), v), c.result) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
  for (const auto& c : oct) {
    uint32_t v = 99;
    EXPECT_EQ(Octal_Encode(StrIn::C(c.text), v), c.result) << c.text;
    EXPECT_EQ(v, c.value) << c.text;
  }
}

// A trailing blank is accepted, and any other character is refused at its index, as "1012" at 3.
TEST(EncodeTest, BitSets) {
  uint16_t s16 = 0;
  EXPECT_EQ(Set16_Encode("101", s16), -1);
  EXPECT_EQ(s16, 5);
  EXPECT_EQ(Set16_Encode("1012", s16), 3);
  EXPECT_EQ(Set16_Encode("  x", s16), 2);
  EXPECT_EQ(Set16_Encode("11 ", s16), -1);
  EXPECT_EQ(s16, 3);
  // Only the first 16 digits count; the last of them is bit 0.
  const std::string twenty = "1" + std::string(14, '0') + "1" + "1111";
  EXPECT_EQ(Set16_Encode(S(twenty), s16), -1);
  EXPECT_EQ(s16, 0x8001);
  uint32_t s32 = 0;
  EXPECT_EQ(Set32_Encode(S("1" + std::string(31, '0')), s32), -1);
  EXPECT_EQ(s32, 0x80000000u);

  int32_t pos = 0;
  const char line[] = "101,11";
  // The Next form stops at the comma and leaves pos on it; the test steps over it itself.
  EXPECT_TRUE(Set16_EncodeNext(line, pos, s16));
  EXPECT_EQ(pos, 3);
  ++pos;
  EXPECT_TRUE(Set32_EncodeNext(line, pos, s32));
  EXPECT_EQ(s32, 3u);
}

// An omitted mantissa counts as 1, so "e3" is 1000. An exponent letter without digits is refused
// where they are missing, "1e" at 2, and "1e999" is out of range at 5. A blank may follow the
// sign, but after the number only blanks: "1.5 2" is refused at 4.
TEST(EncodeTest, WholeTextReals) {
  struct Case {
    const char* text;
    int32_t result;
    double value;
  } cases[] = {{"1.5", -1, 1.5},     {".5", -1, 0.5},     {"1.5V", 3, 1.5},
               {"e3", -1, 1000.0},   {"-E3", -1, -1000.0}, {" -1.25e-3 ", -1, -0.00125},
               {"007", -1, 7.0},     {"0.0", -1, 0.0},     {"x", 0, 0.0},
               {"", 0, 0.0},         {"1e", 2, 1.0},       {"1e+", 3, 1.0},
               {"2.", -1, 2.0},      {"1e999", 5, 0.0}, {"+ 3", -1, 3.0},
               {"1.5 2", 4, 1.5}};
  for (const auto& c : cases) {
    double v = -99.0;
    EXPECT_EQ(Real_Encode(StrIn::C(c.text), v), c.result) << c.text;
    if (c.result == -1) {
      EXPECT_EQ(v, c.value) << c.text;
    }
  }
  double v = 0.0;
  EXPECT_EQ(Real_Encode("x", v), 0);
  EXPECT_EQ(v, 0.0);  // nothing read: 0
}

TEST(EncodeTest, CommaSwitch) {
  double v = 0.0;
  // AllowComma_EncodeUt returns the previous setting, and the last call puts it back on.
  EXPECT_TRUE(AllowComma_EncodeUt(true));  // on from the start
  EXPECT_EQ(Real_Encode("1,5", v), -1);
  EXPECT_EQ(v, 1.5);
  EXPECT_TRUE(AllowComma_EncodeUt(false));
  EXPECT_EQ(Real_Encode("1,5", v), 1);
  EXPECT_FALSE(AllowComma_EncodeUt(true));
}

TEST(EncodeTest, EngineeringPrefixes) {
  // Both u and 0xB5 mean micro, and a prefix may follow a blank or an exponent, so "1e3k" is 10^6.
  // A digit after the prefix, or another letter after a blank, is refused.
  struct Case {
    const char* text;
    int32_t result;
    double value;
  } cases[] = {{"2.5m", -1, 0.0025},  {"10 u", -1, 1.0E-5}, {"10\xB5", -1, 1.0E-5},
               {"1.5 Y", -1, 1.5E24}, {"3k3", 2, 3000.0},   {"1y", -1, 1.0E-24},
               {"47M", -1, 47.0E6},   {"5 ", -1, 5.0},      {"5 x", 2, 5.0},
               {"1e3k", -1, 1.0E6},   {"0.1n", -1, 1.0E-10}, {"-2.2 p", -1, -2.2E-12}};
  for (const auto& c : cases) {
    double v = -99.0;
    EXPECT_EQ(Engineering_Encode(StrIn::C(c.text), v), c.result) << c.text;
    // The prefix is exact: the value is the real nearest to the decimal.
    EXPECT_EQ(v, c.value) << c.text;
  }
  // Without engineering, a prefix is a wrong character.
  double v = 0.0;
  EXPECT_EQ(Real_Encode("2.5m", v), 3);
  // A prefix that leaves the range of reals scales step by step.
  EXPECT_EQ(Engineering_Encode("1e306k", v), -1);
  EXPECT_TRUE(std::isinf(v));
}

TEST(EncodeTest, NotANumberAndInfinity) {
  // NaN and inf are read in any letter case and with a sign. Only "inf" of "infinity" is taken, so
  // the rest is refused at 3.
  int32_t pos = 0;
  double v = 0.0;
  EXPECT_TRUE(Real_EncodeNext("NaN", pos, v));
  EXPECT_TRUE(std::isnan(v));
  EXPECT_EQ(pos, 3);
  pos = 0;
  EXPECT_TRUE(Real_EncodeNext("inf", pos, v));
  EXPECT_EQ(v, std::numeric_limits<double>::infinity());
  pos = 0;
  EXPECT_TRUE(Real_EncodeNext("-inf", pos, v));
  EXPECT_EQ(v, -std::numeric_limits<double>::infinity());
  EXPECT_EQ(Real_Encode(" +INF", v), -1);
  EXPECT_EQ(v, std::numeric_limits<double>::infinity());
  EXPECT_EQ(Real_Encode("infinity", v), 3);
}

TEST(EncodeTest, NextReadsNumbersOneAfterTheOther) {
  const char line[] = "12,34;56";
  int32_t pos = 0, v = 0;
  EXPECT_TRUE(Integer_EncodeNext(line, pos, v));
  EXPECT_EQ(v, 12);
  EXPECT_EQ(pos, 2);
  ++pos;
  EXPECT_TRUE(Int32_EncodeNext(line, pos, v));
  EXPECT_EQ(v, 34);
  ++pos;
  EXPECT_TRUE(Integer_EncodeNext(line, pos, v));
  EXPECT_EQ(v, 56);
  EXPECT_FALSE(Integer_EncodeNext(line, pos, v));  // at the end

  int16_t s = 0;
  pos = 0;
  // Out-of-range values are clamped to the type's bounds and reported as false.
  EXPECT_FALSE(Int16_EncodeNext("40000", pos, s));
  EXPECT_EQ(s, 32767);
  pos = 0;
  EXPECT_FALSE(Int16_EncodeNext("-40000", pos, s));
  EXPECT_EQ(s, -32768);
  // The most negative value reads back as it is written.
  pos = 0;
  EXPECT_TRUE(Int16_EncodeNext("-32768", pos, s));
  EXPECT_EQ(s, -32768);
  pos = 0;
  EXPECT_FALSE(Int16_EncodeNext("32768", pos, s));
  EXPECT_EQ(s, 32767);

  uint16_t u = 0;
  pos = 0;
  EXPECT_FALSE(Card16_EncodeNext("65536", pos, u));
  EXPECT_EQ(u, 65535);
  uint32_t c = 1;
  pos = 0;
  // A minus sign stops a cardinal with 0 stored and pos on the character after it.
  EXPECT_FALSE(Card32_EncodeNext("-1", pos, c));
  EXPECT_EQ(c, 0u);
  EXPECT_EQ(pos, 1);
  pos = 0;
  // Leading blanks are passed over before each number.
  EXPECT_TRUE(Cardinal_EncodeNext(" 9 10", pos, c));
  EXPECT_EQ(c, 9u);
  EXPECT_TRUE(Cardinal_EncodeNext(" 9 10", pos, c));
  EXPECT_EQ(c, 10u);

  // Reals one after the other, blanks between them are passed over.
  const char reals[] = "1.5 -2e3 4k";
  double x = 0.0;
  pos = 0;
  EXPECT_TRUE(Real_EncodeNext(reals, pos, x));
  EXPECT_EQ(x, 1.5);
  EXPECT_EQ(pos, 4);
  EXPECT_TRUE(Real_EncodeNext(reals, pos, x));
  EXPECT_EQ(x, -2000.0);
  EXPECT_TRUE(Engineering_EncodeNext(reals, pos, x));
  EXPECT_EQ(x, 4000.0);
  EXPECT_EQ(pos, 11);

  // A position beyond the high bound is the end of the text.
  const char code[4] = {'1', '2', '3', '4'};
  // code has no NUL, so reading stops at its fourth byte.
  pos = 2;
  EXPECT_TRUE(Integer_EncodeNext(code, pos, v));
  EXPECT_EQ(v, 34);
  EXPECT_EQ(pos, 4);
}

TEST(EncodeTest, LongNumberTextsKeepEveryDigit) {
  // A number of more characters than a small work buffer reads exactly.
  const std::string big = "1" + std::string(150, '0');
  double v = 0.0;
  EXPECT_EQ(Real_Encode(S(big), v), -1);
  EXPECT_EQ(v, 1.0E150);
  // The 120 zeros put 25 at 10^-122, so the exponent 3 gives 2.5 * 10^-118.
  const std::string tiny = "0." + std::string(120, '0') + "25e3";
  EXPECT_EQ(Real_Encode(S(tiny), v), -1);
  EXPECT_EQ(v, 2.5E-118);
}

TEST(EncodeTest, MagnitudeTableAndDecodedTextsReadBack) {
  const std::string table = "yzafpn\xB5m kMGTPEZY";
  // Index k + 8 maps the magnitudes -8 to 8 onto the table; 9 lies outside it and gives NUL.
  for (int32_t k = -8; k <= 8; ++k) EXPECT_EQ(GetMagnitudeUnit_EncodeUt(k), table[k + 8]) << k;
  EXPECT_EQ(GetMagnitudeUnit_EncodeUt(9), '\0');
  // What engineering notation writes reads back.
  for (double x : {0.000123, 1234.5, -47.0E6, 2.2E-12, 0.0}) {
    char text[32] = "";
    Engineering_Decode(x, text, 10);
    double y = -1.0;
    // Decoding rounds to the width, so the value read back is compared only to within a few units
    // in the last place.
    EXPECT_EQ(Engineering_Encode(text, y), -1) << text;
    EXPECT_DOUBLE_EQ(y, x) << text;
  }
  for (int32_t x : {INT32_MIN, INT32_MAX, 0, -1}) {
    char text[16] = "";
    Integer_Decode(x, text, 0);
    int32_t y = 5;
    EXPECT_EQ(Integer_Encode(text, y), -1) << text;
    EXPECT_EQ(y, x);
  }
}

}  // namespace
