// Arithmetic on small dense matrices of 32-bit reals: sums, differences,
// scaling, products, transposition, inversion with determinant, linear
// systems by LU decomposition, and listing to the Notebook.
//
// A matrix is a fixed 26 x 26 array used from its top-left corner; every
// dimension passed with it must lie in 0 .. 25. A bad dimension writes
// " Matrix- Index out of range!" to the Notebook and the procedure does
// nothing else (functions then return 0 or FALSE).
#pragma once
#include <cstdint>

constexpr int32_t Size_Matrix = 26;
constexpr int32_t MaxIndex_Matrix = Size_Matrix - 1;

using RealMatrix = float[Size_Matrix][Size_Matrix];
using IntMatrix = int16_t[Size_Matrix][Size_Matrix];
using BoolMatrix = bool[Size_Matrix][Size_Matrix];

// R := A + B and R := A - B.
void AddMat_Matrix(RealMatrix& R, const RealMatrix& A, const RealMatrix& B,
                   int32_t rows, int32_t cols);
void SubMat_Matrix(RealMatrix& R, const RealMatrix& A, const RealMatrix& B,
                   int32_t rows, int32_t cols);
// Every element x := a x + b, computed in 64-bit and rounded on storing.
void ScaleMat_Matrix(RealMatrix& A, int32_t rows, int32_t cols, double a,
                     double b);
// R := A B for n x n matrices; each product of two elements in 32-bit, the
// sums in 64-bit. R may be A or B.
void MulSquareMat_Matrix(RealMatrix& R, const RealMatrix& A,
                         const RealMatrix& B, int32_t n);
// R (rows x cols) := A (rows x inner) B (inner x cols). R may be A or B.
void MulMat_Matrix(RealMatrix& R, const RealMatrix& A, const RealMatrix& B,
                   int32_t rows, int32_t inner, int32_t cols);
// Transposes in place the square of order max(rows, cols); with cols = 1
// nothing is done.
void TransposeMat_Matrix(RealMatrix& A, int32_t rows, int32_t cols);
// Inverts A in place by Gauss-Jordan elimination with full pivoting and
// returns the determinant; 0 for a singular matrix (A then stays partly
// reduced) or a bad order.
double InvertMat_Matrix(RealMatrix& A, int32_t n);
// Solves A x = b (b and x of n elements) by LU decomposition; A is replaced
// by its decomposition. FALSE, with Notebook messages, when A is singular.
bool SolveLinearSystem_Matrix(RealMatrix& A, const float* b, float* x,
                              int32_t n);

// One Notebook line per row: each element in fixed notation (fixed TRUE) or
// scientific notation with width and digits.
void WriteMat_Matrix(const RealMatrix& A, int32_t rows, int32_t cols,
                     int32_t width, int32_t digits, bool fixed);
// One line per row: a blank and "1" or "0" per element.
void WriteBoolMat_Matrix(const BoolMatrix& A, int32_t rows, int32_t cols);
// One line per row: each element as an integer right-aligned in width.
void WriteIntMat_Matrix(const IntMatrix& A, int32_t rows, int32_t cols,
                        int32_t width);

void InitModule_Matrix();
