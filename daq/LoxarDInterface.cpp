/*
 * Wraps the device driver for a device of one or two units. It opens the driver, finds a device by
 * serial number, and opens that device, reading each unit's FIFO depths and per-channel scale and
 * offset into UnitDescr. It then serves scale factors, version checks, error texts, a sound output
 * and the driver's service log. Open_LoxarDInterface runs OpenDriver, FindDevice and OpenDevice in
 * that order and closes everything on the first failure. Close_LoxarDInterface undoes both levels
 * and resets the unit records but keeps their serial texts.
 */
#include "daq/LoxarDInterface.h"

#include <cmath>
#include <cstring>

#include "core/Decode.h"
#include "core/Hooks.h"
#include "core/RealTime.h"
#include "core/TellTaleFile.h"
#include "daq/LoxarDInterfacePrivate.h"
#include "daq/LoxarDTools.h"
#include "daq/TanqDebug.h"
#include "loxard/LoxarD.h"
#include "platform/loxard/SimLoxarDEnv.h"

LoxarDDriver* Driver_LoxarDInterface = nullptr;
LoxarDDeviceSessionClient* Device_LoxarDInterface = nullptr;
int32_t DeviceIndex_LoxarDInterface = 0;
// Both scale flags are cleared by InitModule when the tell-tale file exists. SetScaling then
// forces internal scaling.
bool ScaleDacData_LoxarDInterface = true;
bool ScaleAdcData_LoxarDInterface = true;
// Held as a function pointer so that another version query can be put in its place.
DriverGetVersionProc_LoxarDInterface DriverGetVersion_LoxarDInterface = LoxarD_DriverGetVersion;

namespace {

// The default alert always answers button 1. In CheckDeviceNumber this means several devices end
// in the abort path, since Repeat is button 3.
int32_t FirstButton(const char*, const char*, const char*, const char*, int32_t) { return 1; }

}  // namespace

ChoiceAlertProc_LoxarDInterface ChoiceAlert_LoxarDInterface = FirstButton;

namespace loxard_adapter {

UnitRecord UnitDescr[2];
// Clamped to 1 or 2 by OpenDevice.
int32_t ActiveUnits = 1;
// At least 65536 (see SetFIFOLength). The device is opened with 8 samples more.
int32_t RequestFifoLength = 65536;
// The largest unit FIFO depth divided by 8, found at the last OpenDevice.
int32_t MaxPulseDacSamples = 0;
int32_t MaxPulseAdcSamples = 0;
// -1 means no code is mapped for that rack.
int32_t MappedMuxAdc_Rack1 = -1;
int32_t MappedMuxAdc_Rack2 = -1;
bool InternalScaling = true;
bool FileIOFailed = false;

// Codes 8 to 13 are fixed. Any other code gives unit code/4 and output code%4+1, so code 5 gives
// unit 1, output 2, and a negative code gives unit 0, output 1. Codes that give unit 2 or more are
// rejected by the callers.
void GetDacProperties(int32_t code, int32_t& unit, int32_t& output) {
  switch (code) {
    case 8: unit = 0; output = 6; return;
    case 9: unit = 0; output = 7; return;
    case 10: unit = 0; output = 5; return;
    case 11: unit = 1; output = 6; return;
    case 12: unit = 1; output = 7; return;
    case 13: unit = 1; output = 5; return;
    default:
      if (code < 0) code = 0;
      unit = code / 4;
      output = code % 4 + 1;
      return;
  }
}

// Code 11 gives unit 1, input 4, unless 11 is one of the mapped codes, which then read input 9.
// The mapping is checked only outside the fixed codes 16 to 21.
void GetAdcProperties(int32_t code, int32_t& unit, int32_t& input) {
  switch (code) {
    case 16: unit = 0; input = 10; return;
    case 17: unit = 0; input = 11; return;
    case 18: unit = 0; input = 9; return;
    case 19: unit = 1; input = 10; return;
    case 20: unit = 1; input = 11; return;
    case 21: unit = 1; input = 9; return;
    default:
      if (code < 0) code = 0;
      unit = code / 8;
      input = (code == MappedMuxAdc_Rack1 || code == MappedMuxAdc_Rack2) ? 9 : code % 8 + 1;
      return;
  }
}

// A NaN, infinite or zero scale is replaced by the nominal one, so the later 1/scale stays finite.
double UsableScale(double scale) {
  return std::isfinite(scale) && scale != 0.0 ? scale : NominalScale_LoxarDInterface;
}

// A file I/O error is remembered until CloseDevice clears it.
bool CallFailed(int32_t status) {
  if (status == 0) return false;
  if (status == LoxarD_ERROR_FileIO()) FileIOFailed = true;
  return true;
}

// With clearTexts false, the unit serials survive a close so they can still be shown. All 5 DA and
// 9 AD scales return to nominal with no offset.
void InitUnitRecords(bool clearTexts) {
  for (UnitRecord& u : UnitDescr) {
    if (clearTexts) u.serial[0] = '\0';
    u.inputAvailable = u.outputSpace = u.unitStatus = 0;
    u.clipMask = 0;
    u.overflowSeen = false;
    for (int32_t i = 0; i < 5; ++i) {
      u.dacScale[i] = NominalScale_LoxarDInterface;
      u.dacOffset[i] = 0.0;
    }
    for (int32_t i = 0; i < 9; ++i) {
      u.adcScale[i] = NominalScale_LoxarDInterface;
      u.adcOffset[i] = 0.0;
    }
  }
  ClearSlotRecords();
}

}  // namespace loxard_adapter

