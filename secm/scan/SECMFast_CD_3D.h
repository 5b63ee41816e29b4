// The fast constant-distance 3D scan (scan mode 15): a grid of points over
// the XY piezo stage. At each point the real-time controller approaches the
// surface until the regulation signal reaches the break value, the probe is
// drawn back by the distance and three values are taken at that height, then
// it is pulled up before the next move. Each row is one sweep of three
// traces: the measured input, the height ("z_pos", metres) and the slope of
// the regulation signal ("z_slope").
//
// States: 4 (pass start), 2 (row start), 3 (row reached: the row's sweep),
// 1 (point reached: the approach starts), 8 (the approach runs); 15, 17, 19
// return to the start corner with an approach of their own.
#pragma once
#include <cstdint>

#include "secm/scan/SECMScan.h"

struct FastConstDist3DParams {
  uint8_t RegulationInput;      // scales the buffered regulation values
  ScanApproach_SECMScan Approach;
  double Distance;              // µm drawn back after the approach
  double XWidth, YWidth;        // µm
  double StepTime;              // s at each point before its approach
  double YResolution;           // µm, for the stored scan record
  double StartZ, StartX, StartY;  // µm
  double TargetX, TargetY;
  int32_t XSamples, YSamples;
  int32_t XIndex;               // point in the row, from 0
  int32_t YIndex;               // rows started: the present row's sweep, from 1
  int32_t Cycles, CycleCount;
  bool Reverse, Alternate;
  uint8_t Input1, Input2, Input3;
};
extern FastConstDist3DParams ScanParam_SECMFast_CD_3D;

void InitModule_SECMFast_CD_3D();

bool DoStartScan_SECMFast_CD_3D();
void DoScan_SECMFast_CD_3D();
void DoStopScan_SECMFast_CD_3D();
void DoGotoStart_SECMFast_CD_3D();

// The piezo X of point i of the present row.
double PointX_SECMFast_CD_3D(const FastConstDist3DParams& p, int32_t i);
