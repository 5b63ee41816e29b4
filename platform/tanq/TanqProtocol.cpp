/*
 * Simulates a Tanq interface as one board state, guarded by Lock. The first call to Current()
 * builds that state from the environment, or Configure_TanqSim installs it directly. Time is the
 * wall clock. Advance catches the board up to the present: Tanq-A and Tanq-B step through their
 * sequence (StepAB), with a DA FIFO, a pipeline that delays AD samples and, on Tanq-B, latched DA
 * outputs; Tanq-H scans its channel list (ScanH). Every analog sample comes from Measure, which
 * uses the model cell, a TanqPath or a head's analog source, then adds noise, range gain and
 * clipping. The public query calls advance the board to now before they read it.
 */
#include "platform/tanq/TanqProtocol.h"

#include <algorithm>
#include <cctype>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <iterator>
#include <map>
#include <string>

#include "platform/PClock.h"
#include "platform/head/HeadApi.h"

namespace tanq_sim {

// Guards all state in this file. The helpers in tanq_sim never take it, so their callers must
// already hold it.
std::mutex Lock;

namespace {

// Until Install runs, Current() reads the configuration from the environment. Reset_TanqSim clears
// the flag so that happens again.
bool configured = false;
Board board;
// Statuses keyed by call name. TakeInjected hands each one out once.
std::map<std::string, int32_t> injected;
DigitalObserver_TanqSim digitalObserver = nullptr;
AnalogSource_TanqSim analogSource = nullptr;
// The time of the latest analog-source query. CellCurrent_TanqSim steps the head's cell to this
// moment.
double analogTime = 0.0;
InputSource_TanqSim inputSource;

// With no digital-input hook, an input reads back the value it was given as loopback.
uint16_t DigitalInput(int32_t port, uint16_t loopback) {
  return inputSource.digital != nullptr ? inputSource.digital(port, loopback) : loopback;
}

// The state must not be zero; Install substitutes a constant for a zero seed. The top 53 bits plus
// a half give a value strictly between 0 and 1, so the log in Gauss stays finite.
double Uniform(Board& b) {
  // xorshift64*
  b.rng ^= b.rng >> 12;
  b.rng ^= b.rng << 25;
  b.rng ^= b.rng >> 27;
  uint64_t x = b.rng * 2685821657736338717ull;
  return (static_cast<double>(x >> 11) + 0.5) / 9007199254740992.0;
}

// Box-Muller: each pair of uniforms yields two normal values, and the second is kept in spare for
// the next call.
double Gauss(Board& b) {
  if (b.haveSpare) {
    b.haveSpare = false;
    return b.spare;
  }
  double u = Uniform(b), v = Uniform(b);
  double r = std::sqrt(-2.0 * std::log(u));
  b.spare = r * std::sin(2.0 * M_PI * v);
  b.haveSpare = true;
  return r * std::cos(2.0 * M_PI * v);
}

// The cell is Rs in series with Rm parallel to Cm. It relaxes towards the divider value with tau =
// Cm (Rs parallel Rm); for rs 100, rm 1e9 and cm 1e-6, tau is about 100 us. An earlier t leaves
// the state as it is.
void AdvanceCell(const TanqSimCell& m, Cell& c, double t) {
  double vinf = c.vout * m.rm / (m.rs + m.rm);
  if (m.cm <= 0.0) {
    c.vc = vinf;
  } else if (t > c.t) {
    double tau = m.cm * m.rs * m.rm / (m.rs + m.rm);
    c.vc = vinf + (c.vc - vinf) * std::exp(-(t - c.t) / tau);
  }
  if (t > c.t) c.t = t;
}

// Replaces the whole board but leaves the head hooks alone. Racks are clamped to 1..2. Paths get
// the timing of Tanq-A, Tanq-B, or else kind 2.
void Install(const TanqSimConfig& config) {
  board = Board();
  board.config = config;
  board.refusedOpens = config.refusedOpens;
  board.linkDownInits = config.linkDownInits;
  board.rng = config.cell.seed ? config.cell.seed : 0x9E3779B97F4A7C15ull;
  if (board.config.racks < 1) board.config.racks = 1;
  if (board.config.racks > 2) board.config.racks = 2;
  if (board.config.path.on) {
    const int32_t kind = config.board == TanqA_TanqSim ? 0 : config.board == TanqB_TanqSim ? 1 : 2;
    for (TanqPath& p : board.paths) p.Reset(config.path, BoardTiming_TanqPath(kind));
  }
  injected.clear();
  configured = true;
}

// The number of steps an AD sample lags. Tanq-A always lags 5; Tanq-B lags 3 + 2n for n sequence
// steps (n = 4 gives 11), or 5 when n is at most 1.
int32_t PipelineLength(const Board& b) {
  if (Kind(b) == TanqA_TanqSim) return 5;
  int32_t n = static_cast<int32_t>(b.seq.size());
  return n <= 1 ? 5 : 3 + 2 * n;
}

// Fast, user and amplifier input of rack r read: the fast and user outputs
// looped back, the amplifier status 0.
int16_t DigitalInH(const Board& b, int32_t number) {
  // Inputs 26..31 map to k 0..5, with rack k / 3 and port k % 3. Input 27, for example, gives rack
  // 0, port 1: it reads hook port 0 with the user output digOut[2] looped back.
  int32_t k = number - 26;
  if (k < 0 || k > 5) return 0;
  int32_t rack = k / 3, port = k % 3;
  // (port numbers as DigitalOut_TanqSim: word 0, amplifier 1, fast 2)
  if (port == 0) return static_cast<int16_t>(DigitalInput(rack * 3 + 2, b.digOut[rack * 3 + 0]));
  if (port == 1) return static_cast<int16_t>(DigitalInput(rack * 3 + 0, b.digOut[rack * 3 + 2]));
  return static_cast<int16_t>(DigitalInput(rack * 3 + 1, 0));
}

// Each latched Tanq-B value reaches its output once, at the next update step, or when Advance
// finds the board stuck.
void ApplyLatched(Board& b, double t) {
  for (int32_t k = 0; k < 4; ++k)
    if (b.latchedSet[k]) {
      SetOutput(b, k, b.latched[k], t);
      b.latchedSet[k] = false;
    }
}

// Tanq-B holds all its analog inputs at once at the start of each pass
// through the sequence and converts them one per step: every input of one
// pass belongs to the same moment, which is what the acquisition assumes
// when it gives all of them one time offset. A current read against a
// potential at another step of the pass would seem to lag by up to a whole
// sample interval. held[i]: the value of step i of the pass heldPass.
std::vector<int16_t> held;
// -1 means no pass is held. StartRun and ResetRun set it so the first Tanq-B step of a run takes a
// fresh hold.
int64_t heldPass = -1;

// Every analog step of the pass is measured at the same t. Digital steps (ad 16 and up) keep 0
// here, because StepAB reads them live.
void HoldInputs(Board& b, int64_t pass, double t) {
  held.assign(b.seq.size(), 0);
  for (size_t i = 0; i < b.seq.size(); ++i)
    if (b.seq[i].ad < 16) held[i] = Measure(b, b.seq[i].ad, t);
  heldPass = pass;
}

// One sequence step, at t0 + steps x period. First the DA FIFO feeds the step's output, but only
// while output is enabled and data is waiting; otherwise the output holds. Then any latch is
// applied, and last the AD sample enters the pipeline while the oldest pipeline sample moves on to
// the AD FIFO.
void StepAB(Board& b) {
  const int64_t length = static_cast<int64_t>(b.seq.size());
  const size_t index = static_cast<size_t>(b.steps % length);
  const Step& s = b.seq[index];
  double t = b.t0 + static_cast<double>(b.steps) * b.period;
  bool isA = Kind(b) == TanqA_TanqSim;
  if (b.outputEnable && s.da >= 0 && !b.daFifo.empty()) {
    int16_t v = b.daFifo.front();
    b.daFifo.pop_front();
    if (s.da < 4) {
      if (isA) {
        SetOutput(b, s.da, v, t);
      } else {
        b.latched[s.da] = v;
        b.latchedSet[s.da] = true;
      }
    } else {
      // On Tanq-B, DA entry 9 writes digital index 1; every other digital entry writes index 0.
      SetDigital(b, s.da == 9 && !isA ? 1 : 0, static_cast<uint16_t>(v), t);
    }
  }
  if (!isA && s.update) ApplyLatched(b, t);
  int16_t sample;
  if (s.ad >= 16) {
    sample = static_cast<int16_t>(DigitalInput(0, b.digOut[0]));
  } else if (isA) {
    sample = Measure(b, s.ad, t);
  } else {
    // A pass entered part-way (after a stall) holds its inputs now.
    const int64_t pass = b.steps / length;
    // Also takes a new hold when the sequence has changed length since the last hold.
    if (pass != heldPass || held.size() != b.seq.size()) HoldInputs(b, pass, t);
    sample = held[index];
  }
  b.pipe.push_back(sample);
  int16_t out = b.pipe.front();
  b.pipe.pop_front();
  // A full AD FIFO drops the sample and sets the overflow flag, and stepping still goes on.
  if (static_cast<int32_t>(b.adFifo.size()) < b.fifoSamples)
    b.adFifo.push_back(out);
  else
    b.overflow = true;
  ++b.steps;
}

// The input channels share one capacity, fifoSamples, so their FIFOs are counted together.
int32_t BufferedInput(const Board& b) {
  int32_t n = 0;
  for (const Channel& c : b.channels)
    if (!c.output) n += static_cast<int32_t>(c.fifo.size());
  return n;
}

// One scan at a single time t. Output channels with data set DA 0..7 or digital index number - 8,
// then every input channel samples. Past the shared capacity, a sample is dropped and its rack's
// overflow bit is set: inputs 8..15 and 29 and up count as rack 2.
void ScanH(Board& b) {
  double t = b.t0 + static_cast<double>(b.steps) * b.period;
  for (Channel& c : b.channels) {
    if (!c.output || !b.outputEnable || c.fifo.empty()) continue;
    int16_t v = c.fifo.front();
    c.fifo.pop_front();
    if (c.number >= 0 && c.number < 8)
      SetOutput(b, c.number, v, t);
    else if (c.number >= 8 && c.number < 14)
      SetDigital(b, c.number - 8, static_cast<uint16_t>(v), t);
  }
  int32_t buffered = BufferedInput(b);
  for (Channel& c : b.channels) {
    if (c.output) continue;
    int16_t v = c.number >= 0 && c.number < 16 ? Measure(b, c.number, t) : DigitalInH(b, c.number);
    if (buffered < b.fifoSamples) {
      c.fifo.push_back(v);
      ++buffered;
    } else {
      bool rack2 = (c.number >= 8 && c.number < 16) || c.number >= 29;
      b.overflowBits |= rack2 ? 0x100000u : 0x10000u;
    }
  }
  ++b.steps;
}

// True when no FIFO can change any more: the overflow is set and no output data is left to play.
// Advance then jumps straight to its target.
bool Stuck(const Board& b) {
  if (Kind(b) == TanqH_TanqSim) {
    if (b.overflowBits == 0) return false;
    for (const Channel& c : b.channels)
      if (c.output && b.outputEnable && !c.fifo.empty()) return false;
    return true;
  }
  return b.overflow && (!b.outputEnable || b.daFifo.empty());
}

}  // namespace

// The caller must hold Lock. The environment is read only while the board is unconfigured.
Board& Current() {
  if (!configured) {
    TanqSimConfig c = FromName_TanqSim(std::getenv("GALVORA_SIMULATE"));
    // An unknown cell name leaves the model cell.
    CellFromName_TanqSim(std::getenv("GALVORA_CELL"), c.cell);
    Install(c);
    // A head on the digital lines that GALVORA_HEAD names comes with it.
    HeadLines_TanqSim head;
    if (FromEnvironment_HeadApi(board.config.board, head)) {
      digitalObserver = head.observer;
      analogSource = head.analog;
      inputSource = head.input;
    }
  }
  return board;
}

double Now() { return Now_PClock(); }

TanqSimBoard Kind(const Board& b) { return b.config.board; }

// Brings the step count up to wall-clock time. It does nothing while the board is stopped, waiting
// for a trigger or frozen, while the period is not positive, or while a Tanq-A/B sequence is
// empty. With t0 0, period 1e-5 and now 1e-4, rounding may give 9.9999999, and the 1e-6 lifts the
// floor to 10 steps.
void Advance(Board& b, double now) {
  if (!b.running || b.waiting || b.config.frozen || !(b.period > 0.0)) return;
  if (Kind(b) != TanqH_TanqSim && b.seq.empty()) return;
  // A step that ends within a nanosecond of now counts as done.
  double steps = std::floor((now - b.t0) / b.period + 1.0e-6);
  if (!(steps > 0.0)) return;
  // The cap keeps the conversion to int64 in range.
  int64_t target = steps > 9.0e15 ? static_cast<int64_t>(9.0e15) : static_cast<int64_t>(steps);
  while (b.steps < target) {
    if (Stuck(b)) {
      // Nothing more reaches a FIFO: the outputs hold, the cells follow.
      if (Kind(b) != TanqH_TanqSim) ApplyLatched(b, b.t0 + static_cast<double>(target) * b.period);
      b.steps = target;
      break;
    }
    if (Kind(b) == TanqH_TanqSim)
      ScanH(b);
    else
      StepAB(b);
  }
}

// Accepts inputs 0..15. It uses cell rack x 4 + input % 4, so inputs k and k + 4 read the same
// cell; input 13, for example, reads cell 5. The volts are scaled at 3200 units per volt, times
// the Tanq-B range gain, and saturate at int16. With 2.5 V and gain 5 that gives 40000 units,
// which clips to 32767.
int16_t Measure(Board& b, int32_t input, double t) {
  if (input < 0 || input > 15) return 0;
  int32_t rack = input / 8;
  Cell& c = b.cells[rack * 4 + input % 4];
  const TanqSimCell& m = b.config.cell;
  AdvanceCell(m, c, t);
  double current = (c.vout - c.vc) / m.rs;
  double volts = m.offset + m.gain * current;
  if (b.config.path.on) {
    volts = b.paths[rack * 4 + input % 4].Input(t);
  } else if (analogSource != nullptr) {
    double da[8];
    for (int32_t k = 0; k < 8; ++k) da[k] = b.cells[k].vout;
    double head = 0.0;
    analogTime = t;
    if (analogSource(input, da, head)) volts = head;
  }
  if (m.noise > 0.0) volts += m.noise * Gauss(b);
  static const double kGain[4] = {1.0, 2.0, 5.0, 10.0};
  double gain = 1.0;
  if (Kind(b) == TanqB_TanqSim) {
    int32_t r = b.ranges[input];
    gain = r >= 0 && r <= 3 ? kGain[r] : 1.0;
  }
  double units = std::round(volts * 3200.0 * gain);
  // A hook that reports the input as driven to full scale forces one unit over the top, so the
  // input clips like an overload.
  if (inputSource.clipped != nullptr && inputSource.clipped(input)) units = 32767.0 + 1.0;
  bool clipped = false;
  if (units > 32767.0) {
    units = 32767.0;
    clipped = true;
  } else if (units < -32768.0) {
    units = -32768.0;
    clipped = true;
  }
  if (clipped) {
    b.anyClip = true;
    // Only the first four inputs of each rack get a bit, matching the state record's clipping
    // bits.
    if (input % 8 < 4) b.clipBits |= 1u << (rack * 16 + input % 8);
  }
  return static_cast<int16_t>(units);
}

namespace {

// On Tanq-H, digOut slot fast, amplifier and user become ports 2, 1 and 0 of the same rack. Other
// kinds keep the index.
int32_t DigitalPort(const Board& b, int32_t index) {
  if (Kind(b) != TanqH_TanqSim) return index;
  static const int32_t kPort[3] = {2, 1, 0};  // fast, amplifier, user
  return (index / 3) * 3 + kPort[index % 3];
}

// slot: 0..7 analog output, 8 + index into digOut.
void Log(Board& b, int32_t slot, int32_t value, double t, bool direct) {
  // Within a run, a value equal to the last one logged on the slot is skipped unless direct.
  // StartRun clears loggedInRun, so the first write of each run is always logged, and the oldest
  // entries drop once the log passes kMaxOutputLog_TanqSim.
  if (!direct && b.loggedInRun[slot] && b.lastLogged[slot] == value) return;
  b.loggedInRun[slot] = true;
  b.lastLogged[slot] = value;
  OutputChange_TanqSim e;
  e.time = t;
  if (slot < 8) {
    e.output = slot;
    e.volts = value / 3200.0;
  } else {
    e.output = 8 + DigitalPort(b, slot - 8);
    e.word = static_cast<uint16_t>(value);
  }
  b.log.push_back(e);
  while (b.log.size() > static_cast<size_t>(kMaxOutputLog_TanqSim)) b.log.pop_front();
}

}  // namespace

// The cell is advanced to t before vout changes, so the old voltage acts up to t. Outputs outside
// 0..7 are ignored.
void SetOutput(Board& b, int32_t output, int16_t units, double t, bool direct) {
  if (output < 0 || output > 7) return;
  Log(b, output, units, t, direct);
  Cell& c = b.cells[output];
  AdvanceCell(b.config.cell, c, t);
  c.vout = units / 3200.0;
  b.dacUnits[output] = units;
  if (b.config.path.on) b.paths[output].Output(t, c.vout);
}

void SetDigital(Board& b, int32_t index, uint16_t value, double t, bool direct) {
  if (index < 0 || index > 5) return;
  Log(b, 8 + index, value, t, direct);
  b.digOut[index] = value;
  if (digitalObserver == nullptr) return;
  digitalObserver(DigitalPort(b, index), value);
}

// Stops the run and empties every FIFO and the pipeline. The sequence, the channels and the
// outputs stay as they are.
void ResetRun(Board& b) {
  heldPass = -1;
  b.running = false;
  b.waiting = false;
  b.daFifo.clear();
  b.adFifo.clear();
  b.pipe.clear();
  b.steps = 0;
  b.overflow = false;
  b.overflowBits = 0;
  for (Channel& c : b.channels) c.fifo.clear();
}

// The DA FIFO is not cleared, so data written before the start plays from step 0. With speed 2 the
// period halves; a speed of 0 or less counts as 1. Tanq-H takes the first positive channel period;
// with none the period stays 0 and Advance never steps. With extTrigger set, the run waits for
// ReleaseTrigger_TanqSim.
void StartRun(Board& b, bool extTrigger, bool outputEnable) {
  b.outputEnable = outputEnable;
  heldPass = -1;
  std::fill(std::begin(b.loggedInRun), std::end(b.loggedInRun), false);
  b.steps = 0;
  b.pipe.clear();
  if (Kind(b) != TanqH_TanqSim) {
    double speed = b.config.speed > 0.0 ? b.config.speed : 1.0;
    b.period = b.ticks * (Kind(b) == TanqA_TanqSim ? kTickA : kTickB) / speed;
    b.pipe.assign(static_cast<size_t>(PipelineLength(b)), kPipelineSample);
  } else {
    b.period = 0.0;
    for (const Channel& c : b.channels)
      if (c.period > 0.0) {
        b.period = c.period;
        break;
      }
  }
  b.t0 = Now();
  b.running = true;
  b.waiting = extTrigger;
}

bool TakeInjected(const char* call, int32_t& status) {
  auto it = injected.find(call);
  if (it == injected.end()) return false;
  status = it->second;
  injected.erase(it);
  return true;
}

// text needs room for high + 1 chars, and the message is cut to high. Unknown codes are shown in
// hex.
void StatusText(int32_t status, char* text, int32_t high) {
  if (text == nullptr || high < 0) return;
  const char* s = nullptr;
  switch (status) {
    case 0: s = "No error."; break;
    case kNotResponding: s = "Board not responding."; break;
    case kDeviceNotFound: s = "Device not found."; break;
    case kNotOpen: s = "Device not open."; break;
    case kFifoFull: s = "FIFO full."; break;
    case kNoData: s = "Not enough data in FIFO."; break;
    case kBadArgument: s = "Invalid argument."; break;
    case kLinkDown: s = "Optical link not working."; break;
    default: break;
  }
  char buffer[64];
  if (s == nullptr) {
    std::snprintf(buffer, sizeof buffer, "Unknown status 0x%08X.", static_cast<uint32_t>(status));
    s = buffer;
  }
  std::size_t n = std::strlen(s);
  if (n > static_cast<std::size_t>(high)) n = static_cast<std::size_t>(high);
  std::memcpy(text, s, n);
  text[n] = '\0';
}

}  // namespace tanq_sim

