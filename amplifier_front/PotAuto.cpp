/*
 * Adjusts the potentiostat automatically, from the present readings and from a pulse sequence. It
 * steps the current range by the monitored current and noise, runs auto zero, matches the filters
 * to a sequence's sampling, chooses the sample interval and compression, and fits the Stato P
 * stimulus and current ranges to the sequence's amplitudes. Settings for the channel that is not
 * active are made by making it active through the panel for the moment and then switching back, so
 * the panel calls always act on the live state. Three hooks (mean and RMS, the Stato L's range
 * wait and the zero service) are function pointers with default behaviour that other layers can
 * replace.
 */
#include "amplifier_front/PotAuto.h"

#include <algorithm>
#include <cmath>

#include "acquisition/Digitizer.h"
#include "acquisition/StimGen.h"
#include "amplifier_front/Amplifier.h"
#include "amplifier_front/Monitor.h"
#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotDialog.h"
#include "core/Hooks.h"
#include "core/RealTime.h"
#include "core/Tree.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "datafile/Stim.h"
#include "datafile/StimDecode.h"
#include "dialogs/ModDialogTools.h"
#include "iocontrol/IOControls.h"
#include "measure/ADMeasure.h"
#include "potentiostat/stato_k/StKPanel.h"
#include "potentiostat/stato_p/PotP8.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "text/Graph.h"
#include "window/TermIO.h"

