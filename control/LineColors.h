// The "Line Colors" window: the colours of the 32 displayed traces and
// their dimmed forms, the 4 trace buffers, the grid and the fits. Picking a
// trace or buffer colour also resets its dimmed colour. Nothing reaches the
// settings before "Done" (or the close box), which tells every window
// (broadcast 1); "Undo" reloads the fields from the settings.
#pragma once
#include "dialogs/ModDialogUt.h"

extern DialogRecord Dialog_LineColors;

// Builds the window (once) and stores its layout; FALSE when it cannot be
// built. Select_LineColors opens it through here; the start-up chain calls it in
// the dialog-writing mode.
bool InitDialog_LineColors();
void Select_LineColors();
void Shutdown_LineColors();
void InitModule_LineColors();
