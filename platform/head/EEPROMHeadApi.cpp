/*
 * This is the public face of the simulated head EEPROMs, with one Head per unit in TheHeads.
 * Powering up a unit hands the simulator per-unit template instances: an observer, a digital-input
 * reader and a clipped-input test. Observe feeds port writes into LineChanged, and Digital and
 * Clipped report the delayed data-out line back as input. Every entry point takes Lock before
 * touching a Head. A unit out of range falls back to unit 0, except in Detach, which ignores it.
 */
#include <algorithm>

#include "platform/PClock.h"
#include "platform/head/EEPROMHeadProtocol.h"

using namespace eeprom_head;

namespace {

bool Valid(int32_t unit) { return unit >= 0 && unit < kUnits_EEPROMHeadSim; }
// Unit 0 for a unit out of range, so that a caller's mistake reads the
// default head instead of memory beyond the units.
Head& H(int32_t unit) { return TheHeads[Valid(unit) ? unit : 0]; }

// There is one instance per unit because the hook is a plain function pointer; the unit is fixed
// by the template parameter. The chained observer is copied under the lock and called after the
// lock is released, so a chain that calls back into this file does not block on the non-recursive
// mutex.
template <int32_t U>
void Observe(int32_t port, uint16_t value) {
  DigitalObserver_TanqSim chain = nullptr;
  {
    std::lock_guard<std::mutex> l(Lock);
    Head& h = TheHeads[U];
    // A detached unit neither reacts to the write nor forwards it to its chain.
    if (!h.attached) return;
    chain = h.config.chain;
    if (port == h.config.port) LineChanged(h, value, Now_PClock());
  }
  if (chain != nullptr) chain(port, value);
}

template <int32_t U>
uint16_t Digital(int32_t port, uint16_t loopback) {
  uint16_t (*inputChain)(int32_t, uint16_t) = nullptr;
  {
    std::lock_guard<std::mutex> l(Lock);
    if (TheHeads[U].attached) inputChain = TheHeads[U].config.inputChain;
  }
  // The chained input source runs first, outside the lock, and this head then overrides its
  // result.
  if (inputChain != nullptr) loopback = inputChain(port, loopback);
  std::lock_guard<std::mutex> l(Lock);
  const Head& h = TheHeads[U];
  const EEPROMHeadConfig& c = h.config;
  // An inputBit outside 0..15, such as TanqA's -1, means the head reports through Clipped instead.
  if (!h.attached || c.inputBit < 0 || c.inputBit > 15 || port != c.inputPort) return loopback;
  uint16_t mask = static_cast<uint16_t>(1u << c.inputBit);
  // A high data-out line sets the bit, unless the input shares its line with data out, in which
  // case the loopback is kept. A low data-out line clears the bit. For example, with bit 12 and
  // loopback 0x0000, a high delayed line gives 0x1000.
  if (Delayed(h, Now_PClock())) return c.sharesDataOut ? loopback : static_cast<uint16_t>(loopback | mask);
  return static_cast<uint16_t>(loopback & ~mask);
}

template <int32_t U>
bool Clipped(int32_t input) {
  std::lock_guard<std::mutex> l(Lock);
  const Head& h = TheHeads[U];
  // Only a head without an input bit reports here: input 0 counts as clipped while the delayed
  // data-out line is high.
  return h.attached && h.config.inputBit < 0 && input == 0 && Delayed(h, Now_PClock());
}

// These arrays are indexed by unit, so PowerUp_EEPROMHeadSim can hand out the instances fixed to
// that unit.
constexpr DigitalObserver_TanqSim kObservers[kUnits_EEPROMHeadSim] = {Observe<0>, Observe<1>};
constexpr uint16_t (*kDigitals[kUnits_EEPROMHeadSim])(int32_t, uint16_t) = {Digital<0>, Digital<1>};
constexpr bool (*kClippeds[kUnits_EEPROMHeadSim])(int32_t) = {Clipped<0>, Clipped<1>};

}  // namespace

// The function starts from EEPROMHeadConfig's defaults and overrides only the fields in which a
// board differs; any board not listed gets input bit 12.
EEPROMHeadConfig ForBoard_EEPROMHeadSim(TanqSimBoard board) {
  EEPROMHeadConfig c;
  switch (board) {
    case TanqA_TanqSim:
      c.port = 0;
      c.inputBit = -1;
      break;
    case TanqB_TanqSim:
      c.inputBit = 15;
      c.latency = 2;
      break;
    case TanqH_TanqSim:
      c.inputBit = 1;
      c.inputPort = 1;
      break;
    default:
      c.inputBit = 12;
      break;
  }
  return c;
}

