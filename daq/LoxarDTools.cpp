// The device information record of LoxarD units: EEPROM form, checks,
// reading and writing, the calibration text file and the listings.
#include "daq/LoxarDTools.h"

#include <cstring>

#include "core/Bytes.h"
#include "core/Decode.h"
#include "core/Hooks.h"
#include "core/IOBase.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/OSLayer.h"
#include "core/RealTime.h"
#include "core/TellTaleFile.h"
#include "core/TextFile.h"
#include "daq/LoxarDInterface.h"
#include "loxard/LoxarD.h"
#include "numerics/VectorInt.h"

// Keeps one in-memory device information record for LoxarD units and moves it between three forms:
// the 512-byte little-endian EEPROM image, the keyed calibration text file, and the listing lines.
// Fields gives the byte layout once, and the Bytes layer runs it in pack or copy mode, so encoding
// and decoding always agree. Reads and loads check the record before it replaces
// DeviceInformation_LoxarDTools and push its calibration to the interface's DAC and ADC scaling.
// Writes fill in the version, device serial, date and CRC, then write 64-byte pages, read them
// back to compare, and retry. Failures leave their text in ErrorMessage_LoxarDTools, and
// CompareError_LoxarDTools names the first check that failed.
DeviceInformation DeviceInformation_LoxarDTools;
char ErrorMessage_LoxarDTools[128];
// Holds the name of the first failed check, such as "EEPROM_compare" or "description", for the
// "Compare failed (...)" text.
char CompareError_LoxarDTools[80];
bool DebugWrite_LoxarDTools = false;
// Three-digit counter that goes into trace file names and wraps from 999 back to 0.
int32_t DebugIndex_LoxarDTools = 0;

