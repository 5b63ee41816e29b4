// The potentiostat on the AD/DA channels of the interface: the holding
// value converted and put out on the stimulus DA, AD readings scaled, the
// potentiostat's channels recognised and named in channel lists, the
// display range of an AD input, the correction of loaded traces and the
// oscilloscope title's additions.
#include <cmath>

#include "acquisition/Digitizer.h"
#include "amplifier_front/Amplifier.h"
#include "amplifier_front/PotAmplInit.h"
#include "amplifier_front/PotAuto.h"
#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotDialog.h"
#include "amplifier_front/VexaNn.h"
#include "core/Decode.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "datafile/Pulsed.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogUt.h"
#include "iocontrol/IOControls.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "records/StatoTypes.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

namespace {

uint8_t Kind() { return Settings_Setup.ActiveAmpl; }
bool P8Active() { return Kind() == 1 && VexaT_is_Active_StPPanel(); }
// Rejects 0 and NaN or infinity, so any value that passes can be used as a divisor or as a scale
// without producing a non-finite result.
bool Usable(double x) { return x != 0.0 && std::isfinite(x); }

// With two boards n picks from four names (2 gives "Imon-2"); with one board only n's low bit
// counts, so an even n gives "I-mon" and an odd one "E-mon". An n outside 0..3 leaves the name
// empty.
void MonitorName(int32_t n, StrOut name) {
  static const char* const one[2] = {"I-mon", "E-mon"};
  static const char* const two[4] = {"Imon-1", "Emon-1", "Imon-2", "Emon-2"};
  if (n < 0 || n > 3) Clear_Strings(name);
  else Assign_Strings(name, StrIn::C(Settings_Setup.AmplBoards == 2 ? two[n] : one[n & 1]));
}

// The list entry of a channel (entry = channel + 1) renamed and enabled.
void NameEntry(DialogRecord* dialog, int32_t item, int32_t channel, StrIn name, bool disable) {
  // A negative channel has no list entry and is skipped; the settings mark unassigned channels
  // with -1.
  if (channel < 0) return;
  ChangeListText_ModDialogUt(*dialog, item, channel + 1, name);
  EnableItemInList_ModDialogUt(*dialog, item, channel + 1, !disable);
}

}  // namespace

// Returns 0 for an index outside the digitizer's AD table; otherwise the reading is scaled
// linearly, e.g. scale 2, offset 0.1 and 1.5 V give 3.1.
double ScaledAdcInput_Amplifier(int16_t adc, double volts) {
  if (adc < 0 || adc >= kAdcChannels_Digitizer) return 0.0;
  const DigitizerChannel& c = IO_Digitizer.Adc[adc];
  return volts * c.Scale + c.Offset;
}

int32_t VoltToDacUnits_Amplifier(double& value, int16_t dac) {
  // A dac index beyond the units-per-volt table gives 0 units and leaves value as it was asked.
  if (dac < 0 || dac >= int16_t(sizeof DacUnitsPerVolt_TanqBase / sizeof DacUnitsPerVolt_TanqBase[0])) return 0;
  const double perVolt = DacUnitsPerVolt_TanqBase[dac];
  double scale = 1.0;
  double offset = 0.0;
  // Channels past the digitizer's DA table keep scale 1 and offset 0. For the hold output of any
  // kind other than 1 in amplifier mode 1, the scale is the head's current gain over CCStimScale;
  // an unusable CCStimScale gives scale 0, which the next check turns into 0 units.
  if (dac < kDacChannels_Digitizer) {
    const StatoState& live = State_StatoTypes;
    if (Kind() != 1 && dac == Settings_Setup.HoldOut && live.AmplMode == 1)
      scale = Usable(Settings_Setup.CCStimScale) ? live.CurrentGain / Settings_Setup.CCStimScale : 0.0;
    else
      scale = IO_Digitizer.Dac[dac].Scale;
    offset = IO_Digitizer.Dac[dac].Offset;
  }
  // A scale of 0 or one that is not finite would put NaN or infinity on
  // the DAC: nothing is put out and the value stays as it was asked.
  if (!Usable(scale) || !Usable(perVolt) || !std::isfinite(offset) || !std::isfinite(value)) return 0;
  // Example: perVolt 3276.7, scale 1, offset 0 and value 12 give 39320.4 units, above 32767, so
  // units are clipped and value becomes (32767 / 3276.7 − 0) / 1 = 10, the value the DAC actually
  // reaches.
  double units = (scale * value + offset) * perVolt;
  if (units > 32767.0) {
    units = 32767.0;
    value = (32767.0 / perVolt - offset) / scale;
  } else if (units < -32767.0) {
    units = -32767.0;
    value = (-32767.0 / perVolt - offset) / scale;
  }
  // std::lround rounds halves away from zero; the result stays within ±32767.
  return int32_t(std::lround(units));
}

