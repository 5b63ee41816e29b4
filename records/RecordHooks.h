// Services of the dialog layer and of the data file that the record
// converters of this folder need while a file is read: the yes/no question
// of a version check and the state of the open data file. The layers above
// install them; until then a question takes its default answer (and is
// remembered, so tests can read it) and no data file counts as writable.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Strings.h"

using YesNoProc = bool (*)(StrIn message, bool yesIsDefault);
using DataFileWritableProc = bool (*)();

extern YesNoProc YesNo_RecordHooks;
extern DataFileWritableProc DataFileWritable_RecordHooks;

// The questions the default procedure received (oldest first).
struct AskedQuestion {
  std::string text;
  bool yesIsDefault;
};
extern std::vector<AskedQuestion> Asked_RecordHooks;

// Asks through YesNo_RecordHooks, or answers with the default.
bool Ask_RecordHooks(StrIn message, bool yesIsDefault);
bool IsDataFileWritable_RecordHooks();

// The check sum of a file record: the wrapping sum of its 32-bit words in
// the host's order, the check-sum field counted as zero.
uint32_t CheckSum_RecordHooks(const uint8_t* image, int32_t size, int32_t crcOffset);
// The record check of the data file's trees on the file image of one
// record. Writing stores the sum in GLP mode and 0 otherwise. Reading never
// tests a stored 0; in GLP mode a mismatch is asked about (the record named
// by the descriptor, "Tree" and the level counters from the root down);
// outside GLP mode a stored sum fails the record while the open data file
// is writable. TRUE when the record is accepted.
bool ProcessRecordCRC_RecordHooks(const char* descriptor, const int32_t* counters, int32_t level, uint8_t* image,
                                  int32_t size, int32_t crcOffset, bool toFile);
