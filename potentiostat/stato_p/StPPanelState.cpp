/*
 * Builds, loads and switches the live Stato P state record held in State_StatoTypes.
 * DoGetDefaultState fills one record with defaults, and GetDefaultState_StPPanel also copies it
 * into the per-channel slots States_StatoTypes[0] and [1]. DoLoadTheState writes the live record
 * of one channel to its board, and LoadTheState_StPPanel runs it once per channel by switching
 * channels around it. On dual-channel records, SetActiveAmpl_StPPanel stores the live record and
 * Scale_StPScale into the slot of the channel it leaves, then loads those of the new channel.
 * Shutdown puts the hardware into the default state and afterwards restores the live record in
 * memory.
 */
#include <cmath>
#include <cstddef>
#include <cstring>

#include "core/TellTaleFile.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "daq/VelnorBoards.h"
#include "measure/ADMeasure.h"
#include "potentiostat/stato_p/StPEEPROM.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "potentiostat/stato_p/StPPanelSteps.h"
#include "potentiostat/stato_p/StPSet.h"
#include "state/Setup.h"

// Set only after InitState_StPPanel has finished; cleared at the start of InitAllModules_StPPanel
// and by Shutdown_StPPanel.
bool Initialized_StPPanel = false;

namespace {

// These are values of different fields: kStandby is a CellMode and kGalvanostatic an AmplMode, so
// both being 1 is not a clash.
constexpr uint8_t kStandby = 1;
constexpr uint8_t kGalvanostatic = 1;

// Mode-switch settings of the configuration.
constexpr int8_t kSetZero = 1;
// Any other value of the setting leaves IInitial and EInitial as they are when the mode changes.
constexpr int8_t kGentleSwitch = 2;

// The booster sense of board 1 on its monitor multiplexer.
constexpr int32_t kBoosterSenseChannel = 14;

// Maps a channel number to a slot of States_StatoTypes: 1 gives 1, and every other value, negative
// ones included, gives 0.
int32_t Index(int32_t channel) { return channel == 1 ? 1 : 0; }

// The booster "StatoBooster.On" names (50: 2, 20: 1), else kind.
uint8_t BoosterOverride(uint8_t kind) {
  // std::round lets a setting such as 49.6 count as 50; any other number keeps the measured kind.
  const double n = std::round(Number_TellTaleFile("StatoBooster.On"));
  if (n == 50) return 2;
  if (n == 20) return 1;
  return kind;
}

// Reads a multiplexer input through the calibrated multiplexer gain and
// puts the channel selected before back.
bool MuxChannelIsHigh(int32_t channel, double low, double high, double& reading) {
  StatoState& s = State_StatoTypes;
  // The channel is switched and settled only when it differs, but the previous channel is selected
  // again after the read either way.
  const int32_t previous = s.P.MuxChannel;
  if (channel != previous) {
    MuxChannel_StPSet(channel);
    Wait_VelnorBoards(0.01);
  }
  // The offset is added before the factor, so it is in raw converter units.
  reading = (SampleMean_ADMeasure(s.MuxAdc) + Scale_StPScale.MuxGainOffset) * Scale_StPScale.MuxGainFactor;
  MuxChannel_StPSet(previous);
  // Both bounds are exclusive: a reading of exactly 2.5 or 5.5 counts as outside.
  return low < reading && reading < high;
}

void GetBoosterPresent() {
  StatoState& s = State_StatoTypes;
  s.BoosterPresent = 0;
  double volts = 0;
  uint8_t kind = 0;
  // A sense voltage inside (2.5, 5.5) marks a booster: below 4.0 it is kind 2, from 4.0 up it is
  // kind 1. For example, 3.2 gives 2, 4.8 gives 1 and 6.0 gives 0, and the TellTale setting may
  // still replace the result.
  if (MuxChannelIsHigh(kBoosterSenseChannel, 2.5, 5.5, volts)) kind = volts < 4.0 ? 2 : 1;
  s.BoosterPresent = BoosterOverride(kind);
}

// Fills every field of one record with default settings; callers pass either the live record or a
// slot. ActiveChannel is set to 0 before VersionToStateFields_StPPanel runs, so the converter
// numbers are those of the first channel.
void DoGetDefaultState(StatoState& s) {
  // Eight bytes copy the seven letters plus the terminating NUL.
  std::memcpy(s.Magic, "SPSTATE", 8);
  s.LittleEndian = HostByteOrder_StPScale();
  s.Version = 900;
  s.CalibrationState = 0;
  s.EInitial = s.IInitial = s.OCP = s.IRCompensation = s.AnodicCharge = s.CathodicCharge = 0;
  s.StimulusFilter = s.VoltageBandwidth = s.CurrentBandwidth = 200000;
  s.CurrentGain = 0.1;
  s.Reserved1 = s.Overload = s.MeasureOnModeSwitch = s.ManualStandby = false;
  s.ActiveChannel = 0;
  s.CellMode = kStandby;
  s.AmplMode = 0;
  s.ElectrodeMode = 0;
  s.IRCompensationOn = false;
  s.DualChannel = false;
  s.ChannelIndex = 0;
  s.PendingStimDac = false;
  s.PendingStimDacValue = 0;
  s.BoosterActive = false;
  // Here the booster comes from the TellTale setting alone; no multiplexer is read while building
  // defaults.
  s.BoosterPresent = BoosterOverride(0);
  StatoPPart& p = s.P;
  p.ClampGain = 0;
  p.ActiveBoard = p.CurrentOutputGain = p.VoltageOutputGain = p.StimInScale = 0;
  p.MuxOutPath = p.TestDacPath = p.ModelCell = 0;
  p.ControlBandwidth = 5;
  p.CurrentFilter = p.VoltageFilter = p.StimFilter = 4;
  p.MuxChannel = 9;
  p.Feedback = 0;
  p.CurrentRange = p.RangeIndex = 2;
  p.RefToGround = p.MuxX100 = p.StimToCE = p.RefToWE = false;
  p.VoltageSubtractOn = p.CurrentSubtractOn = true;
  p.SubtractionActive = false;
  p.SubtractionInEffect = p.SubtractionGal = p.SubtractionPot = 0;
  p.IRCompGainDac = 0;
  p.IRCompOffsetDac = 2047;
  p.StimInScalePot = p.StimInScaleGal = 0;
  VersionToStateFields_StPPanel(s);
}

// Sends the whole live record of the active channel to its board.
void DoLoadTheState() {
  StatoState& s = State_StatoTypes;
  // The channel is selected first, so every following write goes to that channel's board.
  SetActiveAmpl_StPPanel(s.ActiveChannel);
  EEPROMSelect_StPSet(false);
  // BoosterPresent is measured anew on every load rather than taken from the record.
  GetBoosterPresent();
  AmplMode_StPSet(s.AmplMode);
  DoSetCellMode_StPPanel(s.ActiveChannel, s.CellMode);
  DoSetCurrentRange_StPPanel(s.P.CurrentRange);
  SetControlBandwidth_StPPanel(s.P.ControlBandwidth);
  SetStimulusFilter_StPPanel(s.P.StimFilter);
  SetCurrentFilter_StPPanel(s.P.CurrentFilter);
  SetVoltageFilter_StPPanel(s.P.VoltageFilter);
  SetElectrodeMode_StPPanel(s.ElectrodeMode);
  SetVoltageOutputAmplifierGain_StPPanel(s.P.VoltageOutputGain);
  StimInScale_StPSet(s.P.StimInScale);
  SetMuxChannel_StPPanel(s.P.MuxChannel);
  SetModelCell_StPPanel(s.P.ModelCell);
  SetRefToGround_StPPanel(s.P.RefToGround);
  SetMuxX100_StPPanel(s.P.MuxX100);
  SetMuxOutPath_StPPanel(s.P.MuxOutPath);
  SetTestDacPath_StPPanel(s.P.TestDacPath);
  SetClampGain_StPPanel(s.P.ClampGain);
  SetStimToCE_StPPanel(s.P.StimToCE);
  SetRefToWE_StPPanel(s.P.RefToWE);
  VoltageSubtractOn_StPSet(s.P.VoltageSubtractOn);
  CurrentSubtractOn_StPSet(s.P.CurrentSubtractOn);
  SetCurrentBooster_StPPanel(s.BoosterActive);
  SetIRCompensation_StPPanel(s.IRCompensationOn, s.IRCompensation);
  // Only the second channel gets the common-mode and offset DAC codes from its calibration scale.
  if (s.ActiveChannel == 1) {
    const StatoPScale& k = Scale_StPScale;
    CMR1Dac_StPSet(k.CMR1Dac);
    CMR2Dac_StPSet(k.CMR2Dac);
    MeasuredVoltageOffsetDac_StPSet(k.MeasuredVoltOffDac);
    OCP_Offset_StPSet(k.OCPOffsetDac);
  }
  // The DAC updates follow all switch settings of the record.
  UpdateInitDac_StPPanel();
  UpdateStimDac_StPPanel();
  UpdateSubtractionDac_StPPanel();
  // Remote is switched on only after the whole record has been sent, and the cache flush closes
  // the load.
  SetRemote_StPPanel(true);
  FlushCache_VelnorBoards();
}

}  // namespace

