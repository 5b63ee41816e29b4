/*
 * Runs the dialog window of the photometry and imaging light source: it builds the items the
 * configured device needs, binds them to the shared parameter record and to list-entry mirrors,
 * and applies each change to the hardware. Devices 1 and 4 set the light with a DAC voltage
 * derived from a wavelength calibration, while devices 2 and 3 use a filter position.
 * Initialize_Photometry opens the window, with FillDialog_93 building the items and CreateMenus_95
 * the lists. Then FillProcs_127 attaches procedures and UpdateChannelLists_94 limits the lists to
 * the interface. The calibration scan, the AD monitor polled before events, and protocol events
 * all act on the same record.
 */
#include "photometry/PhotometryWindow.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "acquisition/Digitizer.h"
#include "control/CopyToClipboard.h"
#include "control/DialogUt.h"
#include "control/WindowSwitch.h"
#include "core/Hooks.h"
#include "core/RealTime.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "iocontrol/IOControlHooks.h"
#include "iocontrol/IOControls.h"
#include "numerics/VectorInt.h"
#include "pgf_editor/PgfFill.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtDeviceParams.h"
#include "photometry/ImagingLink.h"
#include "photometry/ImagingReload.h"
#include "photometry/ImagingRoi.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryParamsWindow.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "text/GraphPoly.h"
#include "window/Graphics.h"

// The window's record, reached here through D(); an item exists only when the current device's
// layout made it, which Defined checks.
DialogRecord Dialog_Photometry;
// Window-switch slot, set by AddWindow_Photometry; while it is -1, Initialize_Photometry registers
// no switch procedure.
int32_t SwitchIndex_Photometry = -1;
// One reading per scan step, filled by GetMaximum_89 and plotted in the calibration window.
int16_t ScanReadings_Photometry[400];

