// The remaining options of the Configuration window: acquisition limits and
// window scaling (General), Notebook digits and protocol buttons (Display),
// the AD channels and named values of the I/O Control window, and the
// analysis buffer, redraw and test-filter options (Misc.). Each converts
// between its item and its setting and notes what must follow.
#include <cstdio>
#include <string>

#include "config/SetupStart.h"
#include "config_window/SetupDialog.h"
#include "config_window/SetupHandlers.h"
#include "core/MacEnv.h"
#include "dialogs/Alert.h"
#include "dialogs/InputDialog.h"
#include "dialogs/ModDialog.h"
#include "state/StimBase.h"

// Each global holds a setting in the form its item shows. An Update procedure derives the global
// from the settings, and the matching Set procedure, run by the bound item, converts it back. The
// Set procedure then raises the flag for what must be recreated or restarted and redraws the items
// the change touches. FillGeneral_SetupDialog runs every Update before it binds, so the items
// first show values in step with the settings. Limit and buffer changes are compared with the
// item's previous value, and a refused buffer change falls back to it.
int16_t NoteDigsValue_SetupDialog = 0;
uint8_t AmplProtocolsEntry_SetupDialog = 0;
uint8_t FixedProtocolsEntry_SetupDialog = 0;
uint8_t ShownValuesEntry_SetupDialog = 0;
uint8_t ValueIndex_SetupDialog = 0;
bool ShowAnyAdc_SetupDialog = false;

namespace {

DialogRecord& D() { return Dialog_SetupDialog; }
ProgramSettings& S() { return Settings_Setup; }

// Width of NotebookDigits that the item does not show: 6 with scientific units, else 3, so
// NotebookDigits 9 with ScientUnits shows as 3.
int16_t NonDigits() { return S().ScientUnits ? 6 : 3; }

// The three acquisition limits: a change against the limit in use is
// brought into range and takes effect at the next start.
void Limits(int64_t chosen, int64_t inUse) {
  // Nothing happens while a drag is tracked or when the chosen limit equals the one in use, so the
  // restart message appears only for a real change.
  if (Tracking_SetupDialog() || chosen == inUse) return;
  CheckMaxStimAndSampePoints_SetupProcs(true);
  Flags_SetupDialog.restartMessage = true;
  // The range check can change any of the three limits, so all three items (10, 8 and 7, as bound
  // in FillGeneral_SetupDialog) are redrawn.
  for (int32_t i : {7, 8, 10}) Redraw_SetupDialog(i);
}

// Binds only items the window defines, so a missing item is skipped silently.
void BindSized(int32_t i, void* variable, std::size_t size, DialogProc proc, DialogProc update) {
  if (Item_SetupDialog(i)) FillProcFieldSized_ModDialogUt(D(), i, variable, size, proc, update);
}

// The items have already written the new values into the settings, so these are first put back to
// the previous values, and every refusal below leaves the old buffer size in force. Example:
// Analysis Sweeps changed from 100 to 50 with Max. Sweep Redrawn at 80 raises the alert and keeps
// 100.
void DoReallocOnline_46() {
  ProgramSettings& s = S();
  const int32_t sweeps = s.OnlineSweeps;
  const int32_t results = s.OnlineResults;
  // Without the item, the previous value is the present one, which leads to the no-change return.
  const int32_t oldSweeps = Item_SetupDialog(384) ? int32_t(OldReal_SetupDialog(384)) : sweeps;
  const int32_t oldResults = Item_SetupDialog(385) ? int32_t(OldReal_SetupDialog(385)) : results;
  s.OnlineSweeps = oldSweeps;
  s.OnlineResults = oldResults;
  if (sweeps == oldSweeps && results == oldResults) return;
  if (sweeps < s.OnlineMaxSwp) {
    OK_Alert("\"Analysis Sweeps\" must be >= \"Max. Sweep Redrawn\"");
    return;
  }
  // A failed reallocation keeps the previous sweeps and results, which the restore above already
  // left in the settings.
  if (!ModuleServices_SetupDialog.reallocateMatrix(sweeps, results)) {
    OK_Alert("Analysis buffer could not be re-allocated!");
    return;
  }
  // The new sizes are committed only after the buffer has been reallocated.
  s.OnlineSweeps = sweeps;
  s.OnlineResults = results;
  ModuleServices_SetupDialog.setMatrixLimits();
}

}  // namespace

void SetSamplePoints_25() { Limits(S().NextMaxSamplePoints, State_StimBase.MaxSamplePoints); }
void SetStimPoints_26() { Limits(S().NextMaxStimPoints, State_StimBase.MaxStimPoints); }
void SetStimTraces_27() { Limits(S().MaxStimTraces, State_StimBase.MaxStimTraces); }

