/*
 * Setters of the active channel: each writes the live record and then sends the register through
 * the register layer. While channel 2 is live, the guarded setters store a fixed value and send
 * nothing. The current range sets feedback, gain, booster and the offset DACs in a fixed order.
 * The cell mode applies the rules the two boards share before it writes board 1 and board 2.
 * Subtraction setters end by sending the subtraction DAC again.
 */
#include "potentiostat/stato_p/StPPanel.h"
#include "potentiostat/stato_p/StPPanelSteps.h"
#include "potentiostat/stato_p/StPSet.h"

namespace {

bool Channel2() { return State_StatoTypes.ActiveChannel == 1; }

}  // namespace

void DoSetCurrentRange_StPPanel(int32_t range) {
  StatoState& s = State_StatoTypes;
  int32_t effective;
  bool booster = false;
  // The booster ranges keep 12 or 13 as CurrentRange but use range 2 for the feedback, gain and
  // offset tables. Without a booster present, the range falls back to 2 and the booster stays off.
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
    // Other ranges are capped from above by MinCurrentRange and from below by MaxCurrentRange of
    // the board letter.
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
  // IR compensation is sent again because its gain DAC scales with the new feedback resistor. The
  // offset DACs that follow also depend on the feedback index.
  SetIRCompensation_StPPanel(s.IRCompensationOn, s.IRCompensation);
  CurrentOffsetDac_StPSet(Scale_StPScale.CurrentOffsetDac[effective]);
  UpdateCoAmpOffsetDac_StPPanel();
  UpdateWorkElectrOffsetDac_StPPanel();
}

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
  // Active only with a booster present, whatever was asked.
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
  DoSetCurrentRange_StPPanel(range);
  // Sent after the range because its scale reads RangeIndex and Feedback.
  UpdateSubtractionDac_StPPanel();
}

#include "daq/Tanq.h"
#include "daq/VelnorBoards.h"

namespace {

constexpr uint8_t kCell = 0, kStandby = 1, kOCP = 2;

}  // namespace

void DoSetCellMode_StPPanel(int32_t channel, uint8_t mode) {
  // A channel or mode read from a file is held to what the boards know.
  channel = channel == 1 ? 1 : 0;
  if (mode > kOCP) mode = kStandby;
  StatoState& live = State_StatoTypes;
  const int32_t active = live.ActiveChannel == 1 ? 1 : 0;
  // Saves the live mode into the active channel's stored record first, so modes of both channels
  // can be read from the stored records.
  States_StatoTypes[active].CellMode = live.CellMode;
  uint8_t modes[2];
  modes[channel] = mode;
  modes[1 - channel] = States_StatoTypes[1 - channel].CellMode;
  const bool p8 = live.P.AmplifierBoard;
  // A pressed standby button puts channel 1, and channel 2 unless it is the Stato P8 board, into
  // standby, whatever was asked. The flag is then cleared.
  if (live.ManualStandby) {
    modes[0] = kStandby;
    if (!p8) modes[1] = kStandby;
    live.ManualStandby = false;
  }
  const bool twoBoards = live.DualChannel && !p8;
  if (twoBoards) {
    // The boards share one OCP circuit.
    const int32_t other = 1 - channel;
    // The requested OCP puts the other channel in standby. A requested cell mode also puts an OCP
    // on the other channel in standby. Channel 2 cannot hold OCP while channel 1 is galvanostatic.
    if (modes[channel] == kOCP) modes[other] = kStandby;
    if (modes[channel] == kCell && modes[other] == kOCP) modes[other] = kStandby;
    const uint8_t mode1 = channel == 0 ? live.AmplMode : States_StatoTypes[0].AmplMode;
    if (mode1 == 1 && modes[1] == kOCP) modes[1] = kStandby;
  }
  States_StatoTypes[0].CellMode = modes[0];
  States_StatoTypes[1].CellMode = modes[1];
  live.CellMode = modes[active];
  const bool gal1 = (active == 0 ? live.AmplMode : States_StatoTypes[0].AmplMode) == 1;
  const bool gal2 = (active == 1 ? live.AmplMode : States_StatoTypes[1].AmplMode) == 1;
  if (live.DualChannel && active == 1) SwitchToBoard_StPPanel(1);
  // Standby is asserted before the cell and OCP switches change, and released only after they are
  // set.
  if (modes[0] == kStandby) Standby_StPSet(true);
  Cell_StPSet(modes[0] == kCell);
  OpenCellPotential_StPSet(modes[0] == kOCP);
  OCP_GalMode_StPSet(gal1);
  // Board 1 also carries the flag that channel 2 is in OCP.
  OCP_RingOn_StPSet(modes[1] == kOCP);
  if (modes[0] != kStandby) Standby_StPSet(false);
  if (twoBoards) {
    SwitchToBoard_StPPanel(2);
    OpenCellPotential_StPSet(modes[1] == kOCP);
    OCP_GalMode_StPSet(gal2);
    OCP_RingOn_StPSet(modes[1] == kOCP);
    WorkingElectrode_StPSet(modes[1] != kStandby);
    SwitchToBoard_StPPanel(1);
  }
  // The working electrode is connected only once the cell has settled.
  if (mode == kCell && CellActivateDelay_StatoTypes > 0) Wait_VelnorBoards(CellActivateDelay_StatoTypes);
  WorkingElectrode_StPSet(modes[0] != kStandby);
  FlushCache_VelnorBoards();
  UpdateWorkElectrOffsetDac_StPPanel();
  if (twoBoards && active == 1) SwitchToBoard_StPPanel(2);
}

