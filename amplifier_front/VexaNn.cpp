// The potentiostat's part in every series, sweep and data block of the
// acquisition engine. Everything runs on the main thread inside the
// engine's calls.
#include "amplifier_front/VexaNn.h"

#include <algorithm>
#include <cmath>

#include "acquisition/Digitizer.h"
#include "acquisition/StimCheckHooks.h"
#include "acquisition/StimRun.h"
#include "acquisition/StimRunSweep.h"
#include "amplifier_front/Amplifier.h"
#include "amplifier_front/PotAmplInit.h"
#include "amplifier_front/PotAuto.h"
#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotDialog.h"
#include "core/ClockGuard.h"
#include "core/RealTime.h"
#include "core/Tree.h"
#include "daq/TanqBase.h"
#include "datafile/AmplTree.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/StimDecode.h"
#include "datafile/TreeTools.h"
#include "dialogs/Alert.h"
#include "iocontrol/IOControls.h"
#include "numerics/VectorReal.h"
#include "pgf_editor/PgfHooks.h"
#include "potentiostat/stato_p/PotP8.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// Item numbers of the potentiostat dialog fields this file writes: the cell current and cell
// potential of either channel, chosen by ChannelIndex, and the two charge fields.
constexpr int32_t kICell1 = 22, kICell2 = 24, kUCell1 = 18, kUCell2 = 20;
constexpr int32_t kAnodicQ = 26, kCathodicQ = 29;
// Bits of a trace's DataKind: the current and potential monitor kinds are read here, and
// FixupClipping_VexaNn sets the clipped bit after a sweep.
constexpr uint16_t kCurrentTrace = 1u << 3, kVoltageTrace = 1u << 4, kClipped = 1u << 5;

uint8_t Kind() { return Settings_Setup.ActiveAmpl; }
// TRUE for amplifier kind 1 and for kinds 3 through 6; the charge integration and the clipping
// marks depend on it.
bool IsStato() {
  const uint8_t k = Kind();
  return k == 1 || (k >= 3 && k <= 6);
}
// Whether the stimulus unit is a current; CheckMode_VexaNn tests the holding output's channel
// restriction against this.
bool Galvanostatic() { return State_StimBase.StimUnitCode == 4; }
bool IsVexaT(const StatoState& s) { return Kind() == 1 && VexaT_is_Active_State_StPPanel(s); }

// The other channel's copy, NIL without a second channel.
StatoState* Other() {
  // SecondAmplifier_PotDialog sets other to the index of the second channel's entry in
  // States_StatoTypes when there is one.
  uint8_t other = 0;
  return SecondAmplifier_PotDialog(other) ? &States_StatoTypes[other] : nullptr;
}

// The last sample of the previous block of each trace of the sweep, the
// left end of the block's first trapezoid; 0 before the first block.
struct LastSample {
  const TraceRecord* trace;
  double value;
};
// Up to 64 traces at once keep their last sample here, looked up by the trace pointer.
LastSample lastSamples[64];
int32_t lastCount = 0;

double& LastOf(const TraceRecord* trace) {
  for (int32_t i = 0; i < lastCount; ++i)
    if (lastSamples[i].trace == trace) return lastSamples[i].value;
  // When all 64 slots are taken, counting restarts at slot 0, so entries from the new count on are
  // no longer found and a trace met again gets a fresh slot starting at 0.
  if (lastCount == int32_t(std::size(lastSamples))) lastCount = 0;
  lastSamples[lastCount] = {trace, 0.0};
  return lastSamples[lastCount++].value;
}

// A restriction of 1 allows only potentiostatic use, 2 only galvanostatic use, and any other value
// both; a refused mode beeps, shows an alert and returns FALSE so the sequence check stops.
bool ValidAmplMode_34(uint8_t restriction, bool galvanostatic) {
  if (restriction == 1 && galvanostatic) {
    Beep_Alert();
    OK_Alert("Channel is for Potentiostatic Mode only !");
    return false;
  }
  if (restriction == 2 && !galvanostatic) {
    Beep_Alert();
    OK_Alert("Channel is for Galvanostatic Mode only !");
    return false;
  }
  return true;
}

void FillVexaNTraceMode_33(TraceRecord* trace, const StatoState& s) {
  // AmplMode 1 is the galvanostatic case, so the trace holds the initial current; any other mode
  // stores the initial potential.
  if (s.AmplMode == 1) {
    trace->RecordingMode = 4;
    trace->Holding = s.IInitial;
  } else {
    trace->RecordingMode = 3;
    trace->Holding = s.EInitial;
  }
}

void ShowCell(int32_t item, double value, bool update) {
  // Nothing is written while the dialog is closed; the number is stored each block but drawn only
  // when the update period has passed.
  if (!WindowOpen_PotDialog()) return;
  SetNumber_PotDialog(item, value);
  if (update) Redraw_PotDialog(item);
}

