// The amplifier front end: the one module through which the rest of the
// program reaches the potentiostat. Amplifier kinds and their names, the
// start, stop and switch of the potentiostat, the periodic task, the
// settings operations and the answers that other editions' callers expect.
#pragma once
#include <cstdint>

#include "core/Strings.h"
// The stored states' forms (FileToState_Amplifier, StateToFile_Amplifier,
// FileV8ToStateV9_Amplifier, StateV9ToFileV8_Amplifier) are declared and
// defined with the records, below the data file that reads them.
#include "records/StatoStateFile.h"

// The configured amplifier kind ("ActiveAmpl"): 1 Stato P, 3 Stato K USB,
// 4 Stato K, 5 Stato L remote, 6 Stato L local, 7 Stato C5, 8 Stato C4,
// 9 telegraphing, 0, 2 and 10 none.
using AmplifierKind = uint8_t;
// The amplifier family: 0 on the command port, 1 on a serial line, 4 none.
using AmplKind = uint8_t;

extern bool EnableTanq_Amplifier;

// What the periodic task needs of the windows above the front end; the
// shell installs them (NIL: nothing).
struct AmplifierTaskServices {
  void (*checkHardwareAccess)();  // the Control window's check of the interface access
  void (*updateIOControls)();     // refreshes every display of the I/O controls
  void (*periodicDebug)();        // the service window's periodic task
};
extern AmplifierTaskServices TaskServices_Amplifier;

// Start, stop and switching.
void InitModules_Amplifier();
void SetInterface_Amplifier();
bool InitializeHardware_Amplifier(bool restart, bool updateMenu);
void ShutdownHardware_Amplifier();
bool CheckADBoard_Amplifier();
void ChangeAmplifier_Amplifier(AmplifierKind kind);
void ActiveAmplToAmplKind_Amplifier();
AmplKind FamilyOf_Amplifier(AmplifierKind kind);
// Installs the "Potentiostat" menu through MenuInstaller_Amplifier, which
// the menu's module above the front end fills (NIL: no menu).
void InstallMenu_Amplifier();
extern void (*MenuInstaller_Amplifier)();
void Shutdown_Amplifier();
void PeriodicTask_Amplifier();
// The chain's hardware step: TRUE when the start-up may go on.
bool ChainHardwareStep_Amplifier(bool withHardware);
// The configured amplifier's name for the start-up logo.
void ConfiguredName_Amplifier(StrOut name);

// ---- The window, the settings that reach it, names and fixed answers (AmplifierWindow.cpp) ----

struct DialogRecord;
struct TraceRecord;

// The Potentiostat window's record once the window has connected to the
// front end (NIL before), for modules that address the amplifier window.
extern DialogRecord*& DialogPtr_Amplifier;

// The Potentiostat window and its E-zero dialog lie above the front end;
// the shell fills these (NIL: no window to build, close or reload for).
struct AmplifierWindowServices {
  bool (*build)();       // builds the window for the configured kind; FALSE when it cannot
  bool (*buildEzero)();  // builds the E-zero dialog
  void (*close)();       // closes and clears the window
  void (*reloadKeys)();  // loads the keys file again
};
extern AmplifierWindowServices Window_Amplifier;

// Sets the service mode (dialog-writing mode or "StKDebug.On"); in the
// dialog-writing mode stores the window's layout for every kind, else
// builds the window (FALSE when that fails); then builds the E-zero dialog
// and returns its result.
bool InitializeDialog_Amplifier();
// After a change of amplifier: the program state into the settings, the
// window closed and built again, the keys file reloaded, the window
// unpacked and redrawn.
void Recreate_Amplifier();
// The settings checked and applied, the automatic filter, the AD/DA
// mapping, the window redrawn.
void ResetSettings_Amplifier();
// Applies "Elec3Mode" to the Stato P or Stato K head; any other kind sets
// "Elec3Mode" and gives FALSE.
bool SetElect3_Amplifier();
void UpdateElectrodeArea_Amplifier();
// The model name and serial number ("_" between; "000000" for none) of the
// potentiostat stored with the trace's series for the trace's channel; of
// the connected one for NIL or a series that stored none.
void NameAndSerialNumber_Amplifier(const TraceRecord* trace, StrOut text);
uint8_t SetPulseType_Amplifier(void* sequence, uint8_t type);  // type
uint8_t SetMode_Amplifier(uint8_t mode);                       // mode
double RmembFromTestSeq_Amplifier(double x);                   // x
// Batch control's query of patch-clamp amplifier values: refused with the
// batch error code 3 through SetBatchError_Amplifier (NIL: no batch control).
void GetVexaParams_Amplifier();
extern void (*SetBatchError_Amplifier)(int32_t code);

