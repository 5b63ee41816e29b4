/*
 * Runs the Motors window: it shows motor, piezo and total positions with their limits, and moves
 * each axis by a relative or absolute value. It also offers origin, tip, single-step, joystick,
 * autofocus, stop and raw-line controls. Item values live in storage held by the dialog record and
 * are reached through Num and Switch, which fall back to a scratch value for items this hardware
 * does not create. InitModule_SECMMotors points shared hooks and scan callbacks at this module.
 * DisplayPos_SECMMotors queries controller positions at most once a second, however often it is
 * called.
 */
#include "secm/control/SECMMotors.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "control/CopyToClipboard.h"
#include "control/DialogUt.h"
#include "core/Decode.h"
#include "core/OSLayer.h"
#include "core/RealTime.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "secm/control/SECMAutoFocus.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/instrument/SECMHooks.h"
#include "secm/scan/SECMScan.h"
#include "state/Setup.h"

DialogRecord MotorsDescr_SECMMotors{};
// Mirrors the Joystick switch for JoystickSwitchOn_SECMHooks.
bool IsJoystickEnabled_SECMMotors = false;

namespace {

DialogItem* Items[kItems_SECMMotors + 1];
// Time of the next controller position query; 0 makes the first DisplayPos_SECMMotors call query
// at once.
double NextUpdateTime = 0.0;
// The text line to the controller (up to 255 characters).
char SendText[256] = "w x y z";

DialogRecord& D() { return MotorsDescr_SECMMotors; }
const SECMHardware& HW() { return HW_SECMGlobal; }

bool Defined(int32_t i) {
  // Hidden items still pass; only slots without an item, or with an item of unknown kind, fail.
  return D().items != nullptr && i >= 1 && i <= kItems_SECMMotors && D().items[i] != nullptr &&
         D().items[i]->kind != NotKnown_ItemKind;
}
// Shown: open, visible and not packed.
bool Shown() { return D().open && D().visible && !D().packed; }

// The item's own storage; a scratch value for an item that is not there.
double& Num(int32_t i) {
  static double scratch = 0.0;
  // Writes through the returned scratch are discarded, since it is reset to 0 on each such call;
  // callers can therefore assign to missing items without a check.
  if (!Defined(i) || D().items[i]->value == nullptr) return scratch = 0.0;
  return *static_cast<double*>(D().items[i]->value);
}
bool& Switch(int32_t i) {
  static bool scratch = false;
  if (!Defined(i) || D().items[i]->value == nullptr) return scratch = false;
  return *static_cast<bool*>(D().items[i]->value);
}
uint8_t MoveMode() {
  // A missing list item counts as mode 0, which is relative.
  if (!Defined(MoveMode_SECMMotors) || D().items[MoveMode_SECMMotors]->value == nullptr) return 0;
  return *static_cast<uint8_t*>(D().items[MoveMode_SECMMotors]->value);
}

void Redraw(int32_t i) {
  if (D().open && Defined(i)) UpdateItem_ModDialog(&D(), i);
}
void RedrawAll() {
  if (D().open) Update_ModDialog(&D());
}
void Enable(int32_t i, bool on) {
  if (Defined(i)) D().items[i]->enabled = on;
}
void Hide(int32_t i) {
  if (Defined(i)) D().items[i]->hidden = true;
}

// ---- geometry ------------------------------------------------------------------------

bool Debug() { return DebugMode_SECMGlobal; }
// A focus axis adds a column, widening the window by 60.
int32_t Width() { return HW().HasFocusAxis ? 480 : 420; }
int32_t Height() {
  if (Debug()) return 155;
  // With both a joystick and autofocus: 130 + 25 + 25 = 180; debug mode always uses 155.
  return 130 + (HW().HasJoystick ? 25 : 0) + (HW().HasAutoFocus ? 25 : 0);
}
// Left edges of the X, Y, Z and focus columns.
constexpr int32_t kX = 60, kY = 120, kZ = 180, kF = 240;
// The piezo column and the button column shift right by 60 when the focus column exists.
int32_t ColP() { return HW().HasFocusAxis ? 300 : 240; }
int32_t ColB() { return HW().HasFocusAxis ? 390 : 330; }
struct Rows {
  int32_t motor, piezo, move, limit1, limit2, origin, text;
};
Rows RowsNow() {
  if (Debug()) return {55, 70, 85, 105, 120, 140, 165};
  // Outside debug the piezo and move rows share 55; FillDialog hides the piezo-row items in that
  // case.
  return {40, 55, 55, 75, 90, 110, 135};
}

void Define(int32_t i, ItemKind kind, const char* name, const char* text, int32_t left, int32_t bottom, int32_t width,
            int32_t height, bool macro, uint8_t alignment = Centre_Alignment) {
  FillTextField_ModDialogUt(D(), i, kind, StrIn::C(name), macro, StrIn::C(text), left, bottom, width, height);
  if (Defined(i)) D().items[i]->alignment = alignment;
}
void Number(int32_t i, const char* name, int32_t left, int32_t bottom, bool macro) {
  Define(i, FramedNumber_ItemKind, name, "", left, bottom, 60, 14, macro);
}
void Drag(int32_t i, const char* name, int32_t left, int32_t bottom) {
  Define(i, Drag_ItemKind, name, "", left, bottom, 60, 14, true);
}
void ButtonB(int32_t i, ItemKind kind, const char* name, const char* text, int32_t bottom) {
  Define(i, kind, name, text, ColB(), bottom, 80, 19, true);
}

void FillDialog() {
  const Rows r = RowsNow();
  const bool f = HW().HasFocusAxis;
  const int32_t p = ColP();
  Define(1, Text_ItemKind, "PosH", "Position", 5, 35, 50, 14, false, Left_Alignment);
  Define(2, Text_ItemKind, "PiezoH", "Piezo", 5, r.piezo - 1, 50, 13, false, Left_Alignment);
  Define(3, Text_ItemKind, "MotorH", "Motor", 5, r.motor, 50, 14, false, Left_Alignment);
  Define(4, Text_ItemKind, "XPosH", HW().HasXYMotors ? "XX [\xB5m]" : "X [\xB5m]", kX, 20, 60, 14, false);
  Number(5, "XPos", kX, r.motor, true);
  Define(6, Text_ItemKind, "YPosH", HW().HasXYMotors ? "YY [\xB5m]" : "Y [\xB5m]", kY, 20, 60, 14, false);
  Number(7, "YPos", kY, r.motor, true);
  Define(8, Text_ItemKind, "ZPosH", "ZZ [\xB5m]", kZ, 20, 60, 14, false);
  Number(9, "ZPos", kZ, r.motor, true);
  // The focus items exist only with a focus axis; elsewhere Defined rejects them and Num uses the
  // scratch value.
  if (f) {
    Define(10, Text_ItemKind, "FPosH", "Focus", kF, 20, 60, 14, false);
    Number(11, "FPos", kF, r.motor, true);
  }
  Define(12, List_ItemKind, "MoveMode", "", 5, r.move, 50, 15, true);
  Drag(13, "XMove", kX, r.move);
  Drag(14, "YMove", kY, r.move);
  Drag(15, "ZMove", kZ, r.move);
  if (f) Drag(16, "FMove", kF, r.move);
  Drag(17, "PiezoMove", p, r.move);
  Define(18, Text_ItemKind, "PiezoPosH", "Piezo [\xB5m]", p, 20, 60, 14, false);
  Number(19, "XPiezoPos", 60, r.piezo, false);
  Number(20, "YPiezoPos", 120, r.piezo, false);
  Number(21, "PiezoPos", p, 35, false);
  Number(22, "XTotalPos", kX, 35, false);
  Number(23, "YTotalPos", kY, 35, false);
  Number(24, "ZTotalPos", kZ, 35, false);
  if (f) Number(25, "FTotalPos", kF, 35, false);
  Define(26, Button_ItemKind, "SetOrigin", "Set Origin", 65, r.origin, 90, 14, true);
  Define(27, Button_ItemKind, "MoveToOrigin", "Move to Origin", 165, r.origin, 90, 14, true);
  Define(30, Button_ItemKind, "Send", "Send", 240, r.text, 60, 14, true);
  // The initial text matches SendText, so the edit field and its buffer start the same.
  Define(31, EditText_ItemKind, "SendText", "w x y z", 60, r.text, 160, 14, true);
  Define(32, Text_ItemKind, "RS232", "RS-232", 5, r.text, 50, 14, true);
  ButtonB(33, Switch_ItemKind, "RelaxPiezo", "Relax Piezo", 53);
  ButtonB(34, Switch_ItemKind, "TipUp", "Tip Up", 29);
  ButtonB(35, Switch_ItemKind, "SingleUp", "Single up", 77);
  ButtonB(36, Switch_ItemKind, "SingleDown", "Single down", 101);
  ButtonB(37, Switch_ItemKind, "Joystick", "Joystick", 149);
  ButtonB(38, Switch_ItemKind, "AutoFocus", "Autofocus", 173);
  Number(39, "LowerXLimit", kX, r.limit1, true);
  Number(40, "LowerYLimit", kY, r.limit1, true);
  Number(41, "LowerZLimit", kZ, r.limit1, true);
  if (f) Number(42, "LowerFLimit", kF, r.limit1, true);
  Number(43, "LowerPiezoLimit", p, r.limit1, true);
  Number(44, "UpperXLimit", kX, r.limit2, false);
  Number(45, "UpperYLimit", kY, r.limit2, false);
  Number(46, "UpperZLimit", kZ, r.limit2, false);
  if (f) Number(47, "UpperFLimit", kF, r.limit2, false);
  Number(48, "UpperPiezoLimit", p, r.limit2, false);
  Define(49, Text_ItemKind, "Limit1H", "Limit 1", 5, r.limit1, 50, 14, false, Left_Alignment);
  Define(50, Text_ItemKind, "Limit2H", "Limit 2", 5, r.limit2, 50, 14, false, Left_Alignment);
  Define(51, Button_ItemKind, "ClearMove", "R", p + 65, r.move, 20, 14, true);
  ButtonB(52, Switch_ItemKind, "Stop", "STOP", 125);

  // The raw-line items are shown only when the communication check is on.
  if (!ComCheck_SECMGlobal)
    for (int32_t i : {30, 32, 31}) Hide(i);
  if (!Debug()) {
    // The motor rows and the XY piezo readouts are debug-only; the total-position row stays
    // visible.
    for (int32_t i : {2, 3, 5, 7, 9, 19, 20}) Hide(i);
    if (f) Hide(11);
  }
  // Without a Z piezo, the relax switch, piezo position and piezo move stay visible but disabled.
  if (!HW().HasZPiezo)
    for (int32_t i : {33, 21, 17}) Enable(i, false);
  if (!HW().HasJoystick) Hide(37);
  if (!HW().HasAutoFocus) Hide(38);
  SetColors_DialogUt(D(), nullptr);
}

void CreateMenus() {
  // List index 0 is relative and 1 absolute, matching MoveMode().
  CreateMenuList_ModDialogUt(D(), MoveMode_SECMMotors, "");
  AddListItem_ModDialogUt(D(), MoveMode_SECMMotors, "Move Rel.");
  AddListItem_ModDialogUt(D(), MoveMode_SECMMotors, "Move Abs.");
}

// A range of the configuration held finite, so that no item gets an
// endless or undefined range.
double Finite(double v) { return std::isfinite(v) && std::fabs(v) < 1e12 ? std::fabs(v) : 0.0; }

// Fields get a symmetric range -range..range; readouts get step and range 0. An AxisRange of -500
// passes through Finite as 500, giving -500..500.
void Format(int32_t i, int16_t decimals, double step = 0, double range = 0, bool fine = false) {
  if (!Defined(i)) return;
  FillDragField_ModDialogUt(D(), i, "", Fixed_NumberMode, LongReal_ValueType, 10, decimals, step, -range, range, 1,
                            fine, 0);
}

// ---- actions -------------------------------------------------------------------------

void Alert(const char* text) { OK_Alert(StrIn::C(text)); }

// Axis index 0 is X, 1 Y, 2 Z and 3 F, as DisplayLimits and InsertPositions use it.
double Sign(int32_t axis) { return HW().AxisSign[axis]; }

// The value the user gave a move field: a number inside the field's range,
// else nothing moves.
bool MoveValue(int32_t i, double& v) {
  if (!Defined(i)) return false;
  v = Num(i);
  const DialogItem& it = *D().items[i];
  // A value outside the field's own range moves nothing and raises no alert.
  return std::isfinite(v) && v >= it.minimum && v <= it.maximum;
}

void DoClearMoveItems() {
  // In absolute mode the fields are prefilled with the current targets, so sending them unchanged
  // keeps the position; in relative mode they are zeroed.
  const bool absolute = MoveMode() == 1;
  Num(XMove_SECMMotors) = absolute ? xx_sollpos_SECMGlobal : 0.0;
  Num(YMove_SECMMotors) = absolute ? yy_sollpos_SECMGlobal : 0.0;
  Num(ZMove_SECMMotors) = absolute ? zz_sollpos_SECMGlobal : 0.0;
  // The piezo field shows the position without drift compensation, which is the form
  // DoSetPiezoPosition uses.
  Num(PiezoMove_SECMMotors) = absolute ? Num(PiezoPos_SECMMotors) - motor_z_drift_comp_SECMGlobal : 0.0;
  if (HW().HasFocusAxis) Num(FMove_SECMMotors) = absolute ? Num(FPos_SECMMotors) : 0.0;
  for (int32_t i : {13, 14, 15, 16, 17}) Redraw(i);
}

void DoSetMoveMode() {
  if (GetSelectionMode_ModDialog() != 1) DoClearMoveItems();
}

// One motor axis (4 X, 5 Y, 6 Z, 7 F) moved by the field's value.
void MoveMotor(int32_t item, int32_t axis, double target, double position) {
  double v = 0.0;
  const uint8_t mode = MoveMode();
  // Modes above 1 are ignored.
  if (mode > 1 || !MoveValue(item, v)) return;
  // A relative move adds to the commanded target, not to the measured position. Target 100, field
  // 5 and measured 98 give to = 105, with a speed chosen for the distance of 7.
  const double to = mode == 1 ? v : target + v;
  if (!std::isfinite(to)) return;
  motor_set_reasonable_velocity_SECMGlobal(std::fabs(position - to));
  motor_lauf_SECMGlobal(axis, to);
}
// X or Y without motors: the XY piezo, without a speed.
void MovePiezo(int32_t item, int32_t axis, double position) {
  double v = 0.0;
  const uint8_t mode = MoveMode();
  if (mode > 1 || !MoveValue(item, v)) return;
  // No velocity is set for piezo axes 1 and 2; a relative move adds to the current piezo position.
  motor_lauf_SECMGlobal(axis, mode == 1 ? v : position + v);
}

void DoMoveX() {
  // With XY motors, motor axes 4 and 5 are used; otherwise piezo axes 1 and 2.
  if (HW().HasXYMotors) MoveMotor(XMove_SECMMotors, 4, xx_sollpos_SECMGlobal, motor_xxpos_SECMGlobal);
  else MovePiezo(XMove_SECMMotors, 1, motor_xpos_SECMGlobal);
}
void DoMoveY() {
  if (HW().HasXYMotors) MoveMotor(YMove_SECMMotors, 5, yy_sollpos_SECMGlobal, motor_yypos_SECMGlobal);
  else MovePiezo(YMove_SECMMotors, 2, motor_ypos_SECMGlobal);
}
void DoMoveZ() { MoveMotor(ZMove_SECMMotors, 6, zz_sollpos_SECMGlobal, motor_zzpos_SECMGlobal); }
void DoMoveF() { MoveMotor(FMove_SECMMotors, 7, ff_sollpos_SECMGlobal, motor_ffpos_SECMGlobal); }

void ZPiezo_SetAbsPos(double position) {
  // The display is updated before the move command is sent.
  Num(PiezoPos_SECMMotors) = position;
  RedrawAll();
  motor_lauf_SECMGlobal(3, position);
}

void DoSetPiezoPosition() {
  double v = 0.0;
  const uint8_t mode = MoveMode();
  if (mode > 1 || !MoveValue(PiezoMove_SECMMotors, v)) return;
  // An absolute value is limited only by the field's own range, which FillProcs sets to ±half the
  // piezo range.
  if (mode == 1) return ZPiezo_SetAbsPos(v);
  const double half = Finite(HW().ZPiezoRange) / 2.0;
  // Example: a range of 100 gives half = 50; a displayed 40 with drift 0 plus a field value of 20
  // gives 60, which is clamped to 50.
  double p = Num(PiezoPos_SECMMotors) - motor_z_drift_comp_SECMGlobal + v;
  if (!std::isfinite(p)) return;
  if (p > half) p = half;
  if (p < -half) p = -half;
  ZPiezo_SetAbsPos(p);
}

void GoToOrigin() {
  // A non-zero return is a send error.
  if (Send_String_SECMGlobal("m x=0.0 y=0.0 z=0.0", true) != 0) {
    Alert("error sending string");
  } else {
    // On success the displays, targets and positions are zeroed at once, without waiting for the
    // motion.
    for (int32_t i : {XPos_SECMMotors, YPos_SECMMotors, ZPos_SECMMotors, FPos_SECMMotors}) Num(i) = 0.0;
    xx_sollpos_SECMGlobal = yy_sollpos_SECMGlobal = zz_sollpos_SECMGlobal = ff_sollpos_SECMGlobal = 0.0;
    motor_xxpos_SECMGlobal = motor_yypos_SECMGlobal = motor_zzpos_SECMGlobal = motor_ffpos_SECMGlobal = 0.0;
  }
  // The Z piezo goes to 0 in either case.
  motor_lauf_SECMGlobal(3, 0.0);
  RedrawAll();
}

void DoTipup() {
  motor_tipup_SECMGlobal();
  // The switch stays on for 2 seconds, then springs back.
  Wait_SECMGlobal(2.0);
  Switch(TipUp_SECMMotors) = false;
  Redraw(TipUp_SECMMotors);
}

// The piezo travels back to 0 while the Z motor takes over its offset, so
// that the probe stays where it is.
void DoRelax_z_piezo() {
  piezo_z_relax_SECMGlobal(-(motor_zpos_SECMGlobal + motor_z_drift_comp_SECMGlobal), 0.0, 25.0, true);
}

void Step(int32_t item, void (*step)()) {
  // The switch shows on while the blocking step runs, then clears.
  Switch(item) = true;
  Redraw(item);
  step();
  Switch(item) = false;
  Redraw(item);
}
void DoSingleUp() { Step(SingleUp_SECMMotors, SingleUp_SECMGlobal); }
void DoSingleDown() { Step(SingleDown_SECMMotors, SingleDown_SECMGlobal); }

void DoStopMotors() {
  Switch(Stop_SECMMotors) = true;
  Redraw(Stop_SECMMotors);
  // After halting, the displays show the last stored motor positions.
  motor_halt_SECMGlobal();
  Num(XPos_SECMMotors) = motor_xxpos_SECMGlobal;
  Num(YPos_SECMMotors) = motor_yypos_SECMGlobal;
  Num(ZPos_SECMMotors) = motor_zzpos_SECMGlobal;
  Num(FPos_SECMMotors) = motor_ffpos_SECMGlobal;
  Switch(Stop_SECMMotors) = false;
  RedrawAll();
}

void DoToggleJoystick() {
  const bool on = Switch(Joystick_SECMMotors);
  // While the joystick is on, the move mode list and the move fields are disabled.
  for (int32_t i : {12, 13, 14, 15, 17}) Enable(i, !on);
  if (HW().HasFocusAxis) Enable(FMove_SECMMotors, !on);
  ASI_EnableJoystick_SECMGlobal(on);
  // The motor layer still sees the previous state while it switches.
  IsJoystickEnabled_SECMMotors = on;
  RedrawAll();
}

void DoToggleAutoFocus() {
  // The focus move field is disabled while the lock is on.
  const bool on = Switch(AutoFocus_SECMMotors);
  if (HW().HasFocusAxis) Enable(FMove_SECMMotors, !on);
  AF_Lock_SECMAutoFocus(on);
  RedrawAll();
}

void SendString() {
  // At most 255 characters are taken, and a trailing blank is added before sending.
  std::string command(SendText, strnlen(SendText, 255));
  command += ' ';
  if (Send_String_SECMGlobal(command.c_str(), false) != 0) return Alert("error sending string");
  Wait_SECMGlobal(0.2);
  char reply[256] = "";
  // A receive error shows the same text as a send error; a non-empty reply is then shown as an
  // alert as well.
  if (Rcv_String_SECMGlobal(reply, int32_t(sizeof reply)) != 0) Alert("error sending string");
  reply[sizeof reply - 1] = 0;
  if (reply[0] != 0) Alert(reply);
}

// ---- window procedures ---------------------------------------------------------------

void Activate() {
  SECMSettings& s = SECMSettings_SECMGlobal;
  // The default speed is sent each time the window is activated.
  const double speed = motor_set_velocity_SECMGlobal(s.DefaultSpeed);
  // A reply without a number (no controller) keeps the setting.
  if (LastSpeedRead_SECMGlobal) s.DefaultSpeed = speed;
  DisplayLimits_SECMMotors();
  // In demo mode the reference time restarts on activation.
  if (SECM_Demo_SECMGlobal) MerkTime_SECMGlobal = ElapsedSeconds();
  DisableEditMenu_CopyToClipboard();
}

bool HideDialog(int32_t) {
  // Closing only hides the window; the record stays open.
  D().done = true;
  Hide_ModDialog(&D());
  return true;
}

bool BroadcastCall(int32_t message) {
  // Message 2 recolours and redraws; message 1 only redraws.
  if (message == 2) {
    SetColors_DialogUt(D(), nullptr);
    RedrawAll();
  } else if (message == 1) {
    RedrawAll();
  }
  return true;
}

void Bind(int32_t i, DialogProc execute) {
  // Sets or clears the execute proc without binding any storage.
  if (Defined(i)) FillProcField_ModDialogUt(D(), i, nullptr, execute, nullptr);
}

void FillProcs() {
  const SECMHardware& h = HW();
  // Decimals are capped at 15, and the limits show one fewer, never below 0; 3 decimals give
  // limits with 2.
  const int16_t decimals = int16_t(h.PositionDecimals > 15 ? 15 : h.PositionDecimals);
  const int16_t limitDecimals = int16_t(decimals > 0 ? decimals - 1 : 0);
  for (int32_t i : {5, 7, 9, 11, 19, 20, 21, 22, 23, 24, 25}) Format(i, decimals);
  for (int32_t i = 39; i <= 48; ++i) Format(i, limitDecimals);
  const double xRange = h.HasXYMotors ? Finite(h.AxisRange[0]) : Finite(h.XYPiezoRange);
  const double yRange = h.HasXYMotors ? Finite(h.AxisRange[1]) : Finite(h.XYPiezoRange);
  // The move fields take their steps from StepResolution and their ranges from the axis range, or
  // from the XY piezo range, held finite.
  Format(XMove_SECMMotors, decimals, h.StepResolution[2], xRange, true);
  Format(YMove_SECMMotors, decimals, h.StepResolution[1], yRange, true);
  Format(ZMove_SECMMotors, decimals, h.StepResolution[0], Finite(h.AxisRange[2]), true);
  if (h.HasFocusAxis) Format(FMove_SECMMotors, decimals, h.StepResolution[3], Finite(h.AxisRange[3]), true);
  // The piezo move range is half the Z piezo range on each side, with a step of 5e-9.
  Format(PiezoMove_SECMMotors, decimals, 5e-9, Finite(h.ZPiezoRange) / 2.0, true);

  // Every item first loses any execute proc, so only the items bound below act.
  for (int32_t i = 1; i <= kItems_SECMMotors; ++i) Bind(i, nullptr);
  Bind(MoveMode_SECMMotors, DoSetMoveMode);
  Bind(XMove_SECMMotors, DoMoveX);
  Bind(YMove_SECMMotors, DoMoveY);
  Bind(ZMove_SECMMotors, DoMoveZ);
  if (h.HasFocusAxis) Bind(FMove_SECMMotors, DoMoveF);
  Bind(PiezoMove_SECMMotors, DoSetPiezoPosition);
  Bind(SetOrigin_SECMMotors, DoSetOrigin_SECMMotors);
  Bind(MoveToOrigin_SECMMotors, GoToOrigin);
  Bind(Send_SECMMotors, SendString);
  // The edit field writes straight into SendText, up to 255 characters.
  if (Defined(SendText_SECMMotors)) FillEdittextField_ModDialogUt(D(), SendText_SECMMotors, SendText, 255);
  Bind(RelaxPiezo_SECMMotors, DoRelax_z_piezo);
  Bind(TipUp_SECMMotors, DoTipup);
  Bind(SingleUp_SECMMotors, DoSingleUp);
  Bind(SingleDown_SECMMotors, DoSingleDown);
  Bind(Joystick_SECMMotors, DoToggleJoystick);
  Bind(AutoFocus_SECMMotors, DoToggleAutoFocus);
  Bind(ClearMove_SECMMotors, DoClearMoveItems);
  Bind(Stop_SECMMotors, DoStopMotors);
  SetProcs_ModDialog(&D(), D().helpProc, D().itemProc, Activate, D().deactivateProc, D().keyBeforeProc,
                     D().keyUnprocessedProc, D().keyAfterProc, D().updateProc, HideDialog, BroadcastCall,
                     D().executeQueryProc);
}

bool JoystickSwitchOn() { return IsJoystickEnabled_SECMMotors; }
void DisableMotorsControls() { DisableControls_SECMMotors(); }
void EnableMotorsControls() { EnableControls_SECMMotors(); }

}  // namespace

