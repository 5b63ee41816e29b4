// The state procedures of StKPanel: one setting at a time, the channels and
// their cell modes, what the head reports through its multiplexer, the
// default state, the whole-state load and shutdown.
#include <cmath>
#include <cstring>

#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "core/Strings.h"
#include "core/TellTaleFile.h"
#include "daq/Tanq.h"
#include "daq/VelnorBoards.h"
#include "measure/ADMeasure.h"
#include "potentiostat/stato_k/StKPanel.h"
#include "potentiostat/stato_k/StKScale.h"
#include "potentiostat/stato_k/StKSet.h"
#include "potentiostat/stato_k/StKSetDisk.h"
#include "potentiostat/stato_k/StKSetRing.h"
#include "records/StatoTypes.h"

namespace {

// Set by Refused and by the setters, and tested by Accepted to tell a refused value apart from
// other errors.
constexpr StatoErrorCode kRangeError = 17;
// Cell modes; kOCP is the open-circuit potential.
constexpr uint8_t kCell = 0, kStandby = 1, kOCP = 2;

StatoState& S() { return State_StatoTypes; }
StatoKScale& Scale() { return Scale_StKScale; }
// Channel 1 is the ring; any other value counts as the disk here.
bool RingActive() { return State_StatoTypes.ActiveChannel == 1; }
bool HasOption(HardwareOptions bit) { return (State_StatoTypes.K.HardwareOptions & bit) != 0; }
// Compared by character code, so "L".."N" and any later code.
bool FromL() { return State_StatoTypes.BoardVersion >= 'L'; }

// Refuses a value beyond its table: error 17, nothing changes.
bool Refused(bool outside) {
  if (outside) Error_StatoTypes = kRangeError;
  return outside;
}

// Runs a setter and tells whether it accepted the value (it sets 17 when
// not); an error already set stays for the front end.
template <typename F>
bool Accepted(F send) {
  // The error is cleared so the setter's own code shows. If 5 was set and the setter accepts, 5 is
  // put back; if it refuses, 17 replaces 5. Any other code from the setter counts as accepted and
  // stays.
  const StatoErrorCode before = Error_StatoTypes;
  Error_StatoTypes = 0;
  send();
  const bool ok = Error_StatoTypes != kRangeError;
  if (Error_StatoTypes == 0) Error_StatoTypes = before;
  return ok;
}

// Negative scale values are sent as 0; other values pass unchanged.
uint16_t Dac(int16_t value) { return static_cast<uint16_t>(value < 0 ? 0 : value); }

// Every index taken from the state is held within the table it selects.
uint8_t Held(uint8_t value, uint8_t last) { return value > last ? last : value; }

// ---- Current range ----------------------------------------------------------------

void ProbeSpeedRule() {
  // Applies only with the pre-amplifier on and the TFast/TSlow option. The fast setting is chosen
  // in galvanostatic mode or for pre-amplifier entry 0.
  if (S().K.PreAmplifierOn && HasOption(TFastTSlow_HardwareOptions))
    ProbeSpeed_StKSet(S().AmplMode == 1 || S().K.PreAmplifierRange == 0);
}

void CMRRule() {
  // CMR dacs exist only for the ring channel.
  if (!RingActive()) return;
  // The CMR tables are indexed by hardware range 0..13.
  const uint8_t hw = Held(S().K.RangeIndex, 13);
  CMR1Dac_StKSetRing(Dac(Scale().CMR1));
  // CMR2 is sent as 0 while the ring is in open-circuit mode.
  CMR2Dac_StKSetRing(S().CellMode == kOCP ? 0 : Dac(Scale().CMR2[hw]));
  CMR3Dac_StKSetRing(Dac(Scale().CMR3[hw]));
}

// Clamp for the requested resistance, divided into 4095 steps by SetIRCompensation_StKPanel; a
// result of 0 switches compensation off.
double IRFullScale(uint8_t range) {
  static const double kScale[8] = {1.0, 1.0, 10.0, 100.0, 1e3, 1e4, 1e5, 1e6};
  if (range <= 7) return kScale[range];
  if (range == 12 || range == 13) return 0.1;
  return 0.0;  // pre-amplifier and unknown ranges: no IR compensation
}

// ---- Current filter ---------------------------------------------------------------

int32_t FilterDac(double& f, double k) {
  // The dac value is f·k rounded and kept within 1..255. A product below 1, or NaN, gives 1. At
  // 255 or above, f itself is lowered to 255/k, so later parts use the capped frequency; for
  // example k = 0.5 and f = 1000 gives 255 and f = 510.
  const double x = f * k;
  if (!(x >= 1.0)) return 1;
  if (x >= 255.0) {
    f = 255.0 / k;
    return 255;
  }
  return static_cast<int32_t>(std::lround(x));
}

double Realised(int32_t d1, int32_t d2, const CurrFilterFactors& k, double f) {
  // Each part's dac value is turned back into a frequency, and the two are averaged. A part with a
  // factor of 0 or less counts as f. For example factors 0.5 and 0.25 with dac values 50 and 25
  // give (100 + 100) / 2 = 100.
  const double a = k.Part1 > 0.0 ? d1 / k.Part1 : f;
  const double b = k.Part2 > 0.0 ? d2 / k.Part2 : f;
  return (a + b) / 2.0;
}

void GetCurrentFilterDacValues(double f, const CurrFilterFactors& k, int32_t& d1, int32_t& d2, double& realised) {
  d1 = FilterDac(f, k.Part1);
  d2 = FilterDac(f, k.Part2);
  // Capping the second part lowered f, so the first part is recomputed at that frequency. For
  // example factors 1 and 2 at f = 200: d2 caps at 255 with f = 127.5, d1 becomes 128, and the
  // realised value is (128 + 127.5) / 2 = 127.75.
  if (d2 == 255) d1 = FilterDac(f, k.Part1);
  realised = Realised(d1, d2, k, f);
}

// ---- Channels ---------------------------------------------------------------------

void Activate() {
  // Sends the offsets of the channel just made active, from the live scale: disk-only offsets on
  // channel 0, ring-only offsets on channel 1, and the current-filter offset on either. The
  // voltage range and the CMR dacs are then applied again, so they too come from the new scale.
  const StatoKScale& c = Scale();
  if (!RingActive()) {
    UweUreOffsetDac_StKSet(Dac(c.UweUreOffset));
    RefElectrodeOffsetDac_StKSet(Dac(c.RefElectrodeOffset));
  }
  CurrF2OffsetDac_StKSet(Dac(c.CurrFilterOffset));
  if (!RingActive()) {
    IRCompensationOffsetDac_StKSetDisk(Dac(c.IRCompOffset));
  } else {
    StimInOffsetDac_StKSetRing(Dac(c.StimInOffset));
    OCPPreampOffset_StKSetRing(Dac(c.OCPPreampOffset));
    OCP_WE_Offset_StKSetRing(Dac(c.OCP_WE_Offset));
  }
  SetVoltageRange_StKPanel(Held(S().K.VoltageRange, 2));
  CMRRule();
}

// The cell modes of both channels, for (channel, mode).
void CellMode(uint8_t channel, uint8_t mode) {
  StatoState& live = S();
  StatoState& disk = States_StatoTypes[0];
  StatoState& ring = States_StatoTypes[1];
  const uint8_t active = Held(live.ActiveChannel, 1);
  // The live cell mode is first saved into the active channel's copy; only the addressed channel
  // takes the requested mode, and the other keeps its stored one.
  States_StatoTypes[active].CellMode = live.CellMode;
  // Copied to the disk copy only, because the galvanostatic check below reads it there.
  disk.AmplMode = live.AmplMode;
  uint8_t diskMode, ringMode;
  if (channel == 1) {
    diskMode = disk.CellMode;
    ringMode = mode;
  } else {
    diskMode = mode;
    ringMode = ring.CellMode;
  }
  // Manual standby puts both channels in standby and is cleared, so the next call applies its mode
  // unless the switch is read again.
  if (live.ManualStandby) {
    diskMode = ringMode = kStandby;
    live.ManualStandby = false;
  }
  if (live.DualChannel) {
    if (active == 1) {
      // At most one channel is left in open-circuit. With the ring active, a ring in open-circuit,
      // or a ring in cell mode while the disk is in open-circuit, sends the disk to standby; with
      // the disk active the rule is mirrored.
      if (ringMode == kOCP || (ringMode == kCell && diskMode == kOCP)) diskMode = kStandby;
    } else {
      if (diskMode == kOCP || (diskMode == kCell && ringMode == kOCP)) ringMode = kStandby;
    }
    // Galvanostatic mode on the disk never leaves the ring in open-circuit.
    if (disk.AmplMode == 1 && ringMode == kOCP) ringMode = kStandby;
  }
  disk.CellMode = diskMode;
  ring.CellMode = ringMode;
  live.CellMode = States_StatoTypes[active].CellMode;
  // When the disk goes to standby, standby is switched on before the cell and open-circuit
  // switches change; when it leaves, standby is switched off only after them.
  if (diskMode == kStandby) Standby_StKSetDisk(true);
  Cell_StKSetDisk(diskMode == kCell);
  OpenCellPotential_StKSetDisk(diskMode == kOCP);
  OpenCellPotential_StKSetRing(ringMode == kOCP);
  if (diskMode != kStandby) Standby_StKSetDisk(false);
  CMRRule();
  // Same rule as in SetControlBandwidth_StKPanel, applied again because the amplifier mode may
  // have changed.
  GalSlow_StKSet(live.K.ControlBandwidth == 4 && live.AmplMode == 1);
  // The delay follows the requested mode, not the disk's final mode, and comes before the working
  // electrodes are connected.
  if (mode == kCell && CellActivateDelay_StatoTypes > 0.0) Wait_VelnorBoards(CellActivateDelay_StatoTypes);
  WorkingElectrode_StKSetDisk(diskMode != kStandby);
  WorkingElectrode_StKSetRing(ringMode != kStandby);
  FlushCache_VelnorBoards();
}

// The kind "StatoBooster.On" names (50 -> 2, 20 -> 1), or `kind` for any
// other content or no file.
uint8_t BoosterOverride(uint8_t kind) {
  char text[256] = "";
  if (!FirstLine_TellTaleFile("StatoBooster.On", StrOut(text, sizeof text - 1))) return kind;
  double x = 0.0;
  uint8_t code = kStrToRealEmpty;
  StrToReal(StrIn::C(text), x, code);
  if (code != kStrToRealOK || !std::isfinite(x)) return kind;
  const double n = std::round(x);
  if (n == 50.0) return 2;
  if (n == 20.0) return 1;
  return kind;
}

uint8_t DetectBooster() {
  uint8_t kind = 0;
  // With the ring active the result is 0, without reading the override file.
  if (RingActive()) return kind;
  double v = 0.0;
  // A reading between 2.5 and 5.5 V on mux channel 6 means a booster: for example 3.1 V gives 2
  // (the 50 A one) and 4.8 V gives 1 (20 A).
  if (MuxChannelIsHigh_StKPanel(6, 2.5, 5.5, v)) kind = v < 4.0 ? 2 : 1;
  return BoosterOverride(kind);
}

}  // namespace

