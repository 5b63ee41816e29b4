/*
 * Keeps the panel state State_VxNTypes. It builds defaults, derives gain, bandwidth and Rs values,
 * assigns ADC, DAC and port numbers by board letter, position and rack, copies VxNBase globals in,
 * and pushes the whole state to the hardware. InitializeState_VxNPanel fills a record, then
 * FillDerivedFields_VxNPanel and FillAdcAndDac_VxNPanel derive the rest. LoadSequence sends every
 * setting through the Set…_VxNPanel calls and ends with Flush_VxNPanel. BaseFieldsCopied, cleared
 * by a fresh state, makes the first load copy the globals and release the EEPROM selects.
 */
#include "amplifier/VxNPanel.h"

#include <cmath>
#include <cstring>

#include "amplifier/VxNAD.h"
#include "amplifier/VxNBase.h"
#include "amplifier/VxNError.h"
#include "amplifier/VxNPanelLocal.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSelector.h"
#include "amplifier/VxNSet.h"
#include "daq/Tanq.h"
#include "daq/VelnorBoards.h"
#include "measure/ADMeasure.h"

using vxn_panel::MappedBoard;
using vxn_panel::NumberInRack;

namespace {

// Zero is excluded because strchr would find the terminator.
bool IsOneOf(char letter, const char* letters) { return letter != 0 && std::strchr(letters, letter) != nullptr; }
bool UsbLetter(char letter) { return IsOneOf(letter, "HNRTY"); }
bool OldLetter(char letter) { return letter == 0 || IsOneOf(letter, "ABCDPZ"); }

// Letters "EFIJOSU" give 3, "GKLMQ" give 4 and "HNRTY" give 5; all others, including 0 and
// "ABCDPZ", give 2.
uint8_t KindOfLetter(char letter) {
  if (IsOneOf(letter, "EFIJOSU")) return 3;
  if (IsOneOf(letter, "GKLMQ")) return 4;
  if (UsbLetter(letter)) return 5;
  return 2;
}

// Zero-fills the whole field and copies at most size - 1 characters, stopping at fromSize or the
// first zero, so the result is always terminated.
void CopyText(char* to, int32_t size, const char* from, int32_t fromSize) {
  std::memset(to, 0, static_cast<size_t>(size));
  int32_t n = 0;
  while (n < size - 1 && n < fromSize && from[n] != 0) ++n;
  std::memcpy(to, from, static_cast<size_t>(n));
}

void SetChannels(VxNState& r, int32_t imon, int32_t vmon, int32_t stim) {
  r.IMonAdc = static_cast<int16_t>(imon);
  r.VMonAdc = static_cast<int16_t>(vmon);
  r.StimDac = static_cast<int16_t>(stim);
}

}  // namespace

double Get_StimDacScale(const VxNState& record) {
  const double factor = Scale_VxNScale.StimDacFactor;
  // The reciprocal of the calibrated factor is used only when Status_Tanq() is non-zero and the
  // factor is finite and non-zero; factor 0.1 gives 10. Otherwise the scale is 2 with VrefX2 and
  // 10 without.
  if (Status_Tanq() != 0 && std::isfinite(factor) && factor != 0.0) return 1.0 / factor;
  return record.VrefX2 ? 2.0 : 10.0;
}

bool HasRefGainTrim_VxNPanel() { return BoardVersion_VxNBase == 'Y'; }

void InitModule_VxNPanel() {
  // Starts from a zeroed state preset for letter 'R' on interface kind 3, then derives its
  // channels.
  State_VxNTypes = VxNState{};
  VxNState& s = State_VxNTypes;
  s.AmplKind = 5;
  s.Board = 0;
  s.ADBoard = 3;
  s.BoardVersion = 'R';
  s.EEPROMKind = 0;
  s.RefGainTrimOn = false;
  InitModule_VxNSelector();
  FillAdcAndDac_VxNPanel(s);
}

