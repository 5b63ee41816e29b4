// The head EEPROM of a Stato P: the version record on page 0 (the
// identification "EEPROM_StatoP" and the version text of at most nine
// characters at byte 16) and the calibration record, a 1024-byte image on
// pages 4 to 7 written in the host's byte order with a byte-sum checksum.
// The image buffer is one module buffer, so these procedures are not
// re-entrant. Beside them, the "SPSTATE" form in which the state of each
// channel travels with the data.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "potentiostat/stato_p/StPScale.h"
#include "records/StatoTypes.h"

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

// The version text of page 0, cut to the capacity of version (empty on
// failure). FALSE with the EEPROM layer's text, or with "StatoP1:
// EEPROM_ID does not match" for a page of another identification.
bool ReadVersion_StPEEPROM(StrOut version, StrOut errorText);
// A new page 0 with the identification and version, read back and
// compared; more than nine characters are refused before the EEPROM is
// reached.
bool WriteVersion_StPEEPROM(StrIn version, StrOut errorText);

// The "SPSTATE" form: one 200-byte record per channel in the writer's byte
// order, two one after the other with both.
constexpr int32_t kStateRecordSize_StPEEPROM = 200;
// TRUE when the first 8 bytes are "SPSTATE".
bool IsStatoPStateFile_StPEEPROM(const uint8_t* image);
// Writes states[0] (and states[1] with both) into image (200 or 400 bytes).
void StateToFile_StPEEPROM(const StatoState* states, uint8_t* image, bool both);
// Reads states[0] from an image of length bytes, and with both states[1]
// when the record names a second one at 200 and the image holds it;
// otherwise states[1] stays as it was. FALSE, states unchanged, when the
// image is shorter than one record or is not an "SPSTATE" record.
bool FileToState_StPEEPROM(const uint8_t* image, int32_t length, StatoState* states, bool swap, bool both);
// Lets the data file's reader rebuild the model name and a missing voltage
// bandwidth of Stato P records.
void InstallStateFileDerivations_StPEEPROM();
