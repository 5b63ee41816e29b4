/*
 * Carries out the editor's key commands: cursor motions, selection, cut, copy and paste through
 * the buffer named "Edit.Paste", reading and writing named buffers, find, replace and substitute,
 * deletions that fill the undelete stores, typing, tabs, case change and the help window. Every
 * command works directly on the shared variables of window/EditState.h (cursor, selection anchor,
 * first line, window size). It changes the edit buffer through EditUtility or BufferText and
 * records an undo step or clears the undo record. It then hands the screen to EditDisplay
 * (MoveCursor, Insert, Delete, Redraw, NewDisplay). Commands that add lines call MakeRoom_EditKeys
 * first, so that the buffer's record limit drops lines from the top and shifts every stored
 * position. The int32_t argument is the repeat count.
 */
#include "text/EditKeys.h"

#include <algorithm>
#include <string>

#include "core/BufferText.h"
#include "core/Encode.h"
#include "core/Strings.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/ScrollBars.h"
#include "platform/PDraw.h"
#include "platform/PScreen.h"
#include "text/EditDisplay.h"
#include "text/EditUndo.h"
#include "text/EditUtility.h"
#include "window/ANSITerm.h"
#include "window/EditState.h"
#include "window/ModWindow.h"
#include "window/Mouse.h"
#include "window/ScrapUtil.h"

namespace {

// Makes InitModule_EditKeys run its body once only.
bool initialized = false;

// Name of the paste buffer, shared by Cut, Append, Clear and the keypad cut/copy commands.
constexpr char kPaste[] = "Edit.Paste";
// Line capacity; local line arrays take kLine + 1 chars for the terminator.
constexpr int32_t kLine = kLineCapacity_EditState;

int32_t LineCount() { return RecordCount_BufferText(EditBuffer_EditState); }

// Compares only the anchor with the cursor; whether a selection is active is checked separately by
// callers.
bool SelectionEmpty() {
  return SelectLine_EditState == CursorLine_EditState && SelectColumn_EditState == CursorColumn_EditState;
}

// The selected text leaves the buffer; the cursor ends at its start.
void DeleteSelectedText() { Delete_EditDisplay(SelectLine_EditState, SelectColumn_EditState); }

// The buffer read in count times, each time after the maximum-line rule;
// the display rebuilt when lines were dropped.
void ReadIn(BufferHandle source, int32_t count) {
  // Each round calls MakeRoom_EditKeys with the source's record count before reading, so the edit
  // buffer has room for every copy. Example: count 3 reads the source three times.
  bool dropped = false;
  for (int32_t i = 0; i < count; ++i) {
    if (MakeRoom_EditKeys(RecordCount_BufferText(source))) dropped = true;
    BufferRead_EditUtility(source);
  }
  // Dropped lines moved the cursor and first line, so the whole screen is rebuilt; otherwise it is
  // enough to bring the cursor into view.
  if (dropped) {
    NewDisplay_EditDisplay();
  } else {
    InsertionPoint_EditDisplay();
    Update_ScrollBars(Console_EditState);
  }
}

void PasteCount(int32_t count) { ReadIn(GetPasteBuffer_ScrapUtil(), count); }

// Asks for a buffer name on the message line. FALSE when the input ended
// with a mouse or window event, was not ended with RETURN or Enter
// (message), or the name is empty.
bool AskName(StrIn prompt, char (&name)[256]) {
  // Cleared so the prompt starts with no text rather than a previous name.
  name[0] = 0;
  uint8_t kind = 0, character = 0, modifiers = 0;
  if (!InquireText_EditDisplay(prompt, name, kind, character, modifiers)) return false;
  // Character 13 is carriage return; Enter is its own key kind.
  bool returnKey = kind == Character_KeyKind && character == 13;
  if (!returnKey && kind != Enter_KeyKind) {
    Message_EditDisplay("Name must be terminated with RETURN or ENTER");
    return false;
  }
  // An empty name ends the command silently, without a message.
  return name[0] != 0;
}

// Builds "text" followed by "name" in a local line and shows it as a message.
void MessageWithName(const char* text, const char* name) {
  char message[256];
  Assign_Strings(message, StrIn::C(text));
  Concat_Strings(message, StrIn::C(name));
  Message_EditDisplay(message);
}

// ---- help ---------------------------------------------------------------------------------
constexpr int32_t kHelpLines = 21;
// Left column of the help screen; row i of this table is printed beside row i of kHelpKeypad, so
// both have kHelpLines entries.
const char* const kHelpKeys[kHelpLines] = {
    "Editor Key Assignments:",
    "",
    // The control key is the Super key here (Ctrl is the menu key).
    "Super+H    Beginning of line",
    "Super+J    Delete previous word",
    "Super+U    Delete to beginning of line",
    "Super+W    Rewrite screen",
    "",
    "GOLD C     Clear paste buffer",
    "GOLD D     Delete buffer",
    "GOLD E     Set edit buffer",
    "GOLD F     Find",
    "GOLD L     Learn macro",
    "GOLD M     toggle: one / Multi windows",
    "GOLD R     Read from a buffer",
    "GOLD S     Stop learning macro",
    "GOLD T     Toggle: fix / align TAB",
    "GOLD W     Write to a buffer",
    "GOLD X     Execute macro",
    "F1         Paste line",
    "F2         Cut line",
    "F3         Copy line",
};
// Keypad picture printed to the right of the key list, starting 42 columns after it.
const char* const kHelpKeypad[kHelpLines] = {
    "+--------+--------+--------+--------+", "|        |  help  | fndnxt |  del l |",
    "|  gold  |        |        |        |", "|        | FndSel |  FIND  |  UND L |",
    "+--------+--------+--------+--------+", "|  back  | section| append |  del w |",
    "|        |        |        |        |", "| no gold|  ----  | REPLACE|  UND W |",
    "+--------+--------+--------+--------+", "| advance| backup |   cut  |  del c |",
    "|        |        |        |        |", "| BOTTOM |   TOP  |  PASTE |  UND C |",
    "+--------+--------+--------+--------+", "|  word  |   eol  |  char  |  enter |",
    "|        |        |        |        |", "|CHNGCASE| DEL EOL| SPECINS|        |",
    "+-----------------+--------+        +", "|      line       | select |        |",
    "|                 |        |        |", "|    OPEN LINE    |  RESET |  SUBS  |",
    "+-----------------+--------+--------+",
};
constexpr int32_t kMouseLines = 6;
const char* const kHelpMouse[kMouseLines] = {
    "Mouse:     single  click   position cursor and remove text selection",
    "           double  click   select word",
    "           triple  click   select line",
    "           shift + click   expand text selection",
    "           drag            expand text selection",
    "           click or drag   in first or last line will scroll screen up or down.",
};
// The "GOLD T" entry is index 15 of kHelpKeys, printed in row 16. Its text starts in column 2, so
// "fix" (offset 19) falls in column 21 and "align" (offset 25) in column 27, where DrawHelp writes
// the current mode in bold.
constexpr int32_t kTabRow = 16;  // the "GOLD T" line

void WriteBold(Terminal* t, const char* text) {
  // The terminal's face is put back afterwards, so later writes are not bold.
  uint8_t face = t->Face;
  t->Face = Bold_PDraw;
  Write_ANSITerm(t, StrIn::C(text));
  Update_ANSITerm(t);
  t->Face = face;
}

// Draws the help page: attributes reset and screen erased, the two tables side by side from column
// 2, a spacer row, the mouse lines, the bold tab mode and a prompt on the message line. Every loop
// stops at the terminal's row count, so a small window shows only the top.
void DrawHelp(Terminal* t) {
  int32_t rows = 0, columns = 0;
  GetSize_ANSITerm(t, rows, columns);
  SGR_ANSITerm(t, 0);
  EDc_ANSITerm(t);
  int32_t row = 1;
  for (int32_t i = 0; i < kHelpLines && row <= rows; ++i, ++row) {
    // 42 padded chars plus a 37-char keypad row make 79, within the 96-char buffer.
    char line[96];
    std::string left(kHelpKeys[i]);
    left.resize(42, ' ');
    std::string text = left + kHelpKeypad[i];
    Assign_Strings(line, StrIn::C(text.c_str()));
    CUP_ANSITerm(t, row, 2);
    Write_ANSITerm(t, line);
  }
  if (row <= rows) {
    CUP_ANSITerm(t, row++, 2);
    Write_ANSITerm(t, "  ");
  }
  for (int32_t i = 0; i < kMouseLines && row <= rows; ++i, ++row) {
    CUP_ANSITerm(t, row, 2);
    Write_ANSITerm(t, StrIn::C(kHelpMouse[i]));
  }
  if (kTabRow <= rows) {
    if (FixHorizontalTab_EditState) {
      CUP_ANSITerm(t, kTabRow, 21);
      WriteBold(t, "FIX");
    } else {
      CUP_ANSITerm(t, kTabRow, 27);
      WriteBold(t, "ALIGN");
    }
  }
  StartMessage_ANSITerm(t);
  WriteBold(t, " Strike any key or click the mouse to continue... ");
  EndMessage_ANSITerm(t);
}

}  // namespace

