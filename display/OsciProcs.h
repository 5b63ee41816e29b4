// The actions of the oscilloscope that change the display settings and
// redraw: automatic Y scaling of the selected trace, centring and fitting a
// slot's Y range, resetting the scales, paging, redrawing or reloading the
// last drawn targets and the overlay switches. They act on the last drawn
// targets of the drawing core and on the per-slot settings; the selected
// trace is the window's.
#pragma once
#include <cstdint>

struct TraceRecord;

void AutoYScaleSweep_OsciProcs();
void AutoYScaleSeries_OsciProcs();
void AutoCenter_OsciProcs();
void ResetY_OsciProcs();
void ResetX_OsciProcs();
void SetPage_OsciProcs();
void MoveLeft_OsciProcs();
void MoveRight_OsciProcs();
void Repaint_OsciProcs();
void DrawLast_OsciProcs();
void ReloadLast_OsciProcs();
void UpdateOverlays_OsciProcs();
void UpdateMenus_OsciProcs();
// Switches to the window chosen in the window-switch list.
void SwitchToWindow_OsciProcs();
// Makes the Edit menu's Copy copy the oscilloscope's picture.
void SetCopyToClipboard_OsciProcs();
// Draws the last targets again for the clipboard or a picture file: grids
// for every slot, nothing marked for the screen.
void DrawToClipboard_OsciProcs();
// TRUE when Shift was held with the key or click that started the item.
bool ShiftKey_OsciProcs();
// Centres a slot on a Y value in the current Y-scale mode (with several
// channels the shared entry 0 is changed and spread). Nothing is redrawn.
void SetTraceCenter_OsciProcs(const TraceRecord* trace, double value, int32_t slot);
// Fits the slot's Y range to min .. max with 5 % margins in all three
// Y-scale modes.
void SetTraceMinMax_OsciProcs(const TraceRecord* trace, double max, double min, int32_t slot);

// What the actions need of later parts, with least defaults: the Control
// window's abort test during the page arrows' repeat (never), the two-number
// input of the fixed X range (cancelled), the continuous acquisition's own
// centring and auto scaling (not handled), and whether the current target
// of the data tree lies above the trace level (yes).
struct OsciProcsServices {
  bool (*aborted)();
  bool (*inputXRange)(double& xMin, double& xMax);
  bool (*autoCenterContinuous)(bool all);
  bool (*autoYScaleContinuous)();
  bool (*targetAboveTrace)();
};
extern OsciProcsServices Services_OsciProcs;
void ResetServices_OsciProcs();
