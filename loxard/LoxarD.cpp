/*
 * Wraps the LoxarD server interface in a checked C-style API: each entry point tests its arguments
 * with LOXARD_REQUIRE, answers LoxarDStatus_Busy where the session client reports activity, and
 * passes the call to the server interface or to a unit's buffer client. A LoxarDDriver comes from
 * LoxarD_DriverOpen, which also creates the shared LoxarDService; device and service calls need
 * that driver, and LoxarD_DriverClose destroys the service again. LoxarD_DeviceOpen yields a
 * LoxarDDeviceSessionClient holding the server session and its mapped buffer. Continuous
 * acquisition runs initialize, arm and start, then reads and writes through the unit buffers, then
 * stop, and LoxarD_DeviceClose stops the worker before closing the session.
 */
#include "loxard/LoxarD.h"

#include <cstring>
#include <new>

#include "loxard/LoxarDServerInterface.h"
#include "loxard/LoxarDService.h"

namespace {

// Returned for statuses outside the table, and stored in the table at indices 11 and 33, which
// have no text of their own.
constexpr const char* kUnknownStatus = "Unknown status";

// Indexed directly by status number, so entry N describes status N: only an entry's position links
// it to a status, and inserting or removing one shifts the text of every later status.
constexpr const char* kStatusTexts[] = {
    "No error",
    "The device driver version is incompatible",
    "The channel sequence contains conflicting AD7 channels",
    "The device driver is missing. Please install the device driver",
    "The device is busy performing a different operation",
    "Unable to open the device. Make sure the device is on and plugged into the computer",
    "The requested device is in use by another session",
    "The device is not available or ready to be opened",
    "Unabled to access the requested unit",
    "The driver has not been initialized",
    "The driver is already in use",
    kUnknownStatus,
    "EEPROM offset must be a multiple of LoxarD_SERVICE_EEPROM_BLOCK_SIZE",
    "EEPROM size must be a multiple of LoxarD_SERVICE_EEPROM_BLOCK_SIZE",
    "Error allocating acquisition memory buffers",
    "The input FIFO has overflowed",
    "The output FIFO has underflowed",
    "The input FIFO has overflowed",
    "An error occured communicating with the device. Make sure the device is plugged into the computer and turned on",
    "Device error. Read not completed",
    "Device error. Write not completed",
    "The required allocation size is too large",
    "Invalid channel specified",
    "Unknown connection. The unit may have been unplugged",
    "Invalid schedule decimation",
    "Invalid device specified",
    "The device handle is invalid",
    "Invalid sequence interval",
    "Invalid unit acquisition sequence. All units must acquire on the same number of channels",
    "Unknown session. The unit may have been unplugged",
    "Invalid character string",
    "Invalid trigger mode",
    "Invalid device unit specified",
    kUnknownStatus,
    "Out of memory",
    "Error creating a MUTEX for internal use",
    "The continuous acquisition resources have not been allocated",
    "The device is not armed. It must be armed before starting acquisition and writing data",
    "The operation can be performed only by the master application",
    "The operation can be performed only by a slave application",
    "Input buffer must be supplied when an input channel is enabled",
    "Output data must be supplied when an output channel is enabled",
    "Unable to perform OpenProcess",
    "Invalid read count in pulse mode. The hardware FIFO is not large enough to store the requested amount of data",
    "Invalid write count in pulse mode. The hardware FIFO is not large enough to hold the supplied amount of data",
    "Invalid read count. The requested amount of data is not available",
    "The device is recording, parameters cannot be modified",
    "An error occured communicating to the service",
    "Error creating a thread",
    "The requested unit is missing",
    "Invalid write count. There is not space available to receive the amount of data supplied",
};
// Keeps the count at 51 so that the 0..50 bound in LoxarD_GetStatusDescription stays inside the
// table; adding an entry means changing both.
static_assert(sizeof kStatusTexts / sizeof kStatusTexts[0] == 51);

// Copies at most length characters, NUL-padded, and ends the target with a
// NUL in its last character.
void CopyText(const char* text, char* target, int32_t length) {
  std::strncpy(target, text, static_cast<size_t>(length));
  // With length 4 and "No error", strncpy writes "No e" with no terminator; this line replaces the
  // 'e', leaving "No ". Length must be at least 1, which both callers require before calling.
  target[length - 1] = 0;
}

// A driver counts as usable only while the service also exists, so calls after LoxarD_DriverClose,
// or after a failed service creation, do not pass this check.
void RequireDriver(LoxarDDriver* driver) {
  LOXARD_REQUIRE(driver != nullptr);
  LOXARD_REQUIRE(LoxarDService::GetService() != nullptr);
}

void RequireDevice(LoxarDDeviceSessionClient* device) { LOXARD_REQUIRE(device != nullptr); }

// Valid unit indices run from 0 to the client's unit count minus one; a device with two units
// accepts 0 and 1.
void RequireUnit(LoxarDDeviceSessionClient* device, int32_t unit_index) {
  LOXARD_REQUIRE(device != nullptr);
  LOXARD_REQUIRE(unit_index >= 0);
  LOXARD_REQUIRE(unit_index < device->GetUnitCount());
}

// Reports success whatever happened; the caller judges the outcome by asking
// LoxarDService::GetService afterwards.
int32_t LoxarD_DriverOpen_Worker() {
  LoxarDService::CreateService();
  return LoxarDStatus_NoError;
}

// Opens a server session for device_index and gives the client its session, unit count and the
// buffer the server returned; on failure the client is left for the caller to delete.
int32_t LoxarD_DeviceOpen_Worker(LoxarDDriver* /*driver*/, int32_t device_index, int32_t buffer_samples,
                                 LoxarDDeviceSessionClient* client) {
  int32_t session = 0, unit_count = 0, buffer_size = 0;
  uint8_t* buffer = nullptr;
  int32_t result = LoxarDServerInterfaceDeviceOpen(1, device_index, buffer_samples, &session, &unit_count,
                                                   &buffer_size, &buffer);
  // A failed server open returns before Setup, so the client holds no session that would need
  // closing.
  if (result != LoxarDStatus_NoError) return result;
  client->Setup(true, device_index, session, unit_count);
  // No handle goes out without its rings: a client that cannot map them
  // closes the session again.
  if (!client->Map(buffer_size, buffer)) {
    LoxarDServerInterfaceDeviceClose(session);
    // Map reports only success or failure, so every mapping failure is reported as OutOfMemory.
    return LoxarDStatus_OutOfMemory;
  }
  return LoxarDStatus_NoError;
}

}  // namespace

