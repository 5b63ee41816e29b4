// Frequency response of a DA-to-AD path from a chirp: a periodic signal of
// unit magnitude at every frequency of its period, put out several times
// while the response is sampled and averaged, then divided by the
// stimulus spectrum. The real work array of n points holds, in quarters of
// 4n + 2 values: the chirp [0, n), the averaged response in volts
// [n, 2n), the gain per frequency bin [2n, 2n + n/2] and the phase in
// degrees [3n, 3n + n/2].
#pragma once
#include <cstdint>

#include "measure/Protocol.h"

// Largest chirp in points, and the size of the DAC-code array.
constexpr int32_t kMaxPoints_ChirpReal = 256;
constexpr int32_t kIntPoints_ChirpReal = 4098;

// An n-point chirp (n even, at most kMaxPoints_ChirpReal) with peak 1 into
// array[0, n).
void MakeChirp_ChirpReal(int32_t n, float* array);
// Puts out the chirp of array[0, n) at the amplitude cycles + 1 times per
// acquisition and averages the response of all but the first period into
// array[n, 2n) in volts; interval becomes what the interface runs at and
// dacScale the volts of a chirp value of 1. FALSE on an overload, an
// amplitude of 0, a chirp too long for intArray or a failed run.
bool AcquireAverage_ChirpReal(int32_t dac, int32_t adc, double amplitude, double& interval, int32_t n, int32_t cycles,
                              int32_t acquisitions, float* realArray, int16_t* intArray, double& dacScale);
// Gain and phase (degrees, plus the phase offset) of response over stimulus
// per frequency bin k (k / (n x interval) Hz).
void TransformResponse_ChirpReal(int32_t n, double dacScale, double phase, int32_t dac, int32_t adc, double interval,
                                 float* array);
// The frequency at which the gain falls to 0.707 of the gain of the lowest
// bin, searched from the bin of the search frequency and interpolated
// between bins, into the corner of the entry. FALSE when the gain stays
// above within the band.
bool FindMinus3db_ChirpReal(double interval, int32_t n, const float* array, double frequency, FilterTest& entry);
