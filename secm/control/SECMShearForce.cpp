// The records of the constant-distance control, their defaults and
// settings keys, the getters, and the setters behind the window's items.
#include "secm/control/SECMShearForce.h"

#include <cmath>
#include <cstdio>
#include <cstring>
#include <string>

#include "control/DialogUt.h"
#include "core/TextFile.h"
#include "datafile/Pulsed.h"
#include "secm/control/SECMShearForceLocal.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/instrument/SECMHooks.h"
#include "secm/scan/SECMAq.h"
#include "secm/scan/SECMScan.h"
#include "window/TermIO.h"

// One parameter set per family, indexed by Family(): modes 0 and 1 use 0, mode 2 uses 1, mode 3
// uses 2 and mode 4 uses 3. cdParamsPtr stays null until DoSetOperationMode chooses a family.
// Until then the setters return early and the getters read family 0.
ConstDistParams CD_Params_SECMShearForce[4];
ConstDistParams* cdParamsPtr_SECMShearForce = nullptr;
// Six tracking sets indexed by GetRegulationInput_SECMShearForce: 0..3 for an AD input, 4 for
// amplitude and 5 for phase. zTrackPtr is null until SwitchRegulation points it at one.
TrackParams zTrack_SECMShearForce[6];
TrackParams* zTrackPtr_SECMShearForce = nullptr;
SpectraSettings spectrum_SECMShearForce{};
SpectraRunState SpectraParam_SECMShearForce{};
// Modes 0..4 are labelled SF, Z-Track, DC, AC and SVET by OperationModeStr_SECMShearForce.
uint8_t OperationMode_SECMShearForce = 0;
// 1 is amplitude, 2 is phase and 3 is AD-input regulation; LastBreak and the item flags follow
// this numbering.
uint8_t Regulation_SECMShearForce = 1;
uint8_t RegADIdx_SECMShearForce = 0;
// A two-character unit plus its terminator. DoSetADRegInput writes " A" for AD indices 0..1 and "
// V" for 2..3.
char RegADUnit_SECMShearForce[3] = " A";
bool SpectraScanRunning_SECMShearForce = false;
bool ZTrackRunning_SECMShearForce = false;
// The window's item variables. The setters below copy them into the current records.
SFItemValues Items_SECMShearForce{};

using namespace shear_force;

