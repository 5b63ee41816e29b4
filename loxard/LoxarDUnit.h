// One LoxarD hardware unit: one mounted volume with its unit data file. It
// opens the unit and reads its identity, answers questions about it, drives
// its two control outputs, waits on the unit's own timer, and gives the
// service functions raw access to its EEPROM and port E.
#pragma once
#include <cstdint>

#include "loxard/LoxarDUnitCommand.h"
#include "loxard/LoxarDUnitStatus.h"

class LoxarDGlobalContext;

class LoxarDUnit {
 public:
  explicit LoxarDUnit(LoxarDGlobalContext* context);
  ~LoxarDUnit();
  LoxarDUnit(const LoxarDUnit&) = delete;
  LoxarDUnit& operator=(const LoxarDUnit&) = delete;

  // 0 (the unit status code may still be non-zero), 8 when the data file
  // cannot be opened, or the status of the first failed command.
  int32_t Open(const char* path);
  void Close();
  bool IsUnitPath(const char* path) const;

  void GetUnitSerialNumber(char* target, int32_t size) const;
  bool IsDeviceSerialNumber(const char* text) const;
  void GetDeviceSerialNumber(char* target, int32_t size) const;
  void GetFIFODepth(int32_t* input_samples, int32_t* output_samples) const;
  int32_t GetUnitIndex() const { return status.unit_index; }
  int32_t GetUnitCount() const { return status.unit_count; }
  int32_t GetStatus() const { return status.status; }
  LoxarDUnitStatus* GetUnitStatus() { return &status; }
  LoxarDUnitCommand* GetUnitCommand() { return &command; }

  // Output 0 or 1, volts clamped to 0..5; 22 for an output above 1.
  int32_t ControlWrite(int32_t output, double volts);
  int32_t Delay(double seconds);
  int32_t GetClipping(int32_t* clipping);
  // Channels 1 to 9 (input) and 1 to 5 (output); 22 outside.
  int32_t GetInputScaling(int32_t channel, double* scale, double* offset) const;
  int32_t GetOutputScaling(int32_t channel, double* scale, double* offset) const;

  void ServiceGetHardware(int32_t* firmware, int32_t* logic) const;
  void ServiceUnlock(bool flag) { status.SetupUnlock(flag); }
  int32_t ServicePortEEnable(bool flag);
  int32_t ServicePortERead(int32_t size, uint8_t* data);
  int32_t ServicePortEWrite(int32_t size, const uint8_t* data);
  // 12 when the offset, 13 when the size is not a multiple of 64.
  int32_t ServiceEEPROMRead(int32_t offset, int32_t size, uint8_t* data);
  int32_t ServiceEEPROMWrite(int32_t offset, int32_t size, const uint8_t* data);

  LoxarDGlobalContext* context;
  LoxarDUnitStatus status;
  LoxarDUnitCommand command;
};

// Waits on the host at least the seconds (at least 1 ms), until an absolute
// deadline on the program's monotonic clock.
void LoxarD_SystemDelay(double seconds);
