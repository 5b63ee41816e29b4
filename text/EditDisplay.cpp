/*
 * Draws the editor's buffer into its console terminal with ANSI-style calls and keeps the window
 * position (FirstLine/FirstColumn) and cursor state in EditState in step. Redraw_EditDisplay is
 * the one line painter: it clips a range to the visible rows and columns, ends over-long lines
 * with '|', and shows the selection in bold. Cursor moves, insertions, deletions and scrolls shift
 * rows already on screen with insert/delete-line and redraw only the uncovered lines, falling back
 * to a full redraw for large jumps. Most paths end in PlaceCursor, which also writes the
 * line/column indicator. InitModule_EditDisplay hands the scroll-bar callbacks and the line
 * editor's key source to this module.
 */
#include "text/EditDisplay.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "core/BufferText.h"
#include "core/Strings.h"
#include "dialogs/ModDialogUt.h"
#include "dialogs/ScrollBars.h"
#include "text/EditKeys.h"
#include "text/EditUtility.h"
#include "text/LineEditor.h"
#include "window/ANSITerm.h"
#include "window/EditState.h"
#include "window/ModWindow.h"

// Optional hook called before every key read in InputKey_EditDisplay; when null it is skipped.
CursorProc_EditDisplay SetCursor_EditDisplay = nullptr;

namespace {

bool initialized = false;

constexpr int32_t kLine = kLineCapacity_EditState;  // characters of one line

int32_t Lines() { return RecordCount_BufferText(EditBuffer_EditState); }
int32_t H() { return WindowHeight_EditState; }
int32_t W() { return WindowWidth_EditState; }
// Last visible buffer column: with FirstColumn 0 and width 80 it is 80; scrolled to FirstColumn 20
// it is 100.
int32_t RightColumn() { return FirstColumn_EditState + WindowWidth_EditState; }  // R: last visible column

// (l1, c1) before (l2, c2).
bool Before(int32_t l1, int32_t c1, int32_t l2, int32_t c2) { return l1 < l2 || (l1 == l2 && c1 < c2); }

// Line n of the edit buffer (empty beyond the text); its length.
int32_t FetchLine(int32_t n, char (&text)[kLine + 1]) {
  text[0] = 0;
  Get_BufferText(EditBuffer_EditState, n, text);
  return Length_Strings(text);
}

// Writes columns [from, to) of a line (1-based, clipped to its length).
void WriteColumns(const char* text, int32_t length, int32_t from, int32_t to) {
  // Example: for "hello" (length 5), from 2 to 10, to is clipped to 6, so columns 2..5 ("ello")
  // are written; an empty or inverted range writes nothing.
  from = std::max(from, 1);
  to = std::min(to, length + 1);
  if (to <= from) return;
  Write_ANSITerm(Console_EditState, StrIn(text + from - 1, to - from - 1));
}

// The terminal shows messages on its last text row (it has no strip along
// the window's bottom edge beside the scroll bar): the same rule as the
// terminal's.
bool MessageOnLastRow(const Terminal* t) {
  // False only for a whole-window terminal whose descriptor size is 14 or less;
  // RestoreLastLine_EditDisplay redraws the last text row only when this is true.
  return !(t->WholeWindow && t->Descriptor && t->Descriptor->size <= 14);
}

void UpdateBars() { Update_ScrollBars(Console_EditState); }

// The line/column indicator (unless a message is showing), then the
// terminal cursor at the editor's cursor. A cursor outside the window's
// rows is not shown.
void PlaceCursor() {
  Terminal* t = Console_EditState;
  if (!t) return;
  // The indicator is skipped while a message is active, so it never overwrites one.
  if (ShowLineNumbers_EditState && !MessageActive_EditState) {
    char indicator[64];
    std::snprintf(indicator, sizeof indicator, "line: %d;  column: %d", int(CursorLine_EditState),
                  int(CursorColumn_EditState));
    StartMessage_ANSITerm(t);
    Write_ANSITerm(t, StrIn::C(indicator));
    EndMessage_ANSITerm(t);
  }
  int32_t row = CursorLine_EditState - FirstLine_EditState + 1;
  if (row < 1 || row > H()) row = 0;
  // A cursor right of the window is placed one past the last column (W+1); otherwise the column is
  // relative to FirstColumn.
  int32_t column = CursorColumn_EditState > RightColumn() ? W() + 1 : CursorColumn_EditState - FirstColumn_EditState;
  CUP_ANSITerm(t, row, column);
}

// Moves the window by whole rows at the top of the scroll region: n > 0
// deletes n rows (the text moves up), n < 0 inserts -n rows.
void ShiftRows(int32_t n) {
  Terminal* t = Console_EditState;
  // Row 1 is the top of the current scroll region, and deleting or inserting there moves every row
  // below it within that region.
  CUP_ANSITerm(t, 1, 1);
  if (n > 0) DL_ANSITerm(t, n);
  else IL_ANSITerm(t, -n);
}

// Scroll region rows 1..bottom for one row operation, then the whole window.
void RegionRows(int32_t bottom, bool insert, int32_t n) {
  Terminal* t = Console_EditState;
  // Limits the scroll region to rows 1..bottom so rows below it stay put. It then widens the
  // region again to a large bottom so later row operations act on the whole window.
  DECSTBM_ANSITerm(t, 1, bottom);
  CUP_ANSITerm(t, 1, 1);
  if (insert) IL_ANSITerm(t, n);
  else DL_ANSITerm(t, n);
  DECSTBM_ANSITerm(t, 1, 32767);
}

void DrawLines(int32_t from, int32_t to) {  // lines from..to whole
  // Redraws from the start of line from to the start of line to+1, so whole lines are drawn; to <
  // from draws nothing.
  if (to >= from) Redraw_EditDisplay(from, 1, to + 1, 1);
}

}  // namespace

