// The capacitive transient of the automatic C-slow as the sum of two
// exponentials: a fit that finds the slow component and its subtraction
// from the summed response. Nothing in this edition asks for either; the
// automatic C-slow never sets the flags that would.
#pragma once
#include <cstdint>

// The slow component the last fit found (0 until one did).
extern double CSlow2_VxNCSlowFit;   // farad
extern double RSeries2_VxNCSlowFit;  // ohm

void InitModule_VxNCSlowFit();
// sums: n points per half cycle of the summed response to a step of step
// volts, scale amperes per summed AD unit, the first 2 x start points
// skipped for the residual. TRUE when the slow component found is finite.
bool DoFit_VxNCSlowFit(const int32_t* sums, double step, double interval, double scale, int32_t n, int32_t start);
// Takes the slow component from sums[start .. n - 1]; FALSE (sums left
// alone) unless CSlow2 and RSeries2 are positive finite numbers.
bool DoSubtract_VxNCSlowFit(int32_t* sums, double step, double interval, double scale, int32_t n, int32_t start);
// The root mean square difference between y and the model with
// p = (A1, T1, A2, T2, offset) over first .. end - 1; the largest real
// when that leaves fewer than two points.
double CalcResidual_VxNCSlowFit(const double* p, const double* x, const double* y, int32_t first, int32_t end);