using namespace tanq_sim;

// Matching ignores case. A null name returns the defaults untouched; any other name, recognised or
// not, gets the noise level. A name ending in 2 gives two racks.
TanqSimConfig FromName_TanqSim(const char* name) {
  TanqSimConfig c;
  if (name == nullptr) return c;
  std::string n(name);
  for (char& ch : n) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (n == "tanq-a") {
    c.board = TanqA_TanqSim;
  } else if (n == "tanq-b") {
    c.board = TanqB_TanqSim;
  } else if (n == "tanq-h" || n == "tanq-h2" || n == "loxar-h" || n == "loxar-h2") {
    c.board = TanqH_TanqSim;
    c.racks = n.back() == '2' ? 2 : 1;
    if (n[0] == 'l') {
      c.serial[0] = (840u << 16) | 1u;
      c.serial[1] = (840u << 16) | 2u;
    }
  }
  c.cell.noise = 0.0005;
  return c;
}

TanqSimCell CoupleCell_TanqSim() {
  TanqSimCell c;
  c.gain = 1.0e6;
  c.rs = 100.0;
  c.rm = 1.0e9;
  c.cm = 1.0e-6;
  c.couple = true;
  c.e0 = 0.0;
  c.charge = 1.0e-6;
  c.electrons = 1;
  c.temperature = 298.15;
  return c;
}

