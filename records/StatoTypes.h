// The state of the potentiostat of one channel (StatoState), the live
// record of the active channel and the two channel copies, the model code
// of the kind of potentiostat a state belongs to, the potentiostat error
// code with its texts, and two timing settings of the calibrations.
//
// The record is a common part followed by a family part in two variants
// that share one storage: the Stato K part (model codes 1 to 6) and the
// Stato P part (model code 7). Its file forms are in StatoStateFile.
#pragma once
#include <cstdint>

#include "core/Strings.h"

// Which kind of potentiostat a state belongs to.
using StatoModelCode = uint8_t;
constexpr StatoModelCode None_StatoModelCode = 0;      // zeroed record
constexpr StatoModelCode StatoKUSB_StatoModelCode = 1;
constexpr StatoModelCode StatoK_StatoModelCode = 2;
constexpr StatoModelCode StatoLRemote_StatoModelCode = 3;
constexpr StatoModelCode StatoLLocal_StatoModelCode = 4;
constexpr StatoModelCode StatoC5_StatoModelCode = 5;
constexpr StatoModelCode StatoC4_StatoModelCode = 6;   // and every kind not controlled
constexpr StatoModelCode StatoP_StatoModelCode = 7;

using StatoErrorCode = uint8_t;

// Stato K, Stato L and Stato C kinds.
struct StatoKPart {
  double CurrentFilterFreq;   // last current-filter frequency with a real response, Hz
  uint16_t HardwareOptions;   // option bits of the head
  bool TestIntegrator;
  bool VoltageNotchFilter;
  bool CurrentNotchFilter;
  uint8_t CurrentRange;       // 0 to 11; 12, 13 the booster ranges
  uint8_t RangeIndex;         // index of the per-range calibration tables
  uint8_t CurrF1Bandwidth;    // bandwidth index of the first current-filter stage
  uint8_t ControlBandwidth;   // 0 100 Hz ... 7 300 kHz, 8 maximal, 9 10 Hz
  uint8_t VoltageFilter;
  uint8_t StimFilter;
  uint8_t ExternalInput;      // 0 off, 1 x10, 2 x1
  uint8_t DiskMuxChannel;
  uint8_t F2Input;
  uint8_t CurrentFilterResponse;  // 0 Bessel, 1 Butterworth, 2 bypassed
  char Reserved2;             // output multiplier of heads without remote control
  char Reserved3;             // output setting of heads without remote control
  uint8_t RingMuxChannel;
  bool RingMuxPathOn;
  uint8_t VoltageRange;       // 0 +-10 V, 1 +-5 V, 2 +-2 V
  uint8_t LastFilterResponse; // used again when the bypass is left
  uint8_t EEPROMVersion;      // kind of the head EEPROM: 0 none, 1 small, 2 large
  bool TestDacToStimInput;
  bool PreAmplifierPresent;
  bool PreAmplifierOn;        // current ranges 8 to 11
  uint8_t PreAmplifierRange;  // 0 to 2
  uint8_t VoltageRangePot;    // VoltageRange of potentiostatic mode
  uint8_t VoltageRangeGal;    // VoltageRange of galvanostatic mode
};

// Stato P.
struct StatoPPart {
  double SubtractionInEffect;  // 0 while subtraction is off
  double ClampGain;            // 0: clamp gain off
  double SubtractionGal;       // V
  double SubtractionPot;       // A
  uint16_t HardwareOptions;
  uint8_t ActiveBoard;
  uint8_t CurrentOutputGain;
  uint8_t VoltageOutputGain;
  uint8_t StimInScale;         // stimulus range
  uint8_t MuxOutPath;
  uint8_t TestDacPath;
  uint8_t ModelCell;           // 0 off, 1 100 Ohm, 2 10 kOhm, 3 1 MOhm, 4 CMR
  uint8_t ControlBandwidth;    // 0 30 Hz ... 7 300 kHz
  uint8_t CurrentFilter;
  uint8_t VoltageFilter;
  uint8_t StimFilter;
  uint8_t CurrentRange;        // 0 to 11; 12, 13 the booster ranges
  uint8_t RangeIndex;          // feedback range index of the calibration tables
  uint8_t Feedback;
  uint8_t MuxChannel;
  bool VoltageSubtractOn;
  bool CurrentSubtractOn;
  bool RefToGround;
  bool MuxX100;
  bool StimToCE;
  bool RefToWE;
  bool SubtractionActive;
  bool AmplifierBoard;         // the second channel is the amplifier head board
  int16_t IRCompGainDac;
  int16_t IRCompOffsetDac;     // 2047 by default
  uint8_t StimInScalePot;
  uint8_t StimInScaleGal;
};

