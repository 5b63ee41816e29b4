// The "Constant Distance Modes" window: 69 items in a top band (with a
// shear-force unit), two panes ("SF Spectra", "Parameters") and the
// advanced box; the operation mode shows and hides groups of them.
#include <cmath>
#include <cstdio>
#include <cstring>

#include "control/CopyToClipboard.h"
#include "control/DialogUt.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "secm/control/SECMShearForceLocal.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/scan/SECMAmpl.h"
#include "secm/scan/SECMScan.h"
#include "secm/scan/SECMScanDialog.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"

// Builds and runs the "Constant Distance Modes" window over the shared shear-force records.
// InitDialog_SECMShearForce hands FillDialog and CreateMenus to the dialog framework, which lays
// out the items and fills the list menus. FillProcs then gives each drag field its unit, limits
// and scale, and binds each item to a field of Items_SECMShearForce (or a record) and to the
// setter that runs on an edit. After that, the family-0 record is pushed through those setters.
// Every item access in the shear_force helpers first checks Defined, so items never built (no
// shear-force unit, debug off, older controller) are skipped. BeforeEvent drives a running spectra
// scan or Z tracking between events.
DialogRecord ConstDistModesDescr_SECMShearForce{};
int32_t DialogHeight_SECMShearForce = 0;

