/*
 * Turns records of 16-bit noise samples into one-sided power spectra, sums them in a caller's
 * accumulator, averages the sum into widening frequency bands and draws the bands on log-log axes.
 * A caller makes a window once with MakeWindow_SpectrumReal, feeds each record to
 * Accumulate_SpectrumReal or AccumWithMeanAndWindow_SpectrumReal, then calls Compress_SpectrumReal
 * and the two plot routines. The band widths live in ComprFactors_SpectrumReal and
 * NComprPoints_SpectrumReal, which Compress_SpectrumReal and GetFrequencies_SpectrumReal both
 * recompute, so these globals always describe the last of those calls.
 */
#include "measure/SpectrumReal.h"

#include <cmath>

#include "core/Decode.h"
#include "numerics/FFTReal.h"
#include "window/Graphics.h"

int32_t BinConstant_SpectrumReal = 10;
int16_t ComprFactors_SpectrumReal[kMaxBands_SpectrumReal];
int32_t NComprPoints_SpectrumReal = 0;

namespace {

// Exactly one bit set and at least 2: 8 gives 8 & 7 = 0 and passes; 0, 1, 6 and every negative n
// fail.
bool PowerOfTwo(int32_t n) { return n >= 2 && (n & (n - 1)) == 0; }

}  // namespace

void InitModule_SpectrumReal() {
  InitModule_FFTReal();
  BinConstant_SpectrumReal = 10;
}

// Trace for n = 64, B = 10 (32 bins): bins 0..9 give ten 1-bin bands, bins 10..19 five 2-bin
// bands, bins 20..31 four 3-bin bands, so 19 bands. Bins that 63 bands cannot reach are left out
// of every band.
void ComputeCompression_SpectrumReal(int32_t n, int32_t b) {
  if (b < 1) b = 10;
  // Clearing all 64 widths makes every entry past the count read 0.
  for (int16_t& w : ComprFactors_SpectrumReal) w = 0;
  const int32_t bins = n > 0 ? n / 2 : 0;
  int32_t s = 0, i = 0;
  // The bound keeps at least the last entry unused, so the count is at most 63.
  while (s < bins && i < kMaxBands_SpectrumReal - 1) {
    int32_t w = s / b + 1;
    // Trims the last band so the bands end exactly at bin n / 2 - 1 and never read past the
    // accumulator.
    if (w > bins - s) w = bins - s;
    ComprFactors_SpectrumReal[i] = int16_t(w > 32767 ? 32767 : w);
    s += ComprFactors_SpectrumReal[i];
    ++i;
  }
  NComprPoints_SpectrumReal = i;
  // Stores the B actually used, so a B below 1 is remembered as 10.
  BinConstant_SpectrumReal = b;
}

void Zero_SpectrumReal(float* values, int32_t high) {
  if (values == nullptr) return;
  // high is inclusive: high + 1 values are cleared, none when high is negative.
  for (int32_t i = 0; i <= high; ++i) values[i] = 0.0f;
}

void MakeWindow_SpectrumReal(int32_t n, int32_t m, float* window, double& meanSquare) {
  // Stays 1 when nothing is written, so a divisor taken from it is never 0.
  meanSquare = 1.0;
  if (window == nullptr || n <= 0) return;
  for (int32_t i = 0; i < n; ++i) window[i] = 1.0f;
  // Clipping m to n / 2 keeps the two tapers from crossing. Example n = 8, m = 2: the window is 0,
  // 1, 1, 1, 1, 1, 1, 0, the squares sum to 6 and meanSquare is 0.75.
  if (m > n / 2) m = n / 2;
  for (int32_t i = 0; i < m; ++i) {
    const float w = float(1.0 - std::cos(M_PI * i / m));
    window[i] = w;
    window[n - 1 - i] = w;
  }
  double squares = 0.0;
  for (int32_t i = 0; i < n; ++i) squares += double(window[i]) * window[i];
  meanSquare = squares / n;
}

