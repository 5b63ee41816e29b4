// Services of the subsystems above the analysis engine that the per-sweep
// run calls: the result graphs, the choice of a series' method, the batch
// connection and the running Notebook export. Each holds the least the
// program does without that subsystem until it installs its own.
#pragma once
#include <cstdint>
#include <string>
#include <vector>

#include "core/Strings.h"

struct SeriesRecord;

// Stores the sweep's values into the graphs and draws them (least form:
// nothing is stored or drawn).
using DoDrawProc = void (*)(SeriesRecord* series, int32_t sweepEntry, bool newSeries, bool wipe,
                            bool lastSweep, bool redrawOnly, bool newSeriesAllowed, bool window1,
                            bool window2);
extern DoDrawProc DoDraw_OnlineGraph;
// Makes the method of that name active (least form: finds none, FALSE);
// copies the pool's method of that name into the data file (least form:
// copies nothing, FALSE).
using MethodByNameProc = bool (*)(StrIn name);
extern MethodByNameProc SelectAnalysis_OnlineDialog;
extern MethodByNameProc CopyOnlinePlot_OnlineDialog;
// Sends one line to the controlling program (least form: the line is kept
// in Written_QZCommIO, so what would be sent can be read back).
using OutLineProc = void (*)(StrIn line);
extern OutLineProc WriteToOutFile_QZCommIO;
extern std::vector<std::string> Written_QZCommIO;
// Counts Notebook lines for a running Notebook export (least form: no
// export runs, nothing is counted).
using CountLinesProc = void (*)(int32_t lines);
extern CountLinesProc CountNotebookLines_ExpASCII;

void ResetHooks_OnlineHooks();
