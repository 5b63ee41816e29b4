/*
 * Measures a path's frequency response with a chirp. MakeChirp_ChirpReal builds one period of a
 * real, flat-spectrum chirp in a caller's work buffer. AcquireAverage_ChirpReal plays it
 * repeatedly on a DA channel and averages the AD response. TransformResponse_ChirpReal turns that
 * average into gain and phase per bin, corrected for the DA hold, the interface timing and the
 * filter lags. Each call resets the module pointers into four n-float arrays of the buffer, so
 * these three steps must run in this order with the same n and buffer. The remaining functions
 * divide one response by a reference, or search the gain or phase arrays for a level, a phase
 * crossing, a gain maximum or the gain at a given frequency.
 */
#include "measure/ChirpReal.h"

#include <cmath>
#include <cstring>

#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "measure/ADMeasure.h"
#include "numerics/BinSearch.h"
#include "numerics/FFTReal.h"
#include "window/TermIO.h"

namespace {

// Degrees per radian (180 / pi), used to turn the atan and omega times t terms into degrees.
constexpr double kDegrees = 57.29577951308233;

// The four arrays of a work buffer.
float* Real1 = nullptr;
float* Imag1 = nullptr;
float* Real2 = nullptr;
float* Imag2 = nullptr;

// Splits a caller's buffer of 4n floats into four consecutive n-float arrays; the pointers reflect
// only the most recent call that set them.
void SetPointers(int32_t n, float* work) {
  Real1 = work;
  Imag1 = work + n;
  Real2 = work + 2 * n;
  Imag2 = work + 3 * n;
}

// Also rejects n below 4; e.g. 8 passes (8 & 7 = 0) and 12 fails (12 & 11 = 8).
bool PowerOfTwo(int32_t n) { return n >= 4 && (n & (n - 1)) == 0; }

// Wraps phase into [lower, lower + 360) degrees; e.g. phase -370 with lower -360 gives floor(-10 /
// 360) = -1, so -370 + 360 = -10. Non-finite inputs come back unchanged.
double KeepInBounds(double phase, double lower) {
  if (!std::isfinite(phase) || !std::isfinite(lower)) return phase;
  return phase - 360.0 * std::floor((phase - lower) / 360.0);
}

// Saturates to the int16 range before rounding: NaN fails the first test and becomes 0, while +inf
// and values of 32767 or more give 32767.
int16_t Round16(double v) {
  if (!(v < 32767.0)) return v != v ? 0 : 32767;
  if (v < -32768.0) return -32768;
  return static_cast<int16_t>(std::lround(v));
}

// Trace output appears only in test-write mode 3 (results and data).
bool Tracing() { return TestWriteMode_ADMeasure >= 3; }

void TraceLine(const char* text) { WriteLine_TermIO(StrIn::C(text)); }

void TraceValue(const char* label, double value) {
  WriteString_TermIO(StrIn::C(label));
  WriteEngineering_TermIO(value, 12, 11);
}

// The start bin of a search.
int32_t StartIndex(double start, double interval, int32_t n) {
  // start x interval is the start frequency as a fraction of the sample rate, and times n its bin;
  // e.g. start 1000, interval 20 us, n 1024 give 0.02 and bin 20. A value outside [0, 0.25), or a
  // non-finite one, falls back to bin n/4; the result is never below 1.
  const double x = start * interval;
  int32_t j0 = std::isfinite(x) && x < 0.25 && x >= 0.0 ? static_cast<int32_t>(x * n) : n / 4;
  return j0 < 1 ? 1 : j0;
}

// Searches need a buffer, a power-of-two n of at least 4 and a positive, finite interval.
bool Usable(double interval, int32_t n, const float* buffer) {
  return buffer != nullptr && PowerOfTwo(n) && std::isfinite(interval) && interval > 0.0;
}

// Brackets the first bin from j0 whose test is TRUE among bins 1 ..
// count; j is the last bin whose test is FALSE. FALSE when a limit is
// reached without a change of the test.
template <typename Test>
bool Bracket(int32_t j0, int32_t count, Test test, int32_t& j) {
  BinSearchRecord r;
  int32_t step = j0 / 2;
  // The first step is half the start bin, at least 1, and the start is clamped to count; j is
  // clamped to 1..count even when the search ends at a limit or after the round cap.
  Init_BinSearch(1, count, step < 1 ? 1 : step, 1, r);
  j = j0 > count ? count : j0;
  // Each round at least halves the bracket or steps outward: 4 x 32 bounds it.
  for (int32_t round = 0; round < 128 && !r.Done; ++round) Next_BinSearch(j, test(j), r);
  if (j < 1) j = 1;
  if (j > count) j = count;
  return r.Done && !r.AtLimit;
}

}  // namespace

