#include "amplifier/VxNSelector.h"

int32_t SelectorPosition_VxNSelector = 0;
int32_t SelectorBoard_VxNSelector = 0;
int32_t SelectorDacUnits_VxNSelector = 0;
bool SelectorEEPROM_VxNSelector = false;

void InitModule_VxNSelector() {
  SelectorPosition_VxNSelector = 0;
  SelectorBoard_VxNSelector = 0;
  SelectorDacUnits_VxNSelector = 0;
  SelectorEEPROM_VxNSelector = false;
}