namespace {

constexpr double kTwoPi = 6.283185307179585;
// Voltage steps of one calibration scan; each step is held for five samples.
constexpr int32_t kSteps = 400;
// Five samples per step for 400 steps make 2000, plus five more that are set to zero before the
// run.
constexpr int32_t kScanSamples = 2005;

// Item pointers are used at indices 1..kItems_Photometry, hence one more slot than there are
// items.
DialogItem* Items[kItems_Photometry + 1];
int16_t scanBuffer[kScanSamples];
// The bare title, used in messages and as the name of the stored layout; windowTitle adds the
// light source for the window bar.
char title[32] = "Photometry/Imaging";
char windowTitle[80] = "Photometry/Imaging";
// Height without the calibration pane, taken from LayoutHeight_Photometry; zoomHeight is the
// tallest the window may zoom to, and is taller only for device 1.
int32_t layoutHeight = 115;
int32_t zoomHeight = 115;
// Time of the next AD poll; 0 lets the first event read at once.
double nextReading = 0;

// List entries of the int16 fields, and the values before a list change.
uint8_t adc1Entry = 0, adc2Entry = 17, dacEntry = 0, triggerEntry = 11;
// The setting in force before the list changed, put back when a new DAC or trigger is rejected.
int16_t previousDac = 0, previousTrigger = 11;
uint8_t previousShutter = 0;
// Radio state of the two pane items, set by SetPane_109 so that only the active pane reads 1.
uint8_t paneOn[2] = {0, 0};
uint8_t switchEntry = 0;
// Set once the record is initialized; it picks the wording of the failure alert after an
// unsuccessful open.
bool prepared = false;

DialogRecord& D() { return Dialog_Photometry; }
PhotoParams& P() { return *Params_Photometry; }
bool Open() { return D().open && D().items != nullptr; }
// While this returns true, every item procedure returns at once and changes nothing.
bool Tracking() { return GetSelectionMode_ModDialog() == 1; }
int32_t Device() { return P().Device; }
// Devices 1 and 4 set the light with a DAC voltage and devices 2 and 3 by filter position; any
// other device number is neither.
bool Analog() { return Device() == 1 || Device() == 4; }
bool Wheel() { return Device() == 2 || Device() == 3; }

// False for a closed window, for an index outside 1..itemCount and for an item the layout did not
// make, so helpers can be called with any item number.
bool Defined(int32_t i) {
  return Open() && i >= 1 && i <= D().itemCount && D().items[i] != nullptr &&
         D().items[i]->kind != NotKnown_ItemKind;
}

// Hiding goes through HideItem_ModDialog only while the item is still shown; showing just clears
// the flag, and the item appears with the next update of the dialog.
void Show(int32_t i, bool on) {
  if (!Defined(i)) return;
  if (!on && !D().items[i]->hidden) HideItem_ModDialog(&D(), i);
  D().items[i]->hidden = !on;
}

void Enable(int32_t i, bool on) {
  if (Defined(i)) D().items[i]->enabled = on;
}

void Alert(const std::string& text) { OK_Alert(StrIn::C(text.c_str())); }
void Line(const std::string& text) { WriteAlertLine_Hooks(text.c_str()); }

// Devices 1 to 4 add their source name to the window title, and any other device gets the bare
// title. The window title is later compared with the stored layout's title to detect a layout made
// for another source.
void SetTitle() {
  std::snprintf(title, sizeof title, "%s", Title_Photometry());
  static const char* const kNames[5] = {"", "TILL Photonics / Cairn OptoScan", "DG-4 / DG-5", "Lambda-10",
                                        "pti DeltaRAM"};
  const int32_t d = Device();
  if (d >= 1 && d <= 4) std::snprintf(windowTitle, sizeof windowTitle, "%s:  %s", title, kNames[d]);
  else std::snprintf(windowTitle, sizeof windowTitle, "%s", title);
}

bool PhotoOn() { return Settings_Setup.PhotoKind > 0; }
bool ImagingOn() { return Settings_Setup.ImagingKind > 0; }

// ---- entries of the lists ----------------------------------------------------------------

void EntriesFromRecord() {
  // Copies the record into the list mirrors, clamped to each list's entries: 16 AD entries for
  // Emit-1, two more (a separator and "off" at 17) for Emit-2, 8 DA entries, and the 27
  // camera-trigger entries that CreateMenus_95 builds. The previous values keep the unclamped
  // record values.
  const PhotoParams& p = P();
  adc1Entry = uint8_t(std::clamp<int32_t>(p.Adc1Signal, 0, 15));
  adc2Entry = uint8_t(std::clamp<int32_t>(p.Adc2Signal, 0, 17));
  dacEntry = uint8_t(std::clamp<int32_t>(p.DacFilter, 0, 7));
  triggerEntry = uint8_t(std::clamp<int32_t>(p.CameraTrigger, 0, 26));
  previousDac = p.DacFilter;
  previousTrigger = p.CameraTrigger;
  previousShutter = p.Shutter;
}

// ---- outputs -------------------------------------------------------------------------------

void SetDacScale(int32_t da) {
  // Identity scale and offset, so the volts written to this DAC reach it unchanged; channels out
  // of range are ignored.
  if (da < 0 || da >= kDacChannels_Digitizer) return;
  IO_Digitizer.Dac[da].Scale = 1.0;
  IO_Digitizer.Dac[da].Offset = 0.0;
}

void ResetDacs_83() {
  const int32_t da = P().DacFilter;
  // A NaN or infinite voltage becomes 0 and the rest is clamped to ±10.24 V, so 12 V is written as
  // 10.24 V; the clamped value is stored back so the field shows what was output.
  double volts = std::isfinite(FilterVolts_Photometry) ? FilterVolts_Photometry : 0.0;
  volts = std::clamp(volts, -10.24, 10.24);
  FilterVolts_Photometry = volts;
  if (da >= 0 && da <= 7) SetDac_IOControls(da, volts);
}

// The wavelength field follows the DAC voltage through the calibration.
void UpdateWavelength_85() { P().WaveLength0 = VoltsToWavelength_Photometry(FilterVolts_Photometry); }

void ShowWavelength_87() {
  UpdateWavelength_85();
  Redraw_Photometry(Wavelength_Photometry);
}

// The order matters: the DAC is written before the immediate AD read so the emission shown belongs
// to the new voltage, and only then is the wavelength field updated.
void DoSetFilterDac_119() {
  ResetDacs_83();
  ReadAndDisplayAD_84(true);
  ShowWavelength_87();
}

void SetFilterDac_120() {
  DoSetFilterDac_119();
  Redraw_Photometry(FilterDac_Photometry);
}

void SetWavelengthItem() {
  SetWavelength_86();
  Redraw_Photometry(Wavelength_Photometry);
}

// ---- item procedures ------------------------------------------------------------------------

void ChangeFilterDac_121() {
  // The list writes dacEntry, and the old DAC is set to 0 V before the new one is checked. When
  // InitFilterDac_100 refuses the new DAC, both the record and the list entry go back to the old
  // one.
  if (Tracking()) return;
  PhotoParams& p = P();
  const int16_t chosen = int16_t(dacEntry);
  const int16_t old = previousDac;
  if (chosen == old) return;
  if (old >= 0 && old <= 7) SetDac_IOControls(old, 0.0);
  p.DacFilter = chosen;
  if (InitFilterDac_100()) {
    previousDac = chosen;
    DoSetFilterDac_119();
  } else {
    p.DacFilter = old;
    dacEntry = uint8_t(std::clamp<int32_t>(old, 0, 7));
  }
  Redraw_Photometry(DacFilter_Photometry);
}

// Checks a newly chosen camera trigger and, on refusal, restores the previous one. Refused are a
// stimulus DAC, any digital entry (11 and up) for filter-wheel devices, and the filter DAC for
// analog devices. A clash with the trigger DAC is not refused but switches that trigger off. An
// accepted DA entry 0..7 gets identity scaling.
void ChangeCameraTrigger_101() {
  if (Tracking()) return;
  PhotoParams& p = P();
  ProgramSettings& s = Settings_Setup;
  const int16_t chosen = int16_t(triggerEntry);
  bool rejected = false;
  if (chosen >= 0 && chosen <= 7 && Services_IOControlHooks.isStimDac(chosen)) {
    Alert(" ## Camera Trigger already used for Stim-DAC ## ");
    rejected = true;
  } else {
    if (s.TestTrigMode == 1 && s.TestTrigChannel == chosen) {
      Alert(" ## Camera Trigger used for Trigger-DAC, Trigger-DAC deactivated ## ");
      s.TestTrigMode = 0;
    }
    if (Wheel() && chosen >= 11) {
      Alert(std::string(" ## ") + title + ": Digital port used for Filter device ## ");
      rejected = true;
    } else if (Analog() && chosen == p.DacFilter) {
      Alert(" ## Camera Trigger conflicts with DAC used for Monochromator ## ");
      rejected = true;
    }
  }
  if (rejected) {
    p.CameraTrigger = previousTrigger;
    triggerEntry = uint8_t(std::clamp<int32_t>(previousTrigger, 0, 26));
  } else {
    p.CameraTrigger = chosen;
    previousTrigger = chosen;
    if (chosen <= 7) SetDacScale(chosen);
  }
  Redraw_Photometry(CameraTrigger_Photometry);
}

void ChangeAdc1() {
  if (!Tracking()) P().Adc1Signal = int16_t(adc1Entry);
}

// Entry 17 is "off", and the Emit-2 value field is disabled then.
void ActivateAdc2_124() {
  if (Tracking()) return;
  P().Adc2Signal = int16_t(adc2Entry);
  Enable(Adc2Value_Photometry, P().Adc2Signal != 17);
  Redraw_Photometry(Adc2Value_Photometry);
}

// The list has already stored the new type in p.Shutter. The old type is put back so
// CloseShutter_106 closes the shutter in use, and then the new type is set. A value above 2,
// beyond the three list entries, counts as 0, "No Shutter". The Shutter Open switch is shown only
// when there is a shutter.
void SetShutterType_123() {
  if (Tracking()) return;
  PhotoParams& p = P();
  const uint8_t chosen = p.Shutter > 2 ? 0 : p.Shutter;
  const uint8_t old = previousShutter;
  p.Shutter = old;
  if (chosen != old) {
    CloseShutter_106();
    p.Shutter = chosen;
    previousShutter = chosen;
    Show(ShutterOpen_PhotometryItem, chosen != 0);
  }
  if (Open()) Update_ModDialog(&D());
}

void UpdateDialog_115() {
  // The angle offset belongs to calibration mode 0, the arcsine law of ComputeFactors_88, and is
  // hidden in the linear mode.
  const bool grating = P().CalibrationMode == 0;
  Show(DegOffsH_Photometry, grating);
  Show(DegOffs_Photometry, grating);
  if (Open()) Update_ModDialog(&D());
}

void ChangeCalibMode_122() {
  if (Tracking()) return;
  UpdateDialog_115();
}

void ForceRanges() {
  // Brings every field back into its allowed range after the record was replaced as a whole.
  if (Open()) CheckAllValues_ModDialogUt(D());
}

// Restores the record saved by HandleDone_113 or Configure_Photometry, refreshes the list mirrors
// and fields, and sets the resting light only when the filter DAC passes its check.
void HandleUndo_114() {
  P() = Undo_Photometry;
  EntriesFromRecord();
  ForceRanges();
  if (Open()) Update_ModDialog(&D());
  if (InitFilterDac_100()) SetResting_108();
}

// Uses the defaults of the device in use, so the device itself is kept.
void SetDefaults_80() {
  InitParams_79(P(), P().Device);
  EntriesFromRecord();
  ForceRanges();
  if (Open()) Update_ModDialog(&D());
}

// Closing with Done makes the current record the new undo point and returns the light to its
// resting setting.
void HandleDone_113() {
  Undo_Photometry = P();
  D().done = true;
  Hide_ModDialog(&D());
  SetResting_108();
}

// Always accepts the hide request and treats it as Done.
bool HideDialog_116(int32_t) {
  HandleDone_113();
  return true;
}

void SwitchToWindow_118() {
  if (Tracking() || !Defined(WindowSwitch_Photometry)) return;
  Services_IOControlHooks.listSwitch(switchEntry);
}

// For a pane item exactly one flag is 1; any other number clears both.
void SetPane_109(int32_t pane) {
  paneOn[0] = pane == ShowCalib_Photometry ? 1 : 0;
  paneOn[1] = pane == HideCalib_Photometry ? 1 : 0;
  SetActivePane_ModDialog(&D(), pane);
}

// Keeps the window's top-left corner and replaces only its size.
void Resize(int32_t height, int32_t width) {
  int32_t top = 0, left = 0, h = 0, w = 0;
  GetWindowPos_ModDialog(&D(), top, left, h, w);
  SetWindowPos_ModDialog(&D(), top, left, height, width);
}

// The window grows to the standard width and the zoom height to show the calibration pane.
void ShowCalibration_112() {
  Resize(ZoomHeight_Photometry, Width_Photometry);
  SetPane_109(ShowCalib_Photometry);
  Update_ModDialog(&D());
}

// Goes back to the layout height and keeps the width the user has set.
void HideCalibration_111() {
  int32_t top = 0, left = 0, h = 0, w = 0;
  GetWindowPos_ModDialog(&D(), top, left, h, w);
  Resize(layoutHeight, w);
  SetPane_109(HideCalib_Photometry);
  Update_ModDialog(&D());
}

// The Edit menu copies the window as a picture and pastes nothing.
void HandleActivate() { DisableEditMenu_CopyToClipboard(); }

// Losing focus returns the light to its resting setting.
void HandleDeactivate_117() { SetResting_108(); }

// Polls the emission monitors before events, at most every 0.3 s. ReadAndDisplayAD_84 sets the
// next time only when it actually reads, so while it declines, each event tries again.
void BeforeEvent_125(uint8_t&, uint8_t&, uint8_t&) {
  if (Tracking()) return;
  if (GetTime_RealTime() >= nextReading) ReadAndDisplayAD_84(false);
}

// Messages 5 and 6 hide and show the window-switch list. Every message is first answered by the
// dialog utility, and true is returned even for a closed window.
bool BroadcastCall_126(int32_t message) {
  if (!Open()) return true;
  AnswerBroadcast_DialogUt(D(), message, nullptr);
  switch (message) {
    case 5:
      Show(WindowSwitch_Photometry, false);
      Redraw_Photometry(WindowSwitch_Photometry);
      break;
    case 6:
      Show(WindowSwitch_Photometry, true);
      Update_ModDialog(&D());
      break;
    default: break;
  }
  return true;
}

// The graphics window of the calibration: cleared and framed.
GraphicsWindow* ScanWindow() {
  // Null when the item is missing or the dialog is packed, so callers skip drawing.
  if (!Defined(ScanWindow_Photometry) || D().packed) return nullptr;
  return D().items[ScanWindow_Photometry]->part.window.graphics;
}

// Draw procedure of the scan window: it only clears and frames the window, so a redraw removes the
// last scan's curve and text, which GetMaximum_89 draws only once.
void UpdateWindow_99(int32_t) {
  GraphicsWindow* w = ScanWindow();
  if (w == nullptr || !IsVisible_ModDialog(&D(), ScanWindow_Photometry)) return;
  ClearWindow_Graphics(w);
  SetScaling_Graphics(w, 0, 0, 1, 1);
  Rectangle_Graphics(w, 0, 0, 1, 1);
}

// ---- building ---------------------------------------------------------------------------------

void Text(int32_t i, ItemKind kind, const char* name, const std::string& text, int32_t left, int32_t bottom,
          int32_t width, int32_t height = 14) {
  // Creates the item at the given left and bottom coordinates, 14 units tall unless another height
  // is given.
  FillTextField_ModDialogUt(D(), i, kind, StrIn::C(name), false, StrIn::C(text.c_str()), left, bottom, width,
                            height);
}

void Drag(int32_t i, const char* unit, uint8_t mode, ValueType type, int16_t length, int16_t digits, double step,
          double minimum, double maximum) {
  // Sets the number format and range of an item that Text has made; for items the layout did not
  // make, nothing is filled.
  if (Defined(i) || (D().items && D().items[i]))
    FillDragField_ModDialogUt(D(), i, StrIn::C(unit), mode, type, length, digits, step, minimum, maximum, 1, true,
                              0);
}

// A range bound so large that the monitor and constant fields are in practice unlimited.
constexpr double kAny = 1e300;

void FillDialog_93() {
  ProgramSettings& s = Settings_Setup;
  // A stored size wins; 0 or less falls back to the built layout's height and the standard width.
  // The window is placed by its bottom, at PhotoTop plus the height.
  const int32_t height = s.PhotoHeight > 0 ? s.PhotoHeight : layoutHeight;
  const int32_t width = s.PhotoWidth > 0 ? s.PhotoWidth : Width_Photometry;
  if (!InitializeRecord_ModDialogUt(D(), Items, kItems_Photometry, true, true, StrIn::C(windowTitle),
                                    StrIn::C(title), s.DialogFont, s.DialogFontSize, kItems_Photometry, s.PhotoLeft,
                                    s.PhotoTop + height, width, height, 900))
    return;
  // From here on a failure is reported as "could not be initialized".
  prepared = true;
  const int32_t d = Device();
  const std::string unit = P().Unit;
  // The first row: the buttons and the window list.
  Text(Undo_PhotometryItem, Button_ItemKind, "Undo", "Undo", 4, 18, 56);
  Text(Defaults_Photometry, Button_ItemKind, "Defaults", "Set Defaults", 64, 18, 96);
  Text(WindowSwitch_Photometry, List_ItemKind, "WindowSwitch", "", 420, 18, 94);
  // The source.
  if (Analog()) {
    Text(DacText_Photometry, Text_ItemKind, "DacText", "Excit.", 4, 38, 48);
    Text(DacFilter_Photometry, List_ItemKind, "DacFilter", "", 54, 38, 60);
    Text(FilterDac_Photometry, Drag_ItemKind, "FilterDac", "", 118, 38, 70);
    Drag(FilterDac_Photometry, " V", Fixed_NumberMode, LongReal_ValueType, 9, 2, 0.001, -10.24, 10.24);
    Text(Wavelength_Photometry, Drag_ItemKind, "Wavelength", "", 192, 38, 62);
    Drag(Wavelength_Photometry, unit.c_str(), Fixed_NumberMode, LongReal_ValueType, 7, 0, 1, 250, 800);
  }
  if (Wheel()) {
    Text(FilterPosH_Photometry, Text_ItemKind, "FilterPosH", "Position", 4, 38, 60);
    Text(FilterPos_Photometry, Drag_ItemKind, "FilterPos", "", 66, 38, 50);
    Drag(FilterPos_Photometry, "", Integer_NumberMode, ShortInt_ValueType, 3, 0, 1, 0, 15);
    if (d == 3) {
      Text(SpeedH_Photometry, Text_ItemKind, "SpeedH", "Speed", 124, 38, 50);
      Text(Speed_Photometry, Drag_ItemKind, "Speed", "", 176, 38, 50);
      Drag(Speed_Photometry, "", Integer_NumberMode, ShortInt_ValueType, 3, 0, 1, 0, 7);
    }
  }
  Text(RestingWLH_Photometry, Text_ItemKind, "RestingWLH", "Resting Wavelength", 4, 58, 124);
  Text(Resting_Photometry, Drag_ItemKind, "Resting", "", 130, 58, 70);
  // The resting value is a filter position 0..15 for wheel devices and a wavelength in 250..800
  // otherwise.
  if (Wheel()) Drag(Resting_Photometry, "", Integer_NumberMode, LongReal_ValueType, 3, 0, 1, 0, 15);
  else Drag(Resting_Photometry, unit.c_str(), Fixed_NumberMode, LongReal_ValueType, 7, 0, 1, 250, 800);
  Text(SetRest_Photometry, Button_ItemKind, "SetRest", "Set", 204, 58, 46);
  // Device 5 gets no dead time field.
  if (d != 5) {
    Text(DeadTimeH_Photometry, Text_ItemKind, "DeadTimeH", "Dead Time", 4, 78, 70);
    Text(DeadTime_Photometry, Drag_ItemKind, "DeadTime", "", 76, 78, 90);
    Drag(DeadTime_Photometry, " s", Fixed_NumberMode, LongReal_ValueType, 9, 6, 0.000005, 0, 1e6);
  }
  Text(ShutterType_Photometry, List_ItemKind, "ShutterType", "", 170, 78, 120);
  Text(ShutterOpen_PhotometryItem, Switch_ItemKind, "ShutterOpen", "Shutter Open", 294, 78, 100);
  // The monitors.
  Text(ADBack_Photometry, Text_ItemKind, "ADBack", "", 256, 58, 258, 44);
  // The emission monitors exist only when photometry is configured.
  if (PhotoOn()) {
    Text(Adc1Text_Photometry, Text_ItemKind, "Adc1Text", "Emit-1", 260, 38, 50);
    Text(Adc1Signal_Photometry, List_ItemKind, "Adc1Signal", "", 312, 38, 60);
    Text(Adc1Value_Photometry, FramedNumber_ItemKind, "Adc1Value", "", 376, 38, 80);
    Drag(Adc1Value_Photometry, " V", Fixed_NumberMode, LongReal_ValueType, 9, 4, 0, -kAny, kAny);
    Text(Adc2Text_Photometry, Text_ItemKind, "Adc2Text", "Emit-2", 260, 58, 50);
    Text(Adc2Signal_Photometry, List_ItemKind, "Adc2Signal", "", 312, 58, 60);
    Text(Adc2Value_Photometry, FramedNumber_ItemKind, "Adc2Value", "", 376, 58, 80);
    Drag(Adc2Value_Photometry, " V", Fixed_NumberMode, LongReal_ValueType, 9, 4, 0, -kAny, kAny);
  }
  // The constants of the traces.
  const struct {
    int32_t label, field;
    const char *labelName, *name, *text;
  } constants[6] = {{RmaxH_Photometry, Rmax_Photometry, "RmaxH", "Rmax", "R-max"},
                    {RminH_Photometry, Rmin_Photometry, "RminH", "Rmin", "R-min"},
                    {KdH_Photometry, Kd_Photometry, "KdH", "Kd", "Kd * Sf"},
                    {Background1H_Photometry, Background1_Photometry, "Background1H", "Background1", "Background1"},
                    {Background2H_Photometry, Background2_Photometry, "Background2H", "Background2", "Background2"},
                    {Background3H_Photometry, Background3_Photometry, "Background3H", "Background3", "Background3"}};
  for (int32_t k = 0; k < 6; ++k) {
    // Three constants per row, 170 apart: k = 4 (Background2) sits at left 174 and bottom 116.
    const int32_t left = 4 + (k % 3) * 170, bottom = 98 + (k / 3) * 18;
    Text(constants[k].label, Text_ItemKind, constants[k].labelName, constants[k].text, left, bottom, 76);
    Text(constants[k].field, Drag_ItemKind, constants[k].name, "", left + 78, bottom, 86);
    Drag(constants[k].field, "", Scientific_NumberMode, LongReal_ValueType, 9, 4, 0, -kAny, kAny);
  }
  // Imaging.
  if (ImagingOn()) {
    Text(CreateH_Photometry, Text_ItemKind, "CreateH", "Virtual Traces to create:", 4, 136, 150);
    Text(CreateRatio_Photometry, CheckBox_ItemKind, "CreateRatio", "Ratio", 156, 136, 60);
    Text(CreateCa_Photometry, CheckBox_ItemKind, "CreateCa", "Ca", 218, 136, 50);
    Text(CameraTriggerH_Photometry, Text_ItemKind, "CameraTriggerH", "Camera Trigger", 280, 136, 100);
    Text(CameraTrigger_Photometry, List_ItemKind, "CameraTrigger", "", 382, 136, 80);
    Text(ReloadROI_Photometry, Button_ItemKind, "ReloadROI", "Compute Traces of Marked Targets: All", 4, 154, 250);
    Text(Compute_Photometry, Button_ItemKind, "Compute", "Ratio + Ca", 258, 154, 90);
    Text(ImagingHisto_Photometry, Button_ItemKind, "ImagingHisto", "Compute Histograms of Marked Targets", 4, 172,
         250);
  } else {
    Text(Compute_Photometry, Button_ItemKind, "Compute", "Compute Traces of Marked Targets", 258, 154, 250);
  }
  // The conversion constants and the calibration.
  if (Analog()) {
    // The conversion constants start at 214 for device 1, below its pane buttons at 190, and at
    // 152 for device 4.
    const int32_t top = d == 1 ? 214 : 152;
    Text(WaveToVBack_Photometry, Text_ItemKind, "WaveToVBack", "Wavelength to Volts", 4, top, 510);
    // Device 4 labels the constants volts per nm and wavelength at 0 V, while device 1 calls them
    // slope and offset.
    Text(FSlopeH_Photometry, Text_ItemKind, "FSlopeH", d == 4 ? "Volts/nm" : "Slope", 4, top + 18, 100);
    Text(FSlope_Photometry, Drag_ItemKind, "FSlope", "", 106, top + 18, 110);
    Drag(FSlope_Photometry, "", Scientific_NumberMode, LongReal_ValueType, 11, 6, 0, -kAny, kAny);
    Text(FOffsetH_Photometry, Text_ItemKind, "FOffsetH", d == 4 ? "Wavelength at 0V" : "Offset", 220, top + 18, 110);
    Text(FOffset_Photometry, Drag_ItemKind, "FOffset", "", 332, top + 18, 110);
    Drag(FOffset_Photometry, "", Scientific_NumberMode, LongReal_ValueType, 11, 6, 0, -kAny, kAny);
  }
  // The calibration pane exists only for device 1. It holds two wavelength–voltage pairs, each
  // voltage found by a scan, together with the scan window and the mode list.
  if (d == 1) {
    Text(ShowCalib_Photometry, Pane_ItemKind, "ShowCalib", "Show Calibration", 4, 190, 120);
    Text(HideCalib_Photometry, Pane_ItemKind, "HideCalib", "Hide", 128, 190, 60);
    Text(DegOffsH_Photometry, Text_ItemKind, "DegOffsH", "Angle \xA7", 4, 250, 60);
    Text(DegOffs_Photometry, Drag_ItemKind, "DegOffs", "", 66, 250, 70);
    Drag(DegOffs_Photometry, "\xA1", Fixed_NumberMode, LongReal_ValueType, 5, 0, 1, -90, 90);
    Text(LamdaBack_Photometry, Text_ItemKind, "LamdaBack", "Wavelength Calibration", 4, 272, 250);
    Text(CalibMode_Photometry, List_ItemKind, "CalibMode", "", 4, 290, 160);
    Text(MinVoltH_Photometry, Text_ItemKind, "MinVoltH", "from", 4, 308, 40);
    Text(MinVolt_Photometry, Drag_ItemKind, "MinVolt", "", 46, 308, 70);
    Text(MaxVoltH_Photometry, Text_ItemKind, "MaxVoltH", "to", 120, 308, 30);
    Text(MaxVolt_Photometry, Drag_ItemKind, "MaxVolt", "", 152, 308, 70);
    Text(ComputeFactors_Photometry, Button_ItemKind, "ComputeFactors", "Compute Factors", 4, 326, 120);
    Text(Lamda1H_Photometry, Text_ItemKind, "Lamda1H", "wavelength   -  lower  -      volt", 4, 344, 250);
    Text(Lamda1_Photometry, Drag_ItemKind, "Lamda1", "", 4, 362, 70);
    Text(Scan1_Photometry, Button_ItemKind, "Scan1", "Scan", 78, 362, 50);
    Text(Volt1_Photometry, Drag_ItemKind, "Volt1", "", 132, 362, 70);
    Text(Lamda2H_Photometry, Text_ItemKind, "Lamda2H", "wavelength   -  upper  -      volt", 4, 380, 250);
    Text(Lamda2_Photometry, Drag_ItemKind, "Lamda2", "", 4, 398, 70);
    Text(Scan2_Photometry, Button_ItemKind, "Scan2", "Scan", 78, 398, 50);
    Text(Volt2_Photometry, Drag_ItemKind, "Volt2", "", 132, 398, 70);
    Text(ScanWindow_Photometry, GWindow_ItemKind, "ScanWindow", "", 260, 470, 254, 240);
    Drag(Lamda1_Photometry, unit.c_str(), Fixed_NumberMode, LongReal_ValueType, 7, 0, 1, 250, 800);
    Drag(Lamda2_Photometry, unit.c_str(), Fixed_NumberMode, LongReal_ValueType, 7, 0, 1, 250, 800);
    for (int32_t i : {Volt1_Photometry, Volt2_Photometry, MinVolt_Photometry, MaxVolt_Photometry})
      Drag(i, " V", Fixed_NumberMode, LongReal_ValueType, 9, 2, 0.001, -10.24, 10.24);
  }
  SetColors_DialogUt(D(), nullptr);
}

// Adds the entries prefix+first through prefix+last, e.g. "DA-0" to "DA-7".
void AddEntries(int32_t i, const char* prefix, int32_t first, int32_t last) {
  for (int32_t n = first; n <= last; ++n)
    AddListItem_ModDialogUt(D(), i, StrIn::C((std::string(prefix) + std::to_string(n)).c_str()));
}

// The entry order fixes the numbers the mirrors use. Emit-2 adds a separator at 16 and "off" at
// 17. The camera-trigger list has DA-0..7 at 0..7 and, except for wheel devices, separator, "off"
// and separator at 8..10, then Dig-0..15 at 11..26.
void CreateMenus_95() {
  if (D().items == nullptr) return;
  auto defined = [](int32_t i) { return D().items[i] != nullptr && D().items[i]->kind != NotKnown_ItemKind; };
  if (defined(ShutterType_Photometry)) {
    CreateMenuList_ModDialogUt(D(), ShutterType_Photometry, "");
    for (const char* t : {"No Shutter", "Shutter Controller", "Digital-out 7"})
      AddListItem_ModDialogUt(D(), ShutterType_Photometry, StrIn::C(t));
  }
  // Emit-2 is built together with Emit-1, since FillDialog_93 makes both items together.
  if (defined(Adc1Signal_Photometry)) {
    CreateMenuList_ModDialogUt(D(), Adc1Signal_Photometry, "");
    AddEntries(Adc1Signal_Photometry, "AD-", 0, 15);
    CreateMenuList_ModDialogUt(D(), Adc2Signal_Photometry, "");
    AddEntries(Adc2Signal_Photometry, "AD-", 0, 15);
    AddListItem_ModDialogUt(D(), Adc2Signal_Photometry, "-");
    AddListItem_ModDialogUt(D(), Adc2Signal_Photometry, "off");
  }
  if (defined(DacFilter_Photometry)) {
    CreateMenuList_ModDialogUt(D(), DacFilter_Photometry, "");
    AddEntries(DacFilter_Photometry, "DA-", 0, 7);
  }
  if (defined(CameraTrigger_Photometry)) {
    CreateMenuList_ModDialogUt(D(), CameraTrigger_Photometry, "");
    AddEntries(CameraTrigger_Photometry, "DA-", 0, 7);
    if (!Wheel()) {
      AddListItem_ModDialogUt(D(), CameraTrigger_Photometry, "-");
      AddListItem_ModDialogUt(D(), CameraTrigger_Photometry, "off");
      AddListItem_ModDialogUt(D(), CameraTrigger_Photometry, "-");
      AddEntries(CameraTrigger_Photometry, "Dig-", 0, 15);
    }
  }
  if (defined(CalibMode_Photometry)) {
    CreateMenuList_ModDialogUt(D(), CalibMode_Photometry, "");
    AddListItem_ModDialogUt(D(), CalibMode_Photometry, "Polychrom I - IV");
    AddListItem_ModDialogUt(D(), CalibMode_Photometry, "Polychrom V (linear)");
  }
  if (defined(WindowSwitch_Photometry)) Services_IOControlHooks.createWindowSwitchList(D(), WindowSwitch_Photometry);
}

template <typename T>
void Bind(int32_t i, T* variable, DialogProc execute) {
  // Items the layout did not make are skipped, so one binding list serves every device.
  if (Defined(i)) FillProcField_ModDialogUt(D(), i, variable, execute, nullptr);
}
void Button(int32_t i, DialogProc execute) {
  if (Defined(i)) FillProcField_ModDialogUt(D(), i, static_cast<bool*>(nullptr), execute, nullptr);
}

// Binds every item to its variable and procedure, after refreshing the list mirrors so the lists
// open on the record's values. It then sets visibility from the record and installs the window's
// own procedures.
void FillProcs_127() {
  PhotoParams& p = P();
  EntriesFromRecord();
  Button(Undo_PhotometryItem, HandleUndo_114);
  Button(Defaults_Photometry, SetDefaults_80);
  Bind(WindowSwitch_Photometry, &switchEntry, SwitchToWindow_118);
  Bind(DacFilter_Photometry, &dacEntry, ChangeFilterDac_121);
  Bind(FilterDac_Photometry, &FilterVolts_Photometry, SetFilterDac_120);
  Bind(Wavelength_Photometry, &p.WaveLength0, SetWavelengthItem);
  Bind(FilterPos_Photometry, &p.FilterPos, SetSpeedAndFilterPos_102);
  Bind(Speed_Photometry, &p.Speed, SetSpeedAndFilterPos_102);
  Bind(Resting_Photometry, &p.Resting, DoSetResting_107);
  Button(SetRest_Photometry, SetResting_108);
  Bind(DeadTime_Photometry, &p.DeadTime, nullptr);
  Bind(ShutterType_Photometry, &p.Shutter, SetShutterType_123);
  Bind(ShutterOpen_PhotometryItem, &ShutterOpen_Photometry, SetShutter_104);
  // Lists bind to the mirror bytes rather than to the record; their procedures copy the chosen
  // entry into the record.
  Bind(Adc1Signal_Photometry, &adc1Entry, ChangeAdc1);
  Bind(Adc1Value_Photometry, &Emission1_Photometry, nullptr);
  Bind(Adc2Signal_Photometry, &adc2Entry, ActivateAdc2_124);
  Bind(Adc2Value_Photometry, &Emission2_Photometry, nullptr);
  Bind(Rmax_Photometry, &p.Rmax, nullptr);
  Bind(Rmin_Photometry, &p.Rmin, nullptr);
  Bind(Kd_Photometry, &p.Kd, nullptr);
  Bind(Background1_Photometry, &p.Background1, nullptr);
  Bind(Background2_Photometry, &p.Background2, nullptr);
  Bind(Background3_Photometry, &p.Background3, nullptr);
  Bind(CreateRatio_Photometry, &p.CreateRatio, nullptr);
  Bind(CreateCa_Photometry, &p.CreateCa, nullptr);
  Bind(CameraTrigger_Photometry, &triggerEntry, ChangeCameraTrigger_101);
  Button(ReloadROI_Photometry, ReloadROI_64);
  Button(Compute_Photometry, RecomputeMarked_63);
  Button(ImagingHisto_Photometry, GetHistograms_65);
  Bind(FSlope_Photometry, &p.FSlope, ShowWavelength_87);
  Bind(FOffset_Photometry, &p.FOffset, ShowWavelength_87);
  Bind(DegOffs_Photometry, &p.DegreeOffset, ShowWavelength_87);
  Bind(CalibMode_Photometry, reinterpret_cast<uint8_t*>(&p.CalibrationMode), ChangeCalibMode_122);
  Bind(MinVolt_Photometry, &p.MinVolt, nullptr);
  Bind(MaxVolt_Photometry, &p.MaxVolt, nullptr);
  Bind(Lamda1_Photometry, &p.WaveLength1, nullptr);
  Bind(Lamda2_Photometry, &p.WaveLength2, nullptr);
  Bind(Volt1_Photometry, &p.Volt1, nullptr);
  Bind(Volt2_Photometry, &p.Volt2, nullptr);
  Button(Scan1_Photometry, DoScan1_90);
  Button(Scan2_Photometry, DoScan2_91);
  Button(ComputeFactors_Photometry, ComputeFactors_88);
  Bind(ShowCalib_Photometry, &paneOn[0], ShowCalibration_112);
  Bind(HideCalib_Photometry, &paneOn[1], HideCalibration_111);
  // The scan window is drawn by UpdateWindow_99.
  if (Defined(ScanWindow_Photometry)) D().items[ScanWindow_Photometry]->drawProc = UpdateWindow_99;
  Show(ShutterOpen_PhotometryItem, p.Shutter != 0);
  Enable(Adc2Value_Photometry, p.Adc2Signal != 17);
  // With imaging on device 1 the Emit-1 monitor starts hidden; DoScan1_90 shows it.
  if (ImagingOn() && Device() == 1)
    for (int32_t i : {Adc1Value_Photometry, Adc1Signal_Photometry, Adc1Text_Photometry}) Show(i, false);
  if (Defined(CameraTrigger_Photometry) && !Wheel()) EnableItemInList_ModDialogUt(D(), CameraTrigger_Photometry, 10, false);
  const bool grating = p.CalibrationMode == 0;
  Show(DegOffsH_Photometry, grating);
  Show(DegOffs_Photometry, grating);
  SetProcs_ModDialog(&D(), D().helpProc, D().itemProc, HandleActivate, HandleDeactivate_117, BeforeEvent_125,
                     D().keyUnprocessedProc, D().keyAfterProc, D().updateProc, HideDialog_116, BroadcastCall_126,
                     D().executeQueryProc);
  if (Wheel()) SetDigMode_IOControls(false);
}

// The AD and DA entries the interface has; the stimulus DA is not offered.
void UpdateChannelLists_94() {
  // List item numbers are 1-based here, so DA-n is item n+1. DAs beyond the interface's count are
  // disabled in both lists.
  if (!Open()) return;
  const int32_t das = NumberDacChannels_TanqBase;
  if (Defined(DacFilter_Photometry))
    for (int32_t da = 0; da < 8; ++da)
      EnableItemInList_ModDialogUt(D(), DacFilter_Photometry, da + 1, da < das);
  if (Defined(CameraTrigger_Photometry))
    for (int32_t da = 0; da < 8; ++da)
      EnableItemInList_ModDialogUt(D(), CameraTrigger_Photometry, da + 1, da < das);
}

bool OpenDialog(bool loadLayout) {
  // Clears the record and the prepared flag before building, so the failure alert reflects this
  // attempt.
  ClearRecord_ModDialogUt(D());
  prepared = false;
  return Initialize_ModDialog(&D(), 2, FillDialog_93, CreateMenus_95, loadLayout, true, false, false, false,
                              StrIn::C(title));
}

}  // namespace