// The initialized flag makes repeated calls do nothing, so modules can each call this without
// re-wiring.
void InitModule_EditDisplay() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_BufferText();
  InitModule_EditState();
  InitModule_ANSITerm();
  InitModule_ModWindow();
  InitModule_ScrollBars();
  InitModule_LineEditor();
  InitModule_EditUtility();
  InitModule_EditKeys();
  // The scroll bars of the editor console call back into this module to scroll, set the position
  // and redraw everything.
  EditDisplay_ScrollBars.scroll = Scroll_EditDisplay;
  EditDisplay_ScrollBars.setPosition = SetPosition_EditDisplay;
  EditDisplay_ScrollBars.newDisplay = NewDisplay_EditDisplay;
  // The line editor reads its keys through InputKey_EditDisplay, so trace replay and recording
  // apply to it too.
  EditorKeySource_LineEditor = InputKey_EditDisplay;
}

// ---- drawing ------------------------------------------------------------------------------

void Redraw_EditDisplay(int32_t fromLine, int32_t fromColumn, int32_t toLine, int32_t toColumn) {
  Terminal* t = Console_EditState;
  // A negative first column would make every screen column wrong, so it is clamped to 0 before R
  // is taken.
  if (FirstColumn_EditState < 0) FirstColumn_EditState = 0;
  const int32_t R = RightColumn();
  // An end past the right edge becomes R+1 (the whole visible rest), and a start past it moves to
  // the next line's first column.
  if (toColumn > R) toColumn = R + 1;
  if (fromColumn > R) {
    ++fromLine;
    fromColumn = 1;
  }
  const int32_t first = FirstLine_EditState;
  const int32_t last = first + H() - 1;
  // A range starting above the window begins at the top row's first column. One ending below the
  // window ends at the start of the line after the last row.
  if (fromLine < first) {
    fromLine = first;
    fromColumn = 1;
  }
  if (fromLine > last || toLine < first) {
    PlaceCursor();
    return;
  }
  if (toLine > last) {
    toLine = last + 1;
    toColumn = 1;
  }
  // The terminal is checked only after clipping, so an empty range or a missing terminal still
  // ends with PlaceCursor, which returns at once without a terminal.
  if (!Before(fromLine, fromColumn, toLine, toColumn) || !t) {
    PlaceCursor();
    return;
  }

  // The part of the selection inside the drawn range.
  bool highlight = false;
  int32_t sl = 0, sc = 0, el = 0, ec = 0;
  if (SelectActive_EditState) {
    // The selection (sl,sc)..(el,ec) is narrowed to the drawn range and to R. It is highlighted
    // only if something is left, for example a selection wholly right of the window.
    GetSelectRange_EditUtility(sl, sc, el, ec);
    if (Before(sl, sc, toLine, toColumn) && Before(fromLine, fromColumn, el, ec)) {
      if (Before(sl, sc, fromLine, fromColumn)) {
        sl = fromLine;
        sc = fromColumn;
      }
      if (Before(toLine, toColumn, el, ec)) {
        el = toLine;
        ec = toColumn;
      }
      sc = std::min(sc, R);
      ec = std::min(ec, R);
      highlight = Before(sl, sc, el, ec);
    }
  }

  char text[kLine + 1];
  for (int32_t line = fromLine; line <= toLine; ++line) {
    // The last line is drawn only up to toColumn; a toColumn of 1 means nothing of it is drawn.
    if (line == toLine && toColumn <= 1) break;
    int32_t length = FetchLine(line, text);
    // Lines longer than the window's right column are cut at R with '|' in column R. For example,
    // with R = 80, a 100-character line shows 79 characters and '|'. With R below 1 the length
    // becomes 0.
    if (length > R) {
      if (R >= 1) {
        text[R - 1] = '|';
        text[R] = 0;
      }
      length = std::max(R, 0);
    }
    int32_t column = line == fromLine ? fromColumn : 1;
    int32_t end = line == toLine ? toColumn : length + 1;
    CUP_ANSITerm(t, line - first + 1, column - FirstColumn_EditState);
    // On the selection's first line the text before sc is written plain, then bold starts. On its
    // last line the text up to ec is written bold, then normal attributes return. A selection on
    // one line passes both steps in turn.
    if (highlight && line == sl) {
      WriteColumns(text, length, column, std::min(sc, end));
      column = std::max(column, sc);
      SGR_ANSITerm(t, 1);
    }
    if (highlight && line == el) {
      WriteColumns(text, length, column, std::min(ec, end));
      column = std::max(column, ec);
      SGR_ANSITerm(t, 0);
    }
    WriteColumns(text, length, column, end);
    // Every line but the last is erased to the end of the row after its text. The erase starts at
    // column 1 at the latest, so a line that ends in hidden columns still clears its row.
    if (line < toLine) {
      // Erase from the screen's first column at the earliest, even when
      // the line ended in the hidden columns.
      int32_t row = 0, screenColumn = 0;
      GetCUP_ANSITerm(t, row, screenColumn);
      if (screenColumn < 1) CUP_ANSITerm(t, row, 1);
      ELe_ANSITerm(t);
    }
  }
  // Normal attributes are restored in case the range ended inside the selection.
  SGR_ANSITerm(t, 0);
  PlaceCursor();
}

