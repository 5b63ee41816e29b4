// Complex FFT in place on separate arrays of 32-bit real and imaginary parts.
// Forward: sign -1; Reverse: sign +1; no scaling (the caller divides the
// reverse transform by n). n must be a power of two: any other length, a
// NULL array, or (in the forms with bounds) a length beyond an array's
// high bound + 1 is refused with FALSE and the arrays are left untouched.
#pragma once
#include <cstdint>

void InitModule_FFTReal();

bool Forward_FFTReal(int32_t n, float* re, float* im);
bool Reverse_FFTReal(int32_t n, float* re, float* im);
bool Forward_FFTReal(int32_t n, float* re, int32_t reHigh, float* im, int32_t imHigh);
bool Reverse_FFTReal(int32_t n, float* re, int32_t reHigh, float* im, int32_t imHigh);

// The forward transform of n real samples (in re; im is ignored on entry):
// the same spectrum as Forward with im all zero, in about half the time.
bool ForwardOfReal_FFTReal(int32_t n, float* re, float* im);
