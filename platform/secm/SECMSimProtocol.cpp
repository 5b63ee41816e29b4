// The working of the simulated microscope: board areas, procedures, the
// scan loop, the motor controller's text commands and the sample.
#include "platform/secm/SECMSimProtocol.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <deque>
#include <map>
#include <string>
#include <vector>

#include "platform/PClock.h"
#include "platform/secm/SECMSim.h"

namespace {

constexpr int kAreaBytes = 256;
constexpr int kBufferBytes = 16384;
constexpr double kCountsPerUnit = 4.0;  // 0.0025 micrometre per count, 100 units per micrometre
// The stage's travel on either side of the power-up position, units: the
// ranges of X, Y, Z and F that the simulated microscope's "Tipmira.config"
// gives (25, 25, 50 and 30 mm), the power-up position in their middle.
constexpr double kHardTravel[4] = {1.25e6, 1.25e6, 2.5e6, 1.5e6};

// The soft limits lie within the travel: at its ends at power-up, and a
// limit set beyond an end stays at that end, as a controller's soft limits
// cannot lie where its stage cannot go.
struct Axis {
  explicit Axis(double travel = 1.25e6) : low(-travel), high(travel), travel(travel) {}
  double pos = 0, target = 0, speed = 0.5;  // units; mm/s
  double low, high;                         // soft limits, units
  double travel;                            // units on either side of home
  double home = 0;                          // power-up position in the present frame
};

struct Sim {
  uint8_t par16[kAreaBytes] = {}, par18[kAreaBytes] = {}, data16[kAreaBytes] = {};
  double last = 0;  // the clock at the last advance
  // Board.
  int32_t counter = 0;
  double counterBase = 0;  // encoder position (units) at the last load
  int counterAxis = 0;
  int32_t piezoUV[3] = {5000000, 1000000, 1000000};  // Z, X, Y
  bool led = false;
  int mode = -1;
  bool loop = false;
  double steps = 0;  // loop steps owed
  int32_t point = 0;
  int32_t lastCounter = 0;
  double sinceTriple = 0;
  double countsSinceTriple = 0;  // counter modes with a count increment
  double trackDistance = 0;  // the distance mode 15 keeps
  int32_t freqUV = 0;        // the shear-force oscillator's frequency control voltage
  float buffer[kBufferBytes / 4] = {};
  int32_t bufferBytes = 0;
  int32_t overReport = 0;
  int32_t statusOverReport = 0;  // the status alone; reads report what they copied
  // Motor controller.
  Axis axes[4] = {Axis(kHardTravel[0]), Axis(kHardTravel[1]), Axis(kHardTravel[2]), Axis(kHardTravel[3])};
  std::string out;  // bytes waiting on the serial link
  std::deque<std::string> queued;
  bool silent = false;
  std::string who = ":A Tipmira stage controller";
  std::string afState = "I";
  std::vector<std::string> commands, calls;
  std::map<std::string, MaxStatus> forced;
  SampleModel_SECMSim sample;
  uint32_t noiseState = 12345;
  uint8_t versions[4] = {15, 2, 15, 0};  // the programs the start-up asks for

