/*
 * Connects the microscope to the application and runs its control loop. InitAllModules_SECMProcs
 * resets each microscope module and places its callbacks in the setup-file, protocol, amplifier,
 * stimulus, tree-replay and HP-GL tables. When the SECM setting is on, InitDialog_SECMProcs reads
 * tell-tale flags, loads the hardware settings and builds the windows, and AppendMenu_SECMProcs
 * adds the Tipmira menu. TipmiraIsActive_SECMGlobal is set only after a complete install; the
 * periodic task, shutdown, stop and window scaling all check it. PeriodicTask_SECMProcs steps Z
 * tracking, piezo relaxation, spectra or the running scan and refreshes the displays every 0.25 s.
 * SECM_Event_SECMProcs moves the stage for a protocol event, waits in a modal loop dialog and then
 * starts the chosen scan kind.
 */
#include "secm/control/SECMProcs.h"

#include <cmath>
#include <cstdlib>
#include <cstring>
#include <string>

#include "amplifier_front/Amplifier.h"
#include "amplifier_front/PotInit.h"
#include "acquisition/StimRun.h"
#include "config/SetupFile.h"
#include "config/SetupHooks.h"
#include "config/SetupWindows.h"
#include "config_window/SetupHandlers.h"
#include "control/ControlDialog.h"
#include "control/WindowSwitch.h"
#include "core/MacEnv.h"
#include "core/RealTime.h"
#include "core/TellTaleFile.h"
#include "datafile/Pulsed.h"
#include "dialogs/Alert.h"
#include "dialogs/LoopDialog.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModMenus.h"
#include "export/ExpIgor.h"
#include "protocol_editor/ProtDialog.h"
#include "protocol_editor/ProtFill.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtDeviceParams.h"
#include "protocols/ProtRunHooks.h"
#include "records/SECMBase.h"
#include "replay/TreeProcs.h"
#include "replay/TreeProcsOps.h"
#include "secm/control/SECMAutoFocus.h"
#include "secm/control/SECMLeast.h"
#include "secm/scan/SECMHPGL.h"
#include "secm/control/SECMShearForce.h"
#include "secm/control/SECMMotors.h"
#include "secm/control/SECMPosition.h"
#include "secm/control/SECMSettings.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/instrument/SECMHooks.h"
#include "secm/scan/SECMAmpl.h"
#include "secm/scan/SECMAq.h"
#include "secm/scan/SECMScan.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "window/Mouse.h"
#include "window/TermIO.h"

// The last scan parameters taken from the scan module; they are copied into a series by
// GetSeriesParam_SECMProcs.
SECMScanRecord ScanParams_SECMProcs{};
// 0 while the menu has not been created; Activate_SECMProcs uses this to add it only once.
int32_t SECMMenu_SECMProcs = 0;
// The time of the next display refresh in the periodic task.
double NextUpdateTime_SECMProcs = 0.0;