// The block's trapezoids added to the state's charges.
void IntegrateData_28(StatoState& s, const TraceRecord* trace, const float* x, int32_t n, double before,
                      bool firstBlock, bool update) {
  // On a Stato kind the charge grows only while the cell is connected (CellMode 0); standby and
  // open circuit add nothing.
  if (IsStato() && s.CellMode != 0) return;
  const double half = 0.5 * trace->XInterval;
  double anodic = 0.0, cathodic = 0.0;
  // Each sample pair adds XInterval times their mean; the first pair joins the previous block's
  // last sample to x[0], unless firstBlock, where x[0] opens the first trapezoid. Example:
  // XInterval 0.001 with a = 2 and b = -4 gives q = 0.0005 * -2 = -0.001, so the cathodic charge
  // grows by 0.001.
  double a = firstBlock ? double(x[0]) : before;
  for (int32_t i = firstBlock ? 1 : 0; i < n; ++i) {
    const double b = x[i];
    const double q = half * (a + b);
    // The sign of each trapezoid, not of each sample, decides which charge it goes to; both totals
    // only ever grow.
    if (q >= 0) anodic += q;
    else cathodic -= q;
    a = b;
  }
  s.AnodicCharge += anodic;
  s.CathodicCharge += cathodic;
  if (update && WindowOpen_PotDialog()) {
    Redraw_PotDialog(kAnodicQ);
    Redraw_PotDialog(kCathodicQ);
  }
  // The integration time of the channel the state belongs to (index 1 for ActiveChannel 1, else 0)
  // restarts at 0 after each block.
  QTime_PotBase[s.ActiveChannel == 1 ? 1 : 0] = 0.0;
}

bool BreakMet(const StimChannel* c, const TraceRecord* trace, const float* x, int32_t n) {
  // Break modes 1 (above), 2 (below) and 3 (magnitude above) test every sample of the block; any
  // other mode never breaks.
  if (c->BreakMode < 1 || c->BreakMode > 3) return false;
  // The trace's zero level is taken off only when the channel's zero segment is 1 and the setup
  // subtracts zero.
  const double zero = c->ZeroSegment == 1 && Settings_Setup.SubtractZero ? trace->ZeroData : 0.0;
  const double level = c->BreakLevel;
  for (int32_t i = 0; i < n; ++i) {
    const double v = x[i];
    if (c->BreakMode == 1 && v - zero > level) return true;
    if (c->BreakMode == 2 && v - zero < level) return true;
    // Mode 3 compares the magnitude of the raw sample, less the zero level, with the break level.
    if (c->BreakMode == 3 && std::fabs(v) - zero > level) return true;
  }
  return false;
}