// Heights without the calibration pane: 195 for device 1, 170 for the wheel devices 2 and 3, 230
// for device 4 and 115 for any other.
int32_t LayoutHeight_Photometry(int32_t device) {
  switch (device) {
    case 1: return 195;
    case 2:
    case 3: return 170;
    case 4: return 230;
    default: return 115;
  }
}

// Only items that exist in a showing window are redrawn, so callers need not check the device's
// layout.
void Redraw_Photometry(int32_t item) {
  if (Defined(item) && D().showing) UpdateItem_ModDialog(&D(), item);
}

bool InitFilterDac_100() {
  const PhotoParams& p = P();
  const ProgramSettings& s = Settings_Setup;
  if (Analog()) {
    if (p.DacFilter >= 0 && p.DacFilter <= 7 && Services_IOControlHooks.isStimDac(p.DacFilter)) {
      Line(std::string(" ## ") + title + "-DAC used for Stim-DAC ## ");
      return false;
    }
    if (s.TestTrigMode == 1 && s.TestTrigChannel == p.DacFilter) {
      Line(std::string(" ## ") + title + "-DAC used for Trigger-DAC ## ");
      return false;
    }
    if (p.DacFilter >= 0 && p.DacFilter <= 7) SetDacScale(p.DacFilter);
    return true;
  }
  if (Wheel()) {
    if (s.TestTrigMode == 3 && s.TestTrigBit >= 0 && s.TestTrigBit <= 7) {
      char last[64];
      std::snprintf(last, sizeof last, " ##       Trigger-out is digital line%3d    ## ", int(s.TestTrigBit));
      Line(std::string(" ## ") + title + ": Digital port used for Trigger-out ## ");
      Line(std::string(" ## ") + title + ": uses digital lines 0 to 7         ## ");
      Line(last);
      return false;
    }
  }
  return true;
}