  // At power-up the programs' parameter areas hold their versions, which
  // the start-up reads before it writes anything there, and the board's
  // time runs from this moment.
  Sim() {
    last = Now_PClock();
    par16[0] = versions[0];
    par16[30] = versions[1];
    par18[0] = versions[2];
    par18[14] = versions[3];
  }
};

Sim& S() {
  static Sim* sim = new Sim();
  return *sim;
}

uint8_t* Par(uint16_t task) { return task == 18 ? S().par18 : S().par16; }

template <typename T>
T ParAs(uint16_t task, int par) {
  T v{};
  if (par >= 0 && par + int(sizeof v) <= kAreaBytes) std::memcpy(&v, Par(task) + par, sizeof v);
  return v;
}

void WriteState();

// ---- The stage and the sample ---------------------------------------------

double Piezo(int i) {  // micrometres: 0 Z (the probe rises with it), 1 X, 2 Y
  const double v = S().piezoUV[i] * 1e-6;
  return i == 0 ? (v - 5.0) * 10.0 : (v - 1.0) * 10.0;
}

double ProbeX() { return S().axes[0].pos / 100.0 + Piezo(1); }
double ProbeY() { return S().axes[1].pos / 100.0 + Piezo(2); }
double Surface() { return S().sample.height + S().sample.slopeX * ProbeX() + S().sample.slopeY * ProbeY(); }
double Distance() { return S().axes[2].pos / 100.0 + Piezo(0) - Surface(); }

bool Conductor() {
  const SampleModel_SECMSim& m = S().sample;
  if (m.diskRadius > 0) return std::hypot(ProbeX() - m.diskX, ProbeY() - m.diskY) <= m.diskRadius;
  const double w = m.stripeWidth;
  if (!(w > 0)) return true;
  return (static_cast<long long>(std::floor(ProbeX() / w)) & 1) == 0;
}

double Noise() {
  Sim& s = S();
  if (s.sample.noise == 0) return 1.0;
  s.noiseState = s.noiseState * 1103515245u + 12345u;
  const double u = ((s.noiseState >> 8) & 0xFFFF) / 65535.0 - 0.5;
  return 1.0 + s.sample.noise * 2.0 * u;
}

// The oscillator's response at its frequency (100 kHz per volt) when the
// sample has a resonance: a Lorentzian of its width.
double Resonance() {
  const SampleModel_SECMSim& m = S().sample;
  if (!(m.resonance > 0) || !(m.resonanceWidth > 0)) return 1.0;
  const double x = (S().freqUV * 1e-6 * 1e5 - m.resonance) / m.resonanceWidth;
  return 1.0 / std::sqrt(1.0 + x * x);
}

// Shear-force amplitude (volts) and phase (degrees), damped within 1 um.
double Amplitude() {
  const double d = std::max(0.0, Distance());
  return 1.0 * d / (d + 1.0) * Resonance() * Noise();
}
double Phase() {
  const double d = std::max(0.0, Distance());
  return 90.0 - 45.0 / (1.0 + d);
}

// The raw reading of an input counted from 1 (0 none).
double Reading(int code) {
  const SampleModel_SECMSim& m = S().sample;
  switch (code) {
    case 1: return m.iInfinity * TipCurrentRatio_SECMSim(Distance(), Conductor(), m.tipRadius) * Noise() * m.gains[0];
    case 2: return 0.1 * m.iInfinity * m.gains[1];
    case 3: return m.diskVolts * m.gains[2];
    case 4: return m.ringVolts * m.gains[3];
    case 5: return Amplitude();
    case 6: return Phase();
    case 7: return S().piezoUV[0];
    default: return 0.0;
  }
}

// The regulation signal: input of the AD index in parameter 70.
double Regulation() {
  switch (ParAs<uint8_t>(16, 70)) {
    case 0: return Amplitude();
    case 1: return Phase();
    default: return Reading(1);
  }
}

void Push(double a, double b, double c) {
  Sim& s = S();
  if (s.bufferBytes + 12 > kBufferBytes) return;
  float* at = s.buffer + s.bufferBytes / 4;
  at[0] = float(a);
  at[1] = float(b);
  at[2] = float(c);
  s.bufferBytes += 12;
}

void Triple() {
  Push(Reading(ParAs<uint8_t>(16, 73)), Reading(ParAs<uint8_t>(16, 74)), Reading(ParAs<uint8_t>(16, 75)));
}

int32_t ClampUV(double uv) { return int32_t(std::clamp(uv, 0.0, 10e6)); }

void MoveZ(int32_t step) { S().piezoUV[0] = ClampUV(double(S().piezoUV[0]) + step); }

int32_t Encoder() { return int32_t(std::llround((S().axes[S().counterAxis].pos - S().counterBase) * kCountsPerUnit)); }

// The scan program's state, also where the approach's state is read.
void State(uint8_t state) {
  S().par18[4] = state;
  S().par16[68] = state;
}

void EndLoop(uint8_t state) {
  State(state);
  S().loop = false;
}

// One step of the scan loop.
void Step(double dt) {
  Sim& s = S();
  const int32_t counterNow = s.counter + Encoder();
  switch (s.mode) {
    case 0: Triple(); break;
    case 1: case 2: case 3: case 15:
      // A triple each time the counter moved on by the count increment
      // (parameter 40, 1/1000 counts), or for each count without one (the
      // buffer holds the rest back once full).
      while (s.lastCounter != counterNow && s.bufferBytes + 12 <= kBufferBytes) {
        s.lastCounter += counterNow > s.lastCounter ? 1 : -1;
        const double increment = ParAs<uint32_t>(16, 40) / 1000.0;
        if (!(increment > 1.0)) {
          Triple();
          continue;
        }
        s.countsSinceTriple += 1.0;
        if (s.countsSinceTriple + 1e-9 >= increment) {
          s.countsSinceTriple -= increment;
          Triple();
        }
      }
      s.lastCounter = counterNow;
      if (s.mode == 15) MoveZ(int32_t(std::clamp((s.trackDistance - Distance()) * 1e5, -1e4, 1e4)));
      break;
    case 4:
      MoveZ(ParAs<int32_t>(16, 48));
      Triple();
      break;
    case 5: {
      // A stroke's first point is where it starts; the probe stays where
      // the first input left the band.
      Triple();
      const double v = Reading(ParAs<uint8_t>(16, 73)) * 1e6;
      const double a = ParAs<int32_t>(16, 92), b = ParAs<int32_t>(16, 88);
      if (v < std::min(a, b) || v > std::max(a, b)) EndLoop(2);
      else MoveZ(ParAs<int32_t>(16, 40));
      break;
    }
    case 6: {
      const int32_t before = s.piezoUV[0];
      MoveZ(-std::abs(ParAs<int32_t>(16, 40)));
      const double signal = Regulation();
      Push(Reading(ParAs<uint8_t>(16, 73)), s.piezoUV[0], signal - Amplitude());
      if (signal <= ParAs<float>(16, 100)) EndLoop(2);
      else if (s.piezoUV[0] == before) EndLoop(4);
      break;
    }
    case 7:
      MoveZ(ParAs<int32_t>(16, 48));
      if (++s.point >= int32_t(ParAs<uint32_t>(16, 32))) EndLoop(2);
      break;
    case 9: {
      const int32_t before = s.piezoUV[0];
      // A signal above the set point means too far: down.
      const double error = Regulation() - ParAs<float>(16, 100);
      MoveZ(int32_t(std::clamp(-error * 1e5, -1e4, 1e4)));
      if ((s.piezoUV[0] == 0 || s.piezoUV[0] == 10000000) && s.piezoUV[0] == before) State(3);
      break;
    }
    case 10:
      s.sinceTriple += dt;
      if (s.sinceTriple >= 0.025) {
        s.sinceTriple -= 0.025;
        Push(Amplitude(), Phase(), 0.0);
        // The sweep steps the frequency on after each triple.
        s.freqUV += ParAs<int32_t>(16, 40);
      }
      break;
    case 12:
      if (Regulation() <= ParAs<float>(16, 100)) MoveZ(std::abs(ParAs<int32_t>(16, 76)));
      Triple();
      break;
    case 13: case 14: {
      // A triple at each point, then on to the next one.
      const int i = s.mode == 13 ? 1 : 2;
      Triple();
      if (++s.point >= int32_t(ParAs<uint32_t>(16, 32))) {
        EndLoop(2);
        break;
      }
      s.piezoUV[i] = ClampUV(double(s.piezoUV[i]) + ParAs<int32_t>(16, 40));
      // The line's Z step is written against the probe's rise: -48 keeps
      // the probe's height over a plane rising along the line.
      MoveZ(-ParAs<int32_t>(16, 48));
      break;
    }
    default: break;
  }
}

void Advance() {
  Sim& s = S();
  const double now = Now_PClock();
  double dt = now - s.last;
  s.last = now;
  if (!(dt > 0)) return;
  for (Axis& a : s.axes) {
    const double travel = a.speed * 1e5 * dt;  // mm/s in units
    if (std::fabs(a.target - a.pos) <= travel) a.pos = a.target;
    else a.pos += a.target > a.pos ? travel : -travel;
  }
  if (!s.loop) return;
  const double count = ParAs<uint16_t>(18, 6), divider = ParAs<uint16_t>(18, 8);
  if (!(count > 0 && divider > 0)) return;
  const double rate = 1.1892e6 / (count * divider);
  s.steps += dt * rate;
  // At most a second's worth of steps per call keeps a long pause bounded.
  s.steps = std::min(s.steps, std::max(rate, 1.0));
  const double stepTime = 1.0 / rate;
  while (s.steps >= 1.0 && s.loop) {
    s.steps -= 1.0;
    Step(stepTime);
  }
}

// ---- The motor controller -------------------------------------------------

int AxisOf(char c) {
  switch (c) {
    case 'x': case 'X': return 0;
    case 'y': case 'Y': return 1;
    case 'z': case 'Z': return 2;
    case 'f': case 'F': return 3;
    default: return -1;
  }
}

bool Moving() {
  for (const Axis& a : S().axes)
    if (a.pos != a.target) return true;
  return false;
}

// "x=1.5 y=2" and the like: each axis letter with the number after '='.
std::vector<std::pair<int, double>> Assignments(const std::string& args) {
  std::vector<std::pair<int, double>> out;
  for (size_t i = 0; i < args.size(); ++i) {
    const int axis = AxisOf(args[i]);
    if (axis < 0) continue;
    size_t j = i + 1;
    while (j < args.size() && args[j] == ' ') ++j;
    if (j >= args.size() || args[j] != '=') continue;
    const char* start = args.c_str() + j + 1;
    char* end = nullptr;
    const double v = std::strtod(start, &end);
    if (end != start && std::isfinite(v)) out.emplace_back(axis, v);
    i = size_t(end - args.c_str());
  }
  return out;
}

std::string Num(const char* format, double v) {
  char text[64];
  std::snprintf(text, sizeof text, format, v);
  return text;
}

std::string Answer(const std::string& command) {
  Sim& s = S();
  const size_t blank = command.find(' ');
  const std::string head = command.substr(0, blank);
  const std::string args = blank == std::string::npos ? "" : command.substr(blank + 1);
  if (command == "who") return s.who;
  if (head == "w") {
    std::string r = ":A";
    for (char c : args) {
      const int a = AxisOf(c);
      if (a >= 0) r += " " + Num("%.0f", s.axes[a].pos);
    }
    return r;
  }
  if (head == "m") {
    for (auto [axis, v] : Assignments(args)) {
      Axis& a = s.axes[axis];
      a.target = std::clamp(v, std::max(a.low, a.home - a.travel), std::min(a.high, a.home + a.travel));
    }
    return ":A";
  }
  if (command == "zero") {
    for (Axis& a : s.axes) {
      a.low -= a.pos;
      a.high -= a.pos;
      a.home -= a.pos;
      s.counterBase -= (&a - s.axes) == s.counterAxis ? a.pos : 0.0;
      a.target -= a.pos;
      a.pos = 0;
    }
    return ":A";
  }
  if (command == "halt") {
    for (Axis& a : s.axes) a.target = a.pos;
    return ":A";
  }
  if (head == "status") return Moving() ? "B" : "N";
  if (head == "speed") {
    if (args.find('?') != std::string::npos) return ":A Z=" + Num("%.6f", s.axes[2].speed);
    for (auto [axis, v] : Assignments(args)) s.axes[axis].speed = std::clamp(v, 1e-6, 7.5);
    return ":A";
  }
  if (head == "sl" || head == "su") {
    if (args.find('?') != std::string::npos) {
      std::string r = ":A";
      for (char c : args) {
        const int a = AxisOf(c);
        if (a >= 0) r += std::string(" ") + char(std::toupper(c)) + "=" +
                         Num("%.6f", (head == "sl" ? s.axes[a].low : s.axes[a].high) / 1e5);
      }
      return r;
    }
    for (auto [axis, v] : Assignments(args)) {
      Axis& a = s.axes[axis];
      if (head == "sl") a.low = std::clamp(v * 1e5, a.home - a.travel, a.home + a.travel);
      else a.high = std::clamp(v * 1e5, a.home - a.travel, a.home + a.travel);
    }
    return ":A";
  }
  if (head == "ttl") {
    for (auto [axis, v] : Assignments(args))
      if (axis == 1) s.led = v != 0;
    return ":A";
  }
  if (head == "1" || head == "2" || head == "3") return "6.350000";
  if (head == "LK") {
    if (args == "F=72") s.afState = "GL";
    if (args == "F=67") s.afState = "RL";
    if (args == "F=85") s.afState = "I";
    return ":A";
  }
  if (command == "Extra x?") return s.afState + "   55   3";
  if (command == "EXTRA y?") return "6.8";
  if (command == "AL x?") return ":A X=23.0";
  if (command == "LR x?") return ":A X=12.0";
  if (head == "um" || head == "PC" || head == "E" || head == "AC" || head == "MA" || head == "j" || head == "js" ||
      head == "be" || head == "WRDAC" || head == "UL" || head == "RT" || head == "LR" ||
      (command.size() == 2 && uint8_t(command[0]) == 255))
    return ":A";
  return ":N-6";
}

void Receive(const std::string& text) {
  Sim& s = S();
  std::string command = text;
  while (!command.empty() && (command.back() == '\r' || command.back() == '\n')) command.pop_back();
  s.commands.push_back(command);
  if (s.silent) return;
  if (!s.queued.empty()) {
    s.out += s.queued.front();
    s.queued.pop_front();
    return;
  }
  s.out += Answer(command) + "\r\n";
}

// ---- The board's procedures -----------------------------------------------

void WriteState() {
  Sim& s = S();
  uint8_t* d = s.data16;
  const int32_t counter = s.counter + Encoder();
  const float reg = float(Regulation()), lock2 = float(Phase()), lock1 = float(Amplitude());
  const int mode = std::min<int>(ParAs<uint8_t>(16, 52), 5);
  const float ad = float(Reading(mode + 1));
  std::memcpy(d + 0, &counter, 4);
  std::memcpy(d + 4, &reg, 4);
  std::memcpy(d + 12, &s.piezoUV[0], 4);
  std::memcpy(d + 16, &s.piezoUV[1], 4);
  std::memcpy(d + 20, &s.piezoUV[2], 4);
  std::memcpy(d + 28, &lock2, 4);
  std::memcpy(d + 32, &lock1, 4);
  std::memcpy(d + 36, &ad, 4);
}

int32_t DataInt(int offset) {
  int32_t v;
  std::memcpy(&v, S().data16 + offset, 4);
  return v;
}

void LoadCounter(int32_t value) {
  S().counter = value;
  S().counterBase = S().axes[S().counterAxis].pos;
}

}  // namespace