// Brings up every module this one calls; repeated calls return at once.
void InitModule_EditKeys() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_BufferText();
  InitModule_Encode();
  InitModule_EditState();
  InitModule_ANSITerm();
  InitModule_ModWindow();
  InitModule_Mouse();
  InitModule_ScrollBars();
  InitModule_ScrapUtil();
  InitModule_EditDisplay();
  InitModule_EditUtility();
  InitModule_EditUndo();
}

// ---- shared services ----------------------------------------------------------------------------

void MoveUpOrDown_EditKeys(int32_t line) {
  // The column is the desired column, limited to one past the line's end and to the window's right
  // edge. Example: desired 30 on a 10-char line gives column 11; on the next 50-char line it gives
  // 30 again (if the window is wide enough).
  const int32_t desired = DesiredColumn_EditState;
  int32_t column = std::min({desired, RecordLength_BufferText(EditBuffer_EditState, line) + 1,
                             FirstColumn_EditState + WindowWidth_EditState});
  MoveCursor_EditDisplay(line, column);
  // Put back after MoveCursor_EditDisplay so that a run of up/down moves keeps returning to the
  // same column after passing short lines.
  DesiredColumn_EditState = desired;
}

// Makes room for n more lines. When the line count plus n reaches the buffer's maximum, it removes
// n lines (or all lines, if fewer) from the top and returns TRUE. It returns FALSE for no buffer,
// n <= 0, or enough room.
bool MakeRoom_EditKeys(int32_t n) {
  BufferHandle b = EditBuffer_EditState;
  if (!b || n <= 0) return false;
  const int64_t lines = LineCount();
  if (lines + n < GetMaxRecords_BufferText(b)) return false;
  const int32_t removed = int32_t(std::min<int64_t>(n, lines));
  if (removed <= 0) return false;
  Remove_BufferText(b, 1, removed);
  auto follow = [removed](int32_t& line, int32_t& column) {
    if (line <= removed) {
      line = 1;
      column = 1;
    } else {
      line -= removed;
    }
  };
  follow(CursorLine_EditState, CursorColumn_EditState);
  follow(SelectLine_EditState, SelectColumn_EditState);
  // The window's first line shifts by the same amount, but not below 1.
  FirstLine_EditState = std::max(1, FirstLine_EditState - removed);
  // The undo record points into the text too: it moves with it, and is
  // dropped when the text it refers to went.
  if (UndoOwner_EditUndo == b && UndoMode_EditUndo != 0) {
    if (UndoStartLine_EditUndo <= removed) ClearUndo_EditUndo();
    else UndoStartLine_EditUndo -= removed;
  }
  return true;
}

// ---- paste buffer and named buffers ----------------------------------------------------------------

void Cut_EditKeys(int32_t count) {
  // Cut replaces the paste buffer: the old one is deleted, so Append starts it afresh. Append adds
  // to whatever is there.
  ClearUndo_EditUndo();
  if (!SelectActive_EditState) {
    Message_EditDisplay("No select active");
    return;
  }
  if (BufferHandle paste = Lookup_Buffer(kPaste)) Delete_Buffer(paste);
  Append_EditKeys(count);
}

void Append_EditKeys(int32_t) {
  if (!SelectActive_EditState) {
    Message_EditDisplay("No select range");
    return;
  }
  ClearUndo_EditUndo();
  // Enter_Buffer gives the paste buffer by name; without it the command stops with the selection
  // still active.
  BufferHandle paste = Enter_Buffer(kPaste, TextLines_Buffer);
  if (!paste) return;
  int32_t sl, sc, el, ec;
  GetSelectRange_EditUtility(sl, sc, el, ec);
  BufferWrite_EditUtility(paste, sl, sc, el, ec);
  PutPasteBuffer_ScrapUtil();
  // Only the active flag goes; the anchor fields stay and give DeleteSelectedText its range.
  SelectActive_EditState = false;
  DeleteSelectedText();
}