namespace {

// EEPROM transfers always move whole pages of this many bytes, even for the last, partial page.
constexpr int32_t kPage = 64;
// Write attempts allowed when an attempt wrote some pages but did not end with a good compare.
constexpr int32_t kAttempts = 6;
bool initialized = false;

// Maps every field to its byte offset in the 512-byte image, so Encode and Decode share one
// layout. The calibration blocks hold 9 doubles (72 bytes, from 128 to 200) and 5 doubles (40
// bytes, from 272 to 312), and reserved_3 ends at 436 + 76 = 512.
void Fields(DeviceInformation& r) {
  ProcessPoly8_Bytes(0, r.unit_serial_number, 32);
  ProcessPoly8_Bytes(32, r.device_serial_number, 32);
  ProcessPoly8_Bytes(64, r.description, 32);
  ProcessInt32_Bytes(96, r.model);
  ProcessInt32_Bytes(100, r.unit_count);
  ProcessInt32_Bytes(104, r.unit_index);
  ProcessInt32_Bytes(108, r.input_fifo_size);
  ProcessInt32_Bytes(112, r.output_fifo_size);
  ProcessInt32_Bytes(116, r.sequence_counter_delay);
  ProcessInt32_Bytes(120, r.pipeline_length);
  ProcessInt32_Bytes(124, r.reserved_1);
  ProcessPoly64_Bytes(128, r.input_calibration_scale, 9);
  ProcessPoly64_Bytes(200, r.input_calibration_offset, 9);
  ProcessPoly64_Bytes(272, r.output_calibration_scale, 5);
  ProcessPoly64_Bytes(312, r.output_calibration_offset, 5);
  ProcessPoly8_Bytes(352, r.reserved_2, 32);
  ProcessInt32_Bytes(384, r.revision);
  ProcessInt32_Bytes(388, r.firmware);
  ProcessInt32_Bytes(392, r.production);
  ProcessPoly8_Bytes(396, r.EEPROM_version, 4);
  ProcessCard32_Bytes(400, r.EEPROM_CRC);
  ProcessPoly8_Bytes(404, r.write_date, 32);
  ProcessPoly8_Bytes(436, r.reserved_3, 76);
}

// Numbers are little-endian in the EEPROM; texts are never swapped.
void SwapDeviceInformation(uint8_t* image) {
  // The swap only runs on big-endian hosts, and it is its own inverse, so Encode swaps after
  // packing and Decode swaps before copying.
  if (IsLittleEndian()) return;
  SwapByte4Array_Bytes(image + 96, image + 96, 8);
  // There are 28 doubles because 9 + 9 + 5 + 5 calibration values fill bytes 128 to 351.
  SwapByte8Array_Bytes(image + 128, image + 128, 28);
  SwapByte4Array_Bytes(image + 384, image + 384, 3);
  SwapByte4Array_Bytes(image + 400, image + 400, 1);
}

uint32_t ByteSum(const DeviceInformation& record) {
  // The CRC is zeroed on a copy, so the stored value never feeds into its own sum and the caller's
  // record stays unchanged.
  DeviceInformation copy = record;
  copy.EEPROM_CRC = 0;
  uint8_t image[512];
  Encode_LoxarDTools(copy, image);
  return static_cast<uint32_t>(Checksum8_VectorInt(image, 512));
}

// Exactly 15 characters, all digits, within the field.
bool FifteenDigits(const char* text, int32_t capacity) {
  // The scan stops at the terminator or at capacity. With capacity 16, a 16-digit text gives n =
  // 16 and fails, and "123" gives n = 3 and fails.
  int32_t n = 0;
  while (n < capacity && text[n] != '\0') {
    if (text[n] < '0' || text[n] > '9') return false;
    ++n;
  }
  return n == 15;
}

bool Compare(bool ok, const char* name) {
  if (!ok) Assign_Strings(CompareError_LoxarDTools, StrIn::C(name));
  return ok;
}

// Copies at most size - 1 bytes after zero filling, so the field always ends in a terminator. For
// the 32-byte description, that is up to 31 characters.
void SetText(char* field, int32_t size, const char* text) {
  std::memset(field, 0, size_t(size));
  std::memcpy(field, text, strnlen(text, size_t(size - 1)));
}

// Reads or writes the record in the keyed text form; TRUE when the text
// file layer reports no error and the "CRC" line was processed.
bool ProcessDeviceInfoAsASCII(IOHandle& file, DeviceInformation& r, bool write, bool allFields) {
  InitVariables_TextFile(file, write);
  // With write false and allFields false, only the calibration arrays and the CRC line are read,
  // and every other field keeps its value.
  if (write || allFields) {
    char serial[81];
    UnicodeToAscii_LoxarDTools(r.unit_serial_number, serial);
    ProcessString_TextFile("unit_serial_number", serial);
    // SetUnitSerialNumber_LoxarDTools works only on the global record, so the global is saved,
    // used to convert the serial, and put back before anything else reads it.
    if (!write) {
      // Cut or padded to 15 characters, as the serial setter does.
      DeviceInformation keep = DeviceInformation_LoxarDTools;
      SetUnitSerialNumber_LoxarDTools(serial);
      std::memcpy(r.unit_serial_number, DeviceInformation_LoxarDTools.unit_serial_number, 32);
      DeviceInformation_LoxarDTools = keep;
    }
    ProcessString_TextFile("device_serial_number", StrOut(r.device_serial_number, 31));
    ProcessString_TextFile("description", StrOut(r.description, 31));
    ProcessInt32_TextFile("model", r.model);
    ProcessInt32_TextFile("unit_count", r.unit_count);
    ProcessInt32_TextFile("unit_index", r.unit_index);
    ProcessInt32_TextFile("input_fifo_size", r.input_fifo_size);
    ProcessInt32_TextFile("output_fifo_size", r.output_fifo_size);
    ProcessInt32_TextFile("sequence_counter_delay", r.sequence_counter_delay);
    ProcessInt32_TextFile("pipeline_length", r.pipeline_length);
    ProcessInt32_TextFile("revision", r.revision);
    ProcessInt32_TextFile("firmware", r.firmware);
    ProcessInt32_TextFile("production", r.production);
    ProcessString_TextFile("EEPROM_version", StrOut(r.EEPROM_version, 3));
    // write_date goes only into written files. It is never read back, so a loaded file cannot set
    // it.
    if (write) ProcessString_TextFile("write_date", StrOut(r.write_date, 31));
  }
  for (int32_t i = 0; i < 9; ++i) {
    ProcessIndexedLongReal_TextFile("input_calibration_scale", r.input_calibration_scale[i], i);
    ProcessIndexedLongReal_TextFile("input_calibration_offset", r.input_calibration_offset[i], i);
  }
  for (int32_t i = 0; i < 5; ++i) {
    ProcessIndexedLongReal_TextFile("output_calibration_scale", r.output_calibration_scale[i], i);
    ProcessIndexedLongReal_TextFile("output_calibration_offset", r.output_calibration_offset[i], i);
  }
  uint32_t stored = 0, computed = 0;
  bool ok = ProcessCRC_TextFile(stored, computed);
  // On reading, a stored CRC of 0 skips the check. Any other mismatch becomes a text-file error
  // with number -1, which the caller appends to its message.
  if (!write && ok && stored != 0 && stored != computed) {
    ErrorNumber_TextFile = -1;
    Assign_Strings(ErrorDescr_TextFile, "CRC error.");
    ok = false;
  }
  return ok && ErrorNumber_TextFile == 0;
}

void AppendLayerError() {
  Concat_Strings(ErrorMessage_LoxarDTools, ErrorDescr_TextFile);
}

// A trace file of a record read from or about to be written to a unit.
void TraceRecord(const DeviceInformation& record, StrIn traceName, StrIn message) {
  if (!DebugWrite_LoxarDTools) return;
  char serial[81], name[256];
  UnicodeToAscii_LoxarDTools(record.unit_serial_number, serial);
  // Only the first six serial characters name the file. For example, serial 123456789012345 with
  // index 7 gives LoxarDCalib_123456_007.txt.
  serial[6] = '\0';
  Assign_Strings(name, "LoxarDCalib_");
  Concat_Strings(name, serial);
  Concat_Strings(name, "_");
  int32_t index = DebugIndex_LoxarDTools;
  char digits[4] = {char('0' + index / 100 % 10), char('0' + index / 10 % 10), char('0' + index % 10), 0};
  Concat_Strings(name, digits);
  Concat_Strings(name, ".txt");
  DebugIndex_LoxarDTools = (DebugIndex_LoxarDTools + 1) % 1000;
  IOHandle file;
  if (!Create_TextFile(name, file)) return;
  DeviceInformation copy = record;
  // The processing routine takes a non-const record, so a copy is passed and the traced record is
  // never touched.
  ProcessDeviceInfoAsASCII(file, copy, true, true);
  char function[256];
  Assign_Strings(function, traceName);
  if (Length_Strings(message) > 0) {
    Concat_Strings(function, ": ");
    Concat_Strings(function, message);
  }
  // The Function line comes after the CRC line, so it sits outside the block that the CRC covers.
  ProcessString_TextFile("Function", function);
  Close_TextFile(file);
}

int32_t DoWriteToEEPROM(int32_t unit, const uint8_t* buffer, int32_t address, int32_t length, bool& written) {
  written = false;
  LoxarDDriver* driver = Driver_LoxarDInterface;
  int32_t device = DeviceIndex_LoxarDInterface;
  // Every path after a successful unlock reaches the relock at the end, including a failed write
  // or compare.
  int32_t status = LoxarD_ServiceUnlock(driver, device, unit, true);
  if (status != 0) return status;
  // Rounds length up to whole pages, so buffer must hold that many bytes. For example, length 100
  // writes 128 bytes. written becomes true as soon as one page is stored, and the first failing
  // page stops the loop.
  for (int32_t offset = 0; offset < length && status == 0; offset += kPage) {
    status = LoxarD_ServiceWriteEEPROM(driver, device, unit, address + offset, kPage, buffer + offset);
    if (status == 0) written = true;
  }
  // The read-back runs only if every write succeeded. The first page that differs sets
  // CompareFailed_LoxarDTools and stops the loop.
  for (int32_t offset = 0; offset < length && status == 0; offset += kPage) {
    uint8_t page[kPage];
    std::memset(page, 0, sizeof page);
    status = LoxarD_ServiceReadEEPROM(driver, device, unit, address + offset, kPage, page);
    if (status == 0 && std::memcmp(page, buffer + offset, kPage) != 0) {
      status = CompareFailed_LoxarDTools;
      Assign_Strings(CompareError_LoxarDTools, "EEPROM_compare");
    }
  }
  LoxarD_ServiceUnlock(driver, device, unit, false);
  return status;
}

void WriteEngineeringPair(char* line, int32_t high, double scale, double offset) {
  StrOut text(line, high);
  Concat_Strings(text, "  ");
  Engineering_Decode(scale, text, 7);
  Concat_Strings(text, " ");
  Engineering_Decode(offset, text, 7);
}

void ListPairs(const char* title, const double* scale, const double* offset, int32_t count) {
  char line[512];
  Assign_Strings(line, StrIn::C(title));
  for (int32_t i = 0; i < count; ++i) {
    // Starts a new line before pairs 3 and 6, so 9 input pairs print three per line and 5 output
    // pairs print as three, then two. The 15-space indent matches the width of the titles.
    if (i == 3 || i == 6) {
      WriteLine_Hooks(line);
      Assign_Strings(line, "               ");
    }
    WriteEngineeringPair(line, 511, scale[i], offset[i]);
  }
  WriteLine_Hooks(line);
}

}  // namespace

