// The state interface of a Stato P: value tables and the scale arithmetic
// that turns the calibration record and the potentiostat state of a channel
// into stimulus and read-out scales, software offset corrections and the
// values of the calibrated DACs.
//
// A channel index equal to the live record's ActiveChannel means the live
// state and live calibration record; any other index the stored ones.
// Every index taken from a record is held inside its table first, so a
// record read from a file can never index outside one.
#pragma once
#include <cstdint>

#include "potentiostat/stato_p/StPScale.h"
#include "records/StatoTypes.h"

// Value tables; indices outside them give 1.
double RealFeedback_StPPanel(int32_t index);             // ohm: 50, 5000, 500000
double VoltOutAmplGainToFactor_StPPanel(int32_t index);  // 1, 0.2, 0.02, 0.002
double StimInScaleToFactor_StPPanel(int32_t index);      // 1, 5, 50, 500

void GetVoltageStimScale_StPPanel(int32_t channel, double& factor, double& offset);
void GetCurrentStimScale_StPPanel(int32_t channel, double& factor, double& offset);
void GetVoltageReadScale_StPPanel(int32_t channel, double& factor, double& offset);
void GetCurrentReadScale_StPPanel(int32_t channel, double& factor, double& offset);
double GetEdcCorrection_StPPanel(int32_t channel);
double GetIdcCorrection_StPPanel(int32_t channel);

// The init DAC from the live holding value, then the voltage offset DAC.
void UpdateInitDac_StPPanel();
// The subtraction DAC from the live subtraction settings; SubtractionInEffect
// takes the value applied (0 when none).
void UpdateSubtractionDac_StPPanel();

// The stimulus DAC of the interface at the stimulus offset of the active
// channel, or the raw value the stored record keeps while PendingStimDac is
// set. The other-channel variants act on the inactive channel (only with two
// channels, never on the Stato P8 board) and leave the active board as it was.
void UpdateStimDac_StPPanel();
void UpdateStimDacOfOtherAmplifier_StPPanel();
void UpdateInitDacOfOtherAmplifier_StPPanel();
// Calibrated offset DACs of the live channel.
void UpdateCoAmpOffsetDac_StPPanel();
void UpdateWorkElectrOffsetDac_StPPanel();
// IR compensation of ohm, as far as the gain DAC reaches; IRCompensation
// takes the resistance actually reached.
void SetIRCompensationDacs_StPPanel(bool on, double ohm);
// Clamp gain DAC and switch, then the control-amplifier offset DAC.
void SetClampGainDac_StPPanel(double gain);

// Board versions ("A,B,C" after the module start) and current ranges.
extern char KnownVersions_StPPanel[81];
double CurrOutAmplGainToFactor_StPPanel(int32_t index);  // 1, 5, 50, 500; other 0
double FilterToBandwidth_StPPanel(int32_t index);        // Hz
double ModelCellToOhm_StPPanel(int32_t index);
double MinCurrentBandwidth_StPPanel();
bool KnownVersion_StPPanel(char letter);
void VersionToName_StPPanel(char letter, StrOut name);
// Derived fields of a Stato P record (model code 7) from its board letter:
// channel flags and the interface channel assignment.
void VersionToStateFields_StPPanel(StatoState& state);
// "2A" ... "20nA", "20A" and "50A" with the booster, "???" otherwise.
void DecodeCurrentGain_StPPanel(int32_t range, StrOut text);
// Feedback and output gain indexes; a range above 11 is replaced by 1.
void CurrentRangeToFactors_StPPanel(int32_t& range, int32_t& feedback, int32_t& gain);
double RealCurrentGain_StPPanel(int32_t range);  // V/A
int32_t MinCurrentRange_StPPanel(char letter);
int32_t MaxCurrentRange_StPPanel(char letter);
bool VexaT_is_Present_StPPanel();
bool VexaT_is_Active_StPPanel();
bool VexaT_is_Active_State_StPPanel(const StatoState& state);
int32_t AmplifierToBoard_StPPanel(int32_t channel);

// Setters of the active channel. Those marked "ch. 2" send nothing while
// channel 2 is live and store the value given there instead.
void SetCurrentOutputAmplifierGain_StPPanel(int32_t index);
void SetCurrentBooster_StPPanel(bool on);             // ch. 2: FALSE
void SetIRCompensation_StPPanel(bool on, double ohm);  // ch. 2: off, 0 ohm
void SetClampGain_StPPanel(double gain);              // ch. 2: 0
// 12 and 13 ask for the booster present (else range 2); other ranges are
// held within 2..11. Then the subtraction DAC follows.
void SetCurrentRange_StPPanel(int32_t range);

