// The motor controller: text commands over the real-time board's serial
// task, the positions, targets, origin and limits it keeps, calibration,
// speed, status polls, joystick, LED, servo and drift compensation.
#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "core/Decode.h"
#include "core/OSLayer.h"
#include "daq/VelnorBoards.h"
#include "dialogs/Alert.h"
#include "window/Mouse.h"
#include "platform/secm/MaxApi.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/instrument/SECMGlobalLocal.h"
#include "secm/instrument/SECMHooks.h"
#include "window/TermIO.h"

// Last motor positions read back or commanded. ParsePositions stores the controller value divided
// by 100 and multiplied by the axis sign, so a reply of 1234.5 on an axis whose sign is -1 becomes
// -12.345. Units reverses this when a move is sent.
double motor_xxpos_SECMGlobal = 0, motor_yypos_SECMGlobal = 0, motor_zzpos_SECMGlobal = 0, motor_ffpos_SECMGlobal = 0;
// Targets of the last motor moves. motor_compensate_drift_SECMGlobal compares them with the
// measured positions, and motor_update_positions_SECMGlobal rebuilds them from the measurement
// plus the drift terms.
double xx_sollpos_SECMGlobal = 0, yy_sollpos_SECMGlobal = 0, zz_sollpos_SECMGlobal = 0, ff_sollpos_SECMGlobal = 0;
// Offsets that motor_setOrigin_SECMGlobal builds up from signed positions and
// motor_calibrate_SECMGlobal reads from the controller. motor_check_limits_SECMGlobal shifts each
// axis range by them. motor_init_vars_SECMGlobal starts Z at the full Z range and the others at 0.
double xxpos_offset_SECMGlobal = 0, yypos_offset_SECMGlobal = 0, zzpos_offset_SECMGlobal = 0,
       ffpos_offset_SECMGlobal = 0;
// Target minus measured position from the last drift check, added back into the targets by
// motor_update_positions_SECMGlobal. F has no drift term.
double motor_x_drift_comp_SECMGlobal = 0, motor_y_drift_comp_SECMGlobal = 0, motor_z_drift_comp_SECMGlobal = 0;
// Piezo positions taken during the full read with axis 99. The drift check writes them back to the
// piezos.
double motor_xpos_SECMGlobal = 0, motor_ypos_SECMGlobal = 0, motor_zpos_SECMGlobal = 0;
// Set and cleared only by ASI_EnableJoystick_SECMGlobal. While it is true, the drift check does
// nothing.
bool JoystickIsActive_SECMGlobal = false;
// True only when the last "speed z?" reply held a number after "Z=".
bool LastSpeedRead_SECMGlobal = false;

namespace secm_local {

// Fixed_Decode writes into the 64-char buffer, and the result is copied out as a std::string.
std::string Fixed(double value, int32_t width, int32_t decimals) {
  char text[64] = "";
  Fixed_Decode(value, text, width, decimals);
  return text;
}

void Debug(const char* operation) {
  if (MaxDebug_SECMGlobal) {
    WriteString_TermIO("max: ");
    WriteLine_TermIO(StrIn::C(operation));
  }
}

// Only spaces are skipped by hand, and strtod skips any other leading whitespace. A token with no
// number, or one giving NaN or infinity, returns false and leaves value as it was, so callers set
// their own 0 afterwards.
bool Number(const std::string& token, double& value) {
  const char* s = token.c_str();
  while (*s == ' ') ++s;
  char* end = nullptr;
  const double v = std::strtod(s, &end);
  if (end == s || !std::isfinite(v)) return false;
  value = v;
  return true;
}

// Splits only on spaces, so tabs and CR stay inside tokens, and runs of spaces give no empty
// tokens. For example "  a  bc " gives {"a", "bc"}, and an empty text gives an empty vector.
std::vector<std::string> Tokens(const std::string& text) {
  std::vector<std::string> out;
  size_t i = 0;
  while (i < text.size()) {
    while (i < text.size() && text[i] == ' ') ++i;
    if (i >= text.size()) break;
    const size_t start = i;
    while (i < text.size() && text[i] != ' ') ++i;
    out.push_back(text.substr(start, i - start));
  }
  return out;
}

// Rcv_String_SECMGlobal clears the first byte whenever the size is positive, so the reply comes
// back empty in demo mode or when the buffer poll fails.
uint8_t Receive(std::string& reply) {
  char buffer[kReplyBytes_SECMGlobal];
  const uint8_t status = Rcv_String_SECMGlobal(buffer, int32_t(sizeof buffer));
  reply = buffer;
  return status;
}

// The command is sent with replyFlag false so that Send_String_SECMGlobal does not read and
// discard the reply first. The two statuses are added and kept to 8 bits.
uint8_t Query(const char* command, std::string& reply) {
  const uint8_t sent = Send_String_SECMGlobal(command, false);
  return uint8_t(sent + Receive(reply));
}

// In demo mode motor_IsMoving_SECMGlobal is always false, so this returns true at once. An
// interval of zero or less polls every 10 ms without setting the wait cursor. The message is
// printed with WriteLine_TermIO.
bool PollUntilIdle(double interval) {
  const double deadline = ElapsedSeconds() + kMotorStopTimeout_SECMGlobal;
  for (;;) {
    if (!motor_IsMoving_SECMGlobal()) return true;
    if (ElapsedSeconds() >= deadline) {
      WriteLine_TermIO("Tipmira: motors did not stop within 60 s.");
      return false;
    }
    if (interval > 0) {
      Wait_VelnorBoards(interval);
      SetWatchCursor_Mouse();
    } else {
      Wait_VelnorBoards(0.01);
    }
  }
}

}  // namespace secm_local

