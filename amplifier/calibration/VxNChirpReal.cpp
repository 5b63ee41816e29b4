/*
 * Wraps the measurement library's averaged chirp acquisition for the amplifier. It sets the
 * Q-test-DAC switch and the Q multiplexer input on the panel first, then runs the acquisition and
 * turns its floating-point DA amplitude into a rounded integer.
 */
#include "amplifier/calibration/VxNChirpReal.h"

#include <cmath>

#include "amplifier/VxNPanel.h"
#include "measure/ChirpReal.h"

void InitModule_VxNChirpReal() {}

bool AcquireAverage_VxNChirpReal(int32_t dac, int32_t adcChannel, double amplitude, double& sampleInterval,
                                 int32_t points, int32_t cycles, int32_t acquisitions, float* chirp, int16_t* work,
                                 int32_t& dacAmplitude, bool qTestDac, bool qMuxAdc) {
  SetQTestDac_VxNPanel(qTestDac);
  SetQMuxAdc_VxNPanel(qMuxAdc ? 1 : 0);
  double da = 0.0;
  const bool ok = AcquireAverage_ChirpReal(dac, adcChannel, amplitude, sampleInterval, points, cycles, acquisitions,
                                           chirp, work, da);
  // A NaN or infinite DA amplitude becomes 0 instead of going through lround, whose result for
  // such input is unspecified.
  dacAmplitude = std::isfinite(da) ? static_cast<int32_t>(std::lround(da)) : 0;
  return ok;
}
