// The microscope's constant-distance control: the operation mode that keeps
// the probe at a constant distance from the sample (shear force, surface
// tracking, DC hopping, Z-modulated hopping, SVET), the regulation signal
// the real-time controller evaluates (amplitude or phase of the shear-force
// lock-in, or an analog input), the stimulus and approach parameters of
// each mode family, the Z-track records of each regulation input, their
// "SECM_" settings keys, the shear-force spectra scan, Z tracking and the
// "Constant Distance Modes" window that edits all of it.
//
// Every edit in the window writes through to the records, so the getters
// always give the current values. Everything runs on the main thread.
#pragma once
#include <cstdint>
#include <string>

struct DialogRecord;

// ---- records ----------------------------------------------------------------

// Operation modes.
enum : uint8_t {
  ShearForce_CDMode = 0,
  SurfaceTracking_CDMode = 1,
  DCHopping_CDMode = 2,
  ZModHopping_CDMode = 3,
  SVET_CDMode = 4,
};

// The stimulus and approach parameters of one mode family.
struct ConstDistParams {
  double Frequency;       // Hz
  double Amplitude;       // V (shear force, DC), m (Z modulation, SVET)
  double LastPhaseBreak;  // degrees
  double LastAmplBreak;   // V
  double LastADBreak;     // A or V
  double BreakValue;      // the break criterion of the current signal
  double PullupDistance;  // m
  double PiezoStepSize;   // m
  double SlopeDistance;   // m
  double MeasureInt;      // s per approach step
  double BaselineDelay;   // s
  double MeasureDelay;    // s
  int32_t SlopePoints;    // round(SlopeDistance / PiezoStepSize), at most 128
};
// The families in this order: shear force (modes 0 and 1), DC, Z
// modulation, SVET.
extern ConstDistParams CD_Params_SECMShearForce[4];
// The record of the current mode; NIL until the window has set one up.
extern ConstDistParams* cdParamsPtr_SECMShearForce;

struct ApproachParams {
  double BreakValue, PullupDistance, PiezoStepSize, SlopeDistance, MeasureInt, BaselineDelay, MeasureDelay;
  int32_t SlopePoints;
};

// Z tracking and the surface-tracked scans: set point and limits in the
// unit of the regulation signal, Slope in that unit per metre.
struct TrackParams {
  double SetPoint, Kp, Slope, LimitHigh, LimitLow;
};
// By regulation input code: 0..3 the AD inputs, 4 amplitude, 5 phase.
extern TrackParams zTrack_SECMShearForce[6];
// The record of the current regulation; NIL before the first switch.
extern TrackParams* zTrackPtr_SECMShearForce;

struct SpectraSettings {
  double StartFrequency;  // Hz
  double EndFrequency;    // Hz
  int32_t Points;         // frequency steps
  int32_t SamplesPerkHz;  // steps per kHz of band
  double SweepRate;       // Hz/s
};
extern SpectraSettings spectrum_SECMShearForce;

struct SpectraRunState {
  double SweepRate;
  int32_t Points;
  int32_t ReceivedCount;
  int32_t WriteIndex;
  uint8_t MeasureModes[3];  // 4 amplitude, 6 (phase, recorded as 5), 0 none
};
extern SpectraRunState SpectraParam_SECMShearForce;

extern uint8_t OperationMode_SECMShearForce;  // 0..4
extern uint8_t Regulation_SECMShearForce;     // 1 amplitude, 2 phase, 3 AD input
extern uint8_t RegADIdx_SECMShearForce;       // 0 Imon-1, 1 Imon-2, 2 Vmon-1, 3 Vmon-2
extern char RegADUnit_SECMShearForce[3];      // " A", " V" or " "
extern bool SpectraScanRunning_SECMShearForce;
extern bool ZTrackRunning_SECMShearForce;

// ---- what the window's items hold -----------------------------------------

// The items' own storage; the setters read them and write the records.
struct SFItemValues {
  uint8_t modeEntry;  // entry of the mode list, 0-based: the operation mode
  double amplitude, frequency;
  double lockPhase, lockAmplitude, adInput, piezo;  // the monitor readouts
  double duration;                                  // s
  bool record, updateCorr;
  bool regAmpl, regPhase, regAD;
  uint8_t sicmSource;  // 0 Imon-1, 1 Imon-2
  double breakValue;
  double pullup, stepSize, speed, slopeDistance;
  int32_t slopePoints;
  double setPoint, kp, slope, limitHigh, limitLow;
  bool track;
  double measureInt, baselineDelay, measureDelay;
  uint8_t signalEntry;  // 0..6
  bool applySignal;
  bool spectraTab, parameterTab;
};
extern SFItemValues Items_SECMShearForce;

// ---- getters and services ---------------------------------------------------

