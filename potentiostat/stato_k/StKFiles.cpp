/*
 * Converts between byte images and the Stato K state and scale records, checks their headers, and
 * builds serial-specific scale file names. Scale records are read and written through one field
 * list, ProcessScaleRecord, driven by the Bytes processors that InitProcs_Bytes sets on an image:
 * pack mode writes the fields, copy or swap mode reads them. The header checks run before
 * conversion, leave their reason in Error_StatoTypes and return the swap flag the readers take.
 * State images are handed to records/StatoStateFile, into which InitModule_StKFiles installs the
 * Stato K name and field procedures.
 */
#include "potentiostat/stato_k/StKFiles.h"

#include <cstring>

#include "core/Bytes.h"
#include "core/OSLayer.h"
#include "potentiostat/stato_k/StKPanel.h"
#include "records/StatoStateFile.h"

namespace {

constexpr StatoErrorCode kVersionConflict = 9;
constexpr StatoErrorCode kBoardConflict = 8;
constexpr StatoErrorCode kSerialConflict = 7;
constexpr StatoErrorCode kWrongLength = 11;
constexpr StatoErrorCode kWrongID = 12;
constexpr int32_t kOldVersion = 802;
// Records of version 802 and earlier lack the extra CMR entries at 262..293.
constexpr int32_t kTablesVersion = 900;  // and below: per-range tables at 128..223

// Guards InitModule_StKPanel so it runs only on the first call; the hook assignments repeat on
// every call.
bool initialized = false;
// Sized for the largest image handled, the 1024-byte EEPROM scale area; a two-channel scale image
// needs 640 and two state records 336.
uint8_t transferBuffer[kBufferSize_StKFiles];

// The first 8 bytes hold magic as a NUL-terminated string.
bool MagicIs(const uint8_t* file, const char* magic) {
  // Seven characters and the NUL at index 7 are compared; the version follows at 8.
  return std::memcmp(file, magic, 7) == 0 && file[7] == 0;
}

// The flag is 1 for a little-endian writer and 0 for a big-endian one; on a little-endian host any
// value other than 1 means swap.
bool HostFlagDiffers(uint8_t flag) { return flag != (IsLittleEndian() ? 1 : 0); }

// Read through memcpy, since fields in the image need not be aligned.
int32_t Int32At(const uint8_t* file, int32_t offset, bool swap) {
  int32_t v;
  std::memcpy(&v, file + offset, sizeof v);
  return swap ? SwappedInt32_Bytes(v) : v;
}

int16_t Int16At(const uint8_t* file, int32_t offset, bool swap) {
  int16_t v;
  std::memcpy(&v, file + offset, sizeof v);
  return swap ? SwappedInt16_Bytes(v) : v;
}

// One range block is 16 bytes; the three blocks sit at 128, 144 and 160.
void ProcessRangeVars(int32_t offset, RangeVars_StKScale& r) {
  ProcessSet16_Bytes(offset, r.TRangeSwitches);
  ProcessInt16_Bytes(offset + 2, r.VpOffset);
  ProcessInt16_Bytes(offset + 4, r.TFast[0]);
  ProcessInt16_Bytes(offset + 6, r.TFast[1]);
  ProcessInt16_Bytes(offset + 8, r.TSlow[0]);
  ProcessInt16_Bytes(offset + 10, r.TSlow[1]);
  ProcessInt16_Bytes(offset + 12, r.HFComp);
  ProcessInt16_Bytes(offset + 14, r.HFGainTrim);
}

void ProcessInt16s(int32_t offset, int16_t* a, int32_t count) {
  for (int32_t i = 0; i < count; ++i) ProcessInt16_Bytes(offset + 2 * i, a[i]);
}

// The field list of one scale record; the processors are set on the record.
void ProcessScaleRecord(StatoKScale& s, bool toFile) {
  // When packing, the record's flag is first set to the host's order, so the flag always matches
  // the bytes written.
  if (toFile) s.LittleEndian = IsLittleEndian();
  ProcessPoly8_Bytes(0, s.Magic, 8);
  ProcessInt32_Bytes(8, s.Version);
  ProcessBool_Bytes(12, s.LittleEndian);
  ProcessChar_Bytes(13, s.BoardVersion);
  ProcessPoly8_Bytes(14, s.SerialNumber, 6);
  // Two 18-byte filter blocks at 20 and 38, each with two 8-byte reals and a flag.
  for (int32_t f = 0; f < 2; ++f) {
    const int32_t base = 20 + 18 * f;
    ProcessLReal_Bytes(base, s.CurrFilter[f].Part1);
    ProcessLReal_Bytes(base + 8, s.CurrFilter[f].Part2);
    ProcessBool_Bytes(base + 16, s.CurrFilter[f].HighQ);
  }
  ProcessInt16s(56, s.DiffAmpOffset, 12);
  ProcessInt16s(80, s.CurrAmpOffset, 12);
  ProcessInt16s(104, s.CurrAmpGain, 12);
  for (int32_t r = 0; r < 3; ++r) ProcessRangeVars(128 + 16 * r, s.Ranges[r]);
  ProcessInt16s(176, s.ProbeOffset, 4);
  ProcessLReal_Bytes(184, s.PreAmpConstant);
  ProcessInt16s(192, s.StimFilterDac, 6);
  ProcessInt16_Bytes(224, s.CoAmpOffset[0][0]);
  ProcessInt16_Bytes(226, s.CoAmpOffset[1][0]);
  ProcessInt16_Bytes(228, s.UweUreOffset);
  ProcessInt16_Bytes(230, s.RefElectrodeOffset);
  ProcessInt16_Bytes(232, s.IRCompOffset);
  ProcessInt16_Bytes(234, s.CurrFilterOffset);
  ProcessByte_Bytes(236, s.BoardType);
  ProcessInt16_Bytes(238, s.CMR1);
  ProcessInt16_Bytes(240, s.CMR2[0]);
  ProcessInt16_Bytes(242, s.CMR3[0]);
  ProcessPoly8_Bytes(244, s.CalibrationDate, 16);
  ProcessInt16_Bytes(260, s.StimInOffset);
  ProcessInt16_Bytes(294, s.CoAmpOffset[0][1]);
  ProcessInt16_Bytes(296, s.CoAmpOffset[1][1]);
  ProcessInt16_Bytes(298, s.CoAmpOffset[0][2]);
  ProcessInt16_Bytes(300, s.CoAmpOffset[1][2]);
  ProcessInt16_Bytes(302, s.OCPPreampOffset);
  ProcessInt16_Bytes(304, s.OCP_WE_Offset);
  // When packing, CMR2 entries 8..11 go to 262..269 and CMR3 entries 1..12 go to 270..293; bytes
  // 306..315 keep the caller's zero fill.
  if (toFile) {
    ProcessInt16s(262, s.CMR2 + 8, 4);
    ProcessInt16s(270, s.CMR3 + 1, 12);
    return;
  }
  // Entries not stored follow the stored ones.
  for (int32_t i = 1; i < 14; ++i) {
    s.CMR2[i] = s.CMR2[0];
    s.CMR3[i] = s.CMR3[0];
  }
  // Above 802, the stored entries overwrite those copies; CMR3[13] always repeats CMR3[12].
  if (s.Version > kOldVersion) {
    ProcessInt16s(262, s.CMR2 + 8, 4);
    ProcessInt16s(270, s.CMR3 + 1, 12);
  }
  s.CMR3[13] = s.CMR3[12];
  // Versions 900 and 802 take this path and 910 does not; the fields read at 128..223 above are
  // then partly replaced from the old tables.
  if (s.Version <= kTablesVersion) {
    // Older records kept four per-range tables here; only the entries of
    // the pre-amplifier ranges move into the present places.
    HeadstageDefaults_StKScale(s);
    StimFilterDefaults_StKScale(s);
    int16_t hfComp[12], hfTrim[12], probe[12], vp[12];
    ProcessInt16s(128, hfComp, 12);
    ProcessInt16s(152, hfTrim, 12);
    ProcessInt16s(176, probe, 12);
    ProcessInt16s(200, vp, 12);
    // Table entries 8, 9 and 11 feed ranges 0, 1 and 2; for example, range 2's HFComp comes from
    // bytes 128 + 2 × 11 = 150. Probe table entries 8..11 feed the four probe offsets.
    static const int32_t kRange[3] = {8, 9, 11};
    for (int32_t r = 0; r < 3; ++r) {
      s.Ranges[r].HFComp = hfComp[kRange[r]];
      s.Ranges[r].HFGainTrim = hfTrim[kRange[r]];
      s.Ranges[r].VpOffset = vp[kRange[r]];
    }
    for (int32_t p = 0; p < 4; ++p) s.ProbeOffset[p] = probe[8 + p];
  }
}

// Adapts VersionToName_StKPanel to the name hook that records/StatoStateFile calls.
void KName(char letter, StrOut name) { VersionToName_StKPanel(letter, name); }

}  // namespace

