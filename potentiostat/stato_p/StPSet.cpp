/*
 * Routes every Stato P control and register access to board 1's or board 2's map according to
 * SelectedBoard_StPSet, and builds the command words that reach the amplifier command port. The
 * controls, SetSwitchState_StPSet and SendValueToBoard_StPSet all pass through Refused, which
 * stops them while board 2 is selected and channel 2 is a VexaT board; the map lookups go through
 * MapBoard to the same end. The send primitives store each value in the caller's register image
 * before building words. They trace those words when DebugMode_StPSet is set and hand them on only
 * when SendToHardware_StPSet is set. The Stato P8 side is reached only through the procedure
 * variables, and any of them that is null is skipped.
 */
#include "potentiostat/stato_p/StPSet.h"

#include <cmath>

#include "core/Decode.h"
#include "core/Strings.h"
#include "daq/Tanq.h"
#include "daq/VelnorBoards.h"
#include "potentiostat/stato_p/StPSet_P1.h"
#include "potentiostat/stato_p/StPSet_P2.h"
#include "potentiostat/stato_p/StPSet_P8.h"
#include "records/StatoTypes.h"
#include "window/TermIO.h"

uint8_t SelectedBoard_StPSet = 0;
bool DebugMode_StPSet = false;
bool SendToHardware_StPSet = false;

// These start out pointing at the StPSet_P8 procedures; Call skips any variable that is later set
// to null.
StatoP8Proc_StPSet ActivateVexaBoardP8_StPSet = ActivateVexaBoard_StPSet_P8;
StatoP8Proc_StPSet InactivateVexaBoardP8_StPSet = InactivateVexaBoard_StPSet_P8;
StatoP8Proc_StPSet CopyVxNStateToStatoStateP8_StPSet = CopyVxNStateToStatoState_StPSet_P8;
StatoP8Proc_StPSet WriteStateP8_StPSet = WriteState_StPSet_P8;
StatoP8Proc_StPSet InitModuleP8_StPSet = InitModule_StPSet_P8;

namespace {

// Set by the first InitModule_StPSet so the modules it depends on are started only once; the flags
// and images are reset on every call.
bool initialized = false;

constexpr char kGuardLine[] = "StPSet: illegal function - VexaT is active ";
constexpr char kNoName[] = "????  ";

// A null procedure variable becomes a no-op instead of a call through null.
void Call(StatoP8Proc_StPSet proc) {
  if (proc != nullptr) proc();
}

bool VexaT() { return State_StatoTypes.P.AmplifierBoard; }
bool TwoChannels() { return State_StatoTypes.DualChannel; }

void Guard() {
  if (DebugMode_StPSet) WriteLine_TermIO(kGuardLine);
}

// Board 2 selected with a VexaT board in its place: the Stato P register
// controls are refused.
bool Refused() {
  if (SelectedBoard_StPSet == 2 && VexaT()) {
    Guard();
    return true;
  }
  return false;
}

// Controls both boards have.
template <class A>
void ClassB(void (*board1)(A), void (*board2)(A), A value) {
  if (Refused()) return;
  // A selection other than 1 or 2, such as 0, drops the control here with no error and no guard
  // line.
  if (SelectedBoard_StPSet == 1)
    board1(value);
  else if (SelectedBoard_StPSet == 2)
    board2(value);
}

// Controls only board 1 has; board 2 ignores them silently.
template <class A>
void Class1(void (*board1)(A), A value) {
  if (Refused()) return;
  // With board 2 selected the call ends here silently, unlike a refused call, which writes the
  // guard line in debug mode.
  if (SelectedBoard_StPSet == 1) board1(value);
}

// Controls only board 2 has.
template <class A>
void Class2(void (*board2)(A), A value) {
  if (Refused()) return;
  if (SelectedBoard_StPSet == 2) board2(value);
}

// The board whose image and map the register access uses: 1, 2, or 0 when
// none is selected or channel 2 is a VexaT board.
int32_t MapBoard() {
  if (SelectedBoard_StPSet == 1) return 1;
  if (SelectedBoard_StPSet == 2 && !VexaT()) return 2;
  return 0;
}

void TracePrefix(const char* upper, const char* lower) {
  // Each trace line starts with the board number and a tag: upper case when words go to the
  // hardware, lower case when they are only built.
  if (!DebugMode_StPSet) return;
  WriteInt_TermIO(SelectedBoard_StPSet, 0);
  WriteString_TermIO(StrIn::C(SendToHardware_StPSet ? upper : lower));
}

void TraceEnd() {
  if (DebugMode_StPSet) WriteLn_TermIO();
}

// Masks to the range 0..63 that a command word can carry, so the image index matches the address
// the word uses.
uint16_t Word(uint16_t address) { return static_cast<uint16_t>(address & 63); }

// "ic129a[42]32768"
void DacText(uint16_t address, const StatoPRegisterImage& image, StrOut text) {
  IC_Name_StPSet(address, text);
  Concat_Strings(text, "[");
  Integer_Decode(address, text, 2);
  Concat_Strings(text, "]");
  Integer_Decode(image[Word(address)], text, 5);
}

// "ic123 [35] AB-D"
void SwitchText(uint16_t address, const StatoPRegisterImage& image, StrOut text) {
  IC_Name_StPSet(address, text);
  Concat_Strings(text, "[");
  Integer_Decode(address, text, 2);
  Concat_Strings(text, "] ");
  char bits[5] = "----";
  // Bit b of the group prints as the b-th letter: an image value of 11 (binary 1011) gives "AB-D".
  for (int32_t b = 0; b < 4; ++b)
    if ((image[Word(address)] >> b) & 1) bits[b] = static_cast<char>('A' + b);
  Concat_Strings(text, bits);
}

constexpr char kGap[] = "        ";

double Clip(double x, double upper) {
  // NaN becomes 0, and values are clamped to 0..upper before std::round rounds halves away from
  // zero: for an 8-bit DAC, 254.5 gives 255 and 300 gives 255.
  if (std::isnan(x)) return 0.0;
  if (x > upper) x = upper;
  if (x < 0.0) x = 0.0;
  return std::round(x);
}

}  // namespace

