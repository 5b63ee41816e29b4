/*
 * Measurements shared by the potentiostat checks and calibrations, built on the ADMeasure buffers
 * and the Tanq sampling calls. AdjustOffset_StatoMeasure drives a DAC value through a linear
 * search until the mean AD reading changes sign; Gain_StatoMeasure, CMR_StatoMeasure and
 * Noise_StatoMeasure each make one measurement. Every entry point first calls the one-time module
 * start, and failures are reported through Error_StatoTypes.
 */
#include "measure/StatoMeasure.h"

#include <cmath>

#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "measure/ADMeasure.h"
#include "numerics/LinSearch.h"
#include "numerics/VectorInt.h"
#include "records/StatoTypes.h"

namespace {

bool initialized = false;

constexpr StatoErrorCode kTimeout = 13;
constexpr StatoErrorCode kMeasureError = 16;
constexpr int32_t kOffsetPoints = 1200;
constexpr int32_t kWavePoints = 1200;

void FailOnce() {
  // Keeps an error already set, so the first failure's code is the one reported.
  if (Error_StatoTypes == 0) Error_StatoTypes = kMeasureError;
}

double UnitsPerVolt(int32_t adc) {
  // Outside the 22-entry table the result is 0, which each caller takes as a failure.
  if (adc < 0 || adc >= 22) return 0.0;
  return AdcUnitsPerVolt_TanqBase[adc];
}

}  // namespace

void InitModule_StatoMeasure() {
  if (initialized) return;
  initialized = true;
  InitModule_ADMeasure();
}

bool AdjustOffset_StatoMeasure(uint16_t& dacValue, int32_t adcChannel, ApplyProc_StatoMeasure apply,
                               int32_t upperLimit, bool invert) {
  InitModule_StatoMeasure();
  int32_t savedShape = Environment_MacEnv.getCursorShape ? Environment_MacEnv.getCursorShape() : 0;
  Error_StatoTypes = 0;
  LinSearchRecord search{};
  Init_LinSearch(0.0, double(upperLimit), 20.0, 1.0, 200.0, search);
  // A dacValue of 0 starts the search at 1.
  double x = dacValue == 0 ? 1.0 : double(dacValue);
  // One iteration per 20 codes of the range, e.g. 200 for an upper limit of 4000; below 20 it is
  // 0, so any search that does not end on its first reading fails.
  const int32_t allowed = upperLimit / 20;
  const double deadline = ElapsedSeconds() + OffsetTimeout_StatoTypes;
  int32_t iterations = 0;
  bool converged = false;
  for (;;) {
    if (Environment_MacEnv.waitOrWatchCursor) Environment_MacEnv.waitOrWatchCursor();
    double interval = 100.0e-6;
    Sample_Tanq(adcChannel, interval, DataArray_ADMeasure, kHigh_ADMeasure + 1, kOffsetPoints);
    // Only the second half of the 1200 samples is averaged.
    double m = Mean_VectorInt(DataArray_ADMeasure + kOffsetPoints / 2, kOffsetPoints / 2);
    if (invert) m = -m;
    Next_LinSearch(x, m, search);
    double proposal = std::round(x);
    // The negated test also catches NaN, which fails every comparison.
    if (!(proposal >= 0.0)) proposal = 0.0;  // also NaN
    if (proposal > 65535.0) proposal = 65535.0;
    bool ended = search.Done;
    // The DAC moves in whole codes. Once the zero lies between two codes,
    // the rounded interpolation keeps landing on a code the bracket already
    // holds and the far end never moves; measuring that code again teaches
    // nothing. So a bracket one code wide, or a proposal that repeats one of
    // its ends, ends the search on the end that reads closer to zero.
    const bool bracketed = search.Started && search.LowPositive != search.HighPositive;
    // A reading of exactly 0 skips this and ends only when the search reports Done.
    if (m != 0.0 && bracketed &&
        (ended || proposal == search.LowX || proposal == search.HighX || search.HighX - search.LowX <= 1.0)) {
      proposal = std::fabs(search.LowF) <= std::fabs(search.HighF) ? search.LowX : search.HighX;
      // Clearing AtLimit makes this ending count as converged.
      search.AtLimit = false;
      ended = true;
    }
    // The value is written and applied on every pass, the last one included, so the hardware holds
    // the value returned in dacValue.
    dacValue = static_cast<uint16_t>(proposal);
    x = proposal;
    if (apply != nullptr) apply();
    ++iterations;
    if (ended) {
      // Timeout and the iteration cap leave converged false with Error_StatoTypes set; an ended
      // search reports failure only when it stopped at a limit.
      converged = !search.AtLimit;
      break;
    }
    if (ElapsedSeconds() > deadline) {
      Error_StatoTypes = kTimeout;
      break;
    }
    if (iterations > allowed) {
      Error_StatoTypes = kMeasureError;
      break;
    }
  }
  if (Environment_MacEnv.setCursorShape) Environment_MacEnv.setCursorShape(savedShape);
  return converged;
}

