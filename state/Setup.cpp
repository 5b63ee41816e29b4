/*
 * Defines the one settings record, zero-initialized, and a once-only module initializer.
 */
#include "state/Setup.h"

ProgramSettings Settings_Setup{};

namespace {
bool initialized = false;
}

void InitModule_Setup() {
  if (initialized) return;
  initialized = true;
}
