/*
 * Runs the single-line scan as a state machine that DoScan_SECM2DScan steps. Each step first
 * refreshes the Z piezo position, then dispatches on ScanParam_SECMScan.ScanFlag.
 * DoStartScan_SECM2DScan validates the line, executes one sweep, primes the real-time controller
 * and the motor, and sets flag 1. In state 1 each step drains the controller's buffer through
 * StoreTriples_SECM2DScan until N samples are stored, then records the speed error and stops.
 * DoGotoStart_SECM2DScan sets flag 16, after which states 16, 17 and 18 bring the probe back.
 * StoreWritePos_2 is set by the start and advanced by storage.
 */
#include "secm/scan/SECM2DScan.h"

#include <cmath>
#include <cstdio>

#include "core/Tree.h"
#include "datafile/Pulsed.h"
#include "dialogs/Alert.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/scan/SECMAmpl.h"
#include "secm/scan/SECMAq.h"
#include "secm/scan/SECMScan.h"
#include "window/TermIO.h"

Scan2DParams ScanParam_SECM2DScan{};
int32_t StoreWritePos_2 = 0;

namespace {

Scan2DParams& P() { return ScanParam_SECM2DScan; }
// Axis 0 is time, 1 to 3 are the XX, YY and ZZ motors and 4 is the Z piezo, as the switches below
// treat them.
uint8_t Axis() { return ScanParam_SECMScan.ScanAxis; }
double HalfZRange() { return 0.5 * HW_SECMGlobal.ZPiezoRange; }
// Gates the counter increment and the overshoot of YY and ZZ lines on a controller version of at
// least 4.
bool SwitchableCounter() { return HW_SECMGlobal.ControllerVersion >= 4; }

// The motor of a scan axis (XX, YY, ZZ), 0 for the others.
int32_t MotorOf(uint8_t axis) { return axis >= 1 && axis <= 3 ? axis + 3 : 0; }

void Line(const char* text) { WriteLine_TermIO(StrIn::C(text)); }
void LineInt(const char* text, int32_t value) {
  WriteString_TermIO(StrIn::C(text));
  WriteInt_TermIO(value, 0);
  WriteLn_TermIO();
}

// The largest sample count the line allows, as the window's count below it.
int32_t SamplesDown(double limit) {
  // The negated test also turns NaN into 1. The upper clamp keeps the int32_t conversion defined.
  if (!(limit >= 1.0)) limit = 1.0;
  if (limit > 2147483647.0) limit = 2147483647.0;
  return GetXSamplesDown_SECMScan(int32_t(limit));
}

bool CheckScanParameters() {
  Scan2DParams& p = P();
  const double v = std::fabs(p.speed);
  // Nothing to scan: no line, no speed, fewer than two samples.
  if (!(p.width > 0.0) || !std::isfinite(p.width) || !(v > 0.0) || !std::isfinite(v) || p.samples < 2) {
    Line("Tipmira 2D: the line needs a width, a speed and at least 2 samples");
    return false;
  }
  // Allows at most 100 samples per second of line time. Example: width 50 µm at 10 µm/s lasts 5 s,
  // giving round(500)+1 = 501.
  const int32_t most = SamplesDown(std::round(100.0 * p.width / v) + 1.0);
  if (p.samples > most) {
    LineInt("Tipmira: too many samples. Max samples = ", most);
    // The window's sample count is lowered to the maximum and the start still fails.
    UpdateXSamples_SECMScan(most);
    return false;
  }
  if (Axis() == 4) {
    // The piezo end lies one width from the current Z in the direction of the speed's sign.
    const double end = motor_zpos_SECMGlobal + p.width * (p.speed > 0.0 ? 1.0 : -1.0);
    if (piezo_exceeds_range_SECMGlobal(end)) {
      OK_Alert(StrIn::C("Tipmira: Piezo out of range "));
      return false;
    }
    // Example: width 10 µm gives floor(3278.69) = 3278 before SamplesDown.
    const int32_t resolution = SamplesDown(std::floor(p.width * 100.0 / 0.305));
    if (p.samples > resolution) {
      UpdateXSamples_SECMScan(resolution);
      char text[96];
      std::snprintf(text, sizeof text, "Tipmira: too many samples (bit resolution). Max samples = %d", resolution);
      OK_Alert(StrIn::C(text));
      return false;
    }
  }
  return true;
}

void DoLineScan() {
  Scan2DParams& p = P();
  int32_t free = 0, waiting = 0;
  Do_get_buffer_status_SECMGlobal(HandleBuffer_SECMGlobal, free, waiting);
  if (waiting <= 0) return;
  // Whole triples only, as many as the buffer holds; the rest waits for
  // the next step.
  const int32_t bytes = get_data_buffer_SECMGlobal(waiting, BufferValue_SECMScan, int32_t(sizeof BufferValue_SECMScan));
  // Each triple is three 4-byte floats, so 12 bytes per sample.
  const int32_t count = bytes / 12;
  if (count <= 0) return;
  TraceRecord* traces[3] = {nullptr, nullptr, nullptr};
  const int32_t n = ScanParam_SECMScan.ChannelCount;
  // Traces of sweep 1; channels beyond three are ignored and unused slots stay null.
  for (int32_t t = 0; t < n && t < 3; ++t) traces[t] = GetTrace_SECMAq(1, t + 1);
  // A failed write stops the scan at once, without refreshing the display.
  if (!StoreTriples_SECM2DScan(BufferValue_SECMScan, count, traces)) {
    DoStopScan_SECM2DScan();
    return;
  }
  DisplaySweep_SECMAq();
  if (p.samplesDone >= p.samples) {
    const double nominal = p.width / std::fabs(p.speed);
    // Example: a 5 s nominal line that took 5.5 s gives a speed error of 10 %.
    p.speedError = ((Get_timer_SECMGlobal() - p.startTime) / nominal - 1.0) * 100.0;
    Controls_SECMScan.speedError = p.speedError;
    DoStopScan_SECM2DScan();
  }
}

void GoBack_GotoMotorStart() {
  const int32_t motor = MotorOf(Axis());
  // State 16 only issues the move; state 17 waits for it to finish. Time and piezo lines have no
  // motor, so only the flag advances.
  if (motor != 0) motor_lauf_SECMGlobal(motor, P().axisStart);
  ScanParam_SECMScan.ScanFlag = 17;
}

void GoBack_WaitForMotorStart() {
  // Polled on every step; the state stays at 17 until the motor stops.
  if (motor_IsMoving_SECMGlobal()) return;
  const Scan2DParams& p = P();
  if (Axis() == 4) {
    // The piezo line relaxes from where Z stands. XX and YY lines relax from the middle, where
    // DoGotoStart_SECM2DScan left it. Axes 0 and 3 get no relax.
    piezo_z_relax_SECMGlobal(p.zStart - motor_zpos_SECMGlobal, p.zStart, 25.0, false);
  } else if (Axis() == 1 || Axis() == 2) {
    piezo_z_relax_SECMGlobal(p.zStart - HalfZRange(), p.zStart, 25.0, false);
  }
  if (DebugMode_SECMGlobal) Line("GoBack_WaitForMotorStart : start pos reached)");
  ScanParam_SECMScan.ScanFlag = 18;
}

void GoBack_InitialStartReached() {
  if (DebugMode_SECMGlobal) Line("GoBack_InitialStartReached : Initial start position reached.");
  SECM_Event_GoBackDone_SECMScan();
  InitialStartReached_SECMScan();
}

}  // namespace

