/*
 * This is a bit-level model of two serial EEPROMs that share one head's lines, and LineChanged is
 * its single entry. A falling strobe carries a command word that selects or releases the large
 * chip. A strobed line state updates chip select and the clock. Clock edges go to LargeRise and
 * LargeFall while the large chip is selected and the small chip is not; otherwise rising edges go
 * to the small chip's state machine. Each call then pushes DataOut into a 16-entry history, which
 * Delayed reads as a latency counted in calls. All shown callers hold Lock.
 */
#include "platform/head/EEPROMHeadProtocol.h"

#include <algorithm>

namespace eeprom_head {

std::mutex Lock;
Head TheHeads[kUnits_EEPROMHeadSim];

namespace {

// Nothing happens until a whole instruction byte has been clocked in. After 0xC7 or 0x02 the
// enable latch is cleared, whether or not anything was written.
void FinishLarge(Head& h) {
  Large& l = h.large;
  if (l.bits < 8) return;
  switch (l.instruction) {
    case 0x06: l.enabled = true; break;
    case 0x04: l.enabled = false; break;
    case 0xC7:
      if (l.enabled && !h.writeProtected) std::fill(l.bytes.begin(), l.bytes.end(), 0xFF);
      l.enabled = false;
      break;
    case 0x02:
      if (l.enabled && !h.writeProtected && l.bits >= 32 && !l.bytes.empty()) {
        // A page write wraps within the 256-byte page that holds the address. For example, address
        // 0x1F0 with 32 bytes writes 0x1F0..0x1FF and then 0x100..0x10F. The modulo keeps the
        // target inside a chip smaller than the address.
        uint32_t base = l.address & ~0xFFu;
        for (size_t k = 0; k < l.page.size(); ++k) {
          uint32_t a = (base + ((l.address + k) & 0xFFu)) % l.bytes.size();
          l.bytes[a] = l.page[k];
        }
      }
      l.enabled = false;
      break;
    default: break;
  }
  uint32_t entry = l.instruction;
  // A log entry holds the instruction in its low byte and, for 0x02 and 0x03 with a full address,
  // the 24-bit address above it.
  if ((l.instruction == 0x02 || l.instruction == 0x03) && l.bits >= 32) entry |= l.address << 8;
  h.largeLog.push_back(entry);
}

void LargeRise(Head& h, bool din) {
  Large& l = h.large;
  // Bits 0..7 form the instruction, MSB first. Bits 8..31 form the 24-bit address. Later bits of a
  // 0x02 are page data, gathered into bytes and capped at 256.
  int32_t n = l.bits++;
  if (n < 8) {
    l.instruction = static_cast<uint8_t>((l.instruction << 1) | din);
  } else if (n < 32) {
    l.address = (l.address << 1) | static_cast<uint32_t>(din);
    // The read pointer starts at the address once the address's last bit has arrived.
    if (n == 31) l.readAddress = l.address;
  } else if (l.instruction == 0x02) {
    l.current = static_cast<uint8_t>((l.current << 1) | din);
    if ((n - 32) % 8 == 7 && l.page.size() < 256) l.page.push_back(l.current);
  }
}

void LargeFall(Head& h) {
  Large& l = h.large;
  if (l.instruction != 0x03 || l.bits < 32 || l.bytes.empty()) return;
  // The next bit of the byte stream goes out on every falling clock.
  uint8_t byte = l.bytes[l.readAddress % l.bytes.size()];
  // outBit counts from the MSB. After eight bits the read address advances, wrapping at the chip
  // size through the modulo.
  l.out = ((byte >> (7 - l.outBit)) & 1) != 0;
  if (++l.outBit == 8) {
    l.outBit = 0;
    ++l.readAddress;
  }
}

// A din high in state 0 is the start bit; it is followed by 2 opcode bits and 7 address bits.
// Opcode 2 reads, and opcode 1 takes 8 data bits to write. Opcode 0 uses the address's top two
// bits: 3 enables writes and 0 disables them.
void SmallRise(Head& h, bool din, double now) {
  Small& s = h.small;
  switch (s.state) {
    case 0:
      if (din) {
        s.state = 1;
        s.bits = 0;
        s.opcode = 0;
        s.address = 0;
      }
      break;
    case 1:
      s.opcode = (s.opcode << 1) | din;
      if (++s.bits == 2) {
        s.state = 2;
        s.bits = 0;
      }
      break;
    case 2:
      s.address = (s.address << 1) | din;
      if (++s.bits < 7) break;
      s.bits = 0;
      if (s.opcode == 2) {
        s.state = 4;
        // The value is -1 so that the first clock of the read lands on bit 0.
        s.outBit = -1;
        ++s.reads;
      } else if (s.opcode == 1) {
        s.state = 3;
        s.shift = 0;
      } else {
        if (s.opcode == 0 && (s.address >> 5) == 3) s.enabled = true;
        if (s.opcode == 0 && (s.address >> 5) == 0) s.enabled = false;
        s.state = 5;
      }
      break;
    case 3:
      s.shift = (s.shift << 1) | din;
      if (++s.bits == 8) {
        s.pending = true;
        s.pendingAddress = s.address;
        s.pendingData = static_cast<uint8_t>(s.shift);
        s.state = 5;
      }
      break;
    case 4: {
      // The first clock after the address puts out the first data bit;
      // the reading runs on through the following addresses.
      if (++s.outBit == 8) {
        s.outBit = 0;
        // The read address wraps at 128.
        s.address = (s.address + 1) & 0x7F;
      }
      if (s.outBit < 0) s.outBit = 0;
      uint8_t byte = s.bytes[s.address];
      // XOR with the read count makes successive reads of a flaky head return different data.
      if (h.config.flakyData) byte = static_cast<uint8_t>(byte ^ s.reads);
      s.out = ((byte >> (7 - s.outBit)) & 1) != 0;
      break;
    }
    default: break;
  }
  (void)now;
}

void SmallDeselect(Head& h, double now) {
  Small& s = h.small;
  // A write taken during the transfer starts only at deselect. It needs writes enabled and the
  // previous write time elapsed; otherwise it is dropped. DataOut then stays low until busyUntil.
  if (s.pending && s.enabled && now >= s.busyUntil) {
    s.bytes[s.pendingAddress & 0x7F] = s.pendingData;
    // The log entry holds the address in bits 8..14 and the data in the low byte.
    h.smallWrites.push_back(static_cast<uint32_t>((s.pendingAddress & 0x7F) << 8 | s.pendingData));
    s.busyUntil = now + h.config.writeTime;
  }
  s.pending = false;
  s.state = 0;
  s.bits = 0;
}

}  // namespace

void PowerUp(Head& h, const EEPROMHeadConfig& config, int32_t largeSize) {
  // The write-protect pin is wired, not powered: it holds through a power-up.
  const bool writeProtected = h.writeProtected;
  // Assigning a fresh Head also clears attached, so callers must set it again.
  h = Head();
  h.writeProtected = writeProtected;
  h.config = config;
  std::fill(std::begin(h.small.bytes), std::end(h.small.bytes), 0xFF);
  h.large.bytes.assign(static_cast<size_t>(std::max(largeSize, 0)), 0xFF);
}

bool DataOut(const Head& h, double now) {
  const Small& s = h.small;
  // DataOut takes the first that applies: a small-chip read, then a large-chip read, then the
  // ready line.
  if (s.cs && s.state == 4) return s.out;
  if (h.large.selected && h.large.instruction == 0x03 && h.large.bits >= 32) return h.large.out;
  if (h.config.neverReady) return false;
  return now >= s.busyUntil;
}

bool Delayed(const Head& h, double now) {
  // Lines at rest: the input follows the EEPROM (a ready line going high).
  if (now - h.lastOutput > 1.0e-3) return DataOut(h, now);
  // Latency k returns the output from k calls earlier; for example, 0 is the latest call and 2 is
  // two calls back.
  int32_t k = std::clamp(h.config.latency, 0, 15);
  return h.history[k];
}

void LineChanged(Head& h, uint16_t value, double now) {
  bool strobe = (value & 0x4000) != 0;
  // A command word is taken only on the falling edge of the strobe bit.
  bool fell = (h.line & 0x4000) != 0 && !strobe;
  h.line = value;
  if (fell) {
    uint16_t word = value;
    // With rackWordsBit15 set, a word with bit 15 set is not treated as a select command.
    const bool rackWord = h.config.rackWordsBit15 && (word & 0x8000) != 0;
    if (!rackWord && h.config.selectRegister >= 0 && ((word >> 8) & 0x3F) == h.config.selectRegister) {
      bool on = (word & 1) != 0;
      if (on && !h.large.selected) {
        // A new instruction; the write enable latch stays.
        Large& l = h.large;
        bool enabled = l.enabled;
        // Everything except the bytes is reset, and the chip is marked selected. The enable latch
        // is restored afterwards because the aggregate clears it.
        l = Large{std::move(l.bytes), true, 0, 0, 0, 0, false, {}};
        l.enabled = enabled;
      } else if (!on && h.large.selected) {
        FinishLarge(h);
        h.large.selected = false;
      }
    }
  }
  // Only a value confined to the three line bits, the strobe and bit 15 counts as a line state.
  uint16_t lineBits = static_cast<uint16_t>(h.config.clk | h.config.din | h.config.chipSelect | 0xC000);
  if (strobe && (value & ~lineBits) == 0) {
    bool clk = (value & h.config.clk) != 0;
    bool din = (value & h.config.din) != 0;
    // With smallGated, the chip select counts only while EnableSmall has opened the gate.
    bool cs = (value & h.config.chipSelect) != 0 && (!h.config.smallGated || h.smallEnabled);
    if (h.small.cs && !cs) SmallDeselect(h, now);
    if (!h.small.cs && cs) {
      h.small.state = 0;
      h.small.bits = 0;
    }
    h.small.cs = cs;
    if (clk != h.clk) {
      // The large chip receives the clock only while the small chip is deselected.
      if (h.large.selected && !cs) {
        if (clk)
          LargeRise(h, din);
        else
          LargeFall(h);
      } else if (cs && clk) {
        SmallRise(h, din, now);
      }
    }
    h.clk = clk;
  }
  // The history is shifted so that entry k holds the output from k calls ago.
  for (int32_t k = 15; k > 0; --k) h.history[k] = h.history[k - 1];
  h.history[0] = DataOut(h, now);
  h.lastOutput = now;
}

}  // namespace eeprom_head