// ==== One setting at a time ==========================================================

void SetCurrentRange_StKPanel(uint8_t range) {
  StatoState& s = S();
  uint8_t hw;
  bool boosterWanted = false;
  // With the pre-amplifier on only ranges 8..11 exist; each maps to an entry of Scale().Ranges and
  // a probe-offset index, and any other value becomes 11. For example 10 gives entry 1 and probe
  // offset 2.
  if (s.K.PreAmplifierOn) {
    uint8_t entry, probe;
    switch (range) {
      case 8: entry = 0, probe = 0; break;
      case 9: entry = 1, probe = 1; break;
      case 10: entry = 1, probe = 2; break;
      default: entry = 2, probe = 3, range = 11; break;
    }
    s.K.PreAmplifierRange = entry;
    ExtAmplCurrentRange_StKSet(range);
    const RangeVars_StKScale& r = Scale().Ranges[entry];
    // The TFast and TSlow dacs are sent only with that option, element 1 first.
    if (HasOption(TFastTSlow_HardwareOptions)) {
      TFastDacs_StKSet(Dac(r.TFast[1]), Dac(r.TFast[0]));
      TSlowDacs_StKSet(Dac(r.TSlow[1]), Dac(r.TSlow[0]));
      TRangeSwitches_StKSet(r.TRangeSwitches);
    }
    HFCompDac_StKSet(Dac(r.HFComp));
    GainTrimDac_StKSet(Dac(r.HFGainTrim));
    VpOffsetDac_StKSet(Dac(r.VpOffset));
    ProbeOffsetDac_StKSet(Dac(Scale().ProbeOffset[probe]));
    hw = range;
  } else {
    // Ranges 0..7 go straight to the main unit. Booster ranges use hardware range 2, taking the
    // present booster's range (13 with BoosterPresent 1 becomes 12), or fall to 0 without a
    // booster. Ranges 8..11 without the pre-amplifier, and any index above 13, become 7.
    if (range <= 7) {
      hw = range;
    } else if (range == 12 || range == 13) {
      if (s.BoosterPresent == 2) {
        range = 13, hw = 2, boosterWanted = true;
      } else if (s.BoosterPresent == 1) {
        range = 12, hw = 2, boosterWanted = true;
      } else {
        range = hw = 0;
      }
    } else {
      range = hw = 7;
    }
    CurrentRange_StKSet(hw);
  }
  // Only the disk channel drives the booster; on the ring the flag is cleared and nothing is sent.
  if (!RingActive()) {
    s.BoosterActive = boosterWanted && s.BoosterPresent != 0;
    CurrBooster_StKSetDisk(s.BoosterActive);
  } else {
    s.BoosterActive = false;
  }
  s.K.CurrentRange = range;
  s.K.RangeIndex = hw;
  s.CurrentGain = RealCurrentGain_StKPanel(range);
  // Sent again because the IR full scale depends on the new range.
  SetIRCompensation_StKPanel(s.IRCompensationOn, s.IRCompensation);
  ProbeSpeedRule();
  // The offset and gain tables are indexed by hardware range 0..11.
  const uint8_t h = Held(hw, 11);
  DiffAmpOffsetDac_StKSet(Dac(Scale().DiffAmpOffset[h]));
  CurrAmpOffsetDac_StKSet(Dac(Scale().CurrAmpOffset[h]));
  CurrAmpGainDac_StKSet(Dac(Scale().CurrAmpGain[h]));
  CMRRule();
}

