/*
 * Computes online measurements on the samples of a sweep trace: extremes refined by a cubic fit,
 * their times or the matching amplitude of another trace or of the stimulus, threshold crossings,
 * an automatic peak window, rise and decay times against stimulus segments, and sums of positive
 * or negative samples. Positions are real sample indices, turned into times through the trace's
 * XInterval and the window offsets S and first. Baseline removal and the auto-peak smoothing both
 * write into the shared State_StimBase scratch block, so its contents never outlive one call.
 * InitModule_OnlineFit must run before the StimHooks mean hook is used.
 */
#include "analysis/OnlineFit.h"

#include <algorithm>
#include <cmath>
#include <cstdlib>
#include <limits>

#include "datafile/DataFile.h"
#include "datafile/DataHooks.h"
#include "datafile/Pulsed.h"
#include "datafile/StimDecode.h"
#include "datafile/StimHooks.h"
#include "display/Display.h"
#include "numerics/Filter.h"
#include "numerics/LongMath.h"
#include "numerics/PolynomialFit.h"
#include "numerics/VectorReal.h"
#include "records/OnlineProcs.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

namespace {

// NaN is the "no result" value returned throughout.
const double kNaN = std::numeric_limits<double>::quiet_NaN();

// NaN and both infinities count as invalid samples.
bool Valid(double x) { return std::isfinite(x); }

// The scratch block as 32-bit reals: its address and how many fit.
float* Scratch() { return static_cast<float*>(State_StimBase.ScratchVector); }
// ScratchSize is divided by 4, the size of a float, so it is taken as bytes; a null block or a
// negative size yields 0.
int64_t ScratchFloats() {
  return State_StimBase.ScratchVector ? std::max(0, State_StimBase.ScratchSize) / 4 : 0;
}

// Sweep numbers start at 1; a null sweep or a count below 1 gives sweep 1.
int32_t SweepNumber(const SweepRecord* sweep) { return sweep ? std::max(1, sweep->SweepCount) : 1; }

// Mean of count samples from p, invalid ones skipped; NaN when none counts.
double ValidMean(const float* p, int64_t count) {
  double sum = 0.0;
  int64_t k = 0;
  for (int64_t i = 0; i < count; ++i)
    if (Valid(p[i])) {
      sum += p[i];
      ++k;
    }
  return k > 0 ? sum / double(k) : kNaN;
}

// The stimulus amplitude of the trace's DA channel at the real sample
// position x, between the two samples around it.
double StimulusAmplitude(TraceRecord* trace, Stimulation* sequence, SweepRecord* sweep, double x,
                         StrOut unit) {
  // Linear interpolation between the two neighbouring samples, e.g. x = 3.25 gives u(3) + 0.25 *
  // (u(4) - u(3)).
  if (!Valid(x)) return kNaN;
  const double b = std::floor(x);
  // The upper bound keeps b inside the int32_t range before the cast.
  if (b < 0 || b > 2.0e9) return kNaN;
  double u = kNaN;
  if (!IndexToAmplitude_StimDecode(trace, sequence, SweepNumber(sweep), int32_t(b), u, unit)) return kNaN;
  const double frac = x - b;
  // An integral position needs only one lookup.
  if (frac <= 0.0) return u;
  char other[8];
  double w = kNaN;
  // The second lookup writes into a throwaway buffer, so unit keeps the first sample's unit; if it
  // fails, the left sample stands alone.
  if (!IndexToAmplitude_StimDecode(trace, sequence, SweepNumber(sweep), int32_t(b) + 1, w, other)) return u;
  return u + frac * (w - u);
}

// The amplitude at the real sample position x of the analysed trace: the
// stimulus (source below 1) or the samples of trace number source of the
// same sweep, averaged over m points. Reads only inside the amplitude
// trace; a position outside it gives NaN.
double AmplitudeAt(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, Stimulation* sequence,
                   double x, int32_t source, int32_t m, StrOut unit) {
  Clear_Strings(unit);
  if (!trace) return kNaN;
  if (source < 1) {
    // An imaging trace gives its wavelength for the sweep whatever x is.
    if (IsImagingTrace_DataHooks(trace)) return ImagingTraceWavelength_DataHooks(trace, SweepNumber(sweep), sequence);
    return StimulusAmplitude(trace, sequence, sweep, x, unit);
  }
  TraceRecord* other = nullptr;
  if (!sweep || !TraceCountToTrace_Display(sweep, source, other) || !other) return kNaN;
  const float* data = GetTraceData_Display(series, sweep, other, true);
  const int64_t count = other->LoadedPoints;
  if (!data || count <= 0 || !(other->XInterval > 0.0) || !(trace->XInterval > 0.0)) return kNaN;
  Assign_Strings(unit, StrIn(other->YUnit, int32_t(sizeof other->YUnit) - 1));
  // Maps the position through absolute time, t = x * dt + offset. E.g. dt 1e-4, offset 0, other dt
  // 2e-4, offset 0.001, x = 30: t = 0.003, y = (0.003 - 0.001) / 2e-4 = 10.
  const double y = (x * trace->XInterval + trace->TimeOffset - other->TimeOffset) / other->XInterval;
  if (!Valid(y) || y < 0.0 || y >= double(count)) return kNaN;
  const int64_t b = int64_t(y);
  // h is the half width that centres the mean on b; m = 5 gives h = 2, so the means start two
  // samples earlier.
  const int64_t h = (int64_t(m) - 1) / 2;
  double u, w;
  // Without averaging, or too near the start to centre the mean, the raw samples are interpolated;
  // at the last sample w repeats u.
  if (m < 2 || b < h) {
    u = data[b];
    w = b + 1 < count ? data[b + 1] : u;
  } else {
    const int64_t s = b - h;
    // The averaged span is clipped at the trace end; count - s is at least 1 because s <= b <
    // count.
    u = ValidMean(data + s, std::min<int64_t>(m, count - s));
    w = s + 1 < count ? ValidMean(data + s + 1, std::min<int64_t>(m, count - s - 1)) : u;
  }
  return u + (y - double(b)) * (w - u);
}

// Kind codes that force the maximum; the next line lists those that force the minimum.
bool WantsMax(uint8_t kind) { return kind == 8 || kind == 76 || kind == 104; }
bool WantsMin(uint8_t kind) { return kind == 9 || kind == 75 || kind == 103; }

// Picks the maximum or the minimum by kind; the larger magnitude for the
// other kinds.
bool PickMax(uint8_t kind, double min, double max) {
  if (WantsMax(kind)) return true;
  if (WantsMin(kind)) return false;
  return std::fabs(max) >= std::fabs(min);
}

// Horner form of c0 + c1 x + c2 x^2 + c3 x^3.
double Cubic(const double (&c)[4], double x) { return c[0] + x * (c[1] + x * (c[2] + x * c[3])); }

// The extremum of n samples: value and real position, refined by a cubic
// fit around the sample extremum unless the function takes the sample.
void FindExtremum(const OnlineFunction& f, const float* p, int32_t n, int32_t N, double& value,
                  double& position) {
  double min = 0.0, max = 0.0;
  int32_t minIndex = -1, maxIndex = -1;
  // When no finite limits are found, the first sample stands for both extremes.
  if (FiniteLimits_VectorReal(p, n, minIndex, maxIndex)) {
    min = p[minIndex];
    max = p[maxIndex];
  } else {
    min = max = p[0];
    minIndex = maxIndex = 0;
  }
  const bool takeMax = PickMax(f.Kind, min, max);
  const int32_t e0 = takeMax ? maxIndex : minIndex;
  value = takeMax ? max : min;
  position = e0;
  // With DoFit set, the sample extremum is returned without any fit.
  if (f.DoFit) return;
  // The fit half width is N / 20, capped by n, then clamped to 5..40: N = 400, n = 300 gives 20; N
  // = 2000 gives 40; N = 60 gives 5.
  int32_t w = N / 20;
  if (n < w) w = n;
  w = std::clamp(w, 5, 40);
  const int32_t lo = std::max(e0 - w, 0);
  const int32_t hi = e0 + w >= n ? n - 1 : e0 + w;
  const int32_t h = hi - lo;
  // Fewer than three points cannot carry the fit; the sample extremum stays.
  if (h + 1 < 3) return;
  double c[4] = {0, 0, 0, 0};
  // The cubic is fitted over lo..hi with x counted in samples from lo; a failed fit gives value
  // NaN at position 0.
  if (!DoFit_PolynomialFit(p + lo, h + 1, 3, c)) {
    value = kNaN;
    position = 0;
    return;
  }
  // Coefficients below eps, relative to the sample range, count as zero, choosing a linear,
  // quadratic or cubic case.
  const double eps = 1e-15 * std::fabs(max - min);
  const double Q = Cubic(c, h);
  double fMax, xMax, fMin, xMin;  // positions relative to lo
  // A straight line has its extremes at the two ends of the window.
  if (std::fabs(c[2]) < eps && std::fabs(c[3]) < eps) {
    if (c[1] > 0) fMax = c[0] + c[1] * h, xMax = h, fMin = c[0], xMin = 0;
    else fMax = c[0], xMax = 0, fMin = c[0] + c[1] * h, xMin = h;
  } else if (std::fabs(c[3]) < eps) {
    // The vertex of the parabola, clamped into the window, is one extreme; the other lies at
    // whichever end is further from it.
    const double v = std::clamp(-c[1] / (2.0 * c[2]), 0.0, double(h));
    const double top = c[0] + v * (c[1] + v * c[2]);
    const double end = c[0] + h * (c[1] + h * c[2]);
    if (c[2] < 0) {
      fMax = top, xMax = v;
      if (end < c[0]) fMin = end, xMin = h;
      else fMin = c[0], xMin = 0;
    } else {
      fMin = top, xMin = v;
      if (end > c[0]) fMax = end, xMax = h;
      else fMax = c[0], xMax = 0;
    }
  } else {
    // D is the discriminant of the derivative 3 c3 x^2 + 2 c2 x + c1; D <= 0 means the cubic is
    // monotonic, rising for c3 >= 0.
    const double D = 4.0 * c[2] * c[2] - 12.0 * c[3] * c[1];
    if (D <= 0) {
      if (c[3] >= 0) fMin = c[0], xMin = 0, fMax = Q, xMax = h;
      else fMax = c[0], xMax = 0, fMin = Q, xMin = h;
    } else {
      // The stationary points are centre +- half; at centre + half the second derivative equals
      // sqrt(D) > 0, so it is the minimum whatever the sign of c3.
      const double centre = -c[2] / (3.0 * c[3]);
      const double half = std::sqrt(D) / (6.0 * c[3]);
      const double lMin = centre + half, lMax = centre - half;
      // A stationary point outside the window is replaced by the better of the two ends.
      if (lMin >= 0 && lMin <= h) fMin = Cubic(c, lMin), xMin = lMin;
      else if (c[0] < Q) fMin = c[0], xMin = 0;
      else fMin = Q, xMin = h;
      if (lMax >= 0 && lMax <= h) fMax = Cubic(c, lMax), xMax = lMax;
      else if (c[0] > Q) fMax = c[0], xMax = 0;
      else fMax = Q, xMax = h;
    }
  }
  // The choice is made again on the fitted values, and the position is shifted back by lo.
  if (PickMax(f.Kind, fMin, fMax)) value = fMax, position = lo + xMax;
  else value = fMin, position = lo + xMin;
}

// Kind codes that allow the baseline removal in MinMax_OnlineFit.
bool IsExtremumKind(uint8_t k) {
  return k == 7 || k == 8 || k == 9 || k == 14 || k == 53 || k == 75 || k == 76 || k == 103 || k == 104;
}

// The time of a position of the cursor window.
double WindowTime(const OnlineFunction& f, const TraceRecord* trace, double position, int32_t S,
                  int32_t first) {
  // position + first is the sample index; S is taken off unless CursorSource is 1, and XStart is
  // added when the trace's flag is set.
  double t = (position + first - (f.CursorSource == 1 ? 0 : S)) * trace->XInterval;
  if (trace->TraceSpareBool) t += trace->XStart;  // the X-start flag
  return t;
}

// The threshold crossing search over the means of m samples: the real
// position of the first crossing (n + 1 for none, -1 when the samples lie
// on the threshold from the start or the mode is unknown), or with
// counting the number of crossings.
double CrossingSearch(double x, const float* s, int32_t n, int32_t m, bool counting, int32_t mode) {
  // Mode 0 finds the first crossing either way, mode 1 the first upward crossing after the means
  // have been at or below x, mode 2 the first downward crossing after they have been at or above
  // x.
  if (mode < 0 || mode > 2) return -1;
  if (m < 1) m = 1;
  if (!s || n <= 0) return counting ? 0 : -1;
  const int64_t E = int64_t(n) - m;
  auto M = [&](int64_t e) { return ValidMean(s + e, m); };
  int64_t e = 0;
  while (e <= E && M(e) == x) ++e;
  if (e > E) return counting ? 0 : -1;
  double prev = M(e);
  bool up, waiting;
  if (mode == 1) up = true, waiting = true;
  else if (mode == 2) up = false, waiting = true;
  else up = prev < x, waiting = false;
  // holds is true while the search must go on; invalid means always hold, so they are stepped
  // over.
  auto holds = [&](double v) {
    if (!Valid(v)) return true;
    if (up) return waiting ? v > x : v < x;
    return waiting ? v < x : v > x;
  };
  int64_t count = 0;
  double cur = prev;
  for (;;) {
    // On long traces a coarse pass steps by m, so the crossing is found to within m samples and
    // prev is the mean m samples back.
    if (m > 1 && n > int64_t(10) * m)
      while (e <= E && holds(M(e))) prev = M(e), e += m;
    while (e <= E && holds(M(e))) prev = M(e), ++e;
    if (e > E) break;
    cur = M(e);
    // In modes 1 and 2 the first stop only ends the waiting phase; the actual crossing search
    // starts after it.
    if (waiting) {
      waiting = false;
      prev = cur;
      ++e;
      continue;
    }
    if (!counting) break;
    // Modes 1 and 2 count only crossings in their own direction; up still toggles, so the opposite
    // crossings end a step without counting.
    if (mode == 0 || (mode == 1 && up) || (mode == 2 && !up)) ++count;
    up = !up;
    prev = cur;
    ++e;
  }
  if (counting) return double(count);
  if (e > E) return double(n) + 1;
  // Interpolated position: m = 1, x = 0.5, prev = 0, cur = 1 at e = 10 gives 10 + 0 - 0.5 = 9.5; m
  // / 2 is integer division and centres the averaging window.
  return double(e) + m / 2 - (cur - x) / (cur - prev);
}

// The Stim-hooks form of the mean: n samples of the trace from first.
double TraceMean(const TraceRecord* trace, int32_t first, int32_t n) {
  // Out-of-range input gives 0 here rather than NaN; n is clipped to the loaded points.
  if (!trace || !trace->TraceData || first < 0 || n <= 0 || first >= trace->LoadedPoints) return 0.0;
  n = std::min(n, trace->LoadedPoints - first);
  return ComputeMean_OnlineFit(trace, trace->TraceData + first, n);
}

bool initialized = false;

}  // namespace

