// The 2D scan (scan mode 2): one line along one axis (XX, YY or ZZ motor,
// the Z piezo) or along time, sampled by the real-time controller into one
// sweep of up to three traces. A state machine: state 1 stores the sample
// triples that arrived since the last step; states 16 to 18 return the
// probe to the line's start.
#pragma once
#include <cstdint>

struct TraceRecord;

struct Scan2DParams {
  double startTime;   // SECM timer (s) when the line started
  double width;       // µm; seconds for the time axis
  double speed;       // µm/s, the sign is the direction; 1 for the time axis
  double zStart;      // Z piezo position at the set-up (µm)
  double axisStart;   // start of the scanned axis (µm); 0 for time
  double slope;       // Z correction per µm of travel
  double speedError;  // % of the measured line duration against the nominal
  int32_t samples;    // N
  int32_t samplesDone;
  uint8_t codes[3];   // trace 1: the input mode; traces 2, 3: input mode + 1, 0 none
};
extern Scan2DParams ScanParam_SECM2DScan;
// The trace position of the next sample.
extern int32_t StoreWritePos_2;

void InitModule_SECM2DScan();

// The mode interface.
void DoGotoStart_SECM2DScan();
bool DoStartScan_SECM2DScan();
void DoScan_SECM2DScan();
void DoStopScan_SECM2DScan();

// Stores count sample triples (raw readings of traces 1, 2, 3) of the line
// into traces (as many as the scan records), from StoreWritePos_2 on in the
// direction of the speed; triples beyond the line's N samples are dropped.
// FALSE when a sample could not be stored.
bool StoreTriples_SECM2DScan(const float (*triples)[3], int32_t count, TraceRecord* const traces[3]);