// Shows the emission voltages, reading nothing while acquiring or running a protocol, when
// photometry is off, when the window is closed or inactive, or without hardware access. With
// immediate set the AD is sampled; otherwise the value the digitizer last showed is used.
void ReadAndDisplayAD_84(bool immediate) {
  const PhotoParams& p = P();
  const StimBaseState& st = State_StimBase;
  if (!PhotoOn() || st.Acquiring || st.ProtocolRunning || !Open() || !D().active ||
      !Services_IOControlHooks.allowHardwareAccess())
    return;
  auto read = [immediate](int32_t ad) {
    // Channels outside 0..15, such as "off" (17), read as 0.
    if (ad < 0 || ad > 15) return 0.0;
    return immediate ? ReadAdcReal_Tanq(ad) : IO_Digitizer.Adc[ad].LastShown;
  };
  Emission1_Photometry = read(p.Adc1Signal);
  Redraw_Photometry(Adc1Value_Photometry);
  // Emit-2 is read only when it is not off and the interface allows it.
  if (p.Adc2Signal != 17 && Services_IOControlHooks.enableTanq()) {
    Emission2_Photometry = read(p.Adc2Signal);
    Redraw_Photometry(Adc2Value_Photometry);
  }
  // The next poll comes 0.3 s later; BeforeEvent_125 waits for this time.
  nextReading = GetTime_RealTime() + 0.3;
}

