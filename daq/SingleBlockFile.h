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

// Result codes of CheckHeader_SingleBlockFile.
enum : uint8_t {
  Accepted_SingleBlockFile = 0,
  WrongLength_SingleBlockFile = 2,
  WrongName_SingleBlockFile = 3,
  ChecksumError_SingleBlockFile = 4,
  Expired_SingleBlockFile = 5,
};

// 0 valid; 2 data offset below 282, a negative data length, or offset +
// length beyond the bytes loaded (also an image shorter than the header);
// 3 name differs from kind (first 18 characters); 4 checksum differs
// (tested when Check_GLP or Enforce_GLP is on and the header version is 203
// or more); 5 expired (Enforce_GLP on and CheckExpiration_GLP refuses the
// date). The outputs are written before the checks: the date (empty unless
// it reads "dd-Mon-yyyy"), data offset, data length, record kind and
// whether the file has the other byte order.
uint8_t CheckHeader_SingleBlockFile(const uint8_t* image, int32_t length, StrIn kind, StrOut date, int32_t& dataOffset,
                                    int32_t& dataLength, int32_t& version, bool& swapped);
// Fills the header at the start of the buffer (version 203, today's date,
// the data already placed from offset 282) and its checksum over
// totalLength bytes, the whole file image.
void MakeHeader_SingleBlockFile(StrIn name, uint8_t* buffer, int32_t dataLength, int32_t totalLength, int32_t kind);
void InitModule_SingleBlockFile();
