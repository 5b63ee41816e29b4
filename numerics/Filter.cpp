#include "numerics/Filter.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "core/Hooks.h"
#include "numerics/FFTLongReal.h"
#include "numerics/LongMath.h"

// The block loops of the FFT form (conversions, the spectrum product, the
// rounding test) have trip counts known only at run time, which the
// default cost model of -O2 leaves scalar. Vectorising never reorders a
// sum, so the outputs stay the same.
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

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

// The three sections of the output and the order in which each output is
// summed, shared by the whole convolution and the single-point form, so
// that the two give the same bits.
template <typename T>
struct Sections {
  const GaussFilterRecord& r;
  const T* x;
  int32_t h, lead, last, m, middleEnd, taps;
  const double* w;
  const double* wl;  // wl[u] weights x[i + lead - u]

  Sections(const GaussFilterRecord& record, const T* src, int32_t n) : r(record), x(src) {
    h = r.HalfWidth;
    lead = r.LeadCount;
    if (lead < 0) lead = 0;
    if (lead > h) lead = h;
    w = r.Coefficients;
    last = n - 1;
    // Start section: the first min(h, last) + 1 points. The full width of
    // the filter is used even when the data are shorter than it, so that
    // the weights still add up to 1.
    m = h < last ? h : last;
    middleEnd = last - h;  // exclusive
    taps = h + lead + 1;
    wl = w + (h - lead);
  }

  // Edge reads: before the start either the history the caller provides
  // or the first sample; beyond the end the last sample held, or mirrored
  // at it in the end section when asked.
  double Before(int64_t idx) const {
    return r.HistoryBeforeStart ? static_cast<double>(x[idx]) : static_cast<double>(x[0]);
  }
  double Edge(int32_t i, bool mirror) const {
    double acc = w[h] * static_cast<double>(x[i]);
    for (int32_t j = 1; j <= h; ++j) {
      const int64_t idx = static_cast<int64_t>(i) - j;
      acc += w[h + j] * (idx >= 0 ? static_cast<double>(x[idx]) : Before(idx));
    }
    for (int32_t j = 1; j <= lead; ++j) {
      const int64_t idx = static_cast<int64_t>(i) + j;
      double v;
      if (idx <= last) {
        v = static_cast<double>(x[idx]);
      } else if (mirror) {
        int64_t k = 2 * static_cast<int64_t>(last) - idx;
        v = static_cast<double>(x[k < 0 ? 0 : k]);
      } else {
        v = static_cast<double>(x[last]);
      }
      acc += w[h - j] * v;
    }
    return acc;
  }
  double Middle(int32_t i) const {
    double acc = 0.0;
    const T* base = x + i + lead;
    for (int32_t u = 0; u < taps; ++u) acc += wl[u] * static_cast<double>(base[-u]);
    return acc;
  }
  // Output i before the reduced-delay shift.
  double Point(int32_t i) const {
    if (i <= m) return Edge(i, false);
    if (i < middleEnd) return Middle(i);
    return Edge(i, r.MirrorAtEnd);
  }
};

// Reduced-delay form: the output moves later by LeadCount points.
template <typename T>
void Delay(const GaussFilterRecord& r, int32_t lead, T* y, int32_t n) {
  if (!r.Delayed || lead <= 0) return;
  for (int32_t q = n - 1; q >= lead; --q) y[q] = y[q - lead];
  const int32_t fill = lead < n ? lead : n;
  for (int32_t q = 1; q < fill; ++q) y[q] = y[0];
}

template <typename T>
void Convolve(const GaussFilterRecord& r, const T* x, T* y, int32_t n) {
  const Sections<T> s(r, x, n);
  const int32_t last = s.last, lead = s.lead;
  for (int32_t i = 0; i <= s.m; ++i) y[i] = static_cast<T>(s.Edge(i, false));

  // Middle section: no edge tests.
  int32_t i = s.m + 1;
  for (; i + kLanes <= s.middleEnd; i += kLanes) {
    double acc[kLanes] = {};
    const T* base = x + i + lead;
    for (int32_t u = 0; u < s.taps; ++u) {
      const double c = s.wl[u];
      const T* xs = base - u;
      for (int l = 0; l < kLanes; ++l) acc[l] += c * static_cast<double>(xs[l]);
    }
    for (int l = 0; l < kLanes; ++l) y[i + l] = static_cast<T>(acc[l]);
  }
  for (; i < s.middleEnd; ++i) y[i] = static_cast<T>(s.Middle(i));

  // End section.
  if (!r.SkipEnd) {
    for (; i <= last; ++i) y[i] = static_cast<T>(s.Edge(i, r.MirrorAtEnd));
  }

  Delay(r, lead, y, n);
}

