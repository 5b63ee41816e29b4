/*
 * Searches for a root of an increasing function one evaluation at a time. Init_LinSearch fills the
 * record. Each Next_LinSearch call takes f at the last x, updates the bracket ends LowX and HighX
 * with their values and signs, and writes the next x to evaluate. Until the ends differ in sign it
 * steps outward from the end that the signs point away from; after that it interpolates.
 */
#include "numerics/LinSearch.h"

namespace {
bool initialized = false;
}  // namespace

void Init_LinSearch(double lowerLimit, double upperLimit, double step,
                    double resolution, double maxStep, LinSearchRecord& record) {
  record.LowerLimit = lowerLimit;
  record.UpperLimit = upperLimit;
  record.Step = step;
  record.Resolution = resolution;
  record.MaxStep = maxStep;
  record.Expanding = true;
  record.Done = false;
  record.AtLimit = false;
  record.Started = false;
}

void Next_LinSearch(double& x, double f, LinSearchRecord& r) {
  if (f == 0.0) {
    r.Done = true;  // x is the root
    return;
  }
  const bool positive = f > 0.0;
  // The first value fills both ends, so the search starts without a bracket.
  if (!r.Started) {
    r.LowX = r.HighX = x;
    r.LowF = r.HighF = f;
    r.LowPositive = r.HighPositive = positive;
    r.Started = true;
  }
  if (r.LowPositive == r.HighPositive) {
    // Without a bracket, a positive value below the low end or a negative one above the high end
    // becomes the new outer end, and the old end moves inward.
    if (r.LowPositive && x < r.LowX) {
      r.HighX = r.LowX;
      r.HighF = r.LowF;
      r.HighPositive = r.LowPositive;
      r.LowX = x;
      r.LowF = f;
      r.LowPositive = positive;
    } else if (!r.HighPositive && x > r.HighX) {
      r.LowX = r.HighX;
      r.LowF = r.HighF;
      r.LowPositive = r.HighPositive;
      r.HighX = x;
      r.HighF = f;
      r.HighPositive = positive;
    }
  } else if (positive == r.LowPositive && x < r.HighX) {
    r.LowX = x;
    r.LowF = f;
    r.LowPositive = positive;
  } else if (positive == r.HighPositive && x > r.LowX) {
    r.HighX = x;
    r.HighF = f;
    r.HighPositive = positive;
  }

  if (r.LowPositive == r.HighPositive) {
    // Still no bracket: step outward (the first move already doubles).
    if (r.Expanding) {
      // With Step 1 and MaxStep 8, the outward moves are 2, 4, 8, 8.
      r.Step = 2.0 * r.Step;
      if (r.Step > r.MaxStep) r.Step = r.MaxStep;
    }
    r.Expanding = true;
    double from, next;
    if (r.LowPositive) {
      from = r.LowX;
      next = from - r.Step;
      if (next < r.LowerLimit) next = r.LowerLimit;
    } else {
      from = r.HighX;
      next = from + r.Step;
      if (next > r.UpperLimit) next = r.UpperLimit;
    }
    x = next;
    // A move clamped to a limit it already stood at cannot progress, so the search ends with
    // AtLimit set.
    if (next == from) {
      r.AtLimit = true;
      r.Done = true;
    }
    return;
  }
  r.Expanding = false;
  if (r.HighF == r.LowF) {
    x = r.LowX;
  } else {
    // Regula falsi: with LowX 0, LowF -1, HighX 2 and HighF 3, the next x is 0 + 2/4 = 0.5.
    x = r.LowX - r.LowF * (r.HighX - r.LowX) / (r.HighF - r.LowF);
  }
  const double width = r.HighX - r.LowX;
  if (width <= r.Resolution) {
    r.AtLimit = false;
    r.Done = true;
    return;
  }
  // The step becomes the largest of half the old step, the bracket width and the resolution.
  double step = 0.5 * r.Step;
  if (width > step) step = width;
  if (r.Resolution > step) step = r.Resolution;
  r.Step = step;
}

void InitModule_LinSearch() {
  if (initialized) return;
  initialized = true;
}