void SetIRCompensation_StKPanel(bool on, double resistance) {
  StatoState& s = S();
  // The ring has no IR compensation: the value is cleared and nothing is sent.
  if (RingActive()) {
    s.IRCompensation = 0.0;
    s.IRCompensationOn = false;
    return;
  }
  if (Refused(!std::isfinite(resistance))) return;
  const double fullScale = IRFullScale(s.K.CurrentRange);
  // Pre-amplifier and unknown ranges switch compensation off.
  if (fullScale == 0.0) on = false;
  int32_t n = 0;
  if (on) {
    // Two units in the last place above 4095, as the head's calibration
    // was made with.
    const double step = fullScale / 4095.000000000001;
    if (resistance > fullScale) resistance = fullScale;
    // For example range 2 (full scale 10) and 5 give a step of about 0.002442 and 2048 steps,
    // which stores about 5.0012. A negative value, or one below half a step, gives 0 steps and 0.
    const double steps = std::round(resistance / step);
    n = steps < 1.0 ? 0 : static_cast<int32_t>(steps);
    resistance = n * step;
  }
  s.IRCompensationOn = on;
  s.IRCompensation = resistance;
  // The state may keep "on" while the head is switched off, when the value rounded to 0 steps.
  IRCompensationOn_StKSetDisk(on && n > 0);
  IRCompensationGainDac_StKSetDisk(static_cast<uint16_t>(n));
}

