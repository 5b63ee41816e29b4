// The core's own Notebook writers and alert, the initial values of the
// procedure variables of core/Hooks.h. A layer that installs its own gives
// back what it replaced at its shutdown; when it finds its own procedure
// still installed at its start (put back by a caller after its last
// shutdown), it gives back these instead.
#pragma once
#include "core/Hooks.h"

extern const NotebookTextProc CoreWriteString_Hooks;
extern const NotebookTextProc CoreWriteLine_Hooks;
extern const NotebookProc CoreWriteLn_Hooks;
extern const AlertTextProc CoreOKAlert_Hooks;
