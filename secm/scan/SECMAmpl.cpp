/*
 * Translates the scan's measure-mode codes into the acquisition's terms and builds the stimulus
 * sequence a scan runs. The configured amplifier decides each answer: with a Stato P or Stato K
 * the potentiostat channel states give the AD inputs, gains and DA output, otherwise the setup's
 * current and voltage inputs and hold output do. BuildSequence_SECMAmpl creates a pool sequence
 * and gives each of up to three channels its source through MeasureModeToAdcChannel, ModeToYUnit
 * and AddTraceName; only the first channel drives a DA output.
 */
#include "secm/scan/SECMAmpl.h"

#include <cmath>
#include <cstdio>
#include <cstring>

#include "acquisition/Digitizer.h"
#include "amplifier_front/Amplifier.h"
#include "amplifier_front/PotDialog.h"
#include "control/DialogUt.h"
#include "datafile/Stim.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialogUt.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfProcs.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "records/StatoTypes.h"
#include "secm/instrument/SECMGlobal.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

constexpr double kPi = 3.14159265358979323846;

// The configured amplifier: 1 Stato P, 3 and 4 Stato K.
bool StatoP() { return Settings_Setup.ActiveAmpl == 1; }
bool StatoK() { return Settings_Setup.ActiveAmpl == 3 || Settings_Setup.ActiveAmpl == 4; }

// The state of potentiostat channel 0 or 1: the live one when it is the
// active channel, else its stored copy.
const StatoState& StateOf(int32_t channel) {
  // Only the active channel has a live state; the other channel comes from the stored pair, where
  // any channel other than 1 is read as 0.
  if (State_StatoTypes.ActiveChannel == channel) return State_StatoTypes;
  return States_StatoTypes[channel == 1 ? 1 : 0];
}

// The scale of an AD input in the acquisition's channel table (1 for an
// input outside it or without a usable scale).
double AdcScale(int32_t adc) {
  if (adc < 0 || adc >= kAdcChannels_Digitizer) return 1.0;
  const double s = IO_Digitizer.Adc[adc].Scale;
  // A zero or non-finite scale becomes 1, so a gain built on it is never 0 or NaN.
  return std::isfinite(s) && s != 0.0 ? s : 1.0;
}

double CurrentGain(int32_t channel) {
  // Stato K takes the gain from the channel's state; any other amplifier that reaches here uses
  // the AD scale of the setup's current input.
  if (StatoK()) {
    const double g = StateOf(channel).CurrentGain;
    return std::isfinite(g) && g != 0.0 ? g : 1.0;
  }
  return AdcScale(Settings_Setup.CurrentIn);
}

double VoltageScale(int32_t channel) {
  if (StatoK()) {
    // Range 1 gives 0.5, range 2 gives 0.2, any other 1.0.
    switch (StateOf(channel).K.VoltageRange) {
      case 1: return 0.5;
      case 2: return 0.2;
      default: return 1.0;
    }
  }
  return AdcScale(Settings_Setup.VoltageIn);
}

}  // namespace

void FillMeasureModeList_SECMAmpl(DialogRecord& dialog, int32_t item) {
  const bool bipotentiostat = State_StimBase.DualChannelAmplifier;
  const char* const two[4] = {"Imon-1", "Imon-2", "Emon-1", "Emon-2"};
  const char* const one[4] = {"I-mon", "-", "E-mon", "-"};
  // Both arrays hold four entries, so a list index always equals the measure-mode code.
  for (int32_t i = 0; i < 4; ++i) AddListItem_ModDialogUt(dialog, item, StrIn::C(bipotentiostat ? two[i] : one[i]));
}

bool CheckAmplifierMode_SECMAmpl() {
  const StatoState& s = State_StatoTypes;
  if (s.CellMode == 0) return true;
  const int16_t answer = Choice_Alert(StrIn::C("Potentiostat is not in Cell mode. Switch to Cell mode?"),
                                      StrIn::C("Cell Mode"), StrIn::C("No Change"), StrIn::C("Abort"), 1);
  // Answer 3 (Abort) stops the scan, answer 1 switches to cell mode and keeps the amplifier mode,
  // and answer 2 lets the scan go on unchanged.
  if (answer == 3) return false;
  if (answer == 1) SetAmplCellMode_PotDialog(0, s.AmplMode);
  return true;
}