using namespace secm_local;

namespace {

// Indices into the HW_SECMGlobal per-axis arrays: AxisSign, AxisRange and AxisLimits.
const HWAxis kX = 0, kY = 1, kZ = 2, kF = 3;

double Sign(HWAxis axis) { return HW_SECMGlobal.AxisSign[axis]; }

// Converts a stored position to the controller's text. For example, 12.345 with sign -1 becomes
// -1234.5, written 10 wide with 3 decimals.
std::string Units(double position, HWAxis axis) { return Fixed(100.0 * position * Sign(axis), 10, 3); }

// The F target changes only when a focus axis exists, so without one it keeps its last value.
void SetTargets(double x, double y, double z, double f) {
  xx_sollpos_SECMGlobal = x;
  yy_sollpos_SECMGlobal = y;
  zz_sollpos_SECMGlobal = z;
  if (HW_SECMGlobal.HasFocusAxis) ff_sollpos_SECMGlobal = f;
}

// head must end with the X key, as in "m x=". The result has the form "m x=<X> y=<Y> z=<Z>" with "
// f=<F>" added only when a focus axis exists.
std::string MoveAll(const char* head, double x, double y, double z, double f) {
  std::string command = std::string(head) + Units(x, kX) + " y=" + Units(y, kY) + " z=" + Units(z, kZ);
  if (HW_SECMGlobal.HasFocusAxis) command += " f=" + Units(f, kF);
  return command;
}

// The motor positions of a reply to "w x y z": X, Y, Z and F.
void ParsePositions(std::string reply, double pos[4]) {
  // The padding space keeps the single-character erase below off the real data when the reply ends
  // right at ":A".
  reply += ' ';
  // Removes everything up to and including the last ":A". For example ":A 12 -3 4" becomes " 12 -3
  // 4 ", and the erase then drops the leading blank. When no ":A" occurs, only the first character
  // is dropped.
  for (;;) {
    const size_t at = reply.find(":A");
    if (at == std::string::npos) break;
    reply.erase(0, at + 2);
    if (reply.find(":A") == std::string::npos) break;
  }
  if (!reply.empty()) reply.erase(0, 1);
  const std::vector<std::string> tokens = Tokens(reply);
  const int axes = HW_SECMGlobal.HasFocusAxis ? 4 : 3;
  for (int i = 0; i < 4; ++i) {
    double v = 0.0;
    // A missing token leaves v at 0, and a token that does not parse is also forced to 0.
    if (i < axes && i < int(tokens.size()) && !Number(tokens[size_t(i)], v)) v = 0.0;
    // Axes past the configured count (F without a focus axis) are stored as 0.
    pos[i] = i < axes ? Sign(i) * v / 100.0 : 0.0;
  }
}

void ReadMotorPositions(double pos[4]) {
  std::string reply;
  // F is requested only when it exists, so the token count matches what ParsePositions expects.
  Query(HW_SECMGlobal.HasFocusAxis ? "w x y z f" : "w x y z", reply);
  ParsePositions(reply, pos);
}

void ResetCounterToStart() { motor_reset_counter_SECMGlobal(MaxCounterStart_SECMGlobal); }

void WriteLimitLine(const char* label, HWAxis axis) {
  WriteString_TermIO(StrIn::C(label));
  WriteRealFixed_TermIO(HW_SECMGlobal.AxisLimits[axis][0], 10, 3);
  WriteRealFixed_TermIO(HW_SECMGlobal.AxisLimits[axis][1], 10, 3);
  WriteLn_TermIO();
}

}  // namespace

