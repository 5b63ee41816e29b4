/*
 * Builds and runs the Spectroscopy Configuration dialog, whose items edit ChirpSettings_Chirp in
 * place, and recomputes chirp spectroscopy for the marked targets of the data tree.
 * Initialize_ChirpDialog creates the record, hands FillDialog and CreateMenuLists to the dialog
 * module to place items and fill the pop-up lists, then FillProcs binds the items to settings and
 * installs the window procedures. The correction and parent lists edit 8-bit entry numbers that
 * the Update and Chosen pairs translate to and from the settings. InitModule_ChirpDialog registers
 * the initialize, configure, hide and shutdown procedures in Window_Chirp.
 */
#include "method_window/ChirpDialog.h"

#include <cstdio>

#include "control/ControlDialog.h"
#include "control/CopyToClipboard.h"
#include "control/DialogUt.h"
#include "control/WindowSwitch.h"
#include "core/Tree.h"
#include "datafile/DataFile.h"
#include "datafile/ForAll.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/TraceBuffer.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "methods/Chirp.h"
#include "methods/ChirpPgf.h"
#include "replay/TreeProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tracewin/TraceList.h"
#include "window/Mouse.h"
#include "window/TermIO.h"

DialogRecord Dialog_ChirpDialog;

namespace {

constexpr int32_t kWidth = 256;
constexpr int32_t kHeight = 309;
constexpr double kMaxReal = 3.402823466385288e38;

// One slot past kItems_ChirpDialog, so item numbers up to kItems_ChirpDialog index the array
// directly.
DialogItem* Items[kItems_ChirpDialog + 1];
uint8_t correctionEntry = 0;
uint8_t parentEntry = 0;

DialogRecord& D() { return Dialog_ChirpDialog; }
ChirpSettings& S() { return ChirpSettings_Chirp; }
// Every helper below does nothing for an item that fails this check, so calls made before the
// items exist are harmless.
bool Defined(int32_t i) { return D().items && D().items[i] && D().items[i]->kind != NotKnown_ItemKind; }
DialogItem& It(int32_t i) { return *D().items[i]; }
void AlertLine(const char* text) { WriteAlertLine_TermIO(StrIn::C(text)); }
void Redraw(int32_t i) {
  if (D().open && D().showing && Defined(i)) UpdateItem_ModDialog(&D(), i);
}
void Enable(int32_t i, bool on) {
  if (!Defined(i)) return;
  It(i).enabled = on;
  Redraw(i);
}
// The Chosen and Changed handlers return at once while the selection mode is 1, so settings change
// only outside that mode.
bool Tracking() { return GetSelectionMode_ModDialog() == 1; }
int32_t ShownTraces() { return Settings_Setup.ShownTraces > 0 ? Settings_Setup.ShownTraces : 0; }

// ---- building ------------------------------------------------------------------------------
void Define(int32_t i, ItemKind kind, const char* name, const char* text, int32_t left, int32_t bottom,
            int32_t width, int32_t height) {
  // Every item kind except plain text is passed with macro set.
  const bool macro = kind != Text_ItemKind;
  FillTextField_ModDialogUt(D(), i, kind, StrIn::C(name), macro, StrIn::C(text), left, bottom, width, height);
}

// These three tables and the ranges and creates arrays in FillProcs are indexed by the same k, so
// their orders must match.
const char* const kYNames[7] = {"YRangeAdmitY", "YRangePhase", "YRangeRealY", "YRangeImagY",
                                "YRangeRealZ",  "YRangeImagZ", "YRangeImpZ"};
const char* const kLabels[7] = {"Admit(Y)", "Phase", "Real(Y)", "Imag(Y)", "Real(Z)", "-Imag(Z)", "Imp|Z|"};
const char* const kCreateNames[7] = {"CreateAdmitY", "CreatePhase", "CreateRealY", "CreateImagY",
                                     "CreateRealZ",  "CreateImagZ", "CreateImpZ"};

void FillDialog() {
  Define(WindowSwitch_ChirpDialog, List_ItemKind, "WindowSwitch", "", -256, 304, 120, 14);
  Define(Compute_ChirpDialog, Button_ItemKind, "Compute", "Compute Spectroscopy of Marked Targets", 9, 217, 234, 16);
  Define(Parent_ChirpDialog, List_ItemKind, "ChirpParent", "", 96, 195, 80, 14);
  Define(4, Text_ItemKind, "ChirpParentH", "Parent AD-Trace", 8, 198, 240, 19);
  Define(Correction_ChirpDialog, List_ItemKind, "ChirpMode", "", 120, 19, 121, 14);
  Define(6, Text_ItemKind, "ChirpModeH", "Correction Mode", 8, 22, 240, 19);
  Define(InputSource_ChirpDialog, List_ItemKind, "InputSource", "", 120, 38, 121, 14);
  Define(8, Text_ItemKind, "InputSourceH", "Input Source", 8, 41, 240, 19);
  Define(RefCorrection_ChirpDialog, CheckBox_ItemKind, "RefCorrection", "Reference Element Correction", 9, 59, 180,
         17);
  Define(RefUseMeasured_ChirpDialog, RadioButton_ItemKind, "RefUseMeasured", "Measured Resistance", 20, 75, 132, 15);
  Define(RefUseResistor_ChirpDialog, RadioButton_ItemKind, "RefUseResistor", "Given Resistance", 20, 92, 108, 16);
  Define(RefResistor_ChirpDialog, Drag_ItemKind, "RefResistor", "", 129, 90, 64, 14);
  Define(LogCompression_ChirpDialog, CheckBox_ItemKind, "LogCompression", "Log Compression", 8, 112, 108, 20);
  Define(LogCompFactor_ChirpDialog, Drag_ItemKind, "LogCompFactor", "", 195, 110, 48, 14);
  Define(LogCompFactorH_ChirpDialog, Text_ItemKind, "LogCompFactorH", "Comp.Factor", 116, 112, 79, 20);
  Define(16, Text_ItemKind, "RefCorrectionH", "", 8, 94, 240, 53);
  for (int32_t k = 0; k < 7; ++k) {
    // Two columns at 75 and 195, rows 16 apart from 252: k = 0 at (75, 252), k = 1 at (195, 252),
    // k = 6 at (75, 300); each heading sits 60 to the left of its field.
    const int32_t left = k % 2 == 0 ? 75 : 195;
    const int32_t bottom = 252 + 16 * (k / 2);
    char name[32];
    std::snprintf(name, sizeof name, "%sH", kYNames[k]);
    Define(YRangeAdmitY_ChirpDialog + k, Drag_ItemKind, kYNames[k], "", left, bottom, 48, 14);
    Define(24 + k, Text_ItemKind, name, kLabels[k], left - 60, bottom, 56, 19);
  }
  Define(31, Text_ItemKind, "YRangeBack", "Default Y-ranges:", 8, 305, 240, 85);
  // Three rows of 15 per column, columns 74 apart: k = 0..2 at x 18, k = 3..5 at 92, k = 6 at 166.
  for (int32_t k = 0; k < 7; ++k)
    Define(CreateAdmitY_ChirpDialog + k, CheckBox_ItemKind, kCreateNames[k], kLabels[k], 18 + 74 * (k / 3),
           147 + 15 * (k % 3), 72, 14);
  Define(CreateAvg_ChirpDialog, CheckBox_ItemKind, "CreateAvg", "Average", 166, 147, 72, 14);
  Define(40, Text_ItemKind, "OfflineH", "Offline Computation - Traces to create:", 8, 179, 240, 62);
  SetColors_DialogUt(D(), nullptr);
}

void CreateMenuLists() {
  CreateMenuList_ModDialogUt(D(), WindowSwitch_ChirpDialog, "");
  CreateMenuList_WindowSwitch(D(), WindowSwitch_ChirpDialog);
  CreateMenuList_ModDialogUt(D(), Correction_ChirpDialog, "");
  // Entries 0 and 1 of the correction list are None and a separator, so traces start at entry 2;
  // CorrectionUpdate and CorrectionChosen depend on that offset of 2.
  AddListItem_ModDialogUt(D(), Correction_ChirpDialog, "None");
  AddListItem_ModDialogUt(D(), Correction_ChirpDialog, "-");
  AppendTraceMenuList_TraceBuffer(D(), Correction_ChirpDialog, true, "");
  CreateMenuList_ModDialogUt(D(), InputSource_ChirpDialog, "");
  AddListItem_ModDialogUt(D(), InputSource_ChirpDialog, "Raw Data Trace");
  AddListItem_ModDialogUt(D(), InputSource_ChirpDialog, "Average");
  CreateMenuList_ModDialogUt(D(), Parent_ChirpDialog, "");
  // Traces start at entry 0 here; the separator and All follow them.
  AppendTraceMenuList_TraceBuffer(D(), Parent_ChirpDialog, false, "");
  AddListItem_ModDialogUt(D(), Parent_ChirpDialog, "-");
  AddListItem_ModDialogUt(D(), Parent_ChirpDialog, "All");
}

// ---- enabling ---------------------------------------------------------------------------------
void EnableReference() {
  const bool on = S().RefElementCorrection;
  Enable(RefUseMeasured_ChirpDialog, on);
  Enable(RefUseResistor_ChirpDialog, on);
  Enable(RefResistor_ChirpDialog, on && S().RefElementUseRes);
}
void EnableCompression() {
  Enable(LogCompFactor_ChirpDialog, S().LogCompression);
  Enable(LogCompFactorH_ChirpDialog, S().LogCompression);
}

// ---- item actions -------------------------------------------------------------------------------
void CorrectionUpdate() {
  const int32_t mode = S().CorrectionMode;
  // Example: a mode of 0 or below shows entry 0 (None); a positive mode shows its trace selection
  // plus 2.
  const int32_t entry = mode <= 0 ? 0 : TraceCountToTraceSelection_TraceBuffer(mode) + 2;
  // An entry outside 0..255 cannot fit the 8-bit list variable and falls back to None.
  correctionEntry = static_cast<uint8_t>(entry >= 0 && entry < 256 ? entry : 0);
}
void CorrectionChosen() {
  if (Tracking()) return;
  // Both None and the separator store mode 0.
  S().CorrectionMode = correctionEntry < 2 ? 0 : TraceSelectionToTraceCount_TraceBuffer(correctionEntry - 2);
}

void ParentUpdate() {
  const int32_t n = ShownTraces();
  // A negative parent trace shows entry ShownTraces + 1.
  const int32_t entry = S().ParentTrace < 0 ? n + 1 : S().ParentTrace;
  parentEntry = static_cast<uint8_t>(entry >= 0 && entry < 256 ? entry : 0);
}
void ParentChosen() {
  if (Tracking()) return;
  // Any entry at or past ShownTraces, the separator included, stores -1.
  S().ParentTrace = parentEntry < ShownTraces() ? parentEntry : -1;
}

void ReferenceChanged() {
  if (Tracking()) return;
  // A resistance of 0 is replaced by 10000 when the reference options change, so the field never
  // becomes enabled showing 0.
  if (S().RefElementResistor == 0.0) S().RefElementResistor = 10000.0;
  EnableReference();
  Redraw(RefResistor_ChirpDialog);
}

void CompressionChanged() {
  if (Tracking()) return;
  // A factor below 1, or NaN, becomes 2, inside the 1 .. 2 range of its drag field.
  if (!(S().LogCompFactor >= 1.0)) S().LogCompFactor = 2.0;
  EnableCompression();
  Redraw(LogCompFactor_ChirpDialog);
}

void SwitchChosen() {
  if (Tracking()) return;
  Hide_ChirpDialog();
  ListSwitch_WindowSwitch(Settings_Setup.WindowSwitch[uint8_t('S')]);
}

// ---- window procedures ---------------------------------------------------------------------------
void Activate() {
  if (D().active) return;
  // Runs only when the window was not already active.
  DisableEditMenu_CopyToClipboard();
}

void KeyUnprocessed(uint8_t& kind, uint8_t& character, uint8_t&) {
  // Only the Escape character (27) is handled: the dialog hides and an open, showing oscilloscope
  // dialog comes to the front.
  if (kind != Character_KeyKind || character != 27) return;
  Hide_ChirpDialog();
  if (Dialog_OsciDialog.open && Dialog_OsciDialog.showing) BringToFront_ModDialog(&Dialog_OsciDialog);
}

bool CloseQuery(int32_t) {
  // Closing hides the dialog; the record stays, so Configure_ChirpDialog can show it again.
  Hide_ChirpDialog();
  return true;
}

bool Broadcast(int32_t message) {
  AnswerBroadcast_DialogUt(D(), message, nullptr);
  return true;
}

void Drag(int32_t i, const char* unit, uint8_t mode, int16_t length, int16_t digits, double step, double minimum,
          double maximum, bool fine) {
  if (Defined(i))
    FillDragField_ModDialogUt(D(), i, StrIn::C(unit), mode, LongReal_ValueType, length, digits, step, minimum,
                              maximum, 1.0, fine, 0);
}

template <typename T>
void Bind(int32_t i, T* variable, DialogProc execute, DialogProc update = nullptr) {
  if (Defined(i)) FillProcField_ModDialogUt(D(), i, variable, execute, update);
}

void FillProcs() {
  ChirpSettings& s = S();
  Drag(RefResistor_ChirpDialog, " \xBD", Engineering_NumberMode, 8, 7, 0.0, -kMaxReal, kMaxReal, true);
  Drag(LogCompFactor_ChirpDialog, "", Fixed_NumberMode, 6, 2, 0.001, 1.0, 2.0, false);
  const char* const units[7] = {"S", "\xA1", "S", "S", " \xBD", " \xBD", " \xBD"};
  for (int32_t k = 0; k < 7; ++k)
    Drag(YRangeAdmitY_ChirpDialog + k, units[k], Engineering_NumberMode, 8, 7, k == 1 ? 0.01 : 0.0, 0.0, kMaxReal,
         false);
  Bind(WindowSwitch_ChirpDialog, &Settings_Setup.WindowSwitch[uint8_t('S')], SwitchChosen);
  // The Compute button has no variable; pressing it runs ComputeMarked_ChirpDialog.
  Bind(Compute_ChirpDialog, static_cast<bool*>(nullptr), ComputeMarked_ChirpDialog);
  Bind(Parent_ChirpDialog, &parentEntry, ParentChosen, ParentUpdate);
  Bind(Correction_ChirpDialog, &correctionEntry, CorrectionChosen, CorrectionUpdate);
  Bind(InputSource_ChirpDialog, &s.InputSource, nullptr);
  Bind(RefCorrection_ChirpDialog, &s.RefElementCorrection, ReferenceChanged);
  // Both radio buttons edit RefElementUseRes and differ only in offValue; EnableReference enables
  // the resistor field only while RefElementUseRes is true.
  if (Defined(RefUseMeasured_ChirpDialog)) It(RefUseMeasured_ChirpDialog).part.radio.offValue = 1;
  if (Defined(RefUseResistor_ChirpDialog)) It(RefUseResistor_ChirpDialog).part.radio.offValue = 0;
  Bind(RefUseMeasured_ChirpDialog, &s.RefElementUseRes, ReferenceChanged);
  Bind(RefUseResistor_ChirpDialog, &s.RefElementUseRes, ReferenceChanged);
  Bind(RefResistor_ChirpDialog, &s.RefElementResistor, nullptr);
  Bind(LogCompression_ChirpDialog, &s.LogCompression, CompressionChanged);
  Bind(LogCompFactor_ChirpDialog, &s.LogCompFactor, nullptr);
  double* ranges[7] = {&s.YRangeAdmitY, &s.YRangePhase, &s.YRangeRealY, &s.YRangeImagY,
                       &s.YRangeRealZ,  &s.YRangeImagZ, &s.YRangeImpZ};
  bool* creates[7] = {&s.CreateAdmitY, &s.CreatePhase, &s.CreateRealY, &s.CreateImagY,
                      &s.CreateRealZ,  &s.CreateImagZ, &s.CreateImpZ};
  for (int32_t k = 0; k < 7; ++k) {
    Bind(YRangeAdmitY_ChirpDialog + k, ranges[k], nullptr);
    Bind(CreateAdmitY_ChirpDialog + k, creates[k], nullptr);
  }
  Bind(CreateAvg_ChirpDialog, &s.CreateAvg, nullptr);
  // Keeps the record's other procedures and replaces activate, key-unprocessed, close-query and
  // broadcast.
  SetProcs_ModDialog(&D(), D().helpProc, D().itemProc, Activate, D().deactivateProc, D().keyBeforeProc,
                     KeyUnprocessed, D().keyAfterProc, D().updateProc, CloseQuery, Broadcast, nullptr);
}

// ---- recomputation ---------------------------------------------------------------------------
Stimulation* SequenceOf(SweepRecord* sweep) {
  FileTrees& t = CurrTree_TreeTools;
  if (!sweep || !t.StimRoot) return nullptr;
  const int32_t index = sweep->StimCount;
  // StimCount is a 1-based index into the stimulation tree; an index out of range gives nullptr,
  // which the compute calls then receive.
  if (index < 1 || index > Entries_Tree(t.StimRoot)) return nullptr;
  return static_cast<Stimulation*>(Get_Tree(t.StimRoot, index));
}

bool DoComputeSweep(GroupRecord* group, SeriesRecord* series, SweepRecord* sweep, void*) {
  SetWaitCursor_Mouse();
  // A sweep that cannot be displayed returns false without being computed.
  if (!DisplaySweep_TreeProcs(group, series, sweep)) return false;
  return ComputeSweep_Chirp(series, sweep, SequenceOf(sweep), true);
}

bool DoComputeSeries(GroupRecord* group, SeriesRecord* series, void* flag) {
  // Levels 2 and 1 are the series and group levels of the switch in ComputeMarked_ChirpDialog.
  MoveSelection_TreeProcs(group, series, 2);
  return InSeries_ForAll(group, series, DoComputeSweep, flag);
}

bool ComputeGroup(GroupRecord* group, void* flag) {
  MoveSelection_TreeProcs(CurrTree_TreeTools.PulsedRoot, group, 1);
  return InGroup_ForAll(group, DoComputeSeries, flag);
}

bool ComputeTrace(const TreeSelection& at) {
  if (!Trace_Display(at.Group, at.Series, at.Sweep, at.Trace, true)) return false;
  return ComputeTrace_Chirp(at.Series, at.Sweep, at.Trace, SequenceOf(at.Sweep), true);
}

// ---- the window's place in the chirp module -------------------------------------------------
bool InitializeWindow() { return D().open || Initialize_ChirpDialog(); }

}  // namespace

