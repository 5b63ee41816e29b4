/*
 * Holds the scan engine's shared state, maps the Scan window's mode list to mode numbers, and runs
 * the lifecycle of a scan. StartTheScan checks its preconditions, locks the windows' controls and
 * sets Controls_SECMScan.start, then calls the mode's initParameters and start from
 * ModeProcs_SECMScan. While ScanFlag is below 30, each DoScan_SECMScan call runs that mode's step.
 * StopScan_SECMScan halts the motors, clears ScanFlag, unlocks the controls and writes the last
 * sweep's traces by mode; for the fast modes it then starts the return or parks the piezo. The
 * terminated and go-back events release the protocol runner's two flags, and the constant-distance
 * and motor-control hooks do nothing until other modules install theirs.
 */
#include "secm/scan/SECMScan.h"

#include <cmath>
#include <cstring>

#include "core/LogUtil.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialogTools.h"
#include "platform/PCursor.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/instrument/SECMHooks.h"
#include "secm/scan/SECM2DScan.h"
#include "secm/scan/SECM3DScan.h"
#include "secm/scan/SECMMatrix.h"
#include "secm/scan/SECMConstDist.h"
#include "secm/scan/SECMFast3D.h"
#include "secm/scan/SECMFast_CD_3D.h"
#include "secm/scan/SECMZTrack3D.h"
#include "secm/scan/SECMAmpl.h"
#include "secm/scan/SECMAq.h"
#include "secm/scan/SECMPullup.h"
#include "secm/scan/SECMTipDown.h"
#include "secm/scan/SECMTriggeredTD.h"
#include "secm/scan/SECMScanDialog.h"
#include "secm/scan/SECMTemplateScan.h"
#include "secm/scan/SECM_SF_Matrix.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

ScanParamRecord ScanParam_SECMScan{};
double SpeedAndDirection_SECMScan = 0.0;
// Default minimum magnitude; the Scan window replaces it per mode through its Speed helper, and
// StartTheScan rejects any speed below it.
double MinSpeed_SECMScan = 0.001;
bool SpeedEnabled_SECMScan = true;
bool AlternateEnabled_SECMScan = true;
bool AbortedByUser_SECMScan = false;
bool NotebookLineOpen_SECMScan = false;
// One trace from channel 1, second and third off, which matches ChannelCount 1 in
// InitModule_SECMScan.
uint8_t inChan_SECMScan[3] = {1, 0, 0};
std::string HPGLFile_SECMScan;
float BufferValue_SECMScan[kBufferTriples_SECMScan][3];
ScanControls Controls_SECMScan{};
ScanModeParams ModeParams_SECMScan[kScanModes_SECMScan];

namespace {
void NoMotorsControls() {}
}  // namespace
MotorsControlsProc_SECMScan DisableMotorsControls_SECMScan = NoMotorsControls;
MotorsControlsProc_SECMScan EnableMotorsControls_SECMScan = NoMotorsControls;

namespace {

bool NoZTrack() { return false; }
void NoConstDist(uint8_t& mode, uint8_t& input, double& amplitude, double& frequency) {
  mode = 0;
  // Regulation input 4 is the shear-force amplitude in ScanParamRecord's list of inputs.
  input = 4;
  amplitude = frequency = 0.0;
}
void NoDisable(bool, bool) {}
void Nothing() {}
void NoApproach(ScanApproach_SECMScan& params) { params = ScanApproach_SECMScan{}; }
void NoText(std::string&) {}
void NoLabels(int32_t) {}
void NoTrack(ScanTrack_SECMScan& params) { params = ScanTrack_SECMScan{}; }
// The initialiser follows the member order of ConstDistServices_SECMScan: Nothing fills
// enableControls, syncZTrack, pauseZTrack and startZTrack, so reordering the struct's members
// would misplace these entries.
constexpr ConstDistServices_SECMScan kNoConstDist{NoZTrack, NoConstDist, NoDisable, Nothing, Nothing, NoApproach,
                                                  NoText,   NoLabels,    Nothing,   Nothing, NoTrack};

}  // namespace

// A modifiable copy of the do-nothing set, which the constant-distance module overwrites at its
// start.
ConstDistServices_SECMScan ConstDist_SECMScan = kNoConstDist;

