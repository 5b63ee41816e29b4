// The fast constant-distance matrix scan (scan mode 16): the
// constant-distance matrix scan over the X and Y piezos (SECM_SF_Matrix.h).
// The grid must lie within the piezo travel; every row runs towards +X
// unless the rows alternate; there is no collision prevention. Every end
// but a user's abort sends the probe back to the grid's corner, approached
// and pulled up.
#pragma once
#include "secm/scan/SECM_SF_Matrix.h"

extern ConstDistMatrixParams ScanParam_SECMFast_CD_Matrix;

bool DoStartScan_SECMFast_CD_Matrix();
void DoScan_SECMFast_CD_Matrix();
void DoGotoStart_SECMFast_CD_Matrix();
void DoStopScan_SECMFast_CD_Matrix();