using namespace loxard_adapter;

namespace {

bool initialized = false;
int32_t DriverVersion = 0, ServiceVersion = 0;
bool OpenFailed = false, MasterMissing = false, SlaveMissing = false;
char RequestedDeviceSerialNo[81] = "";
char LastFoundDeviceNumber[81] = "";
// 0 off, 1 asked for, 2 waiting for a driver, 3 log open, 5 logging enabled, 4 disabled before the
// close.
uint8_t DebugStatus = 0;
bool SoundActive = false;

// Log-call errors are shown as alert lines, not returned.
void ReportLogStatus(int32_t status) {
  if (status == 0) return;
  char text[128];
  GetErrorText_LoxarDInterface(status, text);
  WriteAlertLine_Hooks(text);
}

// Starting from state 1 with a driver open, the log file is opened (3) and enabled (5). Without a
// driver the state waits at 2, and OpenDriver restarts it once the driver is open. Stopping
// disables and closes the log, returns to 1 and shuts down the debug output. In state 0 nothing
// happens.
void SetLoggingMode(bool start, bool stop) {
  if (DebugStatus == 0) return;
  if (start) {
    if (DebugStatus == 1 || DebugStatus == 2) {
      if (Driver_LoxarDInterface != nullptr) {
        DebugStatus = 3;
        if (DebugFile_TanqDebug[0] != '\0')
          ReportLogStatus(LoxarD_ServiceLogOpen(Driver_LoxarDInterface, DebugFile_TanqDebug));
      } else {
        DebugStatus = 2;
      }
    }
    if (DebugStatus != 2 && DebugStatus != 5 && Driver_LoxarDInterface != nullptr) {
      ReportLogStatus(LoxarD_ServiceLogEnable(Driver_LoxarDInterface, -1));
      DebugStatus = 5;
    }
  }
  if (stop) {
    if (DebugStatus == 5) {
      if (Driver_LoxarDInterface != nullptr) ReportLogStatus(LoxarD_ServiceLogDisable(Driver_LoxarDInterface));
      DebugStatus = 4;
    }
    if (DebugStatus >= 3 && Driver_LoxarDInterface != nullptr)
      ReportLogStatus(LoxarD_ServiceLogClose(Driver_LoxarDInterface));
    DebugStatus = 1;
    Shutdown_TanqDebug();
  }
}

// Control outputs are always written on unit 0.
int32_t WriteControl(int32_t channel, double volts) {
  return LoxarD_ControlOutputWrite(Device_LoxarDInterface, 0, channel, volts);
}

// Sets channel 0 to 0 V and channel 1 to 5 V, which SoundOn treats as full attenuation. Only the
// second write's status decides whether SoundActive is cleared. Returns 0 when no device is open.
int32_t DeactivateSound() {
  if (Device_LoxarDInterface == nullptr) return 0;
  WriteControl(0, 0.0);
  int32_t status = WriteControl(1, 5.0);
  if (!CallFailed(status)) SoundActive = false;
  return status;
}

void CloseDevice() {
  // The sound output is silenced before the handle goes.
  if (SoundActive) DeactivateSound();
  if (Device_LoxarDInterface != nullptr) LoxarD_DeviceClose(Device_LoxarDInterface);
  Device_LoxarDInterface = nullptr;
  SoundActive = false;
  FileIOFailed = false;
}

int32_t GetDeviceCount(int32_t& count) {
  count = 0;
  int32_t status = LoxarD_DriverGetDeviceCount(Driver_LoxarDInterface, &count);
  return CallFailed(status) ? status : 0;
}

// matchMode 0 takes any device, 2 needs equal text, and other modes use EqualDeviceNumbers. An
// empty serial means any device. The search starts at startIndex and leaves DeviceIndex on the
// device found, and the serial receives that device's own number. A match with configuration
// status 2 is skipped in mode 1 and refused in every other mode. The end of the list gives
// DeviceNotFound when there are devices, NoDevice when there are none.
int32_t FindDevice(StrOut serial, int32_t startIndex, int32_t matchMode) {
  if (Driver_LoxarDInterface == nullptr) return DriverNotOpened_LoxarDInterface;
  if (Length_Strings(serial) == 0) matchMode = 0;
  DeviceIndex_LoxarDInterface = startIndex < 0 ? 0 : startIndex;
  int32_t count = 0;
  int32_t status = GetDeviceCount(count);
  if (status != 0) return status;
  for (;; ++DeviceIndex_LoxarDInterface) {
    if (DeviceIndex_LoxarDInterface >= count) return count > 0 ? DeviceNotFound_LoxarDInterface : NoDevice_LoxarDInterface;
    int32_t deviceStatus = 0;
    // Holds the number of the last device checked, which CheckDeviceNumber quotes when nothing
    // matched.
    LastFoundDeviceNumber[0] = '\0';
    status = LoxarD_DeviceGetConfiguration(Driver_LoxarDInterface, DeviceIndex_LoxarDInterface, &deviceStatus,
                                           LastFoundDeviceNumber, sizeof LastFoundDeviceNumber);
    if (CallFailed(status)) return status;
    bool match = matchMode == 0 || (matchMode == 2 ? Equal_Strings(serial, LastFoundDeviceNumber)
                                                   : EqualDeviceNumbers_LoxarDInterface(serial, LastFoundDeviceNumber));
    if (!match) continue;
    if (deviceStatus != 2) {
      Assign_Strings(serial, LastFoundDeviceNumber);
      return 0;
    }
    if (matchMode != 1) return DeviceNotAvailable_LoxarDInterface;
  }
}

int32_t OpenDevice() {
  MaxPulseDacSamples = MaxPulseAdcSamples = 0;
  int32_t status = LoxarD_DeviceOpen(Driver_LoxarDInterface, DeviceIndex_LoxarDInterface, RequestFifoLength + 8,
                                     &Device_LoxarDInterface);
  if (CallFailed(status)) {
    Device_LoxarDInterface = nullptr;
    // The two unit checks decide which missing unit GetErrorText names.
    if (status == LoxarD_ERROR_DeviceNotAvailable()) {
      MasterMissing = !UnitConnected_LoxarDTools(0);
      SlaveMissing = !UnitConnected_LoxarDTools(1);
    }
    Close_LoxarDInterface();
    return status;
  }
  int32_t count = 0;
  LoxarD_DeviceGetUnitCount(Device_LoxarDInterface, &count);
  // A reported count of 0 becomes 1, and 3 becomes 2.
  ActiveUnits = count < 1 ? 1 : count > 2 ? 2 : count;
  for (int32_t u = 0; u < ActiveUnits; ++u) {
    UnitRecord& r = UnitDescr[u];
    int32_t inputDepth = 0, outputDepth = 0;
    status = LoxarD_UnitGetConfiguration(Device_LoxarDInterface, u, r.serial, sizeof r.serial, &inputDepth,
                                         &outputDepth);
    if (!CallFailed(status)) {
      if (outputDepth / 8 > MaxPulseDacSamples) MaxPulseDacSamples = outputDepth / 8;
      if (inputDepth / 8 > MaxPulseAdcSamples) MaxPulseAdcSamples = inputDepth / 8;
      // Channels 1..5 and 1..9 fill the 0-based arrays. The first failing call stops the reading
      // and closes the driver.
      for (int32_t ch = 1; ch <= 5 && status == 0; ++ch)
        status = LoxarD_UnitGetOutputScaling(Device_LoxarDInterface, u, ch, &r.dacScale[ch - 1], &r.dacOffset[ch - 1]);
      for (int32_t ch = 1; ch <= 9 && status == 0; ++ch)
        status = LoxarD_UnitGetInputScaling(Device_LoxarDInterface, u, ch, &r.adcScale[ch - 1], &r.adcOffset[ch - 1]);
    }
    if (CallFailed(status)) {
      Close_LoxarDInterface();
      return status;
    }
  }
  // The device opens with its sound output silenced, and the result of that write is returned.
  return DeactivateSound();
}

void AppendInt(StrOut text, int32_t value) { Integer_Decode(value, text, 0); }

// Codes 8, 9, 11 and 12 map to outputs 6 and 7, which have no scale and get the nominal factor.
// Codes 10 and 13 use dacScale[4].
double GetDacScaleFactor(int32_t code) {
  int32_t unit = 0, output = 0;
  GetDacProperties(code, unit, output);
  if (unit > 1 || output < 1 || output > 5) return NominalScale_LoxarDInterface;
  return UsableScale(UnitDescr[unit].dacScale[output - 1]);
}

// Inputs 10 and 11 get the nominal factor, and input 9 uses adcScale[8].
double GetAdcScaleFactor(int32_t code) {
  int32_t unit = 0, input = 0;
  GetAdcProperties(code, unit, input);
  if (unit > 1 || input < 1 || input > 9) return NominalScale_LoxarDInterface;
  return UsableScale(UnitDescr[unit].adcScale[input - 1]);
}

}  // namespace