double Gain_StatoMeasure(int32_t dacChannel, int32_t adcChannel, double amplitude) {
  InitModule_StatoMeasure();
  return Gain_ADMeasure(dacChannel, adcChannel, amplitude, 100.0e-6);
}

double CMR_StatoMeasure(int32_t dacCount, int32_t dac1, int32_t dac2, int32_t adcChannel, double amplitude) {
  InitModule_StatoMeasure();
  // A non-finite amplitude would reach the converter as garbage; it is
  // refused like an amplitude of 0.
  if (amplitude == 0.0 || !std::isfinite(amplitude)) {
    FailOnce();
    return kFailed_StatoMeasure;
  }
  int32_t a = VoltsToDacUnits_Tanq(dac1, amplitude);
  double perVolt = UnitsPerVolt(adcChannel);
  if (amplitude == 0.0 || perVolt == 0.0) {
    FailOnce();
    return kFailed_StatoMeasure;
  }
  MakeSineWave_ADMeasure(a, 50, 10, StimArray_ADMeasure, kHigh_ADMeasure);
  // The last of the 1200 stimulus points is forced to code 0.
  StimArray_ADMeasure[kWavePoints - 1] = 0;
  LastPoints_ADMeasure = kWavePoints;
  const int32_t count = dacCount == 2 ? 2 : 1;
  // With dacCount 2 both DACs play the same stimulus buffer; any other count uses dac1 alone.
  int16_t daCodes[2] = {static_cast<int16_t>(dac1), static_cast<int16_t>(dac2)};
  int16_t adCodes[1] = {static_cast<int16_t>(adcChannel)};
  int16_t* daBuffers[2] = {StimArray_ADMeasure, StimArray_ADMeasure};
  int16_t* adBuffers[1] = {DataArray_ADMeasure};
  double interval = 1.0e-3;
  if (!PolyStimAndSample_Tanq(count, 1, kWavePoints, kWavePoints, 1, daCodes, adCodes, interval, daBuffers,
                              adBuffers)) {
    FailOnce();
    return kFailed_StatoMeasure;
  }
  AverageCycles_ADMeasure(50, 10, DataArray_ADMeasure, SumArray_ADMeasure, AvgArray_ADMeasure);
  double s = ScalarProduct_VectorInt(AvgArray_ADMeasure, AvgArray_ADMeasure, 100);
  // The 100 averaged points are multiplied by themselves, and the sum is related to the stimulus
  // size in AD units.
  return std::sqrt(s / (perVolt * std::fabs(amplitude)));
}

double Noise_StatoMeasure() {
  InitModule_StatoMeasure();
  double variance = 0.0, slow = 0.0;
  int32_t adc = State_StatoTypes.ImonAdc;
  Variance_ADMeasure(adc, 100.0e-6, variance, slow);
  double perVolt = UnitsPerVolt(adc);
  double gain = State_StatoTypes.CurrentGain;
  // Returns 0 for an AD channel outside the table or an unusable gain, so 0 marks both no noise
  // and no measurement.
  if (perVolt == 0.0 || gain == 0.0 || !std::isfinite(gain)) return 0.0;
  return std::sqrt(variance) / (perVolt * gain);
}