void SetExternalPreAmplifier_StKPanel(bool on) {
  StatoState& s = S();
  // A booster leaves no room for the pre-amplifier.
  if (s.BoosterPresent != 0) {
    on = false;
  } else if (on) {
    // Switching on puts the main unit on range 7 and lifts the range into 8..11; switching off
    // brings it down to 7.
    CurrentRange_StKSet(7);
    if (s.K.CurrentRange < 8) s.K.CurrentRange = 8;
  } else if (s.K.CurrentRange > 7) {
    s.K.CurrentRange = 7;
  }
  ExternalPreAmplifier_StKSet(on);
  s.K.PreAmplifierOn = on;
  // Applied again so the range dacs follow the new pre-amplifier setting.
  SetCurrentRange_StKPanel(s.K.CurrentRange);
}

void SetVoltageFilter_StKPanel(uint8_t index) {
  if (!Accepted([&] { VoltageFilter_StKSet(index); })) return;
  S().K.VoltageFilter = index;
  // The bandwidth depends on the pre-amplifier state as well as on the index.
  S().VoltageBandwidth = VoltageFilterToBandidth_StKPanel(index, S().K.PreAmplifierOn);
}

void SetStimFilter_StKPanel(uint8_t index) {
  // Indices 0..3 are the fixed filters, 4 is bypass and 5..10 the variable filter, so for example
  // index 7 sends StimFilterDac[2] and records 5 kHz.
  static const double kFrequency[11] = {5e5, 5e4, 5e3, 500.0, 1e6, 1e4, 7e3, 5e3, 3e3, 2e3, 1e3};
  StatoState& s = S();
  // With the variable option an index below 4 becomes 4 (bypass). Without it an index of 4 or more
  // becomes 0. In either case the ring only records its fixed value and sends nothing.
  if (HasOption(VarStimFilter_HardwareOptions)) {
    if (Refused(index > 10)) return;
    if (RingActive()) {
      s.K.StimFilter = 4;
      return;
    }
    if (index < 4) index = 4;
    if (index == 4) {
      StimFilterBypass_StKSet(true);
    } else {
      StimFilterBypass_StKSet(false);
      StimFilterValue_StKSet(Dac(Scale().StimFilterDac[index - 5]));
    }
  } else {
    if (RingActive()) {
      s.K.StimFilter = 0;
      return;
    }
    if (index >= 4) index = 0;
    StimFilter_StKSet(index);
  }
  s.K.StimFilter = index;
  s.StimulusFilter = kFrequency[index];
}

void SetControlBandwidth_StKPanel(uint8_t index) {
  if (Refused(index > kMaxControlBandwidth_StKSetDisk)) return;
  // Index 9 needs the 10 Hz option and index 7 the 300 kHz option.
  if (Refused(index == 9 && !HasOption(Ctrl10Hz_HardwareOptions))) return;
  if (Refused(index == 7 && !HasOption(Ctrl300kHz_HardwareOptions))) return;
  ControlBandwidth_StKSet(index);
  S().K.ControlBandwidth = index;
  // Shared by both channels, so stored in both copies.
  States_StatoTypes[0].K.ControlBandwidth = index;
  States_StatoTypes[1].K.ControlBandwidth = index;
  GalSlow_StKSet(index == 4 && S().AmplMode == 1);
}

void SetCurrF1Bandwidth_StKPanel(uint8_t index) {
  if (!Accepted([&] { CurrF1Bandwidth_StKSet(index); })) return;
  S().K.CurrF1Bandwidth = index;
}

double GetRealF1Bandwidth_StKPanel() {
  switch (S().K.CurrF1Bandwidth) {
    case 0: return 1e4;
    case 1:
    case 2: return 3e4;
    default: return 1e5;
  }
}