// ---- the engine's forms ----------------------------------------------------------------
bool HookStimFactor(int32_t dac, double& scale, double& offset) {
  // The engine's hooks take int32 channel numbers; these forms narrow them to int16 for the
  // _VexaNn procedures.
  return AmplStimFactor_VexaNn(int16_t(dac), scale, offset);
}
double HookCCMultiplier(int32_t dac) { return GetCCMultiplier_VexaNn(int16_t(dac)); }
double HookMaxDacVolt(int32_t dac, bool galvanostatic) { return MaxDacVolt_VexaNn(int16_t(dac), galvanostatic); }
bool HookIsStimDac(int32_t dac) { return IsStimDac_VexaNn(int16_t(dac)); }
bool HookFillAmplState(Stimulation* sequence, int32_t series, int32_t sweep) {
  return FillAmplState_VexaNn(sequence, series, sweep);
}
void HookTraceParams(TraceRecord* trace, StimChannel* channel) {
  // A missing trace or channel makes the hook do nothing, so the engine may call it for any trace.
  if (trace == nullptr || channel == nullptr) return;
  FillTraceParams_VexaNn(AqDescr_StimRun.StimCopy, trace, channel, channel->AdcChannel);
}
bool HookProcessData(TraceRecord* trace, float* data, int32_t first, int32_t count) {
  // TRUE lets acquisition go on; an empty block, or a trace without a stimulus source channel, is
  // not processed and never stops it.
  if (trace == nullptr || data == nullptr || count <= 0) return true;
  Stimulation* copy = AqDescr_StimRun.StimCopy;
  StimChannel* channel = copy != nullptr ? GetTraceADSource_StimDecode(trace, copy) : nullptr;
  if (channel == nullptr) return true;
  bool checkTime = true, update = false;
  double& last = LastOf(trace);
  // firstBlock is FALSE here: the first trapezoid starts at the 0 that FillTraceParams_VexaNn put
  // into the trace's slot, and later blocks start at the slot's stored last sample.
  const bool go = ProcessData_VexaNn(channel, trace, data + first, count, last, false, false, checkTime, update);
  // The block's last sample is kept for the next block of the same trace.
  last = data[first + count - 1];
  return go;
}
// Slow acquisition ranges the current after each due sample. A range
// change rewrites the stimulus DAC, which must keep the step the cell is
// at: the templates' samples up to the last one put out, not the end of
// the sweep, which may lie volts away.
bool HookAutoCurrentRange() {
  const AqDescr& d = AqDescr_StimRun;
  const int32_t outputs = d.StimCopy != nullptr ? d.StimCopy->ActualDacChannels : 0;
  // In slow acquisition only the points already put out count, limited to ActualPoints; example:
  // 120 of 500 done gives 120, so the DACs keep the 120th template sample.
  const int32_t points = d.SlowAcquisition ? std::min(d.SlowPointsDone, d.ActualPoints) : d.ActualPoints;
  // The engine's DacTemplates are handed on as int16 sample arrays, one for each output in
  // DacList.
  return AutoCurrentRange_VexaNn(reinterpret_cast<const int16_t* const*>(d.DacTemplates), d.DacList, outputs,
                                 points);
}
// After a sweep: the clipped current traces marked, then the amplifier
// mode the sequence asks to switch to.
void HookAfterSweep() {
  FixupClipping_VexaNn(AqDescr_StimRun.Sweep);
  // A positive switch selects amplifier mode 3, a negative one mode 4, and zero leaves the mode as
  // it is; the clipping marks are set before any mode switch.
  const int32_t modeSwitch = AqDescr_StimRun.AmplModeSwitch;
  if (modeSwitch > 0) SetMode_Amplifier(3);
  else if (modeSwitch < 0) SetMode_Amplifier(4);
}
void HookOutputVoltage(int32_t dac, double volts) { OutputVoltage_Amplifier(int16_t(dac), volts); }
void HookLastSegment(StimChannel* channel, double value, int32_t dac) { SetLastSegAmpl_VexaNn(channel, value, int16_t(dac)); }
int32_t HookCurrentRangeIndex() { return EIS_GetCurrentRangeIndex_Amplifier(nullptr); }

void HookFixupAdcFactor(TraceRecord* trace, bool slow, double& factor, double& offset) {
  if (trace == nullptr) return;
  Stimulation* copy = AqDescr_StimRun.StimCopy;
  const StimChannel* channel = copy != nullptr ? GetTraceADSource_StimDecode(trace, copy) : nullptr;
  // The AD channel is the stimulus channel's AdcChannel when the trace has a source in the running
  // sequence, else the trace's own SourceChannel.
  const int32_t adc = channel != nullptr ? channel->AdcChannel : trace->SourceChannel;
  FixupAdcFactor_VexaNn(trace, int16_t(adc), factor, offset, slow);
}

}  // namespace

bool IsImonAdc_VexaNn(StimChannel* c) {
  if (c == nullptr) return false;
  // The flag is cleared, then set only for an AD channel in use (AdcMode 1) that is the setup's
  // current input, or, when AmplKind is 0, the current monitor of the live or the second channel.
  c->IsImonAdc = false;
  if (c->AdcMode == 1) {
    const StatoState* o = Other();
    c->IsImonAdc = c->AdcChannel == Settings_Setup.CurrentIn ||
                   (State_StimBase.AmplKind == 0 &&
                    (c->AdcChannel == State_StatoTypes.ImonAdc || (o != nullptr && c->AdcChannel == o->ImonAdc)));
  }
  return c->IsImonAdc;
}

bool IsVmonAdc_VexaNn(StimChannel* c) {
  if (c == nullptr) return false;
  // Same test as IsImonAdc_VexaNn for the potential monitor, using the setup's voltage input and
  // the VmonAdc fields.
  c->IsVmonAdc = false;
  if (c->AdcMode == 1) {
    const StatoState* o = Other();
    c->IsVmonAdc = c->AdcChannel == Settings_Setup.VoltageIn ||
                   (State_StimBase.AmplKind == 0 &&
                    (c->AdcChannel == State_StatoTypes.VmonAdc || (o != nullptr && c->AdcChannel == o->VmonAdc)));
  }
  return c->IsVmonAdc;
}

bool IsStimDac_VexaNn(int16_t dac) {
  // The setup's holding output counts for any amplifier kind; the channels' own StimDac fields
  // count only when AmplKind is 0.
  if (dac == Settings_Setup.HoldOut) return true;
  if (State_StimBase.AmplKind != 0) return false;
  const StatoState* o = Other();
  return dac == State_StatoTypes.StimDac || (o != nullptr && dac == o->StimDac);
}

