#include "shell/QZInitialize.h"

#include <cstring>

#include "amplifier_front/Amplifier.h"
#include "config/SetupHooks.h"
#include "config/SetupStart.h"
#include "config_window/SetupDialog.h"
#include "control/ButtonColors.h"
#include "control/ControlDialog.h"
#include "control/FontsDialog.h"
#include "control/IconWindow.h"
#include "control/LineColors.h"
#include "control/WindowSwitch.h"
#include "export/ExpBase.h"
#include "protocol_editor/ProtDialog.h"
#include "serial_io/SerialDialog.h"
#include "core/LogUtil.h"
#include "core/MacEnv.h"
#include "core/TellTaleFile.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModMenus.h"
#include "datafile/DataHooks.h"
#include "display/Display.h"
#include "analysis/OnlineFill.h"
#include "batch/QZComm.h"
#include "batch/QZCommProcs.h"
#include "analysis/OnlineGraphs.h"
#include "display/OsciDialog.h"
#include "pot_window/PotMenus.h"
#include "pot_window/PotWindow.h"
#include "iocontrol/IOControlHooks.h"
#include "iocontrol/IOControls.h"
#include "lockin/LockIn.h"
#include "lockin/LockInDialog.h"
#include "method_window/ChirpDialog.h"
#include "method_window/MethodDialog.h"
#include "methods/Chirp.h"
#include "pgf_editor/PgfDialog.h"
#include "photometry/ImagingLink.h"
#include "photometry/ImagingReload.h"
#include "photometry/PhotometryWindow.h"
#include "replay/MarkerDialog.h"
#include "replay/TreeDialog.h"
#include "replay/TreeProcs.h"
#include "parameters/ShowPulsed.h"
#include "parameters/ShowPulsedBase.h"
#include "pot_window/PotEzeroDialog.h"
#include "shell/ChainHooks.h"
#include "solutions/SolChanger.h"
#include "solutions/SolFile.h"
#include "shell/Curvora.h"
#include "shell/Login.h"
#include "shell/MainInitUt.h"
#include "shell/MainMenus.h"
#include "shell/ProbeSelector.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "text/TermWindow.h"
#include "tracewin/Calculator.h"
#include "tracewin/ParserDialog.h"
#include "tracewin/FileDialog.h"
#include "tracewin/TracePropertyWindow.h"
#include "window/Mouse.h"

std::vector<std::string> LogoLines_QZInitialize;

