/*
 * Runs a one-dimensional minimum search one evaluation at a time. Init_MinSearch fills the record
 * and clears its flags. The caller then evaluates f at x and passes it to Next_MinSearch, which
 * keeps the best point and writes the next x, until Done is set.
 */
#include "numerics/MinSearch.h"

#include <cmath>

namespace {
bool initialized = false;
}  // namespace

void Init_MinSearch(double lowerLimit, double upperLimit, double step,
                    double resolution, MinSearchRecord& record) {
  record.LowerLimit = lowerLimit;
  record.UpperLimit = upperLimit;
  record.Step = step;
  record.Resolution = resolution;
  record.Done = false;
  record.OutOfRange = false;
  record.Started = false;
}

void Next_MinSearch(double& x, double f, MinSearchRecord& r) {
  if (!r.Started) {
    // The largest double, so any finite first f becomes the best value.
    r.BestF = 1.797693134862314e308;
    r.BestX = x;
    r.Started = true;
  }
  if (f < r.BestF) {
    r.BestF = f;
    r.BestX = x;
    x = x + r.Step;
  } else {
    r.Step = -0.5 * r.Step;
    if (std::fabs(r.Step) < r.Resolution) {
      r.Done = true;
    } else {
      x = r.BestX + r.Step;
    }
  }
  if (x < r.LowerLimit || x > r.UpperLimit) r.OutOfRange = true;
}

void InitModule_MinSearch() {
  if (initialized) return;
  initialized = true;
}