// Appends CR, and a null text sends a bare CR. In demo mode nothing is sent and the status starts
// at 0. The 0.1 s wait always runs. With replyFlag set, the reply is read, its status is added,
// and the text is discarded.
uint8_t Send_String_SECMGlobal(const char* text, bool replyFlag) {
  const std::string line = std::string(text ? text : "") + '\r';
  Debug("Send_String");
  uint8_t status = 0;
  if (!SECM_Demo_SECMGlobal) {
    int32_t r1 = 0, r2 = 0;
    std::vector<char> bytes(line.begin(), line.end());
    status = uint8_t(max_call_func(HandleCPU_SECMGlobal, kSerialTask_MaxApi, 7, int32_t(line.size()), r1, r2,
                                   bytes.data()) & 0xFF);
  }
  if (ComCheck_SECMGlobal) {
    WriteString_TermIO("Write: ");
    WriteLine_TermIO(StrIn::C(line.c_str()));
  }
  Wait_VelnorBoards(0.1);
  if (replyFlag) {
    std::string reply;
    status = uint8_t(status + Receive(reply));
  }
  return status;
}

// A null or empty buffer returns 0 at once. Function 16 reports in block[1] the number of bytes
// waiting. That count is clamped to size-1 so the terminator fits, and function 17 then reads that
// many bytes.
uint8_t Rcv_String_SECMGlobal(char* reply, int32_t size) {
  if (reply == nullptr || size <= 0) return 0;
  reply[0] = '\0';
  Debug("Rcv_String");
  if (SECM_Demo_SECMGlobal) return 0;
  int32_t r1 = 0, r2 = 0;
  uint16_t block[2] = {0, 0};
  uint8_t status = uint8_t(max_call_func(HandleCPU_SECMGlobal, kSerialTask_MaxApi, 16, 8, r1, r2, block) & 0xFF);
  if (status != 0) {
    WriteLine_TermIO("Tipmira: COM-Error (Buffer)");
    return status;
  }
  int32_t count = block[1];
  if (count > size - 1) count = size - 1;
  if (count > 0) {
    std::vector<char> bytes(size_t(count) + 1, '\0');
    int32_t got = count;
    status = uint8_t(max_call_func(HandleCPU_SECMGlobal, kSerialTask_MaxApi, 17, count, got, r2, bytes.data()) & 0xFF);
    // A failed read is reported, but the bytes are still copied below.
    if (status != 0) WriteLine_TermIO("Tipmira: COM-Error (Receive data)");
    // The controller ends a reply with two terminators.
    const int32_t keep = count - 2;
    if (keep > 0) {
      std::memcpy(reply, bytes.data(), size_t(keep));
      reply[keep] = '\0';
      // NUL bytes inside the reply become spaces, so the whole reply survives as a C string.
      for (int32_t i = 0; i < keep; ++i)
        if (reply[i] == '\0') reply[i] = ' ';
    }
  }
  if (ComCheck_SECMGlobal && reply[0] != '\0') {
    WriteString_TermIO("Read: ");
    WriteLine_TermIO(StrIn::C(reply));
  }
  return status;
}

// Axes 1-3 query the motors, discard the reply, and return the piezo position. Axes 4-7 return
// motor X, Y, Z or F without touching the globals. Any other axis, 99 as used here, refreshes all
// motor and piezo globals and returns 0.
double motor_get_pos_SECMGlobal(int32_t axis) {
  if (axis >= 1 && axis <= 3) {
    std::string reply;
    Query(HW_SECMGlobal.HasFocusAxis ? "w x y z f" : "w x y z", reply);
    return motor_get_piezopos_SECMGlobal(axis);
  }
  double pos[4];
  ReadMotorPositions(pos);
  if (axis >= 4 && axis <= 7) return pos[axis - 4];
  motor_xxpos_SECMGlobal = pos[0];
  motor_yypos_SECMGlobal = pos[1];
  motor_zzpos_SECMGlobal = pos[2];
  motor_ffpos_SECMGlobal = pos[3];
  motor_xpos_SECMGlobal = piezo_get_x_pos_SECMGlobal();
  motor_ypos_SECMGlobal = piezo_get_y_pos_SECMGlobal();
  motor_zpos_SECMGlobal = piezo_get_z_pos_SECMGlobal();
  return 0.0;
}

// Axes 1-3 drive the piezos and 4-7 the motors. X and Y need XY motors and F needs the focus axis,
// while Z always moves. The target is stored before the command is sent. Other axis numbers do
// nothing.
void motor_lauf_SECMGlobal(int32_t axis, double position) {
  switch (axis) {
    case 1: piezo_set_x(position); break;
    case 2: piezo_set_y(position); break;
    case 3: piezo_set_z(position); break;
    case 4:
      if (!HW_SECMGlobal.HasXYMotors) return;
      xx_sollpos_SECMGlobal = position;
      Send_String_SECMGlobal(("m x=" + Units(position, kX)).c_str(), true);
      break;
    case 5:
      if (!HW_SECMGlobal.HasXYMotors) return;
      yy_sollpos_SECMGlobal = position;
      Send_String_SECMGlobal(("m y=" + Units(position, kY)).c_str(), true);
      break;
    case 6:
      zz_sollpos_SECMGlobal = position;
      Send_String_SECMGlobal(("m z=" + Units(position, kZ)).c_str(), true);
      break;
    case 7:
      if (!HW_SECMGlobal.HasFocusAxis) return;
      ff_sollpos_SECMGlobal = position;
      Send_String_SECMGlobal(("m f=" + Units(position, kF)).c_str(), true);
      break;
    default: break;
  }
}

