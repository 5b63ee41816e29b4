// The operations of the Replay menu on the marked targets below the current
// one: the zero offset recomputed from a stimulus segment, averaging traces
// into a new sweep or series, duplicating them into new series, collapsing
// single-sweep series into one, compressing stored traces in place and the
// deconvolution of a series into a copy of it.
//
// Stored samples are never lost: averaging and duplicating only append, a
// compression or deconvolution that fails to write puts the trace's
// previous bytes and its record back, and a failed walk leaves the tree
// describing what is in the file.
//
// TreeProcsZero.cpp holds the zero offset, TreeProcsAverage.cpp the shared
// preparation and finishing, averaging, duplicating, collapsing and the
// creation of new entries, TreeProcsCompress.cpp compression and
// deconvolution.
#pragma once
#include <cstdint>
#include <vector>

#include "datafile/Pulsed.h"
#include "window/Mouse.h"

struct Stimulation;
struct StimChannel;

// The entries an operation creates or works on, NIL outside a command.
struct TreeOpsState {
  SeriesRecord* AverageSeriesPtr_10;
  SweepRecord* AverageSweepPtr_11;
  GroupRecord* LastSourceGroup_12;
  SeriesRecord* LastSourceSeries_13;
  SweepRecord* LastSourceSweep_14;
  GroupRecord* LastTargetGroup_15;
  SeriesRecord* LastTargetSeries_16;
  SweepRecord* LastTargetSweep_17;
  Stimulation* LastTargetStim_18;
  // The compression factor of each trace number (0..32) of the series being
  // compressed, and the channel each one multiplies once it is compressed
  // (NIL: the channel keeps its factor).
  int32_t TraceCommpression_21[33];
  StimChannel* PendingChannel[33];
  bool newGroupWanted;
};
extern TreeOpsState Ops_TreeProcs;

// The channel a lock-in or chirp trace names for itself (the lock-in layer
// installs its own); the default answers the trace's AD source.
using SelfChannelProc_TreeProcs = StimChannel* (*)(const TraceRecord* trace, Stimulation* sequence);
extern SelfChannelProc_TreeProcs GetSelfChannel_TreeProcs;

// Module start of the operations: the state above cleared.
void InitModule_TreeProcsOps();

// Loads the first maxPoints samples of a stored trace (physical units, no
// zero offset) into out, leaving what a viewer loaded of it alone; FALSE
// when the load failed (the loader wrote its line).
bool LoadCopy_TreeProcs(SweepRecord* sweep, TraceRecord* trace, int32_t maxPoints, std::vector<float>& out);
// Writes count values in place over the trace's stored samples.
bool StoreCopy_TreeProcs(TraceRecord* trace, float* values, int32_t count);

// ---- zero offset --------------------------------------------------------------------------
void ZeroOffset_TreeProcs();
bool ComputeZeroTrace_70(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace);

// ---- averaging, duplicating, collapsing ----------------------------------------------------
void AverageSweep_TreeProcs();
void AverageSeries_TreeProcs();
void Duplicate_TreeProcs();
void Collapse_TreeProcs();
bool ProcessPrepare_87(bool& updateFlag, CursorShape& cursor, bool marked);
void ProcessFinish_88(bool updateFlag, CursorShape cursor);
bool DuplicateSeries_97(GroupRecord* group, SeriesRecord* series, void* flag);
bool AverageTraces_81(SweepRecord* sourceSweep, TraceRecord* sourceTrace, SweepRecord* targetSweep,
                      TraceRecord* targetTrace);
bool SweepCountToSweep_89(SeriesRecord* series, int32_t sweepCount, SweepRecord*& sweep);
bool RejectStimForCollapse_100(SweepRecord* sweep);
bool CreateSeries_78(GroupRecord* group, SeriesRecord* series, int32_t sweepCount, const char* prefix,
                     bool newGroup, GroupRecord*& targetGroup, SeriesRecord*& newSeries, Stimulation*& newStim);
bool CreateSweep_77(SweepRecord* sourceSweep, SeriesRecord* series, Stimulation* stim, int32_t sweepCount,
                    SweepRecord*& newSweep);
bool CreateTrace_75(TraceRecord* sourceTrace, SweepRecord* sweep, TraceRecord*& newTrace, bool store,
                    bool average);

// ---- compression and deconvolution ----------------------------------------------------------
void Compress_TreeProcs();
bool CompressTrace_105(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace);
void DeconvoluteSeries_TreeProcs();
// y_k = (x_k - f x_(k-1)) / (1 - f) over count samples, forwards from the
// first or backwards from the last; the first visited sample stays.
void Deconvolute_TreeProcs(const float* x, float* y, int32_t count, float factor, bool forwards);