namespace {

SFItemValues& V() { return Items_SECMShearForce; }
const SECMHardware& HW() { return HW_SECMGlobal; }

// One row per family, in Family()'s order. Sanitize returns a bad field to its row's value.
constexpr ConstDistParams kDefaults[4] = {
    {500000, 0.05, 0, 0, 0, 0, 1e-6, 1e-8, 1e-7, 0.02, 0.05, 0.05, 0},
    {500000, 0.05, 0, 0, 2e-11, 0, 1e-6, 1e-8, 1e-7, 0.001, 0.005, 0.005, 0},
    {75, 1e-7, 10, 0.1, 0, 0.1, 1e-6, 1e-8, 1e-7, 0.05, 0.1, 0.1, 0},
    {75, 1e-6, 10, 0.1, 0, 0.1, 1e-6, 1e-8, 1e-7, 0.05, 0.1, 0.1, 0},
};
// Indexed like zTrack_SECMShearForce, so each regulation input has its own defaults.
constexpr TrackParams kTrackDefaults[6] = {
    {1e-9, 5, 0.001, 1e-7, 0}, {1e-9, 5, 0.001, 1e-7, 0}, {0.001, 5, 1e-6, 1, -1},
    {0.01, 5, 1e6, 1, -1},     {1, 5, 1e6, 10, 0},        {90, 5, 1e8, 180, 0},
};
constexpr double kSpectraStart = 200000.0, kSpectraEnd = 800000.0;

void InitConstDistParameters() {
  for (int32_t i = 0; i < 4; ++i) CD_Params_SECMShearForce[i] = kDefaults[i];
}
void InitTrackParameters() {
  for (int32_t i = 0; i < 6; ++i) zTrack_SECMShearForce[i] = kTrackDefaults[i];
}

// Example: mode 1 maps to 0, and mode 4, or any mode above 3, maps to 3.
int32_t Family(uint8_t mode) {
  switch (mode) {
    case 0: case 1: return 0;
    case 2: return 1;
    case 3: return 2;
    default: return 3;
  }
}

// A value the settings file gave that is no number (or lies where no
// approach can run) takes its default again.
void Sane(double& value, double fallback, bool positive) {
  // Example: a NaN frequency in family 0 becomes 500000, and so does a frequency of 0, because
  // frequency must be positive. An amplitude of 0 is kept.
  if (!std::isfinite(value) || (positive && !(value > 0.0))) value = fallback;
}
// Frequency, PiezoStepSize and MeasureInt must be positive; every other field must only be finite.
// SamplesPerkHz is held to 1..500, so 0 becomes 1 and 800 becomes 500.
void Sanitize() {
  for (int32_t i = 0; i < 4; ++i) {
    ConstDistParams& p = CD_Params_SECMShearForce[i];
    const ConstDistParams& d = kDefaults[i];
    Sane(p.Frequency, d.Frequency, true);
    Sane(p.Amplitude, d.Amplitude, false);
    Sane(p.LastPhaseBreak, d.LastPhaseBreak, false);
    Sane(p.LastAmplBreak, d.LastAmplBreak, false);
    Sane(p.LastADBreak, d.LastADBreak, false);
    Sane(p.BreakValue, d.BreakValue, false);
    Sane(p.PullupDistance, d.PullupDistance, false);
    Sane(p.PiezoStepSize, d.PiezoStepSize, true);
    Sane(p.SlopeDistance, d.SlopeDistance, false);
    Sane(p.MeasureInt, d.MeasureInt, true);
    Sane(p.BaselineDelay, d.BaselineDelay, false);
    Sane(p.MeasureDelay, d.MeasureDelay, false);
  }
  for (int32_t i = 0; i < 6; ++i) {
    TrackParams& t = zTrack_SECMShearForce[i];
    const TrackParams& d = kTrackDefaults[i];
    Sane(t.SetPoint, d.SetPoint, false);
    Sane(t.Kp, d.Kp, false);
    Sane(t.Slope, d.Slope, false);
    Sane(t.LimitHigh, d.LimitHigh, false);
    Sane(t.LimitLow, d.LimitLow, false);
  }
  SpectraSettings& s = spectrum_SECMShearForce;
  Sane(s.StartFrequency, kSpectraStart, true);
  Sane(s.EndFrequency, kSpectraEnd, true);
  if (s.SamplesPerkHz < 1) s.SamplesPerkHz = 1;
  if (s.SamplesPerkHz > 500) s.SamplesPerkHz = 500;
}

// The break criterion the record keeps for a regulation signal.
double& LastBreak(ConstDistParams& p, uint8_t regulation) {
  switch (regulation) {
    case 2: return p.LastPhaseBreak;
    case 3: return p.LastADBreak;
    default: return p.LastAmplBreak;
  }
}

void SetSignal(int32_t signal, bool on) { Controller_SetSignal_SECMGlobal(signal, on); }

// The full-scale range of the regulation's analog input, held finite.
double ADRange() {
  // The AD index is first mapped to its input channel. A reported range that is not finite and
  // positive is replaced by 10.
  const double r = getAmplRange_SECMGlobal(map_ADIdx_to_InChannel(RegADIdx_SECMShearForce));
  return std::isfinite(r) && r > 0.0 ? r : 10.0;
}

// Steps 1 to 5 of a switch of the regulation signal.
void SwitchRegulation(uint8_t regulation) {
  ConstDistParams* p = cdParamsPtr_SECMShearForce;
  if (p == nullptr) return;
  uint8_t& current = Regulation_SECMShearForce;
  // The break value in the window is saved under the signal being left, and only on a real change
  // away from a valid signal 1..3.
  if (current != regulation && current >= 1 && current <= 3) LastBreak(*p, current) = V().breakValue;
  current = regulation;
  V().regAmpl = regulation == 1;
  V().regPhase = regulation == 2;
  V().regAD = regulation == 3;
  // Regulation_SECMShearForce must already hold the new signal, because
  // GetRegulationInput_SECMShearForce reads it.
  zTrackPtr_SECMShearForce = &zTrack_SECMShearForce[GetRegulationInput_SECMShearForce()];
  // Half the Z range in micrometres bounds the tracking limits. Example: HalfZMetres() = 5e-5
  // gives ±50.
  const double half = HalfZMetres() * 1e6;
  switch (regulation) {
    case 1:
      Unit(BreakValue_SFItem, " V");
      Limits(BreakValue_SFItem, 0.001, 10, 0.001);
      Unit(SetPoint_SFItem, " V");
      Limits(SetPoint_SFItem, 0, 10, 0.001);
      Unit(Slope_SFItem, " V/m");
      Limits(MeasureInt_SFItem, 0.01, 1, 0.001);
      Limits(LimitHigh_SFItem, -half, half, 0.001);
      Limits(LimitLow_SFItem, -half, half, 0.001);
      break;
    case 2:
      Unit(BreakValue_SFItem, "\xA1");
      Limits(BreakValue_SFItem, 0.1, 360, 0.1);
      Unit(SetPoint_SFItem, "\xA1");
      Limits(SetPoint_SFItem, 0, 180, 0.1);
      Unit(Slope_SFItem, " \xA1/m");
      Limits(MeasureInt_SFItem, 0.01, 1, 0.001);
      Limits(LimitHigh_SFItem, -half, half, 0.001);
      Limits(LimitLow_SFItem, -half, half, 0.001);
      break;
    default: {
      const char* unit = RegADUnit_SECMShearForce;
      Unit(BreakValue_SFItem, unit);
      Limits(BreakValue_SFItem, 1e-14, 1, 1e-14);
      Limits(MeasureInt_SFItem, 0.001, 1, 0.001);
      const double r = ADRange();
      // The set point and both limits span the AD range, with a step of one ten-thousandth of it.
      // A range of 10 gives ±10 in steps of 0.001.
      for (int32_t i : {SetPoint_SFItem, LimitHigh_SFItem, LimitLow_SFItem}) Limits(i, -r, r, r / 10000);
      Unit(SetPoint_SFItem, unit);
      Unit(Slope_SFItem, (std::string(" ") + unit + "/m").c_str());
      TrackParams& t = *zTrackPtr_SECMShearForce;
      // The stored set point is clamped into the new range. Example: range 10 with a set point of
      // 12 becomes 10.
      if (t.SetPoint > r) t.SetPoint = r;
      if (t.SetPoint < -r) t.SetPoint = -r;
      Label(ADInputTitle_SFItem, (std::string("AD Input [") + unit + "]").c_str());
      RT_setRegAD_SECMGlobal(RegADIdx_SECMShearForce);
      break;
    }
  }
  // The items are refreshed only after all units and limits for the new signal are in place.
  UpdateItemsAfterInputChange();
}

// The calibration block of a mode sent to the controller.
void SendCalibration(int32_t block) { Update_Calibration_SECMGlobal(HW().SFCalibration[block]); }

uint8_t HookRegulationMode() { return GetRegulationMode_SECMShearForce(); }
uint8_t HookRegulationInput() { return GetRegulationInput_SECMShearForce(); }
uint8_t HookRegADIdx() { return GetRegADIdx_SECMShearForce(); }
// Fills the scan engine's request from the getters, which read family 0 while no mode is chosen.
void HookParams(uint8_t& mode, uint8_t& input, double& amplitude, double& frequency) {
  mode = GetOperationMode_SECMShearForce();
  input = GetRegulationInput_SECMShearForce();
  GetSF_Params_SECMShearForce(amplitude, frequency);
}

// The scan engine's view of the approach parameters.
void HookTrack(ScanTrack_SECMScan& s) {
  // Reads through GetTrackParameters_SECMShearForce, so the scan sees the window's item values
  // rather than the stored tracking record.
  TrackParams t{};
  GetTrackParameters_SECMShearForce(t);
  s = ScanTrack_SECMScan{t.SetPoint, t.Kp, t.Slope, t.LimitHigh, t.LimitLow};
}

void HookApproach(ScanApproach_SECMScan& s) {
  ApproachParams a{};
  GetApproachParameters_SECMShearForce(a);
  s = ScanApproach_SECMScan{a.BreakValue,  a.PullupDistance, a.PiezoStepSize, a.SlopeDistance,
                            a.MeasureInt,  a.BaselineDelay,  a.MeasureDelay,  a.SlopePoints};
}

}  // namespace

