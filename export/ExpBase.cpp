/*
 * Holds the export state that all exporters share, and the output file they write. Output collects
 * in a 1 MiB buffer that Flush_ExpBase writes to the file opened by Begin_SafeSave. A failed write
 * sets writeFailed, after which every write returns FALSE until the file is closed or reopened.
 * OpenFile_ExpBase must come before any writing, and CloseFile_ExpBase keeps the file only when
 * the final flush succeeds. The module also reports errors and supplies the mark tests and sweep
 * times the walks use.
 */
#include "export/ExpBase.h"

#include <algorithm>
#include <cstring>
#include <string>

#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/IOFiles.h"
#include "core/Tree.h"
#include "datafile/Pulsed.h"
#include "dialogs/Alert.h"
#include "protocols/ProtRunProcs.h"
#include "state/Setup.h"
#include "state/StimBase.h"

ExportState State_ExpBase{false, {}, {}, ExportFileName_ProtRunProcs, "", 0, "", "", "", false, 0, 0, true, 0,
                          1, false, 0, "", ProtocolExport_ProtRunProcs, ExportAutoOverwrite_ProtRunProcs, true};

namespace {

// Bytes collected for the export file; written when a block is full.
constexpr size_t kBlock = size_t(1) << 20;
// Bytes not yet written, batched so that each line does not become its own file write.
std::string pending;
// Once set, later writes fail until CloseFile_ExpBase or OpenFile_ExpBase clears it.
bool writeFailed = false;

ExportState& E() { return State_ExpBase; }

}  // namespace

void InitModule_ExpBase() {
  ExportState& e = E();
  // A file still open is discarded, not kept.
  if (e.File.isOpen) CloseFile_ExpBase(false);
  e.Exporting = false;
  e.StartTime = 0;
  e.TargetLevel = 0;
  e.FileName[0] = '\0';
  e.FileBody[0] = '\0';
  e.FileBodyLength = 0;
  e.IgorPath[0] = '\0';
  e.Username[0] = '\0';
  e.Work[0] = '\0';
  e.Error[0] = '\0';
  e.RelevantTrace = 1;
  e.WritingOK = false;
  e.IsProtExport = false;
  e.AutoOverwrite = false;
  e.UseGBLoad = false;
  e.WindowCounter = 0;
  e.NewSeries = true;
  e.NotebookLines = 0;
  e.OldAsyncUpdates = true;
  pending.clear();
  writeFailed = false;
}

void ErrorMessage_ExpBase(StrIn text, bool withFileError, bool withAlert) {
  ExportState& e = E();
  // The file error is read before anything else may touch it.
  const int16_t code = GetError_IOFiles();
  std::string message(text.s, size_t(std::max(0, Length_Strings(text))));
  // The text is cut to 1023 characters before the file error is appended.
  if (message.size() > 1023) message.resize(1023);
  if (withFileError) {
    char fileError[80] = "";
    Message_IOFiles(code, StrOut(fileError, 79));
    message += ": ";
    message += fileError;
  }
  Assign_Strings(e.Error, StrIn::C(message.c_str()));
  WriteAlertLine_Hooks(e.Error);
  // The alert line is always written; the modal alert appears only when interactive.
  if (withAlert && State_StimBase.Interactive) OK_Alert(StrIn::C(e.Error));
}

// TRUE when the record itself or any record below it is marked; a null record gives FALSE.
bool HasMarkedChildren_ExpBase(void* record) {
  if (record == nullptr) return false;
  if (GetMark_Tree(record)) return true;
  const int32_t n = Entries_Tree(record);
  for (int32_t i = 1; i <= n; ++i)
    if (HasMarkedChildren_ExpBase(Get_Tree(record, i))) return true;
  return false;
}