void Paste_EditKeys(int32_t count) {
  ClearUndo_EditUndo();
  PasteCount(count);
}

void Clear_EditKeys(int32_t) {
  // The undo step is stored before the paste buffer is deleted and the scrap cleared.
  Store_EditUndo(5);
  if (BufferHandle paste = Lookup_Buffer(kPaste)) Delete_Buffer(paste);
  PutPasteBuffer_ScrapUtil();
  ClearScrap_ScrapUtil();
  Message_EditDisplay("Paste buffer cleared.");
}

namespace {

// Stores the undo step and writes the selection to the paste buffer; FALSE
// (with a message) when nothing is selected.
bool SelectionToPaste(uint8_t undoMode) {
  // Shared by the keypad cut and copy: undo kind 4 for cut, 3 for copy. The paste buffer is made
  // by Create_Buffer here, not looked up or deleted first.
  if (!SelectActive_EditState) {
    Message_EditDisplay("No select active");
    return false;
  }
  Store_EditUndo(undoMode);
  BufferHandle paste = Create_Buffer(kPaste, TextLines_Buffer);
  int32_t sl, sc, el, ec;
  GetSelectRange_EditUtility(sl, sc, el, ec);
  if (paste) BufferWrite_EditUtility(paste, sl, sc, el, ec);
  return true;
}

}  // namespace

void CutToPaste_EditKeys(int32_t) {
  if (!SelectionToPaste(4)) return;
  // The selection is deleted before the paste buffer is handed to ScrapUtil.
  DeleteSelectedText();
  PutPasteBuffer_ScrapUtil();
  SelectActive_EditState = false;
}

void CopyToPaste_EditKeys(int32_t) {
  // A copy leaves the selection active and the text unchanged.
  if (SelectionToPaste(3)) PutPasteBuffer_ScrapUtil();
}

void CutThenPaste_EditKeys(int32_t count) {
  // Stores undo kind 2, then reads the paste buffer count times at the cursor.
  Store_EditUndo(2);
  PasteCount(count);
}

void Undo_EditKeys(int32_t) { DoUndo_EditUndo(); }

void Read_EditKeys(int32_t count) {
  char name[256];
  if (!AskName("Read from buffer: ", name)) return;
  BufferHandle source = Lookup_Buffer(name);
  // Only a buffer of text lines can be read into the editor.
  if (!source || GetOrganization_Buffer(source) != TextLines_Buffer) {
    MessageWithName("Could not open buffer: ", name);
    return;
  }
  // The undo step is stored before the text arrives.
  Store_EditUndo(1);
  ReadIn(source, count);
}

void Write_EditKeys(int32_t count) {
  ClearUndo_EditUndo();
  // A selection that is active but empty is refused as well.
  if (!SelectActive_EditState || SelectionEmpty()) {
    Message_EditDisplay("No select range");
    return;
  }
  char name[256];
  if (!AskName("Write to buffer: ", name)) return;
  BufferHandle target = Enter_Buffer(name, TextLines_Buffer);
  if (!target) {
    MessageWithName("Could not create buffer: ", name);
    return;
  }
  int32_t sl, sc, el, ec;
  GetSelectRange_EditUtility(sl, sc, el, ec);
  // With a count above 1 the selection is written that many times in a row.
  for (int32_t i = 0; i < count; ++i) BufferWrite_EditUtility(target, sl, sc, el, ec);
  SelectActive_EditState = false;
  // A full redisplay removes the selection's highlight.
  NewDisplay_EditDisplay();
}

// ---- find and replace ---------------------------------------------------------------------------------

void Find_EditKeys(int32_t count) {
  char answer[256];
  // The prompt starts with the previous search string, so RETURN alone repeats it.
  Assign_Strings(answer, SearchString_EditState);
  uint8_t kind = 0, character = 0, modifiers = 0;
  if (!InquireText_EditDisplay("Find: ", answer, kind, character, modifiers)) return;
  Assign_Strings(SearchString_EditState, answer);
  // An empty answer is stored (clearing the search string) and nothing is searched.
  if (SearchString_EditState[0] == 0) return;
  // Keypad 4 or 5 ending the input also sets the direction; any other ending key leaves it as it
  // was.
  if (kind == Numeric0_KeyKind + 5) Forward_EditState = false;       // keypad 5: backward
  else if (kind == Numeric0_KeyKind + 4) Forward_EditState = true;   // keypad 4: forward
  FindNext_EditKeys(count);
}

// Finds the search string count times, or in line mode moves to the line it names. Undo is cleared
// at the end in every case.
void FindNext_EditKeys(int32_t count) {
  if (SearchString_EditState[0] == 0) {
    Message_EditDisplay("No search string");
  } else if (DoSearchLine_EditState) {
    int32_t line = 0;
    // The string counts as a line number only when Integer_Encode returns -1 and the value is
    // positive. Example: "250" in a 100-line text moves the cursor to (100, 1).
    if (Integer_Encode(SearchString_EditState, line) == -1 && line > 0) {
      // Beyond the text the cursor stops at the last line.
      MoveCursor_EditDisplay(std::min(line, std::max(LineCount(), 1)), 1);
    } else {
      Message_EditDisplay("False line number");
    }
  } else {
    // The first failed search ends the repeats with a message, and a trace state of 1 is reset to
    // 0.
    for (int32_t i = 0; i < count; ++i) {
      if (!FindString_EditUtility(SearchString_EditState)) {
        Message_EditDisplay("Search string not found");
        if (TraceState_EditState == 1) TraceState_EditState = 0;
        break;
      }
    }
  }
  ClearUndo_EditUndo();
}

