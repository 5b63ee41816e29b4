// The scale record of an amplifier board: DAC presets and gain of each
// probe range, compensation scales, linearisation tables, offsets, serial
// number and calibration date; its factory defaults and the two
// linearisations that turn a wanted value into a DAC value and switch code.
#pragma once
#include <cstdint>

struct AddLinType {
  uint16_t Count;
  uint16_t Index;
  int16_t Codes[32];
  double DacMax;
  double DacMin;
  double Offsets[32];
  uint16_t LastDac;
  uint16_t LastCode;
};

struct MulLinType {
  uint16_t Count;
  uint16_t Index;
  int16_t Codes[16];
  double DacMax;
  double DacMin;
  double Factors[16];
  uint16_t LastDac;
  uint16_t LastCode;
};

struct RangeVars_VxNScale {
  uint16_t TRangeSwitches;
  uint16_t ProbeResistor;
  uint16_t ProbeOffsetDac;
  uint16_t TFastDac0;
  uint16_t TFastDac1;
  uint16_t TSlowDac2;
  uint16_t TSlowDac3;
  uint16_t HFCompSwitches;
  uint16_t HFCompDac;
  uint16_t GainTrimDac;
  double RangeGain;
};

struct F2VarType {
  bool HighQ;
  double Stage1Factor;
  double Stage2Factor;
};

struct VxNScaleRecord {
  char Label[16];
  char CalibrationDate[16];
  RangeVars_VxNScale Ranges[3];
  double InjectionCap[4];
  double CSlowFullScale[4];
  double CCRangeStimScale[2];
  F2VarType F2Var[2];
  double CFastTauSteps[16];
  double CFastScale;
  double CSlowScale;
  double GSeriesScale;
  double RsCompScale;
  double RsFractionScale;
  double GLeakScale;
  double StimScaleGain;
  double StimScaleZero;
  double VpOffsetScale;
  double VpOffsetZero;
  double StimDacFactor;
  uint16_t F2OffsetDac[2];
  double MuxZero;
  double MuxPathGain;
  AddLinType CSlowLin;
  MulLinType GSeriesLin;
  AddLinType CFast1Lin;
  AddLinType CFast2Lin;
  MulLinType RsLin;
  MulLinType GLeakLin;
  MulLinType SpareLin;
  int16_t VCStimOffset;
  int16_t CCStimOffset[4];
  int16_t MuxAdcOffset;
  char BoardVersion;
  uint8_t CalibADBoard;
  char SerialNumber[8];
  double GainFactor[3];
  uint16_t CCOffsetDac[4];
  double RangeVpOffset[3];
  double MeasuredF1Bandwidth[4];
  uint8_t Filter2Version;
  bool VrefX2Calibrated;
  double VmonGain;
  double VmonOffset;
  int16_t RefGainTrimDac;
};

extern VxNScaleRecord Scale_VxNScale;
// Cleared by the defaults; set when a scale file was loaded at start-up.
extern bool ScaleFileLoaded_VxNInit;

void InitModule_VxNScale();
void LoadDefaults_VxNScale();
void AddLinearize_VxNScale(double& value, double factor, AddLinType& table);
void MulLinearize_VxNScale(double& value, double factor, MulLinType& table);
