// The framework calls: each takes the simulation's lock, lets a test's
// injected status win, checks the device, brings the board up to the
// present time and then does its work on the board record.
#include "platform/tanq/TanqApi.h"

#include <algorithm>
#include <cstring>
#include <iterator>

#include "platform/tanq/TanqProtocol.h"

using namespace tanq_sim;

namespace {

// Written into the first four bytes of the caller's board structure on open, checked by CheckAB on
// every later call, and cleared on close.
constexpr uint32_t kMagicA = 0x31415154u;  // "TQA1"
constexpr uint32_t kMagicB = 0x31425154u;  // "TQB1"
// OpenAB zeroes this many bytes of the caller's structure, so the caller must supply at least the
// size the GetStructureSize calls report.
constexpr int32_t kStructureSize = 64;

// Reads the value byte by byte in little-endian order, so a field works at any alignment and on
// any host byte order. For example, the bytes 0x10 0x27 0x00 0x00 give 10000.
int32_t Get32(const void* p, int32_t offset) {
  const uint8_t* b = static_cast<const uint8_t*>(p) + offset;
  return static_cast<int32_t>(uint32_t(b[0]) | uint32_t(b[1]) << 8 | uint32_t(b[2]) << 16 | uint32_t(b[3]) << 24);
}

int16_t Get16(const void* p, int32_t offset) {
  const uint8_t* b = static_cast<const uint8_t*>(p) + offset;
  return static_cast<int16_t>(uint16_t(b[0]) | uint16_t(b[1]) << 8);
}

void Put32(void* p, int32_t offset, int32_t value) {
  uint8_t* b = static_cast<uint8_t*>(p) + offset;
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) b[i] = static_cast<uint8_t>(v >> (8 * i));
}

// Builds the eight bytes in little-endian order, then copies the bit pattern into a double instead
// of converting the number.
double GetReal(const void* p, int32_t offset) {
  uint64_t v = 0;
  const uint8_t* b = static_cast<const uint8_t*>(p) + offset;
  for (int i = 0; i < 8; ++i) v |= uint64_t(b[i]) << (8 * i);
  double d;
  std::memcpy(&d, &v, 8);
  return d;
}

// The stored pointer is copied with memcpy because the record need not align it; unlike the other
// fields, its bytes are taken in host order.
int16_t* GetAddress(const void* p, int32_t offset) {
  int16_t* a;
  std::memcpy(&a, static_cast<const uint8_t*>(p) + offset, sizeof a);
  return a;
}

// Lock, injected status, and the board brought up to the present.
struct Call {
  // Members are initialized in declaration order, so the lock is held before Current() is read and
  // before the constructor advances the board.
  std::lock_guard<std::mutex> guard{Lock};
  Board& b = Current();
  int32_t status = 0;
  explicit Call(const char* name) {
    // When TakeInjected supplies a status, the board is not advanced, and Failed reports that
    // status unless it is zero.
    if (!TakeInjected(name, status)) Advance(b, Now());
  }
  bool Failed() const { return status != 0; }
};

bool Family(const Board& b, TanqSimBoard kind) { return Kind(b) == kind; }

// Returns kNotOpen for each of these: a null structure, a board of the other family, a structure
// whose first four bytes lack this family's magic (never opened, or closed), and a closed board.
int32_t CheckAB(const Board& b, const void* board, TanqSimBoard kind) {
  if (board == nullptr || !Family(b, kind)) return kNotOpen;
  uint32_t magic;
  std::memcpy(&magic, board, 4);
  if (magic != (kind == TanqA_TanqSim ? kMagicA : kMagicB) || !b.open) return kNotOpen;
  return 0;
}

// An H handle is the board record's own address, as Tanq_OpenDevice hands it out, so any other
// pointer fails the comparison.
int32_t CheckH(const Board& b, TanqDevice device) {
  if (device != static_cast<const void*>(&b) || !b.open || !Family(b, TanqH_TanqSim)) return kNotOpen;
  return 0;
}

