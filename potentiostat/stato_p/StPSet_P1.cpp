/*
 * Holds board 1's register map: an image of all its addresses, a table of the mapped addresses
 * with their kinds and IC names, and the bit tables of its selectors. Every control first changes
 * SwitchState_StPSet_P1 and then sends the affected switch pair or DAC through the StPSet
 * primitives. Several controls share one switch group, each owning some of its bits, and Selector
 * and Switch1 change only those bits. InitHardware_StPSet_P1 activates the board, zeroes what no
 * control writes, then sets every control to its start value.
 */
#include "potentiostat/stato_p/StPSet_P1.h"

#include <cstring>

#include "core/LogUtil.h"
#include "daq/Tanq.h"
#include "daq/VelnorBoards.h"
#include "potentiostat/stato_p/StPSet.h"
#include "potentiostat/stato_p/StPSetMap.h"

// Holds the last value written to each address of board 1; GetSwitchState and the listing read it,
// and every switch pair sent is rebuilt from it.
StatoPRegisterImage SwitchState_StPSet_P1;

using namespace stp_map;

namespace {

StatoPRegisterImage& Image() { return SwitchState_StPSet_P1; }

struct Register {
  uint8_t address;
  StatoPIcKind kind;
  const char* name;
};

// Every address that is not free.
constexpr Register kMap[] = {
    {14, Switch_StatoPIcKind, "ic11  "},  {16, Dac12_StatoPIcKind, "ic95a "},
    {17, Dac12_StatoPIcKind, "ic95b "},   {18, Dac12_StatoPIcKind, "ic78a "},
    {19, Dac12_StatoPIcKind, "ic78b "},   {20, Dac12_StatoPIcKind, "ic97a "},
    {21, Dac12_StatoPIcKind, "ic97b "},   {22, Dac12_StatoPIcKind, "ic96a "},
    {23, Dac12_StatoPIcKind, "ic96b "},   {24, Switch_StatoPIcKind, "ic122 "},
    {25, Switch_StatoPIcKind, "ic13  "},  {26, Switch_StatoPIcKind, "ic60  "},
    {27, Switch_StatoPIcKind, "ic17  "},  {30, Switch_StatoPIcKind, "ic57  "},
    {31, Switch_StatoPIcKind, "ic46  "},  {32, Switch_StatoPIcKind, "ic44  "},
    {33, Switch_StatoPIcKind, "ic90  "},  {34, Switch_StatoPIcKind, "ic45  "},
    {35, Switch_StatoPIcKind, "ic123 "},  {36, Switch_StatoPIcKind, "ic61  "},
    {37, Switch_StatoPIcKind, "ic66  "},  {38, Switch_StatoPIcKind, "ic47  "},
    {39, Switch_StatoPIcKind, "ic52  "},  {41, Switch_StatoPIcKind, "ic14  "},
    {42, Dac16_StatoPIcKind, "ic129a"},   {43, Dac16_StatoPIcKind, "ic129b"},
    {44, ByteReg_StatoPIcKind, "ic130 "}, {48, ByteReg_StatoPIcKind, "ic135 "},
    {52, Switch_StatoPIcKind, "ic63  "},  {53, Switch_StatoPIcKind, "ic15  "},
    {54, Dac8_StatoPIcKind, "ic91a "},    {55, Dac8_StatoPIcKind, "ic91b "},
    {60, Switch_StatoPIcKind, "ic53  "},  {61, Switch_StatoPIcKind, "ic48  "},
    {62, Switch_StatoPIcKind, "ic58  "},  {63, Switch_StatoPIcKind, "ic68  "},
};

// Linear search of kMap; an address that is not found counts as free for IC_Kind and IC_Name.
const Register* Find(uint16_t address) {
  for (const Register& r : kMap)
    if (r.address == address) return &r;
  return nullptr;
}

// Selector tables: addresses, owned bits, bits set per value.
constexpr uint16_t kFeedbackAt[] = {24};
// Covers bits 2 and 3 of address 24: value 0 sets bit 3, 1 sets bit 2, and 2 clears both; bit 0
// belongs to RefToWE and is kept.
constexpr uint8_t kFeedbackMask[] = {0x0C};
constexpr uint8_t kFeedback[][1] = {{0x8}, {0x4}, {0x0}};

constexpr uint16_t kCurrentGainAt[] = {37};
constexpr uint8_t kCurrentGainMask[] = {0x07};
// Covers bits 0..2 of address 37, whose bit 3 belongs to OCP_RingOn. Value 1 writes 0x7, and any
// value of 4 or more sets the range error.
constexpr uint8_t kCurrentGain[][1] = {{0x3}, {0x7}, {0x4}, {0x6}};

constexpr uint16_t kVoltageGainAt[] = {52};
constexpr uint8_t kVoltageGainMask[] = {0x0E};
// Bit 0 of address 52 stays with ClampGainOn.
constexpr uint8_t kVoltageGain[][1] = {{0xE}, {0xC}, {0x8}, {0x0}};

constexpr uint16_t kMuxOutAt[] = {34, 31};
constexpr uint8_t kMuxOutMask[] = {0x06, 0x0C};
// Spans two groups: bits 1..2 of 34 (bit 3 there belongs to BoosterActive) and bits 2..3 of 31.
// Value 1 writes 0x4 into 34 and 0x8 into 31, then sends both pairs.
constexpr uint8_t kMuxOut[][2] = {{0x4, 0x4}, {0x4, 0x8}, {0x2, 0x4}};

constexpr uint16_t kTestDacAt[] = {31};
constexpr uint8_t kTestDacMask[] = {0x03};
// Uses the low two bits of 31, which MuxOutPath leaves alone.
constexpr uint8_t kTestDac[][1] = {{0x0}, {0x2}, {0x1}};

constexpr uint16_t kModelCellAt[] = {25};
constexpr uint8_t kModelCellMask[] = {0x07};
constexpr uint8_t kModelCell[][1] = {{0x7}, {0x6}, {0x5}, {0x3}};

constexpr uint16_t kBandwidthAt[] = {26, 36};
constexpr uint8_t kWhole2[] = {0x0F, 0x0F};
// Both groups are owned whole, and each row sets exactly one bit across the pair: start value 5
// writes 0 into 26 and 8 into 36.
constexpr uint8_t kBandwidth[][2] = {{4, 0}, {1, 0}, {0, 1}, {0, 2}, {0, 4}, {0, 8}, {8, 0}, {2, 0}};

constexpr uint16_t kCurrentFilterAt[] = {53, 60, 39};
constexpr uint8_t kCurrentFilterMask[] = {0x03, 0x0F, 0x0F};
// Address 53 is split, with bits 0..1 for the current filter and bits 2..3 for the voltage filter.
// Start value 4 writes 0 into bits 0..1 of 53, 2 into 60 and 0 into 39; rows 0..2 set all of 39.
constexpr uint8_t kCurrentFilter[][3] = {{0, 0, 15}, {0, 8, 15}, {2, 0, 15}, {0, 4, 0},
                                         {0, 2, 0},  {0, 1, 0},  {1, 0, 0}};

constexpr uint16_t kVoltageFilterAt[] = {53, 61, 38};
constexpr uint8_t kVoltageFilterMask[] = {0x0C, 0x0F, 0x0F};
// Same layout on the other half of 53, with 61 and 38.
constexpr uint8_t kVoltageFilter[][3] = {{0, 0, 15}, {0, 8, 15}, {8, 0, 15}, {0, 4, 0},
                                         {0, 2, 0},  {0, 1, 0},  {4, 0, 0}};

constexpr uint16_t kStimFilterAt[] = {62, 63};
// Whole groups 62 and 63, with one bit set per row.
constexpr uint8_t kStimFilter[][2] = {{0, 4}, {0, 2}, {0, 1}, {8, 0}, {4, 0}, {2, 0}, {1, 0}, {0, 8}};

constexpr uint16_t kStimInAt[] = {30};
constexpr uint8_t kStimInMask[] = {0x0E};
// Covers bits 1..3 of 30; bit 0 belongs to WorkingElectrode.
constexpr uint8_t kStimIn[][1] = {{0xA}, {0x8}, {0x2}, {0xE}};

// Board 1 starts by zeroing what no control writes: the spare DACs, board
// 2's enable register (disabling board 2) and every free address.
void InitFree() {
  SendDAC8_StPSet(54, 0, Image());
  SendDAC12_StPSet(21, 0, Image());
  SendDAC12_StPSet(16, 0, Image());
  // Address 12 is set before the free loop because zeroing free address 13 resends pair 12/13,
  // which then carries 15 from image[12].
  Image()[12] = 15;
  SendSwitchValue_StPSet(12, Image());
  static constexpr uint16_t kFree[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 13, 28, 29, 15,
                                       40, 45, 46, 47, 49, 50, 51, 56, 57, 58, 59};
  // Each free address resends its whole pair, so mapped neighbours such as 14 and 41 go out again
  // with their current image values.
  for (uint16_t a : kFree) InitFreeAddr(Image(), a);
}

}  // namespace

