/*
 * Decodes strobed command words into the Stato K head's register file, and from those registers,
 * the analogue settings and the DA volts derives what its AD inputs and status word read.
 * LineChanged logs each falling-strobe word and passes it to Decode, which handles each address by
 * its kind in kKind. Analog answers a channel's monitor inputs through Monitors, which combines
 * range gain, dummy cell, trim DACs, CMR residual and noise, and otherwise answers the multiplexer
 * input. All state is in TheHead, and callers hold Lock.
 */
#include "platform/head/StatoKHeadProtocol.h"

#include <cmath>

namespace statok_head {

std::mutex Lock;
Head TheHead;

namespace {

// These values are the digits of kKind, which Decode switches on.
enum Kind : uint8_t { Dac8 = 0, Dac12 = 1, Pair = 2 };

// The head's address decoding: what each register is (free banks decode as
// switch banks).
constexpr uint8_t kKind[kRegisters_StatoKHeadSim] = {
    1, 1, 1, 1, 1, 1, 0, 0, 2, 2,  // 0..9
    0, 0, 0, 0, 1, 1, 1, 1, 1, 1,  // 10..19
    1, 1, 1, 1, 2, 2, 2, 2, 2, 2,  // 20..29
    2, 2, 2, 2, 2, 2, 2, 2, 2, 2,  // 30..39
    2, 2, 1, 1, 1, 1, 0, 0, 0, 0,  // 40..49
    0, 0, 2, 2, 2, 2, 2, 2, 2, 2,  // 50..59
    2, 2, 2, 2, 0, 0, 0, 0, 2, 2,  // 60..69
    0, 0, 0, 0, 0, 0, 2, 2, 0, 0,  // 70..79
};

}  // namespace

void Clear(Head& h) {
  for (int32_t& r : h.registers) r = -1;
  // Zeroed nibbles make a latch with no prior nibble words yield 0.
  for (auto& n : h.nibbles) n[0] = n[1] = n[2] = 0;
  h.count = 0;
  h.line = 0x4000;
}

void LineChanged(Head& h, uint16_t value) {
  // Only a high-to-low edge of bit 14 counts; since line starts at 0x4000, the first low word
  // after Clear is taken.
  const bool fell = (h.line & 0x4000) != 0 && (value & 0x4000) == 0;
  h.line = value;
  if (!fell) return;
  const uint16_t word = static_cast<uint16_t>(value | 0x4000);
  // Beyond kWordLog words, words are still decoded but no longer logged.
  if (h.count < kWordLog) h.words[h.count++] = word;
  Decode(h, word);
}

void Decode(Head& h, uint16_t word) {
  int32_t address = (word >> 8) & 0x3F;
  // On a Tanq-A highBankBit is false, so the bit 15 set on every word leaves the address alone.
  if (h.highBankBit && (word & 0x8000)) address += 64;
  // High-bank addresses 80..127 are outside the table and are dropped.
  if (address >= kRegisters_StatoKHeadSim) return;
  const uint8_t data = word & 0xFF;
  switch (kKind[address]) {
    case Dac8:
      h.registers[address] = data;
      break;
    case Dac12: {
      if (address & 1) return;  // the dual DAC answers at its even address only
      // For example, data 0x05, 0x1A, 0x23 then 0x30 to address 0 latch 0x3A5 into register 0;
      // adding 0x40 to each word targets register 1 instead. Pending nibbles are not cleared by a
      // latch.
      const int32_t target = address + ((data >> 6) & 1);
      const int32_t nibble = (data >> 4) & 3;
      if (nibble < 3) {
        h.nibbles[target][nibble] = data & 0xF;
      } else {
        const uint8_t* n = h.nibbles[target];
        h.registers[target] = n[0] | (n[1] << 4) | (n[2] << 8);
      }
      break;
    }
    case Pair:
      if (address & 1) return;  // a pair answers at its even address only
      // For example, data 0x3C at address 8 sets register 8 to 12 and register 9 to 3.
      h.registers[address] = data & 0xF;
      h.registers[address + 1] = data >> 4;
      break;
  }
}

namespace {

constexpr int32_t kMuxInput = 7;

// A register's value, or `unset` when it was never written.
int32_t Reg(const Head& h, int32_t address, int32_t unset = 0) {
  const int32_t r = h.registers[address];
  // Callers pass a DAC's zero or nominal code as unset, so an untouched DAC contributes nothing.
  return r < 0 ? unset : r;
}

bool Bit(const Head& h, int32_t address, int32_t bit) { return (Reg(h, address) >> bit) & 1; }

// The channel a multiplexer register selects; bit 3 is sent inverted from
// board "I" on.
int32_t MuxChannel(const Head& h, int32_t address) {
  const int32_t r = Reg(h, address);
  int32_t channel = r & 7;
  // For example, r = 5 selects channel 5 on board 'F' but 13 on board 'I'.
  const bool bit3 = h.config.letter >= 'I' ? (r & 8) == 0 : (r & 8) != 0;
  return bit3 ? channel | 8 : channel;
}

bool HasRing(char letter) { return letter == 'E' || letter == 'H' || letter == 'K' || letter == 'N'; }

// The AD/DA wiring of a channel by board letter.
struct Wiring {
  int32_t stimDa, currentAd, voltageAd;
};

Wiring Wires(const Head& h, int32_t channel) {
  const char letter = h.config.letter;
  // Board 'E' wires the disk to DA 0 and AD 1/0 and the ring to DA 1 and AD 3/2; every other
  // letter uses DA 3 with AD 6/5 and DA 2 with AD 4/3.
  if (letter == 'E') return channel == 1 ? Wiring{1, 3, 2} : Wiring{0, 1, 0};
  return channel == 1 ? Wiring{2, 4, 3} : Wiring{3, 6, 5};
}

// The range gain of the disk in V/A (0: nothing reaches the monitor), and
// whether a pre-amplifier range is on.
double DiskGain(const Head& h, bool& preAmp) {
  const StatoKHeadAnalog& a = h.config.analog;
  preAmp = Bit(h, 38, 0);
  if (preAmp) {
    // With the switch on but no pre-amplifier present, the gain is 0, so the current monitor shows
    // only offsets and noise.
    if (!a.preAmplifier) return 0.0;
    if (Bit(h, 38, 3)) return 1e11;
    if (Bit(h, 25, 3)) return 1e10;
    return Bit(h, 34, 1) ? 1e8 : 1e9;
  }
  // The booster switch closes on a cleared bit 3 of bank 34.
  if (h.registers[34] >= 0 && !Bit(h, 34, 3) && a.booster != 0) return a.booster == 2 ? 0.2 : 0.5;
  if (!Bit(h, 34, 2)) return 1.0;  // the 2 A range
  // Codes 4, 2 and 1 pick 1e5..1e7; any other value falls through to register 25, where unlisted
  // codes, unset 0 among them, give 1e4.
  switch (Reg(h, 24)) {
    case 4: return 1e5;
    case 2: return 1e6;
    case 1: return 1e7;
    default: break;
  }
  switch (Reg(h, 25) & 7) {
    case 5: return 1e1;
    case 3: return 1e2;
    case 1: return 1e3;
    default: return 1e4;
  }
}

double RingGain(const Head& h, bool& preAmp) {
  preAmp = Bit(h, 58, 0);
  if (preAmp) {
    if (!h.config.analog.ringPreAmplifier) return 0.0;
    if (Bit(h, 58, 3)) return 1e11;
    const bool lowGain = Bit(h, 8, 1);
    // Which bit marks the upper stage depends on the board letter.
    const bool high = h.config.letter >= 'I' ? Bit(h, 57, 0) : Bit(h, 63, 3);
    // 8 low gain, 9 and 10 share the upper stage, 10 low gain on it.
    if (lowGain) return high ? 1e10 : 1e8;
    return 1e9;
  }
  if (!Bit(h, 8, 2)) return 1.0;
  // As for the disk, unlisted values of register 62 fall through to register 63, where anything
  // but 4 or 2 gives 1e3.
  switch (Reg(h, 62)) {
    case 8: return 1e4;
    case 4: return 1e5;
    case 2: return 1e6;
    case 1: return 1e7;
    default: break;
  }
  switch (Reg(h, 63) & 7) {
    case 4: return 1e1;
    case 2: return 1e2;
    default: return 1e3;
  }
}

// Offset of a trim node: each written DAC shifts it linearly about its zero.
double Offsets(const Head& h, const int32_t* dacs12, int32_t n12, const int32_t* dacs8, int32_t n8) {
  const StatoKHeadAnalog& a = h.config.analog;
  double v = 0.0;
  // For example, with step 0.002 a 12-bit DAC at 2057 (zero 2047) adds 0.02 V, and an 8-bit DAC at
  // 130 (zero 127) adds 16 * 0.002 * 3 = 0.096 V.
  for (int32_t i = 0; i < n12; ++i) v += a.offsetStep * (Reg(h, dacs12[i], a.offsetZero12) - a.offsetZero12);
  for (int32_t i = 0; i < n8; ++i) v += 16.0 * a.offsetStep * (Reg(h, dacs8[i], a.offsetZero8) - a.offsetZero8);
  return v;
}

double GainTrim8(const Head& h, int32_t dac) {
  const StatoKHeadAnalog& a = h.config.analog;
  // For example, code 137 with nominal 127 and step 0.004 gives 0.04, which the caller turns into
  // a trim of 1.04.
  return a.gainStep * (Reg(h, dac, a.gainCode8) - a.gainCode8);
}

double CmrResidual(const Head& h) {
  const StatoKHeadAnalog& a = h.config.analog;
  double codes = 0.0;
  // Distances are absolute, so deviations on either side add up; the caller multiplies the result
  // by the stimulus volts.
  for (int32_t dac : {14, 15, 3}) codes += std::fabs(static_cast<double>(Reg(h, dac, a.cmrBest) - a.cmrBest));
  return a.cmrStep * codes;
}

// The current and voltage monitors of a channel.
void Monitors(Head& h, int32_t channel, const double* da, double& current, double& voltage) {
  const StatoKHeadAnalog& a = h.config.analog;
  const Wiring w = Wires(h, channel);
  const double stimulus = da[w.stimDa];
  // A zero or negative resistance is replaced by 1e-12 so the divisions below stay finite.
  const double r = a.cellResistance > 0.0 ? a.cellResistance : 1e-12;
  bool preAmp = false;
  double gain, trim = 1.0, offsetI, offsetV, residual = 0.0;
  bool connected, galvanostatic = false;
  if (channel == 0) {
    gain = DiskGain(h, preAmp);
    connected = Bit(h, 33, 0) && Bit(h, 39, 0);
    galvanostatic = Bit(h, 33, 3);
    // The gain DAC scales only the main-unit path, not a pre-amplifier range.
    if (!preAmp) trim += GainTrim8(h, 7);
    // The probe and Vp offsets act only in a pre-amplifier range.
    static const int32_t kI12[] = {1, 17, 16, 23}, kI8[] = {6}, kV12[] = {18, 19, 22, 0};
    offsetI = Offsets(h, kI12, preAmp ? 4 : 2, kI8, 1);
    offsetV = Offsets(h, kV12, 4, nullptr, 0);
  } else {
    gain = RingGain(h, preAmp);
    connected = Bit(h, 59, 0) && !Bit(h, 54, 2);
    static const int32_t kI12[] = {2, 43, 42}, kI8[] = {46}, kV8[] = {47, 78, 79};
    offsetI = Offsets(h, kI12, preAmp ? 3 : 2, kI8, 1);
    offsetV = Offsets(h, nullptr, 0, kV8, 3);
    // The residual is added whether or not the cell is connected.
    residual = CmrResidual(h) * stimulus;
  }
  double amperes = 0.0, cellVolts = 0.0;
  // For example, galvanostatic with 1 V and gain 1e3 gives 1 mA through 100 ohms, so 0.1 V on the
  // cell; potentiostatic with 1 V and gain 1e2 gives 10 mA, so a 1 V current monitor.
  if (galvanostatic) {
    if (connected && gain > 0.0) amperes = stimulus / gain;
    cellVolts = amperes * r;
  } else {
    cellVolts = stimulus;
    if (connected) amperes = cellVolts / r;
  }
  double noise = 0.0;
  // The generator advances on every call while noise is above 0, so each monitor read draws a
  // fresh value.
  if (a.noise > 0.0) noise = a.noise * std::normal_distribution<double>(0.0, 1.0)(h.noise);
  current = amperes * gain * trim + offsetI + residual + noise;
  voltage = cellVolts + offsetV;
}

}  // namespace

bool Analog(Head& h, int32_t input, const double* da, double& volts) {
  if (!h.attached) return false;
  // Heads without a ring have one channel, so the ring's AD numbers fall through to the
  // multiplexer check.
  const int32_t channels = HasRing(h.config.letter) ? 2 : 1;
  for (int32_t ch = 0; ch < channels; ++ch) {
    const Wiring w = Wires(h, ch);
    if (input != w.currentAd && input != w.voltageAd) continue;
    double current = 0.0, voltage = 0.0;
    Monitors(h, ch, da, current, voltage);
    volts = input == w.currentAd ? current : voltage;
    return true;
  }
  // Only the multiplexer input remains; any other input is left to the board.
  if (input != kMuxInput) return false;
  const StatoKHeadAnalog& a = h.config.analog;
  // The ring path needs both a ring head and bit 3 of register 54.
  const bool ringPath = HasRing(h.config.letter) && Bit(h, 54, 3);
  double v = 0.0;
  if (ringPath) {
    switch (MuxChannel(h, 61)) {
      case 5: v = a.ringPreAmplifier ? -5.5 : 0.0; break;
      // The ring's stimulus input: its own DA on top of the disk's, which
      // the ring follows.
      case 9: v = da[Wires(h, 0).stimDa] + da[Wires(h, 1).stimDa]; break;
      default: break;
    }
  } else {
    switch (MuxChannel(h, 41)) {
      case 0: v = da[Wires(h, 0).stimDa]; break;
      case 3: v = a.manualStandby ? 5.0 : 0.0; break;
      case 5: v = a.preAmplifier ? -5.5 : 0.0; break;
      case 6: v = a.booster == 2 ? 3.0 : a.booster == 1 ? 4.5 : 0.0; break;
      case 10: v = a.highVoltage; break;
      default: break;
    }
  }
  // muxGain 0 makes every multiplexer channel read 0 V.
  volts = a.muxGain * v;
  return true;
}

uint16_t Status(const Head& h, int32_t port, uint16_t loopback) {
  // A detached head, or any port other than 0, returns loopback unchanged.
  if (!h.attached || port != 0) return loopback;
  const StatoKHeadAnalog& a = h.config.analog;
  const uint16_t ringBit = h.config.letter >= 'I' ? 0x0002 : 0x0200;
  // The disk bit and the ring bit are cleared first, so only the overload flags set them; on board
  // 'F' the ring bit is 0x0200.
  uint16_t word = static_cast<uint16_t>(loopback & ~(0x0001 | ringBit));
  if (a.overload[0]) word |= 0x0001;
  // A ring overload is ignored on heads without a ring.
  if (a.overload[1] && HasRing(h.config.letter)) word |= ringBit;
  return word;
}

}  // namespace statok_head
