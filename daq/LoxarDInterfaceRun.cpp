// The acquisition side of the LoxarD adapter: sequences, runs, data
// conversion, FIFO access, clipping and the run trace.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "core/Buffer.h"
#include "core/Decode.h"
#include "core/Hooks.h"
#include "core/RealTime.h"
#include "core/TellTaleFile.h"
#include "daq/LoxarDInterface.h"
#include "daq/LoxarDInterfacePrivate.h"
#include "loxard/LoxarD.h"
#include "numerics/VectorInt.h"

namespace loxard_adapter {

// The per-unit sequences and driver-order data vectors of the last run. ComputeSlots fills the
// slot and user arrays, and UserToLoxarDVector fills outputData and inputData. Index 0 is the
// master and index 1 the slave.
UnitSlots_LoxarDInterface UnitSlots[2];
// A single block held by the buffer layer under the name "LoxarDCache". It holds calibrated DA
// data, the AD data of a delayed pulsed run, and the samples of AD channels that have no caller
// buffer. CacheSamples counts int16 samples, not bytes.
int16_t* CacheBuffer = nullptr;
int32_t CacheSamples = 0;
// The slave delay in samples, set from a tell-tale file to a value from 1 to 1000, or 0 when the
// file is absent or its value is out of range.
int32_t FixAdcDelayOfSlave = 0;
// Cleared only by the tell-tale file LoxarDPulsedSlave.Off. While it is FALSE, any run that uses
// the slave becomes continuous, and a continuous slave reads its FIFO only when it both stimulates
// and samples real inputs.
bool AllowPulsedSlave = true;
// Turns on the run trace written through the hooks: channel lists at start, one line per poll and
// one per read.
bool WriteFifoCounter = false;

}  // namespace loxard_adapter

using namespace loxard_adapter;

