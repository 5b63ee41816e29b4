// The working of the simulated Stato K head: strobe edges on the watched
// port and the decoding of command words into registers. Used by
// StatoKHeadApi.cpp.
#pragma once
#include <cstdint>
#include <mutex>
#include <random>

#include "platform/head/StatoKHeadSim.h"

namespace statok_head {

constexpr int32_t kWordLog = 65536;

struct Head {
  bool attached = false;
  int32_t port = 1;
  bool highBankBit = true;  // bit 15 adds 64 to the address
  StatoKHeadConfig config;
  uint16_t line = 0x4000;   // the port's last value
  int32_t registers[kRegisters_StatoKHeadSim];
  uint8_t nibbles[kRegisters_StatoKHeadSim][3];  // pending 12-bit DAC input
  uint16_t words[kWordLog];
  int32_t count = 0;
  std::mt19937_64 noise{1};
};

extern std::mutex Lock;
extern Head TheHead;

// Clears registers, pending nibbles and the word log (under Lock).
void Clear(Head& h);
// A new value on the watched port (under Lock).
void LineChanged(Head& h, uint16_t value);
// One strobed word (under Lock).
void Decode(Head& h, uint16_t word);
// The volts of an analog input from the head's analogue side; FALSE for an
// input the head does not drive (under Lock). Draws the monitor noise.
bool Analog(Head& h, int32_t input, const double* daVolts, double& volts);
// The digital input word with the overload bits of the status word.
uint16_t Status(const Head& h, int32_t port, uint16_t loopback);

}  // namespace statok_head