// ---- module ----------------------------------------------------------------------------

void InitModule_SECMMotors() {
  // An open window is closed before its record is cleared.
  if (D().open) Shutdown_ModDialog(&D());
  ClearRecord_ModDialogUt(D());
  NextUpdateTime = 0.0;
  IsJoystickEnabled_SECMMotors = false;
  std::snprintf(SendText, sizeof SendText, "w x y z");
  // Points the shared hooks and the scan engine's callbacks at this module's functions.
  ControllerBtnsDisable_SECMHooks = ControllerBtnsDisable_SECMMotors;
  DisplayLimits_SECMHooks = DisplayLimits_SECMMotors;
  DoSetOrigin_SECMHooks = DoSetOrigin_SECMMotors;
  RelaxPiezoFinished_SECMHooks = relax_piezo_finished_SECMMotors;
  JoystickSwitchOn_SECMHooks = JoystickSwitchOn;
  DisableMotorsControls_SECMScan = DisableMotorsControls;
  EnableMotorsControls_SECMScan = EnableMotorsControls;
}

bool InitDialog_SECMMotors() {
  if (D().open) return true;
  InitModule_ModDialogUt();
  InitModule_ModDialog();
  InitModule_Alert();
  const SECMSettings& s = SECMSettings_SECMGlobal;
  // The saved top is used only when the saved left is positive.
  const int32_t left = s.SECMMotorsLeft > 0 ? s.SECMMotorsLeft : 6;
  const int32_t top = s.SECMMotorsLeft > 0 ? s.SECMMotorsTop : 277;
  const int32_t width = Width(), height = Height();
  ClearRecord_ModDialogUt(D());
  // Passes the bottom edge top + height; the size follows the hardware.
  if (!InitializeRecord_ModDialogUt(D(), Items, kItems_SECMMotors, true, true, "Tipmira: Motors", "SECMMotors",
                                    Settings_Setup.DialogFont, Settings_Setup.DialogFontSize, kItems_SECMMotors, left,
                                    top + height, width, height, 900)) {
    Alert("Cannot setup MotorsDialog");
    return false;
  }
  // Failure is also reported when the record stays closed or has no items.
  if (!Initialize_ModDialog(&D(), 0, FillDialog, CreateMenus, true, true, false, false, false, "2") || !D().open ||
      D().items == nullptr) {
    Alert("Cannot initialize MotorsDialog");
    return false;
  }
  FillProcs();
  StoreAndAlert_ModDialog(&D(), "SECMMotors");
  CheckAllValues_ModDialogUt(D());
  if (s.SECMMotorsShow) {
    Show_ModDialog(&D());
    RedrawAll();
  }
  return true;
}

