/*
 * Keeps the latching head behind Lock and turns each falling strobe edge into a logged word and a
 * register write.
 */
#include "platform/head/HeadProtocol.h"

namespace head_sim {

std::mutex Lock;
Head TheHead;

void Clear(Head& h) {
  for (int32_t& r : h.registers) r = -1;
  h.count = 0;
  h.line = 0x4000;
}

void LineChanged(Head& h, uint16_t value) {
  bool fell = (h.line & 0x4000) != 0 && (value & 0x4000) == 0;
  h.line = value;
  if (!fell) return;
  uint16_t word = static_cast<uint16_t>(value | 0x4000);
  if (h.count < kWordLog_HeadSim) h.words[h.count++] = word;
  // For example, word 0xE512 gives bank 1 and address 0x25, so index 101 gets data 0x12.
  int32_t index = ((word >> 15) << 6) | ((word >> 8) & 0x3F);
  h.registers[index] = word & 0xFF;
}

}  // namespace head_sim