namespace {

// Sized one past the item count so item numbers 1..69 can index it directly; it is given to
// InitializeRecord_ModDialogUt as the record's item storage.
DialogItem* ItemVector[kItems_SECMShearForce + 1];

// Short accessors to the shared records; It dereferences the item without a check, so the helpers
// below call it only after Defined.
DialogRecord& D() { return ConstDistModesDescr_SECMShearForce; }
DialogItem& It(int32_t i) { return *D().items[i]; }
SFItemValues& V() { return Items_SECMShearForce; }
const SECMHardware& HW() { return HW_SECMGlobal; }
bool SFUnit() { return ShearforceActive_SECMGlobal(); }
bool Debug() { return DebugMode_SECMGlobal; }

// ---- building -----------------------------------------------------------------

int32_t dy = 0;  // -120 without the top band

// Adds dy to every bottom edge, so without a shear-force unit all items move up by 120; for
// example, the pane tabs at 150 end up at 30.
void Define(int32_t i, ItemKind kind, const char* name, const char* text, int32_t left, int32_t bottom,
            int32_t width, int32_t height) {
  FillTextField_ModDialogUt(D(), i, kind, StrIn::C(name), kind != Text_ItemKind, StrIn::C(text), left, bottom + dy,
                            width, height);
}

// Set only after InitializeRecord_ModDialogUt succeeds; CreateMenus does nothing while it is
// false, and InitDialog uses it to pick which failure alert to show.
bool prepared = false;

// Prepares the record and builds the items (the framework runs it again
// when no layout file was loaded).
void FillDialog() {
  const SECMSettings& st = SECMSettings_SECMGlobal;
  const bool sf = SFUnit();
  // The stored position is used only when SECMSFLeft is positive, and the stored top is taken
  // under that same test; otherwise the window goes to 6, 277.
  const int32_t left = st.SECMSFLeft > 0 ? st.SECMSFLeft : 6;
  const int32_t top = st.SECMSFLeft > 0 ? st.SECMSFTop : 277;
  // A positive stored height wins; otherwise the height is 340 with the shear-force unit and 230
  // without it.
  DialogHeight_SECMShearForce = st.SECMSFHeight > 0 ? st.SECMSFHeight : sf ? 340 : 230;
  const int32_t height = DialogHeight_SECMShearForce;
  ClearRecord_ModDialogUt(D());
  if (!InitializeRecord_ModDialogUt(D(), ItemVector, kItems_SECMShearForce, true, true, "Constant Distance Modes",
                                    "SECMConstDistModes", Settings_Setup.DialogFont, Settings_Setup.DialogFontSize,
                                    kItems_SECMShearForce, left, TopBorder_SetupProcs() + top + height, 320, height,
                                    900))
    return;
  prepared = true;
  // dy has to be set before the first Define; it is recomputed on each run because the framework
  // may call FillDialog again.
  dy = sf ? 0 : -120;
  // The mode list, stimulus fields and lock-in monitor (items 1 to 15) exist only with the
  // shear-force unit.
  if (sf) {
    Define(6, Text_ItemKind, "SFStimBack", "Mode", 5, 130, 150, 125);
    Define(5, List_ItemKind, "OperationMode", "", 10, 40, 140, 15);
    Define(1, Text_ItemKind, "SFAmplitudeTitle", "Amplitude [mV]", 10, 62, 140, 14);
    Define(2, Drag_ItemKind, "SFAmplitude", "", 10, 80, 140, 15);
    Define(3, Text_ItemKind, "FrequencyH", "Frequency [kHz]", 10, 102, 140, 14);
    Define(4, Drag_ItemKind, "Frequency", "", 10, 120, 140, 15);
    Define(15, Text_ItemKind, "SFLockInBack", "LockIn Monitor", 165, 130, 150, 125);
    Define(7, Text_ItemKind, "LPhaseTitle", "Phase [\xA1]", 170, 40, 75, 14);
    Define(11, FramedNumber_ItemKind, "SF_Phase", "", 245, 40, 65, 14);
    Define(8, Text_ItemKind, "LAmpTitle", "Amplitude [V]", 170, 62, 75, 14);
    Define(12, FramedNumber_ItemKind, "SF_Amplitude", "", 245, 62, 65, 14);
    Define(9, Text_ItemKind, "LADTitle", "AD Input", 170, 84, 75, 14);
    Define(13, FramedNumber_ItemKind, "AD_Input", "", 245, 84, 65, 14);
    Define(10, Text_ItemKind, "LPiezoTitle", "Piezo [\xB5m]", 170, 106, 75, 14);
    Define(14, FramedNumber_ItemKind, "LPiezoItem", "", 245, 106, 65, 14);
  }
  Define(31, Pane_ItemKind, "SFSpectra", "SF Spectra", 5, 150, 100, 20);
  Define(60, Pane_ItemKind, "ConstDistParam", "Parameters", 105, 150, 100, 20);
  FillPaneRect_ModDialogUt(D(), 31, 0, 319, 199);
  FillPaneRect_ModDialogUt(D(), 60, 0, 319, 199);
  // Both panes get the same rectangle and share these five row bottoms, 18 apart.
  const int32_t r[5] = {168, 186, 204, 222, 240};
  // The spectra pane.
  Define(16, Text_ItemKind, "SelBandLabel", "Select Frequency Band", 10, r[0], 200, 14);
  Define(17, Text_ItemKind, "f_start_label", "Start freq.", 10, r[1], 85, 14);
  Define(20, Drag_ItemKind, "f_start", "", 95, r[1], 75, 15);
  Define(18, Text_ItemKind, "f_end_label", "End freq.", 10, r[2], 85, 14);
  Define(21, Drag_ItemKind, "f_end", "", 95, r[2], 75, 15);
  Define(22, Text_ItemKind, "samples_label", "Samples/kHz", 10, r[3], 85, 14);
  Define(23, Drag_ItemKind, "samples_per_Hz", "", 95, r[3], 75, 15);
  Define(19, Text_ItemKind, "duration_label", "Duration", 10, r[4], 85, 14);
  Define(24, FramedNumber_ItemKind, "scanduration", "", 95, r[4], 75, 15);
  Define(25, Switch_ItemKind, "RecordButton", "Record Spectra", 185, r[1], 125, 19);
  // Item 26 exists only in debug mode; without it, Bind and Format skip it.
  if (Debug()) Define(26, Switch_ItemKind, "SetOffsetButton", "Update Corr. Parameters", 185, r[3], 125, 19);
  // The parameters pane: regulation on the left, approach or Z tracking
  // on the right.
  Define(32, Text_ItemKind, "Regulation_label", "Regulation Parameters", 10, r[0], 140, 14);
  Define(38, RadioButton_ItemKind, "RegAmpItem", "Amplitude", 10, r[1], 140, 14);
  Define(39, RadioButton_ItemKind, "RegPhaseItem", "Phase", 10, r[2], 140, 14);
  Define(40, RadioButton_ItemKind, "RegADinputItem", "", 10, r[3], 20, 14);
  Define(41, List_ItemKind, "RegADList", "", 30, r[3], 80, 15);
  // The SICM source list is built only in debug mode on controller version 7 or later.
  if (Debug() && HW().ControllerVersion >= 7) {
    Define(49, Text_ItemKind, "SicmSourceH", "Source", 10, r[4], 50, 14);
    Define(48, List_ItemKind, "SicmSource", "", 60, r[4], 80, 15);
  }
  // The approach items (33 to 37, 42 to 47) and the Z-track items (50 to 59) use the same
  // right-hand column and rows; ShowApproachParams and ShowZTrackParameters decide which group
  // shows.
  Define(42, Text_ItemKind, "BreakCriteriaL", "Break Criteria", 160, r[0], 85, 14);
  Define(43, Drag_ItemKind, "BreakCriteriaItem", "", 160, r[1], 110, 15);
  Define(44, Text_ItemKind, "BreakCritChangeL", "change", 272, r[1], 40, 14);
  Define(33, Text_ItemKind, "PiezoPullupH", "Pull Up Distance", 160, r[2], 85, 14);
  Define(34, Drag_ItemKind, "PiezoPullupItem", "", 245, r[2], 70, 15);
  Define(35, Text_ItemKind, "PiezoStepLabel", "Piezo Step Size", 160, r[3], 85, 14);
  Define(36, Drag_ItemKind, "PiezoStepItem", "", 245, r[3], 70, 15);
  Define(37, FramedNumber_ItemKind, "SpeedInfoH", "", 160, r[4], 80, 15);
  Define(45, Text_ItemKind, "SlopeDistH", "Slope Distance", 160, r[4] + 18, 85, 14);
  Define(46, Drag_ItemKind, "SlopeDistItem", "", 245, r[4], 70, 15);
  Define(47, FramedNumber_ItemKind, "SlopeSamplesItem", "", 245, r[4] + 18, 70, 15);
  Define(50, Text_ItemKind, "SetPointH", "SetPoint", 160, r[0], 80, 14);
  Define(51, Drag_ItemKind, "SetPointItem", "", 240, r[0], 75, 15);
  Define(52, Text_ItemKind, "SlopeAndKpH", "Kp * Slope", 160, r[1], 80, 14);
  Define(53, Drag_ItemKind, "KpItemItem", "", 240, r[1], 75, 15);
  Define(54, Drag_ItemKind, "SlopeItem", "", 240, r[2], 75, 15);
  Define(55, Text_ItemKind, "TrackLimit1H", "Upper Limit", 160, r[3], 80, 14);
  Define(56, Drag_ItemKind, "TrackLimit1", "", 240, r[3], 75, 15);
  Define(57, Text_ItemKind, "TrackLimit2H", "Lower Limit", 160, r[4], 80, 14);
  Define(58, Drag_ItemKind, "TrackLimit2", "", 240, r[4], 75, 15);
  Define(59, Switch_ItemKind, "DoTrackBtn", "Track", 10, r[4], 90, 19);
  // The advanced box, outside the panes.
  Define(69, Text_ItemKind, "AdvancedParams", "Advanced Parameters", 5, 335, 310, 85);
  Define(61, Text_ItemKind, "MeasureIntervalH", "Measure Interval", 10, 272, 85, 14);
  Define(62, Drag_ItemKind, "MeasureIntervalItem", "", 95, 272, 70, 15);
  Define(64, Text_ItemKind, "BaselineDelayH", "Baseline Delay", 10, 292, 85, 14);
  Define(63, Drag_ItemKind, "BaselineDelay", "", 95, 292, 70, 15);
  Define(66, Text_ItemKind, "MeasureDelayH", "Measure Delay", 10, 312, 85, 14);
  Define(65, Drag_ItemKind, "MeasureDelayItem", "", 95, 312, 70, 15);
  // The signal list and "Apply Signal" exist only in debug mode on controller version 6 or later.
  if (Debug() && HW().ControllerVersion >= 6) {
    Define(67, List_ItemKind, "SignalType", "", 180, 272, 110, 15);
    Define(68, Switch_ItemKind, "SignalSetBtn", "Apply Signal", 180, 292, 110, 19);
  }
  // Pane 1 covers items 16 to 30 and pane 3 covers items 32 to 59; the tab items 31 and 60 lie
  // outside those ranges and get their pane numbers set directly. Items 1 to 15 and 61 to 69
  // belong to no pane.
  SetGroupRange_ModDialogUt(D(), 1, 1, kItems_SECMShearForce);
  SetPaneRange_ModDialogUt(D(), 1, 16, 30);
  SetPaneRange_ModDialogUt(D(), 3, 32, 59);
  D().items[31]->paneNumber = 1;
  D().items[60]->paneNumber = 3;
  SetColors_DialogUt(D(), nullptr);
}

// The mode entries follow the mode numbers 0 to 4, so the entry index is the operation mode;
// "SVET" needs version 6 as well as HasSVET, so entry 4 never exists without entry 3.
void CreateMenus() {
  if (!prepared) return;
  if (shear_force::Defined(5)) {
    CreateMenuList_ModDialogUt(D(), 5, "");
    for (const char* t : {"Shear Force", "Surface Tracking", "DC Hopping"}) AddListItem_ModDialogUt(D(), 5, StrIn::C(t));
    if (HW().ControllerVersion >= 6) {
      AddListItem_ModDialogUt(D(), 5, "Z-Modulated Hopping");
      if (HW().HasSVET) AddListItem_ModDialogUt(D(), 5, "SVET");
    }
  }
  // List 41 is always built; its selection is stored straight into RegADIdx_SECMShearForce (see
  // its Bind).
  CreateMenuList_ModDialogUt(D(), 41, "");
  FillMeasureModeList_SECMAmpl(D(), 41);
  if (shear_force::Defined(67)) {
    CreateMenuList_ModDialogUt(D(), 67, "");
    for (const char* t : {"F_1MHz", "Ampl_1V", "Out1_Pre", "Pre_Svet", "Pre_Gain"})
      AddListItem_ModDialogUt(D(), 67, StrIn::C(t));
    // On controllers before version 7 a "-" entry holds position 5, so "Cyp_Reset" stays at entry
    // 6 and the entries keep the indices 0 to 6.
    AddListItem_ModDialogUt(D(), 67, StrIn::C(HW().ControllerVersion >= 7 ? "I_Select" : "-"));
    AddListItem_ModDialogUt(D(), 67, "Cyp_Reset");
  }
  if (shear_force::Defined(48)) {
    CreateMenuList_ModDialogUt(D(), 48, "");
    AddListItem_ModDialogUt(D(), 48, "Imon-1");
    AddListItem_ModDialogUt(D(), 48, "Imon-2");
  }
}

// ---- the dialog's procedures -------------------------------------------------------

void DoSpectraPane() { shear_force::ActivatePane(31); }
void DoConstDistPane() { shear_force::ActivatePane(60); }

// Runs when the window is activated: it re-applies the amplitude only while ScanFlag_SECMScan()
// returns 0, and re-applies the AD input in surface tracking with AD regulation.
void Activate() {
  DisableEditMenu_CopyToClipboard();
  if (ScanFlag_SECMScan() == 0) SetAmplitude();
  if (OperationMode_SECMShearForce == 1 && Regulation_SECMShearForce == 3) SetReg_ADInput();
}

// Runs before each event and is skipped while the selection mode is 1; the spectra scan takes
// precedence, so Z tracking is served only while no scan runs.
void BeforeEvent(uint8_t&, uint8_t&, uint8_t&) {
  if (shear_force::Selecting()) return;
  if (SpectraScanRunning_SECMShearForce) DoSpectraScan_SECMShearForce();
  else if (ZTrackRunning_SECMShearForce) DoZTracking_SECMShearForce();
}

// Closing only hides the window (done true, shutDown false), so the record and its items stay in
// place for the next Show.
bool HideDialog(int32_t) {
  D().done = true;
  D().shutDown = false;
  Hide_ModDialog(&D());
  return true;
}

// Message 2 reapplies the colours and then redraws, message 1 only redraws, and any other message
// is ignored; every call returns true.
bool BroadcastCall(int32_t message) {
  if (message == 2) {
    SetColors_DialogUt(D(), nullptr);
    Update_ModDialog(&D());
  } else if (message == 1) {
    Update_ModDialog(&D());
  }
  return true;
}

// Limits and step are in stored units and scale converts them to the shown unit; for item 36,
// 1e-9..1e-6 m with scale 1e9 shows as 1 to 1000 nm.
void Format(int32_t i, const char* unit, uint8_t mode, int16_t digits, int16_t length, double step, double minimum,
            double maximum, double scale, ValueType type = LongReal_ValueType) {
  if (shear_force::Defined(i))
    FillDragField_ModDialogUt(D(), i, StrIn::C(unit), mode, type, length, digits, step, minimum, maximum, scale, true,
                              0);
}

// With a null setter the item only shows its variable; this is how the readouts 11 to 14, 24, 37
// and 47 are bound.
template <typename T>
void Bind(int32_t i, T* variable, DialogProc execute) {
  if (shear_force::Defined(i)) FillProcField_ModDialogUt(D(), i, variable, execute, nullptr);
}

void FillProcs() {
  // Half the Z piezo range in metres bounds the piezo readout, the pull-up distance and the track
  // limits.
  const double half = shear_force::HalfZMetres();
  SFItemValues& v = V();
  SpectraSettings& s = spectrum_SECMShearForce;
  // Amplitude is stored in volts (0 to 1 V) and shown in mV with scale 1000; frequency is stored
  // in Hz (10 kHz to 1 MHz) and shown in kHz.
  Format(2, "", Fixed_NumberMode, 1, 13, 0.001, 0, 1, 1000);
  Format(4, "", Fixed_NumberMode, 1, 13, 100, 10000, 1000000, 0.001);
  Format(11, "", Fixed_NumberMode, 1, 10, 0, -360, 360, 1);
  Format(12, "", Fixed_NumberMode, 3, 12, 0, -10, 10, 1);
  Format(13, "", Engineering_NumberMode, 7, 10, 0, -10, 10, 1);
  Format(14, "", Fixed_NumberMode, 2, 12, 0, -half * 1e6, half * 1e6, 1);
  Format(20, " kHz", Fixed_NumberMode, 0, 10, 1000, 100000, 1000000, 0.001);
  Format(21, " kHz", Fixed_NumberMode, 0, 10, 1000, 100000, 1000000, 0.001);
  // Samples per kHz is an integer from 1 to 500.
  Format(23, "", Integer_NumberMode, 0, 5, 1, 1, 500, 1, LongInt_ValueType);
  Format(24, " s", Fixed_NumberMode, 1, 13, 0, 0, 1000, 1);
  Format(43, " V", Engineering_NumberMode, 6, 12, 1e-9, 1e-12, 1, 1);
  Format(34, " \xB5m", Fixed_NumberMode, 2, 12, 1e-9, 0, half, 1e6);
  Format(36, " nm", Fixed_NumberMode, 0, 10, 1e-9, 1e-9, 1e-6, 1e9);
  Format(37, " \xB5m/s", Fixed_NumberMode, 2, 12, 0, 0, 1e300, 1e6);
  Format(46, " nm", Fixed_NumberMode, 0, 10, 1e-9, 1e-9, 1e-6, 1e9);
  // Slope points are capped at 128, the same bound the record's SlopePoints keeps.
  Format(47, " pts", Integer_NumberMode, 0, 5, 0, 0, 128, 1, LongInt_ValueType);
  Format(51, " V", Engineering_NumberMode, 7, 10, 0.001, -10, 10, 1);
  Format(53, " ", Fixed_NumberMode, 1, 10, 1, 0, 1000, 1);
  Format(54, " V/m", Engineering_NumberMode, 6, 10, 1, -9.99e11, 9.99e11, 1);
  Format(56, "", Engineering_NumberMode, 7, 10, 0.001, -half * 1e6, half * 1e6, 1);
  Format(58, "", Engineering_NumberMode, 7, 10, 0.001, -half * 1e6, half * 1e6, 1);
  Format(62, " ms", Fixed_NumberMode, 0, 10, 0.001, 0.01, 1, 1000);
  Format(63, " ms", Fixed_NumberMode, 0, 10, 0.001, 0, 1, 1000);
  Format(65, " ms", Fixed_NumberMode, 0, 10, 0.001, 0, 1, 1000);

  // Items 20, 21 and 23 bind straight to spectrum_SECMShearForce and item 41 binds to
  // RegADIdx_SECMShearForce, so those edits land in the settings themselves; every other editable
  // item goes through Items_SECMShearForce and its setter.
  Bind(5, &v.modeEntry, DoSetOperationMode);
  Bind(2, &v.amplitude, SetAmplitude);
  Bind(4, &v.frequency, SetFrequency);
  Bind(11, &v.lockPhase, nullptr);
  Bind(12, &v.lockAmplitude, nullptr);
  Bind(13, &v.adInput, nullptr);
  Bind(14, &v.piezo, nullptr);
  Bind(31, &v.spectraTab, DoSpectraPane);
  Bind(60, &v.parameterTab, DoConstDistPane);
  Bind(20, &s.StartFrequency, DoUpdateScanSpeed);
  Bind(21, &s.EndFrequency, DoUpdateScanSpeed);
  Bind(23, &s.SamplesPerkHz, SetSamples);
  Bind(24, &v.duration, nullptr);
  Bind(25, &v.record, DoStartSpectra);
  Bind(26, &v.updateCorr, UpdateCalibFromFile);
  Bind(38, &v.regAmpl, SetReg_Ampl);
  Bind(39, &v.regPhase, SetReg_Phase);
  Bind(40, &v.regAD, SetReg_ADInput);
  Bind(41, &RegADIdx_SECMShearForce, DoSetADRegInput);
  Bind(48, &v.sicmSource, DoSetSICMSource);
  Bind(43, &v.breakValue, SetBreakCritera);
  Bind(34, &v.pullup, DoSetPiezoPullup);
  Bind(36, &v.stepSize, DoSetStepSize);
  Bind(37, &v.speed, nullptr);
  Bind(46, &v.slopeDistance, DoSetSlopeDistance);
  Bind(47, &v.slopePoints, nullptr);
  Bind(51, &v.setPoint, DoSetZTrackParam);
  Bind(53, &v.kp, DoSetZTrackParam);
  Bind(54, &v.slope, DoSetZTrackParam);
  Bind(56, &v.limitHigh, DoSetZTrackParam);
  Bind(58, &v.limitLow, DoSetZTrackParam);
  Bind(59, &v.track, DoStartZTrack_SECMShearForce);
  Bind(62, &v.measureInt, DoSetMeasureInt);
  Bind(63, &v.baselineDelay, DoSetDelays);
  Bind(65, &v.measureDelay, DoSetDelays);
  Bind(67, &v.signalEntry, DoSelectSignal);
  Bind(68, &v.applySignal, DoSetSignal);
  // Only Activate, BeforeEvent, HideDialog and BroadcastCall are replaced; every other procedure
  // is passed back as the record already holds it.
  SetProcs_ModDialog(&D(), D().helpProc, D().itemProc, Activate, D().deactivateProc, BeforeEvent,
                     D().keyUnprocessedProc, D().keyAfterProc, D().updateProc, HideDialog, BroadcastCall,
                     D().executeQueryProc);
}

// Opens the spectra pane with the shear-force unit; without it, the parameters pane opens, and
// InitDialog also disables the spectra tab.
void SetPanes() { shear_force::ActivatePane(SFUnit() ? 31 : 60); }

}  // namespace

