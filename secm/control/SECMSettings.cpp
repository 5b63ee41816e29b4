/*
 * Builds and serves a window over the shared settings record and the global pause flag.
 * InitDialog_SECMSettings creates the dialog record with a height taken from the hardware flags.
 * FillDialog then lays out the items, adding the X/Y rows, the focus row and the LED box only when
 * the hardware has them, so the later rows move down. FillProcs binds each item that exists to a
 * settings field and an optional action, and installs the window's own activate, hide and
 * broadcast handlers. Closing the window only hides it; Shutdown_SECMSettings closes it.
 * GetPosition_SECMSettings turns motor positions into start positions, and
 * LoadHardwareSettings_SECMSettings prints the loaded hardware record to the terminal.
 */
#include "secm/control/SECMSettings.h"

#include <cstring>

#include "control/CopyToClipboard.h"
#include "control/DialogUt.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "secm/control/SECMLeast.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/scan/SECMAmpl.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "window/TermIO.h"

// The single dialog record that every function here reaches through D().
DialogRecord Dialog_SECMSettings;

namespace {

// Has kItems_SECMSettings + 1 slots, so an index equal to the highest item number, 32, stays
// inside the array.
DialogItem* Items[kItems_SECMSettings + 1];

DialogRecord& D() { return Dialog_SECMSettings; }
SECMSettings& S() { return SECMSettings_SECMGlobal; }
const SECMHardware& HW() { return HW_SECMGlobal; }

// The row of "ZZ: ", below the X and Y start positions when there are XY
// motors.
int32_t ZRow() { return HW().HasXYMotors ? 279 : 239; }

// Each optional row adds 20. With XY motors, a focus axis and an LED this gives 280 + 20 + 20 =
// 320; with none of them it gives 240.
int32_t Height() {
  int32_t h = HW().HasXYMotors ? 280 : 240;
  if (HW().HasFocusAxis) h += 20;
  if (HW().HasLED) h += 20;
  return h;
}

void FillTextField(int32_t i, ItemKind kind, const char* name, const char* text, int32_t left, int32_t bottom,
                   int32_t width, int32_t height) {
  FillTextField_ModDialogUt(D(), i, kind, StrIn::C(name), kind != Text_ItemKind, StrIn::C(text), left, bottom, width,
                            height);
}

void FillDragField(int32_t i, uint8_t mode, int16_t digits, double step, double minimum, double maximum,
                   double scale) {
  // Every drag field edits a double (LongReal_ValueType). Callers choose only the number format,
  // digits, step, bounds and scale.
  FillDragField_ModDialogUt(D(), i, "", mode, LongReal_ValueType, 9, digits, step, minimum, maximum, scale, true, 0);
}

void FillDialogColors() { SetColors_DialogUt(D(), nullptr); }

void FillDialog() {
  // Each row pairs a label in the left column (left 5) with its field (left 125). Rows move down
  // by 20 through the bottom coordinate.
  FillTextField(2, Text_ItemKind, "MediumH", "Medium", 5, 20, 78, 14);
  FillTextField(1, EditText_ItemKind, "Medium", "", 85, 20, 140, 14);
  FillTextField(4, Text_ItemKind, "TipMaterialH", "Tip material", 5, 40, 118, 14);
  FillTextField(3, EditText_ItemKind, "TipMaterial", "", 125, 40, 100, 14);
  FillTextField(6, Text_ItemKind, "SampleMaterialH", "Sample material", 5, 60, 118, 14);
  FillTextField(5, EditText_ItemKind, "SampleMaterial", "", 125, 60, 100, 14);
  FillTextField(8, Text_ItemKind, "TipDiameterH", "Tip diameter [\xB5m]", 5, 80, 118, 14);
  FillTextField(7, Drag_ItemKind, "TipDiameter", "", 125, 80, 100, 14);
  FillTextField(12, Text_ItemKind, "RGValueH", "RG value", 5, 100, 118, 14);
  FillTextField(11, Drag_ItemKind, "RGValue", "", 125, 100, 100, 14);
  FillTextField(13, Text_ItemKind, "HPGLScaleH", "HPGL Scaling [\xB5m/mm]", 5, 120, 118, 14);
  FillTextField(14, Drag_ItemKind, "HPGLScale", "", 125, 120, 100, 14);
  FillTextField(15, Text_ItemKind, "TemplateResH", "Template Res. [\xB5m]", 5, 140, 118, 14);
  FillTextField(16, Drag_ItemKind, "TemplateRes", "", 125, 140, 100, 14);
  FillTextField(32, CheckBox_ItemKind, "PauseTipmiraBoard", "Pause Tipmira Board", 5, 160, 218, 14);
  FillTextField(26, CheckBox_ItemKind, "PosCorrection", "Motor Position Correction", 5, 180, 218, 14);
  FillTextField(28, Text_ItemKind, "DefaultSpeedH", "DefaultSpeed [\xB5m/s] ", 5, 200, 118, 14);
  FillTextField(27, Drag_ItemKind, "DefaultSpeed", "", 125, 200, 100, 14);
  FillTextField(25, Text_ItemKind, "StartPosH", "Start Positions", 5, 220, 100, 15);
  FillTextField(29, Button_ItemKind, "GetPos", "GetPos", 125, 220, 50, 14);
  if (HW().HasXYMotors) {
    FillTextField(17, Text_ItemKind, "XXStartPosH", "XX: ", 5, 239, 100, 14);
    FillTextField(21, Drag_ItemKind, "StartPosX", "", 125, 239, 60, 14);
    FillTextField(18, Text_ItemKind, "YYStartPosH", "YY: ", 5, 259, 100, 14);
    FillTextField(22, Drag_ItemKind, "StartPosY", "", 125, 259, 60, 14);
  }
  // Example with XY motors: X sits at 239, Y at 259 and Z at 279. Without XY motors, Z takes 239.
  const int32_t r = ZRow();
  FillTextField(19, Text_ItemKind, "ZZStartPosH", "ZZ: ", 5, r, 100, 14);
  FillTextField(23, Drag_ItemKind, "StartPosZ", "", 125, r, 60, 14);
  // f is the row of the lowest axis, so the LED box goes 20 below the focus row if there is one
  // and otherwise 20 below Z. Example: with XY and focus, r = 279, f = 299 and the LED sits at
  // 319, inside the height of 320.
  const int32_t f = HW().HasFocusAxis ? r + 20 : r;
  if (HW().HasFocusAxis) {
    FillTextField(20, Text_ItemKind, "FFStartPosH", "FF: ", 5, r + 20, 100, 14);
    FillTextField(24, Drag_ItemKind, "StartPosF", "", 125, r + 20, 60, 14);
  }
  if (HW().HasLED) FillTextField(31, CheckBox_ItemKind, "LedLight", "LED Light", 5, f + 20, 100, 14);
  FillDialogColors();
}

// An item counts only when the record has an item array, the slot is filled and its kind is known.
// The X, Y and F items exist only on some hardware.
bool Defined(int32_t i) {
  return D().items != nullptr && D().items[i] != nullptr && D().items[i]->kind != NotKnown_ItemKind;
}

template <typename T>
void FillProcField(int32_t i, T* variable, DialogProc execute) {
  // Skipping undefined items means binding the fields of absent axes does nothing.
  if (Defined(i)) FillProcField_ModDialogUt(D(), i, variable, execute, nullptr);
}

// Toggling position correction resets the three drift compensations to zero.
void InitPosCorrection() {
  motor_x_drift_comp_SECMGlobal = 0.0;
  motor_y_drift_comp_SECMGlobal = 0.0;
  motor_z_drift_comp_SECMGlobal = 0.0;
}

// Runs after the box has changed LedLight and sends the new value to the controller.
void ToggleLed() { ASI_LedLight_SECMGlobal(S().LedLight); }

// Marks the dialog done, then hides it rather than closing it.
void HandleDone() {
  D().done = true;
  Hide_ModDialog(&D());
}
bool HideDialog(int32_t) {
  HandleDone();
  return true;
}
void Activate() { DisableEditMenu_CopyToClipboard(); }
// Message 2 resets the colours before redrawing, and message 1 only redraws. Other messages are
// ignored, and TRUE is returned in every case.
bool BroadcastCall(int32_t message) {
  if (message == 2) {
    SetColors_DialogUt(D(), nullptr);
    Update_ModDialog(&D());
  } else if (message == 1) {
    Update_ModDialog(&D());
  }
  return true;
}

// The axis range, held finite: a damaged configuration gives no endless
// item range.
double Range(int32_t axis) {
  const double r = HW().AxisRange[axis];
  // r == r is false for NaN, so a NaN range becomes 0, just like a magnitude of 1e30 or more. The
  // item range then shrinks to 0..0.
  return r == r && r < 1e30 && r > -1e30 ? r : 0.0;
}

void FillProcs() {
  SECMSettings& s = S();
  // One byte below the array size is left for the terminator that the settings code also enforces.
  FillEdittextField_ModDialogUt(D(), Medium_SECMSettings, s.medium, int32_t(sizeof s.medium) - 1);
  FillEdittextField_ModDialogUt(D(), TipMaterial_SECMSettings, s.tip_material, int32_t(sizeof s.tip_material) - 1);
  FillEdittextField_ModDialogUt(D(), SampleMaterial_SECMSettings, s.sample_material,
                                int32_t(sizeof s.sample_material) - 1);
  // The tip diameter is kept in metres and shown scaled by 1e6. Its bounds of 1e-8..0.001 m
  // display as 0.01..1000.
  FillDragField(TipDiameter_SECMSettings, Fixed_NumberMode, 2, 1e-8, 1e-8, 0.001, 1e6);
  FillDragField(RGValue_SECMSettings, Engineering_NumberMode, 7, 1, 0.1, 100, 1);
  FillDragField(HPGLScale_SECMSettings, Engineering_NumberMode, 7, 0.1, 0, 100, 1);
  FillDragField(TemplateRes_SECMSettings, Engineering_NumberMode, 7, 0.1, 0, 100, 1);
  FillDragField(DefaultSpeed_SECMSettings, Fixed_NumberMode, 2, 1, 1, 500, 1);
  const double x = Range(0), y = Range(1), z = Range(2), f = Range(3);
  if (Defined(StartPosX_SECMSettings)) {
    // The X range follows the axis sign. A positive sign gives 0..x; otherwise it is -x..0, so a
    // range of 25000 with sign -1 gives -25000..0. Y, Z and F are symmetric.
    const bool positive = HW().AxisSign[0] > 0;
    FillDragField(StartPosX_SECMSettings, Fixed_NumberMode, 2, 1, positive ? 0 : -x, positive ? x : 0, 1);
    FillDragField(StartPosY_SECMSettings, Fixed_NumberMode, 2, 1, -y, y, 1);
  }
  FillDragField(StartPosZ_SECMSettings, Fixed_NumberMode, 2, 1, -z, z, 1);
  if (Defined(StartPosF_SECMSettings)) FillDragField(StartPosF_SECMSettings, Fixed_NumberMode, 2, 1, -f, f, 1);

  // A new tip diameter also calls SetElectrodeArea_SECMAmpl.
  FillProcField(TipDiameter_SECMSettings, &s.tip_diameter, SetElectrodeArea_SECMAmpl);
  FillProcField(RGValue_SECMSettings, &s.RG_value, nullptr);
  FillProcField(HPGLScale_SECMSettings, &s.HPGLScale, nullptr);
  FillProcField(TemplateRes_SECMSettings, &s.MinIncrement, nullptr);
  // The pause box edits the global skip flag, not the settings record, so no settings key stores
  // it.
  FillProcField(PauseBoard_SECMSettings, &SECMskipUpdate_SECMGlobal, nullptr);
  FillProcField(PosCorrection_SECMSettings, &s.SECMCorrection, InitPosCorrection);
  FillProcField(DefaultSpeed_SECMSettings, &s.DefaultSpeed, nullptr);
  // GetPos has no variable; its action does all the work.
  FillProcField_ModDialogUt(D(), GetPos_SECMSettings, nullptr, GetPosition_SECMSettings, nullptr);
  FillProcField(StartPosX_SECMSettings, &s.XX_UserStartPos, nullptr);
  FillProcField(StartPosY_SECMSettings, &s.YY_UserStartPos, nullptr);
  FillProcField(StartPosZ_SECMSettings, &s.ZZ_UserStartPos, nullptr);
  FillProcField(StartPosF_SECMSettings, &s.FF_UserStartPos, nullptr);
  FillProcField(LedLight_SECMSettings, &s.LedLight, ToggleLed);
  // Replaces only the activate, hide and broadcast handlers. The other handlers keep what the
  // record already held.
  SetProcs_ModDialog(&D(), D().helpProc, D().itemProc, Activate, D().deactivateProc, D().keyBeforeProc,
                     D().keyUnprocessedProc, D().keyAfterProc, D().updateProc, HideDialog, BroadcastCall, nullptr);
}

// Prints the value 20 wide with 8 decimals, followed by " um".
void WriteReal(const char* head, double value) {
  WriteString_TermIO(StrIn::C(head));
  WriteReal_TermIO(value, 20, 8);
  WriteLine_TermIO(" um");
}

}  // namespace