namespace {

// The largest double; the min/max searches start from it so that any real value replaces it.
constexpr double kMaxReal = 1.7976931348623157E308;

// Item numbers of the potentiostat window.
constexpr int32_t kInitU = 32, kStimRange = 110, kSubtractionValue = 74, kOutVoltBandw = 87, kInVoltBandw = 85, kIFilter = 89,
                  kIFilterResp = 90, kNotch = 92;

uint8_t Kind() { return Settings_Setup.ActiveAmpl; }
// Kinds 1 and 3 to 6 are the controlled kinds; ranging does nothing for any other kind.
bool IsStato() {
  const uint8_t k = Kind();
  return k == 1 || (k >= 3 && k <= 6);
}
bool P8Active() { return Kind() == 1 && VexaT_is_Active_StPPanel(); }
bool Finite(double x) { return std::isfinite(x); }

// Defaults for the Stato L wait hook and the zero hook: never waiting, zeroing nothing.
bool NotWaiting() { return false; }
void NoZero() {}

StimChannel* ChannelAt(Stimulation* s, int32_t i) { return static_cast<StimChannel*>(Get_Tree(s, i)); }
StimSegment* SegmentAt(StimChannel* c, int32_t k) { return static_cast<StimSegment*>(Get_Tree(c, k)); }

// The record of a potentiostat channel: the live state for the active one.
StatoState& Record(uint8_t channel) {
  StatoState& live = State_StatoTypes;
  // Channel numbers above 1 also fall back to the live record.
  if (channel == live.ActiveChannel || channel > 1) return live;
  return States_StatoTypes[channel];
}

// Runs set on the channel: directly and with the window item redrawn when
// it is the active one, else with the channel made active for the moment.
template <typename Set>
void OnChannel(uint8_t channel, int32_t item, bool statoP, Set set) {
  const uint8_t prev = State_StatoTypes.ActiveChannel;
  if (channel == prev || channel > 1) {
    set();
    // The item is redrawn only on this path; a channel set through a temporary switch is not
    // redrawn.
    Redraw_PotDialog(item);
    return;
  }
  if (statoP) {
    SetActiveAmpl_StPPanel(channel);
  } else {
    SetActiveAmpl_StKPanel(channel);
  }
  set();
  // The previous active channel is restored, so ActiveChannel is unchanged for the caller.
  if (statoP) {
    SetActiveAmpl_StPPanel(prev);
  } else {
    SetActiveAmpl_StKPanel(prev);
  }
}

double ScaledCurrentIn() { return ScaledAdcInput_Monitor(Settings_Setup.CurrentIn); }

// Full scale of the monitor output (V) of the active panel.
double MaxOutput() {
  if (Kind() != 1) return MaxOutput_StKPanel();
  return P8Active() ? StatoP8_PotDialog.maxOutput() : MaxOutput_StPPanel();
}

// The gains (V/A) of the present and of the next more sensitive range;
// FALSE when there is none to predict with.
bool RangeGains(double& now, double& next) {
  const StatoState& s = State_StatoTypes;
  if (Kind() == 1) {
    if (P8Active()) return false;  // the head board tells no next range here
    now = RealCurrentGain_StPPanel(s.P.RangeIndex);
    next = RealCurrentGain_StPPanel(s.P.RangeIndex + 1);
  } else {
    now = RealCurrentGain_StKPanel(s.K.RangeIndex);
    next = RealCurrentGain_StKPanel(uint8_t(s.K.RangeIndex + 1));
  }
  // Also FALSE when the present gain is not positive or either gain is not finite; the noise check
  // that relies on it is then skipped.
  return now > 0 && Finite(now) && Finite(next);
}

// Steps through current ranges 8 to 11, waiting 0.1 s at each before the zero hook runs, then
// restores the remembered range. Kinds 3 and 4 also switch the voltage notch filter on for the
// sweep and afterwards back to its earlier state.
void StK_AutoZero_12() {
  StatoState& s = State_StatoTypes;
  const uint8_t kind = Kind();
  const uint8_t range = s.K.CurrentRange;
  const bool notch = s.K.VoltageNotchFilter;
  const bool commandPort = kind == 3 || kind == 4;
  if (commandPort) SetVoltageNotchFilter_StKPanel(true);
  for (uint8_t r : {8, 9, 10, 11}) {
    SetStKCurrentRange_PotDialog(r);
    Services_PotDialog.wait(0.1);
    ServiceZero_PotAuto();
  }
  SetStKCurrentRange_PotDialog(range);
  if (commandPort) SetVoltageNotchFilter_StKPanel(notch);
}

// ---- Filter setters -------------------------------------------------------------

void SetStPVmonBandwidth_16(uint8_t channel, double bandwidth) {
  const uint8_t index = StP_BandwidthToFilter_14(bandwidth);
  const StatoState& r = Record(channel);
  if (VexaT_is_Active_State_StPPanel(r)) return;  // the head board keeps its own monitor filter
  if (index == r.P.VoltageFilter) return;
  // A Stato P moves both filters together: setting the voltage filter also sets the current filter
  // when the two differ.
  OnChannel(channel, kInVoltBandw, true, [&] {
    SetVoltageFilter_StPPanel(index);
    if (index != State_StatoTypes.P.CurrentFilter) SetCurrentFilter_StPPanel(index);
  });
}

void SetStKVmonBandwidth_13(uint8_t channel, double bandwidth) {
  const uint8_t index = StK_VmonFilter_PotAuto(bandwidth);
  if (index == Record(channel).K.VoltageFilter) return;
  OnChannel(channel, kInVoltBandw, false, [&] { SetVoltageFilter_StKPanel(index); });
}

void SetStKNotchFilters_19(uint8_t channel, double bandwidth, bool& notchDone) {
  if (notchDone) return;
  // The notch is on at 70 Hz or below. notchDone makes this run at most once per channel and pass,
  // whichever input of the channel comes first.
  const bool notch = bandwidth <= 70.0;
  if (notch != Record(channel).K.VoltageNotchFilter) {
    OnChannel(channel, kNotch, false, [&] {
      SetVoltageNotchFilter_StKPanel(notch);
      SetCurrentNotchFilter_StKPanel(notch);
    });
  }
  notchDone = true;
}

// oldBandwidth is reported even when nothing changes; changed and newBandwidth are set only when
// the filter index moves. For example, 1500 Hz gives index 2, which is 2000 Hz.
void SetStPCurrFilterFreq_18(uint8_t channel, double bandwidth, bool& changed, double& oldBandwidth,
                             double& newBandwidth) {
  const uint8_t index = StP_BandwidthToFilter_14(bandwidth);
  const StatoState& r = Record(channel);
  oldBandwidth = StP_FilterToBandwidth_15(r.P.CurrentFilter);
  if (VexaT_is_Active_State_StPPanel(r)) return;
  if (index == r.P.CurrentFilter) return;
  OnChannel(channel, kIFilter, true, [&] {
    SetCurrentFilter_StPPanel(index);
    changed = true;
    newBandwidth = StP_FilterToBandwidth_15(State_StatoTypes.P.CurrentFilter);
    if (index != State_StatoTypes.P.VoltageFilter) SetVoltageFilter_StPPanel(index);
  });
}

void SetStKCurrFilterFreq_17(uint8_t channel, double bandwidth, bool& changed, double& oldBandwidth,
                             double& newBandwidth) {
  const StatoState& r = Record(channel);
  uint8_t response = 0;
  // At 21000 Hz or above, response 2 is chosen and the present bandwidth is kept; below that,
  // response 0 is used with the requested bandwidth.
  if (bandwidth >= 21000.0) {
    response = 2;
    bandwidth = r.CurrentBandwidth;
  }
  // Nothing happens when the response already matches and either it is 2 or the present bandwidth
  // lies within 10% of the request; for example, 950 Hz set for 1000 Hz asked.
  if (response == r.K.CurrentFilterResponse &&
      (response == 2 || (r.CurrentBandwidth >= 0.9 * bandwidth && r.CurrentBandwidth <= 1.1 * bandwidth)))
    return;
  // Only the first change of a pass records the old and new bandwidths, so the later settling wait
  // spans from the state before any change to the first new one.
  const bool first = !changed;
  if (first) oldBandwidth = r.CurrentBandwidth;
  OnChannel(channel, kIFilter, false, [&] {
    SetCurrFilter_StKPanel(bandwidth, response);
    if (first) {
      newBandwidth = State_StatoTypes.CurrentBandwidth;
      changed = true;
    }
  });
  // The response item is redrawn even when the channel was set through a temporary switch.
  Redraw_PotDialog(kIFilterResp);
}

// The stimulus filter belongs to channel 0.
template <typename Set>
void SetChannel0StimFilter(uint8_t index, uint8_t StatoKPart::*k, uint8_t StatoPPart::*p, bool statoP, Set set) {
  // Channel 0's present index comes from the live state when channel 0 is active, and from copy 0
  // when dual-channel. A single-channel set-up with channel 1 active leaves the filter alone.
  const StatoState& live = State_StatoTypes;
  uint8_t present;
  if (live.ActiveChannel == 0) {
    present = statoP ? live.P.*p : live.K.*k;
  } else if (live.DualChannel) {
    present = statoP ? States_StatoTypes[0].P.*p : States_StatoTypes[0].K.*k;
  } else {
    return;
  }
  if (present == index) return;
  OnChannel(0, kOutVoltBandw, statoP, set);
}

void SetStPStimFilter_21(double bandwidth) {
  const uint8_t index = StP_BandwidthToFilter_14(bandwidth);
  SetChannel0StimFilter(index, &StatoKPart::StimFilter, &StatoPPart::StimFilter, true,
                        [&] { SetStimulusFilter_StPPanel(index); });
}

void SetStKStimFilter_20(double bandwidth) {
  // Bit 128 of the hardware options selects the variable stimulus filter table.
  const bool variable = (State_StatoTypes.K.HardwareOptions & 128) != 0;
  const uint8_t index = StK_StimFilter_PotAuto(bandwidth, variable);
  SetChannel0StimFilter(index, &StatoKPart::StimFilter, &StatoPPart::StimFilter, false,
                        [&] { SetStimFilter_StKPanel(index); });
}

// ---- Sequences -----------------------------------------------------------------

// The first sine segment (or square of a lock-in channel) among the
// output channels, and its cycle duration.
bool SeqHasSine_22(Stimulation* seq, double& cycle) {
  for (int32_t i = 1; i <= Entries_Tree(seq); ++i) {
    StimChannel* c = ChannelAt(seq, i);
    // Only channels with DacMode 1 are searched, and SegmentClass 3 matches. A positive SineCycle
    // on the channel wins over the segment's duration.
    if (c->DacMode != 1) continue;
    for (int32_t k = 1; k <= Entries_Tree(c); ++k) {
      if (SegmentAt(c, k)->SegmentClass == 3) {
        cycle = c->SineCycle > 0 ? c->SineCycle : SegmentDuration_StimDecode(1, seq, c, SegmentAt(c, k));
        return true;
      }
    }
  }
  return false;
}

// The potentiostat channel the sequence drives: 0 the active one, 1 the
// second; -1 none.
int32_t GetOutputAmplifier_23(Stimulation* seq) {
  const StatoState& live = State_StatoTypes;
  const uint8_t other = live.ActiveChannel == 0 ? 1 : 0;
  for (int32_t i = 1; i <= Entries_Tree(seq); ++i) {
    const StimChannel* c = ChannelAt(seq, i);
    if (c->DacMode != 1) continue;
    // Channels are checked in order, so the first matching output decides. A match on the holding
    // output returns the active channel's number; a match on the second copy's DA returns the
    // other's.
    if (c->DacChannel == Settings_Setup.HoldOut) return live.ActiveChannel;
    if (live.DualChannel && c->DacChannel == States_StatoTypes[other].StimDac) return other;
  }
  return -1;
}

double MinValue_25(double a, double b) { return b < a ? b : a; }
double MaxValue_24(double a, double b) { return b > a ? b : a; }

// Without subtraction, the holding level seeds min and max so that the range always includes it;
// with subtraction the range starts empty. Only channels with DacMode 1 that drive this state's
// stimulus DA and have flag bit 0 set contribute. For kind 1 without the head board the result is
// made relative to holding. Returns FALSE for no channels or when the range collapses to a single
// value.
bool FindMinMaxAmplitudes_27(Stimulation* seq, const StatoState& state, double& min, double& max) {
  const bool galvanostatic = state.AmplMode == 1;
  const double holding = galvanostatic ? state.IInitial : state.EInitial;
  min = kMaxReal;
  max = -kMaxReal;
  const bool subtractOn = galvanostatic ? state.P.CurrentSubtractOn : state.P.VoltageSubtractOn;
  if (!subtractOn) min = max = holding;
  if (Entries_Tree(seq) == 0) return false;
  for (int32_t i = 1; i <= Entries_Tree(seq); ++i) {
    StimChannel* c = ChannelAt(seq, i);
    if (c->DacMode != 1 || c->DacChannel != state.StimDac || (c->StimFlags & 1) == 0) continue;
    double lo = kMaxReal, hi = -kMaxReal;
    GetVoltRange_StimDecode(seq, c, holding, lo, hi);
    min = MinValue_25(min, lo);
    max = MaxValue_24(max, hi);
  }
  if (Kind() == 1 && !VexaT_is_Active_State_StPPanel(state)) {
    min -= holding;
    max -= holding;
  }
  return min != max;
}

// The peak amplitude, with a 20% margin, picks the highest range index from 3 down whose factor
// keeps it below the DA maximum; 0 is taken when none fits. For example, if peak 1 V becomes 1.2 V
// and range 3's factor would give 12 V against a 10 V limit, range 2 is tried next.
uint8_t StP_StimToStimulusRange_29(Stimulation* seq, const StatoState& state) {
  double min = 0, max = 0;
  if (!FindMinMaxAmplitudes_27(seq, state, min, max)) return state.P.StimInScale;
  const double a = 1.2 * std::max(std::fabs(min), std::fabs(max));
  int32_t range = 3;
  while (range > 0 && a * StimInScaleToFactor_StPPanel(range) >= MaxOutVolts_TanqBase) --range;
  return uint8_t(range);
}

// An active booster, or no usable amplitude range, keeps the present current range. Otherwise the
// index starts at the panel's minimum-range index and is lowered while the scaled peak reaches the
// DA limit, stopping at the maximum-range index.
uint8_t StP_StimToCurrentRange_28(Stimulation* seq, const StatoState& state) {
  double min = 0, max = 0;
  if (state.BoosterActive || !FindMinMaxAmplitudes_27(seq, state, min, max)) return state.P.CurrentRange;
  const double a = 1.2 * std::max(std::fabs(min), std::fabs(max));
  int32_t range = MinCurrentRange_StPPanel(state.BoardVersion);
  const int32_t least = MaxCurrentRange_StPPanel(state.BoardVersion);
  while (range > least && a * RealCurrentGain_StPPanel(range) >= MaxOutVolts_TanqBase) --range;
  return uint8_t(range);
}

// Runs set with channel made active for the moment (when it is not).
template <typename Set>
void WithChannelActive(uint8_t channel, Set set) {
  const uint8_t prev = State_StatoTypes.ActiveChannel;
  if (channel != prev) SetActiveAmpl_StPPanel(channel);
  set();
  // The digitizer tables are refreshed while the channel is still active, before the previous
  // channel is restored.
  Services_PotDialog.updateAdcAndDacValues();
  if (channel != prev) SetActiveAmpl_StPPanel(prev);
}

void StatoP2_StimRanging_31(Stimulation* seq, const StatoState& state, uint8_t channel, bool& changed) {
  const uint8_t range = StP_StimToStimulusRange_29(seq, state);
  if (range == state.P.StimInScale) return;
  changed = true;
  WithChannelActive(channel, [&] {
    SetStimInScale_StPPanel(range);
    SetVoltageOutputAmplifierGain_StPPanel(range);
  });
}

void StP_SetCurrentRange_30(Stimulation* seq, const StatoState& state, uint8_t channel, bool& changed) {
  const uint8_t range = StP_StimToCurrentRange_28(seq, state);
  if (range == state.P.CurrentRange) return;
  changed = true;
  const bool active = channel == State_StatoTypes.ActiveChannel;
  WithChannelActive(channel, [&] { SetCurrentRange_StPPanel(range); });
  if (active) UpdateCurrentRange_PotDialog();
}

void StP_StimRanging_33(Stimulation* seq, const StatoState& state, uint8_t channel, bool& changed) {
  const bool p8 = VexaT_is_Active_State_StPPanel(state);
  // AmplMode 0 ranges the stimulus input and any other mode the current range; with the head board
  // active, neither is changed.
  if (state.AmplMode == 0) {
    // The head board ranges its stimulus by itself.
    if (!p8) StatoP2_StimRanging_31(seq, state, channel, changed);
  } else if (!p8) {
    StP_SetCurrentRange_30(seq, state, channel, changed);
  }
}

}  // namespace

