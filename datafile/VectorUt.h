// Sample-vector operations between the AD/DA data, the data file and the
// traces in memory: conversion between the four stored number formats with
// scaling, bit extraction and bit setting on 16-bit digital words,
// compression of acquired samples into traces by a factor, and the zero
// offset of a trace taken over part of a stimulus segment.
//
// Vectors are plain arrays given by their first element and a count; the
// caller owns them. Nothing here allocates on the paths that run per chunk,
// except when the shared work buffer is too small for a filtered
// compression (then a buffer of this module grows once).
#pragma once
#include <cstdint>

struct SweepRecord;
struct TraceRecord;
struct Stimulation;

// Stored number formats of samples (DataFormat of a trace).
constexpr int32_t Int16_VectorUt = 0;
constexpr int32_t Int32_VectorUt = 1;
constexpr int32_t Real32_VectorUt = 2;
constexpr int32_t Real64_VectorUt = 3;

void InitModule_VectorUt();

// Converts count samples from one format into another, y = factor x x +
// offset. Integer targets: from int16 and int32 the value is truncated
// toward zero, from the reals rounded to the nearest (halves away from
// zero); results outside the target's range saturate and NaN becomes 0.
// toMemory TRUE allows only the real targets (alert line, FALSE). NIL
// vectors and unknown formats give FALSE (the latter with an alert line).
// Narrowing conversions may write over their source from its start,
// widening ones may write into a target that starts at the source.
bool ConvertFormat_VectorUt(int32_t fromFormat, int32_t toFormat, const void* source,
                            void* target, int32_t count, double factor, double offset,
                            bool toMemory);

// The conversions of real32 to int16 and of int16 to real32 use the
// processor's vector units when it has them (AVX2, looked up when the module
// starts) and use is TRUE, the default; the results are the same either
// way. Returns whether they are used now.
bool UseVectorUnits_VectorUt(bool use);

// word := (word as unsigned >> bit) AND 1.
void ExtractBit_VectorUt(int16_t* words, int32_t count, int32_t bit);
// Mask 0: word := value, but value 0 leaves the words; mask FFFF: word :=
// word OR value; other masks: word := (word AND mask) OR value.
void SetBit_VectorUt(int16_t* words, int32_t count, uint16_t mask, uint16_t value);
// As SetBit, but mask 0 with value 0 clears the words.
void SetBits_VectorUt(int16_t* words, int32_t count, uint16_t mask, uint16_t value);

// count int16 samples to real32, from the last to the first, so that the
// target may start where the source starts.
void ReverseInt16ToReal_VectorUt(const int16_t* source, float* target, int32_t count);

// Compresses count input samples (format 0 int16 or 2 real32) by factor
// into count div factor real32 target samples.
// mask <> 0: digital; output k is input k x factor combined with mask.
// mask = 0: analog; skipMode takes input k x factor, else the mean of the
// first factor - skip samples of each block; then x scale + offset. With
// filter and factor > 1 the input is first Gauss-filtered at the relative
// corner 1/factor. accumulate adds to (digital: ORs into) the target.
// Nothing for NIL vectors, count <= 0, factor <= 0 or skip >= factor; a
// negative skip counts as 0.
void Compress_VectorUt(const void* source, float* target, int32_t count, int32_t factor,
                       int32_t skip, double scale, double offset, uint16_t mask,
                       int32_t format, bool accumulate, bool skipMode, bool filter);

// The trace's ZeroData: the mean of its loaded samples over the part
// from..to (fractions 0..1) of stimulus segment `segment` of the trace's DA
// channel in the sweep. Nothing for segment <= 0, without a DA channel or
// when the part holds no loaded sample; the part is cut to the loaded
// samples at both ends.
void ComputeZeroData_VectorUt(const SweepRecord* sweep, TraceRecord* trace,
                              Stimulation* stimulation, int32_t segment, double from, double to);
