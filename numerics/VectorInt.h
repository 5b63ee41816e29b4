// Whole-array operations on 16-bit signed integer vectors: conversions to
// and from reals with rounding and clipping, fills, copies, interleaving,
// offsets, scaling, shifts, masks, decimation, 32-bit accumulation,
// statistics, extrema, histograms and the three additive checksums.
//
// A vector is a start address and an element count; indices are 0-based,
// counts and steps in elements. A NULL address or a count of 0 or less
// returns without effect (functions return 0, Search_VectorInt -1).
// Integer results keep the low 16 bits of the 32-bit value unless a clip
// flag saturates them. NEAREST rounds halves away from zero, TRUNC goes
// toward zero. Element-wise operations may write into their source.
// Part of the kernel library: includes nothing but the standard library.
#pragma once
#include <cstdint>

void InitModule_VectorInt();

void Set_VectorInt(int16_t* dst, int32_t n, int32_t value);
void SetSkip_VectorInt(int16_t* dst, int32_t n, int32_t step, int32_t value);
void Copy_VectorInt(const int16_t* src, int16_t* dst, int32_t n);
void CopySkip_VectorInt(const int16_t* src, int16_t* dst, int32_t n,
                        int32_t srcStep, int32_t dstStep);

void Float_VectorInt(const int16_t* src, float* dst, int32_t n);
void LFloat_VectorInt(const int16_t* src, double* dst, int32_t n);
// dst := scale x (x + offset); samples at the ends of the 16-bit range are
// marked with -32767 x scale and 32767 x scale.
void FloatAndScale_VectorInt(const int16_t* src, float* dst, int32_t n,
                             double scale, int16_t offset);
void Round_VectorInt(const float* src, int16_t* dst, int32_t n);
void LRound_VectorInt(const double* src, int16_t* dst, int32_t n);
void ScaleAndRound_VectorInt(const float* src, int16_t* dst, int32_t n,
                             double a, double b, bool clip);
void Scale_VectorInt(const int16_t* src, int16_t* dst, int32_t n, double a,
                     double b, bool clip);
void Offset_VectorInt(const int16_t* src, int16_t* dst, int32_t n,
                      int32_t offset, bool clip);
void Negate_VectorInt(const int16_t* src, int16_t* dst, int32_t n);
void ScaleAndAdd_VectorInt(const int16_t* p, const int16_t* q, int16_t* r,
                           int32_t n, double a);
void Add_VectorInt(const int16_t* p, const int16_t* q, int16_t* r, int32_t n);
void Subtract_VectorInt(const int16_t* p, const int16_t* q, int16_t* r,
                        int32_t n);
// Logical shift of the 16-bit pattern: left for shift > 0, right for
// shift < 0. The shift count is taken modulo 32.
void Shift_VectorInt(const int16_t* src, int16_t* dst, int32_t n,
                     int32_t shift);
// The 32-bit product shifted right (left for a negative shift) with zeros
// entering; the count is taken modulo 32.
void Multiply_VectorInt(const int16_t* p, const int16_t* q, int16_t* r,
                        int32_t n, int32_t shift);
// (p shifted left by shift as a 32-bit value) / q, truncated. A zero
// divisor gives 32767 for a positive, -32768 for a negative and 0 for a
// zero dividend.
void Divide_VectorInt(const int16_t* p, const int16_t* q, int16_t* r,
                      int32_t n, int32_t shift);
void And_VectorInt(const int16_t* p, const int16_t* q, int16_t* r, int32_t n);
void Or_VectorInt(const int16_t* p, const int16_t* q, int16_t* r, int32_t n);
void Mask_VectorInt(const int16_t* src, int16_t* dst, int32_t n,
                    uint16_t andMask, uint16_t orMask, uint16_t xorMask);

void Compress_VectorInt(const int16_t* src, float* dst, int32_t n, int32_t g,
                        double a, double b);
void CompressInt_VectorInt(const int16_t* src, int16_t* dst, int32_t n,
                           int32_t g);
void CompressAndAdd_VectorInt(const int16_t* src, float* dst, int32_t n,
                              int32_t g, double a, double b);
void AccumArray32_VectorInt(const int16_t* p, const int32_t* q, int32_t* r,
                            int32_t n);
void DivArray32_VectorInt(const int32_t* p, int16_t* dst, int32_t n,
                          int32_t divisor);

double Sum_VectorInt(const int16_t* p, int32_t n);
double Mean_VectorInt(const int16_t* p, int32_t n);
// Sample variance (divisor n - 1); mean returned. 0 and mean unchanged for
// n <= 1.
double Variance_VectorInt(const int16_t* p, int32_t n, double& mean);
double ScalarProduct_VectorInt(const int16_t* p, const int16_t* q, int32_t n);
void Limits_VectorInt(const int16_t* p, int32_t n, int32_t& min, int32_t& max,
                      int32_t& minIndex, int32_t& maxIndex, bool countZeros);
void Clip_VectorInt(const int16_t* src, int16_t* dst, int32_t n, int32_t low,
                    int32_t lowValue, int32_t& lowCount, int32_t high,
                    int32_t highValue, int32_t& highCount);
int32_t Search_VectorInt(const int16_t* p, int32_t n, int32_t value);
void Histogram_VectorInt(const int16_t* p, int32_t n, int32_t offset,
                         int32_t width, float* bins, int32_t m,
                         int32_t& below, int32_t& above);
void InsertSort_VectorInt(int16_t* p, int32_t n);

// Additive checksums over a byte count, sums modulo 2^32.
int32_t Checksum8_VectorInt(const void* address, int32_t count);
int32_t Checksum16_VectorInt(const void* address, int32_t count);
int32_t Checksum32_VectorInt(const void* address, int32_t count);