double TraceTime_ExpBase(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace) {
  if (!series || !sweep || !trace) return 0;
  double t = 0;
  // ExportTime 1 measures from the series start, 2 uses the sweep's timer, and 3 measures from the
  // first sweep of the export. Any other value gives 0 without XStart.
  switch (Settings_Setup.ExportTime) {
    case 1:
      t = SecSinceMidnight_RealTime(sweep->SweepTime) - SecSinceMidnight_RealTime(series->SeriesTime);
      break;
    case 2:
      t = SecSinceMidnight_RealTime(sweep->SweepTimer);
      break;
    case 3:
      // A call with StartTime at or below 0 latches this sweep's time as the zero of mode 3.
      if (E().StartTime <= 0) E().StartTime = sweep->SweepTime;
      t = SecSinceMidnight_RealTime(sweep->SweepTime) - SecSinceMidnight_RealTime(E().StartTime);
      break;
    default:
      return 0;
  }
  if (!trace->TraceSpareBool) t += trace->XStart;
  return t;
}

// ---- the export file ----------------------------------------------------------------------

bool OpenFile_ExpBase(StrIn name) {
  ExportState& e = E();
  // An earlier file is discarded and the buffer cleared, so no bytes of an earlier export reach
  // the new file.
  if (e.File.isOpen) CloseFile_ExpBase(false);
  pending.clear();
  writeFailed = false;
  return Begin_SafeSave(name, nullptr, IOWrite, e.File, e.Save);
}

bool FileOpen_ExpBase() { return E().File.isOpen; }

bool Flush_ExpBase() {
  ExportState& e = E();
  if (writeFailed || !e.File.isOpen) {
    pending.clear();
    return !writeFailed && e.File.isOpen;
  }
  size_t done = 0;
  while (done < pending.size()) {
    // Chunks of at most 2^30 bytes keep the count within int32; a short write counts as a failure.
    int32_t n = int32_t(std::min(pending.size() - done, size_t(1) << 30));
    const int32_t wanted = n;
    if (!Write_IOBytes(e.File, n, pending.data() + done) || n != wanted) {
      writeFailed = true;
      break;
    }
    done += size_t(n);
  }
  // The buffer is cleared even after a failure, dropping the unwritten bytes.
  pending.clear();
  return !writeFailed;
}

bool WriteDirect_ExpBase(const void* bytes, int64_t count) {
  // Buffered bytes go out first, so the direct bytes follow them in order.
  if (!Flush_ExpBase()) return false;
  const char* p = static_cast<const char*>(bytes);
  for (int64_t done = 0; done < count;) {
    int32_t n = int32_t(std::min<int64_t>(count - done, int64_t(1) << 30));
    const int32_t wanted = n;
    if (!Write_IOBytes(E().File, n, p + done) || n != wanted) {
      writeFailed = true;
      return false;
    }
    done += n;
  }
  return true;
}

bool Write_ExpBase(const void* bytes, int64_t count) {
  if (writeFailed || !E().File.isOpen) return false;
  if (count <= 0) return true;
  pending.append(static_cast<const char*>(bytes), size_t(count));
  // Bytes reach the file only once 1 MiB has collected; Flush_ExpBase writes the remainder.
  if (pending.size() >= kBlock) return Flush_ExpBase();
  return true;
}

bool WriteLine_ExpBase(const char* text, int32_t count) {
  char end[4] = "";
  int32_t endCount = 0;
  LineEndMode_To_LineEndChars_IOBase(StrOut(end, 3), endCount);
  // The line end is appended only when the text was accepted.
  return Write_ExpBase(text, std::max(count, 0)) && Write_ExpBase(end, endCount);
}

bool CloseFile_ExpBase(bool keep) {
  ExportState& e = E();
  if (!e.File.isOpen) {
    pending.clear();
    return false;
  }
  // The file is kept only when keep is set and the last flush succeeds; otherwise the save is
  // aborted and FALSE is returned. writeFailed is cleared either way for the next file.
  if (keep && Flush_ExpBase()) {
    const bool ok = Commit_SafeSave(e.File, e.Save, false);
    writeFailed = false;
    return ok;
  }
  Abort_SafeSave(e.File, e.Save);
  pending.clear();
  writeFailed = false;
  return false;
}