double SegmentAmplitude_OnlineFit(SweepRecord* sweep, TraceRecord* trace, Stimulation* sequence,
                                  StimSegment* segment) {
  if (!trace || !sequence || !segment) return kNaN;
  return SegmentAmplitude_StimDecode(sweep, trace, sequence, segment);
}

// The trace argument is unused; an empty or null buffer gives NaN.
double ComputeMean_OnlineFit(const TraceRecord*, const float* values, int32_t count) {
  if (!values || count <= 0) return kNaN;
  return ValidMean(values, count);
}

double SolutionToValue_OnlineFit(const TraceRecord* trace, bool internal) {
  if (!trace) return kNaN;
  return internal ? trace->InternalSolValue : trace->ExternalSolValue;
}

bool ComputeAutoPeak_OnlineFit(OnlineFunction& f, SeriesRecord* series, SweepRecord* sweep,
                               TraceRecord* trace, Stimulation* sequence, const float* samples,
                               int32_t S, int32_t N, int32_t& first, int32_t& last) {
  if (!trace || !samples || N < 4 || !(trace->XInterval > 0.0)) return false;
  // Averaging length N / 10 + 1 clamped to 1..51: N = 200 gives 21, N = 1000 gives 51.
  const int32_t m = std::clamp(N / 10 + 1, 1, 51);
  // The direction of the stimulus over the segment.
  double a0, a1;
  char unit[8];
  // For these kinds with a RightOp trace, its plain means of m samples, uncentred and clipped at
  // the trace end, set the direction in place of the stimulus.
  if ((f.Kind == 53 || f.Kind == 103 || f.Kind == 104) && f.RightOp >= 1) {
    TraceRecord* other = nullptr;
    if (!sweep || !TraceCountToTrace_Display(sweep, f.RightOp, other) || !other) return false;
    const float* data = GetTraceData_Display(series, sweep, other, true);
    const int64_t count = other->LoadedPoints;
    if (!data || count <= 0 || !(other->XInterval > 0.0)) return false;
    auto plainMean = [&](int64_t at) {
      const double y = (at * trace->XInterval + trace->TimeOffset - other->TimeOffset) / other->XInterval;
      if (!Valid(y) || y < 0 || y >= double(count)) return kNaN;
      const int64_t b = int64_t(y);
      const int64_t k = std::min<int64_t>(m, count - b);
      double sum = 0.0;
      for (int64_t i = 0; i < k; ++i) sum += data[b + i];
      return sum / double(k);
    };
    a0 = plainMean(S);
    a1 = plainMean(int64_t(S) + N - m);
  } else {
    a0 = AmplitudeAt(series, sweep, trace, sequence, S, 0, 1, unit);
    a1 = AmplitudeAt(series, sweep, trace, sequence, double(S) + N - m, 0, 1, unit);
  }
  if (!Valid(a0) || !Valid(a1)) return false;
  bool minimum;
  if (WantsMin(f.Kind)) minimum = true;
  else if (WantsMax(f.Kind)) minimum = false;
  else minimum = a0 > a1;
  // Smooth the segment: the filter works at the start of the scratch block,
  // the smoothed samples follow it.
  double fc = 10.0 * trace->XInterval;
  const int32_t k = SetGaussFilter_Filter(fc, 1.0, false);
  if (k <= 0) return false;
  // The scratch block must hold 2 (N + k) floats: with N = 1000 and k = 30 the smoothed samples
  // fill 1060..2059 out of 2060.
  if (2 * (int64_t(N) + k) > ScratchFloats()) {
    WriteAlertLine_TermIO("Auto Peak: data exceed allocated scratch memory.");
    return false;
  }
  float* smooth = Scratch() + (int64_t(N) + 2 * k);
  if (!ApplyFilterToBuffer_DataFile(samples, smooth, N, 10.0 * trace->XInterval)) return false;
  // d is the forward difference, negated for a minimum, so every search below looks for the
  // steepest rise.
  auto d = [&](int32_t i) {
    const double v = double(smooth[i + 1]) - smooth[i];
    return minimum ? -v : v;
  };
  int32_t r = -1;
  double best = -1.797693134862314E308;
  // r is the steepest onset.
  for (int32_t i = 0; i <= N - 2; ++i)
    if (d(i) > best) best = d(i), r = i;
  if (r < 0) return false;
  int32_t q = -1;
  // q is the first point after r where the slope stops going the peak's way, the peak itself.
  for (int32_t i = r + 1; i <= N - 2; ++i)
    if (d(i) <= 0) {
      q = i;
      break;
    }
  if (q < 0) return false;
  int32_t s = q;
  double low = 1.797693134862314E308;
  // s is the steepest return after the peak.
  for (int32_t i = q; i <= N - 2; ++i)
    if (d(i) < low) low = d(i), s = i;
  // The bounds are stored as fractions of N; first and last are absolute sample indices.
  f.LBound = double(r) / N;
  f.RBound = double(s) / N;
  first = S + r;
  last = S + s;
  return true;
}