namespace {

constexpr int32_t kChannels = 18;
constexpr int32_t kPositions = 8;
constexpr int32_t kMinimumCache = 65536;
// The device clock period of 5 µs. An interval of 0.0001 s becomes 20 ticks.
constexpr double kTick = 5.0e-6;

// One driver-order channel: its unit and its index in the caller's (active) channel list. The
// value {-1, -1} marks an unused entry.
struct Descr {
  int32_t unit;
  int32_t index;
};

// Built by FillDescr in driver order: unit 0 before unit 1, position by position, slot 1 before
// slot 2. UserToLoxarDVector depends on this order.
Descr DacDescr[kChannels], AdcDescr[kChannels];
int32_t ActiveDacChannelNumber = 0;
// Codes of the DA channels of the current run, in the caller's order. AppendToFifo scales and
// writes in this order.
int16_t ActiveDacChannels[kChannels];
int32_t ActiveAdcChannelNumber = 0;
// The AD channels of the run: the caller's codes first, then any codes added by AddMasterClock.
int16_t ActiveAdcChannels[kChannels];
// The caller's buffer index for each active AD channel. -1 means the channel has no caller buffer
// and reads into the cache.
int16_t ActiveAdcIndex[kChannels];
// 0 means no continuous run is active, 1 that one is initialized, 2 that it has been polled and 3
// that it has been stopped. GetReadAvailable reports nothing while this is 0.
uint8_t AqStatus = 0;
// The minimum sample count the last poll found on the units that read their FIFO. Each
// ReadFromFifo lowers it by the samples taken.
int32_t ActiveAvailable = 0;
int32_t FixAdcDelaySamples = 0;
// 0 means no slave delay. 2 means the slave's first FixAdcDelaySamples are still in its FIFO. 1
// means a continuous run has already dropped them.
uint8_t FixAdcDelayMode = 0;
double AqStartTime = 0.0, AqInterval = 0.0, AqLastDiff = 0.0;
int32_t AqTotalSamples = 0, AqCounter = 0;
// Where the samples of a pulsed run with a slave delay land before they
// are copied into the caller's buffers: behind the converted DA data.
int32_t PulsedAdcArea = 0;
// Samples of the slave that a delayed continuous run drops at its first
// read go here, never into the caller's buffers.
int16_t DiscardBuffer[kChannels][512];

// Outputs 6 and 7 and inputs 10 and 11 are digital, so no calibration is applied to their data.
bool IsDigitalDac(int32_t output) { return output == 6 || output == 7; }
bool IsDigitalAdc(int32_t input) { return input == 10 || input == 11; }

// A NaN or infinite offset from a blank calibration counts as 0.
double UsableOffset(double offset) { return std::isfinite(offset) ? offset : 0.0; }

// trunc of a value that may lie beyond the 32-bit range (a damaged
// calibration), kept where the 16-bit clipping still sees it as too large.
int32_t SafeTrunc(double v) {
  // NaN gives 0. Magnitudes beyond one million are pinned at ±1000000, so an offset of 1e300
  // becomes 1000000 and not an undefined integer conversion.
  if (!std::isfinite(v)) return 0;
  if (v > 1.0e6) return 1000000;
  if (v < -1.0e6) return -1000000;
  return static_cast<int32_t>(std::trunc(v));
}

// Resets only the sequence: slot numbers become 0 and user indexes -1. Data pointers and counts
// are left alone.
void ClearSlots(UnitSlots_LoxarDInterface& s) {
  for (int32_t p = 0; p < kPositions; ++p) {
    s.inputSlot1[p] = s.inputSlot2[p] = s.outputSlot1[p] = s.outputSlot2[p] = 0;
    s.outputUser1[p] = s.outputUser2[p] = s.inputUser1[p] = s.inputUser2[p] = -1;
  }
}

// Takes slot 1 at the unit's position when free, else slot 2, else slot 1
// of the next position. FALSE beyond the last position.
bool PlaceFree(int32_t* user1, int32_t* user2, int32_t& position, int32_t& slot) {
  if (user1[position] < 0) {
    slot = 1;
  } else if (user2[position] < 0) {
    slot = 2;
  } else {
    // Positions of a unit only grow, so the next position is still empty and its slot 1 is free.
    if (++position >= kPositions) return false;
    slot = 1;
  }
  return true;
}

// Collects, in driver order, every channel placed up to each unit's last used position. At most
// kChannels entries are written and the rest stay {-1, -1}.
void FillDescr(Descr* descr, const UnitSlots_LoxarDInterface* slots, const int32_t* positions, bool output) {
  for (int32_t i = 0; i < kChannels; ++i) descr[i] = {-1, -1};
  int32_t n = 0;
  for (int32_t u = 0; u < ActiveUnits; ++u)
    for (int32_t p = 0; p <= positions[u] && p < kPositions; ++p) {
      int32_t a = output ? slots[u].outputUser1[p] : slots[u].inputUser1[p];
      int32_t b = output ? slots[u].outputUser2[p] : slots[u].inputUser2[p];
      if (a >= 0 && n < kChannels) descr[n++] = {u, a};
      if (b >= 0 && n < kChannels) descr[n++] = {u, b};
    }
}

// Places DA and AD codes into the two slots of each unit's positions and stores each code's list
// index as the user. On any code out of range or beyond ActiveUnits, on more than 8 positions or
// on bad counts it returns FALSE, leaving the records already cleared.
bool ComputeSlots(int32_t daCount, const int16_t* daCodes, int32_t adCount, const int16_t* adCodes,
                  int32_t& sequenceCount, UnitSlots_LoxarDInterface* slots) {
  for (int32_t i = 0; i < kChannels; ++i) DacDescr[i] = AdcDescr[i] = {-1, -1};
  for (int32_t u = 0; u < 2; ++u) ClearSlots(slots[u]);
  if (daCount < 0 || adCount < 0 || daCount > kChannels || adCount > kChannels) return false;
  int32_t positions[2] = {0, 0};
  for (int32_t i = 0; i < daCount; ++i) {
    int32_t code = daCodes[i], unit = 0, output = 0, slot = 0;
    if (code < 0 || code > 13) return false;
    GetDacProperties(code, unit, output);
    if (unit >= ActiveUnits) return false;
    UnitSlots_LoxarDInterface& s = slots[unit];
    if (!PlaceFree(s.outputUser1, s.outputUser2, positions[unit], slot)) return false;
    int32_t p = positions[unit];
    (slot == 1 ? s.outputUser1 : s.outputUser2)[p] = i;
    (slot == 1 ? s.outputSlot1 : s.outputSlot2)[p] = output;
  }
  FillDescr(DacDescr, slots, positions, true);
  // One position more than the highest used. Three outputs on one unit fill position 0 slots 1 and
  // 2, then position 1 slot 1, giving 2.
  sequenceCount = 1 + std::max(positions[0], positions[1]);
  positions[0] = positions[1] = 0;
  for (int32_t i = 0; i < adCount; ++i) {
    int32_t code = adCodes[i], unit = 0, input = 0, slot = 0;
    if (code < 0 || code > 21) return false;
    GetAdcProperties(code, unit, input);
    if (unit >= ActiveUnits) return false;
    UnitSlots_LoxarDInterface& s = slots[unit];
    // Codes 16 and 17 take the first free slot. Every other code has a fixed slot: 2 for input 9
    // or an odd code, else 1. When that slot is taken the code moves to the next position, so two
    // even codes of one unit end at positions 0 and 1.
    if (code == 16 || code == 17) {
      if (!PlaceFree(s.inputUser1, s.inputUser2, positions[unit], slot)) return false;
    } else {
      slot = input == 9 || code % 2 == 1 ? 2 : 1;
      if ((slot == 1 ? s.inputUser1 : s.inputUser2)[positions[unit]] >= 0 && ++positions[unit] >= kPositions)
        return false;
    }
    int32_t p = positions[unit];
    (slot == 1 ? s.inputUser1 : s.inputUser2)[p] = i;
    (slot == 1 ? s.inputSlot1 : s.inputSlot2)[p] = input;
  }
  FillDescr(AdcDescr, slots, positions, false);
  // The sequence is as long as the longer of the DA and AD placements.
  sequenceCount = std::max(sequenceCount, 1 + std::max(positions[0], positions[1]));
  return true;
}

// The unit's buffers in driver order; -14 when a channel that has a
// buffer index has no buffer.
int32_t UserToLoxarDVector(int32_t unit, const Descr* descr, int16_t* const* buffers, int16_t** vector,
                           int32_t& count) {
  // The vector is compacted to the unit's channels. count is the number of entries, and a channel
  // with index -1 gets a null entry.
  for (int32_t i = 0; i < kChannels; ++i) vector[i] = nullptr;
  count = 0;
  for (int32_t i = 0; i < kChannels; ++i) {
    if (descr[i].unit != unit) continue;
    int16_t* buffer = nullptr;
    if (descr[i].index >= 0) {
      buffer = buffers[descr[i].index];
      if (buffer == nullptr) return InternalError_LoxarDInterface;
    }
    vector[count++] = buffer;
  }
  return 0;
}

// size is in samples, with a floor of 65536. The upper bound keeps the byte count (size × 2)
// within int32. An existing block that is large enough is reused; a smaller one is freed first.
bool CreateCacheBuffer(int64_t size) {
  if (size < kMinimumCache) size = kMinimumCache;
  if (size > INT32_MAX / 2 - 4096) return false;
  if (CacheSamples < size) DeleteCacheBuffer();
  if (CacheBuffer != nullptr) return true;
  BufferHandle buffer = Lookup_Buffer("LoxarDCache");
  // The buffer is created only if the lookup finds none. If allocation fails, the buffer is
  // deleted, so CacheBuffer stays null.
  if (buffer == nullptr) buffer = Create_Buffer("LoxarDCache", OneBlock_Buffer);
  if (buffer == nullptr) return false;
  void* block = nullptr;
  AllocateBlock_Buffer(buffer, static_cast<int32_t>(size * 2), block);
  if (block == nullptr) {
    Delete_Buffer(buffer);
    return false;
  }
  CacheBuffer = static_cast<int16_t*>(block);
  CacheSamples = static_cast<int32_t>(size);
  return true;
}

// Converts the DA data of the channels into the cache (digital channels
// and uncalibrated data keep the caller's buffers).
int32_t ScaleOutputData(int32_t count, int32_t samples, const int16_t* codes, int16_t* const* source,
                        int16_t** vector) {
  // Each calibrated channel takes the next samples-long piece of the cache, so the cache must hold
  // count × samples samples. The callers size or check it before calling.
  int16_t* write = CacheBuffer;
  for (int32_t i = 0; i < count; ++i) {
    int32_t unit = 0, output = 0;
    GetDacProperties(codes[i], unit, output);
    // By default the caller's buffer is written unchanged. Only analog outputs 1-5 of units 0 and
    // 1 are redirected to a converted copy.
    vector[i] = source[i];
    if (!ScaleDacData_LoxarDInterface || IsDigitalDac(output) || output > 5 || unit > 1) continue;
    if (source[i] == nullptr || write == nullptr) return InternalError_LoxarDInterface;
    // With the nominal scale 0.0003125, the factor 3200 × s is 1.0. In the offset-only path an
    // offset of 0.01 V becomes −32 units.
    double s = UsableScale(UnitDescr[unit].dacScale[output - 1]);
    double o = UsableOffset(UnitDescr[unit].dacOffset[output - 1]);
    if (InternalScaling)
      Scale_VectorInt(source[i], write, samples, 3200.0 * s, -3200.0 * o, true);
    else
      Offset_VectorInt(source[i], write, samples, -SafeTrunc(3200.0 * o), true);
    vector[i] = write;
    write += samples;
  }
  return 0;
}

// Converts AD data in place after it has been read. Channels that point into the cache are skipped
// because no caller sees them.
void ScaleInputData(int32_t count, int32_t samples, const int16_t* codes, int16_t* const* vector) {
  if (!ScaleAdcData_LoxarDInterface || samples <= 0) return;
  for (int32_t i = 0; i < count; ++i) {
    int16_t* buffer = vector[i];
    if (buffer == nullptr || buffer == CacheBuffer) continue;
    int32_t unit = 0, input = 0;
    GetAdcProperties(codes[i], unit, input);
    if (IsDigitalAdc(input) || input > 9 || unit > 1) continue;
    // Inputs 1-9 index entries 0-8 of the unit's calibration. In the offset-only path, an offset
    // of 0.01 V at the nominal scale gives 0.01 / 0.0003125 = 32 units.
    double s = UsableScale(UnitDescr[unit].adcScale[input - 1]);
    double o = UsableOffset(UnitDescr[unit].adcOffset[input - 1]);
    if (InternalScaling)
      Scale_VectorInt(buffer, buffer, samples, 3200.0 * s, 3200.0 * o, true);
    else
      Offset_VectorInt(buffer, buffer, samples, SafeTrunc(o / s), true);
  }
}

void MakeInDataVector(int16_t* const* buffers, int16_t** vector) {
  for (int32_t i = 0; i < ActiveAdcChannelNumber; ++i) {
    int32_t index = ActiveAdcIndex[i];
    int16_t* buffer = index >= 0 && buffers != nullptr ? buffers[index] : nullptr;
    // Every channel without a caller buffer reads into the start of the cache. Such channels share
    // that space and overwrite each other.
    vector[i] = buffer != nullptr ? buffer : CacheBuffer;
  }
}

// Rebuilds each unit's driver-order output vector and writes samples per channel to the unit's
// FIFO. Units without outputs are skipped.
int32_t WriteToFifo(int32_t samples, int16_t* const* vector) {
  if (Device_LoxarDInterface == nullptr) return DriverNotOpened_LoxarDInterface;
  for (int32_t u = 0; u < ActiveUnits; ++u) {
    int32_t n = 0;
    int32_t status = UserToLoxarDVector(u, DacDescr, vector, UnitSlots[u].outputData, n);
    if (status != 0) return status;
    UnitSlots[u].outputCount = n;
    if (n > 0 && samples > 0) LoxarD_ContinuousOutputWrite(Device_LoxarDInterface, u, samples, UnitSlots[u].outputData);
  }
  return 0;
}

// Adds an AD channel that the caller did not ask for, with no buffer. Its unit is taken as code /
// 8, which fits the codes 0 and u × 8 used here. At most kChannels channels are kept; StartStim
// allows only 16 caller codes, which leaves room for the two codes that may be added.
void AppendAdc(int32_t code) {
  if (ActiveAdcChannelNumber >= kChannels) return;
  ActiveAdcChannels[ActiveAdcChannelNumber] = static_cast<int16_t>(code);
  ActiveAdcIndex[ActiveAdcChannelNumber] = -1;
  ++ActiveAdcChannelNumber;
  int32_t unit = code / 8;
  ++UnitSlots[unit].inputCount;
  ++UnitSlots[unit].realAdcCount;
}

// Completes the channel lists: every unit that stimulates also samples,
// and in a continuous run the master always samples.
void AddMasterClock(int32_t daCount, const int16_t* daCodes, int32_t adCount, const int16_t* adCodes,
                    int16_t* const* adBuffers, int32_t daSamples, int32_t adSamples, double duration, bool& pulsed) {
  ActiveAdcChannelNumber = adCount;
  for (int32_t i = 0; i < adCount; ++i) {
    ActiveAdcChannels[i] = adCodes[i];
    ActiveAdcIndex[i] = static_cast<int16_t>(i);
  }
  // A single AD channel with no buffer counts as an added channel and reads into the cache.
  if (adCount == 1 && (adBuffers == nullptr || adBuffers[0] == nullptr)) ActiveAdcIndex[0] = -1;
  for (UnitSlots_LoxarDInterface& s : UnitSlots) {
    s.outputCount = s.inputCount = s.realAdcCount = 0;
    s.readFifo = false;
  }
  for (int32_t i = 0; i < daCount; ++i) {
    int32_t unit = 0, output = 0;
    GetDacProperties(daCodes[i], unit, output);
    if (unit < 2) ++UnitSlots[unit].outputCount;
  }
  for (int32_t i = 0; i < adCount; ++i) {
    int32_t unit = 0, input = 0;
    GetAdcProperties(adCodes[i], unit, input);
    if (unit > 1) continue;
    ++UnitSlots[unit].inputCount;
    if (input != 9) ++UnitSlots[unit].realAdcCount;
  }
  bool slaveUsed = UnitSlots[1].outputCount > 0 || UnitSlots[1].inputCount > 0;
  // Limits for pulsed runs. A run of 0.2 s or more at 0.0001 s per sample (2000 or more samples)
  // runs continuously, and so does one with too many samples or a slave that pulsed runs may not
  // use.
  if (duration > 0.2 || daSamples > MaxPulseDacSamples || adSamples > MaxPulseAdcSamples ||
      (slaveUsed && !AllowPulsedSlave))
    pulsed = false;
  for (int32_t u = 0; u < ActiveUnits; ++u) {
    UnitSlots_LoxarDInterface& s = UnitSlots[u];
    if (s.outputCount == 0 && s.inputCount == 0) continue;
    // In a continuous run every unit that only stimulates also samples its AD code u × 8.
    if (!pulsed && s.inputCount == 0) AppendAdc(u * 8);
    s.readFifo = pulsed || u == 0 || AllowPulsedSlave || (s.outputCount > 0 && s.realAdcCount > 0);
  }
  bool any = UnitSlots[0].readFifo || UnitSlots[1].readFifo;
  // A continuous run always reads the master. If unit 0 has no channels, it gets AD code 0 and is
  // marked for reading. The same happens when no unit reads at all.
  if (!any || (!UnitSlots[0].readFifo && !pulsed)) {
    UnitSlots[0].readFifo = true;
    AppendAdc(0);
  }
}

// ---- Run trace -------------------------------------------------------------------

void TraceChannels(bool stimulate) {
  // Writes three lines. The DA and AD lines list m (master) or s (slave) and a letter per channel:
  // T, D or E for outputs 5-7 and the digit output − 1 otherwise; M, D or E for inputs 9-11 and
  // the digit input − 1 otherwise. The third line says which units read their FIFO.
  char line[256];
  WriteLn_Hooks();
  Assign_Strings(line, "DA:");
  if (!stimulate || ActiveDacChannelNumber == 0) Concat_Strings(line, " none");
  for (int32_t i = 0; stimulate && i < ActiveDacChannelNumber; ++i) {
    int32_t unit = 0, output = 0;
    GetDacProperties(ActiveDacChannels[i], unit, output);
    char c[2] = {static_cast<char>(output == 5 ? 'T' : output == 6 ? 'D' : output == 7 ? 'E' : '0' + output - 1), 0};
    Concat_Strings(line, unit == 0 ? " m" : " s");
    Concat_Strings(line, c);
  }
  WriteLine_Hooks(line);
  Assign_Strings(line, "AD:");
  if (ActiveAdcChannelNumber == 0) Concat_Strings(line, " none");
  for (int32_t i = 0; i < ActiveAdcChannelNumber; ++i) {
    int32_t unit = 0, input = 0;
    GetAdcProperties(ActiveAdcChannels[i], unit, input);
    char c[2] = {static_cast<char>(input == 9 ? 'M' : input == 10 ? 'D' : input == 11 ? 'E' : '0' + input - 1), 0};
    Concat_Strings(line, unit == 0 ? " m" : " s");
    Concat_Strings(line, c);
  }
  WriteLine_Hooks(line);
  Assign_Strings(line, "FIFO:  ");
  for (int32_t u = 0; u < ActiveUnits; ++u) {
    Concat_Strings(line, UnitSlots[u].readFifo ? "read" : "skip");
    Concat_Strings(line, "                ");
  }
  WriteLine_Hooks(line);
}

// One line per poll: the counter, each unit's channel kind and raw available count, then total
// samples, elapsed and expected seconds and their difference. JUMP marks a change of more than 10
// ms against the previous poll, and OVERFLOW-n marks each unit whose FIFO overflowed.
void TracePoll(const int32_t* rawAvailable, int32_t available) {
  char line[512] = "";
  Integer_Decode(AqCounter + 1, line, 6);
  Concat_Strings(line, " ");
  for (int32_t u = 0; u < ActiveUnits; ++u) {
    const UnitSlots_LoxarDInterface& s = UnitSlots[u];
    Concat_Strings(line, s.outputCount > 0 && s.inputCount > 0 ? "       DA_AD:"
                         : s.inputCount > 0                    ? "       ___AD:"
                         : s.outputCount > 0                   ? "       DA___:"
                                                               : "       _____:");
    Integer_Decode(rawAvailable[u], line, 7);
  }
  int32_t total = AqTotalSamples + available;
  double elapsed = GetTime_RealTime() - AqStartTime, expected = total * AqInterval, difference = elapsed - expected;
  Concat_Strings(line, " =>");
  Integer_Decode(total, line, 12);
  Concat_Strings(line, ", ");
  Fixed_Decode(elapsed, line, 7, 3);
  Concat_Strings(line, ", ");
  Fixed_Decode(expected, line, 7, 3);
  Concat_Strings(line, ",");
  Fixed_Decode(difference, line, 7, 3);
  if (std::fabs(difference - AqLastDiff) > 0.01 && AqTotalSamples > 0) Concat_Strings(line, "  JUMP");
  for (int32_t u = 0; u < ActiveUnits; ++u)
    if (UnitDescr[u].overflowSeen) {
      Concat_Strings(line, "  OVERFLOW-");
      Integer_Decode(u + 1, line, 0);
    }
  WriteLine_Hooks(line);
  AqLastDiff = difference;
}

// READ OVERFLOW marks a read of more samples than the last poll reported.
void TraceRead(int32_t samples, int32_t availableBefore) {
  char line[256] = "";
  Integer_Decode(AqCounter, line, 6);
  Concat_Strings(line, " ReadFromFifo: ");
  Integer_Decode(samples, line, 6);
  Concat_Strings(line, ", ");
  Integer_Decode(availableBefore, line, 6);
  if (samples > availableBefore) Concat_Strings(line, "   READ OVERFLOW");
  WriteLine_Hooks(line);
}

}  // namespace

