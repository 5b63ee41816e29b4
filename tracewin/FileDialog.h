// The small "Get File" window that asks, once the program has started, what
// to do about a data file: create a new one, modify or read an existing
// one, or go on without one. Each button hides the window first and then
// starts the matching command of the data file's lifecycle.
#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

extern DialogRecord Dialog_FileDialog;
// The window's width: 246, 286 in the analysis edition.
extern int32_t DWidth_FileDialog;
// Brings the Control window to the front when it is open (NIL: nothing).
extern void (*ControlToFront_FileDialog)();

void InitModule_FileDialog();
// Builds the window unless it exists; TRUE when it exists afterwards.
bool InitDialog_FileDialog();
// Shows the window with "Create" as the default button; FALSE in the
// amplifier-only editions or when it cannot be built.
bool Initialize_FileDialog();
void Shutdown_FileDialog();
