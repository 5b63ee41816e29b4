// Real root search for a function that grows with x, driven by the caller:
// outward steps (doubling up to MaxStep) until the sign changes, then
// regula falsi inside the bracket. The caller evaluates f at the x handed
// out, passes it to Next_LinSearch, and stops when Done.
#pragma once

struct LinSearchRecord {
  bool Done;
  bool AtLimit;
  bool Started;
  bool Expanding;  // the step doubles before the next outward move
  double LowX, LowF;
  bool LowPositive;
  double HighX, HighF;
  bool HighPositive;
  double LowerLimit, UpperLimit;
  double Step;
  double Resolution;  // final bracket width
  double MaxStep;
};

void Init_LinSearch(double lowerLimit, double upperLimit, double step,
                    double resolution, double maxStep, LinSearchRecord& record);
// Takes f(x) and overwrites x with the next point.
void Next_LinSearch(double& x, double f, LinSearchRecord& record);

void InitModule_LinSearch();
