// The program's "Edit" menu and its commands. They act on the editor's
// current buffer (the Notebook or another text window) or, while a text
// field is being edited (Editting_LineEditor), Cut, Copy and Paste act on
// that field. While the editor learns a macro, each menu command is
// recorded as the keypad keys that do the same, so that the macro plays it
// back through the editor.
//
// The menu (EditMenu_ModMenus):
//   1 Undo (text follows the undo record)  Z      8  -
//   2 -                                           9  Find...
//   3 Cut                                  X      10 Find Same
//   4 Copy                                 C      11 Find Selection...
//   5 Paste                                V      12 Replace...
//   6 Clear                                       13 Replace Same
//   7 Select All
//
// Find Selection, Replace and Replace Same search backwards while Shift is
// held, forwards otherwise.
//
// The find and replace dialogs are the modal layouts 155 (find) and 154
// (replace): 1 accept (default), 2 cancel, 4 search backwards, 5 the
// search text is a line number (find), 6 the search field's label,
// 7 the search text, 9 the replacement (replace), 10 replace all and
// 11 find only (replace; 1 replaces once).
//
// The module also offers the printing commands of the text windows and
// their zoom.
#pragma once
#include <cstdint>

#include "core/Strings.h"

constexpr int16_t FindLayout_EditMenus = 155;
constexpr int16_t ReplaceLayout_EditMenus = 154;

// The imported modules, the two dialog layouts, and SetUndoText_EditMenus
// as the text of the undo record.
void InitModule_EditMenus();

// Creates "Edit" with its items, command keys and procedures and appends
// it to the menu bar.
void CreateAndAppend_EditMenus();
void SetUndoText_EditMenus(StrIn text);

void DoUndo_EditMenus();
void DoCut_EditMenus();
void DoCopy_EditMenus();
// Outside a text field only when the front window has a terminal.
void DoPaste_EditMenus();
void DoClear_EditMenus();
void DoSelectAll_EditMenus();
void DoFind_EditMenus();
void DoFindSame_EditMenus();
void DoFindSelect_EditMenus();
void DoReplace_EditMenus();
void DoReplaceSame_EditMenus();

void ZoomIn_EditMenus();
void ZoomOut_EditMenus();
void DoPageSetup_EditMenus();
void DoPageMargins_EditMenus();
// The selection, or the whole current buffer, in the printer's font and size.
void DoPrint_EditMenus();
