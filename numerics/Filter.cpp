#include "numerics/Filter.h"

#include <cmath>
#include <cstdio>

#include "core/Hooks.h"
#include "numerics/LongMath.h"

GaussFilterRecord FilterParameters_Filter;

namespace {
bool initialized = false;

constexpr int32_t kMaxHalfWidth = 249;
constexpr double kSigmaFactor = 0.132505;  // sigma = kSigmaFactor / fc
constexpr double kLowestCorner = 0.004216;

// Sum of w[u] x[base - u] for u = 0 .. count-1 over a block of kLanes
// consecutive outputs: the lanes are independent, so the loop runs in
// vector registers, and each output is summed in its own order.
constexpr int kLanes = 8;

template <typename T>
void Convolve(const GaussFilterRecord& r, const T* x, T* y, int32_t n) {
  const int32_t h = r.HalfWidth;
  int32_t lead = r.LeadCount;
  if (lead < 0) lead = 0;
  if (lead > h) lead = h;
  const double* w = r.Coefficients;
  const int32_t last = n - 1;

  // Edge reads: before the start either the history the caller provides
  // or the first sample; beyond the end the last sample held, or mirrored
  // at it in the end section when asked.
  auto before = [&](int64_t idx) -> double {
    return r.HistoryBeforeStart ? static_cast<double>(x[idx]) : static_cast<double>(x[0]);
  };
  auto edgePoint = [&](int32_t i, bool mirror) -> double {
    double acc = w[h] * static_cast<double>(x[i]);
    for (int32_t j = 1; j <= h; ++j) {
      const int64_t idx = static_cast<int64_t>(i) - j;
      acc += w[h + j] * (idx >= 0 ? static_cast<double>(x[idx]) : before(idx));
    }
    for (int32_t j = 1; j <= lead; ++j) {
      const int64_t idx = static_cast<int64_t>(i) + j;
      double v;
      if (idx <= last) {
        v = static_cast<double>(x[idx]);
      } else if (mirror) {
        int64_t m = 2 * static_cast<int64_t>(last) - idx;
        v = static_cast<double>(x[m < 0 ? 0 : m]);
      } else {
        v = static_cast<double>(x[last]);
      }
      acc += w[h - j] * v;
    }
    return acc;
  };

  // Start section: the first min(h, last) + 1 points. The full width of
  // the filter is used even when the data are shorter than it, so that
  // the weights still add up to 1.
  const int32_t m = h < last ? h : last;
  for (int32_t i = 0; i <= m; ++i) y[i] = static_cast<T>(edgePoint(i, false));

  // Middle section: no edge tests.
  const int32_t taps = h + lead + 1;
  const double* wl = w + (h - lead);  // wl[u] weights x[i + lead - u]
  int32_t i = m + 1;
  const int32_t middleEnd = last - h;  // exclusive
  for (; i + kLanes <= middleEnd; i += kLanes) {
    double acc[kLanes] = {};
    const T* base = x + i + lead;
    for (int32_t u = 0; u < taps; ++u) {
      const double c = wl[u];
      const T* xs = base - u;
      for (int l = 0; l < kLanes; ++l) acc[l] += c * static_cast<double>(xs[l]);
    }
    for (int l = 0; l < kLanes; ++l) y[i + l] = static_cast<T>(acc[l]);
  }
  for (; i < middleEnd; ++i) {
    double acc = 0.0;
    const T* base = x + i + lead;
    for (int32_t u = 0; u < taps; ++u) acc += wl[u] * static_cast<double>(base[-u]);
    y[i] = static_cast<T>(acc);
  }

  // End section.
  if (!r.SkipEnd) {
    for (; i <= last; ++i) y[i] = static_cast<T>(edgePoint(i, r.MirrorAtEnd));
  }

  // Reduced-delay form: the output moves later by LeadCount points.
  if (r.Delayed && lead > 0) {
    for (int32_t q = last; q >= lead; --q) y[q] = y[q - lead];
    const int32_t fill = lead < n ? lead : n;
    for (int32_t q = 1; q < fill; ++q) y[q] = y[0];
  }
}

template <typename T>
bool FilterParam(const GaussFilterRecord& record, const T* src, T* dst,
                 int32_t n) {
  if (src == nullptr || dst == nullptr) return false;
  // A record that was never set up has no usable width.
  if (record.HalfWidth < 1 || record.HalfWidth > kMaxHalfWidth) return false;
  if (n < record.HalfWidth || n <= 0) {
    WriteLine_Hooks("GaussFilter: More Filter Coefficients than Data Points.");
    return false;
  }
  Convolve(record, src, dst, n);
  return true;
}

void Normalise(double* w, int32_t count) {
  double sum = 0.0;
  for (int32_t k = 0; k < count; ++k) sum += w[k];
  for (int32_t k = 0; k < count; ++k) w[k] /= sum;
}
}  // namespace

