// What almost every window of the program calls for its appearance: the
// configured colours and dialog font applied to its items, which items
// draw light text on a dark background, timer-driven redrawing suspended
// while a window draws elsewhere, items hidden by mirroring them out of the
// window, the arrow drawings, and the "Close Front Window" and "Save Front
// Dialog" commands.
#pragma once
#include "dialogs/ModDialogUt.h"

// Item colours by kind from the settings, then item 0 (the window
// background).
void SetDialogColors_DialogUt(DialogRecord& dialog);
// Light text on a dark background: red + green + blue below the threshold
// (kind 17 keeps its flag).
void SetInvertFlag_DialogUt(DialogItem& item);
void SetInvertFlags_DialogUt(DialogRecord& dialog);
// The colours, the dialog's own corrections, the invert flags; no redraw.
void SetColors_DialogUt(DialogRecord& dialog, DialogProc customColors);
// The configured dialog font and its size over every item of an open
// dialog, sizes scaled by the ratio to item 0.
void SetFont_DialogUt(DialogRecord& dialog, DialogProc after);
void BlockAsyncUpdates_DialogUt(bool& saved);
void RestoreAsyncUpdates_DialogUt(bool saved);
void UpdateAll_DialogUt();
bool UseOffscreen_DialogUt(DialogRecord& dialog, int32_t item);
// Hides (show FALSE, only when left > 0) or shows (show TRUE, only when
// left < 0) an item by mirroring its horizontal coordinates.
void MoveHideIcon_DialogUt(DialogItem& item, bool show);
void LeftArrow_DialogUt(int32_t item);
void RightArrow_DialogUt(int32_t item);
void UpArrow_DialogUt(int32_t item);
void DownArrow_DialogUt(int32_t item);
// "Close Front Window" (nothing while a macro is recorded).
void CloseFront_DialogUt();
// "Save Front Dialog".
void StoreFront_DialogUt();
void InitModule_DialogUt();
