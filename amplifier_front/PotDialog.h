// The "Potentiostat" window's procedures: the reset with its start-up
// half, the cell and amplifier modes with the holding value, the stimulus
// range, the OCP and the active channel (PotDialogModes.cpp); the current
// ranges, the display scaling, the current density and electrode area and
// the filters (PotDialogRanges.cpp); the overload indicators, the charge
// integration and the corrections of current and potential
// (PotDialogCharge.cpp).
//
// The window itself is built above this folder; it hands its record over
// in Window_PotDialog and fills Services_PotDialog with what only it can
// do. Items are addressed by their numbers in the window.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "dialogs/ModDialogUt.h"
#include "records/StatoTypes.h"

// ---- The start-up half of the reset -----------------------------------------

// refresh FALSE: the check of program start ("Exit" in its alerts); TRUE:
// a later reset ("Cancel"), after which the window is brought back to the
// head. TRUE when the potentiostat may be used.
bool ResetAmplifier_PotDialog(bool refresh);
void InitModule_PotDialog();

// ---- What the window and the absent layers give ------------------------------

// The window's record once it is built (NIL before).
extern DialogRecord* Window_PotDialog;

// Services of the window, the oscilloscope, the I/O controls and the other
// parts of the front end. Each default does the least: nothing, or for
// setVHold the holding value put out on the stimulus DA through the
// digitizer table.
struct PotDialogServices {
  void (*setVHold)();                 // the holding value onto the stimulus output
  void (*updateAdcAndDacValues)();    // channel assignment and scales from the state
  void (*updateGain)();               // the front end's gain hook after a range change
  void (*updateDebug)();              // the service window
  void (*updateMenus)();              // the potentiostat menu's information and enabling
  void (*resetOsciTitle)();           // the oscilloscope's title
  void (*eraseOsci)();                // the oscilloscope erased and its traces flushed
  void (*clearOldIOControls)();
  void (*updateElectrodeAreaIOControls)();
  void (*monitorPass)();              // a monitor pass that reads the AD inputs
  void (*reapplyPane)();              // the window's pane again with the present buttons
  void (*disallowChanges)(int32_t item, StrIn message);
  bool (*shiftHeld)();                // the Shift key is held
  void (*computeAutoSubtraction)();   // the present value measured and taken as subtraction
  void (*wait)(double seconds);
  void (*breakAndStop)();             // the control status to break, the protocol sequence stopped
};
extern PotDialogServices Services_PotDialog;
extern const PotDialogServices DefaultServices_PotDialog;

// The Stato L layer as this window needs it. Its least form: no head, so
// a cell-mode change is refused and every setter does nothing.
struct StatoLProcs_PotDialog {
  bool (*setCellMode)(uint8_t mode);
  void (*setAmplMode)(uint8_t mode);
  void (*setCurrentRange)(uint8_t code);
  void (*reset)();
  void (*setControlBandwidth)(uint8_t code);
  void (*setCurrBandwidth)(double hertz);
  void (*setExternalInput)(uint8_t input);
  void (*updateIRange)();
  bool (*getBoosterRange)();  // the head has the high-current range
};
extern StatoLProcs_PotDialog StatoL_PotDialog;

// The Stato P8 channel's amplifier board (VexaT) as this window needs it.
// Its least form changes nothing and allows no output.
struct StatoP8Procs_PotDialog {
  void (*setAmplMode)();
  void (*setStimRange)();
  bool (*changeStimRange)(double volts);
  double (*enumToGain)(uint8_t entry);
  uint8_t (*gainToEnum)(double gain);
  void (*charToCurrentRange)();
  void (*reset)();
  void (*showHideItems)();
  double (*maxOutput)();
};
extern StatoP8Procs_PotDialog StatoP8_PotDialog;
// Puts the least forms and the default services back.
void ResetProcs_PotDialog();

// Window access: NIL or FALSE while the window or the item is absent.
bool WindowOpen_PotDialog();
DialogItem* Item_PotDialog(int32_t item);
void Redraw_PotDialog(int32_t item);
void RedrawAll_PotDialog();
// A selection is still tracked (the mouse drags a number or a list is open).
bool Tracking_PotDialog();
// A list item's entry, counted from 0.
uint8_t ListValue_PotDialog(int32_t item);
void SetListValue_PotDialog(int32_t item, uint8_t entry);
bool IsList_PotDialog(int32_t item);
void EnableItem_PotDialog(int32_t item, bool on);
// Entry counted from 0.
void EnableEntry_PotDialog(int32_t item, int32_t entry, bool on);
bool EntryEnabled_PotDialog(int32_t item, int32_t entry);
void SetNumber_PotDialog(int32_t item, double value);
double Number_PotDialog(int32_t item);
// A number item's unit, mode, width, digits, step, limits and relative
// step; scale 0 keeps the item's scale.
void FormatItem_PotDialog(int32_t item, const char* unit, uint8_t mode, int16_t width, int16_t digits, double step,
                          double lo, double hi, bool relative, double scale = 0);

// ---- Cell modes and the active channel ----------------------------------------

// The cell-current and cell-potential items of the active channel.
extern int32_t ICellItem_PotDialog;
extern int32_t UCellItem_PotDialog;

