/*
 * Wraps the board drivers for the board layer. Tanq-A and Tanq-B calls pass straight through.
 * Loxar H calls are built as little-endian byte records (data entries, channel records, scan
 * records) in three static tables of 47 slots each, shared by every call.
 * LoxarH_StartStimAndSample stores the run's channel lists in gDacSequence, gAdcSequence and
 * gLastAdc. The later FIFO calls (available count, read, append) take their channels from there,
 * so a run must be started before them.
 */
#include "daq/TanqDrivers.h"

#include <cstring>

// Channel codes of the started Loxar H run, in start order; the read and append calls pair buffer
// i with entry i here.
int32_t gDacSequence[15];
int32_t gAdcSequence[32];
int32_t gLastAdc;

namespace {

// One slot per channel of a start: 15 DA plus 32 AD channels at most.
constexpr int32_t kEntries = 47;
constexpr int32_t kEntry = kDataEntrySize_TanqApi;
constexpr int32_t kInfo = kChannelRecordSize_TanqApi;
constexpr int32_t kScan = kScanRecordSize_TanqApi;

uint8_t sData[kEntries * kEntry];
uint8_t sInfo[kEntries * kInfo];
uint8_t sScan[kEntries * kScan];

// Little-endian, low byte first: 0x1234 is stored as 0x34 then 0x12; the value is truncated to 16
// bits.
void Put16(uint8_t* p, int32_t offset, int32_t value) {
  uint16_t v = static_cast<uint16_t>(value);
  p[offset] = static_cast<uint8_t>(v);
  p[offset + 1] = static_cast<uint8_t>(v >> 8);
}

void Put32(uint8_t* p, int32_t offset, int32_t value) {
  uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) p[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

int32_t Get32(const uint8_t* p, int32_t offset) {
  return static_cast<int32_t>(uint32_t(p[offset]) | uint32_t(p[offset + 1]) << 8 | uint32_t(p[offset + 2]) << 16 |
                              uint32_t(p[offset + 3]) << 24);
}

void PutReal(uint8_t* p, int32_t offset, double value) {
  uint64_t v;
  std::memcpy(&v, &value, 8);
  for (int i = 0; i < 8; ++i) p[offset + i] = static_cast<uint8_t>(v >> (8 * i));
}

// Copies the pointer's own bytes in native order and width, unlike the fixed-width Put helpers.
void PutAddress(uint8_t* p, int32_t offset, const void* address) { std::memcpy(p + offset, &address, sizeof address); }

// One data entry, zero-filled first.
uint8_t* DataEntry(uint8_t* table, int32_t i, int32_t direction, int32_t flags, int32_t channel, int32_t value,
                   const void* buffer) {
  // Entry i sits at i × kEntry: direction, flags and channel as 16-bit fields at 0, 2 and 4, a
  // 32-bit value at 8 (points, a value to write, or a value read back) and the buffer address at
  // 16.
  uint8_t* e = table + i * kEntry;
  std::memset(e, 0, kEntry);
  Put16(e, 0, direction);
  Put16(e, 2, flags);
  Put16(e, 4, channel);
  Put32(e, 8, value);
  PutAddress(e, 16, buffer);
  return e;
}

// Delay of a sequence slot in 5 µs steps counted from slot 1: slots 0 and 1 give 0, slot 4 gives
// 15 µs.
double SlotDelay(int32_t slot) { return slot >= 1 ? 5.0e-6 * (slot - 1) : 0.0; }

}  // namespace

// ---- Tanq-H / Loxar H ---------------------------------------------------------

int32_t LoxarH_LoadLibrary() { return Present_TanqApi() ? 0 : -3; }

int32_t LoxarH_GetStatusText(TanqDevice device, int32_t status, char* text, int32_t high) {
  return Tanq_GetStatusText(device, status, text, high);
}

int32_t LoxarH_SetFifoSize(int32_t samples) {
  uint8_t record[32] = {};
  // Rounds up to whole blocks of 1024 samples, 4096 per block: 1500 samples → 2 × 4096 = 8192.
  Put32(record, 0, ((samples + 1023) / 1024) * 4096);
  return Tanq_GlobalConfig(record);
}

int32_t LoxarH_OpenDevice(TanqDevice& device, int32_t number) { return Tanq_OpenDevice(2, number, 1, device); }

int32_t LoxarH_Initialize(TanqDevice device, int32_t syncMode, uint32_t& masterSerial, uint32_t& slaveSerial) {
  uint8_t record[24] = {};
  // Sync modes 1 and 2 are swapped into the driver's 2 and 1; any other value becomes 0.
  Put32(record, 0, syncMode == 1 ? 2 : syncMode == 2 ? 1 : 0);
  int32_t status = Tanq_InitDevice(device, record);
  if (status != 0) return status;
  // Serial numbers are fetched only after initialisation succeeded.
  return Tanq_GetSerialNumbers(device, 0, masterSerial, slaveSerial);
}

int32_t LoxarH_GetInfo(TanqDevice device, int32_t& fifoLength, int32_t& daChannels, int32_t& adChannels,
                       int32_t& racks) {
  uint8_t record[80] = {};
  int32_t status = Tanq_GetDeviceInfo(device, record);
  if (status != 0) return status;
  // The record's FIFO value is halved; racks are counted as eight AD channels each, e.g. 16 inputs
  // → 2.
  fifoLength = Get32(record, 12) / 2;
  daChannels = Get32(record, 40);
  adChannels = Get32(record, 44);
  racks = adChannels / 8;
  return 0;
}

int32_t LoxarH_GetDriverVersion(TanqDevice device, int32_t& major, int32_t& minor) {
  major = 0;
  minor = 0;
  uint8_t record[168] = {};
  // The outputs are taken from the record whatever the status; the status alone is returned.
  int32_t status = Tanq_GetVersions(device, record, nullptr, nullptr);
  major = Get32(record, 0);
  minor = Get32(record, 4);
  return status;
}

void LoxarH_GetDigChanOffsets(int32_t& digIn, int32_t& digOut) {
  // Fixed Loxar H channel numbers; the start code tests the same 8 and 26 when choosing a single
  // scan.
  digIn = 26;
  digOut = 8;
}

int32_t LoxarH_CloseDevice(TanqDevice device) { return Tanq_CloseDevice(device); }

int32_t LoxarH_SetDac(TanqDevice device, int32_t channel, int32_t value) {
  uint8_t entry[kEntry];
  DataEntry(entry, 0, 1, 0, channel, value, nullptr);
  return Tanq_AsyncIO(device, 1, entry);
}

int32_t LoxarH_ReadAdc(TanqDevice device, int32_t channel, int32_t& value) {
  uint8_t entry[kEntry];
  DataEntry(entry, 0, 0, 0, channel, 0, nullptr);
  int32_t status = Tanq_AsyncIO(device, 1, entry);
  // The value read comes back in the entry's field at offset 8.
  value = Get32(entry, 8);
  return status;
}

int32_t LoxarH_ReadAll(TanqDevice device, int32_t count, const int16_t* channels, double* values, int16_t* words) {
  // The last two entries fill words[0] and words[1], those before them values: count 10 gives 8
  // values and 2 words.
  if (count < 2 || count > kEntries || channels == nullptr) return -1;
  for (int32_t i = 0; i < count; ++i) DataEntry(sData, i, 0, 0, channels[i], 0, nullptr);
  int32_t status = Tanq_AsyncIO(device, count, sData);
  if (status != 0) return status;
  for (int32_t i = 0; i < count - 2; ++i) values[i] = Get32(sData + i * kEntry, 8);
  words[0] = static_cast<int16_t>(Get32(sData + (count - 2) * kEntry, 8));
  words[1] = static_cast<int16_t>(Get32(sData + (count - 1) * kEntry, 8));
  return 0;
}

int32_t LoxarH_StartStimAndSample(TanqDevice device, int32_t daCount, int32_t adCount, int32_t daPoints,
                                  int32_t adPoints, bool extTrigger, bool triggerMode, bool stimulate,
                                  bool complete, const int16_t* daChannels, const int16_t* adChannels,
                                  const int16_t* daSlots, const int16_t* adSlots, double& interval,
                                  int32_t adFactor, int32_t daFactor, int16_t* const* buffers, int32_t& singleScan) {
  if (daCount < 0 || adCount < 0 || daCount > 15 || adCount > 32 || daCount + adCount > kEntries) return -1;
  if (singleScan != 0) {
    // Interval rounded to 5 µs ticks: 27 µs → 5.4 + 0.4999 → 5 ticks.
    int32_t ticks = static_cast<int32_t>(interval / 5.0e-6 + 0.4999);
    int64_t a = int64_t(daFactor) * ticks, b = int64_t(adFactor) * ticks;
    // Single scan is dropped for an external trigger, an incomplete stimulus, more than 1024 of
    // factor × ticks × channels × points in either direction, or more than 15 channels.
    if (extTrigger || !complete || a * daCount * daPoints > 1024 || b * adCount * adPoints > 1024 ||
        daCount + adCount > 15) {
      singleScan = 0;
    } else if (daPoints > 1 || adPoints > 1) {
      singleScan = 1;
      for (int32_t i = 0; i < daCount; ++i)
        if (daChannels[i] == 8) singleScan = 0;
      for (int32_t i = 0; i < adCount; ++i)
        if (adChannels[i] == 26) singleScan = 0;
    }
    if (singleScan != 0) {
      // Any nonzero request that survives becomes 1, and the caller reads it back through the
      // reference.
      singleScan = 1;
      int32_t n = 0;
      // n counts records of both kinds, DA first; each record's step is the factor times the ticks
      // (a for DA, b for AD).
      for (int32_t i = 0; i < daCount; ++i, ++n) {
        uint8_t* r = sScan + n * kScan;
        std::memset(r, 0, kScan);
        Put32(r, 0, 1);
        Put32(r, 4, daChannels[i]);
        Put32(r, 20, daPoints);
        Put32(r, 24, static_cast<int32_t>(a));
        PutAddress(r, 32, buffers[i]);
        gDacSequence[i] = daChannels[i];
      }
      for (int32_t i = 0; i < adCount; ++i) {
        gAdcSequence[i] = adChannels[i];
        // An input whose buffer is NIL is not scanned.
        if (buffers[daCount + i] == nullptr) continue;
        uint8_t* r = sScan + n * kScan;
        std::memset(r, 0, kScan);
        Put32(r, 0, 0);
        Put32(r, 4, adChannels[i]);
        Put32(r, 20, adPoints);
        Put32(r, 24, static_cast<int32_t>(b));
        PutAddress(r, 32, buffers[daCount + i]);
        ++n;
      }
      // n counts only scanned channels, so a null AD buffer leaves no gap in sScan, while
      // gAdcSequence still lists it.
      return Tanq_SingleScan(device, n, sScan);
    }
  }
  // Regular path: each channel gets a record in sInfo (DA at i, AD at daCount + i), and each DA
  // channel also a data entry with its buffer.
  std::memset(sInfo, 0, sizeof sInfo);
  std::memset(sData, 0, sizeof sData);
  uint8_t start[48] = {};
  Tanq_ResetChannels(device);
  for (int32_t i = 0; i < daCount; ++i) {
    gDacSequence[i] = daChannels[i];
    uint8_t* r = sInfo + i * kInfo;
    Put32(r, 4, 1);
    Put32(r, 8, daChannels[i]);
    Put32(r, 16, 2);
    Put32(r, 44, 33);
    PutReal(r, 48, interval);
    PutReal(r, 56, SlotDelay(daSlots[i]));
    Put32(r, 80, daFactor);
    // A complete stimulus flags its entries 6, otherwise 2; LoxarH_AppendToFIFO uses 4 for a last
    // block and 0 otherwise.
    DataEntry(sData, i, 1, complete ? 6 : 2, daChannels[i], daPoints, buffers[i]);
  }
  for (int32_t i = 0; i < adCount; ++i) {
    gAdcSequence[i] = adChannels[i];
    uint8_t* r = sInfo + (daCount + i) * kInfo;
    Put32(r, 4, 0);
    Put32(r, 8, adChannels[i]);
    Put32(r, 16, 1);
    Put32(r, 44, 33);
    PutReal(r, 48, interval);
    PutReal(r, 56, SlotDelay(adSlots[i]));
    Put32(r, 80, adFactor);
  }
  // Available counts are asked of the last AD channel; without AD channels gLastAdc keeps its
  // earlier value.
  if (adCount > 0) gLastAdc = adChannels[adCount - 1];
  int32_t status = Tanq_SetChannels(device, daCount + adCount, sInfo);
  // Channels are updated only after they were set without error; either failure returns before
  // data is written or the board started.
  if (status == 0) status = Tanq_UpdateChannels(device);
  if (status != 0) return status;
  // Without stimulation no DA data is written and the start record's field at 4 stays 0.
  if (stimulate) {
    status = Tanq_ReadWriteFIFO(device, daCount, sData);
    if (status != 0) return status;
    Put32(start, 4, 1);
  }
  // External trigger gives 256 in trigger mode, 1 otherwise; 0 starts at once.
  Put32(start, 0, extTrigger ? (triggerMode ? 256 : 1) : 0);
  Put32(start, 16, 0xA0002);
  return Tanq_Start(device, start);
}

int32_t LoxarH_TransferToFIFO(TanqDevice device) { return Tanq_UpdateNow(device, nullptr); }

int32_t LoxarH_GetFIFOOverflow(TanqDevice device, int32_t& overflow) {
  uint8_t record[48] = {};
  Put32(record, 0, 16);
  int32_t status = Tanq_GetState(device, record);
  // The record's first field selects the query (16 here, 32 for clipping); overflow is nonzero
  // when either tested bit is set.
  overflow = Get32(record, 8) & (0x10000 | 0x100000);
  return status;
}

int32_t LoxarH_GetClipping(TanqDevice device, int32_t& bits) {
  uint8_t record[48] = {};
  Put32(record, 0, 32);
  int32_t status = Tanq_GetState(device, record);
  bits = Get32(record, 12);
  return status;
}

int32_t LoxarH_GetFIFOReadAvailable(TanqDevice device, int32_t& count) {
  uint8_t entry[kEntry];
  // Uses gLastAdc, so the count belongs to the last AD channel of the started run.
  DataEntry(entry, 0, 0, 0, gLastAdc, 0, nullptr);
  int32_t status = Tanq_GetDataAvailable(device, 1, entry);
  count = Get32(entry, 8);
  return status;
}

int32_t LoxarH_ReadStimAndSample(TanqDevice device, int32_t count, int32_t points, int16_t* const* buffers) {
  if (count < 0 || count > 32) return -1;
  // One FIFO call reads points samples of each AD channel gAdcSequence[i] into buffers[i].
  for (int32_t i = 0; i < count; ++i) DataEntry(sData, i, 0, 0, gAdcSequence[i], points, buffers[i]);
  return Tanq_ReadWriteFIFO(device, count, sData);
}

int32_t LoxarH_AppendToFIFO(TanqDevice device, int32_t count, int32_t points, bool last, int16_t* const* buffers) {
  if (count < 0 || count > 15) return -1;
  // The final block carries flag 4, other blocks 0, each on channel gDacSequence[i].
  for (int32_t i = 0; i < count; ++i) DataEntry(sData, i, 1, last ? 4 : 0, gDacSequence[i], points, buffers[i]);
  return Tanq_ReadWriteFIFO(device, count, sData);
}

int32_t LoxarH_Stop(TanqDevice device) { return Tanq_Stop(device, nullptr); }

// ---- Tanq-A ---------------------------------------------------------------------

int32_t LoxarA_GetStructureSize() { return TanqA_GetStructureSize(); }
// Tanq-A wrappers pass every argument on unchanged and return the driver's status.
int32_t LoxarA_Open(void* d, int32_t number) { return TanqA_Open(d, number); }
int32_t LoxarA_Initialize(void* d) { return TanqA_Initialize(d); }
int32_t LoxarA_Close(void* d) { return TanqA_Close(d); }
int32_t LoxarA_GetStatusText(void* d, int32_t status, char* text, int32_t high) {
  return TanqA_GetStatusText(d, status, text, high);
}
int32_t LoxarA_SetSamplingInterval(void* d, int32_t ticks) { return TanqA_SetSamplingInterval(d, ticks); }
int32_t LoxarA_SetSequence(void* d, int32_t length, const int32_t* words) { return TanqA_SetSequence(d, length, words); }
int32_t LoxarA_InitializeAcquisition(void* d) { return TanqA_InitializeAcquisition(d); }
int32_t LoxarA_Start(void* d, bool ext, bool out, bool f3, bool f4) { return TanqA_Start(d, ext, out, f3, f4); }
int32_t LoxarA_Stop(void* d) { return TanqA_Stop(d); }
int32_t LoxarA_WriteFIFO(void* d, int32_t count, const int16_t* s) { return TanqA_WriteFIFO(d, count, s); }
int32_t LoxarA_ReadFIFO(void* d, int32_t count, int16_t* s) { return TanqA_ReadFIFO(d, count, s); }
int32_t LoxarA_GetFIFOReadAvailable(void* d, int32_t& count) { return TanqA_GetFIFOReadAvailable(d, count); }
int32_t LoxarA_GetFIFOOverflow(void* d, bool& overflow) { return TanqA_GetFIFOOverflow(d, overflow); }
int32_t LoxarA_IsClipping(void* d, bool& clipping) { return TanqA_IsClipping(d, clipping); }

// ---- Tanq-B ---------------------------------------------------------------------

int32_t LoxarB_GetStructureSize() { return TanqB_GetStructureSize(); }
// Tanq-B wrappers pass through the same way and add FIFO size, DAC shift, input range and
// trigger-mode calls.
int32_t LoxarB_Open(void* d, int32_t number) { return TanqB_Open(d, number); }
int32_t LoxarB_Initialize(void* d, int32_t mode) { return TanqB_Initialize(d, mode); }
int32_t LoxarB_Close(void* d) { return TanqB_Close(d); }
int32_t LoxarB_GetStatusText(void* d, int32_t status, char* text, int32_t high) {
  return TanqB_GetStatusText(d, status, text, high);
}
int32_t LoxarB_GetFIFOSize(void* d) { return TanqB_GetFIFOSize(d); }
int32_t LoxarB_SetSamplingInterval(void* d, int32_t ticks, bool flag) { return TanqB_SetSamplingInterval(d, ticks, flag); }
int32_t LoxarB_SetSequence(void* d, int32_t length, const int32_t* words) { return TanqB_SetSequence(d, length, words); }
int32_t LoxarB_InitializeAcquisition(void* d) { return TanqB_InitializeAcquisition(d); }
int32_t LoxarB_Start(void* d, bool ext, bool out, bool f3, bool f4) { return TanqB_Start(d, ext, out, f3, f4); }
int32_t LoxarB_Stop(void* d) { return TanqB_Stop(d); }
int32_t LoxarB_WriteFIFO(void* d, int32_t count, const int16_t* s) { return TanqB_WriteFIFO(d, count, s); }
int32_t LoxarB_ReadFIFO(void* d, int32_t count, int16_t* s) { return TanqB_ReadFIFO(d, count, s); }
int32_t LoxarB_GetFIFOReadAvailable(void* d, int32_t& count) { return TanqB_GetFIFOReadAvailable(d, count); }
int32_t LoxarB_GetFIFOOverflow(void* d, bool& overflow) { return TanqB_GetFIFOOverflow(d, overflow); }
int32_t LoxarB_IsClipping(void* d, bool& clipping) { return TanqB_IsClipping(d, clipping); }
int32_t LoxarB_SetDACShift(void* d, int32_t shift) { return TanqB_SetDACShift(d, shift); }
int32_t LoxarB_SetRange(void* d, const int32_t* ranges) { return TanqB_SetRange(d, ranges); }
int32_t LoxarB_SetExternalTriggerMode(void* d, bool a, bool b) { return TanqB_SetExternalTriggerMode(d, a, b); }
