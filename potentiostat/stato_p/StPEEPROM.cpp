/*
 * Moves a Stato P head's calibration record between the EEPROM and StatoPScale through one module
 * buffer. Writing zeroes the buffer, packs the record with the Bytes layer and writes the pages.
 * Reading loads the pages, rejects an empty image, picks copy or swap from the byte-order flag,
 * decodes into a local record and accepts it only after the checksum, signature and optional
 * expiry checks. Page 0 holds the identification and the version text, and the "SPSTATE" state
 * records are handled by thin wrappers over the state-file reader.
 */
#include "potentiostat/stato_p/StPEEPROM.h"

#include <cstring>

#include "core/Bytes.h"
#include "core/IOBase.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "daq/GLP.h"
#include "daq/VelnorEEPROM.h"
#include "daq/VelnorBoards.h"
#include "potentiostat/stato_p/StPPanel.h"
#include "potentiostat/stato_p/StPSet.h"
#include "records/StatoStateFile.h"
#include "records/StatoTypes.h"

namespace {

// Shared by the scale write, read and dump; any of them overwrites it.
uint8_t image_[kImageSize_StPScale];

// Clock bit 9, data-in bit 8, data-out on the head's status line.
constexpr int32_t kLineSet = 1;
// An erased or never-written image has this where the byte-order flag sits.
constexpr uint8_t kEmptyMark = 173;

// Reads kImageSize_StPScale bytes from page 4 on; on failure the EEPROM layer's text follows the
// prefix "Scale: ".
bool ReadImage(StrOut errorText) {
  char text[256] = {};
  if (ReadPagesFromEEPROM_VelnorEEPROM(kFirstPage_StPEEPROM, image_, kImageSize_StPScale, EEPROMSelect_StPSet,
                                       kLineSet, State_StatoTypes.CommandIn, State_StatoTypes.CommandOut, text))
    return true;
  Assign_Strings(errorText, "Scale: ");
  Concat_Strings(errorText, text);
  return false;
}

// Replaces whatever errorText held before.
void Fail(StrOut errorText, StrIn reason) {
  Assign_Strings(errorText, "StatoP1: Reading Scale from EEPROM failed, ");
  Concat_Strings(errorText, reason);
}

}  // namespace

bool (*ExpiredHook_StPEEPROM)(const char* calibrationDate) = nullptr;

bool WriteScale_StPEEPROM(StatoPScale& scale, StrOut errorText) {
  // Zeroing first leaves every byte the record does not cover at 0 in the written image.
  std::memset(image_, 0, sizeof image_);
  InitProcs_Bytes(image_, PackMode_Bytes);
  ProcessScaleRecord_StPScale(scale, image_, true);
  return WritePagesToEEPROM_VelnorEEPROM(kFirstPage_StPEEPROM, image_, kImageSize_StPScale, EEPROMSelect_StPSet,
                                         kLineSet, State_StatoTypes.CommandIn, State_StatoTypes.CommandOut,
                                         errorText);
}

bool ReadScale_StPEEPROM(StatoPScale& scale, StrOut errorText) {
  Clear_Strings(errorText);
  if (!ReadImage(errorText)) return false;
  // Checked before the byte-order flag is read, because the same byte carries that flag.
  if (image_[36] == kEmptyMark) {
    Fail(errorText, "is empty");
    return false;
  }
  // The image is copied as it is when its flag matches the host's order, and byte-swapped
  // otherwise.
  const bool same = (image_[36] != 0) == HostByteOrder_StPScale();
  StatoPScale local;
  // Decoding into a zeroed local record is what leaves scale untouched on any failure.
  std::memset(&local, 0, sizeof local);
  InitProcs_Bytes(image_, same ? CopyMode_Bytes : SwapMode_Bytes);
  const uint32_t sum = ProcessScaleRecord_StPScale(local, image_, false);
  // Detaches the Bytes procedures from image_ again before any return.
  InitProcs_Bytes(nullptr, CopyMode_Bytes);
  if (sum != local.Checksum) {
    Fail(errorText, "CRC error");
    return false;
  }
  // The comparison covers 8 bytes, the seven letters and the terminator.
  if (std::memcmp(local.Signature, "SPSCALE", 8) != 0) {
    Fail(errorText, "not a scale record.");
    return false;
  }
  // Checked only with Enforce_GLP on and a hook installed.
  if (Enforce_GLP && ExpiredHook_StPEEPROM && ExpiredHook_StPEEPROM(local.CalibrationDate)) {
    Assign_Strings(errorText, "StatoP1: Calibration expired");
    return false;
  }
  scale = local;
  return true;
}
bool DumpScale_StPEEPROM(StrIn fileName, StrOut errorText) {
  Clear_Strings(errorText);
  if (!ReadImage(errorText)) return false;
  int32_t count = kImageSize_StPScale;
  // The raw image is saved without the empty, checksum or signature checks; on failure the file
  // layer's message follows "Scale: ".
  if (SaveFile_IOBytes(fileName, nullptr, count, image_)) return true;
  char text[256] = {};
  Message_IOFiles(Result_IOBase, text);
  Assign_Strings(errorText, "Scale: ");
  Concat_Strings(errorText, text);
  return false;
}

