// The potentiostat window's operating mode: cell and amplifier mode with
// the holding value and its limits, the stimulus range, the OCP, the
// active channel of a two-channel head, the control bandwidth, the reset
// and the emergency stop; and the window access the other sources share.
#include <cmath>
#include <cstring>
#include <vector>

#include "acquisition/Digitizer.h"
#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotDialog.h"
#include "core/Hooks.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "platform/PEvents.h"
#include "potentiostat/stato_k/StKPanel.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/StimBase.h"

// Null until the window is built; every access helper below checks it, so calls made before then
// do nothing or read as 0, FALSE or null.
DialogRecord* Window_PotDialog = nullptr;
// Start on the first channel's readouts (22 and 18); SetActiveAmpl_PotDialog switches both to 24
// and 20 for channel 1.
int32_t ICellItem_PotDialog = 22;
int32_t UCellItem_PotDialog = 18;

namespace {

// The kind code picks the layer in every branch below: 1 goes to the Stato P panel, 3 and 4 to the
// Stato K panel, 5 to the Stato L procs; 6 counts as a Stato for IsStato, MaxOutput and DoReset.
uint8_t Kind() { return Settings_Setup.ActiveAmpl; }
// Present means the P8 amplifier board exists; active (next line) means it is the channel now
// selected, so active implies present only under kind 1.
bool P8Present() { return Kind() == 1 && VexaT_is_Present_StPPanel(); }
bool P8Active() { return Kind() == 1 && VexaT_is_Active_StPPanel(); }
bool Galvanostatic() { return State_StatoTypes.AmplMode == 1; }
bool IsStato() {
  const uint8_t k = Kind();
  return k == 1 || (k >= 3 && k <= 6);
}

// The holding value on the stimulus DA: the unit's volts through the
// digitizer table's scale and offset of the "HoldOut" channel.
void OwnSetVHold() {
  // A HoldOut outside the DA table returns before anything is stored.
  const int32_t dac = Settings_Setup.HoldOut;
  if (dac < 0 || dac >= kDacChannels_Digitizer) return;
  DigitizerChannel& c = IO_Digitizer.Dac[dac];
  const double value = State_StimBase.HoldingValue;
  // The channel record is updated even with no interface running, so a later start finds the
  // value; only the hardware write is skipped.
  c.Holding = value;
  c.AmplHolding = value;
  c.AmplMode = State_StatoTypes.AmplMode;
  if (Status_Tanq() == 0 || !std::isfinite(value)) return;
  // A zero or non-finite scale falls back to 1: a holding of 0.2 with scale 0 and offset 0.01
  // writes 0.21.
  const double scale = c.Scale != 0 && std::isfinite(c.Scale) ? c.Scale : 1.0;
  SetDacReal_Tanq(dac, value * scale + c.Offset);
}
// The least forms below each do nothing, refuse, or return a fixed value; they fill the tables
// until the window or the absent layers install theirs.
void Nothing() {}
void NothingItem(int32_t, StrIn) {}
bool ShiftHeld() { return (Modifiers_PEvents() & ShiftKey_PEvents) != 0; }
void NoWait(double) {}

bool LNoCell(uint8_t) { return false; }
void LNothing8(uint8_t) {}
void LNothingReal(double) {}
bool LNo() { return false; }
bool P8NoRange(double) { return false; }
// The same fixed gain is returned for every entry.
double P8NoGain(uint8_t) { return 1e-7; }
uint8_t P8NoEntry(double) { return 0; }
double P8NoOutput() { return 0.0; }

// Writes straight through the item's value pointer as a bool and draws nothing; callers redraw.
void SetSwitch(int32_t item, bool on) {
  DialogItem* it = Item_PotDialog(item);
  if (it != nullptr && it->value != nullptr) *static_cast<bool*>(it->value) = on;
}

// The first and second channel's records as the live ChannelIndex decides.
StatoState& FirstRecord() {
  // The live record stands for the channel its ChannelIndex names, so the other channel is read
  // from its copy in States_StatoTypes.
  return State_StatoTypes.ChannelIndex == 0 ? State_StatoTypes : States_StatoTypes[0];
}
StatoState& SecondRecord() {
  return State_StatoTypes.ChannelIndex == 0 ? States_StatoTypes[1] : State_StatoTypes;
}

// Maps a record to the mode list: cell mode 1 (standby) gives 0, cell mode 2 gives 1, otherwise 2
// for amplifier mode 0 and 3 for amplifier mode 1; SetListModes_PotDialog takes the same entries
// back.
uint8_t ModeListEntry(const StatoState& s) {
  if (s.CellMode == 2) return 1;
  if (s.CellMode == 1) return 0;
  return s.AmplMode == 1 ? 3 : 2;
}

// Galvanostatic takes IInitial with unit code 4, otherwise EInitial with unit code 3; the DA
// holding always mirrors the result.
void HoldingFromMode() {
  StimBaseState& b = State_StimBase;
  if (Galvanostatic()) {
    b.StimUnitCode = 4;
    b.HoldingValue = State_StatoTypes.IInitial;
  } else {
    b.StimUnitCode = 3;
    b.HoldingValue = State_StatoTypes.EInitial;
  }
  b.StimDacHolding = b.HoldingValue;
}

// Copies at most one byte less than the buffer and terminates it, so a long caption is cut, never
// overrun.
void SetCaption(int32_t item, const char* text) {
  DialogItem* it = Item_PotDialog(item);
  if (it == nullptr) return;
  std::strncpy(it->text, text, sizeof it->text - 1);
  it->text[sizeof it->text - 1] = 0;
}

}  // namespace

