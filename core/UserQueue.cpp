/*
 * Keeps the after-procedures in a fixed array of slots. Installing fills the lowest empty slot
 * unless the procedure is already present, and removing empties every matching slot. Executing
 * walks the slots from the highest index down and empties each one before calling it.
 * InitModule_UserQueue clears the slots once, and later calls do nothing.
 */
#include "core/UserQueue.h"

namespace {
AfterProc slots[kAfterProcSlots_UserQueue] = {};
bool initialized = false;

void ClearStacks_8() {
  for (AfterProc& s : slots) s = nullptr;
}
}  // namespace

bool InstallAfterProc_UserQueue(AfterProc proc) {
  if (proc == nullptr) return false;
  // A duplicate counts as success without taking a second slot.
  for (AfterProc s : slots)
    if (s == proc) return true;
  for (AfterProc& s : slots) {
    if (s == nullptr) {
      s = proc;
      return true;
    }
  }
  return false;
}

bool RemoveAfterProc_UserQueue(AfterProc proc) {
  if (proc == nullptr) return false;
  bool found = false;
  for (AfterProc& s : slots) {
    if (s == proc) {
      s = nullptr;
      found = true;
    }
  }
  return found;
}

void ExecuteAfterStack_UserQueue() {
  for (int i = kAfterProcSlots_UserQueue - 1; i >= 0; --i) {
    AfterProc p = slots[i];
    if (p == nullptr) continue;
    // Emptied before the call: a procedure that ends up running the stack
    // again cannot run twice.
    slots[i] = nullptr;
    p();
  }
}

void InitModule_UserQueue() {
  if (initialized) return;
  initialized = true;
  ClearStacks_8();
}
