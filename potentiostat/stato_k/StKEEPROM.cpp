/*
 * Reads and writes the Stato K head EEPROM's version string and scale area over the interface's
 * digital lines, through the page and string routines of daq/VelnorEEPROM. Each access first drops
 * the select line and waits 50 ms, then passes the select procedure, mode 1 and the live state's
 * command channels. The scale area passes through the shared transfer buffer of StKFiles as a
 * 64-byte header packed here, followed by the scale file image that FileToScale_StKFiles and
 * ScaleToFile_StKFiles read and write. The EEPROM kind set by ReadVersion_StKEEPROM or
 * WriteVersion_StKEEPROM is what IsReadTarget_StKEEPROM and IsWriteTarget_StKEEPROM test.
 */
#include "potentiostat/stato_k/StKEEPROM.h"

#include <cstring>

#include "core/Bytes.h"
#include "core/Hooks.h"
#include "core/OSLayer.h"
#include "core/RealTime.h"
#include "daq/VelnorEEPROM.h"
#include "potentiostat/stato_k/StKFiles.h"
#include "potentiostat/stato_k/StKInit.h"
#include "potentiostat/stato_k/StKScale.h"
#include "potentiostat/stato_k/StKSet.h"
#include "records/StatoTypes.h"

namespace {

// Only the first 12 characters, without the NUL, are compared against page 0; the rest of the
// 16-byte ID field is zero.
constexpr char kVersionID[] = "EEPROM_Stato";
constexpr char kScaleID[] = "Stato_ScaleID";
constexpr int32_t kIDSize = 16;
constexpr int32_t kVersionOffset = 16;
// Longest version string kept: a read copies at most 9 characters, and a large-EEPROM write
// refuses a longer one.
constexpr int32_t kMaxVersion = 9;
constexpr int32_t kPageSize = 256;
constexpr int32_t kEEPROMMode = 1;

// Codes placed in Error_StatoTypes when neither EEPROM answers.
constexpr StatoErrorCode kTimeout = 13;
constexpr StatoErrorCode kCacheError = 14;
constexpr StatoErrorCode kNotInitialized = 15;
constexpr StatoErrorCode kEEPROMError = 20;

// In-memory form of the area header; its byte offsets come from ProcessHeader, not from this
// struct's layout.
struct ScaleHeader {
  char ID[16];
  uint32_t Checksum;
  char DateTime[24];
  uint8_t ByteOrder;
};

// The header's field list; the processors are set on the scale area.
void ProcessHeader(ScaleHeader& h) {
  ProcessPoly8_Bytes(0, h.ID, 16);
  ProcessCard32_Bytes(16, h.Checksum);
  ProcessPoly8_Bytes(20, h.DateTime, 24);
  ProcessByte_Bytes(44, h.ByteOrder);
}

// Plain byte sum over the whole area; at most 1024 × 255 = 261120, so it cannot wrap.
uint32_t AreaSum(const uint8_t* area) {
  uint32_t sum = 0;
  for (int32_t i = 0; i < kScaleAreaSize_StKEEPROM; ++i) sum += area[i];
  return sum;
}

// The select line off, and time for the head to let go of the lines.
void ConnectToEEPROM() {
  EEPROMSelect_StKSet(false);
  WaitSeconds(0.05);
}

int32_t EEPROMReadChannel() { return State_StatoTypes.CommandIn; }
int32_t EEPROMWriteChannel() { return State_StatoTypes.CommandOut; }

// Records the EEPROM kind (2 large, 1 small, 0 none); with copies, both channel copies get it too,
// so switching channel keeps it.
void SetKind(uint8_t kind, bool copies) {
  State_StatoTypes.K.EEPROMVersion = kind;
  if (copies) {
    States_StatoTypes[0].K.EEPROMVersion = kind;
    States_StatoTypes[1].K.EEPROMVersion = kind;
  }
}

bool HasSecondChannel() { return State_StatoTypes.DualChannel; }

}  // namespace

void InitModule_StKEEPROM() {}

