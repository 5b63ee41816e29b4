// The piezo stage (positions and microvolts, drift compensation, the Z
// relaxation that hands a piezo offset over to the Z motor), the board
// counter and the analog inputs.
#include <cmath>
#include <cstring>

#include "core/OSLayer.h"
#include "platform/secm/MaxApi.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/instrument/SECMGlobalLocal.h"
#include "secm/instrument/SECMHooks.h"
#include "window/TermIO.h"

using namespace secm_local;

// Converts between piezo positions and the microvolt values the real-time board holds, and drives
// the X, Y and Z piezos by writing utility-task data and then calling a procedure. It also runs a
// Z relaxation as scan mode 7, which FinishRelaxation ends once rt_relax_z_piezo sees scan state
// 2. Position readers refresh the state block through Update_SECM_State first, and each setter
// reads the resulting position back into its motor_*pos global. The board counter is loaded offset
// by MaxCounterStart_SECMGlobal, so counts are taken relative to that start.
// counter_input_SECMGlobal records which board input (0, 1 or 2) feeds the counter. In demo mode
// the hardware calls are skipped and fixed or zero values come back.
int16_t counter_input_SECMGlobal = 0;
double ASI_EncoderDir_SECMGlobal = 1.0;
int32_t MaxCounterStart_SECMGlobal = 2000000000;
double relax_end_pos_SECMGlobal = 0.0;
double MerkTime_SECMGlobal = 0.0;

namespace {

const SECMHardware& H() { return HW_SECMGlobal; }

// The XY piezo exists only with controller version 6 or higher and a configured XY piezo;
// otherwise the x/y getters return 0 and the setters write nothing.
bool XYPiezo() { return H().ControllerVersion >= 6 && H().HasXYPiezo; }

// Position = dir * (volts - zero volts) * range / voltage span - drift. Example: span 10 V, range
// 100, zero 5 V, dir 1, drift 0, 7,000,000 uV gives (7-5)*100/10 = 20. A zero span returns 0
// instead of dividing.
double XYPosition(int32_t uv, double zeroVolt, int16_t dir, double drift) {
  const double span = H().XYPiezoVoltMax - H().XYPiezoVoltMin;
  if (span == 0) return 0.0;
  return dir * (uv * 1e-6 - zeroVolt) * H().XYPiezoRange / span - drift;
}

void SetXY(bool x, double p) {
  Debug(x ? "motor_set_x_piezo" : "motor_set_y_piezo");
  if (!XYPiezo() || SECM_Demo_SECMGlobal) return;
  const double zero = x ? H().XPiezoZeroVolt : H().YPiezoZeroVolt;
  const int16_t dir = x ? H().PiezoDirX : H().PiezoDirY;
  const double drift = x ? motor_x_drift_comp_SECMGlobal : motor_y_drift_comp_SECMGlobal;
  // Inverse of XYPosition, with the drift added back before scaling so a readback gives p again.
  // Example with the numbers above: p 20 gives 10/100*20 + 5 = 7 V.
  const double v = (H().XYPiezoVoltMax - H().XYPiezoVoltMin) / H().XYPiezoRange * dir * (p + drift) + zero;
  // The negated range test also treats a NaN voltage as failed.
  bool failed = !(v >= H().XYPiezoVoltMin && v <= H().XYPiezoVoltMax);
  if (!failed) {
    const int32_t uv = Trunc(v * 1e6);
    uint16_t status = max_set_data(HandleCPU_SECMGlobal, kUtilityTask_MaxApi, x ? 16 : 20, 4, &uv);
    // The two statuses are summed, so a nonzero result from either call marks the write as failed.
    status = uint16_t(status + Proc(kUtilityTask_MaxApi, x ? 11 : 12));
    failed = status != 0;
  }
  if (failed)
    WriteAlertLine_TermIO(x ? "Tipmira: Error setting x piezo position!" : "Tipmira: Error setting y piezo position!");
  // The position is read back even after a failure, so the global holds what the board reports
  // rather than the requested value.
  if (x)
    motor_xpos_SECMGlobal = piezo_get_x_pos_SECMGlobal();
  else
    motor_ypos_SECMGlobal = piezo_get_y_pos_SECMGlobal();
}

void LoadCounter(int32_t value) { motor_reset_counter_SECMGlobal(value); }

// Clears the running flag, stops the scan task, switches the counter back to axis 4 (board input
// 0) and resynchronises it, then reports the stored end position through the hook.
void FinishRelaxation() {
  RelaxPiezoIsRunning_SECMGlobal = false;
  if (DebugMode_SECMGlobal) WriteLine_TermIO("Piezo is relaxed");
  DoStopScanTask_SECMGlobal();
  motor_set_counter_input_SECMGlobal(4);
  motor_sync_counter_SECMGlobal(4);
  RelaxPiezoFinished_SECMHooks(relax_end_pos_SECMGlobal);
}

}  // namespace

