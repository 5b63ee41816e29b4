/*
 * Initialises the platform module once; later calls return at once.
 */
#include "core/Platform.h"

namespace {
bool initialized = false;
}

void InitModule_Platform() {
  if (initialized) return;
  initialized = true;
}