// Opens the window for the configured device and returns false only when it could not be made. It
// returns true at once when the window is already open, or when PhotoKind and ImagingKind are both
// 0 or below and Vistrel is off. reset forces the stored size back to the built layout.
bool Initialize_Photometry(bool reset) {
  ProgramSettings& s = Settings_Setup;
  if (Open()) return true;
  if (s.PhotoKind <= 0 && s.ImagingKind <= 0 && !s.Vistrel) return true;
  ReadDebugMode_Photometry();
  PhotoParams& p = P();
  // A record older than version 1 gets a dead time, neutral calcium constants, no backgrounds and
  // the default trace choices.
  if (p.Version < 1) {
    p.DeadTime = 0.002;
    p.Rmax = 1, p.Rmin = 0, p.Kd = 1;
    p.Background1 = p.Background2 = p.Background3 = 0;
    p.CreateW1 = p.CreateW2 = p.CreateW3 = true;
    p.CreateRatio = p.CreateCa = false;
  }
  SetTitle();
  layoutHeight = LayoutHeight_Photometry(Device());
  // Only device 1 may zoom beyond the layout, to show its calibration.
  zoomHeight = Device() == 1 ? ZoomHeight_Photometry : layoutHeight;
  if (reset || s.PhotoHeight <= 0) s.PhotoHeight = int16_t(layoutHeight);
  if (reset || s.PhotoWidth <= 0) s.PhotoWidth = int16_t(Width_Photometry);
  // The calibration pane is hidden whenever the window is made.
  if (Device() == 1) s.PhotoHeight = int16_t(layoutHeight);
  // The user's stored layout of the window (its ".dia" file) is loaded over
  // the built one. That file is named after the bare title, the same for
  // every light source, while items, places and the window title are the
  // source's: a layout stored for another source (its title names that
  // source) is put aside and the window made again as built.
  bool opened = OpenDialog(true);
  if (opened && Open() && !Equal_Strings(D().items[0]->text, StrIn::C(windowTitle))) {
    Shutdown_ModDialog(&D());
    opened = OpenDialog(false);
  }
  if (!opened) {
    Beep_Alert();
    Alert(std::string(title) + (prepared ? " dialog could not be initialized!" : " dialog could not be created!"));
    return false;
  }
  if (!Open()) {
    Alert(std::string(title) + " dialog could not be created!");
    return false;
  }
  // The calibration starts hidden, also when the layout was stored with it
  // shown (and the window as tall as the calibration needs).
  if (Device() == 1) SetWindowPos_ModDialog(&D(), 0, 0, layoutHeight, 0);
  // Caps zooming at the standard width and zoomHeight.
  SetMaxZoom_ModDialogUt(D(), s.PhotoLeft, s.PhotoTop, Width_Photometry, zoomHeight, false, false);
  // Procedures and list limits need the items, so they follow the open.
  FillProcs_127();
  UpdateChannelLists_94();
  if (Device() == 1) {
    // Device 1 has two panes: the Hide item selects pane 1 and Show Calibration pane 2, and the
    // window starts in pane 1.
    SetPaneRange_ModDialogUt(D(), 2, 1, 23);
    D().items[HideCalib_Photometry]->paneNumber = 1;
    D().items[ShowCalib_Photometry]->paneNumber = 2;
    SetPane_109(HideCalib_Photometry);
  }
  if (SwitchIndex_Photometry >= 0)
    SetSwitchProc_WindowSwitch(SwitchIndex_Photometry, StrIn::C(title), &D(), Configure_Photometry);
  // When InitDialog_PhotometryPgf fails, false is returned and the window is left open.
  if (!InitDialog_PhotometryPgf()) return false;
  // The window is shown only when there is a device and the settings say it was showing.
  if (Device() != 0 && s.PhotoShow) Show_ModDialog(&D());
  Update_ModDialog(&D());
  // Device 0 has no light to set, so it gets no DAC check and no resting setting.
  if (Device() != 0) {
    InitFilterDac_100();
    SetResting_108();
  }
  StoreAndAlert_ModDialog(&D(), StrIn::C(title));
  return true;
}