void InitModule_SECM2DScan() {
  ScanParam_SECM2DScan = Scan2DParams{};
  StoreWritePos_2 = 0;
}

bool StoreTriples_SECM2DScan(const float (*triples)[3], int32_t count, TraceRecord* const traces[3]) {
  Scan2DParams& p = P();
  const int32_t n = ScanParam_SECMScan.ChannelCount;
  // A negative speed fills the traces backwards from N - 1, the position DoStartScan_SECM2DScan
  // gives StoreWritePos_2.
  const int32_t step = p.speed > 0.0 ? 1 : -1;
  // Trace 1's code is passed as it is; traces 2 and 3 store the input mode plus one.
  const int32_t inputs[3] = {p.codes[0], p.codes[1] - 1, p.codes[2] - 1};
  // samplesDone carries across calls, so triples arriving after the Nth sample are dropped.
  for (int32_t i = 0; i < count && p.samplesDone < p.samples; ++i) {
    for (int32_t t = 0; t < n && t < 3; ++t) {
      const double value = scale_RT_value_SECMGlobal(triples[i][t], inputs[t]);
      // On failure, the traces already written for this triple keep their value and the position
      // does not advance.
      if (!WriteToTrace_SECMAq(value, traces[t], StoreWritePos_2)) return false;
    }
    StoreWritePos_2 += step;
    ++p.samplesDone;
  }
  return true;
}

