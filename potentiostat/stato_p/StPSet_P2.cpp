/*
 * Keeps board 2's register image and turns each control into writes on it through the stp_map and
 * StPSet primitives. kMap says which addresses hold a DAC, switch group or byte register; every
 * other address counts as free, and the kind, name and send queries answer from it. Selectors take
 * their groups, masks and bit patterns from the tables below, and two-state controls set single
 * bits. InitModule only clears the image, InitHardware sends the start sequence and WriteState
 * resends the image.
 */
#include "potentiostat/stato_p/StPSet_P2.h"

#include <cstring>

#include "core/LogUtil.h"
#include "daq/Tanq.h"
#include "daq/VelnorBoards.h"
#include "potentiostat/stato_p/StPSet.h"
#include "potentiostat/stato_p/StPSetMap.h"

// Last value written to each of board 2's 64 addresses; GetSwitchState and SetSwitchState read and
// change it without sending anything.
StatoPRegisterImage SwitchState_StPSet_P2;

using namespace stp_map;

namespace {

StatoPRegisterImage& Image() { return SwitchState_StPSet_P2; }

struct Register {
  uint8_t address;
  StatoPIcKind kind;
  const char* name;
};

// Every address that is not free.
constexpr Register kMap[] = {
    {12, Switch_StatoPIcKind, "ic51  "},  {16, Dac12_StatoPIcKind, "ic94a "},
    {17, Dac12_StatoPIcKind, "ic94b "},   {18, Dac12_StatoPIcKind, "ic77a "},
    {19, Dac12_StatoPIcKind, "ic77b "},   {22, Dac12_StatoPIcKind, "ic95a "},
    {23, Dac12_StatoPIcKind, "ic95b "},   {24, Switch_StatoPIcKind, "ic123 "},
    {25, Switch_StatoPIcKind, "ic46  "},  {27, Switch_StatoPIcKind, "ic50  "},
    {28, Dac8_StatoPIcKind, "ic93a "},    {29, Dac8_StatoPIcKind, "ic93b "},
    {30, Switch_StatoPIcKind, "ic55  "},  {31, Switch_StatoPIcKind, "ic21  "},
    {32, Switch_StatoPIcKind, "ic56  "},  {34, Switch_StatoPIcKind, "ic23  "},
    {35, Switch_StatoPIcKind, "ic124 "},  {37, Switch_StatoPIcKind, "ic66  "},
    {38, Switch_StatoPIcKind, "ic24  "},  {39, Switch_StatoPIcKind, "ic29  "},
    {41, Switch_StatoPIcKind, "ic47  "},  {42, Dac16_StatoPIcKind, "ic133a"},
    {43, Dac16_StatoPIcKind, "ic133b"},   {44, ByteReg_StatoPIcKind, "ic134 "},
    {48, ByteReg_StatoPIcKind, "ic138 "}, {52, Switch_StatoPIcKind, "ic63  "},
    {53, Switch_StatoPIcKind, "ic48  "},  {60, Switch_StatoPIcKind, "ic30  "},
    {61, Switch_StatoPIcKind, "ic25  "},  {62, Switch_StatoPIcKind, "ic57  "},
    {63, Switch_StatoPIcKind, "ic68  "},
};

// Linear search of kMap; nullptr means the address is free. Address 14 is not listed, so it reads
// as free here although InitFree writes board 1's enable value into it.
const Register* Find(uint16_t address) {
  for (const Register& r : kMap)
    if (r.address == address) return &r;
  return nullptr;
}

// Each selector table pairs an address list, a mask per address and one row of bit patterns per
// selector value. Feedback 0, 1 and 2 put 0x8, 0x4 and 0 into bits 2 and 3 of group 24.
constexpr uint16_t kFeedbackAt[] = {24};
constexpr uint8_t kFeedbackMask[] = {0x0C};
constexpr uint8_t kFeedback[][1] = {{0x8}, {0x4}, {0x0}};

constexpr uint16_t kCurrentGainAt[] = {37};
constexpr uint8_t kCurrentGainMask[] = {0x07};
constexpr uint8_t kCurrentGain[][1] = {{0x1}, {0x5}, {0x6}, {0x4}};

// Board 2 spreads the voltage output gain over two groups.
constexpr uint16_t kVoltageGainAt[] = {52, 24};
// Group 24 is shared with the feedback through the disjoint masks 0x0C and 0x03, so the start
// values Feedback(0) and gain 0 leave 0x8 | 0x1 = 0x9 there.
constexpr uint8_t kVoltageGainMask[] = {0x02, 0x03};
constexpr uint8_t kVoltageGain[][2] = {{0x2, 0x1}, {0x0, 0x1}, {0x0, 0x2}, {0x0, 0x0}};

// Groups 31 and 53 are split the same way. The mux path takes bits 2 and 3 of 31 and the test DAC
// bits 0 and 1. The current filter takes bits 0 and 1 of 53 and the voltage filter bits 2 and 3.
constexpr uint16_t kMuxOutAt[] = {34, 31};
constexpr uint8_t kMuxOutMask[] = {0x06, 0x0C};
constexpr uint8_t kMuxOut[][2] = {{0x4, 0x4}, {0x4, 0x8}, {0x2, 0x4}};

constexpr uint16_t kTestDacAt[] = {31};
constexpr uint8_t kTestDacMask[] = {0x03};
constexpr uint8_t kTestDac[][1] = {{0x0}, {0x2}, {0x1}};

constexpr uint16_t kModelCellAt[] = {25};
constexpr uint8_t kModelCellMask[] = {0x07};
constexpr uint8_t kModelCell[][1] = {{0x0}, {0x7}, {0x4}, {0x6}, {0x5}};

// Selector 4, used at start, clears its group 53 bits, writes 2 into 60 and clears 39.
constexpr uint16_t kCurrentFilterAt[] = {53, 60, 39};
constexpr uint8_t kCurrentFilterMask[] = {0x03, 0x0F, 0x0F};
constexpr uint8_t kCurrentFilter[][3] = {{0, 0, 15}, {0, 8, 15}, {2, 0, 15}, {0, 4, 0},
                                         {0, 2, 0},  {0, 1, 0},  {1, 0, 0}};

constexpr uint16_t kVoltageFilterAt[] = {53, 61, 38};
constexpr uint8_t kVoltageFilterMask[] = {0x0C, 0x0F, 0x0F};
constexpr uint8_t kVoltageFilter[][3] = {{0, 0, 15}, {0, 8, 15}, {8, 0, 15}, {0, 4, 0},
                                         {0, 2, 0},  {0, 1, 0},  {4, 0, 0}};

constexpr uint16_t kStimFilterAt[] = {62, 63};
constexpr uint8_t kWhole2[] = {0x0F, 0x0F};
// Each of the eight rows sets exactly one bit across groups 62 and 63.
constexpr uint8_t kStimFilter[][2] = {{0, 4}, {0, 2}, {0, 1}, {8, 0}, {4, 0}, {2, 0}, {1, 0}, {0, 8}};

constexpr uint16_t kStimInAt[] = {30};
constexpr uint8_t kStimInMask[] = {0x0E};
constexpr uint8_t kStimIn[][1] = {{0xA}, {0x8}, {0x2}, {0xE}};

// Board 2 starts by zeroing its spare DAC, board 1's enable register
// (disabling board 1) and every free address. 28 and 29 are zeroed like
// switch groups: their pair word puts 0 into the OCP offset DAC at 28.
void InitFree() {
  SendDAC8_StPSet(29, 0, Image());
  Image()[14] = 15;
  SendSwitchValue_StPSet(14, Image());
  // Together with kMap and address 14 this covers every address from 0 to 63; only 28 and 29
  // appear in both lists.
  static constexpr uint16_t kFree[] = {0,  1,  2,  3,  4,  5,  6,  7,  8,  9,  10, 11, 13, 20, 21, 26, 28,
                                       29, 15, 33, 36, 40, 45, 46, 47, 49, 50, 51, 54, 55, 56, 57, 58, 59};
  for (uint16_t a : kFree) InitFreeAddr(Image(), a);
}

}  // namespace

