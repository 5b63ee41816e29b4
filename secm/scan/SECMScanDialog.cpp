/*
 * Builds the Scan window and keeps its values consistent with the scan engine. FillDialog places
 * the items, FillLists fills the lists in the order the mode table and the channel and axis codes
 * expect, and FillProcs binds each item to a field of Controls_SECMScan or an engine global,
 * together with an edit procedure. Choosing a mode runs SetScanMode: it hides every item, shows
 * those ItemsOf lists for the mode, loads the mode's saved values, and sets limits and the speed
 * range. The edit procedures derive dependent values: sample counts snapped to the axis
 * resolution, resolutions, the pull-up speed, a duplicate-free channel triple and the experiment
 * time. BeforeEvent steps the running scan through DoScan_SECMScan, and SyncSwitches_SECMScan
 * mirrors the engine's state into the three switches.
 */
#include "secm/scan/SECMScanDialog.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <vector>

#include "control/ControlPool.h"
#include "control/CopyToClipboard.h"
#include "control/DialogUt.h"
#include "core/Tree.h"
#include "dialogs/Alert.h"
#include "dialogs/InputDialog.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "display/OsciDialog.h"
#include "protocols/ProtBase.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/scan/SECM2DScan.h"
#include "secm/scan/SECMAmpl.h"
#include "secm/scan/SECMHPGL.h"
#include "secm/scan/SECMScan.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

DialogRecord Dialog_SECMScan{};