void DrawDisplay_EditDisplay() {
  DrawLines(FirstLine_EditState, FirstLine_EditState + H() - 1);
  // With no rows DrawLines draws nothing and so never reaches PlaceCursor; it is called here
  // instead.
  if (H() <= 0) PlaceCursor();
  UpdateBars();
}

void NewDisplay_EditDisplay() {
  Terminal* t = Console_EditState;
  // The erase also removes any message, so an active message is shown again from its stored text.
  // The window is then validated so no pending update repeats the drawing.
  SGR_ANSITerm(t, 0);
  EDc_ANSITerm(t);
  DrawDisplay_EditDisplay();
  if (MessageActive_EditState) {
    char text[256];
    Assign_Strings(text, MessageText_EditState);
    Message_EditDisplay(text);
  }
  Validate_ModWindow(Window_EditState);
}

// ---- cursor ---------------------------------------------------------------------------------

void MoveCursor_EditDisplay(int32_t line, int32_t column) {
  DoMoveCursor_EditDisplay(line, column, WindowBandSize_EditState);
}

// Chooses the first line F so that line L stays at least B rows from either edge. Example: h = 20,
// B = 3, first = 10, N = 100. L = 12 gives F = 9, and L = 27 gives F = 27 - 20 + 3 + 1 = 11, which
// puts L on row 17. Near the start F is 1; near the end it is N-h+1.
void DoMoveCursor_EditDisplay(int32_t L, int32_t K, int32_t B) {
  const int32_t N = Lines();
  const int32_t h = H();
  const int32_t first = FirstLine_EditState;
  if (K < 1) K = 1;
  int32_t F;
  if (N <= h || L <= B) {
    F = 1;
  } else if (L > N - B) {
    F = N - h + 1;
  } else {
    F = first;
    if (L < first + B) F = L - B;
    else if (L >= first + h - B) F = L - h + B + 1;
  }
  const int32_t oldLine = CursorLine_EditState;
  const int32_t oldColumn = CursorColumn_EditState;
  CursorLine_EditState = L;
  CursorColumn_EditState = K;
  // An explicit move resets the column that up/down moves aim for.
  DesiredColumn_EditState = K;
  Scrolled_EditState = false;

  // A column off the left makes K the first visible column (FirstColumn = K-1). A column off the
  // right makes K the last (K-W; for example W = 80, K = 100 gives FirstColumn 20). Either way the
  // whole window is redrawn.
  if (K <= FirstColumn_EditState || K > RightColumn()) {
    FirstColumn_EditState = K <= FirstColumn_EditState ? K - 1 : K - W();
    FirstLine_EditState = F;
    NewDisplay_EditDisplay();
    return;
  }
  // When the window moves by a whole height or more, or the old cursor line falls outside the new
  // window, the lines are redrawn in place rather than shifted.
  if (std::abs(F - first) >= h || oldLine < F || oldLine > F + h - 1) {
    FirstLine_EditState = F;
    DrawDisplay_EditDisplay();
    return;
  }
  // The stretch between the old and the new cursor is redrawn so the selection highlight follows
  // the cursor.
  if (SelectActive_EditState) {
    if (Before(L, K, oldLine, oldColumn)) Redraw_EditDisplay(L, K, oldLine, oldColumn);
    else Redraw_EditDisplay(oldLine, oldColumn, L, K);
  }
  if (F < first) {
    int32_t n = first - F;
    FirstLine_EditState = F;
    ShiftRows(-n);
    DrawLines(F, F + n - 1);
  } else if (F > first) {
    int32_t n = F - first;
    FirstLine_EditState = F;
    ShiftRows(n);
    DrawLines(F + h - n, F + h - 1);
  }
  PlaceCursor();
  UpdateBars();
}