void SetCurrFilter_StKPanel(double frequency, uint8_t response) {
  StatoState& s = S();
  // The frequency is checked only when not bypassed.
  if (Refused(response > 2 || (response != 2 && !std::isfinite(frequency)))) return;
  const bool bypassed = response == 2;
  uint8_t compute = response;
  double f = frequency;
  // Bypass computes the dacs from the kept response and frequency, with 50 Hz when the kept
  // frequency is not finite.
  if (bypassed) {
    compute = Held(s.K.LastFilterResponse, 1);
    f = s.K.CurrentFilterFreq;
    if (!std::isfinite(f)) f = 50.0;
  }
  // 50 Hz is the lowest frequency computed.
  if (f < 50.0) f = 50.0;
  const CurrFilterFactors& k = Scale().CurrFilter[compute];
  int32_t d1 = 1, d2 = 1;
  double realised = f;
  GetCurrentFilterDacValues(f, k, d1, d2, realised);
  CurrOutInput_StKSet(bypassed ? 1 : 0);
  CurrF2HighQ_StKSet(k.HighQ);
  CurrF2Part1Dacs_StKSet(static_cast<uint16_t>(d1));
  CurrF2Part2Dacs_StKSet(static_cast<uint16_t>(d2));
  s.K.CurrentFilterResponse = response;
  // Bypass reports 300 kHz and leaves the kept frequency and response untouched, so a later bypass
  // recomputes from them.
  if (bypassed) {
    s.CurrentBandwidth = 300000.0;
  } else {
    s.CurrentBandwidth = realised;
    s.K.CurrentFilterFreq = realised;
    s.K.LastFilterResponse = response;
  }
}

double MinCurrentBandwidth_StKPanel() {
  const CurrFilterFactors& k = Scale().CurrFilter[Held(S().K.LastFilterResponse, 1)];
  int32_t d1 = 1, d2 = 1;
  double realised = 0.0;
  // With f = 0 both dac values are 1, so factors 0.5 and 0.25 give (2 + 4) / 2 = 3 Hz.
  GetCurrentFilterDacValues(0.0, k, d1, d2, realised);
  return realised;
}

void WaitCurrFilterSettling_StKPanel(double bandwidth1, double bandwidth2) {
  FlushCache_VelnorBoards();
  // The cursor shape is saved and put back; each hook is skipped when it is absent.
  const int32_t shape = Environment_MacEnv.getCursorShape ? Environment_MacEnv.getCursorShape() : 0;
  double left = (bandwidth1 < 1000.0 || bandwidth2 < 1000.0) ? 1.0 : 0.2;
  // Waits in slices of at most one second; 1.0 or 0.2 s is a single slice.
  while (left > 0.0) {
    const double slice = left > 1.0 ? 1.0 : left;
    if (Environment_MacEnv.waitOrWatchCursor) Environment_MacEnv.waitOrWatchCursor();
    Wait_VelnorBoards(slice);
    left -= slice;
  }
  if (Environment_MacEnv.setCursorShape) Environment_MacEnv.setCursorShape(shape);
}

void SetVoltageNotchFilter_StKPanel(bool on) {
  VoltageNotchFilter_StKSet(on);
  S().K.VoltageNotchFilter = on;
}

void SetCurrentNotchFilter_StKPanel(bool on) {
  CurrentNotchFilter_StKSet(on);
  S().K.CurrentNotchFilter = on;
}

void SetAmplMode_StKPanel(uint8_t mode) {
  StatoState& s = S();
  if (Refused(mode > 1)) return;
  // The ring is always potentiostatic.
  if (RingActive()) mode = 0;
  // The present value is measured before the switch: for galvanostatic the current is volts / gain
  // (0.5 V at 1e3 V/A gives 5e-4 A); for potentiostatic it is the voltage times the stimulus
  // factor.
  if (s.MeasureOnModeSwitch) {
    double current = 0.0, voltage = 0.0;
    Sample2Means_ADMeasure(s.ImonAdc, s.VmonAdc, current, voltage);
    if (mode == 1) {
      if (s.CurrentGain != 0.0 && std::isfinite(s.CurrentGain)) s.IInitial = current / s.CurrentGain;
    } else {
      s.EInitial = voltage * GetVoltageStimFactor_StKPanel();
    }
  }
  // Galvanostatic mode on a head with a ring puts the ring in standby first.
  if (mode == 1 && s.DualChannel && States_StatoTypes[1].CellMode != kStandby) CellMode(1, kStandby);
  AmplMode_StKSet(mode);
  s.AmplMode = mode;
  States_StatoTypes[Held(s.ActiveChannel, 1)].AmplMode = mode;
  // Each mode keeps its own voltage range, restored here.
  SetVoltageRange_StKPanel(Held(mode == 1 ? s.K.VoltageRangeGal : s.K.VoltageRangePot, 2));
  // Applied again because the test dac is connected only in potentiostatic mode.
  SetTestDacToStimInput_StKPanel(s.K.TestDacToStimInput);
  ProbeSpeedRule();
}

