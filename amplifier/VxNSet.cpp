/*
 * Keeps an image of the board's 48 hardware words and turns changes to it into 16-bit command
 * words, with the word index in bits 8..13 and a data byte in bits 0..7. The setters first edit
 * the image through Set1Switch_VxNSet, Set4Switches_VxNSet or a direct store, then call
 * SendDAC8_VxNSet, SendDAC12_VxNSet or SendSwitchValue_VxNSet. Switch words travel in pairs: one
 * byte carries the nibbles of an even word and of the odd word after it. A 12-bit DAC goes out as
 * three nibble words and then a closing word. Words reach the board only while
 * SendToHardware_VxNSet is set, and DebugWrite_VxNSet echoes each word and the image entry on the
 * terminal.
 */
#include "amplifier/VxNSet.h"

#include <cstring>

#include "amplifier/VxNBase.h"
#include "amplifier/VxNSelector.h"
#include "amplifier/VxNError.h"
#include "amplifier/VxNAD.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNTypes.h"
#include "core/LogUtil.h"
#include "core/TellTaleFile.h"
#include "daq/Tanq.h"
#include "window/TermIO.h"

// Indexes 0..13 hold 8-bit DAC values, 14..23 12-bit DAC values, 24..46 switch words whose low
// four bits count, and 47 the free word. DAC entries keep the whole value passed in, even though
// only 8 or 12 bits of it are sent.
uint16_t SwitchState_VxNSet[kWords_VxNSet] = {};
// InitModule_VxNSet leaves this false. While it is false the senders still update the image and
// the debug echo, but SendByte_VxNAD is never called.
bool SendToHardware_VxNSet = false;
bool DebugWrite_VxNSet = false;

namespace {

// One label per word index, padded with spaces to five characters so that the columns of the
// WriteState_VxNSet dump line up.
constexpr const char* kLabels[kWords_VxNSet] = {
    "IC7A ", "IC7B ", "IC8A ", "IC8B ", "IC34A", "IC34B", "IC25A", "IC25B", "IC56A", "IC56B",
    "IC22A", "IC22B", "IC24A", "IC24B", "IC77A", "IC77B", "IC4A ", "IC4B ", "IC12A", "IC12B",
    "IC50A", "IC50B", "IC41A", "IC41B", "IC75 ", "IC80 ", "IC2  ", "IC14 ", "IC10 ", "IC96 ",
    "IC16 ", "IC18 ", "IC32 ", "IC38 ", "IC51 ", "L1   ", "IC55 ", "IC58 ", "IC45 ", "IC26 ",
    "L3   ", "L4   ", "IC66 ", "IC57 ", "IC88 ", "Ext  ", "L5   ", "free "};

bool InRange(int32_t index) { return index >= 0 && index < kWords_VxNSet; }

// The debug echo prints the word in binary whether or not the hardware receives it.
void SendWord(int32_t index, int32_t byte) {
  const uint16_t word = ByteToSend_VxNSet(index, byte);
  if (DebugWrite_VxNSet) {
    WriteSet16_TermIO(word, 16);
    WriteString_TermIO(StrIn::C("   "));
  }
  if (SendToHardware_VxNSet) SendByte_VxNAD(word);
}

// The upper-case tag is printed when words go to the hardware and the lower-case one when only the
// image changes, so the echo shows which mode was active.
void Tag(const char* upper, const char* lower) {
  if (DebugWrite_VxNSet) WriteString_TermIO(StrIn::C(SendToHardware_VxNSet ? upper : lower));
}

void SetBit(int32_t index, int32_t bit, bool on) { Set1Switch_VxNSet(index, bit, on); }

// Right-justified decimal of value in width characters appended to text.
void AppendInt(StrOut text, int32_t value, int32_t width) {
  char digits[16];
  char buf[32];
  int32_t n = 0;
  // Negating in unsigned arithmetic keeps INT32_MIN representable, giving the magnitude
  // 2147483648.
  uint32_t v = value < 0 ? 0u - static_cast<uint32_t>(value) : static_cast<uint32_t>(value);
  // A do-while loop, so that zero still yields the single digit "0".
  do {
    digits[n++] = static_cast<char>('0' + v % 10);
    v /= 10;
  } while (v != 0);
  if (value < 0) digits[n++] = '-';
  int32_t k = 0;
  // Pads with spaces up to width but never cuts a number: value 7 at width 5 gives "    7", and
  // value 123 at width 2 gives "123".
  for (int32_t i = n; i < width; ++i) buf[k++] = ' ';
  while (n > 0) buf[k++] = digits[--n];
  buf[k] = 0;
  Concat_Strings(text, StrIn::C(buf));
}

// Writes bit 3 of word 32 and sends it. For board versions A, B and P the level is inverted, so on
// = true leaves the bit cleared.
void CCModeSwitch(bool on) {
  const char v = BoardVersion_VxNBase;
  const bool inverted = v == 'A' || v == 'B' || v == 'P';
  SetBit(32, 3, inverted ? !on : on);
  SendSwitchValue_VxNSet(32);
}

}  // namespace