void FindSelection_EditKeys(int32_t count) {
  ClearUndo_EditUndo();
  if (!SelectActive_EditState || !EditBuffer_EditState) {
    Message_EditDisplay("No select active ");
    return;
  }
  // Only the selection's first line gives the search string: from its start column to its end
  // column when the selection is on one line, otherwise to the end of that line.
  int32_t sl, sc, el, ec;
  GetSelectRange_EditUtility(sl, sc, el, ec);
  char line[kLine + 1];
  line[0] = 0;
  Get_BufferText(EditBuffer_EditState, sl, line);
  if (line[0] == 0) {
    SearchString_EditState[0] = 0;
    Message_EditDisplay("Selection is empty");
    return;
  }
  int32_t length = Length_Strings(line);
  // Example: line "hello world", selection (5, 7) to (5, 12): from 7, to 12, search string
  // "world".
  int32_t from = std::clamp(sc, 1, length + 1);
  int32_t to = sl == el ? std::clamp(ec, from, length + 1) : length + 1;
  Substring_Strings(SearchString_EditState, line, from - 1, to - from);
  // The terminator is written explicitly at the string's length, limited to the buffer.
  SearchString_EditState[std::min(to - from, kLine - 1)] = 0;
  SelectActive_EditState = false;
  Redraw_EditDisplay(sl, sc, el, ec);
  // The cursor is put past the selection in the search direction, so the search does not find the
  // selected text itself.
  if (Forward_EditState) MoveCursor_EditDisplay(el, ec);
  else MoveCursor_EditDisplay(sl, sc);
  bool lineMode = DoSearchLine_EditState;
  // Line mode is switched off for this search so the text is searched as text; the user's setting
  // is restored after.
  DoSearchLine_EditState = false;
  FindNext_EditKeys(count);
  DoSearchLine_EditState = lineMode;
}

void Replace_EditKeys(int32_t count) {
  ClearUndo_EditUndo();
  // With a selection, the selection itself is replaced by count copies of the paste buffer.
  if (SelectActive_EditState) {
    SelectActive_EditState = false;
    DeleteSelectedText();
    PasteCount(count);
    return;
  }
  const int32_t length = Length_Strings(SearchString_EditState);
  // Without a selection, each round needs the cursor to be at the search string. It deletes the
  // string's length and pastes once; the cursor then sits after the pasted text, so the next round
  // goes on only if another occurrence follows at once.
  for (int32_t i = 0; i < count && AtString_EditUtility(SearchString_EditState); ++i) {
    Delete_EditDisplay(CursorLine_EditState, CursorColumn_EditState + length);
    PasteCount(1);
  }
}

// Replaces count occurrences, starting at the cursor. After each replacement it moves to the next
// occurrence unless already at one, and stops early when none is left.
void Substitute_EditKeys(int32_t count) {
  ClearUndo_EditUndo();
  // Nothing happens unless the cursor is on an occurrence.
  if (!AtString_EditUtility(SearchString_EditState)) return;
  for (int32_t i = 0; i < count; ++i) {
    Replace_EditKeys(1);
    if (!AtString_EditUtility(SearchString_EditState) && !FindString_EditUtility(SearchString_EditState)) break;
  }
}

// ---- help -----------------------------------------------------------------------------------------------

void Help_EditKeys(int32_t) {
  // Shows the key help in a modal window until a key or click, then rebuilds the editor's display.
  CursorHide_ANSITerm(Console_EditState);
  MessageClear_EditDisplay();
  SaveEditState_EditUtility();

  // The bounds start unlimited and are clipped to the active screen, then moved 10 down and 12
  // right and limited to 576 by 424. Font 22, size 10.
  WindowParameters p{-32768, -32768, 32767, 32767, 22, 10};
  ClipToActiveScreen_ModWindow(p);
  p.top = int16_t(p.top + 10);
  p.left = int16_t(p.left + 12);
  p.right = int16_t(std::min<int32_t>(p.right, p.left + 576));
  p.bottom = int16_t(std::min<int32_t>(p.bottom, p.top + 424));
  p.font = 22;
  p.size = 10;
  GraphicsWindow* window = Create_ModWindow(0, p, ModalDialog_ModWindow, "Editor Key Assignment", true, true, true);
  if (!window) return;
  Terminal* help = Create_ANSITerm(false, window);
  if (!help) {
    Remove_ModWindow(window);
    return;
  }
  // The help window's reference value points at its terminal.
  SetRefCon_PScreen(window->systemWindow, help);

  Terminal* console = Console_EditState;
  GraphicsWindow* consoleWindow = Window_EditState;
  const int32_t width = WindowWidth_EditState, height = WindowHeight_EditState, band = WindowBandSize_EditState;
  // The editor's console and window globals point at the help terminal while it is shown; the
  // saved values, including size and band, are put back before returning.
  Console_EditState = help;
  Window_EditState = window;
  const CursorShape shape = GetCursorShape_Mouse();
  SetArrowCursor_Mouse();

  for (;;) {
    uint8_t kind = 0, character = 0, modifiers = 0;
    // Events not delivered, or of kinds up to Consumed, are skipped. Update repaints the page;
    // activation changes are ignored; any other event ends the help.
    if (!NextEvent_ANSITerm(help, kind, character, modifiers) || kind <= Consumed_KeyKind) continue;
    if (kind == Update_KeyKind) {
      DrawHelp(help);
      continue;
    }
    if (kind == Activate_KeyKind || kind == Deactivate_KeyKind) continue;
    break;
  }

  SetCursorShape_Mouse(shape);
  Console_EditState = console;
  Window_EditState = consoleWindow;
  WindowWidth_EditState = width;
  WindowHeight_EditState = height;
  WindowBandSize_EditState = band;
  Close_ANSITerm(help);
  Remove_ModWindow(window);
  // Sets the edit buffer up again, so the editor's window is drawn anew after the help window
  // goes.
  SetupBuffer_EditUtility(EditBuffer_EditState, true, false, true);
}

// ---- keypad commands -----------------------------------------------------------------------------

