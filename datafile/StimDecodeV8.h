// Values computed from the older stimulus templates: segment durations and
// levels per sweep, sample positions of segments in the stored trace, the
// data delay, the holding of a series and of a sweep, and the number of DA
// outputs. n is the sweep number (from 1), k a segment number (from 1).
// The sequence must be a record of a version-8 stimulus tree (its segments
// are its children); NIL records give 0.
#pragma once
#include <cstdint>

#include "datafile/PulsedV8.h"
#include "datafile/StimV8.h"

void InitModule_StimDecodeV8();

double IncrementedValue_StimDecodeV8(int32_t n, const StimulationV8* sequence, double value,
                                     double increment, double factor);
double SegmentDuration_StimDecodeV8(int32_t n, const StimulationV8* sequence,
                                    const StimSegmentV8* segment);
double SegmentVoltage_StimDecodeV8(const OldSeriesRecord* series, int32_t n,
                                   const StimulationV8* sequence, const StimSegmentV8* segment);
void GetSegmentIndex_StimDecodeV8(int32_t n, const StimulationV8* sequence, int32_t k,
                                  int32_t& start, int32_t& points);
int32_t DataDelay_StimDecodeV8(int32_t n, const StimulationV8* sequence);
void SegmentPoints_StimDecodeV8(int32_t n, const StimulationV8* sequence, int32_t k,
                                int32_t& start, int32_t& points);
double SeriesHolding_StimDecodeV8(const OldSeriesRecord* series);
double SweepHolding_StimDecodeV8(const OldSeriesRecord* series, int32_t n,
                                 const StimulationV8* sequence);
int32_t GetAdcChannels_StimDecodeV8(const StimulationV8* sequence);