void InitModule_VxNSet() {
  SendToHardware_VxNSet = false;
  DebugWrite_VxNSet = false;
  // Debug echo is on only when the file "VxNDebug.On" exists and the number read from it is below
  // 1.0.
  if (Exists_TellTaleFile(StrIn::C("VxNDebug.On")))
    DebugWrite_VxNSet = Number_TellTaleFile(StrIn::C("VxNDebug.On")) < 1.0;
  // Clears the image without sending anything, so the board keeps its settings until
  // InitHardware_VxNSet or the setters run.
  std::memset(SwitchState_VxNSet, 0, sizeof SwitchState_VxNSet);
}

// Follows the layout of kLabels. For example, index 20 gives 1 (12-bit DAC) and index 30 gives 2
// (switch word). A negative index or one above 47 gives 4.
int32_t IC_Kind_VxNSet(int32_t index) {
  if (index >= 0 && index <= 13) return 0;
  if (index >= 14 && index <= 23) return 1;
  if (index >= 24 && index <= 46) return 2;
  if (index == 47) return 3;
  return 4;
}

void IC_Name_VxNSet(int32_t index, StrOut text) {
  Assign_Strings(text, StrIn::C(InRange(index) ? kLabels[index] : "???? "));
}

void DacToString_VxNSet(int32_t index, StrOut text) {
  IC_Name_VxNSet(index, text);
  Concat_Strings(text, StrIn::C("["));
  AppendInt(text, index, 2);
  Concat_Strings(text, StrIn::C("]"));
  AppendInt(text, InRange(index) ? SwitchState_VxNSet[index] : 0, 5);
}

void SwitchToString_VxNSet(int32_t index, StrOut text) {
  IC_Name_VxNSet(index, text);
  Concat_Strings(text, StrIn::C("["));
  AppendInt(text, index, 2);
  Concat_Strings(text, StrIn::C("]"));
  // Letters A..D stand for bits 0..3 of the word, so a word holding 5 shows " A-C-".
  char bits[6] = " ----";
  const uint16_t w = InRange(index) ? SwitchState_VxNSet[index] : 0;
  for (int32_t b = 0; b < 4; ++b)
    if (w & (1u << b)) bits[1 + b] = static_cast<char>('A' + b);
  Concat_Strings(text, StrIn::C(bits));
}

void WriteDac_VxNSet(int32_t index) {
  char text[81] = "";
  DacToString_VxNSet(index, text);
  WriteString_TermIO(text);
}

void WriteSwitch_VxNSet(int32_t index) {
  char text[81] = "";
  SwitchToString_VxNSet(index, text);
  WriteString_TermIO(text);
}

void WriteState_VxNSet() {
  WriteLn_TermIO();
  // Each line pairs DAC i with switch word i + 24, so 24 lines cover all 48 words.
  for (int32_t i = 0; i < 24; ++i) {
    WriteDac_VxNSet(i);
    WriteString_TermIO(StrIn::C("        "));
    WriteSwitch_VxNSet(i + 24);
    WriteLn_TermIO();
  }
  if (MaxSelectors_VxNBase > 0) {
    WriteString_TermIO(StrIn::C("Selector_pos= "));
    // The selector values are kept zero-based, so the dump adds 1.
    WriteInt_TermIO(SelectorPosition_VxNSelector + 1, 0);
    WriteString_TermIO(StrIn::C(", board= "));
    WriteInt_TermIO(SelectorBoard_VxNSelector + 1, 0);
    WriteString_TermIO(StrIn::C(", DA-units= "));
    WriteInt_TermIO(SelectorDacUnits_VxNSelector, 4);
    WriteString_TermIO(StrIn::C(", EEPROM= "));
    WriteBoolean_TermIO(SelectorEEPROM_VxNSelector);
    WriteLn_TermIO();
  }
}

