#include "potentiostat/stato_p/StPPanel.h"
#include "potentiostat/stato_p/StPSet.h"

namespace {

bool Channel2() { return State_StatoTypes.ActiveChannel == 1; }

void DoSetCurrentRange(int32_t range) {
  StatoState& s = State_StatoTypes;
  int32_t effective;
  bool booster = false;
  if (range == 12 || range == 13) {
    effective = 2;
    if (s.BoosterPresent == 2) {
      range = 13;
      booster = true;
    } else if (s.BoosterPresent == 1) {
      range = 12;
      booster = true;
    } else {
      range = 2;
    }
  } else {
    if (range > MinCurrentRange_StPPanel(s.BoardVersion)) range = MinCurrentRange_StPPanel(s.BoardVersion);
    if (range < MaxCurrentRange_StPPanel(s.BoardVersion)) range = MaxCurrentRange_StPPanel(s.BoardVersion);
    effective = range;
  }
  int32_t feedback, gain;
  CurrentRangeToFactors_StPPanel(effective, feedback, gain);
  s.P.CurrentRange = static_cast<uint8_t>(range);
  s.P.RangeIndex = static_cast<uint8_t>(effective);
  s.P.Feedback = static_cast<uint8_t>(feedback);
  s.CurrentGain = RealCurrentGain_StPPanel(range);
  // Lowest output gain while the feedback resistor changes.
  CurrentOutputAmplifierGain_StPSet(0);
  Feedback_StPSet(feedback);
  SetCurrentOutputAmplifierGain_StPPanel(gain);
  SetCurrentBooster_StPPanel(booster);
  SetIRCompensation_StPPanel(s.IRCompensationOn, s.IRCompensation);
  CurrentOffsetDac_StPSet(Scale_StPScale.CurrentOffsetDac[effective]);
  UpdateCoAmpOffsetDac_StPPanel();
  UpdateWorkElectrOffsetDac_StPPanel();
}

}  // namespace

void SetCurrentOutputAmplifierGain_StPPanel(int32_t index) {
  State_StatoTypes.P.CurrentOutputGain = static_cast<uint8_t>(index);
  CurrentOutputAmplifierGain_StPSet(index);
}

void SetCurrentBooster_StPPanel(bool on) {
  StatoState& s = State_StatoTypes;
  if (Channel2()) {
    s.BoosterActive = false;
    return;
  }
  s.BoosterActive = on && s.BoosterPresent != 0;
  BoosterActive_StPSet(s.BoosterActive);
}

void SetIRCompensation_StPPanel(bool on, double ohm) {
  if (Channel2()) {
    StatoState& s = State_StatoTypes;
    s.IRCompensationOn = false;
    s.IRCompensation = 0;
    return;
  }
  SetIRCompensationDacs_StPPanel(on, ohm);
}

void SetClampGain_StPPanel(double gain) {
  if (Channel2()) {
    State_StatoTypes.P.ClampGain = 0;
    return;
  }
  SetClampGainDac_StPPanel(gain);
}

void SetCurrentRange_StPPanel(int32_t range) {
  DoSetCurrentRange(range);
  UpdateSubtractionDac_StPPanel();
}