void ActiveBoard_StPSet_P2(uint8_t board) {
  // Any number other than 2, 0 included, writes 15 and so disables board 2.
  Set4Switches(Image(), 12, board == 2 ? 14 : 15);
  SendSwitchValue_StPSet(12, Image());
  WriteToLogInt_LogUtil("StPSet_P2: ActiveBoard: ", board);
}

// Inverted: on clears bit 3 of group 35. Bits 0 and 1 of that group are the subtract switches, and
// bit 2 is the one the 16-bit DAC loads set.
void EnableMuxAdc_StPSet_P2(bool on) { Switch1(Image(), 35, 3, !on); }

StatoPIcKind IC_Kind_StPSet_P2(uint16_t address) {
  // The range check comes first, so 64 gives Invalid while an unlisted address such as 14 gives
  // Free.
  if (address >= kRegisters_StPTypes) return Invalid_StatoPIcKind;
  const Register* r = Find(address);
  return r ? r->kind : Free_StatoPIcKind;
}

void IC_Name_StPSet_P2(uint16_t address, StrOut name) {
  if (address >= kRegisters_StPTypes) {
    Assign_Strings(name, "????  ");
    return;
  }
  const Register* r = Find(address);
  Assign_Strings(name, r ? StrIn::C(r->name) : StrIn("free  "));
}