struct StatoState {
  char Magic[8];             // "SKSTATE" (Stato K, L, C) or "SPSTATE" (Stato P)
  char ModelName[16];
  char SerialNumber[8];      // empty when none was read
  double EInitial;           // V
  double IInitial;           // A
  double OCP;                // V
  double CurrentGain;        // V/A of the selected current range
  double CurrentBandwidth;   // Hz; 300000 with the filter bypassed
  double VoltageBandwidth;   // Hz
  double StimulusFilter;     // Hz
  double IRCompensation;     // Ohm
  double ElectrodeArea;      // cm2
  double AnodicCharge;       // C
  double CathodicCharge;     // C
  double PH;
  double EZero;              // V
  int32_t Version;           // 900
  int16_t StimDac;
  int16_t TestDac;
  int16_t VmonAdc;
  int16_t ImonAdc;
  int16_t MuxAdc;
  int16_t CommandOut;
  int16_t CommandIn;
  int16_t StatusWord;
  int16_t PendingStimDacValue;
  bool PendingStimDac;
  char BoardVersion;         // 'A', 'B', ...; 0 none
  StatoModelCode ModelCode;
  uint8_t CalibrationState;  // 0 not available, 1 none loaded, 2 loaded
  bool LittleEndian;         // byte order of the writer
  bool RelativeMode;
  uint8_t EzeroMode;
  uint8_t RefElectrodeIndex;
  bool Reserved1;
  bool Overload;
  bool Remote;
  bool MeasureOnModeSwitch;
  uint8_t ActiveChannel;     // 0 or 1: whose state the live record holds
  uint8_t AmplMode;          // 0 potentiostatic, 1 galvanostatic
  uint8_t InterfaceKind;     // board kind of the AD/DA interface
  bool DualChannel;
  uint8_t ChannelIndex;      // 0 first (disk), 1 second (ring) channel
  uint8_t BoosterPresent;    // 0 none, 1 20 A, 2 50 A
  bool BoosterActive;
  uint8_t CellMode;          // 0 cell, 1 standby, 2 open circuit
  bool IRCompensationOn;
  uint8_t ElectrodeMode;     // 0 three, 1 four electrodes
  bool ManualStandby;
  union {
    StatoKPart K;
    StatoPPart P;
  };
};

// Live record of the active channel.
extern StatoState State_StatoTypes;
// One copy per channel; the copy of the active channel is stale.
extern StatoState States_StatoTypes[2];
// Last failed potentiostat operation.
extern StatoErrorCode Error_StatoTypes;
// Seconds waited after the cell is switched on ("Pot_CellActivateDelay").
extern double CellActivateDelay_StatoTypes;
// Time-out of the offset loops of the calibrations ("Pot_OffsetTimeout").
extern double OffsetTimeout_StatoTypes;

// Assigns the interface layer's last error text to text; installed by that
// layer (NIL: the text is empty).
using InterfaceErrorTextProc = void (*)(StrOut text);
extern InterfaceErrorTextProc InterfaceErrorText_StatoTypes;

// Zeroes and defaults the live record and the module variables; leaves the
// channel copies alone.
void InitModule_StatoTypes();
// Copies the fields common to both channels from the live record into copy
// `channel`, sets its ActiveChannel to `active`, and the ChannelIndex of
// both copies to their index.
void SyncState_StatoTypes(uint8_t channel, uint8_t active);
// Appends the text of Error_StatoTypes to text (truncating).
void ErrorText_StatoTypes(StrOut text);
// Valid for listing and for the amplifier-state tree: magic "SKSTATE" or
// "SPSTATE" and model code 1, 2, 3, 4 or 7.
bool IsValid_StatoTypes(const StatoState& state);