void ComputeMarked_ChirpDialog() {
  StimBaseState& st = State_StimBase;
  // Recomputing is refused while a task runs; the message goes to the alert line rather than a
  // modal alert.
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
  // The selection is copied so the level walk starts from the selection as it was at the start.
  const TreeSelection at = CurrTree_TreeTools.Selection;
  const int32_t level = at.Level;
  // These flags limit the walk to marked targets and their children; they are cleared after the
  // walk whether or not it succeeded.
  st.MarkedOnly = true;
  st.MarkedWithChildren = true;
  StartRunning_ControlDialog("recalculating");
  SetWaitCursor_Mouse();
  MoveTreeLevel_TreeProcs();
  bool ok = true;
  switch (level) {
    case 0: ok = InRoot_ForAll(CurrTree_TreeTools.PulsedRoot, ComputeGroup, nullptr); break;
    case 1: ok = InGroup_ForAll(at.Group, DoComputeSeries, nullptr); break;
    case 2: ok = InSeries_ForAll(at.Group, at.Series, DoComputeSweep, nullptr); break;
    case 3: ok = DoComputeSweep(at.Group, at.Series, at.Sweep, nullptr); break;
    case 4: ok = ComputeTrace(at); break;
    default:
      OK_Alert("illegal Tree level.");
      ok = false;
      break;
  }
  // The tree level moves left only after a successful walk.
  if (ok) MoveLeft_TreeProcs(level);
  // Clearing the last trace and sweep makes the display redraw from scratch after the
  // recomputation.
  State_Display.lastTrace = nullptr;
  State_Display.lastSweep = nullptr;
  st.MarkedOnly = false;
  st.MarkedWithChildren = false;
  FlushTraces_Display();
  Wipe_Display();
  if (D().open) UpdateValues_ModDialog(&D());
  UpdateTreeWindow_TreeProcs();
  ShowTarget_TreeProcs();
  StopRunning_ControlDialog();
  SetCursorShape_Mouse(Arrow_CursorShape);
}

