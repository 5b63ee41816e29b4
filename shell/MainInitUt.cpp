#include "shell/MainInitUt.h"

#include "acquisition/Continuous.h"
#include "acquisition/ContinuousChunks.h"
#include "acquisition/GapFree.h"
#include "amplifier_front/Amplifier.h"
#include "amplifier_front/PotAmplInit.h"
#include "amplifier_front/PotDialog.h"
#include "analysis/OnlineFill.h"
#include "analysis/OnlineHooks.h"
#include "analysis_window/OnlineDialog.h"
#include "analysis/OnlineFit.h"
#include "analysis/OnlineGraphs.h"
#include "analysis/OnlineProcs.h"
#include "analysis/OnlineRun.h"
#include "analysis/ParametricPlot.h"
#include "analysis/OnlineSpectrum.h"
#include "batch/QZCommIO.h"
#include "daq/LoxarDInterface.h"
#include "dialogs/Alert.h"
#include "export/Export.h"
#include "export/ExpOndraV8.h"
#include "lockin/LockIn.h"
#include "method_window/ChirpDialog.h"
#include "method_window/MethodDialog.h"
#include "methods/Chirp.h"
#include "methods/EIS_Method.h"
#include "methods/MethodRun.h"
#include "methods/Thales_Method.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfFill.h"
#include "pgf_editor/PgfHooks.h"
#include "pgf_editor/PgfProcs.h"
#include "pot_window/PotMenus.h"
#include "pot_window/PotWindow.h"
#include "protocol_editor/ProtFill.h"
#include "tracewin/DataDialogs.h"
#include "acquisition/StimGen.h"
#include "acquisition/StimRun.h"
#include "acquisition/TraceMath.h"
#include "acquisition/StimRunSweep.h"
#include "config/SetupHooks.h"
#include "config/SetupStart.h"
#include "config/SetupStore.h"
#include "control/ButtonColors.h"
#include "config_window/SetupDialog.h"
#include "config_window/SetupHandlers.h"
#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "control/CopyToClipboard.h"
#include "control/DialogUt.h"
#include "tracewin/TraceList.h"
#include "control/FontsDialog.h"
#include "control/IconWindow.h"
#include "control/LineColors.h"
#include "control/WindowSwitch.h"
#include "core/LogUtil.h"
#include "core/Shell.h"
#include "daq/TanqBase.h"
#include "daq_devices/SoundDevices.h"
#include "datafile/AmplTree.h"
#include "datafile/AmplTreeFile.h"
#include "datafile/DataFile.h"
#include "datafile/FileIO.h"
#include "datafile/MarkerBase.h"
#include "datafile/MarkerFile.h"
#include "datafile/Pulsed.h"
#include "datafile/PulsedFile.h"
#include "datafile/Stim.h"
#include "datafile/StimFile.h"
#include "datafile/TempBuffer.h"
#include "datafile/TraceBuffer.h"
#include "datafile/TraceProperty.h"
#include "dialogs/MacrosTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "display/Display.h"
#include "display/OsciDialog.h"
#include "display/OsciProcs.h"
#include "iocontrol/IOControlHooks.h"
#include "datafile/DataHooks.h"
#include "datafile/DisplayHooks.h"
#include "core/Tree.h"
#include "amplifier_front/PotAuto.h"
#include "protocols/ProtRunProcs.h"
#include "iocontrol/IOControls.h"
#include "numerics/Filter.h"
#include "numerics/Parser.h"
#include "numerics/Random.h"
#include "pgf_editor/PgfDialog.h"
#include "pgf_editor/PgfPool.h"
#include "platform/PScreen.h"
#include "protocol_editor/ProtDialog.h"
#include "stato_l/StLAmpl.h"
#include "protocols/ProtHooks.h"
#include "protocols/ProtMacros.h"
#include "protocols/ProtProcs.h"
#include "protocols/ProtRun.h"
#include "protocols/ProtRunHooks.h"
#include "serial_io/SerialDialog.h"
#include "shell/ChainHooks.h"
#include "config/SetupFile.h"
#include "solutions/SolChanger.h"
#include "solutions/SolFile.h"
#include "shell/Curvora.h"
#include "shell/Login.h"
#include "shell/MainMenus.h"
#include "shell/ProbeSelector.h"
#include "shell/WiringProtocols.h"
#include "shell/WiringWindows.h"
#include "shell/WiringAcquisition.h"
#include "secm/control/SECMProcs.h"
#include "state/SetupProcs.h"
#include "photometry/Photometry.h"
#include "photometry/PhotometryParamsWindow.h"
#include "photometry/PhotometryWindow.h"
#include "state/StimBase.h"
#include "text/TermWindow.h"
#include "tracewin/Calculator.h"
#include "tracewin/FileDialog.h"
#include "tracewin/BufferMenu.h"
#include "acquisition/CheckStim.h"
#include "records/MethodProcs.h"
#include "records/StatoTypes.h"
#include "datafile/TreeTools.h"
#include "replay/MarkerDialog.h"
#include "replay/TreeDialog.h"
#include "replay/TreeProcs.h"
#include "replay/TreeProcsOps.h"
#include "parameters/ShowPulsed.h"
#include "tracewin/ParserDialog.h"
#include "tracewin/TracePropertyWindow.h"

