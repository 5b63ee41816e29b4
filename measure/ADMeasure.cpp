#include "measure/ADMeasure.h"

#include <cmath>
#include <cstring>

#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "numerics/VectorInt.h"

int16_t StimArray_ADMeasure[kHigh_ADMeasure + 1];
int16_t DataArray_ADMeasure[kHigh_ADMeasure + 1];
int32_t SumArray_ADMeasure[kHigh_ADMeasure + 1];
int16_t AvgArray_ADMeasure[kHigh_ADMeasure + 1];
int32_t LastPoints_ADMeasure = 0;
int32_t TestWriteMode_ADMeasure = 0;
double DacToAdcDelay_ADMeasure = 0.0;
double InputFilterTau_ADMeasure = 0.0;
double OutputFilterTau_ADMeasure = 0.0;
double SampleCorrection_ADMeasure = 0.0;

namespace {

bool initialized = false;

constexpr int32_t kWavePoints = 1200;
constexpr int32_t kHalf = 50;
constexpr int32_t kCycles = 10;

// Fills k points with value from p on while they fit below high; returns
// false (after writing what fits) when they do not.
bool Fill(int16_t* s, int32_t& p, int32_t k, int16_t value, int32_t high) {
  int32_t end = p + k;
  bool fits = end <= high;
  if (!fits) end = high;
  for (int32_t i = p; i < end; ++i) s[i] = value;
  p = end;
  return fits;
}

int16_t Clip16(int64_t v) {
  if (v > 32767) return 32767;
  if (v < -32768) return -32768;
  return static_cast<int16_t>(v);
}

double AdcVolts(int32_t adc, double units) {
  if (adc < 0 || adc >= 22 || AdcUnitsPerVolt_TanqBase[adc] == 0.0) return 0.0;
  return units / AdcUnitsPerVolt_TanqBase[adc];
}

bool InterfaceOpen() { return Status_Tanq() != 0; }

}  // namespace

void InitModule_ADMeasure() {
  if (initialized) return;
  initialized = true;
  LastPoints_ADMeasure = 0;
  DacToAdcDelay_ADMeasure = InputFilterTau_ADMeasure = OutputFilterTau_ADMeasure = SampleCorrection_ADMeasure = 0.0;
}

void GetCorrections_ADMeasure(uint8_t kind, double& dacToAdcDelay, double& inputFilterTau, double& outputFilterTau,
                              double& sampleCorrection) {
  struct Corrections {
    double delay, inTau, outTau;
  };
  static const Corrections kByKind[4] = {
      {-1.1e-6, 0.0, 0.45e-6}, {-1.5e-6, 1.1e-6, 0.45e-6}, {3.2e-6, 1.1e-6, 0.45e-6}, {-4.65e-6, 0.15e-6, 0.40e-6}};
  dacToAdcDelay = inputFilterTau = outputFilterTau = sampleCorrection = 0.0;
  if (kind > 3) return;
  dacToAdcDelay = kByKind[kind].delay;
  inputFilterTau = kByKind[kind].inTau;
  outputFilterTau = kByKind[kind].outTau;
  sampleCorrection = -1.0;
}

void MakeSquareWave_ADMeasure(int32_t a, int32_t h, int32_t n, int16_t* s, int32_t high) {
  if (s == nullptr || h <= 0 || high <= 0) return;
  int16_t half = Clip16(a / 2), minus = Clip16(-int64_t(a)), plus = Clip16(a);
  int32_t p = 0;
  bool copied = false;
  if (Fill(s, p, h, half, high)) {
    int32_t templ = p;
    if (Fill(s, p, h, minus, high) && Fill(s, p, h, plus, high)) {
      for (int32_t q = 0; q < n; ++q) {
        if (p + 2 * h > high) break;
        std::memmove(s + p, s + templ, sizeof(int16_t) * 2 * h);
        p += 2 * h;
        copied = true;
      }
      Fill(s, p, h, Clip16(-int64_t(a / 2)), high);
    }
  }
  s[0] = 0;
  if (copied && p > 0) s[p - 1] = 0;
}

void MakeSineWave_ADMeasure(int32_t a, int32_t h, int32_t n, int16_t* s, int32_t high) {
  if (s == nullptr || high <= 0) return;
  std::memset(s, 0, sizeof(int16_t) * high);
  if (h <= 0 || 2 * h > high) return;
  int32_t p = h;
  int32_t periods = 0;
  while (periods < n + 1 && p + 2 * h <= high) {
    if (periods == 0) {
      for (int32_t k = 1; k <= h / 2; ++k) {
        int16_t d = Clip16(static_cast<int64_t>(std::trunc(a * std::sin(M_PI * k / h))));
        s[h + k] = Clip16(-int64_t(d));
        s[h + (h - k)] = Clip16(-int64_t(d));
        s[h + (h + k)] = d;
        s[h + (2 * h - k)] = d;
      }
    } else {
      std::memmove(s + p, s + h, sizeof(int16_t) * 2 * h);
    }
    p += 2 * h;
    ++periods;
  }
  if (periods > 0) s[p - 1] = 0;
}