// ---- Tanq-A and Tanq-B share their working ---------------------------------

int32_t OpenAB(const char* name, void* board, int32_t number, TanqSimBoard kind) {
  Call c(name);
  if (c.Failed()) return c.status;
  if (board == nullptr) return kBadArgument;
  // Only the configured device number opens; any other number, or a board of another family, gives
  // kDeviceNotFound.
  if (!Family(c.b, kind) || number != c.b.config.deviceNumber) return kDeviceNotFound;
  // Each refused open uses up one count. With refusedOpens at 2, the first two opens return
  // kNotResponding and the third succeeds.
  if (c.b.refusedOpens > 0) {
    --c.b.refusedOpens;
    return kNotResponding;
  }
  c.b.open = true;
  c.b.openedNumber = number;
  c.b.fifoSamples = kind == TanqA_TanqSim ? kFifoA : kFifoB;
  // A fresh open starts with a one-step default sequence, which stays until SetSequence replaces
  // it.
  c.b.seq.assign(1, Step());
  ResetRun(c.b);
  uint32_t magic = kind == TanqA_TanqSim ? kMagicA : kMagicB;
  // The whole structure is zeroed before the magic is written, so kStructureSize bytes at board
  // must be writable.
  std::memset(board, 0, kStructureSize);
  std::memcpy(board, &magic, 4);
  return 0;
}

int32_t CloseAB(const char* name, void* board, TanqSimBoard kind) {
  Call c(name);
  if (c.Failed()) return c.status;
  if (int32_t s = CheckAB(c.b, board, kind)) return s;
  ResetRun(c.b);
  c.b.open = false;
  // Clearing the magic makes every later call with this structure fail CheckAB until it is opened
  // again.
  std::memset(board, 0, 4);
  return 0;
}

// Must be the first statement of a function returning int32_t with a parameter named board. It
// takes the lock and any injected status, checks the structure, then binds the board as b for the
// body.
#define AB_CALL(name, kind)                             \
  Call c(name);                                         \
  if (c.Failed()) return c.status;                      \
  if (int32_t s = CheckAB(c.b, board, kind)) return s;  \
  Board& b = c.b

int32_t SetSequenceAB(const char* name, void* board, int32_t length, const int32_t* words, TanqSimBoard kind) {
  AB_CALL(name, kind);
  if (length < 1 || words == nullptr) return kBadArgument;
  b.seq.clear();
  for (int32_t i = 0; i < length; ++i) {
    int32_t w = words[i];
    Step s;
    if (kind == TanqA_TanqSim) {
      // Decodes a Tanq-A word. Bit 5 forces ad to 16, otherwise the low three bits count down from
      // 7. Bit 6 forces da to 8, otherwise bits 3 and 4 count down from 3. For example, 0x0A gives
      // ad 7-2 = 5 and da 3-1 = 2.
      s.ad = (w & 0x20) ? 16 : static_cast<int16_t>(7 - (w & 7));
      s.da = (w & 0x40) ? 8 : static_cast<int16_t>(3 - ((w >> 3) & 3));
      s.update = true;
    } else {
      // Decodes a Tanq-B word. Bits 7 to 10 give ad, and 8 to 15 all become 16. Bits 11 to 13 give
      // da, where 4 maps to 9, 5 to 8, and 6 or 7 to -1. Bit 15 sets update. For example, 0x8980
      // gives in 3, out 1, and update true.
      int32_t in = (w >> 7) & 0xF;
      s.ad = in < 8 ? static_cast<int16_t>(in) : 16;
      int32_t out = (w >> 11) & 7;
      s.da = out < 4 ? static_cast<int16_t>(out) : out == 4 ? 9 : out == 5 ? 8 : -1;
      s.update = (w & 0x8000) != 0;
    }
    b.seq.push_back(s);
  }
  return 0;
}