void OutputVoltage_Amplifier(int16_t dac, double& value) {
  // The conversion may clip value, so the display below shows the clipped value. The DAC is
  // written only while EnableTanq_Amplifier is set and dac is non-negative.
  const int32_t units = VoltToDacUnits_Amplifier(value, dac);
  if (EnableTanq_Amplifier && dac >= 0) SetDac_Tanq(dac, units);
  ScaleAndUpdateDac_IOControls(dac, value);
}

void OutputDigital_Amplifier(uint16_t word) {
  // For kind 4 on a TanqA board, bit 15 is cleared and bit 14 set before output, so 0x8001 goes
  // out as 0x4001.
  if (Kind() == 4 && GetBoardType_Tanq() == TanqA_BoardKind)
    word = uint16_t((word & ~(1u << 15)) | (1u << 14));
  if (EnableTanq_Amplifier) SetDigValue_Tanq(word);
}

void DoSetVHold_Amplifier(int16_t dac, uint8_t unit, double& requested, double, double& holding,
                          double& eInitial, double& iInitial) {
  // Magnitudes below 1e-15 snap to exactly 0. The holding and initial values are stored before the
  // dac range check, so they are updated even when dac has no digitizer channel.
  if (std::fabs(requested) < 1e-15) requested = 0.0;
  holding = requested;
  if (unit == 4) iInitial = holding;
  else eInitial = holding;
  if (dac < 0 || dac >= kDacChannels_Digitizer) return;
  DigitizerChannel& channel = IO_Digitizer.Dac[dac];
  channel.AmplHolding = holding;
  channel.Holding = requested;
  channel.AmplMode = unit;
  // For any kind other than 1, the holding value goes straight to the DA through
  // OutputVoltage_Amplifier, which may clip holding to the reachable value.
  if (Kind() != 1) {
    OutputVoltage_Amplifier(dac, holding);
    return;
  }
  // shown is what the I/O controls display; it drops to 0 when the head's own DACs take the
  // holding value and the stimulus DA carries only the difference.
  double shown = holding;
  if (EnableTanq_Amplifier) {
    const StatoState& live = State_StatoTypes;
    uint8_t other = 0;
    if (dac == live.StimDac) {
      if (!P8Active()) {
        // The head's own initial DAC carries the holding value; the
        // stimulus DA carries only the difference to it.
        UpdateInitDac_StPPanel();
        UpdateStimDac_StPPanel();
        UpdateAdcAndDacValues_Amplifier();
        shown = 0.0;
      }
    } else if (SecondAmplifier_PotDialog(other) && dac == States_StatoTypes[other].StimDac) {
      if (!States_StatoTypes[other].P.AmplifierBoard) {
        UpdateInitDacOfOtherAmplifier_StPPanel();
        UpdateStimDacOfOtherAmplifier_StPPanel();
        UpdateAdcAndDacValues_PotAmplInit(other);
        shown = 0.0;
      }
    }
  }
  ScaleAndUpdateDac_IOControls(dac, shown);
}

void SetVHold_Amplifier() {
  StimBaseState& b = State_StimBase;
  StatoState& live = State_StatoTypes;
  // For kind 1 with stimulus ranging and stimulus unit 4, the current range is chosen from
  // StimDacHolding as it stands before this call's update.
  if (Kind() == 1 && Settings_Setup.Pot_StimRange && b.StimUnitCode == 4)
    CurrentToCurrentRange_PotAuto(b.StimDacHolding, live, live.ActiveChannel);
  double requested = b.HoldingValue;
  DoSetVHold_Amplifier(Settings_Setup.HoldOut, b.StimUnitCode, requested, Settings_Setup.CellPotential.Value,
                       b.StimDacHolding, live.EInitial, live.IInitial);
  // requested may have been snapped to 0, so the stored holding value follows it.
  b.HoldingValue = requested;
  // The redraw is skipped only when selection mode 1, an open window and tracking hold together.
  if (!(GetSelectionMode_ModDialog() == 1 && Window_PotDialog != nullptr && Tracking_PotDialog()))
    UpdateVHold_Amplifier();
}

