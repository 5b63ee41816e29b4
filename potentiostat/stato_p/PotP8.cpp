/*
 * Maps the potentiostat's requests for the Stato P8 channel onto the VexaT amplifier panel
 * (VxNPanel, VxNAuto) and reads its scales back out of State_VxNTypes. Most setters change the
 * amplifier state through a panel procedure and then call Refresh_PotP8, which copies that state
 * into the potentiostat state, updates the stimulus holding value and asks the front end to remap
 * its AD/DA scales. Window and front-end effects go through the Services_PotP8_ hooks, and every
 * call site skips a hook that is null. The current-range list index is range x 6 + output gain.
 */
#include "potentiostat/stato_p/PotP8.h"

#include <cmath>

#include "amplifier/VexaNFiles.h"
#include "amplifier/VxNAD.h"
#include "amplifier/VxNAuto.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNInitVersion.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNTypes.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "dialogs/Alert.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "potentiostat/stato_p/StPSet_P8.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/StimBase.h"

// Value-initialised, so every hook starts null until the window or front end fills it in.
Services_PotP8 Services_PotP8_{};

namespace {

// Gain in A/V of each list entry, ordered from the largest current range (index 0) to the smallest
// (index 17).
constexpr double kGains[kCurrentRanges_PotP8] = {2e-7,  1e-7,  5e-8,  2e-8,  1e-8,  5e-9,  2e-9,  1e-9,  5e-10,
                                                 2e-10, 1e-10, 5e-11, 2e-11, 1e-11, 5e-12, 2e-12, 1e-12, 5e-13};
// Display text of each entry, parallel to kGains.
const char* const kTexts[kCurrentRanges_PotP8] = {
    "2 \xB5" "A", "1 \xB5" "A", "500 nA", "200 nA", "100 nA", "50 nA", "20 nA", "10 nA", "5 nA",
    "2 nA",       "1 nA",       "500 pA", "200 pA", "100 pA", "50 pA", "20 pA", "10 pA", "5 pA"};
// Factor of current-clamp gain settings 0..3; wherever it is used, a CCGain above 3 is treated as
// 3.
constexpr double kCCGainFactor[4] = {1.0, 0.1, 0.01, 0.001};
constexpr uint8_t kStatoP = 1;  // amplifier kind of the settings

// A null hook counts as FALSE, so the selection-mode-1 branches are taken only when the window
// says so.
bool SelectionMode1() { return Services_PotP8_.selectionMode1 != nullptr && Services_PotP8_.selectionMode1(); }

// The high-range entries are enabled only when the reference doubling is off and the amplifier is
// outside mode 2.
void HighRangeEntries() {
  const VxNState& v = State_VxNTypes;
  if (Services_PotP8_.currentRangesEnabled != nullptr) Services_PotP8_.currentRangesEnabled(!v.VrefX2 && v.Mode != 2);
}

// Units per volt of DACs 0..13; an index outside that range, or a table entry of zero, falls back
// to 3200.
double DacUnits(int32_t dac) {
  const double units = dac >= 0 && dac < 14 ? DacUnitsPerVolt_TanqBase[dac] : 0.0;
  return units != 0.0 ? units : 3200.0;
}

}  // namespace

// The copy into the potentiostat state comes first. The holding value is written into the
// acquisition state only outside selection mode 1 and only while the VexaT channel is active; mode
// 2 takes the current holding value.
void Refresh_PotP8() {
  CopyVxNStateToStatoState_StPSet_P8();
  if (!SelectionMode1() && VexaT_is_Active_StPPanel())
    State_StimBase.StimDacHolding = State_VxNTypes.Mode == 2 ? State_VxNTypes.CCIHold : State_VxNTypes.VHold;
  if (Services_PotP8_.updateAdcAndDacValues != nullptr) Services_PotP8_.updateAdcAndDacValues();
}

// Accepts either direction and changes nothing.
bool ProcessSettings_PotP8(bool) { return true; }

double GetVCStimDacScale_PotP8() { return State_VxNTypes.StimDacScale; }

double GetCCStimDacScale_PotP8() { return State_VxNTypes.CCStimDacScale * GetCCStimScale_VxNPanel(); }

