// The USB firmware of LoxarD units: the check at hardware start-up, the
// update with the built-in image and the renewal of "v01" records, the
// writing of an image from a firmware file, and the steps of an FPGA
// configuration upload, which transfer nothing on this platform.
#include <cstdio>
#include <cstring>

#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/TellTaleFile.h"
#include "daq/GLP.h"
#include "daq/LoxarDFirmware.h"
#include "daq/LoxarDInterface.h"
#include "daq/LoxarDTools.h"
#include "daq/SingleBlockFile.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"

namespace {

// The boot image lies below the device information record.
constexpr int32_t kImageLimit = Address_DeviceInformation;

// State of an FPGA configuration upload: the query functions below read level, and Shutdown and
// Abort put it back to 0.
struct FPGAParams {
  int32_t first = 0;
  int32_t level = 0;  // 0 idle, 1 prepared, 2 running, 3 finished
} FPGA_Params;

// The result of CheckFirmware, which UpdateFirmware_LoxarDTools passes to DoUpdateFirmware: the
// built-in image with its length, byte sum and version, the lowest firmware number found among the
// units, and which of the two jobs is due.
struct Check {
  const uint8_t* image = nullptr;
  int32_t length = 0, sum = 0, version = 0, lowest = 0;
  bool needsUpdate = false, fifoFix = false;
};

void SetMessage(StrOut message, const char* text) { Assign_Strings(message, StrIn::C(text)); }

// Reads each unit's record in turn. The loop ends when the unit just read is the last one its own
// record counts. A single unit (unit_count 1) stops after unit 0, and a pair (unit_count 2) stops
// after unit 1. A failed read ends the check with the error text in message and keeps the flags
// set so far.
void CheckFirmware(StrOut message, Check& c) {
  SetMessage(message, "");
  c.needsUpdate = c.fifoFix = false;
  // Outside the Loxar D board, with the board layer not started, or with the switch file present,
  // both flags stay FALSE, so nothing is updated.
  if (GetBoardType_Tanq() != LoxarD_BoardKind || TanqState == 0 || Exists_TellTaleFile("LoxarDAutoFirmware.Off"))
    return;
  Get_LoxarDFirmware(c.image, c.length, c.sum, c.version);
  // 0 means "none yet", so the first unit's number is always taken.
  c.lowest = 0;
  for (int32_t i = 0;; ++i) {
    if (!ReadDeviceInformation_LoxarDTools(i)) {
      SetMessage(message, ErrorMessage_LoxarDTools);
      return;
    }
    const DeviceInformation& r = DeviceInformation_LoxarDTools;
    if (c.lowest == 0 || r.firmware < c.lowest) c.lowest = r.firmware;
    if (r.firmware < c.version) c.needsUpdate = true;
    if (std::strncmp(r.EEPROM_version, "v01", 3) == 0) c.fifoFix = true;
    if (i + 1 >= r.unit_count) return;
  }
}

// Hands out the shared single-block buffer, zeroed up to the length rounded up to a multiple of
// 64, because the EEPROM routines work on whole pages. A length of 100 gives 128, 64 stays 64, and
// a negative length becomes -1, which is refused.
bool GetWorkSpace(int32_t length, uint8_t*& buffer, int32_t& rounded) {
  buffer = TempBuffer_SingleBlockFile;
  rounded = length < 0 ? -1 : (length + 63) / 64 * 64;
  if (rounded < 0 || rounded > TempBufferSize_SingleBlockFile) {
    SetMessage(ErrorMessage_LoxarDTools, "Temp. Buffer too small.");
    return false;
  }
  std::memset(buffer, 0, size_t(rounded));
  return true;
}

// Returns whether the record was changed, so callers write back only version "v01" records. The
// copy takes 4 bytes, so the terminating zero comes along.
bool FixOldFifoSize(DeviceInformation& r) {
  if (std::strncmp(r.EEPROM_version, "v01", 3) != 0) return false;
  std::memcpy(r.EEPROM_version, "v03", 4);
  r.input_fifo_size = r.output_fifo_size = 0x3FFF8;
  return true;
}

// The record is read before the image is written so that the record in memory is this unit's; its
// firmware number is then set and the whole record rewritten.
bool DoUploadFirmware(const uint8_t* image, int32_t length, int32_t version, int32_t unit) {
  // A longer image would run into the device information record.
  if (length > kImageLimit) {
    SetMessage(ErrorMessage_LoxarDTools, "Firmware image too long: it would overwrite the device information.");
    return false;
  }
  if (!DriverIsOpen_LoxarDInterface()) {
    int32_t status = OpenDriver_LoxarDInterface();
    if (status != 0) {
      GetErrorText_LoxarDTools(status, false);
      return false;
    }
  }
  // On a read failure the image is left untouched.
  if (!ReadDeviceInformation_LoxarDTools(unit)) return false;
  bool written = false;
  int32_t status = WriteToEEPROM_LoxarDTools(unit, image, 0, length, written);
  if (status != 0) {
    // A partly written image must not boot: the first page is cleared.
    if (written) {
      // The result of this clearing write is not checked; the error reported is the one from the
      // image write.
      static const uint8_t zeros[64] = {};
      bool any = false;
      WriteToEEPROM_LoxarDTools(unit, zeros, 0, 64, any);
    }
    GetErrorText_LoxarDTools(status, false);
    return false;
  }
  DeviceInformation& r = DeviceInformation_LoxarDTools;
  // A "v01" record is renewed here as well, which is why UpdateFirmware_LoxarDTools skips the
  // separate renewal after a successful update.
  r.firmware = version;
  UpdateVelnorFields_LoxarDTools(r);
  FixOldFifoSize(r);
  return DoWriteDeviceInformation_LoxarDTools("UploadFirmware", unit);
}

// Unit -1 means all units: unit 0 first, then unit 1 only if unit 0's record, still in memory
// after its upload, counts two or more units.
bool UploadFirmware(const uint8_t* image, int32_t length, int32_t version, int32_t unit) {
  if (unit != -1) return DoUploadFirmware(image, length, version, unit);
  if (!DoUploadFirmware(image, length, version, 0)) return false;
  if (DeviceInformation_LoxarDTools.unit_count >= 2) return DoUploadFirmware(image, length, version, 1);
  return true;
}

// The built-in image is copied into the work buffer and its byte sum checked against the stored
// sum before any unit is touched. Only the first failure's text is kept in message, and later
// units are still processed.
bool DoUpdateFirmware(StrOut message, bool& changed, const Check& c) {
  uint8_t* buffer = nullptr;
  int32_t rounded = 0;
  if (!GetWorkSpace(c.length, buffer, rounded)) {
    SetMessage(message, "Loxar D update: allocation error.");
    return false;
  }
  std::memcpy(buffer, c.image, size_t(c.length));
  int64_t sum = 0;
  for (int32_t i = 0; i < c.length; ++i) sum += buffer[i];
  if (sum != c.sum) {
    char text[256] = "Loxar D firmware version v";
    char number[16];
    std::snprintf(number, sizeof number, "%d", c.lowest);
    Concat_Strings(text, StrIn::C(number));
    Concat_Strings(text, " < current version v");
    std::snprintf(number, sizeof number, "%d", c.version);
    Concat_Strings(text, StrIn::C(number));
    Concat_Strings(text, ": CRC of stored firmware incorrect!");
    SetMessage(message, text);
    return false;
  }
  changed = true;
  bool failed = false;
  for (int32_t i = 0;; ++i) {
    bool read = ReadDeviceInformation_LoxarDTools(i);
    // A unit whose record cannot be read counts as 1, so the loop ends there.
    int32_t count = read ? DeviceInformation_LoxarDTools.unit_count : 1;
    if (read && DeviceInformation_LoxarDTools.firmware < c.version) {
      if (UploadFirmware(buffer, c.length, c.version, i)) {
        if (!failed) SetMessage(message, "Loxar D Firmware has been updated.");
      } else {
        if (!failed) SetMessage(message, ErrorMessage_LoxarDTools);
        failed = true;
      }
      // Taken again from the record in memory, which is now the one just rewritten.
      count = DeviceInformation_LoxarDTools.unit_count;
    } else if (!read) {
      if (!failed) SetMessage(message, ErrorMessage_LoxarDTools);
      failed = true;
    }
    if (i + 1 >= count) break;
  }
  return !failed;
}

// Rewrites only the records still at "v01", walking the units the same way as DoUpdateFirmware.
bool DoUpdateFifoSize(StrOut message, bool& changed) {
  bool failed = false;
  for (int32_t i = 0;; ++i) {
    bool read = ReadDeviceInformation_LoxarDTools(i);
    if (read && FixOldFifoSize(DeviceInformation_LoxarDTools)) {
      changed = true;
      if (DoWriteDeviceInformation_LoxarDTools("UpdateFifoSize", i)) {
        if (!failed) SetMessage(message, "Loxar D EEPROM has been updated.");
      } else {
        if (!failed) SetMessage(message, ErrorMessage_LoxarDTools);
        failed = true;
      }
    }
    int32_t count = read ? DeviceInformation_LoxarDTools.unit_count : 1;
    if (i + 1 >= count) break;
  }
  return !failed;
}

}  // namespace