void SetElectrodeArea_SECMAmpl() {
  const double diameter = SECMSettings_SECMGlobal.tip_diameter;  // m
  // A tip without a diameter keeps the area the potentiostat has.
  if (!(diameter > 0.0) || !std::isfinite(diameter)) return;
  // Metres times 100 gives centimetres: a 10e-6 m tip has a radius of 5e-4 cm and an area of about
  // 7.85e-7 cm².
  const double radius = 100.0 * diameter * 0.5;  // cm
  const double area = kPi * radius * radius;
  Settings_Setup.SealResistance.Value = Settings_Setup.SealResistance.StoredValue = area;
  UpdateElectrodeArea_Amplifier();
}

namespace {

// A Stato P hands out its read scale and offset; the gain is its inverse.
double ReadScaleGain(void (*scaleOf)(int32_t, double&, double&), int32_t channel, double& scale, double& offset) {
  double factor = 1.0, add = 0.0;
  scaleOf(channel, factor, add);
  scale = factor;
  offset = add;
  // Example: a read scale of 2 gives gain 0.5. Scale and offset go back raw even when the gain
  // falls back to 1.
  return std::isfinite(factor) && factor != 0.0 ? 1.0 / factor : 1.0;
}

}  // namespace

double GetIGainDisk_SECMAmpl(double& scale, double& offset) {
  // Only the Stato P path writes scale and offset; with any other amplifier the caller's values
  // stay as they were.
  return StatoP() ? ReadScaleGain(GetCurrentReadScale_StPPanel, 0, scale, offset) : CurrentGain(0);
}
double GetIGainRing_SECMAmpl(double& scale, double& offset) {
  return StatoP() ? ReadScaleGain(GetCurrentReadScale_StPPanel, 1, scale, offset) : CurrentGain(1);
}
double GetVScaleDisk_SECMAmpl(double& scale, double& offset) {
  return StatoP() ? ReadScaleGain(GetVoltageReadScale_StPPanel, 0, scale, offset) : VoltageScale(0);
}
double GetVScaleRing_SECMAmpl(double& scale, double& offset) {
  return StatoP() ? ReadScaleGain(GetVoltageReadScale_StPPanel, 1, scale, offset) : VoltageScale(1);
}

void MeasureModeToAdcChannel(int32_t code, uint8_t& kind, int16_t& channel) {
  if (code > 3) {
    kind = 4;
    // Codes 4 to 7 map onto channels 81 to 84, so code 6 gives channel 83.
    channel = int16_t(81 + (code - 4));
    return;
  }
  kind = 1;
  const bool current = code == 0 || code == 1;
  if (StatoP() || StatoK()) {
    // Odd codes (Imon-2, Emon-2) read potentiostat channel 1 and even codes channel 0, always from
    // the stored states.
    const StatoState& s = States_StatoTypes[code == 1 || code == 3 ? 1 : 0];
    channel = current ? s.ImonAdc : s.VmonAdc;
  } else {
    channel = current ? Settings_Setup.CurrentIn : Settings_Setup.VoltageIn;
  }
}

void ModeToYUnit(int32_t code, char unit[8]) {
  const char* text = nullptr;
  switch (code) {
    case 0:
    case 1: text = "A"; break;
    case 2:
    case 3:
    case 4: text = "V"; break;
    case 5: text = "\xA1"; break;
    case 6: text = "m"; break;
    default: return;
  }
  std::snprintf(unit, 8, "%s", text);
}

void AddTraceName(StimChannel& channel, int32_t code) {
  TraceKindClass kind;
  int32_t index;
  if (code >= 0 && code <= 3) {
    // Codes 1 and 2 swap places: Imon-2 gets monitor index 2 and Emon-1 gets index 1.
    const int32_t monitors[4] = {0, 2, 1, 3};
    kind = 1;
    index = monitors[code];
  } else if (code >= 4 && code <= 7) {
    kind = 10;
    index = code - 4;
  } else {
    return;
  }
  char name[32] = "";
  TcKind_to_String_DialogUt(kind, index, name);
  // Example: code 5 gives ";tcount=6,Name=\"...\",Yrange=180".
  const char* range = code == 5 ? ",Yrange=180" : code == 4 ? ",Yrange=10" : "";
  std::snprintf(channel.BuildInstruction, sizeof channel.BuildInstruction, ";tcount=%d,Name=\"%s\"%s", code + 1,
                name, range);
}