// The stored positions are set to the requested values without being read back from the
// controller. Note the space after "x=" in the head.
void motor_setPosition_SECMGlobal(double x, double y, double z, double f) {
  SetTargets(x, y, z, f);
  motor_xxpos_SECMGlobal = x;
  motor_yypos_SECMGlobal = y;
  motor_zzpos_SECMGlobal = z;
  motor_ffpos_SECMGlobal = f;
  Send_String_SECMGlobal(MoveAll("m x= ", x, y, z, f).c_str(), true);
}

// Waits for the motors to stop (or for the timeout) before setting the piezo Z, so the piezo moves
// only after the coarse move.
void motor_move_all_SECMGlobal(double x, double y, double z, double f, double zPiezo) {
  const std::string command = MoveAll("m x=", x, y, z, f);
  SetTargets(x, y, z, f);
  Send_String_SECMGlobal(command.c_str(), true);
  PollUntilIdle(0.0);
  motor_lauf_SECMGlobal(3, zPiezo);
}

// The sign of speed picks the direction, and the sign of distance is ignored. For example, speed
// -20, start 5 and distance 3 give a move to 2 at speed 20.
void motor_move_by_SECMGlobal(int32_t axis, double speed, double start, double distance) {
  motor_set_velocity_SECMGlobal(std::fabs(speed));
  const double d = speed > 0 ? std::fabs(distance) : -std::fabs(distance);
  motor_lauf_SECMGlobal(axis, start + d);
}

// Each axis moves alone at a speed set to its distance, clamped to 1..500, measured from the
// stored rather than re-read position. X and Y are skipped without XY motors, but the pause and
// poll still run. F is not moved.
void motor_move_sequentially_SECMGlobal(double x, double y, double z, double zPiezo) {
  xx_sollpos_SECMGlobal = x;
  yy_sollpos_SECMGlobal = y;
  zz_sollpos_SECMGlobal = z;
  const double targets[3] = {x, y, z};
  const double present[3] = {motor_xxpos_SECMGlobal, motor_yypos_SECMGlobal, motor_zzpos_SECMGlobal};
  for (int i = 0; i < 3; ++i) {
    motor_set_reasonable_velocity_SECMGlobal(std::fabs(targets[i] - present[i]));
    motor_lauf_SECMGlobal(4 + i, targets[i]);
    Wait_VelnorBoards(0.5);
    PollUntilIdle(0.0);
  }
  motor_lauf_SECMGlobal(3, zPiezo);
}

void motor_tipup_SECMGlobal() { motor_lauf_SECMGlobal(6, motor_zzpos_SECMGlobal + 100.0); }

// For example, a tip_diameter of 2.5e-5 steps the Z motor by 2.5 position units.
void SingleUp_SECMGlobal() {
  motor_lauf_SECMGlobal(6, motor_zzpos_SECMGlobal + SECMSettings_SECMGlobal.tip_diameter / 1e-5);
}

void SingleDown_SECMGlobal() {
  motor_lauf_SECMGlobal(6, motor_zzpos_SECMGlobal - SECMSettings_SECMGlobal.tip_diameter / 1e-5);
}

// Adding the drift terms back gives the targets the controller should hold after compensation.
void motor_update_positions_SECMGlobal() {
  motor_get_pos_SECMGlobal(99);
  xx_sollpos_SECMGlobal = motor_xxpos_SECMGlobal + motor_x_drift_comp_SECMGlobal;
  yy_sollpos_SECMGlobal = motor_yypos_SECMGlobal + motor_y_drift_comp_SECMGlobal;
  zz_sollpos_SECMGlobal = motor_zzpos_SECMGlobal + motor_z_drift_comp_SECMGlobal;
  ff_sollpos_SECMGlobal = motor_ffpos_SECMGlobal;
}

// The returned status is the sum of the halt status and the servo-defaults status.
uint8_t motor_halt_SECMGlobal() {
  const uint8_t status = Send_String_SECMGlobal("halt", true);
  motor_update_positions_SECMGlobal();
  return uint8_t(status + ASI_setServoDefaults_SECMGlobal());
}