// Window-switch procedure: brings up the window for the configured option, rebuilding it when the
// option names another device. It is refused with a beep while switching is not allowed; with
// Vistrel set, only the record is reset to device 0.
void Configure_Photometry() {
  ProgramSettings& s = Settings_Setup;
  PhotoParams& p = P();
  if (!AllowToSwitch_WindowSwitch()) {
    Beep_Alert();
    return;
  }
  if (s.Vistrel) {
    InitParams_79(p, 0);
    return;
  }
  // Imaging takes precedence over photometry when both are configured.
  const int32_t option = s.ImagingKind > 0 ? s.ImagingKind : s.PhotoKind;
  const char* name = s.ImagingKind > 0 ? "Imaging" : "Photometry";
  if (option <= 0) {
    const std::string text = std::string("The ") + name + " Option in the Configuration Window has not been activated yet!";
    // During acquisition or a protocol the message goes to the alert line instead of a dialog.
    if (State_StimBase.ProtocolRunning || State_StimBase.Acquiring) {
      Line(text);
    } else {
      Beep_Alert();
      Alert(text);
    }
    return;
  }
  // For a new device, the old window is shut, the record takes the new device's defaults, and the
  // window is rebuilt at the standard position with the built size.
  if (option != p.Device) {
    Deactivate_Photometry();
    InitParams_79(p, Photo_Device(option));
    s.PhotoLeft = 60, s.PhotoTop = 98, s.PhotoWidth = 0, s.PhotoHeight = 0, s.PhotoShow = false;
    Initialize_Photometry(true);
  } else if (option == 5) {
    p.DeadTime = 0, p.Resting = 0, p.Adc1Signal = 17, p.DacFilter = 9, p.Shutter = 0;
  }
  // Undo returns to this state.
  Undo_Photometry = p;
  nextReading = 0;
  // Initialize_Photometry returns true at once when the window is already open, so after a rebuild
  // above this call only leads to showing it.
  if (Initialize_Photometry(false) && Open()) {
    UpdateChannelLists_94();
    Show_ModDialog(&D());
    BringToFront_ModDialog(&D());
    if (Wheel()) {
      // A stored position outside 0..15 becomes 0 before it is sent.
      if (p.FilterPos < 0 || p.FilterPos > 15) p.FilterPos = 0;
      SetSpeedAndFilterPos_102();
    } else if (Analog()) {
      // The wavelength is converted to volts; a voltage that is not finite, or larger in size than
      // MaxVolt, is replaced by 0 V before output.
      double volts = WavelengthToVolts_Photometry(p.WaveLength0);
      if (!std::isfinite(volts) || std::fabs(volts) > p.MaxVolt) volts = 0;
      FilterVolts_Photometry = volts;
      SetFilterDac_120();
    }
    Update_ModDialog(&D());
  }
  // Runs whether or not the window opened.
  UpdatePhoto_PgfFill();
}