// Positional: the order must follow the fields of PotDialogServices, setVHold first, shiftHeld
// thirteenth, wait fifteenth, breakAndStop last.
const PotDialogServices DefaultServices_PotDialog = {
    OwnSetVHold, Nothing, Nothing, Nothing, Nothing, Nothing, Nothing, Nothing, Nothing, Nothing,
    Nothing,     NothingItem, ShiftHeld, Nothing, NoWait,  Nothing};
// Starts as the defaults; the window overwrites the entries it can serve.
PotDialogServices Services_PotDialog = DefaultServices_PotDialog;
namespace {
// Positional in the field order of StatoLProcs_PotDialog: the cell-mode setter refuses and
// getBoosterRange answers FALSE.
const StatoLProcs_PotDialog kLeastStatoL = {LNoCell,      LNothing8, LNothing8, Nothing, LNothing8,
                                            LNothingReal, LNothing8, Nothing,   LNo};
// Positional in the field order of StatoP8Procs_PotDialog: changeStimRange refuses and maxOutput
// gives 0.
const StatoP8Procs_PotDialog kLeastStatoP8 = {Nothing,   Nothing, P8NoRange, P8NoGain,  P8NoEntry,
                                              Nothing,   Nothing, Nothing,   P8NoOutput};
}  // namespace
StatoLProcs_PotDialog StatoL_PotDialog = kLeastStatoL;
StatoP8Procs_PotDialog StatoP8_PotDialog = kLeastStatoP8;

// Whole-table copies, so any entry installed by the window or a layer is dropped.
void ResetProcs_PotDialog() {
  Services_PotDialog = DefaultServices_PotDialog;
  StatoL_PotDialog = kLeastStatoL;
  StatoP8_PotDialog = kLeastStatoP8;
}

// ---- Window access ----------------------------------------------------------------

bool WindowOpen_PotDialog() { return Window_PotDialog != nullptr && Window_PotDialog->open; }

// Items are counted from 1 up to itemCount and index the array directly; an undefined slot reads
// as absent.
DialogItem* Item_PotDialog(int32_t i) {
  DialogRecord* d = Window_PotDialog;
  if (d == nullptr || d->items == nullptr || i < 1 || i > d->itemCount) return nullptr;
  DialogItem* it = d->items[i];
  return it != nullptr && it->defined ? it : nullptr;
}

// Only a defined item of an open window is redrawn.
void Redraw_PotDialog(int32_t i) {
  if (WindowOpen_PotDialog() && Item_PotDialog(i) != nullptr) UpdateItem_ModDialog(Window_PotDialog, i);
}

void RedrawAll_PotDialog() {
  if (WindowOpen_PotDialog()) Update_ModDialog(Window_PotDialog);
}

// Mode 1 is a live drag or open list; the channel mode setters below act only in mode 3.
bool Tracking_PotDialog() { return ActiveSelectionMode_ModDialogTools == 1; }

bool IsList_PotDialog(int32_t i) {
  const DialogItem* it = Item_PotDialog(i);
  return it != nullptr && (it->kind == List_ItemKind || it->kind == FramedList_ItemKind);
}

// An absent item reads as 0, which is also the first entry.
uint8_t ListValue_PotDialog(int32_t i) {
  const DialogItem* it = Item_PotDialog(i);
  return it != nullptr && it->value != nullptr ? *static_cast<const uint8_t*>(it->value) : 0;
}

void SetListValue_PotDialog(int32_t i, uint8_t entry) {
  DialogItem* it = Item_PotDialog(i);
  if (it != nullptr && it->value != nullptr) *static_cast<uint8_t*>(it->value) = entry;
}

// Redraws only when the enabled state really changes.
void EnableItem_PotDialog(int32_t i, bool on) {
  DialogItem* it = Item_PotDialog(i);
  if (it == nullptr || it->enabled == on) return;
  it->enabled = on;
  Redraw_PotDialog(i);
}

// The entry here counts from 0 and goes to the list call as entry + 1; a negative or too high
// entry, or a list without menu, is ignored.
void EnableEntry_PotDialog(int32_t i, int32_t entry, bool on) {
  if (!IsList_PotDialog(i)) return;
  const DialogItem* it = Item_PotDialog(i);
  if (entry < 0 || it->part.list.menu == nullptr || entry >= int32_t(it->part.list.menu->entries.size())) return;
  EnableItemInList_ModDialogUt(*Window_PotDialog, i, entry + 1, on);
}

bool EntryEnabled_PotDialog(int32_t i, int32_t entry) {
  if (!IsList_PotDialog(i)) return false;
  const DialogItem* it = Item_PotDialog(i);
  if (entry < 0 || it->part.list.menu == nullptr || entry >= int32_t(it->part.list.menu->entries.size())) return false;
  return it->part.list.menu->entries[size_t(entry)].enabled;
}

// Stores a float for Real items and a double for LongReal items; other value types are left alone,
// and nothing is redrawn.
void SetNumber_PotDialog(int32_t i, double value) {
  DialogItem* it = Item_PotDialog(i);
  if (it == nullptr || it->value == nullptr) return;
  if (it->valueType == Real_ValueType) {
    *static_cast<float*>(it->value) = float(value);
  } else if (it->valueType == LongReal_ValueType) {
    *static_cast<double*>(it->value) = value;
  }
}

