#include <cmath>

#include "potentiostat/stato_p/StPPanel.h"
#include "potentiostat/stato_p/StPSet.h"

namespace {

constexpr uint8_t kGalvanostatic = 1;

// Holds a record's index inside a table of n entries.
int32_t Clip(int32_t index, int32_t n) { return index < 0 ? 0 : (index >= n ? n - 1 : index); }

bool Live(int32_t channel) { return channel == State_StatoTypes.ActiveChannel || channel < 0 || channel > 1; }
const StatoState& StateOf(int32_t channel) { return Live(channel) ? State_StatoTypes : States_StatoTypes[channel]; }
const StatoPScale& ScaleOf(int32_t channel) { return Live(channel) ? Scale_StPScale : Scales_StPScale[channel]; }

bool Galvanostatic(const StatoState& s) { return s.AmplMode == kGalvanostatic; }

double Edc(const StatoState& s) {
  if (!s.P.VoltageSubtractOn) return 0;
  if (!Galvanostatic(s)) return s.EInitial;
  return s.P.SubtractionActive ? s.P.SubtractionInEffect : 0;
}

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
  factor *= RealFeedback_StPPanel(Clip(StateOf(channel).P.Feedback, 3));
}

double GetEdcCorrection_StPPanel(int32_t channel) { return Edc(StateOf(channel)); }
double GetIdcCorrection_StPPanel(int32_t channel) { return Idc(StateOf(channel)); }

void GetVoltageReadScale_StPPanel(int32_t channel, double& factor, double& offset) {
  const StatoState& s = StateOf(channel);
  const StatoPScale& k = ScaleOf(channel);
  const int32_t g = Clip(s.P.VoltageOutputGain, 4);
  factor = k.VoltageOutFactor[g] * VoltOutAmplGainToFactor_StPPanel(g);
  const double hold = Galvanostatic(s) ? 0 : k.InitSubtrDacFactor[0] * s.EInitial;
  offset = k.VoltageOutOffset[g] * factor + Edc(s) + hold;
}

void GetCurrentReadScale_StPPanel(int32_t channel, double& factor, double& offset) {
  const StatoState& s = StateOf(channel);
  const StatoPScale& k = ScaleOf(channel);
  const int32_t e = Clip(s.P.RangeIndex, 12);
  factor = k.CurrentOutFactor[e] / s.CurrentGain;
  const double hold = Galvanostatic(s) ? k.InitSubtrDacFactor[1] * s.IInitial : 0;
  offset = k.CurrentOutOffset[e] * factor + Idc(s) + hold;
}

void UpdateInitDac_StPPanel() {
  if (P8Active()) return;
  const StatoState& s = State_StatoTypes;
  const StatoPScale& k = Scale_StPScale;
  double factor, value;
  if (Galvanostatic(s)) {
    factor = k.InitDacGalFactor * RealFeedback_StPPanel(Clip(s.P.Feedback, 3));
    value = s.IInitial;
  } else {
    factor = k.InitDacPotFactor;
    value = s.EInitial;
  }
  InitDacValue_StPSet(VoltToDac16_StPSet(k.InitDacOffset + value * factor));
  VoltageOffsetDac_StPSet(k.VoltageOffsetDac[Clip(s.P.VoltageOutputGain, 4)]);
}

void UpdateSubtractionDac_StPPanel() {
  StatoState& s = State_StatoTypes;
  const StatoPScale& k = Scale_StPScale;
  const bool gal = Galvanostatic(s);
  const int32_t g = Clip(s.P.VoltageOutputGain, 4);
  const int32_t e = Clip(s.P.RangeIndex, 12);
  s.P.SubtractionInEffect = 0;
  double v = 0, a = 0;
  bool applied = false;
  if (s.P.SubtractionActive) {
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
  const double scale =
      k.SubtrDacFactor[gal ? 1 : 0][Clip(s.P.Feedback, 3)] * (gal ? k.VoltageOutFactor[g] : k.CurrentOutFactor[e]);
  SubtractDacValue_StPSet(VoltToDac16_StPSet(a * scale + k.SubtrDacOffset));
  if (applied) s.P.SubtractionInEffect = v;
}
