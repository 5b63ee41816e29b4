// Finds the LoxarD units among the mounted volumes, opens them, groups them
// into devices by device serial number and unit index, and keeps one
// session slot per device. Every call comes from the server interface with
// the service's lock held.
#pragma once
#include <cstdint>

#include "loxard/LoxarDGlobalContext.h"

class LoxarDDevice;
class LoxarDDeviceSession;
class LoxarDUnit;

// What follows the mount point of a unit's volume: the unit data file.
constexpr const char* LoxarD_UNIT_DATA_FILE = "/DAQM/Velnor/DATA";
// What the mount point of a unit's volume begins with, below the volumes
// root of the platform's mount table ("/Volumes" unless configured).
constexpr const char* LoxarD_VOLUME_NAME = "/Velnor LoxarD";

class LoxarDDeviceManager {
 public:
  LoxarDDeviceManager();
  ~LoxarDDeviceManager();
  LoxarDDeviceManager(const LoxarDDeviceManager&) = delete;
  LoxarDDeviceManager& operator=(const LoxarDDeviceManager&) = delete;

  void ScanForDevices();
  // The unit open's status (the unit is dropped), else 0.
  int32_t ScanDriver(const char* mount_point);
  void AssociateUnit(LoxarDUnit* unit);
  void Build();
  void Discard();
  // 0; 6 a session is open on the device; 34 out of memory.
  int32_t SessionOpen(int32_t device_index);
  void SessionClose(int32_t device_index);

  int32_t GetDeviceCount() const { return device_count; }
  LoxarDDevice* GetDevice(int32_t device_index) const;
  LoxarDDeviceSession* GetSession(int32_t device_index) const;
  LoxarDGlobalContext* GetGlobalContext() { return &global_context; }

  int32_t device_count;
  LoxarDDevice** devices;
  LoxarDDeviceSession** sessions;
  LoxarDDevice* list_head;
  LoxarDGlobalContext global_context;
};

// The mount point prefix the scan looks for: the volumes root followed by
// LoxarD_VOLUME_NAME.
void VolumePrefix_LoxarDDeviceManager(char* target, int32_t size);