void UpdateVHold_Amplifier() {
  // Redraws dialog items 18, 20, 22 and 24.
  for (int32_t item : {18, 20, 22, 24}) Redraw_PotDialog(item);
}

double GetStimDacHolding_Amplifier() {
  // Gives 0 for kind 1 on board version 'C' without the P8, otherwise the stimulus DA's holding
  // value.
  if (Kind() == 1 && State_StatoTypes.BoardVersion == 'C' && !P8Active()) return 0.0;
  return State_StimBase.StimDacHolding;
}

void UpdateAdcAndDacValues_Amplifier() { UpdateAdcAndDacValues_PotAmplInit(State_StatoTypes.ActiveChannel); }

// -1 marks the hold output and both inputs as unassigned, and every scale goes back to 1.
void InitAdcAndDac_Amplifier() {
  ProgramSettings& s = Settings_Setup;
  s.HoldOut = -1;
  s.CurrentIn = -1;
  s.VoltageIn = -1;
  s.VCStimScale = 1.0;
  s.CCStimScale = 1.0;
  s.VmonInScale = 1.0;
  s.TestTrigMode = 0;
  s.TestTrigChannel = 0;
  s.TestTrigBit = 0;
}

// The reciprocal of the multiplier, e.g. 0.5 gives 2; a multiplier of 0 or one that is not finite
// gives 1.
double CCStimScaler_Amplifier() {
  const double m = GetMultiplier_VexaNn();
  return Usable(m) ? 1.0 / m : 1.0;
}

// Full-scale input volts times the current input's scale, halved for kind 1 without the P8: 10 V
// and a scale of 1e-9 give 1e-8, halved to 5e-9. An unassigned input gives 0.
double MaxImonCurrent_Amplifier() {
  const int16_t adc = Settings_Setup.CurrentIn;
  if (adc < 0 || adc >= kAdcChannels_Digitizer) return 0.0;
  double result = MaxInVolts_TanqBase * IO_Digitizer.Adc[adc].Scale;
  if (Kind() == 1 && !P8Active()) result *= 0.5;
  return result;
}

// Example: scale 2 and MaxInVolts 10 give 20; input range code 2 cuts it to 4; a current monitor
// at current range 0 cuts it to 0.8.
double GetYRange_Amplifier(int16_t adc) {
  if (adc < 0 || adc >= kAdcChannels_Digitizer) return 0.0;
  double range = std::fabs(IO_Digitizer.Adc[adc].Scale * State_StimBase.MaxInVolts);
  switch (Settings_Setup.AdcInputRanges[adc]) {
    case 1: range *= 0.5; break;
    case 2: range *= 0.2; break;
    case 3: range *= 0.1; break;
    default: break;
  }
  const uint8_t kind = Kind();
  const StatoState& live = State_StatoTypes;
  uint8_t other = 0;
  const bool second = SecondAmplifier_PotDialog(other);
  if (kind >= 3 && kind <= 6) {
    if (adc == live.ImonAdc && live.K.CurrentRange == 0) range *= 0.2;
    else if (second && adc == States_StatoTypes[other].ImonAdc && States_StatoTypes[other].K.CurrentRange == 0)
      range *= 0.2;
  } else if (kind == 1) {
    if (adc == live.ImonAdc && live.P.CurrentRange == 0 && !P8Active()) range *= 0.2;
    else if (second && adc == States_StatoTypes[other].ImonAdc && States_StatoTypes[other].P.CurrentRange == 0 &&
             !(States_StatoTypes[other].ChannelIndex != 0 && States_StatoTypes[other].P.AmplifierBoard))
      range *= 0.2;
  }
  return range;
}