// ---- defaults and settings -------------------------------------------------------

void SetInitSettings_SECMShearForce() {
  // Every family, every tracking set and the spectrum settings return to their defaults.
  InitTrackParameters();
  InitConstDistParameters();
  spectrum_SECMShearForce = SpectraSettings{kSpectraStart, kSpectraEnd, 1000, 1, 0.0};
}

// The flag is unused and TRUE is returned in every case. Each family has its own frequency and
// amplitude keys; the other ten keys join the family prefix to the field name, as in
// SECM_ZMod_BreakValue. Tracking keys end in the set's digit, as in SECM_Kp_3 for set 3.
bool ProcessSettings_SECMShearForce(bool) {
  struct Family {
    const char* prefix;
    const char* frequency;
    const char* amplitude;
  };
  const Family families[4] = {{"SECM_SF_", "SECM_SF_Frequency", "SECM_SF_Amplitude"},
                              {"SECM_DC_", "SECM_DC_Frequency", "SECM_DC_Amplitude"},
                              {"SECM_ZMod_", "SECM_ZMod_Freq", "SECM_ZMod_Ampl"},
                              {"SECM_Svet_", "SECM_Svet_Freq", "SECM_Svet_Ampl"}};
  for (int32_t i = 0; i < 4; ++i) {
    ConstDistParams& p = CD_Params_SECMShearForce[i];
    ProcessLongReal_TextFile(StrIn::C(families[i].frequency), p.Frequency);
    ProcessLongReal_TextFile(StrIn::C(families[i].amplitude), p.Amplitude);
    const std::pair<const char*, double*> fields[10] = {
        {"BreakValue", &p.BreakValue},         {"PullupDistance", &p.PullupDistance},
        {"PiezoStepSize", &p.PiezoStepSize},   {"SlopeDistance", &p.SlopeDistance},
        {"MeasureInt", &p.MeasureInt},         {"BaselineDelay", &p.BaselineDelay},
        {"MeasureDelay", &p.MeasureDelay},     {"LastPhaseBreak", &p.LastPhaseBreak},
        {"LastAmplBreak", &p.LastAmplBreak},   {"LastADBreak", &p.LastADBreak}};
    for (const auto& [name, field] : fields)
      ProcessLongReal_TextFile(StrIn::C((std::string(families[i].prefix) + name).c_str()), *field);
  }
  SpectraSettings& s = spectrum_SECMShearForce;
  ProcessInt32_TextFile("SECM_SF_SamplesPerkHz", s.SamplesPerkHz);
  ProcessLongReal_TextFile("SECM_SF_f_start", s.StartFrequency);
  ProcessLongReal_TextFile("SECM_SF_f_end", s.EndFrequency);
  for (int32_t i = 0; i < 6; ++i) {
    TrackParams& t = zTrack_SECMShearForce[i];
    const std::pair<const char*, double*> fields[5] = {
        {"SECM_SetPoint_", &t.SetPoint}, {"SECM_Kp_", &t.Kp}, {"SECM_Slope_", &t.Slope},
        {"SECM_LimitHigh_", &t.LimitHigh}, {"SECM_LimitLow_", &t.LimitLow}};
    for (const auto& [name, field] : fields)
      ProcessLongReal_TextFile(StrIn::C((std::string(name) + char('0' + i)).c_str()), *field);
  }
  // Runs after every key has been processed, so values just read are brought back into range.
  Sanitize();
  return true;
}