// ---- words and registers ----

void SendByte_StPSet(uint16_t address, uint16_t data) {
  // Higher bits of either argument are dropped. Example: address 42 with data 0x1A34 gives 42*256
  // + 0x34 = 0x2A34.
  uint16_t word = static_cast<uint16_t>((address & 63) * 256 + (data & 0xFF));
  if (DebugMode_StPSet) {
    WriteSet16_TermIO(word, 16);
    WriteString_TermIO("   ");
  }
  // The word is built and traced whether or not it is sent, so debug traces look the same in both
  // modes.
  if (SendToHardware_StPSet) SendToStatoKPort_VelnorBoards(State_StatoTypes.CommandOut, word);
}

void SendDAC8_StPSet(uint16_t address, uint16_t value, StatoPRegisterImage& image) {
  TracePrefix("-DAC8     ", "-dac8     ");
  // The image is written before the word, so the debug listing shows the new value.
  image[Word(address)] = value;
  SendByte_StPSet(address, value);
  if (DebugMode_StPSet) WriteDac_StPSet(address, image);
  TraceEnd();
}

void SendDAC12_StPSet(uint16_t address, uint16_t value, StatoPRegisterImage& image) {
  TracePrefix("-DAC12    ", "-dac12    ");
  image[Word(address)] = value;
  // The 12-bit DACs sit at an even and an odd address and are both written through the even one;
  // the 0x40 bit in the data marks the odd one.
  uint16_t channel = (address & 1) ? 0x40 : 0;
  uint16_t base = static_cast<uint16_t>(address & 0xFE);
  uint16_t v = value;
  // Three nibble words go out, low nibble first, each tagged 16*n; a fourth word tagged 0x30
  // follows. Example: address 17 with value 2047 (0x7FF) sends 0x104F, 0x105F, 0x1067 and then
  // 0x1070. Only the low 12 bits reach the board, while the image keeps the whole value.
  for (uint16_t n = 0; n < 3; ++n) {
    SendByte_StPSet(base, static_cast<uint16_t>(channel + 16 * n + (v & 0x0F)));
    v = static_cast<uint16_t>(v / 16);
    // The listing is written once, after the first nibble word, and every pass closes its trace
    // line.
    if (n == 0 && DebugMode_StPSet) WriteDac_StPSet(address, image);
    TraceEnd();
  }
  SendByte_StPSet(base, static_cast<uint16_t>(channel + 0x30));
  TraceEnd();
}