bool AmplStimFactor_VexaNn(int16_t dac, double& scale, double& offset) {
  // An out-of-range DA number returns FALSE with scale and offset untouched.
  if (dac < 0 || dac >= kDacChannels_Digitizer) return false;
  const DigitizerChannel& table = IO_Digitizer.Dac[dac];
  const StatoState& live = State_StatoTypes;
  const StatoState* o = Other();
  double s = 0.0, f = 0.0;
  // For kinds other than 1 the holding output uses the live state, and on kinds 3 and 4 the second
  // channel's StimDac uses that channel's state; any other DA returns FALSE.
  if (Kind() != 1) {
    const StatoState* st = nullptr;
    if (dac == Settings_Setup.HoldOut) st = &live;
    else if ((Kind() == 3 || Kind() == 4) && o != nullptr && dac == o->StimDac) st = o;
    if (st == nullptr) return false;
    const double cc = Settings_Setup.CCStimScale;
    // Galvanostatic channels scale by CurrentGain over the setup's CCStimScale (0 when that is
    // zero or not finite); potentiostatic ones take the digitizer table's scale. Example: gain 2
    // with CCStimScale 0.5 gives 4.
    if (st->AmplMode == 1) s = cc != 0.0 && std::isfinite(cc) ? st->CurrentGain / cc : 0.0;
    else s = table.Scale;
    f = table.Offset;
  } else {
    // Kind 1 matches the channel's own StimDac instead of the holding output; channel is the live
    // ActiveChannel or the second state's index in States_StatoTypes.
    const StatoState* st = dac == live.StimDac ? &live : (o != nullptr && dac == o->StimDac ? o : nullptr);
    if (st == nullptr) return false;
    const int32_t channel = st == &live ? live.ActiveChannel : (o - States_StatoTypes);
    // A Stato P8's amplifier board scales its stimulus by its own layer.
    if (IsVexaT(*st) && VexaT_is_Present_StPPanel()) {
      if (st->AmplMode == 1) GetCurrentStimScale_PotP8(s, f);
      else GetVoltageStimScale_PotP8(s, f);
    } else if (st->AmplMode == 1) {
      GetCurrentStimScale_StPPanel(channel, s, f);
      // The initial level is folded into the offset, so the DA puts out s times (stimulus minus
      // IInitial) plus f, and a stimulus equal to IInitial gives just f; the potentiostatic branch
      // does the same with EInitial.
      f -= s * st->IInitial;
    } else {
      GetVoltageStimScale_StPPanel(channel, s, f);
      f -= s * st->EInitial;
    }
  }
  // Scale and offset leave in DA units: the per-volt values times DacUnitsPerVolt_TanqBase of that
  // DA. Example: s = 0.1 at 3200 units per volt gives 320.
  const double perVolt = DacUnitsPerVolt_TanqBase[dac];
  scale = s * perVolt;
  offset = f * perVolt;
  return true;
}

double GetCCMultiplier_VexaNn(int16_t dac) {
  // Non-stimulus DAs get 1. Stimulus DAs get 0.2 on kinds 3 and 4, and on kind 1 unless the head
  // is a VexaT; a VexaT gets 1.0 and every other kind 5.0.
  if (!IsStimDac_VexaNn(dac)) return 1.0;
  const uint8_t k = Kind();
  if (k == 3 || k == 4) return 0.2;
  if (k == 1) return IsVexaT(State_StatoTypes) ? 1.0 : 0.2;
  return 5.0;
}

double GetMultiplier_VexaNn() {
  const StatoState& live = State_StatoTypes;
  const uint8_t k = Kind();
  // Current ranges 13 and 12 scale by 0.2 and 0.5, all others by 1; kinds 5 and 6 use 0.1 while
  // the booster is active instead. Kind 1 reads the P range, kinds 3 and 4 the K range.
  auto byRange = [](uint8_t range) { return range == 13 ? 0.2 : range == 12 ? 0.5 : 1.0; };
  if (k == 5 || k == 6) return live.BoosterActive ? 0.1 : 1.0;
  if (k == 3 || k == 4) return byRange(live.K.CurrentRange);
  if (k == 1 && !IsVexaT(live)) return byRange(live.P.CurrentRange);
  return 1.0;
}

// A stimulus DA in galvanostatic use may go to 50 V; every other case takes the stimulus base's
// MaxOutVolts.
double MaxDacVolt_VexaNn(int16_t dac, bool galvanostatic) {
  // The Stato P8 channel may give a limit of its own once its layer exists.
  if (IsStimDac_VexaNn(dac) && galvanostatic) return 50.0;
  return State_StimBase.MaxOutVolts;
}