// Hooks that other layers can replace; by default ADMeasure measures, nothing waits and nothing is
// zeroed.
void (*MeanAndRms_PotAuto)(int32_t, double, int32_t, double&, double&) = MeanAndRms_ADMeasure;
bool (*StatoLWaitsForRange_PotAuto)() = NotWaiting;
void (*ServiceZero_PotAuto)() = NoZero;

void SettleWait_PotAuto(double seconds) { Services_PotDialog.wait(seconds); }

// ---- Automatic ranging ---------------------------------------------------------

bool NoiseCancelsStep_PotAuto(double rms, double gainNow, double gainNext, double limit) {
  if (!(limit > 0) || !(gainNow > 0)) return false;
  return rms * gainNext / gainNow > limit;
}

// The thresholds are fractions of full scale, which is the monitor output's maximum divided by the
// present gain. A gain of 0 gives a full scale of 0, so only the upward test can fire. After the
// first call, started and up lock the direction, but noise above the RMS limit still forces a step
// up. A planned step down is dropped when the predicted noise would exceed the limit.
bool SingleAutoCurrentRange_11(double current, bool& up, bool& started) {
  if (!IsStato()) return false;
  const PotSettings& p = PotState_PotBase;
  const StatoState& s = State_StatoTypes;
  const double fullScale = s.CurrentGain > 0 ? MaxOutput() / s.CurrentGain : 0.0;
  const double upper = fullScale * p.AutoRangeMax;
  const double lower = fullScale * p.AutoRangeMin;
  bool change = false;
  const double a = std::fabs(current);
  if (a > upper && p.AutoRangeMax > 0) {
    if (!started || up) {
      up = true;
      change = true;
    }
  } else if (a < lower && p.AutoRangeMin > 0) {
    if (!started || !up) {
      up = false;
      change = true;
    }
  }
  if (!State_StimBase.Acquiring && p.AutoRangeRMS > 0) {
    double mean = 0, rms = 0;
    MeanAndRms_PotAuto(s.ImonAdc, 1e-5, 1000, mean, rms);
    if (rms > p.AutoRangeRMS) {
      up = true;
      change = true;
    } else if (change && !up) {
      double now = 0, next = 0;
      if (RangeGains(now, next) && NoiseCancelsStep_PotAuto(rms, now, next, p.AutoRangeRMS)) change = false;
    }
  }
  bool result = false;
  if (change) {
    const int32_t item = GetIRangeItem_89();
    const uint8_t before = ListValue_PotDialog(item);
    StepGain_PotDialog(up, false);
    // TRUE only when the range list really moved; a step at the end of the list leaves it
    // unchanged and ends the caller's loop. After a move the amplifier is flushed and given 0.2 s
    // to settle.
    if (ListValue_PotDialog(item) != before) {
      Flush_Amplifier();
      SettleWait_PotAuto(0.2);
      result = true;
    }
  }
  started = true;
  return result;
}

