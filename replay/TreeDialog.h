// The "Replay" window: the data tree of the open data file drawn as an
// outline by the tree browser (text/TreeUtil), with the current target,
// marks, shown and hidden children, the range of levels drawn, scroll
// buttons that repeat while held, and the buttons that show, mark, mark by
// name and edit texts and labels. The rest of the program reaches it
// through the entry points of replay/TreeProcs.
#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"
#include "replay/TreeDefs.h"

extern DialogRecord Dialog_TreeDialog;
extern DialogItem* ItemVector_TreeDialog[Items_TreeDefs + 1];
// The scroll requests queued while a replay runs (item numbers), and how many.
extern int32_t EventStack_3[kEventStack_TreeDefs];
extern int32_t EventStackIndex_5;

// Starts the tree browser, clears the window's record, empties the stack.
void InitModule_TreeDialog();
// Creates the trees and the window; FALSE when either cannot be made or the
// tree view does not fit.
bool Initialize_TreeDialog();
void Shutdown_TreeDialog();

void ShowWindow_TreeDialog();
void BringToFront_TreeDialog();
void ScaleDialogPos_TreeDialog(bool fromWindow);
void FileOpenedOrMerged_TreeDialog();
void FileClosed_TreeDialog();
void ResetSelection_TreeDialog();
void ResetTreeWindow_TreeDialog();
void NewSelection_TreeDialog(void* target, bool redraw);
void MoveRight_TreeDialog(int32_t level);
void MoveLeft_TreeDialog(int32_t level);
void MoveSelection_TreeDialog(void* parent, void* target, int32_t level, bool follow);

// TreeSelection filled from target (also while the window has no tree view).
void FillSelection_TreeDialog(void* target);

// One browser command with the modifier byte: ProcessTreeSelection_23 moves
// the selection; InterpretEvent_32 also refuses during a replay or an
// acquisition, replays as the window's rules say and applies the marks.
bool ProcessTreeSelection_23(int32_t command, uint8_t modifiers);
bool InterpretEvent_32(int32_t command, uint8_t modifiers);
// A scroll button (items 22 to 29) pressed with the modifier byte.
void ScrollButton_TreeDialog(int32_t item, uint8_t modifiers);
// One pass of the queued scroll requests (the window's key-before step).
void ServeQueue_TreeDialog();
// The level lists changed (item 11, 12 or 13) and "apply" (item 15).
void LevelChanged_TreeDialog(int32_t item);
void ApplyVisible_TreeDialog();
// The Oscilloscope's statistics line, the Parameters window and the "Text"
// and "Label" buttons follow the selection.
void UpdateDependents_TreeDialog();