// Asks for the factor in a dialog that shows the screen's default. Cancel leaves the setting
// alone, and accepting an equal value raises no restart message.
void SetWindScale_32() {
  const double before = S().WindowScaling;
  char message[96];
  std::snprintf(message, sizeof message, "Window Scaling Factor (default=%6.3f):", ScreenFactor_MacEnv);
  double value = before;
  if (One_InputDialog(StrIn::C(message), "Scale Factor (0=inactive)", &value, LongReal_InputDialog)) {
    S().WindowScaling = value;
    if (value != before) {
      Flags_SetupDialog.restartMessage = true;
      Redraw_SetupDialog(5);
    }
  }
}

// Shown value is NotebookDigits minus the hidden width, and SetNotebookDigits_109 adds it back, so
// the pair round-trips as long as ScientUnits is unchanged.
void UpdateNotebookDigits_108() { NoteDigsValue_SetupDialog = int16_t(S().NotebookDigits - NonDigits()); }
void SetNotebookDigits_109() { S().NotebookDigits = int16_t(NoteDigsValue_SetupDialog + NonDigits()); }

// The list entry counts steps of four protocols: AmplProtocols 12 shows entry 3, and choosing
// entry 3 writes 12.
void UpdateAmplProtocols_158() { AmplProtocolsEntry_SetupDialog = uint8_t(S().AmplProtocols / 4); }
void SetAmplProtocols_159() {
  // Tracking and cancelled pop-ups leave the count alone, and an unchanged count skips recreating
  // the amplifier dialog.
  if (Tracking_SetupDialog() || Cancelled_SetupDialog()) return;
  const int16_t chosen = int16_t(4 * AmplProtocolsEntry_SetupDialog);
  if (chosen == S().AmplProtocols) return;
  S().AmplProtocols = chosen;
  Flags_SetupDialog.recreateAmplDial = true;
}

// Stored counts have the form 8n-1: FixedProtocols 15 shows entry 2, entry 2 writes back 15, and
// entry 0 writes -1.
void UpdateFixedProtocols_156() { FixedProtocolsEntry_SetupDialog = uint8_t((S().FixedProtocols + 1) / 8); }
void SetFixedProtocols_157() {
  if (Tracking_SetupDialog() || Cancelled_SetupDialog()) return;
  const int32_t n = FixedProtocolsEntry_SetupDialog;
  if (8 * n == S().FixedProtocols + 1) return;
  S().FixedProtocols = int16_t(8 * n - 1);
  Flags_SetupDialog.recreateCtrlDialog = true;
}

// Item 247 edits the channel mask directly, so the any-ADC box is derived from the mask again and
// redrawn.
void SetAdcChans_151() {
  UpdateAdc_149();
  Redraw_SetupDialog(249);
  Flags_SetupDialog.recreateIODialog = true;
}

void UpdateAdc_149() { ShowAnyAdc_SetupDialog = S().ShowAdcs != 0; }
// The box sets all mask bits or none, and item 247 is redrawn to show the new mask.
void SetShowAdc_150() {
  S().ShowAdcs = ShowAnyAdc_SetupDialog ? 0xFFFF : 0;
  Redraw_SetupDialog(247);
  Flags_SetupDialog.recreateIODialog = true;
}

void UpdateShownValues_154() { ShownValuesEntry_SetupDialog = uint8_t(S().ShownValues / 4); }
// Unlike the protocol lists, a cancelled pop-up still writes its entry back; only the recreation
// of the I/O Control window is skipped.
void SetShownValues_155() {
  if (Tracking_SetupDialog()) return;
  S().ShownValues = int16_t(4 * ShownValuesEntry_SetupDialog);
  if (!Cancelled_SetupDialog()) Flags_SetupDialog.recreateIODialog = true;
}

void SetNameIndex_153() {
  if (Tracking_SetupDialog()) return;
  // An index beyond the named values falls back to the first name.
  const int32_t k = ValueIndex_SetupDialog < kValues_Setup ? ValueIndex_SetupDialog : 0;
  if (Item_SetupDialog(255)) {
    // Item 255 is rebound to the chosen name, up to 32 bytes, and its procedure is set again after
    // the refill.
    FillEdittextField_ModDialogUt(D(), 255, S().ValueName[k], 32);
    Item_SetupDialog(255)->executeProc = SetValueName_152;
  }
  Redraw_SetupDialog(255);
}

