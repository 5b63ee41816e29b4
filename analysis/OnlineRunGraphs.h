// The steps by which the per-sweep run stores its values into the result
// graphs, ranges them and draws them; the run, the graph windows and the
// tests call them.
#pragma once
#include <cstdint>

struct SeriesRecord;
struct GraphicsWindow;

// The draw step for one sweep: sweep entry 0 or less draws nothing; the
// windows 1 and 2 take part when either window number names them.
void DoDraw_OnlineRun(SeriesRecord* series, GraphicsWindow* page, int32_t sweepEntry, bool newSeries,
                      bool fromStore, bool lastSweep, bool redrawOnly, bool newSeriesAllowed, int32_t window1,
                      int32_t window2);
void ScaleAndStoreOneGraph_OnlineRun(SeriesRecord* series, int32_t sweepEntry, int32_t graph, bool newSeries,
                                     bool fromStore, bool lastSweep, bool newSeriesAllowed);
void DrawOneGraph_OnlineRun(int32_t graph, bool fromStore, bool redrawOnly);

// Stores the last results of the sweep into the graph's next slot; FALSE
// when no slot could be had.
bool StoreFunctionResultsToGraph_OnlineRun(SeriesRecord* series, int32_t sweepEntry, int32_t graph, bool restart);
// A store of slots (or, with grow, slots more); FALSE with the alert or
// Notebook line when it cannot be had.
bool AllocateValues_OnlineRun(int32_t graph, int32_t slots, bool grow);
// The X or Y range from the stored points or the scaling; TRUE when the
// range changed.
bool CheckXminXmax_OnlineRun(int32_t graph, bool first);
bool CheckYminYmax_OnlineRun(int32_t graph, bool first);
// TRUE when the newest X moved the graph to another page.
bool WrapOne_OnlineRun(int32_t graph);
void CombineSharedXaxis_OnlineRun(int32_t window);
// log10, 1/x, square root or square by scale type (0 leaves x); a value
// that is not a number stays.
double TransformToAxisType_OnlineRun(double x, uint8_t scaleType);
// The cleared state of one graph (its store stays).
void SetClearedFlags_OnlineRun(int32_t graph);

// State of the run the graphs read and set.
bool RunCleared_OnlineRun();
void SetPlotted_OnlineRun(int32_t window);