void ActiveBoard_StPSet_P1(uint8_t board) {
  // Active writes 14, which has bit 0 clear; any other board number writes 15.
  Set4Switches(Image(), 14, board == 1 ? 14 : 15);
  SendSwitchValue_StPSet(14, Image());
  WriteToLogInt_LogUtil("StPSet_P1: ActiveBoard: ", board);
}

// Inverted: enabling clears bit 3 of 35.
void EnableMuxAdc_StPSet_P1(bool on) { Switch1(Image(), 35, 3, !on); }

StatoPIcKind IC_Kind_StPSet_P1(uint16_t address) {
  // Out-of-range addresses are Invalid, so SendValueToBoard_StPSet_P1 returns FALSE for them;
  // mapped addresses give their kind and the rest give Free.
  if (address >= kRegisters_StPTypes) return Invalid_StatoPIcKind;
  const Register* r = Find(address);
  return r ? r->kind : Free_StatoPIcKind;
}

void IC_Name_StPSet_P1(uint16_t address, StrOut name) {
  if (address >= kRegisters_StPTypes) {
    Assign_Strings(name, "????  ");
    return;
  }
  const Register* r = Find(address);
  Assign_Strings(name, r ? StrIn::C(r->name) : StrIn("free  "));
}

// Kind 0 is the DAC at 42 and kind 1 the one at 43; any other kind gives 0.
uint16_t Dac16Kind_to_StateIndex_StPSet_P1(int32_t kind) { return kind == 0 ? 42 : kind == 1 ? 43 : 0; }

