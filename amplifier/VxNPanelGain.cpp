// Gain range, output gain, holding, offsets and the three filters; the
// steps the other setter sources share.
#include <algorithm>
#include <cmath>

#include "amplifier/VxNAD.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNError.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNPanelLocal.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSelector.h"
#include "amplifier/VxNSet.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"

namespace vxn_panel {

// Setters call this first and return at once on a false result, so a value that is not a number
// leaves both the hardware and the record unchanged.
bool Finite(double value) {
  if (std::isfinite(value)) return true;
  Error_VxNError = 25;
  return false;
}

// Any bits value other than 12 gives an 8-bit full scale of 255. For example, bits 12, value 5 and
// factor 1000 give a product of 5000, which is above 4095, so the result is 4095 and value becomes
// 4.095.
int32_t DacValue(int32_t bits, double& value, double factor) {
  const double full = bits == 12 ? 4095.0 : 255.0;
  const double product = value * factor;
  if (std::isnan(product) || product < 0.0) {
    // A value that is not a number never reaches a DAC.
    value = 0.0;
    return 0;
  }
  if (product > full) {
    value = full / factor;
    return static_cast<int32_t>(full);
  }
  return static_cast<int32_t>(std::lround(product));
}

// For example, index 3 gives 10. Callers check the index themselves, so the 0.0 fallback only
// shows where an index arrives unchecked.
double GainFactor(int32_t index) {
  constexpr double kFactors[6] = {1, 2, 4, 10, 20, 40};
  return index >= 0 && index <= 5 ? kFactors[index] : 0.0;
}

// Index 0 and any index outside 1..3 give 100e3. Index 3 gives 15.0 only on a board with the
// reference gain trim and 30e3 otherwise, which matches the filter-2 shortcut in
// SetF2Bandwidth_VxNPanel.
double F1Bandwidth(int32_t filter1) {
  switch (filter1) {
    case 1: return 30e3;
    case 2: return 10e3;
    case 3: return HasRefGainTrim_VxNPanel() ? 15.0 : 30e3;
    default: return 100e3;
  }
}

// The result depends on the stored RsOn, RsSlow and Filter1, so SetFilter1_VxNPanel and Restore
// recompute it after changing Filter1. RsSlow takes precedence over the filter setting.
double RsTau() {
  const VxNState& s = State_VxNTypes;
  if (!s.RsOn) return 0.0;
  if (s.RsSlow) return 100e-6;
  switch (s.Filter1) {
    case 0: return 1e-6;
    case 1: return 5e-6;
    case 2: return 10e-6;
    default: return 2e-6;
  }
}

// Range 0 shifts the gain up by two. For example, ccRange 1 on range 0 gives gain 3, which is the
// pairing SetCCGain_VxNPanel sets up for gain 3.
int32_t CCGainOf(int32_t range, int32_t ccRange) { return range == 0 ? ccRange + 2 : ccRange; }

// At range 0 both the clamp and the speed switch are on in every mode. At ranges 1 and 2, mode 2
// turns the speed on and the clamp off, while other modes do the reverse.
void ProbeSpeed(int32_t range, int32_t mode) {
  LowGainCClamp_VxNSet(mode != 2 || range == 0);
  ProbeSpeed_VxNSet(mode == 2 || range == 0);
}

void DoVHold(double& value) {
  VxNState& s = State_VxNTypes;
  const bool qTestDac = s.QTestDac;
  // In mode 2 the holding value is a current-clamp DAC voltage, and SetCCIHold_VxNPanel divides by
  // its own scale before calling, so a fixed 10 is used here.
  const double scale = s.Mode == 2 ? 10.0 : s.StimDacScale;
  const int32_t dac = s.StimDac;
  const double unitsPerVolt = dac >= 0 && dac < 14 ? DacUnitsPerVolt_TanqBase[dac] : 0.0;
  // StimDacOffset is stored in DAC units. It is turned into volts with the per-DAC table, and a
  // DAC index outside 0..13 gives no offset.
  const double offset = unitsPerVolt > 0.0 ? s.StimDacOffset / unitsPerVolt : 0.0;
  double volts = scale * value + offset;
  // A non-finite result, for example from an infinite scale, is replaced by 0 volts rather than
  // being passed on to the DAC conversion.
  if (!std::isfinite(volts)) volts = 0.0;
  const int32_t units = VoltsToDacUnits_Tanq(dac, volts);
  // The level written back is recomputed from volts. With a scale of 0 or a non-finite scale it
  // becomes 0, so the caller stores 0 rather than a value that cannot be reached.
  value = scale != 0.0 && std::isfinite(scale) ? (volts - offset) / scale : 0.0;
  SetDac_VxNAD(dac, units, qTestDac);
  SetQTestDac_VxNPanel(qTestDac);
  SetSelectorVHold_VxNSelector(value);
}

void RecomputeImonBandwidth() {
  VxNState& s = State_VxNTypes;
  // Mux 11 is the external filter path, where filter 2 alone sets the bandwidth.
  if (s.Mux == 11) {
    s.ImonBandwidth = s.F2Frequency;
  } else if (s.Filter1 == 3 && HasRefGainTrim_VxNPanel()) {
    s.ImonBandwidth = 15.0;
  } else if (s.F2Response != 0 && s.F2Response != 1) {
    s.ImonBandwidth = s.F1Bandwidth;
  } else {
    // The two filters combine as 1/sqrt(1/f1² + 1/f2²). For example, f1 = f2 = 10e3 gives about
    // 7071.
    const double f1 = s.F1Bandwidth, f2 = s.F2Frequency;
    s.ImonBandwidth = 1.0 / std::sqrt(1.0 / (f1 * f1) + 1.0 / (f2 * f2));
  }
}

void RecomputeVmonBandwidth() {
  VxNState& s = State_VxNTypes;
  // The voltage monitor only sees VmonFilter when filter 2 sits on it, which is responses 3 and 4.
  s.VmonBandwidth = s.F2Response == 3 || s.F2Response == 4 ? s.VmonFilter : 100000.0;
}

}  // namespace vxn_panel

