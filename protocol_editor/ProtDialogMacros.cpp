// Recording user actions into the current protocol: the "Record Macros"
// switch starts and stops the macro recorder, every recorded item change
// becomes a Command event after the current one, and "Relative Value"
// marks the next recorded change as an increment.
#include <cstring>

#include "core/Strings.h"
#include "dialogs/Alert.h"
#include "dialogs/MacrosTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "protocol_editor/ProtDialog.h"
#include "protocol_editor/ProtFill.h"
#include "dialogs/MacrosTools.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtProcs.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

namespace {
// Item numbers of the "Record Macros" switch, of the item a recorded toggle is written as, and of
// the "Relative Value" toggle itself.
constexpr int32_t kRecordMacro = 40, kRelative = 41, kToggleRelative = 42;

// Returns nullptr when the dialog has no item vector, when i is outside 1..itemCount, or when the
// item is missing or undefined, so callers can skip items the dialog lacks.
DialogItem* Item(int32_t i) {
  DialogRecord& d = Dialog_ProtDialog;
  if (!d.items || i < 1 || i > d.itemCount || !d.items[i] || !d.items[i]->defined) return nullptr;
  return d.items[i];
}
// The bool an item is bound to, or nullptr when the item is absent or has no value bound.
bool* Switch(int32_t i) {
  DialogItem* it = Item(i);
  return it && it->value ? static_cast<bool*>(it->value) : nullptr;
}

// The toggle is enabled only while a recording is active; it is redrawn only when the window is
// open.
void EnableToggle() {
  if (DialogItem* it = Item(kToggleRelative)) {
    it->enabled = RecordingActive_ModDialog;
    if (Dialog_ProtDialog.open) UpdateItem_ModDialog(&Dialog_ProtDialog, kToggleRelative);
  }
}
}  // namespace

bool (*MacroItemToText_ProtDialog)(const MacroItem& item, StrOut text) = MacroItemToText_MacrosTools;

// All three paths end in EnableToggle. The new mode is the switch's bound value; with no switch
// bound, the current recording state is flipped. The recorder gets this file's notify, reset and
// relative procedures, the dialog's id name and the switch's item number.
void SetMacroRecordMode_36() {
  if (State_StimBase.ProtReadOnly) {
    WriteAlertLine_TermIO("Cannot modify read-only protocol.");
  } else if (State_StimBase.ProtocolRunning) {
    WriteAlertLine_TermIO("Cannot record a macro while executing a protocol !");
  } else {
    const bool* on = Switch(kRecordMacro);
    SetRecordMode_MacrosTools(on ? *on : !RecordingActive_ModDialog, AddMacroText_35, ResetMacroRecordMode_33,
                              UpdateRelative_ProtDialog, StrIn(Dialog_ProtDialog.idName), kRecordMacro);
  }
  EnableToggle();
}

// Does not redraw; ResetMacroRecordMode_33 redraws after it.
void UpdateMacroRecordMode_32() {
  if (!Dialog_ProtDialog.open) return;
  DialogItem* it = Item(kRecordMacro);
  if (!it) return;
  if (bool* on = Switch(kRecordMacro)) *on = RecordingActive_ModDialog;
  Assign_Strings(StrOut(it->text, int32_t(sizeof it->text) - 1), StrIn::C(RecordingActive_ModDialog ? "Stop Recording" : "Record Macros"));
}

// "Relative Value" follows the recording too, so that a recording ended
// from outside leaves no switch enabled that does nothing.
void ResetMacroRecordMode_33() {
  UpdateMacroRecordMode_32();
  if (!Dialog_ProtDialog.open) return;
  if (Item(kRecordMacro)) UpdateItem_ModDialog(&Dialog_ProtDialog, kRecordMacro);
  EnableToggle();
}

