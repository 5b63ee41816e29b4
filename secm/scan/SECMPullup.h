// The pull-up (scan mode 11): the Z piezo withdraws (or advances) the probe
// over a height at a speed while the real-time controller samples up to
// three inputs into one sweep, point by point from one end of the traces to
// the other; point 0 always holds the lower end. The stop sets the piezo to
// the end of the movement; the return to the start relaxes it back to where
// the scan started.
#pragma once
#include <cstdint>

struct TraceRecord;

struct PullUpParams {
  double Height;      // µm
  double Speed;       // µm/s, the sign is the direction
  double ReturnZ;     // Z piezo at the start (µm): target of the go-back
  double StartZ;      // Z piezo at the start (µm): base of the end position
  double Direction;   // +1 or -1
  int32_t Samples;
  int32_t SampleCount;
  uint8_t Input1, Input2, Input3;  // first from 0, others from 1 (0 none)
};
extern PullUpParams ScanParam_SECMPullup;
// The trace point written next.
extern int32_t StoreWritePos_SECMPullup;

void InitModule_SECMPullup();

bool DoStartScan_SECMPullup();
void DoScan_SECMPullup();
void DoStopScan_SECMPullup();
void DoGotoStart_SECMPullup();

// Stores count sample triples (raw readings of traces 1, 2, 3) into traces
// (as many as the scan records) from the present write position on, in the
// direction of the speed; triples beyond the remaining points are dropped.
// FALSE at the first point that could not be stored.
bool StoreTriples_SECMPullup(const float (*triples)[3], int32_t count, TraceRecord* const traces[3]);
