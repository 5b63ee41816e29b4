// Services of the subsystems above the analysis engine that the per-sweep
// run and the parametric exports call: the choice of a series' method, the
// batch connection, the running Notebook export and the export framework. Each holds the least the
// program does without that subsystem until it installs its own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Strings.h"

struct SeriesRecord;
struct OnlineEntry;

// Makes the method of that name active (least form: finds none, FALSE);
// copies the pool's method of that name into the data file (least form:
// copies nothing, FALSE).
using MethodByNameProc = bool (*)(StrIn name);
extern MethodByNameProc SelectAnalysis_OnlineHooks;
extern MethodByNameProc CopyOnlinePlot_OnlineHooks;
// Sends one line to the controlling program (least form: the line is kept
// in SentToBatch_OnlineHooks, so what would be sent can be read back).
using OutLineProc = void (*)(StrIn line);
extern OutLineProc SendToBatch_OnlineHooks;
extern std::vector<std::string> SentToBatch_OnlineHooks;
// Counts Notebook lines for a running Notebook export (least form: no
// export runs, nothing is counted).
using CountLinesProc = void (*)(int32_t lines);
extern CountLinesProc CountNotebookLines_ExpASCII;

// The export framework: one work line of the open export file (least form:
// kept in Work_ExpASCII); the separator, header and number-format options;
// a graph's matrix or wave name; the quoted column header of a function.
extern OutLineProc AddWork_ExpASCII;
extern std::vector<std::string> Work_ExpASCII;
struct ExportOptions {
  char separator[5];
  bool headers;
  bool scientific;  // exponent notation, else engineering
};
extern ExportOptions Options_ExpASCII;
using GraphNameProc = void (*)(int32_t graph, char* name, int32_t high);
extern GraphNameProc MakeGraphName_OnlineExport;
using FunctionNameAppendProc = void (*)(int32_t function, char* line, int32_t high);
extern FunctionNameAppendProc AddFunctionName_OnlineExport;
// The MATLAB level-5 writer: the tags of a matrix of 64-bit reals, its
// values, and the collected bytes written to the file (least form: the
// bytes are collected in MatBytes_MatFile and written into
// MatWritten_MatFile).
using ArrayTagsProc = void (*)(int32_t rows, int32_t columns, StrIn name);
extern ArrayTagsProc AppendLongrealArrayTags_MatFile;
using LongRealProc = void (*)(double value);
extern LongRealProc AppendLongReal_MatFile;
using WriteProc = void (*)();
extern WriteProc WriteScratch_MatFile;
extern std::vector<uint8_t> MatBytes_MatFile;
extern std::vector<uint8_t> MatWritten_MatFile;

// The analysis dialogs of the window above the engine: "Function Type" for
// the active function (newFunction: created just before, its Cancel
// deletes it), "Scale Properties" for the active graph (FALSE when it
// cannot open), "Marker Properties" for an entry of the active graph.
// Least form: the request is noted in Noted_OnlineProcs ("Function Type
// new", "Function Type", "Scale Properties", "Marker Properties <entry>").
using FunctionKindProc = void (*)(bool newFunction);
extern FunctionKindProc SetFunctionKind_OnlineHooks;
using ScalePropertiesProc = bool (*)();
extern ScalePropertiesProc SetScaleProperties_OnlineHooks;
using EntryPropertiesProc = void (*)(OnlineEntry& entry);
extern EntryPropertiesProc SetEntryProperties_OnlineHooks;

void ResetHooks_OnlineHooks();
