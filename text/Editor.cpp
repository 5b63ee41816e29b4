/*
 * Turns each key, mouse and window event into an editor command and runs the editor's keyboard
 * macros. ProcessCommand_Editor is the single entry for events: it sends window and mouse events
 * to WindowEvent, takes the GOLD prefix and the repeat count typed after it, and hands every other
 * key with its count to PlainKey or GoldKey. These forward to the EditKeys commands, which act on
 * the shared EditState cursor, selection and direction. Macro state lives in the shared trace
 * fields: 2 while learning, 1 while playing, 0 otherwise. EditLoop_Editor and Edit_Editor read
 * keys forever and pass each one to ProcessCommand_Editor.
 */
#include "text/Editor.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/BufferText.h"
#include "core/IOFiles.h"
#include "core/MacEnv.h"
#include "core/Shell.h"
#include "core/Strings.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/ScrollBars.h"
#include "platform/PEvents.h"
#include "platform/PScreen.h"
#include "text/EditDisplay.h"
#include "text/EditKeys.h"
#include "text/EditUndo.h"
#include "text/EditUtility.h"
#include "text/LineEditor.h"
#include "window/ANSITerm.h"
#include "window/EditState.h"
#include "window/Mouse.h"
#include "window/ScrapUtil.h"

namespace {

// Lets InitModule_Editor run its set-up only once.
bool initialized = false;

bool GoldSet = false;          // the GOLD prefix is pending
int32_t Count = 1;             // the repeat count handed to the next command
bool DoRepeatCount = false;    // digits of a repeat count are being typed
int32_t MacroRepeatCount = 0;  // remaining runs of the executing macro
// The recorded entry of the GOLD key that began the pending GOLD sequence
// while a macro is learned; -1 when it was not recorded.
int32_t GoldEntry = -1;

// ASCII Escape: after GOLD it cancels the pending count, and during an endless macro it stops the
// playing.
constexpr char kEscape = 27;

// Each test is true when its bit is set, whatever other modifiers are held.
bool IsShift(uint8_t modifiers) { return (modifiers & Shift_Modifier) != 0; }
bool IsOption(uint8_t modifiers) { return (modifiers & Option_Modifier) != 0; }
bool IsControl(uint8_t modifiers) { return (modifiers & Control_Modifier) != 0; }
bool IsCommand(uint8_t modifiers) { return (modifiers & Command_Modifier) != 0; }

// Null when no edit window state exists, so comparing it with an active window never matches a
// missing window.
PWindow* EditWindow() { return Window_EditState ? Window_EditState->systemWindow : nullptr; }

void MessageText(const std::string& text) { Message_EditDisplay(StrIn(text.c_str(), int32_t(text.size()))); }

// Reports the kind and character as numbers, followed by the held modifiers in a fixed order. For
// example, kind 3, character 7 with shift held reads "Invalid key: 3, 7, shift".
void InvalidKeyAlert(uint8_t kind, uint8_t character, uint8_t modifiers) {
  std::string text = "Invalid key: " + std::to_string(kind) + ", " + std::to_string(character);
  if (modifiers & Command_Modifier) text += ", command";
  if (modifiers & Shift_Modifier) text += ", shift";
  if (modifiers & CapsLock_Modifier) text += ", cap";
  if (modifiers & Option_Modifier) text += ", option";
  if (modifiers & Control_Modifier) text += ", control";
  MessageText(text);
}

void InvalidAfterGold() { Message_EditDisplay("Invalid key following GOLD"); }

// For example, ("Align TAB", true) shows "Align TAB: ON.".
void BooleanMessage(const char* text, bool on) { MessageText(std::string(text) + (on ? ": ON." : ": OFF.")); }

void ShowCursor() { InsertionPoint_EditDisplay(); }

// The cursor keys, alike with and without GOLD; left and right run their
// command in their own direction.
void CursorKey(uint8_t kind, uint8_t modifiers, int32_t count) {
  switch (kind) {
    case CursorUp_KeyKind:
      if (IsShift(modifiers)) {
        // A selection is started at the cursor only when none is active, so repeated shift arrows
        // extend one selection instead of restarting it.
        if (!SelectActive_EditState) Select_EditKeys(1);
        ArrowUp_EditKeys(count);
      } else {
        MoveUp_EditKeys(count);
      }
      break;
    case CursorDown_KeyKind:
      if (IsOption(modifiers)) {
        ToNextLine_EditKeys(count);
      } else if (IsShift(modifiers)) {
        if (!SelectActive_EditState) Select_EditKeys(1);
        ArrowDown_EditKeys(count);
      } else {
        MoveDown_EditKeys(count);
      }
      break;
    case CursorLeft_KeyKind:
    case CursorRight_KeyKind: {
      const bool right = kind == CursorRight_KeyKind;
      // The key's direction lasts only for this command; restoring the saved value afterwards
      // keeps the user's chosen direction for later commands.
      const bool saved = Forward_EditState;
      Forward_EditState = right;
      if (IsControl(modifiers)) {
        // Control with left runs ToNextLine backwards, because the direction was set to false just
        // above.
        if (right) EOL_EditKeys(count);
        else ToNextLine_EditKeys(count);
      } else if (IsOption(modifiers)) {
        Word_EditKeys(count);
      } else if (IsShift(modifiers)) {
        if (!SelectActive_EditState) Select_EditKeys(1);
        if (right) ArrowRight_EditKeys(count);
        else ArrowLeft_EditKeys(count);
      } else if (right) {
        MoveRight_EditKeys(count);
      } else {
        MoveLeft_EditKeys(count);
      }
      Forward_EditState = saved;
      break;
    }
    default: break;
  }
}

// Home, end, page up and page down end the selection unless shift is held.
void EndSelectionUnlessShift(uint8_t modifiers) {
  if (!IsShift(modifiers) && SelectActive_EditState) Reset_EditKeys(1);
}

// Page keys run Section in a fixed direction (up backwards, down forwards) and leave the user's
// direction as it was.
void SectionIn(bool forward, int32_t count) {
  const bool saved = Forward_EditState;
  Forward_EditState = forward;
  Section_EditKeys(count);
  Forward_EditState = saved;
}

void PlainCharacter(uint8_t character, uint8_t modifiers, int32_t count) {
  switch (character) {
    // Codes not listed here and below 32 are rejected, and every code from 32 up, bytes of 128 and
    // more included, is inserted count times.
    case 8: MoveToBOL_EditKeys(count); break;
    case 9:
      if (IsOption(modifiers)) {
        // Option flips the tab alignment for this one tab only; the second flip restores the
        // setting.
        FixHorizontalTab_EditState = !FixHorizontalTab_EditState;
        HorizontalTab_EditKeys(count);
        FixHorizontalTab_EditState = !FixHorizontalTab_EditState;
      } else {
        HorizontalTab_EditKeys(count);
      }
      break;
    case 10: DeletePrevWord_EditKeys(count); break;
    case 13: Return_EditKeys(count); break;
    case 21: DeleteBOL_EditKeys(count); break;
    case 23: Rewrite_EditKeys(count); break;
    case 27:
      if (IsOption(modifiers)) DeleteEOL_EditKeys(count);
      else DeleteBOL_EditKeys(count);
      break;
    case 28: DoSearchLine_EditState = false; break;
    case 29: DoSearchLine_EditState = true; break;
    default:
      if (character < 32) InvalidKeyAlert(Character_KeyKind, character, modifiers);
      else InsertCharacter_EditKeys(char(character), count);
      break;
  }
}

void PlainKey(uint8_t kind, uint8_t character, uint8_t modifiers, int32_t count) {
  switch (kind) {
    case Character_KeyKind: PlainCharacter(character, modifiers, count); break;
    case CursorUp_KeyKind:
    case CursorDown_KeyKind:
    case CursorLeft_KeyKind:
    case CursorRight_KeyKind: CursorKey(kind, modifiers, count); break;
    case NumericEquals_KeyKind: Help_EditKeys(count); break;
    case NumericDivide_KeyKind: FindNext_EditKeys(count); break;
    case NumericMultiply_KeyKind: DeleteLine_EditKeys(count); break;
    case Numeric0_KeyKind + 7: ShowCursor(); break;
    case Numeric0_KeyKind + 8: Section_EditKeys(count); break;
    case Numeric0_KeyKind + 9: Append_EditKeys(count); break;
    case NumericMinus_KeyKind: DeleteWord_EditKeys(count); break;
    case Numeric0_KeyKind + 4: SetForward_EditKeys(count); break;
    case Numeric0_KeyKind + 5: SetBackwards_EditKeys(count); break;
    case Numeric0_KeyKind + 6: Cut_EditKeys(count); break;
    case NumericPlus_KeyKind: DeleteChar_EditKeys(count); break;
    case Numeric0_KeyKind + 1: Word_EditKeys(count); break;
    case Numeric0_KeyKind + 2: EOL_EditKeys(count); break;
    case Numeric0_KeyKind + 3: Char_EditKeys(count); break;
    case Enter_KeyKind:
      if (IsOption(modifiers)) Reset_EditKeys(count);
      else Select_EditKeys(count);
      ShowCursor();
      break;
    case Numeric0_KeyKind: ToNextLine_EditKeys(count); break;
    case NumericPoint_KeyKind:
      Select_EditKeys(count);
      ShowCursor();
      break;
    // These function keys always run once and ignore the repeat count.
    case F1_KeyKind: UndeleteLine_EditKeys(1); break;
    case F1_KeyKind + 1:
      MoveToBOL_EditKeys(1);
      DeleteLine_EditKeys(1);
      break;
    case F1_KeyKind + 2: CopyLine_EditKeys(1); break;
    case Home_KeyKind:
      EndSelectionUnlessShift(modifiers);
      Top_EditKeys(count);
      break;
    case End_KeyKind:
      EndSelectionUnlessShift(modifiers);
      Bottom_EditKeys(count);
      break;
    case PageUp_KeyKind:
      EndSelectionUnlessShift(modifiers);
      SectionIn(false, count);
      break;
    case PageDown_KeyKind:
      EndSelectionUnlessShift(modifiers);
      SectionIn(true, count);
      break;
    case Help_KeyKind: Help_EditKeys(count); break;
    case Backspace_KeyKind:
    case Delete_KeyKind:
      if (SelectActive_EditState) DeleteSelection_EditUndo();
      else if (IsOption(modifiers)) kind == Delete_KeyKind ? DeleteWord_EditKeys(count) : DeletePrevWord_EditKeys(count);
      else if (IsControl(modifiers)) UndeleteWord_EditKeys(count);
      else if (kind == Delete_KeyKind) DeleteChar_EditKeys(count);
      else Rubout_EditKeys(count);
      break;
    default: InvalidKeyAlert(kind, character, modifiers); break;
  }
}

void GoldCharacter(uint8_t character, int32_t count) {
  // Letters are upper-cased so both cases reach the same command. Digits and Escape never arrive
  // here, because ProcessCommand_Editor takes them after GOLD.
  char c = char(character);
  if (c >= 'a' && c <= 'z') c = char(c - 'a' + 'A');
  switch (c) {
    case 'C': Clear_EditKeys(count); break;
    case 'F': Find_EditKeys(count); break;
    case 'L': MacroLearn_Editor(); break;
    case 'R': Read_EditKeys(count); break;
    case 'S': MacroStop_Editor(); break;
    case 'T':
      FixHorizontalTab_EditState = !FixHorizontalTab_EditState;
      // The message shows ON when FixHorizontalTab_EditState is false after the toggle.
      BooleanMessage("Align TAB", !FixHorizontalTab_EditState);
      break;
    case 'W': Write_EditKeys(count); break;
    case 'X': MacroExecute_Editor(count); break;
    case '@': CutToPaste_EditKeys(count); break;
    case '#': CopyToPaste_EditKeys(count); break;
    case '$': CutThenPaste_EditKeys(count); break;
    case '!': Undo_EditKeys(count); break;
    default: InvalidAfterGold(); break;
  }
}

void GoldKey(uint8_t kind, uint8_t character, uint8_t modifiers, int32_t count) {
  switch (kind) {
    case Character_KeyKind: GoldCharacter(character, count); break;
    case CursorUp_KeyKind:
    case CursorDown_KeyKind:
    case CursorLeft_KeyKind:
    case CursorRight_KeyKind: CursorKey(kind, modifiers, count); break;
    case NumericEquals_KeyKind: FindSelection_EditKeys(count); break;
    case NumericDivide_KeyKind: Find_EditKeys(count); break;
    case NumericMultiply_KeyKind: UndeleteLine_EditKeys(count); break;
    case Numeric0_KeyKind + 7: break;  // "no gold"
    case Numeric0_KeyKind + 9: Replace_EditKeys(count); break;
    case NumericMinus_KeyKind: UndeleteWord_EditKeys(count); break;
    case Numeric0_KeyKind + 4: Bottom_EditKeys(count); break;
    case Numeric0_KeyKind + 5: Top_EditKeys(count); break;
    case Numeric0_KeyKind + 6: Paste_EditKeys(count); break;
    case NumericPlus_KeyKind: UndeleteChar_EditKeys(count); break;
    case Numeric0_KeyKind + 1: ChangeCase_EditKeys(count); break;
    case Numeric0_KeyKind + 2: DeleteEOL_EditKeys(count); break;
    case Numeric0_KeyKind + 3: SpecialInsert_EditKeys(count); break;
    case Enter_KeyKind: Substitute_EditKeys(count); break;
    case Numeric0_KeyKind: OpenLine_EditKeys(count); break;
    case NumericPoint_KeyKind:
      Reset_EditKeys(count);
      ShowCursor();
      break;
    default:
      // F1_KeyKind + 10 is not among these, since ProcessCommand_Editor treats it as the GOLD key
      // itself.
      if (kind >= F1_KeyKind && kind <= F1_KeyKind + 14) Message_EditDisplay("Undefined function key with GOLD.");
      else InvalidAfterGold();  // keypad 8 and the keys above the function keys
      break;
  }
}

// ---- mouse -----------------------------------------------------------------------------------

bool IsWordCharacter(uint8_t c) {
  return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_';
}
bool IsDigit(uint8_t c) { return c >= '0' && c <= '9'; }

// Double click: the word around the cursor column becomes the selection.
void SelectWord() {
  if (!EditBuffer_EditState) return;
  Reset_EditKeys(1);
  const int32_t line = CursorLine_EditState;
  const int32_t clicked = CursorColumn_EditState;
  char buffer[kLineCapacity_EditState + 1];
  buffer[0] = 0;
  Get_BufferText(EditBuffer_EditState, line, buffer);
  const uint8_t* text = reinterpret_cast<const uint8_t*>(buffer);
  const int32_t length = Length_Strings(buffer);

  bool digit = false;
  int32_t start = 1;
  for (int32_t k = clicked; k >= 1; --k) {
    // Columns past the line end read as 0, which stops the walk at once.
    const uint8_t c = k <= length ? text[k - 1] : 0;
    if (IsWordCharacter(c) || c >= 128) {
      digit = false;
    } else if (IsDigit(c)) {
      digit = true;
    } else if (!(c == '.' && digit)) {
      start = k + 1;
      break;
    }
  }
  SelectLine_EditState = line;
  SelectColumn_EditState = start;

  // After the leftward walk, digit tells whether the word's first character is a digit. That
  // decides whether '.', apostrophes and bytes of 128 and more belong to the rest of the word.
  const bool clickedApostrophe = clicked <= length && text[clicked - 1] == '\'';
  int32_t end = std::max(clicked, 1);
  while (end <= length) {
    const uint8_t c = text[end - 1];
    bool belongs = IsWordCharacter(c) || IsDigit(c) || c == '^';
    if (c == '.') belongs = digit;
    if (c == '\'') belongs = digit && !clickedApostrophe;
    if (c >= 128) belongs = !digit;
    if (!belongs) break;
    ++end;
  }
  // The selection is active only when at least the clicked character belongs to the word;
  // otherwise just the anchor is set.
  SelectActive_EditState = end != clicked;
  MoveCursor_EditDisplay(line, end);
  Redraw_EditDisplay(line, 1, line, end);
}

// Selects the whole cursor line, anchored at column 1, with the cursor at the start of the
// following line.
void TripleClick() {
  Reset_EditKeys(1);
  const int32_t line = CursorLine_EditState;
  DoMoveCursor_EditDisplay(line, 1, 0);
  SelectLine_EditState = line;
  SelectColumn_EditState = 1;
  SelectActive_EditState = true;
  DoMoveCursor_EditDisplay(line + 1, 1, 1);
}

// A held button extends the selection. A drag that stays in the cursor's column on the buffer's
// first row or at its end starts no selection; any other drag starts one at the cursor before
// moving.
void Drag(uint8_t modifiers) {
  int32_t row = 0, column = 0;
  GetMouseCUP_ANSITerm(Console_EditState, row, column);
  if (SelectActive_EditState || IsCommand(modifiers)) {
    Position_EditKeys(row, column);
    return;
  }
  const bool sameColumn = column + FirstColumn_EditState == CursorColumn_EditState;
  const bool atTop = row == 1 && FirstLine_EditState == 1;
  const bool atEnd = FirstLine_EditState + row >= RecordCount_BufferText(EditBuffer_EditState);
  if (sameColumn && (atTop || atEnd)) return;
  Select_EditKeys(1);
  Position_EditKeys(row, column);
}

// The window and mouse events; FALSE when kind is none of them.
bool WindowEvent(uint8_t kind, uint8_t character, uint8_t modifiers, bool& result) {
  PWindow* window = ActiveWindow_ANSITerm();
  const bool inEditWindow = window != nullptr && window == EditWindow();
  result = true;
  switch (kind) {
    case Mouse_KeyKind:
      if (inEditWindow) {
        // Shift extends or starts a selection and a plain click ends one. Command keeps an active
        // selection while the cursor moves to the click.
        if (IsShift(modifiers)) {
          if (!SelectActive_EditState) Select_EditKeys(1);
        } else if (!IsCommand(modifiers) && SelectActive_EditState) {
          Reset_EditKeys(1);
        }
        int32_t row = 0, column = 0;
        GetMouseCUP_ANSITerm(Console_EditState, row, column);
        MessageClear_EditDisplay();
        Position_EditKeys(row, column);
      }
      break;
    case DoubleMouse_KeyKind:
      if (inEditWindow) {
        SelectWord();
        MessageClear_EditDisplay();
      }
      break;
    case TripleMouse_KeyKind:
      if (inEditWindow) TripleClick();
      break;
    case MouseStillDown_KeyKind:
      if (inEditWindow) Drag(modifiers);
      break;
    case Deactivate_KeyKind: ActivateWindow_EditUtility(window, false); break;
    case Activate_KeyKind:
      ActivateWindow_EditUtility(window, true);
      result = false;
      break;
    case Update_KeyKind: UpdateMacWindow_EditUtility(window); break;
    case Window_KeyKind:
      ProcessingKeyWindow_ANSITerm = false;
      BringToFront_EditUtility(window);
      result = false;
      break;
    case Moved_KeyKind:
    case MenuBar_KeyKind: break;
    case Resized_KeyKind:
      if (inEditWindow) {
        // The buffer is set up again with a redraw so the view, the scroll bars and the cursor
        // follow the new window size.
        SetupBuffer_EditUtility(EditBuffer_EditState, true, false, false);
        Resize_ScrollBars(Console_EditState);
        ResetCursorPosition_EditDisplay();
      }
      break;
    case WindowClose_KeyKind: CloseFrontWindow_EditUtility(); break;
    case OSEvent_KeyKind:
      // A nonzero character means activation; without an active window the front window is used.
      ActivateWindow_EditUtility(window ? window : FrontWindow_PScreen(), character != 0);
      break;
    default: return false;
  }
  return true;
}

// Takes an Escape typed while a macro plays; the other keys typed stay
// queued in their order.
bool TakeEscape() {
  const uint32_t mask = Mask_PEvents(KeyDown_PEvents) | Mask_PEvents(AutoKey_PEvents);
  std::vector<PEvent> keys;
  bool escape = false;
  PEvent e;
  while (GetNextEvent_PEvents(mask, e)) {
    if (!escape && (e.message & 0xFF) == uint32_t(kEscape)) escape = true;
    else keys.push_back(e);
  }
  for (const PEvent& k : keys) PostEvent_PEvents(k);
  return escape;
}

// Drops a pending GOLD and any count typed after it; the next key runs with count 1.
void ResetGold() {
  GoldSet = false;
  Count = 1;
  DoRepeatCount = false;
}

}  // namespace