// Dependencies are set up once, but every call resets the messages, the trace counter, the DAC
// values and the record. The debug trace switch is read again from the tell-tale file on each
// call.
void InitModule_LoxarDTools() {
  if (!initialized) {
    initialized = true;
    InitModule_Strings();
    InitModule_Bytes();
    InitModule_Decode();
    InitModule_Hooks();
    InitModule_IOBytes();
    InitModule_IOFiles();
    InitModule_RealTime();
    InitModule_TellTaleFile();
    InitModule_TextFile();
    InitModule_VectorInt();
  }
  ErrorMessage_LoxarDTools[0] = '\0';
  CompareError_LoxarDTools[0] = '\0';
  DebugWrite_LoxarDTools = Exists_TellTaleFile("LoxarDEEPROMDebug.On");
  DebugIndex_LoxarDTools = 0;
  for (int32_t i = 0; i <= 4; ++i) DacValues_LoxarDTools[i] = 0.0;
  InitModule_LoxarDToolsFirmware();
  // The empty serial is padded to fifteen '0's, and the type and other fields are then written
  // into it.
  InitDeviceInformation_LoxarDTools(0, 1, "");
}

// ---- Serial numbers ----------------------------------------------------------------

void UnicodeToAscii_LoxarDTools(const uint8_t* d, StrOut text) {
  Clear_Strings(text);
  // d[0] is the byte length 2 + 2n, and each character sits in the low byte of a two-byte slot
  // from d[2]. A length below 3 means no characters. For example, d[0] = 8 gives n = 3, read from
  // d[2], d[4] and d[6].
  if (d[0] < 3) return;
  int32_t n = (d[0] - 2) / 2;
  if (n > 15) n = 15;
  char s[16];
  for (int32_t i = 0; i < n; ++i) s[i] = static_cast<char>(d[2 + 2 * i]);
  s[n] = '\0';
  Assign_Strings(text, StrIn::C(s));
}