namespace secm_sim {

MaxStatus Enter(const char* operation) {
  Advance();
  const auto it = S().forced.find(operation);
  return it == S().forced.end() ? 0 : it->second;
}

MaxStatus WritePar(uint16_t task, uint16_t par, const void* bytes, int32_t count) {
  if (bytes == nullptr || count < 0 || par + count > kAreaBytes) return 1;
  std::memcpy(Par(task) + par, bytes, size_t(count));
  return 0;
}

MaxStatus ReadPar(uint16_t task, uint16_t par, void* bytes, int32_t count) {
  if (bytes == nullptr || count < 0 || par + count > kAreaBytes) return 1;
  std::memcpy(bytes, Par(task) + par, size_t(count));
  return 0;
}

MaxStatus SetData(uint16_t task, int32_t offset, int32_t bytes, const void* data) {
  if (task != 16 || data == nullptr || offset < 0 || bytes < 0 || offset + bytes > kAreaBytes) return 1;
  std::memcpy(S().data16 + offset, data, size_t(bytes));
  return 0;
}

MaxStatus GetData(uint16_t task, int32_t offset, int32_t bytes, void* data) {
  if (task != 16 || data == nullptr || offset < 0 || bytes < 0 || offset + bytes > kAreaBytes) return 1;
  // The scan program keeps the state block current while it runs.
  if (S().loop && offset < 40) WriteState();
  std::memcpy(data, S().data16 + offset, size_t(bytes));
  return 0;
}

MaxStatus CallProc(uint16_t task, uint16_t procedure) {
  Sim& s = S();
  s.calls.push_back(std::to_string(task) + ":" + std::to_string(procedure));
  if (task == 18) {
    if (procedure == 2) {
      s.mode = s.par18[5];
      s.loop = true;
      s.steps = 0;
      s.point = 0;
      s.sinceTriple = 0;
      s.lastCounter = s.counter + Encoder();
      // The first count of the line gives its first sample.
      s.countsSinceTriple = std::max(0.0, ParAs<uint32_t>(16, 40) / 1000.0 - 1.0);
      s.trackDistance = Distance();
      if (s.mode == 10) s.freqUV = ParAs<int32_t>(16, 36);
      State(1);
      if (s.mode == 6 || s.mode == 7 || s.mode == 13 || s.mode == 14) {
        // Their counts and starts come from the utility program's parameters.
        if (s.mode == 13 || s.mode == 14) s.piezoUV[s.mode == 13 ? 1 : 2] = ParAs<int32_t>(16, 36);
      }
    } else if (procedure == 3) {
      s.loop = false;
      State(0);
    }
    return 0;
  }
  switch (procedure) {
    case 10: s.piezoUV[0] = ClampUV(DataInt(12)); break;
    case 11: s.piezoUV[1] = ClampUV(DataInt(16)); break;
    case 12: s.piezoUV[2] = ClampUV(DataInt(20)); break;
    case 16: LoadCounter(DataInt(0)); break;
    case 18:
      if (ParAs<uint16_t>(16, 58) == 0) s.freqUV = ParAs<int32_t>(16, 60);
      break;
    case 25: {
      const int32_t value = s.counter + Encoder();
      s.counterAxis = std::clamp<int>(ParAs<uint16_t>(16, 28), 0, 2);
      LoadCounter(value);
      break;
    }
    case 26: WriteState(); break;
    default: break;
  }
  return 0;
}

MaxStatus CallFunc(uint16_t function, int32_t a, int32_t& r1, int32_t& r2, void* p) {
  Sim& s = S();
  switch (function) {
    case 7:
      if (p == nullptr || a < 0) return 1;
      Receive(std::string(static_cast<const char*>(p), size_t(a)));
      return 0;
    case 16: {
      Advance();
      if (p == nullptr) return 1;
      uint16_t* block = static_cast<uint16_t*>(p);
      block[0] = 0;
      block[1] = uint16_t(std::min<size_t>(s.out.size(), 65535));
      r1 = r2 = 0;
      return 0;
    }
    case 17: {
      if (p == nullptr || a < 0) return 1;
      const size_t n = std::min(size_t(a), s.out.size());
      std::memcpy(p, s.out.data(), n);
      s.out.erase(0, n);
      r1 = int32_t(n);
      return 0;
    }
    default: return 1;
  }
}

void Led(bool on) { S().led = on; }

MaxStatus ReadChannel(int32_t& count, uint16_t* words) {
  static const uint16_t range[8] = {102, 0, 0, 0, 0, 0, 0, 0};
  if (words == nullptr) return 1;
  count = std::clamp(count, 0, 8);
  std::memcpy(words, range, size_t(count) * 2);
  return 0;
}

MaxStatus BufferStatus(int32_t& waiting, int32_t& second) {
  waiting = S().bufferBytes + S().overReport + S().statusOverReport;
  second = kBufferBytes - S().bufferBytes;
  return 0;
}

MaxStatus BufferGet(int32_t& bytes, void* data) {
  Sim& s = S();
  if (data == nullptr || bytes < 0) return 1;
  const int32_t n = std::min(bytes, s.bufferBytes) / 4 * 4;
  std::memcpy(data, s.buffer, size_t(n));
  std::memmove(s.buffer, s.buffer + n / 4, size_t(s.bufferBytes - n));
  s.bufferBytes -= n;
  bytes = n + s.overReport;
  return 0;
}

MaxStatus BufferClear() {
  S().bufferBytes = 0;
  return 0;
}

uint16_t Version(uint16_t task) { return task == 18 ? S().versions[2] : S().versions[0]; }

}  // namespace secm_sim

