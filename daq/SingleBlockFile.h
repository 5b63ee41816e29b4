// Single-block files: one block of data behind a 282-byte header
//   0   name, 18 characters (zero-padded)
//   18  header version, 16 bits (203)
//   20  record kind, 16 bits (firmware files: the firmware version)
//   22  header size = data offset, 32 bits
//   26  data length, 32 bits
//   30  date text, 12 characters ("dd-mmm-yyyy")
//   276 checksum: the byte sum of the whole file with this field zero
// in the writer's byte order; a header version above 511 tells a file of
// the other byte order.
#pragma once
#include <cstdint>

#include "core/Strings.h"

constexpr int32_t HeaderSize_SingleBlockFile = 282;
constexpr int32_t TempBufferSize_SingleBlockFile = 51200;

// The shared work buffer of single-block file operations.
extern uint8_t TempBuffer_SingleBlockFile[TempBufferSize_SingleBlockFile];

// 0 valid; 2 data offset below 282 or offset + length beyond length; 3 name
// differs from kind (first 18 characters); 4 checksum differs (tested when
// Check_GLP or Enforce_GLP is on and the header version is 203 or more);
// 5 expired (Enforce_GLP on and the date older than CalibExpiry_GLP days).
// Also 2 for an image shorter than the header.
uint8_t CheckHeader_SingleBlockFile(const uint8_t* image, int32_t length, StrIn kind, StrOut date, int32_t& dataOffset,
                                    int32_t& dataLength, int32_t& version, bool& swapped);
// Fills the header at the start of the buffer (version 203, date as given)
// and its checksum over totalLength bytes.
void MakeHeader_SingleBlockFile(StrIn name, uint8_t* buffer, int32_t dataLength, int32_t totalLength, int32_t kind,
                                StrIn date);
void InitModule_SingleBlockFile();
