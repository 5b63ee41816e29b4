// Stato K models, current ranges and hardware options: the board version
// letter "A".."N" read from the head decides the model name, the ring
// channel, the options and how the channels map onto the AD/DA interface;
// the current range index gives the range texts, gains and full scales.
//
// The state procedures change the head one setting at a time: each applies
// the rules of the head (options, active channel, pre-amplifier, booster),
// sends through the channel setters with values from the live scale and
// records the normalised result in the live state, so that a whole-state
// load reproduces it. An index outside its table sets error 17 and changes
// nothing. None of them flushes the command cache unless it says so.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "records/StatoTypes.h"

// Current range index of a Stato K state: 0..7 main unit ("2A".."1uA"),
// 8..11 external pre-amplifier ("100nA".."100pA"), 12 and 13 the 20 A and
// 50 A booster ranges.
using CurrentRange = uint8_t;
constexpr CurrentRange kLastRange_CurrentRange = 13;

// Options of a head, derived from its letter.
using HardwareOptions = uint16_t;
constexpr HardwareOptions VOutput90V_HardwareOptions = 1;       // bit 0
constexpr HardwareOptions Ctrl10Hz_HardwareOptions = 2;         // bit 1
constexpr HardwareOptions Ctrl300kHz_HardwareOptions = 4;       // bit 2
constexpr HardwareOptions CurrF1Max_HardwareOptions = 8;        // bit 3
constexpr HardwareOptions PreAmplifier_HardwareOptions = 16;    // bit 4
constexpr HardwareOptions VoltageRanges_HardwareOptions = 32;   // bit 5
constexpr HardwareOptions TFastTSlow_HardwareOptions = 64;      // bit 6: registers 64..77
constexpr HardwareOptions VarStimFilter_HardwareOptions = 128;  // bit 7

// "A, B, C, ..., N" (capacity 80).
extern char KnownVersions_StKPanel[81];
// The Stato K was initialised.
extern bool Initialized_StKPanel;

void InitModule_StKPanel();

// FALSE for ',' and blank; else TRUE when the letter occurs in the known
// versions.
bool KnownVersion_StKPanel(char letter);
// Type 3 (the USB models): a letter outside "I".."N" becomes "I"; any
// other type: a letter outside "A".."H" becomes "F".
void ADBoardToVersion_StKPanel(uint8_t interfaceType, char& letter);
// "StatoK1", "StatoK9", "StatoK4" or "StatoK"; "_USB" appended for "I".."N"
// and whenever the live interface type is 3.
void VersionToName_StKPanel(char letter, StrOut name);
// For model codes 1..4 only: options, ring flag, AD/DA channels, command
// and EEPROM ports, test DA channel, status word and current gain from the
// record's letter, active channel and range.
void VersionToStateFields_StKPanel(StatoState& state);
// Installs a letter in the live state, both channel copies and the scale
// records, with the derived fields.
void AssignVersion_StKPanel(char letter);
// Reads the version string ("StatoKVersion.On" or the head EEPROM) and
// installs serial number and letter; with no valid string the serial is
// empty and the letter guessed (error 6: not 7 characters, 10: unknown
// letter). TRUE when the string was accepted.
bool ReadSerialString_StKPanel();

// "2A" .. "50A", "???" for any other index.
void DecodeCurrentGain_StKPanel(uint8_t range, StrOut text);
// Current-monitor volts per ampere of a range (1.0 for 0 and unknown).
double RealCurrentGain_StKPanel(uint8_t range);
// Galvanostatic: the full-scale current of the live range (A); otherwise
// 10.24 V times the stimulus factor of the live voltage range.
double MaxOutput_StKPanel();
// Voltage bandwidth of a voltage filter index (Hz): 10, 100, 1000, else
// 100 kHz with the external pre-amplifier active, 1 MHz without.
double VoltageFilterToBandidth_StKPanel(uint8_t index, bool preAmplifierOn);

// ---- One setting at a time ------------------------------------------------------

// 0..11 (8..11 with the external pre-amplifier), 12/13 booster ranges; a
// range the head cannot realise is replaced (see the source).
void SetCurrentRange_StKPanel(uint8_t range);
void SetIRCompensation_StKPanel(bool on, double resistance);
void SetExternalPreAmplifier_StKPanel(bool on);
void SetVoltageFilter_StKPanel(uint8_t index);
void SetStimFilter_StKPanel(uint8_t index);
void SetControlBandwidth_StKPanel(uint8_t index);
void SetCurrF1Bandwidth_StKPanel(uint8_t index);
double GetRealF1Bandwidth_StKPanel();
// Response 0 Bessel, 1 Butterworth, 2 bypassed (kept frequency and response).
void SetCurrFilter_StKPanel(double frequency, uint8_t response);
double MinCurrentBandwidth_StKPanel();
// Flushes, then waits 1 s when either bandwidth is below 1 kHz, else 0.2 s.
void WaitCurrFilterSettling_StKPanel(double bandwidth1, double bandwidth2);
void SetVoltageNotchFilter_StKPanel(bool on);
void SetCurrentNotchFilter_StKPanel(bool on);
// 0 potentiostatic, 1 galvanostatic.
void SetAmplMode_StKPanel(uint8_t mode);
// 0 +-10 V, 1 +-5 V, 2 +-2 V.
void SetVoltageRange_StKPanel(uint8_t range);
double GetVoltageStimFactor_StKPanel();
void SetExternalInput_StKPanel(uint8_t input);
void SetTestDacToStimInput_StKPanel(bool on);
void SetElectrodeMode_StKPanel(uint8_t mode);
void SetRemote_StKPanel(bool on);
void SetF2Input_StKPanel(uint8_t input);
void SetTestIntegrator_StKPanel(bool on);
void SetDiskMuxChannel_StKPanel(uint8_t channel);
void SetRingMuxChannel_StKPanel(uint8_t channel);
void SetRingMuxPathOn_StKPanel(bool on);

// ---- Channels, cell modes, detection, whole state -------------------------------

// Makes channel 0 (disk) or 1 (ring) the active one: swaps the live state
// and scale with the channel copies and sends the channel's offsets. A head
// without ring channel stays on 0; another channel sets 17.
void SetActiveAmpl_StKPanel(uint8_t channel);
// Cell mode 0 cell, 1 standby, 2 open-circuit potential of the active
// channel; FALSE (and standby) while the manual standby switch is on.
bool SetCellMode_StKPanel(uint8_t mode);
bool SetCellModes_StKPanel(uint8_t mode);
bool GetManualStandby_StKPanel();
bool MuxChannelIsHigh_StKPanel(uint8_t channel, double low, double high, double& value);
bool RingMuxChannelIsHigh_StKPanel(uint8_t channel, double low, double high, double& value);
bool GetExternalPreAmplifierPresent_StKPanel();
// Overload bits of the status word; TRUE when either channel is overloaded.
bool Overload_StKPanel(uint16_t status);
void GetDefaultState_StKPanel();
void InitState_StKPanel();
// Sends the whole live state, remote off while it goes and put back last.
void LoadTheState_StKPanel();
void Shutdown_StKPanel();
