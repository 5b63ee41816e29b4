/*
 * Controls the probe selector through words sent to the selector port while SendToHardware_VxNSet
 * is on. Each word carries the low six digital-output bits. Bit 0x40 marks EEPROM access, with
 * 0x800 for high, and bit 0x80 marks a DAC nibble; otherwise bits 8 to 11 hold the position index
 * and bits 12 and 13 the board. Activation reads a 12-character identification from board 0's
 * selector EEPROM and from the first board of each further selector, then limits
 * MaxSelectors_VxNBase to the probes found.
 */
#include "amplifier/VxNSelector.h"

#include <algorithm>
#include <cmath>
#include <cstring>

#include "amplifier/VxNBase.h"
#include "amplifier/VxNPanel.h"
#include "amplifier/VxNScale.h"
#include "amplifier/VxNSelect.h"
#include "amplifier/VxNSet.h"
#include "amplifier/VxNTypes.h"
#include "core/Decode.h"
#include "core/TellTaleFile.h"
#include "daq/GLP.h"
#include "daq/Tanq.h"
#include "daq/VelnorBoards.h"
#include "daq/VelnorEEPROM.h"
#include "window/TermIO.h"

// Position index and board of the last position word, the last DAC code and the last EEPROM line
// state.
int32_t SelectorPosition_VxNSelector = 0;
int32_t SelectorBoard_VxNSelector = 0;
int32_t SelectorDacUnits_VxNSelector = 0;
bool SelectorEEPROM_VxNSelector = false;

namespace {

// Set when the identification comes from the tell-tale file; it is separate from
// DebugWrite_VxNSet.
bool DebugWrite = false;

// Every word sent carries these six output bits as they currently are.
int32_t OutputBits() { return static_cast<uint16_t>(GetDigitalOutState_Tanq()) & 0x3F; }

// Positions and boards are printed 1-based: word 0x1300 lists position 4, board 2.
void List(int32_t word, int32_t dacValue) {
  if (!DebugWrite_VxNSet || MaxSelectors_VxNBase <= 0) return;
  WriteSet16_TermIO(static_cast<uint16_t>(word & 0xFFC0), 16);
  if ((word & 0x40) != 0) {
    WriteString_TermIO(StrIn::C("   selector_EEPROM: "));
    WriteString_TermIO(StrIn::C((word & 0x800) != 0 ? "high" : "low"));
    if ((word & 0x80) != 0) WriteString_TermIO(StrIn::C(", ERROR: set_dac is set!"));
  } else if ((word & 0x80) != 0) {
    WriteString_TermIO(StrIn::C("   selector_dac= "));
    WriteInt_TermIO(dacValue, 5);
  } else {
    WriteString_TermIO(StrIn::C("   selector_pos="));
    WriteInt_TermIO(((word / 256) & 15) + 1, 2);
    WriteString_TermIO(StrIn::C(", board="));
    WriteInt_TermIO(((word / 4096) & 3) + 1, 2);
  }
  WriteLn_TermIO();
}

void Send(int32_t word) {
  if (SendToHardware_VxNSet) SendToVexaEPort_VelnorBoards(State_VxNTypes.SelectorPort, word);
}

// Two decimal digits; FALSE for anything else.
bool TwoDigits(const char* t, int32_t& value) {
  if (t[0] < '0' || t[0] > '9' || t[1] < '0' || t[1] > '9') return false;
  value = (t[0] - '0') * 10 + (t[1] - '0');
  return true;
}

void SetText(StrOut errorText, const char* text) { Assign_Strings(errorText, StrIn::C(text)); }

// The identification of the live board's selector: blocks (boards per
// selector) and probes.
bool ReadIdentification(int32_t& blocks, int32_t& probes, StrOut errorText) {
  // With no hardware (Status_Tanq() zero), the current values come back unchanged and the call
  // succeeds.
  blocks = VxNBoards_VxNBase;
  probes = MaxSelectors_VxNBase;
  DebugWrite = false;
  char text[128] = {};
  // Under GLP enforcement the tell-tale file is ignored.
  if (!Enforce_GLP && FirstLine_TellTaleFile(StrIn::C("VexaSelector.On"), StrOut(text, 127))) {
    DebugWrite = true;
  } else if (Status_Tanq() == 0) {
    return true;
  } else if (!ReadStringFromEEPROM_VelnorEEPROM(text, 127, SetSelectorEEPROM_VxNSelector, true, true, 3, 16, 8)) {
    SetText(errorText, "Selector EEPROM Read Error");
    return false;
  }
  text[127] = 0;
  // The expected layout is six characters of number, a version character, two digits of blocks,
  // 'x' at index 9 and two digits of probes. "123456A02x08" gives 2 blocks and 8 probes.
  if (std::strlen(text) != 12) {
    SetText(errorText, "Empty Selector");
    if (State_VxNTypes.MultiBoard) {
      Concat_Strings(errorText, StrIn::C("-"));
      // The board is shown 1-based, as in "Empty Selector-2 EEPROM".
      Integer_Decode(State_VxNTypes.Board + 1, errorText, 0);
    }
    Concat_Strings(errorText, StrIn::C(" EEPROM"));
    return false;
  }
  if (text[9] != 'x') {
    SetText(errorText, "Faulty Selector EEPROM string (1)");
    return false;
  }
  std::memset(SelectorNumber_VxNBase, 0, sizeof SelectorNumber_VxNBase);
  std::memcpy(SelectorNumber_VxNBase, text, 6);
  SelectorVersion_VxNBase = text[6];
  // A zero count of boards would make every board a first one of its
  // selector; it is refused like a count that is no number.
  if (!TwoDigits(text + 7, blocks) || blocks == 0) {
    SetText(errorText, "Faulty Selector EEPROM string (2)");
    return false;
  }
  if (!TwoDigits(text + 10, probes)) {
    SetText(errorText, "Faulty Selector EEPROM string (3)");
    return false;
  }
  // More than 16 probes would exceed the slots of the store.
  if (probes > 16) {
    SetText(errorText, "Faulty Selector EEPROM string (4)");
    return false;
  }
  if (DebugWrite) {
    WriteString_TermIO(StrIn::C(" ProbeSelector: blocks = "));
    WriteInt_TermIO(blocks, 0);
    WriteString_TermIO(StrIn::C(", probes = "));
    WriteInt_TermIO(probes, 0);
    WriteLn_TermIO();
  }
  return true;
}

}  // namespace

