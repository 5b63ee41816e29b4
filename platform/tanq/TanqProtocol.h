// The inner working of the simulated Tanq interface: the board record, the
// step engine of the Tanq-A/B sequence FIFO, the per-channel FIFOs of the
// Tanq-H racks and the model cell. Used by platform/tanq/TanqApi.cpp (the
// framework calls) and TanqProtocol.cpp (the controls of TanqSim.h).
#pragma once
#include <cstdint>
#include <deque>
#include <mutex>
#include <vector>

#include "platform/tanq/TanqSim.h"

namespace tanq_sim {

constexpr int32_t kNotResponding = 1;
constexpr int32_t kDeviceNotFound = static_cast<int32_t>(0x8A510001u);
constexpr int32_t kNotOpen = static_cast<int32_t>(0x8A510002u);
constexpr int32_t kFifoFull = static_cast<int32_t>(0x8A510003u);
constexpr int32_t kNoData = static_cast<int32_t>(0x8A510004u);
constexpr int32_t kBadArgument = static_cast<int32_t>(0x8A510005u);
constexpr int32_t kLinkDown = static_cast<int32_t>(0x8A513000u);

constexpr int32_t kFifoA = 16383;
constexpr int32_t kFifoB = 262144;
constexpr int32_t kFifoH = 1048576;
constexpr double kTickA = 1.0e-6;
constexpr double kTickB = 1.25e-6;
constexpr double kTickH = 5.0e-6;
constexpr int16_t kPipelineSample = 12345;

struct Cell {
  double vc = 0.0;    // membrane voltage
  double vout = 0.0;  // the DA output driving the cell
  double t = 0.0;     // time the state belongs to
};

// One step of a Tanq-A/B sequence. da: -1 no output, 0..3 analog output,
// 8 digital output word, 9 amplifier port. ad: 0..7 analog input, 16
// digital input word.
struct Step {
  int16_t da = -1;
  int16_t ad = 0;
  bool update = true;
};

struct Channel {
  int32_t number = 0;
  bool output = false;
  double period = 0.0;
  std::deque<int16_t> fifo;
};

struct Board {
  TanqSimConfig config;
  bool open = false;
  int32_t openedNumber = -1;
  int32_t refusedOpens = 0;
  int32_t linkDownInits = 0;
  uint64_t rng = 1;
  bool haveSpare = false;
  double spare = 0.0;

  Cell cells[8];
  CellState_TanqSim headCell;  // the cell a head drives with its own potential
  TanqPath paths[8];  // used when config.path.on
  int16_t dacUnits[8] = {};
  int16_t latched[8] = {};
  bool latchedSet[8] = {};
  uint16_t digOut[6] = {};  // A/B: digital word, amplifier port; H: per rack fast, amplifier, user

  // the output log: per output (0..7 analog, 8..13 digital by index into
  // digOut) whether it was logged since the run began, and its last value
  std::deque<OutputChange_TanqSim> log;
  bool loggedInRun[14] = {};
  int32_t lastLogged[14] = {};

  // Tanq-A/B
  int32_t ticks = 1;
  std::vector<Step> seq;
  int32_t ranges[16] = {};
  std::deque<int16_t> daFifo, adFifo, pipe;
  int32_t fifoSamples = 0;

  // the run
  bool running = false;
  bool waiting = false;
  bool outputEnable = false;
  double t0 = 0.0;
  double period = 0.0;
  int64_t steps = 0;
  bool overflow = false;
  bool anyClip = false;
  uint32_t clipBits = 0;
  uint32_t overflowBits = 0;

  // Tanq-H
  std::vector<Channel> channels;
  int32_t requestedFifo = 0;
};

extern std::mutex Lock;

// The installed board (configured from GALVORA_SIMULATE on first use).
Board& Current();
double Now();
TanqSimBoard Kind(const Board& b);

// Produces every sample owed up to the time.
void Advance(Board& b, double now);
// An analog input (0..15) converted at time t, in board units; clipping noted.
int16_t Measure(Board& b, int32_t input, double t);
// Sets an analog output (0..7) at time t; direct: a single write outside a
// run, which the output log always records.
void SetOutput(Board& b, int32_t output, int16_t units, double t, bool direct = false);
// A digital output (index into digOut) takes a value at time t; the
// observer hears it.
void SetDigital(Board& b, int32_t index, uint16_t value, double t, bool direct = false);
// Whether the input source drives analog input 0..15 to full scale now
// (a live comparator behind the clipping flag).
bool DrivenToFullScale(int32_t input);
// Clears the FIFOs and the flags of a run.
void ResetRun(Board& b);
// Starts the run (now, or at the trigger release).
void StartRun(Board& b, bool extTrigger, bool outputEnable);

// TRUE (and the status) when a test made this call fail.
bool TakeInjected(const char* call, int32_t& status);
void StatusText(int32_t status, char* text, int32_t high);

}  // namespace tanq_sim
