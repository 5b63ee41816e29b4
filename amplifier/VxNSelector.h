// The probe selector's last words: position, board, holding DAC value and
// EEPROM select as last sent. Listed with the word image; the selector's
// senders come with the probe-selector support.
#pragma once
#include <cstdint>

extern int32_t SelectorPosition_VxNSelector;
extern int32_t SelectorBoard_VxNSelector;
extern int32_t SelectorDacUnits_VxNSelector;
extern bool SelectorEEPROM_VxNSelector;

// Clears the four values.
void InitModule_VxNSelector();