void InitModule_ChirpDialog() {
  // A record that is open is kept.
  if (!D().open) ClearRecord_ModDialogUt(D());
  Window_Chirp = ChirpWindowServices{InitializeWindow, Configure_ChirpDialog, Hide_ChirpDialog, Shutdown_ChirpDialog};
}

bool Initialize_ChirpDialog() {
  if (D().open) return true;
  InitModule_ModDialogUt();
  InitModule_ModDialog();
  ProgramSettings& p = Settings_Setup;
  ClearRecord_ModDialogUt(D());
  if (!InitializeRecord_ModDialogUt(D(), Items, kItems_ChirpDialog, true, true, "Spectroscopy Configuration",
                                    "Spectroscopy", p.DialogFont, p.DialogFontSize, kItems_ChirpDialog, p.ChirpLeft,
                                    p.ChirpTop + kHeight, kWidth, kHeight, 900)) {
    Beep_Alert();
    OK_Alert("Spectroscopy dialog not initialized!");
    return false;
  }
  // Fails when the dialog module did not open the record or create its items, since FillProcs
  // needs them.
  if (!Initialize_ModDialog(&D(), 2, FillDialog, CreateMenuLists, false, true, false, false, false,
                            "Spectroscopy") ||
      !D().open || !D().items)
    return false;
  // Binding comes before the list updates and value check so these read and show the current
  // settings.
  FillProcs();
  CorrectionUpdate();
  ParentUpdate();
  CheckAllValues_ModDialogUt(D());
  EnableReference();
  EnableCompression();
  // The dialog is shown only when spectroscopy is on and the dialog is marked to show; otherwise
  // it stays open but hidden.
  if (!InitDialog_ChirpPgf()) return false;
  if (p.SpectroscopyOn && p.ChirpShow) {
    Show_ModDialog(&D());
    Update_ModDialog(&D());
  }
  StoreAndAlert_ModDialog(&D(), "Spectroscopy");
  return true;
}

