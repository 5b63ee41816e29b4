// The constant-distance 3D scan (scan mode 7): an area point by point at a
// fixed distance above the surface. At every grid point the real-time
// controller lowers the probe until the regulation signal reaches its break
// value, the probe is drawn back by the distance and the signal measured,
// then it is pulled up before the next lateral move. Each point gives three
// values (signal, surface height in metres, z slope); each line is a sweep.
//
// States: 4 (cycle start reached), 2 (line start reached, then YY), 3 (YY
// reached), 1 (point reached: the approach starts), 8 (the approach runs);
// 15, 17, 19 return to the start with an approach of their own.
#pragma once
#include <cstdint>

#include "secm/scan/SECMScan.h"

struct ConstDistScanParams {
  uint8_t regulationInput;       // 0..3 the AD inputs, 4 amplitude, 5 phase
  ScanApproach_SECMScan approach;
  double distance;               // µm drawn back from the approach's end to measure
  double xWidth, yWidth;         // µm
  double speed;                  // µm/s, the sign sets the first line's direction
  double yResolution;
  double zStart;                 // Z piezo at the set-up less the drift compensation
  double xxStart, yyStart, zzStart;
  double xxTarget, yyTarget;
  int32_t xSamples, ySamples;
  int32_t point;                 // in its line, from 0
  int32_t line;                  // from 1 once the first line started; the sweep number
  int32_t cycles, cycle;
  bool reverse, alternate, collisionPrevention;
  uint8_t codes[3];              // the measure mode's code, 7, 8
};
extern ConstDistScanParams ScanParam_SECMConstDist;

void InitModule_SECMConstDist();

void DoGotoStart_SECMConstDist();
bool DoStartScan_SECMConstDist();
void DoScan_SECMConstDist();
void DoStopScan_SECMConstDist();

// The XX of point k of the current line.
double PointXX_SECMConstDist(const ConstDistScanParams& p, int32_t k);
// The piezo step of the approach program in microvolts (negative: down).
double ApproachStep_SECMConstDist(double piezoStepSize);
// The height stored for a surface at zm µm: metres, 0 stored as 1e-10 m.
double StoredHeight_SECMConstDist(double zm);
