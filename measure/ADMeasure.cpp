/*
 * Measures a DA-to-AD signal path through the Tanq interface: gain, time constant, delay, gain and
 * phase at one frequency, rise fractions, ramp mean, noise and means. A measurement builds a
 * stimulus in StimArray, plays it while sampling into DataArray through StimAndSample_Tanq, sums
 * whole cycles into SumArray and AvgArray, and converts the result to volts with the per-ADC
 * units-per-volt table. The module arrays and LastPoints are shared, so each measurement
 * overwrites the previous one's data, and DataArrayInfo reports on whatever the last one left. The
 * delay and sample-correction values feed the timing and phase calculations.
 */
#include "measure/ADMeasure.h"

#include <cmath>
#include <cstring>

#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "numerics/VectorInt.h"
#include "window/TermIO.h"

// A single set of arrays serves every measurement, so one measurement's samples and averages are
// replaced by the next.
int16_t StimArray_ADMeasure[kHigh_ADMeasure + 1];
int16_t DataArray_ADMeasure[kHigh_ADMeasure + 1];
int32_t SumArray_ADMeasure[kHigh_ADMeasure + 1];
int16_t AvgArray_ADMeasure[kHigh_ADMeasure + 1];
// Sample count of the last measurement, capped by DataArrayInfo to the array size when it reports.
int32_t LastPoints_ADMeasure = 0;
// A value of 2 enables DataArrayInfo's report, and 3 or more enables the GainAndPhase trace.
int32_t TestWriteMode_ADMeasure = 0;
double DacToAdcDelay_ADMeasure = 0.0;
double InputFilterTau_ADMeasure = 0.0;
double OutputFilterTau_ADMeasure = 0.0;
// Counted in sample intervals: GetDacToAdcPhase multiplies it by the interval, and
// GetTauFromSquareWave rounds it to shift its start index.
double SampleCorrection_ADMeasure = 0.0;

namespace {

bool initialized = false;

// The square wave's length: a 50-point half, a minus and a plus half (150), ten copies of that
// 100-point period (1150), and a closing half, giving 1200.
constexpr int32_t kWavePoints = 1200;
constexpr int32_t kHalf = 50;
constexpr int32_t kCycles = 10;

// Fills k points with value from p on while they fit below high; returns
// false (after writing what fits) when they do not.
bool Fill(int16_t* s, int32_t& p, int32_t k, int16_t value, int32_t high) {
  // The end is clamped to high. For example, p = 1180, k = 50 and high = 1200 writes 20 points,
  // leaves p at 1200 and returns false.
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
  // Channels outside 0..21, or with a zero units-per-volt entry, give 0 volts instead of a
  // division.
  if (adc < 0 || adc >= 22 || AdcUnitsPerVolt_TanqBase[adc] == 0.0) return 0.0;
  return units / AdcUnitsPerVolt_TanqBase[adc];
}

bool InterfaceOpen() { return Status_Tanq() != 0; }

// An amplitude that is not a number is no amplitude.
double Finite(double volts) { return std::isfinite(volts) ? volts : 0.0; }

// The square wave of the gain measurement run through the path and
// averaged over its ten cycles; FALSE (nothing output) for amplitude 0.
bool RunSquareWave(int32_t dac, int32_t adc, double& amplitude, double interval, bool clearLast) {
  amplitude = Finite(amplitude);
  if (amplitude == 0.0) return false;
  LastPoints_ADMeasure = kWavePoints;
  const int32_t a = VoltsToDacUnits_Tanq(dac, amplitude);
  if (amplitude == 0.0) return false;
  MakeSquareWave_ADMeasure(a, kHalf, kCycles, StimArray_ADMeasure, kHigh_ADMeasure);
  // Zeroes the entry just past the 1200 played points.
  if (clearLast) StimArray_ADMeasure[kWavePoints] = 0;
  StimAndSample_Tanq(dac, adc, interval, StimArray_ADMeasure, DataArray_ADMeasure, kHigh_ADMeasure + 1, kWavePoints);
  // Averaging starts at index 100, where the stimulus steps from minus to plus. So averages[0..49]
  // is the plus half and [50..99] the minus half, taken over points 100..1099.
  AverageCycles_ADMeasure(kHalf, kCycles, DataArray_ADMeasure, SumArray_ADMeasure, AvgArray_ADMeasure);
  return true;
}

// Cycle averaging from a free start index.
void DoAverageCycles(int32_t h, int32_t start, int32_t n, const int16_t* data, int32_t* sums, int16_t* averages) {
  const int32_t period = 2 * h;
  for (int32_t j = 0; j < period; ++j) sums[j] = 0;
  for (int32_t q = 0; q < n; ++q)
    for (int32_t j = 0; j < period; ++j) sums[j] += data[start + period * q + j];
  // A zero cycle count marks every average with 32767.
  for (int32_t j = 0; j < period; ++j) averages[j] = n == 0 ? int16_t(32767) : Clip16(sums[j] / n);
}

// The time of the AD sample after the DA update of the same index as the
// measurements on the module arrays see it. The interface's shift counts
// for data moved one index later, as the chirp measurement aligns it; the
// arrays here are not moved, hence the one interval more.
double SampleTime(int32_t dac, int32_t adc, double interval) {
  // GetAdcLatency_ADMeasure returns 0 for every interval, so the result is the DA-to-AD phase plus
  // one interval.
  return GetDacToAdcPhase_ADMeasure(dac, adc, interval) + (GetAdcLatency_ADMeasure(interval) + 1) * interval;
}

// Magnitude and phase (radians, -3 pi / 2 .. pi / 2) of x + i y.
void ConvertToPolar(double x, double y, double& magnitude, double& phase) {
  magnitude = std::sqrt(x * x + y * y);
  phase = 0.0;
  if (magnitude == 0.0) return;
  // The left half plane is mirrored through the origin and charged -pi. For example, x = -1 and y
  // = 0 gives -pi.
  if (x < 0.0) {
    phase = -M_PI;
    x = -x;
    y = -y;
  }
  // Close to the y axis, where |x| <= 0.001 |y|, the first-order form pi/2 - x/y replaces atan, so
  // a near-zero x is never used as a divisor.
  if (x > 0.001 * std::fabs(y))
    phase += std::atan(y / x);
  else if (y > 0.0)
    phase = phase + M_PI / 2.0 - x / y;
  else if (y < 0.0)
    phase = phase - M_PI / 2.0 + x / y;
}

}  // namespace