double MinMax_OnlineFit(OnlineFunction& f, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace,
                        Stimulation* sequence, const float* samples, int32_t S, int32_t N, int32_t first,
                        int32_t last) {
  // samples holds the n points of the window, from first to last inclusive.
  const int32_t n = last - first + 1;
  if (!trace || !samples || n <= 0) return kNaN;
  const float* p = samples;
  if (IsExtremumKind(f.Kind) && f.Baseline == 1 && n >= 2) {
    // The straight line between the window's ends is taken off in the
    // scratch block, when the window fits there.
    if (n > ScratchFloats()) {
      WriteAlertLine_TermIO("Baseline: data exceed allocated scratch memory.");
      return kNaN;
    }
    // Each end of the line is the mean of 1, 3 or 5 samples by window length: n = 120 uses the
    // first and last five; n >= 2 keeps n - 1 nonzero.
    const int32_t k = n < 50 ? 1 : n < 100 ? 3 : 5;
    const int32_t kk = std::min(k, n);
    const double b0 = ValidMean(samples, kk);
    const double b1 = ValidMean(samples + n - kk, kk);
    float* work = Scratch();
    for (int32_t i = 0; i < n; ++i)
      work[i] = float(double(samples[i]) - (b0 + i * (b1 - b0) / (n - 1)));
    p = work;
  }
  double value, position;
  FindExtremum(f, p, n, N, value, position);
  // ResultTime is the extremum time from the window start and is set even when value is NaN.
  f.ResultTime = position * trace->XInterval;
  switch (f.Kind) {
    case 7: case 8: case 9:
      return value;
    case 14: case 75: case 76:
      // These kinds return the extremum's time; kinds 53, 103 and 104 return the RightOp trace's
      // or the stimulus' amplitude there.
      return Valid(value) ? WindowTime(f, trace, position, S, first) : kNaN;
    case 53: case 103: case 104: {
      if (!Valid(value)) return kNaN;
      char unit[8];
      return AmplitudeAt(series, sweep, trace, sequence, first + position, f.RightOp, 1, unit);
    }
    default:
      return kNaN;
  }
}