// ---- getters ------------------------------------------------------------------------

uint8_t GetOperationMode_SECMShearForce() { return OperationMode_SECMShearForce; }
uint8_t GetRegulationMode_SECMShearForce() { return Regulation_SECMShearForce; }
uint8_t GetRegADIdx_SECMShearForce() { return RegADIdx_SECMShearForce; }

// Example: AD regulation with index 2 gives 2, but index 7 gives 4. Phase gives 5, and amplitude
// or any other value gives 4.
uint8_t GetRegulationInput_SECMShearForce() {
  switch (Regulation_SECMShearForce) {
    case 3: return RegADIdx_SECMShearForce <= 3 ? RegADIdx_SECMShearForce : 4;
    case 2: return 5;
    default: return 4;
  }
}

void GetSF_Params_SECMShearForce(double& amplitude, double& frequency) {
  // Family 0 is used while no operation mode has been chosen.
  const ConstDistParams& p = cdParamsPtr_SECMShearForce != nullptr ? *cdParamsPtr_SECMShearForce
                                                                    : CD_Params_SECMShearForce[0];
  amplitude = p.Amplitude;
  frequency = p.Frequency;
}

void GetApproachParameters_SECMShearForce(ApproachParams& a) {
  const ConstDistParams& p = cdParamsPtr_SECMShearForce != nullptr ? *cdParamsPtr_SECMShearForce
                                                                    : CD_Params_SECMShearForce[0];
  a = ApproachParams{p.BreakValue,  p.PullupDistance, p.PiezoStepSize, p.SlopeDistance,
                     p.MeasureInt,  p.BaselineDelay,  p.MeasureDelay,  p.SlopePoints};
}