void InitModule_ADMeasure() {
  // Only the first call resets; corrections set later survive further calls.
  if (initialized) return;
  initialized = true;
  LastPoints_ADMeasure = 0;
  DacToAdcDelay_ADMeasure = InputFilterTau_ADMeasure = OutputFilterTau_ADMeasure = SampleCorrection_ADMeasure = 0.0;
}

int32_t GetAdcLatency_ADMeasure(double) { return 0; }

double GetDacToAdcPhase_ADMeasure(int32_t dac, int32_t adc, double interval) {
  double daOffset = 0.0, adOffset = 0.0, realised = interval;
  const int16_t daCode = static_cast<int16_t>(dac), adCode = static_cast<int16_t>(adc);
  // When GetOffsets_Tanq fails, both offsets count as 0. Example with kind 0 corrections at a 10
  // us interval: offsets + (-1.1 us) + (-1) * 10 us.
  if (!GetOffsets_Tanq(PhysicalChannels_Tanq(1, 1), 1, 1, &daCode, &adCode, realised, &daOffset, &adOffset))
    daOffset = adOffset = 0.0;
  return daOffset - adOffset + DacToAdcDelay_ADMeasure + SampleCorrection_ADMeasure * interval;
}

void GetCorrections_ADMeasure(uint8_t kind, double& dacToAdcDelay, double& inputFilterTau, double& outputFilterTau,
                              double& sampleCorrection) {
  struct Corrections {
    double delay, inTau, outTau;
  };
  static const Corrections kByKind[4] = {
      {-1.1e-6, 0.0, 0.45e-6}, {-1.5e-6, 1.1e-6, 0.45e-6}, {3.2e-6, 1.1e-6, 0.45e-6}, {-4.65e-6, 0.15e-6, 0.40e-6}};
  dacToAdcDelay = inputFilterTau = outputFilterTau = sampleCorrection = 0.0;
  // Kinds above 3 leave all four outputs 0; kinds 0..3 take their row and a sample correction of
  // -1.
  if (kind > 3) return;
  dacToAdcDelay = kByKind[kind].delay;
  inputFilterTau = kByKind[kind].inTau;
  outputFilterTau = kByKind[kind].outTau;
  sampleCorrection = -1.0;
}