namespace {

// Items are addressed 1..kItems_SECMScan, as in SetScanMode's loop, so the array has one extra
// slot.
DialogItem* Items[kItems_SECMScan + 1];
// The window writes these when clicked; SyncSwitches_SECMScan overwrites them from
// Controls_SECMScan, and it always resets stopSwitch, so Stop behaves as a push button.
bool startSwitch = false, stopSwitch = false, goBackSwitch = false, templateButton = false;
// Makes Activate rebuild the protocol list only on the first activation after a deactivation or
// shutdown.
bool wasActive = false;

DialogRecord& D() { return Dialog_SECMScan; }
ScanControls& W() { return Controls_SECMScan; }
const SECMHardware& HW() { return HW_SECMGlobal; }
uint8_t Mode() { return ScanParam_SECMScan.ScanMode; }

// Every helper below checks this first, so all of them do nothing before the window's items exist.
bool Defined(int32_t i) { return D().items != nullptr && D().items[i] != nullptr && D().items[i]->defined; }
DialogItem& It(int32_t i) { return *D().items[i]; }
// Redraws only while the window is open; values still change while it is closed.
void Redraw(int32_t i) {
  if (D().open && Defined(i)) UpdateItem_ModDialog(&D(), i);
}
void RedrawAll() {
  if (D().open) Update_ModDialog(&D());
}
void Enable(int32_t i, bool on) {
  if (Defined(i)) It(i).enabled = on;
}
// A value item and its header (the item before it) shown or hidden.
void Show(int32_t i, bool on) {
  if (!Defined(i)) return;
  It(i).hidden = !on;
  // The Accuracy item's header is item 33 and the protocol list's is item 39; any other item takes
  // i - 1, which is changed only when it is a text item.
  const int32_t header = i == Accuracy_SECMScan ? 33 : i == SequenceList_SECMScan ? 39 : i - 1;
  if (header >= 1 && Defined(header) && It(header).kind == Text_ItemKind) It(header).hidden = !on;
}
void Label(int32_t i, const char* text) {
  // snprintf truncates the text to the item's field.
  if (Defined(i)) std::snprintf(It(i).text, sizeof It(i).text, "%s", text);
}
void Drag(int32_t i, const char* unit, uint8_t mode, int16_t digits, double step, double minimum, double maximum,
          ValueType type, double scale = 1.0, int16_t length = 9) {
  if (Defined(i))
    FillDragField_ModDialogUt(D(), i, StrIn::C(unit), mode, type, length, digits, step, minimum, maximum, scale,
                              true, 0);
}
// Changes range and drag step in place, without filling the field again.
void Limits(int32_t i, double minimum, double maximum, double step) {
  if (!Defined(i)) return;
  It(i).minimum = minimum;
  It(i).maximum = maximum;
  It(i).part.drag.step = step;
}
void Unit(int32_t i, const char* unit) {
  if (Defined(i)) std::snprintf(It(i).unit, sizeof It(i).unit, "%s", unit);
}

// A range of a hardware value held finite and positive.
double Finite(double v, double fallback) { return std::isfinite(v) && v > 0.0 ? v : fallback; }
// Half the Z piezo range, 50 µm while the configured range is unset or invalid.
double HalfZ() { return 0.5 * Finite(HW().ZPiezoRange, 100.0); }
double DefaultSpeed() { return Finite(SECMSettings_SECMGlobal.DefaultSpeed, 100.0); }
double XXRange() { return Finite(HW().AxisRange[0], 25000.0); }
double YYRange() { return Finite(HW().AxisRange[1], 25000.0); }
double ZZRange() { return Finite(HW().AxisRange[2], 50000.0); }
// Steps of the motors and the encoder; one at 0, below or NaN counts as
// the finest step.
double Step(double v) { return Finite(v, 1e-4); }
// XX uses StepResolution[2], Y uses [1], Z uses [0], and the encoder uses CounterResolution.
double XXStep() { return Step(HW().StepResolution[2]); }
double YStep() { return Step(HW().StepResolution[1]); }
double ZStep() { return Step(HW().StepResolution[0]); }
double Encoder() { return Step(HW().CounterResolution); }

// Sets both the engine's minimum magnitude, which StartTheScan and DoSetSpeed enforce, and the
// speed item's range, with the drag step equal to that minimum.
void Speed(double minimum, double maximum, double minSpeed) {
  MinSpeed_SECMScan = minSpeed;
  Limits(Speed_SECMScan, minimum, maximum, minSpeed);
}
// For example, with a default speed of 100 the range is -100..100.
void SymmetricSpeed(double minSpeed) { Speed(-DefaultSpeed(), DefaultSpeed(), minSpeed); }

// ---- building ----------------------------------------------------------------------------

void Define(int32_t i, ItemKind kind, const char* name, const char* text, int32_t left, int32_t bottom,
            int32_t width, int32_t height) {
  FillTextField_ModDialogUt(D(), i, kind, StrIn::C(name), kind != Text_ItemKind, StrIn::C(text), left, bottom, width,
                            height);
}

void FillDialog() {
  // Columns are 75 px apart; the first row holds the mode list and the three switches.
  const int32_t col[6] = {5, 80, 155, 230, 305, 380};
  Define(63, Text_ItemKind, "ScanModeH", "Scan Mode", 5, 20, 70, 14);
  Define(ScanMode_SECMScanItem, List_ItemKind, "ScanMode", "", 80, 20, 145, 15);
  Define(StartScan_SECMScanItem, Switch_ItemKind, "StartScan", "Start scan", 230, 22, 70, 19);
  Define(Stop_SECMScanItem, Switch_ItemKind, "Stop", "Stop", 305, 22, 70, 19);
  Define(GoBack_SECMScanItem, Switch_ItemKind, "GoBack", "Go back", 380, 22, 70, 19);
  // Rows of headers (bottom 45, 85, 124) and values (61, 101, 140).
  struct Place {
    int32_t header, value, column, row;
    const char* headerName;
    const char* headerText;
    ItemKind kind;
    const char* name;
  };
  // Several entries share a cell (Cycles and LineWait, AxisMode and SpeedError, YSlope and
  // TotalSamples, XOffset and Distance, YOffset and StepTime); the mode's shown items decide which
  // is visible.
  const Place places[] = {
      {1, MeasureMode_SECMScan, 0, 0, "FirstChannelH", "Measure Mode", List_ItemKind, "MeasureMode"},
      {3, SecondChannel_SECMScan, 1, 0, "SecondChannelH", "2nd Trace", List_ItemKind, "SecondChannel"},
      {5, ThirdChannel_SECMScan, 2, 0, "ThirdChannelH", "3rd Trace", List_ItemKind, "ThirdChannel"},
      {7, Current_SECMScan, 3, 0, "AD_InputH", "Current", FramedNumber_ItemKind, "Current"},
      {9, Speed_SECMScan, 4, 0, "SpeedH", "Speed [\xB5m/s]", Drag_ItemKind, "Speed"},
      {24, AxisMode_SECMScan, 5, 0, "AxisSelectH", "Axis Select", List_ItemKind, "AxisMode"},
      {15, Width_SECMScan, 0, 1, "WidthH", "X Width [\xB5m]", Drag_ItemKind, "Width"},
      {17, XSamples_SECMScan, 1, 1, "XSamplesH", "Samples", Drag_ItemKind, "XSamples"},
      {19, XResolution_SECMScan, 2, 1, "XResH", "[\xB5m/Sample]", FramedNumber_ItemKind, "XResolution"},
      {21, XSlope_SECMScan, 3, 1, "SlopeH", "Slope (X)", Drag_ItemKind, "XSlope"},
      {26, Cycles_SECMScan, 4, 1, "CyclesH", "Cycles", Drag_ItemKind, "Cycles"},
      {29, ExpTime_SECMScan, 5, 1, "ExpTimeH", "Exp. Time", FramedNumber_ItemKind, "ExpTime"},
      {31, LineWait_SECMScan, 4, 1, "LineWaitH", "Line Wait [s]", Drag_ItemKind, "LineWait"},
      {37, SpeedError_SECMScan, 5, 0, "SpeedErrorH", "Speed Error", FramedNumber_ItemKind, "SpeedError"},
      {42, Height_SECMScan, 0, 2, "HeightH", "Y Width [\xB5m]", Drag_ItemKind, "Height"},
      {44, YSamples_SECMScan, 1, 2, "YSamplesH", "Samples (Y)", Drag_ItemKind, "YSamples"},
      {46, YResolution_SECMScan, 2, 2, "YResH", "[\xB5m/Sample]", FramedNumber_ItemKind, "YResolution"},
      {48, YSlope_SECMScan, 3, 2, "YSlopeH", "Slope (Y)", Drag_ItemKind, "YSlope"},
      {52, TotalSamples_SECMScan, 3, 2, "TSamplesH", "Samples", FramedNumber_ItemKind, "TotalSamples"},
      {54, XOffset_SECMScan, 4, 2, "XOffsetH", "X Offset [\xB5m]", Drag_ItemKind, "XOffset"},
      {56, YOffset_SECMScan, 5, 2, "YOffsetH", "Y Offset [\xB5m]", Drag_ItemKind, "YOffset"},
      {58, Distance_SECMScan, 4, 2, "DistanceH", "Distance [\xB5m]", Drag_ItemKind, "Distance"},
      {61, StepTime_SECMScan, 5, 2, "StepTimeH", "Step Time [ms]", Drag_ItemKind, "StepTimeItem"},
  };
  const int32_t headerRows[3] = {45, 85, 124}, valueRows[3] = {61, 101, 140};
  // Each header is 70×14 and its value 70×15, in the same column.
  for (const Place& p : places) {
    Define(p.header, Text_ItemKind, p.headerName, p.headerText, col[p.column], headerRows[p.row], 70, 14);
    Define(p.value, p.kind, p.name, "", col[p.column], valueRows[p.row], 70, 15);
  }
  Define(33, Text_ItemKind, "StopLevelH", "Stop Level", 230, 85, 145, 14);
  Define(BreakKind_SECMScan, List_ItemKind, "BreakKind", "", 230, 101, 70, 15);
  Define(Accuracy_SECMScan, Drag_ItemKind, "Accuracy", "", 305, 101, 70, 15);
  Define(ApproachMode_SECMScan, List_ItemKind, "ApproachMode", "", 380, 101, 70, 15);
  Define(Alternate_SECMScan, Switch_ItemKind, "Alternate", "Alternate", 380, 140, 70, 15);
  Define(39, Text_ItemKind, "ProtocolH", "Protocol", 230, 124, 145, 14);
  Define(Sequence_SECMScan, EditText_ItemKind, "Sequence", "NIL", 230, 140, 70, 15);
  Define(SequenceList_SECMScan, List_ItemKind, "SequenceList", "", 305, 140, 70, 15);
  Define(50, Text_ItemKind, "TemplateTitle", "File Template", 5, 124, 220, 14);
  Define(TemplateLoadBtn_SECMScan, Button_ItemKind, "TemplateLoadBtn", "", 5, 140, 220, 15);
  Define(Collision_SECMScan, CheckBox_ItemKind, "Collision", "Tip Collision Prevention", 230, 140, 140, 15);
  SetColors_DialogUt(D(), nullptr);
}

void FillLists() {
  // Entries are added in the order of kMenuPiezo and kMenuPlain, so a 0-based list index equals
  // the table index used by Map_ScanMenu_To_ScanMode.
  CreateMenuList_ModDialogUt(D(), ScanMode_SECMScanItem, "");
  for (uint8_t mode : {1, 11, 2, 3, 4, 5, 6, 7, 8})
    AddListItem_ModDialogUt(D(), ScanMode_SECMScanItem, StrIn::C(ScanModeName_SECMScan(mode)));
  if (HW().HasXYPiezo)
    for (uint8_t mode : {13, 14, 15, 16})
      AddListItem_ModDialogUt(D(), ScanMode_SECMScanItem, StrIn::C(ScanModeName_SECMScan(mode)));
  AddListItem_ModDialogUt(D(), ScanMode_SECMScanItem, StrIn::C(ScanModeName_SECMScan(17)));
  if (!HW().HasXYMotors) {
    // Depth scan to constant-distance matrix, and the tracked 3D scan.
    for (int32_t j = 4; j <= 9; ++j) EnableItemInList_ModDialogUt(D(), ScanMode_SECMScanItem, j, false);
    EnableItemInList_ModDialogUt(D(), ScanMode_SECMScanItem, HW().HasXYPiezo ? 14 : 10, false);
  }
  const bool sf = ShearforceActive_SECMGlobal() || SECM_Demo_SECMGlobal;
  // The second and third lists start with "Off", so their index equals the channel code (0 off,
  // 1..6); the first list's index is the channel minus 1.
  for (int32_t item : {MeasureMode_SECMScan, SecondChannel_SECMScan, ThirdChannel_SECMScan}) {
    CreateMenuList_ModDialogUt(D(), item, "");
    if (item != MeasureMode_SECMScan) AddListItem_ModDialogUt(D(), item, "Off");
    FillMeasureModeList_SECMAmpl(D(), item);
    if (sf) {
      AddListItem_ModDialogUt(D(), item, "SF Amplitude");
      AddListItem_ModDialogUt(D(), item, "SF Phase");
    }
    const int32_t base = item == MeasureMode_SECMScan ? 0 : 1;
    if (!State_StimBase.DualChannelAmplifier) {
      // Positions base + 2 and base + 4 are channels 2 and 4 (Imon-2 and Emon-2) in each list,
      // whose positions here count from 1.
      EnableItemInList_ModDialogUt(D(), item, base + 2, false);
      EnableItemInList_ModDialogUt(D(), item, base + 4, false);
    }
  }
  CreateMenuList_ModDialogUt(D(), AxisMode_SECMScan, "");
  // Entry order follows the axis codes 0..4; without XY motors positions 2 and 3 (XX and YY) are
  // disabled.
  for (const char* t : {"Time", "XX axis", "YY axis", "ZZ axis", " Z axis (Piezo)"})
    AddListItem_ModDialogUt(D(), AxisMode_SECMScan, StrIn::C(t));
  if (!HW().HasXYMotors) {
    EnableItemInList_ModDialogUt(D(), AxisMode_SECMScan, 2, false);
    EnableItemInList_ModDialogUt(D(), AxisMode_SECMScan, 3, false);
  }
  CreateMenuList_ModDialogUt(D(), ApproachMode_SECMScan, "");
  AddListItem_ModDialogUt(D(), ApproachMode_SECMScan, "ZZ + Z");
  AddListItem_ModDialogUt(D(), ApproachMode_SECMScan, "ZZ only");
  // Index 0 is the prompt, 1..32 the protocols, 33 a disabled separator and 34 the index query, as
  // SelectProtocolFromList reads them.
  CreateMenuList_ModDialogUt(D(), SequenceList_SECMScan, "");
  AddListItem_ModDialogUt(D(), SequenceList_SECMScan, "Select Prot.:");
  for (int32_t n = 1; n <= 32; ++n) {
    char text[16];
    std::snprintf(text, sizeof text, "prot-%d", n);
    AddListItem_ModDialogUt(D(), SequenceList_SECMScan, StrIn::C(text));
  }
  AddListItem_ModDialogUt(D(), SequenceList_SECMScan, "-");
  EnableItemInList_ModDialogUt(D(), SequenceList_SECMScan, 34, false);
  AddListItem_ModDialogUt(D(), SequenceList_SECMScan, "Select by index");
  CreateMenuList_ModDialogUt(D(), BreakKind_SECMScan, "");
  AddListItem_ModDialogUt(D(), BreakKind_SECMScan, "in %");
  AddListItem_ModDialogUt(D(), BreakKind_SECMScan, "Delta");
}

// ---- the window's procedures -------------------------------------------------------------

void DoStartSwitch() {
  // The switch shows whether a scan runs; a click while one runs starts none.
  if (W().start) {
    SyncSwitches_SECMScan();
    return;
  }
  // The resync after the start shows the real state even when the start was refused.
  DoStartScan_SECMScan();
  SyncSwitches_SECMScan();
}
void DoAbortScan() {
  stopSwitch = false;
  // Aborts only while a scan is marked running or a state is pending; otherwise the click only
  // resets the switch.
  if (W().start || ScanFlag_SECMScan() != 0) AbortScan_SECMScan();
  SyncSwitches_SECMScan();
}
void DoGoBackSwitch() {
  // DoGotoStart_SECMScan ignores the click unless a stopped scan enabled the return; the resync
  // turns the switch back.
  DoGotoStart_SECMScan();
  SyncSwitches_SECMScan();
}
void LoadHPGLTemplate() {
  std::string file = HPGLFile_SECMScan;
  // The point count decides the rest: both sample fields take it, and the file name is kept and
  // the template structure built only when it is positive.
  const int32_t points = ScanFile_SECMHPGL(file);
  Positions_SECMHPGL.templatePoints(points);
  W().totalSamples = points;
  W().xSamples = points;
  HPGLFile_SECMScan = points > 0 ? file : std::string();
  if (points > 0) Positions_SECMHPGL.structure();
  templateButton = false;
  Redraw(TemplateLoadBtn_SECMScan);
  Redraw(TotalSamples_SECMScan);
  UpdateExpTime();
}
void SetTemplateOffsets() { SetOffset_SECMHPGL(W().xOffset, W().yOffset); }
// The speed item's update procedure; it does nothing.
void UpdateSpeed() {}

void Activate() {
  if (!wasActive) UpdateProtocolList();
  wasActive = true;
  // Without a Z piezo the slopes cannot be edited, and the approach is forced to "ZZ only" (index
  // 1), with list position 1, "ZZ + Z", disabled.
  if (!HW().HasZPiezo) {
    Enable(XSlope_SECMScan, false);
    Enable(YSlope_SECMScan, false);
    EnableItemInList_ModDialogUt(D(), ApproachMode_SECMScan, 1, false);
    W().approachMode = 1;
  }
  DisableEditMenu_CopyToClipboard();
}
void Deactivate() { wasActive = false; }

void BeforeEvent(uint8_t&, uint8_t&, uint8_t&) {
  // Skipped while a list selection is open.
  if (SelectingFromList_ModDialog()) return;
  W().current = analog_read_volt_SECMGlobal(1);
  Redraw(Current_SECMScan);
  // Steps pause while the piezo relax runs, and no step runs while the scan is idle.
  if (!RelaxPiezoIsRunning_SECMGlobal && ScanFlag_SECMScan() != 0) DoScan_SECMScan();
}

bool HideDialog(int32_t) {
  // Hides the window without closing it; the items and their bindings remain.
  D().done = true;
  Hide_ModDialog(&D());
  return true;
}

bool BroadcastCall(int32_t message) {
  // Message 2 also reapplies the colours before redrawing; any other message is accepted and
  // ignored.
  if (message == 2) {
    SetColors_DialogUt(D(), nullptr);
    RedrawAll();
  } else if (message == 1) {
    RedrawAll();
  }
  return true;
}

// A template, so that a field of any type can be bound; undefined items are skipped.
template <typename T>
void Bind(int32_t i, T* variable, DialogProc execute, DialogProc update = nullptr) {
  if (Defined(i)) FillProcField_ModDialogUt(D(), i, variable, execute, update);
}

void FillProcs() {
  ScanControls& w = W();
  Drag(Current_SECMScan, " A", Engineering_NumberMode, 6, 0.0, -1e300, 1e300, LongReal_ValueType);
  // ±99.9 only until SetScanMode sets the range of the mode.
  Drag(Speed_SECMScan, "", Fixed_NumberMode, 3, MinSpeed_SECMScan, -99.9, 99.9, LongReal_ValueType);
  Drag(Width_SECMScan, "", Fixed_NumberMode, 2, 0.1, 0.1, XXRange(), LongReal_ValueType);
  // At least 2 samples, so that the width divides into at least one interval.
  Drag(XSamples_SECMScan, "", Integer_NumberMode, 0, 1, 2, 100000, LongInt_ValueType);
  Drag(XResolution_SECMScan, "", Fixed_NumberMode, 3, 0.0, -1e300, 1e300, LongReal_ValueType);
  Drag(XSlope_SECMScan, "", Engineering_NumberMode, 6, 0.001, -1, 1, LongReal_ValueType);
  Drag(Cycles_SECMScan, "", Integer_NumberMode, 0, 1, 1, 501, LongInt_ValueType);
  Drag(ExpTime_SECMScan, " min", Engineering_NumberMode, 6, 0.0, -1e300, 1e300, LongReal_ValueType);
  Drag(LineWait_SECMScan, "", Fixed_NumberMode, 2, 1, 0, 999.9, LongReal_ValueType, 1.0, 6);
  Drag(Accuracy_SECMScan, " %", Engineering_NumberMode, 6, 1, 0, 999, LongReal_ValueType, 1.0, 12);
  Drag(SpeedError_SECMScan, " %", Fixed_NumberMode, 1, 0.0, -1e300, 1e300, LongReal_ValueType, 1.0, 6);
  Drag(Height_SECMScan, "", Fixed_NumberMode, 2, 1, 0, YYRange(), LongReal_ValueType);
  Drag(YSamples_SECMScan, "", Integer_NumberMode, 0, 1, 1, 100000, LongInt_ValueType);
  Drag(YResolution_SECMScan, "", Fixed_NumberMode, 2, 0.0, -1e300, 1e300, LongReal_ValueType);
  Drag(YSlope_SECMScan, "", Engineering_NumberMode, 6, 0.001, -1, 1, LongReal_ValueType);
  Drag(TotalSamples_SECMScan, "", Integer_NumberMode, 8, 0, 0, 2147483647, LongInt_ValueType);
  Drag(XOffset_SECMScan, "", Fixed_NumberMode, 2, 1, -10000, 10000, LongReal_ValueType);
  Drag(YOffset_SECMScan, "", Fixed_NumberMode, 2, 1, -10000, 10000, LongReal_ValueType);
  Drag(Distance_SECMScan, "", Fixed_NumberMode, 2, 0.01, -10, 100, LongReal_ValueType);
  // Scale 1000: the item shows milliseconds while stepTime holds seconds, e.g. 0.01 s shows as 10.
  Drag(StepTime_SECMScan, "", Fixed_NumberMode, 0, 0.001, 0.001, 1, LongReal_ValueType, 1000.0);
  // Allows 40 characters, leaving room for the terminator of protocolName.
  FillEdittextField_ModDialogUt(D(), Sequence_SECMScan, w.protocolName, int32_t(sizeof w.protocolName) - 1);
  FillEdittextField_ModDialogUt(D(), TemplateLoadBtn_SECMScan, nullptr, 79);

  Bind(MeasureMode_SECMScan, &w.measureMode, DoSetMeasureMode);
  Bind(SecondChannel_SECMScan, &w.secondChannel, DoSetSecChannel);
  Bind(ThirdChannel_SECMScan, &w.thirdChannel, DoSetThirdChannel);
  Bind(Current_SECMScan, &w.current, nullptr);
  Bind(Speed_SECMScan, &SpeedAndDirection_SECMScan, DoSetSpeed, UpdateSpeed);
  Bind(StartScan_SECMScanItem, &startSwitch, DoStartSwitch);
  Bind(Stop_SECMScanItem, &stopSwitch, DoAbortScan);
  Bind(Width_SECMScan, &w.xWidth, SetXWidth);
  Bind(XSamples_SECMScan, &w.xSamples, SetXSamples);
  Bind(XResolution_SECMScan, &w.xResolution, nullptr);
  Bind(XSlope_SECMScan, &w.xSlope, nullptr);
  Bind(GoBack_SECMScanItem, &goBackSwitch, DoGoBackSwitch);
  Bind(AxisMode_SECMScan, &w.axisMode, DoSetAxisMode);
  Bind(Cycles_SECMScan, &w.cycles, UpdateExpTime);
  Bind(Alternate_SECMScan, &w.alternate, ToggleAlternate);
  Bind(ExpTime_SECMScan, &w.expTime, nullptr);
  Bind(LineWait_SECMScan, &w.lineWait, UpdateExpTime);
  Bind(BreakKind_SECMScan, &w.breakKind, DoSetBreakKind);
  Bind(Accuracy_SECMScan, &w.stopLevel, DoSetAccuracy);
  Bind(ApproachMode_SECMScan, &w.approachMode, nullptr);
  Bind(SpeedError_SECMScan, &w.speedError, nullptr);
  Bind(Sequence_SECMScan, w.protocolName, UpdateExpTime);
  Bind(SequenceList_SECMScan, &w.protocolList, SelectProtocolFromList);
  Bind(Height_SECMScan, &w.yWidth, SetYWidth);
  Bind(YSamples_SECMScan, &w.ySamples, SetYSamples);
  Bind(YResolution_SECMScan, &w.yResolution, nullptr);
  Bind(YSlope_SECMScan, &w.ySlope, nullptr);
  Bind(TemplateLoadBtn_SECMScan, &templateButton, LoadHPGLTemplate);
  Bind(TotalSamples_SECMScan, &w.totalSamples, UpdateExpTime);
  Bind(XOffset_SECMScan, &w.xOffset, SetTemplateOffsets);
  Bind(YOffset_SECMScan, &w.yOffset, SetTemplateOffsets);
  Bind(Distance_SECMScan, &w.distance, nullptr);
  Bind(Collision_SECMScan, &w.collision, nullptr);
  Bind(StepTime_SECMScan, &w.stepTime, DoSetStepTime);
  Bind(ScanMode_SECMScanItem, &w.listIndex, DoSetScanMode);
  // The existing help, item, key and update procedures are kept; the activate, deactivate,
  // before-event, hide and broadcast procedures are this file's.
  SetProcs_ModDialog(&D(), D().helpProc, D().itemProc, Activate, Deactivate, BeforeEvent, D().keyUnprocessedProc,
                     D().keyAfterProc, D().updateProc, HideDialog, BroadcastCall, nullptr);
}

// ---- modes ----------------------------------------------------------------------------------

// The items each mode shows (their headers with them).
std::vector<int32_t> ItemsOf(uint8_t mode) {
  constexpr int32_t c1 = MeasureMode_SECMScan, c2 = SecondChannel_SECMScan, c3 = ThirdChannel_SECMScan,
                    ad = Current_SECMScan, sp = Speed_SECMScan, w = Width_SECMScan, xs = XSamples_SECMScan,
                    xr = XResolution_SECMScan, xsl = XSlope_SECMScan, h = Height_SECMScan, ys = YSamples_SECMScan,
                    yr = YResolution_SECMScan, ysl = YSlope_SECMScan, et = ExpTime_SECMScan, lw = LineWait_SECMScan,
                    alt = Alternate_SECMScan, prot = Sequence_SECMScan, pl = SequenceList_SECMScan,
                    st = StepTime_SECMScan, dist = Distance_SECMScan, col = Collision_SECMScan;
  switch (mode) {
    case 1: return {c1, ad, sp, BreakKind_SECMScan, Accuracy_SECMScan, c2, c3, w, xs, xr};
    case 2: return {c1, ad, c2, c3, sp, w, xs, xr, xsl, ysl, AxisMode_SECMScan};
    case 3: return {c1, c2, c3, ad, sp, xs, xr, h, w, ys, yr, et, lw, alt};
    case 4: return {c1, c2, c3, ad, sp, xs, xr, xsl, w, h, ys, yr, ysl, et, lw, alt};
    case 5: return {alt, prot, pl, sp, w, xs, xr, xsl, h, ys, yr, ysl};
    case 6: return {TemplateLoadBtn_SECMScan, TotalSamples_SECMScan, xsl, ysl, prot, pl};
    case 7: return {alt, col, ad, dist, et, c1, sp, xs, xr, w, ys, yr, h};
    case 8: return {alt, col, dist, prot, pl, sp, xr, xs, w, ys, yr, h};
    case 11: return {c1, ad, c2, c3, sp, w, xs, xr};
    case 13: return {alt, ad, et, lw, c1, c2, c3, st, w, h, xs, ys, xr, yr, xsl, ysl};
    case 14: return {alt, prot, pl, st, w, h, xs, ys, xr, yr, xsl, ysl};
    case 15: return {alt, ad, dist, et, c1, st, xs, w, xr, h, ys};
    case 16: return {st, w, xs, xr, dist, h, ys, yr, alt, prot, pl};
    case 17: return {c1, ad, sp, xs, xr, h, w, ys, yr, et, alt};
    default: return {};
  }
}

// The channels of a record into the window: first 1..6, others 0..6.
void LoadChannels(const uint8_t codes[3]) {
  // A record stores the first channel from 0: code 2 gives channel 3, capped at 6; duplicates are
  // removed later by DoSetMeasureMode.
  inChan_SECMScan[0] = uint8_t(std::min<int>(codes[0] + 1, 6));
  inChan_SECMScan[1] = codes[1] <= 6 ? codes[1] : 0;
  inChan_SECMScan[2] = codes[2] <= 6 ? codes[2] : 0;
  W().measureMode = uint8_t(inChan_SECMScan[0] - 1);
  W().secondChannel = inChan_SECMScan[1];
  W().thirdChannel = inChan_SECMScan[2];
}

void LoadRaster(const ScanModeParams& p) {
  W().xWidth = p.xWidth;
  W().yWidth = p.yWidth;
  W().xSamples = p.xSamples;
  W().ySamples = p.ySamples;
}

void SetScanMode() {
  ScanControls& w = W();
  // The mode comes from the list entry, and the record follows it.
  const uint8_t mode = Map_ScanMenu_To_ScanMode(w.listIndex);
  ScanParam_SECMScan.ScanMode = mode;
  // Everything is hidden, then the top row and the mode's items are shown again.
  for (int32_t i = 1; i <= kItems_SECMScan; ++i)
    if (Defined(i)) It(i).hidden = true;
  for (int32_t i : {63, int32_t(ScanMode_SECMScanItem), int32_t(StartScan_SECMScanItem), int32_t(Stop_SECMScanItem),
                    int32_t(GoBack_SECMScanItem)})
    if (Defined(i)) It(i).hidden = false;
  SpeedEnabled_SECMScan = true;
  AlternateEnabled_SECMScan = false;
  Enable(Speed_SECMScan, true);
  // Channels are cleared; modes that load none (5, 6, 8, 14, 15, 16) get channel 1 further down.
  w.measureMode = w.secondChannel = w.thirdChannel = 0;
  inChan_SECMScan[0] = inChan_SECMScan[1] = inChan_SECMScan[2] = 0;
  // Restores the labels the depth scan replaces.
  Label(44, "Samples (Y)");
  Label(42, "Y Width [\xB5m]");
  for (int32_t i : ItemsOf(mode)) Show(i, true);
  // Only the tip-down mode computes its width and samples itself.
  Enable(Width_SECMScan, mode != 1);
  Enable(XSamples_SECMScan, mode != 1);
  const bool debug = DebugMode_SECMGlobal;
  // A mode beyond the table uses record 0.
  ScanModeParams& p = ModeParams_SECMScan[mode < kScanModes_SECMScan ? mode : 0];
  switch (mode) {
    case 1:
      Enable(XSamples_SECMScan, false);
      Enable(Width_SECMScan, false);
      Enable(MeasureMode_SECMScan, true);
      Limits(Width_SECMScan, 0.1, HalfZ(), 0.1);
      // The tip-down only moves down: speeds from -99.9 to -0.01, and a stored speed that is zero
      // or positive becomes -10.
      Speed(-99.9, -0.01, 0.01);
      Label(15, "Height [\xB5m]");
      Label(17, "Samples");
      w.axisMode = 4;
      LoadChannels(p.codes);
      w.xWidth = p.xWidth;
      SpeedAndDirection_SECMScan = p.speed < 0.0 ? p.speed : -10.0;
      break;
    case 2: {
      // The 2D scan loads its values from the 2D module's record instead of ModeParams_SECMScan; a
      // stored speed of 0 keeps the current one.
      const Scan2DParams& line = ScanParam_SECM2DScan;
      Enable(Width_SECMScan, true);
      Enable(XSamples_SECMScan, true);
      Limits(Width_SECMScan, 0.1, XXRange(), 0.1);
      SymmetricSpeed(MinSpeed_SECMScan);
      Show(SpeedError_SECMScan, debug);
      Label(15, "X Width [\xB5m]");
      Label(17, "Samples");
      w.xWidth = line.width;
      w.xSamples = line.samples;
      w.xSlope = line.slope;
      if (line.speed != 0.0) SpeedAndDirection_SECMScan = line.speed;
      LoadChannels(line.codes);
      // The ZZ axis (3) is chosen when there are no XY motors.
      w.axisMode = HW().HasXYMotors ? 1 : 3;
      break;
    }
    case 3:
    case 4:
      AlternateEnabled_SECMScan = true;
      Speed(-DefaultSpeed(), DefaultSpeed(), XXStep());
      Limits(Width_SECMScan, 0.1, XXRange(), 0.1);
      // The depth scan's second width is along ZZ, the 3D scan's along YY.
      Limits(Height_SECMScan, 0.0, mode == 3 ? ZZRange() : YYRange(), 1.0);
      Label(15, "X Width [\xB5m]");
      Label(17, "Samples (X)");
      if (mode == 3) {
        Label(42, "Z Width [\xB5m]");
        Label(44, "Samples (Z)");
      } else {
        w.xSlope = p.xSlope;
        w.ySlope = p.ySlope;
      }
      w.axisMode = 1;
      LoadRaster(p);
      SpeedAndDirection_SECMScan = p.speed;
      w.alternate = p.alternate;
      LoadChannels(p.codes);
      break;
    case 5:
    case 7:
    case 8:
    case 17:
      AlternateEnabled_SECMScan = mode == 5;
      Speed(-DefaultSpeed(), DefaultSpeed(), XXStep());
      Limits(Width_SECMScan, 0.1, XXRange(), 0.1);
      Limits(Height_SECMScan, 0.0, YYRange(), 1.0);
      Label(15, "X Width [\xB5m]");
      Label(17, "Samples (X)");
      w.axisMode = 1;
      LoadRaster(p);
      SpeedAndDirection_SECMScan = p.speed;
      if (mode == 5) {
        w.xSlope = p.xSlope;
        w.ySlope = p.ySlope;
        w.alternate = p.alternate;
      } else {
        // These run alternating lines only.
        w.alternate = true;
      }
      if (mode == 7 || mode == 8) {
        w.collision = p.collisionPrevention;
        w.distance = p.cdDistance;
      }
      // Copies at most 40 characters of the stored name, always terminated.
      if (mode == 8)
        std::snprintf(w.protocolName, sizeof w.protocolName, "%.*s", int(sizeof w.protocolName - 1), p.protocolName);
      if (mode == 7 || mode == 17) LoadChannels(p.codes);
      break;
    case 6:
      w.axisMode = 1;
      // A stored speed of 0 becomes 10 µm/s.
      SpeedAndDirection_SECMScan = p.speed != 0.0 ? p.speed : 10.0;
      w.xSlope = p.xSlope;
      w.ySlope = p.ySlope;
      std::snprintf(w.protocolName, sizeof w.protocolName, "%.*s", int(sizeof w.protocolName - 1), p.protocolName);
      // Shows the loaded template's file name once one was loaded.
      Label(50, HPGLFile_SECMScan.empty() ? "File Template" : HPGLFile_SECMScan.c_str());
      break;
    case 11:
      SpeedEnabled_SECMScan = false;
      Enable(Speed_SECMScan, false);
      // The tip-down leaves them disabled; here the user sets them.
      Enable(Width_SECMScan, true);
      Enable(XSamples_SECMScan, true);
      Speed(0.01, 99.9, 0.01);
      Show(SpeedError_SECMScan, debug);
      // The pull-up may move over the full Z range, twice HalfZ.
      Limits(Width_SECMScan, 0.1, 2.0 * HalfZ(), 0.1);
      Label(15, "Height [\xB5m]");
      Label(17, "Samples");
      w.axisMode = 4;
      w.xWidth = p.xWidth;
      w.xSamples = p.xSamples;
      LoadChannels(p.codes);
      // The speed follows the samples, not what the last mode left.
      SetPullupSpeed();
      break;
    case 13:
    case 14:
    case 15:
    case 16: {
      AlternateEnabled_SECMScan = mode == 13 || mode == 14;
      // Widths are bounded by the XY piezo's travel, 90 µm when unavailable.
      Limits(Width_SECMScan, 0.1, Finite(piezo_XY_get_max_SECMGlobal(1), 90.0), 0.1);
      Limits(Height_SECMScan, 0.0, Finite(piezo_XY_get_max_SECMGlobal(2), 90.0), 1.0);
      Label(15, "X Width [\xB5m]");
      Label(17, "Samples (X)");
      w.axisMode = 1;
      LoadRaster(p);
      if (mode == 15) {
        // A stored step time that is zero or negative keeps the window's value.
        w.stepTime = p.stepTime > 0.0 ? p.stepTime : w.stepTime;
        w.distance = p.cdDistance;
      }
      if (mode >= 15) w.alternate = true;
      if (mode == 13) LoadChannels(p.codes);
      break;
    }
    default:
      break;
  }
  if (mode == 7 || mode == 8 || mode >= 15) Enable(Alternate_SECMScan, false);
  Show(GoBack_SECMScanItem, true);
  // After a mode change no return to the start is offered until a scan of this mode stops.
  Enable(GoBack_SECMScanItem, false);
  W().goBackEnabled = false;
  // Modes 7, 8, 15, 16 and 17 leave AlternateEnabled false, so the item stays disabled for them.
  Enable(Alternate_SECMScan, AlternateEnabled_SECMScan);
  if (inChan_SECMScan[0] < 1) {
    inChan_SECMScan[0] = 1;
    w.measureMode = 0;
  }
  // Removes duplicate channels, recounts the traces and sets the Current header and unit.
  DoSetMeasureMode();
  // For the 2D scan this applies the axis' speed range, default speed and width; for other modes
  // it returns at once.
  DoSetAxisMode();
  UpdateExpTime();
  RedrawAll();
  SetXResolution();
  SetYResolution();
}

double AxisResolution() {
  // Follows the window's axis; the time and Z-piezo axes use 1e-4.
  switch (W().axisMode) {
    case 3: return ZStep();
    case 2: return YStep();
    case 1: return Encoder();
    default: return 1e-4;
  }
}

}  // namespace