void GetVoltageStimScale_PotP8(double& scale, double& offset) {
  scale = State_VxNTypes.StimDacScale;
  // The stored offset is divided by the stimulus DAC's units per volt; for example 32 / 3200 gives
  // 0.01.
  offset = Scale_VxNScale.VCStimOffset / DacUnits(State_VxNTypes.StimDac);
}

void GetCurrentStimScale_PotP8(double& scale, double& offset) {
  const double cc = GetCCStimScale_VxNPanel();
  // When the panel's CC stimulus scale is 0, the scale becomes 0 instead of a division by zero.
  scale = cc != 0.0 ? 1.0 / cc : 0.0;
  const int32_t g = State_VxNTypes.CCGain < 4 ? State_VxNTypes.CCGain : 3;
  offset = Scale_VxNScale.CCStimOffset[g] / DacUnits(State_VxNTypes.StimDac);
}

void GetVoltageReadScale_PotP8(double& scale, double& offset) {
  scale = State_VxNTypes.VmonFactor;
  offset = State_VxNTypes.VmonOffset;
}

void GetCurrentReadScale_PotP8(double& scale, double& offset) {
  // A current gain of 0 gives a read scale of 0 instead of a division by zero.
  scale = State_VxNTypes.CurrentGain != 0.0 ? 1.0 / State_VxNTypes.CurrentGain : 0.0;
  offset = 0.0;
}

bool MaxStimVolt_PotP8(int32_t dac, bool galvanostatic, double& result) {
  const VxNState& v = State_VxNTypes;
  if (Settings_Setup.ActiveAmpl != kStatoP || !VexaT_is_Present_StPPanel() || dac != v.StimDac) return false;
  result = State_StimBase.MaxOutVolts / v.StimDacScale;
  if (galvanostatic) result = State_StimBase.MaxOutVolts / v.CCStimDacScale / kCCGainFactor[v.CCGain < 4 ? v.CCGain : 3];
  return true;
}

// Mode 2 divides the output limit by the current gain (0 when that gain is 0); otherwise it
// divides by 2 with doubling and by 10 without, so 10 V gives 5 or 1.
double MaxOutput_PotP8() {
  const VxNState& v = State_VxNTypes;
  if (v.Mode == 2) return v.CurrentGain != 0.0 ? MaxOutVolts_TanqBase / v.CurrentGain : 0.0;
  return MaxOutVolts_TanqBase / (v.VrefX2 ? 2.0 : 10.0);
}

// Scans from the smallest range upward and returns the first entry whose bound exceeds the
// current. For 1.5e-9: entry 10 gives 9e-10, which is not above it, and entry 9 gives 1.8e-9,
// which is, so the result is 9.
int32_t GainToEnum_PotP8(double current) {
  // Each bound is 0.9 x the entry's current (its gain x 10).
  for (int32_t i = kCurrentRanges_PotP8 - 1; i >= 1; --i)
    if (current < 9.0 * kGains[i]) return i;
  return 0;  // also for NaN: the largest range is the safe one
}

// Negative indexes give entry 0, and 17 and above give the last entry's gain.
double EnumToGain_PotP8(int32_t index) {
  if (index < 0) index = 0;
  if (index > 16) return 5e-13;
  return kGains[index];
}

const char* CurrentRangeText_PotP8(int32_t index) {
  return index >= 0 && index < kCurrentRanges_PotP8 ? kTexts[index] : "";
}

// After clamping to 0..17, for example index 11 becomes range 1, gain 5. At most one of the two
// gain calls runs, because the first one already brings v.Gain to gain.
void CharToCurrentRange_PotP8(int32_t index) {
  if (index < 0) index = 0;
  if (index >= kCurrentRanges_PotP8) index = kCurrentRanges_PotP8 - 1;
  const int32_t range = index / 6, gain = index % 6;
  VxNState& v = State_VxNTypes;
  if (gain < v.Gain) SetGain_VxNPanel(gain);
  if (range != v.Range) SetRange_VxNPanel(range);
  if (v.Gain < gain) SetGain_VxNPanel(gain);
  if (!SelectionMode1()) {
    // Outside selection mode 1, C-slow range 3 is stepped down to 2 once the amplifier is on range
    // 2.
    if (v.CSlowRange == 3 && v.Range == 2) SetCSlowRange_VxNPanel(2);
    HighRangeEntries();
  }
  Refresh_PotP8();
}

