// What the program tells its controller and what it does for it with
// files, parameters and windows.
//
// Sources: QZCommIO.cpp (the shared line state, the one way out for every
// line the program sends on its own, the file notices, the receiver that
// follows its controller's data file, the send modes of the analysis),
// QZFileCommands.cpp (opening files and exporting by path, confined to the
// folders the configuration named when batch control started),
// QZQueries.cpp (GetParameters, GetSettings), QZWindows.cpp (ShowWindow,
// CloseWindow, SetWindow).
//
// A command handler takes no arguments: it reads them from the current
// line (batch/BatchComm.h) and leaves its reply in OutputString_BatchComm
// or an error code in Error_BatchComm.
#pragma once
#include <string>
#include <cstdint>

#include "core/IOBase.h"
#include "core/Strings.h"

struct SeriesRecord;
struct SweepRecord;
struct Stimulation;

extern char LastInput_QZCommIO[1024];     // the last line received (first 1023 characters)
extern double LastValue_QZCommIO;         // the first number of that line
extern char CommandWaiting_QZCommIO[80];  // the answer an exchange waits for; empty: none
extern bool CommandReceived_QZCommIO;     // that answer has come
// The receiver's data-file work still to do: open the controller's file
// read-only, re-read it, close it.
extern bool OpenFilePending_QZCommIO;
extern bool UpdateFilePending_QZCommIO;
extern bool CloseFilePending_QZCommIO;
// Set while a command's own file operation must send no notice.
extern bool SuppressWrite_QZCommIO;
// The trace exchange holds a slave's data file on each connection; a file
// notice makes it ask for them again.
extern bool SlaveFileOpen_QZCommIO[4];

void InitModule_QZCommIO();
// The procedures of the layers below through which files, the protocol
// runner and the analysis tell the controller something.
void InstallNotices_QZCommIO();

// ---- sending ----------------------------------------------------------------------------------

// One line to the controller (or, from a sender, to its receivers).
// connection 0..3, or -1: every connection from a polling sender with
// several, otherwise the target connection. replace: in polling mode a
// waiting line with the same first word is dropped first. The last line
// received and its value are cleared.
void WriteToOutFile_QZCommIO(StrIn text, bool replace, int32_t connection);

// Notices, sent only while batch control is on, "BatchCommSync" is on and
// no command's own file operation runs.
// A program file other than the data file was loaded ("modify" or "read").
void FileOpened_QZCommIO(StrIn path, bool modify);
// The data file was opened; nothing when none is open.
void DataFileOpened_QZCommIO(bool isNew, bool modify);
// The same with the mode read from the open file: new while it is writable
// and holds nothing, else modify when writable, else read.
void DataFileOpenedNotice_QZCommIO();
void DataFileClosed_QZCommIO();
void DataFileUpdated_QZCommIO();

// ---- the receiver's data file ------------------------------------------------------------------

// Opens the configured data file read-only, without dialogs or notices.
bool OpenDataFile_QZCommIO();
void CloseDataFile_QZCommIO();
// Re-reads the data file (or updates a writable one), opening it first
// when an open is pending.
void UpdateDataFile_QZCommIO();
// The pending work of a main-loop pass: an update before a close, once
// files may be touched again.
void ProcessPending_QZCommIO();
// Opens the configured data file in mode (2 new, 4 modify, 5 read-only)
// after closing the open one, without dialogs or notices.
bool OpenStep_QZCommIO(uint8_t mode);

// ---- commands ----------------------------------------------------------------------------------

void DoFileOpened_QZCommIO();
void DoFileClosed_QZCommIO();
void DoFileUpdated_QZCommIO();
void SendOnlineAnalysis_QZCommIO();
void SendOfflineAnalysis_QZCommIO();

void DoOpenFile_QZCommIO();
void DoOpenOnlineFile_QZCommIO();
void DoOpenPgfFile_QZCommIO();
void DoOpenProtFile_QZCommIO();
void DoExport_QZCommIO();