// Needs a buffer of 4n floats and n no larger than kMaxChirp_ChirpReal; invalid arguments leave
// the buffer untouched. The chirp ends up in Real2, which AcquireAverage_ChirpReal reads.
void MakeChirp_ChirpReal(int32_t n, float* work) {
  if (work == nullptr || !PowerOfTwo(n) || n > kMaxChirp_ChirpReal) return;
  SetPointers(n, work);
  std::memset(work, 0, sizeof(float) * 4 * n);
  // The unit phasors e^(-i 2 pi m / n).
  Real1[1] = 1.0f;
  Forward_FFTReal(n, Real1, Imag1);
  int32_t u = 1;
  for (int32_t i = 1; i < n / 2; ++i) {
    // Bins i and n - i are complex conjugates, so the inverse transform is real; every bin but 0
    // has unit magnitude, giving a flat spectrum with no DC.
    Real2[i] = Real2[n - i] = Real1[u];
    Imag2[i] = Imag1[u];
    Imag2[n - i] = -Imag1[u];
    // u stays i^2 mod n because (i + 1)^2 = i^2 + 2i + 1; e.g. i = 1, 2, 3 give u = 1, 4, 9. Bin i
    // therefore gets the quadratic phase of a chirp.
    u += 2 * i + 1;
    while (u >= n) u -= n;
  }
  Real2[n / 2] = 1.0f;
  Imag2[n / 2] = 0.0f;
  Reverse_FFTReal(n, Real2, Imag2);
  // e.g. n = 256 gives a scale of sqrt(0.5 / 256), about 0.0442.
  const float scale = float(std::sqrt(0.5 / n));
  for (int32_t i = 0; i < n; ++i) Real2[i] *= scale;
  // The work arrays other than the chirp are scratch again.
  std::memset(Real1, 0, sizeof(float) * 2 * n);
  std::memset(Imag2, 0, sizeof(float) * n);
}

// io must hold n x (cycles + 1) samples. Each acquisition plays the chirp cycles + 1 times and
// sums all but the first, which lets the path settle; e.g. n = 256 and cycles = 3 play 1024 points
// and sum three cycles.
bool AcquireAverage_ChirpReal(int32_t dac, int32_t adc, double amplitude, double& interval, int32_t n, int32_t cycles,
                              int32_t acquisitions, float* work, int16_t* io, double& daAmplitude) {
  daAmplitude = 0.0;
  if (work == nullptr || io == nullptr || !PowerOfTwo(n) || n > kMaxPoints_ChirpReal || cycles < 1 ||
      acquisitions < 1 || !std::isfinite(amplitude) || !std::isfinite(interval) || interval <= 0.0)
    return false;
  const int64_t total = int64_t(n) * (cycles + 1);
  if (total > kIntPoints_ChirpReal) return false;
  SetPointers(n, work);
  std::memset(Real1, 0, sizeof(float) * n);
  const double a = VoltsToDacUnits_Tanq(dac, amplitude);
  daAmplitude = a;
  // A zero DA amplitude fails here with daAmplitude 0; the trace below divides by it.
  if (a == 0.0) return false;
  // The stimulus in DA units goes into Imag2, so the chirp in Real2 survives for later
  // acquisitions and calls.
  for (int32_t i = 0; i < n; ++i) Imag2[i] = float(a * Real2[i]);
  const int32_t points = static_cast<int32_t>(total);
  const int32_t latency = GetAdcLatency_ADMeasure(interval);
  for (int32_t q = 0; q < acquisitions; ++q) {
    // io is refilled every round because StimAndSample_Tanq overwrites the stimulus with the
    // response.
    for (int32_t i = 0; i < n; ++i) io[i] = Round16(Imag2[i]);
    for (int32_t c = 1; c <= cycles; ++c) std::memcpy(io + c * n, io, sizeof(int16_t) * n);
    if (q == 0 && Tracing()) {
      WriteString_TermIO(StrIn::C("AcquireAverage:  sample interval="));
      WriteEngineering_TermIO(interval, 12, 11);
      WriteLn_TermIO();
      WriteString_TermIO(StrIn::C("  out: "));
      for (int32_t i = 0; i < n; ++i) WriteRealFixed_TermIO(io[i] / a, 7, 3);
      WriteLn_TermIO();
    }
    StimAndSample_Tanq(dac, adc, interval, io, io, points, points);
    SetDacReal_Tanq(dac, 0.0);
    // Align the response with the stimulus sample it answers.
    if (latency == 0) {
      // With latency 0 the response moves one sample later; latency 1 leaves it as is; a latency L
      // of 2 or more moves it L - 1 samples earlier, so latency 3 drops the first two samples.
      std::memmove(io + 1, io, sizeof(int16_t) * (points - 1));
    } else if (latency >= 2) {
      const int32_t shift = latency - 1 < points ? latency - 1 : points;
      std::memmove(io, io + shift, sizeof(int16_t) * (points - shift));
    }
    if (q == 0 && Tracing()) {
      WriteString_TermIO(StrIn::C("   in: "));
      for (int32_t i = 0; i < n; ++i) WriteRealFixed_TermIO(io[i] / a, 7, 3);
      WriteLn_TermIO();
    }
    // Cycle 0 is skipped. Cycles 1..cycles of every acquisition add into Real1, which afterwards
    // holds the averaged response.
    for (int32_t c = 1; c <= cycles; ++c)
      for (int32_t i = 0; i < n; ++i) Real1[i] += io[c * n + i];
  }
  const float divisor = float(cycles) * float(acquisitions);
  bool inRange = true;
  for (int32_t i = 0; i < n; ++i) {
    Real1[i] /= divisor;
    // An average beyond ±32000 AD units is near the int16 limit; the result is then FALSE, but
    // Real1 still holds the averages.
    if (Real1[i] < -32000.0f || Real1[i] > 32000.0f) inRange = false;
  }
  return inRange;
}

