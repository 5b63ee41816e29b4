// The edition definition: what makes this program Galvora.
#pragma once

// Sets the creator code "Gvra", the short and long names "Galvora", the
// start procedure and the buffer heap defaults. Called once by
// Initialize_MacEnv (through DefineProgramProc_MacEnv).
void Define_Program();

void InitModule_Program();
