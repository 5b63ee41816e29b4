// The potentiostat's channels in the settings' channel records and in the
// digitizer's tables: which AD inputs carry the current and potential
// monitors and the multiplexer, which DA output the stimulus, under which
// names and scales; and the potentiostat state stored with a trace.
#include <cmath>

#include "acquisition/Digitizer.h"
#include "amplifier_front/PotAmplInit.h"
#include "amplifier_front/PotDialog.h"
#include "amplifier_front/VexaNn.h"
#include "core/Tree.h"
#include "datafile/AmplTree.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "potentiostat/stato_k/StKPanel.h"
#include "potentiostat/stato_p/PotP8.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

namespace {

ProgramSettings& S() { return Settings_Setup; }

// These are the bounds of the digitizer tables. Every table write below checks them, so a negative
// or too-large channel number is silently skipped.
bool AdcOk(int32_t adc) { return adc >= 0 && adc < kAdcChannels_Digitizer; }
bool DacOk(int32_t dac) { return dac >= 0 && dac < kDacChannels_Digitizer; }

// Reciprocal used for scales; zero, infinity or NaN give 1.0 instead, so a CurrentGain of 0 yields
// a scale of 1.
double Inverse(double x) { return x != 0.0 && std::isfinite(x) ? 1.0 / x : 1.0; }

// The monitor names of trace-kind class 1.
const char* MonitorName(int32_t n) {
  // Even n is a current monitor and odd n a potential monitor. With one board only n & 1 counts,
  // so n = 3 gives E-mon; with two boards n = 3 gives Emon-2. Values outside 0..3 give an empty
  // name.
  static const char* const one[2] = {"I-mon", "E-mon"};
  static const char* const two[4] = {"Imon-1", "Emon-1", "Imon-2", "Emon-2"};
  if (n < 0 || n > 3) return "";
  return S().AmplBoards == 2 ? two[n] : one[n & 1];
}

// An out-of-range AD number leaves the settings' records untouched.
void FillAdc(int32_t adc, double value, const char* name, const char* unit, uint8_t source) {
  if (AdcOk(adc)) FillParameter_10(S().AdcTheo[adc], value, StrIn::C(name), StrIn::C(unit), source);
}
void FillDa(int32_t dac, double scale, const char* name) {
  if (DacOk(dac)) FillDac_11(S().DacTheo[dac], scale, 0.0, StrIn::C(name), "V");
}

// These fixed channel numbers are used when switching to a family whose channels do not come from
// a potentiostat state.
void SetChannelDefaults() {
  S().VoltageIn = 5;
  S().CurrentIn = 6;
  S().HoldOut = 3;
}

struct Pair {
  // The defaults form an identity pair.
  double scale = 1.0;
  double offset = 0.0;
};
struct Scales {
  Pair vStim, iStim, vRead, iRead;
};

// The four pairs of a Stato P channel: the Stato P8's second channel, its
// amplifier board, scales by the board's own layer while the board is
// present; every other channel by the Stato P layer.
Scales StatoPScales(int32_t channel) {
  Scales s;
  if (channel == 1 && VexaT_is_Present_StPPanel()) {
    GetVoltageStimScale_PotP8(s.vStim.scale, s.vStim.offset);
    GetCurrentStimScale_PotP8(s.iStim.scale, s.iStim.offset);
    GetVoltageReadScale_PotP8(s.vRead.scale, s.vRead.offset);
    GetCurrentReadScale_PotP8(s.iRead.scale, s.iRead.offset);
    return s;
  }
  GetVoltageStimScale_StPPanel(channel, s.vStim.scale, s.vStim.offset);
  GetCurrentStimScale_StPPanel(channel, s.iStim.scale, s.iStim.offset);
  GetVoltageReadScale_StPPanel(channel, s.vRead.scale, s.vRead.offset);
  GetCurrentReadScale_StPPanel(channel, s.iRead.scale, s.iRead.offset);
  return s;
}

// SetAdcTable and SetDacTable write only the digitizer's table. WriteBackAdc and WriteBackDac then
// copy the same values into the settings' records, so both agree.
void SetAdcTable(int32_t adc, const Pair& p) {
  if (!AdcOk(adc)) return;
  IO_Digitizer.Adc[adc].Scale = p.scale;
  IO_Digitizer.Adc[adc].Offset = p.offset;
}
void SetDacTable(int32_t dac, const Pair& p) {
  if (!DacOk(dac)) return;
  IO_Digitizer.Dac[dac].Scale = p.scale;
  IO_Digitizer.Dac[dac].Offset = p.offset;
}
// The settings' AD record takes the digitizer's scale and offset.
void WriteBackAdc(int32_t adc) {
  if (!AdcOk(adc)) return;
  ChannelParam& r = S().AdcTheo[adc];
  // In an AD record, Value and StoredValue hold the scale.
  r.StoredValue = r.Value = IO_Digitizer.Adc[adc].Scale;
  r.Offset = IO_Digitizer.Adc[adc].Offset;
}
void WriteBackDac(int32_t dac) {
  if (!DacOk(dac)) return;
  S().DacTheo[dac].Scale = IO_Digitizer.Dac[dac].Scale;
  S().DacTheo[dac].Offset = IO_Digitizer.Dac[dac].Offset;
}

void Name(DigitizerChannel& c, const char* name, const char* unit) {
  Assign_Strings(StrOut(c.Name, int32_t(sizeof c.Name) - 1), StrIn::C(name));
  Assign_Strings(StrOut(c.Unit, int32_t(sizeof c.Unit) - 1), StrIn::C(unit));
}

// The other stored channel of a series: the sister node of state.
const StatoState* OtherStored(const AmplStateRecord* node) {
  // The state of the node's next sister, or null when there is none.
  void* sister = NextSister_Tree(const_cast<AmplStateRecord*>(node));
  return sister != nullptr ? &static_cast<AmplStateRecord*>(sister)->State : nullptr;
}

bool BelongsToOther(const StatoState& s, int32_t amplIndex) {
  // In a dual-channel stored state, ChannelIndex 1 asked for amplifier 1, or ChannelIndex 0 asked
  // for amplifier 2 or higher, means the sister holds the wanted state.
  return s.DualChannel && ((s.ChannelIndex == 1 && amplIndex == 1) || (s.ChannelIndex == 0 && amplIndex > 1));
}

}  // namespace