void SetValueName_152() {
  const int32_t k = ValueIndex_SetupDialog < kValues_Setup ? ValueIndex_SetupDialog : 0;
  // An emptied name gets a default from its one-based position, so index 2 becomes "Value-3".
  if (S().ValueName[k][0] == '\0') {
    char name[32];
    std::snprintf(name, sizeof name, "Value-%d", int(k + 1));
    Assign_Strings(S().ValueName[k], StrIn::C(name));
    Redraw_SetupDialog(255);
  }
  Flags_SetupDialog.recreateIODialog = true;
}

// Runs for either buffer field (384 or 385). Both fields and item 386 are redrawn, since the
// reallocation may restore either value.
void ReallocOnline_143() {
  if (Tracking_SetupDialog()) return;
  DoReallocOnline_46();
  for (int32_t i : {386, 384, 385}) Redraw_SetupDialog(i);
}

void CheckOnlineMaxSwp_47() {
  ProgramSettings& s = S();
  // A Max. Sweep Redrawn above Analysis Sweeps is refused by restoring the value item 382 had
  // before the change.
  if (s.OnlineSweeps >= s.OnlineMaxSwp) return;
  OK_Alert("\"Max. Sweep Redrawn\" must be =< \"Analysis Sweeps\"");
  s.OnlineMaxSwp = int32_t(OldReal_SetupDialog(382));
  Redraw_SetupDialog(382);
}

void CheckFilterFactor_17() {
  if (Tracking_SetupDialog()) return;
  double& f = S().TestFilterFactor;
  // Factors below 1 snap to the nearer of 0 and 1: 0.3 becomes 0, 0.7 becomes 1, and negatives
  // become 0. Values of 1 and above stay as they are.
  if (f < 1) f = f < 0.5 ? 0 : 1;
}

void FillGeneral_SetupDialog() {
  ProgramSettings& s = S();
  // The converted globals are refreshed before binding so that each item first shows the present
  // setting.
  UpdateNotebookDigits_108();
  UpdateAmplProtocols_158();
  UpdateFixedProtocols_156();
  UpdateAdc_149();
  UpdateShownValues_154();
  // The name selector starts at the first value name.
  ValueIndex_SetupDialog = 0;
  if (DialogItem* it = Item_SetupDialog(10)) it->executeProc = SetSamplePoints_25;
  if (DialogItem* it = Item_SetupDialog(8)) it->executeProc = SetStimPoints_26;
  if (DialogItem* it = Item_SetupDialog(7)) it->executeProc = SetStimTraces_27;
  if (DialogItem* it = Item_SetupDialog(5)) {
    it->executeProc = SetWindScale_32;
    it->immediate = true;
  }
  if (Item_SetupDialog(136)) {
    FillDragField_ModDialogUt(D(), 136, "", Integer_NumberMode, ShortInt_ValueType, 2, 2, 1, 3, 24, 1.0, false, 0);
    BindSized(136, &NoteDigsValue_SetupDialog, sizeof NoteDigsValue_SetupDialog, SetNotebookDigits_109,
              UpdateNotebookDigits_108);
  }
  BindSized(124, &AmplProtocolsEntry_SetupDialog, 1, SetAmplProtocols_159, UpdateAmplProtocols_158);
  BindSized(125, &FixedProtocolsEntry_SetupDialog, 1, SetFixedProtocols_157, UpdateFixedProtocols_156);
  // The mask item has no update procedure; SetAdcChans_151 keeps the box in step instead.
  BindSized(247, &s.ShowAdcs, sizeof s.ShowAdcs, SetAdcChans_151, nullptr);
  BindSized(249, &ShowAnyAdc_SetupDialog, sizeof(bool), SetShowAdc_150, UpdateAdc_149);
  BindSized(253, &ShownValuesEntry_SetupDialog, 1, SetShownValues_155, UpdateShownValues_154);
  BindSized(254, &ValueIndex_SetupDialog, 1, SetNameIndex_153, nullptr);
  if (Item_SetupDialog(255)) Item_SetupDialog(255)->executeProc = SetValueName_152;
  for (int32_t i : {384, 385})
    if (DialogItem* it = Item_SetupDialog(i)) it->executeProc = ReallocOnline_143;
  if (DialogItem* it = Item_SetupDialog(382)) it->executeProc = CheckOnlineMaxSwp_47;
  if (Item_SetupDialog(393)) {
    FillDragField_ModDialogUt(D(), 393, "", Engineering_NumberMode, LongReal_ValueType, 12, 6, 0.01, 0, 100, 1.0,
                              false, 1);
    BindSized(393, &s.TestFilterFactor, sizeof s.TestFilterFactor, CheckFilterFactor_17, nullptr);
  }
}