// ---- Driver and devices ----------------------------------------------------------

int32_t LoxarD_DriverOpen(LoxarDDriver** driver, int32_t flag) {
  // The output pointer is cleared before anything can fail, so a caller finds nullptr after every
  // error return.
  LOXARD_REQUIRE(driver != nullptr);
  *driver = nullptr;
  // The non-throwing new turns a failed allocation into LoxarDStatus_OutOfMemory; any nonzero flag
  // becomes true.
  LoxarDDriver* d = new (std::nothrow) LoxarDDriver(flag != 0);
  if (d == nullptr) return LoxarDStatus_OutOfMemory;
  LoxarD_DriverOpen_Worker();
  // Success is judged by whether a service now exists; without one the new driver is freed and
  // OutOfMemory returned.
  if (LoxarDService::GetService() == nullptr) {
    delete d;
    return LoxarDStatus_OutOfMemory;
  }
  *driver = d;
  return LoxarDStatus_NoError;
}

void LoxarD_DriverClose(LoxarDDriver* driver) {
  // A null driver is ignored; otherwise the driver is freed first and the service destroyed after
  // it.
  if (driver == nullptr) return;
  delete driver;
  LoxarDService::DestroyService();
}

void LoxarD_GetStatusDescription(int32_t status, char* description, int32_t description_length) {
  LOXARD_REQUIRE(description != nullptr);
  LOXARD_REQUIRE(description_length > 0);
  // Status 4 yields the busy text; -1 or 51 yields "Unknown status", as do the table's own unknown
  // entries at 11 and 33.
  const char* text = status >= 0 && status <= 50 ? kStatusTexts[status] : kUnknownStatus;
  CopyText(text, description, description_length);
}