// Dependencies are set up only once, but every call resets the module state.
void InitModule_LoxarDInterface() {
  if (!initialized) {
    initialized = true;
    InitModule_Strings();
    InitModule_Decode();
    InitModule_Hooks();
    InitModule_RealTime();
    InitModule_TellTaleFile();
    InitModule_LoxarDTools();
  }
  Driver_LoxarDInterface = nullptr;
  Device_LoxarDInterface = nullptr;
  DeviceIndex_LoxarDInterface = 0;
  ScaleDacData_LoxarDInterface = ScaleAdcData_LoxarDInterface = true;
  InternalScaling = true;
  DriverVersion = ServiceVersion = 0;
  OpenFailed = FileIOFailed = MasterMissing = SlaveMissing = false;
  RequestedDeviceSerialNo[0] = LastFoundDeviceNumber[0] = '\0';
  RequestFifoLength = 65536;
  ActiveUnits = 1;
  MaxPulseDacSamples = MaxPulseAdcSamples = 0;
  MappedMuxAdc_Rack1 = MappedMuxAdc_Rack2 = -1;
  DebugStatus = 0;
  SoundActive = false;
  InitUnitRecords(true);
  InitRunVariables();
  if (Exists_TellTaleFile("LoxarD_Scale.Off")) ScaleDacData_LoxarDInterface = ScaleAdcData_LoxarDInterface = false;
}

