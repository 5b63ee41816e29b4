// The head EEPROM of the Stato K, reached through the interface's digital
// lines. The small EEPROM holds only the version string (six serial
// characters and the board letter); the large one, in 256-byte pages,
// holds the version page (page 0: "EEPROM_Stato", NUL-filled to 16 bytes,
// then the version string at 16) and the scale area (pages 4..7: a 64-byte
// header, then the scale file image with its records at 64 and 384).
//
// Scale area header, in the writer's byte order:
//   0  char[16] "Stato_ScaleID", NUL-filled
//   16 card32   sum of all 1024 bytes of the area, these four bytes zero
//   20 char[24] date and time of writing
//   44 byte     1 little-endian writer, 0 big-endian; 173 an empty area
#pragma once
#include <cstdint>

#include "core/Strings.h"

constexpr int32_t kScalePage_StKEEPROM = 4;
constexpr int32_t kScaleAreaSize_StKEEPROM = 1024;
constexpr int32_t kScaleHeaderSize_StKEEPROM = 64;
constexpr uint8_t kEmptyArea_StKEEPROM = 173;

void InitModule_StKEEPROM();

// Reads the version string, from page 0 of the large EEPROM when it holds
// the ID, else from the small EEPROM; sets the head EEPROM kind (2, 1, 0)
// in the live state and both channel copies. On failure the error code is
// 13 (timeout), 14 (cache error), 15 (interface closed) or 20 and version
// is empty. The text never reaches beyond version's capacity.
bool ReadVersion_StKEEPROM(StrOut version);
// Writes the version string (at most 9 characters) to page 0 of the large
// EEPROM or to the small one, verified by reading back; the kind becomes 2
// or 1. A longer string on the large EEPROM writes nothing.
bool WriteVersion_StKEEPROM(StrIn version, bool large);
// Reads and checks the scale area and loads the record of the active
// channel into its channel copy and the live scale record. On failure
// message gets the reason and nothing changes.
bool ReadScale_StKEEPROM(StrOut message);
// Writes the live scale record (with a second channel, both channel
// records) under a fresh header into the scale area.
bool WriteScale_StKEEPROM(StrOut message);
// Scale read from the EEPROM: scale-from-disk off and a large EEPROM.
bool IsReadTarget_StKEEPROM();
// Scale written to the EEPROM: a large EEPROM.
bool IsWriteTarget_StKEEPROM();
