// The chirp acquisition with averaging of the measurement library, with the
// amplifier's Q-test-DAC switch and Q multiplexer input set first.
#pragma once
#include <cstdint>

void InitModule_VxNChirpReal();
// Sets the Q-test-DAC switch, then the Q multiplexer input, then runs the
// averaged chirp acquisition (measure/ChirpReal.h) with the other
// arguments; dacAmplitude is its DA amplitude, rounded. FALSE when the
// averaged response reached the overload limit or the run could not be made.
bool AcquireAverage_VxNChirpReal(int32_t dac, int32_t adcChannel, double amplitude, double& sampleInterval,
                                 int32_t points, int32_t cycles, int32_t acquisitions, float* chirp, int16_t* work,
                                 int32_t& dacAmplitude, bool qTestDac, bool qMuxAdc);
