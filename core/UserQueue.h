// The after-procedure stack: procedures that run once when the program
// ends, the latest registered first. 50 slots (0 to 49); a procedure
// occupies at most one slot.
#pragma once

using AfterProc = void (*)();

constexpr int kAfterProcSlots_UserQueue = 50;

// TRUE when the procedure is (now or already) registered; FALSE when all
// slots are taken (or for NIL). It goes into the lowest empty slot.
bool InstallAfterProc_UserQueue(AfterProc proc);
// Empties every slot that holds the procedure; TRUE if one did.
bool RemoveAfterProc_UserQueue(AfterProc proc);
// Runs the registered procedures from slot 49 down to slot 0, emptying
// each slot.
void ExecuteAfterStack_UserQueue();

void InitModule_UserQueue();
