// The butterfly loops run over distinct quarters of the data; let the
// vectoriser weigh its run-time checks (refused by the -O2 default).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

#include "numerics/FFTReal.h"

#include "numerics/FFTKernel.h"
#include "numerics/LongMath.h"
#include "platform/PClones.h"

namespace {
bool initialized = false;

bool Fits(int32_t n, int32_t reHigh, int32_t imHigh) {
  return n <= static_cast<int64_t>(reHigh) + 1 && n <= static_cast<int64_t>(imHigh) + 1;
}

// The whole transform is compiled for AVX2 and for plain x86-64 and
// chosen when the program loads; the arithmetic is the same in both.
CLONES_PClones("avx2", "default") bool Complex(float* re, float* im, int32_t n,
                                                             int sign) {
  return fft_impl::Transform(re, im, n, sign);
}

CLONES_PClones("avx2", "default") bool OfReal(float* re, float* im, int32_t n) {
  return fft_impl::RealTransform(re, im, n, -1);
}
}  // namespace

void InitModule_FFTReal() {
  if (initialized) return;
  initialized = true;
  InitModule_LongMath();
}

bool Forward_FFTReal(int32_t n, float* re, float* im) {
  return Complex(re, im, n, -1);
}

bool Reverse_FFTReal(int32_t n, float* re, float* im) {
  return Complex(re, im, n, +1);
}

bool Forward_FFTReal(int32_t n, float* re, int32_t reHigh, float* im, int32_t imHigh) {
  return Fits(n, reHigh, imHigh) && Complex(re, im, n, -1);
}

bool Reverse_FFTReal(int32_t n, float* re, int32_t reHigh, float* im, int32_t imHigh) {
  return Fits(n, reHigh, imHigh) && Complex(re, im, n, +1);
}

bool ForwardOfReal_FFTReal(int32_t n, float* re, float* im) { return OfReal(re, im, n); }
