/*
 * Keeps an image of every head register in SwitchState_StKSet and turns writes into command words.
 * DAC writers store the value, then send one word (8-bit) or four words (12-bit). Switch banks
 * change only in the image through Set1Switch or Set4Switches; SendSwitchValue_StKSet later packs
 * a bank and its partner into one word. Each word goes through SendByte_StKSet, which echoes it
 * when DebugMode_StKSet is set and hands it to the command port only when SendToHardware_StKSet is
 * set. The function-named procedures forward to the disk or ring setter, depending on the active
 * channel.
 */
#include "potentiostat/stato_k/StKSet.h"

#include "core/Decode.h"
#include "core/Hooks.h"
#include "daq/VelnorBoards.h"
#include "potentiostat/stato_k/StKSetDisk.h"
#include "potentiostat/stato_k/StKSetRing.h"
#include "records/StatoTypes.h"

uint16_t SwitchState_StKSet[kRegisters_StKSet];
bool DebugMode_StKSet = false;
bool SendToHardware_StKSet = false;

namespace {

constexpr int32_t kText = 80;

// Register kinds by address.
constexpr uint8_t kKind[kRegisters_StKSet] = {
    1, 1, 1, 1, 1, 1, 0, 0, 2, 2,  // 0..9
    0, 0, 0, 0, 1, 1, 1, 1, 1, 1,  // 10..19
    1, 1, 1, 1, 2, 2, 2, 2, 2, 2,  // 20..29
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // 30..39
    3, 2, 1, 1, 1, 1, 0, 0, 0, 0,  // 40..49
    0, 0, 2, 3, 2, 2, 2, 2, 2, 2,  // 50..59
    2, 2, 2, 2, 0, 0, 0, 0, 2, 2,  // 60..69
    0, 0, 0, 0, 0, 0, 2, 3, 0, 0,  // 70..79
};

// Six-character names indexed by address; the three "free" entries (40, 53, 77) are the addresses
// whose kind is 3.
const char* const kName[kRegisters_StKSet] = {
    "ic62a ", "ic62b ", "ic162a", "ic162b", "ic63a ", "ic63b ", "ic66a ", "ic66b ", "ic124 ", "ic125 ",
    "ic64a ", "ic64b ", "ic70a ", "ic70b ", "ic177a", "ic177b", "ic60a ", "ic60b ", "ic59a ", "ic59b ",
    "ic58a ", "ic58b ", "ic57a ", "ic57b ", "ic47  ", "ic48  ", "ic41  ", "ic25  ", "ic26  ", "ic6   ",
    "ic32  ", "ic34  ", "ic38  ", "ic40  ", "ic24  ", "ic50  ", "ic42  ", "ic44  ", "ic45  ", "ic46  ",
    "free  ", "ic52  ", "ic160a", "ic160b", "ic163a", "ic163b", "ic166a", "ic166b", "ic164a", "ic164b",
    "ic170a", "ic170b", "ic126 ", "free  ", "ic132 ", "ic134 ", "ic138 ", "ic144 ", "ic145 ", "ic146 ",
    "ic142 ", "ic152 ", "ic147 ", "ic148 ", "ic103a", "ic103b", "ic104a", "ic104b", "ic106 ", "ic91  ",
    "ic114a", "ic114b", "ic16a ", "ic16b ", "ic17a ", "ic17b ", "ic15  ", "free  ", "ic9a  ", "ic9b  ",
};

// Bit of HardwareOptions that gates the option pairs in WriteState_StKSet and bank 77 in
// InitFree_StKSet.
constexpr uint16_t kTFastOption = 64;  // registers 64..77 exist

bool initialized = false;

// Unsigned compare, so any address of 80 or more is rejected by every caller.
bool Valid(uint32_t address) { return address < static_cast<uint32_t>(kRegisters_StKSet); }

// Any channel number other than 1 counts as the disk.
bool DiskActive() { return State_StatoTypes.ActiveChannel != 1; }

// No line end is written, so the DAC or switch text printed next by the caller lands on the same
// line as the word.
void EchoWord(StatoCommandWord word) {
  char text[kText] = "";
  Set16_Decode(word, text, 16, 16);
  Concat_Strings(text, "   ");
  WriteString_Hooks(text);
}

void WriteDac(uint16_t address) {
  char text[kText];
  DacToString_StKSet(address, text);
  WriteString_Hooks(text);
}

void WriteSwitch(uint16_t address) {
  char text[kText];
  SwitchToString_StKSet(address, text);
  WriteString_Hooks(text);
}

// The name and "[address]" of a register.
void Head(uint16_t address, StrOut text) {
  IC_Name_StKSet(address, text);
  Concat_Strings(text, "[");
  Cardinal_Decode(address, text, 2);
  Concat_Strings(text, "]");
}

// A line of two registers: the first as a DAC text, the second as a DAC
// text when it is a DAC, else as a switch text.
void WritePair(uint16_t first, uint16_t second) {
  WriteDac(first);
  WriteString_Hooks("        ");
  // Kinds 0 and 1 are DACs; switch banks and free banks (kinds 2 and 3) print as bit letters.
  if (IC_Kind_StKSet(second) <= Dac12_StKSet)
    WriteDac(second);
  else
    WriteSwitch(second);
  WriteLn_Hooks();
}

void WriteSingle(uint16_t address) {
  WriteDac(address);
  WriteLn_Hooks();
}

struct Pair {
  uint8_t first, second;
};

// Print order of the disk registers, one line per pair; where the second address is a bank, it
// prints as switches.
constexpr Pair kDiskPairs[] = {{22, 29}, {23, 34}, {20, 27}, {21, 28}, {18, 30}, {19, 31},
                               {16, 32}, {17, 33}, {0, 26},  {1, 36},  {4, 37},  {5, 38},
                               {10, 39}, {11, 24}, {6, 25},  {7, 35},  {12, 41}, {13, 40}};
// Printed only when the head reports the option bit.
constexpr Pair kDiskOptionPairs[] = {{64, 69}, {65, 68}, {66, 40}, {67, 53}, {70, 77}};
constexpr Pair kRingPairs[] = {{78, 51}, {79, 14}, {72, 15}, {73, 76}, {74, 8},  {75, 9},
                               {42, 52}, {43, 54}, {2, 55},  {3, 56},  {44, 60}, {45, 57},
                               {48, 58}, {49, 59}, {46, 62}, {47, 63}, {50, 61}};

}  // namespace