namespace {

// Channel i (1-based) of a pool sequence.
StimChannel* ChannelOf(Stimulation* sequence, int32_t i) { return static_cast<StimChannel*>(Get_Tree(sequence, i)); }

void DeleteFromPool(Stimulation*& sequence) {
  void* record = sequence;
  if (record != nullptr && PgfPoolTree_PgfBase != nullptr) Delete_Tree(PgfPoolTree_PgfBase, record);
  sequence = nullptr;
}

// The AD source, unit and trace name of a recorded signal.
void SetSource(StimChannel& channel, int32_t code) {
  uint8_t kind = 1;
  int16_t adc = 0;
  MeasureModeToAdcChannel(code, kind, adc);
  channel.AdcMode = kind;
  channel.AdcChannel = adc;
  ModeToYUnit(code, channel.AdcUnit);
  AddTraceName(channel, code);
}

}  // namespace

Stimulation* BuildSequence_SECMAmpl(double sampleInterval, int32_t sweeps, int32_t channels, int32_t points,
                                    uint8_t first, uint8_t second, uint8_t third, const char* analysisName,
                                    const char* name) {
  uint8_t amplMode = State_StimBase.StimUnitCode == 4 ? 2 : 1;
  int16_t dac = Settings_Setup.HoldOut;
  if (StatoP() || StatoK()) {
    // A computed first signal takes the active potentiostat channel; a monitor code takes its own
    // channel.
    const int32_t p = first > 3 ? State_StatoTypes.ActiveChannel : (first == 1 || first == 3 ? 1 : 0);
    const StatoState& s = StateOf(p);
    amplMode = s.AmplMode == 1 ? 2 : 1;
    dac = s.StimDac;
  }
  Stimulation* seq = CreateSequence_PgfProcs(StrIn::C(name != nullptr ? name : ""));
  if (seq == nullptr) return nullptr;
  seq->SampleInterval = sampleInterval;
  seq->NumberSweeps = sweeps;
  seq->NumberOfLeaks = 0;
  std::memset(seq->AnalName, 0, sizeof seq->AnalName);
  std::snprintf(seq->AnalName, sizeof seq->AnalName, "%s", analysisName != nullptr ? analysisName : "");
  StimChannel* c1 = ChannelOf(seq, 1);
  auto* segment = c1 != nullptr ? static_cast<StimSegment*>(Get_Tree(c1, 1)) : nullptr;
  // A sequence without a first segment is removed from the pool again, so a failed build leaves
  // nothing behind.
  if (segment == nullptr) {
    DeleteFromPool(seq);
    return nullptr;
  }
  SetSource(*c1, first);
  c1->AmplMode = amplMode;
  c1->DacChannel = dac;
  c1->DacMode = 1;
  c1->StimFlags |= 1u;  // the channel drives its DA output
  c1->CompMode = 1;      // traces stored as 32-bit reals
  c1->StoreAdc = true;
  segment->VoltageSource = 1;
  // Example: 200 points at an interval of 0.5 give a duration of 100.
  segment->Duration = double(points) * sampleInterval;
  for (int32_t i = 1; i < channels; ++i) {
    // i reaches 3 only when more than three channels are asked for.
    if (i > 2) {
      OK_Alert(StrIn::C("SECM: undefined input_mode!"));
      DeleteFromPool(seq);
      return nullptr;
    }
    if (!Copy_Tree(PgfPoolTree_PgfBase, ChannelOf(seq, i), seq, i + 1) || ChannelOf(seq, i + 1) == nullptr) {
      DeleteFromPool(seq);
      return nullptr;
    }
    StimChannel* c = ChannelOf(seq, i + 1);
    // The extra channel starts with all of channel 1's settings before it gets its own source.
    std::memcpy(c, ChannelOf(seq, 1), sizeof *c);
    std::snprintf(c->AdcUnit, sizeof c->AdcUnit, "V");
    // second and third are channel numbers, so subtracting 1 gives the code: 5 becomes code 4, the
    // shear-force amplitude on channel 81.
    const int32_t code = (i == 1 ? second : third) - 1;
    SetSource(*c, code);
    // Extra channels only record, so their DA output and drive flag are cleared.
    c->DacChannel = 0;
    c->DacMode = 0;
    c->StimFlags &= uint16_t(~1u);
  }
  return seq;
}
