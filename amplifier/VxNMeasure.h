// The measurements of the shared measurement library with the board's
// Q-test-DAC and Q-multiplexer options set first.
#pragma once
#include <cstdint>

// Gain of a square-wave response, sampled at 100 us.
double Gain_VxNMeasure(int32_t dac, int32_t adc, double amplitude, bool testDac, bool muxInput);
void MeanAndRms_VxNMeasure(int32_t adc, double interval, int32_t count, double& mean, double& rms, bool muxInput);