namespace {

// StartTime is the base for the elapsed time shown while moving, CheckTime the next controller
// poll, and BlinkTime the next message refresh.
double StartTime = 0.0, CheckTime = 0.0, BlinkTime = 0.0;
// Texts for the loop dialog, filled by MoveProbe before each show.
char StartText[128] = "", AbortText[128] = "", MessageText[128] = "", Select_start[128] = "";
// Snapshot of the settings that KeepSection(false) takes and KeepSection(true) writes back.
SECMSettings keptSettings{};

double Now() { return GetTime_RealTime(); }
StimBaseState& Shared() { return State_StimBase; }

// GALVORA_SIMULATE_SECM=1 runs the simulated board and controller in place
// of the forced demo mode.
bool SimulatedMicroscope() {
  const char* env = std::getenv("GALVORA_SIMULATE_SECM");
  // Only the exact value "1" counts; any other value or no variable at all selects demo mode.
  return env != nullptr && std::strcmp(env, "1") == 0;
}

// ---- the menu ------------------------------------------------------------

void Beep() { Beep_Alert(); }
void ToFront(DialogRecord& dialog, const char* name) {
  if (dialog.open) {
    Show_ModDialog(&dialog);
    BringToFront_ModDialog(&dialog);
  } else {
    // A window that is not open is not built here; its switch name is appended to Noted_SECMLeast
    // instead.
    Noted_SECMLeast.emplace_back(name);
  }
}
void SwitchToSettings() {
  if (!AllowToSwitch_WindowSwitch()) return Beep();
  ToFront(Dialog_SECMSettings, "SwitchToSettings");
}
void SwitchToMotors() { ToFront(MotorsDescr_SECMMotors, "SwitchToMotors"); }
void SwitchToScan() { ToFront(Dialog_SECMScan, "SwitchToScan"); }
void SwitchToConstDistModes() { ToFront(ConstDistModesDescr_SECMShearForce, "SwitchToConstDistModes"); }
void SwitchToPositions() { ToFront(PositionsDescr_SECMPosition, "SwitchToPositions"); }
void SwitchToAutoFocus() { ToFront(Dialog_SECMAutoFocus, "SwitchToAutoFocus"); }
void DoDeconvolute() {
  // Deconvolves all series, not only the marked ones.
  Shared().MarkedOnly = false;
  DeconvoluteSeries_TreeProcs();
}
void DoExport3D() {
  if (!ExportSeries2Dim_ExpIgor()) WriteAlertLine_TermIO("Tipmira: 3D Export failed!");
}
void DoExportMatrix() {
  if (!ExportMatrix2Dim_ExpIgor()) WriteAlertLine_TermIO("Tipmira: Matrix Export failed!");
}

void InstallMenu() {
  int32_t& m = SECMMenu_SECMProcs;
  CreateMenu_ModMenus(m, "Tipmira");
  struct Entry {
    const char* text;
    MenuProc proc;
  };
  const Entry entries[] = {{"Settings", SwitchToSettings},
                           {"Motors", SwitchToMotors},
                           {"Scan   ", SwitchToScan},
                           {"Constant Distance Modes", SwitchToConstDistModes},
                           {"Position", SwitchToPositions},
                           {"AutoFocus Calibration", SwitchToAutoFocus},
                           {"-", nullptr},
                           {"Deconvolution", DoDeconvolute},
                           {"Export 3D Scan (Igor)", DoExport3D},
                           {"Export Matrix Scan (Igor)", DoExportMatrix},
                           {"-", nullptr},
                           {"Reset Tipmira Board", Do_Initialize},
                           {"Calibrate Motor Axes", CalibrateMotors},
                           {"Write Hardware Info to Notebook", WriteHWInfo}};
  // Each entry takes menu position index + 1, so the procedures below are attached by position;
  // separators get none.
  for (const Entry& e : entries) AppendItem_ModMenus(m, StrIn::C(e.text));
  const bool hpgl = Exists_TellTaleFile("SECMHPGL.On");
  if (hpgl) {
    AppendItem_ModMenus(m, "-");
    AppendItem_ModMenus(m, "HPGL Scan File");
    AppendItem_ModMenus(m, "HPGL Test Parser");
  }
  // 14 is the number of fixed entries, so with HP-GL the separator is item 15 and the two HP-GL
  // entries are items 16 and 17.
  for (int32_t i = 0; i < 14; ++i)
    if (entries[i].proc != nullptr) SetItemProc_ModMenus(m, i + 1, entries[i].proc);
  if (hpgl) {
    SetItemProc_ModMenus(m, 16, TestScan_SECMHPGL);
    SetItemProc_ModMenus(m, 17, Test_SECMHPGL);
  }
  // Item 6 ("AutoFocus Calibration") is usable only with autofocus hardware.
  EnableItem_ModMenus(m, 6, HW_SECMGlobal.HasAutoFocus);
  AppendMenu_ModMenus(m);
}

// ---- the installation ------------------------------------------------------

bool Install() {
  DebugMode_SECMGlobal = Exists_TellTaleFile("SECMDebug.On");
  if (DebugMode_SECMGlobal) WriteLine_TermIO("Tipmira is starting in Debug Mode");
  MaxDebug_SECMGlobal = Exists_TellTaleFile("MaxDebug.On");
  ComCheck_SECMGlobal = Exists_TellTaleFile("ComCheck.On");
  if (ComCheck_SECMGlobal) WriteLine_TermIO("Tipmira: ComCheck flag is set");
  SECM_Demo_SECMGlobal = Exists_TellTaleFile("TipmiraDemo.On");
  measure_mode_SECMGlobal = 0;
  // Without the simulation variable demo mode is forced, whatever the TipmiraDemo.On flag says.
  if (!SimulatedMicroscope()) {
    SECM_Demo_SECMGlobal = true;
    OK_Alert("Not implemented for MacOS -> running in demo mode only.");
  }
  // A failed settings load stops the install only outside demo mode.
  if (!LoadHardwareSettings_SECMSettings() && !SECM_Demo_SECMGlobal) return false;
  IsThales_SECMGlobal = Settings_Setup.UseThales;
  // Any window that fails stops the install; TipmiraIsActive_SECMGlobal then stays false, and the
  // periodic task does nothing.
  if (!InitDialog_SECMSettings() || !InitDialog_SECMScan() || !InitDialog_SECMMotors() ||
      !InitDialog_SECMPosition())
    return false;
  if (HW_SECMGlobal.HasAutoFocus && !InitDialog_SECMAutoFocus()) return false;
  if (!HW_SECMGlobal.HasXYMotors && !HW_SECMGlobal.HasXYPiezo) {
    OK_Alert(
        "Tipmira error: We either need XX, YY axes or a X, Y piezo stage! Please check your HW Configuration file.");
    return false;
  }
  // In demo mode a fixed value goes to module slot 4 in place of the board reset that
  // Do_Initialize performs.
  if (SECM_Demo_SECMGlobal) HW_SECMGlobal.ModuleSlots[4] = 10;
  else Do_Initialize();
  if (!InitDialog_SECMShearForce()) return false;
  // Set last, so only a complete install counts as active.
  TipmiraIsActive_SECMGlobal = true;
  return true;
}

// ---- the moving dialog -----------------------------------------------------

bool Start_Moving() {
  StartTime = Now();
  return true;
}
bool Abort_Moving() {
  // Aborting halts the motors wherever they are.
  motor_halt_SECMGlobal();
  return true;
}
bool Done_Moving() {
  const double now = Now();
  // Polls at most once a second; the calls in between report "not done".
  if (now <= CheckTime) return false;
  CheckTime = now + 1.0;
  // Without a controller no motor moves: the probe counts as arrived.
  if (SECM_Demo_SECMGlobal) return true;
  return !motor_IsMoving_SECMGlobal();
}
void During_Moving() {
  const double now = Now();
  // The elapsed time is refreshed at most every 2 s.
  if (now <= BlinkTime) return;
  char text[40] = "";
  ToTime_RealTime(now - StartTime, text, false);
  NewMessages_LoopDialog("", StrIn::C(text));
  BlinkTime = now + 2.0;
}

bool MoveProbe() {
  // Zeroing the times makes the first poll and the first message run at once.
  BlinkTime = CheckTime = 0.0;
  StartTime = Now();
  StartText[0] = 0;
  std::strcpy(AbortText, "Abort");
  std::strcpy(MessageText, "Aborting leaves probe at unknown position.");
  std::strcpy(Select_start, "   ");
  bool aborted = false;
  const bool ran = Show_LoopDialog("Moving Probe...", Start_Moving, nullptr, Abort_Moving, Done_Moving,
                                   During_Moving, "", StrIn::C(Select_start), StrIn::C(StartText),
                                   StrIn::C(AbortText), StrIn::C(MessageText), StrIn::C(MessageText), aborted, false);
  // False both when the dialog could not run and when the user aborted.
  return ran && !aborted;
}

// ---- scan kinds --------------------------------------------------------------

// The scan mode that a kind starts on this stage: 0 none (kind 0), -1 the
// spectra scan (kind 10), -2 a kind the stage does not offer.
int32_t ScanModeOf(uint8_t kind) {
  // Index is the scan kind. Examples: kind 3 gives 2, kind 10 gives -1, and kind 16 or more gives
  // -2. Without an XY piezo, kind 11 gives 17 and kinds 12 to 15 give -2.
  static const int32_t modes[16] = {0, 1, 11, 2, 3, 4, 5, 6, 7, 8, -1, 13, 14, 15, 16, 17};
  if (kind > 15) return -2;
  if (!HW_SECMGlobal.HasXYPiezo) {
    if (kind == 11) return 17;
    if (kind >= 12) return -2;
  }
  return modes[kind];
}

// Indexed by scan kind, the same index as ScanModeOf's table.
const char* const kScanNames[16] = {"No Scan",
                                    "Tip Down",
                                    "Pull Up",
                                    "2D-Scan",
                                    "Depth-Scan",
                                    "3D-Scan",
                                    "Matrix Scan",
                                    "Template Scan",
                                    "Const-Dist 3D",
                                    "Const-Dist Matrix",
                                    "SF-Spectra Scan",
                                    "Fast 3D Scan",
                                    "Fast Matrix Scan",
                                    "Fast Const. Dist. 3D Scan",
                                    "Fast Const. Dist. Matrix Scan",
                                    "Surface Tracked 3D Scan"};

// The kinds of the list's entries in their order.
int32_t ListKinds(uint8_t kinds[16]) {
  // Kinds 0 to 9 always, 10 only with shear force, then 11 to 15 with an XY piezo or 11 alone.
  // Example: piezo and shear force give 16 entries; neither gives 11. Sixteen is the largest
  // count, which fits the caller's array.
  int32_t n = 0;
  for (uint8_t k = 0; k <= 9; ++k) kinds[n++] = k;
  if (ShearforceActive_SECMGlobal()) kinds[n++] = 10;
  if (HW_SECMGlobal.HasXYPiezo) {
    for (uint8_t k = 11; k <= 14; ++k) kinds[n++] = k;
    kinds[n++] = 15;
  } else {
    // "Surface Tracked 3D Scan" is the kind that starts scan mode 17 here.
    kinds[n++] = 11;
  }
  return n;
}

// ---- the services installed below -----------------------------------------

bool ProcessSection(bool toDisk) { return ProcessSettings_SECMProcs(toDisk); }
void KeepSection(bool restore) {
  // Restoring writes back the snapshot taken by the last call with false.
  if (restore) SECMSettings_SECMGlobal = keptSettings;
  else keptSettings = SECMSettings_SECMGlobal;
}
double Position(int32_t axis) {
  double value = 0.0;
  // An unknown axis leaves value untouched, so it returns 0.
  GetParam_SECMProcs(axis, value);
  return value;
}
// A replayed trace of a scan series shows in the Positions window.
void ShowTraceParams(SeriesRecord* series, SweepRecord*, TraceRecord* trace) {
  // Only series whose scan tag starts with "SCM" are passed on, and only while SECM is on.
  if (Settings_Setup.SECM && series != nullptr && std::strncmp(series->Scan.Tag, "SCM", 3) == 0)
    ShowTraceParams_SECMPosition(series, trace);
}
// The HP-GL test mode draws into the Positions window's present range.
void PositionAxes(double& xmin, double& xmax, double& ymin, double& ymax) {
  // The range of the Positions window's last drawing, in stage metres.
  xmin = AxisXmin_SECMPosition;
  xmax = AxisXmax_SECMPosition;
  ymin = AxisYmin_SECMPosition;
  ymax = AxisYmax_SECMPosition;
}
void PositionMarker(double x, double y) {
  // Uses the present range with no clear, no trail reset and no polyline, so the point is added as
  // a marker or an overlay line.
  DrawMarker_SECMPosition(x, y, AxisXmin_SECMPosition, AxisXmax_SECMPosition, AxisYmin_SECMPosition,
                          AxisYmax_SECMPosition, false, false, false);
}
void TemplatePoints(int32_t count) { TemplatePositionCount_SECMPosition = count; }
void ActivateSECM(bool on) {
  if (on) Activate_SECMProcs();
  else Deactivate_SECMProcs();
}

}  // namespace