// Makes channel 0 or 1 the active one. On a single-channel record any value selects channel 0, and
// only the board is set. On a dual record, the live record is stored into the slot of the channel
// left; both slots are synced to the new channel and take the board just selected. The live record
// and Scale_StPScale are then replaced by those of the new channel.
void SetActiveAmpl_StPPanel(int32_t channel) {
  StatoState& live = State_StatoTypes;
  // For example, channel 1 on a single-channel record becomes 0, and channel 5 on a dual record
  // becomes 0 through Index.
  channel = live.DualChannel ? Index(channel) : 0;
  SetActiveBoard_StPPanel(AmplifierToBoard_StPPanel(channel));
  if (!live.DualChannel) return;
  live.ManualStandby = false;
  const int32_t old = Index(live.ActiveChannel);
  // This must come before the slot is read back below; otherwise changes made to the live record
  // since the last switch would be lost.
  States_StatoTypes[old] = live;
  for (uint8_t c = 0; c < 2; ++c) {
    SyncState_StatoTypes(c, static_cast<uint8_t>(channel));
    States_StatoTypes[c].P.ActiveBoard = live.P.ActiveBoard;
  }
  live = States_StatoTypes[channel];
  // Derives the converter and DAC numbers of the loaded record from its board version and
  // ActiveChannel.
  VersionToStateFields_StPPanel(live);
  // The old channel's scale is saved before Scale_StPScale is overwritten with the new one.
  Scales_StPScale[old] = Scale_StPScale;
  Scale_StPScale = Scales_StPScale[channel];
}

