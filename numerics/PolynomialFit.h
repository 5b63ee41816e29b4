// Closed-form least-squares polynomials of order 0 to 3 in the sample
// index, and the zero crossing of sampled data by linear interpolation.
#pragma once
#include <cstdint>

#include "core/Strings.h"

// Fits c0 + c1 i + c2 i^2 + c3 i^3 of the given order to (i, y[i]),
// i = 0 .. n-1; the coefficients above the order are set to 0. FALSE (and
// coeffs untouched) for a missing array, n < 3 or an order outside 0 .. 3.
bool DoFit_PolynomialFit(const float* y, int32_t n, int32_t order,
                         double (&coeffs)[4]);

// Walks (x, y[0]), (x + step, y[1]), ... until the sign changes and returns
// in result the interpolated abscissa of the zero, or 0 when none is found.
// kind "REAL" reads y as 32-bit reals, "LONGREAL" as 64-bit reals; any other
// kind gives result 0. x is advanced along the walk. With verbose the start
// values and the result are listed in the Notebook.
void CalcXzero_PolynomialFit(double& x, const void* y, double step, int32_t n,
                             StrIn kind, double& result, bool verbose);

void InitModule_PolynomialFit();
