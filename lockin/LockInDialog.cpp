/*
 * Builds and runs the LockIn Configuration dialog and the offline recomputation of lock-in results
 * over marked tree targets. FillDialog places the items, CreateMenuLists fills the lists, and
 * FillProcs binds each item to a LockInSettings field or to an action procedure;
 * Initialize_LockInDialog runs these in that order, then brings the list entries in step with the
 * settings. modeEntry and parentEntry hold list positions: the update procedures derive them from
 * the settings and the chosen procedures write them back. DoComputeMarked_LockInDialog walks the
 * tree from the selected level down to sweeps or one trace, computing lock-in results and loading
 * the impedance calibration where it applies.
 */
#include "lockin/LockInDialog.h"

#include <cmath>
#include <cstring>

#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "control/CopyToClipboard.h"
#include "control/DialogUt.h"
#include "control/WindowSwitch.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "lockin/LockIn.h"
#include "lockin/LockInCalc.h"
#include "lockin/LockInPgf.h"
#include "lockin/LockInVxN.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfFill.h"
#include "records/LockInCalc.h"
#include "replay/TreeProcs.h"
#include "methods/EIS_Method.h"
#include "protocols/ProtBase.h"
#include "records/MethodProcs.h"
#include "amplifier_front/Amplifier.h"
#include "datafile/ForAll.h"
#include "datafile/StimDecode.h"
#include <algorithm>
#include <cstdio>
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tracewin/TraceList.h"
#include "window/TermIO.h"

// The one dialog record of this window; D() returns it and every helper below works on it.
DialogRecord Dialog_LockIn;

