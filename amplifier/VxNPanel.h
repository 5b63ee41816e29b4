// The amplifier state record's operations: defaults, option flags from the
// board's hardware version, derived fields, AD/DA channel assignment, the
// load sequence that writes a whole record, and the setters that take
// physical values, clamp them, write the board words and store the value
// actually realised in the live record (gain, range, holding, filters,
// compensations, recording modes, current clamp, stimulus path, monitors,
// test routing). A bad index sets Error_VxNError to 25 and leaves record
// and words unchanged unless stated; so does a value that is not a number.
#pragma once
#include <cstdint>

#include "amplifier/VxNTypes.h"
#include "core/Strings.h"

// ---- Record ----
void InitModule_VxNPanel();
void InitializeState_VxNPanel(VxNState& record, int32_t board, uint8_t eepromKind, int32_t selector, bool vrefX2,
                              bool cFastHigh, bool refGainTrimOn);
void GetDefaultState_VxNPanel();
void CopyVxNBaseFields_VxNPanel();
void FillDerivedFields_VxNPanel(VxNState& record);
void FillAdcAndDac_VxNPanel(VxNState& record);
void LoadTheState_VxNPanel();
void Reset_VxNPanel();
void Flush_VxNPanel();
// Boards of version 'Y' carry the reference gain trim in place of the Rs
// compensation DAC.
bool HasRefGainTrim_VxNPanel();
// 1 / StimDacFactor of the scale record while the interface is open, else
// 2 with the record's VrefX2 and 10 without.
double Get_StimDacScale(const VxNState& record);

// ---- Board selection, probe selector and clipping ----
// Selects a board: its stored records become live and the command words
// reach it; 8 only deselects every board. A board at or above
// VxNBoards_VxNBase is ignored; when the live records cannot be stored the
// switch is refused (Error_VxNError 27) and the live board stays latched.
void SetVxNBoard_VxNPanel(int32_t board);
// Latches a board (8: none); board 0 stands for the mapped board.
void SetVxNBoardLatch_VxNPanel(int32_t board);
// Readings of the clipping indicators to skip after a board change.
void StartClippingSkipCount_VxNPanel(int32_t board);
// Maps the multiplexer's AD input to AD 7 on amplifier kind 5; no use.
int32_t MapMuxAdc_VxNPanel(bool on);
// Selects a probe-selector position; out of range selects none.
void SetSelector_VxNPanel(int32_t position);
// Latches the live board so that its EEPROM can be read.
void InitEEPROMReadPort_VxNPanel();
// Bit set of the boards with clipping; IsClipping for the live board.
int32_t ReadClipping_VxNPanel();
bool IsClipping_VxNPanel();
bool IsQuadro_VxNPanel();
int32_t GetActiveVxNBoards_VxNPanel();
// A board's number within its rack.
int32_t GetBoardToSet_VxNPanel(int32_t board);
// The test DAC serves as Q-test DAC (on) or is given back.
void SetQTestDac_VxNPanel(bool on);
// The Q multiplexer's input, on a four-channel rack only.
void SetQMuxAdc_VxNPanel(int32_t input);

// ---- Gain, range, holding and filters ----
void SetRange_VxNPanel(int32_t range);
void SetGain_VxNPanel(int32_t index);
double GetCurrentGain_VxNPanel(int32_t range, int32_t gainIndex);
void SetProbeOffset_VxNPanel(int32_t value);
int32_t GetStimDacOffset_VxNPanel();
void SetVHold_VxNPanel(double volts);
void SetVpOffset_VxNPanel(double volts);
void SetVLiquidJunction_VxNPanel(double volts);
void SetFilter1_VxNPanel(int32_t index);
void SetF2Source_VxNPanel(int32_t source);
void SetF2Response_VxNPanel(int32_t response);
void SetF2Frequency_VxNPanel(double hertz);
void SetVmonFilter_VxNPanel(double hertz);
void SetF2Bandwidth_VxNPanel(double hertz);
// Programs the filter-2 DACs; hertz becomes the corner actually set.
void SetFilter2Dacs_VxNPanel(double& hertz, int32_t response);
void SetStimFilter_VxNPanel(int32_t index);