uint16_t GetSwitchState_StPSet_P1(uint16_t address) {
  return address < kRegisters_StPTypes ? Image()[address] : 0;
}

void SetSwitchState_StPSet_P1(uint16_t address, uint16_t value) {
  // Changes the image only; the value goes out with the next send of its pair, and out-of-range
  // addresses are ignored.
  if (address < kRegisters_StPTypes) Image()[address] = value;
}

bool SendValueToBoard_StPSet_P1(uint16_t address, uint16_t value) {
  return SendByKind(Image(), IC_Kind_StPSet_P1(address), address, value);
}

void WriteState_StPSet_P1() {
  const StatoPRegisterImage& i = Image();
  // Each line pairs one DAC with one switch group. Together they cover every switch group in kMap
  // and every DAC except 16, 21 and 54, which only InitFree writes.
  Write_Dac_Switch_StPSet(42, 31, i);
  Write_Dac_Switch_StPSet(43, 38, i);
  Write_Dac_Switch_StPSet(18, 61, i);
  Write_Dac_Switch_StPSet(19, 39, i);
  Write_Dac_Switch_StPSet(55, 60, i);
  Write_Dac_Switch_StPSet(17, 30, i);
  Write_Dac_Switch_StPSet(22, 62, i);
  Write_Dac_Switch_StPSet(23, 26, i);
  Write_Dac_Switch_StPSet(20, 36, i);
  Write_Swi_Switch_StPSet(14, 52, i);
  Write_Swi_Switch_StPSet(25, 37, i);
  Write_Swi_Switch_StPSet(41, 63, i);
  Write_Swi_Switch_StPSet(53, 33, i);
  Write_Swi_Switch_StPSet(27, 24, i);
  Write_Swi_Switch_StPSet(32, 35, i);
  Write_Switch_____StPSet(34, i);
}

