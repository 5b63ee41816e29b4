/*
 * Keeps a one-level undo for the editor's current buffer in three module variables (mode, owner
 * buffer, start position) and in named text-line buffers. "Edit.Undo1" holds the text to put back,
 * "Edit.Paste" is the clipboard, and "Edit.Undo2" is a name used only while buffers trade places.
 * Editing commands call Store_EditUndo before a step, and StoreRange_EditUndo or
 * StoreString_EditUndo while text is changed or deleted. For most modes DoUndo_EditUndo removes
 * what the step added and reads "Edit.Undo1" back at the start position; the removed text becomes
 * the new "Edit.Undo1" under mode 12, so a second undo reverses the first. Copy, cut and clear are
 * undone by trading the clipboard buffers instead.
 */
#include "text/EditUndo.h"

#include <algorithm>
#include <string>
#include <vector>

#include "core/BufferText.h"
#include "dialogs/ScrollBars.h"
#include "text/EditDisplay.h"
#include "text/EditUtility.h"
#include "window/EditState.h"
#include "window/ScrapUtil.h"

// Changed through SetMode, so that the menu text follows it; the only exception is the reset in
// Initialize_EditUndo.
uint8_t UndoMode_EditUndo = 0;
BufferHandle UndoOwner_EditUndo = nullptr;
// Where DoUndo_EditUndo reads the saved text back in. For typing and paste it is also the point
// from which the added text runs to the cursor.
int32_t UndoStartLine_EditUndo = 1;
int32_t UndoStartColumn_EditUndo = 1;
UndoTextProc_EditUndo SetUndoText_EditUndo = nullptr;

namespace {

bool initialized = false;

constexpr char kUndo1[] = "Edit.Undo1";
constexpr char kUndo2[] = "Edit.Undo2";
constexpr char kPaste[] = "Edit.Paste";
constexpr int32_t kLine = kLineCapacity_EditState;

// Modes without text of their own, 0 and anything above 12, read "Can't Undo". The three
// case-change modes share one text, and so do the three deletion modes.
const char* ModeText(uint8_t mode) {
  switch (mode) {
    case 1: return "Undo Typing";
    case 2: return "Undo Paste";
    case 3: return "Undo Copy";
    case 4: return "Undo Cut";
    case 5: return "Undo Clear";
    case 6:
    case 7:
    case 8: return "Undo Change Case";
    case 9:
    case 10:
    case 11: return "Undo Delete";
    case 12: return "Undo last Undo";
    default: return "Can't Undo";
  }
}

// The menu text is set only on a real change, so repeated steps of one kind do not reset the item.
// With no setter installed, the mode still changes.
void SetMode(uint8_t mode) {
  if (mode == UndoMode_EditUndo) return;
  if (SetUndoText_EditUndo) SetUndoText_EditUndo(StrIn::C(ModeText(mode)));
  UndoMode_EditUndo = mode;
}

// Strict text order: line first, then column. Equal positions give false, which callers use to
// detect empty ranges.
bool Before(int32_t l1, int32_t c1, int32_t l2, int32_t c2) { return l1 < l2 || (l1 == l2 && c1 < c2); }

void SetStartAtCursor() {
  UndoStartLine_EditUndo = CursorLine_EditState;
  UndoStartColumn_EditUndo = CursorColumn_EditState;
}

void DeleteNamed(const char* name) {
  BufferHandle b = Lookup_Buffer(StrIn::C(name));
  if (b) Delete_Buffer(b);
}

void RenameNamed(const char* from, const char* to) {
  BufferHandle b = Lookup_Buffer(StrIn::C(from));
  if (b) Rename_Buffer(b, StrIn::C(to));
}

std::string GetLine(BufferHandle b, int32_t n) {
  char text[kLine + 1];
  text[0] = 0;
  Get_BufferText(b, n, text);
  return std::string(text);
}

// Columns are 1-based and clipped to the line. For "hello", from 2 to 4 gives "el", and from 0 to
// 99 gives the whole line.
std::string EditColumns(int32_t line, int32_t from, int32_t to) {  // [from, to) of an edit buffer line
  std::string text = GetLine(EditBuffer_EditState, line);
  int32_t length = int32_t(text.size());
  from = std::max(from, 1);
  to = std::min(to, length + 1);
  return to > from ? text.substr(size_t(from - 1), size_t(to - from)) : std::string();
}

// Text longer than cut is truncated before it replaces line n.
void Put(BufferHandle b, int32_t n, std::string text, int32_t cut) {
  if (int32_t(text.size()) > cut) text.resize(size_t(cut));
  Replace_BufferText(b, n, StrIn(text.c_str(), int32_t(text.size())));
}

// The line is written only when the insertion at the top succeeded.
void InsertFirst(BufferHandle b, const std::string& text) {
  if (Insert_BufferText(b, 1, 1)) Put(b, 1, text, kLine);
}

void AppendLast(BufferHandle b, const std::string& text) {
  std::string cut = text.substr(0, size_t(kLine));
  Append_BufferText(b, StrIn(cut.c_str(), int32_t(cut.size())));
}

// The deletion buffer: "Edit.Undo1" continued while a run of deletions
// lasts in the same buffer, else made anew with one empty line.
BufferHandle DeletionBuffer() {
  BufferHandle u1 = Lookup_Buffer(kUndo1);
  // Reuse needs all three: the last step was a deletion, it was made in the same edit buffer, and
  // the record still exists. Anything else starts a new record and resets the owner.
  if (UndoMode_EditUndo == 9 && UndoOwner_EditUndo == EditBuffer_EditState && u1) return u1;
  u1 = Create_Buffer(kUndo1, TextLines_Buffer);
  if (!u1) return nullptr;
  Append_BufferText(u1, "");
  UndoOwner_EditUndo = EditBuffer_EditState;
  SetMode(9);
  return u1;
}

}  // namespace