namespace {

int32_t LineLength(int32_t line) { return RecordLength_BufferText(EditBuffer_EditState, line); }

// The line's text (empty for a line that does not exist).
std::string LineText(int32_t line) {
  char text[kLine + 1];
  text[0] = 0;
  Get_BufferText(EditBuffer_EditState, line, text);
  return std::string(text);
}

// The last line a cursor may be put on by a motion (line 1 of an empty text).
int32_t LastLine() { return std::max(LineCount(), 1); }

// Ends an active selection and redraws what it covered.
void EndSelection() {
  // The range is redrawn only when it is not empty.
  if (!SelectActive_EditState) return;
  int32_t sl, sc, el, ec;
  GetSelectRange_EditUtility(sl, sc, el, ec);
  SelectActive_EditState = false;
  if (sl != el || sc != ec) Redraw_EditDisplay(sl, sc, el, ec);
}

// Position order: earlier line, or same line and earlier column.
bool Before(int32_t l1, int32_t c1, int32_t l2, int32_t c2) { return l1 < l2 || (l1 == l2 && c1 < c2); }

// One undelete store: its text (cut to the store's capacity) and its flag.
template <size_t N>
void Keep(char (&store)[N], bool& lineBreak, const std::string& text, bool withLineBreak) {
  // The text is cut to the store's capacity by Assign_Strings; the flag tells Undelete whether a
  // line break goes with it.
  Assign_Strings(store, StrIn(text.c_str(), int32_t(text.size())));
  lineBreak = withLineBreak;
}

// Records a deletion from the cursor to the target for undo: a single step
// as the piece kept in the undelete store, longer ones as the range.
void RecordDeletion(bool forward, bool asPiece, const std::string& piece, bool lineBreak, int32_t line,
                    int32_t column) {
  // Undo kind 11 for a forward deletion, 10 for a backward one. A single step is kept as the
  // deleted piece; a longer one as the range from the cursor to the target.
  const uint8_t mode = forward ? 11 : 10;
  if (asPiece) {
    StoreString_EditUndo(mode, StrIn(piece.c_str(), int32_t(piece.size())), lineBreak, false);
  } else {
    StoreRange_EditUndo(mode, CursorLine_EditState, CursorColumn_EditState, line, column);
  }
}

// Deletes from the cursor to (line, column): the piece goes to the
// character or word undelete store and to undo, the display follows.
void DeleteTo(bool forward, bool word, int32_t count, const std::string& piece, bool lineBreak, int32_t line,
              int32_t column) {
  // Word deletions fill the word store, character deletions the character store; each deletion
  // replaces the store's previous contents.
  if (word) {
    Keep(DeletedWord_EditState, DeletedWordCR_EditState, piece, lineBreak);
  } else {
    Keep(DeletedChar_EditState, DeletedCharCR_EditState, piece, lineBreak);
  }
  RecordDeletion(forward, count == 1, piece, lineBreak, line, column);
  Delete_EditDisplay(line, column);
}

// Deletes count characters after the cursor (forward) or before it.
void DeleteChars(bool forward, int32_t count) {
  int32_t line = 0, column = 0;
  if (forward) {
    CharsForward_EditUtility(count, line, column);
  } else {
    CharsBackward_EditUtility(count, line, column);
  }
  // No movement (start or end of the text) means nothing to delete.
  if (line == CursorLine_EditState && column == CursorColumn_EditState) return;
  // A single character, or a line break: past the end of the line when
  // going back, at the start of the next one when going forward.
  const bool lineBreak = forward ? column == 1 : column > LineLength(line);
  const int32_t at = forward ? column - 1 : column;
  const std::string piece = lineBreak ? std::string() : LineText(line).substr(size_t(at - 1), 1);
  DeleteTo(forward, false, count, piece, lineBreak, line, column);
}

// Deletes count words after the cursor (forward) or before it.
void DeleteWords(bool forward, int32_t count) {
  // step is the column where the last word step began on the target line. The piece lies between
  // it and the target column, in the order of the direction.
  int32_t line = 0, column = 0, step = 0;
  if (forward) {
    WordsForward_EditUtility(count, line, column, step);
  } else {
    WordsBackward_EditUtility(count, line, column, step);
  }
  if (line == CursorLine_EditState && column == CursorColumn_EditState) return;
  // The last step's text on the target line; none when it crossed a line.
  const int32_t from = forward ? step : column, to = forward ? column : step;
  std::string piece;
  bool lineBreak = false;
  if (to > from) {
    piece = LineText(line).substr(size_t(from - 1), size_t(to - from));
  } else {
    // An empty span on another line than the cursor's means the last step only crossed a line
    // break.
    lineBreak = line != CursorLine_EditState;
  }
  DeleteTo(forward, true, count, piece, lineBreak, line, column);
}

// An active selection ends with the cursor at its start (or its end); that
// takes one step of the count.
void CollapseSelection(bool toEnd, int32_t& count) {
  // With count 1, an active selection is only collapsed and the cursor does not move further.
  if (!SelectActive_EditState) return;
  ClearUndo_EditUndo();
  int32_t sl, sc, el, ec;
  GetSelectRange_EditUtility(sl, sc, el, ec);
  EndSelection();
  if (toEnd) {
    MoveCursor_EditDisplay(el, ec);
  } else {
    MoveCursor_EditDisplay(sl, sc);
  }
  --count;
}

// Shows lines that were just inserted at the cursor: the cursor goes to
// (line, column); a full redraw when the maximum-line rule dropped lines.
void ShowInserted(bool dropped, int32_t line, int32_t column) {
  // After lines were dropped, the cursor is placed first, then the screen is rebuilt and the
  // cursor brought into view.
  if (dropped) {
    MoveCursor_EditDisplay(line, column);
    NewDisplay_EditDisplay();
    InsertionPoint_EditDisplay();
  } else {
    Insert_EditDisplay(line, column);
  }
}

// Types count copies of an undelete store's text.
void Undelete(const char* text, bool lineBreak, int32_t count) {
  Store_EditUndo(1);
  int32_t line = 0, column = 0;
  // A store flagged with a line break is inserted as count lines holding its text; room is made
  // first. A store without the flag inserts its text count times and adds no lines; an empty one
  // inserts nothing.
  if (lineBreak) {
    if (count <= 0) return;
    const bool dropped = MakeRoom_EditKeys(count);
    InsertLine_EditUtility(count, StrIn::C(text), line, column);
    ShowInserted(dropped, line, column);
  } else if (text[0] != 0) {
    InsertString_EditUtility(count, StrIn::C(text), line, column);
    Insert_EditDisplay(line, column);
  }
}

// Types count line breaks at the cursor.
void TypeLineBreaks(int32_t count) {
  Store_EditUndo(1);
  if (count <= 0 || !EditBuffer_EditState) return;
  const bool dropped = MakeRoom_EditKeys(count);
  int32_t line = 0, column = 0;
  InsertLine_EditUtility(count, "", line, column);
  ShowInserted(dropped, line, column);
}

char ToggledCase(char c, bool toLower) {
  // Only ASCII letters change; every other byte is returned as it is.
  if (toLower && c >= 'A' && c <= 'Z') return char(c - 'A' + 'a');
  if (!toLower && c >= 'a' && c <= 'z') return char(c - 'a' + 'A');
  return c;
}

}  // namespace