void InsertionPoint_EditDisplay() {
  MoveCursor_EditDisplay(CursorLine_EditState, CursorColumn_EditState);
  UpdateBars();
}

// ---- insertions and deletions ------------------------------------------------------------------

void Insert_EditDisplay(int32_t l1, int32_t k1) {
  // The text has already been inserted; (l0,k0) is the cursor before and (l1,k1) after. An anchor
  // on a later line moves down by l1-l0, and one after the cursor on the same line moves with it
  // onto line l1.
  const int32_t l0 = CursorLine_EditState;
  const int32_t k0 = CursorColumn_EditState;
  CursorLine_EditState = l1;
  CursorColumn_EditState = k1;
  DesiredColumn_EditState = k1;
  if (SelectLine_EditState > l0) {
    SelectLine_EditState += l1 - l0;
  } else if (SelectLine_EditState == l0 && SelectColumn_EditState > k0) {
    SelectLine_EditState = l1;
    SelectColumn_EditState += k1 - k0;
  }
  int32_t n = l1 - l0;
  if (n > 0 && Console_EditState) {
    const int32_t h = H();
    const int32_t first = FirstLine_EditState;
    const int32_t r = l0 - first + 1;
    // k counts the window rows that lay past the buffer's end before the insertion. For example,
    // first = 1, h = 20, 15 lines now with n = 3 gives k = 8, capped to 3. With no such rows, k is
    // the number of rows needed to bring a cursor in the upper half down to the middle.
    int32_t k = (first + h - 1) - (Lines() - n);
    if (k <= 0) k = l0 < first + h / 2 ? first + h / 2 - l0 : 0;
    if (k > 0) {
      k = std::min(k, n);
      // Blank rows are opened below the cursor row only when they fit inside the window.
      if (k < h - r) {
        CUP_ANSITerm(Console_EditState, r + 1, 1);
        IL_ANSITerm(Console_EditState, k);
      }
      n -= k;
    }
    // Rows that are not opened below make the window scroll. The lines above the cursor are
    // deleted from the top of the region 1..r, and FirstLine moves down by the same count.
    if (n > 0 && n < r) RegionRows(r, false, n);
    if (n > 0) FirstLine_EditState += n;
  }
  // The old cursor line through the new one is redrawn, since its text changed and the new lines'
  // rows are blank.
  Redraw_EditDisplay(l0, k0, l1 + 1, 1);
  InsertionPoint_EditDisplay();
}