// Bits 14 and 15 are left clear. Index 40 with byte 0xC4 gives 0x28C4. Only six index bits are
// kept, so an index above 63 wraps.
uint16_t ByteToSend_VxNSet(int32_t index, int32_t byte) {
  return static_cast<uint16_t>(((static_cast<uint32_t>(index) * 256u) & 0x3F00u) |
                               (static_cast<uint32_t>(byte) & 0xFFu));
}

// The even word's nibble fills bits 0..3 and the odd word's nibble bits 4..7, addressed to the
// even index. Words 40 = 0xC and 41 = 3 give byte 0x3C and word 0x283C. Either index of a pair
// returns the same word.
uint16_t SwitchValueToSend_VxNSet(int32_t index) {
  const int32_t e = index & 0xFE;
  if (!InRange(e) || !InRange(e + 1)) return ByteToSend_VxNSet(e, 0);
  return ByteToSend_VxNSet(
      e, ((SwitchState_VxNSet[e + 1] & 15) * 16) + (SwitchState_VxNSet[e] & 15));
}

// Stores the full value in the image but sends only its low byte: 300 is kept as 300 and goes out
// as 44.
void SendDAC8_VxNSet(int32_t index, int32_t value) {
  if (!InRange(index)) return;
  SwitchState_VxNSet[index] = static_cast<uint16_t>(value);
  Tag("  DAC8     ", "  dac8     ");
  SendWord(index, value & 0xFF);
  if (DebugWrite_VxNSet) {
    WriteDac_VxNSet(index);
    WriteLn_TermIO();
  }
}

void SendDAC12_VxNSet(int32_t index, int32_t value) {
  if (!InRange(index)) return;
  SwitchState_VxNSet[index] = static_cast<uint16_t>(value);
  Tag("  DAC12    ", "  dac12    ");
  // Both DACs of a pair are addressed by the even index. Byte bit 6 (0x40) picks the odd DAC, bits
  // 4..5 number the nibble 0..2, and a fourth word with field 3 and no data closes the sequence.
  // Index 15 with value 2047 sends 0x0E4F, 0x0E5F, 0x0E67 and then 0x0E70. Bits above 11 are
  // dropped.
  const int32_t e = index & 0xFE;
  const int32_t s = (index & 1) != 0 ? 0x40 : 0;
  uint32_t v = static_cast<uint16_t>(value);
  for (int32_t n = 0; n < 3; ++n) {
    SendWord(e, static_cast<int32_t>(v & 15) + s + n * 16);
    v /= 16;
    if (DebugWrite_VxNSet) {
      if (n == 0) WriteDac_VxNSet(index);
      WriteLn_TermIO();
    }
  }
  SendWord(e, 0x30 + s);
  if (DebugWrite_VxNSet) WriteLn_TermIO();
}

void SendSwitchValue_VxNSet(int32_t index) {
  if (!InRange(index)) return;
  Tag("  SWITCH   ", "  switch   ");
  // The word is addressed to index itself. The & 0xFF keeps only the pair byte built by
  // SwitchValueToSend_VxNSet.
  SendWord(index, SwitchValueToSend_VxNSet(index) & 0xFF);
  if (DebugWrite_VxNSet) {
    WriteSwitch_VxNSet(index);
    WriteLn_TermIO();
  }
}

// Changes only the image, so a call to SendSwitchValue_VxNSet must follow. An index out of range
// or a bit outside 0..15 is ignored.
void Set1Switch_VxNSet(int32_t index, int32_t bit, bool on) {
  if (!InRange(index) || bit < 0 || bit > 15) return;
  const uint16_t mask = static_cast<uint16_t>(1u << bit);
  if (on)
    SwitchState_VxNSet[index] |= mask;
  else
    SwitchState_VxNSet[index] &= static_cast<uint16_t>(~mask);
}

void Set4Switches_VxNSet(int32_t index, int32_t value) {
  if (!InRange(index)) return;
  // Replaces the whole word with the low nibble, so value 0x13 stores 3.
  SwitchState_VxNSet[index] = static_cast<uint16_t>(value & 15);
}

