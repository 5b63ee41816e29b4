/*
 * Runs the sequence-template editing dialog: it owns the dialog record, attaches action, update
 * and draw procedures to numbered dialog items, decides which edits are allowed, and refreshes the
 * display after events. Initialize_PgfDialog sets this up in order: module initialization,
 * Initialize_PgfBase, FillProcs, drag fields, a copy of each item's zero text, value checks and a
 * full update. At run time the dialog calls CheckModification before an edit and AfterFilterEvent
 * after each event; the latter turns the last selected item into a targeted refresh. All parts
 * share the State_StimBase flags (replay, locked, read-only, acquiring) and the pool root, scroll
 * offset and active-index globals used to find the current sequence and channel.
 */
#include "pgf_editor/PgfDialog.h"
#include "acquisition/StimCheckHooks.h"

#include <cmath>
#include <cstring>
#include <string>

#include "acquisition/CheckStim.h"
#include "core/OSLayer.h"
#include "core/Tree.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogIcons.h"
#include "dialogs/ModDialogUt.h"
#include "numerics/LongMath.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfFill.h"
#include "pgf_editor/PgfHooks.h"
#include "pgf_editor/PgfIcons.h"
#include "pgf_editor/PgfPool.h"
#include "pgf_editor/PgfProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

// The one dialog record that D(), Item() and every callback here work on.
DialogRecord Dialog_PgfDialog{};
DialogItem* ItemVector_PgfDialog[401] = {};
// Shown instead of a pool entry while State_StimBase.ShowingReplaySeq is set;
// GetCurrentSequence_PgfDialog returns it in that mode.
Stimulation* ReplaySequence_PgfDialog = nullptr;
// Prefix of the clipboard picture name; it is read with a 256-byte bound, so a name without a
// terminator is still cut off at the array end.
char DataFileName_PgfDialog[256] = "";

