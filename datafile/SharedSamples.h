// Sample memory that the sweeps of an acquisition share. The acquisition's
// trace buffers are filled again by every sweep, and the trace records of the
// earlier sweeps keep pointing into them, so such a record would read the
// samples of a later sweep. The acquisition notes which record each buffer
// holds now; readers that take a record's samples directly ask first, and
// read the others from the file.
#pragma once
#include <cstdint>

struct TraceRecord;

// The block [block, block + bytes) is cut into buffers that sweeps share:
// what was noted before is forgotten, and a record that points into the
// block holds its samples only once a buffer is noted for it.
void Lend_SharedSamples(const void* block, int64_t bytes);
// The buffer [data, data + bytes) now holds the samples of trace.
void Hold_SharedSamples(const float* data, int32_t bytes, const TraceRecord* trace);
// FALSE when the record's TraceData lies in a lent block, unless the buffer
// noted there holds the samples of this record; TRUE for memory that is not
// shared.
bool Holds_SharedSamples(const TraceRecord* trace);
// TRUE only when the points samples from data lie in a buffer noted for
// this record (memory outside the scheme gives FALSE).
bool HeldFor_SharedSamples(const float* data, int32_t points, const TraceRecord* trace);
// The block is freed: nothing is noted.
void Forget_SharedSamples();
