/*
 * Groups the units that share one device serial number, storing each unit at the slot given by its
 * own unit index, and tracks the device status as units arrive. Once AddUnit accepts a unit, the
 * device owns it: the unit is placed in a slot or deleted, and Clear or the destructor deletes
 * every placed unit. Statuses 3 and 5 are never replaced by AddUnit, so a device that was found
 * faulty once keeps that status until it is cleared.
 */
#include "loxard/LoxarDDevice.h"

#include <cstring>
#include <new>

#include "loxard/LoxarDTypes.h"
#include "loxard/LoxarDUnit.h"

LoxarDDevice::LoxarDDevice(const char* serial_number_, int32_t unit_count_, LoxarDGlobalContext* context_,
                           bool closed_)
    : next(nullptr), context(context_), unit_count(unit_count_), units(nullptr), status(LoxarDDevice_Empty),
      closed(closed_) {
  LOXARD_REQUIRE(serial_number_ != nullptr && serial_number_[0] != 0);
  LOXARD_REQUIRE(unit_count_ > 0);
  // The trailing () zero-initializes the array, so an empty slot is null; AddUnit relies on this
  // to detect free and duplicate positions.
  units = new LoxarDUnit*[unit_count]();
  // Serial numbers longer than 31 characters are cut to fit, and the buffer is always terminated.
  std::strncpy(serial_number, serial_number_, sizeof serial_number);
  serial_number[sizeof serial_number - 1] = 0;
}

LoxarDDevice::~LoxarDDevice() {
  Clear();
  delete[] units;
}

// Deletes the units but keeps the slot array, so the device can take units again.
void LoxarDDevice::Clear() {
  for (int32_t i = 0; i < unit_count; ++i) {
    delete units[i];
    units[i] = nullptr;
  }
  status = LoxarDDevice_Empty;
}

bool LoxarDDevice::AddUnit(LoxarDUnit* unit) {
  LOXARD_REQUIRE(unit != nullptr);
  // A closed device accepts its first unit at slot 0 with no serial number check and is faulty
  // from the start; any later unit is refused.
  if (closed) {
    if (status != LoxarDDevice_Empty) return false;
    units[0] = unit;
    status = LoxarDDevice_FaultyUnit;
    return true;
  }
  if (!unit->IsDeviceSerialNumber(serial_number)) return false;
  int32_t position = unit->GetUnitIndex();
  if (position < 0 || position >= unit_count) {
    // The units of this serial number disagree on the unit count: the
    // position does not exist, and the device cannot be trusted.
    delete unit;
    status = LoxarDDevice_FaultyUnit;
  } else if (units[position] != nullptr) {
    delete unit;  // closes it and releases its volume
    status = LoxarDDevice_Duplicate;
  } else {
    units[position] = unit;
    if (unit->GetStatus() != LoxarDUnit_Valid) status = LoxarDDevice_FaultyUnit;
  }
  // Only statuses 2 and 4 are recomputed; with a count of 2, a unit at index 1 gives 4, and a
  // second unit at index 0 then gives 0.
  if (status == LoxarDDevice_Empty || status == LoxarDDevice_Incomplete) {
    status = LoxarDDevice_Ready;
    for (int32_t i = 0; i < unit_count; ++i)
      if (units[i] == nullptr) status = LoxarDDevice_Incomplete;
  }
  return true;
}

void LoxarDDevice::GetSerialNumber(char* target, int32_t size) const {
  LOXARD_REQUIRE(target != nullptr && size > 0);
  // The copy is cut to size - 1 characters and always terminated.
  std::strncpy(target, serial_number, static_cast<size_t>(size));
  target[size - 1] = 0;
}

LoxarDUnit* LoxarDDevice::GetUnit(int32_t position) const {
  LOXARD_REQUIRE(position >= 0 && position < unit_count);
  return units[position];
}