void InitModule_EditUndo() {
  if (initialized) return;
  initialized = true;
  InitModule_Buffer();
  InitModule_BufferText();
  InitModule_EditState();
  InitModule_EditDisplay();
  InitModule_EditUtility();
  InitModule_ScrapUtil();
}

void Initialize_EditUndo() {
  InitModule_EditUndo();
  UndoStartLine_EditUndo = 1;
  UndoStartColumn_EditUndo = 1;
  UndoOwner_EditUndo = nullptr;
  // SetMode(0) updates the menu text only if the mode was not already 0; the assignment after it
  // makes the reset unconditional.
  SetMode(0);
  UndoMode_EditUndo = 0;
}

void ClearUndo_EditUndo() { SetMode(0); }

void Store_EditUndo(uint8_t mode) {
  InsertionPoint_EditDisplay();
  switch (mode) {
    case 1:
    case 2:
    case 9: {
      BufferHandle u1 = Lookup_Buffer(kUndo1);
      // Typing continues the existing record only when the previous step was typing in the same
      // buffer; paste and deletion always begin a new record. Example: typing "ab" and then "c"
      // keeps one record and one start, so one undo removes all three characters.
      bool keep = mode == 1 && UndoMode_EditUndo == 1 && UndoOwner_EditUndo == EditBuffer_EditState && u1;
      if (!keep) {
        u1 = Create_Buffer(kUndo1, TextLines_Buffer);
        if (!u1) return;
        SetStartAtCursor();
      }
      // A selection is replaced by the step. Its text goes into the record and is deleted, and the
      // start moves to where the cursor stands after the deletion.
      if (SelectActive_EditState) {
        int32_t sl, sc, el, ec;
        GetSelectRange_EditUtility(sl, sc, el, ec);
        BufferWrite_EditUtility(u1, sl, sc, el, ec);
        Delete_EditDisplay(SelectLine_EditState, SelectColumn_EditState);
        SelectActive_EditState = false;
        SetStartAtCursor();
      } else if (mode == 2) {
        SetStartAtCursor();
      }
      UndoOwner_EditUndo = EditBuffer_EditState;
      break;
    }
    case 3:
    case 4:
    case 5:
      // The clipboard buffer present now becomes the undo record, and the older record is dropped.
      UndoOwner_EditUndo = EditBuffer_EditState;
      DeleteNamed(kUndo1);
      RenameNamed(kPaste, kUndo1);
      break;
    // A mode other than 1 to 5 and 9 clears the undo state and returns without setting the mode.
    default: ClearUndo_EditUndo(); return;
  }
  SetMode(mode);
}

