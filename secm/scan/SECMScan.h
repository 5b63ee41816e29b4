// The microscope's scan engine: the live scan record with its state byte
// ScanFlag, the table of scan modes, and the start, step, stop, abort and
// return to the start of a scan. A scan is a state machine that advances
// one short step per pass of the microscope's periodic task; it never waits
// in place for the hardware.
//
// The protocol runner waits while either of its two microscope flags is set:
// SECMScanDone (set by the protocol event that started the scan) and
// SECMAqRunning (set while the scan acquisition runs). The end of a scan,
// or of its return to the start, clears both.
#pragma once
#include <cstdint>
#include <string>

#include "records/SECMFiles.h"

struct DialogRecord;

// ---- the live scan record ----------------------------------------------------

struct ScanParamRecord {
  uint8_t ScanMode;           // 1..17; 0 only before the Scan window is built
  uint8_t CDOperationMode;    // of the constant-distance control, taken at the start
  uint8_t CDRegulationInput;  // 0..3 AD inputs, 4 shear-force amplitude, 5 phase
  double SFAmplitude;         // V
  double SFFrequency;         // Hz
  uint8_t ScanAxis;           // 0 time, 1 XX motor, 2 YY motor, 3 ZZ motor, 4 Z piezo
  uint8_t ScanFlag;           // state of the running scan, 0 idle
  uint8_t ChannelCount;       // traces per sweep, 1..3
};
extern ScanParamRecord ScanParam_SECMScan;

extern double SpeedAndDirection_SECMScan;  // µm/s, the sign is the direction
extern double MinSpeed_SECMScan;           // smallest speed magnitude allowed, µm/s
extern bool SpeedEnabled_SECMScan;
extern bool AlternateEnabled_SECMScan;
extern bool AbortedByUser_SECMScan;
// A scan's Notebook text waits for the rest of its line (the 3D scans'
// "NewY:   -->  " before the line's own text); a stop ends that line, so
// that the next text starts a line of its own.
extern bool NotebookLineOpen_SECMScan;
// First channel 1..6 (Imon-1, Imon-2, Emon-1, Emon-2, SF amplitude, SF
// phase); second and third 0 (off) or 1..6.
extern uint8_t inChan_SECMScan[3];
extern std::string HPGLFile_SECMScan;

// Where the modes copy the real-time data buffer: at most this many sample
// triples per step.
constexpr int32_t kBufferTriples_SECMScan = 4097;
extern float BufferValue_SECMScan[kBufferTriples_SECMScan][3];

// The Scan window's values (each bound to its item) and the state of its
// switches, which the engine reads and sets.
struct ScanControls {
  uint8_t listIndex;    // entry of the scan-mode list
  bool start;           // the Start switch: a scan runs
  bool stopEnabled;     // the Stop button
  bool goBack;          // the Go back switch: a return to the start runs
  bool goBackEnabled;
  bool enabled;         // the window's other controls
  double xWidth;        // µm (the time axis: s)
  int32_t xSamples;
  double speedError;    // of the last 2D scan, %
  uint8_t measureMode;  // list index of the first channel
  uint8_t secondChannel, thirdChannel;  // list indices, 0 off
  double current;       // reading of the first channel
  double xResolution;   // µm per sample
  double xSlope, ySlope;
  uint8_t axisMode;     // 0 time, 1 XX, 2 YY, 3 ZZ, 4 Z piezo
  int32_t cycles;
  bool alternate;
  double expTime;       // in expTimeUnit
  char expTimeUnit[8];  // "s" or "min"
  double lineWait;      // s
  uint8_t breakKind;    // 0 in %, 1 Delta
  double stopLevel;
  uint8_t approachMode; // 0 ZZ + Z, 1 ZZ only
  char protocolName[41];
  uint8_t protocolList;
  double yWidth;        // µm
  int32_t ySamples;
  double yResolution;
  int32_t totalSamples; // of the template
  double xOffset, yOffset;
  double distance;      // constant distance, µm
  bool collision;
  double stepTime;      // s
};
extern ScanControls Controls_SECMScan;

