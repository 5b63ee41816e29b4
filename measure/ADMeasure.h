// Measurement services shared by the potentiostat layers and the later
// calibration: stimulus waves, cycle averaging, the gain of a DA-to-AD path,
// the variance of an AD input and quick means. Every measurement blocks on
// the AD/DA interface and runs on the main thread; the module arrays are the
// scratch of one measurement at a time and keep its data until the next.
#pragma once
#include <cstdint>

// Highest index of the module arrays (1202 points, 0..1201).
constexpr int32_t kHigh_ADMeasure = 1201;

extern int16_t StimArray_ADMeasure[kHigh_ADMeasure + 1];
extern int16_t DataArray_ADMeasure[kHigh_ADMeasure + 1];
extern int32_t SumArray_ADMeasure[kHigh_ADMeasure + 1];
extern int16_t AvgArray_ADMeasure[kHigh_ADMeasure + 1];
extern int32_t LastPoints_ADMeasure;

// Timing corrections of the interface in use: DA-to-AD delay, input and
// output filter time constants (seconds), shift of the AD sample against
// the DA update (sample intervals). 0 at start.
extern double DacToAdcDelay_ADMeasure;
extern double InputFilterTau_ADMeasure;
extern double OutputFilterTau_ADMeasure;
extern double SampleCorrection_ADMeasure;

// Notebook output of the measurements: 0 off, 1 on, 2 data information,
// 3 results and data.
extern int32_t TestWriteMode_ADMeasure;

void InitModule_ADMeasure();

// AD latency of the interface in samples: the board layer hands the
// samples aligned, so 0.
int32_t GetAdcLatency_ADMeasure(double interval);
// Time from a DA update to the AD sample of the same index (seconds): the
// channels' offsets within the sample interval plus the DA-to-AD delay
// and the sample correction of the board.
double GetDacToAdcPhase_ADMeasure(int32_t dac, int32_t adc, double interval);

// The timing corrections of a board kind 0..3 (Tanq-A, Tanq-B, Loxar H,
// Loxar D); all four 0 for any other kind.
void GetCorrections_ADMeasure(uint8_t kind, double& dacToAdcDelay, double& inputFilterTau, double& outputFilterTau,
                              double& sampleCorrection);

// Square wave of amplitude a (DA units), half-period h, n cycles into
// stimulus[0..high-1]: lead-in of a DIV 2, periods of -a then +a, lead-out
// of -(a DIV 2), index 0 and the last point written set to 0.
void MakeSquareWave_ADMeasure(int32_t a, int32_t h, int32_t n, int16_t* stimulus, int32_t high);
// Sine of amplitude a (DA units), half-period h: a zero lead-in of h
// points, then at most n + 1 periods (negative lobe first) while they fit
// below high; the last point written set to 0.
void MakeSineWave_ADMeasure(int32_t a, int32_t h, int32_t n, int16_t* stimulus, int32_t high);
// Triangle of peak a (DA units), half-period h, negative ramp first, from
// index h DIV 2 on: at most n + 1 periods while they fit below high; the
// rest 0.
void MakeRampWave_ADMeasure(int32_t a, int32_t h, int32_t n, int16_t* stimulus, int32_t high);
// Skips the first period (2h points) and averages the next n periods point
// by point: sums[0..2h-1] (cleared first) and averages = sums DIV n.
void AverageCycles_ADMeasure(int32_t h, int32_t n, const int16_t* data, int32_t* sums, int16_t* averages);
// Half the difference of the means of two windows of l points centred in
// the two half-periods of an averaged cycle (AD units); 0 for l = 0 or h < l.
double PeakAmplitude_ADMeasure(const int16_t* averaged, int32_t h, int32_t l);
// Square wave (half-period 50, 10 cycles, 1200 points) of the amplitude on
// the DA channel while sampling the AD channel; response peak over the
// stimulus voltage actually produced. 1e-10 for amplitude 0 (nothing
// output).
double Gain_ADMeasure(int32_t dac, int32_t adc, double amplitude, double interval);
// The time constant of the path's step response to the same square wave:
// tau in seconds, the response step and its settled level per volt of
// stimulus amplitude (1 and 1 for a unity first-order path). FALSE, with
// tau 1 us and zeros, for amplitude 0; FALSE when no relaxation is seen.
bool TimeConstant_ADMeasure(int32_t dac, int32_t adc, double amplitude, double interval, int32_t start,
                            bool ratioMode, double& tau, double& amplitudeOut, double& base);
