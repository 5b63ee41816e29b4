// One-dimensional minimum search, driven by the caller: steps on while the
// function falls, reverses and halves the step when it does not, and ends
// when the step falls below the resolution (the answer is BestX).
#pragma once

struct MinSearchRecord {
  bool Done;
  bool OutOfRange;  // a value outside the limits was handed out
  bool Started;
  double BestF, BestX;
  double LowerLimit, UpperLimit;
  double Resolution;
  double Step;  // current signed step
};

void Init_MinSearch(double lowerLimit, double upperLimit, double step,
                    double resolution, MinSearchRecord& record);
// Takes f(x) and overwrites x with the next point (x is not clipped).
void Next_MinSearch(double& x, double f, MinSearchRecord& record);

void InitModule_MinSearch();