void InitModule_Editor() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_BufferText();
  InitModule_IOFiles();
  InitModule_Shell();
  InitModule_Mouse();
  InitModule_ScrollBars();
  InitModule_ANSITerm();
  InitModule_EditState();
  InitModule_EditDisplay();
  InitModule_EditUndo();
  InitModule_EditUtility();
  InitModule_EditKeys();
  InitModule_LineEditor();
  InitModule_ScrapUtil();
  // Points the display, line editor and shell hooks at this module once the modules it uses are
  // initialized.
  SetCursor_EditDisplay = SetCursor_Editor;
  EditorKeySource_LineEditor = InputKey_EditDisplay;
  EditShell_Shell = EditShell_Editor;
  Console_Shell.initEditor = Initialize_Editor;
}

bool ProcessCommand_Editor(uint8_t& kind, uint8_t& character, uint8_t& modifiers) {
  // Sets the mouse cursor shape on each call, before any event is handled.
  SetCursor_Editor();
  // An undo record owned by another buffer is dropped, so undo never acts on a buffer other than
  // the one it was made in.
  if (UndoOwner_EditUndo != EditBuffer_EditState && UndoMode_EditUndo != 0) ClearUndo_EditUndo();
  if (kind <= Consumed_KeyKind) return true;

  // A window or mouse event drops a pending GOLD but keeps any count typed after it.
  if (kind >= Mouse_KeyKind) {
    bool result = true;
    if (WindowEvent(kind, character, modifiers, result)) {
      CursorShow_ANSITerm(Console_EditState);
      GoldSet = false;
      return result;
    }
  }

  // The count returns to 1 unless GOLD is pending, so a count typed after GOLD survives until the
  // command it precedes.
  if (!GoldSet) {
    Count = 1;
    DoRepeatCount = false;
  }
  MessageClear_EditDisplay();

  // The Clear key and the eleventh function key act as GOLD. On the first GOLD of a sequence while
  // learning, the recorded entry of this key is remembered so MacroExecute_Editor can cut GOLD X
  // out of the recording. A second GOLD restarts the count: GOLD 1 2 GOLD 3 gives 3.
  if (kind == Clear_KeyKind || kind == F1_KeyKind + 10) {
    if (!GoldSet) {
      const bool recorded = TraceState_EditState == 2 && TraceEntry_EditState > 0 &&
                            TraceData_EditState[TraceEntry_EditState - 1].kind == kind;
      GoldEntry = recorded ? TraceEntry_EditState - 1 : -1;
    }
    GoldSet = true;
    DoRepeatCount = false;
    return true;
  }
  if (GoldSet && kind == Character_KeyKind && character >= '0' && character <= '9') {
    if (!DoRepeatCount) Count = 0;
    // Digits build the count in decimal: GOLD 1 2 gives 1, then 12. Larger values stop at
    // INT32_MAX instead of overflowing.
    const int64_t next = int64_t(Count) * 10 + (character - '0');
    Count = int32_t(std::min<int64_t>(next, INT32_MAX));
    DoRepeatCount = true;
    MessageText("Repeat count: " + std::to_string(uint32_t(Count)));
    return true;
  }
  if (GoldSet && kind == Character_KeyKind && character == kEscape) {
    GoldSet = false;
    Message_EditDisplay("Repeat count cancelled");
    return true;
  }
  // A count uses up the GOLD. For example, GOLD 5 followed by a right arrow runs the plain key 5
  // times, while GOLD 5 GOLD followed by a key runs that key's GOLD command 5 times.
  if (GoldSet && DoRepeatCount) GoldSet = false;
  if (GoldSet) {
    GoldSet = false;
    GoldKey(kind, character, modifiers, Count);
  } else {
    PlainKey(kind, character, modifiers, Count);
  }
  CursorShow_ANSITerm(Console_EditState);
  return true;
}