// ---- module start --------------------------------------------------------------

void InitAllModules_SECMProcs() {
  // Module state is reset first, then each module's own reset runs.
  SECMMenu_SECMProcs = 0;
  NextUpdateTime_SECMProcs = 0.0;
  ScanParams_SECMProcs = SECMScanRecord{};
  InitModule_SECMBase();
  InitModule_SECMLeast();
  InitModule_SECMGlobal();
  InitModule_SECMMotors();
  InitModule_SECMPosition();
  InitModule_SECMAutoFocus();
  InitModule_SECMShearForce();
  InitModule_SECMSettings();
  InitModule_SECMScan();
  InitModule_SECMAq();
  InitModule_SECMHPGL();
  // Gives the HP-GL module the Positions window's range, marker, structure drawing and template
  // point count.
  Positions_SECMHPGL = PositionsView_SECMHPGL{PositionAxes, PositionMarker, DrawStructure_SECMPosition,
                                                  TemplatePoints};
  InitModule_TermIO();
  InitModule_Alert();
  // The microscope's places in the layers below.
  Sections_SetupFile[SECMProcs_Section] = SettingsSection_SetupFile{ProcessSection, KeepSection};
  DefaultsProcs_SetupProcs[2] = SetInitSettings_SECMProcs;
  Services_SetupProcs.scaleAllDialogPosSECMProcs = ScaleAllDialogPos_SECMProcs;
  ModuleServices_SetupDialog.activateSECM = ActivateSECM;
  Services_ProtRun.ProtocolStart = ProtocolStart_SECMProcs;
  Services_ProtRun.ProtocolStop = ProtocolStop_SECMProcs;
  Services_ProtRun.SECMEvent = SECM_Event_SECMProcs;
  // Adapts GetParam_SECMProcs to the amplifier's parameter hook.
  Services_Amplifier.secmParam = [](int32_t index, double& value) { return GetParam_SECMProcs(index, value); };
  Services_StimRun.SECMPosition = Position;
  Services_StimRun.SECMSeriesParam = GetSeriesParam_SECMProcs;
  Services_ControlDialog.abortSECM = AbortExecution_SECMProcs;
  FocusAxis_ProtFill = HasFocusAxis_SECMProcs;
  ScanList_ProtFill = SECM_AddScanList_SECMProcs;
  ScanKind_ProtFill = ScanListKind_SECMProcs;
  ScanEntry_ProtFill = ScanListEntry_SECMProcs;
  StopSECM_PotInit = Stop_SECMProcs;
  Services_TreeProcs.showTraceParams = ShowTraceParams;
}