// Takes slot n of the window switch and advances n for the next window.
void AddWindow_Photometry(int32_t& n) {
  SetTitle();
  SetSwitchProc_WindowSwitch(n, StrIn::C(title), &D(), Configure_Photometry);
  SwitchIndex_Photometry = n;
  ++n;
}

// Shuts the sequence part and the window, clears the stored size and visibility, and sets device
// 5, the value the next configuration compares its option against.
void Deactivate_Photometry() {
  ProgramSettings& s = Settings_Setup;
  Shutdown_PhotometryPgf();
  Shutdown_Photometry();
  s.PhotoWidth = 0, s.PhotoHeight = 0, s.PhotoShow = false;
  P().Device = 5;
}

// Returns the light to resting before closing, then sizes the temporary buffer to 0 and resets the
// imaging communication mode, even when the window was not open.
void Shutdown_Photometry() {
  if (D().open) {
    SetResting_108();
    Shutdown_ModDialog(&D());
  }
  CreateTempBuffer_55(0);
  ImagingCommMode_Photometry = 0;
}

// ---- the calibration --------------------------------------------------------------------------

void GetMaximum_89(int32_t scan, double& result) {
  // Sweeps the filter DAC from MinVolt to MaxVolt in 400 steps while sampling Emit-1, plots the
  // readings, and returns in result the voltage with the largest reading, also written in the scan
  // window. When no maximum is found, result is left unchanged.
  PhotoParams& p = P();
  ResetDacs_83();
  // The negated tests also catch NaN: a lower limit that is NaN or below -10 V becomes -10 V, and
  // an upper limit that is NaN or above 10 V becomes 10 V.
  if (!(p.MinVolt >= -10)) p.MinVolt = -10;
  if (!(p.MaxVolt <= 10)) p.MaxVolt = 10;
  Redraw_Photometry(MinVolt_Photometry);
  Redraw_Photometry(MaxVolt_Photometry);
  // The step width puts step 398 on MaxVolt: a range of -10..10 V gives 20/398 ≈ 0.0503 V per
  // step.
  const double width = (p.MaxVolt - p.MinVolt) / 398;
  const int32_t da = p.DacFilter >= 0 && p.DacFilter <= 7 ? p.DacFilter : 0;
  const int32_t ad = p.Adc1Signal >= 0 && p.Adc1Signal <= 15 ? p.Adc1Signal : 0;
  for (int32_t i = 0; i < kSteps; ++i) {
    double volts = p.MinVolt + i * width;
    const int16_t units = int16_t(VoltsToDacUnits_Tanq(da, volts));
    // Each step is held for five samples at the 1 ms interval.
    for (int32_t k = 0; k < 5; ++k) scanBuffer[5 * i + k] = units;
  }
  for (int32_t k = 5 * kSteps; k < kScanSamples; ++k) scanBuffer[k] = 0;
  double interval = 0.001;
  StimAndSample_Tanq(da, ad, interval, scanBuffer, scanBuffer, kScanSamples, 5 * kSteps + 1);
  int16_t* r = ScanReadings_Photometry;
  // The reading of step i is sample 5i+5, the first sample after its own five; the last step's
  // reading is sample 2000, in the zeroed tail.
  for (int32_t i = 0; i < kSteps; ++i) r[i] = scanBuffer[5 * i + 5];
  // Without an interface the run returns the template itself; a scan then
  // shows only the simulated peak.
  if (Status_Tanq() == 0) {
    std::fill(r, r + kSteps, int16_t(0));
    // The simulated peak is at step 100 for the lower scan and 300 for the upper one, which puts
    // the result 100 or 300 steps above MinVolt.
    r[scan == 0 ? 100 : 300] = 32000;
  }
  int32_t low = 0, high = 0, lowIndex = 0, highIndex = 0;
  Limits_VectorInt(r, kSteps, low, high, lowIndex, highIndex, true);
  GraphicsWindow* w = ScanWindow();
  if (w != nullptr) {
    ClearWindow_Graphics(w);
    SetScaling_Graphics(w, 0, 0, 1, 1);
  }
  char text[40];
  // Both indices being 0 means the extremes lie at the first step, which is taken as no maximum.
  if (lowIndex > 0 || highIndex > 0) {
    result = p.MinVolt + highIndex * width;
    std::snprintf(text, sizeof text, "max at:%8.3f V", result);
  } else {
    std::snprintf(text, sizeof text, "no max found");
  }
  if (w == nullptr) return;
  Text_Graphics(w, 0.02, 0.88, StrIn::C(text));
  // A flat curve, where high equals low, gets a range of one unit so the scaling is not empty.
  SetScalingInt_Graphics(w, 0, low, kSteps, high > low ? high : low + 1);
  PolylineInt16_GraphPoly(w, 0, 0, kSteps, r, kSteps, true, false, false);
}