using namespace vxn_panel;

namespace {

// The three codes agree except where filter 2 is moved onto the voltage monitor. Callers load the
// filter-2 DACs for a current code of 0 or 1, or for a voltage code of 3 or 4, and any code of 2
// loads nothing.
struct Connection {
  int32_t response;  // the response as the board can take it
  int32_t current;   // code on the current path
  int32_t voltage;   // code on the voltage-monitor path
};

// Where filter 2 sits for response r; on a board that can put it on the
// voltage monitor, the source and bypass switches follow.
Connection Connect(int32_t r) {
  VxNState& s = State_VxNTypes;
  Connection c{r, r, r};
  if (s.HasF2Vmon) {
    int32_t source = 0;
    // Without the extended reference, or on the external filter path, the voltage-monitor
    // responses 3 and 4 are not available and fall back to response 0.
    if (!s.HasVrefX2 || s.Mux == 11) {
      if (r == 3 || r == 4) r = 0;
      c = Connection{r, r, r};
    } else if (r == 3 || r == 4) {
      // Filter 2 moves to the voltage monitor, so the current path is set to code 2 and the bypass
      // switch below closes.
      c = Connection{r, 2, r};
      source = 2;
    } else {
      c = Connection{r, r, 2};
    }
    // The switches are rewritten on each call, so every filter-2 setter also refreshes the source
    // and the bypass.
    SetF2Source_VxNPanel(source);
    F2ImonBypass_VxNSet(c.current == 2);
  } else {
    // Filter 2 always sits on the current path.
    if (r == 2) r = s.F2Response;
    if (r >= 2) r = 0;
    c = Connection{r, r, r};
  }
  return c;
}

}  // namespace

double GetCurrentGain_VxNPanel(int32_t range, int32_t gainIndex) {
  // Bad indices set error 25 and return 0, which SetRange_VxNPanel and SetGain_VxNPanel then store
  // as CurrentGain.
  if (gainIndex < 0 || gainIndex > 5 || range < 0 || range > 2) {
    Error_VxNError = 25;
    return 0.0;
  }
  // For example, gain index 3 on a range whose RangeGain is g gives 10·g.
  return GainFactor(gainIndex) * Scale_VxNScale.Ranges[range].RangeGain;
}

int32_t GetStimDacOffset_VxNPanel() {
  const VxNState& s = State_VxNTypes;
  if (s.Mode != 2) return Scale_VxNScale.VCStimOffset;
  // The mask keeps the index within 0..3, whatever CCGain holds.
  return Scale_VxNScale.CCStimOffset[s.CCGain & 3];
}

