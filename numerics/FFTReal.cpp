#include "numerics/FFTReal.h"

#include "numerics/FFTKernel.h"
#include "numerics/LongMath.h"

namespace {
bool initialized = false;

bool Fits(int32_t n, int32_t reHigh, int32_t imHigh) {
  return n <= static_cast<int64_t>(reHigh) + 1 && n <= static_cast<int64_t>(imHigh) + 1;
}
}  // namespace

void InitModule_FFTReal() {
  if (initialized) return;
  initialized = true;
  InitModule_LongMath();
}

bool Forward_FFTReal(int32_t n, float* re, float* im) {
  return fft_impl::Transform(re, im, n, -1);
}

bool Reverse_FFTReal(int32_t n, float* re, float* im) {
  return fft_impl::Transform(re, im, n, +1);
}

bool Forward_FFTReal(int32_t n, float* re, int32_t reHigh, float* im, int32_t imHigh) {
  return Fits(n, reHigh, imHigh) && fft_impl::Transform(re, im, n, -1);
}

bool Reverse_FFTReal(int32_t n, float* re, int32_t reHigh, float* im, int32_t imHigh) {
  return Fits(n, reHigh, imHigh) && fft_impl::Transform(re, im, n, +1);
}