namespace {

bool initialized = false;

void Logo(StrIn text) {
  LogoLines_QZInitialize.emplace_back(text.s, size_t(Length_Strings(text)));
  ShowLogo_MacEnv(text);
}

void LogoFor(const char* name) {
  char text[80] = "Initializing ";
  Concat_Strings(text, StrIn::C(name));
  Concat_Strings(text, " ...");
  Logo(text);
}

// Entries are numbered from 0 in the order they are registered.
int32_t entries = 0;
void Register(StrIn name, DialogRecord* dialog, void (*proc)()) {
  SetSwitchProc_WindowSwitch(entries, name, dialog, proc);
  ++entries;
}

// The switch lists, the interface access and the abort checks of the
// windows and walks below the shell.
void InstallServices() {
  Services_IOControlHooks.listSwitch = ListSwitch_WindowSwitch;
  Services_IOControlHooks.createWindowSwitchList = CreateMenuList_WindowSwitch;
  Services_IOControlHooks.allowHardwareAccess = AllowHardwareAccess_ControlDialog;
  Services_Calculator.listSwitch = ListSwitch_WindowSwitch;
  Services_Calculator.createSwitchList = CreateMenuList_WindowSwitch;
  Services_TraceProperty.listSwitch = ListSwitch_WindowSwitch;
  Services_TraceProperty.createSwitchList = CreateMenuList_WindowSwitch;
  Aborted_DataHooks = Aborted_ControlDialog;
  Aborted_Display = Aborted_ControlDialog;
  Services_IconWindow.updateMenus = Update_MainMenus;
  Services_IconWindow.isLocked = IsLocked_Login;
  Services_SetupDialog.selectButtonColors = Select_ButtonColors;
  Services_SetupDialog.selectLineColors = Select_LineColors;
  Services_SetupDialog.selectFonts = Select_FontsDialog;
  PotWindows_Amplifier = {SetSwitchProc_WindowSwitch, &Dialog_PotEzeroDialog, Show_PotEzeroDialog};
}

void RegisterWindowSwitch() {
  InstallServices();
  for (int32_t n = 0; n < kSwitchEntries_WindowSwitch; ++n) SetSwitchProc_WindowSwitch(n, "", nullptr, nullptr);
  entries = 0;
  const bool amplOnly = AmplOnly_StimBase;
  const ProgramKind kind = ProgramKind_StimBase;
  const StimBaseState& s = State_StimBase;
  if (!amplOnly) {
    Register("Control Window", &Dialog_ControlDialog, ToTarget_WindowSwitch);
    Register("Configuration", nullptr, ToSetup_WindowSwitch);
    AddFitConfig_Curvora(entries);
  }
  if (!amplOnly || (kind == 0 && !s.NoADBoard)) Register("Oscilloscope", &Dialog_OsciDialog, ToTarget_WindowSwitch);
  if (kind == 2) Register("Potentiostat", &Dialog_PotBase, ToTarget_WindowSwitch);
  if (kind == 0) Register("Amplifier", nullptr, ToTarget_WindowSwitch);
  if (!amplOnly) {
    Register("Replay", &Dialog_TreeDialog, ToTarget_WindowSwitch);
    Register("Protocol Editor", &Dialog_ProtDialog, ToTarget_WindowSwitch);
    Register("Pulse Generator", &Dialog_PgfDialog, ToPGF_WindowSwitch);
    Register("Analysis", &Dialog_OnlineDialog, ToTarget_WindowSwitch);
    if (Settings_Setup.MultiChannels <= 1) {
      Register("Analysis Window 1", &GraphDialog1_OnlineDialog, ToTarget_WindowSwitch);
      Register("Analysis Window 2", &GraphDialog2_OnlineDialog, ToTarget_WindowSwitch);
    } else {
      Register("Analysis Window", &GraphDialog1_OnlineDialog, ToTarget_WindowSwitch);
    }
    Register("Parameters", &Dialog_ShowPulsed, ToFront_ShowPulsed);
  }
  if (!s.NoADBoard) Register("I/O Control", &Dialog_IOControls, ToTarget_WindowSwitch);
  if (!s.NoAcquisition && !amplOnly) AddWindow_Photometry(entries);
  if (!amplOnly) {
    AddPotWindows_Amplifier(entries);
    Register("LockIn", &Dialog_LockIn, Configure_LockIn);
    Register("Spectroscopy", &Dialog_ChirpDialog, Configure_Chirp);
    Register("Solution Base", &Dialog_SolFile, Edit_SolFile);
    if (kind != 1) Register("Solution Changer", &Dialog_SolChanger, ToFront_SolChanger);
    Register("Markers", &Dialog_MarkerDialog, ToFront_MarkerDialog);
    Register("Protocol Methods", &Dialog_MethodDialog, ToFront_MethodDialog);
    Register("Calculator", &Dialog_Calculator, ToTarget_WindowSwitch);
  }
  Register("Notebook", nullptr, ToNotebook_WindowSwitch);
  if (!amplOnly) AddTraceFit_Curvora(entries);
  AddWindowSelection_ProbeSelector(entries);
}

// The configured amplifier is named on the logo when it is one of the
// kinds the edition starts by itself; otherwise the interface.
bool NamesAmplifier() {
  const uint8_t a = Settings_Setup.ActiveAmpl;
  if (ProgramKind_StimBase == 2) return a == 1 || (a >= 3 && a <= 6);
  if (ProgramKind_StimBase == 0) return a <= 6;
  return false;
}

// The last folder separator's position + 1 (0: no folder).
int32_t FolderEnd(const char* path) {
  int32_t end = 0;
  for (int32_t i = 0; path[i] != 0; ++i)
    if (path[i] == '/') end = i + 1;
  return end;
}

bool EndsWith(const char* text, const char* tail) {
  const size_t n = std::strlen(text), m = std::strlen(tail);
  return n >= m && std::strcmp(text + n - m, tail) == 0;
}

}  // namespace