// The message is discarded; only the two flags matter.
bool FirmwareNeedsUpdating_LoxarDTools() {
  char message[256];
  Check c;
  CheckFirmware(message, c);
  return c.needsUpdate || c.fifoFix;
}

// After any work the board layer is shut down and the adapter closed, and FALSE is returned even
// on success, so the caller must start the hardware again.
bool UpdateFirmware_LoxarDTools(StrOut message, bool& changed) {
  changed = false;
  Check c;
  CheckFirmware(message, c);
  if (!c.needsUpdate && !c.fifoFix) return true;
  bool ok = false;
  if (c.needsUpdate) ok = DoUpdateFirmware(message, changed, c);
  // Runs when no firmware update was due, or when it failed and the records may still be at "v01".
  if (c.fifoFix && !ok) ok = DoUpdateFifoSize(message, changed);
  Shutdown_Tanq();
  Close_LoxarDInterface();
  return false;
}

// The file must be exactly expectedLength bytes. Once opened, it is closed on every path.
bool LoadFile_LoxarDTools(StrIn fileName, int32_t expectedLength, uint8_t* buffer) {
  IOHandle file;
  if (!Open_IOBytes(fileName, nullptr, IORead, file)) {
    GetErrorText_LoxarDTools(GetError_IOFiles(), true);
    return false;
  }
  bool ok = false;
  int32_t length = 0;
  if (!GetLength_IOBytes(file, length)) {
    SetMessage(ErrorMessage_LoxarDTools, "Error getting file length.");
  } else if (length != expectedLength) {
    SetMessage(ErrorMessage_LoxarDTools, "Error: BytesToRead <> FileSize.");
  } else {
    int32_t count = length;
    if (!Read_IOBytes(file, count, buffer))
      SetMessage(ErrorMessage_LoxarDTools, "Error reading file.");
    else if (count != length)
      SetMessage(ErrorMessage_LoxarDTools, "Error reading all bytes.");
    else
      ok = true;
  }
  Close_IOBytes(file);
  return ok;
}