// When the check or the transform fails, power is left as it was.
void ComputeSpectrum_SpectrumReal(float* re, float* im, double x, int32_t n, float* power) {
  if (re == nullptr || im == nullptr || power == nullptr || !PowerOfTwo(n)) return;
  // The record is real, so the half-size transform gives the same spectrum.
  if (!ForwardOfReal_FFTReal(n, re, im)) return;
  const double scale = 2.0 * x / n;
  // power may alias re: each step reads re[k] and im[k] before writing power[k] at the same index,
  // so no bin is read after it is overwritten.
  for (int32_t k = 0; k <= n / 2; ++k) power[k] = float(scale * (double(re[k]) * re[k] + double(im[k]) * im[k]));
}

void Accumulate_SpectrumReal(const int16_t* samples, float* re, float* im, double voltsPerUnit, double x, int32_t n,
                             float* accumulator) {
  if (samples == nullptr || re == nullptr || accumulator == nullptr || !PowerOfTwo(n)) return;
  for (int32_t i = 0; i < n; ++i) re[i] = float(samples[i] * voltsPerUnit);
  // The power is written back into re, so re holds the spectrum afterwards; bin n / 2 is computed
  // but never added to the accumulator.
  ComputeSpectrum_SpectrumReal(re, im, x, n, re);
  for (int32_t k = 0; k < n / 2; ++k) accumulator[k] += re[k];
}

void AccumWithMeanAndWindow_SpectrumReal(const int16_t* samples, float* re, float* im, double voltsPerUnit, double x,
                                         int32_t n, const float* window, double windowMeanSquare, double& meanSum,
                                         float* accumulator) {
  if (samples == nullptr || re == nullptr || im == nullptr || window == nullptr || accumulator == nullptr ||
      !PowerOfTwo(n))
    return;
  int64_t sum = 0;
  // A 64-bit sum cannot overflow for n 16-bit samples.
  for (int32_t i = 0; i < n; ++i) sum += samples[i];
  const double mean = double(sum) / n;
  const float m = float(mean), volts = float(voltsPerUnit);
  for (int32_t i = 0; i < n; ++i) re[i] = (float(samples[i]) - m) * volts * window[i];
  if (!ForwardOfReal_FFTReal(n, re, im)) return;
  // The power of each bin, divided by the window's mean square, straight
  // into the accumulator.
  const double divisor = windowMeanSquare > 0.0 ? windowMeanSquare : 1.0;
  const float scale = float(2.0 * x / n / divisor);
  for (int32_t k = 0; k < n / 2; ++k) accumulator[k] += scale * (re[k] * re[k] + im[k] * im[k]);
  // Only a record whose transform succeeded adds its mean, so meanSum keeps step with the spectra
  // summed; Compress_SpectrumReal later divides it by their number.
  meanSum += mean;
}

void Compress_SpectrumReal(const float* accumulator, double meanValue, double interval, int32_t n, int32_t spectra,
                           CompressedSpectrum& spectrum) {
  // Rebuilds the bands from the current BinConstant_SpectrumReal, so it must equal the B in use
  // while the spectra were summed.
  ComputeCompression_SpectrumReal(n, BinConstant_SpectrumReal);
  spectrum = CompressedSpectrum{};
  spectrum.mean = spectra > 0 ? meanValue / spectra : meanValue;
  // A zero or negative record time gives a step of 1 rather than a division by zero.
  spectrum.frequencyStep = n * interval > 0.0 ? 1.0 / (n * interval) : 1.0;
  spectrum.points = n;
  spectrum.spectra = spectra;
  spectrum.binConstant = BinConstant_SpectrumReal;
  spectrum.count = NComprPoints_SpectrumReal;
  // With no accumulator the header is filled and every band value stays 0.
  if (accumulator == nullptr) return;
  const double e = spectra > 0 ? 1.0 / spectra : 1.0;
  int32_t bin = 0;
  for (int32_t i = 0; i < spectrum.count; ++i) {
    double sum = 0.0;
    // Bands are contiguous: bin walks from 0 and each band reads the next
    // ComprFactors_SpectrumReal[i] bins. Example: 4 spectra, a 2-bin band with sums 8 and 12 gives
    // 20 × 0.25 / 2 = 2.5.
    for (int32_t j = 0; j < ComprFactors_SpectrumReal[i]; ++j) sum += accumulator[bin + j];
    bin += ComprFactors_SpectrumReal[i];
    spectrum.values[i] = float(sum * e / ComprFactors_SpectrumReal[i]);
  }
}

