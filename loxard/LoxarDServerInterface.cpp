/*
 * Entry points the client calls. Each one holds the service's lock through Locked for its whole
 * body, resolves a device, session or unit from plain integers and forwards the call, returning a
 * status code. A session identifier is the device index it was opened on, so a session is found
 * through the manager's slot for that index. Session calls need an open session. The Service calls
 * take a device index and reach any present unit whether or not a session is open. The log calls
 * act on the manager's global context.
 */
#include "loxard/LoxarDServerInterface.h"

#include <cstring>
#include <mutex>

#include "loxard/LoxarDDevice.h"
#include "loxard/LoxarDDeviceSession.h"
#include "loxard/LoxarDService.h"
#include "loxard/LoxarDTypes.h"
#include "loxard/LoxarDUnit.h"

namespace {

// The service's lock for one call; released on every path.
class Locked {
 public:
  Locked() : service(LoxarDService::GetService()) {
    LOXARD_REQUIRE(service != nullptr);
    service->Lock();
  }
  ~Locked() { service->Release(); }
  Locked(const Locked&) = delete;
  Locked& operator=(const Locked&) = delete;
  // The manager is used only while this object, and so the lock, is alive.
  LoxarDDeviceManager* Manager() { return service->GetDeviceManager(); }

 private:
  LoxarDService* service;
};

bool DeviceIndexValid(LoxarDDeviceManager* m, int32_t device_index) {
  return device_index >= 0 && device_index < m->GetDeviceCount();
}

// The open session of the identifier, or null.
LoxarDDeviceSession* FindSession(LoxarDDeviceManager* m, int32_t session) {
  // An identifier outside the device range counts as an unknown session. Within range, the slot is
  // null when no session is open on that device.
  if (!DeviceIndexValid(m, session)) return nullptr;
  return m->GetSession(session);
}

// 0 and the unit of an open session, or 29, 32, 49.
int32_t FindSessionUnit(LoxarDDeviceManager* m, int32_t session, int32_t unit_index, LoxarDUnit** unit) {
  LoxarDDeviceSession* s = FindSession(m, session);
  if (s == nullptr) return LoxarDStatus_UnknownSession;
  LoxarDDevice* device = s->GetDevice();
  // The index is checked against the unit count before the slot is read. A slot inside that range
  // can still be empty, which gives 49.
  if (unit_index < 0 || unit_index >= device->GetUnitCount()) return LoxarDStatus_InvalidUnitIndex;
  *unit = device->GetUnit(unit_index);
  return *unit == nullptr ? LoxarDStatus_UnitMissing : LoxarDStatus_NoError;
}

// 0 and the unit session, or 29, 32.
int32_t FindUnitSession(LoxarDDeviceManager* m, int32_t session, int32_t unit_index, LoxarDUnitSession** unit) {
  LoxarDDeviceSession* s = FindSession(m, session);
  if (s == nullptr) return LoxarDStatus_UnknownSession;
  if (unit_index < 0 || unit_index >= s->GetDevice()->GetUnitCount()) return LoxarDStatus_InvalidUnitIndex;
  *unit = s->GetUnitSession(unit_index);
  return LoxarDStatus_NoError;
}

// 0 and the unit of a device, or 25, 32, 49.
int32_t FindDeviceUnit(LoxarDDeviceManager* m, int32_t device_index, int32_t unit_index, LoxarDUnit** unit) {
  if (!DeviceIndexValid(m, device_index)) return LoxarDStatus_InvalidDeviceIndex;
  LoxarDDevice* device = m->GetDevice(device_index);
  if (unit_index < 0 || unit_index >= device->GetUnitCount()) return LoxarDStatus_InvalidUnitIndex;
  *unit = device->GetUnit(unit_index);
  return *unit == nullptr ? LoxarDStatus_UnitMissing : LoxarDStatus_NoError;
}

}  // namespace

int32_t LoxarDServerInterfaceConnect(int32_t interface_version) {
  // Only an exact version match connects, and any other value, older or newer, gives the version
  // error. No lock is taken because no shared state is read.
  return interface_version == LoxarD_SERVICE_VERSION ? LoxarDStatus_NoError : LoxarDStatus_DriverVersion;
}

