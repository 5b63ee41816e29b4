// Power spectra of a trace window for the parametric graph entries: the
// decimal logarithms of the one-sided spectral density (the average over
// consecutive blocks of at most 1024 points) and of the matching
// frequencies.
#pragma once
#include <cstdint>

// Points per block: 1024 from 1024 points on, else the largest power of
// two not above n, at least 8.
int32_t GetInputPointsPerSpectrum_OnlineSpectrum(int32_t n);
int32_t GetOutputPointsPerSpectrum_OnlineSpectrum(int32_t n);
// Value k: log10 of the density of bin k + 1 (the constant component is
// left out), for k = 0 .. N/2 - 1; the number written, 0 when the window
// has fewer than 16 points or there is no output.
int32_t ComputeDensity_OnlineSpectrum(double* out, const float* samples, int32_t n, double dt);
// Value k: log10((k + 1) / (N dt)).
int32_t ComputeFrequency_OnlineSpectrum(double* out, const float* samples, int32_t n, double dt);

void InitModule_OnlineSpectrum();