void FillDac_11(DacChannel& record, double scale, double offset, StrIn name, StrIn unit) {
  // Names and units are truncated to the record's buffers, keeping one byte in reserve.
  Assign_Strings(StrOut(record.Name, int32_t(sizeof record.Name) - 1), name);
  Assign_Strings(StrOut(record.Unit, int32_t(sizeof record.Unit) - 1), unit);
  record.Scale = scale;
  record.Offset = offset;
}

void FillParameter_10(ChannelParam& record, double value, StrIn name, StrIn unit, uint8_t source) {
  Assign_Strings(StrOut(record.Name, int32_t(sizeof record.Name) - 1), name);
  Assign_Strings(StrOut(record.Unit, int32_t(sizeof record.Unit) - 1), unit);
  // Value and StoredValue both start at value with an identity scale.
  record.Value = record.StoredValue = value;
  record.Scale = 1.0;
  record.Offset = 0.0;
  const uint8_t k = S().ActiveAmpl;
  const bool controlled = k == 1 || (k >= 3 && k <= 6);
  // Source 17 becomes 16 (the manual value) unless the active kind is 1 or 3 to 6.
  record.Source = source == 17 && !controlled ? 16 : source;
}

// AD number 18 maps to 7; every other number passes unchanged.
int32_t GetLocMuxAdc_PotAmplInit(int32_t adc) { return adc == 18 ? 7 : adc; }

// The channels come from the live state: VmonAdc, ImonAdc and StimDac become the settings'
// voltage, current and holding channels. In dual-channel mode each of the two channel copies gets
// its own stimulus DA and monitor records. For example, with two boards set, copy 1 names its
// current monitor Imon-2.
void UpdateStatoKSettings_12() {
  ProgramSettings& s = S();
  const StatoState& live = State_StatoTypes;
  s.VoltageIn = live.VmonAdc;
  s.CurrentIn = live.ImonAdc;
  s.HoldOut = live.StimDac;
  FillAdc(GetLocMuxAdc_PotAmplInit(live.MuxAdc), 1.0, "Mux", "V", 17);
  // The DA scale is the reciprocal of the stimulus scale, so VCStimScale 0.1 gives 10.
  const double stim = Inverse(s.VCStimScale);
  if (live.DualChannel) {
    static const char* const stimName[2] = {"Stim-disk", "Stim-ring"};
    for (int32_t c = 0; c < 2; ++c) {
      const StatoState& copy = States_StatoTypes[c];
      FillDa(copy.StimDac, stim, stimName[c]);
      FillAdc(copy.VmonAdc, s.VmonInScale, MonitorName(2 * c + 1), "V", 17);
      FillAdc(copy.ImonAdc, Inverse(copy.CurrentGain), MonitorName(2 * c), "A", 17);
    }
  } else {
    FillDa(live.StimDac, stim, "Stim-out");
    FillAdc(live.VmonAdc, s.VmonInScale, MonitorName(1), "V", 17);
    FillAdc(live.ImonAdc, Inverse(live.CurrentGain), MonitorName(0), "A", 17);
  }
}

