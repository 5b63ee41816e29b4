// Constants and status codes shared by the LoxarD driver's classes, and the
// check of the caller's preconditions.
//
// Operations that can fail for reasons outside the program (a unit that is
// missing, locked, unplugged or answers nonsense) return a driver status
// code, 0 for success. A violated precondition of the caller (a null
// pointer, a negative address, a count of 0) is a programming error: it stops
// the program with the function, the source, the line and the expression.
#pragma once
#include <cstdint>

constexpr int32_t LoxarD_MAXIMUM_SEQUENCE_COUNT = 8;
// Size of one command block; FIFO transfers are whole multiples of it.
constexpr int32_t LoxarD_TRANSFER_SIZE = 4096;
// EEPROM access goes in blocks of this many bytes.
constexpr int32_t LoxarD_SERVICE_EEPROM_BLOCK_SIZE = 64;

// Driver status codes (the texts are in LoxarD.h).
enum : int32_t {
  LoxarDStatus_NoError = 0,
  LoxarDStatus_DriverVersion = 1,
  LoxarDStatus_ConflictingAD7 = 2,
  LoxarDStatus_ServiceNotConnected = 3,
  LoxarDStatus_Busy = 4,
  LoxarDStatus_DeviceCannotOpen = 5,
  LoxarDStatus_DeviceInUse = 6,
  LoxarDStatus_DeviceNotAvailable = 7,
  LoxarDStatus_UnitNotAccessible = 8,
  LoxarDStatus_EEPROMOffset = 12,
  LoxarDStatus_EEPROMSize = 13,
  LoxarDStatus_BufferAllocation = 14,
  LoxarDStatus_FifoOverflow = 15,
  LoxarDStatus_FifoUnderflow = 16,
  LoxarDStatus_FileIO = 18,
  LoxarDStatus_ReadIncomplete = 19,
  LoxarDStatus_WriteIncomplete = 20,
  LoxarDStatus_InvalidChannel = 22,
  LoxarDStatus_InvalidDeviceIndex = 25,
  LoxarDStatus_InvalidSequenceInterval = 27,
  LoxarDStatus_InvalidSequence = 28,
  LoxarDStatus_UnknownSession = 29,
  LoxarDStatus_InvalidString = 30,
  LoxarDStatus_InvalidTriggerMode = 31,
  LoxarDStatus_InvalidUnitIndex = 32,
  LoxarDStatus_LogCannotCreate = 33,
  LoxarDStatus_OutOfMemory = 34,
  LoxarDStatus_PulseNoInput = 40,
  LoxarDStatus_PulseNoOutput = 41,
  LoxarDStatus_PulseReadCount = 43,
  LoxarDStatus_PulseWriteCount = 44,
  LoxarDStatus_ThreadCreation = 48,
  LoxarDStatus_UnitMissing = 49,
};

// Slots of one direction in a frame.
constexpr int32_t LoxarD_MAXIMUM_FRAME_SAMPLES = 16;
// Interface version of the server side; version of the driver.
constexpr int32_t LoxarD_SERVICE_VERSION = 8;
constexpr int32_t LoxarD_DRIVER_VERSION = 7;

// Unit status codes: whether a unit's identity could be read (a code space
// of its own, kept in LoxarDUnitStatus::status).
enum : int32_t {
  LoxarDUnit_Valid = 0,
  LoxarDUnit_SignatureUnreadable = 1,
  LoxarDUnit_SignatureMismatch = 2,
  LoxarDUnit_DeviceInformationUnreadable = 3,
  LoxarDUnit_DescriptorTooShort = 4,
  LoxarDUnit_DescriptorTooLong = 5,
  LoxarDUnit_DescriptorOdd = 6,
  LoxarDUnit_DescriptorType = 8,
  LoxarDUnit_SerialCharacter = 9,
  LoxarDUnit_ModelLow = 10,
  LoxarDUnit_ModelHigh = 11,
  LoxarDUnit_UnitCount = 12,
  LoxarDUnit_UnitIndexLow = 13,
  LoxarDUnit_UnitIndexHigh = 14,
  LoxarDUnit_InputFIFOSize = 15,
  LoxarDUnit_OutputFIFOSize = 16,
  LoxarDUnit_SequenceDelayLow = 17,
  LoxarDUnit_SequenceDelayHigh = 18,
  LoxarDUnit_NoUnit = 19,
};

// Stops the program: a precondition of the caller does not hold.
[[noreturn]] void PreconditionFailed_LoxarD(const char* function, const char* file, int line,
                                            const char* expression);

#define LOXARD_REQUIRE(expr) \
  ((expr) ? (void)0 : PreconditionFailed_LoxarD(__func__, __FILE__, __LINE__, #expr))
