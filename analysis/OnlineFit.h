// Measurements of one trace of one sweep: extrema (with a cubic refinement
// and automatic bounds), means, anodic and cathodic charges, threshold
// times, amplitudes and crossing counts, action-potential measures, segment
// amplitudes and solution values. Each returns NaN when it cannot measure;
// intermediate vectors live in the program's scratch block, so nothing is
// allocated per call.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "records/OnlineTree.h"

struct SeriesRecord;
struct SweepRecord;
struct TraceRecord;
struct Stimulation;
struct StimSegment;

// The segment's stimulus amplitude for the trace's DA channel.
double SegmentAmplitude_OnlineFit(SweepRecord* sweep, TraceRecord* trace, Stimulation* sequence,
                                  StimSegment* segment);
// Mean of the finite values; NaN without values or when none is finite.
double ComputeMean_OnlineFit(const TraceRecord* trace, const float* values, int32_t count);
// The value of the trace's internal (or external) solution.
double SolutionToValue_OnlineFit(const TraceRecord* trace, bool internal);

// The stretch from the steepest rise before the peak to the steepest fall
// after it, searched in the segment window of N samples from index S
// (samples points at sample S). TRUE sets first, last and the function's
// LBound and RBound; FALSE changes nothing.
bool ComputeAutoPeak_OnlineFit(OnlineFunction& function, SeriesRecord* series, SweepRecord* sweep,
                               TraceRecord* trace, Stimulation* sequence, const float* samples,
                               int32_t S, int32_t N, int32_t& first, int32_t& last);
// The extremum's value, time or amplitude (by kind) in the cursor window
// first..last (samples points at sample first) of the segment window S, N.
double MinMax_OnlineFit(OnlineFunction& function, SeriesRecord* series, SweepRecord* sweep,
                        TraceRecord* trace, Stimulation* sequence, const float* samples, int32_t S,
                        int32_t N, int32_t first, int32_t last);

// Sum of the positive samples, and of the magnitudes of the negative ones.
double ComputeAnodicIntegral_OnlineFit(const float* samples, int32_t count);
double ComputeCathodicIntegral_OnlineFit(const float* samples, int32_t count);

// Time of the first crossing of threshold in the n samples from sample
// first (samples points there), with the function's averaging points and
// crossing mode.
double ComputeThresholdTime_OnlineFit(OnlineFunction& function, const TraceRecord* trace,
                                      double threshold, const float* samples, int32_t n,
                                      int32_t averaging, int32_t S, int32_t first);
// The amplitude at the first crossing; unit receives the amplitude's unit.
double ComputeThresholdAmpl_OnlineFit(OnlineFunction& function, Stimulation* sequence,
                                      SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace,
                                      int32_t source, double threshold, const float* samples,
                                      int32_t n, int32_t averaging, int32_t first, StrOut unit);
// Number of crossings in mode 0 (all), 1 (upward), 2 (downward); -1 for
// another mode.
double ComputeThresholdCrossings_OnlineFit(double threshold, const float* samples, int32_t n,
                                           int32_t averaging, int32_t mode);

// One action-potential measure (kinds 84..95) of the trace in the two
// segments after the function's baseline segment; samples holds the
// trace's count samples from its first.
double RiseTimeFit_OnlineFit(Stimulation* sequence, SweepRecord* sweep, TraceRecord* trace,
                             const OnlineFunction& function, const float* samples, int32_t count);

// Installs the mean of valid values as the sample vectors' mean.
void InitModule_OnlineFit();