void DoGetParameters_QZCommIO();
void GetSettings_QZCommIO();

void DoShowWindow_QZCommIO();
void DoCloseWindow_QZCommIO();
void SetWindow_QZCommIO();

// ---- traces of slave instances (QZSlaveTraces.cpp) ------------------------------------------------

// What a slave's "SweepInfoExt" answer tells of one of its traces.
struct SlaveTraceInfo {
  double XInterval;
  double DataFactor;
  double IntegerDataOffset;  // the real at byte 504 of the trace record on file
  double YRange;
  double ZeroData;
  int32_t DataPoints;  // 0: the answer listed no such trace
  int32_t FileOffset;
  int32_t InterleaveSize;
  int32_t InterleaveSkip;
  uint8_t DataFormat;  // 0 int16, 1 int32, 2 real32, 3 real64
  bool LittleEndian;
  bool InTempFile;
};
constexpr int32_t kSlaveTraces_QZCommIO = 33;  // by trace-kind number 1..32; entry 0 stays empty

// A channel's build instruction as a slave reference: "SLAVE" (any case),
// an optional connection digit "1".."4", "=" and the slave's trace-kind
// number. 1 a reference (connection 0..3, or the target connection without
// a digit), 0 none, -1 a faulty one (after its Notebook line).
int32_t ParseSlaveReference_QZCommIO(StrIn text, int32_t& connection, int32_t& kind);
// The entries of a "SweepInfoExt" answer into table; FALSE after the
// Notebook line of the fault.
bool ParseSweepInfoExt_QZCommIO(StrIn answer, SlaveTraceInfo (&table)[kSlaveTraces_QZCommIO]);
// The samples of an entry read from the slave's open data file into
// samples (the entry's points of its format), swapped into this host's
// byte order. FALSE after the Notebook line of a failed read.
bool ReadSlaveSamples_QZCommIO(IOHandle& file, const SlaveTraceInfo& entry, void* samples);
// TRUE when a channel of the sequence takes its trace from a slave.
bool HasExternalTraces_QZCommIO(Stimulation* sequence);
// After a sweep: each slave trace of the sequence copied from its slave's
// data file into the sweep's trace (store: written to the data file and
// reloaded too). TRUE at once without slave traces; FALSE after the
// Notebook line of the first fault.
bool ReadExternalTraces_QZCommIO(SeriesRecord* series, SweepRecord* sweep, Stimulation* sequence, bool store);
// The slaves' data files closed (at the end of each series).
void Close_QZCommIO();

// ---- the folders commands may write into --------------------------------------------------------

// Keeps the folders of the data, stimulus template, protocol, analysis and
// export files and the batch folder as the configuration names them now
// (resolved: "..", symbolic links); later changes of those paths do not
// widen them.
void KeepFolders_QZCommIO();
// TRUE when path (resolved; its folder must exist) lies in one of the kept
// folders or below; resolved receives the resolved path.
bool InsideFolders_QZCommIO(StrIn path, StrOut resolved);

// Reads the next argument of the current line into buffer when it has at
// most limit characters (buffer holds limit + 1); a longer one is refused
// as a whole. FALSE when there is none or it is too long.
bool GetArgument_QZCommIO(char* buffer, int32_t limit);
// A path as the next argument, up to limit characters of the program's
// text: the controller names files as they stand on disk, in UTF-8 (other
// bytes are taken as the program's 8-bit text). FALSE as GetArgument.
bool GetPathArgument_QZCommIO(char* buffer, int32_t limit);
// A path of the program as a reply or notice names it: as it stands on
// disk, in UTF-8; the program's escapes of characters of names never
// reach the other side.
std::string PathText_QZCommIO(const char* path);
// A name of up to limit characters as the next argument; a missing, empty
// or longer one is a syntax error (Error_BatchComm 1). FALSE also when an
// earlier argument of the line failed.
bool ReadName_QZCommIO(char* name, int32_t limit);
