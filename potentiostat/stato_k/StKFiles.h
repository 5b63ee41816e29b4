// The file forms of the Stato K: the potentiostat state ("SKSTATE", 168
// bytes a channel, the layout of records/StatoStateFile, which the data
// file shares) and the calibration record ("SKSCALE", 316 bytes a channel;
// two channels in 640 bytes, the second record at 320), with their header
// checks and the per-device file names. Multi-byte fields are in the
// writer's byte order; reading swaps when the record's byte-order flag
// differs from the host's.
//
// Every reader is given the length of the image it reads and reads nothing
// beyond it.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "potentiostat/stato_k/StKScale.h"
#include "records/StatoTypes.h"

constexpr int32_t kStateFileSize_StKFiles = 168;
constexpr int32_t kScaleRecordSize_StKFiles = 316;
constexpr int32_t kSecondScaleOffset_StKFiles = 320;
constexpr int32_t kScaleFileSize2_StKFiles = 640;
constexpr int32_t kBufferSize_StKFiles = 1024;

// Installs the Stato K derivations (model name, voltage bandwidth, fields
// of old version-812 records) into the state readers of records/.
void InitModule_StKFiles();

int32_t GetStateFileSize_StKFiles();  // 168
int32_t GetStateRAMSize_StKFiles();   // one StatoState
// 640 when the live state has a second channel, else 316.
int32_t GetScaleFileSize_StKFiles();
int32_t GetScaleRAMSize_StKFiles();   // one StatoKScale
// The transfer buffer (kBufferSize_StKFiles bytes) shared by the state,
// scale and EEPROM procedures, one at a time.
uint8_t* GetBufferAdr_StKFiles();

// Reads the record at file into states[0]; with `both`, the second record
// into states[1] only when the record names it at offset 168 and the image
// holds 336 bytes (else states[1] stays as it was). The open-circuit
// potential reads as 0. FALSE (nothing read) when the image is shorter than
// one record.
bool FileToState_StKFiles(const uint8_t* file, int32_t length, StatoState* states, bool swap, bool both);
// Writes states[0] (and states[1] at 168 with `both`), zero-filled.
void StateToFile_StKFiles(const StatoState* states, uint8_t* file, bool both);
// Magic "SKSTATE" or "SPSTATE" (else error 12), version 900 or 812 (else
// error 9); the swap decision from the byte-order flag. An image shorter
// than one record gives error 11.
bool CheckStateHeader_StKFiles(const uint8_t* file, int32_t length, bool& swap);

// Clears scale and reads one record: the one at file + 320 when the live
// state has a second channel and the ring is active, else the one at file.
// FALSE (scale untouched) when the image does not hold that record.
bool FileToScale_StKFiles(const uint8_t* file, int32_t length, StatoKScale& scale, bool swap);
// Clears GetScaleFileSize_StKFiles() bytes and writes scales[0] (and, with
// a second channel, scales[1] at 320); each record's byte order becomes
// the host's.
void ScaleToFile_StKFiles(StatoKScale* scales, uint8_t* file);
// Magic "SKSCALE" (12), version 910, 900 or 802 (9); against a live serial
// number: another serial (7), or the same or none with another letter (8).
// An image shorter than one record gives error 11.
bool CheckScaleHeader_StKFiles(const uint8_t* file, int32_t length, bool& swap);

// Replaces the name part of path: "SC" + serial + ".STK" for the default
// "SCALE.STK" when the live scale record holds a serial number, else the
// default name itself.
void SerializedName_StKFiles(StrOut path, StrIn defaultName);
