#include "shell/ChainHooks.h"

#include "acquisition/GapFree.h"
#include "batch/QZComm.h"
#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotDialog.h"
#include "analysis/OnlineFill.h"
#include "analysis/OnlineGraphs.h"
#include "analysis_window/OnlineDialog.h"
#include "display/CursorUt.h"
#include "records/OnlineProcs.h"
#include "analysis/OnlineProcs.h"
#include "analysis/OnlineRun.h"
#include "config/SetupHooks.h"
#include "config/SetupStart.h"
#include "config_window/SetupDialog.h"
#include "config_window/SetupHandlers.h"
#include "control/ControlDialog.h"
#include "control/CopyToClipboard.h"
#include "dialogs/MacrosTools.h"
#include "control/ControlPool.h"
#include "core/IOFiles.h"
#include "daq/TanqBase.h"
#include "daq_devices/SoundDevices.h"
#include "datafile/FileIO.h"
#include "datafile/TreeTools.h"
#include "acquisition/Continuous.h"
#include "amplifier_front/Amplifier.h"
#include "control/DialogUt.h"
#include "control/WindowSwitch.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "display/OsciProcs.h"
#include "replay/TreeProcs.h"
#include "lockin/LockIn.h"
#include "method_window/MethodDialog.h"
#include "methods/Chirp.h"
#include "method_window/ChirpDialog.h"
#include "secm/control/SECMProcs.h"
#include "pgf_editor/PgfFill.h"
#include "iocontrol/IOControls.h"
#include "pgf_editor/PgfDialog.h"
#include "photometry/ImagingLink.h"
#include "photometry/PhotometryWindow.h"
#include "pot_window/PotMenus.h"
#include "protocol_editor/ProtDialog.h"
#include "protocols/ProtRun.h"
#include "replay/MarkerDialog.h"
#include "replay/TreeProcs.h"
#include "parameters/ShowPulsed.h"
#include "parameters/ShowPulsedBase.h"
#include "serial_io/SerialDialog.h"
#include "shell/Curvora.h"
#include "shell/MainMenus.h"
#include "shell/MenuProcs.h"
#include "state/Setup.h"
#include "solutions/SolChanger.h"
#include "solutions/SolFile.h"
#include "state/StimBase.h"
#include "tracewin/Calculator.h"
#include "tracewin/FileDialog.h"
#include "tracewin/ParserDialog.h"
#include "tracewin/TraceList.h"
#include "methods/Thales_Method.h"

std::vector<std::string> Noted_ChainHooks;

void Note_ChainHooks(const char* name) { Noted_ChainHooks.emplace_back(name); }

namespace {
std::vector<const void*>& LeastForms() {
  static std::vector<const void*> forms;
  return forms;
}
}  // namespace

bool MarkLeast_ChainHooks(const void* proc) {
  LeastForms().push_back(proc);
  return true;
}

bool IsLeast_ChainHooks(const void* proc) {
  for (const void* p : LeastForms())
    if (p == proc) return true;
  return false;
}

