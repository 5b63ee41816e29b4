#include "records/RecordHooks.h"

YesNoProc YesNo_RecordHooks = nullptr;
DataFileWritableProc DataFileWritable_RecordHooks = nullptr;
std::vector<AskedQuestion> Asked_RecordHooks;

bool Ask_RecordHooks(StrIn message, bool yesIsDefault) {
  if (YesNo_RecordHooks) return YesNo_RecordHooks(message, yesIsDefault);
  char text[1024];
  Assign_Strings(text, message);
  Asked_RecordHooks.push_back({text, yesIsDefault});
  return yesIsDefault;
}

bool IsDataFileWritable_RecordHooks() { return DataFileWritable_RecordHooks && DataFileWritable_RecordHooks(); }