void AsciiToUnicode_LoxarDTools(StrIn text, uint8_t* d) {
  // Zero filling leaves every high byte and unused slot at 0. That is what the round-trip check in
  // ValidateDeviceInformation_LoxarDTools expects.
  std::memset(d, 0, 32);
  int32_t n = Length_Strings(text);
  if (n > 15) n = 15;
  // "ABC" gives d[0] = 8 and d[1] = 3. Texts longer than 15 characters are cut to 15.
  d[0] = static_cast<uint8_t>(2 + 2 * n);
  d[1] = 3;
  for (int32_t i = 0; i < n; ++i) d[2 + 2 * i] = static_cast<uint8_t>(text.s[i]);
}

void GetUnitSerialNumber_LoxarDTools(StrOut text) {
  UnicodeToAscii_LoxarDTools(DeviceInformation_LoxarDTools.unit_serial_number, text);
}

void SetUnitSerialNumber_LoxarDTools(StrIn text) {
  char s[16];
  int32_t n = 0;
  // Takes up to 15 characters and pads with '0'. For example, "12" becomes "120000000000000". The
  // result always has exactly 15 characters.
  for (; n < 15 && n < Length_Strings(text); ++n) s[n] = text.s[n];
  for (; n < 15; ++n) s[n] = '0';
  s[15] = '\0';
  AsciiToUnicode_LoxarDTools(s, DeviceInformation_LoxarDTools.unit_serial_number);
}

void SetDigitInSerialNumber_LoxarDTools(DeviceInformation& record, int32_t value, int32_t digit, int32_t position) {
  // Out-of-range positions or digit indices leave the record unchanged.
  if (position < 0 || position > 14 || digit < 0 || digit > 9) return;
  char field[32] = "";
  // field[9 - digit] indexes from the end of the 10-wide text, so digit 0 is the last character.
  // Adding 100000000 keeps the lower places from being blank, and the int64 sum keeps negative
  // values above -100000000 non-negative. For example, revision 12 gives "100000012": digit 1 is
  // '1' and digit 0 is '2'.
  Integer_Decode(static_cast<int32_t>((int64_t(value) + 100000000) % 1000000000), field, 10);
  char serial[81];
  UnicodeToAscii_LoxarDTools(record.unit_serial_number, serial);
  int32_t n = Length_Strings(serial);
  while (n < 15) serial[n++] = '0';
  serial[15] = '\0';
  serial[position] = field[9 - digit] == ' ' ? '0' : field[9 - digit];
  AsciiToUnicode_LoxarDTools(serial, record.unit_serial_number);
}

void UpdateDeviceType_LoxarDTools(DeviceInformation& record) {
  // Writes 0 for a single unit, 1 for unit 0 of several, and 2 for any other unit, into the last
  // serial character (position 14).
  int32_t type = record.unit_count <= 1 ? 0 : record.unit_index == 0 ? 1 : 2;
  SetDigitInSerialNumber_LoxarDTools(record, type, 0, 14);
}