// Z uses the midpoint of its voltage window as zero. Example: min 0, max 10, range 100, dir 1,
// 7,000,000 uV gives (7-5)*100/10 = 20, minus the drift.
double uV_to_piezopos(double microvolts) {
  const double span = H().ZPiezoVoltMax - H().ZPiezoVoltMin;
  if (span == 0) return 0.0;
  return H().PiezoDirZ * (microvolts * 1e-6 - (H().ZPiezoVoltMin + H().ZPiezoVoltMax) / 2.0) * H().ZPiezoRange /
             span -
         motor_z_drift_comp_SECMGlobal;
}

// Inverse of uV_to_piezopos without the drift term; piezo_set_z adds the drift itself. A zero
// range makes k 0, so every position maps to the midpoint voltage.
int32_t piezo_z_pos_to_uvolts(double position) {
  const double k = H().ZPiezoRange != 0 ? (H().ZPiezoVoltMax - H().ZPiezoVoltMin) / H().ZPiezoRange : 0.0;
  return Trunc(1e6 * (k * H().PiezoDirZ * position + (H().ZPiezoVoltMin + H().ZPiezoVoltMax) / 2.0));
}

double piezo_get_z_pos_SECMGlobal() {
  if (SECM_Demo_SECMGlobal) return 0.0;
  Update_SECM_State_SECMGlobal();
  return uV_to_piezopos(SECMState_SECMGlobal.zUV);
}

double piezo_get_x_pos_SECMGlobal() {
  if (!XYPiezo() || SECM_Demo_SECMGlobal) return 0.0;
  Update_SECM_State_SECMGlobal();
  return XYPosition(SECMState_SECMGlobal.xUV, H().XPiezoZeroVolt, H().PiezoDirX, motor_x_drift_comp_SECMGlobal);
}

double piezo_get_y_pos_SECMGlobal() {
  if (!XYPiezo() || SECM_Demo_SECMGlobal) return 0.0;
  Update_SECM_State_SECMGlobal();
  return XYPosition(SECMState_SECMGlobal.yUV, H().YPiezoZeroVolt, H().PiezoDirY, motor_y_drift_comp_SECMGlobal);
}

// Axes 1, 2 and 3 are x, y and z; any other axis gives 0.
double motor_get_piezopos_SECMGlobal(int32_t axis) {
  switch (axis) {
    case 1: return piezo_get_x_pos_SECMGlobal();
    case 2: return piezo_get_y_pos_SECMGlobal();
    case 3: return piezo_get_z_pos_SECMGlobal();
    default: return 0.0;
  }
}

void piezo_set_x(double position) { SetXY(true, position); }
void piezo_set_y(double position) { SetXY(false, position); }

void piezo_set_z(double position) {
  Debug("piezo_set_z");
  if (SECM_Demo_SECMGlobal) return;
  // Drift is added before conversion because uV_to_piezopos subtracts it on readback.
  const int32_t uv = piezo_z_pos_to_uvolts(position + motor_z_drift_comp_SECMGlobal);
  uint16_t status = max_set_data(HandleCPU_SECMGlobal, kUtilityTask_MaxApi, 12, 4, &uv);
  status = uint16_t(status + Proc(kUtilityTask_MaxApi, 10));
  if (status != 0) WriteAlertLine_TermIO("Tipmira: Error setting z piezo position!");
  motor_zpos_SECMGlobal = piezo_get_z_pos_SECMGlobal();
}

