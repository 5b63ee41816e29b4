#include <gtest/gtest.h>

#include <algorithm>
#include <string>

#include "core/Strings.h"

namespace {

// An array of the given capacity inside a larger block whose bytes behind
// the capacity are a guard pattern, so that writes beyond the array show.
struct Arr {
  char block[600];
  int32_t cap;
  explicit Arr(int32_t capacity, const std::string& init = "") : cap(capacity) {
    std::memset(block, '#', sizeof block);
    const std::size_t n = std::min(init.size(), static_cast<std::size_t>(cap));
    std::memcpy(block, init.data(), n);
    if (static_cast<int32_t>(n) < cap) block[n] = '\0';
  }
  StrOut out() { return StrOut(block, cap - 1); }
  StrIn in() const { return StrIn(block, cap - 1); }
  // The text as the array holds it: up to the first NUL or the capacity.
  std::string text() const { return std::string(block, Length_Strings(in())); }
  bool hasNul() const { return std::memchr(block, 0, cap) != nullptr; }
  bool guardIntact() const {
    for (std::size_t i = cap; i < sizeof block; ++i)
      if (block[i] != '#') return false;
    return true;
  }
};

TEST(StringsTest, AssignCutsToHighBoundExceptFourCharacterCodes) {
  struct Case {
    int32_t cap;
    std::string expect;
    bool nul;
  } cases[] = {{4, "ABCD", false}, {8, "ABCDEFG", true}, {9, "ABCDEFGH", true},
               {1, "", true},      {2, "A", true}};
  for (const auto& c : cases) {
    Arr d(c.cap, "zzzzzzzzzzzzzzz");
    const int32_t n = Assign_Strings(d.out(), "ABCDEFGH");
    EXPECT_EQ(d.text(), c.expect) << "capacity " << c.cap;
    EXPECT_EQ(n, static_cast<int32_t>(c.expect.size()));
    EXPECT_EQ(d.hasNul(), c.nul) << "capacity " << c.cap;
    EXPECT_TRUE(d.guardIntact());
  }
  // A source that fills its own array without a NUL is read to its bound.
  const char code[4] = {'T', 'r', 'e', 'e'};
  Arr d(16);
  Assign_Strings(d.out(), code);
  EXPECT_EQ(d.text(), "Tree");
}

TEST(StringsTest, AssignBetweenOverlappingPartsOfOneArray) {
  char b[16] = "abcdef";
  Assign_Strings(StrOut(b + 2, 13), StrIn(b, 15));
  EXPECT_STREQ(b, "ababcdef");
}

TEST(StringsTest, ConcatStopsAtHighBoundAndLeavesAFullTextAlone) {
  Arr d(8, "ABCDE");
  EXPECT_EQ(Concat_Strings(d.out(), "XYZ"), 7);
  EXPECT_EQ(d.text(), "ABCDEXY");
  EXPECT_TRUE(d.hasNul());
  Concat_Strings(d.out(), "Q");
  EXPECT_EQ(d.text(), "ABCDEXY");
  // A four-character code in a capacity of 4 holds no NUL: nothing is added.
  Arr code(4);
  Assign_Strings(code.out(), "Tree");
  Concat_Strings(code.out(), "x");
  EXPECT_EQ(code.text(), "Tree");
  EXPECT_TRUE(d.guardIntact() && code.guardIntact());
  // Appending a text to itself reads it as it was.
  char b[16] = "ab";
  Concat_Strings(b, b);
  EXPECT_STREQ(b, "abab");
}

TEST(StringsTest, InsertCutsTheResultAndIgnoresPositionsOutsideTheText) {
  Arr d(10, "ABCDEFGH");
  EXPECT_EQ(Insert_Strings(d.out(), "xy", 3), 9);
  EXPECT_EQ(d.text(), "ABCxyDEFG");
  EXPECT_TRUE(d.guardIntact());

  Arr e(10, "ABCDEFGH");
  Insert_Strings(e.out(), "xy", 9);
  EXPECT_EQ(e.text(), "ABCDEFGH");
  Insert_Strings(e.out(), "xy", -1);
  Insert_Strings(e.out(), "", 2);
  EXPECT_EQ(e.text(), "ABCDEFGH");
  Insert_Strings(e.out(), "xy", 8);  // at the end
  EXPECT_EQ(e.text(), "ABCDEFGHx");

  // The inserted text itself is cut when it reaches beyond the high bound.
  Arr f(6, "AB");
  Insert_Strings(f.out(), "0123456", 1);
  EXPECT_EQ(f.text(), "A0123");
  EXPECT_TRUE(f.guardIntact());

  // A text inserted into itself is read before it moves.
  char b[16] = "abc";
  Insert_Strings(b, b, 1);
  EXPECT_STREQ(b, "aabcbc");
}

TEST(StringsTest, DeleteOnlyWhenTheWholeRangeLiesInTheText) {
  struct Case {
    int32_t pos, count;
    std::string expect;
  } cases[] = {{6, 3, "ABCDEFGH"}, {6, 2, "ABCDEF"}, {0, 1, "BCDEFGH"}, {2, 3, "ABFGH"},
               {-1, 2, "ABCDEFGH"}, {2, 0, "ABCDEFGH"}, {0, 8, ""}};
  for (const auto& c : cases) {
    Arr d(10, "ABCDEFGH");
    DelString_Strings(d.out(), c.pos, c.count);
    EXPECT_EQ(d.text(), c.expect) << c.pos << "," << c.count;
  }
}

TEST(StringsTest, SubstringAndExtract) {
  struct Case {
    int32_t cap, pos, count;
    std::string expect;
  } cases[] = {{10, 6, 3, ""},  {10, 6, 2, "GH"}, {10, 0, 3, "ABC"},
               {10, -1, 2, ""}, {10, 2, 0, ""},   {3, 1, 3, "BCD"}};
  for (const auto& c : cases) {
    Arr d(c.cap, "zz");
    Substring_Strings(d.out(), "ABCDEFGH", c.pos, c.count);
    EXPECT_EQ(d.text(), c.expect) << c.pos << "," << c.count;
    EXPECT_TRUE(d.guardIntact());
  }
  // A count above the high bound is taken as the capacity: the part fills
  // the array without a NUL.
  Arr full(3);
  Substring_Strings(full.out(), "ABCDEFGH", 1, 50);
  EXPECT_EQ(full.text(), "BCD");
  EXPECT_FALSE(full.hasNul());

  char src[16] = "ABCDEFGH";
  Arr d(8);
  EXPECT_EQ(Extract_Strings(d.out(), src, 2, 3), 3);
  EXPECT_EQ(d.text(), "CDE");
  EXPECT_STREQ(src, "ABFGH");
  // Too many characters for dst, or a range beyond src: src stays.
  Arr small(2, "q");
  Extract_Strings(small.out(), src, 0, 3);
  EXPECT_EQ(small.text(), "");
  Extract_Strings(d.out(), src, 4, 2);
  EXPECT_EQ(d.text(), "");
  EXPECT_STREQ(src, "ABFGH");
  // Exactly the capacity of dst: taken, without a NUL in dst.
  Extract_Strings(small.out(), src, 3, 3);
  EXPECT_STREQ(src, "ABFGH");
  Extract_Strings(small.out(), src, 3, 2);
  EXPECT_EQ(small.text(), "GH");
  EXPECT_FALSE(small.hasNul());
  EXPECT_STREQ(src, "ABF");
}

TEST(StringsTest, SearchAndCount) {
  EXPECT_EQ(Search_Strings("AAAA", "AA", 0), 0);
  EXPECT_EQ(Count_Strings("AAAA", "AA"), 3);
  EXPECT_EQ(Search_Strings("abcabc", "bc", 2), 4);
  EXPECT_EQ(Search_Strings("abcabc", "bc", 5), -1);
  EXPECT_EQ(Search_Strings("abc", "", 0), -1);
  EXPECT_EQ(Search_Strings("abc", "c", 3), -1);
  EXPECT_EQ(Search_Strings("abc", "a", -1), -1);
  EXPECT_EQ(Search_Strings("abc", "abcd", 0), -1);
  EXPECT_EQ(Search_Strings("xabx", "ab", 0), 1);
  EXPECT_EQ(SearchCap_Strings("Hello World", "WORLD", 0), 6);
  EXPECT_EQ(Search_Strings("Hello World", "WORLD", 0), -1);
  // Only a to z change case: the micro sign and its neighbours do not.
  EXPECT_EQ(SearchCap_Strings("1 \xB5V", "\x95V", 0), -1);
  EXPECT_EQ(SearchCap_Strings("1 \xB5v", "\xB5V", 0), 2);
  EXPECT_EQ(Count_Strings("abc", ""), 0);
  EXPECT_EQ(Count_Strings("a.b.c", "."), 2);
  // The text of an array without a NUL ends at its capacity.
  const char full[4] = {'a', 'b', 'a', 'b'};
  EXPECT_EQ(Search_Strings(full, "ab", 1), 2);
  EXPECT_EQ(Count_Strings(full, "ab"), 2);
}

TEST(StringsTest, CompareByUnsignedCodes) {
  struct Case {
    const char* a;
    const char* b;
    int32_t cmp;
  } cases[] = {{"abc", "abd", -1}, {"abc", "ab", 1}, {"ABC", "abc", -1}, {"", "", 0},
               {"abc", "abc", 0},  {"", "a", -1},   {"\xB5", "z", 1},   {"z", "\x80", -1}};
  for (const auto& c : cases) {
    EXPECT_EQ(Compare_Strings(StrIn::C(c.a), StrIn::C(c.b)), c.cmp) << c.a << " " << c.b;
    EXPECT_EQ(Compare_Strings(StrIn::C(c.b), StrIn::C(c.a)), -c.cmp);
    EXPECT_EQ(Equal_Strings(StrIn::C(c.a), StrIn::C(c.b)), c.cmp == 0);
  }
  EXPECT_TRUE(EqualCap_Strings("abc", "ABC"));
  EXPECT_FALSE(EqualCap_Strings("abc", "ABCD"));
  EXPECT_FALSE(EqualCap_Strings("a\xB5", "A\x95"));
  // Text up to the NUL or the capacity, whichever comes first.
  const char code[4] = {'T', 'r', 'e', 'e'};
  EXPECT_TRUE(Equal_Strings(code, "Tree"));
  char withTail[8] = {'a', 'b', 0, 'x', 'y', 0, 0, 0};
  EXPECT_TRUE(Equal_Strings(withTail, "ab"));
}

TEST(StringsTest, CapitalizeAndReplaceMayFillTheArray) {
  Arr d(4);
  EXPECT_EQ(Capitalize_Strings("ab\xB5z9x", d.out()), 4);
  EXPECT_EQ(d.text(), "AB\xB5Z");
  EXPECT_FALSE(d.hasNul());
  EXPECT_TRUE(d.guardIntact());
  Arr e(10);
  Capitalize_Strings("mV", e.out());
  EXPECT_EQ(e.text(), "MV");

  Arr r(10, "zzzzzzzz");
  Replace_Strings(r.out(), "a,b,c", ',', ';');
  EXPECT_EQ(r.text(), "a;b;c");
  Arr rf(3);
  Replace_Strings(rf.out(), "a,b,c", ',', '.');
  EXPECT_EQ(rf.text(), "a.b");
  EXPECT_FALSE(rf.hasNul());
  // In place.
  char b[8] = "x-y-z";
  Replace_Strings(b, b, '-', '_');
  EXPECT_STREQ(b, "x_y_z");
}

TEST(StringsTest, TrimRemovesAllLeadingOrTrailingRuns) {
  struct Case {
    std::string in;
    std::string all, leading, trailing;
  } cases[] = {{"x  ", "x", "x  ", "x"},
               {"   ", "", "", ""},
               {"  a b  ", "ab", "a b  ", "  a b"},
               {"", "", "", ""},
               {"abc", "abc", "abc", "abc"}};
  for (const auto& c : cases) {
    Arr a(16, c.in), l(16, c.in), t(16, c.in);
    Trim_Strings(a.out(), ' ');
    TrimLeading_Strings(l.out(), ' ');
    TrimTrailing_Strings(t.out(), ' ');
    EXPECT_EQ(a.text(), c.all) << "'" << c.in << "'";
    EXPECT_EQ(l.text(), c.leading) << "'" << c.in << "'";
    EXPECT_EQ(t.text(), c.trailing) << "'" << c.in << "'";
  }
  // A full array without a NUL.
  Arr f(4, "a b ");
  TrimTrailing_Strings(f.out(), ' ');
  EXPECT_EQ(f.text(), "a b");
  Arr g(4, "a b ");
  Trim_Strings(g.out(), ' ');
  EXPECT_EQ(g.text(), "ab");
  EXPECT_TRUE(f.guardIntact() && g.guardIntact());
}

TEST(StringsTest, LengthPrefixedStrings) {
  std::string long300(300, 'q');
  Arr src(301, long300);
  PascalString p;
  std::memset(p.bytes, 0x55, sizeof p.bytes);
  ToPascal_Strings(src.in(), p);
  EXPECT_EQ(p.bytes[0], 255);
  EXPECT_EQ(p.bytes[255], 'q');

  ToPascal_Strings("abc", p);
  EXPECT_EQ(p.bytes[0], 3);
  EXPECT_EQ(std::string(reinterpret_cast<char*>(p.bytes + 1), 3), "abc");
  EXPECT_EQ(p.bytes[4], 0);

  PascalString q;
  q.bytes[0] = 200;
  std::memset(q.bytes + 1, 'r', 255);
  Arr d(256);
  FromPascal_Strings(q, d.out());
  EXPECT_EQ(d.text(), std::string(200, 'r'));
  EXPECT_TRUE(d.hasNul());
  Arr small(5);
  FromPascal_Strings(q, small.out());
  EXPECT_EQ(small.text(), "rrrrr");
  EXPECT_TRUE(small.guardIntact());
}

TEST(StringsTest, LengthAndClear) {
  Arr d(8, "abc");
  EXPECT_EQ(Length_Strings(d.in()), 3);
  Clear_Strings(d.out());
  EXPECT_EQ(Length_Strings(d.in()), 0);
  const char full[3] = {'x', 'y', 'z'};
  EXPECT_EQ(Length_Strings(full), 3);
  EXPECT_EQ(Length_Strings(StrIn::C("hello")), 5);
}

}  // namespace