namespace {

bool initialized = false;

// A builder of an absent subsystem: noted, and it succeeds.
#define NOTED_BUILDER(proc, note) \
  bool proc() {                   \
    Note_ChainHooks(note);        \
    return true;                  \
  }                               \
  const bool proc##Least = MarkLeast_ChainHooks(Address_ChainHooks(proc));
#define NOTED_STEP(proc, note) \
  void proc() { Note_ChainHooks(note); } \
  const bool proc##Least = MarkLeast_ChainHooks(Address_ChainHooks(proc));

bool InitializeHardware(bool) {
  Note_ChainHooks("InitializeHardware_Amplifier");
  return true;
}
void AmplifierName(StrOut name) { Assign_Strings(name, "Potentiostat"); }
void InterfaceName(StrOut name) { ToInterfaceName_TanqBase(Settings_Setup.ADBoard, name); }
// The Edit menu's Copy while the oscilloscope is in front: the picture of
// what it shows (the series with overlaid sweeps, the sweep with overlaid
// traces, else the trace) goes to the clipboard, or with Shift into a
// picture file named after the data file and the target.
void CopyOsciPicture() {
  if (OptionCopyDialog_CopyToClipboard()) return;
  const TreeSelection& t = CurrTree_TreeTools.Selection;
  const DisplayState& d = State_Display;
  if (d.newGrid || !t.Group || !t.Series || !t.Sweep || !t.Trace) return;
  const ProgramSettings& p = Settings_Setup;
  char name[256] = "";
  DefaultName_CopyToClipboard(StrOut(name, 255));
  Concat_Strings(StrOut(name, 255), "_");
  const bool sweeps = p.OverlaySweeps && d.displayStartLevel < 3;
  const bool traces = !sweeps && p.OverlayTraces && d.displayStartLevel < 4;
  AppendTargetID_DialogUt(StrOut(name, 255), t.Group, t.Series, sweeps ? nullptr : t.Sweep,
                          sweeps || traces ? nullptr : t.Trace);
  GraphicsWindow* window = GetOnScreenWindow_Display();
  bool saved = false;
  if (!window || !SetOutput_CopyToClipboard(window, saved, StrOut(name, 255))) return;
  DrawToClipboard_OsciProcs();
  ResetOutput_CopyToClipboard(window, saved);
  Erase_Display(true, true);
  Repaint_OsciProcs();
}

// The "Oscilloscope" window: its switch list and switching, its trace list,
// its colours, the running state and menus it shows, the amplifier's part
// of its title, the menu commands that switch the fixed X width and fixed
// Y scale, and its picture for the Edit menu's Copy.
bool InitializeOsci() {
  InitModule_OsciDialog();
  OsciDialogServices& o = Services_OsciDialog;
  o.traceList = [](DialogRecord& dialog, int32_t item) { AppendTraceMenuList_TraceBuffer(dialog, item, true, ""); };
  o.toggleFixedXWidth = ToggleFixedXWidth_MainMenus;
  o.toggleFixedYScale = ToggleFixedYScale_MainMenus;
  o.setCopyToClipboard = [] { SetCopyPasteProcs_CopyToClipboard(true, CopyOsciPicture, false, nullptr); };
  o.windowSwitchList = CreateMenuList_WindowSwitch;
  o.listSwitch = [](uint8_t entry) { ListSwitch_WindowSwitch(entry); };
  o.setColors = [](DialogRecord& dialog) { SetColors_DialogUt(dialog, nullptr); };
  o.continuousRunning = [] { return Running_Continuous; };
  // The cursors measure for the active analysis function of the "Analysis"
  // window, in its bounds and relative to its segment offset.
  o.analysisFunctionSelected = [] { return OnlineFunction_OnlineBase != nullptr; };
  ActiveFunctionBounds_CursorUt = [](AnalysisBounds_CursorUt& b) {
    OnlineFunction* f = OnlineFunction_OnlineBase;
    if (!f) return false;
    b.left = &f->LBound;
    b.right = &f->RBound;
    b.segmentOffset = UseYSegment_OnlineRun(*f) ? &f->YOffs : &f->XOffs;
    b.traceNumber = Settings_Setup.MultiChannels < 1 ? f->YTrace : SelectedTrace_OsciDialog;
    b.updateBounds = UpdateBounds_OnlineDialog;
    return true;
  };
  CopyCursors_OsciDialog = CopyCursors_OnlineDialog;
  o.dataFileName = [](StrOut name) {
    if (CurrTree_TreeTools.FileName[0] != 0) Assign_Strings(name, CurrTree_TreeTools.FileName);
  };
  o.amplifierTitle = AddToOsciTitle_Amplifier;
  o.updateMenus = Update_MainMenus;
  o.startRunning = [](const char* name) { StartRunning_ControlDialog(StrIn::C(name)); };
  o.stopRunning = StopRunning_ControlDialog;
  // "Repaint" replays what the Replay window has selected (the sweep just
  // recorded, with every trace); with no file to replay from, the last
  // sweep drawn.
  o.repaint = [] {
    if (!ShowSelection_TreeProcs(false)) LastSweep_Display();
  };
  const bool built = Initialize_OsciDialog();
  // Its place, size and whether it is shown are stored with the settings
  // and brought back at the next start.
  if (Dialog_OsciDialog.open) Windows_SetupProcs.osci = &Dialog_OsciDialog;
  return built;
}
// The "Configuration" window; its restart ends the program as the menus'
// quit does, and its trace check quits through the menus' quit question.
bool InitializeSetupDialog() {
  InitModule_SetupDialog();
  InstallServices_SetupDialog();
  Services_SetupDialog.endProgram = Terminate_MainMenus;
  ModuleServices_SetupDialog.verifyShutdown = VerifyShutdown_MainMenus;
  return Initialize_SetupDialog();
}
// The Parameters window; the configuration window scales its position.
bool InitializeShowPulsed() {
  const bool built = Initialize_ShowPulsed();
  if (Dialog_ShowPulsed.open) Windows_SetupProcs.showPulsed = &Dialog_ShowPulsed;
  return built;
}
// The analysis step: the two result graph windows, the "Analysis" window
// with the analysis pool from the settings' analysis file and the control
// mode, and the result matrix of the per-sweep run.
bool InitializeOnline() {
  const bool built = Initialize_OnlineDialog();
  Windows_SetupProcs.graph1 = &GraphDialog1_OnlineDialog;
  Windows_SetupProcs.graph2 = &GraphDialog2_OnlineDialog;
  if (Dialog_OnlineDialog.open) Windows_SetupProcs.online = &Dialog_OnlineDialog;
  return built;
}
bool InitializeLockIn(bool fromConfiguration) { return Initialize_LockIn(fromConfiguration); }
// The spectroscopy's configuration window and the chirp entries of the
// pulse generator's lists.
bool InitializeChirp() {
  UpdateChirp_PgfFill();
  Windows_SetupProcs.chirp = &Dialog_ChirpDialog;
  return Initialize_Chirp();
}
// The windows below keep their place (and size, where they have one) and
// whether they are shown with the settings. Their records are the module's
// own for the whole run: one that is never opened, or closed again, stores
// itself as not shown and keeps its stored place.
bool InitializeSolFile() {
  Windows_SetupProcs.solFile = &Dialog_SolFile;
  return Initialize_SolFile();
}
bool InitializeSolChanger() {
  Windows_SetupProcs.solChanger = &Dialog_SolChanger;
  return Initialize_SolChanger();
}
bool InitializeIOControls() {
  Windows_SetupProcs.ioControls = &Dialog_IOControls;
  return Initialize_IOControls();
}
bool InitializePgfDialog() {
  Windows_SetupProcs.pgf = &Dialog_PgfDialog;
  return Initialize_PgfDialog();
}
bool InitializePhotometry(bool fromConfiguration) {
  Windows_SetupProcs.photometry = &Dialog_Photometry;
  return Initialize_Photometry(fromConfiguration);
}
bool InitializeControl() {
  Windows_SetupProcs.control = &Dialog_ControlDialog;
  return Initialize_ControlDialog();
}
bool InitializeProtDialog() {
  Windows_SetupProcs.protocolEditor = &Dialog_ProtDialog;
  return Initialize_ProtDialog();
}
// The calculator, and the equation editor, which is made when a formula is
// first edited.
bool InitializeCalculator() {
  Windows_SetupProcs.calculator = &Dialog_Calculator;
  Windows_SetupProcs.parser = &Record_ParserDialog();
  return Initialize_Calculator();
}
// The Potentiostat window is the front end's to build.
NOTED_BUILDER(InitializeAmplifierDialog, "InitializeDialog_Amplifier")
// The Markers window; the configuration window scales its position.
bool InitializeMarkers() {
  const bool built = Initialize_MarkerDialog();
  if (Dialog_MarkerDialog.open) Windows_SetupProcs.markers = &Dialog_MarkerDialog;
  return built;
}
bool InitializeMethods() { return Initialize_MethodDialog(); }
// The configured protocol file; at a first start there is none yet, and
// that is no fault worth an alert.
bool LoadProtocols() {
  int32_t length = 0;
  if (Settings_Setup.ProtocolFile[0] != 0 && !Lookup_IOFiles(Settings_Setup.ProtocolFile, length)) return false;
  return Load_ProtDialog(false, true);
}
bool InstallMenusLeast() { return true; }
// The potentiostat's menu, which from now on follows the window's resets.
void InstallAmplifierMenu() {
  Note_ChainHooks("InstallMenu_Amplifier");
  if (State_StimBase.NoADBoard) return;
  Install_PotMenus();
  Services_PotDialog.updateMenus = [] {
    UpdateInfo_PotMenus();
    Update_PotMenus();
  };
}
void Nothing() {}
void LoadKeyFile() { LoadKeyFile_MenuProcs(); }
// Batch control: started from the configuration, run on every pass of the
// main filter while it is on, closed at exit.
void ActivateComm() { Activate_QZComm(); }
void ProcessComm() { Process_QZComm(); }
void CloseComm() { Close_QZComm(); }
// The potentiostat window shows the state the start-up left, with the
// current range and E-initial the last run kept set again.
void UpdateAmplifierWindow() {
  if (WindowOpen_PotDialog()) RestoreKept_PotDialog();
}
bool OpenDataFile() { return OpenFiles_FileIO(true, false, 5, true); }
bool MacroPlaybackActive() { return PlaybackActive_MacrosTools; }

// The least forms written out above.
const bool handWrittenLeast = MarkLeast_ChainHooks(Address_ChainHooks(InitializeHardware)) &&
                              MarkLeast_ChainHooks(Address_ChainHooks(InstallMenusLeast)) &&
                              MarkLeast_ChainHooks(Address_ChainHooks(Nothing));

#undef NOTED_BUILDER
#undef NOTED_STEP

}  // namespace

