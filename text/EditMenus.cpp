/*
 * Implements the Edit menu and its Find and Replace dialogs. Each menu command either goes to the
 * line editor while it is editing (Cut, Copy, Paste, Select All) or records itself as key events
 * of a macro being learned and then runs the matching keypad command on the edit buffer. Find and
 * Replace share one dialog procedure. It loads the search text, direction and line mode, loops
 * over item hits until an accept or a cancel, and writes the results back only on accept.
 * Replacing puts the replacement text into the paste buffer, then deletes each occurrence and
 * pastes that buffer in its place. The dialog layouts are registered once, at module
 * initialization.
 */
#include "text/EditMenus.h"

#include <algorithm>
#include <string>

#include "core/BufferText.h"
#include "core/Encode.h"
#include "core/Strings.h"
#include "dialogs/Alert.h"
#include "dialogs/DialogUtils.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/ModMenus.h"
#include "platform/PModal.h"
#include "platform/PScreen.h"
#include "text/EditDisplay.h"
#include "text/EditKeys.h"
#include "text/EditUndo.h"
#include "text/EditUtility.h"
#include "text/LineEditor.h"
#include "text/Printer.h"
#include "window/ANSITerm.h"
#include "window/EditState.h"
#include "window/ScrapUtil.h"

namespace {

// Makes InitModule_EditMenus do its work only on the first call.
bool initialized = false;

// The buffer name DoReplace_EditMenus creates to hold the replacement text before
// PutPasteBuffer_ScrapUtil publishes it.
constexpr char kPaste[] = "Edit.Paste";

// ---- the dialog layouts ------------------------------------------------------------------

PDialogItemSpec Item(int16_t type, int32_t l, int32_t t, int32_t r, int32_t b, const char* text, bool enabled,
                     bool visible = true) {
  // Builds one item of a layout; items are visible unless asked otherwise.
  PDialogItemSpec s;
  s.type = type;
  s.rect = MakeRect_PTypes(l, t, r, b);
  s.text = text;
  s.enabled = enabled;
  s.visible = visible;
  return s;
}

// A hidden, disabled placeholder that keeps the items after it at the numbers the dialog code
// uses.
PDialogItemSpec Unused() { return Item(StaticText_PModal, 0, 0, 0, 0, "", false, false); }

// Registers both layouts. FindReplaceDialog addresses items by position: 1 accepts, 2 cancels, 4
// is the direction, 5 the line mode, 6 the label, 7 the find text, 9 the replacement, 10 Replace
// All and 11 Find.
void DefineLayouts() {
  PDialogLayout find;
  find.id = FindLayout_EditMenus;
  find.name = "Find";
  find.width = 400;
  find.height = 150;
  find.items = {
      Item(Button_PModal, 300, 114, 380, 134, "Find", true),                  // 1
      Item(Button_PModal, 206, 114, 286, 134, "Cancel", true),                // 2
      Unused(),                                                               // 3
      Item(RadioButton_PModal, 20, 76, 180, 94, "Search backwards", true),    // 4
      Item(RadioButton_PModal, 200, 76, 380, 94, "Line number", true),        // 5
      Item(StaticText_PModal, 20, 16, 380, 32, "Find:", false),               // 6
      Item(EditText_PModal, 22, 40, 378, 58, "", true),                       // 7
  };
  // Return presses Find and the cancel key presses Cancel.
  find.defaultItem = 1;
  find.cancelItem = 2;
  SetDialogLayout_PModal(find);

  PDialogLayout replace;
  replace.id = ReplaceLayout_EditMenus;
  replace.name = "Replace";
  replace.width = 460;
  replace.height = 210;
  replace.items = {
      Item(Button_PModal, 360, 174, 440, 194, "Replace", true),               // 1
      Item(Button_PModal, 20, 174, 100, 194, "Cancel", true),                 // 2
      Unused(),                                                               // 3
      Item(RadioButton_PModal, 20, 136, 200, 154, "Search backwards", true),  // 4
      Unused(),                                                               // 5
      Item(StaticText_PModal, 20, 16, 440, 32, "Find:", false),               // 6
      Item(EditText_PModal, 22, 40, 438, 58, "", true),                       // 7
      Item(StaticText_PModal, 20, 70, 440, 86, "Replace with:", false),       // 8
      Item(EditText_PModal, 22, 94, 438, 112, "", true),                      // 9
      Item(Button_PModal, 250, 174, 350, 194, "Replace All", true),           // 10
      Item(Button_PModal, 140, 174, 240, 194, "Find", true),                  // 11
  };
  // The Replace layout has no line-mode button; its item 5 is a placeholder, so items 6 and 7 keep
  // the numbers they have in Find.
  replace.defaultItem = 1;
  replace.cancelItem = 2;
  SetDialogLayout_PModal(replace);
}

// ---- recording ---------------------------------------------------------------------------

// One menu command as a key event of the macro being learned.
void StoreMacroCommand(uint8_t kind, uint8_t character) {
  // Events are stored only in trace state 2. An index outside the trace array drops the event
  // instead of writing past the array.
  if (TraceState_EditState != 2) return;
  if (TraceEntry_EditState < 0 || TraceEntry_EditState >= kTraceEntries_EditState) return;
  TraceData_EditState[TraceEntry_EditState++] = EditTraceEvent{0, kind, character};
}

// Records a Clear event, then the character, so a replay runs the menu command as that two-key
// sequence.
void StoreGold(uint8_t character) {
  StoreMacroCommand(Clear_KeyKind, 0);
  StoreMacroCommand(Character_KeyKind, character);
}

// Shift held now: the search goes backwards. A change is recorded as
// keypad 5 (backwards) or 4 (forwards).
void SetForward() {
  // Reads the modifier keys held at the moment the menu command runs.
  const bool backwards = (KeyDown_ANSITerm() & Shift_Modifier) != 0;
  if (backwards) {
    // Only a change of direction is recorded, so a replay gets no redundant direction keys.
    if (Forward_EditState) StoreMacroCommand(Numeric0_KeyKind + 5, 0);
    Forward_EditState = false;
  } else {
    if (!Forward_EditState) StoreMacroCommand(Numeric0_KeyKind + 4, 0);
    Forward_EditState = true;
  }
  MessageClear_EditDisplay();
}

// Ends an active selection before a search, recording the Clear and keypad-point events that do
// the same on replay.
void ConditionalReset() {
  if (!SelectActive_EditState) return;
  StoreMacroCommand(Clear_KeyKind, 0);
  StoreMacroCommand(NumericPoint_KeyKind, 0);
  Reset_EditKeys(1);
}

bool HasEditBuffer() { return EditBuffer_EditState != nullptr; }

// ---- the find and replace dialogs --------------------------------------------------------------

void Relabel(PDialog* dialog, bool lineMode) {
  // Item 6 labels the text field to match the current mode.
  SetItemText_DialogUtils(dialog, 6, lineMode ? StrIn("Line to Find:") : StrIn("Find:"));
}

// The dialog of the layout; the item that closed it (0 when it could not
// be made). Accepting stores the direction, the search text and, with
// replacement, the replacement text.
int16_t FindReplaceDialog(StrOut search, StrOut replacement, int16_t layout, bool withReplacement, bool& lineMode) {
  PDialog* dialog = NewDialog_PModal(layout);
  if (!dialog) {
    OK_Alert("Fatal Error: out of memory for Find dialog!");
    return 0;
  }
  // The search text fills item 7 fully selected (0 to 32767), so typing replaces it at once.
  SetItemText_DialogUtils(dialog, 7, StrIn(search.s, search.high));
  SelectItemText_PModal(dialog, 7, 0, 32767);
  // The radio button is on when searching backwards.
  SetRadioButton_DialogUtils(dialog, 4, Forward_EditState ? 0 : 1);
  SetItemProc_DialogUtils(dialog, 1, OutlineButtonUPP_DialogUtils);
  if (withReplacement) {
    SetItemText_DialogUtils(dialog, 9, StrIn(replacement.s, replacement.high));
  } else {
    SetRadioButton_DialogUtils(dialog, 5, lineMode ? 1 : 0);
    Relabel(dialog, lineMode);
  }
  // Offers the program's clipboard to the dialog and keeps a copy of what was offered, for the
  // comparison after the dialog closes.
  ToTextEditScrap_DialogUtils();
  const std::string offered = GetTextScrap_PModal();
  ShowDialog_PModal(dialog);

  int16_t item = 0;
  for (;;) {
    item = ModalDialog_PModal(dialog, FilterUPP_DialogUtils);
    // Item 0 also ends the loop, and the caller treats it like Cancel.
    if (item == 2 || item == 0) break;  // Cancel, or left unanswered
    if (item == 4) {
      // Toggles the direction button only; Forward_EditState changes only on accept.
      SetRadioButton_DialogUtils(dialog, 4, GetControlValue_PModal(dialog, 4) ? 0 : 1);
      continue;
    }
    if (item == 5 && !withReplacement) {
      lineMode = !lineMode;
      SetRadioButton_DialogUtils(dialog, 5, lineMode ? 1 : 0);
      Relabel(dialog, lineMode);
      continue;
    }
    if (item == 1 || (withReplacement && (item == 10 || item == 11))) {
      char text[256];
      GetItemText_DialogUtils(dialog, 7, text);
      if (!withReplacement && lineMode) {
        int32_t line = 0;
        // In line mode the text must convert, with Integer_Encode returning -1, to a number of at
        // least 1. Otherwise the dialog beeps, reselects the text and stays open.
        if (Integer_Encode(text, line) != -1 || line < 1) {
          Beep_Alert();
          SelectItemText_PModal(dialog, 7, 0, 32767);
          continue;
        }
      }
      // Every accepting item stores the direction and the search text; Replace, Replace All and
      // Find also store the replacement.
      Forward_EditState = GetControlValue_PModal(dialog, 4) == 0;
      Assign_Strings(search, text);
      if (withReplacement) GetItemText_DialogUtils(dialog, 9, replacement);
      break;
    }
  }
  // The dialog is hidden and disposed of on every path out of the loop.
  HideDialog_PModal(dialog);
  DisposeDialog_PModal(dialog);
  // Only text copied inside the dialog replaces the program's clipboard:
  // the dialog was offered just the first line of it.
  if (GetTextScrap_PModal() != offered) FromTextEditScrap_DialogUtils();
  return item;
}

// ---- replacing -----------------------------------------------------------------------------------

// The find string at the cursor can be replaced by the paste buffer without
// making a line longer than a line may be.
bool ReplacementFits(BufferHandle paste) {
  // Example with a 70-character cursor line, a 5-character search and the cursor at column 11:
  // head is 10 and tail is 55. A two-line paste of 30 and 40 characters gives lines of 10+30=40
  // and 40+55=95, so it fits only if the capacity is at least 95. A one-line paste needs
  // 70-5+first.
  const int32_t length = RecordLength_BufferText(EditBuffer_EditState, CursorLine_EditState);
  const int32_t s = Length_Strings(SearchString_EditState);
  const int32_t n = RecordCount_BufferText(paste);
  if (n == 0) return true;
  const int32_t first = RecordLength_BufferText(paste, 1);
  if (n == 1) return length - s + first <= kLineCapacity_EditState;
  const int32_t head = CursorColumn_EditState - 1;
  const int32_t tail = length - head - s;
  return head + first <= kLineCapacity_EditState &&
         RecordLength_BufferText(paste, n) + tail <= kLineCapacity_EditState;
}

bool FindNextOccurrence() {
  // A failed search shows a message, and trace state 1 drops to 0.
  if (FindString_EditUtility(SearchString_EditState)) return true;
  Message_EditDisplay("Search string not found");
  if (TraceState_EditState == 1) TraceState_EditState = 0;
  return false;
}

// Replaces the occurrence at the cursor (after finding one when the cursor
// is not at one), once or all of them in the current direction. Searching
// backwards, the search goes on strictly in front of the text just put in,
// so a replacement that holds the find string is never replaced again.
void ReplaceSame(bool all) {
  if (!HasEditBuffer()) return;
  // Line mode is switched off so the search looks for text; every exit restores it.
  const bool lineMode = DoSearchLine_EditState;
  DoSearchLine_EditState = false;
  const bool startsAtOne = AtString_EditUtility(SearchString_EditState);
  // When the cursor is not at an occurrence, a single replace only moves to the next one, so a
  // second Replace Same replaces it. Replace All goes on to replace from there.
  if (!startsAtOne && (!FindNextOccurrence() || !all)) {
    DoSearchLine_EditState = lineMode;
    return;
  }
  const int32_t s = Length_Strings(SearchString_EditState);
  while (AtString_EditUtility(SearchString_EditState)) {
    const int32_t line = CursorLine_EditState, column = CursorColumn_EditState;
    // The paste buffer is fetched again for each occurrence; a missing buffer ends the loop.
    BufferHandle paste = GetPasteBuffer_ScrapUtil();
    if (!paste) break;
    if (!ReplacementFits(paste)) {
      Message_EditDisplay("Replacement does not fit into the line");
      break;
    }
    // Deletes from the cursor to column + s, which is exactly the occurrence, then pastes the
    // paste buffer at the cursor.
    Delete_EditDisplay(line, column + s);
    Paste_EditKeys(1);
    bool found;
    if (Forward_EditState) {
      // An occurrence standing where the cursor is after pasting counts before any new search is
      // made.
      found = AtString_EditUtility(SearchString_EditState) || FindNextOccurrence();
    } else {
      // Returns to where the replaced text began, so the backward search starts in front of the
      // inserted text.
      MoveCursor_EditDisplay(line, column);
      found = FindNextOccurrence();
    }
    if (!found || !all) break;
  }
  DoSearchLine_EditState = lineMode;
}

// The front window carries a terminal.
bool FrontIsTerminal() { return WindowTerminal_ANSITerm(FrontWindow_PScreen()) != nullptr; }

}  // namespace