// An empty name or "model" succeeds and leaves the cell unchanged. "couple" replaces the cell but
// keeps its noise and seed. Any other name fails and changes nothing.
bool CellFromName_TanqSim(const char* name, TanqSimCell& cell) {
  std::string n(name != nullptr ? name : "");
  for (char& ch : n) ch = static_cast<char>(std::tolower(static_cast<unsigned char>(ch)));
  if (n.empty() || n == "model") return true;
  if (n != "couple") return false;
  const double noise = cell.noise;
  const uint64_t seed = cell.seed;
  cell = CoupleCell_TanqSim();
  cell.noise = noise;
  cell.seed = seed;
  return true;
}

void Configure_TanqSim(const TanqSimConfig& config) {
  std::lock_guard<std::mutex> l(Lock);
  Install(config);
}

// Also drops the hooks. The next Current() reads the environment again.
void Reset_TanqSim() {
  std::lock_guard<std::mutex> l(Lock);
  board = Board();
  injected.clear();
  configured = false;
  // A fresh interface has no head on its lines: one left attached would
  // go on driving the inputs (an EEPROM head holds input 0 at full scale).
  digitalObserver = nullptr;
  analogSource = nullptr;
  inputSource = InputSource_TanqSim();
  analogTime = 0.0;
}

TanqSimConfig Config_TanqSim() {
  std::lock_guard<std::mutex> l(Lock);
  return Current().config;
}