void GetTrackParameters_SECMShearForce(TrackParams& t) {
  // Built from the item values, so it matches the window even before DoSetZTrackParam stores them.
  t = TrackParams{V().setPoint, V().kp, V().slope, V().limitHigh, V().limitLow};
}

bool IsZTrackActive_SECMShearForce() { return ZTrackRunning_SECMShearForce; }
bool IsSpectraRunning_SECMShearForce() { return SpectraScanRunning_SECMShearForce; }

// Appends to text without clearing it. The regulation suffix is used only for DC and AC, and an
// unknown mode adds nothing but prints a warning.
void OperationModeStr_SECMShearForce(std::string& text) {
  std::string suffix;
  switch (Regulation_SECMShearForce) {
    case 1: suffix = " (Ampl.)"; break;
    case 2: suffix = " (Phase)"; break;
    case 3: {
      static const char* const names[4] = {" (Imon-1)", " (Imon-2)", " (Vmon-1)", " (Vmon-2)"};
      if (RegADIdx_SECMShearForce <= 3) suffix = names[RegADIdx_SECMShearForce];
      break;
    }
    default: break;
  }
  switch (OperationMode_SECMShearForce) {
    case 0: {
      // The SF label always reads family 0's frequency. Example: 500000 Hz prints as "SF (500.0
      // kHz)", with the padding spaces of %10.1f skipped.
      const ConstDistParams& p = CD_Params_SECMShearForce[0];
      char number[64];
      std::snprintf(number, sizeof number, "%10.1f", p.Frequency / 1000.0);
      const char* n = number;
      while (*n == ' ') ++n;
      text += "SF (";
      text += n;
      text += " kHz)";
      break;
    }
    case 1: text += "Z-Track"; break;
    case 2: text += "DC" + suffix; break;
    case 3: text += "AC" + suffix; break;
    case 4: text += "SVET"; break;
    default: WriteLine_TermIO("WARNING: Unknown Operation Mode !"); break;
  }
}

// Walks trace numbers 1..64 of the sweep and stops at the first missing one. Only traces 2 and 3
// are changed.
void SetTraceParameters_SECMShearForce(int32_t sweep) {
  for (int32_t t = 1; t <= 64; ++t) {
    TraceRecord* trace = GetTrace_SECMAq(sweep, t);
    if (trace == nullptr) return;
    char name[64] = "";
    if (t == 2) {
      std::snprintf(trace->YUnit, sizeof trace->YUnit, "m");
      // Trace 2 is in metres, with half the Z range as its Y range.
      trace->YRange = HalfZMetres();
      TcKind_to_String_DialogUt(10, 2, name);
      Assign_Strings(trace->TraceLabel, StrIn::C(name));
    } else if (t == 3) {
      const uint8_t r = Regulation_SECMShearForce;
      // Trace 3's unit follows the regulation: AD indices 0..1 give A/m, and amplitude or other AD
      // indices give V/m. With no valid regulation, only its label is set.
      if (r >= 1 && r <= 3) {
        const char* unit = r == 2 ? "\xA1/m" : (r == 3 && RegADIdx_SECMShearForce <= 1) ? "A/m" : "V/m";
        std::snprintf(trace->YUnit, sizeof trace->YUnit, "%s", unit);
        trace->YRange = 1e11;
      }
      TcKind_to_String_DialogUt(10, 3, name);
      Assign_Strings(trace->TraceLabel, StrIn::C(name));
    }
  }
}

// Index 0, and any index outside 1..3, maps to channel 1.
int32_t map_ADIdx_to_InChannel(int32_t index) {
  switch (index) {
    case 1: return 2;
    case 2: return 3;
    case 3: return 4;
    default: return 1;
  }
}

// Example: with signal 0 on, 500000 gives 5; with it off, 100 gives 2.
double FrequencyToVolts(double frequency) {
  return SECMSettings_SECMGlobal.ControllerSignals[0] ? frequency / 100000.0 : frequency / 50.0;
}