// Repeats single steps for at most 100 rounds or 0.6 s, reading the inputs again after each. It
// stops early when no step was made, or when manual standby comes on, which also breaks off and
// stops through the dialog services. For kind 5 a round's step is skipped while the Stato L hook
// reports waiting, and 0.25 s is allowed at the end if it still does. Always returns TRUE.
bool AutoCurrentRange_PotAuto() {
  const double deadline = GetTime_RealTime() + 0.6;
  UpdateAll_IOControls(0, true, false, false, true);
  bool up = false, started = false;
  bool standby = false;
  if (IsStato()) {
    for (int32_t guard = 0; guard < 100; ++guard) {
      if (!(Kind() == 5 && StatoLWaitsForRange_PotAuto())) {
        if (!SingleAutoCurrentRange_11(ScaledCurrentIn(), up, started)) break;
      }
      UpdateAll_IOControls(0, true, false, false, true);
      if (State_StatoTypes.ManualStandby) {
        standby = true;
        break;
      }
      if (GetTime_RealTime() > deadline) break;
    }
  }
  if (standby) {
    Services_PotDialog.breakAndStop();
  } else if (Kind() == 5 && StatoLWaitsForRange_PotAuto()) {
    SettleWait_PotAuto(0.25);
  }
  return true;
}