// Returns raw microvolts from the refreshed block; in demo mode Update returns early, so the last
// block contents come back.
int32_t piezo_get_uvolts(int32_t axis) {
  Update_SECM_State_SECMGlobal();
  switch (axis) {
    case 1: return SECMState_SECMGlobal.xUV;
    case 2: return SECMState_SECMGlobal.yUV;
    case 3: return SECMState_SECMGlobal.zUV;
    default: return 0;
  }
}

// Returns the travel from the zero point on the side that the direction sign selects. Example: min
// 0, max 10, zero 4 V, range 100 gives below 40 and above 60, so dir -1 returns 40. With XY motors
// and SECM correction, 5 is taken off both sides.
double piezo_XY_get_max_SECMGlobal(int32_t axis) {
  if (!XYPiezo()) return 0.0;
  if (SECM_Demo_SECMGlobal) return 90.0;
  if (axis != 1 && axis != 2) {
    WriteLine_TermIO("Tipmira Warning (piezo_XY_get_max): unknown piezo axis");
    return 0.0;
  }
  const double zero = axis == 1 ? H().XPiezoZeroVolt : H().YPiezoZeroVolt;
  const int16_t dir = axis == 1 ? H().PiezoDirX : H().PiezoDirY;
  const double sum = H().XYPiezoVoltMax + H().XYPiezoVoltMin;
  // Written as a negated test so that a NaN sum is also rejected.
  if (zero < 0 || !(sum > 0)) {
    WriteLine_TermIO("TipmiraError: invalid piezo zero position. Please check your hardware configuration file");
    return 0.0;
  }
  double below = zero / sum * H().XYPiezoRange;
  double above = H().XYPiezoRange - below;
  if (H().HasXYMotors && SECMSettings_SECMGlobal.SECMCorrection) {
    below -= 5.0;
    above -= 5.0;
  }
  return dir < 0 ? below : above;
}

// The Z piezo is centred on its voltage midpoint, so half the range is reachable each way.
bool piezo_exceeds_range_SECMGlobal(double distance) { return std::fabs(distance) > H().ZPiezoRange / 2.0; }

void piezo_up_SECMGlobal() { motor_lauf_SECMGlobal(3, H().ZPiezoRange / 2.0); }

void piezo_z_relax_SECMGlobal(double distance, double endPosition, double speed, bool moveMotor) {
  if (DebugMode_SECMGlobal) {
    WriteString_TermIO("relax Piezo. Distance = ");
    WriteRealFixed_TermIO(distance, 20, 10);
    WriteLn_TermIO();
    WriteString_TermIO("relax end pos = ");
    WriteRealFixed_TermIO(endPosition, 20, 10);
    WriteLn_TermIO();
  }
  relax_end_pos_SECMGlobal = endPosition;
  // A relaxation nobody can finish (demo mode: the scan state stays 0), or
  // one too short to step, is finished at once.
  if (!(std::fabs(distance) >= 0.01) || SECM_Demo_SECMGlobal) {
    FinishRelaxation();
    return;
  }
  // Speeds below 10, and NaN, are raised to 10.
  if (!(speed >= 10.0)) speed = 10.0;
  // Example: distance 5 and speed 10 give round(50) + 1 = 51 steps of 5/51 each.
  const double n = std::round(100.0 * std::fabs(distance) / speed) + 1.0;
  // A count outside 2..4e9 (or NaN) finishes at once; the upper bound keeps n within the uint32_t
  // passed to the real-time parameters.
  if (!(n >= 2.0) || !(n <= 4e9)) {
    FinishRelaxation();
    return;
  }
  const double step = distance / n;
  // During relaxation the counter follows axis 6 (board input 2); FinishRelaxation switches it
  // back to 4.
  motor_set_counter_input_SECMGlobal(6);
  // The half of the Z range the piezo sits in decides whether the motor moves before or after the
  // real-time program starts.
  const bool upper = piezo_get_z_pos_SECMGlobal() >= 0.0;
  std::string reply;
  // The current Z speed is queried so it can be restored afterwards; if the reply has no parsable
  // number after "Z=", 0 is kept.
  Query("speed z?", reply);
  double remembered = 0.0;
  const size_t at = reply.find("Z=");
  if (at == std::string::npos || !Number(reply.substr(at + 2), remembered)) remembered = 0.0;
  // The speed returned here, not the requested one, is what goes to the real-time parameters.
  speed = motor_set_velocity_SECMGlobal(speed);
  if (moveMotor && upper) {
    motor_lauf_SECMGlobal(6, motor_zzpos_SECMGlobal - distance);
    Wait_SECMGlobal(0.2);
  }
  // Mode 7 with n samples, using the per-step distance as both increment and slope.
  Do_Init_RT_Parameters_SECMGlobal(0, step, step, std::fabs(distance), speed, 0, 0, uint32_t(n), 0, 0, 0, 7);
  RelaxPiezoIsRunning_SECMGlobal = true;
  if (DebugMode_SECMGlobal) WriteLine_TermIO("RelaxPiezoIsRunning = TRUE ");
  if (moveMotor && !upper) motor_lauf_SECMGlobal(6, motor_zzpos_SECMGlobal - distance);
  // Restores the queried speed multiplied by 1000; if the query failed, this passes 0.
  motor_set_velocity_SECMGlobal(remembered * 1000.0);
}