void InitHardware_StPSet_P1() {
  // Also zeroes the interface outputs here, so calling this sequence directly starts from zeroed
  // outputs too.
  ZeroDacs_Tanq();
  // The board is activated before InitFree, so InitFree's resend of pair 14/15 carries the active
  // value.
  ActiveBoard_StPSet_P1(1);
  InitFree();
  // Each 16-bit DAC call sets bit 2 of 35 for its own DAC first. Both DACs start at 32768, which
  // VoltToDac16_StPSet maps to 0 V.
  InitDacValue_StPSet_P1(32768);
  SubtractDacValue_StPSet_P1(32768);
  // 2047 sits near the middle of the 12-bit range 0..4095.
  WorkElectrOffsetDac_StPSet_P1(2047);
  CoAmpOffsetDac_StPSet_P1(2047);
  VoltageOffsetDac_StPSet_P1(2047);
  IRCompGainDac_StPSet_P1(0);
  IRCompOffsetDac_StPSet_P1(2047);
  CurrentOffsetDac_StPSet_P1(2047);
  ClampGainDac_StPSet_P1(0);
  Feedback_StPSet_P1(0);
  CurrentOutputAmplifierGain_StPSet_P1(0);
  VoltageOutputAmplifierGain_StPSet_P1(0);
  MuxOutPath_StPSet_P1(0);
  TestDacPath_StPSet_P1(0);
  ModelCell_StPSet_P1(0);
  // Selector start values are row indexes into the tables above: bandwidth row 5 and filter rows
  // 4.
  ControlBandwidth_StPSet_P1(5);
  CurrentFilter_StPSet_P1(4);
  VoltageFilter_StPSet_P1(4);
  StimulusFilter_StPSet_P1(4);
  WorkingElectrode_StPSet_P1(false);
  StimInScale_StPSet_P1(0);
  EEPROMSelect_StPSet_P1(false);
  IRCompensationOn_StPSet_P1(false);
  ElectrodeMode_StPSet_P1(0);
  Cell_StPSet_P1(false);
  Standby_StPSet_P1(true);
  OpenCellPotential_StPSet_P1(false);
  OCP_RingOn_StPSet_P1(false);
  AmplMode_StPSet_P1(0);
  VoltageSubtractOn_StPSet_P1(true);
  CurrentSubtractOn_StPSet_P1(true);
  ClampGainOn_StPSet_P1(false);
  RefToGround_StPSet_P1(false);
  StimToCE_StPSet_P1(false);
  RefToWE_StPSet_P1(false);
  MuxX100_StPSet_P1(false);
  BoosterActive_StPSet_P1(false);
  // Channel 9 fills the whole group at 41.
  MuxChannel_StPSet_P1(9);
  EnableMuxAdc_StPSet_P1(true);
  Remote_StPSet_P1(true);
  FlushCache_VelnorBoards();
}

// Zeroes every address without sending anything.
void InitModule_StPSet_P1() { std::memset(SwitchState_StPSet_P1, 0, sizeof SwitchState_StPSet_P1); }

// ---- DACs ----

void WorkElectrOffsetDac_StPSet_P1(uint16_t v) { SendDAC12_StPSet(17, v, Image()); }
void CoAmpOffsetDac_StPSet_P1(uint16_t v) { SendDAC12_StPSet(18, v, Image()); }
void VoltageOffsetDac_StPSet_P1(uint16_t v) { SendDAC12_StPSet(19, v, Image()); }
void IRCompGainDac_StPSet_P1(uint16_t v) { SendDAC12_StPSet(20, v, Image()); }
void IRCompOffsetDac_StPSet_P1(uint16_t v) { SendDAC12_StPSet(22, v, Image()); }
void CurrentOffsetDac_StPSet_P1(uint16_t v) { SendDAC12_StPSet(23, v, Image()); }
void ClampGainDac_StPSet_P1(uint16_t v) { SendDAC8_StPSet(55, v, Image()); }

// Bit 2 of 35 selects which 16-bit DAC the byte registers feed.
void SubtractDacValue_StPSet_P1(uint16_t v) {
  // The 34/35 pair carrying the DAC choice goes out before the byte words of the DAC.
  Switch1(Image(), 35, 2, false);
  SendDAC16_StPSet(42, v, kDac16LowByte_StPTypes, kDac16HighByte_StPTypes, Image());
}
void InitDacValue_StPSet_P1(uint16_t v) {
  Switch1(Image(), 35, 2, true);
  SendDAC16_StPSet(43, v, kDac16LowByte_StPTypes, kDac16HighByte_StPTypes, Image());
}

// ---- selectors ----