bool CheckMode_VexaNn(Stimulation* sequence) {
  if (sequence == nullptr) return true;
  const ProgramSettings& cfg = Settings_Setup;
  const StatoState* o = Other();
  // Channels of the sequence are numbered from 1 to Entries_Tree and each is read as a
  // StimChannel.
  for (int32_t i = 1; i <= Entries_Tree(sequence); ++i) {
    auto* c = static_cast<StimChannel*>(Get_Tree(sequence, i));
    if (c->DacMode == 1) {
      // The holding output is checked against the global stimulus unit, the second channel's DA
      // against that channel's AmplMode; the first refused channel ends the check with FALSE.
      if (c->DacChannel == cfg.HoldOut) {
        if (!ValidAmplMode_34(c->AmplMode, Galvanostatic())) return false;
      } else if (o != nullptr && c->DacChannel == o->StimDac) {
        if (!ValidAmplMode_34(c->AmplMode, o->AmplMode == 1)) return false;
      }
    }
    // The monitor flags are rebuilt for every channel: the setup's inputs are tried first, and the
    // second channel's monitors are tested only if neither matches.
    c->IsImonAdc = false;
    c->IsVmonAdc = false;
    if (c->AdcMode == 1) {
      if (c->AdcChannel == cfg.CurrentIn || c->AdcChannel == cfg.VoltageIn) {
        c->IsImonAdc = c->AdcChannel == cfg.CurrentIn;
        c->IsVmonAdc = c->AdcChannel == cfg.VoltageIn;
      } else if (o != nullptr && (c->AdcChannel == o->ImonAdc || c->AdcChannel == o->VmonAdc)) {
        c->IsImonAdc = c->AdcChannel == o->ImonAdc;
        c->IsVmonAdc = c->AdcChannel == o->VmonAdc;
      }
    }
  }
  return true;
}

int32_t AddAmplSeries_VexaNn(Stimulation*, bool store) {
  FileTrees& t = CurrTree_TreeTools;
  // Returns 0 when the amplifier tree or its root is missing or a record cannot be created;
  // otherwise the new series number, which is its count under the root.
  if (!t.AmplTree || !t.AmplRoot) return 0;
  auto* series = static_cast<AmplSeriesRecord*>(Create_Tree(t.AmplTree, t.AmplRoot));
  if (series == nullptr) return 0;
  series->Mark = 0;
  series->SeriesNumber = Entries_Tree(t.AmplRoot);
  SetStore_Tree(series, store);
  // One state record per amplifier board, two only when AmplBoards is 2, numbered 1 and 2 with
  // Layout 1.
  const int32_t boards = Settings_Setup.AmplBoards == 2 ? 2 : 1;
  for (int32_t i = 1; i <= boards; ++i) {
    auto* state = static_cast<AmplStateRecord*>(Create_Tree(t.AmplTree, series));
    if (state == nullptr) return 0;
    state->Mark = 0;
    state->StateNumber = i;
    state->Layout = 1;
  }
  return series->SeriesNumber;
}

bool AddSolutions_VexaNn() { return true; }

void SetFilterFactor_VexaNn(Stimulation* sequence) { SetFilterFactor_PotAuto(sequence); }

bool FillAmplState_VexaNn(Stimulation*, int32_t seriesNumber, int32_t sweepIndex) {
  // Only sweep indices below 2 write the state; later sweeps of the series return TRUE without
  // touching it.
  if (sweepIndex >= 2) return true;
  AmplSeriesRecord* series = GetSeries_AmplTree(seriesNumber);
  if (series == nullptr) return false;
  const StatoState& live = State_StatoTypes;
  // The live state goes to record 2 when its ChannelIndex is nonzero, else to record 1, and the
  // second channel, if any, fills the other record. A missing series or own record returns FALSE;
  // a missing other record is skipped.
  const int32_t own = live.ChannelIndex != 0 ? 2 : 1;
  AmplStateRecord* node = GetState_AmplTree(seriesNumber, own);
  if (node == nullptr) return false;
  node->State = live;
  if (const StatoState* o = Other()) {
    if (AmplStateRecord* other = GetState_AmplTree(seriesNumber, own == 1 ? 2 : 1)) other->State = *o;
  }
  return true;
}