void CheckAutoCurrentRange_PotAuto() {
  // Makes at most one step, and only with the window open, no acquisition running, auto range on,
  // selection mode not 1 and the Stato L not waiting. Fresh up/started flags allow either
  // direction.
  if (!WindowOpen_PotDialog() || State_StimBase.Acquiring || !PotState_PotBase.AutoRange) return;
  if (ActiveSelectionMode_ModDialogTools == 1 || StatoLWaitsForRange_PotAuto()) return;
  bool up = false, started = false;
  SingleAutoCurrentRange_11(ScaledCurrentIn(), up, started);
}

// Both refusals are reported before returning, so a galvanostatic OCP state writes two lines.
void AutoZero_PotAuto() {
  const StatoState& s = State_StatoTypes;
  bool refused = false;
  if (s.AmplMode == 1) {
    WriteAlertLine_Hooks(" ## Auto Zero not allowed in Galvanostatic mode ## ");
    refused = true;
  }
  if (s.CellMode == 2) {
    WriteAlertLine_Hooks(" ## Auto Zero not allowed in OCP mode ## ");
    refused = true;
  }
  if (refused) return;
  if (P8Active()) {  // the head board zeroes itself
    AutoZero_PotP8();
    return;
  }
  // Unless the cell mode is already 1, it switches to cell mode 0 first; if that switch fails,
  // nothing is done. The holding value is then zeroed and the initial potential reapplied, kinds
  // other than 1 run the range sweep, and the remembered cell mode is restored.
  const uint8_t remembered = s.CellMode;
  if (remembered == 1 || SetAmplCellMode_PotDialog(0, s.AmplMode)) {
    State_StimBase.HoldingValue = 0;
    SetInitialPotential_PotDialog();
    Redraw_PotDialog(kInitU);
    UpdateInitDensity_PotDialog();
    if (Kind() != 1) StK_AutoZero_12();
    SetAmplCellMode_PotDialog(remembered, State_StatoTypes.AmplMode);
  }
}

// ---- Filters -----------------------------------------------------------------------

uint8_t StP_BandwidthToFilter_14(double b) {
  constexpr double kBelow[6] = {20.1, 600.1, 2000.1, 6000.1, 20000.1, 60000.1};
  for (uint8_t i = 0; i < 6; ++i)
    if (b < kBelow[i]) return i;
  return 6;
}

double StP_FilterToBandwidth_15(int32_t index) {
  // Indices outside 0..6 give 0.
  constexpr double kHertz[7] = {20, 600, 2000, 6000, 20000, 60000, 200000};
  return index >= 0 && index <= 6 ? kHertz[index] : 0.0;
}

