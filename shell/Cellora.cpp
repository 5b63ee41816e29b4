#include "shell/Cellora.h"

#include "config/SetupStart.h"
#include "control/ControlDialog.h"
#include "control/WindowSwitch.h"
#include "core/MacEnv.h"
#include "core/Shell.h"
#include "core/UserQueue.h"
#include "dialogs/HelpDialog.h"
#include "dialogs/MacrosTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogTools.h"
#include "shell/ChainHooks.h"
#include "shell/Login.h"
#include "shell/MainMenus.h"
#include "shell/QZInitialize.h"
#include "state/Setup.h"

void (*IdleProc_Cellora)() = nullptr;
bool LoopEntered_Cellora = false;

namespace {

bool initialized = false;
bool NoStartMenu() { return false; }

// Event kinds of the framework.
constexpr uint8_t kConsumed = 1;
constexpr uint8_t kKey = 2;

// A periodic task that reaches the event loop from inside itself (an
// alert, a poll of running work) is not started again inside that call.
enum Task { kProtocol, kAmplifier, kSECM, kThales, kSerial, kPhotometry, kCurvora, kSound, kGapFree, kTasks };
bool busy[kTasks] = {};

inline void Run(Task t, void (*proc)()) {
  if (busy[t]) return;
  busy[t] = true;
  proc();
  busy[t] = false;
}

// Escape closes the dialog as its close box does.
void CloseByEscape(DialogRecord* dialog, uint8_t& kind) {
  if (dialog->frontOnly || !Close_ModDialog(dialog)) return;
  kind = kConsumed;
  if (Dialog_ControlDialog.open && Dialog_ControlDialog.showing) BringToFront_ModDialog(&Dialog_ControlDialog);
}

}  // namespace

bool (*StartMenu_Cellora)() = NoStartMenu;

void MainEventFilter_5(Terminal*, DialogRecord* dialog, uint8_t& kind, uint8_t& character, uint8_t& modifiers,
                       bool fromLoop) {
  StimBaseState& s = State_StimBase;
  ChainServices& c = Services_ChainHooks;
  // A termination signal is a quit request.
  PollQuitRequest_MacEnv();
  TimerTick_ControlDialog();
  HandleHelp_HelpDialog(kind, character, modifiers);
  if (fromLoop) {
    if (RecordingActive_ModDialog && !c.macroPlaybackActive() && ExecuteWhileRecord_MacrosTools) {
      Run(kAmplifier, c.periodicAmplifier);
      Run(kSECM, c.periodicSECM);
    }
    c.resetRelativeItem();
  }
  if (s.GLP && ((kind >= 2 && kind <= 51) || (kind >= 56 && kind <= 61))) UpdateInactivityTimer_Login();
  if ((s.UserActionsDisabled || (s.GLP && IsLocked_Login())) && ((kind >= 2 && kind <= 51) || kind == 61))
    kind = kConsumed;
  if (kind == kKey && character == 27) {
    if (fromLoop && dialog != nullptr) CloseByEscape(dialog, kind);
  } else if (kind >= 29 && kind <= 39) {
    ExecFunctionKey_WindowSwitch(kind);
  } else if ((kind == 53 || kind == 55) && dialog != nullptr) {
    DeactivateNotebook_WindowSwitch();
  } else if (kind == 61) {
    c.cursorsOff();
  }
  if (Settings_Setup.BatchCommKind != 0 && s.BatchActive) c.processComm();
  if (s.GLP) CheckForInactivity_Login();
  if (s.MacroExecuting && !c.macroPlaybackActive()) s.MacroExecuting = false;
  if (!s.MacroExecuting) {
    Run(kProtocol, c.nextProtocol);
    Run(kAmplifier, c.periodicAmplifier);
    Run(kSECM, c.periodicSECM);
    Run(kThales, c.periodicThales);
    Run(kSerial, c.periodicSerial);
    Run(kPhotometry, c.periodicPhotometry);
    Run(kCurvora, c.periodicCurvora);
  }
  Run(kSound, c.periodicSound);
  Run(kGapFree, c.periodicGapFree);
  if (kind == 0 && IdleProc_Cellora != nullptr) IdleProc_Cellora();
}

bool Run_Cellora(ProgramKind kind, bool amplOnly) {
  InitModule_Cellora();
  ProgramKind_StimBase = kind;
  AmplOnly_StimBase = amplOnly;
  InitAllModules_QZInitialize();
  // The amplifier window comes with the potentiostat front end; until then
  // the amplifier-only editions start with the Control window too.
  FirstDialogPtr_StimBase = &Dialog_ControlDialog;
  InstallAfterProc_UserQueue(Shutdown_QZInitialize);
  bool loaded = false;
  bool startDialog = false;
  LoopEntered_Cellora = false;
  if (InitialLogin_Login()) {
    ShowLogo_MacEnv("Loading Configuration ...");
    LogoLines_QZInitialize.emplace_back("Loading Configuration ...");
    loaded = LoadSettings_SetupProcs(startDialog);
  }
  if (kind == 1) {
    startDialog = false;
    Settings_Setup.ActiveAmpl = 1;
  }
  if (loaded) {
    StimBaseState& s = State_StimBase;
    if (startDialog && StartMenu_Cellora()) {
      // The chain runs from the start-up dialog's Done.
    } else if (!Initialize_QZInitialize(false)) {
      s.ControlStatus = 5;
    }
    if (s.ControlStatus < 5) {
      LoopEntered_Cellora = true;
      // From here a termination signal quits as the program quits, asking
      // nothing; during the start it only ends the start.
      SignalQuitProc_MacEnv = QuitBySignal_MainMenus;
      DialogRecord* first = FirstDialogPtr_StimBase;
      Terminal* terminal = first != nullptr && first->open ? first->terminal : RootTerminal_Shell;
      Execute_ModDialogLoop(terminal, first != nullptr && first->open ? first : nullptr, MainEventFilter_5,
                            s.QuitRequested);
    }
  }
  return loaded;
}

void InitModule_Cellora() {
  if (initialized) return;
  initialized = true;
  InitModule_QZInitialize();
}
