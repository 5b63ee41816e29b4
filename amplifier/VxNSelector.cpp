#include "amplifier/VxNSelector.h"

#include <algorithm>
#include <cmath>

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

void ClipSelectorHold_VxNSelector(double& volts) {
  volts = std::isnan(volts) ? 0.0 : std::clamp(volts, -2.047, 2.048);
}

void SetSelectorVHold_VxNSelector(double) {
  // No probe selector is driven here; with one the holding words follow.
}
