// The matrix scans: a rectangular grid visited point by point, running a
// protocol of the pool at every point as a subroutine of the protocol
// runner; the protocol's own acquisitions record the data (in a new group
// for the scan, whose matrix size the group keeps). The matrix scan (scan
// mode 5) moves the probe with the XX and YY motors, the fast matrix scan
// (scan mode 14, SECMFastMatrix.h) with the X and Y piezos. The Z piezo
// follows the X and Y slopes: lifted before a lateral move uphill, lowered
// only after one downhill.
//
// States: 2 (wait at the line's start, then YY), 3 (wait for YY), 1 (the
// point: Z, then the protocol), 4 (wait for the protocol), 5 between
// lines; 15 to 18 return to the start.
#pragma once
#include <cstdint>

struct MatrixScanParams {
  double xWidth, yWidth;          // µm
  double speed;                   // µm/s, the sign sets the first line's direction (fast: not used)
  double yResolution;             // µm, for the stored scan record
  double xSlope, ySlope;          // as stored: the window's, negated for a negative speed (fast: always)
  double zStart;                  // Z piezo position at the set-up less the drift compensation
  double xxStart, yyStart, zzStart;  // motor set points (fast: the X and Y piezo positions)
  double xxTarget, yyTarget;      // the current point
  double zTarget;                 // Z of the current point without the line's correction
  double yCorrection;             // Z offset of the current line
  int32_t xSamples, ySamples;
  int32_t point;                  // in its line, from 0
  int32_t line;                   // lines started; the current line is line - 1
  int32_t cycles, cycle;
  bool reverse, alternate;
  bool protocolRunning;           // the point's protocol has started and not ended
  char protocolName[41];
};
extern MatrixScanParams ScanParam_SECMMatrix;

void InitModule_SECMMatrix();

void DoGotoStart_SECMMatrix();
bool DoStartScan_SECMMatrix();
void DoScan_SECMMatrix();
void DoStopScan_SECMMatrix();

// The lateral target of point k of the current line.
double PointX_SECMMatrix(const MatrixScanParams& p, int32_t k, bool fast);

// ---- shared with the fast matrix scan ---------------------------------------
namespace matrix_scan {
bool Start(bool fast);
void Step(bool fast);
void GotoStart(bool fast);
void Stop(bool fast);
}  // namespace matrix_scan
