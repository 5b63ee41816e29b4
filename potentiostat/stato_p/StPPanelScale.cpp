/*
 * Turns the calibration record and potentiostat state of a channel into stimulus and read-out
 * scales, and writes the calibrated DACs through the register layer. StateOf and ScaleOf choose
 * between the live record pair and a stored pair, and Clip holds every record index inside its
 * table. Read-out offsets add the Edc or Idc correction and, in the matching mode, the holding
 * value. The DAC updates act on the live record only; the other-amplifier variants select the
 * other board, send, and select the previous board again.
 */
#include <cmath>

#include "daq/Tanq.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "potentiostat/stato_p/StPPanelSteps.h"
#include "potentiostat/stato_p/StPSet.h"

namespace {

constexpr uint8_t kGalvanostatic = 1;

// Holds a record's index inside a table of n entries.
int32_t Clip(int32_t index, int32_t n) { return index < 0 ? 0 : (index >= n ? n - 1 : index); }

// An index outside 0..1 also counts as live, so States_StatoTypes and Scales_StPScale are only
// indexed with 0 or 1.
bool Live(int32_t channel) { return channel == State_StatoTypes.ActiveChannel || channel < 0 || channel > 1; }
const StatoState& StateOf(int32_t channel) { return Live(channel) ? State_StatoTypes : States_StatoTypes[channel]; }
const StatoPScale& ScaleOf(int32_t channel) { return Live(channel) ? Scale_StPScale : Scales_StPScale[channel]; }

bool Galvanostatic(const StatoState& s) { return s.AmplMode == kGalvanostatic; }

// Potentiostatic, the voltage correction is the holding potential. Galvanostatic, it is the
// subtraction in effect, and only while subtraction is active.
double Edc(const StatoState& s) {
  if (!s.P.VoltageSubtractOn) return 0;
  if (!Galvanostatic(s)) return s.EInitial;
  return s.P.SubtractionActive ? s.P.SubtractionInEffect : 0;
}

// Mirrors Edc: galvanostatic gives the holding current, potentiostatic gives the active
// subtraction.
double Idc(const StatoState& s) {
  if (!s.P.CurrentSubtractOn) return 0;
  if (Galvanostatic(s)) return s.IInitial;
  return s.P.SubtractionActive ? s.P.SubtractionInEffect : 0;
}

// The Stato P8 amplifier board is what the live record addresses.
bool P8Active() { return State_StatoTypes.P.AmplifierBoard && State_StatoTypes.ActiveChannel == 1; }

}  // namespace

double RealFeedback_StPPanel(int32_t index) {
  constexpr double kTable[3] = {50, 5000, 500000};
  return index >= 0 && index < 3 ? kTable[index] : 1;
}

double VoltOutAmplGainToFactor_StPPanel(int32_t index) {
  constexpr double kTable[4] = {1, 0.2, 0.02, 0.002};
  return index >= 0 && index < 4 ? kTable[index] : 1;
}

double StimInScaleToFactor_StPPanel(int32_t index) {
  constexpr double kTable[4] = {1, 5, 50, 500};
  return index >= 0 && index < 4 ? kTable[index] : 1;
}

// f joins the nominal factor of the stimulus scale with its calibrated factor. For example,
// StimInScale 1 gives 5, and with a calibrated factor of 1 and a filter factor of 1 the factor is
// 5. Both offsets are scaled by f.
void GetVoltageStimScale_StPPanel(int32_t channel, double& factor, double& offset) {
  const StatoState& s = StateOf(channel);
  const StatoPScale& k = ScaleOf(channel);
  const int32_t r = Clip(s.P.StimInScale, 4);
  const double f = StimInScaleToFactor_StPPanel(r) * k.StimScaleFactor[r];
  factor = f * k.StimFilterFactor;
  offset = f * (k.StimFilterOffset + k.StimScaleOffset[r]);
}

void GetCurrentStimScale_StPPanel(int32_t channel, double& factor, double& offset) {
  GetVoltageStimScale_StPPanel(channel, factor, offset);
  // The feedback resistor multiplies the factor; index 1 gives 5000 ohm, so the voltage factor is
  // scaled by 5000.
  factor *= RealFeedback_StPPanel(Clip(StateOf(channel).P.Feedback, 3));
}

double GetEdcCorrection_StPPanel(int32_t channel) { return Edc(StateOf(channel)); }
double GetIdcCorrection_StPPanel(int32_t channel) { return Idc(StateOf(channel)); }

void GetVoltageReadScale_StPPanel(int32_t channel, double& factor, double& offset) {
  const StatoState& s = StateOf(channel);
  const StatoPScale& k = ScaleOf(channel);
  const int32_t g = Clip(s.P.VoltageOutputGain, 4);
  factor = k.VoltageOutFactor[g] * VoltOutAmplGainToFactor_StPPanel(g);
  // The holding potential enters the voltage offset only in the potentiostatic mode, weighted by
  // the first InitSubtrDacFactor.
  const double hold = Galvanostatic(s) ? 0 : k.InitSubtrDacFactor[0] * s.EInitial;
  offset = k.VoltageOutOffset[g] * factor + Edc(s) + hold;
}