void LoxarD_DriverGetVersion(LoxarDDriver* driver, int32_t* driver_version, int32_t* service_version, char* message,
                             int32_t message_length) {
  LOXARD_REQUIRE(driver_version != nullptr && service_version != nullptr && message != nullptr);
  LOXARD_REQUIRE(message_length > 0);
  *driver_version = LoxarD_DRIVER_VERSION;
  *service_version = 0;
  // driver_version is always filled, while service_version stays 0 and the message empty unless a
  // service answers.
  message[0] = 0;
  // Without driver or service the message says so and no server call is made; otherwise the
  // message stays empty and only the service version comes from the server.
  if (driver == nullptr || LoxarDService::GetService() == nullptr) {
    CopyText("Service not open", message, message_length);
    return;
  }
  LoxarDServerInterfaceGetVersion(service_version);
}

int32_t LoxarD_DriverRefreshConfiguration(LoxarDDriver* driver) {
  RequireDriver(driver);
  return LoxarDServerInterfaceRefreshConfiguration();
}

int32_t LoxarD_DriverGetDeviceCount(LoxarDDriver* driver, int32_t* count) {
  RequireDriver(driver);
  return LoxarDServerInterfaceDeviceGetCount(count);
}

int32_t LoxarD_DeviceGetConfiguration(LoxarDDriver* driver, int32_t device_index, int32_t* status,
                                      char* serial_number, int32_t serial_number_length) {
  RequireDriver(driver);
  LOXARD_REQUIRE(status != nullptr && serial_number != nullptr && serial_number_length > 0);
  // Status is read first; when that fails the call returns at once and the serial number is never
  // requested, so serial_number keeps its old contents.
  int32_t result = LoxarDServerInterfaceDeviceGetStatus(device_index, status);
  if (result != LoxarDStatus_NoError) return result;
  return LoxarDServerInterfaceDeviceGetSerialNumber(device_index, serial_number_length, serial_number);
}

int32_t LoxarD_DeviceOpen(LoxarDDriver* driver, int32_t device_index, int32_t buffer_samples,
                          LoxarDDeviceSessionClient** device) {
  RequireDriver(driver);
  LOXARD_REQUIRE(device != nullptr);
  LOXARD_REQUIRE(device_index >= 0);
  // Negative indices and sample counts fail these checks; a buffer_samples of zero is passed to
  // the server as is, which is what LoxarD_DeviceConnect sends.
  LOXARD_REQUIRE(buffer_samples >= 0);
  *device = nullptr;
  LoxarDDeviceSessionClient* client = new (std::nothrow) LoxarDDeviceSessionClient;
  if (client == nullptr) return LoxarDStatus_OutOfMemory;
  // On failure the worker has already closed any session it opened, so freeing the client is the
  // only cleanup left and *device stays nullptr.
  int32_t result = LoxarD_DeviceOpen_Worker(driver, device_index, buffer_samples, client);
  if (result != LoxarDStatus_NoError) {
    delete client;
    return result;
  }
  *device = client;
  return LoxarDStatus_NoError;
}

int32_t LoxarD_DeviceConnect(LoxarDDriver* driver, int32_t device_index, LoxarDDeviceSessionClient** device) {
  // Same as LoxarD_DeviceOpen with zero buffer samples.
  return LoxarD_DeviceOpen(driver, device_index, 0, device);
}

void LoxarD_DeviceClose(LoxarDDeviceSessionClient* device) {
  if (device == nullptr) return;
  // The worker ends before the session and its buffer go.
  device->ContinuousStop();
  // The server close is skipped when the client holds no open session or the service is already
  // gone, as after LoxarD_DriverClose; every non-null client is freed either way.
  if (device->IsOpen() && LoxarDService::GetService() != nullptr)
    LoxarDServerInterfaceDeviceClose(device->GetSessionIdentifier());
  delete device;
}

