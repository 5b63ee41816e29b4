// The working of the simulated head EEPROMs: the small EEPROM's bit
// machine, the large EEPROM's instruction machine, the data-out line and
// its delay line. Used by EEPROMHeadApi.cpp.
#pragma once
#include <cstdint>
#include <mutex>
#include <vector>

#include "platform/head/EEPROMHeadSim.h"

namespace eeprom_head {

struct Small {
  uint8_t bytes[128];
  bool cs = false;
  int32_t state = 0;  // 0 wait start, 1 opcode, 2 address, 3 data, 4 shifting out, 5 done
  int32_t bits = 0;
  uint32_t shift = 0;
  int32_t opcode = 0;
  int32_t address = 0;
  bool enabled = false;
  bool pending = false;  // a write taken, started when CS falls
  int32_t pendingAddress = 0;
  uint8_t pendingData = 0;
  double busyUntil = 0.0;
  bool out = true;
  int32_t outBit = 0;
  int32_t reads = 0;
};

struct Large {
  std::vector<uint8_t> bytes;
  bool selected = false;
  int32_t bits = 0;
  uint8_t instruction = 0;
  uint32_t address = 0;
  uint8_t current = 0;
  bool enabled = false;
  std::vector<uint8_t> page;  // bytes of a page write
  bool out = false;
  uint32_t readAddress = 0;
  int32_t outBit = 0;
};

struct Head {
  bool attached = false;
  EEPROMHeadConfig config;
  uint16_t line = 0x4000;
  bool clk = false;
  Small small;
  bool smallEnabled = false;  // with config.smallGated: the gate in front of the chip select
  Large large;
  bool writeProtected = false;  // the large EEPROM's page writes and chip erase leave its bytes alone
  bool history[16] = {};
  double lastOutput = -1.0e9;
  std::vector<uint32_t> largeLog;
  std::vector<uint32_t> smallWrites;
};

extern std::mutex Lock;
// One head's EEPROMs per unit (EEPROMHeadSim.h).
extern Head TheHeads[kUnits_EEPROMHeadSim];

void PowerUp(Head& h, const EEPROMHeadConfig& config, int32_t largeSize);
// A new value on the watched output at the program clock's time now. A
// value with bits beyond the lines, the strobe and bit 15 is a command
// word's, not a line state.
void LineChanged(Head& h, uint16_t value, double now);
// The data-out line now, undelayed.
bool DataOut(const Head& h, double now);
// The data-out line as the input sees it.
bool Delayed(const Head& h, double now);

}  // namespace eeprom_head