// An open window is closed first, so the record is never cleared under a live window.
void InitModule_SECMSettings() {
  if (D().open) Shutdown_ModDialog(&D());
  ClearRecord_ModDialogUt(D());
}

// If the window is already open, returns TRUE without rebuilding it. FillProcs must follow
// Initialize_ModDialog, because its Defined checks need the items that FillDialog creates.
bool InitDialog_SECMSettings() {
  if (D().open) return true;
  InitModule_ModDialogUt();
  InitModule_ModDialog();
  InitModule_Alert();
  const int32_t height = Height();
  const int32_t top = TopBorder_SetupProcs();
  const int16_t size = Settings_Setup.DialogFontSize;
  ClearRecord_ModDialogUt(D());
  // The window's top is placed at the top border plus its own height.
  if (!InitializeRecord_ModDialogUt(D(), Items, kItems_SECMSettings, true, true, "Tipmira: Settings", "SECMSettings",
                                    Settings_Setup.DialogFont, size, kItems_SECMSettings, 80, top + height, 260,
                                    height, 900)) {
    OK_Alert("Cannot setup SECM: Settings Dialog");
    return false;
  }
  // An initialization that reports success but leaves the window closed, or without items, is
  // treated as a failure.
  if (!Initialize_ModDialog(&D(), 2, FillDialog, nullptr, false, true, false, false, false, "SECMSettings") ||
      !D().open || D().items == nullptr) {
    OK_Alert("Cannot initialize SECM Settings");
    return false;
  }
  FillProcs();
  StoreAndAlert_ModDialog(&D(), "SECMSettings");
  CheckAllValues_ModDialogUt(D());
  // The pause box starts unchecked each time the window is created.
  SECMskipUpdate_SECMGlobal = false;
  return true;
}

