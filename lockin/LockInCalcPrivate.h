// The steps of the lock-in computation that the per-sweep computation
// (LockInCalc.cpp) and the chunk-wise computation of a continuous sweep
// (LockInCalcContinuous.cpp) share. Only these two sources include it.
#pragma once
#include <cstdint>
#include <limits>

#include "lockin/LockInCalc.h"

namespace lockin_calc {

extern const float kNaN32;
extern const double kNaN;

LockInSettings& L();
StimChannel* ChannelAt(Stimulation* sequence, int32_t i);
void AlertLine(const char* text);
TraceRecord* TraceByCount(SweepRecord* sweep, int32_t count);

// Clears the context but its list link.
void InitContext(LockInContext& c);
int32_t IndexOf(Stimulation* sequence, StimChannel* channel);
bool SetupParams(LockInContext& c);
bool IsValidSeries(LockInContext& c);
bool ValidCalibration(LockInContext& c);
void CalculateCoeffs(LockInContext& c);
void DoSkipAverages(LockInContext& c);
// k result points from groups done on (modulo the result count) to NaN.
void FeedDefault(LockInContext& c, int32_t k);
// One group of m cycles from position (parent samples), position moves on.
void NewNextAverage(LockInContext& c, int32_t& position);
// The results of the group just averaged into point k (never past the
// result count).
void FeedVectors(LockInContext& c, int32_t k);
bool SegmentIsCyclic(const LockInContext& c);
void ComputeResultsOnce(LockInContext& c);
void CopyTraceFields(LockInContext& c, TraceRecord* t, int32_t kind);
int32_t VectorOf(int32_t kind);
void ResultPoints(LockInContext& c, int32_t kind, float* target, int32_t count);

}  // namespace lockin_calc