void StoreRange_EditUndo(uint8_t mode, int32_t line1, int32_t column1, int32_t line2, int32_t column2) {
  // Only 6, 7, 8, 10 and 11 are handled here; 9 is recorded through Store_EditUndo.
  if (mode < 6 || mode > 11 || mode == 9) return;
  InsertionPoint_EditDisplay();
  int32_t fl = line1, fk = column1, tl = line2, tk = column2;
  // The range is ordered for copying, but the start position below uses the arguments as given.
  if (Before(tl, tk, fl, fk)) std::swap(fl, tl), std::swap(fk, tk);
  if (mode <= 8) {
    BufferHandle u1 = Create_Buffer(kUndo1, TextLines_Buffer);
    if (!u1) return;
    BufferWrite_EditUtility(u1, fl, fk, tl, tk);
    UndoOwner_EditUndo = EditBuffer_EditState;
    SetMode(mode);
    // Mode 6 puts the start at the first given point, modes 7 and 8 at the second. DoUndo_EditUndo
    // orders start and cursor again before it removes the changed text.
    UndoStartLine_EditUndo = mode == 6 ? line1 : line2;
    UndoStartColumn_EditUndo = mode == 6 ? column1 : column2;
    return;
  }
  // The deletions of one run join into a single record. Text is added at the record's end for
  // forward (11) and at its front for backward (10) deletion.
  BufferHandle u1 = DeletionBuffer();
  if (!u1) return;
  SetMode(9);
  if (!Before(fl, fk, tl, tk)) return;  // an empty range adds nothing
  // The range's pieces, one per line, in text order.
  std::vector<std::string> pieces;
  // Lines before the range's last line are taken to their end: kLine + 2 lies past any line's
  // length and is clipped.
  for (int32_t line = fl; line <= tl; ++line)
    pieces.push_back(EditColumns(line, line == fl ? fk : 1, line == tl ? tk : kLine + 2));
  int32_t count = RecordCount_BufferText(u1);
  // A record with no lines gets one empty line to join onto.
  if (count == 0) {
    Append_BufferText(u1, "");
    count = 1;
  }
  if (mode == 11) {
    // Forward: the first piece extends the record's last line, and the others follow as new lines,
    // so the record reads in text order.
    Put(u1, count, GetLine(u1, count) + pieces.front(), kLine);
    for (size_t i = 1; i < pieces.size(); ++i) AppendLast(u1, pieces[i]);
  } else {
    Put(u1, 1, pieces.back() + GetLine(u1, 1), kLine);
    for (size_t i = pieces.size() - 1; i-- > 0;) InsertFirst(u1, pieces[i]);
  }
}

void StoreString_EditUndo(uint8_t mode, StrIn text, bool lineBreak, bool wholeLine) {
  // A whole line becomes a line of its own. A line break becomes an empty line at the record's end
  // (forward) or front (backward). Other text is joined onto the last or first line.
  if (mode != 10 && mode != 11) return;
  InsertionPoint_EditDisplay();
  BufferHandle u1 = DeletionBuffer();
  if (!u1) return;
  SetMode(9);
  std::string piece(text.s, size_t(Length_Strings(text)));
  int32_t count = RecordCount_BufferText(u1);
  if (count == 0) {
    Append_BufferText(u1, "");
    count = 1;
  }
  constexpr int32_t kJoined = kLine - 1;  // joined strings keep 255 characters
  if (mode == 11) {
    if (wholeLine) AppendLast(u1, piece);
    else if (lineBreak) Append_BufferText(u1, "");
    else Put(u1, count, GetLine(u1, count) + piece, kJoined);
  } else {
    if (wholeLine) InsertFirst(u1, piece);
    else if (lineBreak) InsertFirst(u1, "");
    else Put(u1, 1, piece + GetLine(u1, 1), kJoined);
  }
}

void DeleteSelection_EditUndo() {
  if (!SelectActive_EditState) return;
  // An empty selection, with the anchor on the cursor, only drops the selection and the undo
  // state. Otherwise Store_EditUndo(9) records the selected text and deletes it.
  if (SelectLine_EditState == CursorLine_EditState && SelectColumn_EditState == CursorColumn_EditState) {
    SelectActive_EditState = false;
    ClearUndo_EditUndo();
    return;
  }
  Store_EditUndo(9);
}