// A poll that has to be called repeatedly; it finishes the relaxation only when the scan state
// reads 2.
void rt_relax_z_piezo_SECMGlobal() {
  if (DebugMode_SECMGlobal) WriteLine_TermIO("Checking if Piezo is relaxed");
  if (GetScanState_SECMGlobal() == 2) FinishRelaxation();
}

// Selects counter input 4, calls utility procedure 2, then loads the counter with its start
// offset, and returns the low byte of the procedure status.
uint8_t Do_Counter_Initialize_SECMGlobal() {
  Debug("Do_Counter_Initialize");
  motor_set_counter_input_SECMGlobal(4);
  if (SECM_Demo_SECMGlobal) return 0;
  const uint16_t status = Proc(kUtilityTask_MaxApi, 2);
  LoadCounter(MaxCounterStart_SECMGlobal);
  return uint8_t(status & 0xFF);
}

void motor_set_counter_input_SECMGlobal(int32_t axis) {
  // The encoder direction comes from AxisSign for axes 4..6 and is 1 for any other axis.
  ASI_EncoderDir_SECMGlobal = axis >= 4 && axis <= 6 ? H().AxisSign[axis - 4] : 1.0;
  // Controllers before version 4 use only input 0: no switch command is sent and no resync
  // happens.
  if (H().ControllerVersion < 4) {
    counter_input_SECMGlobal = 0;
    return;
  }
  counter_input_SECMGlobal = int16_t(axis == 6 ? 2 : axis == 5 ? 1 : 0);
  if (!SECM_Demo_SECMGlobal) {
    uint16_t status = ParU16(kUtilityTask_MaxApi, 28, counter_input_SECMGlobal);
    status = uint16_t(status + Proc(kUtilityTask_MaxApi, 25));
    if (status != 0) WriteLine_TermIO("Tipmira: Error switching counter input");
  }
  // Resynchronising after the switch makes the counter continue from the newly selected axis's
  // current position.
  motor_sync_counter_SECMGlobal(axis);
}

void motor_reset_counter_SECMGlobal(int32_t value) {
  Debug("reset_counter");
  if (SECM_Demo_SECMGlobal) return;
  if (max_set_data(HandleCPU_SECMGlobal, kUtilityTask_MaxApi, 0, 4, &value) != 0)
    WriteLine_TermIO("Tipmira: Could not reset counter (1)");
  if (Proc(kUtilityTask_MaxApi, 16) != 0) WriteLine_TermIO("Tipmira: Could not reset counter (2)");
}

void motor_sync_counter_SECMGlobal(int32_t axis) {
  if (SECM_Demo_SECMGlobal) return;
  const double p = motor_get_pos_SECMGlobal(axis);
  const int a = axis >= 4 && axis <= 7 ? axis - 4 : 0;
  const double res = H().CounterResolution;
  // Example: resolution 0.1, position 12.5 and both signs +1 give 125 counts, so the counter is
  // loaded with 2000000125. Axes outside 4..7 use sign index 0.
  const double counts = res != 0 ? H().AxisSign[a] * ASI_EncoderDir_SECMGlobal * p / res : 0.0;
  LoadCounter(Rnd(double(MaxCounterStart_SECMGlobal) + std::round(counts)));
}