void FillDerivedFields_VxNPanel(VxNState& r) {
  using namespace vxn_panel;
  CopyText(r.Signature, sizeof r.Signature, "Vexa_v9", 8);
  // Gain above 5 or range above 2 is error 25 with current gain 0. Otherwise the gain factor is
  // multiplied by the calibrated gain of the range.
  if (r.Gain > 5 || r.Range > 2) {
    Error_VxNError = 25;
    r.CurrentGain = 0.0;
  } else {
    r.CurrentGain = GainFactor(r.Gain) * Scale_VxNScale.Ranges[r.Range].RangeGain;
  }
  // A filter above 3 is flagged, but its bandwidth is still computed.
  if (r.Filter1 > 3) Error_VxNError = 25;
  r.F1Bandwidth = F1Bandwidth(r.Filter1);
  r.StimFilterHz = r.StimFilter == 0 ? 100e3 : 10e3;
  // Rs tau is 0 when off and 100 µs when slow; otherwise it depends on the filter: 1, 5 or 10 µs
  // for filters 0..2 and 2 µs for any other value.
  if (!r.RsOn)
    r.RsTau = 0.0;
  else if (r.RsSlow)
    r.RsTau = 100e-6;
  else
    r.RsTau = r.Filter1 == 0 ? 1e-6 : r.Filter1 == 1 ? 5e-6 : r.Filter1 == 2 ? 10e-6 : 2e-6;
}

// Assigns channels in four steps: the base values; then single-board, or emulated, values by
// letter and mapped position; or multi-board values by position in the rack; and last the
// second-rack offsets.
void FillAdcAndDac_VxNPanel(VxNState& r) {
  const char letter = r.BoardVersion;
  r.AmplKind = KindOfLetter(letter);
  const int32_t number = NumberInRack(r.Board);
  // 1. Base.
  SetChannels(r, 6, 5, 3);
  r.EEPROMReadPort = 17;
  r.CommandPort = 9;
  r.SelectorPort = 8;
  // USB letters use test DAC 10 and mux ADC 7 or 18, depending on MuxAdcMappedToAD7_VxNBase.
  if (UsbLetter(letter)) {
    r.TestDac = 10;
    r.MuxAdc = MuxAdcMappedToAD7_VxNBase ? 7 : 18;
  } else {
    r.TestDac = 0;
    r.MuxAdc = 7;
  }
  if (!r.MultiBoard || EmulateVexaNN_VxNBase) {
    // 2. One board.
    if (OldLetter(letter)) {
      SetChannels(r, 6, 5, 3);
      r.TestDac = 2;
    } else if (MappedBoard(number) == 1) {
      SetChannels(r, 4, 3, 2);
    } else if (MappedBoard(number) == 2) {
      SetChannels(r, 2, 1, 1);
    }
  } else {
    // 3. A board of a multi-board amplifier.
    const bool old = OldLetter(letter);
    // Position 2 with an old letter gives IMon 5, VMon 4, Stim 2 and test DAC 3. Position 3 gives
    // 7, 0, 0 for any letter, and positions above 3 keep the base values.
    switch (number) {
      case 0:
        if (old) {
          SetChannels(r, 1, 0, 0);
          r.TestDac = 3;
        }
        break;
      case 1:
        if (old) {
          SetChannels(r, 3, 2, 1);
          r.TestDac = 3;
        } else {
          SetChannels(r, 4, 3, 2);
        }
        break;
      case 2:
        if (old) {
          SetChannels(r, 5, 4, 2);
          r.TestDac = 3;
        } else {
          SetChannels(r, 2, 1, 1);
        }
        break;
      case 3: SetChannels(r, 7, 0, 0); break;
      default: break;
    }
  }
  // ADCs move by 8, DACs by 4 and the ports to 20, 12 and 11. A newer board at position 1 of the
  // second rack gets IMon 12, VMon 11 and Stim 6.
  if (IsSecondRack_VxNBase) {
    // 4. Second rack.
    r.IMonAdc = static_cast<int16_t>(r.IMonAdc + 8);
    r.VMonAdc = static_cast<int16_t>(r.VMonAdc + 8);
    r.StimDac = static_cast<int16_t>(r.StimDac + 4);
    r.EEPROMReadPort = 20;
    r.CommandPort = 12;
    r.SelectorPort = 11;
    if (UsbLetter(letter)) {
      r.TestDac = 13;
      // A mapped USB mux ADC moves by 8 (7 to 15); otherwise it is 21.
      r.MuxAdc = static_cast<int16_t>(MuxAdcMappedToAD7_VxNBase ? r.MuxAdc + 8 : 21);
    } else {
      r.TestDac = static_cast<int16_t>(r.TestDac + 4);
      r.MuxAdc = static_cast<int16_t>(r.MuxAdc + 8);
    }
  }
}