bool DoStartScan_SECM2DScan() {
  Scan2DParams& p = P();
  const uint8_t axis = Axis();
  // Axes 0 and 3 get no Z correction and the piezo axis gets ±1 by direction. For XX and YY the
  // stored slope is negated when the line runs backwards.
  switch (axis) {
    case 0:
    case 3: p.slope = 0.0; break;
    case 4: p.slope = p.speed > 0.0 ? 1.0 : -1.0; break;
    default:
      if (p.speed < 0.0) p.slope = -p.slope;
      break;
  }
  // The simulated positions of the demo count from the line's start.
  if (SECM_Demo_SECMGlobal) MerkTime_SECMGlobal += Get_timer_SECMGlobal();
  if (!CheckScanParameters()) {
    StopScan_SECMScan();
    return false;
  }
  if (axis == 1 || axis == 2) {
    // With the slope applied over the whole width, Z at the line's end must stay within half the
    // piezo range either side of zero.
    const double z = motor_zpos_SECMGlobal + p.width * p.slope;
    if (!(std::fabs(z) <= HalfZRange())) {
      OK_Alert(StrIn::C("Slope cannot be compensated: piezo out of range!"));
      StopScan_SECMScan();
      return false;
    }
  }
  // The line's far end must lie within the travel: a motor stopped at a
  // limit delivers no more samples and the line would never end.
  if (const int32_t motor = MotorOf(axis); motor != 0) {
    double at[3] = {xx_sollpos_SECMGlobal, yy_sollpos_SECMGlobal, zz_sollpos_SECMGlobal};
    // Motors 4 to 6 map to indices 0 to 2; the other two axes keep their set positions.
    at[motor - 4] = p.axisStart + (p.speed > 0.0 ? p.width : -p.width);
    if (!MotorsWithinLimits_SECMScan(at[0], at[1], at[2])) {
      StopScan_SECMScan();
      return false;
    }
  }
  StoreWritePos_2 = p.speed > 0.0 ? 0 : p.samples - 1;
  const char* unit = "m";
  const char* name = "2D_Time";
  switch (axis) {
    case 0:
      motor_set_counter_input_SECMGlobal(4);
      unit = "s";
      break;
    case 1:
      ASI_setServoAxis_SECMGlobal(4, 2);
      motor_set_counter_input_SECMGlobal(4);
      name = "2D_XX";
      break;
    case 2:
      motor_set_counter_input_SECMGlobal(5);
      ASI_setServoAxis_SECMGlobal(5, 2);
      name = "2D_YY";
      break;
    case 3:
      motor_set_counter_input_SECMGlobal(6);
      ASI_setServoAxis_SECMGlobal(6, 2);
      name = "2D_ZZ";
      break;
    default:
      motor_set_counter_input_SECMGlobal(4);
      name = "2D_Z";
      break;
  }
  // Time lines space N samples over width seconds. Motor lines turn µm into metres over N - 1
  // spacings; example: 100 µm and 101 samples give 1e-6 m.
  const double interval =
      axis == 0 ? p.width / double(p.samples) : p.width / 1000000.0 / double(p.samples - 1);
  Stimulation* sequence = BuildSequence_SECMAmpl(interval, 1, ScanParam_SECMScan.ChannelCount, p.samples,
                                                 p.codes[0], p.codes[1], p.codes[2], "2D_Scan", name);
  // Without its sweep the line has nowhere to go: no motion starts.
  if (!ExecAndDelete_SECMAq(sequence, unit)) {
    StopScan_SECMScan();
    return false;
  }
  for (int32_t t = 1; t <= ScanParam_SECMScan.ChannelCount; ++t)
    if (TraceRecord* trace = GetTrace_SECMAq(1, t)) trace->TimeOffset = 0.0;
  // Cleared before the controller is initialised, so no samples from an earlier line are read in
  // state 1.
  clear_data_buffer_SECMGlobal(HandleBuffer_SECMGlobal);
  double increment = 0.0;
  double resolution = HW_SECMGlobal.CounterResolution;
  // A missing or invalid counter resolution falls back to 1e-4.
  if (!(resolution > 0.0) || !std::isfinite(resolution)) resolution = 1e-4;
  if (axis == 1 || ((axis == 2 || axis == 3) && SwitchableCounter()))
    increment = p.width / double(p.samples - 1) / resolution;
  Update_SECM_State_SECMGlobal();
  Do_Init_RT_Parameters_SECMGlobal(motor_get_pos_counts_SECMGlobal(), increment, p.slope, p.width, p.speed, 0.0, 0.0,
                                   uint32_t(p.samples), p.codes[0], p.codes[1], p.codes[2], axis);
  // XX, and YY or ZZ on a switchable controller, are driven one width/N beyond the line; time and
  // piezo lines start no motor.
  const double extra = p.width / double(p.samples);
  switch (axis) {
    case 1: motor_move_by_SECMGlobal(4, p.speed, p.axisStart, p.width + extra); break;
    case 2:
    case 3:
      motor_move_by_SECMGlobal(MotorOf(axis), p.speed, p.axisStart, SwitchableCounter() ? p.width + extra : p.width);
      break;
    default: break;
  }
  Line("--> 2D Scan started");
  // Taken after the motion is commanded; the speed error in state 1 measures from here.
  p.startTime = Get_timer_SECMGlobal();
  // Set last, so no step reads the buffer before the controller and motor are primed.
  ScanParam_SECMScan.ScanFlag = 1;
  return true;
}

