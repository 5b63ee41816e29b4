// The per-sweep analysis run: every function of the active method is
// computed for one sweep, its value kept in the result matrix, written to
// the Notebook and to a controlling program, and handed to the graphs.
#pragma once
#include <cstdint>

#include "analysis/OnlineGraphs.h"
#include "records/OnlineTree.h"

struct SeriesRecord;
struct SweepRecord;
struct Stimulation;
struct GraphicsWindow;

// FALSE for the kinds that measure the channel's relevant X segment (4, 5,
// 6, 26, 54), TRUE for all others.
bool UseYSegment_OnlineRun(const OnlineFunction& function);

// A sweep just acquired (or replayed online); its results go to batch
// control with "GetOnlineAnalysis ".
void OnlineAnalysis_OnlineRun(SeriesRecord* series, SweepRecord* sweep, Stimulation* sequence,
                              bool firstSweep, bool lastSweep);
// A stored sweep; "GetOfflineAnalysis ".
void OfflineAnalysis_OnlineRun(SeriesRecord* series, SweepRecord* sweep, Stimulation* sequence,
                               bool firstSweep, bool counted);
// Redraws the graphs for a sweep without computing values.
void OnlinePlot_OnlineRun(SeriesRecord* series, SweepRecord* sweep, Stimulation* sequence, bool newPlot);

// Slot index (1-based function position) of the last sweep's results; NaN
// without a matrix or outside 1 .. OnlineResults.
double GetLastResult_OnlineRun(int32_t index);
// X or Y of entry (0..3) in point slot point of graph (0..15); NaN outside
// the used slots.
double GetResult_X_OnlineRun(int32_t point, int32_t graph, int32_t entry);
double GetResult_Y_OnlineRun(int32_t point, int32_t graph, int32_t entry);
// The series and sweep stored with a point of a parametric graph; FALSE
// when there is none.
bool GetEntryTarget_OnlineRun(int32_t graph, int32_t entry, int32_t point, SeriesRecord*& series,
                              SweepRecord*& sweep);
// Walks the point slots of graph in storage order (oldest first); state 0
// starts, TRUE while point names a slot.
bool ForEachDo_OnlineRun(int32_t graph, bool all, int32_t& point, int32_t& state);
// The graph is active and parametric; the second form: any graph is.
bool IsParametric_OnlineRun(int32_t graph);
bool IsParametric_OnlineRun();
// Recomputes the graphs' active marks; window1 (window2) is set TRUE when a
// graph belongs to that window.
void SetActive_OnlineRun(bool& window1, bool& window2);
// Something was plotted in window 0 or 1.
bool HasGraph_OnlineRun(int32_t window);

// The Notebook results of the last sweep (at most 16) and their labels and
// units.
struct NoteResultDescr {
  char Label[32];
  char Unit[8];
};
int32_t GetNoteResultCount_OnlineRun();
void GetNoteResults_OnlineRun(double* values);
void GetNoteResultsDescr_OnlineRun(NoteResultDescr* descr);

// The result graphs. Redraws the graphs of window 1 or 2 from the stored
// points for the sweep last shown in the oscilloscope (nothing before a
// sweep was shown or while the window holds no graph).
void DrawLast_OnlineRun(int32_t window);
// The same into the clipboard picture the window's Copy opened.
void ToClipboard_OnlineRun(int32_t window);
// The window's graphs drawn into a printer page for the series' last sweep.
void PrintGraph_OnlineRun(SeriesRecord* series, GraphicsWindow* page, int32_t window);
// The cleared state of one graph (0..15; other numbers do nothing) and its
// cell erased; of all graphs, with the sweep count back to 0 and both
// windows erased.
void ClearGraph_OnlineRun(int32_t graph);
void ClearGraphs_OnlineRun();
// An action that clears all graphs before asking the user (the export
// before its file chooser) keeps them first: the graphs' drawing state and
// both windows' pictures. When it ends without a sweep analysed or a graph
// drawn since (the chooser cancelled, a file refused), the graphs and the
// pictures are put back; else the kept copy is only dropped.
void KeepGraphs_OnlineRun();
void RestoreGraphs_OnlineRun();

// New sizes from the configuration window: a matrix of results slots
// (FALSE, nothing changed, when it cannot be had); other graph stores.
bool ReallocateMatrix_OnlineRun(int32_t sweeps, int32_t results);

bool Initialize_OnlineRun();
void Shutdown_OnlineRun();
void InitModule_OnlineRun();