// Initializes every module this one calls before defining the dialog layouts.
void InitModule_EditMenus() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_BufferText();
  InitModule_Encode();
  InitModule_Alert();
  InitModule_DialogUtils();
  InitModule_ModMenus();
  InitModule_ANSITerm();
  InitModule_EditState();
  InitModule_EditDisplay();
  InitModule_EditUndo();
  InitModule_EditUtility();
  InitModule_EditKeys();
  InitModule_LineEditor();
  InitModule_Printer();
  InitModule_ScrapUtil();
  DefineLayouts();
  // Lets the undo module retitle the Undo menu item through this module.
  SetUndoText_EditUndo = SetUndoText_EditMenus;
}

// Items are numbered from 1 in table order, and separators count. Undo is item 1, the item
// SetUndoText_EditMenus retitles.
void CreateAndAppend_EditMenus() {
  struct Entry {
    const char* text;
    char key;
    MenuProc proc;
  };
  static const Entry kItems[] = {
      {"Undo", 'Z', DoUndo_EditMenus},
      {"-", 0, nullptr},
      {"Cut", 'X', DoCut_EditMenus},
      {"Copy", 'C', DoCopy_EditMenus},
      {"Paste", 'V', DoPaste_EditMenus},
      {"Clear", 0, DoClear_EditMenus},
      {"Select All", 0, DoSelectAll_EditMenus},
      {"-", 0, nullptr},
      {"Find...", 0, DoFind_EditMenus},
      {"Find Same", 0, DoFindSame_EditMenus},
      {"Find Selection...", 0, DoFindSelect_EditMenus},
      {"Replace...", 0, DoReplace_EditMenus},
      {"Replace Same", 0, DoReplaceSame_EditMenus},
  };
  CreateMenu_ModMenus(EditMenu_ModMenus, "Edit");
  // If the menu could not be created, no items are added and nothing is appended.
  if (EditMenu_ModMenus == 0) return;
  int32_t item = 0;
  for (const Entry& e : kItems) {
    AppendItem_ModMenus(EditMenu_ModMenus, StrIn::C(e.text));
    ++item;
    if (e.key) SetCommandKey_ModMenus(EditMenu_ModMenus, item, e.key);
    if (e.proc) SetItemProc_ModMenus(EditMenu_ModMenus, item, e.proc);
  }
  // Undo, item 1, starts unchecked.
  CheckItem_ModMenus(EditMenu_ModMenus, 1, false);
  AppendMenu_ModMenus(EditMenu_ModMenus);
}

