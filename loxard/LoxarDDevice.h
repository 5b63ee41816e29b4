// One LoxarD device: the units that carry one device serial number, each at
// the position of its unit index.
//
// Device status: 0 ready (every position filled, no unit reported a
// problem), 2 no unit added yet, 3 a unit with a non-zero unit status code
// (or one that does not fit the device) was added, 4 positions still empty,
// 5 a second unit claimed a taken position. 3 and 5 stay until Clear.
#pragma once
#include <cstdint>

class LoxarDGlobalContext;
class LoxarDUnit;

enum : int32_t {
  LoxarDDevice_Ready = 0,
  LoxarDDevice_InSession = 1,
  LoxarDDevice_Empty = 2,
  LoxarDDevice_FaultyUnit = 3,
  LoxarDDevice_Incomplete = 4,
  LoxarDDevice_Duplicate = 5,
};

class LoxarDDevice {
 public:
  // serial_number non-empty, unit_count > 0. A closed device takes no unit
  // but the one given to it first (a unit whose identity could not be read
  // stands alone).
  LoxarDDevice(const char* serial_number, int32_t unit_count, LoxarDGlobalContext* context, bool closed = false);
  ~LoxarDDevice();
  LoxarDDevice(const LoxarDDevice&) = delete;
  LoxarDDevice& operator=(const LoxarDDevice&) = delete;

  void Clear();
  // False when the unit belongs to another device (the caller keeps it);
  // true when this device took it: placed, or deleted as a duplicate or as
  // a unit whose index has no position here.
  bool AddUnit(LoxarDUnit* unit);
  void GetSerialNumber(char* target, int32_t size) const;
  int32_t GetStatus() const { return status; }
  int32_t GetUnitCount() const { return unit_count; }
  LoxarDUnit* GetUnit(int32_t position) const;
  LoxarDDevice* GetNext() const { return next; }
  void SetNext(LoxarDDevice* device) { next = device; }

  LoxarDDevice* next;
  LoxarDGlobalContext* context;
  int32_t unit_count;
  LoxarDUnit** units;
  int32_t status;
  char serial_number[32];
  bool closed;
};
