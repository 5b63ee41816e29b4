// The triggered tip-down (scan mode 12): the ZZ motor steps down point by
// point and the first input is read at each point into one trace, from its
// last point (the start) down to point 0. No window offers it: a caller
// sets the scan mode, fills the record and starts it.
#pragma once
#include <cstdint>

struct TriggeredTipDownParams {
  double Height;    // µm, the whole approach
  double Speed;     // µm/s; only bounds the number of steps
  double StartZZ;   // ZZ motor at the first point (µm): go-back target
  int32_t Samples;  // steps; the trace has one point more
  int32_t WritePos; // trace point written next
  int32_t Count;    // points measured
  uint8_t Input1, Input2, Input3;
};
extern TriggeredTipDownParams ScanParam_SECMTriggeredTD;

void InitModule_SECMTriggeredTD();

// FALSE when the start was refused (the scan is stopped then).
bool DoStartScan_SECMTriggeredTD();
void DoScan_SECMTriggeredTD();
// Controller LED off, the trace stored, the engine's stop.
void DoStopScan_SECMTriggeredTD();
void DoGotoStart_SECMTriggeredTD();