void Configure_ChirpDialog() {
  const StimBaseState& st = State_StimBase;
  if (!Settings_Setup.SpectroscopyOn) {
    const char* text = "The Spectroscopy Option in the Configuration Window has not been activated yet!";
    // While a protocol runs or data is acquired the refusal goes to the alert line, so no modal
    // alert stops the task.
    if (st.ProtocolRunning || st.Acquiring) {
      AlertLine(text);
    } else {
      Beep_Alert();
      OK_Alert(StrIn::C(text));
    }
    return;
  }
  if (st.Acquiring) {
    AlertLine("Cannot configure Spectroscopy while acquiring!");
    return;
  }
  // The dialog is created on first use.
  if (!D().open && !Initialize_ChirpDialog()) {
    Beep_Alert();
    OK_Alert("Spectroscopy dialog not initialized!");
    return;
  }
  SetColors_DialogUt(D(), nullptr);
  // Entries and enabling are refreshed before showing, since the settings may have changed while
  // the dialog was hidden.
  CorrectionUpdate();
  ParentUpdate();
  EnableReference();
  EnableCompression();
  Show_ModDialog(&D());
  if (!BringToFront_ModDialog(&D())) {
    Beep_Alert();
    OK_Alert("Spectroscopy dialog: BringToFront failed!");
    return;
  }
  Update_ModDialog(&D());
}

void Hide_ChirpDialog() {
  if (D().open) {
    // Hiding keeps the record open; only Shutdown_ChirpDialog disposes it.
    D().done = true;
    Hide_ModDialog(&D());
  }
}

void Shutdown_ChirpDialog() {
  if (D().open) Shutdown_ModDialog(&D());
  // The record is cleared even when it was not open.
  ClearRecord_ModDialogUt(D());
}