void FillTraceParams_VexaNn(Stimulation*, TraceRecord* trace, StimChannel* channel, int32_t adc) {
  if (trace == nullptr) return;
  const ProgramSettings& cfg = Settings_Setup;
  LastOf(trace) = 0.0;  // a new sweep's trace: its first trapezoid starts at 0
  trace->AmplIndex = 1;
  trace->CellPotential = cfg.CellPotential.Value;
  trace->SealResistance = cfg.SealResistance.Value;
  // Holding comes from the stimulus channel, 0 without one; on AmplKind 0 a monitor input of
  // either channel replaces it with that channel's initial current or potential.
  trace->Holding = channel != nullptr ? channel->Holding : 0.0;
  trace->PipetteResistance = cfg.PipetteResistance.Value;
  trace->GLeak = 0.0;
  trace->MConductance = 0.0;
  trace->ExternalSolution = cfg.ExtSols[0];
  if (State_StimBase.AmplKind == 0) {
    const StatoState& live = State_StatoTypes;
    if (live.ChannelIndex != 0) trace->AmplIndex = 2;
    if (adc == live.ImonAdc || adc == live.VmonAdc) {
      trace->Bandwidth = adc == live.ImonAdc ? live.CurrentBandwidth : live.VoltageBandwidth;
      FillVexaNTraceMode_33(trace, live);
    } else if (const StatoState* o = Other()) {
      // For an input of neither channel, AmplIndex still becomes the second channel's index when
      // one exists, while Bandwidth and the recording mode keep what the trace had.
      trace->AmplIndex = o->ChannelIndex != 0 ? 2 : 1;
      if (adc == o->ImonAdc || adc == o->VmonAdc) {
        trace->Bandwidth = adc == o->ImonAdc ? o->CurrentBandwidth : o->VoltageBandwidth;
        FillVexaNTraceMode_33(trace, *o);
      }
    }
  } else if (adc == cfg.CurrentIn) {
    // Other amplifier kinds give only the current input the setup's bandwidth. Afterwards, for
    // every kind, bit 1 of CompMode with a CompFactor above 1 divides the bandwidth; example:
    // 10000 with a factor of 4 becomes 2500.
    trace->Bandwidth = cfg.Bandwidth.Value;
  }
  if (channel != nullptr && (channel->CompMode & 2u) != 0 && channel->CompFactor > 1)
    trace->Bandwidth /= channel->CompFactor;
}

bool ProcessData_VexaNn(StimChannel* channel, TraceRecord* trace, const float* samples, int32_t count,
                        double before, bool stampTime, bool firstBlock, bool& checkTime, bool& update) {
  if (samples == nullptr || count <= 0 || channel == nullptr || trace == nullptr) return true;
  // The shown value is the mean of at most the last 16 samples; a block of 10 averages all 10.
  const int32_t tail = std::min<int32_t>(count, 16);
  const double m = Mean_VectorReal(samples + (count - tail), tail, false);
  StimBaseState& b = State_StimBase;
  // Only the first call with checkTime set decides update, from UpdateDelay since LastDataUpdate;
  // clearing the flag makes later blocks of the same round reuse that decision. The time is stored
  // only with stampTime.
  if (checkTime) {
    checkTime = false;
    const double now = GetTime_RealTime();
    update = Passed_ClockGuard(now, b.LastDataUpdate, PotState_PotBase.UpdateDelay);
    if (update && stampTime) b.LastDataUpdate = now;
  }
  const int32_t adc = channel->AdcChannel;
  if (adc >= 0 && adc < kAdcChannels_Digitizer) {
    double v = m;
    // The dialog's software current or potential correction is taken back off the mean before it
    // is turned into AD volts through the channel's offset and scale; a zero or non-finite scale
    // leaves the old AdcVolts.
    if ((trace->DataKind & kCurrentTrace) != 0) UndoCorrectCurrent_PotDialog(v);
    else if ((trace->DataKind & kVoltageTrace) != 0) UndoCorrectVoltage_PotDialog(v);
    const DigitizerChannel& t = IO_Digitizer.Adc[adc];
    if (t.Scale != 0.0 && std::isfinite(t.Scale)) b.AdcVolts[adc] = (v - t.Offset) / t.Scale;
    if (update) UpdateAdc_IOControls(adc);
  }
  const ProgramSettings& cfg = Settings_Setup;
  StatoState& live = State_StatoTypes;
  StatoState* o = Other();
  // Each input updates at most one dialog field; the setup's inputs belong to the live channel,
  // and the second state's monitors go to the field pair chosen by its ChannelIndex.
  if (adc == cfg.CurrentIn) ShowCell(live.ChannelIndex != 0 ? kICell2 : kICell1, m, update);
  else if (adc == cfg.VoltageIn) ShowCell(live.ChannelIndex != 0 ? kUCell2 : kUCell1, m, update);
  else if (o != nullptr && adc == o->ImonAdc) ShowCell(o->ChannelIndex != 0 ? kICell2 : kICell1, m, update);
  else if (o != nullptr && adc == o->VmonAdc) ShowCell(o->ChannelIndex != 0 ? kUCell2 : kUCell1, m, update);
  // Charges are integrated only for current inputs; the second channel never redraws the charge
  // fields.
  if (adc == cfg.CurrentIn) IntegrateData_28(live, trace, samples, count, before, firstBlock, update);
  else if (o != nullptr && adc == o->ImonAdc) IntegrateData_28(*o, trace, samples, count, before, firstBlock, false);
  // FALSE, meaning stop, when any sample of the block meets the channel's break condition.
  return !BreakMet(channel, trace, samples, count);
}

