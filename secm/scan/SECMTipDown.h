// The tip-down (scan mode 1): the probe approaches the sample along Z under
// the real-time controller while up to three inputs are sampled, and stops
// by itself when the first input leaves a band around its value at the
// start. With "ZZ + Z" the piezo approaches in strokes of a fixed height
// and is drawn back between strokes while the ZZ motor follows. The curve
// is sweep 1 of a new series; its newest point is always point 0, so that
// x is the distance back from the latest position.
#pragma once
#include <cstdint>

struct TraceRecord;

struct TipDownParams {
  double StartZZ;      // ZZ motor when the sweep was made (µm): go-back target
  double Height;       // piezo travel of one stroke (µm)
  double StartZ;       // Z piezo when the sweep was made: end of each draw-back
  double ReturnZ;      // Z piezo when the sweep was made: go-back target
  double Speed;        // µm/s, the sign is the direction
  double Reference;    // first input when the sweep was made
  double Accuracy[2];  // half-width of the band: [0] % of the reference, [1] absolute
  uint8_t BreakKind;   // 0 "in %", 1 "Delta"
  int32_t Samples;     // points of a stroke and of the traces
  int32_t SampleCount; // points of the present stroke
  bool Rolling;        // from the second stroke on
  uint8_t Input1, Input2, Input3;  // first from 0, others from 1 (0 none)
};
extern TipDownParams ScanParam_SECMTipDown;

void InitModule_SECMTipDown();

// The start refuses fewer than 2 points and a height that is no distance
// (an alert); FALSE then, and the engine stops the scan.
bool DoStartScan_SECMTipDown();
void DoScan_SECMTipDown();
void DoGotoStart_SECMTipDown();

// The stop band around reference of a break kind (0: accuracy[0] percent
// of the reference's magnitude, 1: accuracy[1] as it stands).
void StopBand_SECMTipDown(double reference, uint8_t kind, const double accuracy[2], double& lower, double& upper);
// Stores count sample triples of the stroke into traces (as many as the
// scan records): the first stroke from the last point towards point 0,
// later strokes at point 0 with the older points moved up (the oldest drop
// out). Triples beyond the stroke's points are dropped.
void StoreTriples_SECMTipDown(const float (*triples)[3], int32_t count, TraceRecord* const traces[3]);
// The curve as the scan ends: a first stroke that ended before its last
// point (the surface found, or the user's Stop) holds its points at the far
// end of the traces; they move to the front, the newest at point 0, and the
// traces keep only them. Called by the engine's stop before it stores them.
void EndCurve_SECMTipDown();