void Shutdown_SECMSettings() {
  if (D().open) Shutdown_ModDialog(&D());
}

void GetPosition_SECMSettings() {
  // Starts at zero, so a coordinate the motor call leaves untouched becomes a start position of 0.
  double x = 0, y = 0, z = 0, f = 0;
  motor_getPosition_SECMGlobal(x, y, z, f);
  SECMSettings& s = S();
  // X and Y are multiplied by their axis sign. Z is counted down from its range and F back from
  // its range. Example: Z range 25000 with z = 20000 gives -5000; F range 10000 with f = 2500
  // gives 7500.
  s.XX_UserStartPos = HW().AxisSign[0] * x;
  s.YY_UserStartPos = HW().AxisSign[1] * y;
  s.ZZ_UserStartPos = z - HW().AxisRange[2];
  s.FF_UserStartPos = HW().AxisRange[3] - f;
  // Only an open window needs its items refreshed.
  if (D().open) UpdateValues_ModDialog(&D());
}

bool LoadHardwareSettings_SECMSettings() {
  // If the load fails, returns FALSE before anything is printed.
  if (!LoadSECMHardware_SECMGlobal()) return false;
  const SECMHardware& h = HW();
  Flush_TermIO();
  WriteLine_TermIO("Tipmira hardware configuration:");
  WriteString_TermIO("  Configuration File Version:");
  WriteInt_TermIO(h.Version, 3);
  WriteLn_TermIO();
  // Name is copied into a zero-filled buffer before printing, so the printed text ends at the
  // buffer's zeros.
  char name[33] = {};
  std::memcpy(name, h.Name, sizeof h.Name);
  WriteString_TermIO("  ");
  WriteLine_TermIO(StrIn::C(name));
  WriteString_TermIO("  Tipmira Controller Version:");
  WriteInt_TermIO(h.ControllerVersion, 2);
  WriteLn_TermIO();
  WriteString_TermIO("  Baudrate: ");
  WriteInt_TermIO(h.BaudRate, 8);
  WriteLn_TermIO();
  if (h.HasZPiezo) {
    WriteLine_TermIO(" Piezo: ");
    WriteString_TermIO("  Range: ");
    WriteReal_TermIO(h.ZPiezoRange, 20, 8);
    WriteString_TermIO(" um");
  } else {
    WriteString_TermIO(" No Piezo available");
  }
  WriteLn_TermIO();
  if (h.HasXYPiezo) {
    WriteLine_TermIO(" XY Piezo Stage: ");
    WriteString_TermIO("  Range: ");
    WriteReal_TermIO(h.XYPiezoRange, 20, 8);
    WriteString_TermIO(" um");
  }
  WriteLn_TermIO();
  WriteLine_TermIO(" Ranges of motor axes:");
  // X and Y ranges are listed only with XY motors, and F only with a focus axis; Z is always
  // listed.
  if (h.HasXYMotors) {
    WriteReal("  XX axis:", h.AxisRange[0]);
    WriteReal("  YY axis:", h.AxisRange[1]);
  }
  WriteReal("  ZZ axis:", h.AxisRange[2]);
  if (h.HasFocusAxis) WriteReal("  FF axis:", h.AxisRange[3]);
  WriteLn_TermIO();
  return true;
}
