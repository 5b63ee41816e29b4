// Stato K models, current ranges and hardware options: the board version
// letter "A".."N" read from the head decides the model name, the ring
// channel, the options and how the channels map onto the AD/DA interface;
// the current range index gives the range texts, gains and full scales.
//
// (The state procedures of this module that change the head one setting at
// a time come with the next layer; SetActiveAmpl_StKPanel records the
// channel only until then.)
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

// Makes channel 0 or 1 the active one (other values: nothing).
void SetActiveAmpl_StKPanel(uint8_t channel);