namespace {

// The list of scan modes: the entry's mode with and without an XY piezo stage.
constexpr uint8_t kMenuPiezo[] = {1, 11, 2, 3, 4, 5, 6, 7, 8, 13, 14, 15, 16, 17};
// List index i selects table[i], in the same order FillLists adds the entries; the piezo table
// inserts modes 13..16 after 8. For example, index 9 is mode 13 with a piezo stage and mode 17
// without one.
constexpr uint8_t kMenuPlain[] = {1, 11, 2, 3, 4, 5, 6, 7, 8, 17};

// The first channel always counts; the second and third are counted independently, so {1, 0, 3}
// gives 2.
uint8_t ChannelCountOf(const uint8_t chan[3]) {
  uint8_t n = 1;
  if (chan[1] != 0) ++n;
  if (chan[2] != 0) ++n;
  return n;
}

// The channels chosen are kept within 1..6 (first) and 0..6 (others), and
// the channel count follows them.
void ApplyChannels() {
  if (inChan_SECMScan[0] < 1 || inChan_SECMScan[0] > 6) inChan_SECMScan[0] = 1;
  for (int32_t i = 1; i < 3; ++i)
    if (inChan_SECMScan[i] > 6) inChan_SECMScan[i] = 0;
  // The count is recomputed after clamping, so that a channel forced to 0 no longer counts as a
  // trace.
  ScanParam_SECMScan.ChannelCount = ChannelCountOf(inChan_SECMScan);
}

// Locks the Scan window's controls first, then the Motors window's controls through its installed
// hook.
void DisableControls() {
  DisableControls_SECMScan();
  DisableMotorsControls_SECMScan();
}
void EnableControls() {
  EnableControls_SECMScan();
  EnableMotorsControls_SECMScan();
}

// Plain functions, so that they fit the hook pointers InitModule_SECMScan installs.
uint8_t HookScanFlag() { return ScanParam_SECMScan.ScanFlag; }
uint8_t HookTraces() { return ScanParam_SECMScan.ChannelCount; }
uint8_t HookMeasureMode() { return GetMeasureMode_SECMScan(); }

// The protocol runner waits while either of these two flags is set.
bool ProtocolWaits() { return State_StimBase.SECMAqRunning || State_StimBase.SECMScanDone; }

// The stop's storing of the last sweep's traces, by scan mode.
void StoreLastTraces(uint8_t mode) {
  const int32_t channels = ScanParam_SECMScan.ChannelCount;
  // A mode number beyond the table falls back to record 0, so p always refers to a valid element;
  // p is read only for modes 3, 4, 7, 13, 15 and 17.
  const ScanModeParams& p = ModeParams_SECMScan[mode < kScanModes_SECMScan ? mode : 0];
  // Writes traces 1..traces of one sweep to disk.
  auto store = [](int32_t sweep, int32_t traces) {
    for (int32_t t = 1; t <= traces; ++t) WriteTraceToDisk_SECMAq(sweep, t);
  };
  switch (mode) {
    case 1:
      // The tip-down curve is closed before its sweep 1 is written.
      EndCurve_SECMTipDown();
      store(1, channels);
      break;
    case 11:
      store(1, channels);
      break;
    case 2:
      store(1, channels);
      // The 2D scan also sets counter input 4, resynchronises that counter and refreshes the
      // online analysis after its traces are stored.
      motor_set_counter_input_SECMGlobal(4);
      motor_sync_counter_SECMGlobal(4);
      UpdateOnlineAnalysis_SECMAq();
      break;
    case 3:
    case 4:
    case 13:
      store(p.line + 1, channels);
      break;
    case 7:
    case 15:
      // The constant-distance 3D modes always write three traces of sweep p.line, whatever the
      // channel count.
      store(p.line, 3);
      break;
    case 17:
      // Writes 2 traces when fewer than 3 channels are set (one channel still gives 2) and 3
      // otherwise, then resynchronises Z tracking.
      store(p.line + 1, channels < 3 ? 2 : 3);
      ConstDist_SECMScan.syncZTrack();
      break;
    case 5:
    case 6:
    case 8:
    case 10:
    case 14:
    case 16:
      // These modes write no traces at the stop; any mode number not listed prints a warning.
      break;
    default:
      WriteLine_TermIO("WARNING: Unknown Scan Selector");
      break;
  }
}

}  // namespace

// ---- the mode table ---------------------------------------------------------------

