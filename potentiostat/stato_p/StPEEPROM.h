// The calibration record in the head EEPROM of a Stato P: a 1024-byte image
// on pages 4 to 7 (page 0 holds the version record), written in the host's
// byte order with a byte-sum checksum. The image buffer is one module
// buffer, so these procedures are not re-entrant.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "potentiostat/stato_p/StPScale.h"

constexpr int32_t kFirstPage_StPEEPROM = 4;

// Packs the record and writes it with read-back verification. The record's
// ByteOrder becomes the host's and its Checksum the new sum. errorText is
// the EEPROM layer's text.
bool WriteScale_StPEEPROM(StatoPScale& scale, StrOut errorText);
// Reads and checks the image; on success the record into scale, else scale
// unchanged and the reason in errorText.
bool ReadScale_StPEEPROM(StatoPScale& scale, StrOut errorText);
// Saves the raw image unchanged as a file.
bool DumpScale_StPEEPROM(StrIn fileName, StrOut errorText);

// With Enforce_GLP: TRUE when a calibration of this date is past the expiry
// limit. NIL until the calibration-expiry check is installed; no check then.
extern bool (*ExpiredHook_StPEEPROM)(const char* calibrationDate);