void DoScan1_90() {
  GetMaximum_89(0, P().Volt1);
  Redraw_Photometry(Volt1_Photometry);
  // The first scan reveals the Emit-1 monitor that was hidden for imaging on device 1.
  if (ImagingOn() && Device() == 1 && Defined(Adc1Value_Photometry) && D().items[Adc1Value_Photometry]->hidden) {
    for (int32_t i : {Adc1Value_Photometry, Adc1Signal_Photometry, Adc1Text_Photometry}) Show(i, true);
    Update_ModDialog(&D());
  }
}

void DoScan2_91() {
  GetMaximum_89(1, P().Volt2);
  Redraw_Photometry(Volt2_Photometry);
}

// Fits the wavelength law to the two calibration points. In linear mode, wavelength = FSlope·V +
// FOffset, so 340 at 1 V and 380 at 2 V give slope 40 and offset 300. Mode 0 makes the same fit on
// 2π·ArcSin_82 of the wavelengths. Nothing is stored when a point has no arcsine or the fit is
// degenerate.
void ComputeFactors_88() {
  PhotoParams& p = P();
  const double l1 = p.WaveLength1, l2 = p.WaveLength2, v1 = p.Volt1, v2 = p.Volt2;
  double slope = 0, offset = 0;
  if (p.CalibrationMode != 0) {
    slope = (l1 - l2) / (v1 - v2);
    offset = l1 - slope * v1;
  } else {
    const double a1 = ArcSin_82(l1), a2 = ArcSin_82(l2);
    slope = kTwoPi * (a1 - a2) / (v1 - v2);
    offset = kTwoPi * a1 - slope * v1;
    // The arcsines are checked after the fit is computed but before anything is stored, so the old
    // factors stay.
    if (!std::isfinite(a1) || !std::isfinite(a2)) {
      Alert(std::string(title) + ": a calibration wavelength lies beyond the grating's range; the factors are kept.");
      return;
    }
  }
  // Equal voltages (or wavelengths) give no law; the old one stays.
  if (!std::isfinite(slope) || !std::isfinite(offset) || slope == 0) {
    Alert(std::string(title) + ": the two calibration points need different voltages and wavelengths; the "
                               "factors are kept.");
    return;
  }
  p.FSlope = slope;
  p.FOffset = offset;
  Redraw_Photometry(FSlope_Photometry);
  Redraw_Photometry(FOffset_Photometry);
  ShowWavelength_87();
}

// ---- the protocol event ------------------------------------------------------------------------

void ExtractEventParams_52(const ProtocolEvent* event, double& resting, double& wavelength, int32_t& speed,
                           bool& restGiven, bool& wavelengthGiven, bool& setRest, bool& speedGiven,
                           bool& openShutter, bool& closeShutter) {
  // Copies the event's photometry parameters out; the event itself is not changed.
  const PhotometryParams& e = Params_ProtBase<PhotometryParams>(const_cast<ProtocolEvent*>(event));
  resting = e.restWavelength;
  wavelength = e.wavelength;
  speed = e.speed;
  restGiven = e.restGiven;
  wavelengthGiven = e.wavelengthGiven;
  setRest = e.setRest;
  speedGiven = e.speedGiven;
  openShutter = e.openShutter;
  closeShutter = e.closeShutter;
}

// Applies a protocol event for devices 1 to 4 in a fixed order: speed, resting value, resting
// setting, shutter, then wavelength. Close takes precedence over open when both are set.
void ExecuteEvent_Photometry(ProtocolEvent* event) {
  if (event == nullptr || Device() < 1 || Device() > 4) return;
  double resting = 0, wavelength = 0;
  int32_t speed = 0;
  bool restGiven = false, wavelengthGiven = false, setRest = false, speedGiven = false, open = false, close = false;
  ExtractEventParams_52(event, resting, wavelength, speed, restGiven, wavelengthGiven, setRest, speedGiven, open,
                        close);
  PhotoParams& p = P();
  // Speed and shutter act only when the device has them.
  if (HasSpeed_Photometry() && speedGiven) {
    p.Speed = int16_t(speed);
    Redraw_Photometry(Speed_Photometry);
  }
  if (restGiven) {
    p.Resting = resting;
    Redraw_Photometry(Resting_Photometry);
  }
  if (setRest) SetResting_108();
  if (HasShutter_Photometry()) {
    if (close) CloseShutter_106();
    else if (open) OpenShutter_105();
  }
  if (wavelengthGiven) {
    if (Analog()) {
      p.WaveLength0 = wavelength;
      SetWavelength_86();
      Redraw_Photometry(Wavelength_Photometry);
    } else {
      // For filter devices the wavelength value is a filter position: it is clamped to the int16
      // range and rounded, so 3.6 selects position 4, and NaN gives 0.
      const double position = std::isfinite(wavelength) ? std::clamp(wavelength, -32768.0, 32767.0) : 0.0;
      p.FilterPos = int16_t(std::lround(position));
      DoSetFilterPos_103();
    }
  }
}