int32_t WriteAB(const char* name, void* board, int32_t count, const int16_t* samples, TanqSimBoard kind) {
  AB_CALL(name, kind);
  if (count < 0 || (count > 0 && samples == nullptr)) return kBadArgument;
  // The FIFO takes one sample more than fifoSamples. With a size of 1000 and 1000 queued, writing
  // 1 sample passes, but writing 2 returns kFifoFull and leaves the FIFO untouched.
  if (static_cast<int64_t>(b.daFifo.size()) + count > b.fifoSamples + 1) return kFifoFull;
  b.daFifo.insert(b.daFifo.end(), samples, samples + count);
  return 0;
}

int32_t ReadAB(const char* name, void* board, int32_t count, int16_t* samples, TanqSimBoard kind) {
  AB_CALL(name, kind);
  if (count < 0 || (count > 0 && samples == nullptr)) return kBadArgument;
  // The read is all or nothing: asking for more than is queued returns kNoData and takes no
  // samples.
  if (count > static_cast<int32_t>(b.adFifo.size())) return kNoData;
  for (int32_t i = 0; i < count; ++i) {
    samples[i] = b.adFifo.front();
    b.adFifo.pop_front();
  }
  return 0;
}

int32_t AvailableAB(const char* name, void* board, int32_t& count, TanqSimBoard kind) {
  AB_CALL(name, kind);
  // The counter also counts the conversion under way.
  bool converting = b.running && !b.waiting && !b.config.frozen;
  count = static_cast<int32_t>(b.adFifo.size()) + (converting ? 1 : 0);
  return 0;
}

}  // namespace

bool Present_TanqApi() { return Present_TanqSim(); }

// ---- Tanq-A -----------------------------------------------------------------

int32_t TanqA_GetStructureSize() { return kStructureSize; }
int32_t TanqA_Open(void* board, int32_t number) { return OpenAB("TanqA_Open", board, number, TanqA_TanqSim); }
int32_t TanqA_Initialize(void* board) {
  AB_CALL("TanqA_Initialize", TanqA_TanqSim);
  ResetRun(b);
  return 0;
}
int32_t TanqA_Close(void* board) { return CloseAB("TanqA_Close", board, TanqA_TanqSim); }
// Needs only the lock: no structure check is made and the board is not advanced.
int32_t TanqA_GetStatusText(void*, int32_t status, char* text, int32_t high) {
  std::lock_guard<std::mutex> l(Lock);
  StatusText(status, text, high);
  return 0;
}
int32_t TanqA_SetSamplingInterval(void* board, int32_t ticks) {
  AB_CALL("TanqA_SetSamplingInterval", TanqA_TanqSim);
  if (ticks < 1) return kBadArgument;
  b.ticks = ticks;
  return 0;
}
int32_t TanqA_SetSequence(void* board, int32_t length, const int32_t* words) {
  return SetSequenceAB("TanqA_SetSequence", board, length, words, TanqA_TanqSim);
}
int32_t TanqA_InitializeAcquisition(void* board) {
  AB_CALL("TanqA_InitializeAcquisition", TanqA_TanqSim);
  ResetRun(b);
  return 0;
}
int32_t TanqA_Start(void* board, bool extTrigger, bool outputEnable, bool, bool) {
  AB_CALL("TanqA_Start", TanqA_TanqSim);
  StartRun(b, extTrigger, outputEnable);
  return 0;
}
int32_t TanqA_Stop(void* board) {
  AB_CALL("TanqA_Stop", TanqA_TanqSim);
  // Stop only clears running; the queued samples in both FIFOs stay there for reading out.
  b.running = false;
  return 0;
}
int32_t TanqA_WriteFIFO(void* board, int32_t count, const int16_t* samples) {
  return WriteAB("TanqA_WriteFIFO", board, count, samples, TanqA_TanqSim);
}
int32_t TanqA_ReadFIFO(void* board, int32_t count, int16_t* samples) {
  return ReadAB("TanqA_ReadFIFO", board, count, samples, TanqA_TanqSim);
}
int32_t TanqA_GetFIFOReadAvailable(void* board, int32_t& count) {
  return AvailableAB("TanqA_GetFIFOReadAvailable", board, count, TanqA_TanqSim);
}
int32_t TanqA_GetFIFOOverflow(void* board, bool& overflow) {
  AB_CALL("TanqA_GetFIFOOverflow", TanqA_TanqSim);
  overflow = b.overflow;
  return 0;
}
int32_t TanqA_IsClipping(void* board, bool& clipping) {
  AB_CALL("TanqA_IsClipping", TanqA_TanqSim);
  // Tanq-A also reports DrivenToFullScale(0) at the moment of the call, while Tanq-B reports only
  // the sticky anyClip. Both clear anyClip when read.
  clipping = b.anyClip || DrivenToFullScale(0);
  b.anyClip = false;
  return 0;
}

