/*
 * Fits the summed C-slow step response with two decaying exponentials plus an offset and keeps the
 * second component in two globals. DoSubtract_VxNCSlowFit later rebuilds that component and
 * removes it from the sums. DoFit_VxNCSlowFit starts from the present C-slow and series
 * conductance, shifts each point's time by the monitor filter delay, and drives the simplex search
 * with CalcResidual_VxNCSlowFit. Both functions share the file-level FitX and FitY arrays of 200
 * points, so longer inputs are cut to 200.
 */
#include "amplifier/VxNCSlowFit.h"

#include <algorithm>
#include <cmath>
#include <limits>

#include "amplifier/VxNAuto.h"
#include "amplifier/VxNTypes.h"
#include "numerics/SimplexD.h"

double CSlow2_VxNCSlowFit = 0.0;
double RSeries2_VxNCSlowFit = 0.0;

namespace {

constexpr int32_t kPoints = 200;
int32_t TestMode = 0;
double FitX[kPoints];
double FitY[kPoints];

double OneExponent(double x, double amplitude, double tau) { return amplitude * std::exp(-x / tau); }

double TwoExponents(double x, const double* p) { return p[4] + OneExponent(x, p[0], p[1]) + OneExponent(x, p[2], p[3]); }

bool Finite(double v) { return std::isfinite(v); }

}  // namespace

void InitModule_VxNCSlowFit() { TestMode = 0; }

double CalcResidual_VxNCSlowFit(const double* p, const double* x, const double* y, int32_t first, int32_t end) {
  // Fewer than two points leave no degree of freedom to divide by.
  if (end - first - 1 <= 0) return std::numeric_limits<double>::max();
  double sum = 0.0;
  for (int32_t j = first; j < end; ++j) {
    const double d = y[j] - TwoExponents(x[j], p);
    sum += d * d;
  }
  return std::sqrt(sum / (end - first - 1));
}

bool DoFit_VxNCSlowFit(const int32_t* sums, double step, double interval, double scale, int32_t n, int32_t start) {
  const VxNState& s = State_VxNTypes;
  n = std::clamp(n, 0, kPoints);
  const double delay = CSlowFilterDelay_VxNAuto();
  // A zero series conductance gives an infinite starting resistance. The first amplitude then
  // starts at 0, and r2 below is infinite as well.
  double r1 = s.GSeries != 0.0 ? 1.0 / s.GSeries : std::numeric_limits<double>::infinity();
  double c1 = s.CSlow;
  double r2, c2;
  // A slow component from an earlier fit is reused only when its resistance is above the present
  // one. Otherwise the guess is ten times the resistance with the same capacitance. Example: 10
  // Mohm and 20 pF give a second time constant of 2 ms against a first of 200 us.
  if (r1 < RSeries2_VxNCSlowFit) {
    r2 = RSeries2_VxNCSlowFit;
    c2 = CSlow2_VxNCSlowFit;
  } else {
    r2 = 10.0 * r1;
    c2 = c1;
  }
  // The parameters are (amplitude, time constant) per exponential, then the offset; each amplitude
  // is step / R and each time constant is C x R.
  double p[5] = {step / r1, c1 * r1, step / r2, c2 * r2, 0.0};
  for (int32_t j = 0; j < n; ++j) {
    FitX[j] = delay + interval * j;
    FitY[j] = sums[j] * scale;
  }
  Stepsize_SimplexD = 0.05;
  if (!Init_SimplexD(5)) return false;
  // The vector that gave the smallest residual is kept (the search hands
  // out its next trial after each evaluation, not the one just judged).
  double best = std::numeric_limits<double>::max();
  double kept[5];
  bool found = false;
  for (int32_t evaluation = 0; evaluation < 1000; ++evaluation) {
    // The first 2 x start points are left out of the residual.
    const double r = CalcResidual_VxNCSlowFit(p, FitX, FitY, 2 * start, n);
    if (r < best) {
      best = r;
      std::copy(p, p + 5, kept);
      found = true;
    }
    Next_SimplexD(p, 5, r);
    if (RelConv_SimplexD(1e-6)) break;
  }
  if (!found) return false;  // no residual was finite
  // Converts the kept parameters back with R = step / A and C = T / R. Only the second pair is
  // stored.
  r1 = step / kept[0];
  c1 = kept[1] / r1;
  r2 = step / kept[2];
  c2 = kept[3] / r2;
  RSeries2_VxNCSlowFit = r2;
  CSlow2_VxNCSlowFit = c2;
  (void)c1;
  // The globals are written even when they are not finite; DoSubtract_VxNCSlowFit checks them
  // before any use.
  return Finite(r2) && Finite(c2);
}

bool DoSubtract_VxNCSlowFit(int32_t* sums, double step, double interval, double scale, int32_t n, int32_t start) {
  const double c2 = CSlow2_VxNCSlowFit, r2 = RSeries2_VxNCSlowFit;
  if (!(c2 > 0.0) || !(r2 > 0.0) || !Finite(c2) || !Finite(r2) || !(scale != 0.0) || !Finite(scale)) return false;
  n = std::clamp(n, 0, kPoints);
  const double delay = CSlowFilterDelay_VxNAuto();
  for (int32_t j = 0; j < n; ++j) {
    FitX[j] = delay + interval * j;
    // Rebuilds the stored component at each sample time, with amplitude step / R2 and time
    // constant R2 x C2.
    FitY[j] = OneExponent(FitX[j], step / r2, r2 * c2);
  }
  for (int32_t j = std::max(start, 0); j < n; ++j) {
    // Turns each current back into summed AD units at 0.6 x scale per unit. The result is rounded
    // and clamped to the int32 range before it is subtracted.
    const double d = std::round(FitY[j] / (0.6 * scale));
    sums[j] -= static_cast<int32_t>(std::clamp(d, -2147483648.0, 2147483647.0));
  }
  return true;
}
