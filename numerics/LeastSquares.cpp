/*
 * Fits a data vector by basis vectors through the normal equations. BuildAndInvert fills the
 * symmetric normal matrix with the pairwise scalar products of the basis and inverts it in place,
 * leaving the determinant in Determinant_LeastSquares. Coefficients then puts each basis-data
 * product into Y_LeastSquares and multiplies the vector by the inverted matrix. Fit_LeastSquares
 * runs both steps on M_LeastSquares, while a matrix made once by MakeMatrix_LeastSquares can be
 * handed to ComputeCoefficients_LeastSquares for any data over the same basis and length.
 */
#include "numerics/LeastSquares.h"

#include "core/Hooks.h"
#include "numerics/VectorReal.h"

RealMatrix M_LeastSquares;
float Y_LeastSquares[Size_Matrix];
double Determinant_LeastSquares = 0.0;

namespace {

bool initialized = false;

// The basis count indexes the normal matrix and Y_LeastSquares: outside
// 0 .. 25 nothing may be built (the inversion refuses such orders anyway).
bool CountOk(int32_t m, const float* const* basis) {
  if (m < 0 || m > MaxIndex_Matrix) {
    WriteLine_Hooks(" Matrix- Index out of range!");
    return false;
  }
  // A count of 0 needs no basis; any other count needs the address array.
  return m == 0 || basis != nullptr;
}

void BuildAndInvert(int32_t m, const float* const* basis, int32_t n,
                    RealMatrix& M) {
  for (int32_t i = 0; i < m; ++i) {
    // Only j <= i is computed and then mirrored, since basis i . basis j equals basis j . basis i;
    // each product is narrowed to float, the matrix element type.
    for (int32_t j = 0; j <= i; ++j) {
      const float v = static_cast<float>(ScalarProduct_VectorReal(basis[i], basis[j], n));
      M[i][j] = v;
      M[j][i] = v;
    }
  }
  Determinant_LeastSquares = InvertMat_Matrix(M, m);
}

void Coefficients(int32_t m, const float* const* basis, const float* data,
                  int32_t n, const RealMatrix& M, float* coeffs) {
  for (int32_t i = 0; i < m; ++i)
    Y_LeastSquares[i] = static_cast<float>(ScalarProduct_VectorReal(basis[i], data, n));
  for (int32_t i = 0; i < m; ++i) {
    double sum = 0.0;
    // The products are summed in double before the coefficient is narrowed to float.
    for (int32_t j = 0; j < m; ++j) sum += static_cast<double>(M[i][j]) * Y_LeastSquares[j];
    coeffs[i] = static_cast<float>(sum);
  }
}

}  // namespace

void MakeMatrix_LeastSquares(int32_t m, const float* const* basis, int32_t n,
                             RealMatrix& M) {
  if (!CountOk(m, basis)) {
    Determinant_LeastSquares = 0.0;
    return;
  }
  BuildAndInvert(m, basis, n, M);
}

void ComputeCoefficients_LeastSquares(int32_t m, const float* const* basis,
                                      const float* data, int32_t n,
                                      const RealMatrix& M, float* coeffs) {
  // Unlike the other two entry points, a refused call here leaves Determinant_LeastSquares as it
  // was.
  if (!CountOk(m, basis) || (m > 0 && coeffs == nullptr)) return;
  Coefficients(m, basis, data, n, M, coeffs);
}

void Fit_LeastSquares(int32_t m, const float* const* basis, const float* data,
                      int32_t n, float* coeffs) {
  if (!CountOk(m, basis) || (m > 0 && coeffs == nullptr)) {
    Determinant_LeastSquares = 0.0;
    return;
  }
  BuildAndInvert(m, basis, n, M_LeastSquares);
  Coefficients(m, basis, data, n, M_LeastSquares, coeffs);
  // A singular normal matrix is left partly reduced by the inversion; the
  // products with it mean nothing, so the fit reports zeros instead.
  if (Determinant_LeastSquares == 0.0)
    for (int32_t i = 0; i < m; ++i) coeffs[i] = 0.0f;
}

void ComputeFittedFunction_LeastSquares(int32_t m, const float* const* basis,
                                        int32_t n, const float* coeffs,
                                        float* fit) {
  if (fit == nullptr || n <= 0) return;
  // The fit is cleared first, so a count of 0 or a missing basis or coefficient array still yields
  // n zeros.
  Set_VectorReal(fit, n, 0.0);
  if (m <= 0 || basis == nullptr || coeffs == nullptr) return;
  for (int32_t i = 0; i < m; ++i) ScaleAndAdd_VectorReal(basis[i], fit, fit, n, coeffs[i]);
}

void InitModule_LeastSquares() {
  // Repeated calls return at once; the first also initialises the matrix and vector modules.
  if (initialized) return;
  initialized = true;
  InitModule_Matrix();
  InitModule_VectorReal();
}
