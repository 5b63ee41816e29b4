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

#include "core/Strings.h"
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

// ---- walks over the sweeps ---------------------------------------------------

// Sweeps are walked one by one only up to this many from each end of a
// longer series, so that a damaged sweep count (2,147,483,647) cannot stall
// a caller.
constexpr int32_t kWalkedSweeps_StimDecode = 2048;

// Calls visit(n) for the sweeps 1..last, of a series longer than twice
// kWalkedSweeps_StimDecode only for that many at each end. Ends for every
// last, the largest too (the count is kept in 64 bits); none below 1.
template <typename Visit>
void ForWalkedSweeps_StimDecode(int32_t last, Visit visit) {
  const int64_t end = last;
  for (int64_t n = 1; n <= end; ++n) {
    if (n > kWalkedSweeps_StimDecode && n <= end - kWalkedSweeps_StimDecode)
      n = end - kWalkedSweeps_StimDecode + 1;
    visit(static_cast<int32_t>(n));
  }
}

// ---- counting -------------------------------------------------------------------
// Points are seconds / interval rounded to the nearest, halves away from
// zero (NaN counts as 0, beyond the 32-bit range saturates). A channel's
// template and page lengths are taken over the segments of its time source.

// Time from the template start to the first stored sample; conditioning
// receives the conditioning time before DataStartSegment.
double DataDelay_StimDecode(int32_t n, Stimulation* sequence, double& conditioning);
int32_t DelaySamples_StimDecode(int32_t n, Stimulation* sequence);
int32_t MaxDelaySamples_StimDecode(Stimulation* sequence);
// Samples of the acquired data of sweep n before segment k and in it.
void SegmentSamples_StimDecode(int32_t n, Stimulation* sequence, StimChannel* channel, int32_t k,
                               int32_t& before, int32_t& inSegment);
// Stored points before segment k and in it at the interval; returns
// inSegment.
int32_t SegmentPoints_StimDecode(int32_t n, Stimulation* sequence, StimChannel* channel,
                                 double interval, int32_t k, int32_t& before,
                                 int32_t& inSegment);
// Start of segment k in the stored data in points (also the result) and
// its stored duration in seconds.
int32_t SegmentLength_StimDecode(int32_t n, Stimulation* sequence, StimChannel* channel,
                                 double interval, int32_t k, int32_t& startPoints,
                                 double& duration);

double MaxChannelTemplateLength_StimDecode(Stimulation* sequence, StimChannel* channel);
int32_t MaxChannelTemplatePoints_StimDecode(Stimulation* sequence, StimChannel* channel);
double MinChannelTemplateLength_StimDecode(Stimulation* sequence, StimChannel* channel);
int32_t MinChannelTemplatePoints_StimDecode(Stimulation* sequence, StimChannel* channel);
double SweepTemplateLength_StimDecode(int32_t n, Stimulation* sequence);
int32_t SweepTemplatePoints_StimDecode(int32_t n, Stimulation* sequence);
double MaxSweepTemplateLength_StimDecode(Stimulation* sequence);
int32_t MaxSweepTemplatePoints_StimDecode(Stimulation* sequence);
double MinSweepTemplateLength_StimDecode(Stimulation* sequence);
int32_t MinSweepTemplatePoints_StimDecode(Stimulation* sequence);
int32_t TotalSweepSamples_StimDecode(int32_t n, Stimulation* sequence);
int32_t TotalSeriesSamples_StimDecode(Stimulation* sequence);
double TotalSeriesDuration_StimDecode(Stimulation* sequence);
double MinSweepInterval_StimDecode(Stimulation* sequence);
double PGF_CartoonLength_StimDecode(Stimulation* sequence);
int32_t MaxCondPoints_StimDecode(int32_t n, Stimulation* sequence);

// Stored points of sweep n at SampleInterval x CompFactor of channel,
// counted over the segments of timingChannel.
int32_t ChannelPoints_StimDecode(int32_t n, Stimulation* sequence, StimChannel* timingChannel,
                                 StimChannel* channel);
int32_t MaxChannelPoints_StimDecode(Stimulation* sequence, StimChannel* timingChannel,
                                    StimChannel* channel);
int32_t MaxSweepPoints_StimDecode(Stimulation* sequence);
double SweepLength_StimDecode(int32_t n, Stimulation* sequence);
double MaxSweepLength_StimDecode(Stimulation* sequence);
double ChannelWidth_StimDecode(int32_t n, Stimulation* sequence, StimChannel* channel);
// The display page width in seconds.
double PageWidth_StimDecode(Stimulation* sequence);
// 1, 10, 100, 1000 or 10000: the smallest at least 1000 x SampleInterval
// x the largest CompFactor.
double DefPageWidth_StimDecode(Stimulation* sequence);

// ---- sources ------------------------------------------------------------------------
// The channel itself with OwnTime or as the first channel, else the first.
StimChannel* GetChannelTimeSource_StimDecode(StimChannel* channel);
// The channel at position LinkChannel (1-based), followed once more for a
// lock-in or chirp channel.
StimChannel* GetChannelDASource_StimDecode(StimChannel* channel, Stimulation* sequence);
// The channel at the trace's ADChannel (the channel that recorded it).
StimChannel* GetTraceADSource_StimDecode(const TraceRecord* trace, Stimulation* sequence);
// The channel at the trace's LinkDAChannel, followed once more through its
// LinkChannel for a lock-in or chirp trace.
StimChannel* GetTraceDASource_StimDecode(const TraceRecord* trace, Stimulation* sequence);

// ---- amplitudes ---------------------------------------------------------------------
// The stimulus amplitude at sample index of the trace in sweep n with the
// DA channel's unit; FALSE, NaN and an empty unit when anything is missing.
bool IndexToAmplitude_StimDecode(const TraceRecord* trace, Stimulation* sequence, int32_t n,
                                 int32_t index, double& amplitude, StrOut unit);
double SegmentAmplitude_StimDecode(const SweepRecord* sweep, const TraceRecord* trace,
                                   Stimulation* sequence, StimSegment* segment);
// The amplitude of the trace's DA holding at the start of sweep n.
double OldTraceHolding_StimDecode(const TraceRecord* trace, int32_t n, Stimulation* sequence);

double SampleIntervalToBandwidth_StimDecode(double interval, double factor);
double BandwidthToSampleInterval_StimDecode(double bandwidth, double factor);