// ---- motion ----------------------------------------------------------------------------------------

void SetForward_EditKeys(int32_t) { Forward_EditState = true; }

void SetBackwards_EditKeys(int32_t) { Forward_EditState = false; }

void Char_EditKeys(int32_t count) {
  if (Forward_EditState) ArrowRight_EditKeys(count);
  else ArrowLeft_EditKeys(count);
}

void ArrowLeft_EditKeys(int32_t count) {
  ClearUndo_EditUndo();
  int32_t line = 0, column = 0;
  CharsBackward_EditUtility(count, line, column);
  MoveCursor_EditDisplay(line, column);
}

void ArrowRight_EditKeys(int32_t count) {
  ClearUndo_EditUndo();
  int32_t line = 0, column = 0;
  CharsForward_EditUtility(count, line, column);
  MoveCursor_EditDisplay(line, column);
}

void MoveLeft_EditKeys(int32_t count) {
  CollapseSelection(false, count);
  if (count > 0) ArrowLeft_EditKeys(count);
}

void MoveRight_EditKeys(int32_t count) {
  CollapseSelection(true, count);
  if (count > 0) ArrowRight_EditKeys(count);
}

void ArrowUp_EditKeys(int32_t count) {
  ClearUndo_EditUndo();
  MoveUpOrDown_EditKeys(int32_t(std::max<int64_t>(1, int64_t(CursorLine_EditState) - std::max(count, 0))));
}

void ArrowDown_EditKeys(int32_t count) {
  ClearUndo_EditUndo();
  const int64_t target = int64_t(CursorLine_EditState) + std::max(count, 0);
  // The target is at most the last line, or the cursor's own line when that already lies beyond
  // the text.
  MoveUpOrDown_EditKeys(int32_t(std::min<int64_t>(std::max<int64_t>(target, 1), std::max(LastLine(), CursorLine_EditState))));
}

void MoveUp_EditKeys(int32_t count) {
  EndSelection();
  ArrowUp_EditKeys(count);
}

void MoveDown_EditKeys(int32_t count) {
  EndSelection();
  ArrowDown_EditKeys(count);
}

void Word_EditKeys(int32_t count) {
  ClearUndo_EditUndo();
  int32_t line = 0, column = 0, step = 0;
  if (Forward_EditState) WordsForward_EditUtility(count, line, column, step);
  else WordsBackward_EditUtility(count, line, column, step);
  MoveCursor_EditDisplay(line, column);
}

void ToNextLine_EditKeys(int32_t count) {
  ClearUndo_EditUndo();
  const int32_t lines = LineCount();
  const int64_t n = std::max(count, 0);
  const int64_t cursor = CursorLine_EditState;
  if (Forward_EditState) {
    const int64_t target = cursor + n;
    // Forward: start of the line count lines below; past the text, the end of the last line.
    if (target > lines) MoveCursor_EditDisplay(LastLine(), LineLength(LastLine()) + 1);
    else MoveCursor_EditDisplay(int32_t(target), 1);
  } else {
    // Backward from the middle of a line, the first step only reaches the start of the cursor's
    // own line. Example: (10, 5) with count 2 goes to (9, 1); (10, 1) with count 2 goes to (8, 1).
    const int64_t steps = std::max<int64_t>(CursorColumn_EditState > 1 ? n - 1 : n, 0);
    MoveCursor_EditDisplay(int32_t(std::max<int64_t>(1, cursor - steps)), 1);
  }
}

void EOL_EditKeys(int32_t count) {
  ClearUndo_EditUndo();
  const int64_t n = std::max(count, 0);
  const int64_t cursor = CursorLine_EditState;
  int64_t target;
  if (Forward_EditState) {
    const bool onCharacter = CursorColumn_EditState <= LineLength(CursorLine_EditState);
    target = std::min<int64_t>(cursor + std::max<int64_t>(onCharacter ? n - 1 : n, 0), LastLine());
    target = std::max<int64_t>(target, 1);
  } else {
    if (cursor <= 1) {
      MoveCursor_EditDisplay(1, 1);
      return;
    }
    target = std::max<int64_t>(1, cursor - n);
  }
  MoveCursor_EditDisplay(int32_t(target), LineLength(int32_t(target)) + 1);
}

void Section_EditKeys(int32_t count) {
  ClearUndo_EditUndo();
  // A page is the window height less the band, at least 1. Example: height 24, band 4 gives 20
  // lines per count, clamped to the text.
  const int64_t page = std::max(WindowHeight_EditState - WindowBandSize_EditState, 1);
  const int64_t lines = page * std::max(count, 0);
  const int64_t target = Forward_EditState ? CursorLine_EditState + lines : CursorLine_EditState - lines;
  const int32_t line = int32_t(std::clamp<int64_t>(target, 1, LastLine()));
  const int32_t desired = DesiredColumn_EditState;
  MoveCursor_EditDisplay(line, std::min(desired, LineLength(line) + 1));
  // Kept like MoveUpOrDown_EditKeys, so paging returns to the same column.
  DesiredColumn_EditState = desired;
}

void Top_EditKeys(int32_t) {
  ClearUndo_EditUndo();
  MoveCursor_EditDisplay(1, 1);
}

void Bottom_EditKeys(int32_t) {
  ClearUndo_EditUndo();
  MoveCursor_EditDisplay(LastLine(), LineLength(LastLine()) + 1);
}

void MoveToBOL_EditKeys(int32_t) {
  ClearUndo_EditUndo();
  MoveCursor_EditDisplay(CursorLine_EditState, 1);
}

void Position_EditKeys(int32_t row, int32_t column) {
  ClearUndo_EditUndo();
  // Takes a screen row and column. Rows 0 and height + 1 name the lines just above and below the
  // shown ones, and the line is clamped to the text. Text column = screen column + first column,
  // clamped to the line. Band 0 is passed to DoMoveCursor_EditDisplay.
  row = std::clamp(row, 0, WindowHeight_EditState + 1);
  const int32_t line = std::clamp(FirstLine_EditState + row - 1, 1, LastLine());
  const int32_t c = std::clamp(column + FirstColumn_EditState, 1, LineLength(line) + 1);
  DoMoveCursor_EditDisplay(line, c, 0);
}