// Kind 0 is the subtract DAC at 42 and kind 1 the init DAC at 43. Any other kind gives 0, which is
// a free address here.
uint16_t Dac16Kind_to_StateIndex_StPSet_P2(int32_t kind) { return kind == 0 ? 42 : kind == 1 ? 43 : 0; }

uint16_t GetSwitchState_StPSet_P2(uint16_t address) {
  return address < kRegisters_StPTypes ? Image()[address] : 0;
}

void SetSwitchState_StPSet_P2(uint16_t address, uint16_t value) {
  if (address < kRegisters_StPTypes) Image()[address] = value;
}

bool SendValueToBoard_StPSet_P2(uint16_t address, uint16_t value) {
  return SendByKind(Image(), IC_Kind_StPSet_P2(address), address, value);
}

// Each call names a DAC or switch group and a second switch group. Across the calls every switch
// group of kMap comes up once, enable register 12 included, and so does each DAC that has a setter
// below.
void WriteState_StPSet_P2() {
  const StatoPRegisterImage& i = Image();
  Write_Dac_Switch_StPSet(42, 60, i);
  Write_Dac_Switch_StPSet(43, 25, i);
  Write_Dac_Switch_StPSet(18, 41, i);
  Write_Dac_Switch_StPSet(19, 53, i);
  Write_Dac_Switch_StPSet(28, 27, i);
  Write_Dac_Switch_StPSet(16, 12, i);
  Write_Dac_Switch_StPSet(17, 30, i);
  Write_Dac_Switch_StPSet(22, 32, i);
  Write_Dac_Switch_StPSet(23, 62, i);
  Write_Swi_Switch_StPSet(31, 52, i);
  Write_Swi_Switch_StPSet(34, 37, i);
  Write_Swi_Switch_StPSet(38, 63, i);
  Write_Swi_Switch_StPSet(61, 24, i);
  Write_Swi_Switch_StPSet(39, 35, i);
}

void InitHardware_StPSet_P2() {
  // The Tanq DACs are zeroed and board 2 is enabled before anything else, then InitFree disables
  // board 1.
  ZeroDacs_Tanq();
  ActiveBoard_StPSet_P2(2);
  InitFree();
  // Start values sit near mid-scale: 32768 is half of 65536, and 2047 and 127 are half of 4095 and
  // 255, rounded down. InitDacValue runs before SubtractDacValue, so bit 2 of group 35 ends
  // cleared.
  InitDacValue_StPSet_P2(32768);
  SubtractDacValue_StPSet_P2(32768);
  WorkElectrOffsetDac_StPSet_P2(2047);
  VoltageOffsetDac_StPSet_P2(2047);
  CurrentOffsetDac_StPSet_P2(2047);
  Feedback_StPSet_P2(0);
  CurrentOutputAmplifierGain_StPSet_P2(0);
  VoltageOutputAmplifierGain_StPSet_P2(0);
  MuxOutPath_StPSet_P2(0);
  TestDacPath_StPSet_P2(0);
  ModelCell_StPSet_P2(0);
  CurrentFilter_StPSet_P2(4);
  VoltageFilter_StPSet_P2(4);
  StimulusFilter_StPSet_P2(4);
  WorkingElectrode_StPSet_P2(false);
  StimInScale_StPSet_P2(0);
  EEPROMSelect_StPSet_P2(false);
  OpenCellPotential_StPSet_P2(false);
  OCP_GalMode_StPSet_P2(false);
  AmplMode_StPSet_P2(0);
  VoltageSubtractOn_StPSet_P2(true);
  CurrentSubtractOn_StPSet_P2(true);
  MuxX100_StPSet_P2(false);
  MuxChannel_StPSet_P2(9);
  EnableMuxAdc_StPSet_P2(true);
  MeasuredVoltageOffsetDac_StPSet_P2(2047);
  OCP_Offset_StPSet_P2(127);
  CMR1Dac_StPSet_P2(2047);
  CMR2Dac_StPSet_P2(2047);
  Remote_StPSet_P2(true);
  FlushCache_VelnorBoards();
}

void InitModule_StPSet_P2() { std::memset(SwitchState_StPSet_P2, 0, sizeof SwitchState_StPSet_P2); }

// ---- DACs ----