// The parameters of one scan mode, taken from the Scan window before the
// start and advanced by the mode (lines, points).
struct ScanModeParams {
  uint8_t axis;          // 2D scan: 0..4
  bool alternate;
  double xWidth;         // µm
  int32_t xSamples;
  double yResolution;    // µm per line (depth scan: the Z step)
  double xSlope, ySlope;
  double lineWait;       // s
  double stopLevel;      // tip down: of the chosen break kind
  double speed;          // µm/s (Z-tracked 3D, spectra)
  int32_t point, line;   // matrix modes: the current point and line (1-based)
  bool reversed;         // the current line runs against X
  double breakAfterDelta, pullUpDistance, piezoStepSize, measureInterval, slopeDistance;
  double cdDistance;     // µm
  bool collisionPrevention;
  double trackSetPoint, trackSlope, trackKp;
  double yWidth;         // µm (depth scan: the Z width)
  int32_t ySamples;      // lines
  double stepTime;       // s
  double zStart;         // µm, the Z piezo position at the set-up
  double xxStart, yyStart, zzStart, ffStart;  // motor set points at the set-up
  uint8_t codes[3];
  char protocolName[41];
};
constexpr int32_t kScanModes_SECMScan = 18;  // modes 0..17
extern ScanModeParams ModeParams_SECMScan[kScanModes_SECMScan];

// ---- the constant-distance control above --------------------------------------

// The approach of the constant-distance control: break value (in the
// regulation signal's unit), pull-up distance and piezo step (metres), slope
// distance, measure interval, baseline and measure delays (seconds) and
// the approach flag.
struct ScanApproach_SECMScan {
  double breakValue, pullUpDistance, piezoStepSize, slopeDistance, measureInterval, baselineDelay, measureDelay;
  int32_t flag;
};

// The Z tracking's set point, Kp, slope and limits (in the regulation
// signal's unit; the slope per metre).
struct ScanTrack_SECMScan {
  double setPoint, kp, slope, limitHigh, limitLow;
};

// What the engine asks of the constant-distance control; the control
// installs its procedures at its module start. Until then: no Z tracking,
// operation mode 0 with amplitude regulation (input 4), amplitude and
// frequency 0, nothing to enable, disable, resynchronise, pause or start,
// an approach and track values of zeros, no operation text, no trace
// labels.
struct ConstDistServices_SECMScan {
  bool (*zTrackActive)();
  void (*params)(uint8_t& operationMode, uint8_t& regulationInput, double& amplitude, double& frequency);
  // all: also its two switches; scan: the Scan window's controls too.
  void (*disableControls)(bool all, bool scan);
  void (*enableControls)();
  // Pauses Z tracking and resumes it when its switch is on.
  void (*syncZTrack)();
  void (*approach)(ScanApproach_SECMScan& params);
  // Appends the operation text ("SF (500.0 kHz)", ...).
  void (*operationText)(std::string& text);
  // Units, ranges and names of traces 2 and 3 of that sweep of the scan.
  void (*traceLabels)(int32_t sweep);
  // Z tracking held while a line program of the surface-tracked scan runs,
  // and started again after it.
  void (*pauseZTrack)();
  void (*startZTrack)();
  void (*trackParams)(ScanTrack_SECMScan& params);
};
extern ConstDistServices_SECMScan ConstDist_SECMScan;

// ---- the mode table -----------------------------------------------------------

// The scan mode of a list entry and back; the table depends on whether the
// stage has an XY piezo. An entry not in the table gives mode 0; a mode
// without an entry gives 0, the tip-down entry.
uint8_t Map_ScanMenu_To_ScanMode(int32_t index);
int32_t Map_ScanMode_To_ScanMenu(uint8_t mode);
// The list text of a mode ("" for the modes without an entry).
const char* ScanModeName_SECMScan(uint8_t mode);

