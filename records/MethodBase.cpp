/*
 * Guards module start-up so calls after the first do nothing.
 */
#include "records/MethodBase.h"

namespace {
bool initialized = false;
}

void InitModule_MethodBase() {
  if (initialized) return;
  initialized = true;
}