void SetUndoText_EditMenus(StrIn text) {
  // Does nothing before the menu exists.
  if (EditMenu_ModMenus != 0) SetItemText_ModMenus(EditMenu_ModMenus, 1, text);
}

void DoUndo_EditMenus() {
  StoreGold('!');
  Undo_EditKeys(1);
}

void DoCut_EditMenus() {
  // While the line editor is editing, it gets the command and nothing is recorded.
  if (Editting_LineEditor) {
    DoCut_LineEditor();
    return;
  }
  if (!HasEditBuffer()) return;
  StoreGold('@');
  CutToPaste_EditKeys(1);
}

void DoCopy_EditMenus() {
  if (Editting_LineEditor) {
    DoCopy_LineEditor();
    return;
  }
  if (!HasEditBuffer()) return;
  StoreGold('#');
  CopyToPaste_EditKeys(1);
}

void DoPaste_EditMenus() {
  if (Editting_LineEditor) {
    DoPaste_LineEditor();
    return;
  }
  // Paste needs an edit buffer and a terminal in the front window.
  if (!HasEditBuffer() || !FrontIsTerminal()) return;
  StoreGold('$');
  CutThenPaste_EditKeys(1);
}

void DoClear_EditMenus() {
  // Clear is recorded as the Backspace key, and the undo module deletes the selection; neither the
  // line editor nor the edit buffer is checked first.
  StoreMacroCommand(Backspace_KeyKind, 0);
  DeleteSelection_EditUndo();
}