void SendDAC16_StPSet(uint16_t address, uint16_t value, uint16_t low, uint16_t high, StatoPRegisterImage& image) {
  TracePrefix("-DAC16    ", "-dac16    ");
  // The value, its low byte and its high byte all go into the image: 32768 stores 0 at low and 128
  // at high.
  image[Word(address)] = value;
  image[Word(low)] = static_cast<uint16_t>(value & 0xFF);
  image[Word(high)] = static_cast<uint16_t>((value / 256) & 0xFF);
  // The low byte goes first, then the high byte, then a word with zero data at the DAC's own
  // address.
  SendByte_StPSet(low, static_cast<uint16_t>(value & 0xFF));
  SendByte_StPSet(high, static_cast<uint16_t>(value / 256));
  SendByte_StPSet(address, 0);
  if (DebugMode_StPSet) WriteDac_StPSet(address, image);
  TraceEnd();
}

void SendSwitchValue_StPSet(uint16_t address, StatoPRegisterImage& image) {
  TracePrefix("-SWITCH   ", "-switch   ");
  // Two adjacent addresses form one word, the even one in the low nibble and the odd one in the
  // high nibble. Example: address 35 gives base 34, and the word sent to 34 is (image[35]&15)*16 |
  // (image[34]&15). Masking with 0x3E also keeps base+1 within 0..63.
  uint16_t base = static_cast<uint16_t>(address & 0x3E);
  uint16_t data = static_cast<uint16_t>(((image[base + 1] & 0x0F) * 16) | (image[base] & 0x0F));
  SendByte_StPSet(base, data);
  if (DebugMode_StPSet) WriteSwitch_StPSet(address, image);
  TraceEnd();
}

// ---- clipping and conversion ----

int32_t ClipToDac8Range_StPSet(double x) { return static_cast<int32_t>(Clip(x, 255.0)); }
int32_t ClipToDac12Range_StPSet(double x) { return static_cast<int32_t>(Clip(x, 4095.0)); }
int32_t ClipToDac16Range_StPSet(double x) { return static_cast<int32_t>(Clip(x, 65535.0)); }

uint16_t VoltToDac16_StPSet(double volts) {
  // A voltage that is not a number must not swing the DAC to a rail.
  if (std::isnan(volts)) volts = 0.0;
  // 3200 counts per volt around 32768: 1 V gives 35968, -10.24 V gives 0, and +10.24 V would give
  // 65536, which clips to 65535.
  return static_cast<uint16_t>(ClipToDac16Range_StPSet(3200.0 * volts + 32768.0));
}

// The inverse, without clipping: 35968 gives 1.0 V.
double Dac16ToVolt_StPSet(double dac) { return (dac - 32768.0) / 3200.0; }

// ---- listing ----

void WriteDac_StPSet(uint16_t address, const StatoPRegisterImage& image) {
  char text[32] = {};
  DacText(address, image, text);
  WriteString_TermIO(text);
}

void WriteSwitch_StPSet(uint16_t address, const StatoPRegisterImage& image) {
  char text[32] = {};
  SwitchText(address, image, text);
  WriteString_TermIO(text);
}

void Write_Dac_Switch_StPSet(uint16_t dacAddress, uint16_t switchAddress, const StatoPRegisterImage& image) {
  WriteDac_StPSet(dacAddress, image);
  WriteString_TermIO(kGap);
  WriteSwitch_StPSet(switchAddress, image);
  WriteLn_TermIO();
}

void Write_Swi_Switch_StPSet(uint16_t address1, uint16_t address2, const StatoPRegisterImage& image) {
  WriteSwitch_StPSet(address1, image);
  WriteString_TermIO(kGap);
  WriteSwitch_StPSet(address2, image);
  WriteLn_TermIO();
}

void Write_Switch_____StPSet(uint16_t address, const StatoPRegisterImage& image) {
  WriteSwitch_StPSet(address, image);
  WriteLn_TermIO();
}