void SetVoltageRange_StKPanel(uint8_t range) {
  StatoState& s = S();
  if (Refused(range > 2)) return;
  if (HasOption(VoltageRanges_HardwareOptions) && !RingActive()) {
    const uint8_t out = (range == 1 || range == 2) ? range : 0;
    // The stimulus input is scaled only in potentiostatic mode; in galvanostatic mode it stays at
    // 0.
    const uint8_t in = s.AmplMode == 0 ? out : 0;
    if (s.AmplMode == 1)
      s.K.VoltageRangeGal = out;
    else
      s.K.VoltageRangePot = out;
    s.K.VoltageRange = out;
    StimInScale_StKSet(in);
    VoltageOutScale_StKSet(out);
  } else {
    s.K.VoltageRange = s.K.VoltageRangePot = s.K.VoltageRangeGal = 0;
  }
  // The offset comes from the table for the amplifier mode and the resulting range.
  CoAmpOffsetDac_StKSet(Dac(Scale().CoAmpOffset[Held(s.AmplMode, 1)][Held(s.K.VoltageRange, 2)]));
}

void SetExternalInput_StKPanel(uint8_t input) {
  if (Refused(input > 2)) return;
  // From "L" on, input 1 is not taken: the present input is sent again instead (stored 2,
  // requested 1, gives 2).
  if (FromL() && input == 1) input = S().K.ExternalInput;
  if (!Accepted([&] { ExternalInput_StKSet(input); })) return;
  S().K.ExternalInput = input;
}

void SetTestDacToStimInput_StKPanel(bool on) {
  StatoState& s = S();
  if (FromL() && !RingActive()) {
    TestDacToStimInput_StKSet(s.AmplMode == 0 ? on : false);
    // The request is kept even when galvanostatic mode keeps the dac off, so a later switch to
    // potentiostatic restores it.
    s.K.TestDacToStimInput = on;
  } else {
    s.K.TestDacToStimInput = false;
  }
}

void SetElectrodeMode_StKPanel(uint8_t mode) {
  if (Refused(mode > 1)) return;
  if (RingActive()) {
    // The ring only records 0.
    S().ElectrodeMode = 0;
    return;
  }
  ElectrodeMode_StKSet(mode);
  S().ElectrodeMode = mode;
}

void SetRemote_StKPanel(bool on) {
  Remote_StKSet(on);
  S().Remote = on;
}

void SetF2Input_StKPanel(uint8_t input) {
  if (!Accepted([&] { F2Input_StKSet(input); })) return;
  S().K.F2Input = input;
}

void SetTestIntegrator_StKPanel(bool on) {
  TestIntegrator_StKSet(on);
  S().K.TestIntegrator = on;
}

void SetDiskMuxChannel_StKPanel(uint8_t channel) {
  if (!Accepted([&] { MuxChannel_StKSetDisk(channel); })) return;
  // Shared by both channels, so all three records take it; the same holds for the two mux settings
  // below.
  S().K.DiskMuxChannel = States_StatoTypes[0].K.DiskMuxChannel = States_StatoTypes[1].K.DiskMuxChannel = channel;
}

void SetRingMuxChannel_StKPanel(uint8_t channel) {
  if (!Accepted([&] { RingMuxChannel_StKSetRing(channel); })) return;
  S().K.RingMuxChannel = States_StatoTypes[0].K.RingMuxChannel = States_StatoTypes[1].K.RingMuxChannel = channel;
}

void SetRingMuxPathOn_StKPanel(bool on) {
  RingMuxPathOn_StKSet(on);
  S().K.RingMuxPathOn = States_StatoTypes[0].K.RingMuxPathOn = States_StatoTypes[1].K.RingMuxPathOn = on;
}

// ==== Channels, cell modes, detection, whole state ===================================

void SetActiveAmpl_StKPanel(uint8_t channel) {
  StatoState& live = S();
  if (Refused(channel > 1)) return;
  // A head without a ring stays on channel 0, but its offsets are still sent.
  if (!live.DualChannel) {
    live.ActiveChannel = 0;
    Activate();
    return;
  }
  live.ManualStandby = false;
  const uint8_t old = Held(live.ActiveChannel, 1);
  // The live state is saved into the copy of the old channel before both copies are synchronised.
  States_StatoTypes[old] = live;
  for (uint8_t ch = 0; ch < 2; ++ch) {
    SyncState_StatoTypes(ch, channel);
    StatoState& copy = States_StatoTypes[ch];
    // Shared settings come from the live state, which still holds the old channel's values.
    copy.K.ControlBandwidth = live.K.ControlBandwidth;
    copy.K.DiskMuxChannel = live.K.DiskMuxChannel;
    copy.K.RingMuxChannel = live.K.RingMuxChannel;
    copy.K.RingMuxPathOn = live.K.RingMuxPathOn;
  }
  live = States_StatoTypes[channel];
  live.ActiveChannel = channel;
  // Derived again, so the AD/DA numbers match the new channel.
  VersionToStateFields_StKPanel(live);
  // The scale is swapped the same way as the state.
  Scales_StKScale[old] = Scale_StKScale;
  Scale_StKScale = Scales_StKScale[channel];
  Activate();
}