void AverageCycles_ADMeasure(int32_t h, int32_t n, const int16_t* data, int32_t* sums, int16_t* averages) {
  if (h <= 0 || data == nullptr || sums == nullptr || averages == nullptr) return;
  const int32_t period = 2 * h;
  for (int32_t j = 0; j < period; ++j) sums[j] = 0;
  for (int32_t q = 0; q < n; ++q)
    for (int32_t j = 0; j < period; ++j) sums[j] += data[period + period * q + j];
  for (int32_t j = 0; j < period; ++j) averages[j] = n == 0 ? int16_t(32767) : Clip16(sums[j] / n);
}

double PeakAmplitude_ADMeasure(const int16_t* v, int32_t h, int32_t l) {
  if (v == nullptr || l <= 0 || h < l) return 0.0;
  int32_t w = (h - l + 1) / 2;
  double high = 0.0, low = 0.0;
  for (int32_t i = 0; i < l; ++i) {
    high += v[w + i];
    low += v[w + h + i];
  }
  return (high - low) / l / 2.0;
}

double Gain_ADMeasure(int32_t dac, int32_t adc, double amplitude, double interval) {
  InitModule_ADMeasure();
  if (amplitude == 0.0 || !std::isfinite(amplitude)) return 1.0e-10;
  LastPoints_ADMeasure = kWavePoints;
  int32_t a = VoltsToDacUnits_Tanq(dac, amplitude);
  if (amplitude == 0.0) return 1.0e-10;
  MakeSquareWave_ADMeasure(a, kHalf, kCycles, StimArray_ADMeasure, kHigh_ADMeasure);
  StimArray_ADMeasure[kWavePoints] = 0;
  StimAndSample_Tanq(dac, adc, interval, StimArray_ADMeasure, DataArray_ADMeasure, kHigh_ADMeasure + 1, kWavePoints);
  AverageCycles_ADMeasure(kHalf, kCycles, DataArray_ADMeasure, SumArray_ADMeasure, AvgArray_ADMeasure);
  double peak = PeakAmplitude_ADMeasure(AvgArray_ADMeasure, kHalf, 40);
  return AdcVolts(adc, peak) / amplitude;
}

bool GetTauFromSquareWave_ADMeasure(int32_t start, int32_t n, int32_t cycles, double interval, bool ratioMode,
                                    const int32_t* sums, double& tau, double& amplitude, double& base) {
  (void)interval;
  tau = 1.0e6;
  amplitude = base = 0.0;
  if (sums == nullptr || n < 4 || cycles <= 0) return false;
  // The converter's latency moves the step later in the data.
  int32_t s = start - static_cast<int32_t>(std::lround(SampleCorrection_ADMeasure));
  if (s < 0) s = 0;
  if (s > n - 3) return false;
  auto d = [&](int32_t i) { return double(sums[i]) - double(sums[i + n]); };
  const int32_t tail = n / 10 > 0 ? n / 10 : 1;
  double settled = 0.0;
  for (int32_t i = n - tail; i < n; ++i) settled += d(i);
  settled /= tail;
  const double v1 = d(s);
  const double level = (v1 + settled) / 2.0;
  const bool up = settled > v1;
  int32_t k = 1;
  while (s + 2 * k < n - 1 && (up ? d(s + k) < level : d(s + k) > level)) ++k;
  if (s + 2 * k > n - 1) return false;
  const double v2 = d(s + k), v3 = d(s + 2 * k);
  const double scale = 2.0 * cycles;
  base = settled / scale;
  if (v2 == v3) return false;
  const double ratio = ratioMode ? (v1 - v2) / (v2 - v3) : (v1 - settled) / (v2 - settled);
  if (!(ratio > 1.01) || !std::isfinite(ratio)) return false;
  tau = k / std::log(ratio);
  // The step extrapolated back to where it happened.
  const double atStep = settled + (v1 - settled) * std::exp(double(s) / tau);
  amplitude = (settled - atStep) / 2.0 / scale;
  if (!std::isfinite(amplitude)) amplitude = 0.0;
  return true;
}

