// A simulated Stato K head on the interface's digital lines: it watches the
// command port of the simulated Tanq interface (platform/tanq/TanqSim.h)
// and decodes every strobed command word into its 80 registers as the head
// does, so tests can read back what the register layer set:
// - bits 8..13 address a register, bit 15 adds 64 (not on a Tanq-A board,
//   which sets bit 15 on every word of this port), bits 0..7 carry data;
// - an 8-bit DAC takes the data byte;
// - a switch pair takes one word at its even address: the even bank the low
//   nibble, the odd bank the high nibble;
// - a 12-bit dual DAC takes three nibble words at its even address (bits
//   4..5 the nibble number, bit 6 the odd half) and latches them with
//   nibble number 3.
// Words to addresses the head does not decode change nothing.
//
// Its analogue side answers on the multiplexer AD input (7) of the
// simulated interface, from the decoded registers and the DA outputs: the
// disk multiplexer channel (register 41; bit 3 inverted from board "I" on)
// or, with the ring path on (register 54 bit 3), the ring multiplexer
// channel (register 61), times the multiplexer gain of StatoKHeadAnalog:
// disk 0 the stimulus DA, 3 the manual standby switch (5 V when on), 5 the
// pre-amplifier sense (-5.5 V when present), 6 the booster sense (3 V for
// 50 A, 4.5 V for 20 A), 10 the high-voltage test; ring 5 the ring's
// pre-amplifier sense, ring 9 the stimulus DA through the ring path (heads
// with a ring channel). Every other channel reads 0 V.
//
// One head at a time listens on the command port: attaching it replaces
// any other observer of the digital lines (such as the minimal latching
// head of HeadSim.h).
//
// Chosen by a test, or by the environment: GALVORA_HEAD="statok-E" (head
// kind "statok" and the board version letter "A".."N").
#pragma once
#include <cstdint>
#include <vector>

constexpr int32_t kRegisters_StatoKHeadSim = 80;

struct StatoKHeadAnalog {
  double muxGain = 1.0;       // 0: a dead head
  bool manualStandby = false;
  bool preAmplifier = false;  // on the disk channel
  bool ringPreAmplifier = false;
  uint8_t booster = 0;        // 0 none, 1 20 A, 2 50 A
  double highVoltage = 0.0;   // volts on multiplexer channel 10
};

struct StatoKHeadConfig {
  char letter = 'F';        // board version letter "A".."N"
  char serial[8] = "100001";
  StatoKHeadAnalog analog;
};

// The configuration a selector text names; FALSE for any other text.
bool FromName_StatoKHeadSim(const char* name, StatoKHeadConfig& config);
// Listens on port (0 the digital output word, 1 the amplifier command
// port; -1: the port of the installed simulated board: 0 on Tanq-A, else
// 1); clears registers and word log.
void Attach_StatoKHeadSim(const StatoKHeadConfig& config, int32_t port = -1);
// Attaches the head GALVORA_HEAD names; FALSE (nothing attached) when it
// names no Stato K head.
bool AttachFromEnvironment_StatoKHeadSim();
// Changes the analogue side of the attached head.
void SetAnalog_StatoKHeadSim(const StatoKHeadAnalog& analog);
// Stops listening (when this head listens) and clears everything.
void Detach_StatoKHeadSim();
bool Attached_StatoKHeadSim();
StatoKHeadConfig Config_StatoKHeadSim();

// A register's decoded value; -1 when never written or no register.
int32_t Register_StatoKHeadSim(int32_t address);
// All 80 registers (-1 never written).
std::vector<int32_t> Registers_StatoKHeadSim();
// The strobed words so far, oldest first, as they appeared on the port.
std::vector<uint16_t> Words_StatoKHeadSim();
void ClearWords_StatoKHeadSim();

// The head's watch of the digital lines, for another simulated device that
// listens on the same lines and passes every word on (EEPROMHeadConfig's
// chain).
void Observe_StatoKHeadSim(int32_t port, uint16_t value);
