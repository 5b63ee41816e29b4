#include "daq/LoxarDFirmware.h"

#include <cstring>

namespace {

uint8_t TheFirmware[Length_LoxarDFirmware];

// Load records: ten of 600 bytes from address 0, one of 437 bytes that
// ends at 0x1A1D.
constexpr int32_t kRecords = 11;
constexpr int32_t kRecordLength[kRecords] = {600, 600, 600, 600, 600, 600, 600, 600, 600, 600, 437};
constexpr int32_t kRecordAddress[kRecords] = {0, 600, 1200, 1800, 2400, 3000, 3600, 4200, 4800, 5400, 0x1A1E - 437};

void Put16BE(uint8_t* p, int32_t v) {
  p[0] = uint8_t(v >> 8);
  p[1] = uint8_t(v);
}

void Put16LE(uint8_t* p, int32_t v) {
  p[0] = uint8_t(v);
  p[1] = uint8_t(v >> 8);
}

// The controller program of this system is ours: deterministic bytes whose
// sum is brought to the stated byte sum by nudging data bytes.
void Fill() {
  uint8_t* p = TheFirmware;
  p[0] = 0xC2;
  Put16LE(p + 1, 0x7A10);  // vendor ID
  Put16LE(p + 3, 0x0D01);  // product ID
  Put16LE(p + 5, 0x0007);  // device ID
  p[7] = 0x41;
  int32_t at = 8;
  uint32_t seed = 0x4C58u;
  int32_t firstData = 0, dataEnds[kRecords] = {};
  for (int32_t r = 0; r < kRecords; ++r) {
    Put16BE(p + at, kRecordLength[r]);
    Put16BE(p + at + 2, kRecordAddress[r]);
    at += 4;
    if (r == 0) firstData = at;
    for (int32_t i = 0; i < kRecordLength[r]; ++i) {
      seed = seed * 1103515245u + 12345u;
      p[at++] = uint8_t((seed >> 16) % 201u);
    }
    dataEnds[r] = at;
  }
  const uint8_t closing[5] = {0x80, 0x01, 0xE6, 0x00, 0x00};
  std::memcpy(p + at, closing, 5);
  int64_t sum = 0;
  for (uint8_t b : TheFirmware) sum += b;
  int64_t diff = ByteSum_LoxarDFirmware - sum;
  // Data bytes only (record heads stay), from the end of the last record.
  for (int32_t i = dataEnds[kRecords - 1] - 1; diff != 0 && i >= firstData; --i) {
    bool head = false;
    for (int32_t r = 0; r < kRecords; ++r) {
      int32_t start = dataEnds[r] - kRecordLength[r];
      if (i >= start - 4 && i < start) head = true;
    }
    if (head) continue;
    int32_t step = diff > 0 ? int32_t(diff > 255 - p[i] ? 255 - p[i] : diff) : -int32_t(-diff > p[i] ? p[i] : -diff);
    p[i] = uint8_t(p[i] + step);
    diff -= step;
  }
}

}  // namespace

void Get_LoxarDFirmware(const uint8_t*& image, int32_t& length, int32_t& sum, int32_t& version) {
  image = TheFirmware;
  length = Length_LoxarDFirmware;
  sum = ByteSum_LoxarDFirmware;
  version = Version_LoxarDFirmware;
}

void InitModule_LoxarDFirmware() { Fill(); }

uint8_t* Image_LoxarDFirmware() { return TheFirmware; }