void Feedback_StPSet_P1(int32_t s) { Selector(Image(), s, kFeedbackAt, kFeedbackMask, kFeedback); }
void CurrentOutputAmplifierGain_StPSet_P1(int32_t s) {
  Selector(Image(), s, kCurrentGainAt, kCurrentGainMask, kCurrentGain);
}
void VoltageOutputAmplifierGain_StPSet_P1(int32_t s) {
  Selector(Image(), s, kVoltageGainAt, kVoltageGainMask, kVoltageGain);
}
void MuxOutPath_StPSet_P1(int32_t s) { Selector(Image(), s, kMuxOutAt, kMuxOutMask, kMuxOut); }
void TestDacPath_StPSet_P1(int32_t s) { Selector(Image(), s, kTestDacAt, kTestDacMask, kTestDac); }
void ModelCell_StPSet_P1(int32_t s) { Selector(Image(), s, kModelCellAt, kModelCellMask, kModelCell); }
void ControlBandwidth_StPSet_P1(int32_t s) { Selector(Image(), s, kBandwidthAt, kWhole2, kBandwidth); }
void CurrentFilter_StPSet_P1(int32_t s) {
  Selector(Image(), s, kCurrentFilterAt, kCurrentFilterMask, kCurrentFilter);
}
void VoltageFilter_StPSet_P1(int32_t s) {
  Selector(Image(), s, kVoltageFilterAt, kVoltageFilterMask, kVoltageFilter);
}
void StimulusFilter_StPSet_P1(int32_t s) { Selector(Image(), s, kStimFilterAt, kWhole2, kStimFilter); }
void StimInScale_StPSet_P1(int32_t s) { Selector(Image(), s, kStimInAt, kStimInMask, kStimIn); }

// ---- two-state controls ----

void AmplMode_StPSet_P1(int32_t mode) {
  // Both bits follow mode == 1 together; any other mode clears them without a range error. Both
  // groups are changed first and then sent.
  Set1Switch(Image(), 33, 3, mode == 1);
  Set1Switch(Image(), 27, 1, mode == 1);
  SendSwitchValue_StPSet(33, Image());
  SendSwitchValue_StPSet(27, Image());
}
void ElectrodeMode_StPSet_P1(int32_t mode) { Switch1(Image(), 32, 2, mode == 1); }
void MuxChannel_StPSet_P1(int32_t channel) {
  // Only the low four bits are kept: 25 selects channel 9.
  Set4Switches(Image(), 41, static_cast<uint16_t>(channel & 15));
  SendSwitchValue_StPSet(41, Image());
}
void WorkingElectrode_StPSet_P1(bool on) { Switch1(Image(), 30, 0, on); }
// Address 32 holds EEPROMSelect (bit 0), IRCompensationOn (1), ElectrodeMode (2) and Remote (3).
// Address 33 holds Cell (0), Standby (1), OpenCellPotential (2) and AmplMode (3).
void EEPROMSelect_StPSet_P1(bool on) { Switch1(Image(), 32, 0, on); }
void IRCompensationOn_StPSet_P1(bool on) { Switch1(Image(), 32, 1, on); }
void Remote_StPSet_P1(bool on) { Switch1(Image(), 32, 3, on); }
void Cell_StPSet_P1(bool on) { Switch1(Image(), 33, 0, on); }
void Standby_StPSet_P1(bool on) { Switch1(Image(), 33, 1, on); }
void OpenCellPotential_StPSet_P1(bool on) { Switch1(Image(), 33, 2, on); }
void OCP_RingOn_StPSet_P1(bool on) { Switch1(Image(), 37, 3, on); }
void VoltageSubtractOn_StPSet_P1(bool on) { Switch1(Image(), 35, 0, on); }
void CurrentSubtractOn_StPSet_P1(bool on) { Switch1(Image(), 35, 1, on); }
void ClampGainOn_StPSet_P1(bool on) { Switch1(Image(), 52, 0, on); }
void StimToCE_StPSet_P1(bool on) { Switch1(Image(), 27, 0, on); }
// The three below are wired inverted: the switch closes when the control is off.
void RefToWE_StPSet_P1(bool on) { Switch1(Image(), 24, 0, !on); }
void RefToGround_StPSet_P1(bool on) { Switch1(Image(), 27, 3, !on); }
void BoosterActive_StPSet_P1(bool on) { Switch1(Image(), 34, 3, !on); }
// Uses bit 2 of 27, which shares its group with StimToCE (bit 0), AmplMode (bit 1) and RefToGround
// (bit 3).
void MuxX100_StPSet_P1(bool on) { Switch1(Image(), 27, 2, on); }