std::vector<std::string> ShutdownLog_MainInitUt;

namespace {

bool initialized = false;

}  // namespace

ShutdownEntry_MainInitUt ShutdownList_MainInitUt[] = {
    {"FileIO", Shutdown_FileIO},
    {"GapFree", [] { Shutdown_GapFree(); }},
    {"MethodDialog", Shutdown_MethodDialog},
    {"Calculator", Shutdown_Calculator},
    {"ParserDialog", Shutdown_ParserDialog},
    {"Parser", Shutdown_Parser},
    {"MarkerDialog", Shutdown_MarkerDialog},
    {"SolChanger", Shutdown_SolChanger},
    {"SolFile", Shutdown_SolFile},
    {"PhotometryPgf", Shutdown_PhotometryPgf},
    {"Photometry", Shutdown_Photometry},
    {"ProbeSelector", Shutdown_ProbeSelector},
    {"SECMProcs", Shutdown_SECMProcs},
    {"Amplifier", Shutdown_Amplifier},
    {"OnlineDialog", Shutdown_OnlineDialog},
    {"ShowPulsed", Shutdown_ShowPulsed},
    {"SetupDialog", Shutdown_SetupDialog},
    {"Chirp", ShutdownModule_Chirp},
    {"LockIn", Shutdown_LockIn},
    {"PgfDialog", Shutdown_PgfDialog},
    {"ProtDialog", Shutdown_ProtDialog},
    {"ControlDialog", Shutdown_ControlDialog},
    {"IOControls", Shutdown_IOControls},
    {"TreeProcs", Shutdown_TreeProcs},
    {"OsciDialog", Shutdown_OsciDialog},
    {"IconWindow", Shutdown_IconWindow},
    {"Export", Shutdown_Export},
    {"FileDialog", Shutdown_FileDialog},
    {"Curvora", Shutdown_Curvora},
    {"SerialDialog", Shutdown_SerialDialog},
    {"StimRun", Shutdown_StimRun},
    {"TraceProperty", Shutdown_TraceProperty},
    {"Login", Shutdown_Login},
    {"PgfPool", Shutdown_PgfPool},
    {"LogUtil", Shutdown_LogUtil},
    {"SetupProcs", Shutdown_SetupProcs},
    {"TempBuffer", Shutdown_TempBuffer},
    {"SoundDevices", Shutdown_SoundDevices},
    {"ModDialogLoop", ShutAllModules_ModDialogLoop},
};
const int ShutdownCount_MainInitUt = int(sizeof ShutdownList_MainInitUt / sizeof ShutdownList_MainInitUt[0]);