namespace loxard_adapter {

void ClearSlotRecords() {
  for (UnitSlots_LoxarDInterface& s : UnitSlots) {
    ClearSlots(s);
    for (int32_t i = 0; i < kChannels; ++i) s.outputData[i] = s.inputData[i] = nullptr;
    s.outputCount = s.inputCount = s.realAdcCount = 0;
    s.readFifo = false;
  }
}

// Called when the module starts up or the device changes. It reads the tell-tale files again each
// time, so creating or removing one takes effect at the next call.
void InitRunVariables() {
  ClearSlotRecords();
  for (int32_t i = 0; i < kChannels; ++i) DacDescr[i] = AdcDescr[i] = {-1, -1};
  ActiveDacChannelNumber = ActiveAdcChannelNumber = 0;
  AqStatus = 0;
  ActiveAvailable = 0;
  FixAdcDelaySamples = 0;
  FixAdcDelayMode = 0;
  AqStartTime = AqInterval = AqLastDiff = 0.0;
  AqTotalSamples = AqCounter = 0;
  WriteFifoCounter = Exists_TellTaleFile("LoxarDWriteFifoCounter.On");
  AllowPulsedSlave = !Exists_TellTaleFile("LoxarDPulsedSlave.Off");
  FixAdcDelayOfSlave = 0;
  if (Exists_TellTaleFile("LoxarDAdcDelaySlave.On")) {
    // Rounded to the nearest sample, so 2.6 gives 3. Values outside 1-1000 give no delay.
    double delay = std::nearbyint(Number_TellTaleFile("LoxarDAdcDelaySlave.On"));
    FixAdcDelayOfSlave = delay > 0.0 && delay <= 1000.0 ? static_cast<int32_t>(delay) : 0;
  }
}

void DeleteCacheBuffer() {
  // Frees the block by deleting the named buffer, which works even when CacheBuffer is already
  // null.
  BufferHandle buffer = Lookup_Buffer("LoxarDCache");
  if (buffer != nullptr) Delete_Buffer(buffer);
  CacheBuffer = nullptr;
  CacheSamples = 0;
}

}  // namespace loxard_adapter