// ---- Compensations ----
void SetCFast1_VxNPanel(double farad);
void SetCFast2_VxNPanel(double farad);
void SetCFastTau_VxNPanel(double seconds);
double GetCFastTauReal_VxNPanel(double c1, double c2, double tau2);
void SetCFastTauReal_VxNPanel(double seconds);
void SetCFastTot_VxNPanel(double farad);
void SetCFastHigh_VxNPanel(bool on);
void ToggleCFastRange_VxNPanel();
void SetCSlowRange_VxNPanel(int32_t range);
void SetCSlow_VxNPanel(double farad);
void SetGSeries_VxNPanel(double siemens);
void MinimumCSlow_VxNPanel(int32_t range, double& cMin, double& gMax);
double RealCSlowRange_VxNPanel();
void SetGLeak_VxNPanel(double siemens);
void SetRsOn_VxNPanel(bool on);
void SetRsSlow_VxNPanel(bool on);
void SetRsFraction_VxNPanel(double fraction);
void SetRsValue_VxNPanel(double ohm);
void SetRsComp_VxNPanel(double fraction);
void SetRsCorrection_VxNPanel(double fraction, double second, int32_t mode);
int32_t GetRsMode_VxNPanel(double tau);
void SetRsMode_VxNPanel(int32_t mode);

// ---- Recording modes and current clamp ----
// Returns the external-stimulus path code for mode 0, else 0.
int32_t SetMode_VxNPanel(int32_t mode);
void SetCCRange_VxNPanel(int32_t range, bool applyHold);
void SetCCGain_VxNPanel(int32_t gain);
double GetCCStimScale_VxNPanel();
int32_t SetCCStimScale_VxNPanel(double scale);
void SetCCIHold_VxNPanel(double ampere);
void SetCCTrackHold_VxNPanel(double volt);
void SetCCTrackTau_VxNPanel(int32_t code);
void SetCCSpeed_VxNPanel(int32_t code);
void SetCCOffset_VxNPanel(int32_t dacValue);
void SetCCCFast_VxNPanel(bool on);
// Prepare a mode switch as digital-output samples: the template's first
// length samples (at most capacity) get the idle word and the cached
// command samples so that the switch lands on switchOffset; FALSE with the
// reason in message.
bool MakeVCModeSwitchTemplate_VxNPanel(int16_t* samples, int32_t capacity, int32_t switchOffset, int32_t length,
                                       StrOut message);
bool MakeCCModeSwitchTemplate_VxNPanel(int16_t* samples, int32_t capacity, int32_t switchOffset, int32_t length,
                                       StrOut message);

// ---- Stimulus path, reference, monitors and test routing ----
int32_t GetExtStimPath_VxNPanel();
int32_t SetStimScale_VxNPanel(double scale);
int32_t SetExtStimPath_VxNPanel(double scale, int32_t path);
void SetExternalFilterPath_VxNPanel(bool on);
double Get_VrefX2_Factor_VxNPanel(bool on);
void SetVrefX2_VxNPanel(bool on);
// reload loads the scale file of the new range; FALSE from it ends the
// toggle with FALSE.
bool ToggleVrefX2_VxNPanel(bool (*reload)());
void SetVmonX100_VxNPanel(bool on);
void SetTestRange_VxNPanel(int32_t range);
void SetTestDacPath_VxNPanel(int32_t path);
void SetTestDacOut_VxNPanel(bool on);
double RealTestGain_VxNPanel();
void SetMux_VxNPanel(int32_t channel);
void SetMuxGain_VxNPanel(bool on);
int32_t GetMuxAdcOffset_VxNPanel();
void SetBathSense_VxNPanel(bool on);
void SetRefGainTrim_VxNPanel(bool on, int32_t value);
