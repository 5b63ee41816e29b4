#include "core/LogUtil.h"

#include "core/Decode.h"
#include "core/IOBase.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/RealTime.h"

namespace {

bool initialized = false;
IOHandle logFile;
bool logging = false;
// The log's full path, fixed when it is opened, so that flushing finds it
// also after the default directory has changed.
char logPath[256] = "";

constexpr char kLogName[] = "QZ_Log.txt";

void Composite(StrIn message, StrIn value) {
  char text[256];
  Assign_Strings(text, message);
  Concat_Strings(text, ": ");
  Concat_Strings(text, value);
  WriteToLog_LogUtil(text);
}

}  // namespace

void InitModule_LogUtil() {
  if (initialized) return;
  initialized = true;
  InitModule_Strings();
  InitModule_Decode();
  InitModule_IOFiles();
  InitModule_RealTime();
  logging = false;
}

bool OpenLog_LogUtil() {
  ExtendFileName_IOBase(kLogName, logPath);
  if (logPath[0] == '\0') Assign_Strings(logPath, kLogName);
  Open_IOBytes(kLogName, nullptr, IORead | IOWrite | IOCreate | IOShared, logFile);
  logging = true;
  return true;
}

void WriteToLog_LogUtil(StrIn message) {
  if (!logging) return;
  // The log is a side channel: the last file error that a caller may be
  // about to read stays as it was.
  const int16_t lastError = Result_IOBase;
  char line[256];
  ToAltDate_RealTime(GetTime_RealTime(), line, true, true);
  Concat_Strings(line, " - ");
  Concat_Strings(line, message);
  int32_t count = Length_Strings(line);
  if (WriteLine_IOBytes(logFile, count, line)) FlushFile_IOFiles(logPath);
  Result_IOBase = lastError;
}

void WriteToLogString_LogUtil(StrIn message, StrIn text) {
  if (!logging) return;
  Composite(message, text);
}

void WriteToLogInt_LogUtil(StrIn message, int32_t value) {
  if (!logging) return;
  char number[16] = "";
  Integer_Decode(value, number, 8);
  Composite(message, number);
}

void WriteToLogFixed_LogUtil(StrIn message, double value) {
  if (!logging) return;
  char number[32] = "";
  Fixed_Decode(value, number, 20, 10);
  Composite(message, number);
}

bool CloseLog_LogUtil() {
  if (!logging) return true;
  return Close_IOBytes(logFile);
}

void Shutdown_LogUtil() {
  CloseLog_LogUtil();
  // Lines after the shutdown are lost silently, as on a closed file; the
  // module is back in its initial state.
  logging = false;
}
