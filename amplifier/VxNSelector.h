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
// Limits a holding potential of the probes to -2.047..2.048 V.
void ClipSelectorHold_VxNSelector(double& volts);
// The holding potential of the probes not connected; nothing is sent, as
// no probe selector is driven here.
void SetSelectorVHold_VxNSelector(double volts);
