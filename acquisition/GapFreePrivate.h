// Steps of gap-free recording shared by the preparation of the stream and
// the run: the stream file's chunked access, the debug trace.
#pragma once
#include <cstdint>

#include "acquisition/GapFree.h"

namespace gapfree {

// Stream positions of the three cursors.
int32_t DacWritten();
int32_t DacRead();
int32_t AdcWritten();

// DA loading: up to n samples of each DA slot from the DA read position
// into the transfer buffers; m receives the samples loaded.
bool LoadDacBlock(int32_t n, int32_t& m);
// AD writing: the first n samples of each AD slot's transfer buffer at the
// AD write position. Without sampled data (no interface) the slots that
// have a DA slot keep the stimulus of the same positions, the others get
// zeros.
bool WriteAdcBlock(int32_t n, bool sampled);
// AD reading: n samples of each AD slot from stream position into buffers.
bool LoadAdcBlock(int32_t n, void* const* buffers, int32_t position);

int32_t DebugLevel();
void DebugNote(const char* text);
// The entry line of an exported step (level 2 and above).
void DebugEntry(const char* name);
// Int(x, w) of the debug lines: right-aligned in w characters.
void AppendInt(char* line, int32_t size, int64_t value, int32_t width);
void AppendTime(char* line, int32_t size, double time);

}  // namespace gapfree