// A scale of 0 or below keeps the item's own scale; the value type and zero text always come from
// the item.
void FormatItem_PotDialog(int32_t item, const char* unit, uint8_t mode, int16_t width, int16_t digits, double step,
                          double lo, double hi, bool relative, double scale) {
  const DialogItem* it = Item_PotDialog(item);
  if (it == nullptr) return;
  FillDragField_ModDialogUt(*Window_PotDialog, item, StrIn::C(unit), mode, it->valueType, width, digits, step, lo, hi,
                            scale > 0 ? scale : it->scale, relative, it->zeroText);
}

// An absent item or one of another value type reads as 0.
double Number_PotDialog(int32_t i) {
  const DialogItem* it = Item_PotDialog(i);
  if (it == nullptr || it->value == nullptr) return 0.0;
  if (it->valueType == Real_ValueType) return *static_cast<const float*>(it->value);
  if (it->valueType == LongReal_ValueType) return *static_cast<const double*>(it->value);
  return 0.0;
}

// ---- Mode and holding value ----------------------------------------------------

bool SetAmplCellMode_PotDialog(uint8_t cellMode, uint8_t amplMode) {
  // Dispatches by kind. Kind 5 only calls the Stato L setter, with no window update. Kinds 3 and 4
  // go through the Stato K panel. Kind 1 with the P8 board active writes both modes into the live
  // record and lets the board apply them. Any other kind returns FALSE at once.
  StatoState& s = State_StatoTypes;
  const uint8_t kind = Kind();
  bool result = false;
  if (kind == 5) {
    result = StatoL_PotDialog.setCellMode(cellMode);
  } else if (kind == 3 || kind == 4) {
    result = SetCellModes_StKPanel(cellMode);
    UpdateCellModes_PotDialog();
    if (!result) WriteAlertLine_Hooks("  ## Manual Standby Switch is ON ! ##  ");
  } else if (kind == 1) {
    if (P8Active()) {
      s.CellMode = cellMode;
      s.AmplMode = amplMode;
      StatoP8_PotDialog.setAmplMode();
      result = true;
    } else {
      // The amplifier mode goes first, and an active subtraction is switched off before it
      // changes, since it was set up for the old mode.
      if (amplMode != s.AmplMode) {
        if (s.P.SubtractionActive) SetSubtractionActive_StPPanel(false);
        SetAmplMode_StPPanel(amplMode);
      }
      result = true;
      // TRUE stands when the cell mode already matches; only a real change asks the panel, which
      // can refuse.
      if (cellMode != s.CellMode) result = SetCellModes_StPPanel(cellMode);
    }
    ActivateAmplMode_PotDialog();
    UpdateCellModes_PotDialog();
    // A refused cell mode is taken as the head's manual standby switch.
    if (!result) WriteAlertLine_Hooks("  ## Manual Standby Switch is ON ! ##  ");
  } else {
    return false;
  }
  // The oscilloscope title follows only a mode that was taken.
  if (result) ResetOsciTitle_PotDialog();
  return result;
}

void SetCellMode_PotDialog() { SetAmplCellMode_PotDialog(0, State_StatoTypes.AmplMode); }
void SetOCPMode_PotDialog() { SetAmplCellMode_PotDialog(2, State_StatoTypes.AmplMode); }
// Needs the open window; StopAndStandby_PotDialog reaches standby through this for all kinds but
// the Stato P.
void SetStandbyMode_PotDialog() {
  if (!WindowOpen_PotDialog()) return;
  SetAmplCellMode_PotDialog(1, State_StatoTypes.AmplMode);
}

// Entry 0 is standby, 1 OCP (galvanostatic while the P8 board is active), 2 the potentiostatic
// cell, 3 the galvanostatic cell; any other entry reapplies the present modes. Nothing happens
// while a selection is tracked.
void SetListModes_PotDialog(uint8_t entry) {
  if (Tracking_PotDialog()) return;
  const StatoState& s = State_StatoTypes;
  switch (entry) {
    case 0: SetAmplCellMode_PotDialog(1, 0); break;
    case 1: SetAmplCellMode_PotDialog(2, P8Active() ? 1 : 0); break;
    case 2: SetAmplCellMode_PotDialog(0, 0); break;
    case 3: SetAmplCellMode_PotDialog(0, 1); break;
    default: SetAmplCellMode_PotDialog(s.CellMode, s.AmplMode); break;
  }
}

void SetStatoP1Modes_79() {
  // Acts only in selection mode 3; the active channel is switched first, so the mode goes to the
  // channel whose list was changed.
  if (ActiveSelectionMode_ModDialogTools != 3) return;
  if (FirstRecord().ActiveChannel != 0) SetActiveAmpl_PotDialog(0);
  SetListModes_PotDialog(ListValue_PotDialog(14));
}

void SetStatoP2Modes_81() {
  if (ActiveSelectionMode_ModDialogTools != 3) return;
  if (SecondRecord().ActiveChannel != 1) SetActiveAmpl_PotDialog(1);
  SetListModes_PotDialog(ListValue_PotDialog(15));
}

void SetStatoP8Modes_80() {
  if (ActiveSelectionMode_ModDialogTools != 3) return;
  if (SecondRecord().ActiveChannel != 1) SetActiveAmpl_PotDialog(1);
  // The P8 list lacks the standby entry, so its entries are shifted by one: entry 0 gives OCP, 1
  // the potentiostatic cell, 2 the galvanostatic cell.
  SetListModes_PotDialog(uint8_t(ListValue_PotDialog(15) + 1));
}