void InitModule_Filter() {
  if (initialized) return;
  initialized = true;
  InitModule_LongMath();
  InitModule_Hooks();
  FilterParameters_Filter.HistoryBeforeStart = false;
  FilterParameters_Filter.MirrorAtEnd = false;
  FilterParameters_Filter.SkipEnd = false;
}

int32_t SetGaussFilterParam_Filter(GaussFilterRecord& record, double& fc,
                                   double delayFactor, bool delayed) {
  // A corner frequency of 0, below 0 or NaN would give an infinite or
  // meaningless width; it is refused before anything changes.
  if (!(fc > 0.0)) {
    WriteLine_Hooks("GaussFilter: Illegal corner frequency.");
    return 0;
  }
  record.Delayed = delayed;
  if (delayed) {
    record.DelayFactor = delayFactor;
    if (!(delayFactor > 0.0)) {
      WriteLine_Hooks("GaussFilter: Illegal DelayFactor.");
      return 0;
    }
  } else {
    record.LeadCount = 0;
  }
  double sigma = kSigmaFactor / fc;
  double* w = record.Coefficients;
  int32_t h;
  if (sigma < 0.62) {
    h = 1;
    const double s2 = sigma * sigma;
    w[0] = s2 / 2.0;
    w[1] = 1.0 - s2;
    w[2] = s2 / 2.0;
    record.HalfWidth = 1;
    record.Delayed = false;
    record.DelayFactor = 0.0;
  } else {
    const double width = std::trunc(3.5 * sigma);
    if (width > kMaxHalfWidth) {
      char line[80];
      std::snprintf(line, sizeof line, "Filter: Too many coefficients: %6.0f", width);
      WriteLine_Hooks(line);
      h = kMaxHalfWidth;
      fc = kLowestCorner;
      sigma = kSigmaFactor / kLowestCorner;
    } else {
      h = static_cast<int32_t>(width);
    }
    record.HalfWidth = h;
    const double twoSigma2 = 2.0 * sigma * sigma;
    w[h] = 1.0;
    for (int32_t i = 1; i <= h; ++i) {
      const double g = std::exp(-static_cast<double>(i) * i / twoSigma2);
      w[h + i] = g;
      w[h - i] = g;
    }
    Normalise(w, 2 * h + 1);
  }
  if (record.Delayed) {
    // Later samples beyond LeadCount get no weight; the nearest of the
    // remaining ones are tapered by a raised cosine. LeadCount never
    // exceeds the half-width, so the convolution stays inside the weights.
    const double lead = std::trunc(1.0 / (delayFactor * fc));
    const int32_t lc = lead >= h ? h : static_cast<int32_t>(lead);
    record.LeadCount = lc;
    const int32_t k = h - lc;
    for (int32_t i = 0; i < k; ++i) w[i] = 0.0;
    if (k == 1) {
      w[1] *= 0.5;
    } else {
      for (int32_t i = 0; i < k; ++i) {
        w[k + i] *= 0.5 - 0.5 * std::cos(3.14159 * i / (k - 1));
      }
    }
    Normalise(w, 2 * h + 1);
  } else {
    record.LeadCount = h;
  }
  return h;
}

bool RealParam_Filter(const GaussFilterRecord& record, const float* src,
                      float* dst, int32_t n) {
  return FilterParam(record, src, dst, n);
}

bool LongrealParam_Filter(const GaussFilterRecord& record, const double* src,
                          double* dst, int32_t n) {
  return FilterParam(record, src, dst, n);
}

int32_t SetGaussFilter_Filter(double& fc, double delayFactor, bool delayed) {
  return SetGaussFilterParam_Filter(FilterParameters_Filter, fc, delayFactor, delayed);
}

bool Real_Filter(const float* src, float* dst, int32_t n) {
  return RealParam_Filter(FilterParameters_Filter, src, dst, n);
}

bool Longreal_Filter(const double* src, double* dst, int32_t n) {
  return LongrealParam_Filter(FilterParameters_Filter, src, dst, n);
}
