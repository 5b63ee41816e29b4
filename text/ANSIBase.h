// The triple (key kind, character, modifier byte) of the last event that a
// terminal delivered. Re-reading, the double-click test, the active-window
// query and several readers of other modules look at it.
#pragma once
#include <cstdint>

extern uint8_t LastKeyCode_ANSIBase;
extern uint8_t LastCharacter_ANSIBase;
extern uint8_t LastModifiers_ANSIBase;

void InitModule_ANSIBase();