// Names and list indices.
void ToAmplifierName_Amplifier(AmplifierKind kind, char letter, StrOut name);
void ToInterfaceName_Amplifier(uint8_t board, StrOut name);
uint8_t AmplifierToChar_Amplifier();
void CharToAmplifier_Amplifier(uint8_t index, AmplifierKind& kind, char& letter);

// Older files: the states a series record carries move into nodes of the
// open file's amplifier-state tree under parent, and the series' copies are
// cleared; FALSE (the series keeps them) when a node cannot be created.
struct SeriesRecord;
bool MoveStates_Amplifier(SeriesRecord* series, void* parent);
// Older files: amplifier channel 0 becomes 1, 1 becomes 2, higher stay.
uint8_t MapTrace_Amplifier(uint8_t channel);
bool UseStateTree_Amplifier();

// Settings.
bool ProcessSettings_Amplifier(bool write);
void SetSettings_Amplifier();
void SetInitSettings_Amplifier();
void GetSettings_Amplifier();

// Fixed answers of this edition.
bool DebugOn_Amplifier();
bool AllowCCMode_Amplifier();
bool InvertCurrent_Amplifier();
bool CheckTestTrigMode_Amplifier();
void TestPulse_Amplifier();
void StopTestPulse_Amplifier();
void Flush_Amplifier();
bool MakeVCModeSwitchTemplate_Amplifier(StrOut message);
bool MakeCCModeSwitchTemplate_Amplifier(StrOut message);

void InitModule_Amplifier();

// ---- Range adaptation, filters and impedance ranges (AmplifierRange.cpp) --------

struct Stimulation;
struct TraceRecord;
struct StatoState;
struct ProtocolEvent;

// Adapts the current range to a measured extreme (A, or monitor volts with
// raw); TRUE when the range item changed.
bool AdaptRange_Amplifier(double min, double max, bool step, bool debug, bool raw, int32_t overflowSteps);
bool SetAutoRanging_Amplifier(bool on);  // the previous setting
bool SetStimRanging_Amplifier(bool on);  // the previous setting
void SetFilter_Amplifier(double frequency);
void SetAutoFilter_Amplifier(bool on);
void SetVoltageRange_Amplifier(double volts);
void UpdateGain_Amplifier();
bool DecreaseGain_Amplifier();
void StimRanging_Amplifier(Stimulation* sequence);
bool SetAutoSample_Amplifier(Stimulation* sequence, bool stimRanging, bool allowContinuous, StrOut message);
double ModelCellResistance_Amplifier();
int32_t EIS_GetCurrentRanges_Amplifier();
// trace NIL: the live state.
int32_t EIS_GetCurrentRangeIndex_Amplifier(const TraceRecord* trace);
// The range index of a potentiostat state as the impedance method counts it.
int32_t EIS_RangeIndexOfState_Amplifier(const StatoState& state, bool live);
bool EIS_SetCurrentRange_Amplifier(int32_t mode, double& parameter);

// What the front end needs of parts above it: the state stored with a
// trace's series for channel 1 (default: none), the online analysis's
// control switch and the potentiostat menu's version text (defaults do
// nothing and give the potentiostat's name), the microscope's positions
// (default: no microscope, FALSE).
struct AmplifierServices {
  bool (*storedState)(const TraceRecord* trace, StatoState& state);
  void (*switchOnlineControl)(bool on);
  void (*versionInfo)(StrOut text);
  bool (*secmParam)(int32_t index, double& value);
};
extern AmplifierServices Services_Amplifier;
extern const AmplifierServices DefaultServices_Amplifier;

