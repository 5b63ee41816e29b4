// Digital Gaussian low-pass filter: coefficients from a corner frequency
// and the convolution of traces with them, with a reduced-delay form.
// fc is the corner (-3 dB) frequency as a fraction of the sampling rate.
#pragma once
#include <cstdint>

struct GaussFilterRecord {
  // 2 x HalfWidth + 1 weights; index HalfWidth is the centre, index
  // HalfWidth + j weights the sample j points earlier, HalfWidth - j the
  // sample j points later.
  double Coefficients[499];
  double DelayFactor;   // of the reduced-delay form; 0 when it is off
  int32_t HalfWidth;    // coefficients per side, 1 .. 249
  int32_t LeadCount;    // later samples used: HalfWidth, fewer when delayed
  bool Delayed;         // output shifted later by LeadCount points
  bool HistoryBeforeStart;  // samples before the input's start are read
  bool MirrorAtEnd;     // beyond the end: mirrored, not the last value held
  bool SkipEnd;         // the end section is left for a later call
};

// The module's own filter; undefined until SetGaussFilter_Filter.
extern GaussFilterRecord FilterParameters_Filter;

void InitModule_Filter();

// Computes the coefficients. Returns HalfWidth, or 0 (with a Notebook
// line, coefficients unchanged) for an illegal delay factor or a corner
// frequency that is not a positive number. A corner too low for 249
// coefficients per side is raised to 0.004216 and written back into fc.
// Never changes HistoryBeforeStart, MirrorAtEnd or SkipEnd.
int32_t SetGaussFilterParam_Filter(GaussFilterRecord& record, double& fc,
                                   double delayFactor, bool delayed);

// Convolves n points of src into dst (which must not overlap src).
// FALSE, with a Notebook line and dst untouched, when n < HalfWidth.
bool RealParam_Filter(const GaussFilterRecord& record, const float* src,
                      float* dst, int32_t n);
bool LongrealParam_Filter(const GaussFilterRecord& record, const double* src,
                          double* dst, int32_t n);

// RealParam_Filter with the middle of the trace (all but HalfWidth points
// at each end) computed through the FFT: the same outputs bit for bit, at
// a cost that hardly grows with the width (wide filters over long traces
// gain most; narrow ones or short traces take the direct form).
bool RealFFTParam_Filter(const GaussFilterRecord& record, const float* src,
                         float* dst, int32_t n);
bool RealFFT_Filter(const float* src, float* dst, int32_t n);

int32_t SetGaussFilter_Filter(double& fc, double delayFactor, bool delayed);
bool Real_Filter(const float* src, float* dst, int32_t n);
bool Longreal_Filter(const double* src, double* dst, int32_t n);
