/*
 * Checks the step search for a minimum. Each Next_MinSearch call receives the value at the x
 * handed out last. The search steps on while the value falls, then reverses and halves the step
 * around the best point, and sets Done once the step drops below the resolution. A point beyond
 * the limits sets OutOfRange without being clipped back.
 */
#include "numerics/MinSearch.h"

#include <gtest/gtest.h>

#include <vector>

namespace {

TEST(MinSearchTest, StepsOnThenReversesAndHalvesAroundTheBest) {
  InitModule_MinSearch();
  MinSearchRecord r;
  Init_MinSearch(-10, 10, 0.5, 0.01, r);
  double x = 0;
  std::vector<double> handedOut;
  for (int k = 0; k < 100 && !r.Done; ++k) {
    Next_MinSearch(x, (x - 1) * (x - 1), r);
    handedOut.push_back(x);
  }
  // The last call finds the halved step below the resolution and leaves x.
  const std::vector<double> want = {0.5,    1.0,     1.5,      0.75,    1.125,
                                    0.9375, 1.03125, 0.984375, 0.984375};
  EXPECT_EQ(handedOut, want);
  EXPECT_TRUE(r.Done);
  EXPECT_FALSE(r.OutOfRange);
  EXPECT_EQ(r.BestX, 1.0);
  EXPECT_EQ(r.BestF, 0.0);
}

TEST(MinSearchTest, ValueOutsideTheLimitsIsFlaggedButNotClipped) {
  MinSearchRecord r;
  Init_MinSearch(0, 1, 0.5, 0.01, r);
  double x = 0.75;
  Next_MinSearch(x, 5.0, r);  // falling: keeps going to 1.25
  EXPECT_EQ(x, 1.25);
  EXPECT_TRUE(r.OutOfRange);
  EXPECT_FALSE(r.Done);
}

}  // namespace