// The target comparison is bounded by the field's size, so it also works on a target with no
// terminator. A click on the toggle is recorded only while relative mode is on, and it is recorded
// as item 41.
bool AddMacroText_35(MacroItem& item) {
  if (!RecordingActive_ModDialog) return false;
  const bool toggle =
      std::strncmp(item.target, Dialog_ProtDialog.idName, sizeof item.target) == 0 && item.item == kToggleRelative;
  const bool relative = IsRelativeMode_30();
  if (toggle) {
    if (!relative) return false;
    item.item = kRelative;
  }
  // Holds 80 characters plus the terminator. The terminal gets the line as written; the event gets
  // it without its leading spaces.
  char text[81] = "";
  bool recorded = false;
  if (MacroItemToText_ProtDialog(item, StrOut(text, 80)) && text[0] != 0) {
    WriteLine_TermIO(text);
    const char* start = text;
    while (*start == ' ') ++start;
    AppendEvent_ProtDialog(Command_EventKind, StrIn::C(start), false);
    recorded = true;
  }
  // After a recorded toggle, both relative flags are cleared, so the next recorded change is
  // absolute again.
  if (toggle) {
    RelativeChange_ModDialogTools = false;
    WasRelativeChange_ModDialogTools = false;
  }
  return recorded;
}

// An empty Command text succeeds without touching the protocol. A kind other than 5, 6 or 18 is
// refused with an alert.
bool AppendEvent_ProtDialog(uint8_t kind, StrIn text, bool forceNew) {
  if (kind == Command_EventKind) {
    if (Length_Strings(text) == 0) return true;
  } else if (kind != Comment_EventKind && kind != Beep_EventKind) {
    OK_Alert("This event kind is not implemented.");
    return false;
  }
  ProtocolEvent* e = Event_ProtBase;
  // Only an empty Command event that is current is reused. forceNew always inserts a new event.
  const bool fill = !forceNew && e && e->kind == kind && kind == Command_EventKind &&
                    Params_ProtBase<CommandParams>(e).commandText[0] == 0;
  if (!fill) {
    int32_t number = 0;
    bool wasEmpty = false;
    if (!InsertionAllowed_ProtProcs(EventKind(kind), true) ||
        !InsertItem_ProtProcs(EventKind(kind), true, number, wasEmpty))
      return false;
    // The count is taken again before clipping, so the newly inserted event is within range and
    // becomes the scrolled-to current event.
    GetMaxEvents_ProtProcs();
    ClipAndScroll_16(CurrentEvent_ProtBase);
    e = Event_ProtBase;
  }
  // False when the insert left a current event of another kind, or no current event at all.
  if (!e || e->kind != kind) return false;
  // A Beep event carries no text, so its text is ignored and the protocol is not marked modified.
  if (kind == Command_EventKind || kind == Comment_EventKind) {
    if (ProtocolRoot_ProtBase) ProtocolRoot_ProtBase->modified = true;
    // The command and comment texts lie at the start of the parameters.
    char* field = kind == Command_EventKind ? Params_ProtBase<CommandParams>(e).commandText
                                            : Params_ProtBase<CommentParams>(e).text;
    Assign_Strings(StrOut(field, 79), text);
  }
  UpdateEvents_ProtDialog(true);
  return true;
}

void StopMacroRecordMode_ProtDialog() {
  if (!RecordingActive_ModDialog) return;
  // Turns recording off with no procedures, an empty name and item -1.
  SetRecordMode_MacrosTools(false, nullptr, nullptr, nullptr, "", -1);
  WriteAlertLine_TermIO("Recording macros aborted. ");
}

// Flips the pending relative flag and drops any earlier one.
void ToggleRelative_34() {
  if (!RecordingActive_ModDialog) return;
  RelativeChange_ModDialogTools = !RelativeChange_ModDialogTools;
  WasRelativeChange_ModDialogTools = false;
}

bool IsRelativeMode_30() { return RelativeChange_ModDialogTools || WasRelativeChange_ModDialogTools; }

// Puts the combined mode into the toggle's switch and returns it.
bool UpdateRelativeMode_31() {
  if (bool* on = Switch(kToggleRelative)) *on = IsRelativeMode_30();
  return IsRelativeMode_30();
}

// Redraws the toggle through EnableToggle when its switch no longer matches the mode.
void UpdateRelative_ProtDialog() {
  if (!Dialog_ProtDialog.open) return;
  const bool* on = Switch(kToggleRelative);
  if (on && *on != IsRelativeMode_30()) EnableToggle();
}