namespace {

// The protocol language plays its macro events, and resolves the items its
// macro texts name, through the macro module.
void InstallMacros() {
  PlayMacro_ProtMacros = [](StrIn text) {
    char line[256] = "";
    Assign_Strings(line, text);
    return ExecuteString_MacrosTools(line);
  };
  WaitForMacro_ProtMacros = WaitForMacroCompletion_MacrosTools;
  PlaybackActive_ProtMacros = [] { return PlaybackActive_MacrosTools; };
  GetDialogItem_ProtMacros = [](StrIn text, ItemReference_ProtMacros& ref) {
    ref = ItemReference_ProtMacros{};
    DialogRecord* dialog = nullptr;
    MacroItem item;
    if (!GetDialogItem_MacrosTools(text, 0, dialog, item)) return false;
    if (item.item == -2) {
      ref.isMenu = true;
      ref.menu = item.menu;
      ref.item = item.value.longInt;
    } else {
      ref.dialog = dialog;
      ref.item = item.item;
    }
    return true;
  };
}

// The protocol runner (advanced by the main event filter's first periodic
// task) shows its state in the Control window; the Control window and the
// start-up protocol start protocols through it.
void InstallRunner() {
  InitModule_ProtRun();
  StartProtocol_RunHooks = StartProtocol_ProtRun;
  Services_ControlDialog.runProtocol = [](StrIn name) { return TestProtocol_ProtProcs(name, true); };
  ProtRunServices& r = Services_ProtRun;
  r.SetStatus = SetStatus_ControlDialog;
  r.SetWait = SetWait_ControlDialog;
  r.UpdateStatusLine = UpdateStatus_ControlDialog;
  r.UpdateStore = UpdateStore_ControlDialog;
  r.UpdateComment = UpdateComment_ControlDialog;
  r.WaitsForTrigger = [] { return WaitingForTrigger_ControlDialog; };
  r.RunningAverage = [] { return RunningAverage_ControlDialog; };
  r.SetRunningAverage = [](int32_t count) { RunningAverage_ControlDialog = count; };
  // The pools and the runner reach the Control window's pool rows.
  Install_ControlPool();
}

// A question of the interface driver, asked with the program's alert.
int32_t LoxarDChoice(const char* text, const char* title1, const char* title2, const char* title3,
                     int32_t defaultButton) {
  const int16_t answer =
      Choice_Alert(StrIn::C(text), StrIn::C(title1), StrIn::C(title2), StrIn::C(title3), defaultButton);
  return answer >= 1 && answer <= 3 ? answer : 1;
}

// The pool view's sequence and channel scrolls and indices, kept while the
// editor shows a replayed template.
void PgfViewState(int32_t values[4], bool save) {
  int32_t* fields[4] = {&SeqScrollOffset_PgfBase, &ChnScrollOffset_PgfBase, &ActiveSeqIndex_PgfBase,
                        &ActiveChnIndex_PgfBase};
  for (int32_t i = 0; i < 4; ++i) {
    if (save) values[i] = *fields[i];
    else *fields[i] = values[i];
  }
}

// The windows that show traces or settings of the oscilloscope bring it
// forward and let it redraw through its own procedures.
void InstallOscilloscopeLinks() {
  Services_SetupDialog.osciShown = [] { return Dialog_OsciDialog.open; };
  Services_SetupDialog.osciToFront = ToOsci_WindowSwitch;
  Services_SetupDialog.applyOsciDisplay = ConfigureTrace_OsciDialog;
  Services_TraceProperty.oscilloscopeToFront = [] {
    if (Dialog_OsciDialog.open) ToOsci_WindowSwitch();
  };
  Services_TraceProperty.repaint = [](bool reload) {
    UpdateMenus_OsciProcs();
    if (reload) ReloadLast_OsciProcs();
    else DrawLast_OsciProcs();
  };
  Services_IOControlHooks.toOsci = ToOsci_WindowSwitch;
}

// The I/O Control window's outputs are refused during a gap-free
// recording; its holding value, electrode area and gain go to the
// potentiostat front end; its "Configure" button opens the serial port
// configuration, which in turn rebuilds the window's serial part; a rebuild
// holds the timer-driven dialog updates back.
bool ioAsyncSaved = false;
void InstallIOControlLinks() {
  IOControlServices& io = Services_IOControlHooks;
  io.isAcquiringGapFree = IsAcquiring_GapFree;
  io.setVHold = SetVHold_Amplifier;
  io.updateElectrodeArea = UpdateElectrodeArea_PotDialog;
  io.updateGain = UpdateGain_Amplifier;
  io.configureSerial = Configure_SerialDialog;
  io.blockAsyncUpdates = [] { BlockAsyncUpdates_DialogUt(ioAsyncSaved); };
  io.restoreAsyncUpdates = [] { RestoreAsyncUpdates_DialogUt(ioAsyncSaved); };
  Services_SerialDialog.recreateSerial = RecreateSerial_IOControls;
}

// Every window that follows the data file hears of an open (cancelled or
// not) and of a close from here, in one order: the Control window's Store
// button shows whether the series go into a file, a closed file leaves an
// empty oscilloscope, the Replay window shows the file's outline, and the
// Analysis window leaves a closed file's methods.
void DataFileOpenedOrMerged() {
  UpdateStore_ControlDialog();
  FileOpenedOrMerged_TreeProcs();
  Reset_MarkerDialog();
  TargetReset_ShowPulsed();
  NewFileOpened_ShowPulsed();
  ResetOnlineControl_OnlineDialog();
}

void DataFileClosed() {
  FlushTraces_Display();
  Wipe_Display();
  ForgetRecords_Display();
  FileClosed_TreeProcs();
  Reset_MarkerDialog();
  TargetReset_ShowPulsed();
  ResetOnlineControl_OnlineDialog();
}

// What the data file layer tells the windows above it: the File menu and
// the Control window's memory line follow every open and close, a closed
// file leaves an empty oscilloscope, the marker lines go into the protocol
// event log, new file names carry the logged-in user, a discarded data tree
// frees its loaded samples.
void InstallDataFileLinks() {
  UpdateFileMenu_DataHooks = UpdateFileMenu_MainMenus;
  UpdateMemory_DataHooks = UpdateMemory_ControlDialog;
  FileClosed_DataHooks = DataFileClosed;
  WriteEvent_DataHooks = [](const char* line) { WriteEvent_ProtRunProcs(StrIn::C(line)); };
  GetUsername_DataHooks = [](char* name, int32_t high) { GetUsername_Login(StrOut(name, high)); };
  DeallocateRoot_DataHooks = [](void* root) { DeallocateRoot_DataFile(static_cast<RootRecord*>(root)); };
  InstallRecordQuestions_MainInitUt();
  // A stimulus tree read from a file or edited in the pulse generator gets
  // its fixed-stimulus flags; a removed series' method leaves the store; the
  // trace kinds are named as the configuration names them.
  ComputeFixed_DataHooks = [] { ComputeFixed_CheckStim(CurrTree_TreeTools.StimRoot); };
  DeleteMethod_DataHooks = [](void* store, int32_t number) {
    Delete_MethodProcs(static_cast<MethodStore*>(store), number);
  };
  TcKindToString_DataHooks = [](int8_t kind, int16_t enumerator, char* text, int32_t high) {
    TcKind_to_String_DialogUt(TraceKindClass(kind), enumerator, StrOut(text, high));
  };
  // A trace takes the display slot the configuration gives its kind (the
  // amplifier's monitors, lock-in results, ...), else the slot of its number.
  TraceToTcKind_DataHooks = [](SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, Stimulation* stim) {
    Trace_to_TcKind_DialogUt(series, sweep, trace, stim, false);
  };
  AssignDefaultTraceCounts_DataHooks = AssignDefaultTraceCounts_DialogUt;
  // The Notebook goes into the data file with the series and comes back
  // with it; a Notebook that went into the file is cleared when "Clear when
  // Saved" is on.
  StoreNotebookItem_DataHooks = AppendNotebook_TermWindow;
  LoadNotebookItem_DataHooks = LoadNotebook_TermWindow;
  ClearNotebook_DataHooks = ClearNotebook_TermWindow;
  NotebookClearing_DataHooks = [] { return ClearingEnabled_TermWindow; };
  RevertNotebook_DataHooks = [](const char* name) { return Revert_TermWindow(StrIn::C(name), false); };
  FileOpenedOrMerged_DataHooks = DataFileOpenedOrMerged;
  // A new data file's stimulus tree gets the root of a new stimulus pool.
  FillDefaultStimRoot_DataHooks = FillDefaultRoot_PgfPool;
  // The zero offset of a lock-in or chirp trace is taken over the channel
  // the trace names for itself.
  GetSelfChannel_TreeProcs = [](const TraceRecord* trace, Stimulation* sequence) {
    return GetSelfChannel_LockIn(trace, sequence);
  };
}

// A continuous run draws into the oscilloscope as it records: the window is
// erased for each page, its "Auto Ser" button is off while the run lasts,
// the page number and the series title follow the run, its centring and
// sweep scaling act on the data acquired so far, and the menus follow the
// settings the run changed. The runner asks whether a run goes on and
// whether it was broken off at a channel's break level.
void InstallContinuousLinks() {
  ContinuousServices& c = Services_Continuous;
  c.Erase = [] { Erase_Display(false, true); };
  c.EnableAutoSeries = EnableAutoSeries_OsciDialog;
  c.ShowPage = [](int32_t) {
    if (GetSelectionMode_ModDialog() != 1) UpdatePageNumber_Display();
  };
  c.SetTitle = [](SeriesRecord* series) { SetTitle_OsciDialog(series); };
  c.UpdateMenus = Update_MainMenus;
  CentreTrace_ContinuousChunks = [](TraceRecord* trace, double centre) {
    SetTraceCenter_OsciProcs(trace, centre, GetScaleIndex_Display(trace));
  };
  SetYRange_ContinuousChunks = [](TraceRecord* trace, double min, double max) {
    SetTraceMinMax_OsciProcs(trace, max, min, GetScaleIndex_Display(trace));
  };
  Services_OsciProcs.autoCenterContinuous = AutoCenter_Continuous;
  Services_OsciProcs.autoYScaleContinuous = AutoYScaleSweep_Continuous;
  Services_ProtRun.ContinuousRunning = [] { return Running_Continuous; };
  Services_ProtRun.ContinuousAborted = Aborted_Continuous;
}

// The protocol editor's lists and panes follow the connected potentiostat:
// the amplifier list with its second channel, the current-clamp mode, the
// impedance method's current ranges and the potentiostat's debug switch.
// The runner's run-state buttons are the Control window's.
void InstallProtocolEditorLinks() {
  TwoChannels_ProtDialog = [] { return State_StatoTypes.DualChannel; };
  CurrentClamp_ProtFill = AllowCCMode_Amplifier;
  CurrentRanges_ProtFill = EIS_GetCurrentRanges_Amplifier;
  DebugOn_ProtFill = DebugOn_Amplifier;
  UsingThales_ProtFill = IsUsingThales_Thales_Method;
  Services_ProtRun.SetButton = SetButton_ControlDialog;
}

// What the windows and services below the shell reach of each other once
// they are all part of the program: the dialogs of the data file layer,
// the window switch's windows, the pulse generator editor's neighbours,
// the Stato L driver's window procedures and the interface driver's
// questions. Procedures of subsystems not built yet keep their least forms.
void InstallProcedures() {
  Install_DataDialogs();
  ChoiceAlert_LoxarDInterface = LoxarDChoice;
  WindowSwitchServices& w = Services_WindowSwitch;
  w.setupDialog = [] { return &Dialog_SetupDialog; };
  w.osciDialog = [] { return &Dialog_OsciDialog; };
  w.protocolDialog = [] { return &Dialog_ProtDialog; };
  w.pgfDialog = [] { return &Dialog_PgfDialog; };
  w.pgfAllowsLeaving = AllowToSwitch_PgfProcs;
  w.pgfAllowToActivate = AllowToActivate_PgfDialog;
  w.pgfActivated = [] { return Dialog_PgfDialog.active; };
  w.pgfDeactivate = Deactivate_PgfDialog;
  w.pgfActivate = Activate_PgfDialog;
  w.pgfShowReplaySequence = [] { UpdateReplay_PgfDialog(true); };
  w.pgfViewState = PgfViewState;
  w.stopTestPulse = StopTestPulse_Amplifier;
  OsciToFront_PgfHooks = ToOsci_WindowSwitch;
  ListSwitch_PgfHooks = [](int32_t n) { ListSwitch_WindowSwitch(n); };
  UpdatePgfParamList_PgfHooks = UpdatePgfParamList_ProtFill;
  SetAutoSample_PgfHooks = SetAutoSample_Amplifier;
  Services_ControlDialog.isAcquiringGapFree = IsAcquiring_GapFree;
  Services_ControlDialog.stopTestPulse = StopTestPulse_Amplifier;
  Services_ProtRun.StopTestPulse = StopTestPulse_Amplifier;
  StLAmplWindow& l = Window_StLAmpl;
  l.resetOsciTitle = ResetOsciTitle_PotDialog;
  l.updateCellModes = UpdateCellModes_PotDialog;
  l.activateAmplMode = ActivateAmplMode_PotDialog;
  l.setInitialPotential = SetInitialPotential_PotDialog;
  l.resyncCurrentRange = ResyncCurrentRange_PotDialog;
  l.updateAdcAndDacValues = UpdateAdcAndDacValues_Amplifier;
  l.updateInfo = UpdateInfo_PotMenus;
  StatoLWaitsForRange_PotAuto = IsWaitingForCurrentRange_StLAmpl;
  InstallOscilloscopeLinks();
  InstallDataFileLinks();
  InstallIOControlLinks();
  InstallContinuousLinks();
  InstallProtocolEditorLinks();
  // The trace buffers' source list names each display slot by its trace kind.
  SourceName_BufferMenu = SlotName_DialogUt;
}

// The "Analysis" window decides which method analyses a series: the
// per-sweep run's first sweep, the series set-up, the data file's open,
// close and last store, the pulse generator's analysis names, the
// protocols' analysis event and pool lists, the configuration window's
// analysis services and the potentiostat's mode switch reach it.
void InstallAnalysisWindowLinks() {
  SelectAnalysis_OnlineHooks = SelectAnalysis_OnlineDialog;
  CopyOnlinePlot_OnlineHooks = [](StrIn name) {
    char copy[32] = {};
    Assign_Strings(copy, name);
    return CopyOnlinePlot_OnlineDialog(copy, 31);
  };
  // The series set-up names the sequence just copied into the data file;
  // a method other than the named one (mode 0) is written back into it.
  Services_StimRun.CopyOnlinePlot = [](StrIn name) {
    StimRoot* stim = CurrTree_TreeTools.StimRoot;
    const int32_t n = stim ? Entries_Tree(stim) : 0;
    auto* last = n > 0 ? static_cast<Stimulation*>(Get_Tree(stim, n)) : nullptr;
    if (last && name.s == last->AnalName) return CopyOnlinePlot_OnlineDialog(last->AnalName, 31);
    char copy[32] = {};
    Assign_Strings(copy, name);
    return CopyOnlinePlot_OnlineDialog(copy, 31);
  };
  CleanAssignedPool_DataHooks = CleanAssignedPool_OnlineDialog;
  SelectAnalysis_PgfHooks = SelectAnalysis_OnlineDialog;
  AnalysisExists_PgfHooks = AnalysisFound_OnlineDialog;
  ShowAnalysis_PgfHooks = [] { BringToFront_ModDialog(&Dialog_OnlineDialog); };
  AnalysisToFront_ProtProcs = [] { BringToFront_ModDialog(&Dialog_OnlineDialog); };
  UseAssignedPool_ProtBase = [] { return UseAssignedPool_OnlineBase; };
  ExecuteOnlineEvent_ProtRunProcs = [](ProtocolEvent* event) {
    const AnalysisParams& p = Params_ProtBase<AnalysisParams>(event);
    ExecuteEvent_OnlineDialog(StrIn(p.methodName, int32_t(sizeof p.methodName) - 1), p.methodMode, p.wipeGraphs,
                              p.setGraphs, p.graphsWindow1, p.graphsWindow2);
    return true;
  };
  Services_SetupProcs.getMethodPosition = [](int16_t& index, int16_t& offset) {
    index = int16_t(ActiveMethodIndex_OnlineBase);
    offset = int16_t(MethodScrollOffset_OnlineBase);
  };
  ModuleServices_SetupDialog.analysisModified = [] { return State_StimBase.OnlineChanged; };
  ModuleServices_SetupDialog.loadAnalysis = Load_OnlineDialog;
  ModuleServices_SetupDialog.setMatrixLimits = [] { SetMatrixLimits_OnlineDialog(); };
  // The potentiostat's calibration switches the analysis to the pool's
  // methods chosen by the sequence (TRUE is mode 1).
  Services_Amplifier.switchOnlineControl = [](bool on) { SwitchOnlineControl_OnlineDialog(on ? 1 : 0); };
  // A trace's series keeps the potentiostat state it was recorded with.
  Services_Amplifier.storedState = [](const TraceRecord* trace, StatoState& state) {
    const StatoState* stored = nullptr;
    if (!GetStatoState_PotAmplInit(trace, false, stored) || !stored) return false;
    state = *stored;
    return true;
  };
}

// The per-sweep analysis: every sweep shown after its acquisition is
// analysed (a continuous sweep once, when its data are complete), and the
// results reach the protocols, the formulas and the configuration window.
void InstallAnalysisLinks() {
  // A continuous sweep is drawn chunk by chunk and analysed once at its
  // end by the continuous run itself.
  SweepServices_StimRun.DisplayOnlineSweep = [](GroupRecord* group, SeriesRecord* series, SweepRecord* sweep,
                                                bool lastSweep) {
    if (Running_Continuous) Sweep_DisplayHooks(group, series, sweep, false);
    else DisplayOnlineSweep_TreeProcs(group, series, sweep, lastSweep);
  };
  Services_Continuous.HasParametric = [] { return IsParametric_OnlineRun(); };
  Services_Continuous.OnlineAnalysis = OnlineAnalysis_OnlineRun;
  Services_Continuous.OnlinePlot = OnlinePlot_OnlineRun;
  // The oscilloscope's and the protocols' wipe empty the result graphs; a
  // changed trace buffer redraws them for its sweep.
  Services_OsciDialog.clearGraphs = ClearGraphs_OnlineRun;
  ClearGraphs_ProtRunProcs = ClearGraphs_OnlineRun;
  Hooks_TraceBuffer.ReplotAnalysis = [](SeriesRecord* series, SweepRecord* sweep) {
    if (!sweep) return;
    auto* sequence = static_cast<Stimulation*>(Get_Tree(CurrTree_TreeTools.StimRoot, sweep->StimCount));
    OnlinePlot_OnlineRun(series, sweep, sequence, true);
  };
  Services_ProtRun.AnalysisResult = GetLastResult_OnlineRun;
  ModuleServices_SetupDialog.reallocateMatrix = ReallocateMatrix_OnlineRun;
  InstallAnalysisWindowLinks();
}

// The Replay window follows the data file (its selection, its list, the
// open and closed file) and the acquisition (each new sweep selected and
// shown through it); the protocols replay, the trace buffers select, the
// stimulus editor shows the replayed template and the oscilloscope asks for
// the target's level through it.
void InstallReplayLinks() {
  NewSelection_DataHooks = [](void* target, bool redraw) { NewSelection_TreeProcs(target, redraw); };
  UpdateTreeWindow_DataHooks = UpdateTreeWindow_TreeProcs;
  ResetSelection_DataHooks = [] {
    ResetSelection_TreeProcs();
    return true;
  };
  // An opened data file is shown, and a controller that follows it hears of it.
  FileOpened_DataHooks = [] {
    ShowWindow_TreeProcs();
    DataFileOpenedNotice_QZCommIO();
  };
  Services_StimRun.NewSelection = [](void* entry) { NewSelection_TreeProcs(entry, false); };
  ShowSelection_ProtRunProcs = [] { ShowSelection_TreeProcs(true); };
  Hooks_TraceBuffer.MoveSelection = [](SeriesRecord* series, SweepRecord* sweep) {
    if (series && sweep) MoveSelection_TreeProcs(series, sweep, 3);
  };
  RefreshReplay_PgfHooks = [] {
    if (CurrTree_TreeTools.Target) FillSelection_TreeDialog(CurrTree_TreeTools.Target);
    ReplaySequence_PgfDialog = CurrTree_TreeTools.Selection.Stim;
  };
  Services_OsciProcs.targetAboveTrace = [] { return CurrTree_TreeTools.Selection.Level < 4; };
  Services_SetupProcs.scaleDialogPosTreeProcs = ScaleDialogPos_TreeProcs;
  // Markers of protocol events and of the solution changer go through the
  // Markers window, whose counter follows them: a marker of an event that
  // changes solutions is a solution-index marker.
  InitModule_MarkerDialog();
  AddMarker_ProtRunProcs = [](StrIn text, bool solutionChange, StrOut errorText) {
    int32_t index = 0;
    return AddMarker_MarkerDialog(solutionChange ? 1 : 0, 0, GetTime_RealTime(), text, index, errorText);
  };
  AddMarker_SolChanger = [](uint8_t kind, int32_t number, RealTimeSeconds time, StrIn text, StrOut errorText) {
    int32_t index = 0;
    return AddMarker_MarkerDialog(kind, number, time, text, index, errorText);
  };
}

// The solution base and the solution changer: their modules, the slots'
// settings section, the configuration window's "Solution Base" items and
// the protocol event.
void InstallSolutions() {
  InitAllModules_SolFile();
  Sections_SetupFile[SolChanger_Section] = SettingsSection_SetupFile{ProcessSettings_SolChanger, KeepSettings_SolChanger};
  ModuleServices_SetupDialog.activateSolFile = [](bool) { return Activate_SolFile(); };
  ModuleServices_SetupDialog.changeSolFile = ChangeFile_SolFile;
  ExecuteSolChanger_ProtRunProcs = ExecuteEvent_SolChanger;
}

// The Parameters window: its module start before the settings are read,
// its flags in the settings file, the selection it follows, the replay's
// information of each target, and the line building of the potentiostat
// state listing.
void InstallParameters() {
  InitModule_ShowPulsed();
  InstallPrimitives_ShowPulsed();
  Sections_SetupFile[ShowPulsed_Section] = SettingsSection_SetupFile{ProcessSettings_ShowPulsed, KeepSettings_ShowPulsed};
  Services_TreeProcs.showPulsed = Target_ShowPulsed;
  Services_TreeProcs.rootInfo = RootInfo_ShowPulsed;
  Services_TreeProcs.groupInfo = GroupInfo_ShowPulsed;
  Services_TreeProcs.seriesInfo = SeriesInfo_ShowPulsed;
  Services_TreeProcs.sweepInfo = SweepInfo_ShowPulsed;
  Services_TreeProcs.traceInfo = TraceInfo_ShowPulsed;
  Services_ControlDialog.updateParameters = [] {
    const TreeSelection& s = CurrTree_TreeTools.Selection;
    Target_ShowPulsed(s.Root, s.Group, s.Series, s.Sweep, s.Trace, s.Level);
  };
}

// The defaults of the settings sections that other parts keep, in the
// order the settings layer calls them: the serial port, the potentiostat,
// the microscope and the oscilloscope's channel bands.
void InstallSettingsDefaults() {
  DefaultsProcs_SetupProcs[0] = DefaultState_SerialDialog;
  DefaultsProcs_SetupProcs[1] = SetInitSettings_Amplifier;
  DefaultsProcs_SetupProcs[2] = SetInitSettings_SECMProcs;
  DefaultsProcs_SetupProcs[3] = HandleMultiChannels_OsciDialog;
}

}  // namespace