// The motors count as idle only when the reply starts with 'N' and its second character is not
// '-'. So "N" is idle, while "N-", "B" or an empty reply count as moving.
bool motor_IsMoving_SECMGlobal() {
  if (SECM_Demo_SECMGlobal) return false;
  std::string reply;
  Query("status ", reply);
  return !(reply.size() >= 1 && reply[0] == 'N' && (reply.size() < 2 || reply[1] != '-'));
}

// A NaN or infinite timeout becomes 0, so the status is checked once. The status is polled every
// second, and the cursor is restored afterwards. No message is printed on timeout.
void WaitForIdleState_SECMGlobal(double timeout) {
  const CursorShape saved = GetCursorShape_Mouse();
  const double deadline = ElapsedSeconds() + (std::isfinite(timeout) ? timeout : 0.0);
  while (motor_IsMoving_SECMGlobal() && ElapsedSeconds() < deadline) {
    Wait_VelnorBoards(1.0);
    SetWatchCursor_Mouse();
  }
  SetCursorShape_Mouse(saved);
}

// Skipped during a scan, while the joystick is on, with correction off, or while moving. Z is
// always corrected. X and Y are corrected only with both XY motors and an XY piezo. Each piezo is
// set back to the position read just before.
void motor_compensate_drift_SECMGlobal() {
  if (RT_Scan_IsRunning || JoystickIsActive_SECMGlobal || !SECMSettings_SECMGlobal.SECMCorrection ||
      motor_IsMoving_SECMGlobal())
    return;
  motor_get_pos_SECMGlobal(99);
  motor_z_drift_comp_SECMGlobal = zz_sollpos_SECMGlobal - motor_zzpos_SECMGlobal;
  piezo_set_z(motor_zpos_SECMGlobal);
  if (HW_SECMGlobal.HasXYMotors && HW_SECMGlobal.HasXYPiezo) {
    motor_x_drift_comp_SECMGlobal = xx_sollpos_SECMGlobal - motor_xxpos_SECMGlobal;
    motor_y_drift_comp_SECMGlobal = yy_sollpos_SECMGlobal - motor_yypos_SECMGlobal;
    piezo_set_x(motor_xpos_SECMGlobal);
    piezo_set_y(motor_ypos_SECMGlobal);
  }
}

void motor_init_vars_SECMGlobal() {
  motor_xxpos_SECMGlobal = motor_yypos_SECMGlobal = motor_zzpos_SECMGlobal = motor_ffpos_SECMGlobal = 0.0;
  xx_sollpos_SECMGlobal = yy_sollpos_SECMGlobal = zz_sollpos_SECMGlobal = ff_sollpos_SECMGlobal = 0.0;
  xxpos_offset_SECMGlobal = yypos_offset_SECMGlobal = ffpos_offset_SECMGlobal = 0.0;
  zzpos_offset_SECMGlobal = HW_SECMGlobal.AxisRange[kZ];
  motor_x_drift_comp_SECMGlobal = motor_y_drift_comp_SECMGlobal = motor_z_drift_comp_SECMGlobal = 0.0;
  motor_xpos_SECMGlobal = motor_ypos_SECMGlobal = motor_zpos_SECMGlobal = 0.0;
}

// On success, the signed present positions go into the offsets, and targets and positions return
// to 0. The move to x=0 y=0 z=0 is sent even when "zero" failed, and F is not moved.
void motor_setOrigin_SECMGlobal() {
  const uint8_t status = Send_String_SECMGlobal("zero", true);
  Wait_VelnorBoards(1.0);
  if (status != 0) {
    WriteLine_TermIO("error sending string");
  } else {
    xxpos_offset_SECMGlobal += Sign(kX) * motor_xxpos_SECMGlobal;
    yypos_offset_SECMGlobal += Sign(kY) * motor_yypos_SECMGlobal;
    zzpos_offset_SECMGlobal += Sign(kZ) * motor_zzpos_SECMGlobal;
    ffpos_offset_SECMGlobal += Sign(kF) * motor_ffpos_SECMGlobal;
    xx_sollpos_SECMGlobal = yy_sollpos_SECMGlobal = zz_sollpos_SECMGlobal = ff_sollpos_SECMGlobal = 0.0;
    motor_xxpos_SECMGlobal = motor_yypos_SECMGlobal = motor_zzpos_SECMGlobal = motor_ffpos_SECMGlobal = 0.0;
    ResetCounterToStart();
  }
  Send_String_SECMGlobal("m x=0 y=0 z=0", true);
  DisplayLimits_SECMHooks();
}