bool Present_TanqSim() {
  std::lock_guard<std::mutex> l(Lock);
  return Current().config.board != None_TanqSim;
}

void SetDigitalObserver_TanqSim(DigitalObserver_TanqSim observer) {
  std::lock_guard<std::mutex> l(Lock);
  digitalObserver = observer;
}

// Read without Lock; it is meant for analog sources that already run under it.
double AnalogTime_TanqSim() { return analogTime; }

double StepCell_TanqSim(const TanqSimCell& m, CellState_TanqSim& c, double volts, double t) {
  const double span = t - c.t;
  const bool open = !std::isfinite(volts);
  const double rs = m.rs > 0.0 ? m.rs : 1.0e-3;
  const double rm = m.rm > 0.0 ? m.rm : 1.0e30;
  if (!(span > 0.0)) {
    if (t >= c.t) return c.mean;
    // A clock that went back (the interface started anew) finds the cell
    // at rest with the potential it is given.
    c.t = t;
    c.vc = open ? 0.0 : volts * rm / (rs + rm);
    c.mean = open ? 0.0 : volts / (rs + rm);
    return c.mean;
  }
  c.t = t;
  if (!(m.cm > 0.0)) {
    c.vc = open ? 0.0 : volts * rm / (rs + rm);
    c.mean = open ? 0.0 : volts / (rs + rm);
    return c.mean;
  }
  // F / RT; with one electron at 298.15 K this is about 38.9 per volt.
  const double f = m.electrons * 96485.33212 / (8.314462618 * (m.temperature > 0.0 ? m.temperature : 298.15));
  const bool couple = m.couple && m.charge > 0.0 && std::isfinite(m.e0);
  // dE/dt of the membrane: what enters through Rs less what leaves through
  // Rm, over Cm and the couple's capacitance at E.
  auto slope = [&](double vc) {
    const double in = open ? 0.0 : (volts - vc) / rs;
    double c = m.cm;
    if (couple) {
      const double theta = std::clamp(f * (vc - m.e0), -700.0, 700.0);
      const double e = std::exp(-std::fabs(theta));
      // The couple's capacitance is the derivative of charge x oxidised fraction. Its peak is
      // charge x f / 4, at E = e0.
      c += m.charge * f * e / ((1.0 + e) * (1.0 + e));
    }
    return (in - vc / rm) / c;
  };
  // Open, the cell relaxes through Rm alone; closed, through Rs parallel to Rm.
  const double tau = m.cm * (open ? rm : rs * rm / (rs + rm));
  const double vc0 = c.vc;
  double charge = 0.0;
  if (!couple) {
    const double vinf = open ? 0.0 : volts * rm / (rs + rm);
    const double decay = std::exp(-span / tau);
    c.vc = vinf + (vc0 - vinf) * decay;
    // The integral of (volts - vc) / rs over the span, in closed form.
    if (!open) charge = ((volts - vinf) * span - (vc0 - vinf) * tau * (1.0 - decay)) / rs;
  } else {
    // Steps of a fifth of the fastest time constant; what lies beyond
    // 200000 of them the cell spends at rest (the couple only moves charge
    // while E changes).
    const double h0 = tau / 5.0;
    // At most 200000 steps of h0 are taken. With tau 1e-4, h0 is 2e-5, so at most 4 s is
    // integrated and the rest of the span is spent at rest at vinf.
    const int64_t wanted = int64_t(std::ceil(span / h0));
    const int64_t steps = std::min<int64_t>(std::max<int64_t>(wanted, 1), 200000);
    const double h = std::min(span, steps * h0) / double(steps);
    double vc = vc0, leak = 0.0;
    for (int64_t i = 0; i < steps; ++i) {
      const double k1 = slope(vc), k2 = slope(vc + 0.5 * h * k1), k3 = slope(vc + 0.5 * h * k2),
                   k4 = slope(vc + h * k3);
      const double next = vc + h * (k1 + 2.0 * k2 + 2.0 * k3 + k4) / 6.0;
      // The trapezoid rule gives the charge that leaks through Rm.
      leak += h * (vc + next) / (2.0 * rm);
      vc = next;
    }
    const double rest = span - steps * h;
    if (rest > 0.0) {
      const double vinf = open ? 0.0 : volts * rm / (rs + rm);
      leak += rest * vinf / rm;
      vc = vinf;
    }
    // What came in through Rs: the charge on Cm and on the couple's layer
    // gained over the step, and what left through Rm.
    auto oxidised = [&](double v) { return 1.0 / (1.0 + std::exp(std::clamp(-f * (v - m.e0), -700.0, 700.0))); };
    // The charge balance: what Cm and the couple's layer gained plus what leaked out.
    if (!open) charge = m.cm * (vc - vc0) + m.charge * (oxidised(vc) - oxidised(vc0)) + leak;
    c.vc = vc;
  }
  c.mean = charge / span;
  return c.mean;
}