bool InitDialog_SECMProcs() {
  // With SECM off there is nothing to install, and this still counts as success.
  if (!Settings_Setup.SECM) return true;
  return Install();
}

void AppendMenu_SECMProcs() {
  if (!Settings_Setup.SECM) return;
  InstallMenu();
}

void Activate_SECMProcs() {
  // Installing happens only once; a failed install turns the SECM setting off. The cursor is set
  // to the arrow in every case.
  if (!TipmiraIsActive_SECMGlobal) {
    if (InitDialog_SECMProcs()) {
      if (SECMMenu_SECMProcs == 0) InstallMenu();
      std::string text = "Not all options will be available until ";
      // Reads at most the array's size, so a name without a terminator stays bounded.
      text.append(ShortName_MacEnv, strnlen(ShortName_MacEnv, sizeof ShortName_MacEnv));
      text += " is restarted.";
      // The alert text is cut to 80 characters.
      if (text.size() > 80) text.resize(80);
      OK_Alert(StrIn::C(text.c_str()));
    } else {
      Settings_Setup.SECM = false;
    }
  }
  SetCursorShape_Mouse(Arrow_CursorShape);
}

void Deactivate_SECMProcs() {
  // Shuts down first, then turns SECM off, so a later Activate installs again.
  Shutdown_SECMProcs();
  Settings_Setup.SECM = false;
}