// ---- the window -------------------------------------------------------------------------------

bool InitDialog_SECMScan() {
  // Building happens once; an open window counts as success.
  if (D().open) return true;
  InitModule_ModDialogUt();
  InitModule_ModDialog();
  InitModule_Alert();
  const SECMSettings& s = SECMSettings_SECMGlobal;
  // A saved position is used only when positive.
  const int32_t left = s.SECMScanLeft > 0 ? s.SECMScanLeft : 6;
  const int32_t top = s.SECMScanTop > 0 ? s.SECMScanTop : 434;
  ClearRecord_ModDialogUt(D());
  if (!InitializeRecord_ModDialogUt(D(), Items, kItems_SECMScan, true, true, "Tipmira: Scan", "SECMScan",
                                    Settings_Setup.DialogFont, Settings_Setup.DialogFontSize, kItems_SECMScan, left,
                                    top + 146, 480, 146, 900)) {
    OK_Alert("Cannot setup SECM: Scan Dialog");
    return false;
  }
  // The window must be open with its items allocated before the lists and bindings are filled.
  if (!Initialize_ModDialog(&D(), 2, FillDialog, nullptr, false, true, false, false, false, "SECMScan") || !D().open ||
      D().items == nullptr) {
    OK_Alert("Cannot initialize SECM Scan dialog");
    return false;
  }
  FillLists();
  FillProcs();
  ScanControls& w = W();
  MinSpeed_SECMScan = 0.001;
  // The window starts on the tip-down, moving down at 10 µm/s over half the Z range.
  w.listIndex = uint8_t(Map_ScanMode_To_ScanMenu(1));
  ScanParam_SECMScan.ScanMode = 1;
  w.speedError = 0.0;
  w.stepTime = 0.01;
  w.xWidth = HalfZ();
  w.yWidth = 100.0;
  w.xSamples = 201;
  w.ySamples = 11;
  w.totalSamples = 0;
  w.cycles = 1;
  w.xSlope = w.ySlope = 0.0;
  w.start = w.stopEnabled = w.goBack = w.goBackEnabled = false;
  w.enabled = true;
  w.axisMode = 1;
  w.stopLevel = 10.0;
  w.lineWait = 0.0;
  std::snprintf(w.protocolName, sizeof w.protocolName, "NIL");
  std::snprintf(w.expTimeUnit, sizeof w.expTimeUnit, "min");
  SpeedAndDirection_SECMScan = -10.0;
  ScanParam_SECMScan.ScanFlag = 0;
  // The mode records are filled before SetScanMode loads the tip-down's values from them.
  SetDefaultParameters_SECMScan();
  SetScanMode();
  DoSetMeasureMode();
  DoSetThirdChannel();
  DoSetSecChannel();
  SyncSwitches_SECMScan();
  StoreAndAlert_ModDialog(&D(), "SECMScan");
  CheckAllValues_ModDialogUt(D());
  // When the show setting is off, the window is still built but hidden.
  if (!SECMSettings_SECMGlobal.SECMScanShow) Hide_ModDialog(&D());
  return true;
}

