/*
 * Asks yes/no questions through an installed proc, or records them and answers with the default,
 * and writes or checks a record's check sum as it goes to or from file. On writing,
 * ProcessRecordCRC stores a sum only under GLP. On reading, a zero sum passes, a summed record is
 * refused by a program without GLP when the data file is writable, and a mismatch is put to the
 * user.
 */
#include "records/RecordHooks.h"

#include <cstdio>
#include <cstring>

#include "core/Hooks.h"
#include "state/StimBase.h"

YesNoProc YesNo_RecordHooks = nullptr;
DataFileWritableProc DataFileWritable_RecordHooks = nullptr;
std::vector<AskedQuestion> Asked_RecordHooks;

bool Ask_RecordHooks(StrIn message, bool yesIsDefault) {
  if (YesNo_RecordHooks) return YesNo_RecordHooks(message, yesIsDefault);
  // With no proc installed, the question is kept in Asked_RecordHooks and the default answer is
  // returned.
  char text[1024];
  Assign_Strings(text, message);
  Asked_RecordHooks.push_back({text, yesIsDefault});
  return yesIsDefault;
}

bool IsDataFileWritable_RecordHooks() { return DataFileWritable_RecordHooks && DataFileWritable_RecordHooks(); }

uint32_t CheckSum_RecordHooks(const uint8_t* image, int32_t size, int32_t crcOffset) {
  uint32_t sum = 0;
  // Adds 4-byte words in host order, wrapping modulo 2^32, skipping the word that starts at
  // crcOffset and any 1 to 3 trailing bytes: size 10 sums only the words at 0 and 4.
  for (int32_t i = 0; i + 4 <= size; i += 4) {
    if (i == crcOffset) continue;
    uint32_t word;
    std::memcpy(&word, image + i, 4);
    sum += word;
  }
  return sum;
}

bool ProcessRecordCRC_RecordHooks(const char* descriptor, const int32_t* counters, int32_t level, uint8_t* image,
                                  int32_t size, int32_t crcOffset, bool toFile) {
  // The sum is taken only where it is written or compared: most records
  // carry none.
  const bool glp = State_StimBase.GLP;
  if (toFile) {
    const uint32_t stored = glp ? CheckSum_RecordHooks(image, size, crcOffset) : 0;
    std::memcpy(image + crcOffset, &stored, 4);
    return true;
  }
  uint32_t stored = 0;
  std::memcpy(&stored, image + crcOffset, 4);
  // A zero sum marks a record written without GLP, so it loads as is.
  if (stored == 0) return true;
  if (!glp) {
    // A summed file is refused only when it could be modified; read-only it loads.
    if (!IsDataFileWritable_RecordHooks()) return true;
    WriteAlertLine_Hooks("Files with GLP protection cannot be modified by programs without GLP support.");
    return false;
  }
  if (stored == CheckSum_RecordHooks(image, size, crcOffset)) return true;
  // For example descriptor "Online", level 1 and counters {1, 3} name "OnlineTree_1_3"; the
  // question defaults to No.
  std::string name = std::string(descriptor) + "Tree";
  for (int32_t l = 0; l <= level; ++l) name += "_" + std::to_string(counters[l]);
  char text[256];
  std::snprintf(text, sizeof text, "Check sum error in %s.\rLoad anyway?", name.c_str());
  return Ask_RecordHooks(StrIn::C(text), false);
}