// Any unit number other than 1 returns the master's record.
const UnitSlots_LoxarDInterface& Slots_LoxarDInterface(int32_t unit) { return UnitSlots[unit == 1 ? 1 : 0]; }

// Works on a local copy, so the UnitSlots of the running acquisition stay untouched. Each
// channel's result is the 1-based first position whose slot 1 or 2 holds its output or input
// number, or 0 if none does. Null slot arrays are allowed.
bool GetSlots_LoxarDInterface(int32_t daCount, int32_t adCount, const int16_t* daCodes, const int16_t* adCodes,
                              int16_t* daSlots, int16_t* adSlots, int32_t& sequenceCount) {
  UnitSlots_LoxarDInterface scratch[2];
  if ((daCount > 0 && daCodes == nullptr) || (adCount > 0 && adCodes == nullptr)) return false;
  if (!ComputeSlots(daCount, daCodes, adCount, adCodes, sequenceCount, scratch)) return false;
  for (int32_t i = 0; i < daCount; ++i) {
    int32_t unit = 0, output = 0;
    GetDacProperties(daCodes[i], unit, output);
    int16_t slot = 0;
    for (int32_t p = 0; p < kPositions && slot == 0; ++p)
      if (scratch[unit].outputSlot1[p] == output || scratch[unit].outputSlot2[p] == output)
        slot = static_cast<int16_t>(p + 1);
    if (daSlots != nullptr) daSlots[i] = slot;
  }
  for (int32_t i = 0; i < adCount; ++i) {
    int32_t unit = 0, input = 0;
    GetAdcProperties(adCodes[i], unit, input);
    int16_t slot = 0;
    for (int32_t p = 0; p < kPositions && slot == 0; ++p)
      if (scratch[unit].inputSlot1[p] == input || scratch[unit].inputSlot2[p] == input)
        slot = static_cast<int16_t>(p + 1);
    if (adSlots != nullptr) adSlots[i] = slot;
  }
  return true;
}