void Shutdown_SECMScanDialog() {
  if (D().open) Shutdown_ModDialog(&D());
  // After clearing, Defined is false for every item, so the helpers do nothing; wasActive is reset
  // so that the next activation rebuilds the protocol list.
  ClearRecord_ModDialogUt(D());
  wasActive = false;
}

void SyncSwitches_SECMScan() {
  startSwitch = W().start;
  goBackSwitch = W().goBack;
  stopSwitch = false;
  // Stop stays usable while a scan runs even if stopEnabled is off; Start is disabled while one
  // runs.
  Enable(Stop_SECMScanItem, W().stopEnabled || W().start);
  Enable(GoBack_SECMScanItem, W().goBackEnabled);
  Enable(StartScan_SECMScanItem, !W().start);
  for (int32_t i : {int32_t(StartScan_SECMScanItem), int32_t(Stop_SECMScanItem), int32_t(GoBack_SECMScanItem)}) Redraw(i);
}

void EnableControls_SECMScan() {
  W().enabled = true;
  for (int32_t i : {SecondChannel_SECMScan, ThirdChannel_SECMScan, ScanMode_SECMScanItem, AxisMode_SECMScan,
                    StepTime_SECMScan, Height_SECMScan, XSlope_SECMScan, YSlope_SECMScan, YSamples_SECMScan,
                    Cycles_SECMScan, Sequence_SECMScan, SequenceList_SECMScan, Accuracy_SECMScan, Collision_SECMScan,
                    BreakKind_SECMScan, MeasureMode_SECMScan, XSamples_SECMScan, StartScan_SECMScanItem})
    Enable(i, true);
  // Speed is re-enabled only where the mode allows it (not in the pull-up), width and samples not
  // in the tip-down, and Line Wait only when lines do not alternate.
  Enable(Speed_SECMScan, SpeedEnabled_SECMScan);
  Enable(Width_SECMScan, Mode() != 1);
  Enable(XSamples_SECMScan, Mode() != 1);
  Enable(Alternate_SECMScan, AlternateEnabled_SECMScan && Mode() != 7 && Mode() != 8);
  Enable(LineWait_SECMScan, !W().alternate);
  SyncSwitches_SECMScan();
  RedrawAll();
}

