#include "amplifier_front/PotDialog.h"

#include "amplifier_front/PotInit.h"
#include "state/StimBase.h"

namespace {
bool initialized = false;
double previousHolding = 0.0;
}  // namespace

bool ResetAmplifier_PotDialog(bool refresh) {
  State_StimBase.HoldingValue = 0.0;
  previousHolding = 0.0;
  return InitInterface_PotInit(!refresh);
}

void InitModule_PotDialog() {
  if (initialized) return;
  initialized = true;
  InitModule_PotInit();
}