// ---- Amplifier parameters and the protocol event (AmplifierParams.cpp) ----------

constexpr int32_t kParams_Amplifier = 24;
uint8_t MaxParamsM1_Amplifier();
void ParamMenuName_Amplifier(uint8_t index, StrOut name);
void AppendParamName_Amplifier(uint8_t index, StrOut text);
bool IsParamName_Amplifier(StrIn text, uint8_t& index, int32_t& position);
bool GetParam_Amplifier(uint8_t index, double& value);
// On success the name, " = ", the value and the unit are appended to the
// protocol editor's value text.
bool GetParamValue_Amplifier(uint8_t index, double& value);
extern char ValueText_Amplifier[256];
// The protocol runner's form: index 0..255 checked, the value text appended
// to text instead.
bool ParamValueText_Amplifier(int32_t index, StrOut text, double& value);
void AppendAmplDescr_Amplifier(StrOut text);
bool SetOCPMode_Amplifier();
void SetOCPValue_Amplifier(double potential);
void ExecuteAmplEvent_Amplifier(const ProtocolEvent* event);

// ---- Holding value, AD/DA conversion and channel mapping (AmplifierIO.cpp) ------

struct DialogRecord;

// volts × scale + offset of AD channel adc (0 for a channel the digitizer lacks).
double ScaledAdcInput_Amplifier(int16_t adc, double volts);
// A value in channel units as DAC units, within ±32767; value becomes the
// value the DAC reaches. A scale or DAC units per volt of 0 or not finite
// gives 0 units and leaves value unchanged.
int32_t VoltToDacUnits_Amplifier(double& value, int16_t dac);
void OutputVoltage_Amplifier(int16_t dac, double& value);
void OutputDigital_Amplifier(uint16_t word);
// ocp is passed through and not used.
void DoSetVHold_Amplifier(int16_t dac, uint8_t unit, double& requested, double ocp, double& holding,
                          double& eInitial, double& iInitial);
void SetVHold_Amplifier();
void UpdateVHold_Amplifier();
double GetStimDacHolding_Amplifier();
void UpdateAdcAndDacValues_Amplifier();
void InitAdcAndDac_Amplifier();
double CCStimScaler_Amplifier();
double MaxImonCurrent_Amplifier();
double GetYRange_Amplifier(int16_t adc);
bool IsAmplifierChannel_Amplifier(int16_t adc);
// The amplifier part of a trace-kind record.
struct TcAmplKind_Amplifier {
  bool amplifier;
  uint8_t kind;  // 2 × (channel − 1) for a current, + 1 for a voltage
};
bool Trace_to_TcAmplKind_Amplifier(TcAmplKind_Amplifier& x, const TraceRecord* trace);
// The working factor and offset of a loaded trace (kept in CurrentFactor
// and CurrentOffset of the trace): current density, potential axis.
void GetDataFactor_Amplifier(TraceRecord* trace, bool live);
// The same for a load or store of a stored trace, handed out without
// touching the trace: the data file's working scale.
void WorkingScale_Amplifier(const TraceRecord* trace, double& factor, double& offset);
void UpdateAdcMenu_Amplifier(DialogRecord* dialog, int32_t item, bool disable);
void UpdateDacMenu_Amplifier(DialogRecord* dialog, int32_t item, bool disable);
void DisableStimDACsInList_Amplifier(DialogRecord* dialog, int32_t item);
void AddToOsciTitle_Amplifier(StrOut title);

// The window-switch table and the E-zero window lie above the front end;
// the shell fills these before it builds the table (setSwitchProc NIL: no
// entry is added).
struct PotWindowsServices {
  void (*setSwitchProc)(int32_t n, StrIn name, DialogRecord* dialog, void (*proc)());
  DialogRecord* ezeroDialog;
  void (*showEzero)();
};
extern PotWindowsServices PotWindows_Amplifier;
// Adds the window-switch entry count, "Zero Potential (E-zero)", and
// counts it.
void AddPotWindows_Amplifier(int32_t& count);