// ---- the helpers the setters use -----------------------------------------------------------

namespace shear_force {

bool Open() { return D().open && D().items != nullptr; }
// Accepts only numbers 1 to 69 whose item exists and has a known kind; every helper below checks
// it, so calls for items that were never built do nothing.
bool Defined(int32_t i) {
  return D().items != nullptr && i >= 1 && i <= kItems_SECMShearForce && D().items[i] != nullptr &&
         D().items[i]->kind != NotKnown_ItemKind;
}
bool Selecting() { return GetSelectionMode_ModDialog() == 1; }
// snprintf truncates the text to the item's buffer and always terminates it.
void Label(int32_t i, const char* text) {
  if (Defined(i)) std::snprintf(It(i).text, sizeof It(i).text, "%s", text);
}
void Unit(int32_t i, const char* unit) {
  if (Defined(i)) std::snprintf(It(i).unit, sizeof It(i).unit, "%s", unit);
}
// The step is stored only for drag items; other kinds keep just the limits.
void Limits(int32_t i, double minimum, double maximum, double step) {
  if (!Defined(i)) return;
  It(i).minimum = minimum;
  It(i).maximum = maximum;
  if (It(i).kind == Drag_ItemKind) It(i).part.drag.step = step;
}
void Scale(int32_t i, double scale) {
  if (Defined(i)) It(i).scale = scale;
}
void Clamp(int32_t i) {
  if (Defined(i)) CheckOneValue_ModDialogUt(D(), i);
}
void Enable(int32_t i, bool on) {
  if (Defined(i)) It(i).enabled = on;
}
void Show(int32_t i, bool on) {
  if (Defined(i)) It(i).hidden = !on;
}
// Redraws only while the window is open and visible, so setters can call it at any time without
// effect on a hidden window.
void Redraw(int32_t i) {
  if (Open() && Defined(i) && D().visible) UpdateItem_ModDialog(&D(), i);
}
void RedrawAll() {
  if (Open() && D().visible) Update_ModDialog(&D());
}
// Style 1 marks the active tab and 0 the other; the two tab flags are mirrored so the bound tab
// switches match the pane shown.
void ActivatePane(int32_t tab) {
  if (!Open()) return;
  for (int32_t i : {31, 60})
    if (Defined(i)) It(i).style = 0;
  if (Defined(tab)) It(tab).style = 1;
  V().spectraTab = tab == 31;
  V().parameterTab = tab == 60;
  SetActivePane_ModDialog(&D(), tab);
}

// Item 37 (speed) and 47 (slope points) are readouts inside the approach group.
void ShowApproachParams(bool on) {
  for (int32_t i = 33; i <= 37; ++i) Show(i, on);
  for (int32_t i = 42; i <= 47; ++i) Show(i, on);
}
void ShowZTrackParameters(bool on) {
  for (int32_t i = 50; i <= 59; ++i) Show(i, on);
}
// The box frame, item 69, is left visible.
void ShowAdvancedParameters(bool on) {
  for (int32_t i = 61; i <= 68; ++i) Show(i, on);
}
// Below version 7 both items stay hidden whatever on says.
void ShowSicmSource(bool on) {
  const bool v7 = HW().ControllerVersion >= 7;
  Show(48, v7 && on);
  Show(49, v7 && on);
}

// Without a current track record the fields keep their values, but they are still redrawn.
void UpdateTrackItems() {
  if (zTrackPtr_SECMShearForce != nullptr) {
    const TrackParams& t = *zTrackPtr_SECMShearForce;
    V().setPoint = t.SetPoint;
    V().kp = t.Kp;
    V().slope = t.Slope;
    V().limitHigh = t.LimitHigh;
    V().limitLow = t.LimitLow;
  }
  for (int32_t i : {SetPoint_SFItem, Kp_SFItem, Slope_SFItem, LimitHigh_SFItem, LimitLow_SFItem}) Redraw(i);
}

// Also updates the record: BreakValue becomes the last break of the current regulation (2 phase, 3
// AD input, anything else amplitude); for example, switching to phase with LastPhaseBreak 5 makes
// BreakValue 5 before it is shown.
void UpdateCDParamItems() {
  ConstDistParams* p = cdParamsPtr_SECMShearForce;
  if (p == nullptr) return;
  V().frequency = p->Frequency;
  V().amplitude = p->Amplitude;
  switch (Regulation_SECMShearForce) {
    case 2: p->BreakValue = p->LastPhaseBreak; break;
    case 3: p->BreakValue = p->LastADBreak; break;
    default: p->BreakValue = p->LastAmplBreak; break;
  }
  V().breakValue = p->BreakValue;
  V().pullup = p->PullupDistance;
  V().stepSize = p->PiezoStepSize;
  V().slopeDistance = p->SlopeDistance;
  V().measureInt = p->MeasureInt;
  V().baselineDelay = p->BaselineDelay;
  V().measureDelay = p->MeasureDelay;
  for (int32_t i : {Frequency_SFItem, Amplitude_SFItem, BreakValue_SFItem, Pullup_SFItem, StepSize_SFItem,
                    SlopeDistance_SFItem, MeasureInt_SFItem, BaselineDelay_SFItem, MeasureDelay_SFItem})
    Redraw(i);
}

// Speed is step size over measure interval: 10 nm per 0.01 s gives 1e-6 m/s, shown as 1.00 µm/s. A
// non-positive interval gives 0, and with no record the old value stays.
void UpdateSpeedInfo() {
  const ConstDistParams* p = cdParamsPtr_SECMShearForce;
  if (p != nullptr) V().speed = p->MeasureInt > 0 ? p->PiezoStepSize / p->MeasureInt : 0.0;
  Redraw(Speed_SFItem);
}

void UpdateRadiobuttons() {
  for (int32_t i : {RegAmpl_SFItem, RegPhase_SFItem, RegAD_SFItem, BreakValue_SFItem}) Redraw(i);
}

// The AD readout and its title are enabled only with AD regulation (3); the track fields, approach
// fields, speed and radio buttons are then refreshed from the current records.
void UpdateItemsAfterInputChange() {
  const bool ad = Regulation_SECMShearForce == 3;
  Enable(ADInputTitle_SFItem, ad);
  Enable(ADInput_SFItem, ad);
  Redraw(ADInputTitle_SFItem);
  Redraw(ADInput_SFItem);
  UpdateTrackItems();
  UpdateCDParamItems();
  UpdateSpeedInfo();
  UpdateRadiobuttons();
}

// ZPiezoRange is taken in µm: 80 gives 4e-5 m. A range that is not finite or not positive falls
// back to 5e-5 m.
double HalfZMetres() {
  const double r = HW().ZPiezoRange;
  return std::isfinite(r) && r > 0 ? r * 1e-6 / 2 : 5e-5;
}

// Closes an open window and clears the record; a zero height means none has been computed yet.
void InitWindowModule() {
  if (D().open) Shutdown_ModDialog(&D());
  ClearRecord_ModDialogUt(D());
  DialogHeight_SECMShearForce = 0;
}

}  // namespace shear_force