void GetStatus_StPPanel(uint16_t word) {
  StatoState& live = State_StatoTypes;
  // Bit 256 is channel 1's overload, bit 512 is channel 2's and bit 1024 is manual standby. Word
  // 1280 gives an overload on channel 1 and manual standby.
  const bool over1 = (word & 256) != 0;
  // The Stato P8 board reports its clipping through its own channel, not
  // fitted here.
  const bool over2 = live.P.AmplifierBoard ? false : (live.DualChannel && (word & 512) != 0);
  States_StatoTypes[0].Overload = over1;
  States_StatoTypes[1].Overload = over2;
  live.Overload = live.ActiveChannel == 1 ? over2 : over1;
  live.ManualStandby = (word & 1024) != 0;
}

bool SetCellMode_StPPanel(int32_t mode) {
  StatoState& live = State_StatoTypes;
  const int32_t channel = live.ActiveChannel == 1 ? 1 : 0;
  // Only a non-standby request reads the status word first. A pressed standby button turns the
  // request into standby and returns FALSE.
  if (mode != kStandby) {
    GetStatus_StPPanel(static_cast<uint16_t>(ReadDigital_Tanq(live.CommandIn)));
    if (live.ManualStandby) {
      DoSetCellMode_StPPanel(channel, kStandby);
      return false;
    }
  }
  DoSetCellMode_StPPanel(channel, static_cast<uint8_t>(mode < 0 || mode > 2 ? kStandby : mode));
  return true;
}

void SetElectrodeMode_StPPanel(int32_t mode) {
  if (Channel2()) {
    State_StatoTypes.ElectrodeMode = 0;
    return;
  }
  State_StatoTypes.ElectrodeMode = static_cast<uint8_t>(mode);
  ElectrodeMode_StPSet(mode);
}

void SetRefToGround_StPPanel(bool on) {
  // Channel 2 stores FALSE and sends nothing.
  State_StatoTypes.P.RefToGround = on && !Channel2();
  if (!Channel2()) RefToGround_StPSet(on);
}

void SetStimToCE_StPPanel(bool on) {
  State_StatoTypes.P.StimToCE = on && !Channel2();
  if (!Channel2()) StimToCE_StPSet(on);
}

void SetRefToWE_StPPanel(bool on) {
  State_StatoTypes.P.RefToWE = on && !Channel2();
  if (!Channel2()) RefToWE_StPSet(on);
}