void InitializeState_VxNPanel(VxNState& r, int32_t board, uint8_t eepromKind, int32_t selector, bool vrefX2,
                              bool cFastHigh, bool refGainTrimOn) {
  // Resets the whole record first, so every field not set below is zero.
  r = VxNState{};
  CopyText(r.Signature, sizeof r.Signature, "Vexa_v9", 8);
  r.ImonBandwidth = 2300.0;
  r.F2Frequency = 3000.0;
  r.VmonBandwidth = 100000.0;
  r.VmonFilter = 100000.0;
  r.CSlow = 1e-12;
  r.GSeries = 1e-6;
  r.VmonFactor = 0.1;
  r.AutoCSlowAmplitude = 0.005;
  r.AutoTimeout = 8.0;
  r.SearchModeDelay = 2.0;
  r.Boards = static_cast<int16_t>(VxNBoards_VxNBase);
  r.AutoCSlowCycles = 10;
  r.IMonAdc = 6;
  r.VMonAdc = 5;
  r.MuxAdc = 7;
  r.TestDac = 0;
  r.StimDac = 3;
  r.MaxDigBitOut = 7;
  r.EEPROMKind = eepromKind;
  r.HasCFastHigh = r.CFastHigh = cFastHigh;
  r.HasInternalVmon = true;
  r.Filter2Version = Scale_VxNScale.Filter2Version;
  r.MultiBoard = IsVexaNN_VxNBase;
  r.ADBoard = ADBoard_VxNBase;
  r.BoardVersion = BoardVersion_VxNBase;
  r.Board = static_cast<uint8_t>(board);
  r.Mode = 1;
  r.Range = 1;
  r.CCGain = 1;
  r.HasVrefX2 = r.VrefX2 = vrefX2;
  r.Selector = static_cast<uint8_t>(selector);
  r.Gain = 1;
  r.Filter1 = 2;
  r.StimFilter = 1;
  r.RsSlow = AmplKind_VxNBase == 2;
  r.CCCFast = true;
  r.CCSpeed = 1;
  r.TestRange = 2;
  r.Mux = 5;
  r.RefGainTrimDac = 2550;
  r.EEPROMReadPort = 17;
  r.CommandPort = 9;
  r.SelectorPort = 8;
  r.RefGainTrimOn = refGainTrimOn;
  // Computed after VrefX2 is assigned, because Get_StimDacScale reads it from this record.
  r.StimDacScale = r.CCStimDacScale = Get_StimDacScale(r);
  FillDerivedFields_VxNPanel(r);
  FillAdcAndDac_VxNPanel(r);
  // Cleared last so that the next LoadSequence copies the VxNBase globals into this state again.
  r.BaseFieldsCopied = false;
}