void InitModule_StKSet() {
  if (!initialized) {
    initialized = true;
    InitModule_Strings();
    InitModule_Decode();
    InitModule_Hooks();
  }
  DebugMode_StKSet = false;
  // Only the image is zeroed; nothing is sent, so the head keeps whatever it last received.
  for (uint16_t& r : SwitchState_StKSet) r = 0;
}

StatoCommandWord CommandWord_StKSet(uint16_t address, uint16_t data) {
  // The 0x3F00 mask keeps only address bits 0..5, and bit 6 moves to bit 15: address 70 (0x46)
  // with data 0x1FF gives 0x0600 | 0xFF | 0x8000 = 0x86FF. Bit 14 stays clear.
  StatoCommandWord word = static_cast<StatoCommandWord>(((address << 8) & 0x3F00) | (data & 0xFF));
  if (address >= 64) word |= 0x8000;
  return word;
}

void SendByte_StKSet(uint16_t address, uint16_t data) {
  if (!Valid(address)) return;
  const StatoCommandWord word = CommandWord_StKSet(address, data);
  if (DebugMode_StKSet) EchoWord(word);
  // The echo above happens even when the word is never sent.
  if (SendToHardware_StKSet) SendToStatoKPort_VelnorBoards(State_StatoTypes.CommandOut, word);
}

void SendDAC8_StKSet(uint16_t address, uint16_t value) {
  if (!Valid(address)) return;
  // The image keeps all 16 bits, though only the low byte reaches the DAC.
  SwitchState_StKSet[address] = value;
  SendByte_StKSet(address, value);
  if (DebugMode_StKSet) {
    WriteDac(address);
    WriteLn_Hooks();
  }
}

