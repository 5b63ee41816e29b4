// The four trace buffers: sample vectors with trace records of their own,
// at display numbers 33..36, into which traces are added, subtracted,
// accumulated and deaccumulated, and which the Oscilloscope draws over the
// acquired traces; and the running average of a repeated sweep, in memory
// or while the repetitions are stored.
#pragma once
#include <cstdint>

#include "datafile/Pulsed.h"

struct GroupRecord;
struct SeriesRecord;
struct SweepRecord;

constexpr int32_t kBuffers_TraceBuffer = 4;
constexpr int32_t kFirstNumber_TraceBuffer = 33;  // display number of buffer 0

using TraceBufferOperation = uint8_t;
enum : TraceBufferOperation {
  NoOperation_TraceBuffer = 0,
  Add_TraceBuffer = 1,
  Subtract_TraceBuffer = 2,
  Accumulate_TraceBuffer = 3,
  Deaccumulate_TraceBuffer = 4,
  Imported_TraceBuffer = 5,
};

struct TraceBufferRecord {
  float** DataHandle;      // the buffer's data cell: the sample block or NIL
  int32_t Capacity;        // bytes of the block: maximum sample points x 4
  int32_t Points;          // valid samples (0 = empty)
  int32_t AccumulationCount;
  bool EventFlag;          // an operation runs for a protocol event
  bool ScaleSource;        // the source is scaled first (event option)
  TraceRecord Trace;       // the buffer's own trace record
  TraceBufferOperation Operation;
  bool Error;              // the last operation or load failed
  int32_t Source;          // item (from 1) of the source trace in the "TraceSource" list
  char ExportName[256];
  char ImportName[256];
};

struct AverageEntry {
  float** DataHandle;
  int32_t Capacity;   // bytes
  int32_t Points;     // of the last averaged trace
  int32_t MaxPoints;  // largest point count averaged
  double ZeroOffset;  // averaged ZeroData
};

struct RunningAverageState {
  int32_t Requested;  // sweeps to average
  int32_t Summed;     // sweeps averaged so far
  int32_t Traces;     // traces per sweep taking part (1..4)
  AverageEntry Entries[4];
  bool Active;
};

extern TraceBufferRecord Buffers_TraceBuffer[kBuffers_TraceBuffer];
extern RunningAverageState Average_TraceBuffer;

void InitModule_TraceBuffer();

// index + 33; 0 outside 0..3.
int32_t Index_TraceBuffer(int32_t index);
// number - 33 for 33..36, else -1.
int32_t Target_TraceBuffer(int32_t number);
// The buffer's trace record when it has data, else NIL.
TraceRecord* Trace_TraceBuffer(int32_t index);
// Subtracts the buffer from the trace's loaded samples over the shorter of
// the two; nothing for NIL or a buffer without data.
void TraceSubtraction_TraceBuffer(TraceRecord* trace, int32_t index);
