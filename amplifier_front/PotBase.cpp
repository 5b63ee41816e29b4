/*
 * Defines the shared potentiostat settings, debug switch, name and charge times, and zeroes the
 * settings and name once.
 */
#include "amplifier_front/PotBase.h"

#include <cstring>

PotSettings PotState_PotBase;
bool DebugOn_PotBase = false;
char PotName_PotBase[16];
double QTime_PotBase[2] = {0.0, 0.0};

namespace {
bool initialized = false;
}

void InitModule_PotBase() {
  // Later calls return here, so settings filled after the first call are kept.
  if (initialized) return;
  initialized = true;
  std::memset(&PotState_PotBase, 0, sizeof PotState_PotBase);
  std::memset(PotName_PotBase, 0, sizeof PotName_PotBase);
}