int32_t LoxarDServerInterfaceGetVersion(int32_t* version) {
  LOXARD_REQUIRE(version != nullptr);
  *version = LoxarD_SERVICE_VERSION;
  return LoxarDStatus_NoError;
}

int32_t LoxarDServerInterfaceRefreshConfiguration() {
  Locked l;
  // The scan runs while the lock is held, so no other entry point runs during it.
  l.Manager()->ScanForDevices();
  return LoxarDStatus_NoError;
}

int32_t LoxarDServerInterfaceDeviceGetCount(int32_t* count) {
  LOXARD_REQUIRE(count != nullptr);
  Locked l;
  *count = l.Manager()->GetDeviceCount();
  return LoxarDStatus_NoError;
}

int32_t LoxarDServerInterfaceDeviceGetSerialNumber(int32_t device_index, int32_t size, char* target) {
  Locked l;
  if (!DeviceIndexValid(l.Manager(), device_index)) return LoxarDStatus_InvalidDeviceIndex;
  l.Manager()->GetDevice(device_index)->GetSerialNumber(target, size);
  return LoxarDStatus_NoError;
}

int32_t LoxarDServerInterfaceDeviceGetStatus(int32_t device_index, int32_t* status) {
  LOXARD_REQUIRE(status != nullptr);
  Locked l;
  LoxarDDeviceManager* m = l.Manager();
  if (!DeviceIndexValid(m, device_index)) return LoxarDStatus_InvalidDeviceIndex;
  *status = m->GetDevice(device_index)->GetStatus();
  // Ready is reported as InSession while a session is open, so a caller can tell a device it could
  // open from one already held. Every other status passes through unchanged.
  if (*status == LoxarDDevice_Ready && m->GetSession(device_index) != nullptr) *status = LoxarDDevice_InSession;
  return LoxarDStatus_NoError;
}

int32_t LoxarDServerInterfaceDeviceOpen(int32_t /*open_flag*/, int32_t device_index, int32_t buffer_samples,
                                        int32_t* session, int32_t* unit_count, int32_t* buffer_size,
                                        uint8_t** buffer) {
  LOXARD_REQUIRE(session != nullptr && unit_count != nullptr && buffer_size != nullptr && buffer != nullptr);
  Locked l;
  LoxarDDeviceManager* m = l.Manager();
  if (!DeviceIndexValid(m, device_index)) return LoxarDStatus_InvalidDeviceIndex;
  // Only a Ready device can be opened. A second open on a device that already has a session fails
  // in SessionOpen with 6.
  if (m->GetDevice(device_index)->GetStatus() != LoxarDDevice_Ready) return LoxarDStatus_DeviceNotAvailable;
  int32_t result = m->SessionOpen(device_index);
  if (result != LoxarDStatus_NoError) return result;
  LoxarDDeviceSession* s = m->GetSession(device_index);
  result = s->Open(buffer_samples);
  if (result != LoxarDStatus_NoError) {
    // A failed layout releases the slot again, which leaves the device free for a later open, for
    // example with a smaller buffer.
    m->SessionClose(device_index);
    return result;
  }
  *session = device_index;
  *unit_count = m->GetDevice(device_index)->GetUnitCount();
  *buffer_size = s->GetBufferSize();
  *buffer = s->GetBuffer();
  return LoxarDStatus_NoError;
}

int32_t LoxarDServerInterfaceDeviceClose(int32_t session) {
  Locked l;
  // An identifier with no open session, including one already closed, gives 29, so a double close
  // is reported rather than repeated.
  if (FindSession(l.Manager(), session) == nullptr) return LoxarDStatus_UnknownSession;
  l.Manager()->SessionClose(session);
  return LoxarDStatus_NoError;
}

int32_t LoxarDServerInterfaceDeviceContinuousPoll(int32_t session) {
  Locked l;
  LoxarDDeviceSession* s = FindSession(l.Manager(), session);
  if (s == nullptr) return LoxarDStatus_UnknownSession;
  s->ContinuousPoll();  // failures reach the client through each descriptor's status
  return LoxarDStatus_NoError;
}