// Adds the positive samples without scaling by the sample interval; a count of 0 or less gives 0.
double ComputeAnodicIntegral_OnlineFit(const float* samples, int32_t count) {
  double sum = 0.0;
  if (!samples) return 0.0;
  for (int32_t i = 0; i < count; ++i)
    if (samples[i] > 0) sum += samples[i];
  return sum;
}

// Returns the size of the negative sum, so it is never negative.
double ComputeCathodicIntegral_OnlineFit(const float* samples, int32_t count) {
  double sum = 0.0;
  if (!samples) return 0.0;
  for (int32_t i = 0; i < count; ++i)
    if (samples[i] < 0) sum -= samples[i];
  return sum;
}

namespace {
// Where the samples first cross the threshold (1..n, NaN for none), its
// time kept in the function; a crossing outside the window keeps no time.
double ThresholdPosition(OnlineFunction& f, const TraceRecord* trace, double threshold,
                         const float* samples, int32_t n, int32_t averaging) {
  // A NaN position clears ResultTime; no crossing (n + 1) or the -1 cases return NaN and leave
  // ResultTime as it was.
  const double position = CrossingSearch(threshold, samples, n, averaging, false, f.SearchDir);
  if (std::isnan(position)) {
    f.ResultTime = kNaN;
    return kNaN;
  }
  if (position <= 0 || position > n) return kNaN;
  f.ResultTime = position * trace->XInterval;
  return position;
}
}  // namespace

