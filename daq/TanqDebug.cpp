/*
 * Keeps the interface debug log: one file guarded by logLock, written directly by the main thread.
 * A thread that called DeferOnThisThread_TanqDebug instead fills a fixed queue, which the next
 * main-thread write or drain empties. DebugStatus_TanqDebug steps through states:
 * Activate_TanqDebug sets 2 on finding TanqDebug.On, 4 once the file opens and 3 only with
 * ADTaskDebug.On. SetWriting_TanqDebug switches between 3 and 4; Shutdown_TanqDebug drains, closes
 * and leaves an active log at 2.
 */
#include "daq/TanqDebug.h"

#include <cstdio>
#include <cstring>
#include <mutex>

#include "core/Hooks.h"
#include "core/IOBase.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/OSLayer.h"
#include "core/RealTime.h"
#include "core/TellTaleFile.h"
#include "daq/ADTimerTask.h"
#include "daq/LoxarDInterface.h"
#include "daq/Tanq.h"

char DebugFile_TanqDebug[257];
bool DebugOn_TanqDebug;
std::atomic<uint8_t> DebugStatus_TanqDebug{0};

namespace {

bool initialized = false;
std::mutex logLock;
IOHandle logFile;

// Per thread, so only the thread that set it queues; the queue itself is shared and guarded by
// logLock.
thread_local bool deferWrites = false;
constexpr int32_t kQueueLines = 512;
constexpr int32_t kQueueWidth = 160;
char queue[kQueueLines][kQueueWidth];
int32_t queued = 0;
int32_t lost = 0;

// Under logLock.
void WriteLocked(const char* text, int32_t n) {
  // A failed write drops the status to 1, which stops every later write and the rest of a drain.
  if (!WriteLine_IOBytes(logFile, n, text)) DebugStatus_TanqDebug = 1;
}

// Under logLock: the waiting lines in their order.
void DrainLocked() {
  if (DebugStatus_TanqDebug == 3 && logFile.isOpen) {
    for (int32_t i = 0; i < queued && DebugStatus_TanqDebug == 3; ++i)
      WriteLocked(queue[i], static_cast<int32_t>(std::strlen(queue[i])));
    if (lost > 0 && DebugStatus_TanqDebug == 3) {
      char line[64];
      std::snprintf(line, sizeof line, "(%d lines of the polling thread lost)", lost);
      WriteLocked(line, static_cast<int32_t>(std::strlen(line)));
    }
  }
  // The queue is emptied even when nothing could be written (status not 3 or no file), so such
  // lines are discarded, not kept.
  queued = 0;
  lost = 0;
}

void NameFile() {
  static const char* const kPrefix[5] = {"TanqA_", "TanqB_", "TanqH_", "LoxarD_", "Tanq??_"};
  uint8_t kind = GetBoardType_Tanq();
  char name[257];
  Assign_Strings(name, StrIn::C(kPrefix[kind <= 3 ? kind : 4]));
  char date[32];
  ToDate_RealTime(GetTime_RealTime(), date, true, false);
  // Blanks become '_' and '.', '/', ':' become '-', so the time part adds no separator the file
  // system or extension would misread, e.g. 12:30 gives 12-30.
  for (char* c = date; *c; ++c) {
    if (*c == ' ') *c = '_';
    if (*c == '.' || *c == '/' || *c == ':') *c = '-';
  }
  Concat_Strings(name, date);
  Concat_Strings(name, StrIn::C(kind == 3 ? ".html" : ".txt"));
  ExtendFileName_IOBase(name, StrOut(DebugFile_TanqDebug, 256));
}

}  // namespace

void InitModule_TanqDebug() {
  if (!initialized) {
    initialized = true;
    InitModule_Strings();
    InitModule_IOBytes();
    InitModule_IOFiles();
    InitModule_RealTime();
    InitModule_TellTaleFile();
    InitModule_Hooks();
  }
  std::lock_guard<std::mutex> l(logLock);
  if (logFile.isOpen) Close_IOBytes(logFile);
  DebugStatus_TanqDebug = 0;
  DebugFile_TanqDebug[0] = '\0';
  DebugOn_TanqDebug = false;
}