namespace {

// Window size in pixels; kHeight is added to LockInTop to give the bottom edge passed to
// InitializeRecord_ModDialogUt.
constexpr int32_t kWidth = 256;
constexpr int32_t kHeight = 350;
// The largest finite single-precision value, used as the drag limits so entered numbers stay
// within float range.
constexpr double kMaxReal = 3.402823466385288e38;

// Item storage handed to InitializeRecord_ModDialogUt, with kItems_LockInDialog + 1 slots.
DialogItem* Items[kItems_LockInDialog + 1];
// Set by DoComputeMarked_LockInDialog from its cv argument and passed on by DoComputeSweep to
// ComputeSweep_LockIn; InitModule_LockInDialog resets it.
bool ComputeCVOnly = false;
uint8_t modeEntry = 0;    // the mode list's entry, from 0
uint8_t parentEntry = 0;  // the parent-trace list's entry, from 0

DialogRecord& D() { return Dialog_LockIn; }
LockInSettings& L() { return Settings_Setup.LockIn; }
// True only when the item array exists and the slot holds a known item kind; the helpers below
// test this so items absent from the layout are skipped.
bool Defined(int32_t i) { return D().items && D().items[i] && D().items[i]->kind != NotKnown_ItemKind; }
// Unchecked access: callers test Defined first.
DialogItem& It(int32_t i) { return *D().items[i]; }

// Writes to the terminal rather than a modal box, so it can report while a task is running.
void AlertLine(const char* text) { WriteAlertLine_TermIO(StrIn::C(text)); }
void Redraw(int32_t i) {
  if (D().open && Defined(i)) UpdateItem_ModDialog(&D(), i);
}
// Changes and redraws only when the state differs, so repeated calls cost no redraw.
void Enable(int32_t i, bool on) {
  if (!Defined(i) || It(i).enabled == on) return;
  It(i).enabled = on;
  Redraw(i);
}

// ---- building ------------------------------------------------------------------------------
void Define(int32_t i, ItemKind kind, const char* name, const char* text, int32_t left, int32_t bottom,
            int32_t width, int32_t height) {
  // Every item but plain text is recorded in macros.
  const bool macro = kind != Text_ItemKind;
  FillTextField_ModDialogUt(D(), i, kind, StrIn::C(name), macro, StrIn::C(text), left, bottom, width, height);
}

// The three name tables are parallel in the order RealY, ImagY, AdmitY, RealZ, ImagZ, ImpZ, Phase;
// that order must match the item constants counted from YRangeRealY and CreateRealY and the ranges
// and creates arrays in FillProcs.
const char* const kYNames[7] = {"YRangeRealY", "YRangeImagY", "YRangeAdmitY", "YRangeRealZ",
                                "YRangeImagZ", "YRangeImpZ",  "YRangePhase"};
const char* const kLabels[7] = {"Real(Y)", "Imag(Y)", "Admit(Y)", "Real(Z)", "Imag(Z)", "Imp|Z|", "Phase"};
const char* const kCreateNames[7] = {"CreateRealY", "CreateImagY", "CreateAdmitY", "CreateRealZ",
                                     "CreateImagZ", "CreateImpZ",  "CreatePhase"};

// The plain layout: one column from the mode group down to the Y ranges.
void FillDialog() {
  // Row by row, 15 pixels apart; the window-switch list takes the top row
  // when it is shown.
  Define(WindowSwitch_LockInDialog, List_ItemKind, "WindowSwitch", "", -600, 16, 130, 13);
  // Positions are left and bottom in pixels; the window-switch list above starts at left -600, off
  // screen, until Broadcast moves it in.
  Define(ModeBack_LockInDialog, Text_ItemKind, "ModeBack", " ", 3, 66, 250, 47);
  Define(ModeH_LockInDialog, Text_ItemKind, "LockInModeH", "LockIn Mode", 8, 33, 80, 13);
  Define(Mode_LockInDialog, List_ItemKind, "LockInMode", "", 90, 33, 70, 13);
  Define(SetDefaults_LockInDialog, Button_ItemKind, "SetDefaults", "Set Defaults", 168, 33, 80, 13);
  Define(PhaseRange180_LockInDialog, RadioButton_ItemKind, "PhaseRange180", "Phase Range: 0 .. 180", 8, 48, 200,
         13);
  Define(PhaseRange360_LockInDialog, RadioButton_ItemKind, "PhaseRange360", "Phase Range: 0 .. 360", 8, 63, 200,
         13);
  Define(PhaseShiftH_LockInDialog, Text_ItemKind, "LockInPSH", "Phase Shift", 8, 81, 100, 13);
  Define(PhaseShift_LockInDialog, Drag_ItemKind, "LockInPS", "", 130, 81, 90, 13);
  Define(AttenuationH_LockInDialog, Text_ItemKind, "LockInAttH", "Attenuation", 8, 96, 100, 13);
  Define(Attenuation_LockInDialog, Drag_ItemKind, "LockInAtt", "", 130, 96, 90, 13);
  Define(ParentTraceH_LockInDialog, Text_ItemKind, "ParentTraceH", "Parent Trace", 8, 111, 100, 13);
  Define(ParentTrace_LockInDialog, List_ItemKind, "ParentTrace", "", 130, 111, 110, 13);
  Define(Write_LockInDialog, CheckBox_ItemKind, "LockInWrite", "Write to Notebook", 8, 126, 160, 13);
  Define(AverageH_LockInDialog, Text_ItemKind, "AverageH", "Points to Average", 8, 141, 110, 13);
  Define(Average_LockInDialog, Drag_ItemKind, "Average", "", 130, 141, 60, 13);
  Define(SetSkip_LockInDialog, CheckBox_ItemKind, "SetSkip", "Skip", 8, 156, 110, 13);
  Define(Skip_LockInDialog, Drag_ItemKind, "Skip", "", 130, 156, 60, 13);
  Define(OfflineH_LockInDialog, Text_ItemKind, "OfflineH", "Offline Computation - Traces to create:", 3, 174, 250,
         13);
  // Two check boxes per row: k = 0 goes to 8,189, k = 1 to 130,189, k = 2 to 8,204, and k = 6 to
  // 8,234, leaving the right slot of that last row for CreateAvg.
  for (int32_t k = 0; k < 7; ++k)
    Define(CreateRealY_LockInDialog + k, CheckBox_ItemKind, kCreateNames[k], kLabels[k], k % 2 == 0 ? 8 : 130,
           189 + 15 * (k / 2), 110, 13);
  Define(CreateAvg_LockInDialog, CheckBox_ItemKind, "CreateAvg", "Sine Average", 130, 234, 110, 13);
  Define(Compute_LockInDialog, Button_ItemKind, "Compute", "Compute LockIn of Marked Targets", 8, 252, 240, 15);
  Define(YRangeBack_LockInDialog, Text_ItemKind, "YRangeBack", "Default Y-ranges:", 3, 271, 250, 13);
  // Same two-column rule from bottom 286; each row pairs a 52-pixel label with a drag field 54
  // pixels to its right.
  for (int32_t k = 0; k < 7; ++k) {
    const int32_t left = k % 2 == 0 ? 8 : 130;
    const int32_t bottom = 286 + 15 * (k / 2);
    char name[32];
    // The label's name is the range name with "H" appended, e.g. "YRangeRealYH"; the longest fits
    // the 32-byte buffer.
    std::snprintf(name, sizeof name, "%sH", kYNames[k]);
    Define(YRangeRealYH_LockInDialog + k, Text_ItemKind, name, kLabels[k], left, bottom, 52, 13);
    Define(YRangeRealY_LockInDialog + k, Drag_ItemKind, kYNames[k], "", left + 54, bottom, 62, 13);
  }
  SetColors_DialogUt(D(), nullptr);
}

// Mode list: "Off" at entry 0, "On" at entry 1. Parent list: "Linked Trace" at 0, a separator at
// 1, then the trace-buffer entries from 2, which is why ParentUpdate adds one.
void CreateMenuLists() {
  CreateMenuList_ModDialogUt(D(), WindowSwitch_LockInDialog, "");
  CreateMenuList_WindowSwitch(D(), WindowSwitch_LockInDialog);
  CreateMenuList_ModDialogUt(D(), Mode_LockInDialog, "");
  AddListItem_ModDialogUt(D(), Mode_LockInDialog, "Off");
  AddListItem_ModDialogUt(D(), Mode_LockInDialog, "On");
  CreateMenuList_ModDialogUt(D(), ParentTrace_LockInDialog, "");
  AddListItem_ModDialogUt(D(), ParentTrace_LockInDialog, "Linked Trace");
  AddListItem_ModDialogUt(D(), ParentTrace_LockInDialog, "-");
  AppendTraceMenuList_TraceBuffer(D(), ParentTrace_LockInDialog, false, "");
}

// ---- enabling ---------------------------------------------------------------------------------
void EnableParentTrace() {
  // Only calibration mode 2 lets the user pick a parent trace; any other mode resets the choice to
  // 0, the linked trace, and disables the list.
  const bool manual = L().LockIn_Calibration == 2;
  if (!manual) L().LockIn_ParentTrace = 0;
  Enable(ParentTrace_LockInDialog, manual);
  Enable(ParentTraceH_LockInDialog, manual);
}

void EnableItems() {
  // The plain layout has no PL phase, calibration sequence or cell-model
  // items; the phase range is always offered.
  Enable(PhaseRange180_LockInDialog, true);
  Enable(PhaseRange360_LockInDialog, true);
  EnableParentTrace();
}

// ---- item actions -------------------------------------------------------------------------------
bool Tracking() { return GetSelectionMode_ModDialog() == 1; }

// Every nonzero mode shows as entry 1, "On".
void ModeUpdate() { modeEntry = L().LockIn_LMode == 0 ? 0 : 1; }

// Ignored while a list is being tracked; acts only on the final choice.
void ModeChosen() {
  if (Tracking()) return;
  uint8_t mode = L().LockIn_LMode;
  // Entry 0 gives mode 0, entry 1 gives mode 4; any other entry keeps the current mode.
  if (modeEntry == 0) mode = 0;
  else if (modeEntry == 1) mode = 4;
  SetMode_LockInVxN(mode);
  L().LockIn_LMode = mode;
  // Mode 4 forces calibration 2, which EnableItems then turns into an enabled parent list; any
  // other mode clears the 0..180 phase range.
  if (mode == 4)
    L().LockIn_Calibration = 2;
  else
    L().LockIn_PhaseRange180 = false;
  EnableItems();
  // The pulse-generator side is told of the new mode before the dialog is reread.
  UpdateLockIn_PgfFill();
  if (D().open) Update_ModDialog(&D());
}

// Resets all lock-in settings, then rereads every item so the dialog shows the defaults.
void SetDefaults() {
  InitSettings_LockInCalc();
  if (D().open) Update_ModDialog(&D());
}

// Both radio buttons write the same field, so both are redrawn to show the one not clicked in its
// new state.
void PhaseRange() {
  Redraw(PhaseRange180_LockInDialog);
  Redraw(PhaseRange360_LockInDialog);
}

// Setting 0 maps to entry 0; a setting v of 1 or more maps to entry v + 1, passing over the
// separator, so setting 3 shows as entry 4.
void ParentUpdate() {
  const int32_t v = static_cast<uint8_t>(L().LockIn_ParentTrace);
  parentEntry = static_cast<uint8_t>(v >= 1 ? v + 1 : 0);
}

void ParentChosen() {
  if (Tracking()) return;
  // The reverse of ParentUpdate: entry 4 stores 3, while entry 0 and the separator entry 1 both
  // store 0.
  L().LockIn_ParentTrace = static_cast<char>(parentEntry >= 2 ? parentEntry - 1 : 0);
}

void SwitchChosen() {
  if (Tracking()) return;
  // This dialog hides before the window chosen in the switch list is brought up.
  HideDialog_LockInDialog();
  ListSwitch_WindowSwitch(Settings_Setup.WindowSwitch[uint8_t('L')]);
}

void ComputeChosen() { DoComputeMarked_LockInDialog(false); }

// ---- window procedures ---------------------------------------------------------------------------
void Activate() {
  DisableEditMenu_CopyToClipboard();
  EnableParentTrace();
  EnableItems();
}

void KeyUnprocessed(uint8_t& kind, uint8_t& character, uint8_t&) {
  // Character 27 is the escape key: it hides the dialog and, when the oscilloscope dialog is open
  // and showing, brings that one to the front.
  if (kind != Character_KeyKind || character != 27) return;
  HideDialog_LockInDialog();
  if (Dialog_OsciDialog.open && Dialog_OsciDialog.showing) BringToFront_ModDialog(&Dialog_OsciDialog);
}

// Closing only hides the window, and always allows the close.
bool CloseQuery(int32_t) { return HideDialog_LockInDialog(); }

bool Broadcast(int32_t message) {
  // A closed dialog answers every broadcast with true and does nothing.
  if (!D().open) return true;
  AnswerBroadcast_DialogUt(D(), message, nullptr);
  switch (message) {
    // Message 5 moves the window-switch list 600 pixels right into view and message 6 moves it
    // back out; the left-edge tests keep a repeated message from moving it twice.
    case 5:
      if (Defined(WindowSwitch_LockInDialog) && It(WindowSwitch_LockInDialog).rect.left < 0)
        RepositionItem_ModDialogUt(D(), WindowSwitch_LockInDialog, 600, 0);
      Redraw(WindowSwitch_LockInDialog);
      break;
    case 6:
      if (Defined(WindowSwitch_LockInDialog) && It(WindowSwitch_LockInDialog).rect.left >= 0)
        RepositionItem_ModDialogUt(D(), WindowSwitch_LockInDialog, -600, 0);
      Update_ModDialog(&D());
      break;
    default: break;
  }
  return true;
}

// Numbers default to LongReal; zeroText is passed through and only the Average field sets it.
void Drag(int32_t i, const char* unit, uint8_t mode, int16_t digits, double step, double minimum, double maximum,
          ValueType type = LongReal_ValueType, uint8_t zeroText = 0) {
  if (Defined(i))
    FillDragField_ModDialogUt(D(), i, StrIn::C(unit), mode, type, 9, digits, step, minimum, maximum, 1.0, true,
                              zeroText);
}

// One helper for settings of any type: bool, byte, double and integer fields are all bound through
// it.
template <typename T>
void Bind(int32_t i, T* variable, DialogProc execute, DialogProc update = nullptr) {
  if (Defined(i)) FillProcField_ModDialogUt(D(), i, variable, execute, update);
}

void FillProcs() {
  LockInSettings& s = L();
  // One-character unit strings with their terminator; the ohm unit has a leading space.
  const char degree[2] = {kDegree_LockIn, 0};
  const char ohm[3] = {' ', kOhm_LockIn, 0};
  char degreeUnit[3] = {' ', kDegree_LockIn, 0};
  // Phase shift may take any float value; attenuation has a lower limit of 0.001.
  Drag(PhaseShift_LockInDialog, degree, Fixed_NumberMode, 1, 0.01, -kMaxReal, kMaxReal);
  Drag(Attenuation_LockInDialog, "", Engineering_NumberMode, 7, 0.0001, 0.001, kMaxReal);
  const char* const units[7] = {"", "", " S", "", "", ohm, degree};
  for (int32_t k = 0; k < 7; ++k) {
    // The phase range is in fixed degrees with any sign; the other six use engineering notation
    // and a lower limit of 0.
    if (k == 6)
      Drag(YRangeRealY_LockInDialog + k, units[k], Fixed_NumberMode, 1, 0.01, -kMaxReal, kMaxReal);
    else
      Drag(YRangeRealY_LockInDialog + k, units[k], Engineering_NumberMode, 7, 0.0, 0.0, kMaxReal);
  }
  (void)degreeUnit;
  // Skip and Average are whole numbers from 0 up to just under 9999, stored as short integers.
  Drag(Skip_LockInDialog, "", Integer_NumberMode, 0, 1, 0, 9998.999999999998, ShortInt_ValueType);
  Drag(Average_LockInDialog, "", Integer_NumberMode, 0, 1, 0, 9998.999999999998, ShortInt_ValueType, 1);

  Bind(WindowSwitch_LockInDialog, &Settings_Setup.WindowSwitch[uint8_t('L')], SwitchChosen);
  Bind(SetDefaults_LockInDialog, static_cast<bool*>(nullptr), SetDefaults);
  Bind(Mode_LockInDialog, &modeEntry, ModeChosen, ModeUpdate);
  // Both radio buttons are bound to LockIn_PhaseRange180; their offValue fields, 0 and 1, are set
  // here before binding.
  if (Defined(PhaseRange180_LockInDialog)) It(PhaseRange180_LockInDialog).part.radio.offValue = 0;
  if (Defined(PhaseRange360_LockInDialog)) It(PhaseRange360_LockInDialog).part.radio.offValue = 1;
  Bind(PhaseRange180_LockInDialog, &s.LockIn_PhaseRange180, PhaseRange);
  Bind(PhaseRange360_LockInDialog, &s.LockIn_PhaseRange180, PhaseRange);
  Bind(PhaseShift_LockInDialog, &s.LockIn_ManualPhaseShift, nullptr);
  Bind(Attenuation_LockInDialog, &s.LockIn_ManualAttenuation, nullptr);
  Bind(ParentTrace_LockInDialog, &parentEntry, ParentChosen, ParentUpdate);
  Bind(Write_LockInDialog, &s.LockIn_WriteFlag, nullptr);
  double* ranges[7] = {&s.LockIn_YRange_RealY, &s.LockIn_YRange_ImagY, &s.LockIn_YRange_AdmitY,
                       &s.LockIn_YRange_RealZ, &s.LockIn_YRange_ImagZ, &s.LockIn_YRange_ImpZ,
                       &s.LockIn_YRange_Phase};
  bool* creates[7] = {&s.LockIn_CreateRealY, &s.LockIn_CreateImagY, &s.LockIn_CreateAdmitY, &s.LockIn_CreateRealZ,
                      &s.LockIn_CreateImagZ, &s.LockIn_CreateImpZ,  &s.LockIn_CreatePhase};
  for (int32_t k = 0; k < 7; ++k) {
    Bind(YRangeRealY_LockInDialog + k, ranges[k], nullptr);
    Bind(CreateRealY_LockInDialog + k, creates[k], nullptr);
  }
  Bind(Skip_LockInDialog, &s.LockIn_Skip, nullptr);
  Bind(SetSkip_LockInDialog, &s.LockIn_SetSkip, nullptr);
  Bind(Average_LockInDialog, &s.LockIn_PointsToAverage, nullptr);
  Bind(CreateAvg_LockInDialog, &s.LockIn_CreateAvg, nullptr);
  Bind(Compute_LockInDialog, static_cast<bool*>(nullptr), ComputeChosen);
  // Every editable item is recorded in macros but the list of traces.
  if (Defined(ParentTrace_LockInDialog)) It(ParentTrace_LockInDialog).macro = true;
  // The help, item, key-before, key-after, update and deactivate procedures are kept; activate,
  // unprocessed keys, close query and broadcast are replaced by this module's own.
  SetProcs_ModDialog(&D(), D().helpProc, D().itemProc, Activate, D().deactivateProc, D().keyBeforeProc,
                     KeyUnprocessed, D().keyAfterProc, D().updateProc, CloseQuery, Broadcast, nullptr);
}

}  // namespace

