// The live amplifier state record: every control of the active board and
// probe-selector position. The setters of VxNPanel are its only writers of
// the control fields; the board store copies it whole (it holds no
// pointers).
#pragma once
#include <cstdint>

struct VxNState {
  char Signature[8];
  char ScaleDate[16];
  double CurrentGain;      // V/A
  double ImonBandwidth;    // Hz
  double F2Frequency;      // Hz, filter 2 on the current path
  double VmonBandwidth;    // Hz
  double VmonFilter;       // Hz, filter 2 on the voltage-monitor path
  double RsValue;          // ohm
  double RsFraction;       // 0..1
  double RsComp;           // 0..1
  double GLeak;            // S
  double CFast1;           // F
  double CFast2;           // F
  double CFastTau;         // s
  double CSlow;            // F
  double GSeries;          // S
  double CSlow2;           // F, of a fit this program does not run; stays 0
  double RSeries2;         // ohm, likewise
  double StimDacScale;     // V/V
  double CCStimDacScale;   // V/V
  double CCStimScale;
  double VmonFactor;
  double VmonOffset;       // V
  double VHold;            // V
  double VpOffset;         // V
  double VLiquidJunction;  // V
  double CCIHold;          // A
  double AutoCSlowAmplitude;
  double CCTrackHold;      // V
  double AutoTimeout;      // s
  double SearchModeDelay;  // s
  double RsTau;            // s
  double StimFilterHz;     // Hz
  double F1Bandwidth;      // Hz
  double StimScale;        // -10..10
  char SerialNumber[8];
  int16_t Boards;
  int16_t AutoCSlowCycles;
  int16_t IMonAdc;
  int16_t VMonAdc;
  int16_t MuxAdc;
  int16_t TestDac;
  int16_t StimDac;
  int16_t StimDacOffset;  // DA units
  int16_t MaxDigBitOut;
  uint8_t EEPROMKind = 2;  // 0 none, 1 small, 2 large
  bool HasCFastHigh;
  bool CFastHigh;
  bool HasBathSense;
  bool BathSense;
  uint8_t Filter2Version;
  uint8_t AmplKind;
  bool MultiBoard;
  uint8_t ADBoard;
  char BoardVersion;
  uint8_t Board;
  uint8_t Mode;        // 0, 1 voltage clamp (0 with the test range); 2 current clamp
  uint8_t Range;       // 0 low, 1 medium, 2 high
  uint8_t F2Response;  // 0..4
  bool RsOn;
  uint8_t CSlowRange;  // 0 off, 1..3
  uint8_t CCRange;     // 0, 1
  uint8_t CCGain;      // 0..3
  uint8_t ExtStimPath;
  uint8_t CCTrackTau;
  bool Clipping;
  uint8_t VCCSlowRange;
  bool VrefX2;
  bool HasCCFast;
  bool HasCCGain0;
  bool HasCCGain1;
  bool HasTrueCC;
  bool HasInternalVmon;
  bool HasCCHighGains;
  uint8_t Selector;  // 0 none
  bool HasVmonX100;
  bool QTestDac;
  uint8_t QMuxAdc;
  uint8_t Gain;        // 0..5
  uint8_t Filter1;     // 0..3
  uint8_t StimFilter;  // 0 100 kHz, 1 10 kHz
  bool RsSlow;
  bool CCCFast;
  uint8_t CCSpeed;
  uint8_t F2Source;
  uint8_t TestRange;
  uint8_t TestDacPath;
  uint8_t Mux;
  uint8_t MuxGain;
  bool VmonX100;
  bool CSlowSubtract;  // of the fit; stays false
  bool IsQuadro;
  bool HasF2Vmon;
  bool HasVrefX2;
  int16_t RefGainTrimDac;
  int16_t EEPROMReadPort = 17;
  int16_t CommandPort = 9;
  int16_t SelectorPort;
  bool RefGainTrimOn;
  uint8_t RsCorrectionMode;
  bool CSlowFitMode;  // of the fit; stays false
  bool BaseFieldsCopied;
};

extern VxNState State_VxNTypes;

void InitModule_VxNTypes();
