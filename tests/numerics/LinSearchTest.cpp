#include "numerics/LinSearch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <functional>
#include <vector>

namespace {

struct Trace {
  std::vector<double> handedOut;
  double x;
  LinSearchRecord record;
};

Trace Drive(double lower, double upper, double step, double resolution, double maxStep,
          double start, const std::function<double(double)>& f, int calls = 100) {
  Trace run;
  InitModule_LinSearch();
  Init_LinSearch(lower, upper, step, resolution, maxStep, run.record);
  run.x = start;
  for (int k = 0; k < calls && !run.record.Done; ++k) {
    Next_LinSearch(run.x, f(run.x), run.record);
    run.handedOut.push_back(run.x);
  }
  return run;
}

TEST(LinSearchTest, DoublingStepsThenRegulaFalsiFindsTheRoot) {
  const Trace run = Drive(-100, 100, 1, 1e-6, 100, 0, [](double x) { return x - 3; });
  EXPECT_EQ(run.handedOut, (std::vector<double>{2, 6, 3, 3}));
  EXPECT_TRUE(run.record.Done);
  EXPECT_FALSE(run.record.AtLimit);
  EXPECT_EQ(run.x, 3.0);
}

TEST(LinSearchTest, DownwardStepsAreCappedByMaxStep) {
  // f positive at the start: move down with 2, 4, then the cap 5.
  const Trace run = Drive(-100, 100, 1, 1e-9, 5, 0, [](double x) { return x + 10.5; }, 3);
  EXPECT_EQ(run.handedOut, (std::vector<double>{-2, -6, -11}));
  EXPECT_DOUBLE_EQ(run.record.Step, 5.0);
}

TEST(LinSearchTest, CurvedFunctionApproachesTheRootFromOneSide) {
  // Regula falsi on a convex function keeps the upper end (3, where the
  // outward steps ended): x closes in on the root from below while the
  // bracket stays wide, so Done never comes and the caller bounds the calls.
  const Trace run = Drive(-10, 10, 0.5, 1e-9, 4, 0, [](double x) { return x * x * x - 2; }, 60);
  EXPECT_FALSE(run.record.AtLimit);
  EXPECT_NEAR(run.x, std::cbrt(2.0), 1e-9);
  EXPECT_FALSE(run.record.Done);
  EXPECT_DOUBLE_EQ(run.record.HighX, 3.0);
  EXPECT_NEAR(run.record.LowX, std::cbrt(2.0), 1e-9);
}

TEST(LinSearchTest, NegativeAtTheUpperLimitEndsAtLimit) {
  Trace run = Drive(-1, 1, 0.5, 1e-6, 10, 1, [](double) { return -1.0; });
  EXPECT_EQ(run.handedOut, (std::vector<double>{1}));
  EXPECT_TRUE(run.record.Done);
  EXPECT_TRUE(run.record.AtLimit);

  // From inside: clipped to the limit first, then stopped there.
  run = Drive(-1, 1, 0.5, 1e-6, 10, 0.5, [](double) { return -1.0; });
  EXPECT_EQ(run.handedOut, (std::vector<double>{1, 1}));
  EXPECT_TRUE(run.record.AtLimit);
}

}  // namespace
