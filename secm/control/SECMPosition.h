// The microscope's Positions window ("Tipmira: Positions"): a plan view of
// the stage centred on its origin, the probe's lateral position (motor plus
// piezo, in metres) as a marker or as a trail, the axes through the origin
// and, before a template scan, the template's points. The user chooses the
// shown range (cut to the stage travel), the labelling and whether positions
// leave a trail, and wipes the trail. X is drawn mirrored: a probe at
// positive X is left of the origin.
//
// Built once when the microscope is installed; closing it only hides it.
#pragma once
#include <cstdint>

#include "dialogs/ModDialogUt.h"

struct SeriesRecord;
struct TraceRecord;

extern DialogRecord PositionsDescr_SECMPosition;
// The shown range of the last drawing, in stage coordinates (metres).
extern double AxisXmin_SECMPosition, AxisXmax_SECMPosition, AxisYmin_SECMPosition, AxisYmax_SECMPosition;
// Points of the loaded template (0: none); the template loader sets it.
extern int32_t TemplatePositionCount_SECMPosition;

enum : int32_t {
  Picture_SECMPosition = 1,
  LabellingTitle_SECMPosition = 2,
  Labelling_SECMPosition = 3,
  Overlay_SECMPosition = 4,
  Wipe_SECMPosition = 5,
  PosWindow_SECMPosition = 6,
  RangeTitle_SECMPosition = 7,
  PosRange_SECMPosition = 8,
  RangeUnit_SECMPosition = 9,
  kItems_SECMPosition = 9
};
// The trail holds at most this many points; the oldest drop out.
constexpr int32_t kTrailPoints_SECMPosition = 999;

void InitModule_SECMPosition();
// Builds the window; FALSE with "Cannot setup PositionssDialog" or "Cannot
// initialize PositionDialog".
bool InitDialog_SECMPosition();
void Shutdown_SECMPosition();

// The present probe position, when the window is open.
void DrawPosition_SECMPosition();
// One position (metres) with the given shown range; redraw clears and draws
// the picture anew, reset empties the trail, polyline draws the whole trail.
void DrawMarker_SECMPosition(double x, double y, double xmin, double xmax, double ymin, double ymax, bool redraw,
                             bool reset, bool polyline);
// Clears the picture and draws the template's points.
void DrawStructure_SECMPosition();
// The replay shows a trace of a scan series.
void ShowTraceParams_SECMPosition(SeriesRecord* series, TraceRecord* trace);

// The trail in plot coordinates (X mirrored), oldest first.
int32_t TrailCount_SECMPosition();
void TrailPoint_SECMPosition(int32_t i, double& x, double& y);
// What the last drawing did: whether it cleared the picture, and what it
// drew: 0 nothing, 1 a marker, 2 a line from the last point, 3 the whole
// trail as one polyline.
extern bool LastCleared_SECMPosition;
extern int32_t LastStroke_SECMPosition;
