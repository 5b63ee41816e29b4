// What every exporter shares: the export state (the file being written,
// its name and the names made from it, the line under construction, the
// last error), the one error report of all exporters, the test for marked
// descendants, the time base of exported traces, and the export file
// itself, written through a temporary beside it so that an export that
// fails or is broken off leaves the previous file whole.
#pragma once
#include <cstdint>

#include "core/IOBase.h"
#include "core/RealTime.h"
#include "core/SafeSave.h"
#include "core/Strings.h"

struct GroupRecord;
struct SeriesRecord;
struct SweepRecord;
struct TraceRecord;

struct ExportState {
  bool Exporting;            // an export is running
  IOHandle File;             // the open export file (a temporary until committed)
  SafeSave Save;             // where the file goes when it is committed
  char (&FileName)[256];     // full path; kept from one export to the next
  char FileBody[32];         // file name without folder and extension
  int32_t FileBodyLength;
  char IgorPath[32];
  char Work[1024];           // the text line being built
  char Error[1024];          // the last export error; empty after success
  bool WritingOK;            // FALSE after a failed write
  int32_t TargetLevel;       // 0 root .. 4 trace
  RealTimeSeconds StartTime; // the first exported sweep's time ("ExportTime" 3); 0 unset
  bool NewSeries;            // the next ASCII sweep block starts a series
  int32_t NotebookLines;     // analysis lines the Notebook received in this series
  int32_t RelevantTrace;
  bool UseGBLoad;
  int32_t WindowCounter;
  char Username[80];
  bool& IsProtExport;        // FileName was prepared by the caller
  bool& AutoOverwrite;       // a non-interactive export may replace a file
  bool OldAsyncUpdates;
};
extern ExportState State_ExpBase;

// Resets the state: no file open, every text empty, flags as at start.
void InitModule_ExpBase();

// Error := text (cut at 1023 characters), with ": " and the last file
// error's message when withFileError; a highlighted Notebook line; with
// withAlert and an interactive program also the OK alert.
void ErrorMessage_ExpBase(StrIn text, bool withFileError, bool withAlert);
// The record is marked or one of its descendants is; FALSE for NIL.
bool HasMarkedChildren_ExpBase(void* record);
// Seconds added to the sample times of a trace, by the setting "ExportTime".
double TraceTime_ExpBase(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace);

// ---- the export file ----------------------------------------------------------------------
// Opens a new, empty export file that takes the place of name when it is
// committed. FALSE (the file error left for the report) when it cannot.
bool OpenFile_ExpBase(StrIn name);
bool FileOpen_ExpBase();
// Appends bytes; they reach the disk in large blocks. FALSE once a write
// failed (and from then on).
bool Write_ExpBase(const void* bytes, int64_t count);
// Writes what is collected, then the bytes straight to the file (for
// callers that collect large blocks themselves). FALSE once a write failed.
bool WriteDirect_ExpBase(const void* bytes, int64_t count);
// Appends the text and the configured line end.
bool WriteLine_ExpBase(const char* text, int32_t count);
// Writes what is collected. FALSE when a write failed.
bool Flush_ExpBase();
// With keep the collected bytes are written and the file takes its place
// (TRUE when it did); otherwise the temporary is removed and the previous
// file stays as it was (FALSE).
bool CloseFile_ExpBase(bool keep);