// p lies in (0, 2 pi], so phase lies in (-360, 0]; e.g. x = 0, y = 1 gives -270 and x = 1, y = 0
// gives 0. For magnitude 0 or non-finite, phase is left unchanged.
void ConvertToPolar_ChirpReal(double x, double y, double& magnitude, double& phase) {
  magnitude = std::sqrt(x * x + y * y);
  if (magnitude == 0.0 || !std::isfinite(magnitude)) return;
  double p;
  if (std::fabs(x) > 0.001 * std::fabs(y)) {
    if (x > 0.0)
      p = y > 0.0 ? std::atan(y / x) : 2.0 * M_PI + std::atan(y / x);
    else
      p = M_PI + std::atan(y / x);
  } else {
    // When |x| is at most 0.001 |y|, the angle is taken to first order as pi/2 - x/y (or 3 pi/2 -
    // x/y), which avoids dividing by a tiny x.
    p = y > 0.0 ? M_PI / 2.0 - x / y : 3.0 * M_PI / 2.0 - x / y;
  }
  phase = kDegrees * p - 360.0;
}

// Magnitude of a first-order low-pass at angular frequency omega; e.g. omega tau = 1 gives 0.707.
double TimeConstant_ChirpReal(double tau, double omega) { return 1.0 / std::sqrt(1.0 + (omega * tau) * (omega * tau)); }

void TransformResponseExt_ChirpReal(int32_t n, double stimulus, double lower, int32_t dac, int32_t adc,
                                    double interval, float* re, float* im, float* gain, float* phase, int32_t m) {
  // Writes gain and phase only for bins 1..period/2 - 1. gain and phase may alias re and im,
  // because bin k is read before it is written and later bins read only higher indices.
  if (re == nullptr || im == nullptr || gain == nullptr || phase == nullptr || !PowerOfTwo(n) ||
      !std::isfinite(stimulus) || stimulus == 0.0 || !std::isfinite(interval) || interval <= 0.0)
    return;
  const float scale = float(std::sqrt(2.0) / (stimulus * std::sqrt(double(n))));
  for (int32_t i = 0; i < n; ++i) {
    re[i] *= scale;
    im[i] = 0.0f;
  }
  ForwardOfReal_FFTReal(n, re, im);
  // The divisor is m/2, at least 1; the bin spacing and the phasor index use period = n / divisor,
  // so m = 2 gives period n.
  int32_t divisor = m / 2;
  if (divisor < 1) divisor = 1;
  const int32_t period = n / divisor;
  const double t0 = GetDacToAdcPhase_ADMeasure(dac, adc, interval) / divisor;
  // Angular frequency per bin; e.g. interval 20 us and period 1024 give about 306.8 rad/s.
  const double step = 2.0 * M_PI / (interval * period);
  const double factor = 1.0 / std::sqrt(double(divisor));
  const double tauIn = InputFilterTau_ADMeasure, tauOut = OutputFilterTau_ADMeasure;
  const bool loxarD = GetBoardType_Tanq() == 3;
  int64_t u = 1;
  for (int32_t k = 1; k < period / 2; ++k) {
    const double w = k * step;
    const double p = double(n) / k;
    double r = 0.0, phi = 0.0;
    ConvertToPolar_ChirpReal(re[k], im[k], r, phi);
    double fi = 1.0 / std::sqrt(1.0 + (w * tauIn) * (w * tauIn));
    if (loxarD) fi *= fi;  // its input filter has two stages
    const double fo = 1.0 / std::sqrt(1.0 + (w * tauOut) * (w * tauOut));
    // 360 u / period offsets the chirp's quadratic phase (u = k^2 mod period), and 180/p adds back
    // the half-sample lag of the DA hold at bin k. The t0 and atan terms account for the interface
    // timing and the filter phase lags.
    phi += 360.0 * double(u) / period + 180.0 / p - kDegrees * w * t0 + kDegrees * std::atan(w * tauIn) +
           kDegrees * std::atan(w * tauOut);
    if (loxarD) phi += kDegrees * std::atan(w * tauIn);
    // (pi/p) / sin(pi/p) divides out the droop of the DA hold; e.g. k = n/4 gives p = 4 and a
    // factor of 1.111.
    r = r * factor * (M_PI / p) / std::sin(M_PI / p) / fi / fo;
    gain[k] = float(r);
    phase[k] = float(KeepInBounds(phi, lower));
    // u becomes (k + 1)^2 mod period for the next bin.
    u = (u + 2 * k + 1) % period;
  }
}

