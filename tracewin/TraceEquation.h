// A trace equation evaluated point by point: for each point the formula
// sees x, y, the running integral Q, the difference quotient DT, the index
// I, the other traces of the sweep and the trace buffers.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "tracewin/ParserProcs.h"

struct SweepRecord;

// data[0..count-1] := formula at each point, with x = xStart + i * dx,
// y the sample before the change and the point index (the index at which
// the other traces are read) startIndex + i. A formula that fails at any
// point leaves data unchanged, with the message in errorText. Without
// data the formula is only checked, once on y = 0, and only without a
// sweep and for at most one point ("Equation: calling with illegal
// parameters" otherwise). TRUE when every point was computed.
bool ComputeTraceEquation_OnlineFit(StrIn formula, SweepRecord* sweep, float* data,
                                    int32_t count, int32_t startIndex, double xStart, double dx,
                                    TraceDataProc_ParserProcs dataProc, StrOut errorText);