bool SetAmplCellMode_PotDialog(uint8_t cellMode, uint8_t amplMode);
void SetCellMode_PotDialog();
void SetOCPMode_PotDialog();
void SetStandbyMode_PotDialog();
void SetListModes_PotDialog(uint8_t entry);
void SetStatoP1Modes_79();
void SetStatoP2Modes_81();
void SetStatoP8Modes_80();
void UpdateStatoP1Modes_76();
void UpdateStatoP2Modes_77();
void UpdateStatoP8Modes_78();
void SetAmplMode_PotDialog();
void UpdateAmplMode_84();
void ActivateAmplMode_PotDialog();
void ConfigureMode_PotDialog(bool redraw);
void SetEinitLimits_PotDialog();
void ClipOutput_PotDialog(double& value);
void SetInitialPotential_PotDialog();
// What a run leaves for the next start: the potentiostatic holding value
// and the entry of the current range list (plus 1); either stays as it was
// while the window does not show it (galvanostatic mode, no range list).
void KeepForNextStart_PotDialog(double& eInitial, uint8_t& rangeEntry);
// At start, once the window is up: the kept current range and holding
// value are set as the window's items set them.
void RestoreKept_PotDialog();
void DoSetInitialPotential_85();
void UpdateInitDensity_PotDialog();
void SetInitDensity_86();
void SetStimRange_PotDialog();
void DoSetStimRange_PotDialog(double volts);
void SetOCP_PotDialog(double value);
// The mean of 500 samples of the AD channel at 0.4 ms, scaled by the
// digitizer table; ok FALSE (and the interface's error text in the
// Notebook) when no interface runs or the sampling failed.
double MeasureOCPValue_110(int16_t adc, bool& ok);
void MeasureOCP1_111();
void MeasureOCP2_112();
void MeasureOCP_PotDialog();
bool SecondAmplifier_PotDialog(uint8_t& other);
void SetDiskAmpl_PotDialog();
void SetRingAmpl_PotDialog();
void SetActiveAmpl_PotDialog(uint8_t channel);
void UpdateActiveAmpl_114();
void GetCellModes_PotDialog();
void UpdateCellModes_PotDialog();
void ResetOsciTitle_PotDialog();
void SetControlBandwidth_83();
void UpdateControlBandwidth_82();
void DoReset_PotDialog();
// The window's half of a reset with refresh.
void ResetWindow_PotDialog();
void CheckOutputMultiplier_64();
void CheckOutputUweUre_65();
void StopAndStandby_PotDialog();

// ---- Current ranges -----------------------------------------------------------

int32_t GetIRangeItem_89();
void SetCurrentRange_PotDialog();
void SetStKCurrentRange_PotDialog(uint8_t code);
void CharToStPCurrentRange_141(uint8_t entry, uint8_t& code, bool& booster);
void SetStatoPCurrentRange_139();
void SetStatoKCurrentRange_140();
void ResyncCurrentRange_PotDialog();
void UpdateCurrentRange_PotDialog();
// Shows the head's live current range in the range list, touching nothing
// else (the window shows it from its first draw on).
void ShowCurrentRange_PotDialog();
void StepGain_PotDialog(bool decrease, bool force);
void ActivateCurrentRange_PotDialog();
void ClipStatoPCurrentRange_137(bool alert);
void ClipStatoKCurrentRange_138(bool alert);
void CurrentRangeAlert_136(bool deactivate);
uint8_t GainToEnum_134(double gain);
double EnumToGain_135(uint8_t entry);
// Full-scale input voltage of the present range.
double FullScale_PotDialog();

void UpdateICellScaling_PotDialog();
void SetStPICellScaling_132(uint8_t code, double& factor, int32_t item);
void SetStKICellScaling_133(uint8_t code, double& factor, int32_t item);
void SetStPCurrentScaling_131(int32_t item);
void SetScaling_130(double factor, double scale, int16_t digits, int32_t item, const char* unit, double& out);
void ValidateScaling_129(int32_t item, bool valid);

void UpdateCurrentDensity_PotDialog();
void SetIDensity_90();
void SetElectrodeArea_PotDialog();
void UpdateElectrodeArea_PotDialog();

void SetAutoFilter_109();
void SetStPStimFilter_98();
void SetStPInputBandwidth_95();
void SetIRCompensation_99();
void ToggleIRCompensation_100();
void SetStPElectrodeMode_102();
void SetStKElectrodeMode_101();
void SetSubtractionActive_106();
void SetSubtractionValue_108();
void UpdateSubtractionValue_107();
void SetExternalInput_91();
void SetStKCurrFilterResp_92();
void SetStKVoltageBandwidth_94();
void SetStKStimFilter_97();
void UpdateStKStimFilter_96();
void SetStKCurrFilterFreq_93();
void SetNotchFilters_103();
void SetStLCurrBandwidth_88();
void GetStLCurrBandwidth_87();
void UpdateAutoFilter_PotDialog();
void StPAutoSubtraction_105();

// ---- Overload, charges and corrections ----------------------------------------

void CheckOverload_PotDialog(bool fromMonitor);
bool IsOverload_125();
bool CheckOverloadDisk_126(bool fromMonitor, double now);
bool CheckOverloadRing_127(bool fromMonitor, double now);
void EraseOverload1_123();
void EraseOverload2_124();
// The blink state (tests and the service window read it).
bool OverloadShown_PotDialog(int32_t channel);
void Integrate_PotDialog(bool update);
void IntegrateOne_128(StatoState& state, uint8_t channel, double now, int16_t currentAdc, int16_t voltageAdc,
                      bool isActive, bool redraw);
void ChargeReset_PotDialog();
void CorrectCurrent_PotDialog(double& value);
void UndoCorrectCurrent_PotDialog(double& value);
void CorrectVoltage_PotDialog(double& value);
void UndoCorrectVoltage_PotDialog(double& value);
void UpdateAutoZero_115();
