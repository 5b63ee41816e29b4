// The thin layer between the board layer (daq/Tanq.h) and the Tanq driver
// framework (platform/tanq/TanqApi.h), in three families: LoxarA_ for
// Tanq-A, LoxarB_ for Tanq-B (both forward their arguments unchanged) and
// LoxarH_ for the Tanq-H / Loxar H racks, which build the framework's
// channel, data and control records in static tables of this layer. Every
// call returns the framework's status (0 success). No other part of the
// program calls the framework.
#pragma once
#include <cstdint>

#include "platform/tanq/TanqApi.h"

// The channel numbers of the last start, which later reads, appends and
// FIFO queries of that run address.
extern int32_t gDacSequence[15];
extern int32_t gAdcSequence[32];
extern int32_t gLastAdc;

// ---- Tanq-H / Loxar H ---------------------------------------------------------

// 0 when the framework is present, -3 when it is absent (then nothing else
// of this layer may be called).
int32_t LoxarH_LoadLibrary();
int32_t LoxarH_GetStatusText(TanqDevice device, int32_t status, char* text, int32_t high);
int32_t LoxarH_SetFifoSize(int32_t samples);
int32_t LoxarH_OpenDevice(TanqDevice& device, int32_t number);
int32_t LoxarH_Initialize(TanqDevice device, int32_t syncMode, uint32_t& masterSerial, uint32_t& slaveSerial);
// Leaves the results alone when the framework reports an error.
int32_t LoxarH_GetInfo(TanqDevice device, int32_t& fifoLength, int32_t& daChannels, int32_t& adChannels,
                       int32_t& racks);
int32_t LoxarH_GetDriverVersion(TanqDevice device, int32_t& major, int32_t& minor);
// The first digital input (26) and output (8) channel; no framework call.
void LoxarH_GetDigChanOffsets(int32_t& digIn, int32_t& digOut);
int32_t LoxarH_CloseDevice(TanqDevice device);
int32_t LoxarH_SetDac(TanqDevice device, int32_t channel, int32_t value);
// value is the entry's value also after an error.
int32_t LoxarH_ReadAdc(TanqDevice device, int32_t channel, int32_t& value);
// count inputs; the first count - 2 values go to values, the last two (the
// digital input and the amplifier status word) to words[0] and words[1].
int32_t LoxarH_ReadAll(TanqDevice device, int32_t count, const int16_t* channels, double* values, int16_t* words);
// Sets up and starts a run. buffers: the DA buffers, then the AD buffers
// (NIL where none). singleScan: in, the caller's wish for a single scan;
// out, whether one was made (the whole run is then done).
int32_t LoxarH_StartStimAndSample(TanqDevice device, int32_t daCount, int32_t adCount, int32_t daPoints,
                                  int32_t adPoints, bool extTrigger, bool triggerMode, bool stimulate,
                                  bool complete, const int16_t* daChannels, const int16_t* adChannels,
                                  const int16_t* daSlots, const int16_t* adSlots, double& interval,
                                  int32_t adFactor, int32_t daFactor, int16_t* const* buffers, int32_t& singleScan);
int32_t LoxarH_TransferToFIFO(TanqDevice device);
int32_t LoxarH_GetFIFOOverflow(TanqDevice device, int32_t& overflow);
int32_t LoxarH_GetClipping(TanqDevice device, int32_t& bits);
int32_t LoxarH_GetFIFOReadAvailable(TanqDevice device, int32_t& count);
int32_t LoxarH_ReadStimAndSample(TanqDevice device, int32_t count, int32_t points, int16_t* const* buffers);
int32_t LoxarH_AppendToFIFO(TanqDevice device, int32_t count, int32_t points, bool last, int16_t* const* buffers);
int32_t LoxarH_Stop(TanqDevice device);

// ---- Tanq-A ---------------------------------------------------------------------

int32_t LoxarA_GetStructureSize();
int32_t LoxarA_Open(void* device, int32_t number);
int32_t LoxarA_Initialize(void* device);
int32_t LoxarA_Close(void* device);
int32_t LoxarA_GetStatusText(void* device, int32_t status, char* text, int32_t high);
int32_t LoxarA_SetSamplingInterval(void* device, int32_t ticks);
int32_t LoxarA_SetSequence(void* device, int32_t length, const int32_t* words);
int32_t LoxarA_InitializeAcquisition(void* device);
int32_t LoxarA_Start(void* device, bool extTrigger, bool outputEnable, bool flag3, bool flag4);
int32_t LoxarA_Stop(void* device);
int32_t LoxarA_WriteFIFO(void* device, int32_t count, const int16_t* samples);
int32_t LoxarA_ReadFIFO(void* device, int32_t count, int16_t* samples);
int32_t LoxarA_GetFIFOReadAvailable(void* device, int32_t& count);
int32_t LoxarA_GetFIFOOverflow(void* device, bool& overflow);
int32_t LoxarA_IsClipping(void* device, bool& clipping);

// ---- Tanq-B ---------------------------------------------------------------------

int32_t LoxarB_GetStructureSize();
int32_t LoxarB_Open(void* device, int32_t number);
int32_t LoxarB_Initialize(void* device, int32_t logicMode);
int32_t LoxarB_Close(void* device);
int32_t LoxarB_GetStatusText(void* device, int32_t status, char* text, int32_t high);
int32_t LoxarB_GetFIFOSize(void* device);
int32_t LoxarB_SetSamplingInterval(void* device, int32_t ticks, bool flag);
int32_t LoxarB_SetSequence(void* device, int32_t length, const int32_t* words);
int32_t LoxarB_InitializeAcquisition(void* device);
int32_t LoxarB_Start(void* device, bool extTrigger, bool outputEnable, bool flag3, bool flag4);
int32_t LoxarB_Stop(void* device);
int32_t LoxarB_WriteFIFO(void* device, int32_t count, const int16_t* samples);
int32_t LoxarB_ReadFIFO(void* device, int32_t count, int16_t* samples);
int32_t LoxarB_GetFIFOReadAvailable(void* device, int32_t& count);
int32_t LoxarB_GetFIFOOverflow(void* device, bool& overflow);
int32_t LoxarB_IsClipping(void* device, bool& clipping);
int32_t LoxarB_SetDACShift(void* device, int32_t shift);
int32_t LoxarB_SetRange(void* device, const int32_t* ranges);
int32_t LoxarB_SetExternalTriggerMode(void* device, bool first, bool second);