void ProbeResistor_VxNSet(int32_t flags) {
  SetBit(40, 2, flags & 1);
  SetBit(40, 3, flags & 2);
  SendSwitchValue_VxNSet(40);
}
void ProbeSpeed_VxNSet(bool on) { SetBit(40, 0, on); SendSwitchValue_VxNSet(40); }
// The board bit is the opposite of on: turning sensing on clears bit 0 of word 29.
void BathSense_VxNSet(bool on) { SetBit(29, 0, !on); SendSwitchValue_VxNSet(29); }
void F2ImonBypass_VxNSet(bool on) { SetBit(29, 1, on); SendSwitchValue_VxNSet(29); }
void CFastHigh_VxNSet(bool on) { SetBit(29, 2, on); SendSwitchValue_VxNSet(29); }
void VrefX2_VxNSet(bool on) { SetBit(29, 3, on); SendSwitchValue_VxNSet(29); }
// Bits 0 and 1 of word 26 are set opposite to each other.
void TestDacToProbeOut_VxNSet(bool on) {
  SetBit(26, 0, !on);
  SetBit(26, 1, on);
  SendSwitchValue_VxNSet(26);
}
void TRangeSwitches_VxNSet(int32_t flags) {
  SetBit(26, 2, flags & 1);
  SetBit(26, 3, flags & 2);
  SendSwitchValue_VxNSet(26);
}
void HFCompSwitches_VxNSet(int32_t flags) {
  SetBit(27, 0, flags & 1);
  SetBit(27, 1, flags & 2);
  SendSwitchValue_VxNSet(27);
}
void TestDacToOutputAmp_VxNSet(bool on) {
  SetBit(27, 2, !on);
  SetBit(27, 3, on);
  SendSwitchValue_VxNSet(27);
}
void Filter1_VxNSet(int32_t index) {
  // One-hot selection: index 2 stores 4. Any index outside 0..3 leaves all four bits clear.
  const uint32_t v = index >= 0 && index < 4 ? (1u << index) & 15u : 0u;
  SwitchState_VxNSet[28] = static_cast<uint16_t>(v);
  SendSwitchValue_VxNSet(28);
}
void OutputFilter_VxNSet(int32_t flags) {
  SetBit(30, 0, flags & 1);
  SetBit(30, 1, flags & 2);
  SendSwitchValue_VxNSet(30);
}
void TestDacOutAmpShunt_VxNSet(bool on) { SetBit(30, 3, on); SendSwitchValue_VxNSet(30); }

// Gains 1, 2 and 4 set bit 2 of word 30, and gains 10, 20 and 40 clear it. Within each group, bits
// b1b0 of word 31 are 00, 01 and 11. Any other gain sets Error_VxNError to 25 and changes nothing.
void OutputAmpGain_VxNSet(int32_t gain) {
  bool b0, b1, low;
  switch (gain) {
    case 1: b0 = false; b1 = false; low = true; break;
    case 2: b0 = true; b1 = false; low = true; break;
    case 4: b0 = true; b1 = true; low = true; break;
    case 10: b0 = false; b1 = false; low = false; break;
    case 20: b0 = true; b1 = false; low = false; break;
    case 40: b0 = true; b1 = true; low = false; break;
    default: Error_VxNError = 25; return;
  }
  SetBit(31, 0, b0);
  SetBit(31, 1, b1);
  SetBit(30, 2, low);
  // Words 30 and 31 form one pair, so the two sends carry the same byte and differ only in their
  // address.
  SendSwitchValue_VxNSet(30);
  SendSwitchValue_VxNSet(31);
}

