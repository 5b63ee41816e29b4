#include "shell/AmplifierStep.h"

#include "amplifier_front/Amplifier.h"
#include "amplifier_front/PotBase.h"
#include "core/TellTaleFile.h"
#include "dialogs/ModDialogTools.h"
#include "control/ControlDialog.h"
#include "control/DialogUt.h"
#include "iocontrol/IOControls.h"
#include "pot_window/PotDebug.h"
#include "shell/Cellora.h"
#include "shell/ChainHooks.h"
#include "shell/QZInitialize.h"
#include "shell/StartDialog.h"

namespace {

void UpdateIOControls() { UpdateAll_IOControls(0.0, true, false, false, false); }

// The trace kinds and channel lists learn the potentiostat's monitors.
bool TraceToAmplIndex(const TraceRecord* trace, int32_t& index) {
  TcAmplKind_Amplifier x{};
  if (!Trace_to_TcAmplKind_Amplifier(x, trace)) return false;
  index = x.kind;
  return x.amplifier;
}

// The potentiostat window of the chain, in service mode when the dialog
// framework writes every layout or the tell-tale file "StKDebug.On" exists.
bool InitializeDialog() {
  DebugOn_PotBase = WriteAllDialogs_ModDialog || Exists_TellTaleFile("StKDebug.On");
  return DefaultServices_ChainHooks.initializeAmplifierDialog();
}

}  // namespace

void Install_AmplifierStep() {
  InitModules_Amplifier();
  AmplifierTaskServices& a = TaskServices_Amplifier;
  a.checkHardwareAccess = CheckHardwareAccess_ControlDialog;
  a.updateIOControls = UpdateIOControls;
  a.periodicDebug = PeriodicTask_PotDebug;
  Amplifier_DialogUt = {TraceToAmplIndex, UpdateAdcMenu_Amplifier, UpdateDacMenu_Amplifier,
                        DisableStimDACsInList_Amplifier};
  ChainServices& c = Services_ChainHooks;
  c.initializeHardware = ChainHardwareStep_Amplifier;
  c.amplifierName = ConfiguredName_Amplifier;
  c.periodicAmplifier = PeriodicTask_Amplifier;
  c.initializeAmplifierDialog = InitializeDialog;
  // The menu is the chain's own step; a change of kind rebuilds it.
  MenuInstaller_Amplifier = DefaultServices_ChainHooks.installAmplifierMenu;
  c.installAmplifierMenu = InstallMenu_Amplifier;
  RunChain_StartDialog = Initialize_QZInitialize;
  StartMenu_Cellora = StartMenu_StartDialog;
}