void InitFirstModules_MainInitUt() {
  if (RootWindow_Shell != nullptr && RootWindow_Shell->systemWindow != nullptr)
    HideWindow_PScreen(RootWindow_Shell->systemWindow);
  InitModule_TanqBase();
  InitModule_SerialDialog();
  // The serial ports are listed afresh at every start: a later start in the
  // same process finds an adapter plugged in since the first.
  InitSerialPort_SerialDialog();
  InitModule_Random();
  InitAllModules_ModDialogLoop();
  InitModule_TermWindow();
  InitModule_StimBase();
  // A second run in the same process (tests) starts from the defaults too:
  // the names, and the settings that a start without a configuration file
  // keeps, not those of the run before.
  Defaults_StimBase();
  InitSettings_SetupProcs(false);
}

void InitSecondModules_MainInitUt() {
  InitModule_IconWindow();
  InitModule_ButtonColors();
  InitModule_LineColors();
  InitModule_FontsDialog();
  // The oscilloscope's drawing core takes its place in the data file's and
  // the acquisition's display hooks.
  InitModule_Display();
  InitModule_OsciDialog();
  InitModule_IOControls();
  InitModule_ControlDialog();
  InitModule_PgfDialog();
  // The protocol editor takes its place in the pool's hooks; its window
  // switch is the Control window's table.
  InitModules_ProtDialog();
  SwitchWindow_ProtProcs = [](int32_t entry) {
    if (entry < 0) ToPGF_WindowSwitch();
    else ListSwitch_WindowSwitch(entry);
  };
  // The default stimulus pool of the chain is the pulse generator's.
  Services_SetupProcs.loadDefPool = LoadDefPool_PgfPool;
  // The analysis modules name the functions of the analysis tree and give
  // the sample vectors their mean of valid values.
  InitModule_OnlineFit();
  InitModule_OnlineSpectrum();
  // The analysis modules in their order, the analysis pool among them (a
  // new data file gets its analysis tree from it).
  InitModules_OnlineDialog();
  // With the analysis window the export of its graphs starts.
  InitModule_OnlineExport();
  // The method events start through the protocol runner and follow every
  // sweep, series and break; a new data file gets a method store.
  InitModules_MethodRun();
  // The Potentiostat menu's "Calibrate EIS" runs the impedance calibration.
  Services_PotMenus.calibrateEIS = Calibrate_EIS_Method;
  // The lock-in takes its place in the acquisition's, the stimulus checks',
  // the pulse generator's and the protocol runner's procedures.
  InitModules_LockIn();
  // Chirp spectroscopy takes its places in the stimulus checks, the
  // template generator, the acquisition and the settings file; the
  // configuration window starts, shows and stops it with its switch.
  InitModules_Chirp();
  InitModule_ChirpDialog();
  // The "Acquisition Method" window follows the Replay window's selection.
  InitModule_MethodDialog();
  Services_TreeProcs.updateMethod = Update_MethodDialog;
  ModuleServices_SetupDialog.initChirp = Initialize_Chirp;
  ModuleServices_SetupDialog.shutdownChirp = Shutdown_Chirp;
  ModuleServices_SetupDialog.showChirp = Configure_Chirp;
  ModuleServices_SetupDialog.updatePgfModules = [] {
    UpdateLockIn_PgfFill();
    UpdateChirp_PgfFill();
  };
  InitModule_ProbeSelector();
  // The light source follows the stimulus; its section joins the settings
  // file before the file is read.
  InstallHooks_Photometry();
  InitModule_Filter();
  InitModule_SerialDialog();
  InitModule_StLAmpl();
  InitModule_MainMenus();
  InitModule_Pulsed();
  InitModule_PulsedFile();
  InitModule_Stim();
  InitModule_StimFile();
  InitModule_MarkerBase();
  InitModule_MarkerFile();
  InitModule_AmplTree();
  InitModule_AmplTreeFile();
  InitModule_DialogUt();
  // The trace lists name each display slot by the trace kind assigned to it.
  SlotName_TraceList = SlotName_DialogUt;
  InitModule_WindowSwitch();
  InitModule_TempBuffer();
  InitModule_Curvora();
  InstallSettingsDefaults();
  InitModule_SetupProcs();
  InitModule_SetupStart();
  InitModule_SetupStore();
  InitModule_TraceProperty();
  InitModule_StimRun();
  InitModule_StimGen();
  InitModule_TraceMath();
  InitModule_Continuous();
  InitModule_GapFree();
  // Long and continuous sweeps run chunk by chunk, gap-free series through
  // their stream file.
  Install_ContinuousChunks();
  Install_GapFree();
  InitModules_Login();
  InitModule_DataFile();
  InitModule_TraceBuffer();
  InitModule_SoundDevices();
  InitModule_CopyToClipboard();
  InitModule_Parser();
  InitModule_ParserDialog();
  InitModule_Calculator();
  InitModule_FileDialog();
  InstallRunner();
  InstallMacros();
  InstallProcedures();
  InstallAnalysisLinks();
  InitModules_TreeProcs();
  InstallReplayLinks();
  // The exporters, and the protocols' export event, which runs them.
  InitAllModules_Export();
  IsLockInStimulus_ExpOndraV8 = IsLockInStimulus_LockIn;
  DoExport_ProtRunProcs = DoExport_Export;
  // After the modules whose starts reset the services it fills.
  InstallSolutions();
  InstallParameters();
  // The microscope part: its modules and its places in the layers below.
  InitAllModules_SECMProcs();
  // Every button of the data file dialog brings the Control window forward.
  ControlToFront_FileDialog = [] {
    if (Dialog_ControlDialog.open) BringToFront_ModDialog(&Dialog_ControlDialog);
  };
  Install_WiringProtocols();
  Install_WiringWindows();
  Install_WiringAcquisition();
}

void Shutdown_MainInitUt() {
  SetStatus_ControlDialog(5);
  ShutdownLog_MainInitUt.clear();
  for (int i = 0; i < ShutdownCount_MainInitUt; ++i) {
    ShutdownLog_MainInitUt.emplace_back(ShutdownList_MainInitUt[i].module);
    ShutdownList_MainInitUt[i].proc();
  }
}

void InitModule_MainInitUt() {
  if (initialized) return;
  initialized = true;
  InitModule_ChainHooks();
}