namespace {

constexpr int32_t kVersionPage = 0;
constexpr int32_t kPageSize = 256;
constexpr int32_t kVersionOffset = 16;
constexpr int32_t kVersionLength = 9;
// 16 bytes, with the trailing zeros written onto page 0; a read compares only the text's 13
// characters.
constexpr char kIdentification[16] = "EEPROM_StatoP";

// Frees the EEPROM lines of the register layer before an access.
void ConnectToEEPROM(bool on) {
  // Only the TRUE call acts: it deselects the EEPROM and waits 0.05.
  if (!on) return;
  EEPROMSelect_StPSet(false);
  Wait_VelnorBoards(0.05);
}

}  // namespace

bool ReadVersion_StPEEPROM(StrOut version, StrOut errorText) {
  // Cleared first, so every failure leaves version empty.
  Clear_Strings(version);
  uint8_t page[kPageSize];
  ConnectToEEPROM(true);
  const bool read = ReadPagesFromEEPROM_VelnorEEPROM(kVersionPage, page, kPageSize, EEPROMSelect_StPSet, kLineSet,
                                                     State_StatoTypes.CommandIn, State_StatoTypes.CommandOut,
                                                     errorText);
  ConnectToEEPROM(false);
  if (!read) return false;
  if (std::memcmp(page, kIdentification, std::strlen(kIdentification)) != 0) {
    Assign_Strings(errorText, "StatoP1: EEPROM_ID does not match");
    return false;
  }
  int32_t n = 0;
  while (n < kVersionLength && page[kVersionOffset + n] != 0) ++n;
  Assign_Strings(version, StrIn(reinterpret_cast<const char*>(page + kVersionOffset), n > 0 ? n - 1 : 0));
  return true;
}

bool WriteVersion_StPEEPROM(StrIn version, StrOut errorText) {
  Clear_Strings(errorText);
  const int32_t n = Length_Strings(version);
  // Refused before the page is built or the EEPROM is reached.
  if (n > kVersionLength) {
    Assign_Strings(errorText, "StatoP1: Version string too long");
    return false;
  }
  // Zero-initialised, so the version text is zero-padded after its n bytes; "1.2" fills bytes
  // 16..18.
  uint8_t page[kPageSize] = {};
  std::memcpy(page, kIdentification, sizeof kIdentification);
  std::memcpy(page + kVersionOffset, version.s, static_cast<size_t>(n));
  ConnectToEEPROM(true);
  const bool written = WritePagesToEEPROM_VelnorEEPROM(kVersionPage, page, kPageSize, EEPROMSelect_StPSet, kLineSet,
                                                       State_StatoTypes.CommandIn, State_StatoTypes.CommandOut,
                                                       errorText);
  ConnectToEEPROM(false);
  return written;
}

namespace {

// Byte position, within the first state record, of the 16-bit field that names the second record's
// offset.
constexpr int32_t kSecondOffsetField = 160;

double VoltageFilterBandwidth(uint8_t index) { return FilterToBandwidth_StPPanel(index); }

}  // namespace

// FileToState_StPEEPROM installs these again before each read.
void InstallStateFileDerivations_StPEEPROM() {
  PVersionToName_StatoStateFile = VersionToName_StPPanel;
  PFilterToBandwidth_StatoStateFile = VoltageFilterBandwidth;
}

bool IsStatoPStateFile_StPEEPROM(const uint8_t* image) { return IsStatoPStateFile_StatoStateFile(image); }

void StateToFile_StPEEPROM(const StatoState* states, uint8_t* image, bool both) {
  StateToFileP_StatoStateFile(states, image, both);
}

bool FileToState_StPEEPROM(const uint8_t* image, int32_t length, StatoState* states, bool swap, bool both) {
  // Null pointers, a short image or a wrong signature return FALSE before anything is written into
  // states.
  if (image == nullptr || states == nullptr || length < kStateRecordSize_StPEEPROM) return false;
  if (!IsStatoPStateFile_StPEEPROM(image)) return false;
  InstallStateFileDerivations_StPEEPROM();
  FileToStateP_StatoStateFile(image, states, swap, false);
  // The field is assembled low byte first and byte-exchanged when the host byte order equals swap.
  uint16_t offset = static_cast<uint16_t>(image[kSecondOffsetField] | (image[kSecondOffsetField + 1] << 8));
  if (HostByteOrder_StPScale() == swap) offset = static_cast<uint16_t>((offset >> 8) | (offset << 8));
  // Only the two-record form names a second record, and only where the
  // first ends.
  if (both && offset == kStateRecordSize_StPEEPROM && length >= 2 * kStateRecordSize_StPEEPROM)
    FileToStateP_StatoStateFile(image + kStateRecordSize_StPEEPROM, states + 1, swap, false);
  return true;
}
