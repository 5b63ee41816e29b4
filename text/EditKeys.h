// The text editor's commands: one procedure per command, each taking the
// repeat count and working on the edit state (window/EditState.h). The
// command interpreter (text/Editor.h) binds them to the keypad, the
// control characters, the cursor and function keys and the mouse; the Edit
// menu and the Notebook window call some of them directly.
//
// Most commands first settle undo: motion and find clear the undo record,
// commands that type record typing (which first deletes an active
// selection), deletions record what they delete; the direction commands,
// rewrite, copy line and help leave it alone.
//
// The paste buffer is "Edit.Paste"; named buffers are text-line buffers of
// the buffer heap. A count of 0 makes the repeated transfers (paste, read,
// write, replace) do nothing. Failures are messages on the editor window's
// message line and leave the text as it was.
#pragma once
#include <cstdint>

#include "core/Buffer.h"

void InitModule_EditKeys();

// ---- services shared with the keypad commands -------------------------------------------------
// Moves the cursor to the line at the column min(desired column, line
// length + 1, first column + window width), keeping the desired column.
void MoveUpOrDown_EditKeys(int32_t line);
// Before n lines go into the edit buffer: when its line count plus n
// reaches its maximum, the n oldest lines are removed and the cursor (and
// the selection anchor and the view) move up with the text, to line 1,
// column 1 when they were among the removed lines. TRUE when lines were
// removed: the caller then rebuilds the display.
bool MakeRoom_EditKeys(int32_t n);

// ---- paste buffer and named buffers ------------------------------------------------------------
void Cut_EditKeys(int32_t count);
void Append_EditKeys(int32_t count);
void Paste_EditKeys(int32_t count);
void Clear_EditKeys(int32_t count);
void CutToPaste_EditKeys(int32_t count);
void CopyToPaste_EditKeys(int32_t count);
void CutThenPaste_EditKeys(int32_t count);
void Undo_EditKeys(int32_t count);
void Read_EditKeys(int32_t count);
void Write_EditKeys(int32_t count);

// ---- find and replace -----------------------------------------------------------------------------
void Find_EditKeys(int32_t count);
void FindNext_EditKeys(int32_t count);
void FindSelection_EditKeys(int32_t count);
// Without a selection, a count above 1 replaces further occurrences only
// while the find string stands at the cursor after each replacement.
void Replace_EditKeys(int32_t count);
void Substitute_EditKeys(int32_t count);

// ---- help ------------------------------------------------------------------------------------------
// The key assignments in a window of their own until a key or a click.
void Help_EditKeys(int32_t count);

// ---- keypad commands: motion ------------------------------------------------------------------
// Every motion clears the undo record, except the two direction commands.
void SetForward_EditKeys(int32_t count);
void SetBackwards_EditKeys(int32_t count);
void Char_EditKeys(int32_t count);          // count characters in the current direction
void ArrowLeft_EditKeys(int32_t count);
void ArrowRight_EditKeys(int32_t count);
// With a selection the first count ends it at its start (left) or end
// (right); the rest moves by characters.
void MoveLeft_EditKeys(int32_t count);
void MoveRight_EditKeys(int32_t count);
void ArrowUp_EditKeys(int32_t count);
void ArrowDown_EditKeys(int32_t count);
void MoveUp_EditKeys(int32_t count);        // ends a selection first
void MoveDown_EditKeys(int32_t count);
void Word_EditKeys(int32_t count);
void ToNextLine_EditKeys(int32_t count);
void EOL_EditKeys(int32_t count);
void Section_EditKeys(int32_t count);       // count x (window height - band) lines
void Top_EditKeys(int32_t count);
void Bottom_EditKeys(int32_t count);
void MoveToBOL_EditKeys(int32_t count);
// A mouse position: window row (0 and height + 1 scroll by one line) and
// window column.
void Position_EditKeys(int32_t row, int32_t column);

// ---- selection ----------------------------------------------------------------------------------
void Select_EditKeys(int32_t count);
void Reset_EditKeys(int32_t count);

// ---- deletions (kept in the undelete stores and recorded for undo) ------------------------------
void DeleteChar_EditKeys(int32_t count);
void Rubout_EditKeys(int32_t count);
void DeleteWord_EditKeys(int32_t count);
void DeletePrevWord_EditKeys(int32_t count);
void DeleteEOL_EditKeys(int32_t count);
void DeleteLine_EditKeys(int32_t count);
void DeleteBOL_EditKeys(int32_t count);
void UndeleteChar_EditKeys(int32_t count);
void UndeleteWord_EditKeys(int32_t count);
void UndeleteLine_EditKeys(int32_t count);

// ---- typing ---------------------------------------------------------------------------------------
void InsertCharacter_EditKeys(char character, int32_t count);
void Return_EditKeys(int32_t count);
void OpenLine_EditKeys(int32_t count);
void HorizontalTab_EditKeys(int32_t count);
void SpecialInsert_EditKeys(int32_t count);  // the character whose code is the count's low byte
void Rewrite_EditKeys(int32_t count);
// The whole cursor line into the line undelete store; the cursor goes to
// the next line (or the end of the last one). Undo is not touched.
void CopyLine_EditKeys(int32_t count);
void ChangeCase_EditKeys(int32_t count);
