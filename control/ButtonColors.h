// The "Color Selection" window: the colours of windows, dialog items, the
// data tree and the oscilloscope background. Every field is a button
// showing its colour; clicking it opens the colour picker. "Try It" and
// "Done" (and the close box) put the colours into the settings and tell
// every window (broadcast 2); "Undo" puts back the colours of the last
// loading.
#pragma once
#include "dialogs/ModDialogUt.h"

extern DialogRecord Dialog_ButtonColors;

// Opens the window when it is not open, brings it to the front and
// redraws it.
// Builds the window (once) and stores its layout; FALSE when it cannot be
// built. Select_ButtonColors opens it through here; the start-up chain calls it in
// the dialog-writing mode.
bool InitDialog_ButtonColors();
void Select_ButtonColors();
void Shutdown_ButtonColors();
void InitModule_ButtonColors();