// ---- Tanq-B -----------------------------------------------------------------

int32_t TanqB_GetStructureSize() { return kStructureSize; }
int32_t TanqB_Open(void* board, int32_t number) { return OpenAB("TanqB_Open", board, number, TanqB_TanqSim); }
int32_t TanqB_Initialize(void* board, int32_t logicMode) {
  AB_CALL("TanqB_Initialize", TanqB_TanqSim);
  // Only logicMode values 0 to 2 pass; each of them leads to the same reset.
  if (logicMode < 0 || logicMode > 2) return kBadArgument;
  ResetRun(b);
  return 0;
}
int32_t TanqB_Close(void* board) { return CloseAB("TanqB_Close", board, TanqB_TanqSim); }
int32_t TanqB_GetStatusText(void*, int32_t status, char* text, int32_t high) {
  std::lock_guard<std::mutex> l(Lock);
  StatusText(status, text, high);
  return 0;
}
// Returns the size itself, or a negative status from the call's checks, in the same int32_t.
int32_t TanqB_GetFIFOSize(void* board) {
  AB_CALL("TanqB_GetFIFOSize", TanqB_TanqSim);
  return b.fifoSamples;
}
int32_t TanqB_SetSamplingInterval(void* board, int32_t ticks, bool) {
  AB_CALL("TanqB_SetSamplingInterval", TanqB_TanqSim);
  if (ticks < 1) return kBadArgument;
  b.ticks = ticks;
  return 0;
}
int32_t TanqB_SetSequence(void* board, int32_t length, const int32_t* words) {
  return SetSequenceAB("TanqB_SetSequence", board, length, words, TanqB_TanqSim);
}
int32_t TanqB_InitializeAcquisition(void* board) {
  AB_CALL("TanqB_InitializeAcquisition", TanqB_TanqSim);
  ResetRun(b);
  return 0;
}
int32_t TanqB_Start(void* board, bool extTrigger, bool outputEnable, bool, bool) {
  AB_CALL("TanqB_Start", TanqB_TanqSim);
  StartRun(b, extTrigger, outputEnable);
  return 0;
}
int32_t TanqB_Stop(void* board) {
  AB_CALL("TanqB_Stop", TanqB_TanqSim);
  b.running = false;
  return 0;
}
int32_t TanqB_WriteFIFO(void* board, int32_t count, const int16_t* samples) {
  return WriteAB("TanqB_WriteFIFO", board, count, samples, TanqB_TanqSim);
}
int32_t TanqB_ReadFIFO(void* board, int32_t count, int16_t* samples) {
  return ReadAB("TanqB_ReadFIFO", board, count, samples, TanqB_TanqSim);
}
int32_t TanqB_GetFIFOReadAvailable(void* board, int32_t& count) {
  return AvailableAB("TanqB_GetFIFOReadAvailable", board, count, TanqB_TanqSim);
}
int32_t TanqB_GetFIFOOverflow(void* board, bool& overflow) {
  AB_CALL("TanqB_GetFIFOOverflow", TanqB_TanqSim);
  overflow = b.overflow;
  return 0;
}
int32_t TanqB_IsClipping(void* board, bool& clipping) {
  AB_CALL("TanqB_IsClipping", TanqB_TanqSim);
  clipping = b.anyClip;
  b.anyClip = false;
  return 0;
}
int32_t TanqB_SetDACShift(void* board, int32_t) {
  AB_CALL("TanqB_SetDACShift", TanqB_TanqSim);
  (void)b;
  return 0;
}
int32_t TanqB_SetRange(void* board, const int32_t* ranges) {
  AB_CALL("TanqB_SetRange", TanqB_TanqSim);
  if (ranges == nullptr) return kBadArgument;
  // Reads exactly 16 entries, and any range outside 0 to 3 is stored as 0.
  for (int32_t i = 0; i < 16; ++i) b.ranges[i] = ranges[i] >= 0 && ranges[i] <= 3 ? ranges[i] : 0;
  return 0;
}
int32_t TanqB_SetExternalTriggerMode(void* board, bool, bool) {
  AB_CALL("TanqB_SetExternalTriggerMode", TanqB_TanqSim);
  (void)b;
  return 0;
}