bool IsGold_Editor() { return GoldSet; }

void SetCursor_Editor() {
  Terminal* t = Console_EditState;
  PWindow* window = EditWindow();
  // The edit cursor is shown only when the console belongs to the edit window, that window is in
  // front, and the mouse lies in the terminal's text rectangle.
  if (t && window && t->Window == window && FrontWindow_PScreen() == window) {
    PPoint p = GlobalToLocal_PScreen(GetWindowPort_PScreen(window), GetMouse_PEvents());
    if (PtInRect_PTypes(p, t->TextRect)) {
      SetEditCursor_Mouse();
      return;
    }
  }
  SetArrowCursor_Mouse();
}

// ---- macros ------------------------------------------------------------------------------------

void MacroLearn_Editor() {
  // Starts recording from the first trace entry; the undo record is cleared when learning starts.
  ClearUndo_EditUndo();
  TraceState_EditState = 2;
  TraceEntry_EditState = 0;
  Message_EditDisplay("Learning a macro ...");
}

void MacroExecute_Editor(int32_t count) {
  ClearUndo_EditUndo();
  // Asked for while learning: the GOLD X that asked is cut from the recording back to the
  // remembered GOLD entry, or just the X when no GOLD entry was remembered. Nothing is played.
  if (TraceState_EditState == 2) {
    // The key sequence that asked for it does not belong to the macro.
    const int32_t entry = TraceEntry_EditState;
    if (entry > 0) {
      const EditTraceEvent& last = TraceData_EditState[entry - 1];
      if (last.kind == Character_KeyKind && (last.character == 'X' || last.character == 'x'))
        TraceEntry_EditState = GoldEntry >= 0 && GoldEntry < entry ? GoldEntry : entry - 1;
    }
    Message_EditDisplay("Macro execution not allowed in macro definition.  Ignored.");
    return;
  }
  if (TraceLimit_EditState <= 0) {
    Message_EditDisplay("No macro defined.");
    return;
  }
  // Plays from the first entry. A count of 0 or less repeats the macro until Escape stops it.
  TraceState_EditState = 1;
  TraceEntry_EditState = 0;
  MacroRepeatCount = count;
}