HeadLines_TanqSim PowerUp_EEPROMHeadSim(const EEPROMHeadConfig& config, int32_t largeSize, int32_t unit) {
  // A bad unit powers up unit 0 instead of failing.
  if (!Valid(unit)) unit = 0;
  {
    std::lock_guard<std::mutex> l(Lock);
    PowerUp(TheHeads[unit], config, largeSize);
    // This is set after PowerUp, because PowerUp resets the Head and clears attached.
    TheHeads[unit].attached = true;
  }
  HeadLines_TanqSim lines;
  lines.observer = kObservers[unit];
  lines.input.digital = kDigitals[unit];
  lines.input.clipped = kClippeds[unit];
  return lines;
}

void Attach_EEPROMHeadSim(const EEPROMHeadConfig& config, int32_t largeSize) {
  const HeadLines_TanqSim lines = PowerUp_EEPROMHeadSim(config, largeSize);
  SetDigitalObserver_TanqSim(lines.observer);
  SetInputSource_TanqSim(lines.input);
}

void Detach_EEPROMHeadSim(int32_t unit) {
  if (!Valid(unit)) return;
  // Attach installs the lines globally, and only unit 0's detach restores an empty input source
  // and removes the observer.
  if (unit == 0) {
    SetInputSource_TanqSim(InputSource_TanqSim());
    SetDigitalObserver_TanqSim(nullptr);
  }
  std::lock_guard<std::mutex> l(Lock);
  // Powering up with a default config clears attached, which turns this unit's hook instances into
  // pass-throughs; write protect is kept.
  PowerUp(TheHeads[unit], EEPROMHeadConfig(), 0);
}

// This goes through the same observer as the simulator's own writes, including its chain.
void LineOut_EEPROMHeadSim(int32_t port, uint16_t value, int32_t unit) { kObservers[Valid(unit) ? unit : 0](port, value); }

bool DataOut_EEPROMHeadSim(int32_t unit) {
  std::lock_guard<std::mutex> l(Lock);
  return DataOut(H(unit), Now_PClock());
}

void SelectLarge_EEPROMHeadSim(bool on, int32_t unit) {
  std::lock_guard<std::mutex> l(Lock);
  Head& h = H(unit);
  // A negative selectRegister disables large-chip selection in LineChanged, so register 0 is used
  // for the two words and the old value is restored afterwards. The first word raises the strobe
  // with every modelled line low. The second word, with the strobe clear, is the falling edge that
  // LineChanged decodes. For example, register 5 with on gives 0x0501, which selects the large
  // chip.
  int32_t keep = h.config.selectRegister;
  h.config.selectRegister = keep < 0 ? 0 : keep;
  uint16_t word = static_cast<uint16_t>(((h.config.selectRegister & 0x3F) << 8) | (on ? 1 : 0));
  LineChanged(h, 0x4000, Now_PClock());
  LineChanged(h, word, Now_PClock());
  h.config.selectRegister = keep;
}

void EnableSmall_EEPROMHeadSim(bool on, int32_t unit) {
  std::lock_guard<std::mutex> l(Lock);
  H(unit).smallEnabled = on;
}

std::vector<uint8_t> Small_EEPROMHeadSim(int32_t unit) {
  std::lock_guard<std::mutex> l(Lock);
  return std::vector<uint8_t>(std::begin(H(unit).small.bytes), std::end(H(unit).small.bytes));
}

void SetSmall_EEPROMHeadSim(const std::vector<uint8_t>& bytes, int32_t unit) {
  std::lock_guard<std::mutex> l(Lock);
  // At most the small EEPROM's 128 bytes are written. Extra bytes are ignored, and a shorter
  // vector leaves the remaining bytes unchanged.
  for (size_t k = 0; k < bytes.size() && k < 128; ++k) H(unit).small.bytes[k] = bytes[k];
}

std::vector<uint8_t> Large_EEPROMHeadSim(int32_t unit) {
  std::lock_guard<std::mutex> l(Lock);
  return H(unit).large.bytes;
}

void SetLarge_EEPROMHeadSim(int32_t address, const std::vector<uint8_t>& bytes, int32_t unit) {
  std::lock_guard<std::mutex> l(Lock);
  std::vector<uint8_t>& b = H(unit).large.bytes;
  // Bytes that fall past the large EEPROM's size are dropped, not wrapped.
  for (size_t k = 0; k < bytes.size(); ++k) {
    size_t a = static_cast<size_t>(address) + k;
    if (a < b.size()) b[a] = bytes[k];
  }
}

void WriteProtect_EEPROMHeadSim(bool on, int32_t unit) {
  std::lock_guard<std::mutex> l(Lock);
  H(unit).writeProtected = on;
}

std::vector<uint32_t> LargeLog_EEPROMHeadSim(int32_t unit) {
  std::lock_guard<std::mutex> l(Lock);
  return H(unit).largeLog;
}

std::vector<uint32_t> SmallWrites_EEPROMHeadSim(int32_t unit) {
  std::lock_guard<std::mutex> l(Lock);
  return H(unit).smallWrites;
}

void ClearLogs_EEPROMHeadSim(int32_t unit) {
  std::lock_guard<std::mutex> l(Lock);
  H(unit).largeLog.clear();
  H(unit).smallWrites.clear();
}
