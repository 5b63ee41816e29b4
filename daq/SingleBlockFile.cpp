/*
 * Reads and writes the fixed header of single-block files. MakeHeader_SingleBlockFile fills the
 * header in host byte order and stores a byte sum over the whole image, so the data must already
 * be in the buffer when it is called. CheckHeader_SingleBlockFile tells a file of the other byte
 * order from its header version, decodes every field accordingly, then checks length, name,
 * checksum and, under GLP enforcement, the date. Get and ByteSum serve both directions.
 */
#include "daq/SingleBlockFile.h"

#include <cstring>

#include "core/RealTime.h"
#include "daq/GLP.h"

uint8_t TempBuffer_SingleBlockFile[TempBufferSize_SingleBlockFile];

namespace {

constexpr int32_t kNameLength = 18;
constexpr int32_t kVersion = 203;
constexpr int32_t kChecksumAt = 276;

// Fields are written in the host order and read in the host order or
// byte-reversed.
uint32_t Get(const uint8_t* p, int32_t bytes, bool swapped) {
  uint8_t host[4] = {};
  // For 2 bytes with swapped set, host[0] gets p[1] and host[1] gets p[0]; the bytes are then read
  // as a host value, so a field written on a host of the other order comes back right.
  for (int32_t i = 0; i < bytes; ++i) host[i] = p[swapped ? bytes - 1 - i : i];
  if (bytes == 2) {
    uint16_t v;
    std::memcpy(&v, host, 2);
    return v;
  }
  uint32_t v;
  std::memcpy(&v, host, 4);
  return v;
}

void Put16(uint8_t* p, uint16_t v) { std::memcpy(p, &v, 2); }
void Put32(uint8_t* p, uint32_t v) { std::memcpy(p, &v, 4); }

// The byte sum of the image with the checksum field taken as zero.
uint32_t ByteSum(const uint8_t* image, int32_t length) {
  uint32_t sum = 0;
  for (int32_t i = 0; i < length; ++i)
    if (i < kChecksumAt || i >= kChecksumAt + 4) sum += image[i];
  return sum;
}

}  // namespace

uint8_t CheckHeader_SingleBlockFile(const uint8_t* image, int32_t length, StrIn kind, StrOut date, int32_t& dataOffset,
                                    int32_t& dataLength, int32_t& version, bool& swapped) {
  dataOffset = dataLength = version = 0;
  swapped = false;
  Clear_Strings(date);
  if (image == nullptr || length < HeaderSize_SingleBlockFile) return WrongLength_SingleBlockFile;
  uint32_t headerVersion = Get(image + 18, 2, false);
  // Version 203 is 0x00CB; read in the other byte order it shows as 0xCB00, which is 51968. Any
  // reading of 512 or more therefore means the other order, and every later field is read
  // reversed.
  swapped = headerVersion >= 512;
  if (swapped) headerVersion = Get(image + 18, 2, true);
  version = int32_t(Get(image + 20, 2, swapped));
  dataOffset = int32_t(Get(image + 22, 4, swapped));
  dataLength = int32_t(Get(image + 26, 4, swapped));
  char text[13] = {};
  std::memcpy(text, image + 30, 12);
  // The date is kept only when it has dashes at positions 2 and 6, as in "dd-mmm-yyyy"; the raw 12
  // characters still go to the expiration check.
  if (text[0] != 0 && text[2] == '-' && text[6] == '-') Assign_Strings(date, text);
  // Sizes are signed: a negative length or a sum past 2^31 must not pass.
  if (dataOffset < HeaderSize_SingleBlockFile || dataLength < 0 ||
      int64_t(dataOffset) + int64_t(dataLength) > int64_t(length))
    return WrongLength_SingleBlockFile;
  char name[kNameLength + 1] = {}, stored[kNameLength + 1] = {};
  // Both names are cut to 18 characters and zero-terminated by the extra byte, so a kind longer
  // than 18 matches a stored name equal to its first 18 characters.
  std::strncpy(name, kind.s, size_t(kind.high + 1 < kNameLength ? kind.high + 1 : kNameLength));
  std::memcpy(stored, image, kNameLength);
  if (std::strcmp(stored, name) != 0) return WrongName_SingleBlockFile;
  if ((Check_GLP || Enforce_GLP) && headerVersion >= uint32_t(kVersion) &&
      ByteSum(image, length) != Get(image + kChecksumAt, 4, swapped))
    return ChecksumError_SingleBlockFile;
  if (Enforce_GLP) {
    double age = 0.0;
    // Only the pass or fail of the check counts; the age it returns is not used.
    if (!CheckExpiration_GLP(StrOut(text, 12), age)) return Expired_SingleBlockFile;
  }
  return Accepted_SingleBlockFile;
}

void MakeHeader_SingleBlockFile(StrIn name, uint8_t* buffer, int32_t dataLength, int32_t totalLength, int32_t kind) {
  if (buffer == nullptr) return;
  char today[32] = {};
  ToAltDate_RealTime(GetTime_RealTime(), today, false, false);
  std::memset(buffer, 0, HeaderSize_SingleBlockFile);
  const int32_t nameLength = Length_Strings(name);
  std::memcpy(buffer, name.s, size_t(nameLength < kNameLength ? nameLength : kNameLength));
  Put16(buffer + 18, kVersion);
  Put16(buffer + 20, uint16_t(kind));
  Put32(buffer + 22, HeaderSize_SingleBlockFile);
  Put32(buffer + 26, uint32_t(dataLength));
  const size_t dateLength = std::strlen(today);
  std::memcpy(buffer + 30, today, dateLength < 12 ? dateLength : 12);
  // A negative total is summed as 0 bytes; the checksum field is zero from the memset and is
  // skipped by ByteSum anyway.
  Put32(buffer + kChecksumAt, ByteSum(buffer, totalLength < 0 ? 0 : totalLength));
}

void InitModule_SingleBlockFile() {
  static bool initialized = false;
  // The modules it depends on are initialised on the first call only.
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_RealTime();
  InitModule_GLP();
}