void Shutdown_SECMMotors() {
  if (D().open) Shutdown_ModDialog(&D());
}

// ---- displays -------------------------------------------------------------------------

void DisplayPos_SECMMotors() {
  // Nothing is read while the window is not shown.
  if (!Shown()) return;
  // The piezo positions are read on every call.
  motor_xpos_SECMGlobal = piezo_get_x_pos_SECMGlobal();
  motor_ypos_SECMGlobal = piezo_get_y_pos_SECMGlobal();
  motor_zpos_SECMGlobal = piezo_get_z_pos_SECMGlobal();
  const double now = GetTime_RealTime();
  // Controller positions and drift compensation refresh at most once per second.
  if (now >= NextUpdateTime) {
    NextUpdateTime = now + 1.0;
    motor_get_pos_SECMGlobal(99);
    motor_compensate_drift_SECMGlobal();
  }
  Num(XPos_SECMMotors) = motor_xxpos_SECMGlobal;
  Num(YPos_SECMMotors) = motor_yypos_SECMGlobal;
  Num(ZPos_SECMMotors) = motor_zzpos_SECMGlobal;
  // The piezo readouts include drift compensation; the totals add motor, piezo and drift.
  Num(XPiezoPos_SECMMotors) = motor_xpos_SECMGlobal + motor_x_drift_comp_SECMGlobal;
  Num(YPiezoPos_SECMMotors) = motor_ypos_SECMGlobal + motor_y_drift_comp_SECMGlobal;
  Num(PiezoPos_SECMMotors) = motor_zpos_SECMGlobal + motor_z_drift_comp_SECMGlobal;
  Num(XTotalPos_SECMMotors) = motor_xxpos_SECMGlobal + motor_xpos_SECMGlobal + motor_x_drift_comp_SECMGlobal;
  Num(YTotalPos_SECMMotors) = motor_yypos_SECMGlobal + motor_ypos_SECMGlobal + motor_y_drift_comp_SECMGlobal;
  Num(ZTotalPos_SECMMotors) = motor_zzpos_SECMGlobal + motor_zpos_SECMGlobal + motor_z_drift_comp_SECMGlobal;
  for (int32_t i : {5, 7, 9, 19, 20, 21, 22, 23, 24}) Redraw(i);
  if (HW().HasFocusAxis) {
    // The focus axis has no piezo, so both of its readouts show the motor position.
    Num(FPos_SECMMotors) = Num(FTotalPos_SECMMotors) = motor_ffpos_SECMGlobal;
    Redraw(FPos_SECMMotors);
    Redraw(FTotalPos_SECMMotors);
  }
}