void Shutdown_LoxarDInterface() {
  Close_LoxarDInterface();
  DeleteCacheBuffer();
}

bool Active_LoxarDInterface() { return true; }
bool DriverIsOpen_LoxarDInterface() { return Driver_LoxarDInterface != nullptr; }
bool DeviceIsOpen_LoxarDInterface() { return Device_LoxarDInterface != nullptr; }

// Any open device and driver are closed first. The version query runs before the open status is
// checked, so a failed open can still show the versions. A driver below 7 or a service below 8 is
// refused. A driver without devices gives NoDevice.
int32_t OpenDriver_LoxarDInterface() {
  Close_LoxarDInterface();
  InitUnitRecords(true);
  if (DebugOn_TanqDebug && DebugStatus == 0) DebugStatus = 1;
  DriverVersion = ServiceVersion = 0;
  OpenFailed = FileIOFailed = MasterMissing = SlaveMissing = false;
  // A simulated interface asked for in the environment is mounted first.
  SetUpFromEnvironment_SimLoxarDEnv();
  int32_t status = LoxarD_DriverOpen(&Driver_LoxarDInterface, 1);
  if (status != 0) Driver_LoxarDInterface = nullptr;
  // A log that was waiting in state 2 starts now that a driver may be open.
  SetLoggingMode(DebugStatus == 2, false);
  char message[81];
  DriverGetVersion_LoxarDInterface(Driver_LoxarDInterface, &DriverVersion, &ServiceVersion, message, sizeof message);
  if (CallFailed(status)) {
    OpenFailed = true;
    return status;
  }
  if (DriverVersion < 7 || ServiceVersion < 8) return DriverVersion_LoxarDInterface;
  status = LoxarD_DriverRefreshConfiguration(Driver_LoxarDInterface);
  if (CallFailed(status)) return status;
  int32_t count = 0;
  status = GetDeviceCount(count);
  if (status != 0) return status;
  return count <= 0 ? NoDevice_LoxarDInterface : 0;
}