bool IsAmplifierChannel_Amplifier(int16_t adc) {
  // Only family 0 has amplifier channels; the live head's monitors are checked first, then the
  // second amplifier's if there is one.
  if (State_StimBase.AmplKind != 0) return false;
  const StatoState& live = State_StatoTypes;
  if (adc == live.ImonAdc || adc == live.VmonAdc) return true;
  uint8_t other = 0;
  if (!SecondAmplifier_PotDialog(other)) return false;
  return adc == States_StatoTypes[other].ImonAdc || adc == States_StatoTypes[other].VmonAdc;
}

bool Trace_to_TcAmplKind_Amplifier(TcAmplKind_Amplifier& x, const TraceRecord* trace) {
  if (trace == nullptr) return false;
  const int32_t channel = GetAmplIndex_PotAmplInit(trace) >= 2 ? 2 : 1;
  // Bit 3 marks a current and is tested before bit 4 (a voltage), so a trace with both bits counts
  // as a current. A voltage on channel 2 gives kind 3.
  if ((trace->DataKind & (1u << 3)) != 0) {
    x.amplifier = true;
    x.kind = uint8_t(2 * (channel - 1));
    return true;
  }
  if ((trace->DataKind & (1u << 4)) != 0) {
    x.amplifier = true;
    x.kind = uint8_t(2 * (channel - 1) + 1);
    return true;
  }
  return false;
}

void GetDataFactor_Amplifier(TraceRecord* trace, bool live) {
  if (trace == nullptr) return;
  // The factor starts as DataFactor and the offset as 0, so a trace that matches no case below
  // keeps these.
  trace->CurrentFactor = trace->DataFactor;
  trace->CurrentOffset = 0.0;
  const StatoState* state = nullptr;
  if ((trace->DataKind & (1u << 3)) != 0 && !Settings_Setup.HideDensityItems) {
    if (GetStatoState_PotAmplInit(trace, live, state) && state != nullptr) {
      // A non-positive area would divide by zero or flip the sign, so only a warning is written
      // and the factor stays undivided.
      if (state->ElectrodeArea > 0.0) {
        trace->CurrentFactor /= state->ElectrodeArea;
      } else {
        WriteString_TermIO("Warning: The specified Electrode Area is invalid: ");
        WriteReal_TermIO(state->ElectrodeArea, 20, 10);
        WriteLn_TermIO();
      }
    }
  } else if ((trace->DataKind & (1u << 4)) != 0) {
    const uint8_t mode = PotState_PotBase.ECorrection;
    // ECorrection 2 subtracts the state's OCP and 1 adds its EZero; any other mode leaves the
    // offset at 0.
    if (mode != 1 && mode != 2) return;
    // The live state is used for live traces or when ECorrectionFromData is off; otherwise the
    // trace's stored state is used, and when none is found the offset stays 0.
    if (live || !PotState_PotBase.ECorrectionFromData) state = &State_StatoTypes;
    else if (!GetStatoState_PotAmplInit(trace, false, state)) state = nullptr;
    if (state == nullptr) return;
    if (mode == 2) trace->CurrentOffset -= state->OCP;
    else trace->CurrentOffset += state->EZero;
  }
}

void WorkingScale_Amplifier(const TraceRecord* trace, double& factor, double& offset) {
  if (trace == nullptr) return;
  // The correction is worked out on the trace itself (its stored state is
  // found through its series) and its memory-only fields are given back:
  // the caller's factor and offset may be those very fields.
  auto* t = const_cast<TraceRecord*>(trace);
  // These three fields are restored after the computation, so the trace looks untouched to the
  // caller.
  const double keptFactor = t->CurrentFactor, keptOffset = t->CurrentOffset, dataFactor = t->DataFactor;
  // A Data Factor of 0 counts as 1, as the sweep runner stores such a trace.
  if (dataFactor == 0.0) t->DataFactor = 1.0;
  GetDataFactor_Amplifier(t, false);
  const double newFactor = t->CurrentFactor, newOffset = t->CurrentOffset;
  t->DataFactor = dataFactor;
  t->CurrentFactor = keptFactor;
  t->CurrentOffset = keptOffset;
  factor = newFactor;
  offset = newOffset;
}

