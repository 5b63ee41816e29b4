// The Tanq driver framework: the calls through which the board wrappers
// (daq/TanqDrivers.h) reach Tanq-A and Tanq-B boards and Tanq-H / Loxar H
// racks. The framework is not part of this machine; these calls run the
// simulated interface of platform/tanq/TanqSim.h when it is switched on,
// and Present_TanqApi() is FALSE when it is not (then no other call may be
// made). Every call returns the framework's status: 0 success, else a code
// whose text Tanq_GetStatusText / TanqX_GetStatusText gives.
//
// Records handed to the Tanq_ calls are little-endian byte blocks. Their
// layouts are the ones the wrappers build; address fields are 8 bytes:
//   data entry (24 bytes): 0 int16 direction (0 in, 1 out), 2 int16
//     transfer flags (6 complete, 2 more follows, 4 last portion), 4 int16
//     channel, 8 int32 count or value, 16 address of int16 samples
//   channel record (96 bytes): 4 int32 1 output / 0 input, 8 int32
//     channel, 16 int32, 44 int32, 48 real64 interval, 56 real64 delay,
//     80 int32 interval factor
//   scan record (40 bytes): 0 int32 1 output / 0 input, 4 int32 channel,
//     20 int32 points, 24 int32 ticks of 5 us per point, 32 address
//   start record (48 bytes): 0 int32 trigger word, 4 int32 output flag,
//     16 int32 flags
//   state record (48 bytes): 0 int32 request (16 overflow, 32 clipping);
//     answers at 8 (overflow bits 0x10000 rack 1, 0x100000 rack 2) and 12
//     (clipping bits 0..3 rack 1 inputs 0..3, 16..19 rack 2)
//   device information (80 bytes): 12 int32 FIFO size (twice the samples),
//     40 int32 DA channels, 44 int32 AD channels (8 per rack)
//   version record (168 bytes): 0 int32 major, 4 int32 minor
//   initialisation record (24 bytes): 0 int32 synchronisation code
//   global configuration (32 bytes): 0 int32 FIFO size in bytes (4 per sample)
// Channel numbers of Tanq-H: DA 0..3 rack 1, 4..7 rack 2, digital outputs
// 8 fast, 9 amplifier, 10 user of rack 1 and 11..13 of rack 2; AD 0..7
// rack 1, 8..15 rack 2, digital inputs 26 fast, 27 user, 28 amplifier of
// rack 1 and 29..31 of rack 2.
#pragma once
#include <cstdint>

using TanqDevice = void*;

bool Present_TanqApi();

constexpr int32_t kDataEntrySize_TanqApi = 24;
constexpr int32_t kChannelRecordSize_TanqApi = 96;
constexpr int32_t kScanRecordSize_TanqApi = 40;
constexpr int32_t kLinkDown_TanqApi = static_cast<int32_t>(0x8A513000u);

int32_t Tanq_GetStatusText(TanqDevice device, int32_t status, char* text, int32_t high);
int32_t Tanq_GlobalConfig(void* record);
int32_t Tanq_OpenDevice(int32_t kind, int32_t number, int32_t flags, TanqDevice& device);
int32_t Tanq_CloseDevice(TanqDevice device);
int32_t Tanq_InitDevice(TanqDevice device, void* record);
int32_t Tanq_GetSerialNumbers(TanqDevice device, int32_t which, uint32_t& master, uint32_t& slave);
int32_t Tanq_GetDeviceInfo(TanqDevice device, void* record);
int32_t Tanq_GetVersions(TanqDevice device, void* record, void* second, void* third);
int32_t Tanq_AsyncIO(TanqDevice device, int32_t count, void* entries);
int32_t Tanq_UpdateNow(TanqDevice device, void* unused);
int32_t Tanq_GetState(TanqDevice device, void* record);
int32_t Tanq_GetDataAvailable(TanqDevice device, int32_t count, void* entries);
int32_t Tanq_ReadWriteFIFO(TanqDevice device, int32_t count, void* entries);
int32_t Tanq_Stop(TanqDevice device, void* unused);
int32_t Tanq_ResetChannels(TanqDevice device);
int32_t Tanq_SetChannels(TanqDevice device, int32_t count, void* records);
int32_t Tanq_UpdateChannels(TanqDevice device);
int32_t Tanq_Start(TanqDevice device, void* record);
int32_t Tanq_SingleScan(TanqDevice device, int32_t count, void* records);

// Tanq-A: the board structure is a block of TanqA_GetStructureSize() bytes
// that the caller owns.
int32_t TanqA_GetStructureSize();
int32_t TanqA_Open(void* board, int32_t number);
int32_t TanqA_Initialize(void* board);
int32_t TanqA_Close(void* board);
int32_t TanqA_GetStatusText(void* board, int32_t status, char* text, int32_t high);
int32_t TanqA_SetSamplingInterval(void* board, int32_t ticks);
int32_t TanqA_SetSequence(void* board, int32_t length, const int32_t* words);
int32_t TanqA_InitializeAcquisition(void* board);
int32_t TanqA_Start(void* board, bool extTrigger, bool outputEnable, bool flag3, bool flag4);
int32_t TanqA_Stop(void* board);
int32_t TanqA_WriteFIFO(void* board, int32_t count, const int16_t* samples);
int32_t TanqA_ReadFIFO(void* board, int32_t count, int16_t* samples);
int32_t TanqA_GetFIFOReadAvailable(void* board, int32_t& count);
int32_t TanqA_GetFIFOOverflow(void* board, bool& overflow);
int32_t TanqA_IsClipping(void* board, bool& clipping);

// Tanq-B.
int32_t TanqB_GetStructureSize();
int32_t TanqB_Open(void* board, int32_t number);
int32_t TanqB_Initialize(void* board, int32_t logicMode);
int32_t TanqB_Close(void* board);
int32_t TanqB_GetStatusText(void* board, int32_t status, char* text, int32_t high);
int32_t TanqB_GetFIFOSize(void* board);
int32_t TanqB_SetSamplingInterval(void* board, int32_t ticks, bool flag);
int32_t TanqB_SetSequence(void* board, int32_t length, const int32_t* words);
int32_t TanqB_InitializeAcquisition(void* board);
int32_t TanqB_Start(void* board, bool extTrigger, bool outputEnable, bool flag3, bool flag4);
int32_t TanqB_Stop(void* board);
int32_t TanqB_WriteFIFO(void* board, int32_t count, const int16_t* samples);
int32_t TanqB_ReadFIFO(void* board, int32_t count, int16_t* samples);
int32_t TanqB_GetFIFOReadAvailable(void* board, int32_t& count);
int32_t TanqB_GetFIFOOverflow(void* board, bool& overflow);
int32_t TanqB_IsClipping(void* board, bool& clipping);
int32_t TanqB_SetDACShift(void* board, int32_t shift);
int32_t TanqB_SetRange(void* board, const int32_t* ranges);
int32_t TanqB_SetExternalTriggerMode(void* board, bool first, bool second);