void Write_Dac________StPSet(uint16_t address, const StatoPRegisterImage& image) {
  WriteDac_StPSet(address, image);
  WriteLn_TermIO();
}

void WriteState_StPSet() {
  // IC names come from the selected board's map, so the selection is switched to each board while
  // its lines are listed and restored at the end.
  uint8_t saved = SelectedBoard_StPSet;
  SelectedBoard_StPSet = 1;
  WriteLn_TermIO();
  // A single-channel setup lists board 1 without a heading.
  if (TwoChannels()) WriteLine_TermIO("Ampl-1: ");
  WriteState_StPSet_P1();
  if (TwoChannels()) {
    SelectedBoard_StPSet = 2;
    if (VexaT()) {
      WriteString_TermIO("VexaT:  ");
      Call(WriteStateP8_StPSet);
    } else {
      WriteLine_TermIO("Ampl-2: ");
      WriteState_StPSet_P2();
    }
  }
  SelectedBoard_StPSet = saved;
}

// ---- board selection ----

void ActiveBoard_StPSet(uint8_t board) {
  // The selection is set first because EnableMuxAdc_StPSet below routes by it.
  SelectedBoard_StPSet = board;
  if (board == 2) {
    if (VexaT()) {
      // The VexaT board is handed to the Stato P8 procedure, and the return skips the mux ADC
      // enable.
      Call(ActivateVexaBoardP8_StPSet);
      return;
    }
    ActiveBoard_StPSet_P2(2);
    EnableMuxAdc_StPSet(true);
  } else if (board == 1) {
    ActiveBoard_StPSet_P1(1);
    EnableMuxAdc_StPSet(true);
  } else {
    // Any other value, including 0, deactivates board 1 and whatever sits on channel 2.
    ActiveBoard_StPSet_P1(0);
    if (VexaT())
      Call(InactivateVexaBoardP8_StPSet);
    else
      ActiveBoard_StPSet_P2(0);
  }
}

void DisableBoard_StPSet(uint8_t /*board*/) {
  // The argument is ignored and the selection is left as it is; for board 1 the mux ADC is
  // switched off before the board is deactivated.
  if (SelectedBoard_StPSet == 1) {
    EnableMuxAdc_StPSet(false);
    ActiveBoard_StPSet_P1(0);
  } else if (SelectedBoard_StPSet == 2) {
    if (VexaT())
      Call(InactivateVexaBoardP8_StPSet);
    else
      ActiveBoard_StPSet_P2(0);
  }
}

void EnableMuxAdc_StPSet(bool on) { ClassB(EnableMuxAdc_StPSet_P1, EnableMuxAdc_StPSet_P2, on); }
void ActivateVexaBoard_StPSet() { Call(ActivateVexaBoardP8_StPSet); }
void InactivateVexaBoard_StPSet() { Call(InactivateVexaBoardP8_StPSet); }
void CopyVxNStateToStatoState_StPSet() { Call(CopyVxNStateToStatoStateP8_StPSet); }

// ---- register access by address ----

StatoPIcKind IC_Kind_StPSet(uint16_t address) {
  // With no map board, the kind is Invalid, the name is kNoName, and the state index and switch
  // state are 0.
  switch (MapBoard()) {
    case 1:
      return IC_Kind_StPSet_P1(address);
    case 2:
      return IC_Kind_StPSet_P2(address);
    default:
      return Invalid_StatoPIcKind;
  }
}

void IC_Name_StPSet(uint16_t address, StrOut name) {
  switch (MapBoard()) {
    case 1:
      IC_Name_StPSet_P1(address, name);
      break;
    case 2:
      IC_Name_StPSet_P2(address, name);
      break;
    default:
      Assign_Strings(name, kNoName);
      break;
  }
}

uint16_t Dac16Kind_to_StateIndex_StPSet(int32_t kind) {
  switch (MapBoard()) {
    case 1:
      return Dac16Kind_to_StateIndex_StPSet_P1(kind);
    case 2:
      return Dac16Kind_to_StateIndex_StPSet_P2(kind);
    default:
      return 0;
  }
}