void GetCurrentReadScale_StPPanel(int32_t channel, double& factor, double& offset) {
  const StatoState& s = StateOf(channel);
  const StatoPScale& k = ScaleOf(channel);
  const int32_t e = Clip(s.P.RangeIndex, 12);
  // Dividing by CurrentGain in V/A turns output volts into amperes. The index is held within the
  // 12 current ranges.
  factor = k.CurrentOutFactor[e] / s.CurrentGain;
  const double hold = Galvanostatic(s) ? k.InitSubtrDacFactor[1] * s.IInitial : 0;
  offset = k.CurrentOutOffset[e] * factor + Idc(s) + hold;
}

void UpdateInitDac_StPPanel() {
  if (P8Active()) return;
  const StatoState& s = State_StatoTypes;
  const StatoPScale& k = Scale_StPScale;
  double factor, value;
  // Galvanostatic, the holding current is turned into volts through the feedback resistor.
  // Potentiostatic, the holding potential uses the potentiostatic factor alone.
  if (Galvanostatic(s)) {
    factor = k.InitDacGalFactor * RealFeedback_StPPanel(Clip(s.P.Feedback, 3));
    value = s.IInitial;
  } else {
    factor = k.InitDacPotFactor;
    value = s.EInitial;
  }
  InitDacValue_StPSet(VoltToDac16_StPSet(k.InitDacOffset + value * factor));
  // The voltage offset DAC follows the current voltage output gain, so it is sent again with each
  // init DAC update.
  VoltageOffsetDac_StPSet(k.VoltageOffsetDac[Clip(s.P.VoltageOutputGain, 4)]);
}

void UpdateSubtractionDac_StPPanel() {
  StatoState& s = State_StatoTypes;
  const StatoPScale& k = Scale_StPScale;
  const bool gal = Galvanostatic(s);
  const int32_t g = Clip(s.P.VoltageOutputGain, 4);
  const int32_t e = Clip(s.P.RangeIndex, 12);
  // Reset first and set only after the DAC was sent with a subtraction applied, so Edc and Idc
  // read 0 whenever no subtraction is in effect.
  s.P.SubtractionInEffect = 0;
  double v = 0, a = 0;
  bool applied = false;
  if (s.P.SubtractionActive) {
    // Galvanostatic with voltage subtraction, the subtraction uses SubtractionGal. Potentiostatic
    // with current subtraction, it uses SubtractionPot. Any other case sends the DAC at its
    // calibrated offset, because a stays 0.
    if (gal && s.P.VoltageSubtractOn) {
      v = s.P.SubtractionGal;
      a = v / k.VoltageOutFactor[g] - k.VoltageOutOffset[g];
      applied = true;
    } else if (!gal && s.P.CurrentSubtractOn) {
      v = s.P.SubtractionPot;
      a = v / k.CurrentOutFactor[e];
      applied = true;
    }
  }
  // The row is chosen by the mode and the column by the feedback index. The product undoes the
  // output factor the lines above divided by.
  const double scale =
      k.SubtrDacFactor[gal ? 1 : 0][Clip(s.P.Feedback, 3)] * (gal ? k.VoltageOutFactor[g] : k.CurrentOutFactor[e]);
  SubtractDacValue_StPSet(VoltToDac16_StPSet(a * scale + k.SubtrDacOffset));
  if (applied) s.P.SubtractionInEffect = v;
}

namespace {

// Same arithmetic as UpdateInitDac_StPPanel, for any record and calibration pair, without sending
// anything.
uint16_t InitDacWord(const StatoState& s, const StatoPScale& k) {
  double factor, value;
  if (Galvanostatic(s)) {
    factor = k.InitDacGalFactor * RealFeedback_StPPanel(Clip(s.P.Feedback, 3));
    value = s.IInitial;
  } else {
    factor = k.InitDacPotFactor;
    value = s.EInitial;
  }
  return VoltToDac16_StPSet(k.InitDacOffset + value * factor);
}

int32_t OtherChannel() { return State_StatoTypes.ActiveChannel == 0 ? 1 : 0; }

void StimDacOf(int32_t channel, const StatoState& stored, int32_t dacChannel) {
  double factor, volts;
  GetVoltageStimScale_StPPanel(channel, factor, volts);
  // A pending raw value in the stored record replaces the scaled stimulus offset.
  const int32_t raw = stored.PendingStimDac ? stored.PendingStimDacValue : VoltsToDacUnits_Tanq(dacChannel, volts);
  SetDac_Tanq(dacChannel, raw);
}

}  // namespace