void DoUndo_EditUndo() {
  InsertionPoint_EditDisplay();
  const uint8_t mode = UndoMode_EditUndo;
  // Undo applies only in the buffer where the step was made. A mode of 0 or above 12 cannot be
  // undone and clears the state.
  if (UndoOwner_EditUndo != EditBuffer_EditState || mode == 0 || mode > 12) {
    ClearUndo_EditUndo();
    return;
  }
  bool remove = false;
  switch (mode) {
    case 1:
    case 2:
      // With a selection active, the cursor no longer marks the end of the typed or pasted text,
      // so nothing is undone.
      if (SelectActive_EditState) {
        ClearUndo_EditUndo();
        return;
      }
      // The typed or pasted text lies from the start to the cursor. It is removed only if that
      // range is not empty.
      remove = Before(UndoStartLine_EditUndo, UndoStartColumn_EditUndo, CursorLine_EditState, CursorColumn_EditState);
      break;
    case 3:
    case 5:
      // The clipboard buffers change places; the previous clipboard is
      // published again, so that the next paste takes it.
      DeleteNamed(kUndo2);
      RenameNamed(kPaste, kUndo2);
      RenameNamed(kUndo1, kPaste);
      RenameNamed(kUndo2, kUndo1);
      PutPasteBuffer_ScrapUtil();
      ClearUndo_EditUndo();
      return;
    // Undoing a cut sets the anchor at the cursor and then reads the clipboard back in there.
    // Afterwards the clipboard buffer takes the name "Edit.Undo1" in place of the earlier one.
    case 4: {
      ClearUndo_EditUndo();
      SelectLine_EditState = CursorLine_EditState;
      SelectColumn_EditState = CursorColumn_EditState;
      SelectActive_EditState = true;
      if (BufferHandle paste = Lookup_Buffer(kPaste)) {
        BufferRead_EditUtility(paste);
        InsertionPoint_EditDisplay();
        Update_ScrollBars(Console_EditState);
        DeleteNamed(kUndo1);
        RenameNamed(kPaste, kUndo1);
      }
      return;
    }
    case 6:
    case 7:
    case 8: {
      // Mode 8 left the cursor one character before the range, so the cursor first moves one
      // character forward.
      if (mode == 8) {
        int32_t l, c;
        CharsForward_EditUtility(1, l, c);
        CursorLine_EditState = l;
        CursorColumn_EditState = c;
      }
      int32_t sl = UndoStartLine_EditUndo, sc = UndoStartColumn_EditUndo;
      int32_t el = CursorLine_EditState, ec = CursorColumn_EditState;
      // Start and cursor are put in text order; the changed text between them is what gets
      // removed.
      if (Before(el, ec, sl, sc)) std::swap(sl, el), std::swap(sc, ec);
      UndoStartLine_EditUndo = sl;
      UndoStartColumn_EditUndo = sc;
      CursorLine_EditState = el;
      CursorColumn_EditState = ec;
      remove = Before(sl, sc, el, ec);
      break;
    }
    case 9:
    case 10:
    // A deletion left nothing behind to remove; its record is only read back in at the cursor.
    case 11: SetStartAtCursor(); break;
    case 12:
      // Undoing an undo removes the text the last undo put back, provided it is still the
      // non-empty selection.
      if (SelectActive_EditState &&
          (SelectLine_EditState != CursorLine_EditState || SelectColumn_EditState != CursorColumn_EditState)) {
        int32_t sl, sc, el, ec;
        GetSelectRange_EditUtility(sl, sc, el, ec);
        UndoStartLine_EditUndo = sl;
        UndoStartColumn_EditUndo = sc;
        CursorLine_EditState = el;
        CursorColumn_EditState = ec;
        remove = true;
      }
      break;
    default: break;
  }
  SelectActive_EditState = false;
  BufferHandle u2 = nullptr;
  // The text to remove is copied to "Edit.Undo2" before it is deleted and before "Edit.Undo1" is
  // read in and deleted. Only then can "Edit.Undo2" take the name "Edit.Undo1" without a clash. If
  // that buffer can't be made, nothing changes and the undo state is cleared.
  if (remove) {
    u2 = Create_Buffer(kUndo2, TextLines_Buffer);
    if (!u2) {
      ClearUndo_EditUndo();
      return;
    }
    BufferWrite_EditUtility(u2, UndoStartLine_EditUndo, UndoStartColumn_EditUndo, CursorLine_EditState,
                            CursorColumn_EditState);
    Delete_EditDisplay(UndoStartLine_EditUndo, UndoStartColumn_EditUndo);
  }
  if (BufferHandle u1 = Lookup_Buffer(kUndo1)) {
    BufferRead_EditUtility(u1);
    Delete_Buffer(u1);
  }
  if (u2) RenameNamed(kUndo2, kUndo1);
  SetMode(12);
  // The put-back text becomes the selection, running from the start position to where the read
  // left the cursor. A read that moved nothing leaves no selection.
  SelectLine_EditState = UndoStartLine_EditUndo;
  SelectColumn_EditState = UndoStartColumn_EditUndo;
  SelectActive_EditState =
      CursorLine_EditState != UndoStartLine_EditUndo || CursorColumn_EditState != UndoStartColumn_EditUndo;
  DrawDisplay_EditDisplay();
}