int32_t LoxarDServerInterfaceUnitGetCount(int32_t session, int32_t* count) {
  LOXARD_REQUIRE(count != nullptr);
  Locked l;
  LoxarDDeviceSession* s = FindSession(l.Manager(), session);
  if (s == nullptr) return LoxarDStatus_UnknownSession;
  *count = s->GetDevice()->GetUnitCount();
  return LoxarDStatus_NoError;
}

int32_t LoxarDServerInterfaceUnitGetConfiguration(int32_t session, int32_t unit_index, int32_t size, char* target,
                                                  int32_t* input_samples, int32_t* output_samples) {
  Locked l;
  LoxarDUnit* unit = nullptr;
  // Session unit calls go through FindSessionUnit, so an empty unit slot gives 49 before the unit
  // is touched.
  int32_t result = FindSessionUnit(l.Manager(), session, unit_index, &unit);
  if (result != LoxarDStatus_NoError) return result;
  unit->GetUnitSerialNumber(target, size);
  unit->GetFIFODepth(input_samples, output_samples);
  return LoxarDStatus_NoError;
}

int32_t LoxarDServerInterfaceUnitGetInputScaling(int32_t session, int32_t unit_index, int32_t channel, double* scale,
                                                 double* offset) {
  Locked l;
  LoxarDUnit* unit = nullptr;
  int32_t result = FindSessionUnit(l.Manager(), session, unit_index, &unit);
  if (result != LoxarDStatus_NoError) return result;
  return unit->GetInputScaling(channel, scale, offset);
}

int32_t LoxarDServerInterfaceUnitGetOutputScaling(int32_t session, int32_t unit_index, int32_t channel,
                                                  double* scale, double* offset) {
  Locked l;
  LoxarDUnit* unit = nullptr;
  int32_t result = FindSessionUnit(l.Manager(), session, unit_index, &unit);
  if (result != LoxarDStatus_NoError) return result;
  return unit->GetOutputScaling(channel, scale, offset);
}

int32_t LoxarDServerInterfaceControlWrite(int32_t session, int32_t unit_index, int32_t output, double volts) {
  Locked l;
  LoxarDUnit* unit = nullptr;
  int32_t result = FindSessionUnit(l.Manager(), session, unit_index, &unit);
  if (result != LoxarDStatus_NoError) return result;
  return unit->ControlWrite(output, volts);
}

int32_t LoxarDServerInterfaceAcquisitionSetup(int32_t session, int32_t unit_index, int32_t sequence_count,
                                              const int32_t* input_slot_1, const int32_t* input_slot_2,
                                              const int32_t* output_slot_1, const int32_t* output_slot_2,
                                              int32_t sampling_interval, int32_t trigger) {
  Locked l;
  LoxarDUnitSession* unit = nullptr;
  // This works on the unit session rather than the unit, so it needs a session open on the device.
  int32_t result = FindUnitSession(l.Manager(), session, unit_index, &unit);
  if (result != LoxarDStatus_NoError) return result;
  return unit->SetupAcquisition(sequence_count, input_slot_1, input_slot_2, output_slot_1, output_slot_2,
                                sampling_interval, trigger);
}

int32_t LoxarDServerInterfaceContinuousPoll(int32_t session, int32_t unit_index, int32_t clipping_mask,
                                            int32_t* clipping) {
  Locked l;
  LoxarDUnitSession* unit = nullptr;
  int32_t result = FindUnitSession(l.Manager(), session, unit_index, &unit);
  if (result != LoxarDStatus_NoError) return result;
  // clipping_mask becomes the unit session's keep mask. The device-wide poll, by contrast, passes
  // -1 and asks for no clipping output.
  return unit->ContinuousPoll(clipping_mask, clipping);
}

int32_t LoxarDServerInterfaceContinuousStart(int32_t session) {
  Locked l;
  LoxarDDeviceSession* s = FindSession(l.Manager(), session);
  if (s == nullptr) return LoxarDStatus_UnknownSession;
  // Starts the units from the last one down to unit 0. On failure it stops the units already
  // started and returns that failure.
  return s->ContinuousStart();
}