uint8_t Map_ScanMenu_To_ScanMode(int32_t index) {
  const bool piezo = HW_SECMGlobal.HasXYPiezo;
  // sizeof of a uint8_t array is its element count; an index outside the active table gives mode
  // 0.
  const int32_t n = piezo ? int32_t(sizeof kMenuPiezo) : int32_t(sizeof kMenuPlain);
  if (index < 0 || index >= n) return 0;
  return piezo ? kMenuPiezo[index] : kMenuPlain[index];
}

// Linear search in the active table; a mode not found returns entry 0. For example, without a
// piezo stage mode 13 maps to 0.
int32_t Map_ScanMode_To_ScanMenu(uint8_t mode) {
  const bool piezo = HW_SECMGlobal.HasXYPiezo;
  const uint8_t* table = piezo ? kMenuPiezo : kMenuPlain;
  const int32_t n = piezo ? int32_t(sizeof kMenuPiezo) : int32_t(sizeof kMenuPlain);
  for (int32_t i = 0; i < n; ++i)
    if (table[i] == mode) return i;
  return 0;
}

const char* ScanModeName_SECMScan(uint8_t mode) {
  switch (mode) {
    case 1: return "Tip Down";
    case 2: return "2D Scan";
    case 3: return "Depth Scan";
    case 4: return "3D Scan";
    case 5: return "Matrix Scan";
    case 6: return "Template Scan";
    case 7: return "Const. Dist. 3D Scan";
    case 8: return "Const. Dist. Matrix Scan";
    case 11: return "Pull Up";
    case 13: return "Fast 3D Scan";
    case 14: return "Fast Matrix Scan";
    case 15: return "Fast C.D. 3D Scan";
    case 16: return "Fast C.D. Matrix Scan";
    case 17: return "Surface Tracked 3D Scan";
    default: return "";
  }
}

// ---- module start ---------------------------------------------------------------

void InitModule_SECMScan() {
  // The window is closed before the records its items are bound to are reset.
  Shutdown_SECMScanDialog();
  ScanParam_SECMScan = ScanParamRecord{};
  ScanParam_SECMScan.ChannelCount = 1;
  ScanParam_SECMScan.CDRegulationInput = 4;
  SpeedAndDirection_SECMScan = 0.0;
  MinSpeed_SECMScan = 0.001;
  SpeedEnabled_SECMScan = AlternateEnabled_SECMScan = true;
  AbortedByUser_SECMScan = false;
  NotebookLineOpen_SECMScan = false;
  inChan_SECMScan[0] = 1;
  inChan_SECMScan[1] = inChan_SECMScan[2] = 0;
  HPGLFile_SECMScan.clear();
  std::memset(BufferValue_SECMScan, 0, sizeof BufferValue_SECMScan);
  Controls_SECMScan = ScanControls{};
  Controls_SECMScan.enabled = true;
  for (ScanModeParams& p : ModeParams_SECMScan) p = ScanModeParams{};
  // The stored record is reset before each mode module starts.
  ResetStoreParams();
  InitModule_SECMAq();
  InitModule_SECM2DScan();
  InitModule_SECM3DScan();
  InitModule_SECMMatrix();
  InitModule_SECMPullup();
  InitModule_SECMTipDown();
  InitModule_SECMTriggeredTD();
  InitModule_SECMConstDist();
  InitModule_SECMFast3D();
  InitModule_SECMFast_CD_3D();
  InitModule_SECMTemplateScan();
  InitModule_SECM_SF_Matrix();
  InitModule_SECMZTrack3D();
  // The instrument layer asks the engine for its state and measure mode.
  ScanFlag_SECMHooks = HookScanFlag;
  NumberOfTraces_SECMHooks = HookTraces;
  GetMeasureMode_SECMHooks = HookMeasureMode;
  // Raw readings of the potentiostat's inputs become amperes and volts.
  GetIGainDisk_SECMHooks = GetIGainDisk_SECMAmpl;
  GetIGainRing_SECMHooks = GetIGainRing_SECMAmpl;
  GetVScaleDisk_SECMHooks = GetVScaleDisk_SECMAmpl;
  GetVScaleRing_SECMHooks = GetVScaleRing_SECMAmpl;
}

void Shutdown_SECMScan() {
  // Clearing ScanFlag and Start means no further step runs and no start is refused as "another one
  // is running".
  Shutdown_SECMAq();
  ScanParam_SECMScan.ScanFlag = 0;
  Controls_SECMScan.start = false;
  Shutdown_SECMScanDialog();
}

// ---- queries --------------------------------------------------------------------

