/*
 * Defines the shared last-event triple and a one-time initialisation guard.
 */
#include "window/ANSIBase.h"

uint8_t LastKeyCode_ANSIBase = 0;
uint8_t LastCharacter_ANSIBase = 0;
uint8_t LastModifiers_ANSIBase = 0;

namespace {
bool initialized = false;
}  // namespace

void InitModule_ANSIBase() {
  if (initialized) return;
  initialized = true;
}