void UpdateStatoP1Modes_76() { SetListValue_PotDialog(14, ModeListEntry(FirstRecord())); }
void UpdateStatoP2Modes_77() { SetListValue_PotDialog(15, ModeListEntry(SecondRecord())); }
void UpdateStatoP8Modes_78() {
  const StatoState& s = SecondRecord();
  // Inverse of that shift: cell mode 2 shows 0, galvanostatic 2, anything else 1.
  SetListValue_PotDialog(15, s.CellMode == 2 ? 0 : s.AmplMode == 1 ? 2 : 1);
}

void SetAmplMode_PotDialog() {
  if (!WindowOpen_PotDialog() || Tracking_PotDialog()) return;
  StatoState& s = State_StatoTypes;
  const uint8_t old = s.AmplMode;
  // List 41 entry 1 means galvanostatic; any other entry potentiostatic. The old mode is kept to
  // see whether it changed.
  s.AmplMode = ListValue_PotDialog(41) == 1 ? 1 : 0;
  const uint8_t kind = Kind();
  // Kind 5 and unknown kinds return before ActivateAmplMode_PotDialog, so the window is not
  // reconfigured for them here.
  if (kind == 5) {
    StatoL_PotDialog.setAmplMode(s.AmplMode);
    return;
  }
  if (kind == 3 || kind == 4) {
    SetAmplMode_StKPanel(s.AmplMode);
  } else if (kind == 1) {
    if (P8Active()) {
      StatoP8_PotDialog.setAmplMode();
    } else {
      if (s.AmplMode != old && s.P.SubtractionActive) SetSubtractionActive_StPPanel(false);
      SetAmplMode_StPPanel(s.AmplMode);
    }
  } else {
    return;
  }
  ActivateAmplMode_PotDialog();
}

void UpdateAmplMode_84() { SetListValue_PotDialog(41, State_StatoTypes.AmplMode == 1 ? 1 : 0); }

void ActivateAmplMode_PotDialog() {
  if (!WindowOpen_PotDialog()) return;
  // Order matters: the holding value is taken from the mode, focus goes to item 32, ConfigureMode
  // sets captions and limits and clips the holding value, and only then is it put out.
  HoldingFromMode();
  Window_PotDialog->editItem = 32;
  ConfigureMode_PotDialog(true);
  Services_PotDialog.setVHold();
  UpdateCellModes_PotDialog();
  const StatoState& s = State_StatoTypes;
  // A potentiostatic Stato P whose output gain and stimulus input scale differ is brought back in
  // step through SetStimRange_PotDialog, which sets both to the gain.
  if (Kind() == 1 && !P8Active() && !Galvanostatic() && s.P.VoltageOutputGain != s.P.StimInScale)
    SetStimRange_PotDialog();
}

void ConfigureMode_PotDialog(bool redraw) {
  const uint8_t kind = Kind();
  const bool galv = Galvanostatic();
  SetEinitLimits_PotDialog();
  if (galv) {
    State_StimBase.StimUnitCode = 4;
    // Item 33 names the holding value; for the Stato P, item 76 names the readout of the other
    // quantity and its value 73 is cleared at each mode change.
    SetCaption(33, "I-initial");
    if (kind == 1) {
      SetCaption(76, "E-dc");
      SetNumber_PotDialog(73, 0.0);
    }
  } else {
    State_StimBase.StimUnitCode = 3;
    SetCaption(33, "E-initial");
    // The density item 34 only means something for a current, so it is cleared here and enabled
    // only in galvanostatic mode.
    SetNumber_PotDialog(34, 0.0);
    if (kind == 1) {
      SetCaption(76, "I-dc");
      SetNumber_PotDialog(73, 0.0);
    }
  }
  EnableItem_PotDialog(34, galv);
  EnableItem_PotDialog(9, true);
  if (kind == 1 && State_StatoTypes.DualChannel) EnableItem_PotDialog(10, true);
  // Item 110 is enabled for kinds other than the Stato P only when potentiostatic on the first
  // channel.
  if (kind != 1) EnableItem_PotDialog(110, !galv && State_StatoTypes.ActiveChannel == 0);
  // The holding value is clipped to the present head's output limit before the scales are handed
  // on.
  ClipOutput_PotDialog(State_StimBase.HoldingValue);
  UpdateICellScaling_PotDialog();
  Services_PotDialog.updateAdcAndDacValues();
  if (redraw) RedrawAll_PotDialog();
  Services_PotDialog.updateDebug();
}

namespace {
double MaxOutput() {
  const uint8_t kind = Kind();
  // A negative result means no limit: every kind outside 1 and 3 to 6.
  if (kind >= 3 && kind <= 6) return MaxOutput_StKPanel();
  if (kind == 1) return P8Active() ? StatoP8_PotDialog.maxOutput() : MaxOutput_StPPanel();
  return -1.0;  // no limit
}
}  // namespace

void SetEinitLimits_PotDialog() {
  const double m = MaxOutput();
  // With no limit the number items still get a range of ±10 V.
  const double M = m < 0 ? 10.0 : m;
  if (Galvanostatic()) {
    // Currents get ±50 A with a step of 1e-12; the Stato P also formats items 73 and 74 in the
    // other unit, volts here, amperes in potentiostatic mode.
    FormatItem_PotDialog(32, " A", Engineering_NumberMode, 7, 7, 1e-12, -50, 50, true);
    if (Kind() == 1)
      for (int32_t i : {73, 74}) FormatItem_PotDialog(i, " V", Engineering_NumberMode, 7, 7, 1e-6, -M, M, true);
  } else if (Kind() == 1) {
    FormatItem_PotDialog(32, " V", Engineering_NumberMode, 7, 7, 1e-6, -M, M, true);
    for (int32_t i : {73, 74}) FormatItem_PotDialog(i, " A", Engineering_NumberMode, 7, 7, 1e-6, -50, 50, true);
  } else {
    // Kinds other than the Stato P show the potential fixed with three digits and a 1 mV step.
    FormatItem_PotDialog(32, " V", Fixed_NumberMode, 9, 3, 0.001, -M, M, false);
  }
}

