// The live amplifier state record. Only the fields the word image and the
// AD/DA access read or write are here; the full record comes with the
// amplifier state setters.
#pragma once
#include <cstdint>

struct VxNState {
  int32_t CommandPort = 9;  // DA output code of the amplifier command port
  uint8_t EEPROMKind = 2;   // 2: large EEPROM, else the small one
  uint8_t AmplKind = 5;
  uint8_t ADBoard = 3;
  int32_t MaxDigBitOut = 15;
  int32_t EEPROMReadPort = 17;  // AD code of the input the EEPROM answers on
  int32_t Board = 0;            // live board within its rack
  int32_t Selector = 0;         // active probe-selector position, 0 none
  bool VrefX2 = false;
  bool QTestDac = false;  // test DAC option of the next AD/DA access
  bool QMuxAdc = false;   // multiplexer ADC option of the next AD/DA access
};

extern VxNState State_VxNTypes;

void InitModule_VxNTypes();
