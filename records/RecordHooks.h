// Services of the dialog layer and of the data file that the record
// converters of this folder need while a file is read: the yes/no question
// of a version check and the state of the open data file. The layers above
// install them; until then a question takes its default answer (and is
// remembered, so tests can read it) and no data file counts as writable.
#pragma once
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