bool SetCellMode_StKPanel(uint8_t mode) {
  if (Refused(mode > kOCP)) return false;
  const uint8_t active = Held(S().ActiveChannel, 1);
  // A request for standby never reads the switch. Otherwise a switch that is on sets
  // ManualStandby, so CellMode puts both channels in standby and FALSE is returned.
  if (mode != kStandby && GetManualStandby_StKPanel()) {
    CellMode(active, kStandby);
    return false;
  }
  CellMode(active, mode);
  return true;
}

bool SetCellModes_StKPanel(uint8_t mode) {
  if (Refused(mode > kOCP)) return false;
  // Both copies are set first, so the channel not addressed by CellMode also takes the mode,
  // subject to its open-circuit rules.
  States_StatoTypes[0].CellMode = mode;
  States_StatoTypes[1].CellMode = mode;
  return SetCellMode_StKPanel(mode);
}

bool GetManualStandby_StKPanel() {
  double v = 0.0;
  // Mux channel 3 reads between 4 and 6 V while the manual standby switch is on.
  const bool on = MuxChannelIsHigh_StKPanel(3, 4.0, 6.0, v);
  S().ManualStandby = on;
  return on;
}

namespace {
// The multiplexer's output settles for 20 ms after a switch; with no
// interface open there is nothing to settle, and the wait would only hold
// up the periodic task that checks the standby switch.
void SettleMux() {
  if (Status_Tanq() != 0) {
    Wait_VelnorBoards(0.02);
  } else {
    FlushCache_VelnorBoards();
  }
}
}  // namespace

bool MuxChannelIsHigh_StKPanel(uint8_t channel, double low, double high, double& value) {
  // The ring path is off while the disk mux is read; afterwards both are put back from the state.
  // The bounds are exclusive.
  RingMuxPathOn_StKSet(false);
  MuxChannel_StKSetDisk(channel);
  SettleMux();
  value = SampleMean_ADMeasure(S().MuxAdc);
  MuxChannel_StKSetDisk(S().K.DiskMuxChannel);
  RingMuxPathOn_StKSet(S().K.RingMuxPathOn);
  return low < value && value < high;
}

bool RingMuxChannelIsHigh_StKPanel(uint8_t channel, double low, double high, double& value) {
  RingMuxChannel_StKSetRing(channel);
  RingMuxPathOn_StKSet(true);
  SettleMux();
  value = SampleMean_ADMeasure(S().MuxAdc);
  RingMuxPathOn_StKSet(S().K.RingMuxPathOn);
  RingMuxChannel_StKSetRing(S().K.RingMuxChannel);
  return low < value && value < high;
}

bool GetExternalPreAmplifierPresent_StKPanel() {
  double v = 0.0;
  // A pre-amplifier shows as -7..-4 V on mux channel 5 of the active channel.
  const bool present = RingActive() ? RingMuxChannelIsHigh_StKPanel(5, -7.0, -4.0, v)
                                    : MuxChannelIsHigh_StKPanel(5, -7.0, -4.0, v);
  S().K.PreAmplifierPresent = present;
  return present;
}

bool Overload_StKPanel(uint16_t status) {
  StatoState& s = S();
  const bool disk = (status & 1) != 0;
  // The ring's overload bit is bit 1 from "I" on and bit 9 before; for example "K" with status
  // 0x0003 flags both channels. It counts only on a head with a ring.
  const uint16_t ringBit = s.BoardVersion >= 'I' ? 0x0002 : 0x0200;
  const bool ring = s.DualChannel && (status & ringBit) != 0;
  States_StatoTypes[0].Overload = disk;
  States_StatoTypes[1].Overload = ring;
  // The live flag follows the active channel.
  s.Overload = s.ActiveChannel == 1 ? ring : disk;
  return disk || ring;
}

void GetDefaultState_StKPanel() {
  // Copied before the memset, because s refers to the same state.
  const StatoState old = S();
  StatoState& s = S();
  // Everything else is zeroed; only the fields copied below survive.
  std::memset(&s, 0, sizeof s);
  Assign_Strings(StrOut(s.Magic, 7), "SKSTATE");
  s.Version = 900;
  s.LittleEndian = IsLittleEndian();
  s.CalibrationState = 1;
  std::memcpy(s.ModelName, old.ModelName, sizeof s.ModelName);
  std::memcpy(s.SerialNumber, old.SerialNumber, sizeof s.SerialNumber);
  s.ElectrodeArea = old.ElectrodeArea;
  s.PH = old.PH;
  s.EZero = old.EZero;
  s.RelativeMode = old.RelativeMode;
  s.EzeroMode = old.EzeroMode;
  s.RefElectrodeIndex = old.RefElectrodeIndex;
  s.ElectrodeMode = old.ElectrodeMode;
  s.ModelCode = old.ModelCode;
  s.BoardVersion = old.BoardVersion;
  s.ActiveChannel = Held(old.ActiveChannel, 1);
  s.DualChannel = old.DualChannel;
  s.K.EEPROMVersion = old.K.EEPROMVersion;
  // Remote is kept only once the Stato K was initialised.
  s.Remote = Initialized_StKPanel ? old.Remote : false;
  s.K.CurrentRange = 1;
  s.K.RangeIndex = 1;
  s.K.ControlBandwidth = 6;
  s.K.VoltageFilter = 3;
  s.K.StimFilter = 0;
  s.K.CurrentFilterResponse = 0;
  s.CurrentBandwidth = 1e4;
  s.K.CurrentFilterFreq = 1e4;
  s.VoltageBandwidth = 1e5;
  s.StimulusFilter = 1e5;
  s.CellMode = kStandby;
  s.AmplMode = 0;
  s.K.RingMuxChannel = 1;
  s.InterfaceKind = GetBoardType_Tanq();
  // Only the override file is read here; the mux detection runs in LoadTheState_StKPanel.
  s.BoosterPresent = s.ActiveChannel == 0 ? BoosterOverride(0) : 0;
  VersionToStateFields_StKPanel(s);
}