int32_t Open_LoxarDInterface(int32_t startIndex, int32_t matchMode) {
  int32_t status = OpenDriver_LoxarDInterface();
  if (status == 0) status = FindDevice(RequestedDeviceSerialNo, startIndex, matchMode);
  if (status == 0) status = OpenDevice();
  if (status != 0) Close_LoxarDInterface();
  return status;
}

void Close_LoxarDInterface() {
  CloseDevice();
  if (Driver_LoxarDInterface != nullptr) {
    SetLoggingMode(false, true);
    LoxarD_DriverClose(Driver_LoxarDInterface);
    Driver_LoxarDInterface = nullptr;
  }
  DeviceIndex_LoxarDInterface = 0;
  InitUnitRecords(false);
}

// The device is closed around the refresh and reopened at the same DeviceIndex only if one was
// open.
int32_t DriverRefresh_LoxarDInterface() {
  if (Driver_LoxarDInterface == nullptr) return DriverNotOpened_LoxarDInterface;
  bool hadDevice = Device_LoxarDInterface != nullptr;
  CloseDevice();
  int32_t status = LoxarD_DriverRefreshConfiguration(Driver_LoxarDInterface);
  if (CallFailed(status)) return status;
  return hadDevice ? OpenDevice() : 0;
}

// Reopens fully with mode 3 and the requested serial. Returns 0 when nothing is open.
int32_t ResetUSB_LoxarDInterface() {
  if (Driver_LoxarDInterface == nullptr || Device_LoxarDInterface == nullptr) return 0;
  return Open_LoxarDInterface(0, 3);
}

// Always leaves the driver closed. A serial is matched with mode 3, and on success the device's
// own number replaces it and becomes the requested one. Without a serial, exactly one device is
// taken. Several ask the user: Repeat waits a second, refreshes and scans again, and any other
// answer gives NotSupported.
int32_t CheckDeviceNumber_LoxarDInterface(StrOut serial, StrOut errorText) {
  Clear_Strings(errorText);
  int32_t status = OpenDriver_LoxarDInterface();
  if (status != 0) {
    GetErrorText_LoxarDInterface(status, errorText);
    Close_LoxarDInterface();
    return status;
  }
  if (Length_Strings(serial) > 0) {
    // The search writes into a copy, so serial stays unchanged on failure.
    char wanted[81];
    Assign_Strings(wanted, serial);
    status = FindDevice(wanted, 0, 3);
    if (status == DeviceNotFound_LoxarDInterface) {
      Assign_Strings(errorText, "Device \"");
      Concat_Strings(errorText, serial);
      Concat_Strings(errorText, "\" not found, last was \"");
      Concat_Strings(errorText, LastFoundDeviceNumber);
      Concat_Strings(errorText, "\".");
    } else if (status != 0) {
      GetErrorText_LoxarDInterface(status, errorText);
    }
    Close_LoxarDInterface();
    if (status == 0) {
      Assign_Strings(serial, wanted);
      Assign_Strings(RequestedDeviceSerialNo, wanted);
    }
    return status;
  }
  for (;;) {
    char found[81] = "", scratch[81];
    bool haveOne = false, repeat = false;
    int32_t index = 0;
    for (;;) {
      scratch[0] = '\0';
      status = FindDevice(scratch, index, 0);
      if (status != 0) break;
      if (!haveOne) {
        haveOne = true;
        Assign_Strings(found, scratch);
        // The next search starts after the first device found.
        index = DeviceIndex_LoxarDInterface + 1;
        continue;
      }
      char text[256];
      Assign_Strings(text, "Multiple Loxar D Devices found.\r\rTo identify the correct Loxar D device, ");
      Concat_Strings(text, "power off or disconnect all other Loxar D devices.");
      if (ChoiceAlert_LoxarDInterface(text, "Abort", "", "Repeat", 3) != 3) {
        Assign_Strings(errorText, "Multiple Devices found.");
        Close_LoxarDInterface();
        return NotSupported_LoxarDInterface;
      }
      Wait_RealTime(1.0);
      status = DriverRefresh_LoxarDInterface();
      if (status != 0) {
        GetErrorText_LoxarDInterface(status, errorText);
        Close_LoxarDInterface();
        return status;
      }
      repeat = true;
      break;
    }
    if (repeat) continue;
    if (haveOne) {
      Assign_Strings(serial, found);
      Close_LoxarDInterface();
      Assign_Strings(RequestedDeviceSerialNo, found);
      return 0;
    }
    GetErrorText_LoxarDInterface(status, errorText);
    Close_LoxarDInterface();
    return status;
  }
}