void Filter2Source_VxNSet(bool first, bool second, bool third) {
  SetBit(31, 2, first);
  SetBit(31, 3, second);
  SetBit(44, 2, third);
  SendSwitchValue_VxNSet(31);
  SendSwitchValue_VxNSet(44);
}
// Sources 0, 1 and 2 each set exactly one of bits 2, 1 and 0 of word 32. Any other source clears
// all three.
void StimSource_VxNSet(int32_t source) {
  SetBit(32, 0, source == 2);
  SetBit(32, 1, source == 1);
  SetBit(32, 2, source == 0);
  SendSwitchValue_VxNSet(32);
}
void StimFilter_VxNSet(bool on) { SetBit(33, 2, on); SendSwitchValue_VxNSet(33); }
void ExtCCStim_VxNSet(bool on) { SetBit(24, 1, on); SendSwitchValue_VxNSet(24); }
void VmonX100_VxNSet(bool on) { SetBit(33, 0, on); SendSwitchValue_VxNSet(33); }
// Applies only to board versions C and D. It writes bit 0 of word 33 inverted, the same bit that
// VmonX100_VxNSet and CCScale_VxNSet drive.
void CCFastSpeed_VxNSet(bool fast) {
  if (BoardVersion_VxNBase != 'C' && BoardVersion_VxNBase != 'D') return;
  SetBit(33, 0, !fast);
  SendSwitchValue_VxNSet(33);
}
void LowGainCClamp_VxNSet(bool on) { SetBit(44, 0, on); SendSwitchValue_VxNSet(44); }
void GentleSwitch_VxNSet(bool on) { SetBit(44, 1, on); SendSwitchValue_VxNSet(44); }
// Bit 1 of word 38 and DAC 23 serve either Rs compensation or the reference gain trim, as
// HasRefGainTrim_VxNPanel decides. The other setter of each pair does nothing.
void RsCompOn_VxNSet(bool on) {
  if (HasRefGainTrim_VxNPanel()) return;
  SetBit(38, 1, on);
  SendSwitchValue_VxNSet(38);
}
void RefGainTrimOn_VxNSet(bool on) {
  if (!HasRefGainTrim_VxNPanel()) return;
  SetBit(38, 1, on);
  SendSwitchValue_VxNSet(38);
}
// Only bit 0 of on counts, so 2 turns the switch off.
void GLeakSwitch_VxNSet(int32_t on) { SetBit(38, 0, on & 1); SendSwitchValue_VxNSet(38); }
void RsCompSwitch_VxNSet(int32_t on) { SetBit(38, 2, on & 1); SendSwitchValue_VxNSet(38); }
void RsCompSlow_VxNSet(bool on) { SetBit(38, 3, on); SendSwitchValue_VxNSet(38); }
void CSlowInjCaps_VxNSet(int32_t flags) {
  SetBit(42, 0, flags & 1);
  SetBit(42, 1, flags & 2);
  // Flag bit 2 lands in bit 3 of word 43, a bit that CFastAmp1Switches_VxNSet leaves alone.
  SetBit(43, 3, flags & 4);
  SendSwitchValue_VxNSet(42);
  SendSwitchValue_VxNSet(43);
}
void TestIntInjCaps_VxNSet(int32_t flags) {
  SetBit(42, 2, flags & 1);
  SetBit(42, 3, flags & 2);
  SendSwitchValue_VxNSet(42);
}
void CFastAmp1Switches_VxNSet(int32_t flags) {
  SetBit(43, 2, flags & 4);
  SetBit(43, 1, flags & 2);
  SetBit(43, 0, flags & 1);
  SendSwitchValue_VxNSet(43);
}
// Bit 4 of code goes to bit 0 of word 35, and the low nibble replaces word 34. Code 0x13 sets word
// 34 to 3 and sets that bit. Bits 1..3 of word 35 are left to GSeriesSwitches_VxNSet.
void CSlowSwitches_VxNSet(int32_t code) {
  SetBit(35, 0, code & 16);
  Set4Switches_VxNSet(34, code);
  SendSwitchValue_VxNSet(34);
  SendSwitchValue_VxNSet(35);
}
void GSeriesSwitches_VxNSet(int32_t flags) {
  SetBit(35, 1, flags & 1);
  SetBit(35, 2, flags & 2);
  SetBit(35, 3, flags & 4);
  SendSwitchValue_VxNSet(35);
}
void TestIntegratorSource_VxNSet(int32_t flags) {
  SetBit(39, 2, flags & 1);
  SetBit(39, 3, flags & 2);
  SendSwitchValue_VxNSet(39);
}
void MuxGainx64_VxNSet(bool on) { SetBit(39, 1, on); SendSwitchValue_VxNSet(39); }
void Filter2HighQ_VxNSet(bool on) { SetBit(39, 0, on); SendSwitchValue_VxNSet(39); }
void CFastAmp2Switches_VxNSet(int32_t code) { Set4Switches_VxNSet(37, code); SendSwitchValue_VxNSet(37); }
void CFastTau2Switches_VxNSet(int32_t code) { Set4Switches_VxNSet(36, code); SendSwitchValue_VxNSet(36); }
void MuxChannel_VxNSet(int32_t channel) { Set4Switches_VxNSet(41, channel); SendSwitchValue_VxNSet(41); }
void CCTrackTau_VxNSet(int32_t tau) {
  // Index 0, and any tau outside 1..5, gives code 0.
  static constexpr uint16_t kCodes[6] = {0, 14, 12, 8, 13, 9};
  SwitchState_VxNSet[25] = tau >= 1 && tau <= 5 ? kCodes[tau] : 0;
  SendSwitchValue_VxNSet(25);
}
void VxNBoardLatch_VxNSet(int32_t board) {
  // One-hot for boards 0..3, so board 2 stores 4; other values clear the word. The log records the
  // requested board even when it is out of range.
  SwitchState_VxNSet[46] = board >= 0 && board <= 3 ? static_cast<uint16_t>(1u << board) : 0;
  SendSwitchValue_VxNSet(46);
  WriteToLogInt_LogUtil(StrIn::C("VxNSet: VxNBoardLatch: "), board);
}
void TestDacOut_VxNSet(bool on) { SetBit(45, 0, on); SendSwitchValue_VxNSet(45); }
void QMuxAdc_VxNSet(bool on) { SetBit(45, 2, !on); SendSwitchValue_VxNSet(45); }
// Bit 3 of word 45 is shared with EEPROMDataPath_VxNSet, so whichever call runs last sets it.
void ExtensionEEPROMSelect_VxNSet(bool on) {
  SetBit(45, 1, !on);
  SetBit(45, 3, on);
  SendSwitchValue_VxNSet(45);
}
void EEPROMDataPath_VxNSet(bool on) { SetBit(45, 3, on); SendSwitchValue_VxNSet(45); }
void EEPROMSelect_VxNSet(bool on) {
  // For EEPROMKind 2, the default in VxNState, the select level is inverted.
  SetBit(24, 2, State_VxNTypes.EEPROMKind == 2 ? !on : on);
  SendSwitchValue_VxNSet(24);
}

