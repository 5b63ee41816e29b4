// Service tools of LoxarD units.
//
// The device information record (LoxarDTools.cpp): the 512 bytes at EEPROM
// address 0x3E00 of every unit, little-endian there: identity, place in a
// device of one or two units, FIFO sizes, revision, firmware and
// production numbers, record version, byte-sum check sum, date of the last
// write, and the calibration of nine inputs and five outputs. One copy
// lives in memory (the record read or written last); it is read and
// written page by page with verification, kept as a keyed calibration text
// file "LoxarDCalib_<serial>.txt" and listed in the Notebook.
//
// Joining and splitting units (LoxarDToolsUnits.cpp): two single units
// become a master and slave pair and are parted again, by writing their
// records; the driver sees the change after a refresh.
//
// Every operation returns TRUE on success and leaves the text of a failure
// in ErrorMessage_LoxarDTools. Main thread only; the driver must be open
// (the adapter's Driver_LoxarDInterface) for the EEPROM operations.
#pragma once
#include <cstddef>
#include <cstdint>

#include "core/Strings.h"

// The record in memory: the EEPROM's fields in the host's byte order.
struct DeviceInformation {
  uint8_t unit_serial_number[32];  // USB string descriptor: length, 3, UTF-16LE
  char device_serial_number[32];
  char description[32];
  int32_t model;
  int32_t unit_count;
  int32_t unit_index;
  int32_t input_fifo_size;
  int32_t output_fifo_size;
  int32_t sequence_counter_delay;
  int32_t pipeline_length;
  int32_t reserved_1;
  double input_calibration_scale[9];
  double input_calibration_offset[9];
  double output_calibration_scale[5];
  double output_calibration_offset[5];
  uint8_t reserved_2[32];
  int32_t revision;
  int32_t firmware;
  int32_t production;
  char EEPROM_version[4];
  uint32_t EEPROM_CRC;
  char write_date[32];
  uint8_t reserved_3[76];
};
static_assert(sizeof(DeviceInformation) == 512);
static_assert(offsetof(DeviceInformation, input_calibration_scale) == 128);
static_assert(offsetof(DeviceInformation, revision) == 384);
static_assert(offsetof(DeviceInformation, EEPROM_CRC) == 400);
static_assert(offsetof(DeviceInformation, reserved_3) == 436);

constexpr int32_t Address_DeviceInformation = 0x3E00;
// The status of a record check or of a page that read back differently
// (a code of its own, so that it is never taken for the adapter's -8
// "Device is not available.").
constexpr int32_t CompareFailed_LoxarDTools = -1008;

extern DeviceInformation DeviceInformation_LoxarDTools;
extern char ErrorMessage_LoxarDTools[128];
extern char CompareError_LoxarDTools[80];
extern bool DebugWrite_LoxarDTools;
extern int32_t DebugIndex_LoxarDTools;

void InitModule_LoxarDTools();

// ---- The record ---------------------------------------------------------------

void InitDeviceAndVelnorInformation_LoxarDTools(int32_t unitIndex, int32_t unitCount, int32_t revision,
                                                int32_t firmware, int32_t production, StrIn serial);
void InitDeviceInformation_LoxarDTools(int32_t unitIndex, int32_t unitCount, StrIn serial);
bool ReadDeviceInformation_LoxarDTools(int32_t unit);
bool WriteDeviceInformation_LoxarDTools(int32_t unit);
void GetUnitSerialNumber_LoxarDTools(StrOut text);
// The first 15 characters, padded with '0' to 15.
void SetUnitSerialNumber_LoxarDTools(StrIn text);
bool SaveCalibInfoAsASCII_LoxarDTools(StrIn fileName, bool overwrite);
bool LoadCalibInfoAsASCII_LoxarDTools(StrIn fileName, bool allFields, int32_t& missing);
void SerialNumbersToNotebook_LoxarDTools();
void DeviceInformationToNotebook_LoxarDTools();
// Writing the boot image needs the manufacturer's tool: not available.
bool InitializeEEPROM_LoxarDTools(int32_t a, int32_t b, int32_t c, int32_t d);

// The record procedures the unit tools build on (joining, calibration,
// firmware).
bool DoReadDeviceInformation_LoxarDTools(StrIn traceName, int32_t unit);
bool DoWriteDeviceInformation_LoxarDTools(StrIn traceName, int32_t unit);
// Driver statuses (0 success); the buffer extends to the next multiple of
// 64 bytes.
int32_t ReadFromEEPROM_LoxarDTools(int32_t unit, uint8_t* buffer, int32_t address, int32_t length);
int32_t WriteToEEPROM_LoxarDTools(int32_t unit, const uint8_t* buffer, int32_t address, int32_t length,
                                  bool& written);