uint8_t GetOperationMode_SECMShearForce();
uint8_t GetRegulationMode_SECMShearForce();
uint8_t GetRegADIdx_SECMShearForce();
// 0..3 the AD index with AD regulation (4 above 3), 5 phase, 4 otherwise.
uint8_t GetRegulationInput_SECMShearForce();
void GetSF_Params_SECMShearForce(double& amplitude, double& frequency);
void GetApproachParameters_SECMShearForce(ApproachParams& params);
// The values of the set point, Kp, slope and limit fields.
void GetTrackParameters_SECMShearForce(TrackParams& params);
bool IsZTrackActive_SECMShearForce();
bool IsSpectraRunning_SECMShearForce();
// Appends the short mode text ("SF (500.0 kHz)", "Z-Track", "DC (Imon-1)",
// "AC (Ampl.)", "SVET") to text.
void OperationModeStr_SECMShearForce(std::string& text);
// Unit, range and name of traces 2 and 3 of that sweep of the scan series.
void SetTraceParameters_SECMShearForce(int32_t sweep);
void SetInitSettings_SECMShearForce();
bool ProcessSettings_SECMShearForce(bool write);
// The shear-force unit's start-up sequence.
void SF_Initialize_Hardware_SECMShearForce();

// The analog input channel of an AD index (1 for 0 and any other index).
int32_t map_ADIdx_to_InChannel(int32_t index);
// The frequency control voltage: 1 MHz = 10 V with "F_1MHz" on, else
// 500 Hz = 10 V.
double FrequencyToVolts(double frequency);

// ---- the setters of the window's items ----------------------------------------

void DoSetOperationMode();
void SetFrequency();
void SetAmplitude();
void SetReg_Ampl();
void SetReg_Phase();
void SetReg_ADInput();
void DoSetADRegInput();
void SetBreakCritera();
void DoSetPiezoPullup();
void DoSetStepSize();
void DoSetSlopeDistance();
void DoSetMeasureInt();
void DoSetDelays();
void DoSetZTrackParam();
void DoSelectSignal();
void DoSetSignal();
void DoSetSICMSource();
void UpdateCalibFromFile();

// ---- spectra and Z tracking -----------------------------------------------------

// From the protocol event: starts the spectra scan or stops the running one.
bool StartSpectraScan_SECMShearForce();
void DoStartSpectra();
void DoSpectraScan_SECMShearForce();
// Ends whichever of spectra scan and Z tracking runs.
void DoStopScan();
void DoStartZTrack_SECMShearForce();
void DoPauseZTrack_SECMShearForce();
void SyncZTrack_SECMShearForce();
void DoZTracking_SECMShearForce();
void DisplayLockIn_SECMShearForce();
// The band arithmetic: points, duration and sweep rate.
void DoUpdateScanSpeed();
void SetSamples();
// Real-time parameters: kind 0 spectra, 1 Z tracking.
void InitializeRT_Parameters(int32_t kind);

// ---- the window ---------------------------------------------------------------------

extern DialogRecord ConstDistModesDescr_SECMShearForce;
extern int32_t DialogHeight_SECMShearForce;
constexpr int32_t kItems_SECMShearForce = 69;

// Item numbers.
enum : int32_t {
  AmplitudeTitle_SFItem = 1,
  Amplitude_SFItem = 2,
  FrequencyTitle_SFItem = 3,
  Frequency_SFItem = 4,
  Mode_SFItem = 5,
  LockPhase_SFItem = 11,
  LockAmplitude_SFItem = 12,
  ADInputTitle_SFItem = 9,
  ADInput_SFItem = 13,
  Piezo_SFItem = 14,
  FStart_SFItem = 20,
  FEnd_SFItem = 21,
  Samples_SFItem = 23,
  Duration_SFItem = 24,
  Record_SFItem = 25,
  UpdateCorr_SFItem = 26,
  SpectraTab_SFItem = 31,
  RegAmpl_SFItem = 38,
  RegPhase_SFItem = 39,
  RegAD_SFItem = 40,
  RegADList_SFItem = 41,
  SicmSource_SFItem = 48,
  BreakValue_SFItem = 43,
  Pullup_SFItem = 34,
  StepSize_SFItem = 36,
  Speed_SFItem = 37,
  SlopeDistance_SFItem = 46,
  SlopePoints_SFItem = 47,
  SetPoint_SFItem = 51,
  Kp_SFItem = 53,
  Slope_SFItem = 54,
  LimitHigh_SFItem = 56,
  LimitLow_SFItem = 58,
  Track_SFItem = 59,
  ParameterTab_SFItem = 60,
  MeasureInt_SFItem = 62,
  BaselineDelay_SFItem = 63,
  MeasureDelay_SFItem = 65,
  SignalType_SFItem = 67,
  ApplySignal_SFItem = 68,
};

void InitModule_SECMShearForce();
// Builds the window once; FALSE with "Cannot setup ShearForce Dialog" or
// "Cannot initialize ShearForceDialog".
bool InitDialog_SECMShearForce();
void Shutdown_SECMShearForce();
void EnableControls_SECMShearForce();
// all: also "Record Spectra" and "Track"; scan: the Scan window's too.
void DisableControls_SECMShearForce(bool all, bool scan);