void InitModule_VxNSelector() {
  SelectorPosition_VxNSelector = 0;
  SelectorBoard_VxNSelector = 0;
  SelectorDacUnits_VxNSelector = 0;
  SelectorEEPROM_VxNSelector = false;
  DebugWrite = false;
}

void SetSelector_VxNSelector(int32_t position) {
  if (position < 1 || position > MaxSelectors_VxNBase) return;
  // The position is sent only after the records have been swapped.
  if (!ActivateSelector_VxNSelect(position)) return;
  SetPosition_VxNSelector(position);
}

void SetPosition_VxNSelector(int32_t position) {
  const int32_t index = GetSelectorIndex_VxNSelect(position);
  const int32_t board = State_VxNTypes.Board;
  // The index takes 4 bits and the board 2. Position 3 on board 1 gives 0x200 | 0x1000, and board
  // 5 would send the bits of board 1.
  const int32_t word = OutputBits() | ((index * 256) & 0xF00) | ((board * 4096) & 0x3000);
  Send(word);
  SelectorPosition_VxNSelector = index;
  SelectorBoard_VxNSelector = board;
  if (DebugWrite) {
    WriteString_TermIO(StrIn::C(" ProbeSelector: board = "));
    WriteInt_TermIO(board, 0);
    WriteString_TermIO(StrIn::C(", position = "));
    WriteInt_TermIO(index, 0);
    WriteLn_TermIO();
  }
  List(word, 0);
}

void SetSelectorEEPROM_VxNSelector(bool on) {
  SelectorEEPROM_VxNSelector = on;
  int32_t word = OutputBits() | 0x40 | ((State_VxNTypes.Board * 4096) & 0x3000);
  if (on) word |= 0x800;
  Send(word);
  List(word, 0);
}

