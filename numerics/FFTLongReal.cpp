/*
 * Passes double arrays to the shared FFT kernel, with forward transforms using sign -1 and reverse
 * ones +1; the bounded forms first check that n fits both arrays, and initialisation sets up
 * LongMath once.
 */
#include "numerics/FFTLongReal.h"

#include "numerics/FFTKernel.h"
#include "numerics/LongMath.h"

namespace {
bool initialized = false;

bool Fits(int32_t n, int32_t reHigh, int32_t imHigh) {
  // Widening to int64_t keeps a high bound of INT32_MAX from overflowing; n = 8 needs both highs
  // at least 7.
  return n <= static_cast<int64_t>(reHigh) + 1 && n <= static_cast<int64_t>(imHigh) + 1;
}
}  // namespace

void InitModule_FFTLongReal() {
  // Later calls return at once.
  if (initialized) return;
  initialized = true;
  InitModule_LongMath();
}

bool Forward_FFTLongReal(int32_t n, double* re, double* im) {
  return fft_impl::Transform(re, im, n, -1);
}

bool Reverse_FFTLongReal(int32_t n, double* re, double* im) {
  return fft_impl::Transform(re, im, n, +1);
}

bool Forward_FFTLongReal(int32_t n, double* re, int32_t reHigh, double* im, int32_t imHigh) {
  // The && means the kernel runs only when the length fits.
  return Fits(n, reHigh, imHigh) && fft_impl::Transform(re, im, n, -1);
}

bool Reverse_FFTLongReal(int32_t n, double* re, int32_t reHigh, double* im, int32_t imHigh) {
  return Fits(n, reHigh, imHigh) && fft_impl::Transform(re, im, n, +1);
}