uint8_t ScanFlag_SECMScan() { return ScanParam_SECMScan.ScanFlag; }
// TRUE only while a surface-tracked scan (mode 17) has a nonzero state.
bool ZTrackScanRunning_SECMScan() { return ScanParam_SECMScan.ScanMode == 17 && ScanParam_SECMScan.ScanFlag != 0; }
// For example, 100 µm at slope 0.01 gives 1 µm.
double getSlopeComp_SECMScan(double distance, double slope) { return distance * slope; }

bool MotorsWithinLimits_SECMScan(double xx, double yy, double zz) {
  // ff_sollpos_SECMGlobal is passed along to the limit check with the three requested positions.
  if (!HW_SECMGlobal.UseLimits || motor_check_limits_SECMGlobal(xx, yy, zz, ff_sollpos_SECMGlobal)) return true;
  OK_Alert(StrIn::C("Desired position is out of range."));
  return false;
}
double GetAbsSpeed_SECMScan() { return std::fabs(SpeedAndDirection_SECMScan); }
// Falls back to 1 while the first channel is 0 or above 6, as it is during SetScanMode.
uint8_t GetMeasureMode_SECMScan() { return inChan_SECMScan[0] >= 1 && inChan_SECMScan[0] <= 6 ? inChan_SECMScan[0] : 1; }

int32_t GetXSamplesDown_SECMScan(int32_t n) {
  double r = 1e-4;
  // Axis 1 uses the encoder, axis 2 StepResolution[1] and axis 3 StepResolution[0]; time and the Z
  // piezo keep 1e-4.
  switch (ScanParam_SECMScan.ScanAxis) {
    case 1: r = HW_SECMGlobal.CounterResolution; break;
    case 2: r = HW_SECMGlobal.StepResolution[1]; break;
    case 3: r = HW_SECMGlobal.StepResolution[0]; break;
    default: break;
  }
  // A resolution the configuration leaves at 0, below or not a number
  // counts as the finest step.
  if (!(r > 0.0) || !std::isfinite(r)) r = 1e-4;
  // k is the number of steps per µm, e.g. 10 for a resolution of 0.1.
  const double k = std::round(1.0 / r);
  const double w = Controls_SECMScan.xWidth;
  if (!std::isfinite(w)) return n;
  // Counts down until the spacing is a whole number of steps. With width 100 and k 10, n 8 gives
  // 142.86 steps and n 7 gives 166.67, but n 6 gives 200, so the result is 6. If even n 2 fails,
  // the loop ends at 1.
  while (n >= 2) {
    const double steps = w / double(n - 1) * k;
    if (std::fabs(steps - std::round(steps)) <= 1e-4) break;
    --n;
  }
  return n;
}

void UpdateXSamples_SECMScan(int32_t n) { Controls_SECMScan.xSamples = n; }

// ---- the dispatcher -------------------------------------------------------------

void DoScan_SECMScan() {
  const uint8_t flag = ScanParam_SECMScan.ScanFlag;
  // States below 30 belong to the running mode; a mode without a step procedure does nothing here.
  if (flag < 30) {
    const ScanModeProcs& procs = ModeProcs_SECMScan(ScanParam_SECMScan.ScanMode);
    if (procs.step != nullptr) procs.step();
  } else if (flag == 30) {
    // After an aborted fast scan the piezo stage goes back to its middle.
    if (HW_SECMGlobal.HasXYMotors) {
      piezo_set_x(0.0);
      piezo_set_y(0.0);
    }
    // Any state above 30 is left as it is.
    ScanParam_SECMScan.ScanFlag = 0;
  }
}

bool StartScan_SECMScan(uint8_t mode) {
  // A protocol start is refused while the Start switch is on.
  if (Controls_SECMScan.start) {
    WriteAlertLine_TermIO("Cannot start a scan while another one is running! ");
    return false;
  }
  // A mode the list does not offer on this stage starts nothing. The list's
  // entry is chosen again when it no longer stands for the mode (the stage
  // changed under the window).
  const int32_t index = Map_ScanMode_To_ScanMenu(mode);
  const bool listed = Map_ScanMenu_To_ScanMode(Controls_SECMScan.listIndex) == mode;
  // The entry changes only when the mode has an entry in this stage's table. DoSetScanMode then
  // rebuilds the window for the mode through SetScanMode.
  if ((mode != ScanParam_SECMScan.ScanMode || !listed) && Map_ScanMenu_To_ScanMode(index) == mode) {
    Controls_SECMScan.listIndex = uint8_t(index);
    ScanParam_SECMScan.ScanMode = mode;
    DoSetScanMode();
  }
  // Both the record and the list entry must now name the mode. For example, mode 13 without a
  // piezo stage maps back to mode 1, so the start is refused.
  if (ScanParam_SECMScan.ScanMode != mode || Map_ScanMenu_To_ScanMode(Controls_SECMScan.listIndex) != mode) {
    WriteAlertLine_TermIO("New scan mode could not be set.");
    return false;
  }
  StartTheScan();
  return true;
}