namespace {

// Lets InitModule_PgfDialog run its dependent module setup only once; Shutdown_PgfDialog does
// nothing until it is set.
bool initialized = false;

DialogRecord& D() { return Dialog_PgfDialog; }

// Returns the 1-based n-th child of a tree record cast to T, or null for a null record or n
// outside 1..Entries_Tree; for a record with 4 entries, n = 0 or n = 5 gives null.
template <typename T>
T* Child(void* record, int32_t n) {
  return record && n >= 1 && n <= Entries_Tree(record) ? static_cast<T*>(Get_Tree(record, n)) : nullptr;
}

// A null record counts as empty, so loops bounded by Count(s) run zero times and never call Child
// on it.
int32_t Count(void* record) { return record ? Entries_Tree(record) : 0; }

// Item numbers are 1-based; null is returned for an index outside 1..itemCount, an empty slot or
// an item not marked defined, so callers can skip items the current layout lacks.
DialogItem* Item(int32_t i) {
  DialogRecord& d = Dialog_PgfDialog;
  if (!d.items || i < 1 || i > d.itemCount || !d.items[i] || !d.items[i]->defined) return nullptr;
  return d.items[i];
}

std::string Bounded(const char* text, std::size_t size) { return std::string(text, strnlen(text, size)); }

// Repaints only while the dialog is open and the item exists.
void Redraw(int32_t i) {
  if (D().open && Item(i)) UpdateItem_ModDialog(&D(), i);
}

void SetDraw(int32_t i, ItemProc proc) {
  if (DialogItem* it = Item(i)) it->drawProc = proc;
}

// ---- item actions ---------------------------------------------------------------

void ShowFullViewItems() { ShowViewItems_PgfFill(true, false, false, true); }
void ShowCondensedViewItems() { ShowViewItems_PgfFill(false, true, false, true); }
void ShowCartoonViewItems() { ShowViewItems_PgfFill(false, false, true, true); }

uint8_t windowSwitchChoice = 0;
void SwitchToWindow() { ListSwitch_PgfHooks(windowSwitchChoice); }

void SineExtension() { SineExtension_PgfHooks(); }
void SquareExtension() { SquareExtension_PgfHooks(); }
void ChirpExtension() { ChirpExtension_PgfHooks(); }
void PhotometryExtension() { PhotometryExtension_PgfHooks(); }

void DoList() { ShowStimulation_PgfPool(GetCurrentSequence_PgfDialog(), false); }

void DoDeleteMerge() { DoMerge_PgfProcs(); }
void DoCheckStore() { DoCheckStore_PgfProcs(); }

// The inversion is forced onto the screen before the 0.1 s wait so it is seen as a flash; the
// redraw then restores the normal look.
void BlinkSampleInt() {
  if (!D().open || !Item(kSampleInt_PgfFill)) return;
  InvertItem_ModDialog(&D(), kSampleInt_PgfFill);
  ForceUpdate_ModDialog(&D());
  WaitSeconds(0.1);
  Redraw(kSampleInt_PgfFill);
}

// The hook picks the sample interval; on success the field flashes (skipped while a macro
// executes) and checks are re-enabled; on failure the hook's message is shown, written into at
// most 255 bytes so the buffer keeps its terminator.
void SetAutoSample() {
  Stimulation* s = GetCurrentSequence_PgfDialog();
  if (!s) return;
  char message[256] = "";
  if (SetAutoSample_PgfHooks(s, false, true, StrOut(message, sizeof message - 1))) {
    if (!State_StimBase.MacroExecuting) BlinkSampleInt();
    EnableChecks_PgfProcs();
  } else {
    OK_Alert(StrIn::C(message));
  }
}

// Acts only when HTTemplate is nonzero and selection mode is not 1; the 0.999999 threshold lets an
// interval of 1.0 pass even with rounding error, and then bit 0 of CompMode is set on every
// channel; shorter intervals alert and clear HTTemplate.
void SetAutoRange() {
  Stimulation* s = GetCurrentSequence_PgfDialog();
  if (!s || s->HTTemplate == 0 || GetSelectionMode_ModDialog() == 1) return;
  if (s->SampleInterval > 0.999999) {
    for (int32_t n = 1; n <= Count(s); ++n) Child<StimChannel>(s, n)->CompMode |= 1u;
  } else {
    OK_Alert("Sample Interval must be >= 1.0s for Auto Current Range!");
    s->HTTemplate = 0;
  }
}

// Compares the check set the click produced with the restored previous one to find the flipped
// bit: bit 5 sets CondBreak from the new state, otherwise the lowest differing bit among 0 to 3
// becomes the channel's BreakMode.
void SetCondBreak() {
  Stimulation* s = GetCurrentSequence_PgfDialog();
  StimChannel* c = GetCurrentChannel_PgfDialog();
  DialogItem* it = Item(159);
  if (!s || !c || !it || GetSelectionMode_ModDialog() == 1 || !it->part.list.checkSet) return;
  const uint16_t chosen = *it->part.list.checkSet;
  RestoreLastValue_ModDialog(&D());
  // The item is fetched again after the restore, and the method stops if it is no longer
  // available.
  if (!(it = Item(159)) || !it->part.list.checkSet) return;
  const uint16_t before = *it->part.list.checkSet;
  const uint16_t changed = chosen ^ before;
  if (changed & (1u << 5)) {
    s->CondBreak = (chosen & (1u << 5)) != 0;
  } else {
    for (uint8_t mode = 0; mode <= 3; ++mode) {
      if (changed & (1u << mode)) {
        c->BreakMode = mode;
        break;
      }
    }
  }
}

// Any invalid number in the first parameter row is replaced by 0.0 before the parameter lists and
// fields are refreshed.
void DoCheckParam() {
  if (PgfPoolRoot_PgfBase) {
    for (double& p : PgfPoolRoot_PgfBase->ParamValues[0]) {
      if (!IsValidNumber_LongMath(p)) p = 0.0;
    }
  }
  UpdateParamLists_PgfFill();
  UpdatePgfParamList_PgfHooks();
  UpdateParams_PgfHooks();
}

void EditAnalysis() {
  Stimulation* s = GetCurrentSequence_PgfDialog();
  if (!s) return;
  AllowToSwitch_PgfProcs();
  // AnalName may fill its array without a terminator, so the copy is bounded by the array size.
  const std::string name(s->AnalName, strnlen(s->AnalName, sizeof s->AnalName));
  if (SelectAnalysis_PgfHooks(StrIn::C(name.c_str()))) {
    ShowAnalysis_PgfHooks();
  } else {
    OK_Alert(StrIn::C(("Analysis \"" + name + "\" not found.").c_str()));
  }
}

void CannotModify() { WriteAlertLine_TermIO("Cannot modify a stored pgf-template."); }

void SetReadOnly() {
  if (!D().open) return;
  // These are the load, save, merge, copy, move and delete buttons attached in FillProcs; they are
  // enabled only while the configuration is not locked.
  for (int32_t i : {22, 23, 24, 28, 29, 31}) {
    if (DialogItem* it = Item(i)) it->enabled = !State_StimBase.Locked;
  }
}

void HideShow(int32_t item, bool visible) { ShowItem(item, visible); }

void CloseDialog() {
  // The chirp, lock-in and photometry helpers are cancelled before the window hides.
  CancelChirp_PgfHooks();
  CancelLockIn_PgfHooks();
  CancelPhotometry_PgfHooks();
  if (D().open) Hide_ModDialog(&D());
}

// The channel the item concerns has its DA unit follow its amplifier mode.
void CheckDacUnits() {
  // Only channels with StimFlags bit 0 set, DacMode 1 and DacChannel equal to HoldOut change:
  // amplifier mode 2 turns a 'V' unit into 'A', any other mode turns 'A' back into 'V', and other
  // first letters stay.
  Stimulation* s = GetCurrentSequence_PgfDialog();
  for (int32_t n = 1; n <= Count(s); ++n) {
    StimChannel* c = Child<StimChannel>(s, n);
    if (!(c->StimFlags & 1u) || c->DacMode != 1 || c->DacChannel != Settings_Setup.HoldOut) continue;
    if (c->AmplMode == 2 && c->DacUnit[0] == 'V') c->DacUnit[0] = 'A';
    else if (c->AmplMode != 2 && c->DacUnit[0] == 'A') c->DacUnit[0] = 'V';
  }
}

bool InRange(int32_t i, int32_t lo, int32_t hi) { return i >= lo && i <= hi; }

void UpdateIfNeeded() {
  // Chooses the refresh for the last selected item: sequence items reset to the first channel and
  // top scroll before a full update, setting items set FirstCheck, and segment and channel items
  // first pick the relevant DAC.
  const int32_t i = LastSelectedItem_ModDialog;
  // Item 157 also lands in the FirstCheck group below, so its unit fix runs before that update.
  if (i == 157) CheckDacUnits();
  if (InRange(i, 5, 22) || InRange(i, 28, 31)) {
    ActiveChnIndex_PgfBase = 1;
    ChnScrollOffset_PgfBase = 0;
    OldChnScrollOffset_PgfBase = 0;
    UpdateEverything_PgfBase(false);
  } else if (i == 24) {
    UpdateEverything_PgfBase(false);
  } else if (i == 26 || i == 142 || i == 148 || i == 150 || i == 151 || i == 157 || i == 162 || i == 171 ||
             i == 172 || i == 174 || i == 175 || i == 178 || i == 184 || i == 186 || InRange(i, 192, 212)) {
    FirstCheck_PgfBase = true;
    UpdateAll_PgfBase();
  } else if (InRange(i, 33, 133) || i == 143 || i == 145 || InRange(i, 153, 155) || InRange(i, 158, 160) ||
             i == 167 || i == 169 || i == 182 || i == 187 || i == 189 || i == 191 || InRange(i, 216, 220) ||
             InRange(i, 222, 290)) {
    SetRelevantDac_PgfProcs(i);
    UpdateAll_PgfBase();
  }
  // Cleared so the next filtered event does not repeat the same refresh.
  LastSelectedItem_ModDialog = 0;
}

// ---- window procedures -------------------------------------------------------------

bool ChannelRowItem(int32_t item, int32_t& row, int32_t& offset) {
  // Items 221 to 290 are five rows of 14; item 244 gives 23 / 14 = row 1 and 23 % 14 = offset 9,
  // with rows counted from 0.
  if (item < 221 || item > 290) return false;
  row = (item - 221) / 14;
  offset = (item - 221) % 14;
  return true;
}

// Returns true to block an edit and false to allow it; a missing, hidden or disabled item is
// blocked without a message, and most allowed edits outside replay mark the template as changed.
bool CheckModification(int32_t item) {
  DialogItem* it = Item(item);
  if (!it || it->hidden || !it->enabled) return true;
  const StimBaseState& st = State_StimBase;
  const int32_t channels = Count(GetCurrentSequence_PgfDialog());
  int32_t row = 0, offset = 0;
  const bool rowItem = ChannelRowItem(item, row, offset);
  // During acquisition or a running protocol only view, list, scroll and analysis items and
  // offsets 0 or 9 of rows up to the channel count stay usable.
  if (st.Acquiring || st.ProtocolRunning) {
    const bool free = item == 1 || item == 2 || item == 3 || item == 27 || InRange(item, 130, 133) || item == 147 ||
                      InRange(item, 216, 220) || item == 301 || item == 307 ||
                      (rowItem && (offset == 0 || offset == 9) && row <= channels);
    if (free) return false;
    WriteAlertLine_TermIO("Cannot modify pgf-templates: still executing or acquiring... ");
    return true;
  }
  switch (item) {
    // View, list, window switch, analysis and similar items are always allowed; the load, save,
    // merge and new-template buttons below check lock and read-only state.
    case 1: case 2: case 3: case 27: case 135: case 147: case 148: case 154: case 167: case 169: case 301:
    case 307:
      return false;
    case 22:
      if (st.Locked) {
        WriteAlertLine_TermIO("Cannot load new pgf-template: Configuration is locked.");
        return true;
      }
      return false;
    case 23:
      if (st.Locked) {
        WriteAlertLine_TermIO("Cannot save pgf-template: Configuration is locked.");
        return true;
      }
      if (st.PgfReadOnly) {
        WriteAlertLine_TermIO("Cannot save a read-only pgf-template.");
        return true;
      }
      return false;
    case 24:
      if (st.Locked) {
        WriteAlertLine_TermIO("Cannot merge pgf-template: Configuration is locked.");
        return true;
      }
      if (st.PgfReadOnly) {
        WriteAlertLine_TermIO("Cannot modify a read-only pgf-template.");
        return true;
      }
      return false;
    case 30:
      if (st.Locked) {
        WriteAlertLine_TermIO("Cannot create new pgf-template: Configuration is locked.");
        return true;
      }
      return false;
    default:
      break;
  }
  // Scroll and extension items are allowed without marking the template changed.
  if (InRange(item, 130, 133) || InRange(item, 137, 141) || InRange(item, 216, 220)) return false;
  if (InRange(item, 5, 21) || item == 171) {
    if (st.ShowingReplaySeq) {
      CannotModify();
      return true;
    }
    return false;
  }
  // Row offsets 0, 5 and 9 are refused for rows past the channel count only in replay or read-only
  // mode, and count as a change only outside replay.
  if (rowItem && (offset == 0 || offset == 5 || offset == 9)) {
    if (row > channels && (st.ShowingReplaySeq || st.PgfReadOnly)) return true;
    if (!st.ShowingReplaySeq) State_StimBase.PgfChanged = true;
    return false;
  }
  if (st.ShowingReplaySeq) {
    CannotModify();
    return true;
  }
  if (st.PgfReadOnly) {
    WriteAlertLine_TermIO("Cannot modify a read-only pgf-template.");
    return true;
  }
  State_StimBase.PgfChanged = true;
  return false;
}

void AfterFilterEvent(uint8_t& kind, uint8_t&, uint8_t&) {
  // A pending full redraw takes precedence; otherwise an active dialog handles event kinds 2 to
  // 49, and only when checking is off on an editable template does it blink.
  if (NeedsRedraw_PgfBase) {
    UpdateEverything_PgfBase(true);
    NeedsRedraw_PgfBase = false;
  } else if (D().active && !State_StimBase.QuitRequested && kind >= 2 && kind <= 49) {
    UpdateIfNeeded();
  } else if (!CheckingEnabled_PgfBase && !State_StimBase.ShowingReplaySeq && !State_StimBase.PgfReadOnly) {
    DoBlink_PgfProcs();
  }
}

// Always returns true after releasing the switch hold and closing.
bool HideDialog(int32_t) {
  AllowToSwitch_PgfProcs();
  CloseDialog();
  return true;
}

// The window-switch list sits left of the window; item configuration and
// macro recording bring it in.
void MoveWindowSwitch(bool in) {
  DialogItem* it = Item(kWindowSwitch_PgfFill);
  if (!it) return;
  // The item moves by the difference to its target left edge; at -298 and moving in, the shift is
  // 2 - (-298) = 300.
  const int32_t left = in ? 2 : -298;
  RepositionItem_ModDialogUt(D(), kWindowSwitch_PgfFill, left - it->rect.left, 0);
}

// Message 1 redraws, 2 resets colors, 3 applies the setup font to every item, 5 and 6 move the
// window switch in and out, 7 reapplies the lock state; the result is always true, and nothing
// happens while the dialog is closed.
bool BroadcastCall(int32_t message) {
  if (!D().open) return true;
  switch (message) {
    case 1:
      Update_ModDialog(&D());
      break;
    case 2:
      ResetColors_PgfBase();
      break;
    case 3:
      for (int32_t i = 1; i <= D().itemCount; ++i) {
        if (DialogItem* it = Item(i)) {
          it->font = Settings_Setup.DialogFont;
          it->size = Settings_Setup.DialogFontSize;
        }
      }
      Update_ModDialog(&D());
      break;
    case 5:
      MoveWindowSwitch(true);
      Redraw(kWindowSwitch_PgfFill);
      break;
    case 6:
      MoveWindowSwitch(false);
      Update_ModDialog(&D());
      break;
    case 7:
      SetReadOnly();
      Update_ModDialog(&D());
      break;
    default:
      break;
  }
  return true;
}

void ActivateProc() { Activate_PgfDialog(); }
void DeactivateProc() { Deactivate_PgfDialog(); }

// Procedures are attached only to items that exist in the layout.
void FillProcField(int32_t item, DialogProc proc, DialogProc update = nullptr) {
  if (Item(item)) FillProcField_ModDialogUt(D(), item, nullptr, proc, update);
}

template <typename T>
void FillProcAndPointerField(int32_t item, T* variable, DialogProc proc, DialogProc update = nullptr) {
  if (Item(item)) FillProcField_ModDialogUt(D(), item, variable, proc, update);
}

void CheckMarks(int32_t item, int16_t first, bool valueFromSecond = false) {
  if (DialogItem* it = Item(item)) {
    it->part.list.firstChecked = first;
    // spare is 1 when valueFromSecond is true and 0 otherwise.
    it->part.list.spare = valueFromSecond ? 1 : 0;
  }
}

// Indexed by row number minus one in the DAC/ADC row loop of FillProcs.
constexpr DialogProc kUpdateDac[4] = {UpdateDac1_PgfProcs, UpdateDac2_PgfProcs, UpdateDac3_PgfProcs,
                                      UpdateDac4_PgfProcs};
constexpr DialogProc kUpdateAdc[4] = {UpdateAdc1_PgfProcs, UpdateAdc2_PgfProcs, UpdateAdc3_PgfProcs,
                                      UpdateAdc4_PgfProcs};

void FillProcs() {
  FillProcField(1, ShowFullViewItems);
  FillProcField(2, ShowCondensedViewItems);
  FillProcField(3, ShowCartoonViewItems);
  FillProcField(kPreview_PgfFill, nullptr, UpdateCartoon_PgfBase);
  FillProcAndPointerField(kWindowSwitch_PgfFill, &windowSwitchChoice, SwitchToWindow);
  if (DialogItem* it = Item(kWindowSwitch_PgfFill)) it->immediate = true;
  FillProcField(137, SineExtension);
  FillProcField(138, SquareExtension);
  FillProcField(140, ChirpExtension);
  FillProcField(139, PhotometryExtension);
  FillProcField(141, PhotometryExtension);
  FillProcField(22, DoLoad_PgfProcs);
  FillProcField(24, DoDeleteMerge);
  FillProcField(23, DoSave_PgfProcs);
  FillProcField(30, DoNewSequence_PgfProcs);
  FillProcField(28, DoCopySequence_PgfProcs);
  FillProcField(29, DoMoveSequence_PgfProcs);
  FillProcField(31, DoDeleteSequence_PgfProcs);
  FillProcField(26, DoEntryName_PgfProcs);
  FillProcField(27, DoList);
  // j from 0 to 5 attaches the same procedure to items 5, 7, 9, 11, 13 and 15.
  for (int32_t j = 0; j < 6; ++j) FillProcField(5 + 2 * j, DoSetPoolSequence_PgfProcs);
  FillProcField(20, DoBeginSeqScroll_PgfProcs);
  FillProcField(18, DoLeftSeqScroll_PgfProcs);
  FillProcField(19, DoRightSeqScroll_PgfProcs);
  FillProcField(21, DoEndSeqScroll_PgfProcs);
  for (int32_t i : {20, 18, 132, 130}) SetDraw(i, ArrowLeft_ModDialogIcons);
  for (int32_t i : {19, 21, 131, 133}) SetDraw(i, ArrowRight_ModDialogIcons);
  for (int32_t i : {217, 218}) SetDraw(i, ArrowUp_ModDialogIcons);
  for (int32_t i : {219, 220}) SetDraw(i, ArrowDown_ModDialogIcons);
  FillProcField(162, CheckTimeSegments_PgfProcs);
  FillProcField(142, SetAutoSample);
  FillProcField(148, DoAnalName_PgfProcs);
  FillProcField(153, DoStartWait_PgfProcs);
  CheckMarks(153, 4);
  FillProcField(159, SetCondBreak);
  CheckMarks(159, 1);
  // Each of the six segment columns uses the same offsets from its base item for store, insert,
  // voltage, duration, scan rate and increment modes.
  for (int32_t n = 1; n <= 6; ++n) {
    const int32_t b = ColumnBase_PgfFill(n);
    FillProcField(b, DoCheckStore);
    FillProcField(b + 1, DoInsertDelete_PgfProcs);
    FillProcField(b + 2, SetVoltage_PgfProcs);
    FillProcField(b + 9, SetVoltage_PgfProcs);
    FillProcField(b + 3, SetDuration_PgfProcs);
    FillProcField(b + 10, SetDuration_PgfProcs);
    FillProcField(b + 8, SetScanRate_PgfProcs);
    FillProcField(b + 4, DoSetVIncMode_PgfProcs);
    CheckMarks(b + 4, 8);
    FillProcField(b + 6, DoSetTIncMode_PgfProcs);
    CheckMarks(b + 6, 7);
  }
  FillProcField(217, DoPageUpChnScroll_PgfProcs);
  FillProcField(218, DoUpChnScroll_PgfProcs);
  FillProcField(219, DoDownChnScroll_PgfProcs);
  FillProcField(220, DoPageDownChnScroll_PgfProcs);
  FillProcField(132, DoBeginSegScroll_PgfProcs);
  FillProcField(130, DoLeftSegScroll_PgfProcs);
  FillProcField(131, DoRightSegScroll_PgfProcs);
  FillProcField(133, DoEndSegScroll_PgfProcs);
  FillProcField(182, SetNoLeaks_PgfProcs);
  FillProcField(187, SetStartSeg_PgfProcs);
  FillProcField(189, SetStartTime_PgfProcs);
  FillProcField(kSampleInt_PgfFill, CheckIfSampleMultiple_PgfProcs);
  FillProcField(155, CheckSweepInterval_PgfProcs);
  // Each of the four channel rows gets its own DAC and ADC update procedure from kUpdateDac and
  // kUpdateAdc.
  for (int32_t r = 1; r <= 4; ++r) {
    const int32_t b = RowBase_PgfFill(r);
    FillProcField(b + 1, SetDac_PgfProcs, kUpdateDac[r - 1]);
    FillProcField(b + 2, SetAdc_PgfProcs, kUpdateAdc[r - 1]);
    FillProcField(b, DoSetPoolChn_PgfProcs);
    FillProcField(b + 13, DoSetLeakOn_PgfProcs);
    FillProcField(b + 9, DoSetLink_PgfProcs);
    FillProcField(b + 12, DoSetStimID_PgfProcs);
    CheckMarks(b + 12, static_cast<int16_t>(StimIDItemsOffset_PgfFill), true);
    FillProcField(b + 5, DoSetCompMode_PgfProcs);
    CheckMarks(b + 5, 2, true);
  }
  for (int32_t i = 193; i <= 212; ++i) FillProcField(i, DoCheckParam);
  FillProcField(kExecute_PgfFill, ExecuteSequence_PgfProcs);
  FillProcField(147, EditAnalysis);
  FillProcField(154, ToggleScanRate_PgfProcs);
  FillProcField(kAutoRange_PgfFill, SetAutoRange);
  FillProcField(174, SetLeakComp_PgfProcs);
  FillProcField(216, DoSetChn_PgfProcs, UpdateActiveChannel_PgfProcs);
  FillProcAndPointerField(kChecking_PgfFill, &CheckingEnabled_PgfBase, EnableChecks_PgfProcs,
                          UpdateChecks_PgfProcs);
  FillProcAndPointerField(kPictMode_PgfFill, &Settings_Setup.PgfPictMode, UpdateCartoon_PgfBase);
  SetDraw(kSampleInt_PgfFill, DrawSampleInterval_PgfIcons);
  for (int32_t i : {kTotSwpTime_PgfFill, kStoredSwpTime_PgfFill, kStimChnTime_PgfFill}) SetDraw(i, DrawTime_PgfIcons);
  SetDraw(kFiltFactor_PgfFill, DrawFilterFactor_PgfIcons);
  for (int32_t r = 1; r <= 4; ++r) SetDraw(RowBase_PgfFill(r) + 12, DrawStimToDacID_PgfIcons);
  // Applies the lock state before the dialog is first shown; the dialog callbacks are registered
  // last, after all items have their procedures.
  SetReadOnly();
  SetProcs_ModDialog(&D(), CheckModification, nullptr, ActivateProc, DeactivateProc, nullptr, nullptr,
                     AfterFilterEvent, nullptr, HideDialog, BroadcastCall, nullptr);
}

void CartoonToClipboard() {
  Stimulation* s = GetCurrentSequence_PgfDialog();
  DialogItem* preview = Item(kPreview_PgfFill);
  if (!s || !preview) return;
  // The default picture name is the data file's name, or "NoName".
  std::string name = Bounded(DataFileName_PgfDialog, sizeof DataFileName_PgfDialog);
  if (name.empty()) name = "NoName";
  name += "_" + std::string(s->EntryName, strnlen(s->EntryName, sizeof s->EntryName));
  GraphicsWindow* window = preview->part.window.graphics;
  // Output is redirected to the named target only if the hook accepts it, and is reset right after
  // the cartoon redraw.
  if (SetOutput_PgfHooks(window, StrIn::C(name.c_str()))) {
    UpdateCartoon_PgfBase();
    ResetOutput_PgfHooks(window);
  }
}

}  // namespace