void MacroStop_Editor() {
  ClearUndo_EditUndo();
  switch (TraceState_EditState) {
    case 2:
      TraceState_EditState = 0;
      // The recorded length becomes the macro's limit for later playing.
      TraceLimit_EditState = TraceEntry_EditState;
      Message_EditDisplay("Stop learning a macro.");
      break;
    case 1:
      // One run ends.
      if (MacroRepeatCount == 1) {
        TraceState_EditState = 0;
      } else if (MacroRepeatCount <= 0 && TakeEscape()) {
        // A count of 0 plays on until Escape stops it between two runs.
        TraceState_EditState = 0;
      } else {
        if (MacroRepeatCount > 1) --MacroRepeatCount;
        TraceEntry_EditState = 0;
      }
      break;
    default: Message_EditDisplay("No macro definition in progress."); break;
  }
}

// ---- set-up and loops ------------------------------------------------------------------------------

void Initialize_Editor() {
  // The editor starts on the shell's root terminal and window, with no edit buffer and all search,
  // delete, macro and GOLD state cleared.
  Console_EditState = RootTerminal_Shell;
  Window_EditState = RootWindow_Shell;
  ListConsole_EditState = nullptr;
  EditBuffer_EditState = nullptr;
  WindowBandSize_EditState = 1;
  TabInterval_EditState = 3;
  FixHorizontalTab_EditState = false;
  MessageActive_EditState = false;
  MessageText_EditState[0] = 0;
  ShowLineNumbers_EditState = false;
  DoSearchLine_EditState = false;
  Scrolled_EditState = false;
  TraceState_EditState = 0;
  TraceEntry_EditState = 0;
  TraceLimit_EditState = 0;
  SearchString_EditState[0] = 0;
  DeletedChar_EditState[0] = 0;
  DeletedCharCR_EditState = false;
  DeletedWord_EditState[0] = 0;
  DeletedWordCR_EditState = false;
  DeletedLine_EditState[0] = 0;
  DeletedLineCR_EditState = false;
  ResetGold();
  MacroRepeatCount = 0;
  GoldEntry = -1;
  Initialize_EditUndo();
  Initialize_EditUtility();
}

