/*
 * Tests the procedures that write numbers as text into a bounded character array, either in fields
 * of a given width or in free format. RunDecode places each call in a 256-byte block filled with
 * '#', together with the array's capacity and an initial text. It then reports the text up to the
 * first NUL, whether a NUL is left, and whether any byte past the capacity changed. Each test is a
 * table of Case rows that Check runs in turn.
 */
#include <gtest/gtest.h>

#include <functional>
#include <limits>
#include <string>

#include "core/Decode.h"

namespace {

constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// Runs one decoding into an array of the given capacity that already holds
// `init`, inside a block whose bytes behind the capacity are a guard.
struct Result {
  std::string text;  // up to the first NUL or the capacity
  bool nul;          // the array holds a NUL
  bool guard;        // nothing written beyond the array
};

Result RunDecode(const std::function<void(StrOut)>& decode, int32_t cap = 64,
           const std::string& init = "") {
  char block[256];
  std::memset(block, '#', sizeof block);
  std::memcpy(block, init.data(), init.size());
  // An init of exactly cap characters, as "Tree" in 4, gets no NUL, so the array starts full and
  // unterminated.
  if (static_cast<int32_t>(init.size()) < cap) block[init.size()] = '\0';
  // cap - 1 is the index of the array's last byte, and nothing may be written beyond it.
  decode(StrOut(block, cap - 1));
  Result r;
  // The NUL is sought only inside the array; finding none means all cap bytes are text, as "ab
  // 123" in 8.
  const void* nul = std::memchr(block, 0, static_cast<std::size_t>(cap));
  r.nul = nul != nullptr;
  r.text.assign(block, nul ? static_cast<const char*>(nul) - block : cap);
  r.guard = true;
  // A NUL written one past a full array also fails the guard.
  for (std::size_t i = static_cast<std::size_t>(cap); i < sizeof block; ++i)
    if (block[i] != '#') r.guard = false;
  return r;
}

struct Case {
  const char* what;
  std::function<void(StrOut)> decode;
  int32_t cap;
  std::string init;
  std::string expect;
  bool nul;
};

void Check(const Case& c) {
  const Result r = RunDecode(c.decode, c.cap, c.init);
  EXPECT_EQ(r.text, c.expect) << c.what;
  EXPECT_EQ(r.nul, c.nul) << c.what;
  EXPECT_TRUE(r.guard) << c.what;
}

// Widths 1 and 2 overflow to stars only, and wider fields to a blank followed by stars. -123 needs
// a place for its sign, so width 3 is too narrow. A field wider than the room left becomes an
// overflow field of that room: capacity 8 holding "ab" leaves 6 bytes, one kept for the NUL, so
// width 10 gives " ****".
TEST(DecodeTest, IntegerFieldsAndOverflowMarks) {
  // Width 6 after "ab" in 8 fits exactly and leaves no NUL, but its overflow mark keeps one. A
  // free-format text too long for the room becomes a mark instead: " *" in 2 bytes, "- *" for a
  // negative value in 3, and "*" alone in 1 even where the sign would fit.
  const Case cases[] = {
      {"-42 in 5", [](StrOut t) { Integer_Decode(-42, t, 5); }, 64, "", "  -42", true},
      {"123456 in 4", [](StrOut t) { Integer_Decode(123456, t, 4); }, 64, "", " ***", true},
      {"123456 in 2", [](StrOut t) { Integer_Decode(123456, t, 2); }, 64, "", "**", true},
      {"123456 in 1", [](StrOut t) { Integer_Decode(123456, t, 1); }, 64, "", "*", true},
      {"-123 in 3: no room for the sign", [](StrOut t) { Integer_Decode(-123, t, 3); }, 64, "",
       " **", true},
      {"-123 in 4", [](StrOut t) { Integer_Decode(-123, t, 4); }, 64, "", "-123", true},
      {"field beyond the array fills it with the mark", [](StrOut t) { Integer_Decode(1, t, 10); }, 8,
       "ab", "ab ****", true},
      {"hexadecimal field beyond the array", [](StrOut t) { Hexadecimal_Decode(1, t, 9); }, 4, "",
       " **", true},
      {"field ends at the array's end", [](StrOut t) { Integer_Decode(123, t, 6); }, 8, "ab",
       "ab   123", false},
      {"overflow field at the array's end keeps its NUL",
       [](StrOut t) { Integer_Decode(123456789, t, 6); }, 8, "ab", "ab ****", true},
      {"free format appends", [](StrOut t) { Integer_Decode(7, t, 0); }, 64, "n=", "n=7", true},
      {"most negative value", [](StrOut t) { Integer_Decode(INT32_MIN, t, -1); }, 64, "",
       "-2147483648", true},
      {"most negative value in its field", [](StrOut t) { Integer_Decode(INT32_MIN, t, 12); }, 64,
       "", " -2147483648", true},
      {"free format too long", [](StrOut t) { Integer_Decode(123456, t, 0); }, 8, "abcde",
       "abcde *", true},
      {"free format too long keeps the sign", [](StrOut t) { Integer_Decode(-123456, t, 0); }, 8,
       "abcd", "abcd- *", true},
      {"sign alone would fit: the mark instead", [](StrOut t) { Integer_Decode(-5, t, 0); }, 2, "",
       "*", true},
      {"free format fits exactly", [](StrOut t) { Integer_Decode(-12, t, 0); }, 8, "abcd",
       "abcd-12", true},
      {"full array is left alone", [](StrOut t) { Integer_Decode(5, t, 0); }, 4, "Tree", "Tree",
       false},
      {"largest cardinal", [](StrOut t) { Cardinal_Decode(4294967295u, t, 0); }, 64, "",
       "4294967295", true},
      {"cardinal in a field", [](StrOut t) { Cardinal_Decode(0, t, 3); }, 64, "", "  0", true},
  };
  for (const auto& c : cases) Check(c);
}

// Hexadecimal and octal write nothing in a width of 0 or less. A 32-bit value needs up to 8
// hexadecimal or 11 octal digits, so 0xDEADBEEF overflows width 7.
TEST(DecodeTest, HexadecimalAndOctal) {
  const Case cases[] = {
      {"255 in 4", [](StrOut t) { Hexadecimal_Decode(255, t, 4); }, 64, "", "  FF", true},
      {"hex free format writes nothing", [](StrOut t) { Hexadecimal_Decode(255, t, 0); }, 64,
       "x", "x", true},
      {"0 is one digit", [](StrOut t) { Hexadecimal_Decode(0, t, 3); }, 64, "", "  0", true},
      {"all eight digits", [](StrOut t) { Hexadecimal_Decode(0xDEADBEEFu, t, 8); }, 64, "",
       "DEADBEEF", true},
      {"hex too wide", [](StrOut t) { Hexadecimal_Decode(0xDEADBEEFu, t, 7); }, 64, "",
       " ******", true},
      {"8 in octal", [](StrOut t) { Octal_Decode(8, t, 3); }, 64, "", " 10", true},
      {"largest octal", [](StrOut t) { Octal_Decode(0xFFFFFFFFu, t, 11); }, 64, "",
       "37777777777", true},
      {"octal free format writes nothing", [](StrOut t) { Octal_Decode(8, t, -1); }, 64, "", "",
       true},
  };
  for (const auto& c : cases) Check(c);
}

// The arguments are the set, the output, the width and the bit count; 0 bits are taken as 16 and
// 33 as 32. Width 0 writes from the highest set bit down, while a width writes exactly that many
// bits. A free-format set that fits only to the array's end fills it without a NUL. One that does
// not fit adds nothing: "101" after "ab" in 4 finds 2 bytes and writes none.
TEST(DecodeTest, BitSets) {
  const Case cases[] = {
      {"free format from the highest bit", [](StrOut t) { Set16_Decode(5, t, 0, 16); }, 64, "",
       "101", true},
      {"empty set", [](StrOut t) { Set16_Decode(0, t, 0, 16); }, 64, "", "0", true},
      {"8 bits in 10", [](StrOut t) { Set16_Decode(5, t, 10, 8); }, 64, "", "  00000101", true},
      {"field narrower than the bits", [](StrOut t) { Set16_Decode(5, t, 4, 8); }, 64, "", " ***",
       true},
      {"0 bits mean 16", [](StrOut t) { Set16_Decode(1, t, 16, 0); }, 64, "",
       "0000000000000001", true},
      {"bit 31", [](StrOut t) { Set32_Decode(0x80000000u, t, 0, 32); }, 64, "",
       "1" + std::string(31, '0'), true},
      {"33 bits mean 32", [](StrOut t) { Set32_Decode(3, t, 32, 33); }, 64, "",
       std::string(30, '0') + "11", true},
      {"field beyond the array becomes the overflow field",
       [](StrOut t) { Set16_Decode(5, t, 10, 8); }, 8, "ab", "ab ****", true},
      {"free format beyond the array appends nothing", [](StrOut t) { Set16_Decode(5, t, 0, 8); },
       4, "ab", "ab", true},
      {"free format filling the array", [](StrOut t) { Set16_Decode(5, t, 0, 8); }, 5, "ab",
       "ab101", false},
  };
  for (const auto& c : cases) Check(c);
}

// Magnitudes beyond 10^32, values too wide for the field and too many decimals all switch to
// scientific notation. For example, 1234567.891 with 2 decimals needs 10 characters, more than
// width 8. The width is first cut to the array, 20 in capacity 6 to 5, but text behind existing
// content is cut off, " 1.50" to " 1". 0.125 is exact in binary, so " 0.12" is the tie rounded to
// the even digit.
TEST(DecodeTest, FixedNotationWithItsFallbacks) {
  const Case cases[] = {
      {"3.14159", [](StrOut t) { Fixed_Decode(3.14159, t, 8, 3); }, 64, "", "   3.142", true},
      {"negative", [](StrOut t) { Fixed_Decode(-2.5, t, 6, 1); }, 64, "", "  -2.5", true},
      {"beyond 10^32: scientific", [](StrOut t) { Fixed_Decode(1.0E40, t, 10, 2); }, 64, "",
       " 1.000E+40", true},
      {"too wide: scientific", [](StrOut t) { Fixed_Decode(1234567.891, t, 8, 2); }, 64, "",
       " 1.2E+06", true},
      {"no room for the decimals", [](StrOut t) { Fixed_Decode(1.0, t, 3, 2); }, 64, "", "***",
       true},
      {"negative decimals", [](StrOut t) { Fixed_Decode(1.0, t, 5, -1); }, 64, "", "  ***", true},
      {"width cut to the array", [](StrOut t) { Fixed_Decode(3.14159, t, 20, 2); }, 6, "", " 3.14",
       true},
      {"appends", [](StrOut t) { Fixed_Decode(1.5, t, 5, 2); }, 64, "x=", "x= 1.50", true},
      {"cut by the concatenation", [](StrOut t) { Fixed_Decode(1.5, t, 5, 2); }, 8, "abcde",
       "abcde 1", true},
      {"more decimals than the formatting holds: scientific in 12",
       [](StrOut t) { Fixed_Decode(1.5, t, 60, 50); }, 100, "", " 1.50000E+00", true},
      {"rounds half-way values as stored", [](StrOut t) { Fixed_Decode(0.125, t, 5, 2); }, 64, "",
       " 0.12", true},
  };
  for (const auto& c : cases) Check(c);
}

// Width 10 holds a sign place, "1.235" and "E+04". Width 7 keeps one digit and no point, and width
// 6 keeps none. A three-digit exponent takes the sign place, so "1.000E-100" still fills 10.
TEST(DecodeTest, ScientificNotation) {
  const Case cases[] = {
      {"12345.678 in 10", [](StrOut t) { Scientific_Decode(12345.678, t, 10); }, 64, "",
       " 1.235E+04", true},
      {"negative fills the field", [](StrOut t) { Scientific_Decode(-12345.678, t, 10); }, 64, "",
       "-1.235E+04", true},
      {"width 6", [](StrOut t) { Scientific_Decode(12345.678, t, 6); }, 64, "", "   ***", true},
      {"width 7 has no point", [](StrOut t) { Scientific_Decode(12345.678, t, 7); }, 64, "",
       "  1E+04", true},
      {"three-digit exponent", [](StrOut t) { Scientific_Decode(1.0E-100, t, 10); }, 64, "",
       "1.000E-100", true},
      {"zero", [](StrOut t) { Scientific_Decode(0.0, t, 9); }, 64, "", " 0.00E+00", true},
  };
  for (const auto& c : cases) Check(c);
  // A very wide field: as many digits as the formatting holds, right-justified.
  const Result wide = RunDecode([](StrOut t) { Scientific_Decode(1.0 / 3.0, t, 60); }, 100);
  EXPECT_EQ(wide.text.size(), 60u);
  EXPECT_EQ(wide.text.substr(wide.text.size() - 4), "E-01");
  EXPECT_NE(wide.text.find("3.3333333333333331"), std::string::npos);
}

// The prefix ends the text, blank for none and 0xB5 for micro, and the mantissa's point moves with
// the exponent. 999.999 in width 6 rounds to 1000 and steps up to k. Beyond Y the fallback is
// scientific, here 10 characters for width 8, and a wider field adds digits.
TEST(DecodeTest, EngineeringNotation) {
  const Case cases[] = {
      {"1234.5", [](StrOut t) { Engineering_Decode(1234.5, t, 8); }, 64, "", " 1.2345k", true},
      {"0.000123: micro as 0xB5", [](StrOut t) { Engineering_Decode(0.000123, t, 8); }, 64, "",
       " 123.00\xB5", true},
      {"zero has the blank prefix", [](StrOut t) { Engineering_Decode(0.0, t, 8); }, 64, "",
       " 0.0000 ", true},
      {"three digits keep the point at the end",
       [](StrOut t) { Engineering_Decode(123456.0, t, 6); }, 64, "", " 123.k", true},
      {"beyond Y: scientific", [](StrOut t) { Engineering_Decode(1.0E30, t, 8); }, 64, "",
       "1.0000E+30", true},
      {"negative milli", [](StrOut t) { Engineering_Decode(-0.0025, t, 8); }, 64, "", "-2.5000m",
       true},
      {"yocto", [](StrOut t) { Engineering_Decode(1.0E-24, t, 8); }, 64, "", " 1.0000y", true},
      {"rounding moves to the next prefix", [](StrOut t) { Engineering_Decode(999.999, t, 6); }, 64,
       "", " 1.00k", true},
      {"tens of mega", [](StrOut t) { Engineering_Decode(-47.0E6, t, 7); }, 64, "", "-47.00M",
       true},
      {"width 5", [](StrOut t) { Engineering_Decode(1.0, t, 5); }, 64, "", "  ***", true},
      {"negative, point moved two places, field filled",
       [](StrOut t) { Engineering_Decode(-123.4E-9, t, 10); }, 64, "", "-123.4000n", true},
      {"behind a text", [](StrOut t) { Engineering_Decode(-0.0025, t, 8); }, 64, "v=", "v=-2.5000m",
       true},
      {"a wide field keeps every digit",
       [](StrOut t) { Engineering_Decode(-47.0E6, t, 22); }, 64, "", "-47.00000000000000000M", true},
  };
  for (const auto& c : cases) Check(c);
}

// Every notation writes "INF" or "NAN" without a sign, right-justified in the field, or appended
// as they are in width 0.
TEST(DecodeTest, NotFiniteValuesInEveryNotation) {
  const Case cases[] = {
      {"fixed +inf", [](StrOut t) { Fixed_Decode(kInf, t, 8, 2); }, 64, "", "     INF", true},
      {"scientific -inf", [](StrOut t) { Scientific_Decode(-kInf, t, 6); }, 64, "", "   INF", true},
      {"engineering nan", [](StrOut t) { Engineering_Decode(kNaN, t, 8); }, 64, "", "     NAN",
       true},
      {"fixed nan in free width", [](StrOut t) { Fixed_Decode(kNaN, t, 0, 2); }, 64, "v=",
       "v=NAN", true},
  };
  for (const auto& c : cases) Check(c);
}

}  // namespace