Stimulation* FindSequence_PgfDialog(StrIn name) { return FindSequence_PgfProcs(name); }

Stimulation* GetIndexedSequence_PgfDialog(int32_t n) {
  auto* s = Child<Stimulation>(PgfPoolRoot_PgfBase, n);
  // Entries whose name begins with '_' are treated as absent, just like indices out of range.
  return s && s->EntryName[0] != '_' ? s : nullptr;
}

Stimulation* GetCurrentSequence_PgfDialog() {
  if (State_StimBase.ShowingReplaySeq) return ReplaySequence_PgfDialog;
  // The pool index is scroll offset plus active index; an offset of 3 and an active index of 2
  // select child 5.
  return Child<Stimulation>(PgfPoolRoot_PgfBase, SeqScrollOffset_PgfBase + ActiveSeqIndex_PgfBase);
}

StimChannel* GetCurrentChannel_PgfDialog() {
  return Child<StimChannel>(GetCurrentSequence_PgfDialog(), ActiveChnIndex_PgfBase);
}

void UpdateWindow_PgfDialog() { UpdateCartoon_PgfBase(); }

void UpdateReplay_PgfDialog(bool always) {
  if (!D().open || !D().showing || !State_StimBase.ShowingReplaySeq) return;
  // Rebuilds only in replay mode while the dialog is open and showing, when forced or when the
  // replay sequence differs from the one last shown.
  if (always || CurrentReplaySeq_PgfBase != ReplaySequence_PgfDialog) UpdateEverything_PgfBase(false);
}