int32_t motor_get_pos_counts_SECMGlobal() {
  // In demo mode during a scan, a synthetic 20 counts per elapsed second are returned.
  if (SECM_Demo_SECMGlobal && ScanFlag_SECMHooks() != 0) return Rnd(20.0 * Get_timer_SECMGlobal());
  // The subtraction is done in 64 bits so that counter values far from the start value cannot
  // overflow.
  return int32_t(int64_t(SECMState_SECMGlobal.counter) - MaxCounterStart_SECMGlobal);
}

double Get_timer_SECMGlobal() { return ElapsedSeconds() - MerkTime_SECMGlobal; }

// Inputs 0..3 are multiplied by the disk/ring current gain or voltage scale from the hooks; the
// scale and offset arguments are ignored here, and other inputs pass through unchanged.
double adInput_to_Volts(double value, int32_t input) {
  double scale = 0, offset = 0;
  switch (input) {
    case 0: return value * GetIGainDisk_SECMHooks(scale, offset);
    case 1: return value * GetIGainRing_SECMHooks(scale, offset);
    case 2: return value * GetVScaleDisk_SECMHooks(scale, offset);
    case 3: return value * GetVScaleRing_SECMHooks(scale, offset);
    default: return value;
  }
}

int32_t adInput_to_microVolts(double value, int32_t input) { return Rnd(1e6 * adInput_to_Volts(value, input)); }

// Real-time inputs are numbered from 1.
int32_t MapToRT_Input(int32_t input) { return input + 1; }

double analog_read_volt_SECMGlobal(int32_t count) {
  if (count <= 0) return 0.0;
  double sum = 0.0;
  // Reads adValue from the last state block without refreshing it; the measure mode is one-based,
  // so subtracting 1 gives the input index.
  const double value = scale_RT_value_SECMGlobal(SECMState_SECMGlobal.adValue, GetMeasureMode_SECMHooks() - 1);
  for (int32_t i = 0; i < count; ++i) sum += value;
  return sum / count;
}

double getAmplGain_SECMGlobal(int32_t mode) {
  double scale = 0, offset = 0;
  switch (mode) {
    case 1: return GetIGainDisk_SECMHooks(scale, offset);
    case 2: return GetIGainRing_SECMHooks(scale, offset);
    case 3: return GetVScaleDisk_SECMHooks(scale, offset);
    case 4: return GetVScaleRing_SECMHooks(scale, offset);
    case 5: case 6: return 1.0;
    default:
      WriteString_TermIO("getAmplGain: unknown Measure Mode : ");
      WriteInt_TermIO(mode, 0);
      WriteLn_TermIO();
      return 1.0;
  }
}

double getAmplRange_SECMGlobal(int32_t mode) {
  const double gain = getAmplGain_SECMGlobal(mode);
  // Example: gain 100 gives a range of 0.1; a gain of 0 gives 0 instead of dividing.
  return gain == 0 ? 0.0 : 10.0 / gain;
}

// Opens a channel on the module and reads up to 8 words; a first word of 102 means the range is
// correct, and otherwise the first four words are printed and false is returned.
bool CheckADRange_SECMGlobal(int32_t module) {
  Debug("CheckADRange");
  const uint16_t description[5] = {1025, 1, 1, 0, 1};
  MaxHandle channel = 0;
  if (max_open_channel(module, 14, description, 0, 0, channel) != 0) return false;
  // Words the library does not deliver read as the correct range.
  uint16_t words[8] = {102, 0, 0, 0, 0, 0, 0, 0};
  int32_t count = 8;
  const uint16_t status = max_read_channel_block(channel, count, words);
  if (status != 0) {
    WriteString_TermIO("ERROR: max_read_channel_block returned ");
    WriteInt_TermIO(status, 0);
    WriteLn_TermIO();
    return false;
  }
  if (words[0] == 102) return true;
  for (int i = 0; i < 4; ++i) {
    WriteString_TermIO("AD Range: ");
    WriteInt_TermIO(words[i], 0);
    WriteLn_TermIO();
  }
  return false;
}
