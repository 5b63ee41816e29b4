// The constant-distance matrix scans: a rectangular grid visited point by
// point; at every point the real-time controller approaches the surface
// (SECMApproachSteps.h), the probe is drawn back by a distance and held,
// a protocol of the pool runs there as a subroutine of the protocol runner
// (its own acquisitions record the data, each series with the point's
// matrix indices), and the probe is pulled up before the next move. The
// scan's group keeps the matrix size and the constant-distance mode.
//
// Scan mode 8 moves the probe with the XX and YY motors, optionally under
// the collision-prevention program; scan mode 16 (SECMFast_CD_Matrix.h)
// with the X and Y piezos, waiting a step time at every point.
//
// States: 2 (row start reached, then Y), 3 (row reached), 1 (point
// reached: the approach starts), 8 (the approach runs), 4 (the point's
// protocol runs); 15, 17, 19 return to the start with an approach of their
// own.
#pragma once
#include <cstdint>

#include "secm/scan/SECMScan.h"

struct ConstDistMatrixParams {
  ScanApproach_SECMScan approach;  // break value refreshed at every program start
  double distance;                 // µm, drawn back from the contact point
  char protocolName[41];
  double xWidth, yWidth;           // µm
  double speed;                    // µm/s between points of a row; the sign is the X direction (mode 8)
  double stepTime;                 // s, waited at every point before its approach (mode 16)
  double yResolution;              // µm, for the stored scan record
  double startX, startY;           // corner of the grid: motor set points (mode 8), piezo positions (mode 16)
  double targetX, targetY;
  int32_t xSamples, ySamples;
  int32_t xIndex;                  // point in its row, from 0
  int32_t yIndex;                  // rows started: the present row from 1
  int32_t cycles, cycleCount;
  bool reverse, alternate, collisionPrevention;
  bool protocolStarted;            // the point's protocol started and has not ended
  uint8_t input1, input2, input3;  // handed to the real-time programs
};
extern ConstDistMatrixParams ScanParam_SECM_SF_Matrix;

void InitModule_SECM_SF_Matrix();

bool DoStartScan_SECM_SF_Matrix();
void DoScan_SECM_SF_Matrix();
void DoGotoStart_SECM_SF_Matrix();
void DoStopScan_SECM_SF_Matrix();

// The X of the row's first point and of point i of the present row.
double RowStartX_SECM_SF_Matrix(const ConstDistMatrixParams& p, bool fast);
double PointX_SECM_SF_Matrix(const ConstDistMatrixParams& p, int32_t i, bool fast);

// ---- shared with the fast constant-distance matrix scan ----------------------
namespace cd_matrix_scan {
bool Start(bool fast);
void Step(bool fast);
void GotoStart(bool fast);
void Stop(bool fast);
}  // namespace cd_matrix_scan
