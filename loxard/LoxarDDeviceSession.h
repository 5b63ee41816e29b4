// The server side of one open LoxarD device: the shared session buffer and
// one unit session per unit.
#pragma once
#include <cstdint>

#include "loxard/LoxarDUnitSession.h"

class LoxarDDevice;

class LoxarDDeviceSession {
 public:
  explicit LoxarDDeviceSession(LoxarDDevice* device);
  ~LoxarDDeviceSession();
  LoxarDDeviceSession(const LoxarDDeviceSession&) = delete;
  LoxarDDeviceSession& operator=(const LoxarDDeviceSession&) = delete;

  // Lays out and allocates the shared buffer: 0, or 14 when it or the unit
  // sessions cannot be allocated (or the layout would not fit 2 GiB).
  int32_t Open(int32_t buffer_samples);
  int32_t ContinuousArm();
  int32_t ContinuousStart();
  void ContinuousStop();
  int32_t ContinuousPoll();

  LoxarDDevice* GetDevice() const { return device; }
  uint8_t* GetBuffer() const { return buffer; }
  int32_t GetBufferSize() const { return buffer_size; }
  LoxarDUnitSession* GetUnitSession(int32_t index) const;

  LoxarDDevice* device;
  LoxarDUnitSession* unit_sessions;
  uint8_t* buffer;
  int32_t buffer_size;
};