// ---- the lifecycle ------------------------------------------------------------

void InitModule_SECMScan();
// Builds the Scan window (once; TRUE when it exists or was built).
bool InitDialog_SECMScan();
void Shutdown_SECMScan();
// Closes the Scan window for good.
void Shutdown_SECMScanDialog();
extern DialogRecord Dialog_SECMScan;

// The Motors window's controls, disabled while a scan runs (the
// microscope's control installs them; until then nothing happens).
using MotorsControlsProc_SECMScan = void (*)();
extern MotorsControlsProc_SECMScan DisableMotorsControls_SECMScan;
extern MotorsControlsProc_SECMScan EnableMotorsControls_SECMScan;

uint8_t ScanFlag_SECMScan();
// One step of the running scan.
void DoScan_SECMScan();
// A start from a protocol event: TRUE when the scan mode now equals mode.
bool StartScan_SECMScan(uint8_t mode);
// The Start switch.
void DoStartScan_SECMScan();
void StartTheScan();
void StopScan_SECMScan();
// The Stop button and the Control window's Break.
void AbortScan_SECMScan();
void DoGotoStart_SECMScan();
void InitialStartReached_SECMScan();
void SECM_Event_GoBackDone_SECMScan();
void SECM_Event_Terminated_SECMScan();
bool ZTrackScanRunning_SECMScan();
double getSlopeComp_SECMScan(double distance, double slope);
// With the limits on, the controller stops a motor at its soft limit and a
// scan would wait for samples that never come: TRUE when the motor
// positions (XX, YY, ZZ) lie within the travel; otherwise the alert
// "Desired position is out of range." and FALSE. Without the limits TRUE.
bool MotorsWithinLimits_SECMScan(double xx, double yy, double zz);
double GetAbsSpeed_SECMScan();
// The largest count not above n whose sample spacing over the X width is a
// whole multiple of the scan axis' resolution (n below 2 unchanged).
int32_t GetXSamplesDown_SECMScan(int32_t n);
void UpdateXSamples_SECMScan(int32_t n);
// The first channel, 1..6.
uint8_t GetMeasureMode_SECMScan();

// ---- the stored scan record -----------------------------------------------------

// The record of the present scan mode and probe position.
SECMScanRecord GetStoreParams_SECMScan();
// Every field 0, tag "SCM", scan axis 1, regulation input 4.
void ResetStoreParams();
// The record as it was last filled or reset.
extern SECMScanRecord StoreParams_SECMScan;

// ---- the modes ------------------------------------------------------------------

// What each scan mode offers the dispatcher. start FALSE: the mode did not
// start (the tip-down start; the other modes stop the scan themselves).
struct ScanModeProcs {
  void (*initParameters)();
  bool (*start)();
  void (*step)();
  void (*goBack)();
};
// The procedures of a mode (modes without a module: nothing).
const ScanModeProcs& ModeProcs_SECMScan(uint8_t mode);

// ---- the modes' parameters ------------------------------------------------------

// Each copies the Scan window's values and the instrument's positions into
// its mode's record.
void TipDown_Init_Parameters();
void Pullup_Init_Parameters();
void Scan2D_Init_Parameters();
void DepthScan_Init_Parameters();
void Scan3D_Init_Parameters();
void Matrix_Init_Parameters();
void Template_Init_Parameters_SECMScan();
void ConstDist_Init_Parameters();
void SF_Matrix_Init_Parameters();
void FastScan3D_Init_Parameters();
void FastMatrix_Init_Parameters();
void Fast_CD_3D_Init_Parameters();
void Fast_CD_Matrix_Init_Parameters();
void ZTrack3D_Init_Parameters();
// The records as the Scan window starts them.
void SetDefaultParameters_SECMScan();
// The estimate of a scan's duration in seconds; FALSE for the modes
// without one.
bool ExperimentTime_SECMScan(uint8_t mode, double& seconds);
