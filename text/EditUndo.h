// The text editor's undo: one level, plus undo of that undo. Before each
// undoable step the editor's commands say what kind of step follows; the
// text needed to reverse it goes into the text-line buffer "Edit.Undo1"
// and the step's start position is kept. An undo puts the text back,
// selected, and keeps what it removed, so that the next undo reverses it.
// Every cursor movement clears the undo state, which therefore relies on
// the cursor staying where the step left it.
//
// Modes: 0 nothing, 1 typing, 2 paste, 3 copy, 4 cut, 5 clear clipboard,
// 6/7/8 change of case (cursor left at the range's end, at its start, one
// character before its start), 9 deletion (10 backward and 11 forward
// deletions are recorded as 9), 12 an undo.
#pragma once
#include <cstdint>

#include "core/Buffer.h"
#include "core/Strings.h"

extern uint8_t UndoMode_EditUndo;
extern BufferHandle UndoOwner_EditUndo;  // the edit buffer the step was made in
extern int32_t UndoStartLine_EditUndo;
extern int32_t UndoStartColumn_EditUndo;

// The Edit menu shows the undo item's text ("Undo Typing", "Can't Undo",
// ...); it installs its setter here. NIL: the text goes nowhere.
using UndoTextProc_EditUndo = void (*)(StrIn text);
extern UndoTextProc_EditUndo SetUndoText_EditUndo;

void InitModule_EditUndo();
// Start position (1, 1), no owner, mode 0.
void Initialize_EditUndo();

void ClearUndo_EditUndo();
// Records the start of a step at the cursor (modes 1 to 5 and 9; any other
// mode clears the undo state). Modes 1, 2 and 9 delete an active selection
// and keep its text for the undo.
void Store_EditUndo(uint8_t mode);
// The text of a range before it is changed (6 to 8) or deleted (10, 11).
void StoreRange_EditUndo(uint8_t mode, int32_t line1, int32_t column1, int32_t line2, int32_t column2);
// A deleted piece given as text (modes 10 and 11 only): a whole line, a
// line break, or characters of one line.
void StoreString_EditUndo(uint8_t mode, StrIn text, bool lineBreak, bool wholeLine);
// Deletes the active selection as an undoable step.
void DeleteSelection_EditUndo();
void DoUndo_EditUndo();
