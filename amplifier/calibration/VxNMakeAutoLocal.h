// The working storage and the steps of the C-fast table generation
// (VxNMakeAuto.cpp); tests reach them here.
#pragma once
#include <cstdint>

namespace vxn_makeauto {

// Basis functions f0..f3 of the present time constant (f4 unused), the
// reference response, the present block's bandwidth.
extern float CFastFcns[5][16];
extern float NormData[16];
extern double ScaleHz;

// Gauss-Jordan inversion in place with full pivoting of the n x n
// row-major matrix; det its determinant. FALSE (with " Inversion
// impossible ") when a pivot left it 0.
bool InvertMat(float* m, int32_t n, double& det);
// The inverted Gram matrix of f0..f(n-1) into m; singular is set when it
// could not be inverted. The determinant.
double MakeCFastMatrix(int32_t n, float* m, bool& singular);
// dest := x x (row of m) applied to f0..f(n-1).
void ComputeEigenfunction(const float* m, int32_t n, int32_t row, double x, float* dest);
// dst[i] := step x the running trapezoid of src up to i.
void Integrate(const float* src, float* dst, double step);

}  // namespace vxn_makeauto
