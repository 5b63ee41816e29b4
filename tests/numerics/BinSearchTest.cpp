/*
 * Checks the stepping search for the point where a yes/no test flips along an integer range.
 * Init_BinSearch fixes the limits, step and resolution in a record. Each Next_BinSearch call then
 * takes the current value and its test result and writes back the next value to try, until the
 * record reports Done.
 */
#include "numerics/BinSearch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

struct Trace {
  // The value after each Next_BinSearch call, in order; value holds the last one.
  std::vector<int32_t> handedOut;
  int32_t value;
  BinSearchRecord record;
};

// Drives a search with the test "v >= threshold" until Done (at most 100
// calls), recording every value handed out.
template <typename Test>
Trace Drive(int32_t lower, int32_t upper, int32_t step, int32_t resolution, int32_t start,
          Test test) {
  Trace run;
  InitModule_BinSearch();
  Init_BinSearch(lower, upper, step, resolution, run.record);
  run.value = start;
  // The cap of 100 calls turns a search that never sets Done into failed expectations instead of a
  // hang.
  for (int k = 0; k < 100 && !run.record.Done; ++k) {
    Next_BinSearch(run.value, test(run.value), run.record);
    run.handedOut.push_back(run.value);
  }
  return run;
}

TEST(BinSearchTest, StepsOutThenHalvesToTheHighestFalseValue) {
  const Trace run = Drive(0, 100, 10, 1, 50, [](int32_t v) { return v >= 37; });
  // From 50 (true) it steps down to 40 (true), then 30 (false). Halving 30..40 gives 35 (false),
  // 37 (true) and 36 (false). With Low 36 and High 37 one resolution apart, it hands out 36 again
  // and is Done.
  EXPECT_EQ(run.handedOut, (std::vector<int32_t>{40, 30, 35, 37, 36, 36}));
  EXPECT_TRUE(run.record.Done);
  EXPECT_FALSE(run.record.AtLimit);
  EXPECT_EQ(run.value, 36);
  EXPECT_EQ(run.record.Low, 36);
  EXPECT_EQ(run.record.High, 37);
}

TEST(BinSearchTest, UpwardSearchFromBelowTheChange) {
  const Trace run = Drive(0, 100, 8, 1, 10, [](int32_t v) { return v >= 29; });
  // 10, 18 and 26 test false and 34 tests true. Halving 26..34 gives 30 (true), 28 (false) and 29
  // (true), and the search ends on 28.
  EXPECT_EQ(run.handedOut, (std::vector<int32_t>{18, 26, 34, 30, 28, 29, 28}));
  EXPECT_TRUE(run.record.Done);
  EXPECT_FALSE(run.record.AtLimit);
  EXPECT_EQ(run.value, 28);
}

TEST(BinSearchTest, LimitEndsTheSearchWithAtLimit) {
  // TRUE everywhere from the lower limit: the first call ends.
  Trace run = Drive(0, 100, 10, 1, 0, [](int32_t) { return true; });
  EXPECT_EQ(run.handedOut, (std::vector<int32_t>{0}));
  EXPECT_TRUE(run.record.Done);
  EXPECT_TRUE(run.record.AtLimit);

  // FALSE everywhere: steps up, clipped to the upper limit, then stops.
  run = Drive(0, 25, 10, 1, 0, [](int32_t) { return false; });
  EXPECT_EQ(run.handedOut, (std::vector<int32_t>{10, 20, 25, 25}));
  EXPECT_TRUE(run.record.AtLimit);
  EXPECT_EQ(run.value, 25);
}

TEST(BinSearchTest, StepsNearTheIntegerRangeDoNotWrap) {
  const int32_t big = 2147483647;
  // big - 5 plus the 2000000000 step lies past the int32 maximum; the value must stop at the upper
  // limit instead.
  Trace run = Drive(-big, big, 2000000000, 1, big - 5, [](int32_t) { return false; });
  EXPECT_TRUE(run.record.AtLimit);
  EXPECT_EQ(run.value, big);
}

}  // namespace