// ---- Tanq-H ------------------------------------------------------------------

#define H_CALL(name)                                \
  Call c(name);                                     \
  if (c.Failed()) return c.status;                  \
  if (int32_t s = CheckH(c.b, device)) return s;    \
  Board& b = c.b

int32_t Tanq_GetStatusText(TanqDevice, int32_t status, char* text, int32_t high) {
  std::lock_guard<std::mutex> l(Lock);
  StatusText(status, text, high);
  return 0;
}

int32_t Tanq_GlobalConfig(void* record) {
  Call c("Tanq_GlobalConfig");
  if (c.Failed()) return c.status;
  if (record == nullptr) return kBadArgument;
  // The first 32-bit field is taken as a byte count and kept as a size in samples for the next
  // Tanq_OpenDevice. For example, 8192 bytes give 2048.
  int32_t bytes = Get32(record, 0);
  if (bytes < 0) return kBadArgument;
  c.b.requestedFifo = bytes / 4;
  return 0;
}

int32_t Tanq_OpenDevice(int32_t, int32_t number, int32_t, TanqDevice& device) {
  Call c("Tanq_OpenDevice");
  if (c.Failed()) return c.status;
  if (!Family(c.b, TanqH_TanqSim) || number != c.b.config.deviceNumber) return kDeviceNotFound;
  if (c.b.refusedOpens > 0) {
    --c.b.refusedOpens;
    return kNotResponding;
  }
  c.b.open = true;
  c.b.openedNumber = number;
  // A requested size of zero, from never configuring or from fewer than 4 bytes, falls back to
  // kFifoH.
  c.b.fifoSamples = c.b.requestedFifo > 0 ? c.b.requestedFifo : kFifoH;
  c.b.channels.clear();
  ResetRun(c.b);
  // The handle is the board's own address, which CheckH compares against on later calls.
  device = &c.b;
  return 0;
}

int32_t Tanq_CloseDevice(TanqDevice device) {
  H_CALL("Tanq_CloseDevice");
  ResetRun(b);
  b.channels.clear();
  b.open = false;
  return 0;
}

int32_t Tanq_InitDevice(TanqDevice device, void* record) {
  H_CALL("Tanq_InitDevice");
  if (record == nullptr) return kBadArgument;
  // Works like refusedOpens: each pending count fails one init with kLinkDown before inits
  // succeed.
  if (b.linkDownInits > 0) {
    --b.linkDownInits;
    return kLinkDown;
  }
  ResetRun(b);
  return 0;
}

int32_t Tanq_GetSerialNumbers(TanqDevice device, int32_t, uint32_t& master, uint32_t& slave) {
  H_CALL("Tanq_GetSerialNumbers");
  master = b.config.serial[0];
  // With a single rack, slave reads as all ones.
  slave = b.config.racks > 1 ? b.config.serial[1] : 0xFFFFFFFFu;
  return 0;
}