void InitModule_StKFiles() {
  if (!initialized) {
    initialized = true;
    InitModule_StKPanel();
  }
  KVersionToName_StatoStateFile = KName;
  KVoltageBandwidth_StatoStateFile = VoltageFilterToBandidth_StKPanel;
  KVersionToStateFields_StatoStateFile = VersionToStateFields_StKPanel;
}

int32_t GetStateFileSize_StKFiles() { return kStateFileSize_StKFiles; }
int32_t GetStateRAMSize_StKFiles() { return static_cast<int32_t>(sizeof(StatoState)); }

int32_t GetScaleFileSize_StKFiles() {
  // Two records with the second at 320 when the live state has a second channel, else one record.
  return State_StatoTypes.DualChannel ? kScaleFileSize2_StKFiles : kScaleRecordSize_StKFiles;
}

int32_t GetScaleRAMSize_StKFiles() { return static_cast<int32_t>(sizeof(StatoKScale)); }

uint8_t* GetBufferAdr_StKFiles() { return transferBuffer; }

bool FileToState_StKFiles(const uint8_t* file, int32_t length, StatoState* states, bool swap, bool both) {
  // Only the first record's length is required here; the magic and version are tested by
  // CheckStateHeader_StKFiles.
  if (file == nullptr || states == nullptr || length < kStateFileSize_StKFiles) return false;
  // The second record is taken only where the two-record form puts it and
  // only when the image reaches that far.
  const bool second = both && Int16At(file, 160, swap) == kStateFileSize_StKFiles &&
                      length >= 2 * kStateFileSize_StKFiles;
  // A second record is read only when the int16 at 160 equals 168 and the image holds 336 bytes;
  // otherwise only states[0] changes.
  FileToStateK_StatoStateFile(file, states, swap, second);
  return true;
}

