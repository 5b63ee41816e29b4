#include "platform/head/VexaNHeadProtocol.h"

namespace vexan_sim {

std::mutex Lock;
Rack TheRack;

namespace {

void Take(Board& b, int32_t index, uint8_t data) {
  if (index < 14) {
    b.image[index] = data;
  } else if (index < 24) {
    const int32_t e = index & 0x3E;
    const int32_t target = e + ((data & 0x40) != 0 ? 1 : 0);
    const int32_t nibble = (data >> 4) & 3;
    if (nibble == 3) {
      b.image[target] = b.pending[target];
    } else {
      const uint16_t mask = static_cast<uint16_t>(15u << (nibble * 4));
      b.pending[target] = static_cast<uint16_t>((b.pending[target] & ~mask) | ((data & 15u) << (nibble * 4)));
    }
  } else {
    const int32_t e = index & 0x3E;
    b.image[e] = data & 15;
    b.image[e + 1] = static_cast<uint16_t>(data >> 4);
  }
}

}  // namespace

void Clear(Rack& r) {
  for (Board& b : r.boards) {
    for (uint16_t& w : b.image) w = 0;
    for (uint16_t& w : b.pending) w = 0;
  }
  r.line = 0x4000;
  r.statoPWords = 0;
  for (int32_t i = 0; i < 4; ++i) {
    r.clipInput[i] = -1;
    r.clipping[i] = false;
    r.clipStuck[i] = false;
  }
  r.selector = Selector{};
  r.analogOn = false;
  r.analog = VexaNAnalog_HeadSim{};
  r.largeSelected = false;
  r.smallSelected = false;
}

namespace {

bool EEPROMSelected(const Rack& r, bool small) {
  for (int32_t i = 0; i < r.count; ++i) {
    const Board& b = r.boards[i];
    if ((b.image[46] & (1u << i)) != 0 && (b.image[45] & 8) != 0 && ((b.image[24] & 4) != 0) == small) return true;
  }
  return false;
}

}  // namespace

bool LargeSelected(const Rack& r) { return EEPROMSelected(r, false); }
bool SmallSelected(const Rack& r) { return EEPROMSelected(r, true); }

bool LineChanged(Rack& r, uint16_t value) {
  const bool fell = (r.line & 0x4000) != 0 && (value & 0x4000) == 0;
  r.line = value;
  if (!fell) return false;
  if ((value & 0x8000) == 0) {
    for (int32_t i = 0; i < r.count; ++i)
      if ((r.boards[i].image[46] & (1u << i)) != 0) {
        ++r.statoPWords;
        break;
      }
    return false;
  }
  const int32_t index = (value >> 8) & 0x3F;
  const uint8_t data = static_cast<uint8_t>(value & 0xFF);
  if (index >= kWords_VexaNHeadSim) return false;
  for (int32_t i = 0; i < r.count; ++i) {
    Board& b = r.boards[i];
    if (index == 46 || index == 47 || (b.image[46] & (1u << i)) != 0) Take(b, index, data);
  }
  return true;
}

void SelectorWord(Selector& s, uint16_t value) {
  // A word is taken when the strobe (bit 14) falls, with bit 15 clear.
  const bool fell = (s.line & 0x4000) != 0 && (value & 0x4000) == 0;
  s.line = value;
  if (!fell || (value & 0x8000) != 0) return;
  const uint16_t word = value & 0x3FFF;
  s.words.push_back(word);
  if ((word & 0x40) != 0) {
    s.eepromSelected = (word & 0x800) != 0;
  } else if ((word & 0x80) != 0) {
    const int32_t n = (word >> 12) & 3;
    if (n == 3) {
      s.dac = s.nibbles[0] | (s.nibbles[1] << 4) | (s.nibbles[2] << 8);
    } else {
      s.nibbles[n] = static_cast<uint16_t>((word >> 8) & 15);
    }
  } else {
    s.position = (word >> 8) & 15;
    s.board = (word >> 12) & 3;
  }
}

bool MuxOutput(const Rack& r, int32_t input, const double* daVolts, double& volts) {
  const VexaNAnalog_HeadSim& a = r.analog;
  if (!r.analogOn || (input != a.muxAdc && input != a.imonAdc && input != a.vmonAdc)) return false;
  for (int32_t i = 0; i < r.count; ++i) {
    const Board& b = r.boards[i];
    if ((b.image[46] & (1u << i)) == 0) continue;
    volts = 0.0;
    if (r.analog.dead) return true;
    if (input == a.imonAdc) {
      volts = a.imonPerVolt * ((b.image[16] - 2048.0) / 10240.0 - a.pipetteOffset);
      return true;
    }
    if (input == a.vmonAdc) {
      volts = a.vmon;
      return true;
    }
    switch (b.image[41]) {
      case 1: volts = r.analog.supply; break;
      case 5: volts = r.analog.chipSelect; break;
      case 13: {
        const int32_t d = r.analog.testDac;
        volts = r.analog.testOffset + (d >= 0 && d < 8 ? r.analog.testGain * daVolts[d] : 0.0);
        break;
      }
      case 14: {
        const int32_t d = r.analog.stimDac;
        volts = d >= 0 && d < 8 ? r.analog.muxCurrentPerStim * daVolts[d] : 0.0;
        break;
      }
      case 10: {
        const int32_t d = r.analog.stimDac;
        volts = d >= 0 && d < 8 ? r.analog.stimGain * daVolts[d] : 0.0;
        break;
      }
      default: break;
    }
    return true;
  }
  return false;
}

bool ClipInput(Rack& r, int32_t input) {
  bool driven = false;
  for (int32_t i = 0; i < r.count; ++i) {
    if (!r.clipping[i] || r.clipInput[i] != input) continue;
    driven = true;
    if (!r.clipStuck[i]) r.clipping[i] = false;
  }
  return driven;
}

}  // namespace vexan_sim
