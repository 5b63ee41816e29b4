// The start procedures of the editions.
#pragma once

// The start procedure of this edition: sets up the dialog framework, the
// menu bar (File with Quit, the editor's Edit menu, the Notebook menu, Help) and the Notebook console, runs the
// event loop with a first window and the global event filter until the
// program is told to terminate, and returns; the program then shuts down.
//
// This is the least application that makes the program run: the edition's
// own application (its initialisation chain, control window and main event
// filter with the periodic tasks of every subsystem) takes its place.
//
// For runs without a user: GALVORA_SNAPSHOT=<file> writes what the screen
// shows as a PNG once the program is up, and GALVORA_AUTOQUIT=1 then
// chooses Quit (through its menu key).
bool StartGalvora_ExecCellora();

// For tests that use the running program: called on every idle pass of the
// main loop (NIL: nothing).
extern void (*IdleHook_ExecCellora)();

void InitModule_ExecCellora();