// Kinds 1, 3 and 4 follow the potentiostat state. Kinds 5 and 6 reset to the default channels only
// when coming from outside that pair. Any other kind resets them whenever the kind differs from
// OldAmpl.
void UpdateAmplifierSettings_13(uint8_t kind) {
  ProgramSettings& s = S();
  s.ActiveAmpl = kind;
  if (kind == 1 || kind == 3 || kind == 4) {
    UpdateStatoKSettings_12();
    return;
  }
  const double stim = Inverse(s.VCStimScale);
  if (kind == 5 || kind == 6) {
    if (s.OldAmpl != 5 && s.OldAmpl != 6) SetChannelDefaults();
    FillDa(s.HoldOut, stim, "Stim-out");
    FillAdc(s.VoltageIn, s.VmonInScale, "VoltageIn", "V", 17);
    FillAdc(s.CurrentIn, 1.0, "CurrentIn", "A", 17);
    FillParameter_10(s.Bandwidth, 10.0, "Bandwidth", "Hz", 17);
    return;
  }
  const bool changed = s.ActiveAmpl != s.OldAmpl;
  if (changed) SetChannelDefaults();
  FillDa(s.HoldOut, stim, "Stim-out");
  FillAdc(s.VoltageIn, s.VmonInScale, "VoltageIn", "V", 16);
  // The current input keeps its previous source only when the kind is unchanged and the
  // current-gain table is loaded; otherwise it falls back to 16.
  const uint8_t source = !changed && IO_Digitizer.IGainTableLoaded ? s.IGain.Source : 16;
  FillAdc(s.CurrentIn, 1.0, "CurrentIn", "A", source);
}

// Channels above 1 are ignored. The stimulus DA takes the current-stimulus pair in AmplMode 1 and
// the voltage pair otherwise; the settings' records then copy the new tables.
void StatoP_RefreshAdcAndDacValues_PotAmplInit(uint8_t channel) {
  if (channel > 1) return;
  const StatoState& copy = States_StatoTypes[channel];
  const bool galvanostatic = copy.AmplMode == 1;
  const Scales sc = StatoPScales(channel);
  SetAdcTable(copy.VmonAdc, sc.vRead);
  SetAdcTable(copy.ImonAdc, sc.iRead);
  SetDacTable(copy.StimDac, galvanostatic ? sc.iStim : sc.vStim);
  WriteBackDac(copy.StimDac);
  WriteBackAdc(copy.VmonAdc);
  WriteBackAdc(copy.ImonAdc);
}

// The kind sets the stimulus and monitor scales first. Kind 5 uses 0.1 with external input 1 and
// 1.0 otherwise, kinds 3 and 4 use the panel's factor, and kind 1 for a channel other than the
// active one only refreshes that channel and returns. Every AD record with source 16 is then
// copied into the digitizer, and the voltage, current and holding channels are named and scaled.
// Family-specific scales overwrite these before they are written back.
void UpdateAdcAndDacValues_PotAmplInit(uint8_t channel) {
  ProgramSettings& s = S();
  const StatoState& live = State_StatoTypes;
  const uint8_t kind = s.ActiveAmpl;
  const bool galvanostatic = State_StimBase.StimUnitCode == 4;
  Scales sc;
  switch (kind) {
    case 5:
      s.VCStimScale = live.K.ExternalInput == 1 ? 0.1 : 1.0;
      s.CCStimScale = s.VmonInScale = s.VCStimScale;
      break;
    case 3:
    case 4:
      s.VCStimScale = GetVoltageStimFactor_StKPanel();
      s.CCStimScale = s.VmonInScale = s.VCStimScale;
      break;
    case 1:
      if (channel != live.ActiveChannel) {
        StatoP_RefreshAdcAndDacValues_PotAmplInit(channel);
        return;
      }
      // sc stays at identity pairs for every kind except 1, and only kind 1 uses it below.
      sc = StatoPScales(channel);
      s.VCStimScale = sc.vStim.scale;
      s.CCStimScale = sc.iStim.scale;
      s.VmonInScale = sc.vRead.scale;
      break;
    default: break;
  }
  DigitizerIO& io = IO_Digitizer;
  for (int32_t i = 0; i < kAdcChannels_Digitizer; ++i) {
    if (s.AdcTheo[i].Source != 16) continue;
    io.Adc[i].Scale = s.AdcTheo[i].Value;
    io.Adc[i].Offset = s.AdcTheo[i].Offset;
  }
  const int32_t v = s.VoltageIn, c = s.CurrentIn, h = s.HoldOut;
  if (AdcOk(v)) {
    Name(io.Adc[v], s.AdcTheo[v].Name, "V");
    io.Adc[v].Scale = s.VmonInScale;
    io.Adc[v].Offset = 0.0;
  }
  if (AdcOk(c)) {
    Name(io.Adc[c], s.AdcTheo[c].Name, "A");
    io.Adc[c].Scale = s.AdcTheo[c].Value;
    io.Adc[c].Offset = 0.0;
  }
  if (DacOk(h)) {
    const bool p8 = VexaT_is_Active_StPPanel();
    // With kind 1 and no active P8 board the DA holding is 0; in every other case it is the
    // stimulus holding value.
    io.Dac[h].Holding = kind == 1 && !p8 ? 0.0 : State_StimBase.StimDacHolding;
    Name(io.Dac[h], s.DacTheo[h].Name, "V");
    io.Dac[h].Scale = Inverse(s.VCStimScale);
    io.Dac[h].Offset = 0.0;
  }
  if (kind == 1 || kind == 3 || kind == 4) {
    if (kind == 1) {
      SetAdcTable(v, sc.vRead);
      SetAdcTable(c, sc.iRead);
      SetDacTable(h, galvanostatic ? sc.iStim : sc.vStim);
    } else {
      // For kinds 3 and 4 the current scale is the reciprocal gain, and the DA scale is the VexaNn
      // multiplier when StimUnitCode is 4.
      if (AdcOk(c)) io.Adc[c].Scale = Inverse(live.CurrentGain);
      if (AdcOk(v)) io.Adc[v].Offset = 0.0;
      if (DacOk(h)) io.Dac[h].Scale = galvanostatic ? GetMultiplier_VexaNn() : Inverse(s.VCStimScale);
    }
    WriteBackAdc(v);
    WriteBackAdc(c);
    WriteBackDac(h);
    const int32_t mux = GetLocMuxAdc_PotAmplInit(live.MuxAdc);
    // The multiplexer input is always read as plain volts with an identity scale, in both the
    // table and the settings.
    if (AdcOk(mux)) {
      Name(io.Adc[mux], "Mux", "V");
      io.Adc[mux].Scale = 1.0;
      io.Adc[mux].Offset = 0.0;
      s.AdcTheo[mux].StoredValue = s.AdcTheo[mux].Value = 1.0;
      s.AdcTheo[mux].Offset = 0.0;
    }
  } else if (DacOk(h)) {
    io.Dac[h].Scale = Inverse(galvanostatic ? s.CCStimScale : s.VCStimScale);
    s.DacTheo[h].Scale = io.Dac[h].Scale;
  }
  // IGain holds the magnitude of the current scale, so a negative scale still gives a positive
  // gain.
  if (AdcOk(c)) s.IGain.Value = std::fabs(io.Adc[c].Scale);
}

