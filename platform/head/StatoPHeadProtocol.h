// The Stato P head's working: the strobe edge detector and the two boards'
// decoders. Used by StatoPHeadApi.cpp.
#pragma once
#include <cstdint>
#include <mutex>

#include "platform/head/StatoPHeadSim.h"

namespace statop_head {

// What sits behind an address of a board.
enum Kind : uint8_t { Dac8, Dac12, Dac16, Switch, ByteReg, Free };

struct Board {
  bool fitted = false;
  int32_t enableAddress = 14;
  const Kind* kinds = nullptr;          // 64 entries
  uint16_t image[kRegisters_StatoPHeadSim] = {};
  uint16_t held[kRegisters_StatoPHeadSim] = {};  // 12-bit DAC nibbles not yet loaded
};

// A filtered node as the converter last saw it: its output, the input
// driving it since the last sample, and the sample spacing of the run.
struct Follower {
  bool valid = false;
  int32_t node = -1;
  double y = 0.0, x = 0.0, t = 0.0, gap = 0.0;
  double read = 0.0;  // y behind the interface's AD input filter
};

// The current range's own lag as the converter last saw it.
struct RangeLag {
  bool valid = false;
  int32_t range = -1;
  double y = 0.0, x = 0.0, t = 0.0, gap = 0.0;
};

struct Head {
  bool attached = false;
  StatoPHeadConfig config;
  uint16_t line = 0x4000;
  Board boards[2];
  uint16_t words[kWordLog_StatoPHeadSim];
  int32_t count = 0;
  uint64_t noise = 1;  // state of the noise generator
  Follower followers[8];  // filtered outputs per AD input
  RangeLag lags[2];       // per board's current monitor
  // The outside cell: the potential driving it (per board, behind the
  // stimulus filter; its range field holds the filter setting) and its
  // state.
  RangeLag drive[2];
  CellState_TanqSim outside;
  double outsideDrive = 0.0;  // the potential at outside.t (no number: parted)
};

extern std::mutex Lock;
extern Head TheHead;

// Power-up state for the configuration (under Lock).
void PowerUp(Head& h, const StatoPHeadConfig& config);
// A new value on the watched port (under Lock).
void LineChanged(Head& h, uint16_t value);
// One command word reaching a board.
void Decode(Board& b, uint16_t word);
// The multiplexer output on AD 7 (under Lock); FALSE when no board drives it.
// With timed, filtered nodes follow the interface's simulated time.
bool Mux(Head& h, const double* da, double& volts, bool timed = false);
// The current (AD 6, board 2: AD 4) and voltage monitors (AD 5, board 2:
// AD 3) of a fitted board (under Lock).
bool Monitor(Head& h, int32_t input, const double* da, double& volts, bool timed);
// The digital input word with the status bits of the head (under Lock).
uint16_t Status(const Head& h, uint16_t loopback);

}  // namespace statop_head