// ---- offline computation -----------------------------------------------------------------------
namespace {

// Declared ahead because ComputeTrace calls it before its definition.
bool LoadManualCalib(SeriesRecord*, SweepRecord*);

// A sweep's StimCount is a 1-based index into the stimulus tree; an index out of range or a
// missing tree yields null, which the compute calls then receive.
Stimulation* SequenceOf(SweepRecord* sweep) {
  FileTrees& t = CurrTree_TreeTools;
  if (!sweep || !t.StimRoot) return nullptr;
  const int32_t index = sweep->StimCount;
  if (index < 1 || index > Entries_Tree(t.StimRoot)) return nullptr;
  return static_cast<Stimulation*>(Get_Tree(t.StimRoot, index));
}

// Unmarked sweeps are skipped only when MarkedWithChildren is off; DoComputeMarked_LockInDialog
// sets it, so from there this test skips none. Returning true lets the walk go on.
bool DoComputeSweep(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, void*) {
  const StimBaseState& st = State_StimBase;
  if (st.MarkedOnly && sweep->Mark == 0 && !st.MarkedWithChildren) return true;
  // A sweep that cannot be displayed stops the whole walk.
  if (!DisplaySweep_TreeProcs(group, series, sweep)) return false;
  return ComputeSweep_LockIn(series, sweep, SequenceOf(sweep), true, ComputeCVOnly);
}

// The selection follows the walk to series level so the tree shows the series in work.
bool DoComputeSeries(GroupRecord* group, SeriesRecord* series, void* flag) {
  MoveSelection_TreeProcs(group, series, 2);
  return InSeries_ForAll(group, series, DoComputeSweep, flag);
}

bool ComputeGroup(GroupRecord* group, void* flag) {
  MoveSelection_TreeProcs(CurrTree_TreeTools.PulsedRoot, group, 1);
  return InGroup_ForAll(group, DoComputeSeries, flag);
}

// The trace at the current selection, drawn and computed.
bool ComputeTrace(const TreeSelection& at) {
  // The trace is drawn, the calibration loaded (its result is not needed here), and then the trace
  // is computed.
  if (!Trace_Display(at.Group, at.Series, at.Sweep, at.Trace, true)) return false;
  LoadManualCalib(at.Series, at.Sweep);
  return ComputeTrace_LockIn(at.Series, at.Sweep, at.Trace, SequenceOf(at.Sweep), true);
}

// The impedance calibration of a series recorded by the impedance method
// with its calibration table in use, in lock-in mode 4: the table row of
// the frequency of the sweep's lock-in stimulus and of the series' current
// range sets the manual corrections.
bool LoadManualCalib(SeriesRecord* series, SweepRecord* sweep) {
  // The series' method tag is turned into a protocol event through a callback that may be unset;
  // any failure means no calibration applies.
  ProtocolEvent event{};
  if (!series || !MethodeTagToEvent_MethodProcs || !MethodeTagToEvent_MethodProcs(series, &event)) return false;
  if (event.kind != EIS_EventKind) return false;
  const EISParams& p = Params_ProtBase<EISParams>(&event);
  // Only with the calibration table switched on and lock-in mode 4.
  if (!On_ProtBase(p.calibTable) || !sweep || L().LockIn_LMode != 4) return false;
  Stimulation* sequence = SequenceOf(sweep);
  if (!sequence || Entries_Tree(sequence) < 1) return false;
  // The DA source of the sequence's first channel gives the lock-in cycle.
  StimChannel* da = GetChannelDASource_StimDecode(static_cast<StimChannel*>(Get_Tree(sequence, 1)), sequence);
  if (!da) return false;
  // The sweep's first trace, possibly null, supplies both the calibration to load and the current
  // range index.
  const TraceRecord* first = Entries_Tree(sweep) > 0 ? static_cast<TraceRecord*>(Get_Tree(sweep, 1)) : nullptr;
  LoadCalibration_EIS_Method(first);
  // The correction is looked up at frequency 1 / cycle, e.g. a cycle of 0.001 gives 1000; a cycle
  // of zero or less loads no correction, yet the function still returns true.
  const double cycle = GetLockInCycle_LockIn(da);
  if (cycle > 0.0) GetCalibrationCorrection_EIS_Method(p, 1.0 / cycle, EIS_GetCurrentRangeIndex_Amplifier(first));
  return true;
}

}  // namespace

