// The scan modes as the dispatcher reaches them. A mode whose module is not
// there yet takes no parameters, does not start (so the scan stops at once
// and a waiting protocol goes on), has no steps, and its return to the start
// ends at once where the probe stands.
#include "secm/scan/SECMScan.h"

namespace {

void NoParameters() {}
bool NoStart() {
  if (ScanParam_SECMScan.ScanMode != 1) StopScan_SECMScan();
  return false;
}
void NoStep() {}
void NoGoBack() {
  SECM_Event_GoBackDone_SECMScan();
  InitialStartReached_SECMScan();
}

constexpr ScanModeProcs kNone{nullptr, nullptr, nullptr, nullptr};
constexpr ScanModeProcs kNotBuilt{NoParameters, NoStart, NoStep, NoGoBack};

}  // namespace

const ScanModeProcs& ModeProcs_SECMScan(uint8_t mode) {
  switch (mode) {
    case 1:
    case 2:
    case 3:
    case 4:
    case 5:
    case 6:
    case 7:
    case 8:
    case 11:
    case 12:
    case 13:
    case 14:
    case 15:
    case 16:
    case 17:
      return kNotBuilt;
    default:
      return kNone;
  }
}
