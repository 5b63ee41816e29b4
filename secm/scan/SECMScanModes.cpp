// The scan modes as the dispatcher reaches them. A mode whose module is not
// there yet takes its parameters, does not start (so the scan stops at once
// and a waiting protocol goes on), has no steps, and its return to the start
// ends at once where the probe stands.
#include "secm/scan/SECM2DScan.h"
#include "secm/scan/SECM3DScan.h"
#include "secm/scan/SECMConstDist.h"
#include "secm/scan/SECMDepthScan.h"
#include "secm/scan/SECMFast3D.h"
#include "secm/scan/SECMFast_CD_3D.h"
#include "secm/scan/SECMFast_CD_Matrix.h"
#include "secm/scan/SECMFastMatrix.h"
#include "secm/scan/SECMMatrix.h"
#include "secm/scan/SECMPullup.h"
#include "secm/scan/SECMTipDown.h"
#include "secm/scan/SECMTriggeredTD.h"
#include "secm/scan/SECMZTrack3D.h"
#include "secm/scan/SECMScan.h"
#include "secm/scan/SECMTemplateScan.h"
#include "secm/scan/SECM_SF_Matrix.h"

namespace {

// Serves as the parameter step of the triggered tip-down entry, so that entry still has a
// procedure in each slot.
void NoParameters() {}
// Stops the scan unless the selected mode is 1, then reports that nothing started.
bool NoStart() {
  if (ScanParam_SECMScan.ScanMode != 1) StopScan_SECMScan();
  return false;
}
void NoStep() {}
// Reports the return as done and then the initial start as reached, in that order, without
// ordering any move.
void NoGoBack() {
  SECM_Event_GoBackDone_SECMScan();
  InitialStartReached_SECMScan();
}

// Holds null in each of the four slots, so a caller given this entry must test a procedure before
// calling it.
constexpr ScanModeProcs kNone{nullptr, nullptr, nullptr, nullptr};
// Every entry lists its procedures in the same order: take parameters, start, one step, return to
// the start.
constexpr ScanModeProcs kLine{Scan2D_Init_Parameters, DoStartScan_SECM2DScan, DoScan_SECM2DScan,
                              DoGotoStart_SECM2DScan};
// The modes not built yet take their parameters all the same.
constexpr ScanModeProcs NotBuilt(void (*parameters)()) { return ScanModeProcs{parameters, NoStart, NoStep, NoGoBack}; }
constexpr ScanModeProcs kTipDown{TipDown_Init_Parameters, DoStartScan_SECMTipDown, DoScan_SECMTipDown,
                                 DoGotoStart_SECMTipDown};
// No window starts the triggered tip-down: its caller fills its record.
constexpr ScanModeProcs kTriggeredTD{NoParameters, DoStartScan_SECMTriggeredTD, DoScan_SECMTriggeredTD,
                                     DoGotoStart_SECMTriggeredTD};
constexpr ScanModeProcs kPullup{Pullup_Init_Parameters, DoStartScan_SECMPullup, DoScan_SECMPullup,
                                DoGotoStart_SECMPullup};
constexpr ScanModeProcs kDepth{DepthScan_Init_Parameters, DoStartScan_SECMDepthScan, DoScan_SECMDepthScan,
                               DoGotoStart_SECMDepthScan};
// The 3D entry shares nothing with the depth entry here, although its parameter procedure fills
// the depth record first.
constexpr ScanModeProcs k3D{Scan3D_Init_Parameters, DoStartScan_SECM3DScan, DoScan_SECM3DScan, DoGotoStart_SECM3DScan};
constexpr ScanModeProcs kMatrix{Matrix_Init_Parameters, DoStartScan_SECMMatrix, DoScan_SECMMatrix, DoGotoStart_SECMMatrix};
constexpr ScanModeProcs kTemplate{Template_Init_Parameters_SECMScan, DoStartScan_SECMTemplateScan,
                                  DoScan_SECMTemplateScan, DoGotoStart_SECMTemplateScan};
constexpr ScanModeProcs kConstDist{ConstDist_Init_Parameters, DoStartScan_SECMConstDist, DoScan_SECMConstDist,
                                   DoGotoStart_SECMConstDist};
constexpr ScanModeProcs kSFMatrix{SF_Matrix_Init_Parameters, DoStartScan_SECM_SF_Matrix, DoScan_SECM_SF_Matrix,
                                  DoGotoStart_SECM_SF_Matrix};
constexpr ScanModeProcs kFast3D{FastScan3D_Init_Parameters, DoStartScan_SECMFast3D, DoScan_SECMFast3D,
                                DoGotoStart_SECMFast3D};
constexpr ScanModeProcs kFastMatrix{FastMatrix_Init_Parameters, DoStartScan_SECMFastMatrix, DoScan_SECMFastMatrix,
                                    DoGotoStart_SECMFastMatrix};
constexpr ScanModeProcs kFastCD3D{Fast_CD_3D_Init_Parameters, DoStartScan_SECMFast_CD_3D, DoScan_SECMFast_CD_3D,
                                  DoGotoStart_SECMFast_CD_3D};
constexpr ScanModeProcs kFastCDMatrix{Fast_CD_Matrix_Init_Parameters, DoStartScan_SECMFast_CD_Matrix,
                                      DoScan_SECMFast_CD_Matrix, DoGotoStart_SECMFast_CD_Matrix};
constexpr ScanModeProcs kZTrack{ZTrack3D_Init_Parameters, DoStartScan_SECMZTrack3D, DoScan_SECMZTrack3D,
                                DoGotoStart_SECMZTrack3D};

}  // namespace

// Maps a mode number to its entry. Numbers 0, 9, 10 and anything above 17 fall to the default, so
// for example mode 10 gets the all-null entry.
const ScanModeProcs& ModeProcs_SECMScan(uint8_t mode) {
  switch (mode) {
    case 1: return kTipDown;
    case 2: return kLine;
    case 3: return kDepth;
    case 4: return k3D;
    case 5: return kMatrix;
    case 6: return kTemplate;
    case 7: return kConstDist;
    case 8: return kSFMatrix;
    // Modes 11 and 12 come after the gap at 9 and 10, and modes 13 to 17 follow them.
    case 11: return kPullup;
    case 12: return kTriggeredTD;
    case 13: return kFast3D;
    case 14: return kFastMatrix;
    case 15: return kFastCD3D;
    case 16: return kFastCDMatrix;
    case 17: return kZTrack;
    default: return kNone;
  }
}