void UpdateDeviceType_LoxarDTools(DeviceInformation& record);
void UpdateVelnorFields_LoxarDTools(DeviceInformation& record);
void SetDigitInSerialNumber_LoxarDTools(DeviceInformation& record, int32_t value, int32_t digit, int32_t position);
void SyncDacScaling_LoxarDTools(int32_t unitPosition);
void SyncAdcScaling_LoxarDTools(int32_t unitPosition);
void GetErrorText_LoxarDTools(int32_t code, bool fileError);
bool ValidateDeviceInformation_LoxarDTools(const DeviceInformation& record);
// Version "v03": a stored sum that is not 0 must match; other versions get
// the computed sum.
bool ValidateCRC_LoxarDTools(DeviceInformation& record);
void UpdateCRC_LoxarDTools(DeviceInformation& record);
void UnicodeToAscii_LoxarDTools(const uint8_t* descriptor, StrOut text);
void AsciiToUnicode_LoxarDTools(StrIn text, uint8_t* descriptor);
// The EEPROM image (little-endian) of a record and back.
void Encode_LoxarDTools(const DeviceInformation& record, uint8_t image[512]);
void Decode_LoxarDTools(const uint8_t image[512], DeviceInformation& record);

// ---- Joining and splitting units -----------------------------------------------

bool DoJoinUnits_LoxarDTools(bool& cancelled, bool quiet);
bool DoSplitUnits_LoxarDTools(bool quiet);
bool UnitConnected_LoxarDTools(int32_t unit);
bool GetDeviceCount_LoxarDTools(int32_t& count);
int32_t GetUnitCount_LoxarDTools();
bool OpenIfNotOpen_LoxarDTools();
bool DriverRefresh_LoxarDTools();

// ---- AD/DA calibration by loop-back (LoxarDToolsCalib.cpp) ---------------------
// unit 0 or 1; dac 0..3 or 10 (the fifth output); adc 0..7 or 18 (the
// multiplexer input). The record in memory must be the unit's. Each
// measurement settles 0.5 s and samples 1 s. The corrections change the
// record in memory and the adapter's scaling, not the EEPROM. Two equal
// readings are refused (FALSE, record unchanged).

// Last volts set on DA channels 0..4 through SetDac_LoxarDTools.
extern double DacValues_LoxarDTools[11];
void SetDac_LoxarDTools(int32_t unit, int32_t dac, double volts);
bool ReadADLow_LoxarDTools(int32_t unit, int32_t adc, double& volts);
// Two-point input calibration with references r1 (read as a1 by
// ReadADLow_LoxarDTools) and r2 applied from outside.
bool ReadADHigh_LoxarDTools(int32_t unit, int32_t adc, double r1, double r2, double a1, double& a2, double& factor,
                            double& shift);
// Calibrates an output through an input, in two passes; the output stays at
// 6.852 V.
bool CalibDA_LoxarDTools(int32_t unit, int32_t dac, int32_t adc, double& factor, double& shift);
// Calibrates an input from an output at 0 V and 6.852 V.
bool CalibAD_LoxarDTools(int32_t unit, int32_t dac, int32_t adc, double& factor, double& shift);

// ---- USB firmware (LoxarDToolsFirmware.cpp) --------------------------------------
// The unit's USB controller boots the image at EEPROM address 0; a unit
// whose image was rewritten runs it after a power cycle.

// TRUE when the Loxar D interface is open (board kind 3), the switch file
// "LoxarDAutoFirmware.Off" is absent, and a unit has a firmware number below
// the built-in image's or a record of version "v01".
bool FirmwareNeedsUpdating_LoxarDTools();
// TRUE when nothing had to be done. Otherwise writes the built-in image to
// the units with older firmware (or renews "v01" records), shuts the board
// layer down, closes the adapter and returns FALSE with the outcome in
// message; changed tells whether a unit was written.
bool UpdateFirmware_LoxarDTools(StrOut message, bool& changed);
// Writes the image of a single-block firmware file ("LoxarD-Firmware") to
// a unit, or to all units for -1. Images over 15,872 bytes are refused.
bool WriteFirmware_LoxarDTools(StrIn fileName, int32_t unit);
// Reads a whole file of exactly expectedLength bytes into buffer.
bool LoadFile_LoxarDTools(StrIn fileName, int32_t expectedLength, uint8_t* buffer);

// FPGA configuration upload steps: nothing is transferred on this
// platform; the preparation fails with "Function requires "Windows".".
bool FPGA_Upload_Prepare_LoxarDTools(StrIn fileName);
void FPGA_Upload_Start_LoxarDTools();
bool FPGA_Upload_Running_LoxarDTools();
bool FPGA_Upload_Done_LoxarDTools();
bool FPGA_Upload_Shutdown_LoxarDTools();
void FPGA_Upload_Abort_LoxarDTools();
void InitModule_LoxarDToolsFirmware();
