// The pool variables of the pulse generator editor's state: the stimulus
// pool tree and its root, the sequence button row's position, and the
// request to load the factory pool. The rest of the editor's state joins
// them with the editor window.
#pragma once
#include <cstdint>

#include "core/Tree.h"
#include "datafile/Stim.h"

// The stimulus pool: a four-level stimulus tree held for the whole run.
extern TreeHandle PgfPoolTree_PgfBase;
extern StimRoot* PgfPoolRoot_PgfBase;
// Position 1 to 6 of the current sequence in the button row, and the
// number of pool sequences before the first button.
extern int32_t ActiveSeqIndex_PgfBase;
extern int32_t SeqScrollOffset_PgfBase;
// Request to load the factory pool at the next pool load.
extern bool LoadStartupPgf_PgfBase;

// Reloads the whole editor from the pool (installed by the editor window;
// NIL: nothing).
using PlainProc_PgfBase = void (*)();
extern PlainProc_PgfBase UpdateEverythingProc_PgfBase;
void UpdateEverything_PgfBase();

// Once: the pool variables to their start values and the pool root as the
// root the stimulus decoder takes pool parameters from.
void InitModule_PgfBase();
