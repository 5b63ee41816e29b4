// The fast 3D scan (scan mode 13): a raster of a rectangle with the XY
// piezo stage. The real-time controller runs each line along the X piezo at
// a fixed step time and follows the sample's X slope with the Z piezo,
// delivering one sample triple per point; between lines the scan moves the
// piezo Y to the next line and the piezo X to the line's start. The probe
// never moves sideways towards the sample: it is lifted before a move
// uphill and lowered after a move downhill. One sweep per line, one trace
// per recorded input; a reverse line is stored with point 0 at StartX.
//
// States per line: 7 (X to the line's start), 6 (wait, Z owed by X and Y),
// 8 (Y to the line), 1 (wait, next sweep, lower after Y), 5 (line program),
// 2 (the line's triples); 4 starts a cycle, 3 holds; 15 to 18 return to
// the start corner.
#pragma once
#include <cstdint>

struct TraceRecord;

struct Fast3DParams {
  double XWidth, YWidth;      // µm
  double StepTime;            // s per point
  double SlopeX, SlopeY;      // Z µm per µm of X and Y
  double YResolution;         // µm, for the stored scan record
  double StartZ, StartX, StartY;  // piezo positions at the start (µm)
  double LineWait;            // s before each line without alternation
  int32_t XSamples, YSamples;
  int32_t PointIndex;         // trace point written next
  int32_t PointCount;         // points of the current line received
  int32_t CurrentLine;        // from 0; -1 before a cycle's first line
  int32_t Cycles, CycleCount;
  bool Reverse;               // the current line runs from X end to X start
  bool Alternate;
  uint8_t Input1, Input2, Input3;  // first from 0, others from 1 (0 none)
};
extern Fast3DParams ScanParam_SECMFast3D;

// The Z change (µm) owed to the pending X and Y moves, and whether it is
// made after the move (a move downhill) rather than before it.
extern double x_slope_inc_SECMFast3D, y_slope_inc_SECMFast3D;
extern bool x_slope_after_X_SECMFast3D, y_slope_after_Y_SECMFast3D;

void InitModule_SECMFast3D();

bool DoStartScan_SECMFast3D();
void DoScan_SECMFast3D();
void DoStopScan_SECMFast3D();
void DoGotoStart_SECMFast3D();

// Stores count sample triples (raw readings of traces 1, 2, 3) of the
// current line into traces (as many as the scan records): a reverse line
// from its end, so that point 0 is always at StartX; triples beyond the
// line's points are dropped. FALSE at the first point not written.
bool StoreTriples_SECMFast3D(const float (*triples)[3], int32_t count, TraceRecord* const traces[3]);
// The piezo X where the next line starts.
double NextXPos_SECMFast3D(const Fast3DParams& p);
// The piezo Y of line (from 0).
double LineYPos_SECMFast3D(const Fast3DParams& p, int32_t line);
