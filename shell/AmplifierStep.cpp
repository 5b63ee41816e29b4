#include "shell/AmplifierStep.h"

#include "amplifier_front/Amplifier.h"
#include "shell/ChainHooks.h"
#include "shell/QZInitialize.h"
#include "shell/StartDialog.h"

void Install_AmplifierStep() {
  InitModules_Amplifier();
  ChainServices& c = Services_ChainHooks;
  c.initializeHardware = ChainHardwareStep_Amplifier;
  c.amplifierName = ConfiguredName_Amplifier;
  c.periodicAmplifier = PeriodicTask_Amplifier;
  RunChain_StartDialog = Initialize_QZInitialize;
}
