// General linear least squares: fits a data vector by a weighted sum of
// given basis vectors through the normal equations and the inverted normal
// matrix.
#pragma once
#include <cstdint>

#include "numerics/Matrix.h"

// The normal matrix of the last fit (inverted in place), the scalar
// products of the basis vectors with the data, and the determinant of the
// normal matrix (0 when it was singular or the basis count out of range).
extern RealMatrix M_LeastSquares;
extern float Y_LeastSquares[Size_Matrix];
extern double Determinant_LeastSquares;

// basis holds the addresses of m vectors of n points each; coeffs receives
// m coefficients. A basis count outside 0 .. 25 writes the matrix range
// message and leaves coeffs untouched; a singular normal matrix gives
// Determinant_LeastSquares 0 and all coefficients 0.
void Fit_LeastSquares(int32_t m, const float* const* basis, const float* data,
                      int32_t n, float* coeffs);
// M(i, j) := M(j, i) := basis i . basis j over n points, then M is inverted
// and its determinant stored in Determinant_LeastSquares.
void MakeMatrix_LeastSquares(int32_t m, const float* const* basis, int32_t n,
                             RealMatrix& M);
// Y_LeastSquares[i] := basis i . data; coeffs[i] := sum_j M(i, j) Y[j].
void ComputeCoefficients_LeastSquares(int32_t m, const float* const* basis,
                                      const float* data, int32_t n,
                                      const RealMatrix& M, float* coeffs);
// fit := sum_i coeffs[i] basis i over n points.
void ComputeFittedFunction_LeastSquares(int32_t m, const float* const* basis,
                                        int32_t n, const float* coeffs,
                                        float* fit);

void InitModule_LeastSquares();
