// AD/DA calibration of a LoxarD unit by loop-back: a DA output wired to an
// AD input, known voltages set and the input sampled; the scale and offset
// of the channel concerned are corrected in the record in memory and handed
// to the adapter at once. The EEPROM is not written here.
#include <cmath>

#include "daq/LoxarDInterface.h"
#include "daq/LoxarDTools.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "daq/VelnorBoards.h"
#include "numerics/VectorInt.h"

double DacValues_LoxarDTools[11] = {};

namespace {

constexpr double kTestVolts = 6.852;
constexpr double kNominalScale = 0.0003125;
constexpr double kOffsetLimit = 0.1;
constexpr int32_t kSamples = 10000;

int16_t CalibArray[kSamples];

int32_t InputIndex(int32_t adc) { return adc == 18 ? 8 : adc; }
int32_t OutputIndex(int32_t dac) { return dac == 10 ? 4 : dac; }
int32_t AdcCode(int32_t unit, int32_t adc) { return adc == 18 ? (unit == 0 ? 18 : 21) : unit * 8 + adc; }
int32_t DacCode(int32_t unit, int32_t dac) { return dac == 10 ? (unit == 0 ? 10 : 13) : unit * 4 + dac; }

bool ValidChannels(int32_t unit, int32_t dac, int32_t adc) {
  bool ok = (unit == 0 || unit == 1) && ((dac >= 0 && dac <= 3) || dac == 10 || dac < 0) &&
            ((adc >= 0 && adc <= 7) || adc == 18 || adc < 0);
  if (!ok) Assign_Strings(ErrorMessage_LoxarDTools, "Invalid unit or channel.");
  return ok;
}

// The board layer takes its units per volt from the adapter when it opens;
// a corrected scale reaches it at once so that the next conversion uses it.
void HandOver() {
  if (GetBoardType_Tanq() == LoxarD_BoardKind && TanqState > 0) EnableScaling_Tanq(ScalingIsEnabled_Tanq());
}

// One measurement: 0.5 s settling, 10,000 samples at 100 us, the mean of
// the samples from the third to the 9,998th, in volts.
double Sample(int32_t unit, int32_t adc) {
  int32_t code = AdcCode(unit, adc);
  Wait_VelnorBoards(0.5);
  double interval = 0.0001;
  Sample_Tanq(code, interval, CalibArray, kSamples, kSamples);
  return AdcRealUnitsToVolts_Tanq(code, Mean_VectorInt(CalibArray + 2, kSamples - 4));
}

void CheckDacScaling(int32_t unit, int32_t dac) {
  DeviceInformation& r = DeviceInformation_LoxarDTools;
  int32_t k = OutputIndex(dac);
  if (r.output_calibration_scale[k] / 2 > kNominalScale) r.output_calibration_scale[k] = kNominalScale;
  if (std::fabs(r.output_calibration_offset[k]) > kOffsetLimit) r.output_calibration_offset[k] = 0.0;
  SyncDacScaling_LoxarDTools(unit);
  HandOver();
}

void CheckAdcScaling(int32_t unit, int32_t adc) {
  DeviceInformation& r = DeviceInformation_LoxarDTools;
  int32_t k = InputIndex(adc);
  if (r.input_calibration_scale[k] / 2 > kNominalScale) r.input_calibration_scale[k] = kNominalScale;
  if (std::fabs(r.input_calibration_offset[k]) > kOffsetLimit) r.input_calibration_offset[k] = 0.0;
  SyncAdcScaling_LoxarDTools(unit);
  HandOver();
}

void CorrectDacScaling(int32_t unit, int32_t dac, double factor, double shift) {
  DeviceInformation& r = DeviceInformation_LoxarDTools;
  int32_t k = OutputIndex(dac);
  r.output_calibration_scale[k] *= factor;
  r.output_calibration_offset[k] += shift;
  SyncDacScaling_LoxarDTools(unit);
  HandOver();
}

void CorrectAdcScaling(int32_t unit, int32_t adc, double factor, double shift) {
  DeviceInformation& r = DeviceInformation_LoxarDTools;
  int32_t k = InputIndex(adc);
  r.input_calibration_scale[k] *= factor;
  r.input_calibration_offset[k] += shift;
  SyncAdcScaling_LoxarDTools(unit);
  HandOver();
}

// Two equal readings would divide by zero: the calibration is refused and
// the record keeps its values.
bool Divisor(double d) {
  if (d != 0.0 && std::isfinite(d)) return true;
  Assign_Strings(ErrorMessage_LoxarDTools, "Calibration failed: equal readings.");
  return false;
}

bool DoCalibDA(int32_t unit, int32_t dac, int32_t adc, double& factor, double& shift) {
  CheckDacScaling(unit, dac);
  SetDac_LoxarDTools(unit, dac, 0.0);
  shift = Sample(unit, adc);
  SetDac_LoxarDTools(unit, dac, kTestVolts);
  double v = Sample(unit, adc);
  if (!Divisor(v - shift)) {
    factor = 1.0;
    shift = 0.0;
    return false;
  }
  factor = kTestVolts / (v - shift);
  CorrectDacScaling(unit, dac, factor, shift);
  return true;
}

}  // namespace

