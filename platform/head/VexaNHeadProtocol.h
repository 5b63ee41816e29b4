// The boards' working: strobe edge, word decoding and EEPROM selection.
// Used by VexaNHeadApi.cpp.
#pragma once
#include <cstdint>
#include <mutex>

#include "platform/head/VexaNHeadSim.h"

namespace vexan_sim {

struct Board {
  char letter = 0;
  uint16_t image[kWords_VexaNHeadSim] = {};
  uint16_t pending[kWords_VexaNHeadSim] = {};  // 12-bit DAC values being assembled
};

struct Rack {
  bool attached = false;
  bool eeprom = false;
  int32_t port = 1;
  int32_t count = 0;
  uint16_t line = 0x4000;
  bool largeSelected = false;
  bool smallSelected = false;
  Board boards[4];
};

extern std::mutex Lock;
extern Rack TheRack;

void Clear(Rack& r);
// A new value on the watched port (under Lock); TRUE when a word was taken.
bool LineChanged(Rack& r, uint16_t value);
// Whether the rack's large EEPROM is selected now, or the small one hears
// its chip select (under Lock).
bool LargeSelected(const Rack& r);
bool SmallSelected(const Rack& r);

}  // namespace vexan_sim
