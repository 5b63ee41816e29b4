/*
 * Links channel 2 of a Stato P8, an amplifier board run by the VxN layer, to the potentiostat
 * state. Most calls forward to VxN modules. The check for life renames the board in its message,
 * and the amplifier's record is copied into the ring's StatoState. Init_StatoP1_and_StatoP8 hands
 * the command port to board 1 and back by flipping the two SendToHardware flags around board 1's
 * start sequence.
 */
#include "potentiostat/stato_p/StPSet_P8.h"

#include <algorithm>
#include <cstring>

#include "amplifier/VxNBase.h"
#include "amplifier/VxNInit.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "potentiostat/stato_p/StPSet.h"
#include "potentiostat/stato_p/StPSet_P1.h"
#include "records/StatoTypes.h"

namespace {

constexpr uint8_t kOCP = 2;

// The Stato P8's board leaves its scale and C-fast data to its EEPROM or
// the defaults: the file loaders find nothing.
int32_t NoScaleFile(StrOut, uint8_t*& address, int32_t& length, bool) {
  address = nullptr;
  length = 0;
  return 3;
}
int32_t NoCFastFile(StrOut, uint8_t*& address, int32_t& length, bool) {
  address = nullptr;
  length = 0;
  return 4;
}

// The amplifier kind of the interface: the Stato P8 comes on a Loxar D;
// on an open Loxar H its board is checked through that one, since
// switching the amplifier layer to the Loxar D would close the interface
// the Stato P board works on.
uint8_t VexaKind() { return Status_Tanq() != 0 && GetBoardType_Tanq() == LoxarH_BoardKind ? 3 : 5; }

}  // namespace

void CopyVxNStateToStatoState_StPSet_P8() {
  StatoState* p = GetRingStatePtr_StPPanel();
  if (p == nullptr) return;
  StatoState& s = *p;
  const VxNState& v = State_VxNTypes;
  // Only the open-cell-potential mode survives a copy; any other cell mode resets to 0. VxN mode 2
  // maps to AmplMode 1 and every other mode to 0, and subtraction is always switched off.
  if (s.CellMode != kOCP) s.CellMode = 0;
  s.AmplMode = v.Mode == 2 ? 1 : 0;
  s.P.StimInScale = v.VrefX2 ? 0 : 1;
  s.ElectrodeMode = v.BathSense ? 1 : 0;
  s.EInitial = v.VHold;
  s.IInitial = v.CCIHold;
  s.CurrentGain = v.CurrentGain;
  s.CurrentBandwidth = v.ImonBandwidth;
  s.VoltageBandwidth = v.VmonBandwidth;
  s.StimulusFilter = v.StimFilterHz;
  s.Overload = v.Clipping;
  s.P.VoltageSubtractOn = false;
  s.P.CurrentSubtractOn = false;
  s.P.SubtractionActive = false;
}

void NameStatoP8_StPSet_P8(StrOut message) {
  const int32_t at = Search_Strings(message, StrIn::C("VexaN"), 0);
  if (at < 0) return;
  DelString_Strings(message, at, 5);
  Insert_Strings(message, StrIn::C("StatoP8"), at);
}

void WriteState_StPSet_P8() { WriteState_VxNSet(); }

bool Clipping_StPSet_P8() { return IsClipping_VxNPanel(); }

void InactivateVexaBoard_StPSet_P8() { SetVxNBoard_VxNPanel(8); }

void ActivateVexaBoard_StPSet_P8() { SetVxNBoard_VxNPanel(State_VxNTypes.Board); }

int32_t InitializeAndCheckForLife_StPSet_P8(StrOut message, int32_t& firstError, int32_t& lastError, bool) {
  // The board map is set before the init, and the message is renamed before FinishInitialization.
  // The ring state is filled last, so the closing copy starts from its cell mode 0.
  MapActiveBoard_VxNBase = 1;
  DoInitializeAndCheckForLife_VxNInit(message, firstError, lastError, VexaKind(), true, false, false, true,
                                      NoScaleFile, NoCFastFile);
  NameStatoP8_StPSet_P8(message);
  FinishInitialization_VxNInit(false, BoardVersion_VxNBase, FirstRackBoards_VxNBase, SecondRackBoards_VxNBase);
  SetCCGain_VxNPanel(1);
  SetMux_VxNPanel(5);
  StatoState* p = GetRingStatePtr_StPPanel();
  if (p != nullptr) {
    StatoState& s = *p;
    const VxNState& v = State_VxNTypes;
    // The serial number is zeroed first, then copied up to the smaller of the two sizes, so a
    // shorter source leaves a zero tail.
    std::memset(s.SerialNumber, 0, sizeof s.SerialNumber);
    std::memcpy(s.SerialNumber, v.SerialNumber, std::min(sizeof s.SerialNumber, sizeof v.SerialNumber));
    s.CellMode = 0;
    s.OCP = 0.0;
    s.IRCompensation = 0.0;
    s.StimDac = v.StimDac;
    s.TestDac = v.TestDac;
    s.VmonAdc = v.VMonAdc;
    s.ImonAdc = v.IMonAdc;
    s.MuxAdc = v.MuxAdc;
    s.CommandOut = v.CommandPort;
    s.CommandIn = v.EEPROMReadPort;
    s.StatusWord = 1;
    s.PendingStimDacValue = 0;
    s.PendingStimDac = false;
    s.DualChannel = true;
    s.Remote = true;
    s.BoosterPresent = 0;
    s.BoosterActive = false;
    s.IRCompensationOn = false;
    s.ManualStandby = false;
  }
  CopyVxNStateToStatoState_StPSet_P8();
  return lastError;
}

void Init_StatoP1_and_StatoP8_StPSet_P8() {
  if (Status_Tanq() == 0) InitInterface_Tanq(GetBoardType_Tanq());
  // The board is deselected while the amplifier layer still sends, and reselected only after its
  // flag is set again. In between only StPSet writes go out, and board 1 ends disabled with its
  // mux ADC off.
  if (SendToHardware_VxNSet) InactivateVexaBoard_StPSet_P8();
  SendToHardware_VxNSet = false;
  SendToHardware_StPSet = true;
  InitHardware_StPSet_P1();
  EnableMuxAdc_StPSet_P1(false);
  ActiveBoard_StPSet_P1(0);
  SendToHardware_StPSet = false;
  SendToHardware_VxNSet = true;
  ActivateVexaBoard_StPSet_P8();
}

void Shutdown_StPSet_P8() { Shutdown_VxNInit(); }

void InitModule_StPSet_P8() { InitAllModules_VxNInit(); }