void SendDAC12_StKSet(uint16_t address, uint16_t value) {
  if (!Valid(address)) return;
  SwitchState_StKSet[address] = value;
  // Both halves of a dual DAC share the even address; data bit 6 picks the odd half.
  const uint16_t select = (address & 1) ? 64 : 0;
  const uint16_t target = address & 0xFE;
  uint16_t v = value;
  // Each word carries one nibble in bits 0..3 and its index 0..2 in bits 4..5, and index 3 (48)
  // latches. Address 21 with value 0xABC sends 76, 91, 106, then 112 to address 20. Bits above 11
  // are dropped.
  for (uint16_t k = 0; k < 3; ++k) {
    SendByte_StKSet(target, static_cast<uint16_t>((v & 0xF) + select + 16 * k));
    if (DebugMode_StKSet) {
      if (k == 0) WriteDac(address);
      WriteLn_Hooks();
    }
    v = static_cast<uint16_t>(v / 16);
  }
  SendByte_StKSet(target, static_cast<uint16_t>(select + 48));
  if (DebugMode_StKSet) WriteLn_Hooks();
}

void SendSwitchValue_StKSet(uint16_t address) {
  if (!Valid(address)) return;
  // Either address of a pair sends the same word: bank 33 = 5 and bank 32 = 3 give data 0x53 to
  // address 32. The even + 1 index stays below 80 for any valid address.
  const uint16_t even = address & 0xFE;
  const uint16_t data =
      static_cast<uint16_t>(((SwitchState_StKSet[even + 1] & 0xF) << 4) | (SwitchState_StKSet[even] & 0xF));
  SendByte_StKSet(even, data);
  if (DebugMode_StKSet) {
    WriteSwitch(address);
    WriteLn_Hooks();
  }
}

void Set1Switch_StKSet(uint16_t address, uint16_t bit, bool on) {
  if (!Valid(address) || bit > 3) return;
  const uint16_t mask = static_cast<uint16_t>(1u << bit);
  if (on)
    SwitchState_StKSet[address] |= mask;
  else
    SwitchState_StKSet[address] &= static_cast<uint16_t>(~mask);
}

void Set4Switches_StKSet(uint16_t address, uint16_t bits) {
  if (!Valid(address)) return;
  // Bits above 3 are discarded, matching the four-bit bank.
  SwitchState_StKSet[address] = bits & 0xF;
}

int32_t IC_Kind_StKSet(uint32_t address) { return Valid(address) ? kKind[address] : None_StKSet; }

void IC_Name_StKSet(uint32_t address, StrOut name) {
  Assign_Strings(name, StrIn::C(Valid(address) ? kName[address] : "????  "));
}

void DacToString_StKSet(uint16_t address, StrOut text) {
  Head(address, text);
  // An invalid address prints its head with value 0 rather than reading past the image.
  Cardinal_Decode(Valid(address) ? SwitchState_StKSet[address] : 0, text, 5);
}

void SwitchToString_StKSet(uint16_t address, StrOut text) {
  Head(address, text);
  char bits[] = " ----";
  const uint16_t value = Valid(address) ? SwitchState_StKSet[address] : 0;
  // Value 5 sets bits 0 and 2, giving " A-C-".
  for (int32_t b = 0; b < 4; ++b)
    if (value & (1u << b)) bits[1 + b] = static_cast<char>('A' + b);
  Concat_Strings(text, bits);
}

void WriteState_StKSet() {
  WriteLn_Hooks();
  // The disk prints 18 pairs and register 53, plus 5 pairs and register 71 with the option. The
  // ring prints 17 pairs.
  if (DiskActive()) {
    for (const Pair& p : kDiskPairs) WritePair(p.first, p.second);
    WriteSingle(53);
    if (State_StatoTypes.K.HardwareOptions & kTFastOption) {
      for (const Pair& p : kDiskOptionPairs) WritePair(p.first, p.second);
      WriteSingle(71);
    }
  } else {
    for (const Pair& p : kRingPairs) WritePair(p.first, p.second);
  }
}

// Each free bank is cleared, then sent together with its partner (41, 52, 76), so the partner's
// current image goes out in the same word.
void InitFree_StKSet() {
  Set4Switches_StKSet(40, 0);
  SendSwitchValue_StKSet(40);
  Set4Switches_StKSet(53, 0);
  SendSwitchValue_StKSet(53);
  if (State_StatoTypes.K.HardwareOptions & kTFastOption) {
    Set4Switches_StKSet(77, 0);
    SendSwitchValue_StKSet(77);
  }
}

// ---- Dispatching ----------------------------------------------------------

#define STK_BOTH(name, type)                 \
  void name##_StKSet(type value) {           \
    if (DiskActive())                        \
      name##_StKSetDisk(value);              \
    else                                     \
      name##_StKSetRing(value);              \
  }
