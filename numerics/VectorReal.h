// Whole-array operations on 32-bit real vectors: fills and copies,
// scaling and offsets, decimation, accumulation, statistics, extrema,
// clipping, searching, histograms, element-wise arithmetic, standard
// functions, powers, sorting and correlation.
//
// A vector is a start address and an element count; indices are 0-based,
// counts and steps in elements. A NULL address or a count of 0 or less
// returns without effect (functions return 0, Search -1). Nothing is
// allocated; element-wise operations may write into their source.
// Part of the kernel library: includes nothing but the standard library.
#pragma once
#include <cstdint>

void InitModule_VectorReal();

void Set_VectorReal(float* dst, int32_t n, double value);
// Block move: overlapping areas are copied correctly.
void Copy_VectorReal(const float* src, float* dst, int32_t n);
// dst[k * dstStep] := src[k * srcStep] for k = 0 .. n-1.
void CopySkip_VectorReal(const float* src, float* dst, int32_t n, int32_t srcStep, int32_t dstStep);
void FromInt32_VectorReal(const int32_t* src, float* dst, int32_t n);
// Truncation toward zero.
void ToInt32_VectorReal(const float* src, int32_t* dst, int32_t n);
// Widening copy from the last element to the first: dst may start at src.
void ShortToLong_VectorReal(const float* src, double* dst, int32_t n);
// Narrowing copy, rounding to nearest.
void LongToShort_VectorReal(const double* src, float* dst, int32_t n);
void Offset_VectorReal(const float* src, float* dst, int32_t n, double offset);
// Inverts the sign bit of every element.
void Negate_VectorReal(const float* src, float* dst, int32_t n);
// dst := a x src + b, with the shortcuts a = 0, 1, -1 and b = 0.
void Scale_VectorReal(const float* src, float* dst, int32_t n, double a, double b);
// r := q + a x p; a = 1 adds, a = -1 gives q - p, a = 0 copies q.
void ScaleAndAdd_VectorReal(const float* p, const float* q, float* r, int32_t n, double a);
void Add_VectorReal(const float* p, const float* q, float* r, int32_t n);
void Subtract_VectorReal(const float* p, const float* q, float* r, int32_t n);
void Multiply_VectorReal(const float* p, const float* q, float* r, int32_t n);
void Divide_VectorReal(const float* p, const float* q, float* r, int32_t n);
// r := q + p (a 16-bit sweep added to a real sum).
void Accumulate_VectorReal(const int16_t* p, const float* q, float* r, int32_t n);
// Means of groups of g points, then a x mean + b; nothing unless n is a
// whole multiple of g.
void Compress_VectorReal(const float* src, float* dst, int32_t n, int32_t g, double a, double b);
// As Compress, adding a x mean + b to what dst holds.
void CompressAndAdd_VectorReal(const float* src, float* dst, int32_t n, int32_t g, double a, double b);
// 64-bit sum; with skipInvalid only finite elements count.
double Sum_VectorReal(const float* p, int32_t n, bool skipInvalid);
// Mean of what Sum counted; NaN when skipInvalid left nothing, 0 for
// an empty vector.
double Mean_VectorReal(const float* p, int32_t n, bool skipInvalid);
// Sample variance (divisor n - 1) and mean; 0 and mean unchanged for
// n <= 1.
double Variance_VectorReal(const float* p, int32_t n, double& mean);
double ScalarProduct_VectorReal(const float* p, const float* q, int32_t n);
// The first positions of the smallest and of the largest finite element,
// those a loop comparing each finite element with < and > keeps (-0 and
// +0 equal); FALSE when no element is finite.
bool FiniteLimits_VectorReal(const float* p, int32_t n, int32_t& minIndex, int32_t& maxIndex);
// Smallest and largest valid element (zeros skipped unless countZeros)
// and their first positions.
void Limits_VectorReal(const float* p, int32_t n, double& min, double& max, int32_t& minIndex, int32_t& maxIndex, bool countZeros);
// x <= low stores lowValue, x >= high stores highValue, each counted
// (the counts add to what they hold); crossed limits fill with lowValue.
void Clip_VectorReal(const float* src, float* dst, int32_t n, double low, double lowValue, int32_t& lowCount, double high, double highValue, int32_t& highCount);
// Position of the first element with lo <= x <= hi, or -1.
int32_t Search_VectorReal(const float* p, int32_t n, double lo, double hi);
// Counts (offset + x) / width, truncated, into m bins; quotients of -1
// or less count below, m or more above.
void Histogram_VectorReal(const float* p, int32_t n, double offset, double width, float* bins, int32_t m, int32_t& below, int32_t& above);
void ln_VectorReal(const float* src, float* dst, int32_t n);
void exp_VectorReal(const float* src, float* dst, int32_t n);
void sqrt_VectorReal(const float* src, float* dst, int32_t n);
void Inverse_VectorReal(const float* src, float* dst, int32_t n, double value);
// x to the power; 0 fills with 1, 1 copies, -1 inverts.
void Power_VectorReal(const float* src, float* dst, int32_t n, double power);
// Integer powers; square and cube in the element type.
void PowerInt_VectorReal(const float* src, float* dst, int32_t n, int32_t power);
// Ascending, stable, in place.
void InsertSort_VectorReal(float* p, int32_t n);
// r[i] := sum over j of p[j] x q[i + j], wrapping modulo n when circular,
// else n - i terms. r must differ from p and q.
void Correlate_VectorReal(const float* p, const float* q, float* r, int32_t n, bool circular);
