// The text editor's commands: one procedure per command, each taking the
// repeat count and working on the edit state (text/EditState.h).
//
// This part holds the commands that move text between the edit buffer and
// the paste buffer "Edit.Paste" or named text-line buffers, find and
// replace text, and show the key assignments; and the two services the
// keypad commands share with them: vertical motion and the maximum-line
// rule.
//
// A count of 0 makes the repeated transfers (paste, read, write, replace)
// do nothing. Failures are messages on the editor window's message line
// and leave the text as it was.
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