void UpdatePgfParams_PgfDialog() {
  // Repaints the parameter fields 193 to 212, from the last to the first.
  for (int32_t i = 212; i >= 193; --i) Redraw(i);
}

bool AllowToActivate_PgfDialog() {
  if (!State_StimBase.ShowingReplaySeq) {
    if (GetCurrentSequence_PgfDialog()) return true;
    OK_Alert("The Stimulation Tree is empty!");
    return false;
  }
  // Replay mode needs an open data file, then a refresh of the replay selection before a current
  // sequence can be found.
  if (!DataFileOpen_PgfHooks()) {
    OK_Alert("No data file is open!");
    return false;
  }
  RefreshReplay_PgfHooks();
  if (GetCurrentSequence_PgfDialog()) return true;
  OK_Alert("You must select a target in the data tree first!");
  return false;
}

void CloseIfShowReplay_PgfDialog() {
  if (!State_StimBase.ShowingReplaySeq) return;
  State_StimBase.ShowingReplaySeq = false;
  CloseDialog();
}

void Activate_PgfDialog() {
  // Returning from an extension clears only the first set flag, refreshes the checking item and
  // cartoon and skips the full activation.
  bool* flags[3] = {&InChirpExtension_PgfHooks, &InLockInExtension_PgfHooks, &InPhotometryExtension_PgfHooks};
  for (bool* flag : flags) {
    if (*flag) {
      *flag = false;
      Redraw(kChecking_PgfFill);
      UpdateCartoon_PgfBase();
      return;
    }
  }
  // If activation is refused the dialog closes and OsciToFront_PgfHooks is called.
  if (!AllowToActivate_PgfDialog()) {
    CloseDialog();
    OsciToFront_PgfHooks();
    return;
  }
  SetTitle_PgfBase();
  CheckingEnabled_PgfBase = true;
  const bool pool = !State_StimBase.ShowingReplaySeq;
  auto poolItems = [](auto proc) {
    for (int32_t i : {142, 136, 135, 154}) proc(i);
    for (int32_t i = 5; i <= 25; ++i) proc(i);
    for (int32_t i = 28; i <= 31; ++i) proc(i);
    for (int32_t i = 193; i <= 212; ++i) proc(i);
  };
  poolItems([pool](int32_t i) {
    if (Item(i)) HideShow(i, pool);
  });
  if (StimChannel* c = GetCurrentChannel_PgfDialog()) {
    // Items 167 and 169 allow up to 16000 in pool mode, but only the current channel's child count
    // in replay.
    const double most = pool ? 16000 : Count(c);
    for (int32_t i : {167, 169}) {
      if (DialogItem* it = Item(i)) it->maximum = most;
    }
  }
  UpdateEverything_PgfBase(false);
  if (pool) {
    poolItems([](int32_t i) {
      // Item 154 is shown with the others but is left out of this redraw.
      if (i != 154) Redraw(i);
    });
  }
}

