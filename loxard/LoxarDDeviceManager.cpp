/*
 * Finds LoxarD units by scanning mounted volumes whose path starts with the LoxarD volume prefix,
 * and opens each unit from its data file on that volume. Each opened unit is matched to an
 * existing device by serial number, or starts a new device in a linked list. Build then moves that
 * list into an array indexed by device index, with a parallel array of session slots. Any scan
 * throws away every earlier device and session, so device indices are valid only until the next
 * scan.
 */
#include "loxard/LoxarDDeviceManager.h"

#include <cstring>
#include <new>
#include <string>
#include <vector>

#include "loxard/LoxarDDevice.h"
#include "loxard/LoxarDDeviceSession.h"
#include "loxard/LoxarDTypes.h"
#include "loxard/LoxarDUnit.h"
#include "platform/PMountTable.h"

namespace {

constexpr size_t kMaximumPath = 256;
// More units than this in one device is taken as a damaged identity.
constexpr int32_t kMaximumUnits = 64;

// Whether the unit's identity names its device and position: the unit
// count and index were decoded and checked before anything failed.
bool IdentityUsable(LoxarDUnit* unit) {
  int32_t code = unit->GetStatus();
  // Unit statuses below InputFIFOSize, other than Valid, mean that the unit count and index were
  // not decoded, so such a unit cannot be placed by position.
  if (code != LoxarDUnit_Valid && code < LoxarDUnit_InputFIFOSize) return false;
  char serial[32];
  unit->GetDeviceSerialNumber(serial, sizeof serial);
  return serial[0] != 0 && unit->GetUnitCount() > 0 && unit->GetUnitCount() <= kMaximumUnits;
}

}  // namespace

void VolumePrefix_LoxarDDeviceManager(char* target, int32_t size) {
  LOXARD_REQUIRE(target != nullptr && size > 0);
  std::string prefix = VolumesRoot_PMountTable() + LoxarD_VOLUME_NAME;
  std::strncpy(target, prefix.c_str(), static_cast<size_t>(size));
  target[size - 1] = 0;
}

LoxarDDeviceManager::LoxarDDeviceManager()
    : device_count(0), devices(nullptr), sessions(nullptr), list_head(nullptr) {}

LoxarDDeviceManager::~LoxarDDeviceManager() { Discard(); }

void LoxarDDeviceManager::ScanForDevices() {
  Discard();
  std::string prefix = VolumesRoot_PMountTable() + LoxarD_VOLUME_NAME;
  std::vector<std::string> points = MountPoints_PMountTable();
  // Mount points are visited in reverse order, which sets the order in which devices are created
  // and numbered.
  for (auto it = points.rbegin(); it != points.rend(); ++it)
    if (it->compare(0, prefix.size(), prefix) == 0) ScanDriver(it->c_str());
  Build();
}

int32_t LoxarDDeviceManager::ScanDriver(const char* mount_point) {
  LOXARD_REQUIRE(mount_point != nullptr && mount_point[0] != 0);
  size_t length = std::strlen(mount_point);
  // A path that would not fit is skipped without error, so that volume yields no unit.
  if (length + std::strlen(LoxarD_UNIT_DATA_FILE) > kMaximumPath) return LoxarDStatus_NoError;
  char path[kMaximumPath + 1];
  std::memcpy(path, mount_point, length);
  std::strcpy(path + length, LoxarD_UNIT_DATA_FILE);
  LoxarDUnit* unit = new (std::nothrow) LoxarDUnit(&global_context);
  if (unit == nullptr) return LoxarDStatus_OutOfMemory;
  int32_t result = unit->Open(path);
  // A unit that fails to open is deleted and left out of every device.
  if (result != LoxarDStatus_NoError) {
    delete unit;
    return result;
  }
  AssociateUnit(unit);
  return LoxarDStatus_NoError;
}