void DoSelectAll_EditMenus() {
  if (Editting_LineEditor) {
    DoSelectAll_LineEditor();
    return;
  }
  if (!HasEditBuffer()) return;
  // Select All replays as Home, keypad point and End.
  StoreMacroCommand(Home_KeyKind, 0);
  StoreMacroCommand(NumericPoint_KeyKind, 0);
  StoreMacroCommand(End_KeyKind, 0);
  const int32_t last = std::max(RecordCount_BufferText(EditBuffer_EditState), 1);
  SelectLine_EditState = 1;
  SelectColumn_EditState = 1;
  SelectActive_EditState = true;
  CursorLine_EditState = last;
  CursorColumn_EditState = RecordLength_BufferText(EditBuffer_EditState, last) + 1;
  DesiredColumn_EditState = CursorColumn_EditState;
  // The display is rebuilt for the new selection, then the Bottom command runs with the selection
  // still active.
  NewDisplay_EditDisplay();
  Bottom_EditKeys(1);
}

void DoFind_EditMenus() {
  char search[256];
  // Find has no replacement field, but the shared procedure needs a buffer for it.
  char unused[256] = "";
  Assign_Strings(search, SearchString_EditState);
  bool lineMode = DoSearchLine_EditState;
  // Only the Find button (item 1) accepts this dialog; anything else leaves the search string
  // unchanged.
  if (FindReplaceDialog(search, unused, FindLayout_EditMenus, false, lineMode) != 1) return;
  Assign_Strings(SearchString_EditState, search);
  // An empty search string is stored but starts no search and records nothing.
  if (SearchString_EditState[0] == 0) return;
  ConditionalReset();
  // A change of line mode is recorded as one of two character events before the search itself.
  if (lineMode != DoSearchLine_EditState) {
    DoSearchLine_EditState = lineMode;
    StoreMacroCommand(Character_KeyKind, lineMode ? 29 : 28);
  }
  // The search replays as Clear, keypad divide, the search characters (at most 255) and a carriage
  // return (13).
  StoreMacroCommand(Clear_KeyKind, 0);
  StoreMacroCommand(NumericDivide_KeyKind, 0);
  for (int32_t i = 0; SearchString_EditState[i] != 0 && i < 255; ++i)
    StoreMacroCommand(Character_KeyKind, uint8_t(SearchString_EditState[i]));
  StoreMacroCommand(Character_KeyKind, 13);
  // The search string and the macro events are kept even without an edit buffer; only the search
  // needs one.
  if (HasEditBuffer()) FindNext_EditKeys(1);
}