void Deactivate_PgfDialog() {
  // Nothing is done while an extension flag is set; the pool is written back only outside replay.
  if (InChirpExtension_PgfHooks || InLockInExtension_PgfHooks || InPhotometryExtension_PgfHooks) return;
  if (D().active) AllowToSwitch_PgfProcs();
  if (!State_StimBase.ShowingReplaySeq) UpdatePGFPool_PgfHooks();
}

void ToClipboard_PgfDialog() {
  // PgfViewKind 1 copies the cartoon picture; any other kind passes the current sequence listing
  // with true, where DoList passes false.
  if (Settings_Setup.PgfViewKind == 1) CartoonToClipboard();
  else ShowStimulation_PgfPool(GetCurrentSequence_PgfDialog(), true);
}

void InitModule_PgfDialog() {
  if (initialized) return;
  initialized = true;
  InitModule_ModDialogUt();
  InitModule_ModDialog();
  InitModule_StimBase();
  InitModule_PgfIcons();
  InitModule_PgfHooks();
  InitModule_PgfProcs();
  InitModule_PgfPool();
  ClearRecord_ModDialogUt(Dialog_PgfDialog);
  // A pool parameter set back after a series shows its value again.
  UpdateParamField_StimCheckHooks = [](int32_t) { UpdatePgfParams_PgfDialog(); };
}

void InitModules_PgfDialog() {
  InitModule_PgfBase();
  InitModule_PgfDialog();
}

bool Initialize_PgfDialog() {
  InitModules_PgfDialog();
  // If base initialization fails, false is returned before any procedure is attached.
  if (!Initialize_PgfBase()) return false;
  FillProcs();
  FillDragFields_PgfFill();
  DialogRecord& d = Dialog_PgfDialog;
  for (int32_t i = 0; i <= 400; ++i) {
    // Zero text is copied for indices 0 to 400; slots past itemCount or without an item get 0.
    ZeroModes_PgfBase[i] = i <= d.itemCount && d.items[i] ? d.items[i]->zeroText : 0;
  }
  CheckAllValues_ModDialogUt(d);
  UpdateEverything_PgfBase(false);
  return true;
}

void Shutdown_PgfDialog() {
  // Only a module that was initialized shuts the dialog down.
  if (!initialized) return;
  Shutdown_ModDialog(&Dialog_PgfDialog);
}
