// The fast matrix scan (scan mode 14): the matrix scan over the X and Y
// piezos, in the geometry of a positive speed (SECMMatrix.h).
#pragma once
#include "secm/scan/SECMMatrix.h"

extern MatrixScanParams ScanParam_SECMFastMatrix;

void DoGotoStart_SECMFastMatrix();
bool DoStartScan_SECMFastMatrix();
void DoScan_SECMFastMatrix();
void DoStopScan_SECMFastMatrix();
