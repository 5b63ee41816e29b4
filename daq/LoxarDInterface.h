// The adapter between the board layer (Tanq) and the LoxarD driver's flat
// interface (loxard/LoxarD.h).
//
// Device side (LoxarDInterface.cpp): opening the driver and one device by
// serial number and match mode, the per-unit calibration, the mapping of
// the program's DA codes 0-13 and AD codes 0-21 to units and driver
// channel numbers, the adapter's statuses -1 to -14 and their texts, the
// driver's command log and the tone output.
//
// Acquisition (LoxarDInterfaceRun.cpp): channel sequences of up to 8
// positions with two input and two output slots per unit, pulsed or
// continuous runs, conversion of DA and AD data with the calibration, the
// slave delay compensation, FIFO reads, clipping and overflow, the timing
// trace.
//
// Every operation runs on the main thread; the driver's own polling worker
// moves the continuous data.
#pragma once
#include <cstdint>

#include "core/Strings.h"

class LoxarDDriver;
class LoxarDDeviceSessionClient;

// ---- Statuses of the adapter (0 success, > 0 the driver's) ------------------

constexpr int32_t NotFound_LoxarDInterface = -1;
constexpr int32_t FunctionNotFound_LoxarDInterface = -2;
constexpr int32_t NotLoaded_LoxarDInterface = -3;
constexpr int32_t TooOld_LoxarDInterface = -4;
constexpr int32_t NotSupported_LoxarDInterface = -5;
constexpr int32_t DriverNotOpened_LoxarDInterface = -6;
constexpr int32_t NoDevice_LoxarDInterface = -7;
constexpr int32_t DeviceNotAvailable_LoxarDInterface = -8;
constexpr int32_t DeviceNotFound_LoxarDInterface = -9;
constexpr int32_t DriverVersion_LoxarDInterface = -10;
constexpr int32_t SlotError_LoxarDInterface = -11;
constexpr int32_t FifoOverflow_LoxarDInterface = -12;
constexpr int32_t AllocationError_LoxarDInterface = -13;
constexpr int32_t InternalError_LoxarDInterface = -14;

// The nominal calibration: 0.0003125 V per unit, 3200 units per volt.
constexpr double NominalScale_LoxarDInterface = 0.0003125;

// ---- Module variables -------------------------------------------------------

extern LoxarDDriver* Driver_LoxarDInterface;              // NIL: driver closed
extern LoxarDDeviceSessionClient* Device_LoxarDInterface;  // NIL: no device open
extern int32_t DeviceIndex_LoxarDInterface;
extern bool ScaleDacData_LoxarDInterface;
extern bool ScaleAdcData_LoxarDInterface;

// The driver's version query; tests put a driver of another version here.
using DriverGetVersionProc_LoxarDInterface = void (*)(LoxarDDriver* driver, int32_t* driverVersion,
                                                      int32_t* serviceVersion, char* message, int32_t length);
extern DriverGetVersionProc_LoxarDInterface DriverGetVersion_LoxarDInterface;

// A modal alert with up to three buttons (an empty title hides one);
// returns 1, 2 or 3 for the button pressed. The layer with the dialogs
// installs its Choice_Alert here; until then every question is answered
// with its first button (Abort, Cancel), so nothing waits for a user who
// cannot answer.
using ChoiceAlertProc_LoxarDInterface = int32_t (*)(const char* text, const char* title1, const char* title2,
                                                    const char* title3, int32_t defaultButton);
extern ChoiceAlertProc_LoxarDInterface ChoiceAlert_LoxarDInterface;

// ---- Device side ----------------------------------------------------------------

void InitModule_LoxarDInterface();
void Shutdown_LoxarDInterface();

