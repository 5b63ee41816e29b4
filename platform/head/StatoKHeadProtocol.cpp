#include "platform/head/StatoKHeadProtocol.h"

namespace statok_head {

std::mutex Lock;
Head TheHead;

namespace {

enum Kind : uint8_t { Dac8 = 0, Dac12 = 1, Pair = 2 };

// The head's address decoding: what each register is (free banks decode as
// switch banks).
constexpr uint8_t kKind[kRegisters_StatoKHeadSim] = {
    1, 1, 1, 1, 1, 1, 0, 0, 2, 2,  // 0..9
    0, 0, 0, 0, 1, 1, 1, 1, 1, 1,  // 10..19
    1, 1, 1, 1, 2, 2, 2, 2, 2, 2,  // 20..29
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // 30..39
    2, 2, 1, 1, 1, 1, 0, 0, 0, 0,  // 40..49
    0, 0, 2, 2, 2, 2, 2, 2, 2, 2,  // 50..59
    2, 2, 2, 2, 0, 0, 0, 0, 2, 2,  // 60..69
    0, 0, 0, 0, 0, 0, 2, 2, 0, 0,  // 70..79
};

}  // namespace

void Clear(Head& h) {
  for (int32_t& r : h.registers) r = -1;
  for (auto& n : h.nibbles) n[0] = n[1] = n[2] = 0;
  h.count = 0;
  h.line = 0x4000;
}

void LineChanged(Head& h, uint16_t value) {
  const bool fell = (h.line & 0x4000) != 0 && (value & 0x4000) == 0;
  h.line = value;
  if (!fell) return;
  const uint16_t word = static_cast<uint16_t>(value | 0x4000);
  if (h.count < kWordLog) h.words[h.count++] = word;
  Decode(h, word);
}

void Decode(Head& h, uint16_t word) {
  int32_t address = (word >> 8) & 0x3F;
  if (h.highBankBit && (word & 0x8000)) address += 64;
  if (address >= kRegisters_StatoKHeadSim) return;
  const uint8_t data = word & 0xFF;
  switch (kKind[address]) {
    case Dac8:
      h.registers[address] = data;
      break;
    case Dac12: {
      if (address & 1) return;  // the dual DAC answers at its even address only
      const int32_t target = address + ((data >> 6) & 1);
      const int32_t nibble = (data >> 4) & 3;
      if (nibble < 3) {
        h.nibbles[target][nibble] = data & 0xF;
      } else {
        const uint8_t* n = h.nibbles[target];
        h.registers[target] = n[0] | (n[1] << 4) | (n[2] << 8);
      }
      break;
    }
    case Pair:
      if (address & 1) return;  // a pair answers at its even address only
      h.registers[address] = data & 0xF;
      h.registers[address + 1] = data >> 4;
      break;
  }
}

namespace {

constexpr int32_t kMuxInput = 7;

// The channel a multiplexer register selects; bit 3 is sent inverted from
// board "I" on.
int32_t MuxChannel(const Head& h, int32_t address) {
  const int32_t r = h.registers[address] < 0 ? 0 : h.registers[address];
  int32_t channel = r & 7;
  const bool bit3 = h.config.letter >= 'I' ? (r & 8) == 0 : (r & 8) != 0;
  return bit3 ? channel | 8 : channel;
}

bool HasRing(char letter) { return letter == 'E' || letter == 'H' || letter == 'K' || letter == 'N'; }

// The stimulus DA output of the disk channel by board.
double Stimulus(const Head& h, const double* da) {
  if (h.config.letter <= 'E' && HasRing(h.config.letter)) return da[0];
  return da[3];
}

}  // namespace

bool Analog(const Head& h, int32_t input, const double* da, double& volts) {
  if (!h.attached || input != kMuxInput) return false;
  const StatoKHeadAnalog& a = h.config.analog;
  const bool ringPath = HasRing(h.config.letter) && h.registers[54] >= 0 && (h.registers[54] & 8) != 0;
  double v = 0.0;
  if (ringPath) {
    switch (MuxChannel(h, 61)) {
      case 5: v = a.ringPreAmplifier ? -5.5 : 0.0; break;
      case 9: v = HasRing(h.config.letter) ? Stimulus(h, da) : 0.0; break;
      default: break;
    }
  } else {
    switch (MuxChannel(h, 41)) {
      case 0: v = Stimulus(h, da); break;
      case 3: v = a.manualStandby ? 5.0 : 0.0; break;
      case 5: v = a.preAmplifier ? -5.5 : 0.0; break;
      case 6: v = a.booster == 2 ? 3.0 : a.booster == 1 ? 4.5 : 0.0; break;
      case 10: v = a.highVoltage; break;
      default: break;
    }
  }
  volts = a.muxGain * v;
  return true;
}

}  // namespace statok_head
