/*
 * Wraps the shared measurement routines so that each first sets the board's Q-test-DAC option from
 * testDac and the Q-multiplexer input from muxInput (1 or 0). Gain uses a fixed 100 µs sample
 * interval. MeanAndRms sets only the multiplexer input, and DataArrayInfo passes straight through.
 */
#include "amplifier/VxNMeasure.h"

#include "amplifier/VxNPanel.h"
#include "measure/ADMeasure.h"

namespace {

// The options are set in this order before each measurement and stay set until Flush_VxNPanel
// clears them.
void Options(bool testDac, bool muxInput) {
  SetQTestDac_VxNPanel(testDac);
  SetQMuxAdc_VxNPanel(muxInput ? 1 : 0);
}

}  // namespace

double Gain_VxNMeasure(int32_t dac, int32_t adc, double amplitude, bool testDac, bool muxInput) {
  Options(testDac, muxInput);
  return Gain_ADMeasure(dac, adc, amplitude, 100e-6);
}

void MeanAndRms_VxNMeasure(int32_t adc, double interval, int32_t count, double& mean, double& rms, bool muxInput) {
  SetQMuxAdc_VxNPanel(muxInput ? 1 : 0);
  MeanAndRms_ADMeasure(adc, interval, count, mean, rms);
}

void DataArrayInfo_VxNMeasure(const char* name) { DataArrayInfo_ADMeasure(name); }

bool TimeConstant_VxNMeasure(int32_t dac, int32_t adc, double amplitude, double interval, int32_t start, double& tau,
                             double& amplitudeOut, double& base, bool testDac, bool muxInput) {
  Options(testDac, muxInput);
  return TimeConstant_ADMeasure(dac, adc, amplitude, interval, start, true, tau, amplitudeOut, base);
}

void GainAndPhase_VxNMeasure(int32_t dac, int32_t adc, double amplitude, double interval, int32_t points,
                             int32_t periods, double& gain, double& phase, bool testDac, bool muxInput) {
  Options(testDac, muxInput);
  GainAndPhase_ADMeasure(dac, adc, amplitude, interval, points, periods, gain, phase);
}

void RiseTime_VxNMeasure(int32_t dac, int32_t adc, double amplitude, double interval, double& amp, double& y1,
                         double& y2, double& y3, bool testDac, bool muxInput) {
  Options(testDac, muxInput);
  RiseTime_ADMeasure(dac, adc, amplitude, interval, amp, y1, y2, y3);
}