// The steps run in this order: the value -0.5 is set, then older controllers (version below 6) get
// a reset pulse while newer ones switch signal 6 on. A wait of 15 follows, then 1, 5 and 0 are set
// in turn with a wait of 1 after each.
void SF_Initialize_Hardware_SECMShearForce() {
  SF_set_freq_volt_SECMGlobal(-0.5);
  if (HW().ControllerVersion < 6) {
    SF_set_reset_trigger_SECMGlobal(true);
    Wait_SECMGlobal(0.01);
    SF_set_reset_trigger_SECMGlobal(false);
  } else {
    SetSignal(6, true);
  }
  Wait_SECMGlobal(15.0);
  for (double volts : {1.0, 5.0, 0.0}) {
    SF_set_freq_volt_SECMGlobal(volts);
    Wait_SECMGlobal(1.0);
  }
}

// ---- the setters -------------------------------------------------------------------------

void DoSetOperationMode() {
  if (Selecting()) return;
  // The amplitude is zeroed while the mode is reconfigured; SetAmplitude at the end sends the new
  // family's value.
  SF_set_ampl_volt_SECMGlobal(0.0);
  for (int32_t i : {FStart_SFItem, FEnd_SFItem, Samples_SFItem}) Enable(i, true);
  const uint8_t mode = V().modeEntry;
  // A mode entry above 4 skips the reconfiguration. The tail below still resends the current
  // record.
  if (mode <= 4) {
    OperationMode_SECMShearForce = mode;
    // The pointer must be set before UpdateCDParamItems and the setters use it.
    cdParamsPtr_SECMShearForce = &CD_Params_SECMShearForce[Family(mode)];
    UpdateCDParamItems();
    switch (mode) {
      case 0: case 1: case 2:
        SetSignal(0, true);
        SetSignal(1, true);
        break;
      case 3:
        SetSignal(0, false);
        SetSignal(1, true);
        SetSignal(2, true);
        break;
      default:
        SetSignal(0, false);
        SetSignal(1, false);
        SetSignal(2, false);
        SetSignal(3, true);
        break;
    }
    // Modes 0..2 show the amplitude ×1000, so 0.05 reads as 50, with bounds 0..1 in mode 0 and
    // 0..10 otherwise; frequency is shown ×0.001. Modes 3..4 show the amplitude ×1e9 and frequency
    // over 50..500.
    if (mode <= 2) {
      Label(AmplitudeTitle_SFItem, "Amplitude [mV]");
      Limits(Amplitude_SFItem, 0, mode == 0 ? 1 : 10, 0.001);
      Scale(Amplitude_SFItem, 1000);
      Label(FrequencyTitle_SFItem, "Frequency [kHz]");
      Limits(Frequency_SFItem, 10000, 1000000, 100);
      Scale(Frequency_SFItem, 0.001);
    } else {
      Label(AmplitudeTitle_SFItem, "Amplitude [nm]");
      Limits(Amplitude_SFItem, 0, 1e-5, 1e-9);
      Scale(Amplitude_SFItem, 1e9);
      Label(FrequencyTitle_SFItem, "Frequency [Hz]");
      Limits(Frequency_SFItem, 50, 500, 1);
      Scale(Frequency_SFItem, 1);
    }
    // A value of the record beyond the mode's range is held to it.
    Clamp(Amplitude_SFItem);
    Clamp(Frequency_SFItem);
    // Read before any regulation change. Modes 0, 1 and 3 move from AD back to amplitude
    // regulation, while mode 2 forces AD regulation.
    const bool adWasOn = Regulation_SECMShearForce == 3;
    switch (mode) {
      case 0: case 1: case 3:
        Label(RegAmpl_SFItem, mode == 3 ? "I(ac) Amplitude" : "SF Amplitude");
        Label(RegPhase_SFItem, mode == 3 ? "I(ac) Phase" : "SF Phase");
        Enable(RegAmpl_SFItem, true);
        Enable(RegPhase_SFItem, true);
        Enable(RegAD_SFItem, mode == 1);
        Enable(RegADList_SFItem, mode == 1);
        if (adWasOn) SetReg_Ampl();
        break;
      case 2:
        Enable(RegAmpl_SFItem, false);
        Enable(RegPhase_SFItem, false);
        Enable(RegAD_SFItem, false);
        Enable(RegADList_SFItem, true);
        SetReg_ADInput();
        break;
      default: break;
    }
    // Only mode 0 offers the spectra pane; other modes switch to the parameter pane.
    Enable(SpectraTab_SFItem, mode == 0);
    if (mode != 0) ActivatePane(ParameterTab_SFItem);
    // Mode 4 leaves the approach parameters shown or hidden as they were.
    if (mode != 4) ShowApproachParams(mode != 1);
    ShowZTrackParameters(mode == 1);
    ShowAdvancedParameters(mode != 1);
    ShowSicmSource(mode == 3);
    if (mode == 4)
      for (int32_t i : {FStart_SFItem, FEnd_SFItem, Samples_SFItem}) Enable(i, false);
    SendCalibration(mode <= 2 ? 0 : mode == 3 ? 1 : 2);
  }
  // This tail runs for every mode entry, including one that skipped the block above.
  UpdateRadiobuttons();
  DoSetSlopeDistance();
  RedrawAll();
  // Frequency, then amplitude, is sent from the items, so the controller gets the chosen family's
  // values.
  SetFrequency();
  SetAmplitude();
}