void InitAllModules_QZInitialize() {
  SetWaitCursor_Mouse();
  InitFirstModules_MainInitUt();
  InitVersion_StimBase();
  LogoLines_QZInitialize.clear();
  char text[80] = "Initializing ";
  Concat_Strings(text, ProgramName_StimBase);
  Concat_Strings(text, " ...");
  Logo(text);
  InitSecondModules_MainInitUt();
  // Batch control: its modules, and what it reaches of the program's top.
  InitModules_QZComm();
  Services_QZComm.terminate = Terminate_MainMenus;
  Services_QZComm.updateInactivityTimer = UpdateInactivityTimer_Login;
  Services_QZComm.isGLP = IsGLP_Login;
  Services_QZComm.logout = Logout_Login;
  Services_QZComm.login = Login_Login;
  Services_QZComm.updateMenu = Update_PotMenus;
  Services_QZComm.exportError = [](StrOut text) { Assign_Strings(text, State_ExpBase.Error); };
  Services_PotMenus.activateBatchComm = Activate_QZComm;
  Services_QZCommProcs.showSelection = ShowSelection_TreeProcs;
  Services_QZCommProcs.updateParameters = UpdateParameters_TreeProcs;
  Services_QZCommProcs.addMarker = [](uint8_t kind, int32_t number, RealTimeSeconds time, StrIn text,
                                      StrOut message) {
    int32_t index = 0;
    return AddMarker_MarkerDialog(kind, number, time, text, index, message);
  };
  Services_TreeProcs.notifyExternal = NotifyExternal_QZCommProcs;
  // The imaging application is told which target the Replay window shows.
  Services_TreeProcs.imagingTargetSelected = [](void*) { ImagingTargetSelected_Photometry(nullptr, 0); };
  QuitRequest_Photometry = VerifyShutdown_MainMenus;
  // The recompute and the ROI reload walk the Replay window's marked targets.
  Replay_Photometry = {MoveTreeLevel_TreeProcs, MoveLeft_TreeProcs, MoveSelection_TreeProcs, DisplaySweep_TreeProcs,
                       UpdateTreeWindow_TreeProcs, ShowTarget_TreeProcs};
}

bool AutoLoadDataFile_5() {
  if (State_StimBase.GLP) return false;
  char line[256] = "";
  if (!FirstLine_TellTaleFile("ReadDataFile.On", line)) return false;
  if (line[0] != 0) {
    char folder[256] = "";
    const int32_t end = FolderEnd(line);
    if (end > 0) {
      std::memcpy(folder, line, size_t(end));
      folder[end] = 0;
    } else {
      const int32_t old = FolderEnd(Settings_Setup.DataFile);
      std::memcpy(folder, Settings_Setup.DataFile, size_t(old));
      folder[old] = 0;
    }
    Concat_Strings(folder, StrIn::C(line + end));
    Assign_Strings(Settings_Setup.DataFile, folder);
  }
  return Services_ChainHooks.openDataFile();
}

bool DataFromCommandLine_QZInitialize(bool& askForFile) {
  // Arguments are separated by blanks; a quoted one may hold blanks.
  const char* p = CommandLine_MacEnv;
  while (*p != 0) {
    while (*p == ' ') ++p;
    if (*p == 0) break;
    char argument[256] = "";
    int32_t n = 0;
    const char close = *p == '"' ? '"' : ' ';
    if (*p == '"') ++p;
    while (*p != 0 && *p != close) {
      if (n < 255) argument[n++] = *p;
      ++p;
    }
    if (*p == '"') ++p;
    argument[n] = 0;
    if (EndsWith(argument, ".dat")) {
      Assign_Strings(Settings_Setup.DataFile, argument);
      if (!Services_ChainHooks.openDataFile()) askForFile = true;
      return true;
    }
  }
  return false;
}