int32_t Tanq_GetDeviceInfo(TanqDevice device, void* record) {
  H_CALL("Tanq_GetDeviceInfo");
  if (record == nullptr) return kBadArgument;
  // Fills an 80-byte record. It is zeroed first, then three 32-bit fields are set, scaled from
  // fifoSamples and the rack count. For example, 4096 samples and two racks give 8192, 8 and 16.
  std::memset(record, 0, 80);
  Put32(record, 12, 2 * b.fifoSamples);
  Put32(record, 40, 4 * b.config.racks);
  Put32(record, 44, 8 * b.config.racks);
  return 0;
}

// The framework's version, asked with any open board of the three families.
int32_t Tanq_GetVersions(TanqDevice device, void* record, void*, void*) {
  Call c("Tanq_GetVersions");
  if (c.Failed()) return c.status;
  Board& b = c.b;
  // Checks only that a handle is given and the current board is open, so an A or B structure
  // pointer is accepted, unlike with H_CALL.
  if (device == nullptr || !b.open) return kNotOpen;
  if (record == nullptr) return kBadArgument;
  Put32(record, 0, b.config.versionMajor);
  Put32(record, 4, b.config.versionMinor);
  return 0;
}

int32_t Tanq_AsyncIO(TanqDevice device, int32_t count, void* entries) {
  H_CALL("Tanq_AsyncIO");
  if (count < 0 || (count > 0 && entries == nullptr)) return kBadArgument;
  // One time serves every entry, so all outputs and inputs in the call take effect at the same
  // instant.
  double now = Now();
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* e = static_cast<uint8_t*>(entries) + i * kDataEntrySize_TanqApi;
    int32_t channel = Get16(e, 4);
    // Entries whose first 16-bit field is 1 are writes: channels 0 to 7 go through SetOutput and 8
    // to 13 through SetDigital. Any other entry is a read.
    if (Get16(e, 0) == 1) {
      int16_t v = static_cast<int16_t>(Get32(e, 8));
      if (channel >= 0 && channel < 8)
        SetOutput(b, channel, v, now, true);
      else if (channel >= 8 && channel < 14)
        SetDigital(b, channel - 8, static_cast<uint16_t>(v), now, true);
      else
        return kBadArgument;
    } else {
      int32_t v;
      if (channel >= 0 && channel < 8 * b.config.racks) {
        v = Measure(b, channel, now);
      } else if (channel >= 26 && channel < 26 + 3 * b.config.racks) {
        // Digital reads start at channel 26, three per rack. Ports 0 and 1 read digOut at 3*rack
        // and 3*rack+2, and port 2 reads 0. For example, channel 30 gives k 4, rack 1, port 1,
        // digOut[5].
        int32_t k = channel - 26, rack = k / 3, port = k % 3;
        v = port == 0 ? b.digOut[rack * 3] : port == 1 ? b.digOut[rack * 3 + 2] : 0;
        // Narrowed to 16 bits and widened back, so a value with bit 15 set comes back negative;
        // 0xFFFF reads as -1.
        v = static_cast<int16_t>(v);
      } else {
        return kBadArgument;
      }
      // Read results are written back into the caller's entry in place.
      Put32(e, 8, v);
    }
  }
  return 0;
}

int32_t Tanq_UpdateNow(TanqDevice device, void*) {
  H_CALL("Tanq_UpdateNow");
  (void)b;
  return 0;
}

int32_t Tanq_GetState(TanqDevice device, void* record) {
  H_CALL("Tanq_GetState");
  if (record == nullptr) return kBadArgument;
  int32_t request = Get32(record, 0);
  // Only requests 16 and 32 are recognised: 16 reports overflowBits, 32 reports clipBits and then
  // clears them, and any other request returns kBadArgument.
  if (request == 16) {
    Put32(record, 8, static_cast<int32_t>(b.overflowBits));
  } else if (request == 32) {
    // An indicator held by a head on the lines shows without a sample.
    for (int32_t rack = 0; rack < 2; ++rack)
      for (int32_t input = 0; input < 4; ++input)
        if (DrivenToFullScale(rack * 8 + input)) b.clipBits |= 1u << (rack * 16 + input);
    // Each indicator sets bit rack*16+input. For example, rack 1, input 2 sets bit 18.
    Put32(record, 12, static_cast<int32_t>(b.clipBits));
    b.clipBits = 0;
  } else {
    return kBadArgument;
  }
  return 0;
}

