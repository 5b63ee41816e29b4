// The adapter between the board layer and the LoxarD driver. Not built
// yet: opening fails with the adapter's own status -1 and the text below,
// so selecting board kind 3 leaves the interface closed.
#pragma once
#include <cstdint>

#include "core/Strings.h"

void InitModule_LoxarDInterface();
void Shutdown_LoxarDInterface();
int32_t Open_LoxarDInterface(int32_t unit, int32_t retries);
void Close_LoxarDInterface();
void GetErrorText_LoxarDInterface(int32_t status, StrOut text);
int32_t SetFIFOLength_LoxarDInterface(int32_t samples);
void SetScaling_LoxarDInterface(bool& internal, double* dacUnitsPerVolt, double* adcUnitsPerVolt);
bool ValidateFpgaVersion_LoxarDInterface(StrOut text);
int32_t GetInfo_LoxarDInterface(int32_t& fifo, int32_t& daChannels, int32_t& adChannels, int32_t& units);
int32_t Stop_LoxarDInterface();
bool GetSlots_LoxarDInterface(int32_t daCount, int32_t adCount, const int16_t* daCodes, const int16_t* adCodes,
                              int16_t* daSlots, int16_t* adSlots, int32_t& slots);
bool UnitHasActiveDac_LoxarDInterface(int32_t unit, int32_t daCount, const int16_t* daCodes);
int32_t StartStimAndSample_LoxarDInterface(int32_t daCount, int32_t adCount, int32_t daPoints, int32_t adPoints,
                                           const int16_t* daCodes, const int16_t* adCodes, double interval,
                                           int16_t* const* daBuffers, int16_t* const* adBuffers,
                                           bool& immediate, bool extTrigger, bool stimulate);
int32_t GetReadAvailable_LoxarDInterface(int32_t& count, bool& overflow);
int32_t ReadFromFifo_LoxarDInterface(int32_t points, int16_t* const* buffers);
int32_t AppendToFifo_LoxarDInterface(int32_t points, int16_t* const* buffers);
void ActivateLogging_LoxarDInterface();
// Not built yet either: no clipping is reported, a USB reset fails, and
// joining or splitting units does nothing.
uint32_t ReadClippingAndClear_LoxarDInterface(int32_t& status);
int32_t ResetUSB_LoxarDInterface();
bool DoJoinUnits_LoxarDTools(StrOut message);
bool DoSplitUnits_LoxarDTools(StrOut message);