bool Initialize_QZInitialize(bool fromStartDialog) {
  ChainServices& c = Services_ChainHooks;
  StimBaseState& s = State_StimBase;
  const bool amplOnly = AmplOnly_StimBase;
  const ProgramKind kind = ProgramKind_StimBase;
  // 1 to 4: the settings applied, the log, the switch table.
  if (s.ControlStatus >= 5) return false;
  if (!Initialize_SetupProcs()) return false;
  if (Exists_TellTaleFile("WriteLog.on") && OpenLog_LogUtil()) {
    char line[120] = "Initialize ";
    Concat_Strings(line, Version_MacEnv);
    WriteToLog_LogUtil(line);
  }
  const bool withHardware = !s.NoHardware && !s.NoAcquisition;
  RegisterWindowSwitch();
  // 5 to 7: icon window, Notebook, hardware.
  LogoFor("IconWindow");
  if (!Initialize_IconWindow()) return false;
  Windows_SetupProcs.iconWindow = &Dialog_IconWindow;
  LogoFor("Notebook");
  InstallNotebookWindow_MainMenus();
  if (!s.NoAcquisition) {
    char name[80] = "";
    if (NamesAmplifier()) {
      c.amplifierName(StrOut(name));
    } else {
      c.interfaceName(StrOut(name));
    }
    char text[80] = "Initializing ";
    Concat_Strings(text, name);
    Concat_Strings(text, " ... ");
    Logo(text);
  }
  if (!c.initializeHardware(withHardware)) return false;
  // 8 to 14: the windows of the oscilloscope, microscope, configuration,
  // replay, solutions and parameters.
  LogoFor("Oscilloscope");
  if (!c.initializeOsci()) return false;
  LogoFor("Tipmira");
  if (!c.initializeSECM()) return false;
  LogoFor("Configuration");
  if (!c.initializeSetupDialog()) return false;
  LogoFor("Replay");
  if (!c.initializeTreeProcs()) {
    OK_Alert("Replay window could not be created");
    return false;
  }
  LogoFor("Solution Base");
  if (!c.initializeSolFile()) return false;
  LogoFor("Solution Changer");
  if (!c.initializeSolChanger()) return false;
  LogoFor("Data Parameters");
  if (!c.initializeShowPulsed()) return false;
  // 15 and 16: the serial port (its result does not count) and the I/O
  // controls, whose line appears only when they fail.
  if (!s.NoAcquisition && Settings_Setup.SerialOn > 0) {
    LogoFor("Serial I/O");
    c.openSerialPort();
  }
  if (!c.initializeIOControls()) {
    LogoFor("I/O Controls");
    return false;
  }
  // 17 to 23: analysis, the stimulus editor and its pool, the amplifier
  // window, photometry, lock-in and spectroscopy.
  LogoFor("Analysis");
  if (!c.initializeOnline()) return false;
  LogoFor("PGF Editor");
  if (!c.initializePgfDialog()) return false;
  if (!amplOnly) {
    Logo("Loading PGF Templates ...");
    if (!c.loadDefPool()) return false;
  }
  if (kind == 2) LogoFor("Potentiostat Window");
  if (kind == 0) LogoFor("Amplifier Window");
  if (!c.initializeAmplifierDialog()) return false;
  if (!s.NoAcquisition) {
    LogoFor("Photometry Window");
    if (WriteAllDialogs_ModDialog && !c.initializePhotometry(false)) return false;
  }
  if (!c.initializePhotometry(false)) return false;
  if (Settings_Setup.LockInOn) {
    LogoFor("LockIn");
    if (!c.initializeLockIn(false)) return false;
  }
  c.updateLockInPgf();
  if (Settings_Setup.SpectroscopyOn) {
    LogoFor("Spectroscopy");
    if (!c.initializeChirp()) return false;
  }
  // 24 to 30: the Control window, the editors and the other windows.
  LogoFor("Control Window");
  if (!c.initializeControl()) return false;
  LogoFor("Protocol Editor");
  if (!c.initializeProtDialog() || !c.initializeMarkers() || !c.initializeMethods() || !c.initializeCalculator())
    return false;
  if (!amplOnly && !c.initializeFileDialog()) return false;
  if (!s.NoAcquisition) {
    LogoFor("Imaging");
    if (!c.imagingStart(true)) return false;
    LogoFor("Vistrel");
    if (!c.vistrelStart(true)) return false;
  }
  if (kind == 1) {
    LogoFor("Fit Window");
    if (!Initialize_Curvora()) return false;
  }
  // 30: the dialog-writing mode stores the layouts of the small windows
  // too, which otherwise are only built when first opened.
  if (WriteAllDialogs_ModDialog) {
    if (!InitDialog_ParserDialog() || !InitDialog_SerialDialog() || !InitDialog_ButtonColors() ||
        !InitDialog_LineColors() || !InitDialog_FontsDialog())
      return false;
  }
  // 31 to 36: protocols, help, menus, keys, batch control, window updates.
  if (!amplOnly || (kind == 0 && !s.NoADBoard)) {
    Logo("Loading Protocols ...");
    c.loadProtocols();
  }
  Logo("Loading help file ...");
  LoadHelpFile_MainMenus();  // a missing help file only leaves the tool tips off
  LogoFor("Menus");
  if (!InstallMenus_MainMenus()) return false;
  c.installAmplifierMenu();
  c.appendSECMMenu();
  InitializeHelp_MainMenus();
  c.initializeHelpMenu();
  ActivateSettings_SetupProcs();
  Logo("Loading Keys File ...");
  c.loadKeyFile();
  AssignFunctionKeys_WindowSwitch();
  ResetTimer_ControlDialog();
  SetFunctionAccess_Login();
  if (Settings_Setup.BatchCommKind != 0) {
    Logo("Activating Communication ...");
    c.activateComm();
  }
  Logo("Updating Windows ...");
  c.updateAmplifierWindow();
  UpdateSolutions_IOControls(false, false);
  // 37 to 42: start-up protocol, welcome text, start-up data file.
  if (!RunProtocolbyName_ControlDialog(Settings_Setup.StartProtocol))
    OK_Alert("Startup Protocol could not be executed.");
  if (!s.GLP) Welcome_SetupProcs();
  bool askForFile = false;
  if (s.ControlStatus < 5 && !amplOnly && !AutoLoadDataFile_5() && !DataFromCommandLine_QZInitialize(askForFile))
    askForFile = Settings_Setup.AskForData;
  if (askForFile && c.showFileDialog() && Dialog_FileDialog.open) {
    // The data file dialog waits for the user's answer: the main loop,
    // which brings its first dialog to the front and gives it the keyboard,
    // starts with it. When the start-up dialog ran the chain, the loop runs
    // already: the data file dialog comes to the front once more.
    if (fromStartDialog)
      BringToFront_ModDialog(&Dialog_FileDialog);
    else
      FirstDialogPtr_StimBase = &Dialog_FileDialog;
  }
  if (s.GLP) StartInactivityTimer_Login();
  CommandLine_MacEnv[0] = 0;
  HideLogo_MacEnv();
  // The steps drew each window as it was built; later steps changed what
  // some show (the analysis graphs cleared, settings applied) and drew over
  // them without a redraw to follow. The loop draws them all afresh.
  InvalidateVisible_ModDialogLoop();
  SetArrowCursor_Mouse();
  return true;
}

void Shutdown_QZInitialize() {
  SetWaitCursor_Mouse();
  Services_ChainHooks.closeComm();
  Shutdown_MainInitUt();
  // The Notebook window goes with the dialog framework's windows.
  Shutdown_TermWindow();
  // The menus too: a next start of the program in the same process builds
  // them anew instead of finding their names taken.
  for (int32_t m = 1; m <= kMenus_ModMenus; ++m) {
    int32_t menu = m;
    DeleteMenu_ModMenus(menu);
  }
  ClearMenuProcs_ModMenus();
  HideLogo_MacEnv();
}

void InitModule_QZInitialize() {
  if (initialized) return;
  initialized = true;
  InitModule_MainInitUt();
}
