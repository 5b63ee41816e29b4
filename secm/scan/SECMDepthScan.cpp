#include "secm/scan/SECMDepthScan.h"

#include "secm/scan/SECMScan.h"

// The depth scan runs the raster machine of the 3D scan with ZZ as the
// stepped axis (SECM3DScan.cpp).
void DoGotoStart_SECMDepthScan() { raster_scan::GotoStart(true); }
bool DoStartScan_SECMDepthScan() { return raster_scan::Start(true); }
void DoScan_SECMDepthScan() { raster_scan::Step(true); }
void DoStopScan_SECMDepthScan() { StopScan_SECMScan(); }