void LoxarDDeviceManager::AssociateUnit(LoxarDUnit* unit) {
  LOXARD_REQUIRE(unit != nullptr);
  bool usable = IdentityUsable(unit);
  LoxarDDevice* last = nullptr;
  for (LoxarDDevice* d = list_head; d != nullptr; d = d->GetNext()) {
    // A unit whose identity is unusable never joins an existing device, even when its serial
    // number matches.
    if (usable && d->AddUnit(unit)) return;
    last = d;
  }
  char serial[32];
  unit->GetDeviceSerialNumber(serial, sizeof serial);
  // A unit whose identity could not be read forms a closed device of its
  // own, faulty (3), where the service query still reaches its status.
  LoxarDDevice* device = usable ? new (std::nothrow) LoxarDDevice(serial, unit->GetUnitCount(), &global_context)
                                : new (std::nothrow) LoxarDDevice(serial[0] != 0 ? serial : "?", 1, &global_context,
                                                                  true);
  // If the device cannot be allocated, the unit is deleted and does not appear in the scan.
  if (device == nullptr) {
    delete unit;
    return;
  }
  device->AddUnit(unit);
  // New devices are appended at the tail so that the list keeps the order in which units were
  // found.
  if (last == nullptr)
    list_head = device;
  else
    last->SetNext(device);
}

void LoxarDDeviceManager::Build() {
  int32_t count = 0;
  for (LoxarDDevice* d = list_head; d != nullptr; d = d->GetNext()) ++count;
  // At least one element is allocated so that both arrays are non-null even when no device was
  // found.
  devices = new LoxarDDevice*[count > 0 ? count : 1]();
  sessions = new LoxarDDeviceSession*[count > 0 ? count : 1]();
  int32_t i = 0;
  for (LoxarDDevice* d = list_head; d != nullptr; d = d->GetNext()) devices[i++] = d;
  device_count = count;
  // The array now owns the devices; clearing the head keeps Discard from deleting them a second
  // time.
  list_head = nullptr;
}

void LoxarDDeviceManager::Discard() {
  // Sessions are closed before the devices are deleted, since each session was created from its
  // device.
  if (sessions != nullptr) {
    for (int32_t i = 0; i < device_count; ++i) SessionClose(i);
    delete[] sessions;
    sessions = nullptr;
  }
  if (devices != nullptr) {
    for (int32_t i = 0; i < device_count; ++i) delete devices[i];
    delete[] devices;
    devices = nullptr;
  }
  // A list still being built (never the case between calls) goes too.
  while (list_head != nullptr) {
    LoxarDDevice* next = list_head->GetNext();
    delete list_head;
    list_head = next;
  }
  device_count = 0;
}

int32_t LoxarDDeviceManager::SessionOpen(int32_t device_index) {
  LOXARD_REQUIRE(device_index >= 0 && device_index < device_count);
  // Each device has at most one session; a second open fails until SessionClose.
  if (sessions[device_index] != nullptr) return LoxarDStatus_DeviceInUse;
  LoxarDDeviceSession* session = new (std::nothrow) LoxarDDeviceSession(devices[device_index]);
  if (session == nullptr) return LoxarDStatus_OutOfMemory;
  sessions[device_index] = session;
  return LoxarDStatus_NoError;
}

void LoxarDDeviceManager::SessionClose(int32_t device_index) {
  LOXARD_REQUIRE(device_index >= 0 && device_index < device_count);
  // Closing a device with no session deletes a null pointer, which does nothing.
  delete sessions[device_index];
  sessions[device_index] = nullptr;
}

LoxarDDevice* LoxarDDeviceManager::GetDevice(int32_t device_index) const {
  LOXARD_REQUIRE(device_index >= 0 && device_index < device_count);
  return devices[device_index];
}

// Returns null when the device has no open session.
LoxarDDeviceSession* LoxarDDeviceManager::GetSession(int32_t device_index) const {
  LOXARD_REQUIRE(device_index >= 0 && device_index < device_count);
  return sessions[device_index];
}