// Looks up the file's length first, so that the work buffer is sized and the whole file read
// before its header is checked.
bool WriteFirmware_LoxarDTools(StrIn fileName, int32_t unit) {
  ErrorMessage_LoxarDTools[0] = '\0';
  int32_t length = 0;
  if (!Lookup_IOFiles(fileName, length)) {
    GetErrorText_LoxarDTools(GetError_IOFiles(), true);
    return false;
  }
  uint8_t* buffer = nullptr;
  int32_t rounded = 0;
  if (!GetWorkSpace(length, buffer, rounded) || !LoadFile_LoxarDTools(fileName, length, buffer)) return false;
  // The checksum of a firmware file is verified whatever the calibration
  // settings, and no expiry applies.
  bool check = Check_GLP, enforce = Enforce_GLP;
  double expiry = CalibExpiry_GLP;
  Check_GLP = true;
  Enforce_GLP = false;
  CalibExpiry_GLP = 0;
  char date[16];
  int32_t dataOffset = 0, dataLength = 0, version = 0;
  bool swapped = false;
  uint8_t result = CheckHeader_SingleBlockFile(buffer, length, "LoxarD-Firmware", date, dataOffset, dataLength,
                                               version, swapped);
  Check_GLP = check;
  Enforce_GLP = enforce;
  CalibExpiry_GLP = expiry;
  // On success only the data part is uploaded, tagged with the version from the file's header.
  switch (result) {
    case 0: return UploadFirmware(buffer + dataOffset, dataLength, version, unit);
    case 4: SetMessage(ErrorMessage_LoxarDTools, "CRC error in firmware header."); break;
    case 3: SetMessage(ErrorMessage_LoxarDTools, "Not a firmware file."); break;
    default: SetMessage(ErrorMessage_LoxarDTools, "Error in firmware header."); break;
  }
  return false;
}

bool FPGA_Upload_Prepare_LoxarDTools(StrIn) {
  SetMessage(ErrorMessage_LoxarDTools, "Function requires \"Windows\".");
  return false;
}

void FPGA_Upload_Start_LoxarDTools() {}
bool FPGA_Upload_Running_LoxarDTools() { return FPGA_Params.level >= 2; }
bool FPGA_Upload_Done_LoxarDTools() { return FPGA_Params.level >= 3; }

// Resets a prepared or later upload to idle.
bool FPGA_Upload_Shutdown_LoxarDTools() {
  if (FPGA_Params.level >= 1) FPGA_Params.level = 0;
  return false;
}

void FPGA_Upload_Abort_LoxarDTools() { FPGA_Params.level = 0; }

// Clears the upload state before initialising the modules this one uses.
void InitModule_LoxarDToolsFirmware() {
  FPGA_Params.level = 0;
  FPGA_Params.first = 0;
  InitModule_SingleBlockFile();
  InitModule_LoxarDFirmware();
}
