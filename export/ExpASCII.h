// The ASCII exporter: the traces of the current target as columns of
// numbers in one text file (".asc"), with optional header lines, the
// stimulus value of every sample, the shown trace buffers and the analysis
// text of each series. It also holds what the other exporters share: the
// choice of the export file, the work line, right-justified cells, the
// range of samples of a trace that is exported, and the paging through
// whole sweeps when "Export Full Sweeps" is on.
#pragma once
#include <cstdint>
#include <string>

#include "core/Strings.h"

struct GroupRecord;
struct SeriesRecord;
struct SweepRecord;
struct TraceRecord;

// Chooses FileName: the data file's path (unless a protocol prepared it)
// with the extension; the save dialog when interactive; a refusal when
// not interactive and the file exists without AutoOverwrite. FALSE ends
// the export without a further message.
bool SelectFile_ExpASCII(StrIn prompt, StrIn extension);
// Writes Work as one line while WritingOK; WritingOK := the result.
void AddWork_ExpASCII();
void AddEmptyLine_ExpASCII();
// Appends text right-justified in a field of width characters (in double
// quotes when quoted; the quotes count); a longer text is appended whole.
void ConcatNDigits_ExpASCII(StrOut line, StrIn text, int32_t width, bool quoted);
// The loaded samples of the trace that lie in the shown X range: data,
// the first index into data and the count. FALSE when none.
bool GetDataOffsets_ExpASCII(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace, float*& data,
                             int32_t& first, int32_t& count);
// The trace is drawn in the Oscilloscope and its samples are loaded.
bool ShowTrace_ExpASCII(TraceRecord* trace);
// Paging in full-sweep mode (otherwise there is no next page).
void SetStartPage_ExpASCII();
bool NextPageAvailable_ExpASCII(SweepRecord* sweep, TraceRecord* trace);
bool SetNextPage_ExpASCII(SweepRecord* sweep, TraceRecord* trace);
// The analysis wrote lines to the Notebook.
void CountNotebookLines_ExpASCII(int32_t lines = 1);
// The exporter of format 0.
void DoExport_ExpASCII();

// A number as a 16-wide cell in the notation of "ScientUnits" (appended
// to a line, or as a text of its own).
void AppendNumberCell_ExpASCII(std::string& line, double value);
std::string NumberCell_ExpASCII(double value);

// The frame every file exporter runs its walk in: "exporting" in the
// Control window, the Replay selection down to the tracing level,
// asynchronous updates blocked; the end stops the running task.
void StartFrame_ExpASCII(const char* task);
void EndFrame_ExpASCII();