void Reset_SECMSim() { S() = Sim(); }

void SetSample_SECMSim(const SampleModel_SECMSim& sample) { S().sample = sample; }
SampleModel_SECMSim Sample_SECMSim() { return S().sample; }

double TipCurrentRatio_SECMSim(double distance, bool conductor, double tipRadius) {
  if (!(tipRadius > 0)) return 0.0;
  const double L = std::max(distance / tipRadius, 0.01);
  if (!std::isfinite(L)) return 1.0;
  if (conductor) return 0.68 + 0.78377 / L + 0.3315 * std::exp(-1.0672 / L);
  return 1.0 / (0.15 + 1.5385 / L + 0.58 * std::exp(-1.14 / L) + 0.0908 * std::exp((L - 6.3) / (1.017 * L)));
}

void SetStatus_SECMSim(const std::string& operation, MaxStatus status) {
  if (status == 0) S().forced.erase(operation);
  else S().forced[operation] = status;
}

void SetVersions_SECMSim(uint8_t utilMajor, uint8_t utilMinor, uint8_t scanMajor, uint8_t scanMinor) {
  Sim& s = S();
  s.versions[0] = s.par16[0] = utilMajor;
  s.versions[1] = s.par16[30] = utilMinor;
  s.versions[2] = s.par18[0] = scanMajor;
  s.versions[3] = s.par18[14] = scanMinor;
}