void GetDefaultState_VxNPanel() {
  VxNState& s = State_VxNTypes;
  // Keeps board, EEPROM kind, selector, VrefX2, CFastHigh and RefGainTrimOn and resets everything
  // else.
  InitializeState_VxNPanel(s, s.Board, s.EEPROMKind, s.Selector, s.VrefX2, s.CFastHigh, s.RefGainTrimOn);
  BoardState_VxNBase.VCFilter1 = s.Filter1;
  BoardState_VxNBase.VCRsFraction = s.RsFraction;
  BoardState_VxNBase.CCRsFraction = 0.0;
  BoardState_VxNBase.SpareByte = 0;
}

void CopyVxNBaseFields_VxNPanel() {
  VxNState& s = State_VxNTypes;
  CopyText(s.SerialNumber, sizeof s.SerialNumber, SerialNumber_VxNBase, sizeof SerialNumber_VxNBase);
  CopyText(s.ScaleDate, sizeof s.ScaleDate, Scale_VxNScale.CalibrationDate, sizeof Scale_VxNScale.CalibrationDate);
  s.MultiBoard = IsVexaNN_VxNBase;
  s.ADBoard = ADBoard_VxNBase;
  s.Boards = static_cast<int16_t>(VxNBoards_VxNBase);
  s.BoardVersion = BoardVersion_VxNBase;
  s.MaxDigBitOut = static_cast<int16_t>(MaxDigBitOut_VxNBase);
  s.BaseFieldsCopied = true;
  // Bits 3..12 and 14 of the hardware mask become the Has… flags; for example, 0x1FFE sets bits
  // 3..12.
  const uint16_t h = HardwareVersion_VxNBase;
  auto bit = [h](int32_t n) { return (h & (1u << n)) != 0; };
  s.HasCCFast = bit(3);
  s.HasCCGain0 = bit(4);
  s.HasCCGain1 = bit(5);
  s.HasInternalVmon = bit(6);
  s.HasCCHighGains = bit(7);
  s.HasTrueCC = bit(8);
  s.HasVmonX100 = bit(9);
  s.HasBathSense = bit(10);
  s.HasF2Vmon = bit(11);
  s.HasCFastHigh = bit(12);
  s.HasVrefX2 = bit(14);
}

int32_t vxn_panel::NumberInRack(int32_t board) {
  // With 2 first-rack boards and a second rack, board 3 is position 1 in its rack; without a
  // second rack the board number stays.
  if (SecondRackBoards_VxNBase > 0 && board >= FirstRackBoards_VxNBase) return board - FirstRackBoards_VxNBase;
  return board;
}

// Position 0 is replaced by MapActiveBoard_VxNBase.
int32_t vxn_panel::MappedBoard(int32_t board) { return board != 0 ? board : MapActiveBoard_VxNBase; }

void LoadTheState_VxNPanel() { vxn_panel::LoadSequence(true); }