// While the ring is active these do nothing and report nothing.
#define STK_DISK(name, type)                 \
  void name##_StKSet(type value) {           \
    if (DiskActive()) name##_StKSetDisk(value); \
  }

// Each expands to Name_StKSet, which forwards its one argument to the disk or ring setter of the
// same name and type.
STK_BOTH(CurrentRange, uint8_t)
STK_BOTH(ExtAmplCurrentRange, uint8_t)
STK_BOTH(CurrF1Bandwidth, uint8_t)
STK_BOTH(VoltageFilter, uint8_t)
STK_BOTH(Remote, bool)
STK_BOTH(ExternalInput, uint8_t)
STK_BOTH(F2Input, uint8_t)
STK_BOTH(CurrOutInput, uint8_t)
STK_BOTH(ExternalPreAmplifier, bool)
STK_BOTH(VoltageNotchFilter, bool)
STK_BOTH(CurrentNotchFilter, bool)
STK_BOTH(TestIntegrator, bool)
STK_BOTH(CurrF2OffsetDac, uint16_t)
STK_BOTH(CurrF2Part1Dacs, uint16_t)
STK_BOTH(CurrF2Part2Dacs, uint16_t)
STK_BOTH(CurrF2HighQ, bool)
STK_BOTH(DiffAmpOffsetDac, uint16_t)
STK_BOTH(CurrAmpOffsetDac, uint16_t)
STK_BOTH(ProbeOffsetDac, uint16_t)
STK_BOTH(HFCompDac, uint16_t)
STK_BOTH(GainTrimDac, uint16_t)
STK_BOTH(TRangeSwitches, uint16_t)

void TFastDacs_StKSet(uint16_t first, uint16_t second) {
  // Two values, so written out by hand rather than through STK_BOTH.
  if (DiskActive())
    TFastDacs_StKSetDisk(first, second);
  else
    TFastDacs_StKSetRing(first, second);
}

void TSlowDacs_StKSet(uint16_t first, uint16_t second) {
  if (DiskActive())
    TSlowDacs_StKSetDisk(first, second);
  else
    TSlowDacs_StKSetRing(first, second);
}

// Settings the ring setters have no counterpart for.
STK_DISK(StimFilter, uint8_t)
STK_DISK(StimFilterValue, uint16_t)
STK_DISK(StimFilterBypass, bool)
STK_DISK(AmplMode, uint8_t)
STK_DISK(ElectrodeMode, uint8_t)
STK_DISK(ProbeSpeed, bool)
STK_DISK(CurrAmpGainDac, uint16_t)
STK_DISK(GalSlow, bool)
STK_DISK(CoAmpOffsetDac, uint16_t)
STK_DISK(UweUreOffsetDac, uint16_t)
STK_DISK(RefElectrodeOffsetDac, uint16_t)
STK_DISK(VpOffsetDac, uint16_t)
STK_DISK(StimInScale, uint8_t)
STK_DISK(VoltageOutScale, uint8_t)
STK_DISK(HFCompSwitches, uint16_t)
STK_DISK(ClampGainIntegrator, uint16_t)
STK_DISK(ClampGainValue, uint16_t)
STK_DISK(TestDacToStimInput, bool)

#undef STK_BOTH
#undef STK_DISK

void ControlBandwidth_StKSet(uint8_t index) {
  // With the ring active, neither channel's setter runs.
  if (!DiskActive()) return;
  // An index the disk refuses must not clear the ring's 10 Hz switch
  // either: the head keeps one control bandwidth.
  if (index > kMaxControlBandwidth_StKSetDisk) {
    ControlBandwidth_StKSetDisk(index);  // reports the range error
    return;
  }
  // Disk first, then ring, only for an index the disk accepts.
  ControlBandwidth_StKSetDisk(index);
  ControlBandwidth_StKSetRing(index);
}

void EEPROMSelect_StKSet(bool on) { EEPROMSelect_StKSetDisk(on); }

void RingMuxPathOn_StKSet(bool on) {
  // The two switches are always set opposite, so the disk's path opens exactly when the ring's
  // closes.
  MuxPathSwitch_StKSetDisk(!on);
  MuxPathSwitch_StKSetRing(on);
}
