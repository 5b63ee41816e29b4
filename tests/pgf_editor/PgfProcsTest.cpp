#include "pgf_editor/PgfProcs.h"

#include <gtest/gtest.h>

#include <climits>

namespace {

TEST(PgfProcsTest, PoolButtonScroll) {
  struct Case {
    int active, offset, entries, buttons, page;
    bool spare;
    int mode, activeAfter, offsetAfter;
  } cases[] = {
      {3, 10, 20, 6, 5, false, 0, 6, 5},    // page back, the entry leaves: nearest visible
      {2, 3, 20, 6, 5, false, 0, 1, 0},     // more than one before the start: first entries
      {2, 4, 20, 6, 5, false, 0, 6, 0},     // one before the start: offset 0, same entry
      {3, 10, 20, 6, 5, false, 1, 1, 14},   // page forward stops at the last page
      {3, 10, 20, 6, 5, false, 2, 1, 0},
      {1, 0, 20, 6, 5, false, 3, 6, 14},
      {1, 0, 4, 6, 5, false, 3, 4, 0},      // fewer entries than buttons
      {1, 0, 20, 6, 5, true, 3, 5, 15},     // a spare empty button after the last entry
      {2, 12, 14, 6, 5, false, 6, 6, 8},    // keep: held within the limits
      {INT_MAX, 0, 3, 6, 5, false, 6, 6, 0},  // no such entry: the last button
      {1, 0, 0, 6, 5, false, 0, 1, 0},      // an empty pool counts as one entry
      {5, 0, 3, 6, 5, false, 0, 1, 0},
      {1, 0, 1, 6, 5, false, 0, 1, 0},
  };
  for (const Case& c : cases) {
    int32_t active = c.active, offset = c.offset;
    DoScroll_PgfProcs(active, offset, c.entries, c.buttons, c.page, c.spare, c.mode);
    EXPECT_EQ(active, c.activeAfter) << c.active << "/" << c.offset << " mode " << c.mode;
    EXPECT_EQ(offset, c.offsetAfter) << c.active << "/" << c.offset << " mode " << c.mode;
  }
}

TEST(PgfProcsTest, TrimName) {
  struct Case {
    const char* in;
    const char* out;
  } cases[] = {{"  a b  ", "a b"}, {"", ""}, {"    ", ""}, {"x", "x"}, {" x", "x"}};
  for (const Case& c : cases) {
    char name[32];
    Assign_Strings(name, StrIn::C(c.in));
    TrimName_PgfProcs(name);
    EXPECT_STREQ(name, c.out) << "'" << c.in << "'";
  }
  char full[4] = {' ', 'a', 'b', ' '};  // no end mark
  TrimName_PgfProcs(full);
  EXPECT_EQ(std::string(full, 2), "ab");
  EXPECT_EQ(full[2], 0);
}

}  // namespace
