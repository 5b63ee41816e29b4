// Complex FFT in place on separate arrays of 64-bit real and imaginary parts.
// Forward: sign -1; Reverse: sign +1; no scaling (the caller divides the
// reverse transform by n). n must be a power of two: any other length, a
// NULL array, or (in the forms with bounds) a length beyond an array's
// high bound + 1 is refused with FALSE and the arrays are left untouched.
#pragma once
#include <cstdint>

void InitModule_FFTLongReal();

bool Forward_FFTLongReal(int32_t n, double* re, double* im);
bool Reverse_FFTLongReal(int32_t n, double* re, double* im);
bool Forward_FFTLongReal(int32_t n, double* re, int32_t reHigh, double* im, int32_t imHigh);
bool Reverse_FFTLongReal(int32_t n, double* re, int32_t reHigh, double* im, int32_t imHigh);

// The forward transform of n real samples (in re; im is ignored on entry):
// the same spectrum as Forward with im all zero, in about half the time.
bool ForwardOfReal_FFTLongReal(int32_t n, double* re, double* im);