// TRUE as soon as one DA code maps to the unit. Null codes give FALSE.
bool UnitHasActiveDac_LoxarDInterface(int32_t unit, int32_t daCount, const int16_t* daCodes) {
  if (daCodes == nullptr) return false;
  for (int32_t i = 0; i < daCount; ++i) {
    int32_t u = 0, output = 0;
    GetDacProperties(daCodes[i], u, output);
    if (u == unit) return true;
  }
  return false;
}

int32_t StartStimAndSample_LoxarDInterface(int32_t daCount, int32_t adCount, int32_t daSamples, int32_t adSamples,
                                           const int16_t* daCodes, const int16_t* adCodes, double interval,
                                           int16_t* const* daBuffers, int16_t* const* adBuffers, bool& pulsed,
                                           bool triggered, bool stimulate) {
  if (Device_LoxarDInterface == nullptr) return DriverNotOpened_LoxarDInterface;
  // After a file I/O failure the device is reopened with match mode 3, so only a device with an
  // equal device number is accepted.
  if (FileIOFailed) {
    int32_t status = Open_LoxarDInterface(0, 3);
    if (status != 0) return status;
  }
  // Every unit can take its channels at most once per slot: longer lists
  // or codes beyond the device's units cannot be placed.
  if (daCount < 0 || adCount < 0 || daCount > kChannels || adCount > kChannels - 2) return SlotError_LoxarDInterface;
  if ((daCount > 0 && daCodes == nullptr) || (adCount > 0 && adCodes == nullptr)) return InternalError_LoxarDInterface;
  // Negative sample counts are treated as 0.
  if (daSamples < 0) daSamples = 0;
  if (adSamples < 0) adSamples = 0;
  AqStatus = 0;

  // The slave's converters start later than the master's: a delayed run
  // acquires more samples and drops the slave's first ones.
  FixAdcDelayMode = 0;
  // Triggered runs add one sample. With a slave delay of 2 the total is 3, and 1000 AD samples
  // become an AD run of 1003. This applies only when two units are active and the slave samples.
  FixAdcDelaySamples = FixAdcDelayOfSlave + (triggered ? 1 : 0);
  if (FixAdcDelaySamples > 0 && ActiveUnits > 1)
    for (int32_t i = 0; i < adCount; ++i) {
      int32_t unit = 0, input = 0;
      GetAdcProperties(adCodes[i], unit, input);
      if (unit == 1) FixAdcDelayMode = 2;
    }
  int32_t adRun = FixAdcDelayMode > 0 ? adSamples + FixAdcDelaySamples : adSamples;

  int32_t runLength = adRun;
  // A run without stimulation drops all DA channels. Otherwise the run lasts as long as the longer
  // of the DA and AD data.
  if (!stimulate) {
    daCount = 0;
    daSamples = 0;
  } else {
    for (int32_t i = 0; i < daCount; ++i) ActiveDacChannels[i] = daCodes[i];
    runLength = std::max(adRun, daSamples);
  }
  ActiveDacChannelNumber = daCount;
  ActiveAvailable = 0;
  if (runLength > RequestFifoLength) return FifoOverflow_LoxarDInterface;

  // runLength ≥ daSamples, so the DA area holds daCount × daSamples converted samples. A delayed
  // run reserves adRun samples behind it for each possible channel.
  int64_t daArea = int64_t(runLength) * std::max(daCount, 1);
  int64_t size = daArea + (FixAdcDelayMode > 0 ? int64_t(adRun) * kChannels : 0);
  if (!CreateCacheBuffer(size)) return AllocationError_LoxarDInterface;
  PulsedAdcArea = static_cast<int32_t>(std::max<int64_t>(daArea, 0));

  // Triggered runs are always continuous.
  if (triggered) pulsed = false;
  AddMasterClock(daCount, daCodes, adCount, adCodes, adBuffers, daSamples, adRun, runLength * interval, pulsed);
  bool delayedPulse = pulsed && FixAdcDelayMode > 0;

  int16_t* inVector[kChannels] = {};
  MakeInDataVector(adBuffers, inVector);
  // In a delayed pulsed run, channel i is given its own adRun samples in the cache, at
  // PulsedAdcArea + i × adRun.
  if (delayedPulse)
    for (int32_t i = 0; i < ActiveAdcChannelNumber; ++i)
      inVector[i] = CacheBuffer + PulsedAdcArea + int64_t(i) * adRun;
  int16_t* outVector[kChannels] = {};
  if (stimulate && daCount > 0) {
    if (daBuffers == nullptr) return InternalError_LoxarDInterface;
    int32_t status = ScaleOutputData(daCount, daSamples, daCodes, daBuffers, outVector);
    if (status != 0) return status;
  }

  int32_t sequenceCount = 1;
  // Uses the active lists, including added AD channels. This fills UnitSlots, DacDescr and
  // AdcDescr.
  if (!ComputeSlots(daCount, ActiveDacChannels, ActiveAdcChannelNumber, ActiveAdcChannels, sequenceCount, UnitSlots))
    return SlotError_LoxarDInterface;
  double ticksReal = std::nearbyint(interval / kTick);
  // The check !(ticksReal >= 1) also catches NaN, so a zero, negative or NaN interval runs at 1
  // tick. More than 1e9 ticks are capped.
  int32_t ticks = !(ticksReal >= 1.0) ? 1 : ticksReal > 1.0e9 ? 1000000000 : static_cast<int32_t>(ticksReal);

  // From here inputCount and outputCount hold the unit's driver-order entry counts, including
  // added channels.
  for (int32_t u = 0; u < ActiveUnits; ++u) {
    int32_t n = 0;
    int32_t status = UserToLoxarDVector(u, DacDescr, outVector, UnitSlots[u].outputData, n);
    if (status != 0) return status;
    UnitSlots[u].outputCount = n;
    status = UserToLoxarDVector(u, AdcDescr, inVector, UnitSlots[u].inputData, n);
    if (status != 0) return status;
    UnitSlots[u].inputCount = n;
  }
  if (WriteFifoCounter && !pulsed) TraceChannels(stimulate);

  for (int32_t u = 0; u < ActiveUnits; ++u) {
    UnitSlots_LoxarDInterface& s = UnitSlots[u];
    if (s.outputCount == 0 && s.inputCount == 0) continue;
    int32_t status;
    // A pulsed run finishes each unit's whole stimulation and sampling in this call. A continuous
    // run only initializes the units, and only the master gets the trigger flag.
    if (pulsed) {
      status = LoxarD_Pulse(Device_LoxarDInterface, u, sequenceCount, s.inputSlot1, s.inputSlot2, s.outputSlot1,
                            s.outputSlot2, ticks, s.outputCount > 0 ? daSamples : 0, s.outputData,
                            s.inputCount > 0 ? adRun : 0, s.inputData);
    } else {
      status = LoxarD_ContinuousInitialize(Device_LoxarDInterface, u, sequenceCount, s.inputSlot1, s.inputSlot2,
                                           s.outputSlot1, s.outputSlot2, ticks, u == 0 && triggered ? 1 : 0, 0);
      if (status == 0) AqStatus = 1;
    }
    // The first unit that fails stops the start. Units already initialized stay so.
    if (CallFailed(status)) return status;
  }

  int32_t status = 0;
  if (pulsed) {
    if (delayedPulse) {
      // Out of the cache into the caller's buffers: the slave's samples
      // from the delay on, the master's from the start.
      for (int32_t i = 0; i < ActiveAdcChannelNumber; ++i) {
        int32_t index = ActiveAdcIndex[i];
        int16_t* target = index >= 0 && adBuffers != nullptr ? adBuffers[index] : nullptr;
        if (target == nullptr) continue;
        int32_t unit = 0, input = 0;
        GetAdcProperties(ActiveAdcChannels[i], unit, input);
        // Only adSamples are copied. With a delay of 3, the slave gets cache samples 3-1002 and
        // the master 0-999.
        std::memcpy(target, inVector[i] + (unit == 1 ? FixAdcDelaySamples : 0), size_t(adSamples) * 2);
        inVector[i] = target;
      }
    }
    // A pulsed run is complete, so later polls and reads must not subtract the delay.
    FixAdcDelayMode = 0;
    ScaleInputData(ActiveAdcChannelNumber, adSamples, ActiveAdcChannels, inVector);
  } else {
    // The order matters: arm, then preload the DA data, then start. Each step runs only if the one
    // before it succeeded, and the first failing status is returned.
    status = LoxarD_ContinuousArm(Device_LoxarDInterface);
    if (!CallFailed(status) && stimulate && daCount > 0) status = WriteToFifo(daSamples, outVector);
    if (!CallFailed(status)) status = LoxarD_ContinuousStart(Device_LoxarDInterface);
    CallFailed(status);
  }
  // These are the reference values for the timing trace of the polls that follow.
  AqStartTime = GetTime_RealTime();
  AqLastDiff = 0.0;
  AqInterval = interval;
  AqTotalSamples = AqCounter = 0;
  return status;
}

