/*
 * Holds the layer's error code; only the first start-up call clears it.
 */
#include "amplifier/VxNError.h"

uint8_t Error_VxNError = 0;

void InitModule_VxNError() {
  static bool initialized = false;
  if (initialized) return;
  initialized = true;
  Error_VxNError = 0;
}
