// What the source files of the board layer (Tanq*.cpp) share beyond
// daq/Tanq.h. Nothing outside daq/Tanq*.cpp includes it.
#pragma once
#include <cstdint>

#include "core/Strings.h"

namespace tanq_layer {

constexpr int32_t kMaxSequence = 64;
constexpr int32_t kBufferList = 36;

bool IsTanqAB();
bool IsSlotBoard();  // Tanq-H or Loxar D
void FlushCache();
// TRUE on the polling task's thread.
bool OnPollingThread();
void ReportError();
void ReportErrorString(StrIn text);
// Sets Result -1 and reports the text.
void Fail(StrIn text);
int32_t ConvertToTanqHDacValue(int32_t code);
int32_t ConvertToTanqHAdcValue(int32_t code);
void SetScalingFactors();
void RemapAdc();
bool DoGetIntervalAndCompression(int32_t& seqLength, int32_t daCount, int32_t adCount, const int16_t* daCodes,
                                 const int16_t* adCodes, int16_t* daSlots, int16_t* adSlots, double& interval,
                                 double& realised, double& step, int32_t& ticks, int32_t& compression);
void SetSequence(int32_t seqLength, int32_t daCount, int32_t adCount, const int16_t* daSeq, const int16_t* adSeq,
                 bool stimulate);
void SetPipelineLength(int32_t daChannels, int32_t adChannels);
bool CreateFifoBuffer(int64_t samples);
void DeleteFifoBuffer();
void ExpandToCache(const int16_t* source, int16_t* destination, int32_t count, int32_t n, int32_t stride);
// A line of the interface debug log: title, time, count (7), ", ",
// TanqState (2); the caller appends its remarks.
void DebugLine(const char* title, int32_t count, StrOut line);
// Sleeps, advancing the wait cursor when one is shown.
void Pause(double seconds);

}  // namespace tanq_layer