// Both numbers are copied into zero-filled buffers and characters 8, 9 and 14 are set to '0', so
// numbers that differ only there are equal. The zero fill makes the bytes after each terminator
// agree in the 81-byte compare.
bool EqualDeviceNumbers_LoxarDInterface(StrIn a, StrIn b) {
  char x[81], y[81];
  std::memset(x, 0, sizeof x);
  std::memset(y, 0, sizeof y);
  Assign_Strings(x, a);
  Assign_Strings(y, b);
  for (int32_t at : {8, 9, 14}) x[at] = y[at] = '0';
  return std::memcmp(x, y, sizeof x) == 0;
}

void SetDeviceSerialNumber_LoxarDInterface(StrIn serial) { Assign_Strings(RequestedDeviceSerialNo, serial); }

// 1000 becomes 65536 and 100000 stays. The value takes effect at the next OpenDevice.
int32_t SetFIFOLength_LoxarDInterface(int32_t samples) {
  RequestFifoLength = samples < 65537 ? 65536 : samples;
  return RequestFifoLength;
}

int32_t GetInfo_LoxarDInterface(int32_t& fifoLength, int32_t& daChannels, int32_t& adChannels, int32_t& units) {
  fifoLength = RequestFifoLength;
  // Each active unit brings 4 DA and 8 AD channels.
  daChannels = 4 * ActiveUnits;
  adChannels = 8 * ActiveUnits;
  units = ActiveUnits;
  return 0;
}

void GetUnitSerialNumber_LoxarDInterface(int32_t n, StrOut text) {
  // n 0 and n 1 both name the first unit. n 2 names the second only when two units are active.
  if (n == 0 || n == 1)
    Assign_Strings(text, UnitDescr[0].serial);
  else if (n == 2 && ActiveUnits > 1)
    Assign_Strings(text, UnitDescr[1].serial);
  else
    Clear_Strings(text);
}

int32_t GetVersions_LoxarDInterface(int32_t unit, int32_t& driverVersion, int32_t& firmwareVersion,
                                    int32_t& logicVersion) {
  driverVersion = DriverVersion;
  firmwareVersion = logicVersion = 0;
  if (Device_LoxarDInterface == nullptr || Driver_LoxarDInterface == nullptr) return 0;
  int32_t status = LoxarD_ServiceGetUnitHardware(Driver_LoxarDInterface, DeviceIndex_LoxarDInterface, unit,
                                                 &firmwareVersion, &logicVersion);
  if (CallFailed(status)) return status;
  // A logic version of 255 is reported as 0. Without an open device, both versions stay 0.
  if (logicVersion == 255) logicVersion = 0;
  return 0;
}