void Shutdown_SECMProcs() {
  // Acquisition stops first and the motors halt before the windows close; the hardware library is
  // exited last.
  if (TipmiraIsActive_SECMGlobal) {
    Shutdown_SECMAq();
    motor_halt_SECMGlobal();
    Shutdown_SECMSettings();
    Shutdown_SECMScan();
    Shutdown_SECMPosition();
    Shutdown_SECMAutoFocus();
    Shutdown_SECMShearForce();
    Shutdown_SECMMotors();
    MAX_Exit_Library_SECMGlobal();
  }
  // Cleared even when it was not active.
  TipmiraIsActive_SECMGlobal = false;
}

bool HasFocusAxis_SECMProcs() { return HW_SECMGlobal.HasFocusAxis; }

// ---- periodic task -----------------------------------------------------------

void PeriodicTask_SECMProcs() {
  if (!TipmiraIsActive_SECMGlobal) return;
  bool step = true;
  // Z tracking runs on every call. While it is active, the other steps run only when a Z-tracking
  // scan is running; this is read before the tracking step.
  if (IsZTrackActive_SECMShearForce()) {
    const bool scanning = ZTrackScanRunning_SECMScan();
    DoZTracking_SECMShearForce();
    step = scanning;
  }
  if (step) {
    // Only one of these runs per call: piezo relaxation comes first, then spectra, then the scan.
    if (RelaxPiezoIsRunning_SECMGlobal) {
      rt_relax_z_piezo_SECMGlobal();
    } else if (IsSpectraRunning_SECMShearForce()) {
      DoSpectraScan_SECMShearForce();
    } else {
      const uint8_t flag = ScanFlag_SECMScan();
      // These flag values step the scan; any other non-zero flag is reported and does nothing.
      if ((flag >= 1 && flag <= 8) || (flag >= 14 && flag <= 19) || flag == 30) {
        DoScan_SECMScan();
      } else if (flag != 0) {
        WriteString_TermIO("Unknown ScanFlag: ");
        WriteInt_TermIO(flag, 3);
        WriteLn_TermIO();
      }
    }
  }
  const double now = Now();
  // Display work happens at most every 0.25 s. A skipped update still moves the next time on.
  if (now < NextUpdateTime_SECMProcs) return;
  NextUpdateTime_SECMProcs = now + 0.25;
  if (SECMskipUpdate_SECMGlobal) return;
  Update_SECM_State_SECMGlobal();
  DisplayPos_SECMMotors();
  if (HW_SECMGlobal.HasAutoFocus) UpdateStatus_SECMAutoFocus();
  DisplayLockIn_SECMShearForce();
  DrawPosition_SECMPosition();
}