// ---- the window ------------------------------------------------------------------------------

bool InitDialog_SECMShearForce() {
  // A window that is already open is kept as it is and counts as success.
  if (D().open) return true;
  InitModule_ModDialogUt();
  InitModule_ModDialog();
  InitModule_Alert();
  const SECMSettings& st = SECMSettings_SECMGlobal;
  const bool sf = SFUnit();
  prepared = false;
  // Initialize_ModDialog runs FillDialog and CreateMenus; prepared tells a failed record setup
  // apart from a later failure.
  if (!Initialize_ModDialog(&D(), 2, FillDialog, CreateMenus, true, true, false, false, false, "SECMConstDistModes") ||
      !D().open || D().items == nullptr) {
    OK_Alert(StrIn::C(prepared ? "Cannot initialize ShearForceDialog" : "Cannot setup ShearForce Dialog"));
    return false;
  }
  // The AD unit, track pointer and run flags are reset before the items are bound, so nothing runs
  // and no track record shows until a regulation is chosen.
  std::snprintf(RegADUnit_SECMShearForce, sizeof RegADUnit_SECMShearForce, " A");
  zTrackPtr_SECMShearForce = nullptr;
  SpectraScanRunning_SECMShearForce = ZTrackRunning_SECMShearForce = false;
  FillProcs();
  SetPanes();
  StoreAndAlert_ModDialog(&D(), "SECMConstDistModes");
  CheckAllValues_ModDialogUt(D());
  if (st.SECMSFShow) {
    Show_ModDialog(&D());
    Update_ModDialog(&D());
  }
  // The parameters as the records hold them.
  ConstDistParams& p = CD_Params_SECMShearForce[0];
  // The window always starts on the shear-force family record, and its frequency and amplitude are
  // pushed through the setters.
  cdParamsPtr_SECMShearForce = &p;
  SFItemValues& v = V();
  v.record = false;
  v.modeEntry = 0;
  v.frequency = p.Frequency;
  v.amplitude = p.Amplitude;
  SetFrequency();
  SetAmplitude();
  DoUpdateScanSpeed();
  // With the unit, amplitude regulation is chosen before mode 0 is set, and the pull-up and step
  // size are applied from the record. Without it, mode entry 2 (DC hopping) is set and the
  // amplitude, phase and spectra-tab items are disabled.
  if (sf) {
    SetReg_Ampl();
    v.modeEntry = 0;
    DoSetOperationMode();
    v.pullup = p.PullupDistance;
    DoSetPiezoPullup();
    v.stepSize = p.PiezoStepSize;
    DoSetStepSize();
  } else {
    v.modeEntry = 2;
    DoSetOperationMode();
    shear_force::Enable(38, false);
    shear_force::Enable(39, false);
    shear_force::Enable(31, false);
  }
  // Runs again because the mode setter may have changed what the band arithmetic uses.
  DoUpdateScanSpeed();
  // On version 7 or later the source list starts hidden with entry 1 (Imon-2) stored;
  // DoSetSICMSource is not called here.
  if (HW().ControllerVersion >= 7) {
    shear_force::ShowSicmSource(false);
    v.sicmSource = 1;
  }
  return true;
}

