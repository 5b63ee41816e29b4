/*
 * Holds the live calibration record and two channel copies, and fills them with default values.
 * LoadDefaults_StKScale zeroes the live record and rebuilds it field by field, then applies the
 * headstage and stimulus-filter defaults, keeping only the serial number across the reset.
 * InitModule_StKScale first clears that serial, so after it the live record and both copies hold
 * pure defaults with a zero serial.
 */
#include "potentiostat/stato_k/StKScale.h"

#include <cstring>

#include "core/OSLayer.h"
#include "core/Strings.h"
#include "daq/Tanq.h"

StatoKScale Scale_StKScale;
// Filled only by InitModule_StKScale, by copying the whole live record into each slot.
StatoKScale Scales_StKScale[2];

namespace {

bool initialized = false;

// N is deduced from the array, so each call sets every element and no count can go wrong.
template <std::size_t N>
void Fill(int16_t (&a)[N], int16_t value) {
  for (int16_t& v : a) v = value;
}

}  // namespace

// Touches only PreAmpConstant, the three Ranges entries and ProbeOffset; the tables are indexed by
// range slot, so Ranges[2] gets TRangeSwitches 2, HFComp 1024 and HFGainTrim 1480.
void HeadstageDefaults_StKScale(StatoKScale& scale) {
  static const uint16_t kTRange[3] = {0, 0, 2};
  static const int16_t kHFComp[3] = {4095, 475, 1024};
  static const int16_t kHFGainTrim[3] = {3055, 619, 1480};
  scale.PreAmpConstant = 1e-12;
  for (int32_t i = 0; i < 3; ++i) {
    RangeVars_StKScale& r = scale.Ranges[i];
    r.TRangeSwitches = kTRange[i];
    r.VpOffset = 2048;
    r.TFast[0] = 255;
    r.TFast[1] = 128;
    r.TSlow[0] = 255;
    r.TSlow[1] = 128;
    r.HFComp = kHFComp[i];
    r.HFGainTrim = kHFGainTrim[i];
  }
  Fill(scale.ProbeOffset, 2048);
}

void StimFilterDefaults_StKScale(StatoKScale& scale) {
  static const int16_t kDac[6] = {300, 1400, 2200, 3100, 3700, 4095};
  for (int32_t i = 0; i < 6; ++i) scale.StimFilterDac[i] = kDac[i];
}

void LoadHeadstageDefaults_StKScale() { HeadstageDefaults_StKScale(Scale_StKScale); }
void LoadStimFilterDefaults_StKScale() { StimFilterDefaults_StKScale(Scale_StKScale); }

void LoadDefaults_StKScale() {
  StatoKScale& s = Scale_StKScale;
  char serial[8];
  // The memset below also wipes SerialNumber, so it is saved first and written back as the last
  // step.
  std::memcpy(serial, s.SerialNumber, sizeof serial);
  std::memset(&s, 0, sizeof s);
  Assign_Strings(StrOut(s.Magic, 7), "SKSCALE");
  s.Version = 910;
  s.LittleEndian = IsLittleEndian();
  s.CurrFilter[0] = {0.01417, 0.01589, false};
  s.CurrFilter[1] = {0.01, 0.01, true};
  Fill(s.DiffAmpOffset, 2047);
  Fill(s.CurrAmpOffset, 2047);
  Fill(s.CurrAmpGain, 127);
  for (auto& mode : s.CoAmpOffset) Fill(mode, 2047);
  s.UweUreOffset = s.RefElectrodeOffset = s.IRCompOffset = 2047;
  s.CurrFilterOffset = 127;
  s.StimInOffset = s.OCPPreampOffset = s.OCP_WE_Offset = 127;
  s.BoardType = GetBoardType_Tanq();
  s.CMR1 = 2047;
  Fill(s.CMR2, 2047);
  Fill(s.CMR3, 2047);
  // These must follow the memset; run earlier, their values would be zeroed.
  LoadHeadstageDefaults_StKScale();
  LoadStimFilterDefaults_StKScale();
  std::memcpy(s.SerialNumber, serial, sizeof serial);
}

void InitModule_StKScale() {
  if (!initialized) {
    initialized = true;
    InitModule_Strings();
  }
  // With the serial cleared, the copy LoadDefaults keeps across its reset is all zero bytes.
  std::memset(Scale_StKScale.SerialNumber, 0, sizeof Scale_StKScale.SerialNumber);
  LoadDefaults_StKScale();
  Scales_StKScale[0] = Scale_StKScale;
  Scales_StKScale[1] = Scale_StKScale;
}