void SetFrequency() {
  ConstDistParams* p = cdParamsPtr_SECMShearForce;
  if (p == nullptr) return;
  p->Frequency = V().frequency;
  SF_set_freq_volt_SECMGlobal(FrequencyToVolts(p->Frequency));
}

void SetAmplitude() {
  ConstDistParams* p = cdParamsPtr_SECMShearForce;
  if (p == nullptr) return;
  p->Amplitude = V().amplitude;
  const uint8_t mode = OperationMode_SECMShearForce;
  // Modes 3 and 4 multiply the amplitude by 100000 before sending: 1e-6 becomes 0.1. Other modes
  // send it unchanged.
  SF_set_ampl_volt_SECMGlobal(mode == 3 || mode == 4 ? p->Amplitude * 100000.0 : p->Amplitude);
}

void SetReg_Ampl() { SwitchRegulation(1); }
void SetReg_Phase() { SwitchRegulation(2); }
void SetReg_ADInput() { SwitchRegulation(3); }

void DoSetADRegInput() {
  if (Selecting()) return;
  const uint8_t i = RegADIdx_SECMShearForce;
  // AD indices 0..1 give " A", 2..3 give " V", and any other index gives a blank unit.
  std::snprintf(RegADUnit_SECMShearForce, sizeof RegADUnit_SECMShearForce, "%s",
                i <= 1 ? " A" : i <= 3 ? " V" : " ");
  SetReg_ADInput();
}

void SetBreakCritera() {
  ConstDistParams* p = cdParamsPtr_SECMShearForce;
  if (p == nullptr) return;
  p->BreakValue = V().breakValue;
  // Also recorded as the last break of the current signal, matching what SwitchRegulation saves on
  // a switch.
  LastBreak(*p, Regulation_SECMShearForce) = p->BreakValue;
}

void DoSetPiezoPullup() {
  ConstDistParams* p = cdParamsPtr_SECMShearForce;
  if (p == nullptr) return;
  p->PullupDistance = V().pullup;
  if (Defined(SlopeDistance_SFItem)) {
    // The slope distance ranges from one step up to the pullup distance. A step that is not
    // positive falls back to 1e-9.
    const double step = p->PiezoStepSize > 0 ? p->PiezoStepSize : 1e-9;
    Limits(SlopeDistance_SFItem, step, p->PullupDistance, step);
  }
}

void DoSetStepSize() {
  ConstDistParams* p = cdParamsPtr_SECMShearForce;
  if (p == nullptr) return;
  p->PiezoStepSize = V().stepSize;
  UpdateSpeedInfo();
  if (p->PiezoStepSize > 0) Limits(SlopeDistance_SFItem, p->PiezoStepSize, p->PullupDistance, p->PiezoStepSize);
  // The slope is held to at least two steps. Example: step 1e-8 with slope 1.5e-8 becomes 2e-8,
  // which DoSetSlopeDistance turns into 2 points.
  if (V().slopeDistance < 2 * p->PiezoStepSize) V().slopeDistance = 2 * p->PiezoStepSize;
  DoSetSlopeDistance();
}

