/*
 * Averages power spectra over consecutive blocks of a trace window, using module-wide buffers, and
 * lists the bin frequencies that go with them. Both computations size their block with
 * GetInputPointsPerSpectrum_OnlineSpectrum, so a density vector and a frequency vector from the
 * same window have the same length, and both pair value k with bin k + 1.
 * InitModule_OnlineSpectrum initializes the FFT module once; later calls do nothing.
 */
#include "analysis/OnlineSpectrum.h"

#include <cmath>

#include "numerics/FFTLongReal.h"

namespace {

constexpr int32_t kBlock = 1024;
double RealPart[kBlock];
double ImmaginaryPart[kBlock];
double AccumulatedSpectrum[kBlock / 2 + 1];
bool initialized = false;

}  // namespace

int32_t GetInputPointsPerSpectrum_OnlineSpectrum(int32_t n) {
  if (n >= kBlock) return kBlock;
  // Example: n = 300 gives 256, and n = 5 still gives 8, which the callers below reject as fewer
  // than 16.
  int32_t N = 8;
  while (N * 2 <= n) N *= 2;
  return N;
}

int32_t GetOutputPointsPerSpectrum_OnlineSpectrum(int32_t n) {
  return GetInputPointsPerSpectrum_OnlineSpectrum(n) / 2;
}

int32_t ComputeDensity_OnlineSpectrum(double* out, const float* samples, int32_t n, double dt) {
  if (!out || !samples) return 0;
  const int32_t N = GetInputPointsPerSpectrum_OnlineSpectrum(n);
  if (N < 16) return 0;
  for (double& a : AccumulatedSpectrum) a = 0.0;
  int32_t blocks = 0;
  // Only whole blocks are used: n = 2500 gives N = 1024 and two blocks, starting at 0 and 1024,
  // and the last 452 samples are left out.
  for (int64_t start = 0; start + N <= n; start += N) {
    for (int32_t i = 0; i < N; ++i) RealPart[i] = samples[start + i];
    if (!ForwardOfReal_FFTLongReal(N, RealPart, ImmaginaryPart)) return 0;
    // Bins 1 .. N/2: the constant component is left out, so value k is
    // paired with its own frequency (k + 1) / (N dt); the Nyquist bin has
    // no mirror image and is not doubled.
    for (int32_t k = 1; k <= N / 2; ++k) {
      const double power = RealPart[k] * RealPart[k] + ImmaginaryPart[k] * ImmaginaryPart[k];
      AccumulatedSpectrum[k] += (k == N / 2 ? 1.0 : 2.0) * power * dt / N;
    }
    ++blocks;
  }
  // blocks is at least 1 here, since any N of 16 or more is no greater than n.
  for (int32_t k = 0; k < N / 2; ++k) out[k] = std::log10(AccumulatedSpectrum[k + 1] / blocks);
  return N / 2;
}

int32_t ComputeFrequency_OnlineSpectrum(double* out, const float*, int32_t n, double dt) {
  if (!out) return 0;
  const int32_t N = GetInputPointsPerSpectrum_OnlineSpectrum(n);
  if (N < 16) return 0;
  for (int32_t k = 0; k < N / 2; ++k) out[k] = std::log10((k + 1) / (N * dt));
  return N / 2;
}

void InitModule_OnlineSpectrum() {
  if (initialized) return;
  initialized = true;
  InitModule_FFTLongReal();
}
