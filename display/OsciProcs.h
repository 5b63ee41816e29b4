// The actions of the oscilloscope that change the display settings and
// redraw: centring and fitting a slot's Y range, resetting the scales,
// paging, redrawing or reloading the last drawn targets and the overlay
// switches. They act on the last drawn targets of the drawing core and on
// the per-slot settings; the selected trace is the window's.
#pragma once
#include <cstdint>

struct TraceRecord;

// Centres a slot on a Y value in the current Y-scale mode (with several
// channels the shared entry 0 is changed and spread). Nothing is redrawn.
void SetTraceCenter_OsciProcs(const TraceRecord* trace, double value, int32_t slot);
// Fits the slot's Y range to min .. max with 5 % margins in all three
// Y-scale modes.
void SetTraceMinMax_OsciProcs(const TraceRecord* trace, double max, double min, int32_t slot);