void DoSetSlopeDistance() {
  ConstDistParams* p = cdParamsPtr_SECMShearForce;
  if (p == nullptr) return;
  p->SlopeDistance = V().slopeDistance;
  if (p->PiezoStepSize > 0) {
    // Example: step 1e-8 with slope 5e-7 gives 50 points. A slope of 2e-6 gives 200, which is
    // capped at 128 points with the slope reset to 1.28e-6. With no positive step, the point count
    // is left unchanged.
    const double q = p->SlopeDistance / p->PiezoStepSize;
    // A quotient beyond 128 (or none at all) gives the longest slope.
    if (!(q <= 128.0)) {
      p->SlopePoints = 128;
      p->SlopeDistance = V().slopeDistance = 128 * p->PiezoStepSize;
    } else {
      p->SlopePoints = int32_t(std::lround(q));
    }
    V().slopePoints = p->SlopePoints;
  }
  Redraw(SlopeDistance_SFItem);
  Redraw(SlopePoints_SFItem);
}

void DoSetMeasureInt() {
  ConstDistParams* p = cdParamsPtr_SECMShearForce;
  if (p == nullptr) return;
  p->MeasureInt = V().measureInt;
  UpdateSpeedInfo();
}

void DoSetDelays() {
  ConstDistParams* p = cdParamsPtr_SECMShearForce;
  if (p == nullptr) return;
  p->BaselineDelay = V().baselineDelay;
  p->MeasureDelay = V().measureDelay;
}

void DoSetZTrackParam() {
  TrackParams* t = zTrackPtr_SECMShearForce;
  if (t == nullptr) return;
  *t = TrackParams{V().setPoint, V().kp, V().slope, V().limitHigh, V().limitLow};
}

void DoSelectSignal() {
  const uint8_t s = V().signalEntry;
  // Entries 0..6 show the stored state of their signal; others only redraw the box.
  if (s < 7) V().applySignal = SECMSettings_SECMGlobal.ControllerSignals[s];
  Redraw(ApplySignal_SFItem);
}

void DoSetSignal() {
  const uint8_t s = V().signalEntry;
  if (s > 6) return;
  // Signal 6 is always switched on whatever the box shows, and entries above 6 are ignored.
  SetSignal(s, s == 6 ? true : V().applySignal);
}

void DoSetSICMSource() {
  if (Selecting()) return;
  // Source 0 switches signal 5 on, and any other source switches it off.
  SetSignal(5, V().sicmSource == 0);
}

void UpdateCalibFromFile() {
  // The flag stays set while the hardware file reloads. On success the current mode is applied
  // again, which resends its calibration block; the flag is cleared either way.
  V().updateCorr = true;
  Redraw(UpdateCorr_SFItem);
  if (LoadSECMHardware_SECMGlobal()) {
    V().modeEntry = OperationMode_SECMShearForce;
    DoSetOperationMode();
  }
  V().updateCorr = false;
  Redraw(UpdateCorr_SFItem);
}

// ---- module start -----------------------------------------------------------------------

namespace shear_force {
void InitWindowModule();
}

void InitModule_SECMShearForce() {
  // The window module starts first, then the state is reset. With both pointers null, the setters
  // do nothing until a mode is chosen. Defaults come next so that a later settings read can
  // override them, and the hooks are installed last.
  InitWindowModule();
  OperationMode_SECMShearForce = 0;
  Regulation_SECMShearForce = 1;
  RegADIdx_SECMShearForce = 0;
  std::snprintf(RegADUnit_SECMShearForce, sizeof RegADUnit_SECMShearForce, " A");
  cdParamsPtr_SECMShearForce = nullptr;
  zTrackPtr_SECMShearForce = nullptr;
  SpectraScanRunning_SECMShearForce = ZTrackRunning_SECMShearForce = false;
  SpectraParam_SECMShearForce = SpectraRunState{};
  V() = SFItemValues{};
  SetInitSettings_SECMShearForce();
  // The hardware layer asks for the regulation through these.
  GetRegulationMode_SECMHooks = HookRegulationMode;
  GetRegulationInput_SECMHooks = HookRegulationInput;
  GetRegADIdx_SECMHooks = HookRegADIdx;
  // The scan engine: Z tracking refuses scans, a scan takes the mode and
  // disables the window, its end enables it and resumes tracking; the
  // surface-tracked scan pauses and restarts the tracking around its lines.
  ConstDist_SECMScan = ConstDistServices_SECMScan{IsZTrackActive_SECMShearForce, HookParams,
                                                  DisableControls_SECMShearForce, EnableControls_SECMShearForce,
                                                  SyncZTrack_SECMShearForce,         HookApproach,
                                                  OperationModeStr_SECMShearForce,   SetTraceParameters_SECMShearForce,
                                                  DoPauseZTrack_SECMShearForce,      DoStartZTrack_SECMShearForce,
                                                  HookTrack};
}