bool ValidateFpgaVersion_LoxarDInterface(StrOut text) {
  Clear_Strings(text);
  int32_t driver = 0, firmware = 0, logic = 0;
  int32_t status = GetVersions_LoxarDInterface(0, driver, firmware, logic);
  if (status != 0) {
    GetErrorText_LoxarDInterface(status, text);
    // A failed version query is also copied into the tools' error message.
    Assign_Strings(ErrorMessage_LoxarDTools, text);
    return false;
  }
  // Logic 0 is accepted. Logic 16 needs firmware 8 or above, and any other logic version is
  // refused.
  if (logic == 0) return true;
  if (logic == 16) {
    if (firmware >= 8) return true;
    Assign_Strings(text, "Firmware (");
    AppendInt(text, firmware);
    Concat_Strings(text, ") incompatible with FPGA");
    AppendInt(text, logic);
    Concat_Strings(text, ")");
    return false;
  }
  Assign_Strings(text, "Loxar D: incorrect FPGA version (");
  AppendInt(text, logic);
  Concat_Strings(text, ")");
  return false;
}

void GetErrorText_LoxarDInterface(int32_t status, StrOut text) {
  static const char kDll[] = "LoxarDDriver.dll";
  Clear_Strings(text);
  switch (status) {
    case NotFound_LoxarDInterface:
      Assign_Strings(text, kDll);
      Concat_Strings(text, " not found.");
      break;
    case FunctionNotFound_LoxarDInterface:
      Assign_Strings(text, "Function not found in ");
      Concat_Strings(text, kDll);
      Concat_Strings(text, ".");
      break;
    case NotLoaded_LoxarDInterface:
      Assign_Strings(text, kDll);
      Concat_Strings(text, " not loaded.");
      break;
    case TooOld_LoxarDInterface:
      Assign_Strings(text, kDll);
      Concat_Strings(text, " too old.");
      break;
    case NotSupported_LoxarDInterface: Assign_Strings(text, "Function not supported."); break;
    case DriverNotOpened_LoxarDInterface: Assign_Strings(text, "Driver not opened."); break;
    case NoDevice_LoxarDInterface: Assign_Strings(text, "No Device."); break;
    case DeviceNotAvailable_LoxarDInterface: Assign_Strings(text, "Device is not available."); break;
    case DeviceNotFound_LoxarDInterface: Assign_Strings(text, "Device not found."); break;
    case DriverVersion_LoxarDInterface:
      Assign_Strings(text, "Loxar D driver (v");
      AppendInt(text, DriverVersion);
      Concat_Strings(text, "/");
      AppendInt(text, ServiceVersion);
      Concat_Strings(text, ") must be at least v7/8.");
      break;
    case SlotError_LoxarDInterface: Assign_Strings(text, "Slot configuration error."); break;
    case FifoOverflow_LoxarDInterface: Assign_Strings(text, "FIFO overflow."); break;
    case AllocationError_LoxarDInterface: Assign_Strings(text, "Allocation error."); break;
    case InternalError_LoxarDInterface: Assign_Strings(text, "Internal error."); break;
    // Other negative codes read as internal errors. DeviceNotAvailable names the missing unit
    // found by OpenDevice, and anything else gets the driver's own description.
    default:
      if (status < 0) {
        Assign_Strings(text, "Internal error.");
      } else if (status == LoxarD_ERROR_DeviceNotAvailable() && (MasterMissing || SlaveMissing)) {
        Assign_Strings(text, MasterMissing ? "Slave unit found, Master unit not available"
                                           : "Master unit found, Slave unit not available");
      } else {
        char description[256];
        LoxarD_GetStatusDescription(status, description, sizeof description);
        Assign_Strings(text, description);
      }
      break;
  }
  // After a failed driver open, the versions found are appended.
  if (OpenFailed) {
    Concat_Strings(text, " (v");
    AppendInt(text, DriverVersion);
    Concat_Strings(text, "/");
    AppendInt(text, ServiceVersion);
    Concat_Strings(text, ")");
  }
  if (status == NoDevice_LoxarDInterface || status == DeviceNotAvailable_LoxarDInterface)
    Concat_Strings(text, " Please, check power and connections.");
}