void AbortExecution_SECMProcs() {
  if (Settings_Setup.SECM) AbortScan_SECMScan();
}

void Stop_SECMProcs() {
  if (TipmiraIsActive_SECMGlobal) StopScan_SECMScan();
}

// ---- the protocol event ----------------------------------------------------------

bool SECM_Event_SECMProcs(ProtocolEvent* event) {
  if (!Settings_Setup.SECM || event == nullptr) return false;
  TipmiraParams& p = Params_ProtBase<TipmiraParams>(event);
  // Motors are halted first, and the targets start from the present motor positions.
  motor_halt_SECMGlobal();
  double x = motor_xxpos_SECMGlobal, y = motor_yypos_SECMGlobal, z = motor_zzpos_SECMGlobal,
         f = motor_ffpos_SECMGlobal, piezo = motor_zpos_SECMGlobal;
  GoBackWaiting_SECMGlobal = false;
  // A target that is no finite number leaves its axis where it is.
  auto target = [&p](bool set, double value, double base, double& out) {
    if (!set) return;
    // Values come in metres and become micrometres. Relative moves of the motor axes add to their
    // set positions, and the piezo adds to its present position. Example: xx_sollpos 100, p.xx =
    // 2e-6 gives 102.
    const double t = (p.relative ? base : 0.0) + 1e6 * value;
    if (std::isfinite(t) && std::fabs(t) < 1e12) out = t;
  };
  target(p.setXx, p.xx, xx_sollpos_SECMGlobal, x);
  target(p.setYy, p.yy, yy_sollpos_SECMGlobal, y);
  target(p.setZz, p.zz, zz_sollpos_SECMGlobal, z);
  target(p.setFf, p.ff, ff_sollpos_SECMGlobal, f);
  target(p.setZ, p.z, motor_zpos_SECMGlobal, piezo);
  StimBaseState& st = Shared();
  // The stage moves only when some axis was set. In demo mode no command is sent, but the wait
  // dialog still shows, and its first poll reports arrival.
  if (p.setXx || p.setYy || p.setZz || p.setFf || p.setZ) {
    st.SECMScanDone = true;
    if (DebugMode_SECMGlobal) {
      WriteString_TermIO("move to (X, Y, Z, z): ");
      const double v[4] = {x, y, z, piezo};
      for (int32_t i = 0; i < 4; ++i) {
        if (i > 0) WriteString_TermIO(", ");
        WriteReal_TermIO(v[i], 10, 3);
      }
      WriteLn_TermIO();
    }
    if (!SECM_Demo_SECMGlobal) motor_move_all_SECMGlobal(x, y, z, f, piezo);
    // An aborted or failed wait ends the event with false and marks no scan as done.
    if (!MoveProbe()) {
      st.SECMScanDone = false;
      return false;
    }
  }
  st.SECMScanDone = true;
  bool result = false;
  bool started = false;
  const int32_t mode = ScanModeOf(p.scanMode);
  // Mode 0: no scan, but the event succeeds. Mode -2 starts nothing and fails.
  if (mode == 0) {
    st.SECMScanDone = false;
    result = true;
  } else if (mode == -1) {
    result = ShearforceActive_SECMGlobal() && StartSpectraScan_SECMShearForce();
  } else if (mode > 0) {
    result = StartScan_SECMScan(uint8_t(mode));
    started = true;
  }
  if (!result) {
    st.SECMScanDone = false;
  } else if (p.back) {
    if (started) {
      GoBackWaiting_SECMGlobal = true;
    } else {
      p.back = false;
      UpdateEvents_ProtDialog(true);
    }
  }
  return result;
}