void UpdateVelnorFields_LoxarDTools(DeviceInformation& record) {
  // Fills positions 6-7 with the two low revision digits and 8-9 with the two low firmware digits.
  // The loop puts the four low production digits at 10-13, so production 1234 gives "1234". This
  // matches the column header in SerialNumbersToNotebook_LoxarDTools.
  SetDigitInSerialNumber_LoxarDTools(record, record.revision, 1, 6);
  SetDigitInSerialNumber_LoxarDTools(record, record.revision, 0, 7);
  SetDigitInSerialNumber_LoxarDTools(record, record.firmware, 1, 8);
  SetDigitInSerialNumber_LoxarDTools(record, record.firmware, 0, 9);
  for (int32_t d = 3; d >= 0; --d) SetDigitInSerialNumber_LoxarDTools(record, record.production, d, 13 - d);
  record.pipeline_length = 0;
}

namespace {

void UpdateDeviceSerialNumbers(DeviceInformation& record) {
  // Only unit 0 copies its unit serial into the device serial. Other units keep whatever device
  // serial they already hold.
  if (record.unit_index != 0) return;
  char serial[81];
  UnicodeToAscii_LoxarDTools(record.unit_serial_number, serial);
  SetText(record.device_serial_number, 32, serial);
}

}  // namespace

// ---- Record -------------------------------------------------------------------------

void Encode_LoxarDTools(const DeviceInformation& record, uint8_t image[512]) {
  std::memset(image, 0, 512);
  // The copy is needed because Fields takes a non-const record. The fields are packed into the
  // zeroed image, and the swap comes last so the numbers are stored little-endian.
  DeviceInformation copy = record;
  InitProcs_Bytes(image, PackMode_Bytes);
  Fields(copy);
  SwapDeviceInformation(image);
}

void Decode_LoxarDTools(const uint8_t image[512], DeviceInformation& record) {
  uint8_t work[512];
  std::memcpy(work, image, 512);
  SwapDeviceInformation(work);
  // Clears the record first, so the text fields are zero beyond whatever bytes the image holds.
  std::memset(&record, 0, sizeof record);
  InitProcs_Bytes(work, CopyMode_Bytes);
  Fields(record);
}

void UpdateCRC_LoxarDTools(DeviceInformation& record) {
  // The sum already uses a copy with a zeroed CRC, so the stored value does not change the result.
  record.EEPROM_CRC = 0;
  record.EEPROM_CRC = ByteSum(record);
}

bool ValidateCRC_LoxarDTools(DeviceInformation& record) {
  uint32_t stored = record.EEPROM_CRC;
  uint32_t sum = ByteSum(record);
  // Only "v03" records are held to their stored CRC, with 0 accepted as unset. Older versions
  // always pass, and their CRC field is overwritten with the computed sum.
  if (std::memcmp(record.EEPROM_version, "v03", 4) == 0)
    return Compare(stored == 0 || stored == sum, "EEPROM_CRC");
  record.EEPROM_CRC = sum;
  return true;
}

bool ValidateDeviceInformation_LoxarDTools(const DeviceInformation& r) {
  char serial[81];
  uint8_t back[32];
  UnicodeToAscii_LoxarDTools(r.unit_serial_number, serial);
  // The ASCII-and-back round trip must give the same 32 bytes. This rejects non-zero high bytes, a
  // d[1] other than 3, more than 15 characters, and stray bytes past the text.
  AsciiToUnicode_LoxarDTools(serial, back);
  if (!Compare(std::memcmp(back, r.unit_serial_number, 32) == 0, "unit_serial_number_1")) return false;
  if (!Compare(FifteenDigits(serial, 16), "unit_serial_number_2")) return false;
  if (!Compare(FifteenDigits(r.device_serial_number, 32), "device_serial_number")) return false;
  // The description must be terminated within its 32 bytes before strcmp runs, and must equal the
  // fixed text that the initializer writes.
  if (!Compare(std::memchr(r.description, 0, 32) != nullptr && std::strcmp(r.description, "Velnor LoxarD") == 0,
               "description"))
    return false;
  // The comparisons cover four bytes, so the terminator counts. A version text followed by extra
  // characters fails.
  bool version = std::memcmp(r.EEPROM_version, "v03", 4) == 0 || std::memcmp(r.EEPROM_version, "v02", 4) == 0 ||
                 std::memcmp(r.EEPROM_version, "v01", 4) == 0;
  return Compare(version, "EEPROM_version");
}