void UpdateAdcMenu_Amplifier(DialogRecord* dialog, int32_t item, bool disable) {
  if (dialog == nullptr) return;
  char name[32];
  if (State_StimBase.AmplKind == 0) {
    uint8_t other = 0;
    auto one = [&](const StatoState& s, int32_t base) {
      MonitorName(base, StrOut(name));
      NameEntry(dialog, item, s.ImonAdc, StrIn::C(name), disable);
      MonitorName(base + 1, StrOut(name));
      NameEntry(dialog, item, s.VmonAdc, StrIn::C(name), disable);
    };
    // With a second amplifier both boards' monitors are named, plus each board's Mux entry.
    if (SecondAmplifier_PotDialog(other)) {
      for (int32_t c = 0; c < 2; ++c) {
        one(States_StatoTypes[c], 2 * c);
        NameEntry(dialog, item, GetLocMuxAdc_PotAmplInit(States_StatoTypes[c].MuxAdc), "Mux", disable);
      }
    } else {
      one(State_StatoTypes, 0);
    }
  }
  // List entries are channel + 1, so entries past the interface's AD count are disabled; e.g. 8
  // channels and a 16-entry table disable entries 9 to 16.
  for (int32_t j = NumberAdcChannels_TanqBase + 1; j <= kAdcChannels_Digitizer; ++j)
    EnableItemInList_ModDialogUt(*dialog, item, j, false);
}

void UpdateDacMenu_Amplifier(DialogRecord* dialog, int32_t item, bool disable) {
  if (dialog == nullptr) return;
  if (State_StimBase.AmplKind == 0) {
    uint8_t other = 0;
    if (SecondAmplifier_PotDialog(other)) {
      NameEntry(dialog, item, States_StatoTypes[0].StimDac, "Stim-1", disable);
      NameEntry(dialog, item, States_StatoTypes[1].StimDac, "Stim-2", disable);
    } else {
      NameEntry(dialog, item, State_StatoTypes.StimDac, "Stim-out", disable);
    }
  }
  for (int32_t j = NumberDacChannels_TanqBase + 1; j <= kDacChannels_Digitizer; ++j)
    EnableItemInList_ModDialogUt(*dialog, item, j, false);
}

void DisableStimDACsInList_Amplifier(DialogRecord* dialog, int32_t item) {
  if (dialog == nullptr) return;
  // Entries of DACs that carry a stimulus are disabled so that they cannot be picked from the
  // list.
  for (int32_t dac = 0; dac < NumberDacChannels_TanqBase && dac < kDacChannels_Digitizer; ++dac)
    if (IsStimDac_VexaNn(int16_t(dac))) EnableItemInList_ModDialogUt(*dialog, item, dac + 1, false);
}

void AddToOsciTitle_Amplifier(StrOut title) {
  const StatoState& live = State_StatoTypes;
  char text[64] = "";
  if (!Settings_Setup.HideDensityItems) {
    Concat_Strings(title, " / I'=");
    const double a = live.ElectrodeArea;
    // The area's digits depend on its size: below 1, below 10, and from 10 up.
    if (a < 1.0) Fixed_Decode(a, StrOut(text), 6, 3);
    else if (a < 10.0) Fixed_Decode(a, StrOut(text), 4, 1);
    else Fixed_Decode(a, StrOut(text), 6, 1);
    Concat_Strings(title, StrIn::C(text));
    Concat_Strings(title, "cm2");
  }
  const uint8_t mode = PotState_PotBase.ECorrection;
  // The E correction suffix appears only for modes 1 and 2, naming OCP or E-zero in volts.
  if (mode != 1 && mode != 2) return;
  Concat_Strings(title, StrIn::C(mode == 2 ? " / OCP= " : " / E-zero= "));
  Engineering_Decode(mode == 2 ? live.OCP : live.EZero, StrOut(text), 6);
  Concat_Strings(title, StrIn::C(text));
  Concat_Strings(title, "V");
}

// Zero-initialised, so setSwitchProc stays NIL and no entry is added until the shell fills it.
PotWindowsServices PotWindows_Amplifier{};

void AddPotWindows_Amplifier(int32_t& count) {
  const PotWindowsServices& w = PotWindows_Amplifier;
  // count is the new entry's number and is incremented only when the entry is added.
  if (w.setSwitchProc == nullptr) return;
  w.setSwitchProc(count, StrIn::C("Zero Potential (E-zero)"), w.ezeroDialog, w.showEzero);
  ++count;
}