void CMR1Dac_StPSet_P2(uint16_t v) { SendDAC12_StPSet(16, v, Image()); }
void WorkElectrOffsetDac_StPSet_P2(uint16_t v) { SendDAC12_StPSet(17, v, Image()); }
void MeasuredVoltageOffsetDac_StPSet_P2(uint16_t v) { SendDAC12_StPSet(18, v, Image()); }
void VoltageOffsetDac_StPSet_P2(uint16_t v) { SendDAC12_StPSet(19, v, Image()); }
void CMR2Dac_StPSet_P2(uint16_t v) { SendDAC12_StPSet(22, v, Image()); }
void CurrentOffsetDac_StPSet_P2(uint16_t v) { SendDAC12_StPSet(23, v, Image()); }
void OCP_Offset_StPSet_P2(uint16_t v) { SendDAC8_StPSet(28, v, Image()); }

void SubtractDacValue_StPSet_P2(uint16_t v) {
  // Both 16-bit DACs load through byte registers 44 and 48, so bit 2 of group 35 is set for the
  // target before each load: cleared for 42, set for 43.
  Switch1(Image(), 35, 2, false);
  SendDAC16_StPSet(42, v, kDac16LowByte_StPTypes, kDac16HighByte_StPTypes, Image());
}
void InitDacValue_StPSet_P2(uint16_t v) {
  Switch1(Image(), 35, 2, true);
  SendDAC16_StPSet(43, v, kDac16LowByte_StPTypes, kDac16HighByte_StPTypes, Image());
}

// ---- selectors ----

void Feedback_StPSet_P2(int32_t s) { Selector(Image(), s, kFeedbackAt, kFeedbackMask, kFeedback); }
void CurrentOutputAmplifierGain_StPSet_P2(int32_t s) {
  Selector(Image(), s, kCurrentGainAt, kCurrentGainMask, kCurrentGain);
}
void VoltageOutputAmplifierGain_StPSet_P2(int32_t s) {
  Selector(Image(), s, kVoltageGainAt, kVoltageGainMask, kVoltageGain);
}
void MuxOutPath_StPSet_P2(int32_t s) { Selector(Image(), s, kMuxOutAt, kMuxOutMask, kMuxOut); }
void TestDacPath_StPSet_P2(int32_t s) { Selector(Image(), s, kTestDacAt, kTestDacMask, kTestDac); }
void ModelCell_StPSet_P2(int32_t s) { Selector(Image(), s, kModelCellAt, kModelCellMask, kModelCell); }
void CurrentFilter_StPSet_P2(int32_t s) {
  Selector(Image(), s, kCurrentFilterAt, kCurrentFilterMask, kCurrentFilter);
}
void VoltageFilter_StPSet_P2(int32_t s) {
  Selector(Image(), s, kVoltageFilterAt, kVoltageFilterMask, kVoltageFilter);
}
void StimulusFilter_StPSet_P2(int32_t s) { Selector(Image(), s, kStimFilterAt, kWhole2, kStimFilter); }
void StimInScale_StPSet_P2(int32_t s) { Selector(Image(), s, kStimInAt, kStimInMask, kStimIn); }

// ---- two-state controls ----

void AmplMode_StPSet_P2(int32_t mode) {
  // Mode 1 sets bit 0 of group 34, bit 3 of 25 and bit 1 of 27, and any other mode clears them.
  // All three bits change in the image before the groups are sent.
  Set1Switch(Image(), 34, 0, mode == 1);
  Set1Switch(Image(), 25, 3, mode == 1);
  Set1Switch(Image(), 27, 1, mode == 1);
  SendSwitchValue_StPSet(34, Image());
  SendSwitchValue_StPSet(25, Image());
  SendSwitchValue_StPSet(27, Image());
}
void MuxChannel_StPSet_P2(int32_t channel) {
  // Only the low four bits count: 9 stays 9, 17 becomes 1 and -1 becomes 15.
  Set4Switches(Image(), 41, static_cast<uint16_t>(channel & 15));
  SendSwitchValue_StPSet(41, Image());
}
void WorkingElectrode_StPSet_P2(bool on) { Switch1(Image(), 30, 0, on); }
void EEPROMSelect_StPSet_P2(bool on) { Switch1(Image(), 32, 0, on); }
void Remote_StPSet_P2(bool on) { Switch1(Image(), 32, 3, on); }
void OpenCellPotential_StPSet_P2(bool on) { Switch1(Image(), 27, 3, on); }
void OCP_GalMode_StPSet_P2(bool on) { Switch1(Image(), 27, 3, on); }
void VoltageSubtractOn_StPSet_P2(bool on) { Switch1(Image(), 35, 0, on); }
void CurrentSubtractOn_StPSet_P2(bool on) { Switch1(Image(), 35, 1, on); }
// Group 27 holds this bit 2 beside the AmplMode bit 1 and the open cell potential bit 3.
void MuxX100_StPSet_P2(bool on) { Switch1(Image(), 27, 2, on); }