void InitState_StKPanel() {
  StatoState& s = S();
  // From the kept current-filter frequency through the galvanostatic
  // voltage range: the whole Stato K part.
  std::memset(&s.K, 0, sizeof s.K);
  std::memset(s.ModelName, 0, sizeof s.ModelName);
  Assign_Strings(StrOut(s.ModelName, 15), "StatoK");
  s.ModelCode = StatoK_StatoModelCode;
  // Identity fields are set before GetDefaultState_StKPanel, which keeps them.
  s.BoardVersion = 'A';
  s.InterfaceKind = 3;
  s.ActiveChannel = 0;
  s.DualChannel = false;
  s.Remote = false;
  s.K.HardwareOptions = 0;
  s.K.EEPROMVersion = 0;
  GetDefaultState_StKPanel();
  // Both channel copies start equal to the live state.
  States_StatoTypes[0] = s;
  States_StatoTypes[1] = s;
}

void LoadTheState_StKPanel() {
  StatoState& s = S();
  // Remote is saved and switched off for the load, then put back last.
  const bool remote = s.Remote;
  s.InterfaceKind = GetBoardType_Tanq();
  SetRemote_StKPanel(false);
  if (HasOption(TFastTSlow_HardwareOptions)) {
    ClampGainIntegrator_StKSet(0);
    ClampGainValue_StKSet(0);
  }
  // Read before the range procedures, which consult BoosterPresent.
  GetExternalPreAmplifierPresent_StKPanel();
  s.BoosterPresent = DetectBooster();
  // A stored state may hold indices outside their tables: each procedure
  // gets the value held within its table.
  SetActiveAmpl_StKPanel(Held(s.ActiveChannel, 1));
  SetAmplMode_StKPanel(Held(s.AmplMode, 1));
  // Runs after the active channel and amplifier mode, whose scale and mode the range rules use.
  SetCurrentRange_StKPanel(s.K.CurrentRange);
  SetCurrF1Bandwidth_StKPanel(Held(s.K.CurrF1Bandwidth, 3));
  SetControlBandwidth_StKPanel(Held(s.K.ControlBandwidth, kMaxControlBandwidth_StKSetDisk));
  SetVoltageFilter_StKPanel(Held(s.K.VoltageFilter, 3));
  SetStimFilter_StKPanel(Held(s.K.StimFilter, 10));
  SetTestIntegrator_StKPanel(s.K.TestIntegrator);
  SetExternalPreAmplifier_StKPanel(s.K.PreAmplifierOn);
  SetExternalInput_StKPanel(Held(s.K.ExternalInput, 2));
  // Called directly, so the load skips the manual-standby check of SetCellMode_StKPanel.
  CellMode(Held(s.ActiveChannel, 1), Held(s.CellMode, kOCP));
  SetElectrodeMode_StKPanel(Held(s.ElectrodeMode, 1));
  SetDiskMuxChannel_StKPanel(s.K.DiskMuxChannel);
  SetRingMuxChannel_StKPanel(s.K.RingMuxChannel);
  SetRingMuxPathOn_StKPanel(s.K.RingMuxPathOn);
  SetF2Input_StKPanel(s.K.F2Input);
  // The realised bandwidth stored is used as the frequency.
  SetCurrFilter_StKPanel(s.CurrentBandwidth, Held(s.K.CurrentFilterResponse, 2));
  SetCurrentNotchFilter_StKPanel(s.K.CurrentNotchFilter);
  SetVoltageNotchFilter_StKPanel(s.K.VoltageNotchFilter);
  SetTestDacToStimInput_StKPanel(s.K.TestDacToStimInput);
  SetRemote_StKPanel(remote);
  FlushCache_VelnorBoards();
}

void Shutdown_StKPanel() {
  // Only for the Stato K model with the interface open: defaults are loaded into the head before
  // it closes, and the state in memory is then restored.
  if (S().ModelCode == StatoK_StatoModelCode && Status_Tanq() != 0) {
    ForceHalt_Tanq();
    SetRemote_StKPanel(false);
    const StatoState saved = S();
    GetDefaultState_StKPanel();
    LoadTheState_StKPanel();
    Shutdown_Tanq();
    S() = saved;
  }
  // Cleared whether or not the head was shut down.
  Initialized_StKPanel = false;
}