// Refuses to run with lock-in off, during acquisition, without an open file or without marks;
// otherwise computes the selected level and then restores tree, display and running state.
void DoComputeMarked_LockInDialog(bool cv) {
  ComputeCVOnly = cv;
  StimBaseState& st = State_StimBase;
  if (L().LockIn_LMode == 0) {
    AlertLine("LockIn mode is OFF.");
    return;
  }
  if (st.Running || st.Acquiring) {
    AlertLine("Cannot compute while performing another task such as acquiring! ");
    return;
  }
  if (!CurrTree_TreeTools.DataFile.isOpen) {
    OK_Alert("No open data file!");
    return;
  }
  if (!TargetHasMarks_TreeProcs()) {
    OK_Alert("There are no marked targets in the tree!");
    return;
  }
  // Copied because the walk moves the current selection.
  const TreeSelection at = CurrTree_TreeTools.Selection;
  const int32_t level = at.Level;
  // Restricts the walk to marked targets together with their children; both flags are cleared
  // again after the walk.
  st.MarkedOnly = true;
  st.MarkedWithChildren = true;
  StartRunning_ControlDialog("recalculating");
  MoveTreeLevel_TreeProcs();
  bool ok = true;
  bool calibrated = false;
  // Start from the current manual corrections; levels 2 to 4 replace them with whatever the
  // calibration loaded.
  double phase = L().LockIn_ManualPhaseShift, attenuation = L().LockIn_ManualAttenuation;
  switch (level) {
    case 0:
      ok = InRoot_ForAll(CurrTree_TreeTools.PulsedRoot, ComputeGroup, nullptr);
      break;
    case 1:
      ok = ComputeGroup(at.Group, nullptr);
      break;
    case 2:
      // A series has no single sweep, so its first sweep, when there is one, selects the
      // calibration.
      calibrated = LoadManualCalib(at.Series, at.Series && Entries_Tree(at.Series) > 0
                                                  ? static_cast<SweepRecord*>(Get_Tree(at.Series, 1))
                                                  : nullptr);
      phase = L().LockIn_ManualPhaseShift;
      attenuation = L().LockIn_ManualAttenuation;
      ok = DoComputeSeries(at.Group, at.Series, nullptr);
      break;
    case 3:
      calibrated = LoadManualCalib(at.Series, at.Sweep);
      phase = L().LockIn_ManualPhaseShift;
      attenuation = L().LockIn_ManualAttenuation;
      ok = DoComputeSweep(at.Group, at.Series, at.Sweep, nullptr);
      break;
    case 4:
      // A CV-only computation cannot take a single trace as target.
      if (cv) {
        OK_Alert("Target in Tree cannot be a Trace.");
        ok = false;
      } else {
        calibrated = LoadManualCalib(at.Series, at.Sweep);
        phase = L().LockIn_ManualPhaseShift;
        attenuation = L().LockIn_ManualAttenuation;
        ok = ComputeTrace(at);
      }
      break;
    default:
      OK_Alert("illegal Tree level.");
      ok = false;
      break;
  }
  // The corrections loaded for the target stay in force and shown.
  if (calibrated) UpdateManualCorrection_LockInDialog(phase, attenuation);
  // The selection moves back to the starting level only after a successful walk.
  if (ok) MoveLeft_TreeProcs(level);
  State_Display.lastTrace = nullptr;
  State_Display.lastSweep = nullptr;
  st.MarkedOnly = false;
  st.MarkedWithChildren = false;
  FlushTraces_Display();
  Wipe_Display();
  if (D().open) UpdateValues_ModDialog(&D());
  UpdateTreeWindow_TreeProcs();
  ShowTarget_TreeProcs();
  // Pairs with StartRunning_ControlDialog above; every path after it reaches this line.
  StopRunning_ControlDialog();
}