// next is the entry one step down the list. From range 0 gain 5 the index is 6, which means range
// 1 gain 0. From range 2 gain 5 the index is 18, 18 / 6 = 3, so the answer is FALSE and next is
// untouched.
bool NextCurrentRangeGain_PotP8(double& present, double& next) {
  const VxNState& v = State_VxNTypes;
  present = v.CurrentGain;
  const int32_t index = 6 * v.Range + v.Gain + 1;
  if (index / 6 > 2) return false;
  next = GetCurrentGain_VxNPanel(index / 6, index % 6);
  return true;
}

// Records the wanted doubling (stimulus above 1 V) in the state only, without reaching the panel;
// returns TRUE when the flag changed.
bool ChangeStimRange_PotP8(double volts) {
  const bool wanted = volts > 1.0;
  if (wanted == State_VxNTypes.VrefX2) return false;
  State_VxNTypes.VrefX2 = wanted;
  return true;
}

void SetVrefX2_PotP8(bool on) {
  VxNState& v = State_VxNTypes;
  // An unchanged flag is sent to the panel again; a change goes through the toggle, which reloads
  // the scale file.
  if (on == v.VrefX2) {
    SetVrefX2_VxNPanel(on);
  } else if (!ToggleVrefX2_VxNPanel(LoadScaleFile_VexaNFiles)) {
    OK_Alert("Changing Stimulus Range: scale file failed to load!");
  }
  // Range 2 is not kept with doubling on; the channel moves to entry 11, which is range 1 gain 5.
  if (v.VrefX2 && v.Range == 2) {
    CharToCurrentRange_PotP8(6 + 5);  // "500 pA"
  } else {
    HighRangeEntries();
  }
  Refresh_PotP8();
}

// changed is only ever set to TRUE, so the caller must clear it first. When the VexaT is not the
// active channel, channel 1 is made active for the switch and the previous channel is restored
// afterwards.
void SetStimRangeByVolt_PotP8(double volts, bool& changed) {
  const bool wanted = volts > 1.0;
  if (wanted == State_VxNTypes.VrefX2) return;
  changed = true;
  const bool wasActive = VexaT_is_Active_StPPanel();
  const int32_t previous = State_StatoTypes.ActiveChannel;
  if (!wasActive) SetActiveAmpl_StPPanel(1);
  SetVrefX2_PotP8(wanted);
  if (!wasActive) SetActiveAmpl_StPPanel(previous);
}

void SetStimFilter_PotP8(double hertz) {
  // Above 10100 Hz filter index 0, otherwise 1; the panel is called only on a change.
  const int32_t index = hertz > 10100.0 ? 0 : 1;
  if (index != State_VxNTypes.StimFilter) SetStimFilter_VxNPanel(index);
}

void SetVmonBandwidth_PotP8(double hertz) {
  const VxNState& v = State_VxNTypes;
  // Acts only in responses 3 and 4. Requests within 5 % are ignored: at 1000 Hz, 1040 does nothing
  // and 1060 sets the filter.
  if (v.F2Response != 3 && v.F2Response != 4) return;
  if (!(std::fabs(hertz - v.VmonBandwidth) > 0.05 * v.VmonBandwidth)) return;
  SetVmonFilter_VxNPanel(hertz);
}

void SetImonBandwidth_PotP8(double hertz) {
  VxNState& v = State_VxNTypes;
  if (!(std::fabs(hertz - v.ImonBandwidth) > 0.05 * v.ImonBandwidth)) return;  // NaN too
  // Filter 1: 50 Hz or less gives 3; above 45 kHz gives 0 and above 15 kHz gives 1, both with
  // response 2; otherwise 2 with the response kept. For example 20000 Hz gives filter 1 and
  // response 2.
  int32_t filter1 = 2;
  int32_t response = v.F2Response;
  if (hertz <= 50.0) {
    filter1 = 3;
  } else if (hertz > 45000.0) {
    filter1 = 0;
    response = 2;
  } else if (hertz > 15000.0) {
    filter1 = 1;
    response = 2;
  }
  if (filter1 != v.Filter1) {
    SetFilter1_VxNPanel(filter1);
    UpdateAutoFilter_PotP8();
  }
  // This reads the response after any filter-1 change. Filter 1 setting 3 leaves filter 2 alone,
  // and so does a response other than 0 or 1.
  if (filter1 != 3 && (v.F2Response == 0 || v.F2Response == 1)) {
    if (response != v.F2Response) SetF2Response_VxNPanel(response);
    SetF2Bandwidth_VxNPanel(hertz);
  }
}

