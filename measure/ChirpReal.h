// Transfer function (gain and phase against frequency) of a DA-to-AD path
// from a chirp: a periodic signal of unit magnitude in every frequency bin
// of its period, put out several times while the response is sampled and
// averaged, transformed into gain and phase per bin with the interface
// timing corrections (measure/ADMeasure.h) applied, and characteristic
// values read off the curves.
//
// The work buffer of a chirp of n points (n a power of two) is 4n reals:
// four arrays of n, Real1, Imag1, Real2, Imag2. MakeChirp leaves the chirp
// (unit scale) in Real2; AcquireAverage the chirp in DA units in Imag2 and
// the averaged response (AD units) in Real1; TransformResponse the gain in
// Real1 and the phase (degrees) in Imag1. The searches read a buffer as
// gain (n reals) followed by phase (n reals). Bin k is the frequency
// k / (n x sample interval); bins 1 .. n/2 - 1 carry results.
#pragma once
#include <cstdint>

// Largest chirp of MakeChirp and AcquireAverage, and the points the
// input/output buffer of AcquireAverage holds (n x (cycles + 1) must fit).
constexpr int32_t kMaxPoints_ChirpReal = 2048;
constexpr int32_t kIntPoints_ChirpReal = 4098;
// Largest chirp of MakeChirp alone (the spectroscopy chirps of a sweep).
constexpr int32_t kMaxChirp_ChirpReal = 1 << 20;

// The chirp of n points into Real2: bin i holds e^(-i 2 pi i^2 / n),
// bin n/2 is 1, no DC; scaled to the rms of a unit sine. Nothing for an n
// that is not a power of two from 4 to kMaxChirp_ChirpReal.
void MakeChirp_ChirpReal(int32_t n, float* work);
// Puts the chirp out cycles + 1 times per acquisition at the amplitude
// (clipped to the output range) and averages the response of all but the
// first period over cycles x acquisitions into Real1 (AD units);
// daAmplitude is the amplitude in DA units. FALSE when the averaged
// response passes +-32000 units (overload), and for a run that cannot be
// made (amplitude 0, n not a power of two, a run longer than the buffer,
// cycles or acquisitions below 1, no interval).
bool AcquireAverage_ChirpReal(int32_t dac, int32_t adc, double amplitude, double& interval, int32_t n, int32_t cycles,
                              int32_t acquisitions, float* work, int16_t* io, double& daAmplitude);
// The response in re (modified; im overwritten) over the chirp of
// amplitude stimulus (in response units) into gain and phase per bin 1 ..
// n / m - 1 (phase in degrees, brought into [lower, lower + 360)),
// corrected for the hold of the DA output, the interface's DA-to-AD shift
// and its filters. m is the period divisor (2 for one chirp per record).
void TransformResponseExt_ChirpReal(int32_t n, double stimulus, double lower, int32_t dac, int32_t adc,
                                    double interval, float* re, float* im, float* gain, float* phase, int32_t m);
void TransformResponse_ChirpReal(int32_t n, double stimulus, double lower, int32_t dac, int32_t adc, double interval,
                                 float* work);
// gain / reference gain and phase - reference phase (into [lower,
// lower + 360)) for bins 0 .. n/2.
void TransferFunctionRatioExt_ChirpReal(int32_t n, float* gain, float* phase, const float* referenceGain,
                                        const float* referencePhase, double lower);
void TransferFunctionRatio_ChirpReal(int32_t n, float* result, const float* reference, double lower);
// Magnitude and phase (degrees, -360 .. 0) of x + i y; the phase is left as
// it was for magnitude 0.
void ConvertToPolar_ChirpReal(double x, double y, double& magnitude, double& phase);
// 1 / sqrt(1 + (omega tau)^2): the magnitude of a first-order low-pass.
double TimeConstant_ChirpReal(double tau, double omega);
// The frequency at which the gain falls below fraction x the gain of bin
// 1, searched from the bin of the start frequency and interpolated between
// bins. FALSE when the gain does not cross (the output then is where the
// search stopped).
bool FindFrequency_ChirpReal(double fraction, double interval, int32_t n, const float* buffer, double start,
                             double& frequency);
bool FindMinus3db_ChirpReal(double interval, int32_t n, const float* buffer, double start, double& frequency);
// The frequency at which the phase passes the sought phase (degrees), and
// Q = the gain there over the gain of bin 1.
bool FindCornerFrequencyAndQ_ChirpReal(double interval, int32_t n, const float* buffer, double phase, double start,
                                       double& frequency, double& q);
// The frequency of the largest mean gain over window bins, from the bin of
// the start frequency on (0 when there is none).
void FindFrequencyAtMaximum_ChirpReal(double interval, int32_t n, const float* buffer, double start, int32_t window,
                                      double& frequency);
// The gain of the bin nearest the target frequency; FALSE and 0 outside
// bins 1 .. n - 1.
bool FindGainFromFreq_ChirpReal(double interval, int32_t n, const float* buffer, double target, double& gain);
