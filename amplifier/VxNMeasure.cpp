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