double ComputeThresholdTime_OnlineFit(OnlineFunction& f, const TraceRecord* trace, double threshold,
                                      const float* samples, int32_t n, int32_t averaging, int32_t S,
                                      int32_t first) {
  if (!trace) return kNaN;
  const double position = ThresholdPosition(f, trace, threshold, samples, n, averaging);
  if (std::isnan(position)) return kNaN;
  return WindowTime(f, trace, position, S, first);
}

double ComputeThresholdAmpl_OnlineFit(OnlineFunction& f, Stimulation* sequence, SeriesRecord* series,
                                      SweepRecord* sweep, TraceRecord* trace, int32_t source,
                                      double threshold, const float* samples, int32_t n,
                                      int32_t averaging, int32_t first, StrOut unit) {
  if (!trace) return kNaN;
  const double position = ThresholdPosition(f, trace, threshold, samples, n, averaging);
  if (std::isnan(position)) return kNaN;
  char found[8];
  // The amplitude is averaged over the same number of samples as the search; unit is set only when
  // a position was found.
  const double a = AmplitudeAt(series, sweep, trace, sequence, first + position, source, averaging, found);
  Assign_Strings(unit, found);
  return a;
}

double ComputeThresholdCrossings_OnlineFit(double threshold, const float* samples, int32_t n,
                                           int32_t averaging, int32_t mode) {
  return CrossingSearch(threshold, samples, n, averaging, true, mode);
}