// The head's own cell, stepped to the time of the current analog query.
double CellCurrent_TanqSim(double volts) {
  // Asked under the simulation's lock, from inside an analog source.
  return StepCell_TanqSim(board.config.cell, board.headCell, volts, analogTime);
}

// 0 while unconfigured or with no board.
double InputFilterTau_TanqSim() {
  // Asked under the simulation's lock, from inside an analog source.
  if (!configured) return 0.0;
  const TanqSimBoard kind = board.config.board;
  if (kind == None_TanqSim) return 0.0;
  return BoardTiming_TanqPath(kind == TanqA_TanqSim ? 0 : kind == TanqB_TanqSim ? 1 : 2).inputTau;
}

void SetHeadLines_TanqSim(const HeadLines_TanqSim& lines) {
  std::lock_guard<std::mutex> l(Lock);
  digitalObserver = lines.observer;
  analogSource = lines.analog;
  inputSource = lines.input;
}

void HeadDigitalOut_TanqSim(int32_t port, uint16_t value) {
  std::lock_guard<std::mutex> l(Lock);
  if (digitalObserver != nullptr) digitalObserver(port, value);
}

bool HeadAnalogIn_TanqSim(int32_t input, const double* daVolts, double t, double& volts) {
  std::lock_guard<std::mutex> l(Lock);
  if (analogSource == nullptr) return false;
  analogTime = t;
  return analogSource(input, daVolts, volts);
}