void DoStartScan_SECMScan() { StartTheScan(); }

void StartTheScan() {
  WriteToLogInt_LogUtil(StrIn::C("SECMScan.StartTheScan: "), Controls_SECMScan.listIndex);
  // The mode is taken from the list entry, not from ScanParam_SECMScan.ScanMode.
  const uint8_t mode = Map_ScanMenu_To_ScanMode(Controls_SECMScan.listIndex);
  if (Controls_SECMScan.start) {
    WriteAlertLine_TermIO("Cannot start a scan while another one is running! ");
    return;
  }
  // Only the surface-tracked scan may start while Z tracking runs.
  if (mode != 17 && ConstDist_SECMScan.zTrackActive()) {
    WriteAlertLine_TermIO("Please stop Z Tracking before starting this Scan.");
    return;
  }
  ScanParam_SECMScan.ScanMode = mode;
  // The amplifier check runs before anything is locked, so a failure leaves the window as it was.
  if (!CheckAmplifierMode_SECMAmpl()) return;
  ControllerBtnsDisable_SECMHooks();
  ApplyChannels();
  DisableControls();
  ConstDist_SECMScan.disableControls(true, true);
  ScanParamRecord& sp = ScanParam_SECMScan;
  // The constant-distance operation mode, regulation input, amplitude and frequency are copied
  // into the scan record at each start.
  ConstDist_SECMScan.params(sp.CDOperationMode, sp.CDRegulationInput, sp.SFAmplitude, sp.SFFrequency);
  // Start is set before the speed check, so the StopScan_SECMScan call below undoes the locks made
  // above.
  Controls_SECMScan.start = true;
  SyncSwitches_SECMScan();
  const double v = SpeedAndDirection_SECMScan;
  // A speed that is no number is below every limit.
  if (!(v <= -MinSpeed_SECMScan || v >= MinSpeed_SECMScan)) {
    std::string text = "Speed must be >= ";
    char number[32];
    // With the default minimum, the message reads "Speed must be >=  0.001µm/s or <= -0.001µm/s".
    std::snprintf(number, sizeof number, "%6.3f", MinSpeed_SECMScan);
    text += number;
    text += "\xB5m/s or <= ";
    std::snprintf(number, sizeof number, "%6.3f", -MinSpeed_SECMScan);
    text += number;
    text += "\xB5m/s";
    Beep_Alert();
    OK_Alert(StrIn::C(text.c_str()));
    StopScan_SECMScan();
    return;
  }
  Controls_SECMScan.stopEnabled = true;
  Controls_SECMScan.goBackEnabled = false;
  SyncSwitches_SECMScan();
  ShowShape_PCursor(2);
  // Cleared at each start, so that only an abort of this scan makes the stop park the piezo.
  AbortedByUser_SECMScan = false;
  Update_SECM_State_SECMGlobal();
  const ScanModeProcs& procs = ModeProcs_SECMScan(mode);
  // The mode first copies the window's values into its record, then starts.
  if (procs.initParameters != nullptr) procs.initParameters();
  // A mode that did not start and left the scan marked running is stopped.
  const bool started = procs.start != nullptr && procs.start();
  if (!started && Controls_SECMScan.start) StopScan_SECMScan();
}