double RiseTimeFit_OnlineFit(Stimulation* sequence, SweepRecord* sweep, TraceRecord* trace,
                             const OnlineFunction& f, const float* samples, int32_t count) {
  if (!sequence || !trace || !samples || count <= 0 || !(trace->XInterval > 0.0)) return kNaN;
  StimChannel* da = GetTraceDASource_StimDecode(trace, sequence);
  StimChannel* ad = GetTraceADSource_StimDecode(trace, sequence);
  if (!da || !ad) return kNaN;
  const double dt = trace->XInterval;
  const int32_t sweepNo = SweepNumber(sweep);
  // b is the baseline segment; b + 1 and b + 2 are the two segments the window spans.
  const int32_t b = ad->RelYSegment + f.YOffs + AbsoluteYSegOffset_OnlineBase - 1;
  int32_t s0 = 0, s1 = 0, s2 = 0;
  double d0 = 0, d1 = 0, d2 = 0;
  SegmentLength_StimDecode(sweepNo, sequence, da, dt, b, s0, d0);
  // h0 is the baseline segment's start plus its length in samples; an empty span makes B NaN.
  const double h0Real = double(std::max(s0, 0)) + std::trunc(d0 / dt);
  if (s0 < 0) s0 = 0;
  if (!(h0Real <= double(count))) return kNaN;
  const int32_t h0 = int32_t(h0Real);
  const double B = ComputeMean_OnlineFit(trace, samples + s0, h0 - s0);
  if (f.Kind == 84) return B;
  SegmentLength_StimDecode(sweepNo, sequence, da, dt, b + 1, s1, d1);
  SegmentLength_StimDecode(sweepNo, sequence, da, dt, b + 2, s2, d2);
  const double T = d1 + d2;
  // Window in samples from segment b + 1's start: dt 1e-4, T = 0.02 (200 samples), LBound 0.1,
  // RBound 0.6 and s1 = 500 give first = 520, n = 100, o = 20.
  const double fReal = std::max(0.0, s1 + std::round(f.LBound * T / dt));
  const double hReal = std::min(double(count), s1 + std::trunc(f.RBound * T / dt));
  // A window whose left bound lies at or after its right bound measures nothing.
  if (!Valid(fReal) || !Valid(hReal) || hReal <= fReal) return kNaN;
  const int32_t first = int32_t(fReal);
  const int32_t n = int32_t(hReal) - first;
  const int32_t o = first - s1;
  auto A = [&](int32_t i) { return double(samples[first + i]) - B; };
  double max = kNaN, min = kNaN;
  int32_t maxI = -1, minI = -1;
  // The extremes of A are those of the samples, unless subtracting B
  // merges the extreme sample with its neighbouring value.
  if (Valid(B) && FiniteLimits_VectorReal(samples + first, n, minI, maxI)) {
    const float hi = samples[first + maxI], lo = samples[first + minI];
    max = A(maxI), min = A(minI);
    const float below = std::nextafter(hi, -std::numeric_limits<float>::infinity());
    const float above = std::nextafter(lo, std::numeric_limits<float>::infinity());
    // If subtracting B in double loses the gap between the extreme float and its neighbour, the
    // extremes are searched again sample by sample.
    if (!(double(below) - B < max) || !(double(above) - B > min)) maxI = minI = -1;
  }
  if (maxI < 0)
    for (int32_t i = 0; i < n; ++i) {
      const double v = A(i);
      if (!Valid(v)) continue;
      if (maxI < 0 || v > max) max = v, maxI = i;
      if (minI < 0 || v < min) min = v, minI = i;
    }
  if (maxI < 0) return kNaN;
  // When the maximum does not come before the minimum, the last sample stands in as the minimum
  // after the peak.
  if (maxI >= minI) min = A(n - 1), minI = n - 1;
  switch (f.Kind) {
    case 85: return max;
    // Times from kinds 86, 88, 91 and 94 are measured from segment b + 1's start through o.
    case 86: return (maxI + o) * dt;
    case 87: return min;
    case 88: return (minI + o) * dt;
    default: break;
  }
  const double p = f.Constant;
  // With Constant 0.1 and a maximum of 50, P1 = 5, P2 = 45 and H = 25.
  const double P1 = p * max, P2 = (1.0 - p) * max, H = 0.5 * max;
  auto cross = [&](int32_t i, double P) {
    if (i <= 0) return 0.0;
    // Time from the window start where A reaches P between samples i - 1 and i; i = 0 gives 0.
    return dt * (i - 1 + (P - A(i - 1)) / (A(i) - A(i - 1)));
  };
  auto below = [&](int32_t i, double P) { const double v = A(i); return !Valid(v) || v < P; };
  auto above = [&](int32_t i, double P) { const double v = A(i); return !Valid(v) || v > P; };
  // Rise kinds: 89 gives the time from P1 to P2, 90 the slope between them, 91 the P1 time;
  // invalid samples count as below and are passed over.
  if (f.Kind >= 89 && f.Kind <= 91) {
    int32_t i = 0;
    while (i < maxI && i < n && below(i, P1)) ++i;
    const double t1 = cross(i, P1);
    while (i < maxI && i < n && below(i, P2)) ++i;
    const double t2 = cross(i, P2);
    if (f.Kind == 89) return t2 - t1;
    if (f.Kind == 90) return (P2 - P1) / (t2 - t1);
    return t1 + o * dt;
  }
  if (f.Kind < 92 || f.Kind > 95) return kNaN;
  // Decay kinds scan after the maximum for the fall below P2 (t3), which kind 94 returns.
  int32_t i = maxI + 1;
  if (i >= n) return kNaN;
  while (i < n && above(i, P2)) ++i;
  if (i >= n) return kNaN;
  const double t3 = cross(i, P2);
  if (f.Kind == 94) return t3 + o * dt;
  double tau = kNaN;
  while (i < n && above(i, P1)) {
    // tau is the time from t3 to the first sample at or below half the maximum; it stays NaN if
    // the fall below P1 comes first.
    if (std::isnan(tau) && Valid(A(i)) && A(i) <= H) tau = cross(i, H) - t3;
    ++i;
  }
  if (f.Kind == 95) return tau;
  if (i >= n) return kNaN;
  const double t4 = cross(i, P1);
  if (f.Kind == 92) return t4 - t3;
  // Kind 93 returns the decay slope between P2 and P1.
  return (P1 - P2) / (t4 - t3);
}

void InitModule_OnlineFit() {
  // The hook is installed on every call, before the flag is checked; the flag is only ever set.
  ComputeMean_StimHooks = TraceMean;
  if (initialized) return;
  initialized = true;
}
