#include "datafile/TraceBuffer.h"

#include <cmath>
#include <cstring>

#include "core/Buffer.h"
#include "core/Hooks.h"
#include "datafile/DataFile.h"
#include "datafile/DisplayHooks.h"
#include "numerics/VectorReal.h"
#include "state/Setup.h"
#include "state/StimBase.h"

TraceBufferRecord Buffers_TraceBuffer[kBuffers_TraceBuffer];
RunningAverageState Average_TraceBuffer;

namespace {

float* gCells[kBuffers_TraceBuffer] = {};

bool ValidIndex(int32_t index) { return index >= 0 && index < kBuffers_TraceBuffer; }

float* Block(int32_t index) {
  const TraceBufferRecord& b = Buffers_TraceBuffer[index];
  return b.DataHandle ? *b.DataHandle : nullptr;
}

bool HasData(int32_t index) {
  return ValidIndex(index) && Block(index) && Buffers_TraceBuffer[index].Points > 0;
}

}  // namespace

void InitModule_TraceBuffer() {
  static bool done = false;
  if (done) return;
  done = true;
  InitModule_Buffer();
  InitModule_Hooks();
  InitModule_DataFile();
  InitModule_DisplayHooks();
  std::memset(Buffers_TraceBuffer, 0, sizeof Buffers_TraceBuffer);
  std::memset(&Average_TraceBuffer, 0, sizeof Average_TraceBuffer);
  for (float*& c : gCells) c = nullptr;
}

int32_t Index_TraceBuffer(int32_t index) {
  return ValidIndex(index) ? index + kFirstNumber_TraceBuffer : 0;
}

int32_t Target_TraceBuffer(int32_t number) {
  return number >= kFirstNumber_TraceBuffer &&
                 number < kFirstNumber_TraceBuffer + kBuffers_TraceBuffer
             ? number - kFirstNumber_TraceBuffer
             : -1;
}

TraceRecord* Trace_TraceBuffer(int32_t index) {
  return HasData(index) ? &Buffers_TraceBuffer[index].Trace : nullptr;
}

void TraceSubtraction_TraceBuffer(TraceRecord* trace, int32_t index) {
  if (!trace || !trace->TraceData || !HasData(index)) return;
  int32_t n = Buffers_TraceBuffer[index].Points;
  if (trace->LoadedPoints < n) n = trace->LoadedPoints;
  Subtract_VectorReal(trace->TraceData, Block(index), trace->TraceData, n);
}
