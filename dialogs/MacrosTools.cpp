/*
 * Turns single user actions in dialogs and menus into macro steps while a recording is on, and
 * plays macro lines back through the dialog framework. SetRecordMode_MacrosTools installs the
 * client's notify and update procedures and the stop dialog and item. SetExecuteMode_MacrosTools
 * then puts RecordMacro_50 into the framework's record hook, so each changed item or chosen menu
 * entry reaches the notify procedure. Playback parses a line into a MacroItem, finds its dialog
 * and hands the step to the framework. The module also builds the key text of macro lines and
 * rewrites long window names into short IDs.
 */
#include "dialogs/MacrosTools.h"

#include <cstring>
#include <string>

#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "core/Strings.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/ModMenus.h"
#include "window/Mouse.h"

namespace {

// Makes InitModule_MacrosTools run its body once; later calls return at once.
bool initialized = false;

// Default for every update slot, so callers invoke the slots without a null check.
void NoUpdate() {}

char stopDialogId[9];  // the first 8 characters of the stop dialog's ID
int32_t stopItem = 0;
// Each procedure slot falls back to a no-op rather than null, both at start and when a recording
// stops.
MacroNotifyProc recordNotify = NoNotify_MacrosTools;
MacroUpdateProc recordUpdate = NoUpdate;
MacroUpdateProc updateRelative = NoUpdate;
MacroUpdateProc beforeRecord = NoUpdate;

// Indexed by keyKind - CursorUp_KeyKind, so the order must follow the key kinds from
// CursorUp_KeyKind to Delete_KeyKind.
const char* const kNamedKeys[] = {
    "CursorUp",   "CursorDown", "CursorLeft", "CursorRight", "Numeric0",     "Numeric1",   "Numeric2",
    "Numeric3",   "Numeric4",   "Numeric5",   "Numeric6",    "Numeric7",     "Numeric8",   "Numeric9",
    "Enter",      "Numeric-",   "Numeric+",   "Numeric.",    "NumericClear", "Numeric=",   "Numeric/",
    "Numeric*",   "F1",         "F2",         "F3",          "F4",           "F5",         "F6",
    "F7",         "F8",         "F9",         "F10",         "F11",          "F12",        "F13",
    "F14",        "F15",        "HOME",       "END",         "PageUp",       "PageDown",   "Help",
    "Insert",     "DeleteLeft", "DeleteRight"};
static_assert(sizeof kNamedKeys / sizeof kNamedKeys[0] == 45, "one name for each kind 3..47");

}  // namespace

bool ExecuteWhileRecord_MacrosTools = true;
bool PlaybackActive_MacrosTools = false;
int32_t MacrosVersion_MacrosTools = 900;
int32_t DefMinChars_MacrosTools = 19;
int32_t TempFKeys_MacrosTools[32] = {};

void InitModule_MacrosTools() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_Hooks();
  ExecuteWhileRecord_MacrosTools = true;
  PlaybackActive_MacrosTools = false;
  stopDialogId[0] = 0;
  stopItem = 0;
  recordNotify = NoNotify_MacrosTools;
  recordUpdate = NoUpdate;
  updateRelative = NoUpdate;
  beforeRecord = NoUpdate;
  for (int32_t& k : TempFKeys_MacrosTools) k = 0;
  // Value column and file version depend on the naming form, so they are set again from
  // CombinedNames_MacEnv here.
  SetNamingForm_MacrosTools();
}

void SetNamingForm_MacrosTools() {
  // Both values change together; a run writes and requires one version and uses its matching value
  // column.
  MacrosVersion_MacrosTools = CombinedNames_MacEnv ? 920 : 900;
  DefMinChars_MacrosTools = CombinedNames_MacEnv ? 30 : 19;
}

bool NoNotify_MacrosTools(MacroItem&) { return false; }