int32_t LoxarDServerInterfaceContinuousArm(int32_t session) {
  Locked l;
  LoxarDDeviceSession* s = FindSession(l.Manager(), session);
  if (s == nullptr) return LoxarDStatus_UnknownSession;
  return s->ContinuousArm();
}

int32_t LoxarDServerInterfaceContinuousStop(int32_t session) {
  Locked l;
  LoxarDDeviceSession* s = FindSession(l.Manager(), session);
  if (s == nullptr) return LoxarDStatus_UnknownSession;
  // Stop has no status of its own, so any known session returns 0.
  s->ContinuousStop();
  return LoxarDStatus_NoError;
}

int32_t LoxarDServerInterfacePulse(int32_t session, int32_t unit_index, int32_t write_frames, int32_t read_frames) {
  Locked l;
  LoxarDUnitSession* unit = nullptr;
  int32_t result = FindUnitSession(l.Manager(), session, unit_index, &unit);
  if (result != LoxarDStatus_NoError) return result;
  return unit->Pulse(write_frames, read_frames);
}

int32_t LoxarDServerInterfaceUnitDelay(int32_t session, int32_t unit_index, double seconds) {
  Locked l;
  LoxarDUnit* unit = nullptr;
  int32_t result = FindSessionUnit(l.Manager(), session, unit_index, &unit);
  if (result != LoxarDStatus_NoError) return result;
  return unit->Delay(seconds);
}

int32_t LoxarDServerInterfaceUnitGetClipping(int32_t session, int32_t unit_index, int32_t* clipping) {
  LOXARD_REQUIRE(clipping != nullptr);
  Locked l;
  LoxarDUnit* unit = nullptr;
  int32_t result = FindSessionUnit(l.Manager(), session, unit_index, &unit);
  if (result != LoxarDStatus_NoError) return result;
  // The result goes into a local first, so the caller's value is written only when the unit
  // reports success. On failure *clipping keeps what it held.
  int32_t mask = 0;
  result = unit->GetClipping(&mask);
  if (result == LoxarDStatus_NoError) *clipping = mask;
  return result;
}

int32_t LoxarDServerInterfaceServiceGetUnitCount(int32_t device_index, int32_t* count) {
  LOXARD_REQUIRE(count != nullptr);
  Locked l;
  // Service calls take a device index rather than a session, so they also work on devices with no
  // session open.
  if (!DeviceIndexValid(l.Manager(), device_index)) return LoxarDStatus_InvalidDeviceIndex;
  *count = l.Manager()->GetDevice(device_index)->GetUnitCount();
  return LoxarDStatus_NoError;
}

int32_t LoxarDServerInterfaceServiceGetUnitStatus(int32_t device_index, int32_t unit_index, int32_t* status) {
  LOXARD_REQUIRE(status != nullptr);
  Locked l;
  LoxarDDeviceManager* m = l.Manager();
  if (!DeviceIndexValid(m, device_index)) return LoxarDStatus_InvalidDeviceIndex;
  LoxarDDevice* device = m->GetDevice(device_index);
  if (unit_index < 0 || unit_index >= device->GetUnitCount()) return LoxarDStatus_InvalidUnitIndex;
  LoxarDUnit* unit = device->GetUnit(unit_index);
  *status = unit == nullptr ? LoxarDUnit_NoUnit : unit->GetStatus();
  return LoxarDStatus_NoError;
}

int32_t LoxarDServerInterfaceServiceGetUnitHardware(int32_t device_index, int32_t unit_index, int32_t* firmware,
                                                    int32_t* logic) {
  Locked l;
  LoxarDUnit* unit = nullptr;
  // The lookup gives 25, 32 or 49. The hardware query itself reports no status, so 0 follows.
  int32_t result = FindDeviceUnit(l.Manager(), device_index, unit_index, &unit);
  if (result != LoxarDStatus_NoError) return result;
  unit->ServiceGetHardware(firmware, logic);
  return LoxarDStatus_NoError;
}

int32_t LoxarDServerInterfaceServiceUnlock(int32_t device_index, int32_t unit_index, int32_t flag) {
  Locked l;
  LoxarDUnit* unit = nullptr;
  int32_t result = FindDeviceUnit(l.Manager(), device_index, unit_index, &unit);
  if (result != LoxarDStatus_NoError) return result;
  // The flag becomes a bool, so any non-zero value is passed as true.
  unit->ServiceUnlock(flag != 0);
  return LoxarDStatus_NoError;
}

