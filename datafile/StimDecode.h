// Decoding of a stimulus sequence sweep by sweep: the value of every
// segment (voltage, duration, increments, the channel's holding), the
// ranges of a channel over a series, and the counting built on them
// (data delay, segment positions in the stored data, template lengths,
// sample counts, page widths, the channels a trace takes its stimulus and
// timing from, the amplitude at a sample).
//
// n is the 1-based sweep number, N the sequence's NumberSweeps. Voltages
// are in the channel's unit, durations in seconds. Every procedure takes
// NIL records: values are then 0 (FALSE, NIL), ranges are left untouched.
// The one side effect: a value taken from a pool parameter (source index
// 2..11) is written back into the field it replaces.
#pragma once
#include <cstdint>

#include "datafile/Stim.h"

struct TraceRecord;
struct SweepRecord;

void InitModule_StimDecode();

// ---- segment values ---------------------------------------------------------

// StoreKind 1 ("Stored").
bool SegmentStored_StimDecode(const StimSegment* segment);
// Kind 2 ("First Sweep") only in sweep 1, kind 3 ("Last Sweep") only in
// sweep N, every other segment always.
bool SegmentInTemplate_StimDecode(int32_t n, const Stimulation* sequence,
                                  const StimSegment* segment);
// With a source of 2..11 and a pool root, value := parameter
// block x 10 + source - 2 of the pool. Any other source keeps the value.
double VoltageParameter_StimDecode(double& value, int32_t source, int32_t block);
// As VoltageParameter in block 0; a negative parameter is stored as 0.
double DurationParameter_StimDecode(double& value, int32_t source);
// V, incremented by I with factor F in mode (0 increase, 1 decrease,
// 2 interleave +, 3 interleave -, 4 alternate, 5..9 their logarithmic
// forms, 10 toggle, 11 logarithmic toggle; others as 0).
double IncrementedValue_StimDecode(int32_t n, const Stimulation* sequence, double value,
                                   double increment, double factor, int32_t mode);
// The segment's voltage in sweep n; holding is the channel's holding at the
// start of the series.
double SegmentVoltage_StimDecode(int32_t n, Stimulation* sequence, StimChannel* channel,
                                 StimSegment* segment, double holding);
// The same; keepLast FALSE ignores the channel's HoldLastSeg for this one
// computation.
double SegmentTemplateVoltage_StimDecode(int32_t n, Stimulation* sequence, StimChannel* channel,
                                         StimSegment* segment, double holding, bool keepLast);
// +1 or -1: the direction of the segment's voltage step in sweep n (0 for
// a NIL segment).
int32_t SegmentBaseSign_StimDecode(int32_t n, const Stimulation* sequence,
                                   const StimSegment* segment);
// The channel's holding at the start of sweep n (a NIL channel: the
// sequence's first).
double ChannelHolding_StimDecode(int32_t n, Stimulation* sequence, StimChannel* channel,
                                 double holding);
// The segment's duration in sweep n; ramps follow their scan rate when the
// sequence uses scan rates.
double SegmentDuration_StimDecode(int32_t n, Stimulation* sequence, StimChannel* channel,
                                  StimSegment* segment);
// Lowest and highest output of the channel over the series, waves included.
void GetVoltRange_StimDecode(Stimulation* sequence, StimChannel* channel, double holding,
                             double& min, double& max);
// Lowest and highest ramp slope over the series; 0 and 0 without ramps.
void GetScanrateRange_StimDecode(Stimulation* sequence, StimChannel* channel, double holding,
                                 double& min, double& max);
// Range of the channel's leak pulses (minimum above maximum when the
// channel has no segment that is not holding-sourced).
void GetLeakRange_StimDecode(Stimulation* sequence, StimChannel* channel, double& min,
                             double& max);