void SetHolding_PotP8(double value) {
  if (State_VxNTypes.Mode == 2) {
    SetCCIHold_VxNPanel(value);
  } else {
    SetVHold_VxNPanel(value);
  }
}

// Does nothing unless the VexaT is active. Both holding values are first taken from the initial
// potential and current. Cell mode 2 forces mode 2 with zero current. Otherwise AmplMode 1 selects
// mode 2 and anything else mode 1; rule 2 switches gently, rule 1 zeroes the new mode's holding
// value first, and other rules switch at once.
void SetAmplMode_PotP8() {
  if (!VexaT_is_Active_StPPanel()) return;
  VxNState& v = State_VxNTypes;
  const StatoState& s = State_StatoTypes;
  v.VHold = s.EInitial;
  v.CCIHold = s.IInitial;
  const int32_t rule = Settings_Setup.StatoP8SwitchModeVexa;
  if (s.CellMode == 2) {
    v.CCIHold = 0.0;
    SetMode_VxNPanel(2);
  } else {
    const int32_t mode = s.AmplMode == 1 ? 2 : 1;
    if (rule == 2) {
      SetModeGently_VxNAuto(mode);
    } else {
      if (rule == 1) (mode == 2 ? v.CCIHold : v.VHold) = 0.0;
      SetMode_VxNPanel(mode);
    }
  }
  HighRangeEntries();
  Refresh_PotP8();
}

// Skipped in mode 2. Holding goes to 0 V before the offset search, and the window hook runs after
// the refresh.
void AutoZero_PotP8() {
  if (State_VxNTypes.Mode == 2) return;
  SetVHold_VxNPanel(0.0);
  VpOffset_VxNAuto();
  Refresh_PotP8();
  if (Services_PotP8_.zeroed != nullptr) Services_PotP8_.zeroed();
}

// Without the VexaT nothing happens. The holding values are zeroed before the panel reset, and the
// CC gain is set to 1 after it.
void Reset_PotP8() {
  if (!VexaT_is_Present_StPPanel()) return;
  State_VxNTypes.VHold = 0.0;
  State_VxNTypes.CCIHold = 0.0;
  Reset_VxNPanel();
  SetCCGain_VxNPanel(1);
  Refresh_PotP8();
}

void FinishInitialization_PotP8() {
  // Runs only with the VexaT present and the interface status 0. It fixes board version 'Y' in
  // both the base layer and the state, derives the hardware mask from it and forces that state
  // before the reset.
  if (!VexaT_is_Present_StPPanel() || Status_Tanq() != 0) return;
  SetVexaType_VxNAD(5, 3);
  MapActiveBoard_VxNBase = 1;
  BoardVersion_VxNBase = 'Y';
  State_VxNTypes.BoardVersion = 'Y';
  uint16_t mask = 0;
  BoardVersionToHardwareVersion_VxNInit('Y', mask);
  ForceState_VxNInit(mask, 'Y');
  Reset_PotP8();
}

void UpdateAutoFilter_PotP8() {
  if (!VexaT_is_Present_StPPanel()) return;
  const bool automatic = Services_PotP8_.autoFilter != nullptr && Services_PotP8_.autoFilter();
  const VxNState& v = State_VxNTypes;
  // The filter-2 item is enabled only on the current path (response 0/1 with filter 1 not 3) or on
  // the voltage path (response 3/4); all three items stay disabled while auto filter is on.
  const bool currentPath = (v.F2Response == 0 || v.F2Response == 1) && v.Filter1 != 3;
  const bool voltagePath = v.F2Response == 3 || v.F2Response == 4;
  if (Services_PotP8_.filterItemsEnabled != nullptr)
    Services_PotP8_.filterItemsEnabled(!automatic, !automatic, !automatic && (currentPath || voltagePath));
}

