/*
 * Resets the holding value to zero and restarts the amplifier interface through PotInit, bringing
 * the window back only for a later reset; the module start runs once.
 */
#include "amplifier_front/PotDialog.h"

#include "amplifier_front/PotInit.h"
#include "state/StimBase.h"

namespace {
bool initialized = false;
}  // namespace

bool ResetAmplifier_PotDialog(bool refresh) {
  State_StimBase.HoldingValue = 0.0;
  State_StimBase.StimDacHolding = 0.0;
  const bool ok = InitInterface_PotInit(!refresh);
  if (refresh) ResetWindow_PotDialog();
  Services_PotDialog.updateMenus();
  Services_PotDialog.updateDebug();
  return ok;
}

void InitModule_PotDialog() {
  if (initialized) return;
  initialized = true;
  InitModule_PotInit();
}
