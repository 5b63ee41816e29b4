// The start procedures of the editions: each runs the program as its
// edition (code and amplifier-only flag) and returns what Run_Cellora
// returns. This build starts with StartGalvora_ExecCellora.
//
// For runs without a user: GALVORA_HOOK_CENSUS=<file> writes the census of
// the procedure variables (shell/HookCensus.h) once the program is up,
// GALVORA_SNAPSHOT=<file> writes what the screen
// shows as a PNG once the program is up, and GALVORA_AUTOQUIT=1 then
// chooses Quit (through its menu key).
#pragma once

bool StartCellora_ExecCellora();   // edition 0
bool StartCurvora_ExecCellora();   // edition 1
bool StartGalvora_ExecCellora();   // edition 2
bool StartPlotora_ExecCellora();   // edition 3
bool StartClampora_ExecCellora();  // edition 0, amplifier only
bool StartGorvane_ExecCellora();   // edition 2, amplifier only

// For tests that use the running program: called on every idle pass of the
// main loop (NIL: nothing).
extern void (*IdleHook_ExecCellora)();

void InitModule_ExecCellora();