int32_t AppendToFifo_LoxarDInterface(int32_t samples, int16_t* const* daBuffers) {
  if (Device_LoxarDInterface == nullptr) return DriverNotOpened_LoxarDInterface;
  // With no samples or no DA channels in the run, nothing is appended and 0 is returned.
  if (samples <= 0 || ActiveDacChannelNumber == 0) return 0;
  if (daBuffers == nullptr) return InternalError_LoxarDInterface;
  // The converted data go through the cache: more than it holds cannot be
  // appended in one piece.
  if (ScaleDacData_LoxarDInterface && int64_t(samples) * ActiveDacChannelNumber > CacheSamples)
    return FifoOverflow_LoxarDInterface;
  // Converted data follow ActiveDacChannels, the order the run was started with, so daBuffers must
  // hold the DA channels in that same order.
  int16_t* vector[kChannels] = {};
  int32_t status = ScaleOutputData(ActiveDacChannelNumber, samples, ActiveDacChannels, daBuffers, vector);
  if (status != 0) return status;
  return WriteToFifo(samples, vector);
}

// Polls each unit's FIFO and reports the smallest sample count among the units that read. For
// example, a master at 500 and a slave at 480 give 480.
int32_t GetReadAvailable_LoxarDInterface(int32_t& available, bool& overflow) {
  available = 0;
  overflow = false;
  if (Device_LoxarDInterface == nullptr) return DriverNotOpened_LoxarDInterface;
  if (AqStatus == 0) return 0;
  AqStatus = 2;
  int32_t rawAvailable[2] = {0, 0};
  bool first = true;
  for (int32_t u = 0; u < ActiveUnits; ++u) {
    UnitRecord& r = UnitDescr[u];
    int32_t unitStatus = 0, clipping = 0, in = 0, out = 0;
    int32_t status = LoxarD_ContinuousGetUnitStatus(Device_LoxarDInterface, u, -1, &unitStatus, &clipping, &in, &out);
    if (CallFailed(status)) return status;
    r.unitStatus = unitStatus;
    r.outputSpace = out;
    if (unitStatus != 0) {
      // A FIFO overflow is recorded and not returned as an error. It sets overflow only for a unit
      // that reads its FIFO. Any other unit status ends the poll.
      if (unitStatus != LoxarD_ERROR_FifoOverflow()) {
        CallFailed(unitStatus);
        return unitStatus;
      }
      r.overflowSeen = true;
      if (UnitSlots[u].readFifo) overflow = true;
    }
    // Clipping bits add up across polls until ReadClippingAndClear takes them.
    r.clipMask = static_cast<uint16_t>(r.clipMask | clipping);
    rawAvailable[u] = in;
    // While mode is 2, every unit's count drops by the delay (slave 480 with delay 3 gives 477),
    // and counts below the delay give 0. In mode 1 only the master's count is reduced.
    if (FixAdcDelayMode > 0 && in > 0 && (FixAdcDelayMode == 2 || u == 0))
      in = in > FixAdcDelaySamples ? in - FixAdcDelaySamples : 0;
    r.inputAvailable = in;
    if (UnitSlots[u].readFifo) {
      available = first ? in : std::min(available, in);
      first = false;
    }
  }
  if (WriteFifoCounter) TracePoll(rawAvailable, available);
  ++AqCounter;
  ActiveAvailable = available;
  return 0;
}

