// Continuous acquisition while the sweep runs: each polling pass reads the
// samples the interface has delivered into the AD ring, turns them into
// trace values chunk by chunk, stores every chunk at its trace's place in
// the data file, and draws the newest data page by page, smoothed for the
// display by a Gaussian filter per trace; at the end of the sweep the
// traces get their final lengths in the file and their display slots.
//
// The run context is Run_Continuous (acquisition/Continuous.h); the sweep
// runner calls ReadNow_Continuous on every poll, then Stored_Continuous and
// Displayed_Continuous at the end of the sweep.
#pragma once
#include <cstdint>

#include "datafile/Pulsed.h"

// One polling pass with available samples per channel delivered and not
// read yet: TRUE when the sweep's data are complete (or a read failed).
bool ReadNow_Continuous(int32_t available);
// End of a continuous sweep in the data file: FALSE when no continuous run
// is going on (the caller stores the sweep the ordinary way).
bool Stored_Continuous();
// End of a continuous sweep on the display: FALSE when no run is going on
// or a trace is delayed (the caller draws the sweep itself).
bool Displayed_Continuous();
// The oscilloscope's centring (all traces or the selected one) and sweep
// auto-scaling on the data acquired so far; FALSE when no run is going on.
bool AutoCenter_Continuous(bool all);
bool AutoYScaleSweep_Continuous();

// ---- steps the chunk reading, display and storing share ---------------------------------
// Writes n points of data (4-byte reals) of trace as its next chunk into
// the data file.
void StoreTraceChunk_Continuous(TraceRecord* trace, const float* data, int32_t n);
// A chunk write failed in this sweep: the run was stopped and the sweep is
// not kept.
extern bool WriteFailed_Continuous;
// Prepares the display filter of trace; FALSE when it is not filtered.
bool SetupFilters_Continuous(TraceRecord* trace);
// Filters the newest part of the trace's display page in place.
void FilterTraceChunk_Continuous(TraceRecord* trace);
// The trace's loaded points put back after it was drawn filtered.
void RestoreFilter_Continuous(TraceRecord* trace);
// The filter position on a wrap (mod DisplayPoints) and when a page is
// cut (moved back by points).
void WrapFilter_Continuous(TraceRecord* trace);
void ShiftFilter_Continuous(TraceRecord* trace, int32_t points);
// The oscilloscope's centring of a trace on a value and its display range
// (NIL: nothing happens; the oscilloscope installs them).
using CentreProc_ContinuousChunks = void (*)(TraceRecord* trace, double centre);
using RangeProc_ContinuousChunks = void (*)(TraceRecord* trace, double min, double max);
extern CentreProc_ContinuousChunks CentreTrace_ContinuousChunks;
extern RangeProc_ContinuousChunks SetYRange_ContinuousChunks;
// Installs the display filter's set-up into the sweep set-up's service
// and lets the sweep runner run long and continuous sweeps chunk by chunk.
void Install_ContinuousChunks();