const ChainServices DefaultServices_ChainHooks = {
    InitializeHardware, AmplifierName, InterfaceName, InitializeOsci, InitDialog_SECMProcs, InitializeSetupDialog, Initialize_TreeProcs,
    InitializeSolFile, InitializeSolChanger, InitializeShowPulsed, OpenPort_SerialDialog, InitializeIOControls,
    InitializeOnline, InitializePgfDialog, LoadDefPool_SetupProcs, InitializeAmplifierDialog, InitializePhotometry,
    InitializeLockIn, UpdateLockIn_PgfFill, InitializeChirp, InitializeControl, InitializeProtDialog,
    InitializeMarkers, InitializeMethods, InitializeCalculator, InitDialog_FileDialog, ImagingStart_Photometry,
    VistrelStart_Photometry,
    LoadProtocols, InstallMenusLeast, InstallAmplifierMenu, AppendMenu_SECMProcs, Nothing, LoadKeyFile, ActivateComm,
    UpdateAmplifierWindow, Initialize_FileDialog, OpenDataFile,
    // periodic tasks
    NextProtocol_ProtRun, Nothing, PeriodicTask_SECMProcs, PeriodicTask_Thales_Method, PeriodicTask_SerialDialog, PeriodicTask_Photometry, PeriodicTask_Curvora,
    PeriodicTask_SoundDevices, PeriodicTask_GapFree, ProcessComm, MacroPlaybackActive, ResetRelativeItem_MacrosTools,
    CursorsOff_OsciDialog, CloseComm};
ChainServices Services_ChainHooks = DefaultServices_ChainHooks;

void InitModule_ChainHooks() {
  if (initialized) return;
  initialized = true;
}