void DisableControls_SECMScan() {
  W().enabled = false;
  for (int32_t i : {MeasureMode_SECMScan, SecondChannel_SECMScan, ThirdChannel_SECMScan, ScanMode_SECMScanItem,
                    AxisMode_SECMScan, Speed_SECMScan, StepTime_SECMScan, Width_SECMScan, Height_SECMScan,
                    XSlope_SECMScan, YSlope_SECMScan, XSamples_SECMScan, YSamples_SECMScan, Cycles_SECMScan,
                    Alternate_SECMScan, Sequence_SECMScan, SequenceList_SECMScan, Accuracy_SECMScan,
                    Collision_SECMScan, BreakKind_SECMScan, StartScan_SECMScanItem})
    Enable(i, false);
  SyncSwitches_SECMScan();
  RedrawAll();
}

void SetGraphMode(bool fixedYScale, bool overlaySweeps, int16_t displayFlags) {
  // The service is called only on a real change and when it is installed; the setting is then
  // stored either way.
  if (Settings_Setup.FixedYScale != fixedYScale && Services_OsciDialog.toggleFixedYScale != nullptr)
    Services_OsciDialog.toggleFixedYScale();
  Settings_Setup.FixedYScale = fixedYScale;
  Settings_Setup.OverlaySweeps = overlaySweeps;
  (void)displayFlags;
}

