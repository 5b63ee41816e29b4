#include "datafile/VectorUt.h"

#include <cmath>
#include <cstdio>
#include <limits>
#include <type_traits>
#include <cstring>
#include <vector>

#include "core/Hooks.h"
#include "datafile/Pulsed.h"
#include "datafile/StimDecode.h"
#include "datafile/StimHooks.h"
#include "numerics/Filter.h"
#include "state/StimBase.h"

// The conversion and compression loops run over whole chunks of samples;
// let the vectoriser weigh them (the -O2 default refuses loops that need a
// remainder).
#if defined(__GNUC__) && !defined(__clang__)
#pragma GCC optimize("vect-cost-model=dynamic")
#endif

namespace {
bool initialized = false;

// Integer targets saturate and take NaN as 0: a value that does not fit
// the target would otherwise be undefined in the conversion.
template <typename I>
inline I Saturate(double y) {
  constexpr double lo = static_cast<double>(std::numeric_limits<I>::min());
  constexpr double hi = static_cast<double>(std::numeric_limits<I>::max());
  if (!(y == y)) return 0;
  if (y <= lo) return std::numeric_limits<I>::min();
  if (y >= hi) return std::numeric_limits<I>::max();
  return static_cast<I>(y);
}
template <typename I>
inline I Truncated(double y) {
  return Saturate<I>(std::trunc(y));
}
template <typename I>
inline I Rounded(double y) {
  return Saturate<I>(std::round(y));  // halves away from zero
}

// y := factor x x + offset from S into T; rounding chooses how a real
// becomes an integer. A widening conversion runs from the last element
// to the first, so a target that starts at the source is written safely;
// the others run forward, which is safe for a target at the source start.
template <typename S, typename T, typename Make>
void Convert(const S* s, T* t, int32_t n, double a, double b, Make make) {
  if constexpr (sizeof(T) > sizeof(S)) {
    for (int32_t k = n - 1; k >= 0; --k) t[k] = make(a * static_cast<double>(s[k]) + b);
  } else {
    for (int32_t k = 0; k < n; ++k) t[k] = make(a * static_cast<double>(s[k]) + b);
  }
}

template <typename S>
void ConvertFrom(const S* s, void* target, int32_t toFormat, int32_t n, double a, double b,
                 bool truncate) {
  switch (toFormat) {
    case Int16_VectorUt:
      if (truncate) {
        Convert(s, static_cast<int16_t*>(target), n, a, b, Truncated<int16_t>);
      } else {
        Convert(s, static_cast<int16_t*>(target), n, a, b, Rounded<int16_t>);
      }
      break;
    case Int32_VectorUt:
      if (truncate) {
        Convert(s, static_cast<int32_t*>(target), n, a, b, Truncated<int32_t>);
      } else {
        Convert(s, static_cast<int32_t*>(target), n, a, b, Rounded<int32_t>);
      }
      break;
    case Real32_VectorUt: {
      // The source is taken as a real32 first, then scaled.
      auto* t = static_cast<float*>(target);
      auto make = [](double y) { return static_cast<float>(y); };
      if constexpr (std::is_same_v<S, double>) {
        for (int32_t k = 0; k < n; ++k)
          t[k] = make(a * static_cast<double>(static_cast<float>(s[k])) + b);
      } else {
        Convert(s, t, n, a, b, make);
      }
      break;
    }
    default:
      Convert(s, static_cast<double*>(target), n, a, b, [](double y) { return y; });
      break;
  }
}

void RamFormatError(const char* name) {
  char line[80];
  std::snprintf(line, sizeof line, "Error: \"%s\" RAM-format not supported.", name);
  WriteAlertLine_Hooks(line);
}

// Scratch space of compression: the program's shared work buffer when it
// is large enough, else a buffer of this module that grows as needed.
std::vector<float> ownWork;
float* WorkBuffer(int64_t floats) {
  const int64_t bytes = floats * static_cast<int64_t>(sizeof(float));
  if (State_StimBase.ScratchVector != nullptr && State_StimBase.ScratchSize >= bytes) {
    return static_cast<float*>(State_StimBase.ScratchVector);
  }
  if (static_cast<int64_t>(ownWork.size()) < floats) ownWork.resize(static_cast<size_t>(floats));
  return ownWork.data();
}

// The Gauss filter of compression, kept for the last factor used; its own
// record leaves the program's filter alone.
GaussFilterRecord compressFilter;
int32_t compressFilterFactor = 0;

int32_t CompressFilter(int32_t factor) {
  if (compressFilterFactor != factor) {
    double fc = 1.0 / factor;
    compressFilter.HistoryBeforeStart = true;  // the zeros placed before the input
    compressFilter.MirrorAtEnd = false;
    compressFilter.SkipEnd = false;
    if (SetGaussFilterParam_Filter(compressFilter, fc, 0.0, false) <= 0) return 0;
    compressFilterFactor = factor;
  }
  return compressFilter.HalfWidth;
}

inline int32_t SampleAsInteger(const void* source, int32_t format, int64_t k) {
  if (format == Int16_VectorUt) {
    return static_cast<uint16_t>(static_cast<const int16_t*>(source)[k]);
  }
  return Truncated<int32_t>(static_cast<const float*>(source)[k]);
}

void CompressDigital(const void* source, float* target, int32_t m, int32_t f, uint16_t mask,
                     int32_t format, bool accumulate) {
  for (int32_t k = 0; k < m; ++k) {
    const int64_t i = static_cast<int64_t>(k) * f;
    const int32_t sample = SampleAsInteger(source, format, i);
    if (accumulate) {
      target[k] = static_cast<float>(Truncated<int32_t>(target[k]) | (mask & sample));
    } else if (mask == 0xFFFF) {
      target[k] = format == Int16_VectorUt ? static_cast<float>(sample)
                                           : static_cast<const float*>(source)[i];
    } else {
      target[k] = static_cast<float>(mask & sample);
    }
  }
}

// The analog input as real32: filtered or converted into the work
// buffer, or the real32 input itself.
const float* AnalogInput(const void* source, int32_t n, int32_t f, int32_t format, bool filter) {
  if (filter && f > 1) {
    const int32_t h = CompressFilter(f);
    if (h > 0 && n >= h) {
      float* work = WorkBuffer(static_cast<int64_t>(h) + 2 * static_cast<int64_t>(n));
      float* in = work + h;
      float* out = in + n;
      std::memset(work, 0, sizeof(float) * static_cast<size_t>(h));
      if (format == Int16_VectorUt) {
        const auto* s = static_cast<const int16_t*>(source);
        for (int32_t k = 0; k < n; ++k) in[k] = static_cast<float>(s[k]);
      } else {
        std::memcpy(in, source, sizeof(float) * static_cast<size_t>(n));
      }
      if (RealParam_Filter(compressFilter, in, out, n)) return out;
      return in;
    }
    // Fewer samples than the filter is wide: compressed unfiltered.
  }
  if (format == Int16_VectorUt) {
    float* work = WorkBuffer(n);
    const auto* s = static_cast<const int16_t*>(source);
    for (int32_t k = 0; k < n; ++k) work[k] = static_cast<float>(s[k]);
    return work;
  }
  return static_cast<const float*>(source);
}

void CompressAnalog(const float* x, float* target, int32_t m, int32_t f, int32_t skip,
                    double scale, double offset, bool accumulate, bool skipMode) {
  if (skipMode || f == 1) {
    for (int32_t k = 0; k < m; ++k) {
      const double y = static_cast<double>(x[static_cast<int64_t>(k) * f]) * scale + offset;
      target[k] = static_cast<float>(accumulate ? target[k] + y : y);
    }
    return;
  }
  const int32_t r = f - skip;
  const double a = scale / r;
  for (int32_t k = 0; k < m; ++k) {
    const float* block = x + static_cast<int64_t>(k) * f;
    double sum = 0.0;
    for (int32_t j = 0; j < r; ++j) sum += static_cast<double>(block[j]);
    const double y = sum * a + offset;
    target[k] = static_cast<float>(accumulate ? target[k] + y : y);
  }
}
}  // namespace