bool AutoCurrentRange_VexaNn(const int16_t* const* templates, const int16_t* dacs, int32_t templateCount,
                             int32_t points) {
  // The Stato P layer writes a channel's stimulus DAC from that channel's
  // stored copy: the pending value goes there, or the range change puts
  // the holding on the DAC in place of the stimulus.
  const StatoState& live = State_StatoTypes;
  // The stored copy of the active channel (index 1 for ActiveChannel 1, else 0) takes the pending
  // value for the live StimDac.
  StatoState& active = States_StatoTypes[live.ActiveChannel == 1 ? 1 : 0];
  StatoState* o = Other();
  for (int32_t i = 0; templates != nullptr && dacs != nullptr && i < templateCount && points > 0; ++i) {
    if (templates[i] == nullptr) continue;
    StatoState* s = dacs[i] == live.StimDac ? &active : (o != nullptr && dacs[i] == o->StimDac ? o : nullptr);
    if (s == nullptr) continue;
    // The pending value is the last sample already put out, at points - 1; a points value of 0 or
    // missing arrays set nothing.
    s->PendingStimDacValue = templates[i][points - 1];
    s->PendingStimDac = true;
  }
  const bool changed = AutoCurrentRange_PotAuto();
  // The pending flags are cleared after the range step, so later DAC writes use the stored copy
  // again.
  active.PendingStimDac = false;
  if (o != nullptr) o->PendingStimDac = false;
  return changed;
}

void SetLastSegAmpl_VexaNn(StimChannel* channel, double value, int16_t dac) {
  StimBaseState& b = State_StimBase;
  const StatoState& live = State_StatoTypes;
  StatoState* o = Other();
  // Bit 1 of StimFlags marks a level given relative to the holding.
  const bool relative = channel != nullptr && (channel->StimFlags & 2u) != 0;
  if (dac == Settings_Setup.HoldOut) {
    // On a kind 1 head that is not a VexaT, a relative level adds the current holding; example:
    // holding 0.2 and value 0.05 store 0.25.
    if (Kind() == 1 && !IsVexaT(live) && relative) value += b.HoldingValue;
    b.HoldingValue = value;
    SetVHold_Amplifier();
    if (WindowOpen_PotDialog()) Redraw_PotDialog(kUCell1);
  } else if (o != nullptr && dac == o->StimDac) {
    const bool galvanostatic = o->AmplMode == 1;
    double base = galvanostatic ? o->IInitial : o->EInitial;
    // The second channel adds its initial current or potential when the channel depends on
    // holding, and the holding is then set with mode 4 when galvanostatic, else 3; a kind 1 head
    // that is not a VexaT then refreshes that channel's AD and DA values.
    if (Kind() == 1 && !IsVexaT(*o) && channel != nullptr && channel->DependsOnHolding) value += base;
    DoSetVHold_Amplifier(dac, galvanostatic ? 4 : 3, value, 0.0, base, o->EInitial, o->IInitial);
    if (Kind() == 1 && !IsVexaT(*o)) StatoP_RefreshAdcAndDacValues_PotAmplInit(uint8_t(o - States_StatoTypes));
  } else {
    // Any other DA just gets the value as a voltage.
    OutputVoltage_Amplifier(dac, value);
  }
}

void FixupClipping_VexaNn(SweepRecord* sweep) {
  if (sweep == nullptr || !IsStato()) return;
  // The overload state is checked before the traces are marked; only current traces with AmplIndex
  // 1 or 2 can be marked clipped.
  CheckOverload_PotDialog(false);
  const StatoState& live = State_StatoTypes;
  const StatoState* o = Other();
  for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
    auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, i));
    if ((trace->DataKind & kCurrentTrace) == 0) continue;
    const int32_t index = trace->AmplIndex;
    if (index != 1 && index != 2) continue;
    // Index 1 belongs to the live state when its ChannelIndex is 0, and index 2 when it is
    // nonzero; the other index reads the second channel's overload, which is FALSE without one.
    const bool own = (index == 1 && live.ChannelIndex == 0) || (index == 2 && live.ChannelIndex != 0);
    const bool overload = own ? live.Overload : (o != nullptr && o->Overload);
    if (overload) trace->DataKind = uint16_t(trace->DataKind | kClipped);
  }
}

void UpdateAfterAq_VexaNn() {
  if (!WindowOpen_PotDialog()) return;
  // After acquisition the four cell fields are redrawn, so the last stored values show even where
  // ShowCell only stored them.
  for (int32_t item : {kICell1, kUCell1, kICell2, kUCell2}) Redraw_PotDialog(item);
}