// Turning current clamp off changes word 32's switch before word 33; turning it on changes it
// after. Bit 3 of word 24 is driven only for board versions other than A, B, P, C, D and Z.
void CCMode_VxNSet(bool on) {
  if (!on) CCModeSwitch(on);
  SetBit(33, 1, !on);
  SetBit(33, 3, on);
  SendSwitchValue_VxNSet(33);
  if (on) CCModeSwitch(on);
  const char v = BoardVersion_VxNBase;
  if (v != 'A' && v != 'B' && v != 'P' && v != 'C' && v != 'D' && v != 'Z') {
    SetBit(24, 3, on);
    SendSwitchValue_VxNSet(24);
  }
  SetBit(40, 1, !on);
  SendSwitchValue_VxNSet(40);
}

void CCScale_VxNSet(int32_t flags) {
  const char v = BoardVersion_VxNBase;
  // Versions 0, C and Z change nothing. A, B and P use bit 3 of word 32, shared with CCModeSwitch,
  // and bit 0 of word 33. Other versions use bit 0 of word 24, which takes the flag directly on D
  // and inverted elsewhere.
  if (v == 0 || v == 'C' || v == 'Z') return;
  if (v == 'A' || v == 'B' || v == 'P') {
    SetBit(32, 3, flags & 2);
    SendSwitchValue_VxNSet(32);
    SetBit(33, 0, flags & 1);
    SendSwitchValue_VxNSet(33);
  } else {
    SetBit(24, 0, v == 'D' ? (flags & 1) != 0 : (flags & 1) == 0);
    SendSwitchValue_VxNSet(24);
  }
}