void InitDeviceAndVelnorInformation_LoxarDTools(int32_t unitIndex, int32_t unitCount, int32_t revision,
                                                int32_t firmware, int32_t production, StrIn serial) {
  DeviceInformation& r = DeviceInformation_LoxarDTools;
  // The memset leaves every calibration offset and reserved byte at 0. Only the scales get the
  // nominal value below.
  std::memset(&r, 0, sizeof r);
  SetUnitSerialNumber_LoxarDTools(serial);
  SetText(r.description, 32, "Velnor LoxarD");
  r.model = 1;
  r.unit_count = unitCount;
  r.unit_index = unitIndex;
  r.input_fifo_size = r.output_fifo_size = 0x3FFF8;
  r.sequence_counter_delay = 2;
  for (int32_t i = 0; i < 9; ++i) r.input_calibration_scale[i] = NominalScale_LoxarDInterface;
  for (int32_t i = 0; i < 5; ++i) r.output_calibration_scale[i] = NominalScale_LoxarDInterface;
  r.revision = revision;
  r.firmware = firmware;
  r.production = production;
  SetText(r.EEPROM_version, 4, "v03");
  // The order matters: the type and the revision, firmware and production digits go into the unit
  // serial before UpdateDeviceSerialNumbers copies it. As a result, unit 0's device serial carries
  // them too.
  UpdateDeviceType_LoxarDTools(r);
  UpdateVelnorFields_LoxarDTools(r);
  UpdateDeviceSerialNumbers(r);
  // Pushes the new defaults to the scaling of both units 0 and 1.
  for (int32_t u = 0; u < 2; ++u) {
    SyncDacScaling_LoxarDTools(u);
    SyncAdcScaling_LoxarDTools(u);
  }
}

void InitDeviceInformation_LoxarDTools(int32_t unitIndex, int32_t unitCount, StrIn serial) {
  InitDeviceAndVelnorInformation_LoxarDTools(unitIndex, unitCount, 0, 0, 0, serial);
}

void SyncDacScaling_LoxarDTools(int32_t u) {
  const DeviceInformation& r = DeviceInformation_LoxarDTools;
  for (int32_t i = 0; i < 5; ++i)
    SetDacScale_LoxarDInterface(u, i, r.output_calibration_scale[i], r.output_calibration_offset[i]);
}

void SyncAdcScaling_LoxarDTools(int32_t u) {
  const DeviceInformation& r = DeviceInformation_LoxarDTools;
  for (int32_t i = 0; i < 9; ++i)
    SetAdcScale_LoxarDInterface(u, i, r.input_calibration_scale[i], r.input_calibration_offset[i]);
}

// fileError selects the IOFiles text. Otherwise the code is either this module's compare failure,
// which wraps CompareError_LoxarDTools, or a code passed on to the interface.
void GetErrorText_LoxarDTools(int32_t code, bool fileError) {
  if (fileError) {
    Message_IOFiles(code, ErrorMessage_LoxarDTools);
  } else if (code == CompareFailed_LoxarDTools) {
    Assign_Strings(ErrorMessage_LoxarDTools, "Compare failed (");
    Concat_Strings(ErrorMessage_LoxarDTools, CompareError_LoxarDTools);
    Concat_Strings(ErrorMessage_LoxarDTools, ").");
  } else {
    GetErrorText_LoxarDInterface(code, ErrorMessage_LoxarDTools);
  }
}

int32_t ReadFromEEPROM_LoxarDTools(int32_t unit, uint8_t* buffer, int32_t address, int32_t length) {
  if (buffer == nullptr || length <= 0) return 0;
  // The buffer is zeroed up to whole pages before any check. For example, length 100 clears 128
  // bytes, so the caller must provide that many.
  int32_t covered = (length + kPage - 1) / kPage * kPage;
  std::memset(buffer, 0, size_t(covered));
  if (Driver_LoxarDInterface == nullptr) return DriverNotOpened_LoxarDInterface;
  // Null buffers and non-positive lengths return 0 without reading. A missing driver or a negative
  // address returns a code, and the first failing page read stops the loop.
  if (address < 0) return 12;
  for (int32_t offset = 0; offset < length; offset += kPage) {
    int32_t status = LoxarD_ServiceReadEEPROM(Driver_LoxarDInterface, DeviceIndex_LoxarDInterface, unit,
                                              address + offset, kPage, buffer + offset);
    if (status != 0) return status;
  }
  return 0;
}