namespace {
// A linear search that returns the first channel matching both number and direction, so one number
// can appear once as an output and once as an input.
Channel* FindChannel(Board& b, int32_t number, bool output) {
  for (Channel& c : b.channels)
    if (c.number == number && c.output == output) return &c;
  return nullptr;
}
}  // namespace

int32_t Tanq_GetDataAvailable(TanqDevice device, int32_t count, void* entries) {
  H_CALL("Tanq_GetDataAvailable");
  if (count < 0 || (count > 0 && entries == nullptr)) return kBadArgument;
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* e = static_cast<uint8_t*>(entries) + i * kDataEntrySize_TanqApi;
    Channel* ch = FindChannel(b, Get16(e, 4), Get16(e, 0) == 1);
    // A channel that was never set up fails the whole call, and the entries before it are already
    // filled in.
    if (ch == nullptr) return kBadArgument;
    Put32(e, 8, static_cast<int32_t>(ch->fifo.size()));
  }
  return 0;
}

int32_t Tanq_ReadWriteFIFO(TanqDevice device, int32_t count, void* entries) {
  H_CALL("Tanq_ReadWriteFIFO");
  if (count < 0 || (count > 0 && entries == nullptr)) return kBadArgument;
  // Check every entry before anything moves.
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* e = static_cast<uint8_t*>(entries) + i * kDataEntrySize_TanqApi;
    bool out = Get16(e, 0) == 1;
    Channel* ch = FindChannel(b, Get16(e, 4), out);
    int32_t n = Get32(e, 8);
    // A null data address is refused only for outputs. A read with no address still takes its
    // samples off the FIFO and discards them.
    if (ch == nullptr || n < 0 || (n > 0 && GetAddress(e, 16) == nullptr && out)) return kBadArgument;
    if (!out && n > static_cast<int32_t>(ch->fifo.size())) return kNoData;
    // Output FIFOs hold at most fifoSamples here, with no spare sample of the kind WriteAB allows.
    if (out && static_cast<int64_t>(ch->fifo.size()) + n > b.fifoSamples) return kFifoFull;
  }
  for (int32_t i = 0; i < count; ++i) {
    uint8_t* e = static_cast<uint8_t*>(entries) + i * kDataEntrySize_TanqApi;
    bool out = Get16(e, 0) == 1;
    // Repeats the lookup from the first pass, which already found a channel for every entry.
    Channel* ch = FindChannel(b, Get16(e, 4), out);
    int32_t n = Get32(e, 8);
    int16_t* data = GetAddress(e, 16);
    if (out) {
      ch->fifo.insert(ch->fifo.end(), data, data + n);
    } else {
      for (int32_t k = 0; k < n; ++k) {
        if (data != nullptr) data[k] = ch->fifo.front();
        ch->fifo.pop_front();
      }
    }
  }
  return 0;
}

int32_t Tanq_Stop(TanqDevice device, void*) {
  H_CALL("Tanq_Stop");
  b.running = false;
  return 0;
}

int32_t Tanq_ResetChannels(TanqDevice device) {
  H_CALL("Tanq_ResetChannels");
  ResetRun(b);
  b.channels.clear();
  return 0;
}

