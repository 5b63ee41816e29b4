#include "secm/scan/SECMFastMatrix.h"

// The fast matrix scan runs the matrix machine over the X and Y piezos
// (SECMMatrix.cpp).
void DoGotoStart_SECMFastMatrix() { matrix_scan::GotoStart(true); }
bool DoStartScan_SECMFastMatrix() { return matrix_scan::Start(true); }
void DoScan_SECMFastMatrix() { matrix_scan::Step(true); }
void DoStopScan_SECMFastMatrix() { matrix_scan::Stop(true); }