int32_t WriteToEEPROM_LoxarDTools(int32_t unit, const uint8_t* buffer, int32_t address, int32_t length,
                                  bool& written) {
  written = false;
  if (buffer == nullptr || length <= 0) return 0;
  if (Driver_LoxarDInterface == nullptr) return DriverNotOpened_LoxarDInterface;
  if (address < 0) return 12;
  int32_t status = 0;
  for (int32_t attempt = 0; attempt < kAttempts; ++attempt) {
    bool any = false;
    status = DoWriteToEEPROM(unit, buffer, address, length, any);
    written = written || any;
    // A retry happens only after a failed attempt that wrote at least one page. If nothing was
    // written, as with a failed unlock or first page, the loop stops. written reports whether any
    // attempt stored a page.
    if (status == 0 || !any) break;
  }
  return status;
}

bool DoReadDeviceInformation_LoxarDTools(StrIn traceName, int32_t unit) {
  uint8_t image[512];
  // Any read failure leaves the global record unchanged.
  int32_t status = ReadFromEEPROM_LoxarDTools(unit, image, Address_DeviceInformation, 512);
  if (status != 0) {
    GetErrorText_LoxarDTools(status, false);
    return false;
  }
  DeviceInformation record;
  Decode_LoxarDTools(image, record);
  // The CRC check runs only after the field checks pass. For records older than "v03" it may
  // replace the CRC before the record becomes global. Only accepted records replace the global one
  // and set both scalings for the unit.
  if (ValidateDeviceInformation_LoxarDTools(record) && ValidateCRC_LoxarDTools(record)) {
    TraceRecord(record, traceName, "");
    DeviceInformation_LoxarDTools = record;
    SyncDacScaling_LoxarDTools(unit);
    SyncAdcScaling_LoxarDTools(unit);
    return true;
  }
  // Every validation failure is reported as a compare failure, with CompareError naming the first
  // failed check. The rejected record is still traced with that message.
  GetErrorText_LoxarDTools(CompareFailed_LoxarDTools, false);
  TraceRecord(record, traceName, ErrorMessage_LoxarDTools);
  return false;
}

bool DoWriteDeviceInformation_LoxarDTools(StrIn traceName, int32_t unit) {
  DeviceInformation& r = DeviceInformation_LoxarDTools;
  // Changes the global record itself before encoding. The CRC is computed last because it must
  // cover the new version, device serial and date.
  SetText(r.EEPROM_version, 4, "v03");
  UpdateDeviceSerialNumbers(r);
  char date[64] = "";
  ToAltDate_RealTime(GetTime_RealTime(), date, true, false);
  SetText(r.write_date, 32, date);
  UpdateCRC_LoxarDTools(r);
  TraceRecord(r, traceName, "");
  uint8_t image[512];
  Encode_LoxarDTools(r, image);
  bool written = false;
  // The written flag is not used here. A failure after some pages were stored still returns false,
  // and the EEPROM may then hold a mix of old and new pages.
  int32_t status = WriteToEEPROM_LoxarDTools(unit, image, Address_DeviceInformation, 512, written);
  if (status != 0) {
    GetErrorText_LoxarDTools(status, false);
    return false;
  }
  return true;
}

bool ReadDeviceInformation_LoxarDTools(int32_t unit) {
  return DoReadDeviceInformation_LoxarDTools("ReadDeviceInformation", unit);
}

bool WriteDeviceInformation_LoxarDTools(int32_t unit) {
  return DoWriteDeviceInformation_LoxarDTools("WriteDeviceInformation", unit);
}

// ---- Calibration file ------------------------------------------------------------------

bool SaveCalibInfoAsASCII_LoxarDTools(StrIn fileName, bool overwrite) {
  ErrorMessage_LoxarDTools[0] = '\0';
  char folder[256], name[256], path[512];
  ExtractPathAndName_IOBase(fileName, folder, name);
  // With no file name, the file is put in the given folder and named from the first six characters
  // of unit 1's serial, as the interface reports it.
  if (name[0] == '\0') {
    char serial[81];
    GetUnitSerialNumber_LoxarDInterface(1, serial);
    serial[6] = '\0';
    Assign_Strings(path, folder);
    Concat_Strings(path, "LoxarDCalib_");
    Concat_Strings(path, serial);
    Concat_Strings(path, ".txt");
  } else {
    Assign_Strings(path, fileName);
  }
  int32_t length = 0;
  // When overwriting is off and the file already exists, the call returns true and nothing is
  // written.
  if (!overwrite && Lookup_IOFiles(path, length)) return true;
  IOHandle file;
  if (!Create_TextFile(path, file)) {
    GetErrorText_LoxarDTools(ErrorNumber_TextFile, true);
    return false;
  }
  DeviceInformation copy = DeviceInformation_LoxarDTools;
  bool ok = ProcessDeviceInfoAsASCII(file, copy, true, true);
  // A processing error is appended to the message. A close failure is reported only if processing
  // succeeded, so the first error is kept.
  if (!ok) AppendLayerError();
  bool placed = Close_TextFile(file);
  if (ok && !placed) GetErrorText_LoxarDTools(ErrorNumber_TextFile, true);
  return ok && placed;
}