void TransformResponse_ChirpReal(int32_t n, double stimulus, double lower, int32_t dac, int32_t adc, double interval,
                                 float* work) {
  // Takes the buffer left by AcquireAverage_ChirpReal: the averages in Real1 become gain in Real1
  // and phase in Imag1, i.e. the first and second n floats of work.
  if (work == nullptr || !PowerOfTwo(n)) return;
  SetPointers(n, work);
  TransformResponseExt_ChirpReal(n, stimulus, lower, dac, adc, interval, Real1, Imag1, Real1, Imag1, 2);
}

void TransferFunctionRatioExt_ChirpReal(int32_t n, float* gain, float* phase, const float* referenceGain,
                                        const float* referencePhase, double lower) {
  if (gain == nullptr || phase == nullptr || referenceGain == nullptr || referencePhase == nullptr || n < 0) return;
  // Bins 0..n/2 become the gain ratio and the phase difference against the reference, the phase
  // wrapped into [lower, lower + 360).
  for (int32_t k = 0; k <= n / 2; ++k) {
    gain[k] = gain[k] / referenceGain[k];
    phase[k] = float(KeepInBounds(double(phase[k]) - referencePhase[k], lower));
  }
}

void TransferFunctionRatio_ChirpReal(int32_t n, float* result, const float* reference, double lower) {
  if (result == nullptr || reference == nullptr || n < 0) return;
  // The layout is gain in the first n floats and phase in the next n, as
  // TransformResponse_ChirpReal leaves them.
  TransferFunctionRatioExt_ChirpReal(n, result, result + n, reference, reference + n, lower);
}

bool FindFrequency_ChirpReal(double fraction, double interval, int32_t n, const float* buffer, double start,
                             double& frequency) {
  frequency = 0.0;
  if (!Usable(interval, n, buffer)) return false;
  const float* gain = buffer;
  const int32_t count = n / 2 - 1;
  // Finds where the gain first falls below fraction x gain[1] and interpolates when bins j and j +
  // 1 differ by more than 1% of gain[1]. E.g. gain[1] = 1, fraction 0.707, gain[20] = 0.72 and
  // gain[21] = 0.69 give q = 0.433; with 20 us and n 1024 that is 20.433 / 0.02048, about 997.7
  // Hz.
  const double g1 = gain[1], level = fraction * g1;
  int32_t j = 1;
  const bool found = Bracket(StartIndex(start, interval, n), count, [&](int32_t i) { return gain[i] < level; }, j);
  double index = j;
  if (j + 1 <= count && g1 != 0.0 && std::fabs(gain[j + 1] - gain[j]) / std::fabs(g1) > 0.01) {
    const double q = (level - gain[j]) / (double(gain[j + 1]) - gain[j]);
    if (q > 0.0 && q < 1.0) index += q;
  }
  // Bin spacing is 1/(interval x n) Hz; the frequency is set from j even when the search fails.
  frequency = index / (interval * n);
  if (Tracing()) {
    TraceLine("FindFrequency");
    TraceValue("StartHz: ", start);
    WriteLn_TermIO();
    TraceValue("Gain:", j < n ? gain[j] : 0.0);
    TraceValue(", Frequency: ", frequency);
    WriteLn_TermIO();
  }
  return found;
}