// Values outside 0..2 fall back to standby, so -1 or 5 become 1. The mode goes to the disk record,
// and also to the ring record when no amplifier board is present, before the hardware call whose
// result is returned.
bool SetCellModes_StPPanel(int32_t mode) {
  const uint8_t m = static_cast<uint8_t>(mode < 0 || mode > 2 ? kStandby : mode);
  GetDiskStatePtr_StPPanel()->CellMode = m;
  if (!VexaT_is_Present_StPPanel()) GetRingStatePtr_StPPanel()->CellMode = m;
  return SetCellMode_StPPanel(m);
}

void SetAmplMode_StPPanel(int32_t mode) {
  StatoState& s = State_StatoTypes;
  // Any mode other than kGalvanostatic selects 0.
  const uint8_t m = mode == kGalvanostatic ? kGalvanostatic : 0;
  // The switch rule sets the holding value of the new mode: kGentleSwitch takes the present
  // reading, kSetZero sets 0, and any other value keeps the stored value.
  const int8_t rule = Settings_Setup.StatoP8SwitchModeStato;
  if (rule == kGentleSwitch) {
    // The new mode holds what the cell shows now.
    double current = 0, voltage = 0, factor, offset;
    Sample2Means_ADMeasure(s.ImonAdc, s.VmonAdc, current, voltage);
    const int32_t c = s.ActiveChannel;
    double held;
    if (m == kGalvanostatic) {
      GetCurrentReadScale_StPPanel(c, factor, offset);
      // Example: a current mean of 0.2 with factor 10 and offset 0.5 holds 0.2 * 10 - 0.5 = 1.5.
      held = current * factor - offset;
    } else {
      GetVoltageReadScale_StPPanel(c, factor, offset);
      held = voltage * factor - offset;
    }
    // A scale that gives no number leaves the holding value as it was.
    if (std::isfinite(held)) (m == kGalvanostatic ? s.IInitial : s.EInitial) = held;
  } else if (rule == kSetZero) {
    (m == kGalvanostatic ? s.IInitial : s.EInitial) = 0;
  }
  AmplMode_StPSet(m);
  s.AmplMode = m;
  OCP_GalMode_StPSet(m == kGalvanostatic);
  // The per-channel slot takes the mode as well, so a later channel switch does not bring back the
  // old mode.
  States_StatoTypes[Index(s.ActiveChannel)].AmplMode = m;
  // Each mode keeps its own stimulus input scale, so switching back restores the scale last used
  // in that mode.
  s.P.StimInScale = m == kGalvanostatic ? s.P.StimInScaleGal : s.P.StimInScalePot;
  StimInScale_StPSet(s.P.StimInScale);
  // A mode switch resets the voltage output gain to 0 and turns both subtractions on, in the
  // record and on the board.
  SetVoltageOutputAmplifierGain_StPPanel(0);
  s.P.VoltageSubtractOn = s.P.CurrentSubtractOn = true;
  VoltageSubtractOn_StPSet(true);
  CurrentSubtractOn_StPSet(true);
  // The DAC updates run last, after the mode, the holding value and the stimulus scale are in
  // place.
  UpdateCoAmpOffsetDac_StPPanel();
  UpdateInitDac_StPPanel();
  UpdateStimDac_StPPanel();
  UpdateSubtractionDac_StPPanel();
}

