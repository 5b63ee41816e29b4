// What the Configuration window's item procedures share: the state of the
// executing item (tracking, cancelled, its previous value, Shift), the
// redraws, and the binding of every pane's procedures.
#include "config_window/SetupHandlers.h"

#include "acquisition/Digitizer.h"
#include "acquisition/Lookups.h"
#include "acquisition/StimCheckHooks.h"
#include "amplifier_front/Amplifier.h"
#include "config_window/SetupDialog.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "window/ANSIBase.h"

namespace {

// Answers the item procedures' questions about the Configuration window's state from shared
// dialog-tool globals. The selection mode tells tracking apart from a cancelled pop-up, and the
// dialog's lastValue record gives an item's value before its change. Item_SetupDialog guards each
// lookup, so the redraw and old-value helpers do nothing, or return 0, for an item the window
// lacks or while it is closed. FillHandlers_SetupDialog and ActivateHandlers_SetupDialog call the
// per-pane procedures in a fixed order. InstallServices_SetupDialog points the shared service
// record at the linked modules.
DialogRecord& D() { return Dialog_SetupDialog; }

}  // namespace

bool Tracking_SetupDialog() { return ActiveSelectionMode_ModDialogTools == 1; }
bool Cancelled_SetupDialog() { return ActiveSelectionMode_ModDialogTools == 2; }

// Null unless the window is open, item lies in 1..itemCount, and its slot is filled and defined.
DialogItem* Item_SetupDialog(int32_t item) {
  return D().open && item >= 1 && item <= D().itemCount && D().items[item] && D().items[item]->defined
             ? D().items[item]
             : nullptr;
}

int32_t ExecutingItem_SetupDialog() {
  // An active item from the dialog tools takes precedence; with none (0), the last selected item
  // is used.
  return ActiveItem_ModDialogTools != 0 ? ActiveItem_ModDialogTools : LastSelectedItem_ModDialog;
}

int32_t OldIndex_SetupDialog(int32_t item) {
  DialogItem* it = Item_SetupDialog(item);
  if (!it || !it->value) return 0;
  const MacroItem& last = D().lastValue;
  // The noted value counts only when the framework recorded it for this very item; otherwise the
  // present value is read.
  const bool noted = last.item == item;
  switch (it->valueType) {
    case Boolean_ValueType:
      return noted ? last.value.boolean : *static_cast<const uint8_t*>(it->value);
    case Byte_ValueType:
      // Byte values are kept in the low byte of the first word.
      return noted ? uint8_t(last.value.words[0]) : *static_cast<const uint8_t*>(it->value);
    case ShortInt_ValueType:
      return noted ? last.value.words[0] : *static_cast<const int16_t*>(it->value);
    default:
      // Other types go through the real value, truncated toward zero.
      return int32_t(OldReal_SetupDialog(item));
  }
}

double OldReal_SetupDialog(int32_t item) {
  DialogItem* it = Item_SetupDialog(item);
  if (!it || !it->value) return 0;
  const bool noted = D().lastValue.item == item;
  if (!noted) return ItemValueAsReal_ModDialogUt(*it);
  const MacroValue& v = D().lastValue.value;
  switch (it->valueType) {
    case LongReal_ValueType: return v.longReal;
    case Real_ValueType: return v.real;
    case LongInt_ValueType: return v.longInt;
    case ShortInt_ValueType: return v.words[0];
    case Byte_ValueType: return uint8_t(v.words[0]);
    case Boolean_ValueType: return v.boolean;
    default: return ItemValueAsReal_ModDialogUt(*it);
  }
}

void Redraw_SetupDialog(int32_t item) {
  if (Item_SetupDialog(item)) UpdateItem_ModDialog(&D(), item);
}

void RedrawAll_SetupDialog() {
  if (D().open) Update_ModDialog(&D());
}

bool Shift_SetupDialog() { return (ActiveModifiers_ModDialogTools & Shift_Modifier) != 0; }

void FillHandlers_SetupDialog() {
  FillHardware_SetupDialog();
  FillPaths_SetupDialog();
  FillScaling_SetupDialog();
  FillTraces_SetupDialog();
  FillModules_SetupDialog();
  FillGeneral_SetupDialog();
}

void ActivateHandlers_SetupDialog() {
  DefinePathProcs_81();
  DoActivate_83();
  TakeTraceSnapshot_SetupDialog();
  UpdateTraceKindLists_SetupDialog();
  UpdateDacScaling_61();
  UpdateSerial_59();
}

void InstallServices_SetupDialog() {
  SetupDialogServices& s = Services_SetupDialog;
  s.resetSettingsAmplifier = ResetSettings_Amplifier;
  s.recreateAmplDialog = Recreate_Amplifier;
  s.reloadLookupTables = [] { LoadAllTables_Lookups(false); };
  // Without the hook installed, no channel counts as a stimulus DAC.
  s.isStimDac = [](int32_t channel) { return IsStimDac_StimCheckHooks && IsStimDac_StimCheckHooks(channel); };
  s.setDacFactor = [](int32_t channel, double factor) {
    // Channels outside 0..kDacChannels_Digitizer-1 are ignored.
    if (channel >= 0 && channel < kDacChannels_Digitizer) IO_Digitizer.Dac[channel].Scale = factor;
  };
}
