// The measurements of the shared measurement library with the board's
// Q-test-DAC and Q-multiplexer options set first.
#pragma once
#include <cstdint>

// Gain of a square-wave response, sampled at 100 us.
double Gain_VxNMeasure(int32_t dac, int32_t adc, double amplitude, bool testDac, bool muxInput);
void MeanAndRms_VxNMeasure(int32_t adc, double interval, int32_t count, double& mean, double& rms, bool muxInput);
// The Notebook line of the last acquisition, when the test write mode asks
// for it.
void DataArrayInfo_VxNMeasure(const char* name);
// Time constant of the step response (tau in seconds, amplitude and base
// per volt of amplitude); FALSE when no exponential is found.
bool TimeConstant_VxNMeasure(int32_t dac, int32_t adc, double amplitude, double interval, int32_t start, double& tau,
                             double& amplitudeOut, double& base, bool testDac, bool muxInput);
// periods + 2 sine periods of points samples (2..100; the periods reduced
// to fit 1201 samples): gain and phase (degrees) at the sine frequency; both
// 0 for invalid counts.
void GainAndPhase_VxNMeasure(int32_t dac, int32_t adc, double amplitude, double interval, int32_t points,
                             int32_t periods, double& gain, double& phase, bool testDac, bool muxInput);
// Square-wave step response over 10 cycles: amp = |peak / amplitude| and
// y1..y3 the fraction of the step still to go at the first three samples
// after it; all 0 for amplitude 0.
void RiseTime_VxNMeasure(int32_t dac, int32_t adc, double amplitude, double interval, double& amp, double& y1,
                         double& y2, double& y3, bool testDac, bool muxInput);