bool HeadDigitalIn_TanqSim(int32_t port, uint16_t loopback, uint16_t& value) {
  std::lock_guard<std::mutex> l(Lock);
  if (inputSource.digital == nullptr) return false;
  value = inputSource.digital(port, loopback);
  return true;
}

void SetAnalogSource_TanqSim(AnalogSource_TanqSim source) {
  std::lock_guard<std::mutex> l(Lock);
  analogSource = source;
}

DigitalObserver_TanqSim GetDigitalObserver_TanqSim() {
  std::lock_guard<std::mutex> l(Lock);
  Current();
  return digitalObserver;
}

AnalogSource_TanqSim GetAnalogSource_TanqSim() {
  std::lock_guard<std::mutex> l(Lock);
  Current();
  return analogSource;
}

bool tanq_sim::DrivenToFullScale(int32_t input) { return inputSource.clipped != nullptr && inputSource.clipped(input); }

// Under the lock like the other hooks: the stepping code reads the source
// under it, also on the polling thread while a run streams.
void SetInputSource_TanqSim(const InputSource_TanqSim& source) {
  std::lock_guard<std::mutex> l(Lock);
  inputSource = source;
}

// Advances first so the steps due so far are done. t0 stays fixed, so after unfreezing the steps
// missed while frozen all run at once.
void SetFrozen_TanqSim(bool frozen) {
  std::lock_guard<std::mutex> l(Lock);
  Board& b = Current();
  Advance(b, Now());
  b.config.frozen = frozen;
}