void ClipOutput_PotDialog(double& value) {
  const double m = MaxOutput();
  // With no limit the value is left untouched. Otherwise, with a limit of 10: 12.5 becomes 10,
  // -12.5 becomes -10.
  if (m < 0) return;
  if (std::isnan(value)) {
    value = 0.0;  // a value that is no number is never put out
  } else if (value > m) {
    value = m;
  } else if (value < -m) {
    value = -m;
  }
}

void SetInitialPotential_PotDialog() {
  ClipOutput_PotDialog(State_StimBase.HoldingValue);
  Services_PotDialog.setVHold();
}

void DoSetInitialPotential_85() {
  SetInitialPotential_PotDialog();
  // For the Stato P an active subtraction is measured anew after the holding value changed.
  if (Kind() == 1 && State_StatoTypes.P.SubtractionActive) StPAutoSubtraction_105();
}

void UpdateInitDensity_PotDialog() {
  if (!IsStato()) return;
  const double area = State_StatoTypes.ElectrodeArea;
  // Density is holding over area: 2e-6 A on 0.5 gives 4e-6; an area of 0 or no number shows 0.
  SetNumber_PotDialog(34, area > 0 && std::isfinite(area) ? State_StimBase.HoldingValue / area : 0.0);
  Redraw_PotDialog(34);
}

void SetInitDensity_86() {
  // The inverse, only in galvanostatic mode and with a usable area: a density of 4e-6 on 0.5 sets
  // 2e-6 A.
  if (!Galvanostatic()) return;
  const double area = State_StatoTypes.ElectrodeArea;
  if (!(area > 0) || !std::isfinite(area)) return;
  State_StimBase.HoldingValue = Number_PotDialog(34) * area;
  DoSetInitialPotential_85();
  Redraw_PotDialog(32);
}

// ---- Stimulus range ----------------------------------------------------------------

void SetStimRange_PotDialog() {
  // Applies the range already stored in the state; DoSetStimRange_PotDialog picks it from a
  // voltage first.
  const uint8_t kind = Kind();
  StatoState& s = State_StatoTypes;
  if (kind == 3 || kind == 4) {
    SetVoltageRange_StKPanel(s.K.VoltageRange);
  } else if (kind == 1 && P8Active()) {
    StatoP8_PotDialog.setStimRange();
  } else if (kind == 1) {
    SetVoltageOutputAmplifierGain_StPPanel(s.P.VoltageOutputGain);
    // In potentiostatic mode the stimulus input scale follows the output gain, which
    // ActivateAmplMode_PotDialog checks for.
    if (!Galvanostatic()) SetStimInScale_StPPanel(s.P.VoltageOutputGain);
  }
  // After a range change the scales, the clipped output, the density and the holding item are
  // brought up to date, in that order.
  Services_PotDialog.updateAdcAndDacValues();
  DoSetInitialPotential_85();
  UpdateInitDensity_PotDialog();
  Redraw_PotDialog(32);
}

void DoSetStimRange_PotDialog(double volts) {
  const uint8_t kind = Kind();
  StatoState& s = State_StatoTypes;
  if (std::isnan(volts)) return;
  if (kind == 3 || kind == 4) {
    // Stato K codes: below 2.02 V gives 2, below 5.05 V gives 1, else 0; 3 V gives 1. An unchanged
    // code returns without reapplying.
    const uint8_t range = volts < 2.02 ? 2 : volts < 5.05 ? 1 : 0;
    if (range == s.K.VoltageRange) return;
    s.K.VoltageRange = range;
  } else if (kind == 1 && P8Active()) {
    // The P8 board decides and applies its range itself; SetStimRange_PotDialog is not called.
    StatoP8_PotDialog.changeStimRange(volts);
    return;
  } else if (kind == 1) {
    uint8_t n = 0;
    // Tries gain codes 3 down to 1 and takes the first whose full scale (10 V times the gain
    // factor, with 1% margin) exceeds the request; none gives code 0. The margin lets a request
    // equal to a range's full scale pick that range.
    for (int32_t i = 3; i >= 1; --i) {
      if (volts < 10.0 * VoltOutAmplGainToFactor_StPPanel(i) * 1.01) {
        n = uint8_t(i);
        break;
      }
    }
    if (n == s.P.VoltageOutputGain) return;
    s.P.VoltageOutputGain = n;
  } else {
    return;
  }
  SetStimRange_PotDialog();
}

// ---- OCP -------------------------------------------------------------------------------