// ---- editing rules ----------------------------------------------------------------------------

void DoSetScanMode() {
  // Does nothing while a list selection is open; the choice applies once
  // SelectingFromList_ModDialog reports none.
  if (SelectingFromList_ModDialog()) return;
  SetScanMode();
}

void DoSetAxisMode() {
  // Applies only to the 2D scan; an axis code above 4 becomes 1 (XX).
  if (Mode() != 2 || SelectingFromList_ModDialog()) return;
  ScanControls& w = W();
  if (w.axisMode > 4) w.axisMode = 1;
  ScanParam_SECMScan.ScanAxis = w.axisMode;
  const bool debug = DebugMode_SECMGlobal;
  switch (w.axisMode) {
    case 0:
      Show(XSlope_SECMScan, false);
      Show(YSlope_SECMScan, false);
      // On the time axis the speed is fixed at 1 and hidden, and the width is a period in seconds
      // of at least 1.
      SpeedAndDirection_SECMScan = 1.0;
      Show(Speed_SECMScan, false);
      Show(SpeedError_SECMScan, false);
      Label(15, "Period [s]");
      Limits(Width_SECMScan, 0.1, 10000.0, 0.01);
      if (w.xWidth < 1.0) w.xWidth = 1.0;
      break;
    case 1:
    case 2:
      Show(XSlope_SECMScan, w.axisMode == 1);
      Show(YSlope_SECMScan, w.axisMode == 2);
      SpeedAndDirection_SECMScan = 10.0;
      SymmetricSpeed(0.05);
      Show(Speed_SECMScan, true);
      w.speedError = 0.0;
      Show(SpeedError_SECMScan, debug);
      Label(15, w.axisMode == 1 ? "X Width [\xB5m]" : "Y Width [\xB5m]");
      // The width step follows the axis: the encoder resolution for XX and the Y step for YY.
      Limits(Width_SECMScan, 0.1, w.axisMode == 1 ? XXRange() : YYRange(), w.axisMode == 1 ? Encoder() : YStep());
      w.xWidth = 100.0;
      break;
    case 3:
      Show(XSlope_SECMScan, false);
      Show(YSlope_SECMScan, false);
      SpeedAndDirection_SECMScan = -10.0;
      SymmetricSpeed(0.05);
      Show(Speed_SECMScan, true);
      Label(15, "Z Width [\xB5m]");
      Limits(Width_SECMScan, 0.1, ZZRange(), ZStep());
      w.xWidth = 100.0;
      break;
    default:
      Show(XSlope_SECMScan, false);
      Show(YSlope_SECMScan, false);
      SpeedAndDirection_SECMScan = 10.0;
      Speed(-99.9, 99.9, 0.01);
      Show(Speed_SECMScan, true);
      Label(15, "Z Width [\xB5m]");
      // The Z-piezo axis allows ±99.9 µm/s with a minimum of 0.01, and its width starts at half
      // the Z range.
      Limits(Width_SECMScan, 0.1, 2.0 * HalfZ(), 0.01);
      w.xWidth = HalfZ();
      break;
  }
  w.goBackEnabled = false;
  Enable(GoBack_SECMScanItem, false);
  RedrawAll();
  // Snaps the sample count to the new width and resolution.
  SetXSamples();
}

