// Whole-trace sample blocks lent to the parts that load a trace of the data
// file outside the display (formulas, the reference-series correction, the
// analysis summary, trace imports). Up to 32 numbered blocks of maximum
// sample points x 4 bytes in the named heap "TempDataBuffer"; each block
// remembers the trace it was last lent for, so that a caller asking again
// for the same trace and block can skip reloading it.
#pragma once
#include <cstdint>

struct TraceRecord;

constexpr int32_t kBlocks_TempBuffer = 32;

void InitModule_TempBuffer();
// Lends block (1..32; any other number is block 1, which then forgets its
// trace so that such callers always reload). bytes = maximum sample points
// x 4; held tells that the block still holds this trace's samples. FALSE
// with a Notebook line when the trace is longer than the maximum sample
// points or the heap or block cannot be made (the heap is then deleted and
// every block forgotten).
bool Get_TempBuffer(const TraceRecord* trace, int32_t block, float*& data, int32_t& bytes,
                    bool& held);
// Frees every block and forgets their traces; the heap stays.
void Clear_TempBuffer();
// Deletes the heap and forgets everything.
void Shutdown_TempBuffer();