void SetOCP_PotDialog(double value) {
  ProgramSettings& cfg = Settings_Setup;
  StatoState& s = State_StatoTypes;
  // The same value goes into the settings' cell potential, the holding value, EInitial and the
  // live OCP; LastAmplUpdate is zeroed.
  cfg.CellPotential.Value = value;
  cfg.CellPotential.StoredValue = value;
  State_StimBase.LastAmplUpdate = 0;
  State_StimBase.HoldingValue = value;
  s.EInitial = value;
  s.OCP = value;
  // With a P8 board only the copy of the active side (1 while the board is active, else 0) gets
  // the OCP; without one both copies do.
  if (P8Present()) {
    States_StatoTypes[P8Active() ? 1 : 0].OCP = value;
  } else {
    States_StatoTypes[0].OCP = value;
    States_StatoTypes[1].OCP = value;
  }
  Services_PotDialog.setVHold();
  Redraw_PotDialog(32);
  ResetOsciTitle_PotDialog();
}

double MeasureOCPValue_110(int16_t adc, bool& ok) {
  constexpr int32_t kSamples = 500;
  ok = false;
  // A bad channel returns silently with ok FALSE; no running interface gives an alert as well.
  if (adc < 0 || adc >= kAdcChannels_Digitizer) return 0.0;
  if (Status_Tanq() == 0) {
    WriteAlertLine_Hooks("The OCP cannot be measured: no interface is running.");
    return 0.0;
  }
  // Zeroed, so that a sampling that stops early can never leave memory in
  // the mean; a failed one is reported and gives no OCP.
  std::vector<int16_t> buffer(kSamples, 0);
  double interval = 0.0004;
  const int16_t da[1] = {0}, ad[1] = {adc};
  int16_t* daBuffers[1] = {nullptr};
  int16_t* adBuffers[1] = {buffer.data()};
  if (!PolyStimAndSample_Tanq(1, 1, 0, kSamples, 0, da, ad, interval, daBuffers, adBuffers)) {
    // The interface's error text is appended behind the prefix, one byte being kept back for the
    // terminator.
    char text[256] = "The OCP measurement failed: ";
    ConcatErrorText_Tanq(StrOut(text, sizeof text - 1));
    WriteAlertLine_Hooks(text);
    return 0.0;
  }
  // The raw samples are averaged, turned into volts by the interface, then through the channel's
  // digitizer scale and offset; ok only when the volts are finite.
  double sum = 0.0;
  for (int16_t v : buffer) sum += v;
  const double volts = AdcRealUnitsToVolts_Tanq(adc, sum / kSamples);
  const DigitizerChannel& c = IO_Digitizer.Adc[adc];
  ok = std::isfinite(volts);
  return volts * c.Scale + c.Offset;
}

namespace {
void MeasureOCPOf(uint8_t channel) {
  bool ok = false;
  // Measured on the channel's own VmonAdc from its copy, before any channel switch.
  const double value = MeasureOCPValue_110(States_StatoTypes[channel].VmonAdc, ok);
  const StatoState& record = channel == 0 ? FirstRecord() : SecondRecord();
  // The channel is made active even when the measurement failed, and before SetOCP_PotDialog, so
  // the OCP is written into the live record of the measured channel.
  if (record.ActiveChannel != channel) SetActiveAmpl_PotDialog(channel);
  if (!ok) return;
  SetOCP_PotDialog(value);
  // A monitor pass refreshes the readouts; focus then goes to the holding item.
  Services_PotDialog.monitorPass();
  if (WindowOpen_PotDialog()) Window_PotDialog->editItem = 32;
}
}  // namespace

void MeasureOCP1_111() { MeasureOCPOf(0); }
void MeasureOCP2_112() { MeasureOCPOf(1); }

void MeasureOCP_PotDialog() {
  const StatoState& s = State_StatoTypes;
  const DialogItem* ocp2 = Item_PotDialog(10);
  const DialogItem* ocp1 = Item_PotDialog(9);
  // Measures only when the OCP button of the active channel (10 for channel 1, 9 for channel 0) is
  // defined and enabled.
  if (s.ActiveChannel == 1 && ocp2 != nullptr && ocp2->enabled) {
    MeasureOCP2_112();
  } else if (s.ActiveChannel == 0 && ocp1 != nullptr && ocp1->enabled) {
    MeasureOCP1_111();
  }
}

// ---- Active channel ----------------------------------------------------------------

bool SecondAmplifier_PotDialog(uint8_t& other) {
  // Only with AmplKind 0 and a two-channel head; other is the channel not active: active 1 gives
  // 0, anything else 1.
  if (State_StimBase.AmplKind != 0 || !State_StatoTypes.DualChannel) return false;
  other = uint8_t(1 - (State_StatoTypes.ActiveChannel == 1 ? 1 : 0));
  return true;
}

void SetDiskAmpl_PotDialog() {
  // Channel 0, and only with AmplKind 0.
  if (State_StimBase.AmplKind == 0) SetActiveAmpl_PotDialog(0);
}

void SetRingAmpl_PotDialog() {
  const uint8_t kind = Kind();
  // The Stato K refuses the second channel in galvanostatic mode; the Stato P refuses it only
  // without a P8 board; other kinds do nothing.
  if (kind == 3 || kind == 4) {
    if (Galvanostatic()) {
      WriteAlertLine_Hooks("The RING-amplifier cannot be activated in galvanostatic mode.");
    } else {
      SetActiveAmpl_PotDialog(1);
    }
  } else if (kind == 1) {
    if (P8Present() || !Galvanostatic()) {
      SetActiveAmpl_PotDialog(1);
    } else {
      WriteAlertLine_Hooks("The Amplifier-2 cannot be activated in galvanostatic mode.");
    }
  }
}

