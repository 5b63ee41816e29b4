// "Not before" guards: due when the clock reaches the due time, and at once
// when the clock moved back past the moment the guard was set.
#include <gtest/gtest.h>

#include <cmath>

#include "core/ClockGuard.h"

namespace {

TEST(ClockGuardTest, DueAtTheTimeOrWhenTheClockMovedBack) {
  const struct {
    double now, due, interval;
    bool expected;
  } cases[] = {
      {100.0, 100.5, 0.5, false},        // set just now
      {100.3, 100.5, 0.5, false},
      {100.5, 100.5, 0.5, true},         // reached
      {200.0, 100.5, 0.5, true},         // long past
      {0.1 + 0.2, 0.1 + 0.2 + 0.5, 0.5, false},  // rounding of now + interval
      {70.0, 100.5, 0.5, true},          // the clock went back 30 s
      {100.0, 100.5 + 30.0, 0.5, true},  // a due time from before a resync
      {100.0, 100.0 + 60.0, 60.0, false},
      {100.0, NAN, 0.5, true},
  };
  for (const auto& c : cases)
    EXPECT_EQ(c.expected, Due_ClockGuard(c.now, c.due, c.interval)) << c.now << " " << c.due;
}

TEST(ClockGuardTest, PassedAfterTheIntervalOrWhenTheClockMovedBack) {
  EXPECT_FALSE(Passed_ClockGuard(10.0, 10.0, 0.2));
  EXPECT_FALSE(Passed_ClockGuard(10.1, 10.0, 0.2));
  EXPECT_TRUE(Passed_ClockGuard(10.25, 10.0, 0.2));
  EXPECT_TRUE(Passed_ClockGuard(9.9, 10.0, 0.2));   // moved back
  EXPECT_TRUE(Passed_ClockGuard(10.0, 0.0, 0.2));   // never set
}

}  // namespace
