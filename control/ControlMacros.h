// "Append Macros File" of the Protocols menu: every macro of a recorded
// macro file becomes a new protocol of the pool, every step of it an event
// (a Beep, a comment or a Command). Command steps whose target item does
// not exist stay, marked with "#" and listed in the Notebook, so that the
// user can mend them in the protocol editor.
#pragma once
#include "core/Strings.h"

// The path of the macro file chosen last; the file chooser starts there.
extern char MacroFile_ControlDialog[256];

void AppendMacros_ControlDialog();
// What the menu does with the file chosen: reads it into the pool and
// reports the incorrect macros.
void AppendMacrosFile_ControlDialog(StrIn path);