int32_t ReadFromFifo_LoxarDInterface(int32_t samples, int16_t* const* adBuffers) {
  if (samples <= 0) return 0;
  if (Device_LoxarDInterface == nullptr) return DriverNotOpened_LoxarDInterface;
  int16_t* inVector[kChannels] = {};
  MakeInDataVector(adBuffers, inVector);
  for (int32_t i = 0; i < ActiveAdcChannelNumber; ++i)
    if (inVector[i] == CacheBuffer && samples > CacheSamples) return FifoOverflow_LoxarDInterface;
  int32_t availableBefore = ActiveAvailable;
  for (int32_t u = 0; u < ActiveUnits; ++u) {
    int32_t n = 0;
    int32_t status = UserToLoxarDVector(u, AdcDescr, inVector, UnitSlots[u].inputData, n);
    if (status != 0) return status;
    if (n == 0) continue;
    // At the first read of a delayed continuous run, the slave's first FixAdcDelaySamples are
    // drained into DiscardBuffer in pieces of up to 512 before its real read.
    if (FixAdcDelayMode == 2 && u != 0) {
      int16_t* discard[kChannels] = {};
      for (int32_t k = 0; k < n; ++k) discard[k] = DiscardBuffer[k];
      for (int32_t left = FixAdcDelaySamples; left > 0;) {
        int32_t chunk = std::min<int32_t>(left, 512);
        LoxarD_ContinuousInputRead(Device_LoxarDInterface, u, chunk, discard);
        left -= chunk;
      }
    }
    LoxarD_ContinuousInputRead(Device_LoxarDInterface, u, samples, UnitSlots[u].inputData);
    UnitDescr[u].inputAvailable -= samples;
  }
  // The drop happens once. Later polls then reduce only the master's count.
  if (FixAdcDelayMode == 2) FixAdcDelayMode = 1;
  ScaleInputData(ActiveAdcChannelNumber, samples, ActiveAdcChannels, inVector);
  if (WriteFifoCounter) TraceRead(samples, availableBefore);
  AqTotalSamples += samples;
  ActiveAvailable -= samples;
  return 0;
}

