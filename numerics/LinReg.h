// Straight-line least-squares fits of data held in plain arrays, with the
// standard errors of slope and intercept and the coefficient of
// determination; exponentials are fitted by regressing the logarithm.
//
// Every fit returns, in this order: slope, intercept, standard error of the
// slope, standard error of the intercept, r^2. Fewer than two usable points
// give five zeros; degenerate data (all x equal, exactly two points) give
// IEEE infinities or NaN, which are not tested.
#pragma once
#include <cstdint>

// x[i], y[i] for i = start .. start + count - 1 (clipped to maxIndex; fewer
// than three positions available give count 0). A negative start returns at
// once and leaves count and the results as they were.
void RealXY_LinReg(const float* x, const float* y, int32_t start,
                   int32_t& count, int32_t maxIndex, double& slope,
                   double& intercept, double& slopeError,
                   double& interceptError, double& r2);
void IntXY_LinReg(const int16_t* x, const int16_t* y, int32_t start,
                  int32_t& count, int32_t maxIndex, double& slope,
                  double& intercept, double& slopeError,
                  double& interceptError, double& r2);
// As RealXY_LinReg with ln |y[i]|; points whose logarithm is not a valid
// number are skipped.
void RealLnXY_LinReg(const float* x, const float* y, int32_t start,
                     int32_t& count, int32_t maxIndex, double& slope,
                     double& intercept, double& slopeError,
                     double& interceptError, double& r2);

// Index fits: x = 0, 1, 2, ... over y[0 .. count-1], count := min(count,
// maxCount). RealY_LinReg skips invalid y; x advances for skipped points too.
void RealY_LinReg(const float* y, int32_t& count, int32_t maxCount,
                  double& slope, double& intercept, double& slopeError,
                  double& interceptError, double& r2);
void IntY_LinReg(const int16_t* y, int32_t& count, int32_t maxCount,
                 double& slope, double& intercept, double& slopeError,
                 double& interceptError, double& r2);
// x = x0, x0 + 1, ... against ln |y|; points whose logarithm is not a valid
// number are skipped.
void RealLnY_LinReg(const float* y, int32_t& count, int32_t maxCount,
                    double x0, double& slope, double& intercept,
                    double& slopeError, double& interceptError, double& r2);

void InitModule_LinReg();
