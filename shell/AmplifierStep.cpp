#include "shell/AmplifierStep.h"

#include "amplifier_front/Amplifier.h"
#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotInit.h"
#include "config/SetupHooks.h"
#include "dialogs/ModDialogTools.h"
#include "control/ControlDialog.h"
#include "control/DialogUt.h"
#include "datafile/DataFile.h"
#include "iocontrol/IOControls.h"
#include "control/ControlPool.h"
#include "pot_window/PotDebug.h"
#include "pot_window/PotDebugStatoK.h"
#include "pot_window/PotDebugStatoPItems.h"
#include "pot_window/PotEzeroDialog.h"
#include "pot_window/PotWindow.h"
#include "pot_window/ShowAmplifier.h"
#include "shell/MenuProcs.h"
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

// The "Potentiostat" window of the configured amplifier kind. Its service
// mode and short name are the front end's, its non-blocking protocols the
// Control window's.
bool BuildWindow() {
  InitModule_PotWindow();
  PotFrontProcs& f = Front_PotWindow;
  f.debugOn = [] { return DebugOn_PotBase; };
  f.setDebugOn = [](bool on) { DebugOn_PotBase = on; };
  f.setPotName = [](StrIn name) { Assign_Strings(PotName_PotBase, name); };
  f.runNonblockingProtocol = [](StrIn name, StrOut message) {
    return RunNonblockingProtocolbyName_ControlDialog(name, "", true, message);
  };
  InitModule_ShowAmplifier();
  f.copyAmplifierState = ToClipboard_ShowAmplifier;
  // The window keeps its place, size and whether it is shown with the
  // settings from the time it exists.
  const bool built = Initialize_PotDialog();
  if (built && DialogPtr_Amplifier != nullptr) Windows_SetupProcs.amplifier = DialogPtr_Amplifier;
  return built;
}

// The E-zero dialog is built after the window whose potentiostat it sets.
bool BuildEzero() {
  InitModule_PotEzeroDialog();
  return InitDialog_PotEzeroDialog();
}

}  // namespace

void Install_AmplifierStep() {
  InitServiceModules_PotInit = [] {
    Install_PotDebugStatoK();
    Install_PotDebugStatoP();
    InitAllModules_PotDebug();
  };
  ShutdownService_PotInit = Shutdown_PotDebug;
  InitModules_Amplifier();
  AmplifierTaskServices& a = TaskServices_Amplifier;
  a.checkHardwareAccess = CheckHardwareAccess_ControlDialog;
  a.updateIOControls = UpdateIOControls;
  a.periodicDebug = PeriodicTask_PotDebug;
  Amplifier_DialogUt = {TraceToAmplIndex, UpdateAdcMenu_Amplifier, UpdateDacMenu_Amplifier,
                        DisableStimDACsInList_Amplifier};
  // Every load and store of a trace's samples takes its working factor and
  // offset from the front end: current density, the potential axis.
  WorkingScale_DataFile = WorkingScale_Amplifier;
  ChainServices& c = Services_ChainHooks;
  c.initializeHardware = ChainHardwareStep_Amplifier;
  c.amplifierName = ConfiguredName_Amplifier;
  c.periodicAmplifier = PeriodicTask_Amplifier;
  Window_Amplifier = {BuildWindow, BuildEzero, Shutdown_PotDialog, LoadKeyFile_MenuProcs};
  c.initializeAmplifierDialog = InitializeDialog_Amplifier;
  // The menu is the chain's own step; a change of kind rebuilds it.
  MenuInstaller_Amplifier = DefaultServices_ChainHooks.installAmplifierMenu;
  c.installAmplifierMenu = InstallMenu_Amplifier;
  RunChain_StartDialog = Initialize_QZInitialize;
  StartMenu_Cellora = StartMenu_StartDialog;
}
