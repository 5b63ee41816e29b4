// The mouse and the cursors of the oscilloscope's picture: the trace the
// cursor modes work on, the measuring cross-hair and the scan marker moved
// by the cursor buttons, the bound cursors of the analysis in the window
// relative to the trace, the click into the picture, and the mouse zoom
// with its scrolling beyond the picture's edges.
#pragma once
#include <cstdint>

#include "core/Strings.h"

struct TraceRecord;

// What the owner of the bounds is told: the bounds were drawn and written
// back, a measuring step was made, its properties procedure was reset, and
// the "To Notebook" action.
struct CursorHooks_CursorUt {
  void (*updateBounds)();
  void (*updateMeasure)();
  void (*notification)();
  void (*toNotebook)();
};
// A cursor-properties procedure: where the bounds and the segment offset
// live, the four hooks, the text of the "To Notebook" button, the trace
// number and the cursor offset; TRUE when there is something to measure.
using CursorPropertiesProc_CursorUt = bool (*)(double*& left, double*& right, int32_t*& segmentOffset,
                                               CursorHooks_CursorUt& hooks, StrOut buttonText,
                                               int32_t& traceNumber, double& cursorOffset);

extern double MeasureXpos_CursorUt, MeasureYpos_CursorUt;
// The scan marker moved to a time of the trace (the imaging link shows the
// image that belongs to it). Default: nothing.
extern void (*ImagingTargetSelected_CursorUt)(TraceRecord* trace, double time);
extern double MeasuredX_CursorUt, MeasuredY_CursorUt;
// What "To Notebook" writes (the last measurement text).
extern char NotebookText_CursorUt[80];

void InitModule_CursorUt();
void Shutdown_CursorUt();
void SetCursorPropertiesProc_CursorUt(CursorPropertiesProc_CursorUt proc);
void ResetCursorPropertiesProc_CursorUt();
// Where the active analysis function keeps its measuring window: its
// bounds, the segment offset the cursors are relative to, the trace slot
// and what redraws the bounds' items. Installed by the "Analysis" window;
// NIL (or FALSE, no function): the oscilloscope's own bounds stand for them.
struct AnalysisBounds_CursorUt {
  double* left;
  double* right;
  int32_t* segmentOffset;
  int32_t traceNumber;
  void (*updateBounds)();
};
extern bool (*ActiveFunctionBounds_CursorUt)(AnalysisBounds_CursorUt& bounds);
// The analysis function's properties: without an analysis function there is
// nothing to measure.
bool SetOnlineCursorProperties_CursorUt(double*& left, double*& right, int32_t*& segmentOffset,
                                        CursorHooks_CursorUt& hooks, StrOut buttonText, int32_t& traceNumber,
                                        double& cursorOffset);
// The default hooks: the measurement text or the scan line to the Notebook;
// nothing after a measuring step or a reset.
void DefaultToNotebook_CursorUt();
void DefaultUpdateMeasure_CursorUt();
void DefaultNotification_CursorUt();
bool GetTrace_CursorUt();
// The trace the cursors work on (NIL before GetTrace_CursorUt succeeded).
TraceRecord* Trace_CursorUt();
void ShowCursors_CursorUt(bool fromAnalysis);
void UpdateCursors_CursorUt();
void ResetMeasure_CursorUt();
void MoveLeftBoundLeft_CursorUt();
void MoveLeftBoundRight_CursorUt();
void MoveRightBoundLeft_CursorUt();
void MoveRightBoundRight_CursorUt();
void ToNotebook_CursorUt();
void HandleMouseClick_CursorUt();

// The zoom's Y change of one slot to the normalized band bottom .. top.
void ComputeDispGainAndOffset_24(int32_t slot, double top, double bottom);
// The bounds of the bound cursors (0 and 1 at start).
double LeftBound_CursorUt();
double RightBound_CursorUt();