void ProtocolStart_SECMProcs() {}

void ProtocolStop_SECMProcs() {
  if (!TipmiraIsActive_SECMGlobal) return;
  // Clears the running and done flags and the wait to go back, so no state carries into the next
  // protocol.
  Shared().SECMAqRunning = false;
  Shared().SECMScanDone = false;
  GoBackWaiting_SECMGlobal = false;
}

// ---- scan list -----------------------------------------------------------------

void SECM_AddScanList_SECMProcs(DialogRecord& dialog, int32_t item) {
  CreateMenuList_ModDialogUt(dialog, item, "");
  uint8_t kinds[16];
  const int32_t n = ListKinds(kinds);
  for (int32_t j = 0; j < n; ++j) {
    // On a stage without an XY piezo the last entry is kind 11, but it is named "Surface Tracked
    // 3D Scan".
    const bool lastOnPlainStage = !HW_SECMGlobal.HasXYPiezo && j == n - 1;
    AddListItem_ModDialogUt(dialog, item, StrIn::C(kScanNames[lastOnPlainStage ? 15 : kinds[j]]));
  }
  // Without XY motors, list entries 5 to 10 and the last entry are disabled.
  if (!HW_SECMGlobal.HasXYMotors) {
    for (int32_t j = 5; j <= 10; ++j) EnableItemInList_ModDialogUt(dialog, item, j, false);
    EnableItemInList_ModDialogUt(dialog, item, n, false);
  }
}

