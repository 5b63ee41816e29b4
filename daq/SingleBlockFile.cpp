#include "daq/SingleBlockFile.h"

#include <cstdlib>
#include <cstring>
#include <ctime>

#include "core/OSLayer.h"
#include "daq/GLP.h"

uint8_t TempBuffer_SingleBlockFile[TempBufferSize_SingleBlockFile];

namespace {

constexpr int32_t kNameLength = 18;
constexpr int32_t kChecksumAt = 276;

uint32_t Get(const uint8_t* p, int32_t bytes, bool swapped) {
  uint32_t v = 0;
  for (int32_t i = 0; i < bytes; ++i) v |= uint32_t(p[swapped ? bytes - 1 - i : i]) << (8 * i);
  return v;
}

void Put(uint8_t* p, int32_t bytes, uint32_t v) {
  for (int32_t i = 0; i < bytes; ++i) p[i] = uint8_t(v >> (8 * i));
}

uint32_t ByteSum(const uint8_t* image, int32_t length) {
  uint32_t sum = 0;
  for (int32_t i = 0; i < length; ++i)
    if (i < kChecksumAt || i >= kChecksumAt + 4) sum += image[i];
  return sum;
}

// Days since the date text "dd-mmm-yyyy"; -1 when it cannot be read.
double AgeInDays(const char* date) {
  static const char* months[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                 "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
  int day = 0, year = 0, month = -1;
  if (std::strlen(date) < 11) return -1;
  for (int m = 0; m < 12; ++m)
    if (std::strncmp(date + 3, months[m], 3) == 0) month = m;
  day = (date[0] - '0') * 10 + (date[1] - '0');
  year = atoi(date + 7);
  if (month < 0 || day < 1 || day > 31 || year < 1900) return -1;
  std::tm t{};
  t.tm_mday = day;
  t.tm_mon = month;
  t.tm_year = year - 1900;
  // Calendar seconds count from 1904, the system's from 1970.
  double then = double(timegm(&t)) + 2082844800.0;
  return (double(DateTimeSecs()) - then) / 86400.0;
}

}  // namespace

uint8_t CheckHeader_SingleBlockFile(const uint8_t* image, int32_t length, StrIn kind, StrOut date, int32_t& dataOffset,
                                    int32_t& dataLength, int32_t& version, bool& swapped) {
  dataOffset = dataLength = version = 0;
  swapped = false;
  Assign_Strings(date, "");
  if (image == nullptr || length < HeaderSize_SingleBlockFile) return 2;
  uint32_t headerVersion = Get(image + 18, 2, false);
  swapped = headerVersion > 511;
  if (swapped) headerVersion = Get(image + 18, 2, true);
  version = int16_t(Get(image + 20, 2, swapped));
  dataOffset = int32_t(Get(image + 22, 4, swapped));
  dataLength = int32_t(Get(image + 26, 4, swapped));
  char text[13] = {};
  std::memcpy(text, image + 30, 12);
  if (text[2] == '-' && text[6] == '-') Assign_Strings(date, text);
  if (dataOffset < HeaderSize_SingleBlockFile || dataLength < 0 ||
      int64_t(dataOffset) + int64_t(dataLength) > int64_t(length))
    return 2;
  char name[kNameLength + 1] = {};
  std::strncpy(name, kind.s, kNameLength);
  if (std::memcmp(image, name, kNameLength) != 0) {
    // Compare as texts: the stored name ends at its first zero.
    char stored[kNameLength + 1] = {};
    std::memcpy(stored, image, kNameLength);
    if (std::strcmp(stored, name) != 0) return 3;
  }
  if ((Check_GLP || Enforce_GLP) && headerVersion >= 203 &&
      ByteSum(image, length) != Get(image + kChecksumAt, 4, swapped))
    return 4;
  if (Enforce_GLP) {
    double age = AgeInDays(text);
    if (age < 0 || age > CalibExpiry_GLP) return 5;
  }
  return 0;
}

void MakeHeader_SingleBlockFile(StrIn name, uint8_t* buffer, int32_t dataLength, int32_t totalLength, int32_t kind,
                                StrIn date) {
  std::memset(buffer, 0, HeaderSize_SingleBlockFile);
  std::strncpy(reinterpret_cast<char*>(buffer), name.s, kNameLength);
  Put(buffer + 18, 2, 203);
  Put(buffer + 20, 2, uint32_t(kind));
  Put(buffer + 22, 4, HeaderSize_SingleBlockFile);
  Put(buffer + 26, 4, uint32_t(dataLength));
  std::strncpy(reinterpret_cast<char*>(buffer + 30), date.s, 12);
  Put(buffer + kChecksumAt, 4, ByteSum(buffer, totalLength));
}

void InitModule_SingleBlockFile() {
  static bool initialized = false;
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_GLP();
}
