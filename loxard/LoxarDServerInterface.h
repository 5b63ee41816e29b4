// The server interface of the LoxarD driver (interface version 8): plain
// functions through which the client side reaches the service. Each checks
// its indices, works under the service's lock and returns a driver status.
//
// Index checks: a device index outside the device list gives 25; a session
// identifier outside it or without an open session 29; a unit index outside
// the device's units 32; a unit position without a unit 49.
// The service must exist (LoxarDService::CreateService).
#pragma once
#include <cstdint>

int32_t LoxarDServerInterfaceConnect(int32_t interface_version);
int32_t LoxarDServerInterfaceGetVersion(int32_t* version);
int32_t LoxarDServerInterfaceRefreshConfiguration();
int32_t LoxarDServerInterfaceDeviceGetCount(int32_t* count);
int32_t LoxarDServerInterfaceDeviceGetSerialNumber(int32_t device_index, int32_t size, char* target);
// 0 ready, 1 ready with an open session, 2 to 5 (see LoxarDDevice.h).
int32_t LoxarDServerInterfaceDeviceGetStatus(int32_t device_index, int32_t* status);
int32_t LoxarDServerInterfaceDeviceOpen(int32_t open_flag, int32_t device_index, int32_t buffer_samples,
                                        int32_t* session, int32_t* unit_count, int32_t* buffer_size,
                                        uint8_t** buffer);
int32_t LoxarDServerInterfaceDeviceClose(int32_t session);
int32_t LoxarDServerInterfaceDeviceContinuousPoll(int32_t session);
int32_t LoxarDServerInterfaceUnitGetCount(int32_t session, int32_t* count);
int32_t LoxarDServerInterfaceUnitGetConfiguration(int32_t session, int32_t unit_index, int32_t size, char* target,
                                                  int32_t* input_samples, int32_t* output_samples);
int32_t LoxarDServerInterfaceUnitGetInputScaling(int32_t session, int32_t unit_index, int32_t channel, double* scale,
                                                 double* offset);
int32_t LoxarDServerInterfaceUnitGetOutputScaling(int32_t session, int32_t unit_index, int32_t channel,
                                                  double* scale, double* offset);
int32_t LoxarDServerInterfaceControlWrite(int32_t session, int32_t unit_index, int32_t output, double volts);
int32_t LoxarDServerInterfaceAcquisitionSetup(int32_t session, int32_t unit_index, int32_t sequence_count,
                                              const int32_t* input_slot_1, const int32_t* input_slot_2,
                                              const int32_t* output_slot_1, const int32_t* output_slot_2,
                                              int32_t sampling_interval, int32_t trigger);
int32_t LoxarDServerInterfaceContinuousPoll(int32_t session, int32_t unit_index, int32_t clipping_mask,
                                            int32_t* clipping);
int32_t LoxarDServerInterfaceContinuousStart(int32_t session);
int32_t LoxarDServerInterfaceContinuousArm(int32_t session);
int32_t LoxarDServerInterfaceContinuousStop(int32_t session);
int32_t LoxarDServerInterfacePulse(int32_t session, int32_t unit_index, int32_t write_frames, int32_t read_frames);
int32_t LoxarDServerInterfaceUnitDelay(int32_t session, int32_t unit_index, double seconds);
int32_t LoxarDServerInterfaceUnitGetClipping(int32_t session, int32_t unit_index, int32_t* clipping);
int32_t LoxarDServerInterfaceServiceGetUnitCount(int32_t device_index, int32_t* count);
// Result 0; status the unit status code, 19 for an empty position.
int32_t LoxarDServerInterfaceServiceGetUnitStatus(int32_t device_index, int32_t unit_index, int32_t* status);
int32_t LoxarDServerInterfaceServiceGetUnitHardware(int32_t device_index, int32_t unit_index, int32_t* firmware,
                                                    int32_t* logic);
int32_t LoxarDServerInterfaceServiceUnlock(int32_t device_index, int32_t unit_index, int32_t flag);
int32_t LoxarDServerInterfaceServiceReadEEPROM(int32_t device_index, int32_t unit_index, int32_t offset, int32_t size,
                                               uint8_t* data);
int32_t LoxarDServerInterfaceServiceWriteEEPROM(int32_t device_index, int32_t unit_index, int32_t offset,
                                                int32_t size, const uint8_t* data);
int32_t LoxarDServerInterfaceServiceEnablePortE(int32_t device_index, int32_t unit_index, int32_t flag);
int32_t LoxarDServerInterfaceServiceReadPortE(int32_t device_index, int32_t unit_index, int32_t size, uint8_t* data);
int32_t LoxarDServerInterfaceServiceWritePortE(int32_t device_index, int32_t unit_index, int32_t size,
                                               const uint8_t* data);
// 30 when the path has 256 characters or more; 33 when the file cannot be
// created. Logging is off afterwards until LogEnable.
int32_t LoxarDServerInterfaceServiceLogOpen(int32_t length, const char* path);
int32_t LoxarDServerInterfaceServiceLogClose();
int32_t LoxarDServerInterfaceServiceLogEnable(int32_t flag);
int32_t LoxarDServerInterfaceServiceLogDisable();