// The two arguments go to reversed indices: a to 1 and b to 0.
void TFastDacs_VxNSet(int32_t a, int32_t b) { SendDAC8_VxNSet(1, a); SendDAC8_VxNSet(0, b); }
void TSlowDacs_VxNSet(int32_t a, int32_t b) { SendDAC8_VxNSet(3, a); SendDAC8_VxNSet(2, b); }
void StimScaleDacs_VxNSet(int32_t a, int32_t b) { SendDAC8_VxNSet(4, a); SendDAC8_VxNSet(5, b); }
void F2OffsetDac_VxNSet(int32_t value) { SendDAC8_VxNSet(6, value); }
void CSlowFractionDac_VxNSet(int32_t value) { SendDAC8_VxNSet(7, value); }
void CFastAmp2Dac_VxNSet(int32_t value) { SendDAC8_VxNSet(8, value); }
void CFastAmp1Dac_VxNSet(int32_t value) { SendDAC8_VxNSet(9, value); }
void F2Part1Dacs_VxNSet(int32_t value) { SendDAC8_VxNSet(10, value); SendDAC8_VxNSet(11, value); }
void F2Part2Dacs_VxNSet(int32_t value) { SendDAC8_VxNSet(12, value); SendDAC8_VxNSet(13, value); }
void CCTrackDac_VxNSet(int32_t value) { SendDAC12_VxNSet(14, value); }
void CCOffsetDac_VxNSet(int32_t value) { SendDAC12_VxNSet(15, value); }
void VpOffsetDac_VxNSet(int32_t value) { SendDAC12_VxNSet(16, value); }
void ProbeOffsetDac_VxNSet(int32_t value) { SendDAC12_VxNSet(17, value); }
void HFCompDac_VxNSet(int32_t value) { SendDAC12_VxNSet(18, value); }
void GainTrimDac_VxNSet(int32_t value) { SendDAC12_VxNSet(19, value); }
void CSlowDac_VxNSet(int32_t value) { SendDAC12_VxNSet(20, value); }
void GSeriesDac_VxNSet(int32_t value) { SendDAC12_VxNSet(21, value); }
void GLeakDac_VxNSet(int32_t value) { SendDAC12_VxNSet(22, value); }
void RsCompDac_VxNSet(int32_t value) {
  if (!HasRefGainTrim_VxNPanel()) SendDAC12_VxNSet(23, value);
}
void RefGainTrimDac_VxNSet(int32_t value) {
  if (HasRefGainTrim_VxNPanel()) SendDAC12_VxNSet(23, value);
}

void InitHardware_VxNSet() {
  // The DACs are zeroed first. The defaults sent after LoadTheState_VxNPanel are the last writes
  // to their words in this sequence, so they replace any value the panel state sent for the same
  // words.
  ZeroDacs_Tanq();
  EEPROMSelect_VxNSet(false);
  EEPROMDataPath_VxNSet(false);
  SetBit(24, 2, false);
  SetBit(24, 3, false);
  SendSwitchValue_VxNSet(24);
  SetBit(32, 3, false);
  SendSwitchValue_VxNSet(32);
  ExtCCStim_VxNSet(false);
  CCTrackTau_VxNSet(0);
  CCTrackDac_VxNSet(2047);
  StimSource_VxNSet(0);
  CCMode_VxNSet(false);
  CCScale_VxNSet(0);
  MuxGainx64_VxNSet(false);
  CSlowDac_VxNSet(4080);
  CSlowSwitches_VxNSet(0);
  TestDacOutAmpShunt_VxNSet(false);
  GetDefaultState_VxNPanel();
  LoadTheState_VxNPanel();
  StimFilter_VxNSet(false);
  HFCompDac_VxNSet(1024);
  GainTrimDac_VxNSet(1024);
  ProbeOffsetDac_VxNSet(2048);
  TFastDacs_VxNSet(128, 255);
  TSlowDacs_VxNSet(128, 255);
  HFCompSwitches_VxNSet(0);
  TRangeSwitches_VxNSet(0);
  F2Part1Dacs_VxNSet(30);
  F2Part2Dacs_VxNSet(30);
  Filter2HighQ_VxNSet(false);
  F2OffsetDac_VxNSet(128);
  // VrefX2 follows ForceVrefX2_VxNBase either way, while CFastHigh is switched on here only when
  // forced and never switched off.
  VrefX2_VxNSet(ForceVrefX2_VxNBase);
  if (ForceCFastHigh_VxNBase) CFastHigh_VxNSet(true);
}

void InitFree_VxNSet() {
  // Word 47 pairs with word 46, so this send also repeats the board-latch nibble in the same byte.
  SwitchState_VxNSet[47] = 0;
  SendSwitchValue_VxNSet(47);
}
