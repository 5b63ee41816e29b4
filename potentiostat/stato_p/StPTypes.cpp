/*
 * Starts the TanqBase module at most once, however often called.
 */
#include "potentiostat/stato_p/StPTypes.h"

#include "daq/TanqBase.h"

namespace {
bool initialized = false;
}

void InitModule_StPTypes() {
  if (initialized) return;
  initialized = true;
  InitModule_TanqBase();
}