int32_t Tanq_SetChannels(TanqDevice device, int32_t count, void* records) {
  H_CALL("Tanq_SetChannels");
  if (count < 1 || records == nullptr) return kBadArgument;
  // The old list is dropped first, so a bad record returns kBadArgument and leaves only the
  // records before it set up.
  ResetRun(b);
  b.channels.clear();
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* r = static_cast<const uint8_t*>(records) + i * kChannelRecordSize_TanqApi;
    Channel ch;
    ch.output = Get32(r, 4) == 1;
    ch.number = Get32(r, 8);
    // The period is the real at offset 48 times the integer at offset 80; for example, 0.5 and 4
    // give 2.0. A zero, negative or NaN product fails the check below.
    ch.period = GetReal(r, 48) * Get32(r, 80);
    // With one rack, valid outputs are 0 to 3 and 8 to 10, and valid inputs are 0 to 7 and 26 to
    // 28.
    bool valid = ch.output ? (ch.number >= 0 && ch.number < 4 * b.config.racks) ||
                                 (ch.number >= 8 && ch.number < 8 + 3 * b.config.racks)
                           : (ch.number >= 0 && ch.number < 8 * b.config.racks) ||
                                 (ch.number >= 26 && ch.number < 26 + 3 * b.config.racks);
    if (!valid || !(ch.period > 0.0)) return kBadArgument;
    b.channels.push_back(ch);
  }
  return 0;
}

int32_t Tanq_UpdateChannels(TanqDevice device) {
  H_CALL("Tanq_UpdateChannels");
  // Only reports whether any channels are set up; nothing is changed.
  return b.channels.empty() ? kBadArgument : 0;
}

int32_t Tanq_Start(TanqDevice device, void* record) {
  H_CALL("Tanq_Start");
  if (record == nullptr || b.channels.empty()) return kBadArgument;
  // The record's first two 32-bit fields become the two flags, in the order StartRun takes them
  // for Tanq-A and Tanq-B.
  StartRun(b, Get32(record, 0) != 0, Get32(record, 4) != 0);
  return 0;
}

int32_t Tanq_SingleScan(TanqDevice device, int32_t count, void* records) {
  H_CALL("Tanq_SingleScan");
  if (count < 1 || records == nullptr) return kBadArgument;
  int32_t points = 0;
  for (int32_t i = 0; i < count; ++i) {
    const uint8_t* r = static_cast<const uint8_t*>(records) + i * kScanRecordSize_TanqApi;
    int32_t n = Get32(r, 20);
    // Each record needs a non-negative point count and an interval of at least one tick.
    if (n < 0 || Get32(r, 24) < 1) return kBadArgument;
    // points is the largest count, and a record with fewer points drops out once k reaches its
    // count.
    if (n > points) points = n;
  }
  // The scan runs inside the call: the board produces its points ahead of
  // the program's clock, as the framework would block for them.
  double t0 = Now();
  std::fill(std::begin(b.loggedInRun), std::end(b.loggedInRun), false);
  for (int32_t k = 0; k < points; ++k) {
    // At each point, pass 0 handles outputs and pass 1 inputs, so an input at the same time sees
    // the output just set.
    for (int32_t pass = 0; pass < 2; ++pass) {
      for (int32_t i = 0; i < count; ++i) {
        const uint8_t* r = static_cast<const uint8_t*>(records) + i * kScanRecordSize_TanqApi;
        bool out = Get32(r, 0) == 1;
        if (out != (pass == 0) || k >= Get32(r, 20)) continue;
        int32_t number = Get32(r, 4);
        // Each record keeps its own spacing: point k falls k times its interval in kTickH ticks
        // after the call's start. For example, an interval of 10 gives 0, 10 and 20 ticks.
        double t = t0 + k * Get32(r, 24) * kTickH;
        int16_t* data = GetAddress(r, 32);
        // A record without a data address is skipped for every point.
        if (data == nullptr) continue;
        if (out) {
          if (number >= 0 && number < 8)
            SetOutput(b, number, data[k], t);
          else if (number >= 8 && number < 14)
            SetDigital(b, number - 8, static_cast<uint16_t>(data[k]), t);
        } else {
          // Inputs outside 0 to 15 read as 0, whatever the rack count.
          data[k] = number >= 0 && number < 16 ? Measure(b, number, t) : 0;
        }
      }
    }
  }
  return 0;
}