void InitModule_VectorUt() {
  if (initialized) return;
  initialized = true;
  InitModule_Hooks();
  InitModule_Filter();
  InitModule_StimBase();
  InitModule_StimDecode();
}

bool ConvertFormat_VectorUt(int32_t fromFormat, int32_t toFormat, const void* source,
                            void* target, int32_t count, double factor, double offset,
                            bool toMemory) {
  if (source == nullptr || target == nullptr) return false;
  if (fromFormat < Int16_VectorUt || fromFormat > Real64_VectorUt) {
    WriteAlertLine_Hooks("Error: unknown data-format of source.");
    return false;
  }
  if (toFormat < Int16_VectorUt || toFormat > Real64_VectorUt) {
    WriteAlertLine_Hooks("Error: unknown data-format of target");
    return false;
  }
  if (toMemory && toFormat == Int16_VectorUt) {
    RamFormatError("int16");
    return false;
  }
  if (toMemory && toFormat == Int32_VectorUt) {
    RamFormatError("int32");
    return false;
  }
  if (count <= 0) return true;
  switch (fromFormat) {
    case Int16_VectorUt:
      ConvertFrom(static_cast<const int16_t*>(source), target, toFormat, count, factor, offset,
                  true);
      break;
    case Int32_VectorUt:
      ConvertFrom(static_cast<const int32_t*>(source), target, toFormat, count, factor, offset,
                  true);
      break;
    case Real32_VectorUt:
      ConvertFrom(static_cast<const float*>(source), target, toFormat, count, factor, offset,
                  false);
      break;
    default:
      ConvertFrom(static_cast<const double*>(source), target, toFormat, count, factor, offset,
                  false);
      break;
  }
  return true;
}