int32_t LoxarD_DeviceGetUnitCount(LoxarDDeviceSessionClient* device, int32_t* count) {
  RequireDevice(device);
  LOXARD_REQUIRE(count != nullptr);
  *count = device->GetUnitCount();
  // The result is the unit count itself, not a status code: a device with two units returns 2 and
  // also writes 2 to count.
  return *count;
}

// ---- Units --------------------------------------------------------------------

int32_t LoxarD_UnitGetConfiguration(LoxarDDeviceSessionClient* device, int32_t unit_index, char* serial_number,
                                    int32_t serial_number_length, int32_t* pulsed_input_maximum_samples,
                                    int32_t* pulsed_output_maximum_samples) {
  RequireUnit(device, unit_index);
  LOXARD_REQUIRE(serial_number != nullptr && serial_number_length > 0);
  LOXARD_REQUIRE(pulsed_input_maximum_samples != nullptr && pulsed_output_maximum_samples != nullptr);
  // While the device reports itself active the server is not asked and Busy comes back; the same
  // guard precedes the server call in the unit functions below.
  if (device->IsActive()) return LoxarDStatus_Busy;
  return LoxarDServerInterfaceUnitGetConfiguration(device->GetSessionIdentifier(), unit_index, serial_number_length,
                                                   serial_number, pulsed_input_maximum_samples,
                                                   pulsed_output_maximum_samples);
}

int32_t LoxarD_UnitGetClipping(LoxarDDeviceSessionClient* device, int32_t unit_index, int32_t* clipping) {
  RequireDevice(device);
  LOXARD_REQUIRE(clipping != nullptr);
  // Here the busy test runs before the unit index check, so an active device answers Busy even for
  // an out-of-range unit.
  if (device->IsActive()) return LoxarDStatus_Busy;
  RequireUnit(device, unit_index);
  return LoxarDServerInterfaceUnitGetClipping(device->GetSessionIdentifier(), unit_index, clipping);
}

int32_t LoxarD_UnitDelay(LoxarDDeviceSessionClient* device, int32_t unit_index, double seconds) {
  RequireUnit(device, unit_index);
  LOXARD_REQUIRE(seconds > 0.0);
  if (device->IsActive()) return LoxarDStatus_Busy;
  // Delays above 0.016 s are waited out locally by LoxarD_SystemDelay and never reach the server
  // or the unit; shorter ones go to the server for the given unit. For example 0.5 s waits
  // locally, while 0.01 s is sent to the server.
  if (seconds > 0.016) {
    LoxarD_SystemDelay(seconds);
    return LoxarDStatus_NoError;
  }
  return LoxarDServerInterfaceUnitDelay(device->GetSessionIdentifier(), unit_index, seconds);
}

int32_t LoxarD_ControlOutputWrite(LoxarDDeviceSessionClient* device, int32_t unit_index, int32_t channel,
                                  double value) {
  RequireUnit(device, unit_index);
  if (device->IsActive()) return LoxarDStatus_Busy;
  return LoxarDServerInterfaceControlWrite(device->GetSessionIdentifier(), unit_index, channel, value);
}

int32_t LoxarD_UnitGetInputScaling(LoxarDDeviceSessionClient* device, int32_t unit_index, int32_t input_channel,
                                   double* scale, double* offset) {
  RequireUnit(device, unit_index);
  // Input channel numbers start at 1 here; a channel of 0 or below fails the precondition.
  LOXARD_REQUIRE(input_channel > 0);
  LOXARD_REQUIRE(scale != nullptr && offset != nullptr);
  if (device->IsActive()) return LoxarDStatus_Busy;
  return LoxarDServerInterfaceUnitGetInputScaling(device->GetSessionIdentifier(), unit_index, input_channel, scale,
                                                  offset);
}

int32_t LoxarD_UnitGetOutputScaling(LoxarDDeviceSessionClient* device, int32_t unit_index, int32_t output_channel,
                                    double* scale, double* offset) {
  RequireUnit(device, unit_index);
  // Output channel numbers likewise start at 1.
  LOXARD_REQUIRE(output_channel > 0);
  LOXARD_REQUIRE(scale != nullptr && offset != nullptr);
  if (device->IsActive()) return LoxarDStatus_Busy;
  return LoxarDServerInterfaceUnitGetOutputScaling(device->GetSessionIdentifier(), unit_index, output_channel, scale,
                                                   offset);
}