void Shutdown_SECMShearForce() {
  if (D().open) Shutdown_ModDialog(&D());
}

// Amplitude and phase regulation are enabled in modes 0, 1 and 3, the AD radio button only in
// surface tracking, and the AD list in modes 1 and 2. The Scan window's controls are enabled even
// when this window is closed.
void EnableControls_SECMShearForce() {
  if (shear_force::Open()) {
    using shear_force::Enable;
    for (int32_t i : {5, 2, 4, 23, 20, 21}) Enable(i, true);
    const uint8_t mode = OperationMode_SECMShearForce;
    const bool radios = mode == 0 || mode == 1 || mode == 3;
    Enable(38, radios);
    Enable(39, radios);
    Enable(40, mode == 1);
    Enable(41, mode == 1 || mode == 2);
    for (int32_t i : {51, 54, 53, 56, 58, 25, 59}) Enable(i, true);
    shear_force::RedrawAll();
  }
  EnableControls_SECMScan();
}

// No Open check is needed because Enable goes through Defined and RedrawAll does nothing while the
// window is closed or hidden; "Record Spectra" and "Track" stay enabled unless all is set.
void DisableControls_SECMShearForce(bool all, bool scan) {
  using shear_force::Enable;
  for (int32_t i : {5, 2, 4, 23, 20, 21, 38, 39, 40, 41, 51, 54, 53, 56, 58}) Enable(i, false);
  if (all) {
    Enable(25, false);
    Enable(59, false);
  }
  shear_force::RedrawAll();
  if (scan) DisableControls_SECMScan();
}