// The record hook of an active recording; dialog may be null for a menu selection (item -2).
void RecordMacro_50(DialogRecord* dialog, int32_t item) {
  if (!RecordingActive_ModDialog) return;
  MacroItem record{};
  if (item == -2) {
    // A menu step is only reported when both a menu and an item of it were chosen; numbers of 0 or
    // below record nothing.
    if (SelectedMenu_ModMenus <= 0 || SelectedItem_ModMenus <= 0) return;
    Assign_Strings(record.target, "@");
    record.item = -2;
    record.menu = SelectedMenu_ModMenus;
    record.value.longInt = SelectedItem_ModMenus;
    // One byte of record.text is kept back from the capacity handed to GetMenuName_ModMenus.
    GetMenuName_ModMenus(SelectedMenu_ModMenus, StrOut(record.text, int32_t(sizeof record.text) - 1));
    recordNotify(record);
    return;
  }
  // Items are numbered from 1, so items[item] is read only for 1..itemCount and only when that
  // slot is filled; closes (0) and keys (-1) end here.
  if (!dialog || !dialog->items || item < 1 || item > dialog->itemCount || !dialog->items[item]) return;
  StoreItemValue_ModDialog(dialog, item, record, true);
  recordNotify(record);
  // Recording leaves the dialog with the value it had.
  RestoreLastValue_ModDialog(dialog);
}

void SetRecordMode_MacrosTools(bool on, MacroNotifyProc notify, MacroUpdateProc update,
                               MacroUpdateProc relativeUpdate, StrIn stopDialog, int32_t item) {
  // The flag is set before SetExecuteMode_MacrosTools, so the record hook chosen there matches the
  // new mode.
  RecordingActive_ModDialog = on;
  RelativeChange_ModDialogTools = false;
  WasRelativeChange_ModDialogTools = false;
  SetExecuteMode_MacrosTools();
  if (on) {
    Assign_Strings(stopDialogId, stopDialog);
    stopItem = item;
    recordNotify = notify ? notify : NoNotify_MacrosTools;
    recordUpdate = update ? update : NoUpdate;
    updateRelative = relativeUpdate ? relativeUpdate : NoUpdate;
    recordUpdate();
    updateRelative();
  } else {
    // The procedures given when the recording began are told it ended.
    recordUpdate();
    updateRelative();
    stopDialogId[0] = 0;
    stopItem = 0;
    recordNotify = NoNotify_MacrosTools;
    recordUpdate = NoUpdate;
    updateRelative = NoUpdate;
  }
}

void SetExecuteMode_MacrosTools() {
  beforeRecord();
  // Swapping the hook is what turns recording on or off for the dialog framework;
  // RecordingActive_ModDialog alone does nothing there.
  RecordProc_ModDialogTools = RecordingActive_ModDialog ? RecordMacro_50 : NoRecordProc_ModDialogUt;
}

void SetBeforeRecordProc_MacrosTools(MacroUpdateProc proc) { beforeRecord = proc ? proc : NoUpdate; }

bool DoExecuteString_MacrosTools(StrOut line, bool checkRecording, bool keyMode, bool eventMode) {
  if (checkRecording && RecordingActive_ModDialog) {
    WriteAlertLine_Hooks(" ## Cannot start macro interpreter while a macro is recording ## ");
    return false;
  }
  // A line starting with ';' is a comment and counts as played.
  if (Length_Strings(line) > 0 && line.s[0] == ';') return true;
  MacroItem item;
  // A line that names nothing to do is not an error.
  if (!ExtractMacroItem_MacrosTools(line, keyMode, eventMode, item)) return true;
  DialogRecord* dialog = nullptr;
  if (!IDtoDialog_MacrosTools(StrIn(item.target), dialog)) {
    WriteAlertLine_Hooks(" ## target dialog not known ## ");
    return false;
  }
  const bool wasActive = PlaybackActive_MacrosTools;
  // Cleared so that only a playback started by this step shows; the earlier state comes back
  // unless the step set the flag again.
  PlaybackActive_MacrosTools = false;
  // Fills dialog->lastValue for the step's item before the step is played.
  StoreItemValue_ModDialog(dialog, item.item, dialog->lastValue, false);
  PlaybackItem_ModDialog(dialog, item, true);
  if (!PlaybackActive_MacrosTools) PlaybackActive_MacrosTools = wasActive;
  return true;
}

// The three entry points differ only in how the line's item is looked up; all refuse to run during
// a recording.
bool ExecuteString_MacrosTools(StrOut line) { return DoExecuteString_MacrosTools(line, true, false, false); }
bool ExecuteEvent_MacrosTools(StrOut line) { return DoExecuteString_MacrosTools(line, true, false, true); }
bool ExecuteKeyString_MacrosTools(StrOut line) { return DoExecuteString_MacrosTools(line, true, true, false); }

void ResetRelativeItem_MacrosTools() { updateRelative(); }

