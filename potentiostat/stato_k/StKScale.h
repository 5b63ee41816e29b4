// The calibration (scale) record of one Stato K channel: DAC trims per
// current range, offsets, current-filter factors and the trims of the
// external pre-amplifier ranges. The live record is the active channel's;
// one copy per channel. Its file form "SKSCALE" is in StKFiles.
#pragma once
#include <cstdint>

// One response of current filter 2: DAC units per hertz of its two stages.
struct CurrFilterFactors {
  double Part1;
  double Part2;
  bool HighQ;
};

// The trims of one external pre-amplifier gain.
struct RangeVars_StKScale {
  uint16_t TRangeSwitches;  // set16
  int16_t VpOffset;
  int16_t TFast[2];
  int16_t TSlow[2];
  int16_t HFComp;
  int16_t HFGainTrim;
};

struct StatoKScale {
  char Magic[8];              // "SKSCALE"
  int32_t Version;            // 910 for records made here
  bool LittleEndian;          // byte order of the host that made it
  char BoardVersion;
  char SerialNumber[8];       // six characters used
  CurrFilterFactors CurrFilter[2];  // 0 Bessel, 1 Butterworth
  int16_t DiffAmpOffset[12];  // per current range 0..11
  int16_t CurrAmpOffset[12];
  int16_t CurrAmpGain[12];
  int16_t CoAmpOffset[2][3];  // [amplifier mode][voltage range]
  int16_t UweUreOffset;
  int16_t RefElectrodeOffset;
  int16_t IRCompOffset;
  int16_t CurrFilterOffset;
  uint8_t BoardType;          // interface board kind at calibration time
  char CalibrationDate[16];
  int16_t StimInOffset;
  int16_t OCPPreampOffset;
  int16_t OCP_WE_Offset;
  int16_t CMR1;
  int16_t CMR2[14];           // per hardware current range 0..13
  int16_t CMR3[14];
  double PreAmpConstant;
  RangeVars_StKScale Ranges[3];        // range 8; ranges 9 and 10; range 11
  int16_t ProbeOffset[4];     // ranges 8..11
  int16_t StimFilterDac[6];   // stimulus filter indices 5..10
};

extern StatoKScale Scale_StKScale;
extern StatoKScale Scales_StKScale[2];

// Defaults of the pre-amplifier part and of the stimulus filter DACs, of
// the given record (the live one when none is given).
void LoadHeadstageDefaults_StKScale();
void LoadStimFilterDefaults_StKScale();
void HeadstageDefaults_StKScale(StatoKScale& scale);
void StimFilterDefaults_StKScale(StatoKScale& scale);
// The whole live record to its defaults, keeping its serial number.
void LoadDefaults_StKScale();
// Clears the serial number, loads the defaults and copies the live record
// into both channel copies.
void InitModule_StKScale();