void ExtractBit_VectorUt(int16_t* words, int32_t count, int32_t bit) {
  if (words == nullptr || count <= 0) return;
  const uint32_t shift = static_cast<uint32_t>(bit) & 31u;
  for (int32_t k = 0; k < count; ++k) {
    const uint32_t w = static_cast<uint16_t>(words[k]);
    words[k] = static_cast<int16_t>((w >> shift) & 1u);
  }
}

void SetBit_VectorUt(int16_t* words, int32_t count, uint16_t mask, uint16_t value) {
  if (words == nullptr || count <= 0) return;
  if (value == 0 && (mask == 0 || mask == 0xFFFF)) return;
  SetBits_VectorUt(words, count, mask, value);
}

void SetBits_VectorUt(int16_t* words, int32_t count, uint16_t mask, uint16_t value) {
  if (words == nullptr || count <= 0) return;
  const auto v = static_cast<int16_t>(value);
  if (mask == 0) {
    for (int32_t k = 0; k < count; ++k) words[k] = v;
  } else if (mask == 0xFFFF) {
    for (int32_t k = 0; k < count; ++k) words[k] = static_cast<int16_t>(words[k] | v);
  } else {
    const auto m = static_cast<int16_t>(mask);
    for (int32_t k = 0; k < count; ++k) words[k] = static_cast<int16_t>((words[k] & m) | v);
  }
}

void ReverseInt16ToReal_VectorUt(const int16_t* source, float* target, int32_t count) {
  if (source == nullptr || target == nullptr || count <= 0) return;
  for (int32_t k = count - 1; k >= 0; --k) target[k] = static_cast<float>(source[k]);
}

void Compress_VectorUt(const void* source, float* target, int32_t count, int32_t factor,
                       int32_t skip, double scale, double offset, uint16_t mask,
                       int32_t format, bool accumulate, bool skipMode, bool filter) {
  if (source == nullptr || target == nullptr || count <= 0 || factor <= 0 || skip >= factor) {
    return;
  }
  if (format != Int16_VectorUt && format != Real32_VectorUt) {
    OKAlert_Hooks("Compress: illegal data format");
    return;
  }
  // A negative skip would average samples of the following block and
  // read past the last one.
  if (skip < 0) skip = 0;
  const int32_t m = count / factor;
  if (m <= 0) return;
  if (mask != 0) {
    CompressDigital(source, target, m, factor, mask, format, accumulate);
    return;
  }
  const float* x = AnalogInput(source, count, factor, format, filter);
  CompressAnalog(x, target, m, factor, skip, scale, offset, accumulate, skipMode);
}

void ComputeZeroData_VectorUt(const SweepRecord* sweep, TraceRecord* trace,
                              Stimulation* stimulation, int32_t segment, double from, double to) {
  if (segment <= 0 || !trace) return;
  StimChannel* channel = GetTraceDASource_StimDecode(trace, stimulation);
  if (!channel) return;
  const int32_t n = sweep ? sweep->SweepCount : 1;
  int32_t first = 0, number = 0;
  SegmentPoints_StimDecode(n, stimulation, channel, trace->XInterval, segment, first, number);
  int64_t start = first + static_cast<int64_t>(Truncated<int32_t>(number * from));
  int64_t count = Truncated<int32_t>(number * (to - from));
  // A part that begins before the first sample is cut there, as one that
  // runs past the last loaded sample is cut at that one.
  if (start < 0) {
    count += start;
    start = 0;
  }
  if (start + count > trace->LoadedPoints) count = trace->LoadedPoints - start;
  if (count <= 0) return;
  trace->ZeroData = ComputeMean_StimHooks(trace, static_cast<int32_t>(start),
                                          static_cast<int32_t>(count));
}