bool FindMinus3db_ChirpReal(double interval, int32_t n, const float* buffer, double start, double& frequency) {
  // -3 dB is taken as 0.707 of the gain at bin 1.
  return FindFrequency_ChirpReal(0.707, interval, n, buffer, start, frequency);
}

bool FindCornerFrequencyAndQ_ChirpReal(double interval, int32_t n, const float* buffer, double sought, double start,
                                       double& frequency, double& q) {
  frequency = q = 0.0;
  if (!Usable(interval, n, buffer) || !std::isfinite(sought)) return false;
  const float* gain = buffer;
  const float* phase = buffer + n;
  const int32_t count = n / 2 - 1;
  const double g1 = gain[1];
  // The phase is wrapped into [sought - 180, sought + 180), and the search looks for where it
  // first falls below sought. Position and gain are interpolated on the raw phases of j and j + 1.
  // For a second-order low-pass with sought -90, g / gain[1] is its Q.
  auto inWindow = [&](int32_t i) { return KeepInBounds(phase[i], sought - 180.0); };
  int32_t j = 1;
  const bool found = Bracket(StartIndex(start, interval, n), count, [&](int32_t i) { return sought > inWindow(i); }, j);
  double index = j, g = gain[j];
  if (j + 1 <= count) {
    const double p0 = phase[j], p1 = phase[j + 1];
    if (std::fabs(p1 - p0) > 0.01) {
      const double x = (sought - p0) / (p1 - p0);
      if (x > 0.0 && x < 1.0) {
        index += x;
        g = (1.0 - x) * gain[j] + x * gain[j + 1];
      }
    }
  }
  frequency = index / (interval * n);
  q = std::fabs(g1) > 1.0e-6 * std::fabs(g) ? g / g1 : 0.0;
  if (Tracing()) {
    TraceLine("FindCornerFrequencyAndQ");
    TraceValue("Frequency: ", frequency);
    TraceValue(", Q: ", q);
    WriteLn_TermIO();
  }
  // A miss is reported whenever test writing is on, not only in trace mode.
  if (!found && TestWriteMode_ADMeasure != 0) {
    WriteString_TermIO(StrIn::C("FindCornerFrequencyAndQ: seeking="));
    WriteRealFixed_TermIO(sought, 0, 2);
    WriteString_TermIO(StrIn::C(", found="));
    WriteRealFixed_TermIO(phase[j], 0, 2);
    WriteLn_TermIO();
  }
  return found;
}

void FindFrequencyAtMaximum_ChirpReal(double interval, int32_t n, const float* buffer, double start, int32_t window,
                                      double& frequency) {
  frequency = 0.0;
  // Slides a window of window bins from the start bin and takes the first bin of the window with
  // the largest mean gain; ties keep the earlier bin. If no window fits, the frequency stays 0.
  if (!Usable(interval, n, buffer) || window < 1) return;
  const int32_t count = n / 2 - 1;
  int32_t best = -1;
  double bestMean = 0.0;
  // The window stays inside the first n reals of the buffer.
  for (int32_t j = StartIndex(start, interval, n); j <= count && j + window <= n; ++j) {
    double sum = 0.0;
    for (int32_t i = j; i < j + window; ++i) sum += buffer[i];
    const double mean = sum / window;
    if (best < 0 || mean > bestMean) {
      best = j;
      bestMean = mean;
    }
  }
  if (best > 0) frequency = best / (interval * n);
  if (Tracing()) {
    TraceLine("FindFrequencyAtMaximum");
    TraceValue("Frequency: ", frequency);
    WriteLn_TermIO();
  }
}

bool FindGainFromFreq_ChirpReal(double interval, int32_t n, const float* buffer, double target, double& gain) {
  gain = 0.0;
  if (!Usable(interval, n, buffer) || !std::isfinite(target)) return false;
  // Bin position of the target; e.g. 1000 Hz, 20 us and n 1024 give 20.48, rounded to bin 20.
  // Targets within half a bin of 0 or of n fail.
  const double x = target * interval * n;
  if (!(x > 0.5 && x < n - 0.5)) return false;
  const int32_t j = static_cast<int32_t>(std::lround(x));
  if (j < 1 || j >= n) return false;
  gain = buffer[j];
  if (Tracing()) {
    TraceLine("FindGainFromFreq");
    TraceValue("TargetHz: ", target);
    WriteString_TermIO(StrIn::C(" => index = "));
    WriteInt_TermIO(j, 0);
    TraceValue(", Gain = ", gain);
    WriteLn_TermIO();
  }
  return true;
}