// ---- the window -----------------------------------------------------------------------------------
void InitModule_LockInDialog() {
  // An open dialog keeps its record; only a closed one is cleared.
  ComputeCVOnly = false;
  if (!D().open) ClearRecord_ModDialogUt(D());
}

// Returns at once when already open. Otherwise the record is set up, the items and lists are built
// through Initialize_ModDialog, then procedures, list entries, value checks and enabling follow,
// and the pulse-generator part of the dialog is initialized last.
bool Initialize_LockInDialog() {
  if (D().open) return true;
  InitModule_ModDialogUt();
  InitModule_ModDialog();
  ProgramSettings& p = Settings_Setup;
  ClearRecord_ModDialogUt(D());
  if (!InitializeRecord_ModDialogUt(D(), Items, kItems_LockInDialog, true, true, "LockIn Configuration", "LockIn",
                                    p.DialogFont, p.DialogFontSize, kItems_LockInDialog, p.LockInLeft,
                                    p.LockInTop + kHeight, kWidth, kHeight, 900)) {
    Beep_Alert();
    OK_Alert("LockIn Parameter dialog not initialized!");
    return false;
  }
  if (!Initialize_ModDialog(&D(), 2, FillDialog, CreateMenuLists, false, true, false, false, false, "LockIn") ||
      !D().open || !D().items)
    return false;
  FillProcs();
  ModeUpdate();
  ParentUpdate();
  CheckAllValues_ModDialogUt(D());
  EnableItems();
  if (!InitDialog_LockInPgf()) return false;
  // Shown at start only when the LockIn option is on and the dialog is to be shown.
  if (p.LockInOn && p.LockInShow) {
    Show_ModDialog(&D());
    Update_ModDialog(&D());
  }
  StoreAndAlert_ModDialog(&D(), "LockIn");
  return true;
}