void Delete_EditDisplay(int32_t pl, int32_t pk) {
  // Brings the window to the cursor first, so the row arithmetic below starts from a window that
  // shows it.
  InsertionPoint_EditDisplay();
  const int32_t cl = CursorLine_EditState;
  const int32_t ck = CursorColumn_EditState;
  if (pl == cl && pk == ck) return;
  int32_t fl, fk, tl, tk;
  // The range is ordered so (fl,fk) comes first. The cursor ends at the start of the range
  // whichever end it was on.
  if (Before(cl, ck, pl, pk)) {
    fl = cl, fk = ck, tl = pl, tk = pk;
  } else {
    fl = pl, fk = pk, tl = cl, tk = ck;
    CursorLine_EditState = pl;
    CursorColumn_EditState = pk;
  }
  DesiredColumn_EditState = CursorColumn_EditState;

  // The anchor follows the text.
  if (SelectLine_EditState > tl) {
    SelectLine_EditState -= tl - fl;
  } else if (SelectLine_EditState == tl && SelectColumn_EditState >= tk) {
    SelectLine_EditState = fl;
    SelectColumn_EditState = fk + (SelectColumn_EditState - tk);
  } else if (Before(fl, fk, SelectLine_EditState, SelectColumn_EditState)) {
    SelectLine_EditState = fl;
    SelectColumn_EditState = fk;
  }

  // The buffer: line fl becomes its head joined to line tl from column tk.
  BufferHandle b = EditBuffer_EditState;
  char head[kLine + 1];
  FetchLine(fl, head);
  // head keeps the first fk-1 characters of line fl; for example, fk = 4 keeps 3 characters.
  head[std::clamp(fk - 1, 0, kLine)] = 0;
  const int32_t d = tl - fl;
  // Removing d lines from fl puts the old line tl at position fl. Its text from column tk is then
  // joined to head: head "abc", tail "xyzw" and tk = 3 give "abczw".
  if (d > 0) Remove_BufferText(b, fl, d);
  // If line fl no longer exists after the removal, head alone is appended as the new last line.
  if (RecordCount_BufferText(b) < fl) {
    Append_BufferText(b, head);
  } else {
    char tail[kLine + 1];
    int32_t length = FetchLine(fl, tail);
    char joined[kLine + 1];
    Assign_Strings(joined, head);
    // A tk past the tail's end joins nothing, leaving only head.
    if (tk >= 1 && tk <= length) Concat_Strings(joined, StrIn(tail + tk - 1, kLine - (tk - 1)));
    Replace_BufferText(b, fl, joined);
  }

  if (d > 0 && Console_EditState) {
    const int32_t h = H();
    const int32_t oldFirst = FirstLine_EditState;
    int32_t first = oldFirst;
    int32_t last = first + h - 1;
    const int32_t above = first - 1;
    // below counts the lines that were past the window before the deletion. middle is the line on
    // the window's centre row. Lines pulled up from below fill the gap only while tl lies beyond
    // the middle.
    const int32_t below = std::max(0, Lines() + d - last);
    const int32_t middle = first + h / 2 - 1;
    // The removed rows are made up by pulling lines up from below (pull) and by moving the window
    // up (down). For example, h = 20, first = 31, d = 5, tl = 50 gives middle 40 and pull =
    // min(10, 5, below). down is capped by the lines above the window, and the rest is pulled.
    int32_t pull = tl > middle ? std::min({tl - middle, d, below}) : 0;
    int32_t down = d - pull;
    if (down > above) {
      down = above;
      pull = d - above;
    }
    if (down > 0) {
      first -= down;
      last -= down;
      FirstLine_EditState = first;
      // When the window's old top lay above fl, rows 1..fl's row are pushed down by inserting down
      // rows at the top, and the down lines uncovered there are drawn.
      if (oldFirst < fl) {
        RegionRows(fl - first + 1, true, down);
        DrawLines(first, first + down - 1);
      } else {
        // The rows were not moved: everything above the cursor, and the
        // head of its line, is drawn anew.
        Redraw_EditDisplay(first, 1, fl, fk);
      }
    }
    if (pull > 0) {
      // Rows below the cursor row are deleted and the lines exposed at the bottom drawn, but only
      // if tl was on screen and the row after fl is inside the window. Otherwise everything below
      // the cursor is redrawn.
      if (tl <= oldFirst + h - 1 && fl - first + 2 <= h) {
        CUP_ANSITerm(Console_EditState, fl - first + 2, 1);
        DL_ANSITerm(Console_EditState, pull);
        DrawLines(last - pull + 1, last);
      } else {
        DrawLines(fl + 1, last);
      }
    }
  }
  // The cursor line is redrawn whole because its text is now the joined line.
  Redraw_EditDisplay(CursorLine_EditState, CursorColumn_EditState, CursorLine_EditState + 1, 1);
  InsertionPoint_EditDisplay();
}