// ---- selection -----------------------------------------------------------------------------------------

void Select_EditKeys(int32_t) {
  ClearUndo_EditUndo();
  if (SelectActive_EditState) {
    Message_EditDisplay("Select range already active.");
    return;
  }
  // The anchor is the cursor; the selection is then the span between the anchor and wherever the
  // cursor moves.
  SelectLine_EditState = CursorLine_EditState;
  SelectColumn_EditState = CursorColumn_EditState;
  SelectActive_EditState = true;
}

void Reset_EditKeys(int32_t) {
  ClearUndo_EditUndo();
  EndSelection();
}

// ---- deletions ---------------------------------------------------------------------------------------------

void DeleteChar_EditKeys(int32_t count) { DeleteChars(true, count); }

void Rubout_EditKeys(int32_t count) { DeleteChars(false, count); }

void DeleteWord_EditKeys(int32_t count) { DeleteWords(true, count); }

void DeletePrevWord_EditKeys(int32_t count) { DeleteWords(false, count); }

void DeleteEOL_EditKeys(int32_t count) {
  const int32_t lines = LineCount();
  int32_t line = CursorLine_EditState, column = CursorColumn_EditState;
  if (line > lines) return;
  // Each step first goes to the line's end, then over its line break. Example: (4, 3) on a 10-char
  // line goes to (4, 11) with count 1 and to (5, 1) with count 2.
  for (int32_t i = 0; i < count; ++i) {
    if (column <= LineLength(line)) {
      column = LineLength(line) + 1;
    } else if (line < lines) {
      ++line;
      column = 1;
    } else {
      break;
    }
  }
  if (line == CursorLine_EditState && column == CursorColumn_EditState) return;
  // A deletion that ends on a line break keeps an empty text with the line-break flag. Otherwise
  // the store holds the text from the cursor (or column 1 on a later line) to the line's end.
  if (column == 1) {
    Keep(DeletedLine_EditState, DeletedLineCR_EditState, std::string(), true);
  } else {
    const int32_t from = line == CursorLine_EditState ? CursorColumn_EditState : 1;
    Keep(DeletedLine_EditState, DeletedLineCR_EditState, LineText(line).substr(size_t(from - 1)), false);
  }
  StoreRange_EditUndo(11, CursorLine_EditState, CursorColumn_EditState, line, column);
  Delete_EditDisplay(line, column);
}

void DeleteLine_EditKeys(int32_t count) {
  const int32_t lines = LineCount();
  const int32_t cursor = CursorLine_EditState;
  if (cursor > lines || count <= 0) return;
  int32_t line, column, touched;
  bool lineBreak;
  // When count reaches past the last line, the deletion stops at the end of the text and keeps no
  // line break.
  if (int64_t(cursor) + count > lines) {  // the end of the text is reached
    line = lines;
    column = LineLength(lines) + 1;
    touched = lines;
    lineBreak = false;
  } else {
    line = cursor + count;
    column = 1;
    touched = line - 1;
    lineBreak = true;
  }
  if (line == cursor && column == CursorColumn_EditState) return;
  const int32_t from = touched == cursor ? CursorColumn_EditState : 1;
  // The start is limited to the line's length, so a cursor past the line's end gives an empty
  // text.
  Keep(DeletedLine_EditState, DeletedLineCR_EditState, LineText(touched).substr(size_t(std::min<int32_t>(from - 1, LineLength(touched)))), lineBreak);
  // The exact range, so that undo puts back the rest of the line and its
  // line break where they were.
  StoreRange_EditUndo(11, cursor, CursorColumn_EditState, line, column);
  Delete_EditDisplay(line, column);
}

void DeleteBOL_EditKeys(int32_t count) {
  const int32_t cursor = CursorLine_EditState;
  if (count <= 0) return;
  int64_t start = cursor;
  int64_t steps = count - 1;
  if (CursorColumn_EditState <= 1 && cursor > 1) ++steps;
  const int32_t line = int32_t(std::max<int64_t>(1, start - steps));
  if (line == cursor && CursorColumn_EditState <= 1) return;
  // On the cursor's line the store keeps the text before the cursor. Otherwise it keeps the whole
  // first line, flagged with a line break.
  if (line == cursor) {
    Keep(DeletedLine_EditState, DeletedLineCR_EditState,
         LineText(line).substr(0, size_t(std::min(CursorColumn_EditState - 1, LineLength(line)))), false);
  } else {
    Keep(DeletedLine_EditState, DeletedLineCR_EditState, LineText(line), true);
  }
  // Undo kind 10 for the range from the start of the first line to the cursor.
  StoreRange_EditUndo(10, line, 1, cursor, CursorColumn_EditState);
  Delete_EditDisplay(line, 1);
}

void UndeleteChar_EditKeys(int32_t count) { Undelete(DeletedChar_EditState, DeletedCharCR_EditState, count); }

void UndeleteWord_EditKeys(int32_t count) { Undelete(DeletedWord_EditState, DeletedWordCR_EditState, count); }

void UndeleteLine_EditKeys(int32_t count) { Undelete(DeletedLine_EditState, DeletedLineCR_EditState, count); }

// ---- typing ----------------------------------------------------------------------------------------------------

void InsertCharacter_EditKeys(char character, int32_t count) {
  Store_EditUndo(1);
  // The undo step is stored even when there is no buffer to type into.
  if (!EditBuffer_EditState) return;
  int32_t line = 0, column = 0;
  InsertString_EditUtility(count, StrIn(&character, 0), line, column);
  Insert_EditDisplay(line, column);
}

void Return_EditKeys(int32_t count) {
  // The line breaks go in first; the cursor is then brought into view.
  TypeLineBreaks(count);
  InsertionPoint_EditDisplay();
}

void OpenLine_EditKeys(int32_t count) {
  Store_EditUndo(1);
  if (count <= 0 || !EditBuffer_EditState) return;
  const bool dropped = MakeRoom_EditKeys(count);
  // After the maximum-line rule, which may have moved the cursor up.
  const int32_t line0 = CursorLine_EditState, column0 = CursorColumn_EditState;
  int32_t line = 0, column = 0;
  InsertLine_EditUtility(count, "", line, column);
  ShowInserted(dropped, line, column);
  MoveCursor_EditDisplay(line0, column0);
}

