#include "secm/scan/SECMAq.h"

#include "state/StimBase.h"

bool Scanning_SECMAq = false;

void InitModule_SECMAq() { Scanning_SECMAq = false; }
void Shutdown_SECMAq() { Stop_SECMAq(); }

void Stop_SECMAq() {
  if (State_StimBase.Acquiring && Scanning_SECMAq) {
    State_StimBase.Acquiring = false;
    State_StimBase.SECMAqRunning = false;
  }
  Scanning_SECMAq = false;
}

// Until scans create their sweeps there is nothing to store or analyse.
void WriteTraceToDisk_SECMAq(int32_t, int32_t) {}
bool UpdateOnlineAnalysis_SECMAq() { return false; }
