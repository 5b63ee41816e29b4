/*
 * Holds the level names, index 0 root to 4 trace; initialisation does nothing.
 */
#include "replay/TreeDefs.h"

const char* const LevelNames_TreeDefs[5] = {"Root", "Group", "Series", "Sweep", "Trace"};

void InitModule_TreeDefs() {}
