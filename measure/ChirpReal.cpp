#include "measure/ChirpReal.h"

#include <cmath>
#include <complex>
#include <vector>

#include "daq/Tanq.h"
#include "daq/TanqBase.h"

namespace {

bool Valid(int32_t n) { return n >= 4 && n <= kMaxPoints_ChirpReal && n % 2 == 0; }

// Bin k of the discrete Fourier transform of n points.
std::complex<double> Bin(const float* x, int32_t n, int32_t k) {
  std::complex<double> sum = 0.0;
  for (int32_t t = 0; t < n; ++t) sum += double(x[t]) * std::polar(1.0, -2.0 * M_PI * double(k) * t / n);
  return sum;
}

}  // namespace

void MakeChirp_ChirpReal(int32_t n, float* array) {
  if (array == nullptr || !Valid(n)) return;
  // Quadratic phases spread the energy over the period, so the peak stays
  // low for a flat spectrum.
  const int32_t bins = n / 2;
  double peak = 0.0;
  std::vector<double> x(static_cast<size_t>(n), 0.0);
  for (int32_t t = 0; t < n; ++t) {
    double v = 0.0;
    for (int32_t k = 1; k < bins; ++k) v += std::cos(2.0 * M_PI * k * t / n - M_PI * k * k / (bins - 1));
    x[static_cast<size_t>(t)] = v;
    peak = std::fmax(peak, std::fabs(v));
  }
  for (int32_t t = 0; t < n; ++t) array[t] = static_cast<float>(peak > 0.0 ? x[static_cast<size_t>(t)] / peak : 0.0);
}

bool AcquireAverage_ChirpReal(int32_t dac, int32_t adc, double amplitude, double& interval, int32_t n, int32_t cycles,
                              int32_t acquisitions, float* realArray, int16_t* intArray, double& dacScale) {
  dacScale = 0.0;
  if (realArray == nullptr || intArray == nullptr || !Valid(n) || cycles < 1 || amplitude == 0.0 ||
      !std::isfinite(amplitude) || !std::isfinite(interval) || interval <= 0.0)
    return false;
  const int32_t points = n * (cycles + 1);
  if (points + 1 > kIntPoints_ChirpReal) return false;
  if (adc < 0 || adc >= 22 || AdcUnitsPerVolt_TanqBase[adc] == 0.0) return false;
  double volts = amplitude;
  const int32_t units = VoltsToDacUnits_Tanq(dac, volts);
  if (units == 0) return false;
  dacScale = volts;
  for (int32_t t = 0; t < points; ++t) intArray[t] = static_cast<int16_t>(std::lround(realArray[t % n] * units));
  intArray[points] = 0;
  std::vector<double> sum(static_cast<size_t>(n), 0.0);
  std::vector<int16_t> data(static_cast<size_t>(points + 1), 0);
  if (acquisitions < 1) acquisitions = 1;
  bool overload = false;
  for (int32_t q = 0; q < acquisitions; ++q) {
    StimAndSample_Tanq(dac, adc, interval, intArray, data.data(), points + 1, points + 1);
    for (int32_t t = n; t < points; ++t) {
      if (data[static_cast<size_t>(t)] >= 32767 || data[static_cast<size_t>(t)] <= -32768) overload = true;
      sum[static_cast<size_t>(t % n)] += data[static_cast<size_t>(t)];
    }
  }
  const double per = 1.0 / (double(acquisitions) * cycles * AdcUnitsPerVolt_TanqBase[adc]);
  for (int32_t t = 0; t < n; ++t) realArray[n + t] = static_cast<float>(sum[static_cast<size_t>(t)] * per);
  return !overload;
}

void TransformResponse_ChirpReal(int32_t n, double dacScale, double phase, int32_t dac, int32_t adc, double interval,
                                 float* array) {
  (void)dac;
  (void)adc;
  (void)interval;
  if (array == nullptr || !Valid(n)) return;
  for (int32_t k = 0; k <= n / 2; ++k) {
    const std::complex<double> s = Bin(array, n, k) * dacScale;
    const std::complex<double> r = Bin(array + n, n, k);
    const double mag = std::abs(s);
    std::complex<double> h = mag > 1e-12 ? r / s : std::complex<double>(0.0, 0.0);
    array[2 * n + k] = static_cast<float>(std::abs(h));
    array[3 * n + k] = static_cast<float>(std::arg(h) * 180.0 / M_PI + phase);
  }
}

bool FindMinus3db_ChirpReal(double interval, int32_t n, const float* array, double frequency, FilterTest& entry) {
  if (array == nullptr || !Valid(n) || !(interval > 0.0)) return false;
  const float* gain = array + 2 * n;
  const int32_t top = n / 2 - 1;
  const double binWidth = 1.0 / (n * interval);
  const double level = 0.70710678 * gain[1];
  if (!(level > 0.0)) return false;
  int32_t k = std::isfinite(frequency) ? static_cast<int32_t>(std::lround(frequency / binWidth)) : 1;
  if (k < 1) k = 1;
  if (k > top) k = top;
  if (gain[k] >= level) {
    while (k <= top && gain[k] >= level) ++k;
    if (k > top) return false;
  } else {
    while (k > 1 && gain[k - 1] < level) --k;
  }
  // Between bin k - 1 (at or above the level) and bin k (below it).
  const double g0 = gain[k - 1], g1 = gain[k];
  const double part = g0 > g1 ? (g0 - level) / (g0 - g1) : 0.0;
  entry.Fo.Value = (k - 1 + part) * binWidth;
  return true;
}