void ClipSelectorHold_VxNSelector(double& volts) {
  volts = std::isnan(volts) ? 0.0 : std::clamp(volts, -2.047, 2.048);
}

void SetSelectorVHold_VxNSelector(double volts) {
  const VxNState& s = State_VxNTypes;
  // A Selector of 0 sends nothing.
  if (s.Selector == 0) return;
  const VxNScaleRecord& k = Scale_VxNScale;
  const double scale = k.VpOffsetScale;
  // The guard prevents division by a zero or non-finite scale. With the defaults, zero is 2048 /
  // 10240 = 0.2.
  const double zero = scale != 0.0 && std::isfinite(scale) ? k.VpOffsetZero / scale : 0.0;
  const double offset = s.VpOffset + zero + (s.Range <= 2 ? k.RangeVpOffset[s.Range] : 0.0);
  // With the defaults and no offsets, 0.2 * 10240 = 2048, so d = 2048 and v equals volts.
  double product = std::round(offset * scale);
  if (!std::isfinite(product) || product < 0.0) product = 0.0;
  const int32_t d = static_cast<int32_t>(std::min(product, 65535.0));
  // d counts from midscale 2048 at 10240 codes per volt.
  double v = volts + (d - 2048) / 10240.0;
  ClipSelectorHold_VxNSelector(v);
  // The DAC has 12 bits: a code outside 0..4095 would wrap to the other
  // end of the range, so the code is held at its ends.
  int32_t dac = static_cast<int32_t>(std::lround(2048.0 - 10240.0 * v));
  dac = std::clamp(dac, 0, 4095);
  SelectorDacUnits_VxNSelector = dac;
  const int32_t bits = OutputBits();
  // The 12-bit code goes out as three 4-bit nibbles, low first. Nibble n sits in bits 8 to 11 and
  // its number n in bits 12 and 13, so 1024 sends 0, 0 and 4.
  for (int32_t n = 0; n < 3; ++n) {
    const int32_t word = bits | 0x80 | ((dac & 15) * 256) | (n * 4096);
    Send(word);
    dac /= 16;
  }
  // Nibble number 3 together with the DAC bit latches the code.
  const int32_t latch = bits | 0x3080;
  Send(latch);
  List(latch, d);
}

bool ActivateSelector_VxNSelector(StrOut errorText) {
  Clear_Strings(errorText);
  const int32_t live = State_VxNTypes.Board;
  // Board 0 is made live for the first read, and the board live on entry is restored at the end.
  SetVxNBoard_VxNPanel(0);
  int32_t blocks = 1, probes = 0;
  bool ok = ReadIdentification(blocks, probes, errorText);
  if (ok) {
    MaxSelectors_VxNBase = std::min(MaxSelectors_VxNBase, probes);
    if (MaxSelectors_VxNBase > 0) {
      MaxDigBitIn_VxNBase = std::min<int32_t>(MaxDigBitIn_VxNBase, 13);
      MaxDigBitOut_VxNBase = std::min<int32_t>(MaxDigBitOut_VxNBase, 5);
    }
    SetSelector_VxNPanel(1);
  }
  for (int32_t i = 1; i < VxNBoards_VxNBase && i < kBoards_VxNSelect; ++i) {
    SetVxNBoard_VxNPanel(i);
    // A read happens only at the first board of each selector: with 2 blocks, boards 2, 4 and 6
    // are read. After a failure no further reads happen, but each board still gets position 1.
    if (ok && blocks > 0 && i % blocks == 0) {
      ok = ReadIdentification(blocks, probes, errorText);
      // Further selectors raise the limit to their maximum, while board 0 lowered it with min.
      if (ok) MaxSelectors_VxNBase = std::max(MaxSelectors_VxNBase, probes);
    }
    SetSelector_VxNPanel(1);
  }
  if (State_VxNTypes.Board != live) SetVxNBoard_VxNPanel(live);
  return ok;
}