// The relaxation in the half-cycle differences sums[i] - sums[i + n] from
// sample start on, the first n of each: three differences spaced by the
// time to the half-level crossing. Ratio mode: tau = spacing / ln of the
// ratio of the two successive drops; otherwise the settled level is the
// mean of the last tenth of the half-cycle and tau = spacing / ln of the
// ratio of the first two distances from it. tau in samples; amplitude is
// the response step and base the settled level, both in the units of the
// sums divided by 2 x cycles. A ratio of 1.01 or less gives FALSE with tau
// 10^6; equal second and third differences give FALSE.
bool GetTauFromSquareWave_ADMeasure(int32_t start, int32_t n, int32_t cycles, double interval, bool ratioMode,
                                    const int32_t* sums, double& tau, double& amplitude, double& base);
// Time from the edge that starts an averaged square-wave cycle (sums of
// AverageCycles_ADMeasure) to its crossing of the mid-level between the
// ends of the two halves, from index start on, interpolated between
// samples and corrected by the interface timing; 0 when the level is not
// crossed before index h.
double DelayTime_ADMeasure(const int32_t* sums, int32_t start, int32_t h, int32_t dac, int32_t adc, double interval);
// A sine of points points per cycle, cycles + 2 cycles on the DA channel
// (the first two settle); the response of the rest correlated with sine
// and cosine: gain and phase (degrees, -270 .. +90, negative: lagging),
// corrected for the hold of the DA output and the interface timing. Gain
// and phase 0, nothing output, for points below 2 or above 100, cycles 0
// or fewer than two cycles fitting in 1201 points; cycles is limited to
// what fits.
void GainAndPhase_ADMeasure(int32_t dac, int32_t adc, double amplitude, double interval, int32_t points,
                            int32_t cycles, double& gain, double& phase);
// The gain measurement's square wave: gain = |peak / amplitude| and, for
// the first three samples after the rising edge, the fraction of the step
// still to go. All 0 for amplitude 0.
void RiseTime_ADMeasure(int32_t dac, int32_t adc, double amplitude, double interval, double& gain, double& y1,
                        double& y2, double& y3);
// Triangle wave on the DA channel: half the difference of the mean
// response over the window [from, to) (fractions of a half-period) of the
// rising and of the falling ramp, in volts.
double MeanFromRamp_ADMeasure(int32_t dac, int32_t adc, double amplitude, double interval, double from, double to);
// With TestWriteMode_ADMeasure 2: the Notebook line with the points, the
// largest and smallest sample of the last measurement and whether it
// clipped.
void DataArrayInfo_ADMeasure(const char* name);
// Ten blocks of 512 samples, each corrected by the means of its 8 groups of
// 64: variance = sum of squared residuals / 5040; slowVariance = spread of
// the group means / 70. AD units squared.
void Variance_ADMeasure(int32_t adc, double interval, double& variance, double& slowVariance);
// Mean of 50 samples at 20 us in volts; 0 when the interface is not open or
// the sampling fails.
double SampleMean_ADMeasure(int32_t adc);
void Sample2Means_ADMeasure(int32_t adcA, int32_t adcB, double& meanA, double& meanB);
// Samples count points (at most 1202) of the AD channel at the interval
// into DataArray_ADMeasure and gives mean and rms in volts of all but the
// first; both 0, nothing sampled, for count below 2.
void MeanAndRms_ADMeasure(int32_t adc, double interval, int32_t count, double& mean, double& rms);
// Mean of the count samples in volts; their integer mean is taken off every
// sample in place; rms over count - 1 (0 for a single sample).
void ComputeMeanAndRms_ADMeasure(int32_t adc, int16_t* samples, int32_t count, double& mean, double& rms);

