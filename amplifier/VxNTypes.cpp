/*
 * Holds the live state record and resets it to defaults on the first call only.
 */
#include "amplifier/VxNTypes.h"

VxNState State_VxNTypes;

void InitModule_VxNTypes() {
  static bool initialized = false;
  if (initialized) return;
  initialized = true;
  State_VxNTypes = VxNState{};
}