void Configure_LockInDialog() {
  const StimBaseState& st = State_StimBase;
  // With the option off, the message goes to the terminal during a protocol or acquisition, and to
  // a modal alert otherwise.
  if (!Settings_Setup.LockInOn) {
    const char* text = "The LockIn Option in the Configuration Window has not been activated yet!";
    if (st.ProtocolRunning || st.Acquiring) {
      AlertLine(text);
    } else {
      Beep_Alert();
      OK_Alert(StrIn::C(text));
    }
    return;
  }
  if (st.Acquiring) {
    AlertLine("Cannot configure LockIn while acquiring!");
    return;
  }
  if (!D().open && !Initialize_LockInDialog()) {
    Beep_Alert();
    OK_Alert("LockIn Parameter dialog not initialized!");
    return;
  }
  LockInSettings& s = L();
  // An empty calibration sequence name takes the name of the sequence shown in the pulse-generator
  // dialog, copied up to the smaller size and terminated in its last byte.
  if (s.LockIn_CalibSequence[0] == 0) {
    Stimulation* shown = GetCurrentSequence_PgfDialog();
    if (shown) {
      std::memcpy(s.LockIn_CalibSequence, shown->EntryName,
                  std::min(sizeof s.LockIn_CalibSequence, sizeof shown->EntryName));
      s.LockIn_CalibSequence[sizeof s.LockIn_CalibSequence - 1] = 0;
    }
  }
  SetColors_DialogUt(D(), nullptr);
  EnableItems();
  ModeUpdate();
  ParentUpdate();
  Show_ModDialog(&D());
  if (!BringToFront_ModDialog(&D())) {
    Beep_Alert();
    OK_Alert("LockIn dialog: BringToFront failed!");
    return;
  }
  Update_ModDialog(&D());
}

// Always true, which is what CloseQuery passes on.
bool HideDialog_LockInDialog() {
  if (D().open) {
    D().done = true;
    Hide_ModDialog(&D());
  }
  return true;
}

// NaN on either side counts as different, so a NaN value is always written and redrawn; equal
// numbers cause no redraw.
void UpdateManualCorrection_LockInDialog(double phase, double attenuation) {
  LockInSettings& s = L();
  auto differs = [](double a, double b) { return std::isnan(a) || std::isnan(b) || a != b; };
  if (differs(s.LockIn_ManualPhaseShift, phase)) {
    s.LockIn_ManualPhaseShift = phase;
    Redraw(PhaseShift_LockInDialog);
  }
  if (differs(s.LockIn_ManualAttenuation, attenuation)) {
    s.LockIn_ManualAttenuation = attenuation;
    Redraw(Attenuation_LockInDialog);
  }
}

void RefreshValues_LockInDialog() {
  if (D().open) UpdateValues_ModDialog(&D());
}

void Shutdown_LockInDialog() {
  if (D().open) Shutdown_ModDialog(&D());
  ClearRecord_ModDialogUt(D());
}
