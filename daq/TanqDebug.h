// The interface debug log: an optional text file in which the board layer
// and the polling task trace their FIFO traffic, one time-stamped line per
// query, read, write, start and stop. Switched on by "TanqDebug.On" (the
// file is made) and "ADTaskDebug.On" (lines are written).
#pragma once
#include <atomic>
#include <cstdint>

#include "core/Strings.h"

// Full path of the log; empty when none has been named.
extern char DebugFile_TanqDebug[257];
// Set when an activation found "TanqDebug.On"; cleared when the file
// cannot be made and at module set-up.
extern bool DebugOn_TanqDebug;
// 0 never activated, 1 off after a failure, 2 on without a file, 3 file
// open and written, 4 file open and paused.
extern std::atomic<uint8_t> DebugStatus_TanqDebug;

void InitModule_TanqDebug();
// At every (re)initialisation of the interface: closes the old log and,
// when switched on, opens a new one named by board kind and time.
void Activate_TanqDebug();
void Shutdown_TanqDebug();
// Only in status 3: writes the text as one line (under the log's lock, so
// the polling thread and the main thread never mix their lines).
void DebugWrite_TanqDebug(StrIn text);
// From now on this thread's lines wait in a fixed queue (no file access,
// no allocation) until the main thread writes them: the polling task's
// thread calls it once. Lines beyond the queue are counted and reported.
void DeferOnThisThread_TanqDebug();
// Main thread: writes the lines that wait.
void Drain_TanqDebug();
// line := title (17 characters), a blank, hh:mm:ss.mmm and two blanks.
void DebugTitleAndTime_TanqDebug(StrIn title, StrOut line);
// Pauses (status 4) or resumes (status 3) an open log.
void SetWriting_TanqDebug(bool on);