void DoSetMeasureMode() {
  if (SelectingFromList_ModDialog()) return;
  ScanControls& w = W();
  // List index to channel, capped at 6: index 2 gives channel 3.
  inChan_SECMScan[0] = uint8_t(std::min<int>(w.measureMode, 5) + 1);
  if (inChan_SECMScan[0] == inChan_SECMScan[2]) {
    inChan_SECMScan[2] = 0;
    w.thirdChannel = 0;
  }
  // A second channel equal to the first clears the third too, since the third needs a second.
  if (inChan_SECMScan[0] == inChan_SECMScan[1]) {
    inChan_SECMScan[1] = inChan_SECMScan[2] = 0;
    w.secondChannel = w.thirdChannel = 0;
  }
  ScanParam_SECMScan.ChannelCount = uint8_t(1 + (inChan_SECMScan[1] != 0) + (inChan_SECMScan[2] != 0));
  Do_set_measure_mode_SECMGlobal(inChan_SECMScan[0]);
  const char* header = "Current";
  const char* unit = " A";
  switch (inChan_SECMScan[0]) {
    case 3:
    case 4: header = "Voltage"; unit = " V"; break;
    case 5: header = "Amplitude"; unit = " V"; break;
    case 6: header = "Phase"; unit = " \xA1"; break;
    default: break;
  }
  Label(7, header);
  // Channels 1 and 2 read current (A), 3 and 4 voltage, 5 the amplitude, 6 the phase.
  Unit(Current_SECMScan, unit);
  // The tip-down's samples depend on the speed and are recomputed.
  if (Mode() == 1) SetXSamplesTD();
  // The Delta break kind copies the Current unit, so it is refreshed after the unit changes.
  DoSetBreakKind();
  RedrawAll();
}

void DoSetSecChannel() {
  if (SelectingFromList_ModDialog()) return;
  ScanControls& w = W();
  inChan_SECMScan[1] = std::min<uint8_t>(w.secondChannel, 6);
  // A second channel equal to the first is turned off, and a third is kept only while a second
  // exists and differs from it.
  if (inChan_SECMScan[1] == inChan_SECMScan[0]) inChan_SECMScan[1] = 0;
  if (inChan_SECMScan[1] != 0 && inChan_SECMScan[1] == inChan_SECMScan[2]) inChan_SECMScan[2] = 0;
  if (inChan_SECMScan[1] == 0) inChan_SECMScan[2] = 0;
  w.secondChannel = inChan_SECMScan[1];
  w.thirdChannel = inChan_SECMScan[2];
  // The third list can be used only while a second channel is set.
  Enable(ThirdChannel_SECMScan, inChan_SECMScan[1] != 0);
  ScanParam_SECMScan.ChannelCount = uint8_t(1 + (inChan_SECMScan[1] != 0) + (inChan_SECMScan[2] != 0));
  Redraw(SecondChannel_SECMScan);
  Redraw(ThirdChannel_SECMScan);
}

void DoSetThirdChannel() {
  if (SelectingFromList_ModDialog()) return;
  ScanControls& w = W();
  inChan_SECMScan[2] = std::min<uint8_t>(w.thirdChannel, 6);
  if (inChan_SECMScan[2] == inChan_SECMScan[0] || inChan_SECMScan[2] == inChan_SECMScan[1] || inChan_SECMScan[1] == 0)
    inChan_SECMScan[2] = 0;
  w.thirdChannel = inChan_SECMScan[2];
  ScanParam_SECMScan.ChannelCount = uint8_t(1 + (inChan_SECMScan[1] != 0) + (inChan_SECMScan[2] != 0));
  Redraw(ThirdChannel_SECMScan);
}

void DoSetSpeed() {
  const double v = SpeedAndDirection_SECMScan;
  // Raises the magnitude to the minimum and keeps the sign: 0.0005 becomes 0.001 with the default
  // minimum, and 0 becomes +0.001.
  if (std::fabs(v) < MinSpeed_SECMScan) SpeedAndDirection_SECMScan = v < 0.0 ? -MinSpeed_SECMScan : MinSpeed_SECMScan;
  Redraw(Speed_SECMScan);
  UpdateExpTime();
  if (Mode() == 1) SetXSamplesTD();
}

void SetXWidth() {
  if (Mode() == 1) SetXSamplesTD();
  else SetXSamples();
}
void SetYWidth() { SetYSamples(); }

void SetXSamples() {
  ScanControls& w = W();
  // The tip-down allows up to 2001 samples, the others 100000.
  const int32_t limit = Mode() == 1 ? 2001 : 100000;
  const double r = AxisResolution();
  int32_t n = std::clamp(w.xSamples, 2, limit + 1);
  if (std::isfinite(w.xWidth) && w.xWidth > 0.0) {
    // Counts up until the spacing is a whole number of resolution steps. With width 100 and
    // resolution 1e-4, 7 samples give 166666.67 steps and 8 give 142857.14, but 9 give 125000, so
    // the result is 9.
    while (n <= limit) {
      const double steps = w.xWidth / double(n - 1) / r;
      if (std::fabs(steps - std::round(steps)) <= 1e-4) break;
      ++n;
    }
  }
  // When no count up to the limit fits, the search runs downward from the limit, using the scan
  // record's axis.
  if (n > limit) n = GetXSamplesDown_SECMScan(limit);
  w.xSamples = n;
  Redraw(XSamples_SECMScan);
  UpdateExpTime();
  SetXResolution();
  // The pull-up's speed follows its spacing.
  if (Mode() == 11) SetPullupSpeed();
}