int32_t ReadClippingAndClear_LoxarDInterface(uint16_t& clipping) {
  clipping = 0;
  if (Device_LoxarDInterface == nullptr) return DriverNotOpened_LoxarDInterface;
  for (int32_t u = 0; u < ActiveUnits; ++u) {
    int32_t bits = 0;
    int32_t status = LoxarD_UnitGetClipping(Device_LoxarDInterface, u, &bits);
    if (CallFailed(status)) return status;
    UnitRecord& r = UnitDescr[u];
    r.clipMask = static_cast<uint16_t>(r.clipMask | bits);
    // The low four bits of unit u land at bits 4u to 4u + 3, so slave bits 0101 give 0x50. Each
    // unit's stored mask is cleared after it is reported.
    clipping = static_cast<uint16_t>(clipping | ((r.clipMask & 0xF) << (4 * u)));
    r.clipMask = 0;
  }
  return 0;
}

int32_t Stop_LoxarDInterface() {
  // With no device, 0 is returned and nothing is stopped.
  if (Device_LoxarDInterface == nullptr) return 0;
  int32_t status = LoxarD_ContinuousStop(Device_LoxarDInterface);
  CallFailed(status);
  // Marks a continuous run as stopped. When no run was started, AqStatus stays 0.
  if (AqStatus != 0) AqStatus = 3;
  return status;
}