void SetActiveAmpl_PotDialog(uint8_t channel) {
  channel = channel == 1 ? 1 : 0;
  const uint8_t kind = Kind();
  if (kind == 1) {
    // The panel switches first, so the live record holds the new channel's values for everything
    // that follows.
    SetActiveAmpl_StPPanel(channel);
    StatoP8_PotDialog.showHideItems();
  } else {
    SetActiveAmpl_StKPanel(channel);
  }
  StatoState& s = State_StatoTypes;
  ProgramSettings& cfg = Settings_Setup;
  // With AmplKind 0 the monitor inputs and the stimulus output follow the new channel's routing.
  if (State_StimBase.AmplKind == 0) {
    cfg.VoltageIn = s.VmonAdc;
    cfg.CurrentIn = s.ImonAdc;
    cfg.HoldOut = s.StimDac;
  }
  State_StimBase.ActiveAmplIndex = channel;
  ICellItem_PotDialog = channel == 1 ? 24 : 22;
  UCellItem_PotDialog = channel == 1 ? 20 : 18;
  const bool first = channel == 0;
  // These items, list 41's galvanostatic entry (not for the Stato P), the Stato P's items without
  // an active P8 board, and item 117's second entry are enabled only on the first channel.
  for (int32_t i : {105, 106, 107, 118}) EnableItem_PotDialog(i, first);
  if (kind != 1) EnableEntry_PotDialog(41, 1, first);
  if (kind == 1 && !P8Active())
    for (int32_t i : {82, 83, 84, 117}) EnableItem_PotDialog(i, first);
  EnableEntry_PotDialog(117, 1, first);
  UpdateAutoFilter_PotDialog();
  HoldingFromMode();
  // With source 16 the seal-resistance setting mirrors the electrode area of the new channel.
  if (cfg.SealResistance.Source == 16) {
    cfg.SealResistance.Value = s.ElectrodeArea;
    cfg.SealResistance.StoredValue = s.ElectrodeArea;
  }
  // Range, modes, output and configuration are rebuilt for the new channel; the charges are reset,
  // so both channels start integrating again from zero.
  ActivateCurrentRange_PotDialog();
  GetCellModes_PotDialog();
  Services_PotDialog.setVHold();
  ConfigureMode_PotDialog(true);
  ChargeReset_PotDialog();
  Services_PotDialog.clearOldIOControls();
  ResetOsciTitle_PotDialog();
  // With a P8 board the pane is rebuilt, since showHideItems may have changed which items show.
  if (P8Present()) {
    Services_PotDialog.reapplyPane();
    RedrawAll_PotDialog();
  }
  Services_PotDialog.updateDebug();
}

void UpdateActiveAmpl_114() {
  // Switches 5 and 6 act as a pair: exactly one is on, and any channel value other than 0 or 1
  // turns both off.
  SetSwitch(5, State_StatoTypes.ActiveChannel == 0);
  SetSwitch(6, State_StatoTypes.ActiveChannel == 1);
}

// ---- Cell-mode display -----------------------------------------------------------

void GetCellModes_PotDialog() {
  // Non-Stato kinds are left alone. The Stato P shows its mode lists; the others switches 7, 8 and
  // 11 for cell modes 0, 1 and 2.
  if (!IsStato()) return;
  const uint8_t kind = Kind();
  const StatoState& s = State_StatoTypes;
  if (kind == 1) {
    UpdateStatoP1Modes_76();
    if (P8Present()) UpdateStatoP8Modes_78();
  } else {
    SetSwitch(7, s.CellMode == 0);
    SetSwitch(8, s.CellMode == 1);
    SetSwitch(11, s.CellMode == 2);
  }
  if (kind == 5) EnableItem_PotDialog(108, s.CellMode == 1);
  // In standby the readouts are marked invalid, unless the P8 board is active or debugging is on.
  const bool valid = s.CellMode != 1 || P8Active() || DebugOn_PotBase;
  ValidateScaling_129(UCellItem_PotDialog, valid);
  ValidateScaling_129(ICellItem_PotDialog, valid);
  UpdateAutoZero_115();
}

// Recomputes the display, then redraws the items the kind uses; the second channel's list and OCP
// button only on a two-channel head.
void UpdateCellModes_PotDialog() {
  GetCellModes_PotDialog();
  const uint8_t kind = Kind();
  if (kind == 1) {
    Redraw_PotDialog(14);
    if (State_StatoTypes.DualChannel) {
      Redraw_PotDialog(15);
      Redraw_PotDialog(10);
    }
    Redraw_PotDialog(9);
  } else {
    for (int32_t i : {7, 8, 11}) Redraw_PotDialog(i);
  }
  Redraw_PotDialog(UCellItem_PotDialog);
  Redraw_PotDialog(ICellItem_PotDialog);
  if (kind == 5) Redraw_PotDialog(108);
}

void ResetOsciTitle_PotDialog() { Services_PotDialog.resetOsciTitle(); }

// ---- Bandwidth, reset, stop -------------------------------------------------------

void SetControlBandwidth_83() {
  if (!IsStato() || P8Active()) return;
  const uint8_t e = ListValue_PotDialog(82);
  switch (Kind()) {
    case 1: {
      // Stato P: entries 0 to 6 are the codes themselves, anything above gives 7.
      const uint8_t code = e <= 6 ? e : 7;
      SetControlBandwidth_StPPanel(code);
      break;
    }
    case 3:
    case 4: {
      // Stato K: entry 0 gives 9, entries 1 to 7 give 0 to 6, entry 8 gives 7, above 8 gives 8;
      // entry 3 gives code 2.
      const uint8_t code = e == 0 ? 9 : e <= 7 ? uint8_t(e - 1) : e == 8 ? 7 : 8;
      SetControlBandwidth_StKPanel(code);
      break;
    }
    case 5: {
      // Stato L: like the Stato K but every entry above 7 gives 8.
      const uint8_t code = e == 0 ? 9 : e <= 7 ? uint8_t(e - 1) : 8;
      StatoL_PotDialog.setControlBandwidth(code);
      break;
    }
    default:
      break;
  }
}

