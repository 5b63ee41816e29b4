// The text editor's command interpreter: turns each terminal event of an
// edit window (a triple of key kind, character and modifier byte; modifier
// bits 0 command, 1 shift, 2 caps lock, 3 option, 4 control) into an
// editor command. It handles the window and mouse events of the edit
// window, keeps the GOLD prefix (keypad clear or F11) and the repeat count
// typed after it, and dispatches keys through the keypad tables:
//
//   GOLD digits key          the key's plain command, count times
//   GOLD digits GOLD key     the key's GOLD command, count times
//   GOLD ESC                 cancels the count
//
// It also holds the learned macro's commands (GOLD L learn, GOLD S stop,
// GOLD X execute; the recording and playing happen in the editor's key
// reader, InputKey_EditDisplay), the editor's initialisation and the
// start-up hook inside which the whole program runs.
//
// Failures are messages on the edit window's message line; they leave the
// text as it was and drop the GOLD prefix.
#pragma once
#include <cstdint>

#include "core/Strings.h"

// The imported modules, and the editor's procedures installed where the
// lower layers call them: the mouse-cursor shape of the key reader, the
// key source of the editor's prompts and the shell's start-up hook.
void InitModule_Editor();

// Processes one event. TRUE, except FALSE for an activate event (53) and a
// click that brought a window to the front (55), which the caller goes on
// to handle.
bool ProcessCommand_Editor(uint8_t& kind, uint8_t& character, uint8_t& modifiers);
bool IsGold_Editor();
// The text cursor while the mouse is over the text of the edit window in
// front; the arrow elsewhere.
void SetCursor_Editor();

void MacroLearn_Editor();
// A count of 0 plays the macro again and again until a find in it fails or
// Escape is typed while it plays.
void MacroExecute_Editor(int32_t count);
void MacroStop_Editor();

// The editor's state at start (console = the shell's root terminal, band 1,
// tab interval 3, aligned TAB, no message, no macro, empty find string and
// undelete stores, no edit buffer), then undo and the buffer windows.
void Initialize_Editor();
// The start-up hook: clears the GOLD prefix and count, loads the system
// clipboard into "Edit.Paste" and runs the shell's start procedure; returns
// when it returns.
void EditShell_Editor();
// A stand-alone edit loop on the edit buffer; never returns.
void EditLoop_Editor();
// Reads and processes events until one is not processed (activate, or a
// click into a background window); that event stays in the arguments.
// Returns FALSE.
bool Edit_Editor(uint8_t& kind, uint8_t& character, uint8_t& modifiers);
// The current directory, the clipboard into the paste buffer, and empty
// results for the rest.
void StartupMessage_Editor(StrOut directory, StrOut name1, StrOut name2, int32_t& number, bool& flag);