void EditShell_Editor() {
  ResetGold();
  GetPasteBuffer_ScrapUtil();
  // The start procedure's result tells nothing the shell acts on.
  if (StartupProc_Shell) StartupProc_Shell();
}

void EditLoop_Editor() {
  ResetGold();
  HideLogo_MacEnv();
  // Shows the edit buffer in full, brought to the front, before the first key is read.
  SetupBuffer_EditUtility(EditBuffer_EditState, true, false, true);
  ShowCursor();
  for (;;) {
    uint8_t kind = 0, character = 0, modifiers = 0;
    InputKey_EditDisplay(kind, character, modifiers);
    // The result is ignored, so this loop never ends, even on Activate and Window events.
    ProcessCommand_Editor(kind, character, modifiers);
  }
}

bool Edit_Editor(uint8_t& kind, uint8_t& character, uint8_t& modifiers) {
  for (;;) {
    // Returns false only when ProcessCommand_Editor does, leaving that event's kind, character and
    // modifiers in the parameters for the caller.
    kind = 0;
    InputKey_EditDisplay(kind, character, modifiers);
    if (!ProcessCommand_Editor(kind, character, modifiers)) return false;
  }
}

void StartupMessage_Editor(StrOut directory, StrOut name1, StrOut name2, int32_t& number, bool& flag) {
  // The directory is empty when it cannot be read; the other outputs are always cleared.
  if (!GetDirectory_IOFiles(directory)) Assign_Strings(directory, "");
  GetPasteBuffer_ScrapUtil();
  Assign_Strings(name1, "");
  Assign_Strings(name2, "");
  number = 0;
  flag = false;
}