void UpdateControlBandwidth_82() {
  // The inverse of SetControlBandwidth_83; nothing for other kinds or with the P8 board active.
  if (!IsStato() || P8Active()) return;
  const StatoState& s = State_StatoTypes;
  switch (Kind()) {
    case 1: {
      const uint8_t c = s.P.ControlBandwidth;
      SetListValue_PotDialog(82, c <= 6 ? c : 7);
      break;
    }
    case 3:
    case 4: {
      const uint8_t c = s.K.ControlBandwidth;
      // Code 9 shows entry 0, codes 0 to 6 one higher, code 7 entry 8, code 8 entry 9.
      SetListValue_PotDialog(82, c == 9 ? 0 : c <= 6 ? uint8_t(c + 1) : c == 8 ? 9 : 8);
      break;
    }
    case 5: {
      const uint8_t c = s.K.ControlBandwidth;
      // Codes 7 and 8 both show entry 8, which maps back to 8.
      SetListValue_PotDialog(82, c == 9 ? 0 : c <= 6 ? uint8_t(c + 1) : 8);
      break;
    }
    default:
      break;
  }
}

void DoReset_PotDialog() {
  // The holding value is zeroed before any layer reloads its state.
  State_StimBase.HoldingValue = 0.0;
  State_StimBase.StimDacHolding = 0.0;
  const uint8_t kind = Kind();
  if (kind == 5 || kind == 6) {
    StatoL_PotDialog.reset();
  } else if (kind == 3 || kind == 4) {
    GetDefaultState_StKPanel();
    LoadTheState_StKPanel();
  } else if (kind == 1 && P8Active()) {
    StatoP8_PotDialog.reset();
  } else if (kind == 1) {
    // A two-channel Stato P without a P8 board resets the second channel first and ends with the
    // first active in the panel; switching the window to 1 and back to 0 then rebuilds routing and
    // items for both, ending on the first.
    const bool both = State_StatoTypes.DualChannel && !P8Present();
    if (both) {
      SetActiveAmpl_StPPanel(1);
      GetDefaultState_StPPanel();
      LoadTheState_StPPanel();
    }
    SetActiveAmpl_StPPanel(0);
    GetDefaultState_StPPanel();
    LoadTheState_StPPanel();
    if (both) {
      SetActiveAmpl_PotDialog(1);
      SetActiveAmpl_PotDialog(0);
    }
  }
  ActivateCurrentRange_PotDialog();
  GetCellModes_PotDialog();
  Services_PotDialog.updateAdcAndDacValues();
  RedrawAll_PotDialog();
}

void ResetWindow_PotDialog() {
  if (WindowOpen_PotDialog()) {
    // Only kinds outside the Stato family get the output multiplier and output checks.
    if (!IsStato()) {
      CheckOutputMultiplier_64();
      CheckOutputUweUre_65();
    }
    ActivateCurrentRange_PotDialog();
    GetCellModes_PotDialog();
    RedrawAll_PotDialog();
  }
}

void CheckOutputMultiplier_64() {
  Services_PotDialog.disallowChanges(112, StrIn::C("The Output Multiplier MUST be set to 1 !"));
}

void CheckOutputUweUre_65() {
  Services_PotDialog.disallowChanges(114, StrIn::C("The \"Output Uwe-Ure\" MUST be set to x1 !"));
}

void StopAndStandby_PotDialog() {
  // The running protocol is stopped before any mode changes.
  Services_PotDialog.breakAndStop();
  const uint8_t kind = Kind();
  StatoState& s = State_StatoTypes;
  if (kind != 1) {
    SetStandbyMode_PotDialog();
  } else if (P8Active()) {
    s.EInitial = 0;
    SetAmplCellMode_PotDialog(0, 0);
  } else {
    SetAmplCellMode_PotDialog(1, 0);
  }
  uint8_t other = 0;
  // On a two-channel Stato P the other channel is handled too: with the P8 board active the output
  // first goes to 0.
  if (kind == 1 && SecondAmplifier_PotDialog(other)) {
    if (P8Active()) {
      State_StatoTypes.EInitial = 0;
      State_StimBase.HoldingValue = 0;
      Services_PotDialog.setVHold();
    }
    const uint8_t active = State_StatoTypes.ActiveChannel;
    // The panel is switched to the other channel so that the live record is that channel's, and
    // switched back to the former active channel at the end.
    SetActiveAmpl_StPPanel(other);
    StatoState& o = State_StatoTypes;
    // The P8 board channel is set to the potentiostatic cell at 0 V; a plain Stato P channel gets
    // subtraction off, potentiostatic mode and standby.
    if (other == 1 && P8Present()) {
      o.CellMode = 0;
      o.AmplMode = 0;
      o.EInitial = 0;
      StatoP8_PotDialog.setAmplMode();
    } else if (!P8Active()) {
      SetSubtractionActive_StPPanel(false);
      if (o.AmplMode != 0) SetAmplMode_StPPanel(0);
      SetCellModes_StPPanel(1);
    }
    SetActiveAmpl_StPPanel(active);
  }
}