// The thresholds are 10, 100 and 1000 Hz with a margin of 0.1, so 100 gives 1 and 100.2 gives 2.
uint8_t StK_VmonFilter_PotAuto(double b) { return b < 10.1 ? 0 : b < 100.1 ? 1 : b < 1000.1 ? 2 : 3; }

uint8_t StK_StimFilter_PotAuto(double b, bool variable) {
  // With the variable filter, lower bandwidths get higher indices: 10 below 1000.1 Hz, down to 5
  // below 10000.1 Hz, and 4 above that. The fixed table runs the other way, from 3 for the
  // narrowest to 0 above 50000.1 Hz.
  if (variable) {
    constexpr double kBelow[6] = {1000.1, 2000.1, 3000.1, 5000.1, 7000.1, 10000.1};
    for (uint8_t i = 0; i < 6; ++i)
      if (b < kBelow[i]) return uint8_t(10 - i);
    return 4;
  }
  return b < 500.1 ? 3 : b < 5000.1 ? 2 : b < 50000.1 ? 1 : 0;
}

void SetVmonBandwidth_PotAuto(uint8_t channel, double bandwidth, bool& notchDone) {
  if (Kind() == 1) {
    SetStPVmonBandwidth_16(channel, bandwidth);
  } else {
    SetStKVmonBandwidth_13(channel, bandwidth);
    SetStKNotchFilters_19(channel, bandwidth, notchDone);
  }
}

void SetCurrFilterFreq_PotAuto(uint8_t channel, double bandwidth, bool& changed, bool& notchDone,
                               double& oldBandwidth, double& newBandwidth) {
  if (Kind() == 1) {
    SetStPCurrFilterFreq_18(channel, bandwidth, changed, oldBandwidth, newBandwidth);
  } else {
    SetStKCurrFilterFreq_17(channel, bandwidth, changed, oldBandwidth, newBandwidth);
    SetStKNotchFilters_19(channel, bandwidth, notchDone);
  }
}

void SetStimFilter_PotAuto(double bandwidth) {
  if (Kind() == 1) {
    SetStPStimFilter_21(bandwidth);
  } else {
    SetStKStimFilter_20(bandwidth);
  }
}

// Runs only with AutoFilter set, AmplKind 0 and a positive filter factor. With a sine, the
// bandwidth is the filter factor per cycle, and twice that for the stimulus filter; otherwise it
// is the reciprocal of sample interval times filter factor, so 10 µs with factor 3 gives about
// 33333 Hz. The stimulus filter is set only when the sequence drives channel 0.
void SetFilterFactor_PotAuto(Stimulation* seq) {
  if (seq == nullptr || !Settings_Setup.AutoFilter || State_StimBase.AmplKind != 0 || !(seq->FilterFactor > 0))
    return;
  double cycle = 0;
  const bool sine = SeqHasSine_22(seq, cycle) && cycle > 0;
  const double plain = seq->SampleInterval > 0 ? 1.0 / (seq->SampleInterval * seq->FilterFactor) : 0.0;
  const int32_t out = GetOutputAmplifier_23(seq);
  if (out >= 0 && out != 1) SetStimFilter_PotAuto(sine ? 2.0 * seq->FilterFactor / cycle : plain);
  const double bandwidth = sine ? seq->FilterFactor / cycle : plain;
  const StatoState& live = State_StatoTypes;
  const uint8_t active = live.ActiveChannel;
  const uint8_t other = active == 0 ? 1 : 0;
  // One notch flag per channel, so a channel's current and voltage inputs set the notch only once
  // between them.
  bool notch[2] = {false, false};
  bool changed = false;
  double oldBandwidth = 0, newBandwidth = 0;
  const ProgramSettings& s = Settings_Setup;
  for (int32_t i = 1; i <= Entries_Tree(seq); ++i) {
    const StimChannel* c = ChannelAt(seq, i);
    if (c->AdcMode != 1) continue;
    if (c->AdcChannel == s.CurrentIn) {
      SetCurrFilterFreq_PotAuto(active, bandwidth, changed, notch[active & 1], oldBandwidth, newBandwidth);
    } else if (c->AdcChannel == s.VoltageIn) {
      SetVmonBandwidth_PotAuto(active, bandwidth, notch[active & 1]);
    } else if (live.DualChannel) {
      const StatoState& second = States_StatoTypes[other];
      if (c->AdcChannel == second.ImonAdc) {
        SetCurrFilterFreq_PotAuto(other, bandwidth, changed, notch[other], oldBandwidth, newBandwidth);
      } else if (c->AdcChannel == second.VmonAdc) {
        SetVmonBandwidth_PotAuto(other, bandwidth, notch[other]);
      }
    }
  }
  // The wait for the current filter to settle happens only after a change and when Tanq reports a
  // nonzero status.
  if (changed && Status_Tanq() != 0) WaitCurrFilterSettling_StKPanel(oldBandwidth, newBandwidth);
}

// ---- Sample interval and compression --------------------------------------------