void DoScan_SECM2DScan() {
  // Every state reads motor_zpos_SECMGlobal, so it is refreshed before dispatch.
  motor_zpos_SECMGlobal = piezo_get_z_pos_SECMGlobal();
  switch (ScanParam_SECMScan.ScanFlag) {
    case 1: DoLineScan(); break;
    case 16: GoBack_GotoMotorStart(); break;
    case 17: GoBack_WaitForMotorStart(); break;
    case 18: GoBack_InitialStartReached(); break;
    default:
      // The flag is left unchanged, so the message repeats on every step.
      WriteString_TermIO(StrIn::C("Tipmira 2D: unknown scan flag:"));
      WriteInt_TermIO(ScanParam_SECMScan.ScanFlag, 10);
      WriteLn_TermIO();
      break;
  }
}

void DoStopScan_SECM2DScan() {
  const Scan2DParams& p = P();
  StopScan_SECMScan();
  const double reported = motor_set_velocity_SECMGlobal(SECMSettings_SECMGlobal.DefaultSpeed);
  // A reply without a number keeps the default speed as it was.
  if (LastSpeedRead_SECMGlobal && std::isfinite(reported)) SECMSettings_SECMGlobal.DefaultSpeed = reported;
  Wait_SECMGlobal(0.5);
  motor_get_pos_SECMGlobal(0);
  // While a go-back is waiting, the motor stays where the scan stopped; otherwise it is sent to
  // the line's far end.
  if (GoBackWaiting_SECMGlobal) return;
  const double end = p.axisStart + (p.speed >= 0.0 ? p.width : -p.width);
  switch (Axis()) {
    case 1:
    case 2:
    case 3: motor_lauf_SECMGlobal(MotorOf(Axis()), end); break;
    case 4: motor_lauf_SECMGlobal(3, end); break;
    default: break;
  }
}

void DoGotoStart_SECM2DScan() {
  if (Axis() == 1 || Axis() == 2) {
    const double half = HalfZRange();
    // XX and YY lines bring the piezo to half its range before state 16, where state 17 relaxes it
    // on to zStart.
    piezo_z_relax_SECMGlobal(half - motor_zpos_SECMGlobal, half, 25.0, false);
  }
  ScanParam_SECMScan.ScanFlag = 16;
}