void DisplayLimits_SECMMotors() {
  if (!Shown()) return;
  const SECMHardware& h = HW();
  const double offset[4] = {xxpos_offset_SECMGlobal, yypos_offset_SECMGlobal, zzpos_offset_SECMGlobal,
                            ffpos_offset_SECMGlobal};
  // Example: offset 1000, sign -1 and range 25000 give lower 1000 and upper -24000.
  auto lower = [&](int32_t a) { return -(offset[a] * Sign(a)); };
  auto upper = [&](int32_t a) { return (h.AxisRange[a] - offset[a]) * Sign(a); };
  if (h.HasXYMotors) {
    Num(LowerXLimit_SECMMotors) = lower(0);
    Num(UpperXLimit_SECMMotors) = upper(0);
    Num(LowerYLimit_SECMMotors) = lower(1);
    Num(UpperYLimit_SECMMotors) = upper(1);
  } else {
    // Without XY motors, the limits are the piezo's travel ending at its current maximum: from max
    // - range to max.
    const double mx = piezo_XY_get_max_SECMGlobal(1), my = piezo_XY_get_max_SECMGlobal(2);
    Num(LowerXLimit_SECMMotors) = mx - h.XYPiezoRange;
    Num(UpperXLimit_SECMMotors) = mx;
    Num(LowerYLimit_SECMMotors) = my - h.XYPiezoRange;
    Num(UpperYLimit_SECMMotors) = my;
  }
  Num(LowerZLimit_SECMMotors) = lower(2);
  Num(UpperZLimit_SECMMotors) = upper(2);
  // The Z piezo limits are symmetric, ±half its range.
  Num(LowerPiezoLimit_SECMMotors) = -h.ZPiezoRange / 2.0;
  Num(UpperPiezoLimit_SECMMotors) = h.ZPiezoRange / 2.0;
  if (h.HasFocusAxis) {
    // The ends of the limit test of the focus axis, whatever its sign.
    Num(LowerFLimit_SECMMotors) = lower(3);
    Num(UpperFLimit_SECMMotors) = h.AxisRange[3] - offset[3] * Sign(3);
  }
  // Items 39 to 48 are the ten limit readouts.
  for (int32_t i = 39; i <= 48; ++i) Redraw(i);
}