bool Active_LoxarDInterface();
bool DriverIsOpen_LoxarDInterface();
bool DeviceIsOpen_LoxarDInterface();
// Opens the driver, leaves no device open. 0, -7, -10 or a driver status.
int32_t OpenDriver_LoxarDInterface();
// Opens driver and device: match mode 0 any device, 1 skip unavailable
// devices, 2 the requested serial exactly, 3 equal device numbers. On any
// failure everything is closed again.
int32_t Open_LoxarDInterface(int32_t startIndex, int32_t matchMode);
void Close_LoxarDInterface();
int32_t DriverRefresh_LoxarDInterface();
int32_t ResetUSB_LoxarDInterface();
// Identifies the device to use (asks when several are connected and no
// serial is given) and keeps its full serial for the next open.
int32_t CheckDeviceNumber_LoxarDInterface(StrOut serial, StrOut errorText);
// Equal with the characters at 8, 9 and 14 (firmware digits, unit type)
// ignored.
bool EqualDeviceNumbers_LoxarDInterface(StrIn a, StrIn b);
void SetDeviceSerialNumber_LoxarDInterface(StrIn serial);
int32_t SetFIFOLength_LoxarDInterface(int32_t samples);
int32_t GetInfo_LoxarDInterface(int32_t& fifoLength, int32_t& daChannels, int32_t& adChannels, int32_t& units);
// n 0 or 1: unit 0; n 2 (two units): unit 1; else empty.
void GetUnitSerialNumber_LoxarDInterface(int32_t n, StrOut text);
int32_t GetVersions_LoxarDInterface(int32_t unit, int32_t& driverVersion, int32_t& firmwareVersion,
                                    int32_t& logicVersion);
bool ValidateFpgaVersion_LoxarDInterface(StrOut text);
void GetErrorText_LoxarDInterface(int32_t status, StrOut text);
int32_t SoundOn_LoxarDInterface(double frequency, double volume);
int32_t SoundOff_LoxarDInterface();
bool SoundIsOn_LoxarDInterface();
bool IsLogging_LoxarDInterface();
void ActivateLogging_LoxarDInterface();
bool SetLogging_LoxarDInterface(bool on);
void MapMuxAdc_LoxarDInterface(int32_t codeUnit0, int32_t codeUnit1);
// internal FALSE: the board layer converts with the calibrated units per
// volt filled in here and the adapter only corrects offsets.
void SetScaling_LoxarDInterface(bool& internal, double* dacUnitsPerVolt, double* adcUnitsPerVolt);
void GetDacScale_LoxarDInterface(int32_t unit, int32_t output, double& scale, double& offset);
void SetDacScale_LoxarDInterface(int32_t unit, int32_t output, double scale, double offset);
void GetAdcScale_LoxarDInterface(int32_t unit, int32_t input, double& scale, double& offset);
void SetAdcScale_LoxarDInterface(int32_t unit, int32_t input, double scale, double offset);

// ---- Acquisition --------------------------------------------------------------

// The sequence of one unit: per position the input (output) number in
// slot 1 and slot 2 (0 none) and the index of the active channel there
// (-1 none).
struct UnitSlots_LoxarDInterface {
  int32_t inputSlot1[8];
  int32_t inputSlot2[8];
  int32_t outputSlot1[8];
  int32_t outputSlot2[8];
  int32_t outputUser1[8];
  int32_t outputUser2[8];
  int32_t inputUser1[8];
  int32_t inputUser2[8];
  int16_t* outputData[18];
  int16_t* inputData[18];
  int32_t outputCount;
  int32_t inputCount;
  int32_t realAdcCount;
  bool readFifo;
};
// The sequences of the last run started (for the unit tools and tests).
const UnitSlots_LoxarDInterface& Slots_LoxarDInterface(int32_t unit);

bool GetSlots_LoxarDInterface(int32_t daCount, int32_t adCount, const int16_t* daCodes, const int16_t* adCodes,
                              int16_t* daSlots, int16_t* adSlots, int32_t& sequenceCount);
bool UnitHasActiveDac_LoxarDInterface(int32_t unit, int32_t daCount, const int16_t* daCodes);
// pulsed: in, whether a pulsed run is allowed; out, whether it ran (the AD
// buffers are then complete).
int32_t StartStimAndSample_LoxarDInterface(int32_t daCount, int32_t adCount, int32_t daSamples, int32_t adSamples,
                                           const int16_t* daCodes, const int16_t* adCodes, double interval,
                                           int16_t* const* daBuffers, int16_t* const* adBuffers, bool& pulsed,
                                           bool triggered, bool stimulate);
int32_t AppendToFifo_LoxarDInterface(int32_t samples, int16_t* const* daBuffers);
int32_t GetReadAvailable_LoxarDInterface(int32_t& available, bool& overflow);
int32_t ReadFromFifo_LoxarDInterface(int32_t samples, int16_t* const* adBuffers);
// Bits 0-3 of each unit's clipping at bit 4 x unit + bit.
int32_t ReadClippingAndClear_LoxarDInterface(uint16_t& clipping);
int32_t Stop_LoxarDInterface();