void SetWho_SECMSim(const std::string& reply) { S().who = reply; }
void SetSilent_SECMSim(bool silent) { S().silent = silent; }
void QueueReply_SECMSim(const std::string& raw) { S().queued.push_back(raw); }
void OverReportBuffer_SECMSim(int32_t extra) { S().overReport = extra; }
void OverReportBufferStatus_SECMSim(int32_t extra) { S().statusOverReport = extra; }
std::vector<std::string> Commands_SECMSim() { return S().commands; }
void ClearCommands_SECMSim() { S().commands.clear(); }

uint32_t Parameter_SECMSim(uint16_t task, uint16_t par, int32_t bytes) {
  uint32_t v = 0;
  if (bytes >= 1 && bytes <= 4 && par + bytes <= kAreaBytes) std::memcpy(&v, Par(task) + par, size_t(bytes));
  return v;
}

int32_t DataInt32_SECMSim(uint16_t task, int32_t offset) {
  if (task != 16 || offset < 0 || offset + 4 > kAreaBytes) return 0;
  return DataInt(offset);
}

std::vector<std::string> Calls_SECMSim() { return S().calls; }
double MotorUnits_SECMSim(int axis) {
  secm_sim::Enter("");
  return axis >= 0 && axis < 4 ? S().axes[axis].pos : 0.0;
}
bool MotorsMoving_SECMSim() {
  secm_sim::Enter("");
  return Moving();
}
double ProbeHeight_SECMSim() {
  secm_sim::Enter("");
  return Distance();
}
bool LedOn_SECMSim() { return S().led; }