void Shutdown_TanqDebug() {
  std::lock_guard<std::mutex> l(logLock);
  DrainLocked();
  if (logFile.isOpen) Close_IOBytes(logFile);
  DebugFile_TanqDebug[0] = '\0';
  if (DebugStatus_TanqDebug > 1) DebugStatus_TanqDebug = 2;
}

void Activate_TanqDebug() {
  Shutdown_TanqDebug();
  SetDebug_ADTimerTask(false);
  if (Exists_TellTaleFile("TanqDebug.On")) {
    DebugOn_TanqDebug = true;
    DebugStatus_TanqDebug = 2;
  }
  // Shutdown_TanqDebug leaves an earlier active log at 2, so a log switched on once is reopened
  // even after TanqDebug.On is gone.
  if (DebugStatus_TanqDebug != 2) return;
  if (DebugFile_TanqDebug[0] == '\0') NameFile();
  // Loxar D logs through its own interface; this layer opens no file for it and the status stays
  // 2.
  if (GetBoardType_Tanq() == 3) {
    ActivateLogging_LoxarDInterface();
    return;
  }
  bool opened;
  {
    std::lock_guard<std::mutex> l(logLock);
    opened = Open_IOBytes(DebugFile_TanqDebug, nullptr, IOWrite | IOCreate | IOShared, logFile);
    if (opened) DebugStatus_TanqDebug = 4;
  }
  if (opened) {
    if (Exists_TellTaleFile("ADTaskDebug.On")) {
      DebugStatus_TanqDebug = 3;
      SetDebug_ADTimerTask(true);
    }
    return;
  }
  DebugStatus_TanqDebug = 1;
  DebugOn_TanqDebug = false;
  char text[256], message[128];
  Assign_Strings(text, "ADTimerTask Debug file not created: ");
  Message_IOFiles(GetError_IOFiles(), message);
  Concat_Strings(text, message);
  Sys_Beep(1);
  OKAlert_Hooks(text);
}

void DebugWrite_TanqDebug(StrIn text) {
  std::lock_guard<std::mutex> l(logLock);
  if (DebugStatus_TanqDebug != 3 || !logFile.isOpen) return;
  int32_t n = Length_Strings(text);
  if (deferWrites) {
    if (queued == kQueueLines) {
      ++lost;
      return;
    }
    // Queued lines are cut to 159 characters, direct lines to 1023.
    if (n > kQueueWidth - 1) n = kQueueWidth - 1;
    std::memcpy(queue[queued], text.s, static_cast<size_t>(n));
    queue[queued][n] = '\0';
    ++queued;
    return;
  }
  // Queued lines go out first, so the file keeps the order in which lines were accepted.
  DrainLocked();
  char line[1024];
  if (n > static_cast<int32_t>(sizeof line) - 1) n = sizeof line - 1;
  std::memcpy(line, text.s, static_cast<size_t>(n));
  line[n] = '\0';
  WriteLocked(line, n);
}

void DeferOnThisThread_TanqDebug() { deferWrites = true; }

void Drain_TanqDebug() {
  std::lock_guard<std::mutex> l(logLock);
  DrainLocked();
}

void DebugTitleAndTime_TanqDebug(StrIn title, StrOut line) {
  Assign_Strings(line, title);
  Concat_Strings(line, " ");
  char time[24];
  ToTime_RealTime(GetTime_RealTime(), time, true);
  Concat_Strings(line, time);
  Concat_Strings(line, "  ");
}

void SetWriting_TanqDebug(bool on) {
  std::lock_guard<std::mutex> l(logLock);
  DrainLocked();
  if (!logFile.isOpen || DebugStatus_TanqDebug < 3) return;
  DebugStatus_TanqDebug = on ? 3 : 4;
}