void StopScan_SECMScan() {
  WriteToLog_LogUtil(StrIn::C("SECMScan.DoStopScan"));
  // Ends a Notebook line that a 3D scan left open.
  if (NotebookLineOpen_SECMScan) {
    NotebookLineOpen_SECMScan = false;
    WriteLn_TermIO();
  }
  motor_halt_SECMGlobal();
  // ScanFlag is cleared before the stop task, so no further step of the mode runs.
  ScanParam_SECMScan.ScanFlag = 0;
  DoStopScanTask_SECMGlobal();
  // A nonzero reply only prints a warning; the stop goes on.
  if (ASI_setServoDefaults_SECMGlobal() != 0) WriteLine_TermIO("Tipmira warning: ASI servo mode could not be set ");
  // The Z motor position at the stop becomes the end position used by the piezo relax.
  relax_end_pos_SECMGlobal = motor_zpos_SECMGlobal;
  EnableControls();
  ConstDist_SECMScan.enableControls();
  Controls_SECMScan.start = false;
  // The traces are written before the acquisition stops and the stored record is reset.
  StoreLastTraces(ScanParam_SECMScan.ScanMode);
  Controls_SECMScan.stopEnabled = false;
  Controls_SECMScan.goBackEnabled = true;
  SyncSwitches_SECMScan();
  Stop_SECMAq();
  ResetStoreParams();
  const uint8_t mode = ScanParam_SECMScan.ScanMode;
  // Fast modes 13..16: after an abort the Z piezo relaxes to half its range less 1 µm (49 µm for a
  // 100 µm range), and state 30 makes the next DoScan_SECMScan centre the XY piezo. A normal end
  // returns to the start.
  if (mode >= 13 && mode <= 16) {
    if (AbortedByUser_SECMScan) {
      const double half = 0.5 * HW_SECMGlobal.ZPiezoRange - 1.0;
      piezo_z_relax_SECMGlobal(half - motor_zpos_SECMGlobal, half, 25.0, false);
      ScanParam_SECMScan.ScanFlag = 30;
    } else {
      // goBackEnabled was set just above, so the return runs.
      DoGotoStart_SECMScan();
    }
  }
  SECM_Event_Terminated_SECMScan();
}

void AbortScan_SECMScan() {
  WriteToLog_LogUtil(StrIn::C("SECMScan.DoAbortScan"));
  // The flag is set before the stop, which reads it to choose between parking and the return.
  AbortedByUser_SECMScan = true;
  StopScan_SECMScan();
}

void DoGotoStart_SECMScan() {
  // Only a stopped scan enables the return; a start and InitialStartReached_SECMScan disable it
  // again.
  if (!Controls_SECMScan.goBackEnabled) return;
  Controls_SECMScan.goBack = true;
  SyncSwitches_SECMScan();
  const double wanted = SECMSettings_SECMGlobal.DefaultSpeed;
  const double accepted = motor_set_velocity_SECMGlobal(wanted);
  // A reply without a number keeps the default speed as it was.
  if (LastSpeedRead_SECMGlobal && std::isfinite(accepted)) SECMSettings_SECMGlobal.DefaultSpeed = accepted;
  if (DebugMode_SECMGlobal) WriteLine_TermIO("SECMScan.DoGotoStart     : Set Default Speed");
  const uint8_t mode = ScanParam_SECMScan.ScanMode;
  // Other mode numbers call no return procedure.
  if ((mode >= 1 && mode <= 8) || mode == 11 || (mode >= 13 && mode <= 17)) {
    const ScanModeProcs& procs = ModeProcs_SECMScan(mode);
    if (procs.goBack != nullptr) procs.goBack();
  }
}

// Called when the return reaches the start. Because GoBackWaiting is cleared first, the terminated
// event below releases the protocol flags instead of starting another return.
void InitialStartReached_SECMScan() {
  ScanParam_SECMScan.ScanFlag = 0;
  GoBackWaiting_SECMGlobal = false;
  Controls_SECMScan.goBack = false;
  Controls_SECMScan.goBackEnabled = false;
  SyncSwitches_SECMScan();
  SECM_Event_Terminated_SECMScan();
}

void SECM_Event_GoBackDone_SECMScan() {
  // Acts only while the protocol runner waits.
  if (!ProtocolWaits()) return;
  State_StimBase.SECMAqRunning = false;
  State_StimBase.SECMScanDone = false;
  GoBackWaiting_SECMGlobal = false;
  ShowShape_PCursor(0);
}

void SECM_Event_Terminated_SECMScan() {
  if (ProtocolWaits()) {
    // When a protocol asked for the return, the flags stay set and the return starts; the runner
    // is released only when InitialStartReached_SECMScan calls this again with GoBackWaiting
    // cleared.
    if (GoBackWaiting_SECMGlobal) {
      DoGotoStart_SECMScan();
      return;
    }
    State_StimBase.SECMAqRunning = false;
    State_StimBase.SECMScanDone = false;
  }
  ShowShape_PCursor(0);
}
