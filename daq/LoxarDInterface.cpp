#include "daq/LoxarDInterface.h"

namespace {
constexpr int32_t kNotAvailable = -1;
}

void InitModule_LoxarDInterface() { InitModule_Strings(); }
void Shutdown_LoxarDInterface() {}
int32_t Open_LoxarDInterface(int32_t, int32_t) { return kNotAvailable; }
void Close_LoxarDInterface() {}
void GetErrorText_LoxarDInterface(int32_t, StrOut text) { Assign_Strings(text, "LoxarD driver not available."); }
int32_t SetFIFOLength_LoxarDInterface(int32_t samples) { return samples; }
void SetScaling_LoxarDInterface(bool&, double*, double*) {}
bool ValidateFpgaVersion_LoxarDInterface(StrOut text) {
  Assign_Strings(text, "LoxarD driver not available.");
  return false;
}
int32_t GetInfo_LoxarDInterface(int32_t&, int32_t&, int32_t&, int32_t&) { return kNotAvailable; }
int32_t Stop_LoxarDInterface() { return 0; }
bool GetSlots_LoxarDInterface(int32_t, int32_t, const int16_t*, const int16_t*, int16_t*, int16_t*, int32_t&) {
  return false;
}
bool UnitHasActiveDac_LoxarDInterface(int32_t, int32_t, const int16_t*) { return false; }
int32_t StartStimAndSample_LoxarDInterface(int32_t, int32_t, int32_t, int32_t, const int16_t*, const int16_t*, double,
                                           int16_t* const*, int16_t* const*, bool&, bool, bool) {
  return kNotAvailable;
}
int32_t GetReadAvailable_LoxarDInterface(int32_t& count, bool& overflow) {
  count = 0;
  overflow = false;
  return kNotAvailable;
}
int32_t ReadFromFifo_LoxarDInterface(int32_t, int16_t* const*) { return kNotAvailable; }
int32_t AppendToFifo_LoxarDInterface(int32_t, int16_t* const*) { return kNotAvailable; }
void ActivateLogging_LoxarDInterface() {}
uint32_t ReadClippingAndClear_LoxarDInterface(int32_t& status) {
  status = 0;
  return 0;
}
int32_t ResetUSB_LoxarDInterface() { return kNotAvailable; }
bool DoJoinUnits_LoxarDTools(StrOut) { return false; }
bool DoSplitUnits_LoxarDTools(StrOut) { return false; }
