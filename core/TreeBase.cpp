/*
 * Starts the buffer, file and tree modules once, in that order, for tree clients.
 */
#include "core/TreeBase.h"

#include "core/Buffer.h"
#include "core/IOFiles.h"
#include "core/Tree.h"

namespace {
bool initialized = false;
}  // namespace

void InitModule_TreeBase() {
  // The flag is set before the calls, so later or nested calls return at once.
  if (initialized) return;
  initialized = true;
  InitModule_Buffer();
  InitModule_IOFiles();
  InitModule_Tree();
}
