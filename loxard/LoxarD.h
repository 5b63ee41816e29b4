// The flat interface of the LoxarD driver: every call the application (the
// LoxarD board layer) makes. Functions that can fail return a driver status
// code (0 success; texts by LoxarD_GetStatusDescription). Functions marked
// busy-checked return 4 while the device handle's continuous acquisition is
// armed or running. Violated preconditions (null pointers, out-of-range
// indices, non-positive counts) stop the program.
//
// Counts of sample transfers are frames (one sample per active slot of the
// direction); data are one pointer per active slot, null for an
// asynchronous slot.
#pragma once
#include <cstdint>

#include "loxard/LoxarDDeviceSessionClient.h"
#include "loxard/LoxarDTypes.h"
#include "loxard/LoxarDUnit.h"  // LoxarD_SystemDelay

// The driver handle; it holds nothing, opening it starts the service.
class LoxarDDriver {
 public:
  explicit LoxarDDriver(bool) {}
};

// Driver and devices.
int32_t LoxarD_DriverOpen(LoxarDDriver** driver, int32_t flag);
void LoxarD_DriverClose(LoxarDDriver* driver);
void LoxarD_GetStatusDescription(int32_t status, char* description, int32_t description_length);
void LoxarD_DriverGetVersion(LoxarDDriver* driver, int32_t* driver_version, int32_t* service_version, char* message,
                             int32_t message_length);
int32_t LoxarD_DriverRefreshConfiguration(LoxarDDriver* driver);
int32_t LoxarD_DriverGetDeviceCount(LoxarDDriver* driver, int32_t* count);
int32_t LoxarD_DeviceGetConfiguration(LoxarDDriver* driver, int32_t device_index, int32_t* status,
                                      char* serial_number, int32_t serial_number_length);
int32_t LoxarD_DeviceOpen(LoxarDDriver* driver, int32_t device_index, int32_t buffer_samples,
                          LoxarDDeviceSessionClient** device);
int32_t LoxarD_DeviceConnect(LoxarDDriver* driver, int32_t device_index, LoxarDDeviceSessionClient** device);
void LoxarD_DeviceClose(LoxarDDeviceSessionClient* device);
int32_t LoxarD_DeviceGetUnitCount(LoxarDDeviceSessionClient* device, int32_t* count);

// Units (busy-checked).
int32_t LoxarD_UnitGetConfiguration(LoxarDDeviceSessionClient* device, int32_t unit_index, char* serial_number,
                                    int32_t serial_number_length, int32_t* pulsed_input_maximum_samples,
                                    int32_t* pulsed_output_maximum_samples);
int32_t LoxarD_UnitGetClipping(LoxarDDeviceSessionClient* device, int32_t unit_index, int32_t* clipping);
// Above 0.016 s the host waits; shorter waits run on the unit's timer.
int32_t LoxarD_UnitDelay(LoxarDDeviceSessionClient* device, int32_t unit_index, double seconds);
int32_t LoxarD_ControlOutputWrite(LoxarDDeviceSessionClient* device, int32_t unit_index, int32_t channel,
                                  double value);
int32_t LoxarD_UnitGetInputScaling(LoxarDDeviceSessionClient* device, int32_t unit_index, int32_t input_channel,
                                   double* scale, double* offset);
int32_t LoxarD_UnitGetOutputScaling(LoxarDDeviceSessionClient* device, int32_t unit_index, int32_t output_channel,
                                    double* scale, double* offset);

// Continuous acquisition.
int32_t LoxarD_ContinuousInitialize(LoxarDDeviceSessionClient* device, int32_t unit_index, int32_t sequence_count,
                                    const int32_t* input_slot_1, const int32_t* input_slot_2,
                                    const int32_t* output_slot_1, const int32_t* output_slot_2,
                                    int32_t sampling_interval, int32_t trigger, int32_t latency_frames);
int32_t LoxarD_ContinuousArm(LoxarDDeviceSessionClient* device);
int32_t LoxarD_ContinuousStart(LoxarDDeviceSessionClient* device);
int32_t LoxarD_ContinuousStop(LoxarDDeviceSessionClient* device);
int32_t LoxarD_ContinuousGetUnitStatus(LoxarDDeviceSessionClient* device, int32_t unit_index,
                                       int32_t clipping_keep_mask, int32_t* status, int32_t* clipping_mask,
                                       int32_t* input_available_samples, int32_t* output_available_samples);