bool ReadVersion_StKEEPROM(StrOut version) {
  Clear_Strings(version);
  // Starts at kind 2; each fallback lowers it.
  uint8_t kind = 2;
  uint8_t page[kPageSize];
  char errorText[256] = "";
  ConnectToEEPROM();
  // Page 0 counts as a large EEPROM only when the read succeeds and its first 12 bytes match the
  // ID.
  bool done = ReadPagesFromEEPROM_VelnorEEPROM(0, page, kPageSize, EEPROMSelect_StKSet, kEEPROMMode,
                                               EEPROMReadChannel(), EEPROMWriteChannel(), errorText) &&
              std::memcmp(page, kVersionID, sizeof kVersionID - 1) == 0;
  if (done) {
    // n is the smaller of version.high and 9, so index n, where the NUL can land, stays inside
    // version; copying also stops at the first zero byte.
    const int32_t n = version.high < kMaxVersion ? version.high : kMaxVersion;
    int32_t i = 0;
    for (; i < n && page[kVersionOffset + i] != 0; ++i) version.s[i] = static_cast<char>(page[kVersionOffset + i]);
    version.s[i] = 0;
  } else {
    kind = 1;
    // 11 bytes: 10 for the read and one spare, and the explicit NUL at index 10 ends the text even
    // when all 10 were filled.
    char text[kMaxVersion + 2] = "";
    ConnectToEEPROM();
    done = ReadVersionString_VelnorEEPROM(text, kMaxVersion + 1, EEPROMSelect_StKSet, true, kEEPROMMode,
                                          EEPROMReadChannel(), EEPROMWriteChannel());
    if (done) {
      text[kMaxVersion + 1] = 0;
      Assign_Strings(version, StrIn::C(text));
    } else {
      kind = 0;
      // Translates the EEPROM module's error into this module's codes; anything else becomes 20.
      switch (Error_VelnorEEPROM) {
        case NotReady_VelnorEEPROM: Error_StatoTypes = kTimeout; break;
        case Misbuilt_VelnorEEPROM: Error_StatoTypes = kCacheError; break;
        case Closed_VelnorEEPROM: Error_StatoTypes = kNotInitialized; break;
        default: Error_StatoTypes = kEEPROMError; break;
      }
    }
  }
  // Also runs on failure, so kind 0 then marks the head as having no readable EEPROM.
  SetKind(kind, true);
  return done;
}

bool WriteVersion_StKEEPROM(StrIn version, bool large) {
  const int32_t length = Length_Strings(version);
  if (large) {
    // The kind becomes 2 before any check, so it stays 2 even when the string is refused or the
    // write fails.
    SetKind(2, false);
    char errorText[256] = "";
    bool done = false;
    const int32_t limit = version.high < kMaxVersion ? version.high : kMaxVersion;
    if (length > limit) {
      Assign_Strings(errorText, StrIn::C("StatoK: Version string too long"));
    } else {
      // The page starts zeroed, so the ID is NUL-filled to 16 bytes and the version string ends in
      // a NUL.
      uint8_t page[kPageSize] = {};
      std::memcpy(page, kVersionID, sizeof kVersionID - 1);
      std::memcpy(page + kVersionOffset, version.s, static_cast<size_t>(length));
      ConnectToEEPROM();
      done = WritePagesToEEPROM_VelnorEEPROM(0, page, kPageSize, EEPROMSelect_StKSet, kEEPROMMode, EEPROMReadChannel(),
                                             EEPROMWriteChannel(), errorText);
    }
    if (!done) {
      WriteString_Hooks("Writing version to large EEPROM failed: ");
      WriteLine_Hooks(errorText);
    }
    return done;
  }
  SetKind(1, false);
  // Copied into a 128-byte buffer; at most 127 characters are passed to the small-EEPROM writer.
  char text[128] = "";
  Assign_Strings(text, version);
  ConnectToEEPROM();
  return WriteStringToEEPROM_VelnorEEPROM(text, 127, EEPROMSelect_StKSet, true, true, kEEPROMMode, EEPROMReadChannel(),
                                          EEPROMWriteChannel());
}