// ---- calls from the scan engine, the motor layer and the autofocus unit ----------------

namespace {
// Controls disabled during a scan, besides the move fields: the move mode list, the origin
// buttons, Send, relax, tip up, both single steps, joystick, autofocus and stop.
const int32_t kScanControls[] = {12, 26, 27, 30, 33, 34, 35, 36, 37, 38, 52};
}

void DisableControls_SECMMotors() {
  // The focus move field 16 is not touched here.
  for (int32_t i : {13, 14, 15, 17}) Enable(i, false);
  // A running joystick is switched off first, through the same toggle the switch uses.
  if (Switch(Joystick_SECMMotors)) {
    Switch(Joystick_SECMMotors) = false;
    DoToggleJoystick();
    // Switching the joystick off enabled the move fields again.
    for (int32_t i : {13, 14, 15, 17}) Enable(i, false);
  }
  for (int32_t i : kScanControls) Enable(i, false);
  RedrawAll();
}

void EnableControls_SECMMotors() {
  // The joystick state is not restored.
  for (int32_t i : {13, 14, 15, 17}) Enable(i, true);
  for (int32_t i : kScanControls) Enable(i, true);
  RedrawAll();
}

// Sends one fixed command; no reply is read.
void ControllerBtnsDisable_SECMMotors() { Send_String_SECMGlobal("be x=0", true); }