// ---- Continuous acquisition ------------------------------------------------------

int32_t LoxarD_ContinuousInitialize(LoxarDDeviceSessionClient* device, int32_t unit_index, int32_t sequence_count,
                                    const int32_t* input_slot_1, const int32_t* input_slot_2,
                                    const int32_t* output_slot_1, const int32_t* output_slot_2,
                                    int32_t sampling_interval, int32_t trigger, int32_t latency_frames) {
  RequireUnit(device, unit_index);
  // The counts, slot arrays and interval are checked here, while trigger goes to the server
  // unchecked.
  LOXARD_REQUIRE(sequence_count > 0);
  LOXARD_REQUIRE(input_slot_1 != nullptr && input_slot_2 != nullptr);
  LOXARD_REQUIRE(output_slot_1 != nullptr && output_slot_2 != nullptr);
  LOXARD_REQUIRE(sampling_interval > 0);
  LOXARD_REQUIRE(latency_frames >= 0);
  if (device->IsActive()) return LoxarDStatus_Busy;
  return LoxarDServerInterfaceAcquisitionSetup(device->GetSessionIdentifier(), unit_index, sequence_count,
                                               input_slot_1, input_slot_2, output_slot_1, output_slot_2,
                                               sampling_interval, trigger);
}

// Arming needs an idle device; the server arms first, and only when it succeeds does the client
// arm, whose result is the one returned.
int32_t LoxarD_ContinuousArm(LoxarDDeviceSessionClient* device) {
  RequireDevice(device);
  if (device->IsActive()) return LoxarDStatus_Busy;
  int32_t result = LoxarDServerInterfaceContinuousArm(device->GetSessionIdentifier());
  if (result != LoxarDStatus_NoError) return result;
  return device->ContinuousArm();
}

int32_t LoxarD_ContinuousStart(LoxarDDeviceSessionClient* device) {
  RequireDevice(device);
  // Start reaches the server without a busy check; when the server fails, the client's worker
  // state is left untouched.
  int32_t result = LoxarDServerInterfaceContinuousStart(device->GetSessionIdentifier());
  if (result != LoxarDStatus_NoError) return result;
  // Only a worker created by the arm can be switched on.
  if (device->GetPollingState() == LoxarDPolling_Armed) device->ContinuousStart();
  return LoxarDStatus_NoError;
}

int32_t LoxarD_ContinuousStop(LoxarDDeviceSessionClient* device) {
  RequireDevice(device);
  // The client's worker stops before the server is told to stop, and the server's status is the
  // result.
  device->ContinuousStop();
  return LoxarDServerInterfaceContinuousStop(device->GetSessionIdentifier());
}

int32_t LoxarD_ContinuousGetUnitStatus(LoxarDDeviceSessionClient* device, int32_t unit_index,
                                       int32_t clipping_keep_mask, int32_t* status, int32_t* clipping_mask,
                                       int32_t* input_available_samples, int32_t* output_available_samples) {
  RequireUnit(device, unit_index);
  LOXARD_REQUIRE(status != nullptr && clipping_mask != nullptr);
  LOXARD_REQUIRE(input_available_samples != nullptr && output_available_samples != nullptr);
  int32_t clipping = 0;
  // A failed poll returns its status with none of the four outputs written.
  int32_t result = device->ContinuousPollUnit(unit_index, clipping_keep_mask, &clipping);
  if (result != LoxarDStatus_NoError) return result;
  LoxarDUnitBufferClient* unit = device->GetUnitBuffer(unit_index);
  *clipping_mask = clipping;
  *input_available_samples = unit->GetInputSlotCount() > 0 ? unit->DataInputGetReadAvailable() : 0;
  *output_available_samples = unit->GetOutputSlotCount() > 0 ? unit->DataOutputGetWriteAvailable() : 0;
  *status = unit->GetStatus();
  return LoxarDStatus_NoError;
}