double NearestSampleInterval_26(double interval, Stimulation* seq) {
  double si = NiceValue_Graph(interval, 2);
  if (!(si > 0)) si = interval;
  si = CheckSampleInterval_Tanq(si);
  if (seq != nullptr) {
    seq->SampleInterval = si;
    const double nearest = NearestSampleInterval_StimGen(seq);
    if (nearest > 0 && Finite(nearest)) si = nearest;
  }
  return si;
}

// Scans all channels. Channels with DacMode 0 contribute only a first duration and refuse a
// trailing continuous segment. Output channels collect DA-scaled voltage and scan-rate ranges and
// note ramps, sines, galvanostatic mode, and continuous and chirp segments. The interval comes
// from the fastest ramp, else from 32 points per sine cycle, else from the total length over 10000
// points (no output) or 80000 points.
bool SetAutoSample_PotAuto(Stimulation* seq, bool stimRanging, bool allowContinuous, StrOut message) {
  Clear_Strings(message);
  if (seq == nullptr) {
    Assign_Strings(message, "AutoSample: no segments found to use.");
    return false;
  }
  if (stimRanging) StimRanging_PotAuto(seq);
  const ProgramSettings& s = Settings_Setup;
  const StatoState& live = State_StatoTypes;
  const uint8_t other = live.ActiveChannel == 0 ? 1 : 0;
  // A holding output outside 0..13 falls back to DA 0 for the units-per-volt lookup.
  const int32_t hold = s.HoldOut >= 0 && s.HoldOut < 14 ? s.HoldOut : 0;
  const double units = DacUnitsPerVolt_TanqBase[hold];
  const double dacStep = units > 0 ? 1.0 / units : 0.0;
  double vMin = kMaxReal, vMax = -kMaxReal, rateMin = kMaxReal, rateMax = -kMaxReal;
  double firstDuration = 0, cycle = 0;
  bool ramp = false, sine = false, galvanostatic = false, noOutput = true, usable = false;
  for (int32_t i = 1; i <= Entries_Tree(seq); ++i) {
    StimChannel* c = ChannelAt(seq, i);
    const int32_t count = Entries_Tree(c);
    if (c->DacMode == 0) {
      if (!allowContinuous && count > 0) {
        StimSegment* last = SegmentAt(c, count);
        if (last->SegmentClass == 2) {
          Assign_Strings(message, "AutoSample: no \"Continuous\" segments allowed.");
          return false;
        }
        if (firstDuration <= 0) firstDuration = SegmentDuration_StimDecode(1, seq, c, last);
      }
      usable = true;
      continue;
    }
    noOutput = false;
    bool ramping = false;
    for (int32_t k = 1; k <= count; ++k) {
      StimSegment* g = SegmentAt(c, k);
      if (c->AmplMode == 2) galvanostatic = true;
      switch (g->SegmentClass) {
        case 1: ramping = true; break;
        case 2:
          if (!allowContinuous) {
            Assign_Strings(message, "AutoSample: no \"Continuous\" segments allowed.");
            return false;
          }
          if (firstDuration <= 0) firstDuration = SegmentDuration_StimDecode(1, seq, c, g);
          break;
        // A chirp segment is always refused, whatever allowContinuous says.
        case 5: Assign_Strings(message, "AutoSample: no \"Chirp\" segments allowed."); return false;
        case 3:
          if (!sine) {
            sine = true;
            cycle = c->SineCycle > 0 ? c->SineCycle : SegmentDuration_StimDecode(1, seq, c, g);
          }
          break;
        default: break;
      }
      usable = true;
    }
    if (count > 0) {
      double scale;
      if (c->DacChannel == s.HoldOut) {
        scale = IO_Digitizer.Dac[hold < kDacChannels_Digitizer ? hold : 0].Scale;
      } else if (live.DualChannel && c->DacChannel == States_StatoTypes[other].StimDac) {
        const int32_t d = States_StatoTypes[other].StimDac;
        scale = d >= 0 && d < kDacChannels_Digitizer ? IO_Digitizer.Dac[d].Scale : 1.0;
      } else {
        scale = ScaledDacValue_StimGen(1.0, c->DacChannel, true);
      }
      const double holding = PresentHolding_StimGen(seq, c, 1);
      double lo = kMaxReal, hi = -kMaxReal;
      GetVoltRange_StimDecode(seq, c, holding, lo, hi);
      if (lo <= hi) {
        vMin = MinValue_25(vMin, scale * lo);
        vMax = MaxValue_24(vMax, scale * hi);
      }
      if (ramping) {
        double rlo = 0, rhi = 0;
        GetScanrateRange_StimDecode(seq, c, holding, rlo, rhi);
        rateMin = MinValue_25(rateMin, scale * rlo);
        rateMax = MaxValue_24(rateMax, scale * rhi);
        ramp = true;
      }
    }
  }
  if (!usable) {
    Assign_Strings(message, "AutoSample: no segments found to use.");
    return false;
  }
  // A channel without output is counted once, by its first duration.
  double longest = 0;
  for (int32_t i = 1; i <= Entries_Tree(seq); ++i) {
    StimChannel* c = ChannelAt(seq, i);
    // Only output channels give template lengths; the longest is added to the first duration
    // found.
    if (c->DacMode != 0) longest = std::max(longest, MaxChannelTemplateLength_StimDecode(seq, c));
  }
  const double total = longest + firstDuration;
  double interval;
  if (ramp && rateMax > 0) {
    double step = dacStep;
    // For kind 1 without the head board, the DA step is converted through the stimulus factor: the
    // current-stimulus scale when galvanostatic, else the factor of the range the stimulus would
    // get. For example, a 0.3 mV step at factor 0.1 becomes 3 mV.
    if (Kind() == 1 && !P8Active()) {
      double factor = 1.0, offset = 0.0;
      if (galvanostatic) {
        GetCurrentStimScale_StPPanel(live.ActiveChannel, factor, offset);
      } else {
        factor = StimInScaleToFactor_StPPanel(StP_StimToStimulusRange_29(seq, live));
      }
      if (factor != 0 && Finite(factor)) step = dacStep / factor;
    }
    // For example, a 3 mV step at a maximum rate of 0.1 V/s gives 0.03 s, and times 0.4 that is 12
    // ms before rounding.
    interval = step / rateMax * 0.4;
  } else if (sine && cycle > 0) {
    interval = cycle / 32.0;
  } else {
    interval = noOutput ? total / 10000.0 : total / 80000.0;
  }
  double si = NearestSampleInterval_26(interval, seq);
  // Without a sine, the interval grows 2.5 times (rounded again each time) until the points fit
  // below MaxStimPoints, for at most 60 rounds.
  if (!sine) {
    const int32_t maxPoints = State_StimBase.MaxStimPoints;
    for (int32_t guard = 0; guard < 60 && si > 0 && std::llround(total / si) >= maxPoints; ++guard)
      si = NearestSampleInterval_26(si * 2.5, seq);
  }
  seq->SampleInterval = si;
  double points = si > 0 ? total / si : 0.0;
  int32_t compression = 1;
  if (!noOutput && !sine) {
    // Compression doubles while more than 10000 points remain and one compressed point stays under
    // 1 s. For example, 80000 points at 0.1 ms give compression 8 and 10000 points.
    while (points > 10000 && compression * si < 1.0) {
      compression *= 2;
      points /= 2;
    }
  }
  for (int32_t i = 1; i <= Entries_Tree(seq); ++i) {
    StimChannel* c = ChannelAt(seq, i);
    // Every input channel except modes 0 and 4 is reset to no compression, and the filter factor
    // becomes 3 times the compression. With compression 2 or more the mode is 3, and without a
    // sine three quarters of each group, counted in whole quarters, are skipped: compression 8
    // skips 6, compression 2 skips 0.
    if (c->AdcMode == 0 || c->AdcMode == 4) continue;
    seq->FilterFactor = 3.0 * compression;
    c->CompFactor = 1;
    c->CompSkip = 0;
    c->CompOffset = 0;
    c->CompMode = 0;
    if (compression >= 2) {
      c->CompFactor = compression;
      c->CompMode = 3;
      if (!sine) c->CompSkip = (compression / 4) * 3;
    }
  }
  return true;
}