void UpdateInitDacOfOtherAmplifier_StPPanel() {
  if (!State_StatoTypes.DualChannel) return;
  const int32_t other = OtherChannel();
  // The other channel is skipped when it is the Stato P8 amplifier board.
  if (other == 1 && State_StatoTypes.P.AmplifierBoard) return;
  const uint8_t board = State_StatoTypes.P.ActiveBoard;
  SwitchToBoard_StPPanel(other + 1);
  InitDacValue_StPSet(InitDacWord(States_StatoTypes[other], Scales_StPScale[other]));
  SwitchToBoard_StPPanel(board);
}

void UpdateStimDac_StPPanel() {
  if (P8Active()) return;
  const int32_t c = State_StatoTypes.ActiveChannel;
  // The pending flag comes from the stored record of the active channel; the interface DAC channel
  // comes from the live record.
  StimDacOf(c, States_StatoTypes[Clip(c, 2)], State_StatoTypes.StimDac);
}

void UpdateStimDacOfOtherAmplifier_StPPanel() {
  if (!State_StatoTypes.DualChannel) return;
  const int32_t other = OtherChannel();
  if (other == 1 && State_StatoTypes.P.AmplifierBoard) return;
  // No board switch is needed, because the stimulus DAC belongs to the interface rather than to a
  // board.
  StimDacOf(other, States_StatoTypes[other], States_StatoTypes[other].StimDac);
}

void UpdateCoAmpOffsetDac_StPPanel() {
  const StatoState& s = State_StatoTypes;
  if (s.ActiveChannel == 1) return;
  const StatoPScale& k = Scale_StPScale;
  const int32_t fb = Clip(s.P.Feedback, 3);
  // Example: ClampGain 2 with ClampGainPerUnit 0.01 gives 200 counts. Those counts times
  // ClampOffsetPerUnit, plus ClampIntercept, give the offset, which is then divided by the offset
  // of one co-amplifier DAC count.
  double v = Galvanostatic(s) ? k.CoAmpOffsetDacGal[fb] : k.CoAmpOffsetDacPot[fb];
  // Without a calibrated offset per DAC count there is no correction to
  // apply (the quotient would not be a number).
  if (s.P.ClampGain > 0 && k.CoAmpOffsetPerUnit != 0 && k.ClampGainPerUnit != 0)
    v += (s.P.ClampGain / k.ClampGainPerUnit * k.ClampOffsetPerUnit + k.ClampIntercept) / k.CoAmpOffsetPerUnit;
  CoAmpOffsetDac_StPSet(static_cast<uint16_t>(ClipToDac12Range_StPSet(v)));
}

void UpdateWorkElectrOffsetDac_StPPanel() {
  const StatoState& s = State_StatoTypes;
  // Channel 2 outside cell mode gets the fixed 2047. Otherwise the calibrated value for the
  // feedback index is used.
  const uint16_t v = s.ActiveChannel == 1 && s.CellMode != 0 ? 2047
                                                              : Scale_StPScale.WorkElectrOffsetDac[Clip(s.P.Feedback, 3)];
  WorkElectrOffsetDac_StPSet(v);
}

void SetIRCompensationDacs_StPPanel(bool on, double ohm) {
  StatoState& s = State_StatoTypes;
  const StatoPScale& k = Scale_StPScale;
  int32_t gain = 0, offset = 0;
  if (on) {
    const double rf = RealFeedback_StPPanel(Clip(s.P.Feedback, 3));
    // The gain DAC inverts the calibration line from DAC count to resistance ratio. IRCompensation
    // is then computed back from the clipped count. Example: rf 5000, ohm 500, offset 0, slope
    // 0.001 gives count 100 and 500 ohm reached.
    gain = ClipToDac12Range_StPSet((ohm / rf - k.IRCompGainOffset) / k.IRCompGainSlope);
    s.IRCompensation = (gain * k.IRCompGainSlope + k.IRCompGainOffset) * rf;
    offset = ClipToDac12Range_StPSet(k.IRCompFixOffset);
  } else {
    s.IRCompensation = ohm;
  }
  // The switch is closed only when the gain DAC reaches above 0. Switched off, the requested ohm
  // is stored while gain and offset DACs are sent as 0.
  const bool switched = on && gain > 0;
  IRCompensationOn_StPSet(switched);
  IRCompGainDac_StPSet(static_cast<uint16_t>(gain));
  IRCompOffsetDac_StPSet(static_cast<uint16_t>(offset));
  s.IRCompensationOn = switched;
  s.P.IRCompGainDac = static_cast<int16_t>(gain);
  s.P.IRCompOffsetDac = static_cast<int16_t>(offset);
}

void SetClampGainDac_StPPanel(double gain) {
  StatoState& s = State_StatoTypes;
  const bool on = gain > 0;
  const int32_t dac = on ? ClipToDac8Range_StPSet(gain / Scale_StPScale.ClampGainPerUnit) : 0;
  ClampGainOn_StPSet(on);
  ClampGainDac_StPSet(static_cast<uint16_t>(dac));
  // Stored before the offset DAC update, because that update reads ClampGain.
  s.P.ClampGain = gain;
  UpdateCoAmpOffsetDac_StPPanel();
}