int32_t LoxarD_ContinuousInputRead(LoxarDDeviceSessionClient* device, int32_t unit_index, int32_t input_samples,
                                   int16_t* const* data) {
  RequireUnit(device, unit_index);
  LOXARD_REQUIRE(input_samples > 0 && data != nullptr);
  // Reads and writes go straight to the unit buffer with no busy check and no server call, unlike
  // the configuration calls, so they may be called while the device is active.
  return device->GetUnitBuffer(unit_index)->DataInputRead(input_samples, data);
}

int32_t LoxarD_ContinuousOutputWrite(LoxarDDeviceSessionClient* device, int32_t unit_index, int32_t output_samples,
                                     int16_t* const* data) {
  RequireUnit(device, unit_index);
  LOXARD_REQUIRE(output_samples > 0 && data != nullptr);
  return device->GetUnitBuffer(unit_index)->DataOutputWrite(output_samples, data);
}

int32_t LoxarD_AsynchronousInputSet(LoxarDDeviceSessionClient* device, int32_t unit_index, int32_t slot,
                                    bool asynchronous) {
  RequireUnit(device, unit_index);
  // Only a negative slot is rejected here; every other slot value goes to the unit buffer as
  // given.
  LOXARD_REQUIRE(slot >= 0);
  return device->GetUnitBuffer(unit_index)->AsynchronousInputSet(slot, asynchronous);
}

int32_t LoxarD_AsynchronousInputGetAvailable(LoxarDDeviceSessionClient* device, int32_t unit_index, int32_t slot,
                                             int32_t* frames) {
  RequireUnit(device, unit_index);
  LOXARD_REQUIRE(slot >= 0 && frames != nullptr);
  return device->GetUnitBuffer(unit_index)->AsynchronousInputGetAvailable(slot, frames);
}

int32_t LoxarD_AsynchronousInputRead(LoxarDDeviceSessionClient* device, int32_t unit_index, int32_t slot,
                                     int32_t frames, int16_t* data) {
  RequireUnit(device, unit_index);
  // Slot, frame count and target are checked here, and the unit buffer does the reading.
  LOXARD_REQUIRE(slot >= 0 && frames > 0 && data != nullptr);
  return device->GetUnitBuffer(unit_index)->AsynchronousInputRead(slot, frames, data);
}

int32_t LoxarD_AsynchronousOutputSet(LoxarDDeviceSessionClient* device, int32_t unit_index, int32_t slot,
                                     bool asynchronous, int16_t value) {
  RequireUnit(device, unit_index);
  LOXARD_REQUIRE(slot >= 0);
  return device->GetUnitBuffer(unit_index)->AsynchronousOutputSet(slot, asynchronous, value);
}

int32_t LoxarD_AsynchronousOutputGetAvailable(LoxarDDeviceSessionClient* device, int32_t unit_index, int32_t slot,
                                              int32_t* frames) {
  RequireUnit(device, unit_index);
  LOXARD_REQUIRE(slot >= 0 && frames != nullptr);
  return device->GetUnitBuffer(unit_index)->AsynchronousOutputGetAvailable(slot, frames);
}

int32_t LoxarD_AsynchronousOutputWrite(LoxarDDeviceSessionClient* device, int32_t unit_index, int32_t slot,
                                       int32_t frames, const int16_t* data) {
  RequireUnit(device, unit_index);
  // Slot, frame count and source are checked here, and the unit buffer does the writing.
  LOXARD_REQUIRE(slot >= 0 && frames > 0 && data != nullptr);
  return device->GetUnitBuffer(unit_index)->AsynchronousOutputWrite(slot, frames, data);
}

// ---- Pulsed acquisition ------------------------------------------------------------