// ---- scrolling -----------------------------------------------------------------------------------

void SetPosition_EditDisplay(int32_t firstLine, int32_t) {
  const int32_t h = H();
  // The new first line is clamped to 1..Lines-h+1, with the lower bound applied last, so a buffer
  // shorter than the window gives 1.
  int32_t f = std::min(firstLine, Lines() - h + 1);
  f = std::max(f, 1);
  // Scrolled is set even when nothing moves.
  Scrolled_EditState = true;
  const int32_t move = f - FirstLine_EditState;
  if (move == 0) return;
  FirstLine_EditState = f;
  // A one-line move shifts the rows and draws the single line uncovered at the bottom or top; any
  // larger move redraws everything.
  if (move == 1 || move == -1) {
    ShiftRows(move);
    if (move == 1) DrawLines(f + h - 1, f + h - 1);
    else DrawLines(f, f);
    UpdateBars();
  } else {
    NewDisplay_EditDisplay();
  }
}

void Scroll_EditDisplay(uint8_t kind) {
  const int32_t first = FirstLine_EditState;
  // A page is the window height less the band; for example, 20 rows with a band of 3 move 17
  // lines. Other kinds are ignored.
  const int32_t page = H() - WindowBandSize_EditState;
  switch (kind) {
    case CursorUp_KeyKind: SetPosition_EditDisplay(first - 1); break;
    case CursorDown_KeyKind: SetPosition_EditDisplay(first + 1); break;
    case PageUp_KeyKind: SetPosition_EditDisplay(first - page); break;
    case PageDown_KeyKind: SetPosition_EditDisplay(first + page); break;
    default: break;
  }
}

void ResetCursorPosition_EditDisplay() {
  // last is at least 1 so an empty buffer still gives a valid clamp range.
  const int32_t last = std::max(1, Lines());
  const int32_t line = CursorLine_EditState;
  auto move = [last](int32_t l) { MoveUpOrDown_EditKeys(std::clamp(l, 1, last)); };
  // The cursor steps one line away and back through MoveUpOrDown_EditKeys, each target clamped to
  // 1..last. Beyond the band it steps up first, otherwise down first.
  if (line > WindowBandSize_EditState) {
    move(line - 1);
    move(line);
  } else {
    move(line + 1);
    move(line);
  }
  UpdateBars();
}

// ---- messages -----------------------------------------------------------------------------------

void Message_EditDisplay(StrIn text) {
  // The message is marked active and stored even without a terminal, so NewDisplay_EditDisplay can
  // show it later.
  MessageActive_EditState = true;
  char kept[256];
  Assign_Strings(kept, text);  // a copy first: text may be the stored message itself
  Assign_Strings(MessageText_EditState, kept);
  Terminal* t = Console_EditState;
  if (!t) return;
  SGR_ANSITerm(t, 1);
  StartMessage_ANSITerm(t);
  int32_t width = W();
  // A message wider than the window is cut to W-1 characters with '|' last. For example, W = 10
  // and a 15-character message show 8 characters and '|'. Only the copy on screen is cut; the
  // stored text stays whole.
  if (Length_Strings(kept) > width && width >= 1) {
    kept[width - 1] = 0;
    if (width >= 2) kept[width - 2] = '|';
  }
  Write_ANSITerm(t, kept);
  EndMessage_ANSITerm(t);
  SGR_ANSITerm(t, 0);
}