void FixupAdcFactor_VexaNn(TraceRecord* trace, int16_t adc, double& factor, double& offset, bool raw) {
  if (trace == nullptr) return;
  // AD units per volt as the engine took them for the trace's data
  // factor; an interface that gives none counts as the 16-bit converter
  // of +-10.24 V, so no infinity reaches the samples.
  double perVolt = adc >= 0 && adc < int16_t(std::size(AdcUnitsPerVolt_TanqBase)) ? AdcUnitsPerVolt_TanqBase[adc] : AdcUnitsPerVolt_TanqBase[0];
  // 32768 units over 10.24 V gives the 3200 used here.
  if (!(perVolt > 0.0) || !std::isfinite(perVolt)) perVolt = 3200.0;
  // Raw samples are volts already, so f is 1; AD units are divided by the units per volt.
  const double f = raw ? 1.0 : 1.0 / perVolt;
  double scale = 1.0, adOffset = 0.0;
  if (adc >= 0 && adc < kAdcChannels_Digitizer) {
    scale = IO_Digitizer.Adc[adc].Scale;
    adOffset = IO_Digitizer.Adc[adc].Offset;
  }
  const bool monitor = (trace->DataKind & (kCurrentTrace | kVoltageTrace)) != 0;
  // A Stato P's read offset is in channel units (it carries the software
  // current and potential corrections); other kinds give it in AD volts.
  if (Kind() == 1 && monitor) offset += adOffset;
  else offset = (offset + adOffset) * scale;
  // Example: scale 2 at 3200 units per volt turns a factor of 1 into 2 / 3200 = 0.000625.
  factor *= scale * f;
}

void SetDefaultSettings_VexaNn() {
  ProgramSettings& s = Settings_Setup;
  // TestTrigMode is reset for every kind; on AmplKind 0 the setup's inputs, holding output and
  // board version follow the live state, and the three stimulus and monitor scales become 1.
  s.TestTrigMode = 0;
  if (State_StimBase.AmplKind == 0) {
    const StatoState& live = State_StatoTypes;
    s.CurrentIn = live.ImonAdc;
    s.VoltageIn = live.VmonAdc;
    s.HoldOut = live.StimDac;
    s.LastVxN = char(live.BoardVersion);
    s.VCStimScale = s.CCStimScale = s.VmonInScale = 1.0;
  } else {
    s.LastVxN = 0;
  }
}

void Install_VexaNn() {
  // The series and sweep entries of the acquisition engine and the stimulus check's variables are
  // set here; both CCMultiplier variables get the same procedure, so the preview and the check use
  // the same factor.
  StimRunServices& r = Services_StimRun;
  r.AddAmplSeries = AddAmplSeries_VexaNn;
  r.FillAmplState = HookFillAmplState;
  r.FillTraceParams = HookTraceParams;
  r.SetFilterFactor = SetFilterFactor_VexaNn;
  r.AddAmplSolutions = AddSolutions_VexaNn;
  // A recorded trace's range is its input's range through the current
  // range in effect, so a nA current is not shown on the scale of volts.
  r.AdcYRange = [](int32_t adc) { return GetYRange_Amplifier(int16_t(adc)); };
  // A recorded trace gets the working scale a load would give it (current
  // density through the electrode area, the potential offsets); only the
  // memory-only working factor and offset change, no stored field.
  r.SetDataFactor = [](TraceRecord* trace) { GetDataFactor_Amplifier(trace, true); };
  StimRunSweepServices& w = SweepServices_StimRun;
  w.ProcessData = HookProcessData;
  w.FixupAdcFactor = HookFixupAdcFactor;
  w.UpdateAfterAq = UpdateAfterAq_VexaNn;
  w.AutoCurrentRange = HookAutoCurrentRange;
  w.UpdateAmplifierSettings = HookAfterSweep;
  w.OutputVoltage = HookOutputVoltage;
  w.SetLastSegAmpl = HookLastSegment;
  w.CurrentRangeIndex = HookCurrentRangeIndex;
  // FlushAmplifier goes straight to the amplifier's own flush.
  w.FlushAmplifier = Flush_Amplifier;
  // The stimulus preview limits galvanostatic levels as the generator does.
  CCMultiplier_PgfHooks = HookCCMultiplier;
  CheckMode_StimCheckHooks = CheckMode_VexaNn;
  IsStimDac_StimCheckHooks = HookIsStimDac;
  IsImonAdc_StimCheckHooks = IsImonAdc_VexaNn;
  AmplStimFactor_StimCheckHooks = HookStimFactor;
  GetCCMultiplier_StimCheckHooks = HookCCMultiplier;
  MaxDacVolt_StimCheckHooks = HookMaxDacVolt;
}
