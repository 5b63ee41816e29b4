// The memory into which a running acquisition puts its samples: the AD
// buffers (raw samples of each input as the interface delivers them) cut
// from one block, and the trace buffers (scaled 4-byte reals of each trace)
// cut from a second block. Both blocks are allocated in the scratch heap,
// only grow, and live from series to series; a series set-up sizes them
// from its sequence, a continuous run with equal sizes. The sweep code
// reaches the buffers only through the accessors below.
#pragma once
#include <cstdint>


constexpr int32_t kAdcBuffers_ContAlloc = 22;
constexpr int32_t kTrcBuffers_ContAlloc = 32;

struct AcquisitionBuffers {
  int32_t AdcBuffers;  // 0..22
  int32_t TrcBuffers;  // 0..32
  int32_t AdcSizes[kAdcBuffers_ContAlloc];      // points of each AD buffer
  int32_t TrcSizes[kTrcBuffers_ContAlloc + 1];  // points of each trace buffer (0..31 in use)
  int32_t AdcTotalBytes;  // size of the AD block, 0 when there is none
  int32_t TrcTotalBytes;  // size of the trace block, 0 when there is none
  void* AdcBuffer[kAdcBuffers_ContAlloc];       // [0] is the start of the AD block
  uint8_t* TrcBuffer[kTrcBuffers_ContAlloc + 1];  // [0] is the start of the trace block
};

extern AcquisitionBuffers Buffers_ContAlloc;

// Points every AD buffer holds beyond the longest template of the sequence:
// the most points the template generator appends after a stimulus.
constexpr int32_t kAfterPoints_ContAlloc = 16;

// Clears every field without touching memory.
void InitModule_ContAlloc();
// Sizes, allocates and lays out both blocks for the sequence of the
// running series (AqDescr_StimRun.Sequence). FALSE after an alert; a
// refusal for too many buffers changes nothing.
bool AllocateAdcAndTraceBuffers_ContAlloc();
// The same with equal sizes for a continuous run; FALSE when traceBuffers
// is 0 or less (nothing changes) or after an alert.
bool AllocateBuffers_ContAlloc(int32_t traceBuffers, int32_t adcBuffers, int32_t tracePoints,
                               int32_t adcPoints);
// AD buffer i (0..21); NIL for any other index.
void* AdcBufferAdr_ContAlloc(int32_t i);
// The table of AD buffer addresses itself.
void** AdcBufArray_ContAlloc();
// The data of trace buffer n (1..32), behind its reserved bytes; NIL for
// any other number.
float* TrcBufferAdr_ContAlloc(int32_t n);
// The data bytes of trace buffer n (1..32); 0 for any other number.
int32_t AllocatedBytes_ContAlloc(int32_t n);
int32_t AdcBufCount_ContAlloc();
int32_t TrcBufCount_ContAlloc();
// Bytes reserved in front of the data of every trace buffer.
int32_t ReservedBytes_ContAlloc();
// Releases both blocks and clears every field.
void DeallocateTraceAndAdcBuffers_ContAlloc();