void SetInitialPotential_PotP8() {
  // Skipped in AmplMode 1.
  if (!VexaT_is_Active_StPPanel() || State_StatoTypes.AmplMode == 1) return;
  SetVHold_VxNPanel(State_StatoTypes.EInitial);
  Refresh_PotP8();
}

void SetInitialCurrent_PotP8() {
  // Only in mode 2 on the active VexaT. A cell mode other than 0 zeroes the current holding value
  // and takes the current gain from the potentiostat state.
  if (!VexaT_is_Active_StPPanel() || State_VxNTypes.Mode != 2) return;
  if (State_StatoTypes.CellMode != 0) {
    SetCCIHold_VxNPanel(0.0);
    State_VxNTypes.CurrentGain = State_StatoTypes.CurrentGain;
  } else {
    SetCCIHold_VxNPanel(State_StatoTypes.IInitial);
  }
  Refresh_PotP8();
}

void AdjustRefGainTrimDac_PotP8(bool detail) {
  double value = 0.0;
  // The hook's value counts only when the hook returns TRUE and the value is finite. It is rounded
  // and clamped to 0..4095, so -3.4 gives 0 and 4100.6 gives 4095, and it is stored in both the
  // state and the scale. Bath sense is applied either way.
  if (Services_PotP8_.adjustRefGainTrimDac != nullptr &&
      Services_PotP8_.adjustRefGainTrimDac(State_VxNTypes.Board, detail, value) && std::isfinite(value)) {
    const double r = std::round(value);
    const int16_t dac = static_cast<int16_t>(r < 0 ? 0 : r > 4095 ? 4095 : r);
    State_VxNTypes.RefGainTrimDac = dac;
    Scale_VxNScale.RefGainTrimDac = dac;
  }
  SetBathSense_PotP8();
  Refresh_PotP8();
}

void SetBathSense_PotP8() {
  if (!VexaT_is_Present_StPPanel()) return;
  const VxNState& v = State_VxNTypes;
  SetBathSense_VxNPanel(v.BathSense);
  SetRefGainTrim_VxNPanel(v.BathSense, v.RefGainTrimDac);
  if (Services_PotP8_.refGainTrimEnabled != nullptr) Services_PotP8_.refGainTrimEnabled(v.BathSense);
  Refresh_PotP8();
}

void SetRSeries_PotP8(double megohm) {
  constexpr double kLowest = 0.1;  // the item's lower limit, MOhm
  // The negated comparison also catches NaN. 2 MOhm becomes a conductance of 5e-7; with C-slow
  // range 0 the value is only stored, not sent to the panel.
  if (!(megohm >= kLowest)) megohm = kLowest;
  const double g = 1e-6 / megohm;
  if (State_VxNTypes.CSlowRange != 0) {
    SetGSeries_VxNPanel(g);
  } else {
    State_VxNTypes.GSeries = g;
  }
}

// A conductance of 0 shows as 0.1 MOhm.
double RSeries_PotP8() { return State_VxNTypes.GSeries != 0.0 ? 1e-6 / State_VxNTypes.GSeries : 0.1; }

void SetCCGain_PotP8(int32_t gain) {
  if (gain != State_VxNTypes.CCGain) SetCCStimScale_VxNPanel(0.0);
  SetCCGain_VxNPanel(gain);
  Refresh_PotP8();
}

bool AutoCSlow_PotP8() {
  // Whether the range was off is taken before the search, and the temporary state is reset
  // whatever the search returned.
  const bool fromOff = State_VxNTypes.CSlowRange == 0;
  const bool ok = CSlow_VxNAuto(true);
  ResetTempState_VxNAuto();
  if (ok && fromOff && State_VxNTypes.CSlowRange == 1) {
    double cMin = 0.0, gMax = 0.0;
    MinimumCSlow_VxNPanel(2, cMin, gMax);
    if (State_VxNTypes.CSlow > cMin) SetCSlowRange_VxNPanel(2);
  }
  Refresh_PotP8();
  return ok;
}

void SetFilter2Frequency_PotP8(double hertz) {
  const uint8_t r = State_VxNTypes.F2Response;
  // Responses other than 0, 1, 3 and 4 leave the frequency unset.
  if (r == 3 || r == 4) {
    SetVmonFilter_VxNPanel(hertz);
  } else if (r == 0 || r == 1) {
    SetF2Bandwidth_VxNPanel(hertz);
  }
}
