// The Replay menu's "Import Trace" and "Export Trace": the samples of the
// one selected trace replaced in the open data file by numbers read from a
// file (ASCII text, raw 4-byte reals, Igor binary wave), and the part of
// that trace the Oscilloscope shows written into a file (ASCII text, raw
// 4-byte reals, stimulus template, Igor binary wave).
#pragma once
#include <cstdint>

#include "core/Strings.h"

struct SeriesRecord;
struct SweepRecord;
struct TraceRecord;

// The loaded samples of a trace that lie in the shown X range (data, the
// first index into data, the count); the export installs its own at its
// module start. Least form: none (FALSE).
using DataOffsetsProc_TreeProcs = bool (*)(SeriesRecord* series, SweepRecord* sweep, TraceRecord* trace,
                                           float*& data, int32_t& first, int32_t& count);
extern DataOffsetsProc_TreeProcs GetDataOffsets_TreeProcs;

// kind 1 ASCII, 2 binary, 3 Igor wave.
void ImportTrace_TreeProcs(int32_t kind);
// kind 1 ASCII, 2 binary, 3 Igor wave, 4 stimulus template.
void ExportTrace_TreeProcs(int32_t kind);

// Reads the file into the trace's samples and stores them in place; TRUE
// when stored. Messages are OK alerts when interactive, else highlighted
// Notebook lines.
bool ImportTraceFromASCIIFile_TreeProcs(StrIn fileName, TraceRecord* trace, bool interactive);
bool ImportTraceFromBinaryFile_TreeProcs(StrIn fileName, TraceRecord* trace, bool interactive);
bool ImportTraceFromWave_TreeProcs(StrIn fileName, TraceRecord* trace, bool interactive);

// The readers: points values of a file of kind 1, 2 or 3 into values.
// 0 when all were read; otherwise the message and whether it is always
// an alert. Bad input gives a message, never more than points values.
struct TraceReadResult {
  bool ok;
  bool alwaysAlert;
  char message[160];
};
TraceReadResult ReadTraceFile_TreeProcs(int32_t kind, StrIn fileName, int32_t points, float* values);