// The middle section through the FFT, block by block (overlap-add): the
// samples feeding it are cut into blocks of M - taps + 1, each block
// convolved with the weights by a transform of M points, and the tail of
// each product added to the head of the next. Two blocks share one complex
// transform (one as the real, the other as the imaginary part), which the
// real weights keep apart.
//
// The outputs are the direct form's bit for bit: both sums are 64-bit and
// differ by far less than `margin`, 2^-36 of the largest |sample| of the
// blocks involved times the sum of |weight| (the direct sum's
// own rounding is at most taps x 2^-53 of that, about 2^-44; the
// transforms' at most about log2 M x sqrt M x 2^-53 of it, about 2^-42),
// so both round to the same 32-bit value unless the FFT's sum lies within
// margin of a rounding boundary; those few outputs are summed directly. FALSE for samples that are not
// all finite, whose spread through the transform would differ from the
// direct form's (the caller then writes every output again).
bool MiddleByFFT(const Sections<float>& s, float* y) {
  const int32_t i0 = s.m + 1, i1 = s.middleEnd;
  const int32_t taps = s.taps;
  const int64_t base = int64_t(i0) - s.h;                       // first sample read
  const int64_t length = int64_t(i1) - 1 + s.lead - base + 1;  // samples read
  const float* xs = s.x + base;
  double weights = 0.0;
  for (int32_t u = 0; u < taps; ++u) weights += std::fabs(s.wl[u]);
  int32_t M = 1024;
  while (M < 8 * taps) M *= 2;
  const int32_t B = M - taps + 1;
  const size_t size = size_t(M);
  std::vector<double> gr(size, 0.0), gi(size), zr(size), zi(size);
  std::vector<double> carry(size_t(taps - 1), 0.0);
  for (int32_t u = 0; u < taps; ++u) gr[size_t(u)] = s.wl[u];
  ForwardOfReal_FFTLongReal(M, gr.data(), gi.data());
  const double scale = 1.0 / M;
  for (size_t u = 0; u < size; ++u) gr[u] *= scale, gi[u] *= scale;
  // The largest magnitude of a pair of blocks and of the pair before it
  // bound every sample the pair's outputs depend on, and the rounding of
  // the transforms that make them.
  float previous = 0.0f;
  bool finite = true;
  auto fill = [&](double* z, int64_t start) -> float {
    const int64_t count = start < length ? std::min<int64_t>(B, length - start) : 0;
    const float* from = xs + start;
    // The bits of |x| order as the magnitudes do, infinities and NaNs
    // above every finite value; integer maxima run in vector registers.
    int32_t most = 0;
    for (int64_t k = 0; k < count; ++k) {
      uint32_t bits;
      std::memcpy(&bits, from + k, sizeof bits);
      const int32_t a = static_cast<int32_t>(bits & 0x7fffffffu);
      most = a > most ? a : most;
      z[k] = static_cast<double>(from[k]);
    }
    for (int64_t k = count; k < M; ++k) z[k] = 0.0;
    finite = finite && most < 0x7f800000;
    float magnitude;
    std::memcpy(&magnitude, &most, sizeof magnitude);
    return magnitude;
  };
  // Products at positions t of the samples read: complete ones (t >= taps - 1)
  // are outputs i = base + t - lead.
  auto emit = [&](int64_t start, double* z, float most) {
    const double margin = std::ldexp(static_cast<double>(most) * weights, -36);
    for (int32_t k = 0; k < taps - 1; ++k) z[k] += carry[size_t(k)];
    const int32_t from = static_cast<int32_t>(std::max<int64_t>(0, taps - 1 - start));
    const int32_t to = static_cast<int32_t>(std::min<int64_t>(B, length - start));
    float* out = y + (base + start - s.lead);
    bool near = false;
    for (int32_t k = from; k < to; ++k) {
      const float low = static_cast<float>(z[k] - margin), high = static_cast<float>(z[k] + margin);
      out[k] = low;
      near |= low != high;
    }
    if (near)
      for (int32_t k = from; k < to; ++k)
        if (static_cast<float>(z[k] - margin) != static_cast<float>(z[k] + margin))
          out[k] = static_cast<float>(s.Middle(static_cast<int32_t>(base + start + k - s.lead)));
    for (int32_t k = 0; k < taps - 1; ++k) carry[size_t(k)] = z[B + k];
  };
  for (int64_t start = 0; start < length; start += 2 * int64_t(B)) {
    const int64_t second = start + B;
    const float first = fill(zr.data(), start), next = fill(zi.data(), second);
    if (!finite) return false;
    Forward_FFTLongReal(M, zr.data(), zi.data());
    for (size_t k = 0; k < size; ++k) {
      const double a = zr[k], b = zi[k];
      zr[k] = a * gr[k] - b * gi[k];
      zi[k] = a * gi[k] + b * gr[k];
    }
    Reverse_FFTLongReal(M, zr.data(), zi.data());
    // The two blocks share the rounding of one transform.
    const float pair = std::max(first, next);
    emit(start, zr.data(), std::max(pair, previous));
    if (second < length) emit(second, zi.data(), pair);
    previous = pair;
  }
  return true;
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
  InitModule_FFTLongReal();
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

bool RealFFTParam_Filter(const GaussFilterRecord& record, const float* src, float* dst, int32_t n) {
  if (src == nullptr || dst == nullptr) return false;
  if (record.HalfWidth < 1 || record.HalfWidth > kMaxHalfWidth) return false;
  if (n < record.HalfWidth || n <= 0) {
    WriteLine_Hooks("GaussFilter: More Filter Coefficients than Data Points.");
    return false;
  }
  const Sections<float> s(record, src, n);
  // Narrow weights or a short middle: the direct form costs less.
  if (s.taps < 32 || s.middleEnd - (s.m + 1) < 8 * s.taps) {
    Convolve(record, src, dst, n);
    return true;
  }
  if (!MiddleByFFT(s, dst)) {
    Convolve(record, src, dst, n);
    return true;
  }
  for (int32_t i = 0; i <= s.m; ++i) dst[i] = static_cast<float>(s.Edge(i, false));
  if (!record.SkipEnd)
    for (int32_t i = s.middleEnd; i <= s.last; ++i) dst[i] = static_cast<float>(s.Edge(i, record.MirrorAtEnd));
  Delay(record, s.lead, dst, n);
  return true;
}

bool RealFFT_Filter(const float* src, float* dst, int32_t n) {
  return RealFFTParam_Filter(FilterParameters_Filter, src, dst, n);
}