void SetDac_LoxarDTools(int32_t unit, int32_t dac, double volts) {
  SetDacReal_Tanq(DacCode(unit, dac), volts);
  if (dac >= 0 && dac <= 4) DacValues_LoxarDTools[dac] = volts;
}

bool ReadADLow_LoxarDTools(int32_t unit, int32_t adc, double& volts) {
  volts = 0.0;
  if (!ValidChannels(unit, -1, adc)) return false;
  volts = Sample(unit, adc);
  return true;
}

bool ReadADHigh_LoxarDTools(int32_t unit, int32_t adc, double r1, double r2, double a1, double& a2, double& factor,
                            double& shift) {
  factor = 1.0;
  shift = 0.0;
  a2 = 0.0;
  if (!ValidChannels(unit, -1, adc)) return false;
  CheckAdcScaling(unit, adc);
  a2 = Sample(unit, adc);
  if (!Divisor(a2 - a1)) return false;
  // The readings a1 and a2 map onto r1 and r2.
  double offset = DeviceInformation_LoxarDTools.input_calibration_offset[InputIndex(adc)];
  factor = (r2 - r1) / (a2 - a1);
  shift = r1 - (a1 - offset) * factor - offset;
  CorrectAdcScaling(unit, adc, factor, shift);
  return true;
}

bool CalibDA_LoxarDTools(int32_t unit, int32_t dac, int32_t adc, double& factor, double& shift) {
  factor = 1.0;
  shift = 0.0;
  if (!ValidChannels(unit, dac, adc)) return false;
  CheckDacScaling(unit, dac);
  int32_t k = OutputIndex(dac);
  DeviceInformation& r = DeviceInformation_LoxarDTools;
  double keptScale = r.output_calibration_scale[k], keptOffset = r.output_calibration_offset[k];
  double f1 = 1.0, s1 = 0.0, f2 = 1.0, s2 = 0.0;
  if (!DoCalibDA(unit, dac, adc, f1, s1) || !DoCalibDA(unit, dac, adc, f2, s2)) {
    r.output_calibration_scale[k] = keptScale;
    r.output_calibration_offset[k] = keptOffset;
    SyncDacScaling_LoxarDTools(unit);
    HandOver();
    return false;
  }
  factor = f1 * f2;
  shift = s1 + s2;
  return true;
}

bool CalibAD_LoxarDTools(int32_t unit, int32_t dac, int32_t adc, double& factor, double& shift) {
  factor = 1.0;
  shift = 0.0;
  if (!ValidChannels(unit, dac, adc)) return false;
  CheckAdcScaling(unit, adc);
  SetDac_LoxarDTools(unit, dac, 0.0);
  double z = Sample(unit, adc);
  SetDac_LoxarDTools(unit, dac, kTestVolts);
  double h = Sample(unit, adc);
  if (!Divisor(h - z)) return false;
  // The two readings map onto 0 V and 6.852 V: a reading r becomes
  // (r - offset) x factor + offset + shift.
  double offset = DeviceInformation_LoxarDTools.input_calibration_offset[InputIndex(adc)];
  factor = kTestVolts / (h - z);
  shift = -(z - offset) * factor - offset;
  CorrectAdcScaling(unit, adc, factor, shift);
  return true;
}