// Overload and manual standby bits of the head's status word.
void GetStatus_StPPanel(uint16_t word);
// Cell mode (0 cell, 1 standby, 2 OCP) of the active channel with the rules
// the two boards share; FALSE when the head's standby button overrode it.
bool SetCellMode_StPPanel(int32_t mode);

// Reads the head's version string, from the version record of the head
// EEPROM unless replaced. TRUE with text on success.
using ReadVersionProc_StPPanel = bool (*)(StrOut text);
extern ReadVersionProc_StPPanel ReadVersion_StPPanel;
// Board letter and serial number (read through channel 1, which is active
// again afterwards when channel 2 was) from the tell-tale file
// "StatoPVersion.On" or the head: seven characters, the last a known letter. Anything else
// gives letter "B" without a serial number (error 6 for another length, 10
// for an unknown letter). Spreads the identity through AssignVersion.
bool ReadSerialString_StPPanel();
// The live board letter and its fields; the identity into both stored
// records (the booster stays with board 1) and the letter into all three
// calibration records.
void AssignVersion_StPPanel(char letter);

void SetElectrodeMode_StPPanel(int32_t mode);  // ch. 2: 0
void SetRefToGround_StPPanel(bool on);         // ch. 2: FALSE
void SetStimToCE_StPPanel(bool on);            // ch. 2: FALSE
void SetRefToWE_StPPanel(bool on);             // ch. 2: FALSE
void SetMuxChannel_StPPanel(int32_t channel);
void SetModelCell_StPPanel(int32_t index);
void SetMuxX100_StPPanel(bool on);
void SetMuxOutPath_StPPanel(int32_t index);
void SetTestDacPath_StPPanel(int32_t index);
void SetRemote_StPPanel(bool on);
void SetVoltageOutputAmplifierGain_StPPanel(int32_t index);
void SetStimInScale_StPPanel(int32_t index);
void SetVoltageSubtractOn_StPPanel(bool on);
void SetCurrentSubtractOn_StPPanel(bool on);
void SetSubtractionValue_StPPanel(double value);
// FALSE also clears both subtraction values.
void SetSubtractionActive_StPPanel(bool on);
void UpdateSoftwareCorrections_StPPanel();
bool CanHaveBooster_StPPanel();
// The records of channel 1 and channel 2, live or stored as the active
// channel decides.
StatoState* GetDiskStatePtr_StPPanel();
StatoState* GetRingStatePtr_StPPanel();

// Points the register layer at board 1 or 2 (any other value sends
// nothing); the live ActiveBoard takes the value.
void SetActiveBoard_StPPanel(int32_t board);
// Filters and control bandwidth of the active channel; while both channels
// are driven together the other board and stored record follow.
void SetControlBandwidth_StPPanel(int32_t index);
void SetStimulusFilter_StPPanel(int32_t index);
void SetCurrentFilter_StPPanel(int32_t index);
void SetVoltageFilter_StPPanel(int32_t index);

// Makes channel 0 or 1 the active one (0 without two channels): the board
// follows; with two channels the live record and calibration record go
// back to their channel's store and the new channel's come live, the shared
// fields synchronised.
void SetActiveAmpl_StPPanel(int32_t channel);
// Cell mode for channel 1 and, unless channel 2 is the Stato P8 board,
// channel 2; then as SetCellMode_StPPanel.
bool SetCellModes_StPPanel(int32_t mode);
// 0 potentiostatic, 1 galvanostatic. The holding value of the new mode
// follows the configuration's mode-switch setting: measured now (2), 0
// (1) or kept; the stimulus range kept for the mode, the lowest voltage
// output gain, both subtractions on and the calibrated DACs follow.
void SetAmplMode_StPPanel(int32_t mode);
// The interface's largest output, in amperes while galvanostatic.
double MaxOutput_StPPanel();
bool Has90V_StPPanel();

// TRUE from InitState_StPPanel until the module start or shutdown.
extern bool Initialized_StPPanel;
// The default state into the live record and both stored ones (only the
// stored record of channel 1 while the Stato P8 board is active); identity,
// interface kind, remote and the electrode fields are kept.
void GetDefaultState_StPPanel();
// Sends the whole state of every Stato P channel to its board; the booster
// is detected on the way.
void LoadTheState_StPPanel();
// A Stato P1 record with the default state, copied into both stored ones.
void InitState_StPPanel();
void InitAllModules_StPPanel();
// Puts the head into the default state and closes the interface; the
// state in use stays in memory.
void Shutdown_StPPanel();