uint8_t GetAmplIndex_PotAmplInit(const TraceRecord* trace) {
  // A null trace gives 1; an AmplIndex of 2 or more is clamped to 2, and anything lower gives 1.
  if (trace == nullptr) return 1;
  return trace->AmplIndex >= 2 ? 2 : 1;
}

const StatoState* StatoState_PotAmplInit(int32_t seriesKey, int32_t amplIndex) {
  // An index of zero or below finds nothing.
  if (amplIndex <= 0) return nullptr;
  const AmplStateRecord* node = GetState_AmplTree(seriesKey, amplIndex);
  // A one-channel series keeps one state, whatever channel asks.
  if (node == nullptr && amplIndex > 1) node = GetState_AmplTree(seriesKey, 1);
  if (node == nullptr) return nullptr;
  if (BelongsToOther(node->State, amplIndex)) return OtherStored(node);
  return &node->State;
}

bool GetStatoState_PotAmplInit(const TraceRecord* trace, bool live, const StatoState*& state) {
  state = nullptr;
  // Only traces recorded from an amplifier monitor carry a state.
  if (trace == nullptr || (trace->DataKind & ((1u << 3) | (1u << 4))) == 0) return false;
  // In live mode, when a second amplifier is reported and the trace's source channel is one of its
  // monitor inputs, that copy is returned. Otherwise the live state is returned, whatever the
  // trace.
  if (live) {
    uint8_t other = 0;
    if (SecondAmplifier_PotDialog(other)) {
      const StatoState& copy = States_StatoTypes[other];
      if (trace->SourceChannel == copy.ImonAdc || trace->SourceChannel == copy.VmonAdc) {
        state = &copy;
        return true;
      }
    }
    state = &State_StatoTypes;
    return true;
  }
  // For stored data the series is the trace's grandparent in the tree. Its AmplStateSeries key and
  // the trace's amplifier index look up the stored state.
  void* sweep = GetParent_Tree(const_cast<TraceRecord*>(trace));
  auto* series = sweep != nullptr ? static_cast<SeriesRecord*>(GetParent_Tree(sweep)) : nullptr;
  if (series == nullptr) {
    WriteAlertLine_TermIO("GetStatoState: Trace without Series!");
    return false;
  }
  const int32_t index = GetAmplIndex_PotAmplInit(trace);
  state = StatoState_PotAmplInit(series->AmplStateSeries, index);
  return state != nullptr;
}