int32_t LoxarD_Pulse(LoxarDDeviceSessionClient* device, int32_t unit_index, int32_t sequence_count,
                     const int32_t* input_slot_1, const int32_t* input_slot_2, const int32_t* output_slot_1,
                     const int32_t* output_slot_2, int32_t interval, int32_t output_count,
                     int16_t* const* output_data, int32_t input_count, int16_t* const* input_data) {
  RequireDevice(device);
  // sequence_count may be 0 here, unlike in LoxarD_ContinuousInitialize, and is capped at
  // LoxarD_MAXIMUM_SEQUENCE_COUNT.
  LOXARD_REQUIRE(sequence_count >= 0 && sequence_count <= LoxarD_MAXIMUM_SEQUENCE_COUNT);
  LOXARD_REQUIRE(input_slot_1 != nullptr && input_slot_2 != nullptr);
  LOXARD_REQUIRE(output_slot_1 != nullptr && output_slot_2 != nullptr);
  LOXARD_REQUIRE(interval > 0);
  LOXARD_REQUIRE(output_count >= 0 && input_count >= 0);
  LOXARD_REQUIRE(output_data != nullptr && input_data != nullptr);
  if (device->IsActive()) return LoxarDStatus_Busy;
  // As in LoxarD_UnitGetClipping, the busy test comes before the unit index check.
  RequireUnit(device, unit_index);
  int32_t session = device->GetSessionIdentifier();
  // Uses the same setup call as continuous acquisition with trigger 0; the slot counts checked
  // below are read from the unit buffer after it.
  int32_t result = LoxarDServerInterfaceAcquisitionSetup(session, unit_index, sequence_count, input_slot_1,
                                                         input_slot_2, output_slot_1, output_slot_2, interval, 0);
  if (result != LoxarDStatus_NoError) return result;
  LoxarDUnitBufferClient* unit = device->GetUnitBuffer(unit_index);
  // A direction with slots needs a nonzero count that fits its buffer frames; for example 1000
  // input frames against a 512-frame buffer returns PulseReadCount before any pulse runs.
  if (unit->GetInputSlotCount() > 0) {
    if (input_count == 0) return LoxarDStatus_PulseNoInput;
    if (input_count > unit->GetInputBufferFrames()) return LoxarDStatus_PulseReadCount;
  } else {
    // A direction without slots must be given a count of 0.
    LOXARD_REQUIRE(input_count == 0);
  }
  if (unit->GetOutputSlotCount() > 0) {
    if (output_count == 0) return LoxarDStatus_PulseNoOutput;
    if (output_count > unit->GetOutputBufferFrames()) return LoxarDStatus_PulseWriteCount;
    // The output goes into the unit buffer before the pulse, so it is in place when the server
    // runs the pulse.
    unit->DataOutputWrite(output_count, output_data);
  } else {
    LOXARD_REQUIRE(output_count == 0);
  }
  result = LoxarDServerInterfacePulse(session, unit_index, output_count, input_count);
  if (result != LoxarDStatus_NoError) return result;
  // Input is read back only after the pulse succeeded, and only when input was requested.
  if (input_count > 0) unit->DataInputRead(input_count, input_data);
  return LoxarDStatus_NoError;
}

// ---- Service functions ---------------------------------------------------------------

int32_t LoxarD_ServiceGetUnitCount(LoxarDDriver* driver, int32_t device_index, int32_t* count) {
  // The service functions address devices by index through the driver and need no open device
  // session.
  RequireDriver(driver);
  return LoxarDServerInterfaceServiceGetUnitCount(device_index, count);
}

int32_t LoxarD_ServiceGetUnitStatus(LoxarDDriver* driver, int32_t device_index, int32_t unit_index, int32_t* status) {
  RequireDriver(driver);
  return LoxarDServerInterfaceServiceGetUnitStatus(device_index, unit_index, status);
}

int32_t LoxarD_ServiceGetUnitHardware(LoxarDDriver* driver, int32_t device_index, int32_t unit_index,
                                      int32_t* firmware, int32_t* logic) {
  RequireDriver(driver);
  LOXARD_REQUIRE(firmware != nullptr && logic != nullptr);
  return LoxarDServerInterfaceServiceGetUnitHardware(device_index, unit_index, firmware, logic);
}