uint16_t GetSwitchState_StPSet(uint16_t address) {
  switch (MapBoard()) {
    case 1:
      return GetSwitchState_StPSet_P1(address);
    case 2:
      return GetSwitchState_StPSet_P2(address);
    default:
      return 0;
  }
}

void SetSwitchState_StPSet(uint16_t address, uint16_t value) {
  if (Refused()) return;
  if (SelectedBoard_StPSet == 1)
    SetSwitchState_StPSet_P1(address, value);
  else if (SelectedBoard_StPSet == 2)
    SetSwitchState_StPSet_P2(address, value);
}

bool SendValueToBoard_StPSet(uint16_t address, uint16_t value) {
  // A refused call or no selection returns FALSE, the same as an invalid address.
  if (Refused()) return false;
  if (SelectedBoard_StPSet == 1) return SendValueToBoard_StPSet_P1(address, value);
  if (SelectedBoard_StPSet == 2) return SendValueToBoard_StPSet_P2(address, value);
  return false;
}

// ---- controls ----

void WorkElectrOffsetDac_StPSet(uint16_t v) { ClassB(WorkElectrOffsetDac_StPSet_P1, WorkElectrOffsetDac_StPSet_P2, v); }
void CoAmpOffsetDac_StPSet(uint16_t v) { Class1(CoAmpOffsetDac_StPSet_P1, v); }
void VoltageOffsetDac_StPSet(uint16_t v) {
  // Example: 5000 goes out as 4095, while 4095 and below pass unchanged.
  uint16_t clipped = v >= 4096 ? uint16_t{4095} : v;
  ClassB(VoltageOffsetDac_StPSet_P1, VoltageOffsetDac_StPSet_P2, clipped);
}
void IRCompGainDac_StPSet(uint16_t v) { Class1(IRCompGainDac_StPSet_P1, v); }
void IRCompOffsetDac_StPSet(uint16_t v) { Class1(IRCompOffsetDac_StPSet_P1, v); }
void CurrentOffsetDac_StPSet(uint16_t v) { ClassB(CurrentOffsetDac_StPSet_P1, CurrentOffsetDac_StPSet_P2, v); }
void ClampGainDac_StPSet(uint16_t v) { Class1(ClampGainDac_StPSet_P1, v); }
void MeasuredVoltageOffsetDac_StPSet(uint16_t v) { Class2(MeasuredVoltageOffsetDac_StPSet_P2, v); }
void OCP_Offset_StPSet(uint16_t v) { Class2(OCP_Offset_StPSet_P2, v); }
void CMR1Dac_StPSet(uint16_t v) { Class2(CMR1Dac_StPSet_P2, v); }
void CMR2Dac_StPSet(uint16_t v) { Class2(CMR2Dac_StPSet_P2, v); }
void SubtractDacValue_StPSet(uint16_t v) { ClassB(SubtractDacValue_StPSet_P1, SubtractDacValue_StPSet_P2, v); }
void InitDacValue_StPSet(uint16_t v) { ClassB(InitDacValue_StPSet_P1, InitDacValue_StPSet_P2, v); }
void Feedback_StPSet(int32_t s) { ClassB(Feedback_StPSet_P1, Feedback_StPSet_P2, s); }
void CurrentOutputAmplifierGain_StPSet(int32_t s) {
  ClassB(CurrentOutputAmplifierGain_StPSet_P1, CurrentOutputAmplifierGain_StPSet_P2, s);
}
void VoltageOutputAmplifierGain_StPSet(int32_t s) {
  ClassB(VoltageOutputAmplifierGain_StPSet_P1, VoltageOutputAmplifierGain_StPSet_P2, s);
}
void MuxOutPath_StPSet(int32_t s) { ClassB(MuxOutPath_StPSet_P1, MuxOutPath_StPSet_P2, s); }
void TestDacPath_StPSet(int32_t s) { ClassB(TestDacPath_StPSet_P1, TestDacPath_StPSet_P2, s); }
void ModelCell_StPSet(int32_t s) { ClassB(ModelCell_StPSet_P1, ModelCell_StPSet_P2, s); }
void ControlBandwidth_StPSet(int32_t s) { Class1(ControlBandwidth_StPSet_P1, s); }
void CurrentFilter_StPSet(int32_t s) { ClassB(CurrentFilter_StPSet_P1, CurrentFilter_StPSet_P2, s); }
void VoltageFilter_StPSet(int32_t s) { ClassB(VoltageFilter_StPSet_P1, VoltageFilter_StPSet_P2, s); }
void StimulusFilter_StPSet(int32_t s) { ClassB(StimulusFilter_StPSet_P1, StimulusFilter_StPSet_P2, s); }
void StimInScale_StPSet(int32_t s) { ClassB(StimInScale_StPSet_P1, StimInScale_StPSet_P2, s); }
void AmplMode_StPSet(int32_t m) { ClassB(AmplMode_StPSet_P1, AmplMode_StPSet_P2, m); }
void ElectrodeMode_StPSet(int32_t m) { Class1(ElectrodeMode_StPSet_P1, m); }
void MuxChannel_StPSet(int32_t c) { ClassB(MuxChannel_StPSet_P1, MuxChannel_StPSet_P2, c); }
void WorkingElectrode_StPSet(bool on) { ClassB(WorkingElectrode_StPSet_P1, WorkingElectrode_StPSet_P2, on); }
void EEPROMSelect_StPSet(bool on) { ClassB(EEPROMSelect_StPSet_P1, EEPROMSelect_StPSet_P2, on); }
void IRCompensationOn_StPSet(bool on) { Class1(IRCompensationOn_StPSet_P1, on); }
void Remote_StPSet(bool on) { ClassB(Remote_StPSet_P1, Remote_StPSet_P2, on); }
void Cell_StPSet(bool on) { Class1(Cell_StPSet_P1, on); }
void Standby_StPSet(bool on) { Class1(Standby_StPSet_P1, on); }
void OpenCellPotential_StPSet(bool on) { ClassB(OpenCellPotential_StPSet_P1, OpenCellPotential_StPSet_P2, on); }
void OCP_GalMode_StPSet(bool on) { Class2(OCP_GalMode_StPSet_P2, on); }
void OCP_RingOn_StPSet(bool on) { Class1(OCP_RingOn_StPSet_P1, on); }
void VoltageSubtractOn_StPSet(bool on) { ClassB(VoltageSubtractOn_StPSet_P1, VoltageSubtractOn_StPSet_P2, on); }
void CurrentSubtractOn_StPSet(bool on) { ClassB(CurrentSubtractOn_StPSet_P1, CurrentSubtractOn_StPSet_P2, on); }
void ClampGainOn_StPSet(bool on) { Class1(ClampGainOn_StPSet_P1, on); }
void StimToCE_StPSet(bool on) { Class1(StimToCE_StPSet_P1, on); }
void RefToWE_StPSet(bool on) { Class1(RefToWE_StPSet_P1, on); }
void RefToGround_StPSet(bool on) { Class1(RefToGround_StPSet_P1, on); }
void BoosterActive_StPSet(bool on) { Class1(BoosterActive_StPSet_P1, on); }
void MuxX100_StPSet(bool on) { ClassB(MuxX100_StPSet_P1, MuxX100_StPSet_P2, on); }

// ---- start ----

void InitHardware_StPSet() {
  // The interface outputs are zeroed before any board is started; a VexaT board in place of board
  // 2 only writes the guard line.
  ZeroDacs_Tanq();
  if (SelectedBoard_StPSet == 1)
    InitHardware_StPSet_P1();
  else if (SelectedBoard_StPSet == 2) {
    if (VexaT())
      Guard();
    else
      InitHardware_StPSet_P2();
  }
  FlushCache_VelnorBoards();
}

void InitModule_StPSet() {
  if (!initialized) {
    initialized = true;
    InitModule_Strings();
    InitModule_Decode();
    InitModule_StPTypes();
  }
  // These are reset on every call, so a restart turns debug and sending off and deselects any
  // board before the images are zeroed.
  DebugMode_StPSet = false;
  SendToHardware_StPSet = false;
  SelectedBoard_StPSet = 0;
  InitModule_StPSet_P1();
  // The Stato P8 init runs between the two board maps, through its procedure variable.
  Call(InitModuleP8_StPSet);
  InitModule_StPSet_P2();
}