// Step 0 counts from the release. Without a waiting run, the call does nothing.
void ReleaseTrigger_TanqSim() {
  std::lock_guard<std::mutex> l(Lock);
  Board& b = Current();
  if (b.running && b.waiting) {
    b.waiting = false;
    b.t0 = Now();
  }
}

void InjectStatus_TanqSim(const char* call, int32_t status) {
  std::lock_guard<std::mutex> l(Lock);
  Current();
  if (call != nullptr) injected[call] = status;
}

int32_t LastOpenedNumber_TanqSim() {
  std::lock_guard<std::mutex> l(Lock);
  return Current().openedNumber;
}

// Outputs outside 0..7 read 0 V.
double DacVolts_TanqSim(int32_t output) {
  std::lock_guard<std::mutex> l(Lock);
  Board& b = Current();
  Advance(b, Now());
  if (output < 0 || output > 7) return 0.0;
  return b.cells[output].vout;
}

// Tanq-A/B have only ports 0 and 1. On Tanq-H, port 3 reads digOut[5], the rack-2 user slot.
uint16_t DigitalOut_TanqSim(int32_t port) {
  std::lock_guard<std::mutex> l(Lock);
  Board& b = Current();
  Advance(b, Now());
  if (port < 0 || port > 5) return 0;
  if (Kind(b) != TanqH_TanqSim) return port < 2 ? b.digOut[port] : 0;
  static const int32_t kSlot[3] = {2, 1, 0};  // word = user port, amplifier, fast
  return b.digOut[(port / 3) * 3 + kSlot[port % 3]];
}

// A copy, taken after advancing to now.
std::vector<OutputChange_TanqSim> OutputLog_TanqSim() {
  std::lock_guard<std::mutex> l(Lock);
  Board& b = Current();
  Advance(b, Now());
  return std::vector<OutputChange_TanqSim>(b.log.begin(), b.log.end());
}

void ClearOutputLog_TanqSim() {
  std::lock_guard<std::mutex> l(Lock);
  Board& b = Current();
  Advance(b, Now());
  b.log.clear();
}

int32_t DacFifoCount_TanqSim() {
  std::lock_guard<std::mutex> l(Lock);
  Board& b = Current();
  Advance(b, Now());
  return static_cast<int32_t>(b.daFifo.size());
}

// Advances first, so the count includes every step due up to now.
int64_t StepsDone_TanqSim() {
  std::lock_guard<std::mutex> l(Lock);
  Board& b = Current();
  Advance(b, Now());
  return b.steps;
}