int32_t LoxarDServerInterfaceServiceReadEEPROM(int32_t device_index, int32_t unit_index, int32_t offset, int32_t size,
                                               uint8_t* data) {
  Locked l;
  LoxarDUnit* unit = nullptr;
  int32_t result = FindDeviceUnit(l.Manager(), device_index, unit_index, &unit);
  if (result != LoxarDStatus_NoError) return result;
  return unit->ServiceEEPROMRead(offset, size, data);
}

int32_t LoxarDServerInterfaceServiceWriteEEPROM(int32_t device_index, int32_t unit_index, int32_t offset,
                                                int32_t size, const uint8_t* data) {
  Locked l;
  LoxarDUnit* unit = nullptr;
  int32_t result = FindDeviceUnit(l.Manager(), device_index, unit_index, &unit);
  if (result != LoxarDStatus_NoError) return result;
  return unit->ServiceEEPROMWrite(offset, size, data);
}

int32_t LoxarDServerInterfaceServiceEnablePortE(int32_t device_index, int32_t unit_index, int32_t flag) {
  Locked l;
  LoxarDUnit* unit = nullptr;
  int32_t result = FindDeviceUnit(l.Manager(), device_index, unit_index, &unit);
  if (result != LoxarDStatus_NoError) return result;
  // As with unlock, any non-zero flag is passed as true.
  return unit->ServicePortEEnable(flag != 0);
}

int32_t LoxarDServerInterfaceServiceReadPortE(int32_t device_index, int32_t unit_index, int32_t size, uint8_t* data) {
  Locked l;
  LoxarDUnit* unit = nullptr;
  int32_t result = FindDeviceUnit(l.Manager(), device_index, unit_index, &unit);
  if (result != LoxarDStatus_NoError) return result;
  return unit->ServicePortERead(size, data);
}

int32_t LoxarDServerInterfaceServiceWritePortE(int32_t device_index, int32_t unit_index, int32_t size,
                                               const uint8_t* data) {
  Locked l;
  LoxarDUnit* unit = nullptr;
  int32_t result = FindDeviceUnit(l.Manager(), device_index, unit_index, &unit);
  if (result != LoxarDStatus_NoError) return result;
  return unit->ServicePortEWrite(size, data);
}

int32_t LoxarDServerInterfaceServiceLogOpen(int32_t length, const char* path) {
  LOXARD_REQUIRE(path != nullptr);
  // Lengths of 256 or more are refused before the lock is taken, because copy needs one more byte
  // for its terminator.
  if (length < 0 || length >= 256) return LoxarDStatus_InvalidString;
  char copy[256];
  // strncpy stops early at a terminator in path and fills the rest with zeros. Together with the
  // terminator written next, the copy holds at most length characters.
  std::strncpy(copy, path, static_cast<size_t>(length));
  copy[length] = 0;
  Locked l;
  LoxarDGlobalContext* context = l.Manager()->GetGlobalContext();
  // Logging is switched off before the log is reopened, so no command goes to the file being
  // replaced. It stays off until LogEnable is called.
  context->DisableLogging();
  return context->GetDataLogger()->Open(copy);
}

int32_t LoxarDServerInterfaceServiceLogClose() {
  Locked l;
  LoxarDGlobalContext* context = l.Manager()->GetGlobalContext();
  // Clearing the flag here means a later LogOpen does not resume logging by itself once the new
  // file is open.
  context->DisableLogging();
  context->GetDataLogger()->Close();
  return LoxarDStatus_NoError;
}

int32_t LoxarDServerInterfaceServiceLogEnable(int32_t /*flag*/) {
  Locked l;
  // The flag argument is ignored, so this always enables. It has no effect while no log is open.
  l.Manager()->GetGlobalContext()->EnableLogging();
  return LoxarDStatus_NoError;
}

int32_t LoxarDServerInterfaceServiceLogDisable() {
  Locked l;
  l.Manager()->GetGlobalContext()->DisableLogging();
  return LoxarDStatus_NoError;
}