bool TimeConstant_ADMeasure(int32_t dac, int32_t adc, double amplitude, double interval, int32_t start,
                            bool ratioMode, double& tau, double& amplitudeOut, double& base) {
  InitModule_ADMeasure();
  tau = 1.0e-6;
  amplitudeOut = base = 0.0;
  if (amplitude == 0.0 || !std::isfinite(amplitude)) return false;
  LastPoints_ADMeasure = kWavePoints;
  int32_t a = VoltsToDacUnits_Tanq(dac, amplitude);
  if (amplitude == 0.0) return false;
  MakeSquareWave_ADMeasure(a, kHalf, kCycles, StimArray_ADMeasure, kHigh_ADMeasure);
  StimArray_ADMeasure[kWavePoints] = 0;
  StimAndSample_Tanq(dac, adc, interval, StimArray_ADMeasure, DataArray_ADMeasure, kHigh_ADMeasure + 1, kWavePoints);
  AverageCycles_ADMeasure(kHalf, kCycles, DataArray_ADMeasure, SumArray_ADMeasure, AvgArray_ADMeasure);
  double samples = 0.0, step = 0.0, level = 0.0;
  const bool ok =
      GetTauFromSquareWave_ADMeasure(start, kHalf, kCycles, interval, ratioMode, SumArray_ADMeasure, samples, step, level);
  tau = samples * interval;
  amplitudeOut = AdcVolts(adc, step) / amplitude;
  base = AdcVolts(adc, level) / amplitude;
  return ok;
}

void Variance_ADMeasure(int32_t adc, double interval, double& variance, double& slowVariance) {
  InitModule_ADMeasure();
  constexpr int32_t kBlock = 512, kGroup = 64, kGroups = kBlock / kGroup;
  LastPoints_ADMeasure = kBlock;
  double fast = 0.0, slow = 0.0;
  for (int32_t b = 0; b < 10; ++b) {
    double si = interval;
    std::memset(DataArray_ADMeasure, 0, sizeof(int16_t) * kBlock);
    Sample_Tanq(adc, si, DataArray_ADMeasure, kHigh_ADMeasure + 1, kBlock);
    int16_t means[kGroups];
    CompressInt_VectorInt(DataArray_ADMeasure, means, kBlock, kGroup);
    double meanOfMeans = 0.0;
    for (int32_t g = 0; g < kGroups; ++g) meanOfMeans += means[g];
    meanOfMeans /= kGroups;
    for (int32_t g = 0; g < kGroups; ++g) {
      for (int32_t j = 0; j < kGroup; ++j) {
        double r = double(DataArray_ADMeasure[g * kGroup + j]) - means[g];
        fast += r * r;
      }
      double d = means[g] - meanOfMeans;
      slow += d * d;
    }
  }
  variance = fast / 5040.0;
  slowVariance = slow / 70.0;
}

double SampleMean_ADMeasure(int32_t adc) {
  double a = 0.0, b = 0.0;
  Sample2Means_ADMeasure(adc, -1, a, b);
  return a;
}

void Sample2Means_ADMeasure(int32_t adcA, int32_t adcB, double& meanA, double& meanB) {
  meanA = 0.0;
  meanB = 0.0;
  if (!InterfaceOpen()) return;
  constexpr int32_t kPoints = 50;
  int16_t bufA[kPoints] = {}, bufB[kPoints] = {};
  int16_t codes[2] = {static_cast<int16_t>(adcA), static_cast<int16_t>(adcB)};
  int16_t* buffers[2] = {bufA, bufB};
  int32_t count = adcB < 0 ? 1 : 2;
  double interval = 20.0e-6;
  if (!PolyStimAndSample_Tanq(0, count, 0, kPoints, 0, nullptr, codes, interval, nullptr, buffers)) return;
  meanA = AdcVolts(adcA, Mean_VectorInt(bufA, kPoints));
  if (count == 2) meanB = AdcVolts(adcB, Mean_VectorInt(bufB, kPoints));
}

void ComputeMeanAndRms_ADMeasure(int32_t adc, int16_t* samples, int32_t count, double& mean, double& rms) {
  mean = rms = 0.0;
  if (samples == nullptr || count < 1) return;
  double sum = 0.0;
  for (int32_t i = 0; i < count; ++i) sum += samples[i];
  const double m0 = sum / count;
  mean = AdcVolts(adc, m0);
  // Taking the integer part off first keeps the squares small.
  const int32_t whole = static_cast<int32_t>(m0);
  double squares = 0.0;
  for (int32_t i = 0; i < count; ++i) {
    samples[i] = static_cast<int16_t>(samples[i] - whole);
    squares += double(samples[i]) * samples[i];
  }
  // A single sample has no spread to report.
  if (count > 1) rms = AdcVolts(adc, std::sqrt(squares / (count - 1)));
}

void MeanAndRms_ADMeasure(int32_t adc, double interval, int32_t count, double& mean, double& rms) {
  InitModule_ADMeasure();
  mean = rms = 0.0;
  if (count < 2) return;
  if (count > kHigh_ADMeasure) count = kHigh_ADMeasure + 1;
  LastPoints_ADMeasure = count;
  std::memset(DataArray_ADMeasure, 0, sizeof(int16_t) * count);
  double si = interval;
  Sample_Tanq(adc, si, DataArray_ADMeasure, kHigh_ADMeasure + 1, count);
  // The first sample is the one the converter's latency spoils.
  ComputeMeanAndRms_ADMeasure(adc, DataArray_ADMeasure + 1, count - 1, mean, rms);
}

