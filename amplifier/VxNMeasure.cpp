#include "amplifier/VxNMeasure.h"

#include "amplifier/VxNPanel.h"
#include "measure/ADMeasure.h"

double Gain_VxNMeasure(int32_t dac, int32_t adc, double amplitude, bool testDac, bool muxInput) {
  SetQTestDac_VxNPanel(testDac);
  SetQMuxAdc_VxNPanel(muxInput ? 1 : 0);
  return Gain_ADMeasure(dac, adc, amplitude, 100e-6);
}

void MeanAndRms_VxNMeasure(int32_t adc, double interval, int32_t count, double& mean, double& rms, bool muxInput) {
  SetQMuxAdc_VxNPanel(muxInput ? 1 : 0);
  MeanAndRms_ADMeasure(adc, interval, count, mean, rms);
}

Hooks_VxNMeasure Measurements_VxNMeasure = [] {
  Hooks_VxNMeasure h;
  h.timeConstant = TimeConstant_ADMeasure;
  return h;
}();

namespace {

void Options(bool testDac, bool muxInput) {
  SetQTestDac_VxNPanel(testDac);
  SetQMuxAdc_VxNPanel(muxInput ? 1 : 0);
}

}  // namespace

void DataArrayInfo_VxNMeasure(const char* name) {
  if (Measurements_VxNMeasure.dataArrayInfo != nullptr) Measurements_VxNMeasure.dataArrayInfo(name);
}

bool TimeConstant_VxNMeasure(int32_t dac, int32_t adc, double amplitude, double interval, int32_t start, double& tau,
                             double& amplitudeOut, double& base, bool testDac, bool muxInput) {
  Options(testDac, muxInput);
  tau = 1e-6;
  amplitudeOut = base = 0.0;
  return Measurements_VxNMeasure.timeConstant != nullptr &&
         Measurements_VxNMeasure.timeConstant(dac, adc, amplitude, interval, start, true, tau, amplitudeOut, base);
}

bool GainAndPhase_VxNMeasure(int32_t dac, int32_t adc, double amplitude, double frequency, double interval,
                             double& gain, double& phase, bool testDac, bool muxInput) {
  Options(testDac, muxInput);
  gain = phase = 0.0;
  return Measurements_VxNMeasure.gainAndPhase != nullptr &&
         Measurements_VxNMeasure.gainAndPhase(dac, adc, amplitude, frequency, interval, gain, phase);
}

bool RiseTime_VxNMeasure(int32_t dac, int32_t adc, double amplitude, double interval, double& riseTime, bool testDac,
                         bool muxInput) {
  Options(testDac, muxInput);
  riseTime = 0.0;
  return Measurements_VxNMeasure.riseTime != nullptr &&
         Measurements_VxNMeasure.riseTime(dac, adc, amplitude, interval, riseTime);
}