void DoSetOrigin_SECMMotors() {
  // After the controller origin is set, the position readouts are zeroed and the move fields are
  // refilled for the current mode.
  motor_setOrigin_SECMGlobal();
  for (int32_t i : {XPos_SECMMotors, YPos_SECMMotors, ZPos_SECMMotors, FPos_SECMMotors}) Num(i) = 0.0;
  DoClearMoveItems();
  RedrawAll();
}

void AF_Enable_SECMMotors(bool on) {
  // Called from the autofocus module: disabled when a calibration ends, enabled after its gain is
  // read.
  Enable(AutoFocus_SECMMotors, on);
  Redraw(AutoFocus_SECMMotors);
}

void AF_TurnOff_SECMMotors() {
  // Unlocks the focus first, then clears the switch.
  AF_Lock_SECMAutoFocus(false);
  Switch(AutoFocus_SECMMotors) = false;
  Redraw(AutoFocus_SECMMotors);
}

void relax_piezo_finished_SECMMotors(double endPos) {
  // Called when relaxing ends: the Z piezo goes to endPos and the Relax switch clears.
  motor_lauf_SECMGlobal(3, endPos);
  Switch(RelaxPiezo_SECMMotors) = false;
  RedrawAll();
}

void InsertPositions_SECMMotors(double x, double y, double z, double piezoZ) {
  xx_sollpos_SECMGlobal = x;
  yy_sollpos_SECMGlobal = y;
  zz_sollpos_SECMGlobal = z;
  // The targets and the piezo move are applied before the limit check, so they stand even when the
  // motor command is refused.
  Num(PiezoMove_SECMMotors) = piezoZ;
  RedrawAll();
  ZPiezo_SetAbsPos(piezoZ);
  // SendPosString
  if (!motor_check_limits_SECMGlobal(x, y, z, ff_sollpos_SECMGlobal)) return Alert("Desired position is out of range.");
  auto n = [](double target, int32_t axis) {
    char text[64] = "";
    // Each value goes out times 100 with the axis sign, so x = 12.5 with sign -1 gives -1250.000.
    Fixed_Decode(100.0 * target * Sign(axis), text, 11, 3);
    return std::string(text);
  };
  std::string command = "m x=" + n(x, 0) + " " + " y=" + n(y, 1) + " " + " z=" + n(z, 2);
  // The focus axis keeps its current target.
  if (HW().HasFocusAxis) command += " f=" + n(ff_sollpos_SECMGlobal, 3);
  if (Send_String_SECMGlobal(command.c_str(), true) != 0) return Alert("error sending string");
  // Waits 0.5 seconds after a successful send.
  Wait_SECMGlobal(0.5);
}