void GetFrequencies_SpectrumReal(CompressedSpectrum spectrum, float* frequencies) {
  if (frequencies == nullptr) return;
  // Recomputing from the spectrum's own points and B lets frequencies be taken for a stored
  // spectrum, but overwrites the global band table.
  ComputeCompression_SpectrumReal(spectrum.points, spectrum.binConstant);
  int32_t count = spectrum.count;
  if (count > NComprPoints_SpectrumReal) count = NComprPoints_SpectrumReal;
  if (count < 1) return;
  frequencies[0] = 0.0f;
  // Band 0 is one bin wide, so u + 1 is the first bin of band i.
  int32_t u = 0;
  for (int32_t i = 1; i < count; ++i) {
    const int32_t v = u + ComprFactors_SpectrumReal[i];
    // Example with 1-bin bands: i = 1 has u = 0, v = 1, (0 + 1) / 2 + 1 = 1, so bin 1; i = 2 has u
    // = 1, v = 2, giving bin 2.
    frequencies[i] = float(spectrum.frequencyStep * ((u + v) / 2 + 1));
    u = v;
  }
}

void MakePlotCoords_SpectrumReal(GraphicsWindow* window, const CompressedSpectrum& spectrum) {
  if (window == nullptr) return;
  double vmax = 0.0;
  const int32_t count = spectrum.count < kMaxBands_SpectrumReal ? spectrum.count : kMaxBands_SpectrumReal;
  // Band 0, the zero-frequency band, is left out of the maximum.
  for (int32_t i = 1; i < count; ++i)
    if (spectrum.values[i] > vmax) vmax = spectrum.values[i];
  // Example: vmax = 3e-5 has log10 -4.52, truncated to -4, so top = -3 and bottom = -9; vmax = 0.5
  // gives top 1. No positive value gives top 0.
  const double top = vmax > 0.0 ? std::trunc(std::log10(vmax)) + 1.0 : 0.0;
  const double bottom = top - 6.0;
  const double step = spectrum.frequencyStep > 0.0 ? spectrum.frequencyStep : 1.0;
  const double left = std::log10(step) - 0.5;
  // Example: step 10 Hz and 1024 points give left 0.5 and right 0.5 + 1 + log10(512), about 4.21.
  const double right = left + 1.0 + (spectrum.points >= 2 ? std::log10(double(spectrum.points / 2)) : 0.0);
  ClearWindow_Graphics(window);
  SetScaling_Graphics(window, left, bottom, right, top);
  char text[16];
  SetLineType_Graphics(window, 2);
  for (int32_t d = int32_t(bottom); d <= int32_t(top); ++d) {
    Line_Graphics(window, left, d, right, d);
    Integer_Decode(d, text, 3);
    Text_Graphics(window, left, d, text);
  }
  SetLineType_Graphics(window, 0);
  for (int32_t d = int32_t(left); d <= int32_t(right); ++d) {
    Line_Graphics(window, d, bottom, d, top);
    Integer_Decode(d, text, 3);
    Text_Graphics(window, d, bottom, text);
  }
}

void PlotSpectrum_SpectrumReal(GraphicsWindow* window, const CompressedSpectrum& spectrum) {
  if (window == nullptr) return;
  float frequencies[kMaxBands_SpectrumReal] = {};
  GetFrequencies_SpectrumReal(spectrum, frequencies);
  SetMarker_Graphics(window, 5);
  const int32_t count = spectrum.count < kMaxBands_SpectrumReal ? spectrum.count : kMaxBands_SpectrumReal;
  for (int32_t i = 1; i < count; ++i) {
    // Band 0 and any band with a frequency of 0 or less get no marker, since its logarithm is
    // undefined.
    if (!(frequencies[i] > 0.0f)) continue;
    // A band whose value is 0 or less is placed at -100, below any decade the axes show.
    const double y = spectrum.values[i] > 0.0f ? std::log10(double(spectrum.values[i])) : -100.0;
    Marker_Graphics(window, std::log10(double(frequencies[i])), y);
  }
}