bool ReadScale_StKEEPROM(StrOut message) {
  Clear_Strings(message);
  // The raw 1024-byte area goes into the shared transfer buffer, overwriting any image it held.
  uint8_t* area = GetBufferAdr_StKFiles();
  char errorText[256] = "";
  ConnectToEEPROM();
  if (!ReadPagesFromEEPROM_VelnorEEPROM(kScalePage_StKEEPROM, area, kScaleAreaSize_StKEEPROM, EEPROMSelect_StKSet,
                                        kEEPROMMode, EEPROMReadChannel(), EEPROMWriteChannel(), errorText)) {
    Assign_Strings(message, StrIn::C("Scale: "));
    Concat_Strings(message, StrIn::C(errorText));
    return false;
  }
  ScaleHeader header{};
  // The header is read in copy mode first; the byte-order flag is a single byte, so it is valid
  // before any swap is known.
  InitProcs_Bytes(area, CopyMode_Bytes);
  ProcessHeader(header);
  // A flag of 173 marks an empty area; this is tested before the swap decision.
  if (header.ByteOrder == kEmptyArea_StKEEPROM) {
    Assign_Strings(message, StrIn::C("StatoK: Reading Scale from EEPROM failed, is empty"));
    return false;
  }
  // Swap when the writer's flag (1 little-endian, 0 big-endian) disagrees with the host;
  // processing again in swap mode corrects the checksum field.
  const bool swap = (header.ByteOrder != 0) != IsLittleEndian();
  if (swap) {
    InitProcs_Bytes(area, SwapMode_Bytes);
    ProcessHeader(header);
  }
  // Copied into 17 bytes so the ID compares as a terminated string even when all 16 bytes are
  // used.
  char id[17] = {};
  std::memcpy(id, header.ID, 16);
  if (std::strcmp(id, kScaleID) != 0) {
    Assign_Strings(message, StrIn::C("StatoK: Reading Scale from EEPROM failed, not a scale record."));
    return false;
  }
  // The checksum bytes are zeroed in the buffer before summing, matching the sum
  // WriteScale_StKEEPROM takes with them zero.
  std::memset(area + 16, 0, 4);
  if (AreaSum(area) != header.Checksum) {
    Assign_Strings(message, StrIn::C("StatoK: Reading Scale from EEPROM failed, CRC error"));
    return false;
  }
  const uint8_t ch = State_StatoTypes.ActiveChannel > 1 ? 1 : State_StatoTypes.ActiveChannel;
  // The record is built in a copy; the image after the 64-byte header is 960 bytes, and
  // FileToScale_StKFiles takes the second record at 320 within it for the ring channel.
  StatoKScale record = Scales_StKScale[ch];
  if (!FileToScale_StKFiles(area + kScaleHeaderSize_StKEEPROM,
                            kScaleAreaSize_StKEEPROM - kScaleHeaderSize_StKEEPROM, record, swap)) {
    Assign_Strings(message, StrIn::C("StatoK: Reading Scale from EEPROM failed, not a scale record."));
    return false;
  }
  Scales_StKScale[ch] = record;
  Scale_StKScale = record;
  return true;
}

bool WriteScale_StKEEPROM(StrOut message) {
  Clear_Strings(message);
  ScaleHeader header{};
  std::memcpy(header.ID, kScaleID, sizeof kScaleID - 1);
  char when[25] = "";
  ToDate_RealTime(GetTime_RealTime(), when, true, false);
  std::memcpy(header.DateTime, when, static_cast<size_t>(Length_Strings(when)));
  header.ByteOrder = IsLittleEndian() ? 1 : 0;
  header.Checksum = 0;

  // Without a second channel, source points at two copies of the live record, so
  // ScaleToFile_StKFiles has a valid array either way.
  StatoKScale single[2] = {Scale_StKScale, Scale_StKScale};
  StatoKScale* source = single;
  if (HasSecondChannel()) {
    const uint8_t ch = State_StatoTypes.ActiveChannel > 1 ? 1 : State_StatoTypes.ActiveChannel;
    // With a second channel, the live record first replaces its channel copy, so the image carries
    // it beside the other channel's stored record.
    Scales_StKScale[ch] = Scale_StKScale;
    source = Scales_StKScale;
  }
  uint8_t* area = GetBufferAdr_StKFiles();
  // Zeroed so unused bytes up to 1024 add nothing to the sum.
  std::memset(area, 0, kScaleAreaSize_StKEEPROM);
  InitProcs_Bytes(area, PackMode_Bytes);
  // The header is packed with checksum 0, the sum is taken over the complete area, and then the
  // header is packed again with the sum in place.
  ProcessHeader(header);
  ScaleToFile_StKFiles(source, area + kScaleHeaderSize_StKEEPROM);
  header.Checksum = AreaSum(area);
  InitProcs_Bytes(area, PackMode_Bytes);
  ProcessHeader(header);
  char errorText[256] = "";
  ConnectToEEPROM();
  const bool done = WritePagesToEEPROM_VelnorEEPROM(kScalePage_StKEEPROM, area, kScaleAreaSize_StKEEPROM,
                                                    EEPROMSelect_StKSet, kEEPROMMode, EEPROMReadChannel(), EEPROMWriteChannel(),
                                                    errorText);
  // message receives whatever text the page writer left in errorText, whether or not it succeeded.
  Assign_Strings(message, StrIn::C(errorText));
  return done;
}

bool IsReadTarget_StKEEPROM() { return !ScaleFromDisk_StKInit && State_StatoTypes.K.EEPROMVersion == 2; }

bool IsWriteTarget_StKEEPROM() { return State_StatoTypes.K.EEPROMVersion == 2; }