void SetMuxChannel_StPPanel(int32_t channel) {
  State_StatoTypes.P.MuxChannel = static_cast<uint8_t>(channel);
  MuxChannel_StPSet(channel);
}

void SetModelCell_StPPanel(int32_t index) {
  State_StatoTypes.P.ModelCell = static_cast<uint8_t>(index);
  ModelCell_StPSet(index);
}

void SetMuxX100_StPPanel(bool on) {
  State_StatoTypes.P.MuxX100 = on;
  MuxX100_StPSet(on);
}

void SetMuxOutPath_StPPanel(int32_t index) {
  State_StatoTypes.P.MuxOutPath = static_cast<uint8_t>(index);
  MuxOutPath_StPSet(index);
}

void SetTestDacPath_StPPanel(int32_t index) {
  State_StatoTypes.P.TestDacPath = static_cast<uint8_t>(index);
  TestDacPath_StPSet(index);
}

void SetRemote_StPPanel(bool on) {
  State_StatoTypes.Remote = on;
  Remote_StPSet(on);
}

void SetVoltageOutputAmplifierGain_StPPanel(int32_t index) {
  State_StatoTypes.P.VoltageOutputGain = static_cast<uint8_t>(index);
  VoltageOutputAmplifierGain_StPSet(index);
  // The record keeps the raw index, while the offset DAC table is read at the index held within
  // 0..3.
  const int32_t g = index < 0 ? 0 : (index > 3 ? 3 : index);
  VoltageOffsetDac_StPSet(Scale_StPScale.VoltageOffsetDac[g]);
}

void SetStimInScale_StPPanel(int32_t index) {
  StatoState& s = State_StatoTypes;
  s.P.StimInScale = static_cast<uint8_t>(index);
  // The scale is remembered for the current mode, and the stimulus DAC is sent again because its
  // scale depends on it.
  if (s.AmplMode == 1)
    s.P.StimInScaleGal = s.P.StimInScale;
  else
    s.P.StimInScalePot = s.P.StimInScale;
  StimInScale_StPSet(index);
  UpdateInitDac_StPPanel();
  UpdateStimDac_StPPanel();
}

void SetVoltageSubtractOn_StPPanel(bool on) {
  State_StatoTypes.P.VoltageSubtractOn = on;
  VoltageSubtractOn_StPSet(on);
  // Which subtraction applies depends on this flag, so the DAC is recomputed.
  UpdateSubtractionDac_StPPanel();
}

void SetCurrentSubtractOn_StPPanel(bool on) {
  State_StatoTypes.P.CurrentSubtractOn = on;
  CurrentSubtractOn_StPSet(on);
  UpdateSubtractionDac_StPPanel();
}

void SetSubtractionValue_StPPanel(double value) {
  // Each mode keeps its own value; the subtraction DAC uses the value of the current mode.
  if (State_StatoTypes.AmplMode == 1)
    State_StatoTypes.P.SubtractionGal = value;
  else
    State_StatoTypes.P.SubtractionPot = value;
  UpdateSubtractionDac_StPPanel();
}

void SetSubtractionActive_StPPanel(bool on) {
  State_StatoTypes.P.SubtractionActive = on;
  // Off, the DAC update also sets SubtractionInEffect to 0.
  if (!on) State_StatoTypes.P.SubtractionGal = State_StatoTypes.P.SubtractionPot = 0;
  UpdateSubtractionDac_StPPanel();
}

void UpdateSoftwareCorrections_StPPanel() {}

// Only board letter A can carry a booster.
bool CanHaveBooster_StPPanel() { return State_StatoTypes.BoardVersion == 'A'; }

// Channel 1's record is the live one unless channel 2 is active; GetRingStatePtr gives channel 2's
// record in the same way.
StatoState* GetDiskStatePtr_StPPanel() { return Channel2() ? &States_StatoTypes[0] : &State_StatoTypes; }
StatoState* GetRingStatePtr_StPPanel() { return Channel2() ? &State_StatoTypes : &States_StatoTypes[1]; }