void DoFindSame_EditMenus() {
  if (SearchString_EditState[0] == 0) {
    Message_EditDisplay("No search string");
    return;
  }
  ConditionalReset();
  StoreMacroCommand(NumericDivide_KeyKind, 0);
  if (HasEditBuffer()) FindNext_EditKeys(1);
}

void DoFindSelect_EditMenus() {
  // Holding Shift makes the search for the selection go backwards.
  SetForward();
  StoreMacroCommand(Clear_KeyKind, 0);
  StoreMacroCommand(NumericEquals_KeyKind, 0);
  FindSelection_EditKeys(1);
}

void DoReplace_EditMenus() {
  SetForward();
  char replacement[256];
  replacement[0] = 0;
  // The replacement field starts with the first line of the paste buffer, or empty when there is
  // none.
  if (BufferHandle paste = GetPasteBuffer_ScrapUtil()) Get_BufferText(paste, 1, replacement);
  char search[256];
  Assign_Strings(search, SearchString_EditState);
  // The Replace layout has no line-mode button, so line mode is always off here.
  bool lineMode = false;
  const int16_t item = FindReplaceDialog(search, replacement, ReplaceLayout_EditMenus, true, lineMode);
  if (item != 1 && item != 10 && item != 11) return;
  Assign_Strings(SearchString_EditState, search);
  // An active selection is ended and its range redrawn, without recording the change.
  if (SelectActive_EditState) {
    int32_t sl, sc, el, ec;
    GetSelectRange_EditUtility(sl, sc, el, ec);
    SelectActive_EditState = false;
    if (HasEditBuffer()) Redraw_EditDisplay(sl, sc, el, ec);
  }
  DoSearchLine_EditState = false;
  // The replacement travels through the paste buffer and stays on the
  // clipboard.
  if (BufferHandle paste = Create_Buffer(kPaste, TextLines_Buffer)) Append_BufferText(paste, replacement);
  // Published whether or not the buffer could be created.
  PutPasteBuffer_ScrapUtil();
  if (SearchString_EditState[0] == 0 || !HasEditBuffer()) return;
  // Find (11) only searches, Replace All (10) replaces every occurrence in the current direction,
  // and Replace (1) replaces one.
  if (item == 11) FindNext_EditKeys(1);
  else ReplaceSame(item == 10);
}

