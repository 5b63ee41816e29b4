// The head's working: the strobe edge detector and the register image.
// Used by HeadApi.cpp (what the interface's lines deliver) and by the
// controls of HeadSim.h.
#pragma once
#include <cstdint>
#include <mutex>

#include "platform/head/HeadSim.h"

namespace head_sim {

struct Head {
  bool attached = false;
  int32_t port = 1;
  uint16_t line = 0x4000;  // the port's last value (the idle word)
  int32_t registers[kRegisters_HeadSim];
  uint16_t words[kWordLog_HeadSim];
  int32_t count = 0;
};

extern std::mutex Lock;
extern Head TheHead;

// Clears image and log (under Lock).
void Clear(Head& h);
// A new value on the watched port (under Lock).
void LineChanged(Head& h, uint16_t value);

}  // namespace head_sim