int32_t SoundOn_LoxarDInterface(double frequency, double volume) {
  if (Device_LoxarDInterface == nullptr) return DriverNotOpened_LoxarDInterface;
  // NaN and values at or below 0 become 0, and values above 5 are capped at 5.
  auto limit = [](double v) { return !(v > 0.0) ? 0.0 : v > 5.0 ? 5.0 : v; };
  // A frequency of 2100 gives (1900/3800) × 5 = 2.5 V. Volume 1 gives 0 V attenuation and volume 0
  // gives 5 V.
  double frequencyVolts = limit((frequency - 200.0) / 3800.0 * 5.0);
  double attenuationVolts = limit(5.0 - 5.0 * volume);
  int32_t status = WriteControl(0, frequencyVolts);
  if (CallFailed(status)) return status;
  status = WriteControl(1, attenuationVolts);
  if (CallFailed(status)) return status;
  SoundActive = true;
  return 0;
}

int32_t SoundOff_LoxarDInterface() { return SoundActive ? DeactivateSound() : 0; }
bool SoundIsOn_LoxarDInterface() { return Device_LoxarDInterface != nullptr && SoundActive; }

// States 1 and 4 do not count as logging.
bool IsLogging_LoxarDInterface() { return DebugStatus == 2 || DebugStatus == 3 || DebugStatus == 5; }

void ActivateLogging_LoxarDInterface() {
  if (DebugStatus == 0) DebugStatus = 1;
}

bool SetLogging_LoxarDInterface(bool on) {
  SetLoggingMode(on, !on);
  return IsLogging_LoxarDInterface();
}

void MapMuxAdc_LoxarDInterface(int32_t codeUnit0, int32_t codeUnit1) {
  MappedMuxAdc_Rack1 = codeUnit0;
  MappedMuxAdc_Rack2 = codeUnit1;
}

void SetScaling_LoxarDInterface(bool& internal, double* dacUnitsPerVolt, double* adcUnitsPerVolt) {
  // When either scale flag is off, internal scaling is forced and written back to the caller.
  if (!ScaleDacData_LoxarDInterface || !ScaleAdcData_LoxarDInterface) internal = true;
  InternalScaling = internal;
  if (internal || dacUnitsPerVolt == nullptr || adcUnitsPerVolt == nullptr) return;
  // A DA scale equal to the nominal gives 3200 units per volt, and one 10% above gives 3520. The
  // AD value is 1/scale. The arrays must hold at least 14 DA and 22 AD entries for codes 13 and
  // 21.
  auto dac = [&](int32_t code) { dacUnitsPerVolt[code] = GetDacScaleFactor(code) / NominalScale_LoxarDInterface * 3200.0; };
  auto adc = [&](int32_t code) { adcUnitsPerVolt[code] = 1.0 / GetAdcScaleFactor(code); };
  for (int32_t code = 0; code < 4 * ActiveUnits && code < 8; ++code) dac(code);
  dac(10);
  dac(13);
  for (int32_t code = 0; code < 8 * ActiveUnits && code < 16; ++code) adc(code);
  adc(18);
  adc(21);
}

void GetDacScale_LoxarDInterface(int32_t unit, int32_t output, double& scale, double& offset) {
  scale = NominalScale_LoxarDInterface;
  offset = 0.0;
  // Outputs 0..4 index the 0-based arrays. Out of range, the nominal scale and zero offset are
  // returned.
  if (unit < 0 || unit > 1 || output < 0 || output > 4) return;
  scale = UnitDescr[unit].dacScale[output];
  offset = UnitDescr[unit].dacOffset[output];
}

void SetDacScale_LoxarDInterface(int32_t unit, int32_t output, double scale, double offset) {
  if (unit < 0 || unit > 1 || output < 0 || output > 4) return;
  // The scale is stored unchecked. The factor getters replace a zero or non-finite scale with the
  // nominal one.
  UnitDescr[unit].dacScale[output] = scale;
  UnitDescr[unit].dacOffset[output] = offset;
}

void GetAdcScale_LoxarDInterface(int32_t unit, int32_t input, double& scale, double& offset) {
  scale = NominalScale_LoxarDInterface;
  offset = 0.0;
  if (unit < 0 || unit > 1 || input < 0 || input > 8) return;
  scale = UnitDescr[unit].adcScale[input];
  offset = UnitDescr[unit].adcOffset[input];
}

void SetAdcScale_LoxarDInterface(int32_t unit, int32_t input, double scale, double offset) {
  if (unit < 0 || unit > 1 || input < 0 || input > 8) return;
  UnitDescr[unit].adcScale[input] = scale;
  UnitDescr[unit].adcOffset[input] = offset;
}
