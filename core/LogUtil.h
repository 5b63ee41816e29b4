// The log file "QZ_Log.txt" in the file layer's default directory: one
// time-stamped line per message,
//   dd-Mon-yyyy hh:mm:ss.fff - message
// cut to 255 characters and flushed to disk at once, so the log is complete
// up to its last line even when the program ends abruptly. Logging is off
// until OpenLog_LogUtil (the application opens the log at start-up when the
// tell-tale file "WriteLog.on" exists) and then stays on for the run.
#pragma once
#include <cstdint>

#include "core/Strings.h"

// Logging off.
void InitModule_LogUtil();
// Opens "QZ_Log.txt" emptied (read, write, create, shared) and switches
// logging on; TRUE. When the open fails, later lines are lost silently.
bool OpenLog_LogUtil();
// When logging is on: one log line with the message.
void WriteToLog_LogUtil(StrIn message);
// message + ": " + text.
void WriteToLogString_LogUtil(StrIn message, StrIn text);
// message + ": " + the integer right-justified in 8 characters.
void WriteToLogInt_LogUtil(StrIn message, int32_t value);
// message + ": " + the real with 10 decimals right-justified in 20.
void WriteToLogFixed_LogUtil(StrIn message, double value);
// When logging is on, closes the file and returns the result of the close;
// otherwise TRUE.
bool CloseLog_LogUtil();
// Closes the log; later lines are lost without a report.
void Shutdown_LogUtil();