void SetYSamples() {
  ScanControls& w = W();
  // Lines may not be closer than one Y step: for example, a 100 µm height with a 0.1 µm step
  // allows at most 1000 lines.
  const double most = std::round(w.yWidth / YStep());
  if (std::isfinite(most) && most >= 1.0 && double(w.ySamples) > most) w.ySamples = int32_t(std::min(most, 100000.0));
  // A zero height sets no cap, but at least one line remains.
  if (w.ySamples < 1) w.ySamples = 1;
  Redraw(YSamples_SECMScan);
  UpdateExpTime();
  SetYResolution();
}

void SetXResolution() {
  ScanControls& w = W();
  // For example, 100 µm over 201 samples gives 0.5 µm per sample; a single sample gives 0.
  w.xResolution = w.xSamples > 1 ? w.xWidth / double(w.xSamples - 1) : 0.0;
  Redraw(XResolution_SECMScan);
}

void SetYResolution() {
  ScanControls& w = W();
  w.yResolution = w.ySamples > 1 ? w.yWidth / double(w.ySamples - 1) : 0.0;
  Redraw(YResolution_SECMScan);
}

void SetXSamplesTD() {
  ScanControls& w = W();
  const double h = HalfZ();
  // One sample per |speed|/100 µm: at -10 µm/s a sample every 0.1 µm.
  const double step = std::fabs(SpeedAndDirection_SECMScan) / 100.0;
  // A zero or non-numeric speed leaves the values unchanged.
  if (!(step > 0.0) || !std::isfinite(step)) return;
  const double f = std::round(h / step);
  if (!(f >= 1.0)) return;
  // With half Z 50 and step 0.1, f is 500, giving 501 samples over 50 µm. At -0.05 µm/s f is
  // 100000, capped at 5000, giving 5001 samples over 2.5 µm.
  const double d = std::min(f, 5000.0);
  w.xSamples = int32_t(d) + 1;
  w.xWidth = d / f * h;
  if (DebugMode_SECMGlobal) {
    const struct {
      const char* label;
      double value;
    } lines[] = {{"Speed (um): ", SpeedAndDirection_SECMScan}, {"Resolution: ", step}, {"Samples: ", f},
                 {"Width: ", h}, {"Real samples: ", d + 1.0}, {"Real Width: ", w.xWidth}};
    for (const auto& l : lines) {
      WriteString_TermIO(StrIn::C(l.label));
      WriteReal_TermIO(l.value, 12, 6);
      WriteLn_TermIO();
    }
  }
  Redraw(XSamples_SECMScan);
  Redraw(Width_SECMScan);
  SetXResolution();
}

void SetPullupSpeed() {
  const ScanControls& w = W();
  // Speed is 100 times the sample spacing: a 100 µm height with 201 samples gives 50 µm/s. With
  // one sample the speed is unchanged.
  if (w.xSamples > 1) SpeedAndDirection_SECMScan = 100.0 / double(w.xSamples - 1) * w.xWidth;
  Redraw(Speed_SECMScan);
}

void DoSetStepTime() {
  // Only the fast 3D record takes the step time.
  ModeParams_SECMScan[13].stepTime = W().stepTime;
  UpdateExpTime();
}

void DoSetAccuracy() {
  ScanModeParams& p = ModeParams_SECMScan[1];
  // The value goes to the tip-down record's field for the chosen break kind.
  if (W().breakKind == 1) p.breakAfterDelta = W().stopLevel;
  else p.stopLevel = W().stopLevel;
}

void DoSetBreakKind() {
  ScanControls& w = W();
  ScanModeParams& p = ModeParams_SECMScan[1];
  if (w.breakKind == 1) {
    // Delta takes the Current item's unit, e.g. " A", and a range of 0..180 in steps of 0.1.
    if (Defined(Accuracy_SECMScan)) std::snprintf(It(Accuracy_SECMScan).unit, 8, "%s", It(Current_SECMScan).unit);
    Limits(Accuracy_SECMScan, 0.0, 180.0, 0.1);
    w.stopLevel = p.breakAfterDelta;
  } else {
    // Any other kind is treated as a percentage, shown from the record's percentage level.
    w.breakKind = 0;
    Unit(Accuracy_SECMScan, " %");
    Limits(Accuracy_SECMScan, 0.0, 999.9, 1.0);
    w.stopLevel = p.stopLevel;
  }
  Redraw(Accuracy_SECMScan);
}

void ToggleAlternate() {
  // A line wait applies only when lines do not alternate.
  Enable(LineWait_SECMScan, !W().alternate);
  Redraw(LineWait_SECMScan);
  UpdateExpTime();
}

void SelectProtocolFromList() {
  if (SelectingFromList_ModDialog()) return;
  ScanControls& w = W();
  int32_t n = 0;
  // Entries 1..32 pick that protocol; 34 asks for an index, starting at 1, and a cancel selects
  // nothing.
  if (w.protocolList >= 1 && w.protocolList <= 32) {
    n = w.protocolList;
  } else if (w.protocolList == 34) {
    int32_t index = 1;
    if (!One_InputDialog("Index of Protocol-template to select:", "", &index, LongInt_InputDialog)) n = -1;
    else n = index;
  }
  if (n != 0 && n != -1) {
    // The index must lie within the protocol tree's entries.
    ProtocolRecord* p = ProtocolRoot_ProtBase != nullptr && n >= 1 && n <= Entries_Tree(ProtocolRoot_ProtBase)
                            ? static_cast<ProtocolRecord*>(Get_Tree(ProtocolRoot_ProtBase, n))
                            : nullptr;
    if (p != nullptr) {
      // Zeroed first, so the bounded copy is always terminated.
      std::memset(w.protocolName, 0, sizeof w.protocolName);
      std::strncpy(w.protocolName, p->name, std::min(sizeof w.protocolName - 1, sizeof p->name));
    } else {
      char text[48];
      std::snprintf(text, sizeof text, "protocol-%d not found.", n);
      WriteAlertLine_TermIO(StrIn::C(text));
    }
  }
  // The list returns to its prompt, so choosing the same entry again runs this again.
  w.protocolList = 0;
  Redraw(SequenceList_SECMScan);
  UpdateExpTime();
  Redraw(Sequence_SECMScan);
}

void UpdateProtocolList() {
  if (!Defined(SequenceList_SECMScan)) return;
  for (int32_t n = 1; n <= 32; ++n) {
    ProtocolRecord* p = ProtocolRoot_ProtBase != nullptr && n <= Entries_Tree(ProtocolRoot_ProtBase)
                            ? static_cast<ProtocolRecord*>(Get_Tree(ProtocolRoot_ProtBase, n))
                            : nullptr;
    char text[48];
    if (p != nullptr) {
      std::snprintf(text, sizeof text, "%.*s", int(sizeof p->name), p->name);
    } else {
      std::snprintf(text, sizeof text, "protocol-%d", n);
    }
    // Positions 2..33 take the protocol names, and only entries with an existing protocol are
    // enabled.
    ChangeListText_ModDialogUt(D(), SequenceList_SECMScan, n + 1, StrIn::C(text));
    EnableItemInList_ModDialogUt(D(), SequenceList_SECMScan, n + 1, p != nullptr);
  }
}

void UpdateExpTime() {
  ScanControls& w = W();
  double seconds = 0.0;
  // Modes without an estimate leave the shown time as it was.
  if (!ExperimentTime_SECMScan(Mode(), seconds)) return;
  if (!std::isfinite(seconds)) seconds = 0.0;
  // Above two minutes the time is shown in minutes: 300 s shows as 5 min, while 90 s stays in
  // seconds.
  if (seconds > 120.0) {
    w.expTime = seconds / 60.0;
    std::snprintf(w.expTimeUnit, sizeof w.expTimeUnit, "min");
  } else {
    w.expTime = seconds;
    std::snprintf(w.expTimeUnit, sizeof w.expTimeUnit, "s");
  }
  char unit[8];  // an item's unit holds 7 characters: the space and 6 of the unit
  std::snprintf(unit, sizeof unit, " %.*s", int(sizeof unit - 2), w.expTimeUnit);
  Unit(ExpTime_SECMScan, unit);
  Redraw(ExpTime_SECMScan);
}