int32_t LoxarD_ServiceUnlock(LoxarDDriver* driver, int32_t device_index, int32_t unit_index, bool unlock) {
  RequireDriver(driver);
  // The bool becomes 1 or 0 for the server, as in LoxarD_ServiceEnablePortE.
  return LoxarDServerInterfaceServiceUnlock(device_index, unit_index, unlock ? 1 : 0);
}

int32_t LoxarD_ServiceReadEEPROM(LoxarDDriver* driver, int32_t device_index, int32_t unit_index, int32_t address,
                                 int32_t size, uint8_t* data) {
  RequireDriver(driver);
  // The address must be non-negative and the size positive; both go to the server unchanged.
  LOXARD_REQUIRE(address >= 0 && size > 0 && data != nullptr);
  return LoxarDServerInterfaceServiceReadEEPROM(device_index, unit_index, address, size, data);
}

int32_t LoxarD_ServiceWriteEEPROM(LoxarDDriver* driver, int32_t device_index, int32_t unit_index, int32_t address,
                                  int32_t size, const uint8_t* data) {
  RequireDriver(driver);
  // The same checks apply to writing as to reading.
  LOXARD_REQUIRE(address >= 0 && size > 0 && data != nullptr);
  return LoxarDServerInterfaceServiceWriteEEPROM(device_index, unit_index, address, size, data);
}

int32_t LoxarD_ServiceEnablePortE(LoxarDDriver* driver, int32_t device_index, int32_t unit_index, bool enable) {
  RequireDriver(driver);
  return LoxarDServerInterfaceServiceEnablePortE(device_index, unit_index, enable ? 1 : 0);
}

int32_t LoxarD_ServiceReadPortE(LoxarDDriver* driver, int32_t device_index, int32_t unit_index, int32_t size,
                                uint8_t* data) {
  RequireDriver(driver);
  // The size must be positive and a buffer given; the server fills it.
  LOXARD_REQUIRE(size > 0 && data != nullptr);
  return LoxarDServerInterfaceServiceReadPortE(device_index, unit_index, size, data);
}

int32_t LoxarD_ServiceWritePortE(LoxarDDriver* driver, int32_t device_index, int32_t unit_index, int32_t size,
                                 const uint8_t* data) {
  RequireDriver(driver);
  LOXARD_REQUIRE(size > 0 && data != nullptr);
  return LoxarDServerInterfaceServiceWritePortE(device_index, unit_index, size, data);
}

int32_t LoxarD_ServiceLogOpen(LoxarDDriver* driver, const char* file_path) {
  RequireDriver(driver);
  LOXARD_REQUIRE(file_path != nullptr);
  // An empty path fails this precondition.
  LOXARD_REQUIRE(file_path[0] != 0);
  size_t length = std::strlen(file_path);
  // The length is capped at 0x7FFFFFFF, the largest int32_t, before narrowing, so an overlong path
  // never turns into a negative count.
  return LoxarDServerInterfaceServiceLogOpen(length > 0x7FFFFFFF ? 0x7FFFFFFF : static_cast<int32_t>(length),
                                             file_path);
}

int32_t LoxarD_ServiceLogClose(LoxarDDriver* driver) {
  RequireDriver(driver);
  return LoxarDServerInterfaceServiceLogClose();
}

int32_t LoxarD_ServiceLogEnable(LoxarDDriver* driver, int32_t mode) {
  RequireDriver(driver);
  return LoxarDServerInterfaceServiceLogEnable(mode);
}

int32_t LoxarD_ServiceLogDisable(LoxarDDriver* driver) {
  RequireDriver(driver);
  return LoxarDServerInterfaceServiceLogDisable();
}

// These four give callers the numeric value of a status code through a function call.
int32_t LoxarD_ERROR_ServiceNotConnected() { return LoxarDStatus_ServiceNotConnected; }
int32_t LoxarD_ERROR_DeviceNotAvailable() { return LoxarDStatus_DeviceNotAvailable; }
int32_t LoxarD_ERROR_FifoOverflow() { return LoxarDStatus_FifoOverflow; }
int32_t LoxarD_ERROR_FileIO() { return LoxarDStatus_FileIO; }