// Return the ring's new read or write position.
int32_t LoxarD_ContinuousInputRead(LoxarDDeviceSessionClient* device, int32_t unit_index, int32_t input_samples,
                                   int16_t* const* data);
int32_t LoxarD_ContinuousOutputWrite(LoxarDDeviceSessionClient* device, int32_t unit_index, int32_t output_samples,
                                     int16_t* const* data);
int32_t LoxarD_AsynchronousInputSet(LoxarDDeviceSessionClient* device, int32_t unit_index, int32_t slot,
                                    bool asynchronous);
int32_t LoxarD_AsynchronousInputGetAvailable(LoxarDDeviceSessionClient* device, int32_t unit_index, int32_t slot,
                                             int32_t* frames);
int32_t LoxarD_AsynchronousInputRead(LoxarDDeviceSessionClient* device, int32_t unit_index, int32_t slot,
                                     int32_t frames, int16_t* data);
int32_t LoxarD_AsynchronousOutputSet(LoxarDDeviceSessionClient* device, int32_t unit_index, int32_t slot,
                                     bool asynchronous, int16_t value);
int32_t LoxarD_AsynchronousOutputGetAvailable(LoxarDDeviceSessionClient* device, int32_t unit_index, int32_t slot,
                                              int32_t* frames);
int32_t LoxarD_AsynchronousOutputWrite(LoxarDDeviceSessionClient* device, int32_t unit_index, int32_t slot,
                                       int32_t frames, const int16_t* data);

// Pulsed acquisition (busy-checked): set-up, output, one blocking pulse,
// input. 40 / 41 a direction with slots and a count of 0; 43 / 44 a count
// larger than its ring (for the input, with the unit's sequence counter
// delay added).
int32_t LoxarD_Pulse(LoxarDDeviceSessionClient* device, int32_t unit_index, int32_t sequence_count,
                     const int32_t* input_slot_1, const int32_t* input_slot_2, const int32_t* output_slot_1,
                     const int32_t* output_slot_2, int32_t interval, int32_t output_count,
                     int16_t* const* output_data, int32_t input_count, int16_t* const* input_data);

// Service functions: by device index, without an open session.
int32_t LoxarD_ServiceGetUnitCount(LoxarDDriver* driver, int32_t device_index, int32_t* count);
int32_t LoxarD_ServiceGetUnitStatus(LoxarDDriver* driver, int32_t device_index, int32_t unit_index, int32_t* status);
int32_t LoxarD_ServiceGetUnitHardware(LoxarDDriver* driver, int32_t device_index, int32_t unit_index,
                                      int32_t* firmware, int32_t* logic);
int32_t LoxarD_ServiceUnlock(LoxarDDriver* driver, int32_t device_index, int32_t unit_index, bool unlock);
int32_t LoxarD_ServiceReadEEPROM(LoxarDDriver* driver, int32_t device_index, int32_t unit_index, int32_t address,
                                 int32_t size, uint8_t* data);
int32_t LoxarD_ServiceWriteEEPROM(LoxarDDriver* driver, int32_t device_index, int32_t unit_index, int32_t address,
                                  int32_t size, const uint8_t* data);
int32_t LoxarD_ServiceEnablePortE(LoxarDDriver* driver, int32_t device_index, int32_t unit_index, bool enable);
int32_t LoxarD_ServiceReadPortE(LoxarDDriver* driver, int32_t device_index, int32_t unit_index, int32_t size,
                                uint8_t* data);
int32_t LoxarD_ServiceWritePortE(LoxarDDriver* driver, int32_t device_index, int32_t unit_index, int32_t size,
                                 const uint8_t* data);
int32_t LoxarD_ServiceLogOpen(LoxarDDriver* driver, const char* file_path);
int32_t LoxarD_ServiceLogClose(LoxarDDriver* driver);
int32_t LoxarD_ServiceLogEnable(LoxarDDriver* driver, int32_t mode);
int32_t LoxarD_ServiceLogDisable(LoxarDDriver* driver);

// Status constants.
int32_t LoxarD_ERROR_ServiceNotConnected();
int32_t LoxarD_ERROR_DeviceNotAvailable();
int32_t LoxarD_ERROR_FifoOverflow();
int32_t LoxarD_ERROR_FileIO();