void DoReplaceSame_EditMenus() {
  if (SearchString_EditState[0] == 0) {
    Message_EditDisplay("No search string");
    return;
  }
  // Holding Shift when choosing Replace Same makes it work backwards.
  SetForward();
  ConditionalReset();
  StoreMacroCommand(Clear_KeyKind, 0);
  StoreMacroCommand(Enter_KeyKind, 0);
  ReplaceSame(false);
}

// Both zoom commands act on the edit buffer's window; the flag tells the utility which way to
// zoom.
void ZoomIn_EditMenus() { ZoomBufferWindow_EditUtility(EditBuffer_EditState, false); }

void ZoomOut_EditMenus() { ZoomBufferWindow_EditUtility(EditBuffer_EditState, true); }

void DoPageSetup_EditMenus() { PageSetupDialog_Printer(); }

void DoPageMargins_EditMenus() { SetMargins_Printer(); }

void DoPrint_EditMenus() {
  // Once a job has started, it is always closed, even if the margins dialog is declined.
  if (!NewJob_Printer()) return;
  if (MarginsSet_Printer || SetMargins_Printer()) {
    BufferHandle buffer = EditBuffer_EditState;
    const int32_t font = Defaults_Printer.textFont, size = Defaults_Printer.textSize;
    // With an active selection only its range is printed; otherwise the whole edit buffer is
    // printed, and nothing is printed without one.
    if (buffer && SelectActive_EditState) {
      int32_t sl, sc, el, ec;
      GetSelectRange_EditUtility(sl, sc, el, ec);
      PrintRange_Printer(buffer, sl, sc, el, ec, font, size);
    } else if (buffer) {
      PrintBuffer_Printer(buffer, font, size);
    }
  }
  CloseJob_Printer();
}