void SetProbeOffset_VxNPanel(int32_t value) {
  // The value is clamped to the 12-bit DAC range and then written back into the calibration record
  // for the current range, so SetRange_VxNPanel replays it next time.
  value = std::clamp(value, 0, 4095);
  ProbeOffsetDac_VxNSet(value);
  const int32_t range = State_VxNTypes.Range;
  if (range <= 2) Scale_VxNScale.Ranges[range].ProbeOffsetDac = static_cast<uint16_t>(value);
}

void SetRange_VxNPanel(int32_t range) {
  VxNState& s = State_VxNTypes;
  if (!TesterMode_VxNBase) {
    // Outside tester mode the request is adjusted to what the board can take. Range 2 in current
    // clamp becomes 1. Range 2 with the high C-fast range and no reference gain trim keeps the
    // current range, or drops from 2 to 1. Range 0 in current clamp without the high gains becomes
    // 1.
    if (range == 2 && s.Mode == 2)
      range = 1;
    else if (range == 2 && s.CFastHigh && !HasRefGainTrim_VxNPanel())
      range = s.Range == 2 ? 1 : s.Range;
    else if (range == 0 && s.Mode == 2 && !s.HasCCHighGains)
      range = 1;
  }
  if (range < 0 || range > 2) {
    Error_VxNError = 25;
    return;
  }
  s.Range = static_cast<uint8_t>(range);
  const RangeVars_VxNScale& v = Scale_VxNScale.Ranges[range];
  // These calibration words all belong to the new range and are loaded before any setter below
  // reads them.
  HFCompDac_VxNSet(v.HFCompDac);
  GainTrimDac_VxNSet(v.GainTrimDac);
  SetProbeOffset_VxNPanel(v.ProbeOffsetDac);
  TFastDacs_VxNSet(v.TFastDac1, v.TFastDac0);
  TSlowDacs_VxNSet(v.TSlowDac3, v.TSlowDac2);
  TRangeSwitches_VxNSet(v.TRangeSwitches);
  HFCompSwitches_VxNSet(v.HFCompSwitches);
  // The probe speed goes to range 0 before the resistor switch and to the
  // higher ranges after it.
  if (range == 0) ProbeSpeed(0, s.Mode);
  const bool rsOn = s.RsOn;
  // Rs compensation is held off while the probe resistor switches, then returned to its previous
  // state.
  SetRsOn_VxNPanel(false);
  ProbeResistor_VxNSet(v.ProbeResistor);
  SetRsOn_VxNPanel(rsOn);
  if (range != 0) ProbeSpeed(range, s.Mode);
  // This is recomputed before SetVHold_VxNPanel at the end, which uses the new offset.
  s.StimDacOffset = static_cast<int16_t>(GetStimDacOffset_VxNPanel());
  s.CurrentGain = GetCurrentGain_VxNPanel(s.Range, s.Gain);
  SetVpOffset_VxNPanel(s.VpOffset);
  SetGLeak_VxNPanel(s.GLeak);
  if (TesterMode_VxNBase)
    SetRsValue_VxNPanel(s.RsValue);
  else
    SetRsComp_VxNPanel(s.RsFraction);
  SetRsOn_VxNPanel(s.RsOn);
  if (s.Mode == 2) {
    // In current clamp, a range change changes the CC gain: range 0 adds two.
    s.CCGain = static_cast<uint8_t>(CCGainOf(s.Range, s.CCRange));
    CCOffsetDac_VxNSet(Scale_VxNScale.CCOffsetDac[s.CCGain & 3]);
  } else {
    // The stimulus DAC offset may have changed.
    SetVHold_VxNPanel(s.VHold);
  }
}

void SetGain_VxNPanel(int32_t index) {
  if (index < 0 || index > 5) {
    Error_VxNError = 25;
    return;
  }
  VxNState& s = State_VxNTypes;
  // The factor is passed on as an integer from 1 to 40.
  OutputAmpGain_VxNSet(static_cast<int32_t>(GainFactor(index)));
  s.Gain = static_cast<uint8_t>(index);
  s.CurrentGain = GetCurrentGain_VxNPanel(s.Range, s.Gain);
}

