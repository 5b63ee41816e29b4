// The surface-tracked 3D scan (scan mode 17): a raster of a rectangle with
// the X and Y motors while Z tracking of the constant-distance control keeps
// the probe at its distance from the surface. The X motor runs each line
// at the scan speed and the real-time controller takes a point each time
// the board counter has advanced by one point spacing, so the points are
// equidistant whatever the motor does. Besides the first input the scan
// records the regulation input (unless it is the first input) and the
// tracked Z height, one trace each, one sweep per line; lines alternate.
// Z tracking must run before the start: the scan pauses it while a line
// program runs and restarts it after the line.
//
// States per line: 7 (XX to the line's start), 6 (wait), 8 (YY to the
// line), 1 (wait, next sweep), 5 (line start), 2 (the line's triples); 3
// holds; 16 to 18 return to the start corner, the tracking taking the
// probe down again.
#pragma once
#include <cstdint>

#include "secm/scan/SECMScan.h"

struct TraceRecord;

struct ZTrack3DParams {
  ScanTrack_SECMScan Track;   // of the constant-distance control at the start
  double XWidth, YWidth;      // µm
  double Speed;               // µm/s, its sign gives the first line's direction
  double StartXX, StartYY;    // motor set points at the start (µm)
  double LineWait;            // s before every line
  int32_t XSamples, YSamples;
  int32_t PointCount;         // points of the current line received
  int32_t CurrentLine;        // from 0; -1 before the first
  bool Reverse;               // the current line runs towards smaller X
  bool Alternate;             // always TRUE
  uint8_t NumberOfInputs;     // traces per sweep: 2 or 3
  uint8_t Input1, Input2, Input3;  // first from 0, others from 1 (7 the Z height)
};
extern ZTrack3DParams ScanParam_SECMZTrack3D;
// The trace point written next, and the passes started in this scan.
extern int32_t StoreWritePos_SECMZTrack3D;
extern int32_t cycle_zaehler_SECMZTrack3D;

void InitModule_SECMZTrack3D();

bool DoStartScan_SECMZTrack3D();
void DoScan_SECMZTrack3D();
void DoStopScan_SECMZTrack3D();
void DoGotoStart_SECMZTrack3D();

// The XX where the next line starts, and where XX goes after the last line.
double NextXXPos_SECMZTrack3D(const ZTrack3DParams& p);
double FinalXXPos_SECMZTrack3D(const ZTrack3DParams& p);
// Stores count sample triples of the current line into traces (as many as
// NumberOfInputs): a line towards smaller X from its end, so that point 0
// holds the lower X; triples beyond the line's points are dropped. FALSE at
// the first point not written.
bool StoreTriples_SECMZTrack3D(const float (*triples)[3], int32_t count, TraceRecord* const traces[3]);