// ---- Stimulus ranging ------------------------------------------------------------

void StimRanging_PotAuto(Stimulation* seq) {
  // Kind 1 only, with Pot_StimRange set. The second channel is ranged first, then the active one,
  // and each works on a copy of its state taken just before its own ranging.
  if (seq == nullptr || Kind() != 1 || !Settings_Setup.Pot_StimRange) return;
  bool changed = false;
  const uint8_t active = State_StatoTypes.ActiveChannel;
  if (State_StatoTypes.DualChannel) {
    const uint8_t other = active == 0 ? 1 : 0;
    const StatoState copy = States_StatoTypes[other];
    StP_StimRanging_33(seq, copy, other, changed);
  }
  const StatoState live = State_StatoTypes;
  StP_StimRanging_33(seq, live, active, changed);
  if (changed) {
    Redraw_PotDialog(kStimRange);
    Redraw_PotDialog(kSubtractionValue);
    Services_PotDialog.updateDebug();
  }
}

void CurrentToCurrentRange_PotAuto(double current, StatoState& state, uint8_t channel) {
  // Lowers the current range index from the present one while current times gain reaches the DA
  // limit, stopping at the panel's maximum-range index; it only moves in that direction. An active
  // head board or booster leaves the range unchanged.
  if (Kind() != 1 || VexaT_is_Active_State_StPPanel(state) || state.BoosterActive) return;
  int32_t range = state.P.CurrentRange;
  const int32_t least = MaxCurrentRange_StPPanel(state.BoardVersion);
  while (range > least && current * RealCurrentGain_StPPanel(range) >= MaxOutVolts_TanqBase) --range;
  if (range == state.P.CurrentRange) return;
  const bool active = channel == State_StatoTypes.ActiveChannel;
  WithChannelActive(channel, [&] { SetCurrentRange_StPPanel(range); });
  if (active) {
    UpdateCurrentRange_PotDialog();
    Services_PotDialog.updateDebug();
  }
}