// The motors go to the low X/Y and high Z/F corner, which is then zeroed. X and Y therefore span 0
// to (high-low)/1000, and Z and F span (low-high)/1000 to 0. For example, X limits of 100 and 5100
// give "su x=5.000000".
void motor_set_limits_SECMGlobal() {
  const auto& lim = HW_SECMGlobal.AxisLimits;
  motor_setOrigin_SECMGlobal();
  motor_setPosition_SECMGlobal(lim[kX][0] * Sign(kX), lim[kY][0] * Sign(kY), lim[kZ][1] * Sign(kZ),
                               lim[kF][1] * Sign(kF));
  WaitForIdleState_SECMGlobal(kMotorStopTimeout_SECMGlobal);
  Send_String_SECMGlobal("zero", true);
  Send_String_SECMGlobal("sl x=0", true);
  Send_String_SECMGlobal(("su x=" + Fixed((lim[kX][1] - lim[kX][0]) / 1000.0, 10, 6)).c_str(), true);
  Send_String_SECMGlobal("sl y=0", true);
  Send_String_SECMGlobal(("su y=" + Fixed((lim[kY][1] - lim[kY][0]) / 1000.0, 10, 6)).c_str(), true);
  Send_String_SECMGlobal(("sl z=" + Fixed((lim[kZ][0] - lim[kZ][1]) / 1000.0, 10, 6)).c_str(), true);
  Send_String_SECMGlobal("su z=0", true);
  if (HW_SECMGlobal.HasFocusAxis) {
    Send_String_SECMGlobal(("sl f=" + Fixed((lim[kF][0] - lim[kF][1]) / 1000.0, 10, 6)).c_str(), true);
    Send_String_SECMGlobal("su f=0", true);
  }
  xx_sollpos_SECMGlobal = yy_sollpos_SECMGlobal = zz_sollpos_SECMGlobal = ff_sollpos_SECMGlobal = 0.0;
  motor_xxpos_SECMGlobal = motor_yypos_SECMGlobal = motor_zzpos_SECMGlobal = motor_ffpos_SECMGlobal = 0.0;
  ResetCounterToStart();
  WriteLn_TermIO();
  WriteLine_TermIO("Set Limits to:");
  WriteLimitLine(" XX: ", kX);
  WriteLimitLine(" YY: ", kY);
  WriteLimitLine(" ZZ: ", kZ);
  if (HW_SECMGlobal.HasFocusAxis) WriteLimitLine(" FF: ", kF);
}

// Drives F and Z toward large positive values and X and Y toward large negative ones, inside ±200
// soft limits at speed 500, so that they run to their ends. It returns true even if the poll times
// out. Without UseLimits, each axis gets the limits 0..range.
bool motor_calibrate_SECMGlobal() {
  const CursorShape saved = GetCursorShape_Mouse();
  Send_String_SECMGlobal("halt", true);
  ControllerBtnsDisable_SECMHooks();
  ASI_EnableJoystick_SECMGlobal(false);
  motor_init_vars_SECMGlobal();
  Send_String_SECMGlobal("zero", true);
  if (Do_Counter_Initialize_SECMGlobal() != 0) OK_Alert("Tipmira: Could not initialize counter");
  Send_String_SECMGlobal("su x=200 y=200 z=200", true);
  Send_String_SECMGlobal("sl x=-200 y=-200 z=-200", true);
  motor_set_velocity_SECMGlobal(500.0);
  if (HW_SECMGlobal.HasFocusAxis) {
    Send_String_SECMGlobal("sl f=-200", true);
    Send_String_SECMGlobal("su f=200", true);
    Send_String_SECMGlobal("m f=10000000", true);
  }
  Send_String_SECMGlobal("m z=10000000", true);
  Send_String_SECMGlobal("m x=-10000000 y=-10000000", true);
  if (PollUntilIdle(2.5)) WriteLine_TermIO("Position controller successfully calibrated");
  if (HW_SECMGlobal.UseLimits) {
    motor_set_limits_SECMGlobal();
  } else {
    for (int i = 0; i < 4; ++i) {
      HW_SECMGlobal.AxisLimits[i][0] = 0.0;
      HW_SECMGlobal.AxisLimits[i][1] = HW_SECMGlobal.AxisRange[i];
    }
  }
  WriteString_TermIO("Moving motors to desired start position. Please wait ...");
  const SECMSettings& s = SECMSettings_SECMGlobal;
  // X and Y reach their start first, with Z and F held, and Z and F then follow.
  motor_setPosition_SECMGlobal(s.XX_UserStartPos, s.YY_UserStartPos, motor_zzpos_SECMGlobal, motor_ffpos_SECMGlobal);
  WaitForIdleState_SECMGlobal(kMotorStopTimeout_SECMGlobal);
  motor_setPosition_SECMGlobal(s.XX_UserStartPos, s.YY_UserStartPos, s.ZZ_UserStartPos, s.FF_UserStartPos);
  WriteLn_TermIO();
  Wait_VelnorBoards(2.0);
  WaitForIdleState_SECMGlobal(kMotorStopTimeout_SECMGlobal);
  motor_xxpos_SECMGlobal = motor_yypos_SECMGlobal = motor_zzpos_SECMGlobal = motor_ffpos_SECMGlobal = 0.0;
  // The offsets come from the controller's lower limits, scaled by motor_getPosition_SECMGlobal.
  motor_getPosition_SECMGlobal(xxpos_offset_SECMGlobal, yypos_offset_SECMGlobal, zzpos_offset_SECMGlobal,
                               ffpos_offset_SECMGlobal);
  ffpos_offset_SECMGlobal -= HW_SECMGlobal.AxisRange[kF];
  motor_halt_SECMGlobal();
  Wait_VelnorBoards(1.0);
  DoSetOrigin_SECMHooks();
  SetCursorShape_Mouse(saved);
  return true;
}

