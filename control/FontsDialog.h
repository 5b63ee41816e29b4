// The "Font Selection" window: the dialog font, the data tree's font, the
// analysis font and the protocol editor's list font, each a button shown in
// its own font that opens the font picker. "Try It" and "Done" (and the
// close box) put the fonts into the settings and tell every window
// (broadcast 3); "Undo" puts back the fonts of the last loading but leaves
// the fields as they are.
#pragma once
#include "dialogs/ModDialogUt.h"

extern DialogRecord Dialog_FontsDialog;

// Builds the window (once) and stores its layout; FALSE when it cannot be
// built. Select_FontsDialog opens it through here; the start-up chain calls it in
// the dialog-writing mode.
bool InitDialog_FontsDialog();
void Select_FontsDialog();
void Shutdown_FontsDialog();
void InitModule_FontsDialog();