void SetVHold_VxNPanel(double volts) {
  if (!Finite(volts)) return;
  VxNState& s = State_VxNTypes;
  // In current clamp the stimulus DAC holds the current, so the voltage is only stored and is
  // written on the switch back to voltage clamp.
  if (s.Mode != 2) {
    if (s.Selector != 0) ClipSelectorHold_VxNSelector(volts);
    DoVHold(volts);
  }
  // The stored level is the realised one, after selector clipping and DoVHold.
  s.VHold = volts;
}

void SetVpOffset_VxNPanel(double volts) {
  if (!Finite(volts)) return;
  VxNState& s = State_VxNTypes;
  const VxNScaleRecord& k = Scale_VxNScale;
  const double f = k.VpOffsetScale;
  // The zero point is calibrated in DAC units and turned into volts. A scale of zero or a
  // non-finite scale gives no zero.
  const double zero = f != 0.0 && std::isfinite(f) ? k.VpOffsetZero / f : 0.0;
  const double c = s.Range <= 2 ? k.RangeVpOffset[s.Range] : 0.0;
  // For example, f = 1000, a zero of 2048 DAC units, c = 0 and volts = 3 give 5.048. That clips to
  // 4095, so v becomes 4.095 and the stored offset becomes 2.047.
  const double wanted = volts + zero + c;
  double v = wanted;
  VpOffsetDac_VxNSet(DacValue(12, v, f));
  // Unclipped, the requested value is kept as it was, so that adding and
  // removing a part of it comes back to the same number.
  s.VpOffset = v == wanted ? volts : v - zero - c;
  // The selector holding level is reapplied after each offset change.
  SetSelectorVHold_VxNSelector(s.VHold);
}

void SetVLiquidJunction_VxNPanel(double volts) {
  if (!Finite(volts)) return;
  VxNState& s = State_VxNTypes;
  // The old junction value is taken out of the offset and the new one added. For example, an
  // offset of 0.01 with an old junction of 0.002 and a new one of 0.005 gives 0.013.
  SetVpOffset_VxNPanel(s.VpOffset + volts - s.VLiquidJunction);
  s.VLiquidJunction = volts;
}

void SetFilter1_VxNPanel(int32_t index) {
  VxNState& s = State_VxNTypes;
  // Current clamp ignores the request: CC gains 2 and 3 take filter index 1, and every other gain
  // takes index 2.
  if (s.Mode == 2) index = s.CCGain == 2 || s.CCGain == 3 ? 1 : 2;
  if (index < 0 || index > 3) {
    Error_VxNError = 25;
    return;
  }
  constexpr int32_t kOutputFilter[4] = {0, 2, 1, 2};
  Filter1_VxNSet(index);
  OutputFilter_VxNSet(kOutputFilter[index]);
  s.Filter1 = static_cast<uint8_t>(index);
  s.F1Bandwidth = F1Bandwidth(index);
  s.RsTau = RsTau();
  // Only voltage-clamp choices are remembered, so SetMode_VxNPanel can restore them after current
  // clamp.
  if (s.Mode != 2) BoardState_VxNBase.VCFilter1 = static_cast<uint8_t>(index);
}

void SetF2Source_VxNPanel(int32_t source) {
  if (source < 0 || source > 2) {
    Error_VxNError = 25;
    return;
  }
  Filter2Source_VxNSet(source == 0, source == 1, source == 2);
  // Source 2 has its own offset calibration; sources 0 and 1 share one.
  F2OffsetDac_VxNSet(Scale_VxNScale.F2OffsetDac[source == 2 ? 1 : 0]);
  State_VxNTypes.F2Source = static_cast<uint8_t>(source);
}