// Asks for the lower soft limits. Token 0 is skipped, and each later token is read after its '='.
// For example, "X=-1.5" gives 1500. Missing or unparseable values give 0, and f is left as it was
// when there is no focus axis.
void motor_getPosition_SECMGlobal(double& x, double& y, double& z, double& f) {
  std::string reply;
  Query(HW_SECMGlobal.HasFocusAxis ? "sl x? y? z? f?" : "sl x? y? z?", reply);
  for (char& c : reply)
    if (c == '\r' || c == '\n') c = ' ';
  const std::vector<std::string> tokens = Tokens(reply);
  double* out[4] = {&x, &y, &z, &f};
  const int axes = HW_SECMGlobal.HasFocusAxis ? 4 : 3;
  for (int i = 0; i < axes; ++i) {
    double v = 0.0;
    if (size_t(i + 1) < tokens.size()) {
      const size_t eq = tokens[size_t(i + 1)].find('=');
      if (eq == std::string::npos || !Number(tokens[size_t(i + 1)].substr(eq + 1), v)) v = 0.0;
    }
    *out[i] = -1000.0 * v;
  }
}

// "&& ok" comes after the test, so every axis is still checked once one fails. With sign +1,
// offset 100 and range 1000, the allowed span is -100..900. A negative sign gives [o, r+o] for F
// and [-(r-o), o] for X, Y and Z.
bool motor_check_limits_SECMGlobal(double x, double y, double z, double f) {
  const double offset[4] = {xxpos_offset_SECMGlobal, yypos_offset_SECMGlobal, zzpos_offset_SECMGlobal,
                            ffpos_offset_SECMGlobal};
  const double pos[4] = {x, y, z, f};
  auto within = [](double p, double low, double high) { return p >= low && p <= high; };
  bool ok = true;
  for (int i = 0; i < 4; ++i) {
    if (i < 2 && !HW_SECMGlobal.HasXYMotors) continue;
    if (i == 3 && !HW_SECMGlobal.HasFocusAxis) continue;
    const double o = offset[i], r = HW_SECMGlobal.AxisRange[i];
    if (Sign(i) >= 1)
      ok = within(pos[i], -o, r - o) && ok;
    else if (i == 3)
      ok = within(pos[i], o, r + o) && ok;
    else
      ok = within(pos[i], -(r - o), o) && ok;
  }
  return ok;
}

double motor_set_velocity_SECMGlobal(double speed) {
  // For example, a speed of 250 is sent as "0.250000". F always gets 0.5 whatever speed is asked
  // for.
  const std::string v = Fixed(speed / 1000.0, 10, 6);
  std::string command = "speed ";
  if (HW_SECMGlobal.HasXYMotors) command += "x=" + v + " " + " y=" + v + " ";
  command += " z=" + v;
  if (HW_SECMGlobal.HasFocusAxis) command += " f=" + Fixed(0.5, 10, 6);
  Send_String_SECMGlobal(command.c_str(), true);
  std::string reply;
  Query("speed z?", reply);
  double value = 0.0;
  const size_t at = reply.find("Z=");
  // The returned speed is the Z speed read back times 1000, or 0 when it could not be read.
  LastSpeedRead_SECMGlobal = at != std::string::npos && Number(reply.substr(at + 2), value);
  if (!LastSpeedRead_SECMGlobal) value = 0.0;
  if (DebugMode_SECMGlobal) {
    WriteString_TermIO("set_velocity    : ");
    WriteRealFixed_TermIO(value * 1000.0, 10, 3);
    WriteString_TermIO("(true: ");
    WriteRealFixed_TermIO(value, 10, 6);
    WriteLine_TermIO(")");
  }
  return value * 1000.0;
}

