#include "shell/AmplifierStep.h"

#include "amplifier_front/Amplifier.h"
#include "control/ControlDialog.h"
#include "iocontrol/IOControls.h"
#include "pot_window/PotDebug.h"
#include "shell/Cellora.h"
#include "shell/ChainHooks.h"
#include "shell/QZInitialize.h"
#include "shell/StartDialog.h"

namespace {
void UpdateIOControls() { UpdateAll_IOControls(0.0, true, false, false, false); }
}  // namespace

void Install_AmplifierStep() {
  InitModules_Amplifier();
  AmplifierTaskServices& a = TaskServices_Amplifier;
  a.checkHardwareAccess = CheckHardwareAccess_ControlDialog;
  a.updateIOControls = UpdateIOControls;
  a.periodicDebug = PeriodicTask_PotDebug;
  ChainServices& c = Services_ChainHooks;
  c.initializeHardware = ChainHardwareStep_Amplifier;
  c.amplifierName = ConfiguredName_Amplifier;
  c.periodicAmplifier = PeriodicTask_Amplifier;
  c.installAmplifierMenu = InstallMenu_Amplifier;
  RunChain_StartDialog = Initialize_QZInitialize;
  StartMenu_Cellora = StartMenu_StartDialog;
}