// In galvanostatic mode the limit is divided by the current gain, so a 10 V limit with the default
// gain 0.1 gives 100. A zero, negative or non-finite gain leaves the plain voltage limit.
double MaxOutput_StPPanel() {
  const StatoState& s = State_StatoTypes;
  // A record without a current gain gives the output voltage itself.
  if (s.AmplMode == kGalvanostatic && s.CurrentGain > 0 && std::isfinite(s.CurrentGain))
    return MaxOutVolts_TanqBase / s.CurrentGain;
  return MaxOutVolts_TanqBase;
}

bool Has90V_StPPanel() { return false; }

// When the amplifier board on channel 1 is active, only slot 0 is reset and the live record stays.
// Otherwise the live record is reset; without an amplifier board it is also copied into both
// slots, with slot 1 marked by ChannelIndex 1.
void GetDefaultState_StPPanel() {
  if (VexaT_is_Active_StPPanel()) {
    DoGetDefaultState(States_StatoTypes[0]);
    return;
  }
  StatoState& live = State_StatoTypes;
  DoGetDefaultState(live);
  if (VexaT_is_Present_StPPanel()) return;
  States_StatoTypes[0] = live;
  States_StatoTypes[1] = live;
  States_StatoTypes[1].ChannelIndex = 1;
}

void LoadTheState_StPPanel() {
  StatoState& s = State_StatoTypes;
  // The test DAC is set to 0 before any board is loaded.
  SetDac_Tanq(s.TestDac, 0);
  if (VexaT_is_Present_StPPanel()) {
    // The amplifier board of channel 2 is loaded by its own layer.
    if (s.ActiveChannel == 1) {
      SetActiveAmpl_StPPanel(0);
      DoLoadTheState();
      SetActiveAmpl_StPPanel(1);
    } else {
      DoLoadTheState();
    }
    return;
  }
  DoLoadTheState();
  if (!s.DualChannel) return;
  // Without an amplifier board, a dual record also loads the other channel and then returns to the
  // one active before. For example, active 0 loads 0, then 1, then switches back to 0.
  const int32_t back = Index(s.ActiveChannel);
  SetActiveAmpl_StPPanel(1 - back);
  DoLoadTheState();
  SetActiveAmpl_StPPanel(back);
}

void InitState_StPPanel() {
  StatoState& s = State_StatoTypes;
  // Everything of the family part, from the subtraction in use to the end.
  char* const first = reinterpret_cast<char*>(&s.P);
  // The size is the byte distance from P to one past the record, so fields declared before P keep
  // their values.
  std::memset(first, 0, static_cast<size_t>(reinterpret_cast<char*>(&s + 1) - first));
  Assign_Strings(s.ModelName, "StatoP1_USB");
  s.BoardVersion = 'A';
  s.ModelCode = StatoP_StatoModelCode;
  s.InterfaceKind = 3;
  s.ActiveChannel = 0;
  s.DualChannel = false;
  s.Remote = false;
  s.P.HardwareOptions = 0;
  // AmplifierBoard lies in the cleared part, so the defaults go to the live record and into both
  // slots.
  GetDefaultState_StPPanel();
  // Both slots then receive the full live record, identity fields included.
  States_StatoTypes[0] = s;
  States_StatoTypes[1] = s;
  Initialized_StPPanel = true;
}

void InitAllModules_StPPanel() {
  // Cleared first, so the flag stays false until InitState_StPPanel has run again.
  Initialized_StPPanel = false;
  Assign_Strings(KnownVersions_StPPanel, "A,B,C");
  InitState_StPPanel();
  InitModule_StPSet();
  InitModule_StPScale();
  InstallStateFileDerivations_StPEEPROM();
}

void Shutdown_StPPanel() {
  // Only a Stato P with a nonzero Tanq status is driven to defaults: acquisition is halted, the
  // defaults are loaded to the boards and Tanq is shut down. The saved live record is then put
  // back, so the settings remain in memory while the hardware is left at defaults.
  if (State_StatoTypes.ModelCode == StatoP_StatoModelCode && Status_Tanq() != 0) {
    ForceHalt_Tanq();
    const StatoState saved = State_StatoTypes;
    GetDefaultState_StPPanel();
    LoadTheState_StPPanel();
    Shutdown_Tanq();
    State_StatoTypes = saved;
  }
  Initialized_StPPanel = false;
}