void vxn_panel::LoadSequence(bool selectBoard) {
  VxNState& s = State_VxNTypes;
  // Captured before the copy, so the EEPROM selects are released only on the first load after a
  // fresh state.
  const bool copied = s.BaseFieldsCopied;
  if (!copied) CopyVxNBaseFields_VxNPanel();
  if (selectBoard) SetVxNBoard_VxNPanel(s.Board);
  if (!copied) {
    InitFree_VxNSet();
    EEPROMSelect_VxNSet(false);
    EEPROMDataPath_VxNSet(false);
    ExtensionEEPROMSelect_VxNSet(false);
  }
  SetSelector_VxNSelector(s.Selector);
  SetTestDacOut_VxNPanel(true);
  QMuxAdc_VxNSet(true);
  s.QMuxAdc = 1;
  s.Filter2Version = Scale_VxNScale.Filter2Version;

  SetVrefX2_VxNPanel(s.VrefX2);
  SetStimScale_VxNPanel(s.StimScale);
  SetVHold_VxNPanel(s.VHold);
  SetVpOffset_VxNPanel(s.VpOffset);
  SetVLiquidJunction_VxNPanel(s.VLiquidJunction);
  SetRange_VxNPanel(s.Range);
  SetMode_VxNPanel(s.Mode);
  SetGain_VxNPanel(s.Gain);
  SetFilter1_VxNPanel(s.Filter1);
  SetF2Source_VxNPanel(s.F2Source);
  SetRsValue_VxNPanel(s.RsValue);
  SetRsFraction_VxNPanel(s.RsFraction);
  SetCFastHigh_VxNPanel(s.CFastHigh);
  SetCFastTau_VxNPanel(s.CFastTau);
  if (s.CSlowRange == 0) {
    // Both DACs are programmed before the range is switched off.
    SetCSlowRange_VxNPanel(2);
    SetCSlowRange_VxNPanel(0);
  } else {
    SetCSlowRange_VxNPanel(s.CSlowRange);
  }
  SetGLeak_VxNPanel(s.GLeak);
  SetStimFilter_VxNPanel(s.StimFilter);
  SetVmonX100_VxNPanel(s.VmonX100);
  SetTestRange_VxNPanel(s.TestRange);
  SetTestDacPath_VxNPanel(s.TestDacPath);
  SetCCRange_VxNPanel(s.CCRange, true);
  SetCCStimScale_VxNPanel(s.CCStimScale);
  SetCCIHold_VxNPanel(s.CCIHold);
  SetCCCFast_VxNPanel(s.CCCFast);
  SetCCSpeed_VxNPanel(s.CCSpeed);
  SetCCTrackHold_VxNPanel(s.CCTrackHold);
  SetCCTrackTau_VxNPanel(s.CCTrackTau);
  SetBathSense_VxNPanel(s.BathSense);
  SetF2Response_VxNPanel(s.F2Response);
  SetMux_VxNPanel(s.Mux);
  SetMuxGain_VxNPanel(s.MuxGain != 0);
  SetRefGainTrim_VxNPanel(s.RefGainTrimOn, Scale_VxNScale.RefGainTrimDac);
  // The acquisition corrections are fetched after all settings are sent and before the final
  // flush.
  GetCorrections_VxNAD(ADBoard_VxNBase, DacToAdcDelay_ADMeasure, InputFilterTau_ADMeasure, OutputFilterTau_ADMeasure,
                       SampleCorrection_ADMeasure);
  s.VCCSlowRange = s.CSlowRange;
  Flush_VxNPanel();
}

void Reset_VxNPanel() {
  // Keeps the user's holding, compensation, automation, selector and reference values across the
  // reset. CCGain is kept only outside tester mode.
  const VxNState kept = State_VxNTypes;
  GetDefaultState_VxNPanel();
  VxNState& s = State_VxNTypes;
  s.VHold = kept.VHold;
  s.CCIHold = kept.CCIHold;
  s.VpOffset = kept.VpOffset;
  s.VLiquidJunction = kept.VLiquidJunction;
  s.CSlow = kept.CSlow;
  s.GSeries = kept.GSeries;
  s.CCTrackHold = kept.CCTrackHold;
  s.CCSpeed = kept.CCSpeed;
  s.AutoCSlowCycles = kept.AutoCSlowCycles;
  s.AutoCSlowAmplitude = kept.AutoCSlowAmplitude;
  s.SearchModeDelay = kept.SearchModeDelay;
  s.AutoTimeout = kept.AutoTimeout;
  s.Selector = kept.Selector;
  s.CFastHigh = kept.CFastHigh;
  s.BathSense = kept.BathSense;
  s.VrefX2 = kept.VrefX2;
  if (!TesterMode_VxNBase) s.CCGain = kept.CCGain;
  // The fresh state has BaseFieldsCopied cleared, so this reload copies the globals and releases
  // the EEPROM selects again.
  LoadTheState_VxNPanel();
}

void Flush_VxNPanel() {
  // Clears the Q-test-DAC and Q-mux options before flushing the board cache, so each measurement
  // wrapper must set them again.
  SetQTestDac_VxNPanel(false);
  SetQMuxAdc_VxNPanel(0);
  FlushCache_VelnorBoards();
}
