// Measurements that the potentiostat checks and calibrations share: the
// offset search that drives a DAC until an AD input reads zero, the gain of
// a DA-to-AD path, the common-mode response to a sine and the current noise
// of the active channel. Each call blocks on the AD/DA interface; failures
// go to Error_StatoTypes (13 timeout, 16 error in StatoMeasure).
#pragma once
#include <cstdint>

// Writes the caller's DAC value to the hardware.
using ApplyProc_StatoMeasure = void (*)();

// Searches dacValue in 0..upperLimit for the sign change of the mean AD
// reading (inverted when invert), calling apply after every change. TRUE
// when the search converged; dacValue keeps the last value written. A zero
// between two codes ends on the code that reads closer to zero.
bool AdjustOffset_StatoMeasure(uint16_t& dacValue, int32_t adcChannel, ApplyProc_StatoMeasure apply,
                               int32_t upperLimit, bool invert);
// Output volts over stimulus volts of the path (square wave, 100 us).
double Gain_StatoMeasure(int32_t dacChannel, int32_t adcChannel, double amplitude);
// Residual of a sine of the amplitude on dac1 (and dac2 when dacCount is
// 2) as seen on adcChannel; kFailed_StatoMeasure on failure.
double CMR_StatoMeasure(int32_t dacCount, int32_t dac1, int32_t dac2, int32_t adcChannel, double amplitude);
// RMS current noise of the active channel in amperes.
double Noise_StatoMeasure();

constexpr double kFailed_StatoMeasure = 3.402823466385288E38;

void InitModule_StatoMeasure();
