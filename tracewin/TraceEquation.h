// A trace equation evaluated point by point: for each point the formula
// sees x, y, the running integral Q, the difference quotient DT, the index
// I, the other traces of the sweep and the trace buffers.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "tracewin/ParserProcs.h"

struct SweepRecord;

// data[0..count-1] := formula at each point, with x = xStart + i * dx and
// y the sample before the change. A formula that fails at any point
// leaves data unchanged, with the message in errorText. TRUE when every
// point was computed.
bool ComputeTraceEquation_OnlineFit(StrIn formula, SweepRecord* sweep, float* data,
                                    int32_t count, double xStart, double dx,
                                    TraceDataProc_ParserProcs dataProc, StrOut errorText);