void MessageClear_EditDisplay() {
  // Only an active message is cleared, so calling this again does no drawing.
  if (!MessageActive_EditState) return;
  MessageActive_EditState = false;
  RestoreLastLine_EditDisplay();
}

void RestoreLastLine_EditDisplay() {
  Terminal* t = Console_EditState;
  if (!t) return;
  ClearMessage_ANSITerm(t);
  // The buffer line on the window's last row is redrawn only when the terminal puts messages on
  // that row. PlaceCursor then shows the indicator again if line numbers are on.
  if (MessageOnLastRow(t) && H() > 0) {
    int32_t line = FirstLine_EditState + H() - 1;
    Redraw_EditDisplay(line, 1, line + 1, 1);
  }
  PlaceCursor();
}

bool InquireText_EditDisplay(StrIn prompt, StrOut answer, uint8_t& kind, uint8_t& character, uint8_t& modifiers) {
  Terminal* t = Console_EditState;
  // Without a terminal, no key is read, the key outputs are zeroed and the result is false.
  if (!t) {
    kind = character = modifiers = 0;
    return false;
  }
  SGR_ANSITerm(t, 1);
  StartMessage_ANSITerm(t);
  Write_ANSITerm(t, prompt);
  const int32_t saved = DisplayLength_LineEditor;
  const int32_t promptLength = Length_Strings(prompt);
  // The answer field gets the width left after the prompt, but never less than 2. The line
  // editor's own width is restored afterwards.
  DisplayLength_LineEditor = W() < promptLength + 2 ? 2 : W() - promptLength;
  ReadEditorString_LineEditor(answer);
  DisplayLength_LineEditor = saved;
  kind = LastKeyCode_LineEditor;
  character = LastKeyChar_LineEditor;
  modifiers = LastModifiers_LineEditor;
  EndMessage_ANSITerm(t);
  RestoreLastLine_EditDisplay();
  PlaceCursor();
  // A key-kind event (below Mouse_KeyKind) ends the answer and gives true. Any other event is
  // handed back through ReadAgain_ANSITerm for the caller's next read, and the result is false.
  if (kind < Mouse_KeyKind) return true;
  ReadAgain_ANSITerm(t);
  return false;
}

// ---- keys --------------------------------------------------------------------------------------------

void InputKey_EditDisplay(uint8_t& kind, uint8_t& character, uint8_t& modifiers) {
  if (SetCursor_EditDisplay) SetCursor_EditDisplay();
  // In state 1 recorded events are replayed until the entry index reaches the limit or the table's
  // end. After that, tracing is turned off. In state 2 live events are read, and key events, not
  // mouse ones, are recorded while the table has room. Any other state just reads live events.
  switch (TraceState_EditState) {
    case 1:
      if (TraceEntry_EditState >= 0 && TraceEntry_EditState < TraceLimit_EditState &&
          TraceEntry_EditState < kTraceEntries_EditState) {
        const EditTraceEvent& e = TraceData_EditState[TraceEntry_EditState++];
        modifiers = e.modifiers;
        kind = e.kind;
        character = e.character;
      } else {
        // The call that ends replay reads no event, so its outputs are left as they came in.
        TraceState_EditState = 0;
      }
      break;
    case 2: {
      bool came = NextEvent_ANSITerm(Console_EditState, kind, character, modifiers);
      if (came && kind < Mouse_KeyKind && TraceEntry_EditState >= 0 &&
          TraceEntry_EditState < kTraceEntries_EditState) {
        TraceData_EditState[TraceEntry_EditState++] = EditTraceEvent{modifiers, kind, character};
      }
      break;
    }
    default: NextEvent_ANSITerm(Console_EditState, kind, character, modifiers); break;
  }
}
