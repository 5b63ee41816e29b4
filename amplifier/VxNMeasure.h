// The measurements of the shared measurement library with the board's
// Q-test-DAC and Q-multiplexer options set first.
#pragma once
#include <cstdint>

// Gain of a square-wave response, sampled at 100 us.
double Gain_VxNMeasure(int32_t dac, int32_t adc, double amplitude, bool testDac, bool muxInput);
void MeanAndRms_VxNMeasure(int32_t adc, double interval, int32_t count, double& mean, double& rms, bool muxInput);

// The measurements of the amplifier calibration: procedure variables that
// it installs; until then they answer FALSE (or nothing), except the
// time constant, which the measurement library gives from the start.
struct Hooks_VxNMeasure {
  void (*dataArrayInfo)(const char* name) = nullptr;
  bool (*timeConstant)(int32_t dac, int32_t adc, double amplitude, double interval, int32_t start, bool ratioMode,
                       double& tau, double& amplitudeOut, double& base) = nullptr;
  bool (*gainAndPhase)(int32_t dac, int32_t adc, double amplitude, double frequency, double interval, double& gain,
                       double& phase) = nullptr;
  bool (*riseTime)(int32_t dac, int32_t adc, double amplitude, double interval, double& riseTime) = nullptr;
};
extern Hooks_VxNMeasure Measurements_VxNMeasure;

void DataArrayInfo_VxNMeasure(const char* name);
bool TimeConstant_VxNMeasure(int32_t dac, int32_t adc, double amplitude, double interval, int32_t start, double& tau,
                             double& amplitudeOut, double& base, bool testDac, bool muxInput);
bool GainAndPhase_VxNMeasure(int32_t dac, int32_t adc, double amplitude, double frequency, double interval,
                             double& gain, double& phase, bool testDac, bool muxInput);
bool RiseTime_VxNMeasure(int32_t dac, int32_t adc, double amplitude, double interval, double& riseTime, bool testDac,
                         bool muxInput);
