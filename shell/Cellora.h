// The main module: one run of the program as an edition, and the global
// event filter that drives every periodic task.
#pragma once
#include <cstdint>

#include "state/StimBase.h"

struct Terminal;
struct DialogRecord;

// Stores the edition, sets up every module, loads the configuration, runs
// the start-up dialog or the initialisation chain and then the main event
// loop until the program quits. TRUE when the configuration was loaded.
bool Run_Cellora(ProgramKind kind, bool amplOnly);

// The global filter of the main loop: the clock, help keys, macro
// recording, Escape, function keys F5 to F15, batch control and the
// periodic tasks, on every event and idle pass.
void MainEventFilter_5(Terminal* terminal, DialogRecord* dialog, uint8_t& kind, uint8_t& character,
                       uint8_t& modifiers, bool fromLoop);

// Called on every idle pass of the main loop after the periodic tasks
// (NIL: nothing); the start procedure's runs without a user use it.
extern void (*IdleProc_Cellora)();
// The last run entered the main loop (the chain succeeded).
extern bool LoopEntered_Cellora;

// Start-up dialog of the configurations that need one; FALSE: the chain
// runs at once (default: builds nothing and returns FALSE).
extern bool (*StartMenu_Cellora)();

void InitModule_Cellora();