void SetFilter2Dacs_VxNPanel(double& f, int32_t r) {
  // This also catches NaN, since the comparison is false. Responses other than 0, 1, 3 and 4
  // return after this clamp without writing.
  if (!(f >= 100.0)) f = 100.0;
  int32_t variant;
  if (r == 0 || r == 3)
    variant = 0;
  else if (r == 1 || r == 4)
    variant = 1;
  else
    return;
  const F2VarType& v = Scale_VxNScale.F2Var[variant];
  const bool predistort = State_VxNTypes.Filter2Version < 2;
  // The frequency is predistorted as f + 5e-5·f² for boards with Filter2Version below 2. For
  // example, 1000 becomes 1050.
  double x = predistort ? f + 5e-5 * f * f : f;
  int32_t d1 = DacValue(8, x, v.Stage1Factor);
  const int32_t d2 = DacValue(8, x, v.Stage2Factor);
  // When stage 2 clips, DacValue has lowered x, so stage 1 is recomputed from the lowered x to
  // keep both stages on the same frequency.
  if (d2 == 255) d1 = DacValue(8, x, v.Stage1Factor);
  // This inverts the predistortion by the quadratic formula. For example, 1050 comes back to 1000.
  f = predistort ? (std::sqrt(2e-4 * x + 1.0) - 1.0) / 1e-4 : x;
  Filter2HighQ_VxNSet(v.HighQ);
  F2Part1Dacs_VxNSet(d1);
  F2Part2Dacs_VxNSet(d2);
}

void SetF2Frequency_VxNPanel(double f) {
  if (!Finite(f)) return;
  VxNState& s = State_VxNTypes;
  const Connection c = Connect(s.F2Response);
  s.F2Response = static_cast<uint8_t>(c.response);
  // The DACs are loaded only when filter 2 is on the current path. Otherwise the frequency is
  // stored as given, for use once it returns.
  if (c.current == 0 || c.current == 1) {
    SetFilter2Dacs_VxNPanel(f, c.current);
    BoardState_VxNBase.SavedF2Response = s.F2Response;
  }
  // The stored value is the realised one, after the 100 minimum and any DAC clipping.
  s.F2Frequency = f;
  RecomputeImonBandwidth();
}

void SetF2Response_VxNPanel(int32_t r) {
  if (r < 0 || r > 4) {
    Error_VxNError = 25;
    return;
  }
  VxNState& s = State_VxNTypes;
  const Connection c = Connect(r);
  if (c.current == 0 || c.current == 1) {
    // Local copies are used so that the clamping in SetFilter2Dacs_VxNPanel does not alter the
    // stored frequencies.
    double f = s.F2Frequency;
    SetFilter2Dacs_VxNPanel(f, c.current);
  } else if (c.voltage == 3 || c.voltage == 4) {
    double f = s.VmonFilter;
    SetFilter2Dacs_VxNPanel(f, c.voltage);
  }
  s.F2Response = static_cast<uint8_t>(c.response);
  RecomputeImonBandwidth();
  RecomputeVmonBandwidth();
}

void SetVmonFilter_VxNPanel(double f) {
  if (!Finite(f)) return;
  VxNState& s = State_VxNTypes;
  const Connection c = Connect(s.F2Response);
  s.F2Response = static_cast<uint8_t>(c.response);
  // The VmonFilter value is realised only when filter 2 sits on the voltage monitor.
  if (c.voltage == 3 || c.voltage == 4) SetFilter2Dacs_VxNPanel(f, c.voltage);
  s.VmonFilter = f;
  RecomputeVmonBandwidth();
}

void SetF2Bandwidth_VxNPanel(double b) {
  if (!Finite(b)) return;
  const VxNState& s = State_VxNTypes;
  if (s.Mux != 11) {
    const double f1 = s.F1Bandwidth;
    // b is the wanted combined bandwidth, and this inverts the formula in RecomputeImonBandwidth.
    // For example, f1 = 30e3 and b = 10e3 give a filter-2 setting of about 10607. On mux 11, b
    // passes through unchanged.
    if (b >= f1)
      b = s.Filter1 == 3 && HasRefGainTrim_VxNPanel() ? 100.0 : 1e6;  // filter 2 out of the way
    else if (b < 100.0)
      b = 100.0;
    else if (s.F2Response == 2)
      b = 0.0;
    else
      b = 1.0 / std::sqrt(1.0 / (b * b) - 1.0 / (f1 * f1));
  }
  SetF2Frequency_VxNPanel(b);
}

void SetStimFilter_VxNPanel(int32_t index) {
  if (index < 0 || index > 1) {
    Error_VxNError = 25;
    return;
  }
  VxNState& s = State_VxNTypes;
  if (s.Mode != 2) StimFilter_VxNSet(index != 0);
  s.StimFilter = static_cast<uint8_t>(index);
  // The two corner values match indices 0 and 1. In current clamp only the record changes.
  s.StimFilterHz = index == 0 ? 100e3 : 10e3;
}
