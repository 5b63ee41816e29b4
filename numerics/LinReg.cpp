#include "numerics/LinReg.h"

#include <cmath>

#include "numerics/LongMath.h"

namespace {

bool initialized = false;

// The five sums of one fit; cleared at the start of every call.
struct Sums {
  double x = 0, y = 0, xx = 0, yy = 0, xy = 0;
  void Add(double px, double py) {
    x += px;
    y += py;
    xx += px * px;
    yy += py * py;
    xy += px * py;
  }
};

double RootOfNonNegative(double v) { return v < 0.0 ? 0.0 : std::sqrt(v); }

// The shared parameter step: slope, intercept, their standard errors and r^2
// from the sums of n points.
void Parameters(const Sums& s, int32_t n, double& slope, double& intercept,
                double& slopeError, double& interceptError, double& r2) {
  if (n < 2) {
    slope = intercept = slopeError = interceptError = r2 = 0.0;
    return;
  }
  const double dn = n;
  const double lxx = dn * s.xx - s.x * s.x;
  const double lyy = dn * s.yy - s.y * s.y;
  const double lxy = dn * s.xy - s.x * s.y;
  slope = lxy / lxx;
  intercept = (s.y - slope * s.x) / dn;
  r2 = lxy * lxy / (lxx * lyy);
  const double v = (lyy - slope * slope * lxx) / (lxx * (dn - 2.0));
  slopeError = RootOfNonNegative(v);
  interceptError = RootOfNonNegative(v * s.xx / dn);
}

// The range rules of the fits with a start position. FALSE when the call
// must return at once (negative start; a missing array is treated alike so
// that nothing is read through it). Otherwise first/last are the positions
// to sum (last < first when nothing is summed) and count is updated.
bool Range(const void* x, const void* y, int32_t start, int32_t& count,
           int32_t maxIndex, int64_t& first, int64_t& last) {
  if (start < 0 || x == nullptr || y == nullptr) return false;
  first = start;
  last = start - 1;
  if (static_cast<int64_t>(maxIndex) < static_cast<int64_t>(start) + 2) {
    count = 0;
  } else if (count > 1) {
    last = static_cast<int64_t>(start) + count - 1;
    if (last > maxIndex) {
      last = maxIndex;
      count = maxIndex - start + 1;
    }
  }
  return true;
}

// The straight-line fit of y over x for both element types.
template <typename T>
void FitXY(const T* x, const T* y, int32_t start, int32_t& count, int32_t maxIndex, double& slope,
           double& intercept, double& slopeError, double& interceptError, double& r2) {
  int64_t first, last;
  if (!Range(x, y, start, count, maxIndex, first, last)) return;
  Sums s;
  for (int64_t i = first; i <= last; ++i) s.Add(x[i], y[i]);
  Parameters(s, count, slope, intercept, slopeError, interceptError, r2);
}

// ln |v| when that is a valid number.
bool LogAbs(double v, double& out) {
  out = std::log(std::fabs(v));
  return IsValidNumber_LongMath(out);
}

}  // namespace

void RealXY_LinReg(const float* x, const float* y, int32_t start,
                   int32_t& count, int32_t maxIndex, double& slope,
                   double& intercept, double& slopeError,
                   double& interceptError, double& r2) {
  FitXY(x, y, start, count, maxIndex, slope, intercept, slopeError, interceptError, r2);
}

void IntXY_LinReg(const int16_t* x, const int16_t* y, int32_t start,
                  int32_t& count, int32_t maxIndex, double& slope,
                  double& intercept, double& slopeError,
                  double& interceptError, double& r2) {
  FitXY(x, y, start, count, maxIndex, slope, intercept, slopeError, interceptError, r2);
}

void RealLnXY_LinReg(const float* x, const float* y, int32_t start,
                     int32_t& count, int32_t maxIndex, double& slope,
                     double& intercept, double& slopeError,
                     double& interceptError, double& r2) {
  int64_t first, last;
  if (!Range(x, y, start, count, maxIndex, first, last)) return;
  Sums s;
  int32_t used = 0;
  for (int64_t i = first; i <= last; ++i) {
    double ly;
    if (!LogAbs(y[i], ly)) continue;
    s.Add(x[i], ly);
    ++used;
  }
  Parameters(s, used, slope, intercept, slopeError, interceptError, r2);
}

void RealY_LinReg(const float* y, int32_t& count, int32_t maxCount,
                  double& slope, double& intercept, double& slopeError,
                  double& interceptError, double& r2) {
  if (maxCount < count) count = maxCount;
  Sums s;
  int32_t used = 0;
  if (count > 1 && y != nullptr) {
    for (int32_t i = 0; i < count; ++i) {
      const double v = y[i];
      if (!IsValidNumber_LongMath(v)) continue;
      s.Add(i, v);
      ++used;
    }
  }
  Parameters(s, used, slope, intercept, slopeError, interceptError, r2);
}

void IntY_LinReg(const int16_t* y, int32_t& count, int32_t maxCount,
                 double& slope, double& intercept, double& slopeError,
                 double& interceptError, double& r2) {
  if (maxCount < count) count = maxCount;
  Sums s;
  int32_t used = 0;
  if (count > 1 && y != nullptr) {
    for (int32_t i = 0; i < count; ++i) s.Add(i, y[i]);
    used = count;
  }
  Parameters(s, used, slope, intercept, slopeError, interceptError, r2);
}

void RealLnY_LinReg(const float* y, int32_t& count, int32_t maxCount,
                    double x0, double& slope, double& intercept,
                    double& slopeError, double& interceptError, double& r2) {
  if (maxCount < count) count = maxCount;
  Sums s;
  int32_t used = 0;
  if (count > 1 && y != nullptr) {
    double x = x0;
    for (int32_t i = 0; i < count; ++i, x += 1.0) {
      double ly;
      if (!LogAbs(y[i], ly)) continue;
      s.Add(x, ly);
      ++used;
    }
  }
  Parameters(s, used, slope, intercept, slopeError, interceptError, r2);
}

void InitModule_LinReg() {
  if (initialized) return;
  initialized = true;
  InitModule_LongMath();
}