bool LoadCalibInfoAsASCII_LoxarDTools(StrIn fileName, bool allFields, int32_t& missing) {
  ErrorMessage_LoxarDTools[0] = '\0';
  IOHandle file;
  if (!Open_IOBytes(fileName, nullptr, IORead, file)) {
    GetErrorText_LoxarDTools(GetError_IOFiles(), true);
    return false;
  }
  // Parsed into a copy: a file that fails anywhere leaves the record in
  // memory (which may be written to the EEPROM later) as it was.
  DeviceInformation copy = DeviceInformation_LoxarDTools;
  bool ok = ProcessDeviceInfoAsASCII(file, copy, false, allFields);
  Close_IOBytes(file);
  if (!ok) {
    AppendLayerError();
    return false;
  }
  // missing is set only once processing succeeds, and on earlier failures it keeps the caller's
  // value. A non-zero count rejects the file and writes no message.
  missing = ID_NotFound_TextFile;
  if (missing != 0) return false;
  if (!ValidateDeviceInformation_LoxarDTools(copy)) {
    GetErrorText_LoxarDTools(CompareFailed_LoxarDTools, false);
    return false;
  }
  DeviceInformation_LoxarDTools = copy;
  return true;
}

// ---- Listings -------------------------------------------------------------------------------

void SerialNumbersToNotebook_LoxarDTools() {
  const DeviceInformation& r = DeviceInformation_LoxarDTools;
  char serial[81], line[256];
  UnicodeToAscii_LoxarDTools(r.unit_serial_number, serial);
  WriteLine_Hooks("");
  // The header letters stand above the serial characters, because both line prefixes are 22
  // characters wide.
  WriteLine_Hooks("                      nnnnnnrrffddddt");
  Assign_Strings(line, "unit serial number:   ");
  Concat_Strings(line, serial);
  WriteLine_Hooks(line);
  Assign_Strings(line, "device serial number: ");
  Concat_Strings(line, StrIn(r.device_serial_number, 31));
  WriteLine_Hooks(line);
}

void DeviceInformationToNotebook_LoxarDTools() {
  const DeviceInformation& r = DeviceInformation_LoxarDTools;
  SerialNumbersToNotebook_LoxarDTools();
  char line[512];
  Assign_Strings(line, "index: ");
  Integer_Decode(r.unit_index, line, 0);
  Concat_Strings(line, ", count: ");
  Integer_Decode(r.unit_count, line, 0);
  Concat_Strings(line, ", model: ");
  Integer_Decode(r.model, line, 0);
  Concat_Strings(line, ", counter_delay: ");
  Integer_Decode(r.sequence_counter_delay, line, 0);
  Concat_Strings(line, ", pipeline_length: ");
  Integer_Decode(r.pipeline_length, line, 0);
  WriteLine_Hooks(line);
  Assign_Strings(line, "write_date: ");
  // An empty write_date is shown as "n.a.".
  Concat_Strings(line, r.write_date[0] == '\0' ? StrIn("n.a.") : StrIn(r.write_date, 31));
  WriteLine_Hooks(line);
  Assign_Strings(line, "input_fifo_size:  ");
  Integer_Decode(r.input_fifo_size, line, 0);
  WriteLine_Hooks(line);
  Assign_Strings(line, "output_fifo_size: ");
  Integer_Decode(r.output_fifo_size, line, 0);
  WriteLine_Hooks(line);
  Assign_Strings(line, "EEPROM_version: \"");
  Concat_Strings(line, StrIn(r.EEPROM_version, 3));
  Concat_Strings(line, "\", revision: ");
  Integer_Decode(r.revision, line, 0);
  Concat_Strings(line, ", firmware: ");
  Integer_Decode(r.firmware, line, 0);
  Concat_Strings(line, ", production: ");
  Integer_Decode(r.production, line, 0);
  WriteLine_Hooks(line);
  ListPairs("input scaling: ", r.input_calibration_scale, r.input_calibration_offset, 9);
  ListPairs("output scaling:", r.output_calibration_scale, r.output_calibration_offset, 5);
}

// Always fails on this platform and leaves a message. The four arguments are ignored.
bool InitializeEEPROM_LoxarDTools(int32_t, int32_t, int32_t, int32_t) {
  Assign_Strings(ErrorMessage_LoxarDTools, "Function requires \"Windows\".");
  return false;
}