void HorizontalTab_EditKeys(int32_t count) {
  Store_EditUndo(1);
  if (!EditBuffer_EditState) return;
  const int32_t length = LineLength(CursorLine_EditState);
  const int32_t column = std::max(CursorColumn_EditState, 1);
  const int32_t interval = std::max(TabInterval_EditState, 1);
  // Blanks up to the next tab stop. Example: interval 8 at column 11: 10 % 8 = 2, so 6 blanks
  // reach column 17.
  int32_t blanks = interval - ((column - 1) % interval);
  if (FixHorizontalTab_EditState) {
    // Fixed tabs: nothing is inserted when even one stop would overflow the line. The other count
    // - 1 stops are added only as far as the line's capacity allows.
    if (blanks + length > kLine) return;
    const int32_t more = std::min(std::max(count, 1) - 1, (kLine - blanks - length) / interval);
    blanks += more * interval;
  } else {
    if (CursorLine_EditState > 1) {
      const std::string above = LineText(CursorLine_EditState - 1);
      const int32_t n = int32_t(above.size());
      if (n > 1) {
        // Aligned tabs ignore the count. They skip the rest of the word above the cursor, then its
        // blanks, to reach the next word's column. Example: above "int  value", cursor column 1: k
        // passes "int" to 4, the blanks to 6, so 5 blanks. With no word there, the tab-stop value
        // stays.
        int32_t k = column;
        while (k <= n && above[size_t(k - 1)] != ' ') ++k;
        while (k <= n && above[size_t(k - 1)] == ' ') ++k;
        if (k <= n) blanks = k - column;
      }
    }
    blanks = std::min(blanks, kLine - length);
  }
  if (blanks <= 0) return;
  if (CursorColumn_EditState < 1) CursorColumn_EditState = 1;
  int32_t line = 0, end = 0;
  InsertString_EditUtility(blanks, " ", line, end);
  Insert_EditDisplay(line, end);
}

void SpecialInsert_EditKeys(int32_t count) {
  // The character is the count's low byte. Example: 321 & 0xFF = 65. A low byte of 0 is refused.
  const uint8_t code = uint8_t(count & 0xFF);
  if (code == 0) {
    Message_EditDisplay("Illegal character value for Special Insert.");
    return;
  }
  InsertCharacter_EditKeys(char(code), 1);
}

void Rewrite_EditKeys(int32_t) { NewDisplay_EditDisplay(); }

void CopyLine_EditKeys(int32_t) {
  if (!EditBuffer_EditState) return;
  const int32_t line = CursorLine_EditState;
  const bool following = line < LineCount();
  // Copies the current line into the line undelete store without changing the text. The line-break
  // flag is set only when a line follows. The cursor then moves on, so repeated presses walk down
  // the text.
  Keep(DeletedLine_EditState, DeletedLineCR_EditState, LineText(line), following);
  if (following) MoveCursor_EditDisplay(line + 1, 1);
  else MoveCursor_EditDisplay(LastLine(), LineLength(LastLine()) + 1);
}

void ChangeCase_EditKeys(int32_t count) {
  if (!EditBuffer_EditState) return;
  int32_t l1, c1, l2, c2, line, column;
  uint8_t kind;
  // With a selection, the range is the selection and the cursor stays. Undo kind 7 when the cursor
  // is before the anchor, 6 otherwise.
  if (SelectActive_EditState) {
    GetSelectRange_EditUtility(l1, c1, l2, c2);
    kind = Before(CursorLine_EditState, CursorColumn_EditState, SelectLine_EditState, SelectColumn_EditState) ? 7 : 6;
    line = CursorLine_EditState;
    column = CursorColumn_EditState;
    EndSelection();
  } else if (AtString_EditUtility(SearchString_EditState)) {
    l1 = l2 = line = CursorLine_EditState;
    c1 = column = CursorColumn_EditState;
    c2 = c1 + Length_Strings(SearchString_EditState);
    kind = 7;
  } else if (Forward_EditState) {
    l1 = CursorLine_EditState;
    c1 = CursorColumn_EditState;
    CharsForward_EditUtility(count, l2, c2);
    line = l2;
    column = c2;
    kind = 6;
  } else {
    // Backward, the range is the char under the cursor and count - 1 chars before it; the cursor
    // ends one char before the range. Example: (2, 5) with count 3: range (2, 3) to (2, 6), cursor
    // (2, 2).
    CharsForward_EditUtility(1, l2, c2);
    CharsBackward_EditUtility(std::max(count - 1, 0), l1, c1);
    // One character before the range's start.
    const int32_t savedLine = CursorLine_EditState, savedColumn = CursorColumn_EditState;
    CursorLine_EditState = l1;
    CursorColumn_EditState = c1;
    CharsBackward_EditUtility(1, line, column);
    CursorLine_EditState = savedLine;
    CursorColumn_EditState = savedColumn;
    kind = 8;
  }
  CursorLine_EditState = line;
  CursorColumn_EditState = column;
  StoreRange_EditUndo(kind, l1, c1, l2, c2);

  const std::string first = LineText(l1);
  bool toLower = false, change = false;
  // The first char of the range decides: an upper-case letter makes the whole range lower case, a
  // lower-case one makes it upper case. Any other char changes nothing, but the cursor still moves
  // and the range is redrawn.
  if (c1 <= int32_t(first.size())) {
    const char c = first[size_t(c1 - 1)];
    if (c >= 'A' && c <= 'Z') toLower = change = true;
    else if (c >= 'a' && c <= 'z') change = true;
  }
  if (change) {
    for (int32_t l = l1; l <= l2; ++l) {
      std::string text = LineText(l);
      const int32_t length = int32_t(text.size());
      const int32_t from = l == l1 ? c1 : 1;
      const int32_t to = std::min(l == l2 ? c2 : length + 1, length + 1);
      bool changed = false;
      for (int32_t k = from; k < to; ++k) {
        char& c = text[size_t(k - 1)];
        const char n = ToggledCase(c, toLower);
        changed = changed || n != c;
        c = n;
      }
      // Only lines whose text changed are written back to the buffer.
      if (changed) Replace_BufferText(EditBuffer_EditState, l, StrIn(text.c_str(), int32_t(text.size())));
    }
  }
  MoveCursor_EditDisplay(line, column);
  Redraw_EditDisplay(l1, c1, l2, c2);
}