int32_t ScanListCount_SECMProcs() {
  uint8_t kinds[16];
  return ListKinds(kinds);
}

uint8_t ScanListKind_SECMProcs(int32_t entry) {
  uint8_t kinds[16];
  const int32_t n = ListKinds(kinds);
  // Entries count from 1; an entry out of range gives kind 0, the same kind as "No Scan".
  return entry >= 1 && entry <= n ? kinds[entry - 1] : 0;
}

int32_t ScanListEntry_SECMProcs(uint8_t kind) {
  uint8_t kinds[16];
  const int32_t n = ListKinds(kinds);
  for (int32_t j = 0; j < n; ++j)
    if (kinds[j] == kind) return j + 1;
  // 0 when the kind is not in this stage's list.
  return 0;
}

// ---- parameters ---------------------------------------------------------------------

bool GetParam_SECMProcs(int32_t axis, double& value) {
  // Values are in metres. Axes 0 and 1 add motor, piezo and drift compensation; axis 2 adds the Z
  // motor and the Z piezo. Other axes return false and leave value untouched.
  switch (axis) {
    case 0:
      value = 1e-6 * (motor_xxpos_SECMGlobal + motor_xpos_SECMGlobal + motor_x_drift_comp_SECMGlobal);
      return true;
    case 1:
      value = 1e-6 * (motor_yypos_SECMGlobal + motor_ypos_SECMGlobal + motor_y_drift_comp_SECMGlobal);
      return true;
    case 2:
      value = 1e-6 * (motor_zzpos_SECMGlobal + motor_zpos_SECMGlobal);
      return true;
    case 3:
      // "Piezo-position": the Z piezo alone.
      value = 1e-6 * motor_zpos_SECMGlobal;
      return true;
    default: return false;
  }
}

void GetSeriesParam_SECMProcs(SeriesRecord* series) {
  ScanParams_SECMProcs = GetStoreParams_SECMScan();
  // The parameters are stored even when there is no series to copy them into.
  if (series != nullptr) series->Scan = ScanParams_SECMProcs;
}

// ---- window positions ------------------------------------------------------------------

void ScaleAllDialogPos_SECMProcs(bool read) {
  if (!TipmiraIsActive_SECMGlobal) return;
  SECMSettings& s = SECMSettings_SECMGlobal;
  // Width and height are shared scratch values, except that the shear-force window's height goes
  // to its own setting.
  int16_t width = 0, height = 0;
  ScaleDialogPos_SetupProcs(&MotorsDescr_SECMMotors, read, s.SECMMotorsLeft, s.SECMMotorsTop, width, height,
                            s.SECMMotorsShow);
  ScaleDialogPos_SetupProcs(&PositionsDescr_SECMPosition, read, s.SECMPositionLeft, s.SECMPositionTop, width,
                            height, s.SECMPositionShow);
  ScaleDialogPos_SetupProcs(&Dialog_SECMAutoFocus, read, s.SECMAutoFocusLeft, s.SECMAutoFocusTop, width, height,
                            s.SECMAutoFocusShow);
  ScaleDialogPos_SetupProcs(&ConstDistModesDescr_SECMShearForce, read, s.SECMSFLeft, s.SECMSFTop, width,
                            s.SECMSFHeight, s.SECMSFShow);
  ScaleDialogPos_SetupProcs(&Dialog_SECMScan, read, s.SECMScanLeft, s.SECMScanTop, width, height, s.SECMScanShow);
}
