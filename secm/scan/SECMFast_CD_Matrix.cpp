#include "secm/scan/SECMFast_CD_Matrix.h"

// The fast constant-distance matrix scan runs the constant-distance matrix
// machine over the piezos (SECM_SF_Matrix.cpp).
bool DoStartScan_SECMFast_CD_Matrix() { return cd_matrix_scan::Start(true); }
void DoScan_SECMFast_CD_Matrix() { cd_matrix_scan::Step(true); }
void DoGotoStart_SECMFast_CD_Matrix() { cd_matrix_scan::GotoStart(true); }
void DoStopScan_SECMFast_CD_Matrix() { cd_matrix_scan::Stop(true); }
