// The depth scan (scan mode 3): the 3D scan's twin in the vertical plane.
// Lines along XX, one line per step of the ZZ motor downwards, no slope
// correction; the same states as the 3D scan (SECM3DScan.h).
#pragma once
#include "secm/scan/SECM3DScan.h"

extern RasterScanParams ScanParam_SECMDepthScan;

void DoGotoStart_SECMDepthScan();
bool DoStartScan_SECMDepthScan();
void DoScan_SECMDepthScan();
void DoStopScan_SECMDepthScan();
