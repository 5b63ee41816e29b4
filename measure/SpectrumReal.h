// Noise spectra: repeated records of sampled noise become an averaged
// one-sided power spectrum, compressed into frequency bands that widen with
// frequency (at most 63 points, roughly even on a logarithmic axis) and
// drawn on log-log axes. All arrays are the caller's 32-bit reals; records
// are n points, n a power of two; the accumulator holds bins 0 .. n/2 - 1.
#pragma once
#include <cstdint>

struct GraphicsWindow;

constexpr int32_t kMaxBands_SpectrumReal = 64;

struct CompressedSpectrum {
  double mean = 0.0;           // the mean value passed in / number of spectra
  double frequencyStep = 0.0;  // 1 / (n x sample interval), Hz
  int32_t points = 0;          // n, the record length of each spectrum
  int32_t spectra = 0;         // spectra summed in the accumulator
  int32_t binConstant = 0;     // B of the bands
  int32_t count = 0;           // bands in use
  float values[kMaxBands_SpectrumReal] = {};  // mean power of each band, averaged over the spectra summed
};

// The band-widening constant B (10 by default): band i starting at bin s is
// s DIV B + 1 bins wide.
extern int32_t BinConstant_SpectrumReal;
extern int16_t ComprFactors_SpectrumReal[kMaxBands_SpectrumReal];  // band widths in bins
extern int32_t NComprPoints_SpectrumReal;                          // bands in use, at most 63

// Bands over the n DIV 2 bins of an n-point record; B below 1 is taken as 10.
void ComputeCompression_SpectrumReal(int32_t n, int32_t binConstant);
void Zero_SpectrumReal(float* values, int32_t high);
// All n points 1, the first and last m tapered as 1 - cos(pi i / m);
// meanSquare = sum of squares / n.
void MakeWindow_SpectrumReal(int32_t n, int32_t m, float* window, double& meanSquare);
// Transforms the record in re in place (im overwritten) and writes the
// power 2 x / n (re^2 + im^2) of bins 0 .. n/2 into power (which may be re).
// Nothing is written unless n is a power of two of at least 2.
void ComputeSpectrum_SpectrumReal(float* re, float* im, double x, int32_t n, float* power);
// The power spectrum of the samples in volts added to the accumulator.
void Accumulate_SpectrumReal(const int16_t* samples, float* re, float* im, double voltsPerUnit, double x, int32_t n,
                             float* accumulator);
// As Accumulate, but with the samples' mean taken off and the window
// applied first; the power is divided by the window's mean square and the
// mean (AD units) added to meanSum.
void AccumWithMeanAndWindow_SpectrumReal(const int16_t* samples, float* re, float* im, double voltsPerUnit, double x,
                                         int32_t n, const float* window, double windowMeanSquare, double& meanSum,
                                         float* accumulator);
// Band means of the accumulator, averaged over the spectra it summed.
void Compress_SpectrumReal(const float* accumulator, double meanValue, double interval, int32_t n, int32_t spectra,
                           CompressedSpectrum& spectrum);
// Frequency of the middle bin of each band (band 0: 0 Hz) into
// frequencies[0 .. count - 1].
void GetFrequencies_SpectrumReal(CompressedSpectrum spectrum, float* frequencies);
// Clears the window and scales it to decades: six below the largest band
// value, and the record's frequency range; grid lines at every decade.
void MakePlotCoords_SpectrumReal(GraphicsWindow* window, const CompressedSpectrum& spectrum);
// A marker per band 1 .. count - 1 at (log10 frequency, log10 value).
void PlotSpectrum_SpectrumReal(GraphicsWindow* window, const CompressedSpectrum& spectrum);
void InitModule_SpectrumReal();