bool WaitForMacroCompletion_MacrosTools() {
  // Every line is played inside the call that plays it, so no playback
  // outlives it; the loop is bounded all the same.
  for (int32_t pass = 0; PlaybackActive_MacrosTools && pass < 1000; ++pass) ResetRelativeItem_MacrosTools();
  return !PlaybackActive_MacrosTools;
}

void AbortExecution_MacrosTools() {
  // The cursor is reset only when a playback was actually running.
  if (!PlaybackActive_MacrosTools) return;
  PlaybackActive_MacrosTools = false;
  SetArrowCursor_Mouse();
}

bool DoExecute_MacrosTools(StrIn dialogId, int32_t item) {
  // Example: recording on, execution while recording off, stop item 3 of dialog "E": item 3 of "E"
  // may run, and item 4 of "E" or item 3 of any other dialog may not.
  if (!RecordingActive_ModDialog || ExecuteWhileRecord_MacrosTools || item <= 0) return true;
  return item == stopItem && Equal_Strings(dialogId, stopDialogId);
}

void AppendKey_MacrosTools(uint8_t keyKind, uint8_t keyChar, uint8_t modifiers, bool anyModifiers, bool forward,
                           bool quoteForm, StrOut text) {
  std::string s;
  if (keyKind == Character_KeyKind) {
    uint8_t c = keyChar;
    if (c == 0) return;
    // RETURN, ESC and SPACE are checked first, so they never take the control form below.
    if (c == 13) {
      s = "RETURN";
    } else if (c == 27) {
      s = "ESC";
    } else if (c == 32) {
      s = "SPACE";
    } else if (c >= 1 && c <= 26) {
      // Control characters are written by their letter: character 1 becomes "^A" in quotes or
      // "Char A".
      s = quoteForm ? std::string("\"^") + char(c + 64) + "\"" : std::string("Char ") + char(c + 64);
    } else {
      // A key that matches any modifiers matches either case, so a lower-case letter is written in
      // upper case: 'a' becomes "Char A".
      if (anyModifiers && c >= 'a' && c <= 'z') c = uint8_t(c - 32);
      s = quoteForm ? std::string("\"") + char(c) + "\"" : std::string("Char ") + char(c);
    }
  } else if (keyKind >= CursorUp_KeyKind && keyKind <= Delete_KeyKind) {
    s = kNamedKeys[keyKind - CursorUp_KeyKind];
  } else {
    return;
  }
  // " any" replaces the modifier words. Otherwise they follow a fixed order; for example, shift-F5
  // in back form gives "F5 shift back".
  if (anyModifiers) {
    s += " any";
  } else {
    if (modifiers & Command_Modifier) s += " command";
    if (modifiers & Shift_Modifier) s += " shift";
    if (modifiers & CapsLock_Modifier) s += " caps";
    if (modifiers & Option_Modifier) s += " option";
    if (modifiers & Control_Modifier) s += " control";
  }
  if (!forward) s += " back";
  Concat_Strings(text, StrIn(s.c_str(), int32_t(s.size())));
}

void ReplaceNameByID_MacrosTools(StrOut text, bool /*flag*/) {
  // Empty text and comment lines are left untouched.
  if (Length_Strings(text) == 0 || text.s[0] == ';') return;
  static const struct {
    const char* found;
    const char* by;
  } kNames[] = {{"\xCE\xA9", "Ohm"},   {"\xC2\xB5", "u"},  {"AMPLIFIER", "E"}, {"ANALYSIS", "A"},
                {"CALCULATOR", "J"},   {"CONTROL", "N"},   {"MARKERS", "K"},   {"PROTOCOL", "B"},
                {"OSCI", "@"},         {"REPLAY", "R"}};
  char work[256];
  Assign_Strings(work, text);
  // Each pair replaces only its first match, and pairs are applied in table order. The search
  // restarts at 0, so earlier replacements can affect later matches; "AMPLIFIER Vhold" becomes "E
  // Vhold".
  for (const auto& k : kNames) {
    const StrIn found = StrIn::C(k.found);
    const int32_t at = SearchCap_Strings(work, found, 0);
    if (at < 0) continue;
    DelString_Strings(work, at, Length_Strings(found));
    Insert_Strings(work, StrIn::C(k.by), at);
  }
  // The text is copied through a 256-character buffer, so a result longer than text's capacity is
  // cut there.
  Assign_Strings(text, work);
}