void MakeSquareWave_ADMeasure(int32_t a, int32_t h, int32_t n, int16_t* s, int32_t high) {
  if (s == nullptr || h <= 0 || high <= 0) return;
  // Starting at +a/2 and ending at -a/2 puts the wave's first and last edges halfway. Clip16 keeps
  // the negation of a = -32768 in range.
  int16_t half = Clip16(a / 2), minus = Clip16(-int64_t(a)), plus = Clip16(a);
  int32_t p = 0;
  bool copied = false;
  if (Fill(s, p, h, half, high)) {
    // templ marks the minus-then-plus period that the loop copies after the first three halves.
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
  // The first sample is always zeroed. The last is zeroed only when at least one period was
  // copied.
  s[0] = 0;
  if (copied && p > 0) s[p - 1] = 0;
}

void MakeSineWave_ADMeasure(int32_t a, int32_t h, int32_t n, int16_t* s, int32_t high) {
  if (s == nullptr || high <= 0) return;
  std::memset(s, 0, sizeof(int16_t) * high);
  // The array is cleared first, so a rejected h leaves it all zero.
  if (h <= 0 || 2 * h > high) return;
  int32_t p = h;
  int32_t periods = 0;
  while (periods < n + 1 && p + 2 * h <= high) {
    if (periods == 0) {
      // Each point k of the first quarter is mirrored to h - k and repeated with the opposite sign
      // in the other half. The period runs from h to 3h - 1, negative lobe first, and indices h
      // and 2h stay 0.
      for (int32_t k = 1; k <= h / 2; ++k) {
        int16_t d = Clip16(static_cast<int64_t>(std::trunc(a * std::sin(M_PI * k / h))));
        s[h + k] = Clip16(-int64_t(d));
        s[h + (h - k)] = Clip16(-int64_t(d));
        s[h + (h + k)] = d;
        s[h + (2 * h - k)] = d;
      }
    } else {
      // Each later period copies the first one, giving up to n + 1 periods while they fit below
      // high.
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
  // With h = 50 and l = 40, w = 5: sums v[5..44] and v[55..94], skipping 5 points at each edge of
  // both halves, and returns half their mean difference.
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
  if (!RunSquareWave(dac, adc, amplitude, interval, true)) return 1.0e-10;
  const double peak = PeakAmplitude_ADMeasure(AvgArray_ADMeasure, kHalf, 40);
  // The peak is half the settled difference, so it compares with the amplitude the wave swings
  // around zero.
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
  // d(i) is the plus half minus the minus half at offset i, summed over cycles, so levels carry a
  // factor of 2 * cycles.
  auto d = [&](int32_t i) { return double(sums[i]) - double(sums[i + n]); };
  // The settled value is the mean of the last tenth of the half, with at least one point.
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
  // For an exponential, equal spacing k gives a constant ratio of distances. For example, a ratio
  // of 2 with k = 3 gives tau = 3 / ln 2 = 4.33 samples.
  const double ratio = ratioMode ? (v1 - v2) / (v2 - v3) : (v1 - settled) / (v2 - settled);
  // The negated test also rejects NaN. Only a decay (ratio above 1.01) is accepted.
  if (!(ratio > 1.01) || !std::isfinite(ratio)) return false;
  tau = k / std::log(ratio);
  // The step extrapolated back to where it happened.
  const double atStep = settled + (v1 - settled) * std::exp(double(s) / tau);
  // The step is extrapolated back to index 0 from s.
  amplitude = (settled - atStep) / 2.0 / scale;
  if (!std::isfinite(amplitude)) amplitude = 0.0;
  return true;
}

bool TimeConstant_ADMeasure(int32_t dac, int32_t adc, double amplitude, double interval, int32_t start,
                            bool ratioMode, double& tau, double& amplitudeOut, double& base) {
  InitModule_ADMeasure();
  tau = 1.0e-6;
  amplitudeOut = base = 0.0;
  if (!RunSquareWave(dac, adc, amplitude, interval, false)) return false;
  double samples = 0.0, step = 0.0, level = 0.0;
  const bool ok =
      GetTauFromSquareWave_ADMeasure(start, kHalf, kCycles, interval, ratioMode, SumArray_ADMeasure, samples, step, level);
  // tau comes out in samples and is converted to seconds. On failure the 1e6 samples preset by
  // GetTauFromSquareWave becomes 1e6 intervals.
  tau = samples * interval;
  amplitudeOut = AdcVolts(adc, step) / amplitude;
  base = AdcVolts(adc, level) / amplitude;
  return ok;
}

void MakeRampWave_ADMeasure(int32_t a, int32_t h, int32_t n, int16_t* s, int32_t high) {
  if (s == nullptr || high <= 0) return;
  std::memset(s, 0, sizeof(int16_t) * high);
  if (h <= 0 || 2 * h > high) return;
  const int32_t begin = h / 2;
  // The template period: a triangle of peak a, negative ramp first.
  int16_t period[2 * kHigh_ADMeasure + 2] = {};
  // The local template holds at most 2 * kHigh_ADMeasure + 2 points.
  if (2 * h > int32_t(sizeof period / sizeof period[0])) return;
  for (int32_t k = 1; k <= h / 2; ++k) {
    // The slope is 2a/h per sample, reaching a at k = h/2. For example, a = 1000 and h = 50 gives
    // 40 per sample and 1000 at k = 25.
    const int16_t d = Clip16(static_cast<int64_t>(std::trunc(2.0 * a / h * k)));
    period[k] = period[h - k] = Clip16(-int64_t(d));
    period[h + k] = period[2 * h - k] = d;
  }
  // The write position counts from h although the wave starts at h DIV 2.
  int32_t p = h;
  for (int32_t q = 0; q < n + 1 && p + 2 * h <= high; ++q) {
    // Copies land at h/2 + 2h * q, so with h = 50 the negative peak falls at index 50.
    std::memcpy(s + begin + (p - h), period, sizeof(int16_t) * 2 * h);
    p += 2 * h;
  }
}

double DelayTime_ADMeasure(const int32_t* v, int32_t start, int32_t h, int32_t dac, int32_t adc, double interval) {
  if (v == nullptr || h < 2 || h > (kHigh_ADMeasure + 1) / 2) return 0.0;
  // mid lies halfway between the last points of the two halves, their settled levels.
  const int64_t mid = (int64_t(v[h - 1]) + v[2 * h - 1]) / 2;
  int32_t i = start + GetAdcLatency_ADMeasure(interval);
  if (i < 0) i = 0;
  // If the first half settles above mid, the scan waits for it to rise past mid, and the other way
  // round otherwise.
  if (v[2 * h - 1] < mid) {
    while (i < h && v[i] < mid) ++i;
  } else {
    while (i < h && v[i] > mid) ++i;
  }
  // No crossing, or a crossing at the first point, gives 0.
  if (i >= h || i == 0) return 0.0;
  const double step = double(v[i]) - double(v[i - 1]);
  // Linear interpolation between i - 1 and i. For example, v[i - 1] = 0, v[i] = 100 and mid = 50
  // give f = -0.5, half an interval earlier. A flat step gives 2, so no interpolation is applied.
  const double f = step != 0.0 ? (double(mid) - v[i]) / step : 2.0;
  const double t = interval * i + SampleTime(dac, adc, interval);
  return std::fabs(f) <= 1.0 ? t + interval * f : t;
}

void GainAndPhase_ADMeasure(int32_t dac, int32_t adc, double amplitude, double interval, int32_t points,
                            int32_t cycles, double& gain, double& phase) {
  InitModule_ADMeasure();
  gain = phase = 0.0;
  amplitude = Finite(amplitude);
  if (points < 2 || cycles <= 0 || points > 100) return;
  // fit counts whole periods in the array. Two periods are played before summing starts, hence
  // cycles <= fit - 2. For example, points 20 and cycles 10 play 12 periods (240 samples) and sum
  // periods 2..11.
  const int32_t fit = kHigh_ADMeasure / points;
  if (fit < 2) return;
  if (cycles > fit - 2) cycles = fit - 2;
  if (cycles < 1) return;
  const int32_t output = cycles + 2;
  const int32_t a = VoltsToDacUnits_Tanq(dac, amplitude);
  if (amplitude == 0.0) return;
  const double w = 2.0 * M_PI / points;
  for (int32_t j = 0; j < points; ++j)
    StimArray_ADMeasure[j] = Clip16(static_cast<int64_t>(std::round(a * std::sin(w * (j + 0.5)))));
  for (int32_t q = 1; q < output; ++q)
    std::memcpy(StimArray_ADMeasure + q * points, StimArray_ADMeasure, sizeof(int16_t) * points);
  LastPoints_ADMeasure = points * output;
  StimAndSample_Tanq(dac, adc, interval, StimArray_ADMeasure, DataArray_ADMeasure, kHigh_ADMeasure + 1,
                     points * output);
  SetDacReal_Tanq(dac, 0.0);
  for (int32_t j = 0; j < points; ++j) SumArray_ADMeasure[j] = 0;
  for (int32_t q = 2; q < output; ++q)
    for (int32_t j = 0; j < points; ++j) SumArray_ADMeasure[j] += DataArray_ADMeasure[q * points + j];
  // The reference runs at the times the samples were taken.
  const double o = interval > 0.0 ? SampleTime(dac, adc, interval) / interval : 0.0;
  double sine = 0.0, cosine = 0.0;
  for (int32_t j = 0; j < points; ++j) {
    sine += SumArray_ADMeasure[j] * std::sin(w * (j + o));
    cosine += SumArray_ADMeasure[j] * std::cos(w * (j + o));
  }
  // A unit-gain path gives sums of about points * cycles * amplitude / 2 against the reference, so
  // the scaled components are gain terms.
  const double scale = points * double(cycles) * amplitude / 2.0;
  sine = AdcVolts(adc, sine) / scale;
  cosine = AdcVolts(adc, cosine) / scale;
  ConvertToPolar(sine, cosine, gain, phase);
  if (points > 2) {
    // Phases below -1.5 pi wrap up by 2 pi, then 57.29578 converts radians to degrees.
    if (phase < -1.5 * M_PI) phase += 2.0 * M_PI;
    phase *= 57.29578;
    // The held DA output loses x / sin x of the amplitude at its frequency.
    const double x = M_PI / points;
    // For example, points 4 gives x = 0.785 and a factor of 1.1107.
    gain *= x / std::sin(x);
  } else {
    // With only two points per period, the phase is set to 0 and the gain halved.
    phase = 0.0;
    gain *= 0.5;
  }
  if (TestWriteMode_ADMeasure >= 3) {
    WriteLine_TermIO(StrIn::C("GainAndPhase"));
    WriteString_TermIO(StrIn::C("  out: "));
    // Prints up to five samples of each trace.
    const int32_t shown = (points < 4 ? points : 4) + 1;
    for (int32_t j = 0; j < shown && j < points * output; ++j)
      WriteRealFixed_TermIO(AdcVolts(adc, StimArray_ADMeasure[j]) / amplitude, 8, 3);
    WriteLn_TermIO();
    WriteString_TermIO(StrIn::C("   in: "));
    for (int32_t j = 0; j < shown && j < points; ++j)
      WriteRealFixed_TermIO(AdcVolts(adc, SumArray_ADMeasure[j]) / cycles / amplitude, 8, 3);
    WriteLn_TermIO();
    WriteString_TermIO(StrIn::C(" => Phase: "));
    WriteEngineering_TermIO(phase, 12, 11);
    WriteString_TermIO(StrIn::C(", Gain: "));
    WriteEngineering_TermIO(gain, 12, 11);
    WriteLn_TermIO();
  }
}

void RiseTime_ADMeasure(int32_t dac, int32_t adc, double amplitude, double interval, double& gain, double& y1,
                        double& y2, double& y3) {
  InitModule_ADMeasure();
  gain = y1 = y2 = y3 = 0.0;
  if (!RunSquareWave(dac, adc, amplitude, interval, true)) return;
  const double g = AdcVolts(adc, PeakAmplitude_ADMeasure(AvgArray_ADMeasure, kHalf, 40));
  double r[3];
  // The first three averaged points right after the step up.
  for (int32_t k = 0; k < 3; ++k) r[k] = AdcVolts(adc, AvgArray_ADMeasure[k]);
  if (g * amplitude < 0.0)
    for (double& v : r) v = -v;
  // The fraction of the full step (from -g to +g) still to go.
  if (g != 0.0) {
    // For example, g = 1 V and r[0] = -0.6 V give y1 = 1.6 / 2 = 0.8 of the step still to go.
    y1 = (g - r[0]) / (2.0 * g);
    y2 = (g - r[1]) / (2.0 * g);
    y3 = (g - r[2]) / (2.0 * g);
  }
  gain = std::fabs(g / amplitude);
}

double MeanFromRamp_ADMeasure(int32_t dac, int32_t adc, double amplitude, double interval, double from, double to) {
  InitModule_ADMeasure();
  amplitude = Finite(amplitude);
  if (!std::isfinite(from) || !std::isfinite(to) || from < 0.0 || to > 1.0) return 0.0;
  // For example, from 0.2 and to 0.8 give start 10 and end 40 (0.9999 rounds a fractional end up),
  // so length is 30.
  const int32_t start = static_cast<int32_t>(kHalf * from);
  const int32_t end = static_cast<int32_t>(kHalf * to + 0.9999);
  const int32_t length = end - start;
  if (length <= 0 || start + length > kHalf) return 0.0;
  LastPoints_ADMeasure = kWavePoints;
  const int32_t a = VoltsToDacUnits_Tanq(dac, amplitude);
  MakeRampWave_ADMeasure(a, kHalf, kCycles, StimArray_ADMeasure, kHigh_ADMeasure);
  StimArray_ADMeasure[kWavePoints] = 0;
  StimAndSample_Tanq(dac, adc, interval, StimArray_ADMeasure, DataArray_ADMeasure, kHigh_ADMeasure + 1, kWavePoints);
  // From the negative peak: the first half is the rising ramp.
  DoAverageCycles(kHalf, kHalf, kCycles, DataArray_ADMeasure, SumArray_ADMeasure, AvgArray_ADMeasure);
  double rising = 0.0, falling = 0.0;
  for (int32_t i = start; i < start + length; ++i) {
    rising += AvgArray_ADMeasure[i];
    falling += AvgArray_ADMeasure[i + kHalf];
  }
  return AdcVolts(adc, (rising - falling) / length / 2.0);
}

void DataArrayInfo_ADMeasure(const char* name) {
  if (TestWriteMode_ADMeasure != 2) return;
  int32_t points = LastPoints_ADMeasure;
  // The reported points are capped at the array size.
  if (points > kHigh_ADMeasure + 1) points = kHigh_ADMeasure + 1;
  int32_t high = points > 0 ? DataArray_ADMeasure[0] : 0, low = high;
  bool overflow = false, underflow = false;
  for (int32_t i = 1; i < points; ++i) {
    const int16_t v = DataArray_ADMeasure[i];
    if (v > high) {
      high = v;
      if (v >= 32767) overflow = true;
    } else if (v < low) {
      low = v;
      if (v == -32768) underflow = true;
    }
  }
  WriteString_TermIO(StrIn::C("         DataArrayInfo - "));
  WriteString_TermIO(StrIn::C(name));
  WriteString_TermIO(StrIn::C(":  points= "));
  WriteInt_TermIO(points, 5);
  if (points > 0) {
    WriteString_TermIO(StrIn::C(",  max= "));
    WriteInt_TermIO(high, 6);
    WriteString_TermIO(StrIn::C(",  min= "));
    WriteInt_TermIO(low, 6);
    if (overflow) WriteString_TermIO(StrIn::C(" overflow "));
    if (underflow) WriteString_TermIO(StrIn::C(" underflow "));
  }
  WriteLn_TermIO();
}

void Variance_ADMeasure(int32_t adc, double interval, double& variance, double& slowVariance) {
  InitModule_ADMeasure();
  // 10 blocks of 512 samples, each split into 8 groups of 64.
  constexpr int32_t kBlock = 512, kGroup = 64, kGroups = kBlock / kGroup;
  LastPoints_ADMeasure = kBlock;
  double fast = 0.0, slow = 0.0;
  for (int32_t b = 0; b < 10; ++b) {
    double si = interval;
    std::memset(DataArray_ADMeasure, 0, sizeof(int16_t) * kBlock);
    Sample_Tanq(adc, si, DataArray_ADMeasure, kHigh_ADMeasure + 1, kBlock);
    int16_t means[kGroups];
    // means[g] is used as the mean of group g in both sums below.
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
  // 5040 = 10 * 8 * 63, since each group's residuals about its own mean have 63 degrees of
  // freedom. 70 = 10 * 7 for the 8 group means of each block.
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
  // A negative adcB samples only adcA: 50 points at 20 us each.
  int32_t count = adcB < 0 ? 1 : 2;
  double interval = 20.0e-6;
  // When the interface call fails, both means stay 0.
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
  // Counts above kHigh_ADMeasure use the whole array, kHigh_ADMeasure + 1 points.
  if (count > kHigh_ADMeasure) count = kHigh_ADMeasure + 1;
  LastPoints_ADMeasure = count;
  std::memset(DataArray_ADMeasure, 0, sizeof(int16_t) * count);
  double si = interval;
  Sample_Tanq(adc, si, DataArray_ADMeasure, kHigh_ADMeasure + 1, count);
  // The first sample is the one the converter's latency spoils.
  ComputeMeanAndRms_ADMeasure(adc, DataArray_ADMeasure + 1, count - 1, mean, rms);
}

