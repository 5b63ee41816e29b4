// Byte images of the scale record (also used for the amplifier EEPROM) and
// the single-block files "VXAN-Scale" (2330 bytes) and "VXAN-CFast" (9510).
#pragma once
#include <cstdint>

#include "amplifier/VxNScale.h"
#include "core/Strings.h"
#include "measure/CFastTable.h"

// File-dialog patterns of the scale and C-fast files.
extern char ScaleSearch_VxNScaleFiles[16];
extern char CFastSearch_VxNScaleFiles[16];

constexpr int32_t ImageSize_VxNScaleFiles = 2048;
constexpr int32_t ScaleFileSize_VxNScaleFiles = 2330;
constexpr int32_t CFastValues_VxNScaleFiles = kValues_CFastTable;
constexpr int32_t CFastDataSize_VxNScaleFiles = sizeof(CFastTable);
constexpr int32_t CFastFileSize_VxNScaleFiles = 9510;

// Runs the field processors (prepared by the caller on the image) over
// every field; withDate adds the calibration date at 1398; reading repairs
// the monitor gain and the current-clamp offset DACs.
void ProcessScaleRecord_VxNScaleFiles(VxNScaleRecord& record, bool reading, bool withDate);
bool FileToScale_VxNScaleFiles(const uint8_t* fileImage, int32_t fileLength, VxNScaleRecord& record,
                               int32_t recordSize, StrIn expectedSerial, char expectedLetter, StrOut serialOut,
                               char& letterOut);
// Builds the file image in the shared single-block buffer.
void ScaleToFile_VxNScaleFiles(VxNScaleRecord& record, uint8_t*& image, int32_t& length);
void ProcessCFastRecord_VxNScaleFiles(int32_t offset, float* table);
bool FileToCFast_VxNScaleFiles(const uint8_t* fileImage, int32_t fileLength, float* table, int32_t tableSize);
void CFastToFile_VxNScaleFiles(float* table, uint8_t*& image, int32_t& length);
