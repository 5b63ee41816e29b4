// The probe selector: one amplifier board serves up to 16 probes and holds
// the ones not connected at a holding potential of their own. Driven by
// 16-bit words on the interface's digital output (position, EEPROM select
// and the holding DAC's nibbles); its small EEPROM names the selector and
// tells how many boards share it and how many probes it has.
#pragma once
#include <cstdint>

#include "core/Strings.h"

// What was last sent: position index, board, holding DAC value, EEPROM
// select.
extern int32_t SelectorPosition_VxNSelector;
extern int32_t SelectorBoard_VxNSelector;
extern int32_t SelectorDacUnits_VxNSelector;
extern bool SelectorEEPROM_VxNSelector;

// Clears the four values.
void InitModule_VxNSelector();
// Positions 1..MaxSelectors_VxNBase: the store's record of the position
// becomes live and the position word is sent; any other is ignored.
void SetSelector_VxNSelector(int32_t position);
void SetPosition_VxNSelector(int32_t position);
void SetSelectorEEPROM_VxNSelector(bool on);
// The holding potential of the probes not connected, while a position is
// selected.
void SetSelectorVHold_VxNSelector(double volts);
// Limits a holding potential of the probes to -2.047..2.048 V.
void ClipSelectorHold_VxNSelector(double& volts);
// Reads the identification of every board's selector and sets the number
// of positions; FALSE with the reason in errorText.
bool ActivateSelector_VxNSelector(StrOut errorText);