double motor_set_reasonable_velocity_SECMGlobal(double speed) {
  // Written as !(>=) so that NaN also becomes 1.
  if (!(speed >= 1.0)) speed = 1.0;
  if (speed > 500.0) speed = 500.0;
  const double set = motor_set_velocity_SECMGlobal(speed);
  if (DebugMode_SECMGlobal) {
    WriteString_TermIO("velocity [um/s]: ");
    WriteRealFixed_TermIO(set, 10, 3);
    WriteLn_TermIO();
  }
  return set;
}

void ASI_InitialSettings_SECMGlobal() {
  const bool f = HW_SECMGlobal.HasFocusAxis;
  const char units[3] = {char(255), 'H', '\0'};
  // failed collects the statuses of the first two commands by OR. The statuses of the later
  // commands are ignored.
  uint8_t failed = Send_String_SECMGlobal(units, true);
  failed = uint8_t(failed | Send_String_SECMGlobal(f ? "um x=100000 y=100000 z=100000 f=100000"
                                                     : "um x=100000 y=100000 z=100000",
                                                   true));
  if (failed != 0) OK_Alert("Tipmira: Error setting units for motor controller");
  Send_String_SECMGlobal(f ? "PC x=0.00005 y=0.00005 z=0.00005 f=0.00005" : "PC x=0.00005 y=0.00005 z=0.00005", true);
  Send_String_SECMGlobal(f ? "E x=0.0001 y=0.0001 z=0.0001 f=0.0001" : "E x=0.0001 y=0.0001 z=0.0001", true);
  Send_String_SECMGlobal(f ? "AC x=50 y=50 z=50 f=50" : "AC x=50 y=50 z=50", true);
}

uint8_t ASI_setServoAxis_SECMGlobal(int32_t axis, int32_t mode) {
  static const char* const heads[4] = {"MA X=", "MA Y=", "MA Z=", "MA F="};
  // Only axes 4-7 (X to F) are sent. Other axes return 0 without sending.
  if (axis < 4 || axis > 7) return 0;
  return Send_String_SECMGlobal((std::string(heads[axis - 4]) + std::to_string(mode)).c_str(), true);
}

uint8_t ASI_setServoDefaults_SECMGlobal() {
  const uint8_t* m = HW_SECMGlobal.ServoMode;
  // std::to_string writes each uint8_t mode as a decimal number.
  std::string command = "MA X=" + std::to_string(m[0]) + " Y=" + std::to_string(m[1]) + " Z=" + std::to_string(m[2]);
  if (HW_SECMGlobal.HasFocusAxis) command += " F=" + std::to_string(m[3]);
  return Send_String_SECMGlobal(command.c_str(), true);
}

uint8_t ASI_EnableJoystick_SECMGlobal(bool on) {
  uint8_t status = 0;
  if (on) {
    // When switching on, only the status of the last command is returned.
    for (const char* command : {"j x+ y+ z+", "js x = 80", "js y = 5", "js z = 5", "be z=8"})
      status = Send_String_SECMGlobal(command, true);
    JoystickIsActive_SECMGlobal = true;
  } else {
    // The joystick may have moved the motors, so the stored positions and targets are refreshed
    // when the hook reports the switch on.
    if (JoystickSwitchOn_SECMHooks()) motor_update_positions_SECMGlobal();
    status = Send_String_SECMGlobal("j x- y- z-", true);
    JoystickIsActive_SECMGlobal = false;
  }
  return status;
}

void ASI_LedLight_SECMGlobal(bool on) {
  if (HW_SECMGlobal.HasLED) Send_String_SECMGlobal(on ? "ttl y=1" : "ttl y=0", true);
}

void motor_write_info_SECMGlobal(const char* label, const char* command) {
  // Sent without reading, so that the reply can be read and printed here.
  Send_String_SECMGlobal(command, false);
  WriteString_TermIO(StrIn::C(label));
  WriteLine_TermIO(": ");
  std::string reply;
  if (Receive(reply) != 0) {
    WriteLine_TermIO("Error reading parameter!");
  } else {
    WriteString_TermIO("   ");
    WriteLine_TermIO(StrIn::C(reply.c_str()));
  }
}

double motor_getPitch_SECMGlobal(int32_t axis) {
  static const char* const commands[3] = {"1 getpitch ", "2 getpitch ", "3 getpitch "};
  const char* command = "";
  // Axes 1-3 choose the command. Any other axis raises the alert.
  if (axis >= 1 && axis <= 3)
    command = commands[axis - 1];
  else
    OK_Alert("Tipmira: unknown axis (should be 1, 2, or 3)");
  std::string reply;
  Query(command, reply);
  double v = 0.0;
  // The reply is read as a leading number, and 0 is returned if it has none.
  if (!Number(reply, v)) v = 0.0;
  return v;
}