void StateToFile_StKFiles(const StatoState* states, uint8_t* file, bool both) {
  if (states == nullptr || file == nullptr) return;
  StateToFileK_StatoStateFile(states, file, both);
}

bool CheckStateHeader_StKFiles(const uint8_t* file, int32_t length, bool& swap) {
  if (file == nullptr || length < kStateFileSize_StKFiles) {
    Error_StatoTypes = kWrongLength;
    return false;
  }
  if (!MagicIs(file, "SKSTATE") && !MagicIs(file, "SPSTATE")) {
    Error_StatoTypes = kWrongID;
    return false;
  }
  // The state record keeps its byte-order flag at 68 and its version at 8.
  swap = HostFlagDiffers(file[68]);
  const int32_t version = Int32At(file, 8, swap);
  // Only versions 900 and 812 are accepted.
  if (version != 900 && version != 812) {
    Error_StatoTypes = kVersionConflict;
    return false;
  }
  return true;
}

bool FileToScale_StKFiles(const uint8_t* file, int32_t length, StatoKScale& scale, bool swap) {
  const StatoState& live = State_StatoTypes;
  // The ring channel's record is at 320 only in a two-channel image; for example, channel 1 needs
  // 320 + 316 = 636 bytes, so a 316-byte image is refused.
  const int32_t offset = live.DualChannel && live.ActiveChannel == 1 ? kSecondScaleOffset_StKFiles : 0;
  if (file == nullptr || length < offset + kScaleRecordSize_StKFiles) return false;
  InitProcs_Bytes(const_cast<uint8_t*>(file + offset), swap ? SwapMode_Bytes : CopyMode_Bytes);
  // Cleared first, so any field that a record version does not store reads as zero unless it is
  // filled afterwards.
  std::memset(&scale, 0, sizeof scale);
  ProcessScaleRecord(scale, false);
  return true;
}

