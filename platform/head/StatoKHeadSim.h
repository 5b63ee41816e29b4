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
// pre-amplifier sense, ring 9 the ring's stimulus input through the ring
// path: the ring's stimulus DA on top of the disk's (heads with a ring
// channel). Every other channel reads 0 V.
//
// Each channel also drives its current and voltage monitor inputs (the AD
// inputs the board letter assigns: disk 6 and 5, ring 4 and 3; on board
// "E" disk 1 and 0, ring 3 and 2), with a dummy cell of cellResistance
// ohms between its electrodes:
// - potentiostatic, the cell voltage is the channel's stimulus DA volts and
//   the current that voltage over the cell; galvanostatic (disk only), the
//   current is the stimulus volts over the range's gain. The current flows
//   only while the cell is connected (disk: cell switch and working
//   electrode; ring: working electrode, not in open-circuit mode);
// - the current monitor is the current times the range's gain in V/A (main
//   unit "2A".."1uA" 1 .. 1e7, pre-amplifier 1e8 .. 1e11 while its switch
//   is on and one is present, booster 0.5 (20 A) or 0.2 (50 A) while its
//   switch is on and one is present), times the trim of the gain DACs,
//   plus the offsets, the residual of the CMR DACs (ring) and the seeded
//   noise; the voltage monitor is the cell voltage plus its offsets;
// - trim nodes: every written offset DAC shifts its monitor by offsetStep
//   volts per 12-bit code away from offsetZero12 (8-bit DACs: 16 times the
//   step per code away from offsetZero8); the current amplifier's gain DAC
//   (disk 7) scales the main unit's current path by 1 + gainStep per code
//   away from gainCode8, so the path has its nominal gain (range gain /
//   cell resistance: 10 with the default cell in the 10 mA range) there;
//   the ring's
//   CMR DACs (14, 15, 3) leave a residual of the ring's stimulus on its
//   current monitor of cmrStep volts per volt for every code away from
//   cmrBest, whether the cell is connected or not.
// The offset DACs of the current monitors: disk 1, 17, 6 (8-bit) and, in a
// pre-amplifier range, the probe and Vp offsets 16 and 23; ring 2, 43, 46
// (8-bit) and in a pre-amplifier range 42. Of the voltage monitors: disk
// 18, 19, 22, 0; ring 47, 78, 79 (8-bit). Registers never written count as
// at their zero, nominal or best code.
//
// The status word (the digital input word) carries the overload bits the
// test sets: bit 0 the disk, the ring on bit 1 from board "I" on and on
// bit 9 before.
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
  bool overload[2] = {false, false};  // disk, ring
  double cellResistance = 100.0;      // ohms; 100: nominal gain 10 in the 10 mA range
  double noise = 0.0;                 // rms volts on the current monitors
  uint64_t seed = 1;
  int32_t offsetZero12 = 2047;
  int32_t offsetZero8 = 127;
  double offsetStep = 0.002;  // volts per 12-bit code
  int32_t gainCode8 = 127;
  double gainStep = 0.004;    // relative gain per 8-bit code
  int32_t cmrBest = 2047;
  double cmrStep = 1.0e-4;    // volts per volt per code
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
// Changes the analogue side of the attached head (the noise starts again
// from its seed).
void SetAnalog_StatoKHeadSim(const StatoKHeadAnalog& analog);
// The status word on a digital input (port numbered as for
// DigitalOut_TanqSim): the overload bits set into the digital input word,
// every other input and bit as the board reads them (loopback). For a
// device that owns the input source and passes it on (EEPROMHeadConfig).
uint16_t Input_StatoKHeadSim(int32_t port, uint16_t loopback);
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
