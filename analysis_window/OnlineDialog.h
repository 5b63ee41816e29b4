// The "Analysis" window: the control panel of the online analysis. It
// starts and stops the analysis modules, binds the window's items to the
// editing of methods, functions and graphs, assigns graphs to the two graph
// windows, refuses changes while acquiring or executing and while the
// analysis is read-only, and decides which method analyses a series (the
// analysis control mode, the analysis pool and the methods assigned in the
// data file, the protocols' analysis event).
//
// The layout of the window is OnlineFill's (analysis/OnlineFill.h), its
// record Dialog_OnlineDialog.
#pragma once
#include <cstdint>

#include "core/Strings.h"
#include "records/OnlineTree.h"

struct Stimulation;

// ---- the window --------------------------------------------------------------------------
// The analysis modules' start, before any window exists.
void InitModules_OnlineDialog();
// The analysis step of the start: the graph windows, the "Analysis"
// window, the analysis file, the control mode, the result matrix and the
// property dialogs. FALSE after an alert.
bool Initialize_OnlineDialog();
// Frees the set in use and closes every analysis window.
void Shutdown_OnlineDialog();
// Loads an analysis file (ask: the user chooses it).
bool Load_OnlineDialog(bool ask);
int32_t SetMatrixLimits_OnlineDialog();
void UpdateActiveGraph_OnlineDialog();
// The cursor-bound items redrawn.
void UpdateBounds_OnlineDialog();
// The oscilloscope's cursors onto the active function's measurement window.
void SetCursor_OnlineDialog();
// Cursor settings copied to the functions that copy them.
void CopyCursors_OnlineDialog();
// An automatically found axis limit of graph (0..15).
void SetMinValue_OnlineDialog(int32_t graph, double value, bool isX);
void SetMaxValue_OnlineDialog(int32_t graph, double value, bool isX);
// The window's modification check: TRUE keeps item from executing.
bool CheckModification_OnlineDialog(int32_t item);
// Before an item edits the analysis: TRUE, with the alert "Cannot modify
// read-only analysis.", when the analysis is read-only; otherwise the
// analysis is marked changed and the answer is FALSE.
bool RefuseReadOnly_OnlineDialog();

// "Save to Tree": the active graph stored as a series of the open data
// file (item 42). The name proposed for each graph, kept as confirmed last.
void DoSaveGraph_OnlineDialog();
extern char SeriesName_OnlineDialog[kGraphs_OnlineTree][33];

// ---- control modes -------------------------------------------------------------------------
// Sets the analysis control mode (0 selected method, 1 pool by sequence,
// 2 assigned by sequence, 3 none; 4 or more acts as 1).
void SwitchOnlineControl_OnlineDialog(int32_t mode);
// After a data file was opened or closed.
void ResetOnlineControl_OnlineDialog();
// A series is set up (or a replayed one starts in mode 2): the method the
// sequence names (name, 32 characters; it may be rewritten) is copied into
// the data file. FALSE: the series is not set up.
bool CopyOnlinePlot_OnlineDialog(char* name, int32_t high);
// Before the data file's trees are stored for the last time: methods no
// sequence is assigned to are deleted.
void CleanAssignedPool_OnlineDialog();
// The protocols' analysis event.
void ExecuteEvent_OnlineDialog(StrIn name, uint8_t choice, uint8_t wipe, bool setWindows, uint16_t window1Graphs,
                               uint16_t window2Graphs);
// The first method of root named name (letter case ignored); NIL and 0
// when there is none.
void NameToMethod_OnlineDialog(StrIn name, OnlineRoot* root, OnlineMethod*& method, int32_t& index);
bool AnalysisFound_OnlineDialog(StrIn name);
// Makes the named method of the set in use active.
bool SelectAnalysis_OnlineDialog(StrIn name);
// A sequence of the data file's stimulus tree names that method.
bool MethodInStimTree_OnlineDialog(StrIn name, Stimulation*& sequence);
// The method at entry p of the set in use brought into the four rows.
void ActivateAnalysis_OnlineDialog(int32_t p, bool force);