void ScaleToFile_StKFiles(StatoKScale* scales, uint8_t* file) {
  if (scales == nullptr || file == nullptr) return;
  // Clears 640 or 316 bytes as the live state says, so the four bytes between the two records are
  // zero.
  std::memset(file, 0, GetScaleFileSize_StKFiles());
  InitProcs_Bytes(file, PackMode_Bytes);
  ProcessScaleRecord(scales[0], true);
  if (State_StatoTypes.DualChannel) {
    InitProcs_Bytes(file + kSecondScaleOffset_StKFiles, PackMode_Bytes);
    ProcessScaleRecord(scales[1], true);
  }
}

bool CheckScaleHeader_StKFiles(const uint8_t* file, int32_t length, bool& swap) {
  if (file == nullptr || length < kScaleRecordSize_StKFiles) {
    Error_StatoTypes = kWrongLength;
    return false;
  }
  if (!MagicIs(file, "SKSCALE")) {
    Error_StatoTypes = kWrongID;
    return false;
  }
  // Scale records keep the flag at 12, the version at 8, the board letter at 13 and the
  // 6-character serial at 14.
  swap = HostFlagDiffers(file[12]);
  const int32_t version = Int32At(file, 8, swap);
  char serial[7] = {};
  std::memcpy(serial, file + 14, 6);
  if (version != 910 && version != 900 && version != kOldVersion) {
    Error_StatoTypes = kVersionConflict;
    return false;
  }
  const StatoKScale& live = Scale_StKScale;
  // Runs only when the live record has a serial. Example: with live serial "123456" and letter
  // 'B', a file with serial "123456" or none and letter 'C' gives 8, and a file with "654321"
  // gives 7.
  if (Length_Strings(live.SerialNumber) > 0) {
    if (Length_Strings(serial) == 0 || Equal_Strings(serial, live.SerialNumber)) {
      if (static_cast<char>(file[13]) != live.BoardVersion) {
        Error_StatoTypes = kBoardConflict;
        return false;
      }
    } else {
      Error_StatoTypes = kSerialConflict;
      return false;
    }
  }
  return true;
}

void SerializedName_StKFiles(StrOut path, StrIn defaultName) {
  // cut ends one past the last '/', ':' or '\\' (0 when there is none), and the name after it is
  // dropped. Example: "D:\SCALE.STK" has cut 3 and keeps "D:\".
  int32_t cut = 0;
  const int32_t n = Length_Strings(path);
  for (int32_t i = 0; i < n; ++i)
    if (path.s[i] == '/' || path.s[i] == ':' || path.s[i] == '\\') cut = i + 1;
  if (cut <= path.high) path.s[cut] = '\0';
  if (Length_Strings(Scale_StKScale.SerialNumber) > 0) {
    char name[32] = "";
    // Keeps the first two characters of the default name ("SC" of "SCALE.STK"), so with serial
    // 123456 the name becomes "SC123456.STK".
    Substring_Strings(name, defaultName, 0, 2);
    Concat_Strings(name, Scale_StKScale.SerialNumber);
    Concat_Strings(name, ".STK");
    Concat_Strings(path, name);
  } else {
    Concat_Strings(path, defaultName);
  }
}
