// The template scan (scan mode 6): the motor stage visits, one after the
// other, the points of a position template read from an HP-GL file
// (SECMHPGL.h), and runs a protocol of the pool at each as a subroutine of
// the protocol runner; the protocol's own acquisitions record the data,
// each series with the point's position in its stored scan record. Before
// every lateral move the probe is lifted by one tip diameter; at the point
// it is lowered onto a sample plane tilted by the window's two slopes. The
// mode records nothing itself; a pass over the template makes a new group
// named after the template file.
//
// States per point: 6 (lift), 7 (lateral move), 2 (lowering), 1 (the
// protocol starts), 4 (the protocol runs), 5 while a move is issued;
// 18 and 19 return to the template's origin.
#pragma once
#include <cstdint>

struct TemplateScanParams {
  double speed;                                 // µm/s, kept for the window (moves run at the default speed)
  double slopeX, slopeY;                        // Z rise per unit of X and of Y
  double originXX, originYY, originZZ, originFF;  // µm, motor set points at the start: point (0, 0, 0)
  double drawbackZZ;                            // µm, ZZ target of the last lift
  double hpglScale, minIncrement;               // for the stored scan record
  int32_t positionCount;                        // points of a pass, at most those stored
  int32_t positionIndex;                        // point being visited, from 0
  int32_t cycles, cycleCount;
  bool protocolStarted;                         // the point's protocol started and has not ended
  char protocolName[41];
  char templateFile[256];
};
extern TemplateScanParams ScanParam_SECMTemplateScan;

// The Positions window redrawn with the probe where it stands now (its
// owner installs it; until then nothing is drawn).
using DrawPositionProc_SECMTemplateScan = void (*)();
extern DrawPositionProc_SECMTemplateScan DrawPosition_SECMTemplateScan;

void InitModule_SECMTemplateScan();

bool DoStartScan_SECMTemplateScan();
void DoScan_SECMTemplateScan();
void DoGotoStart_SECMTemplateScan();
void DoStopScan_SECMTemplateScan();

// The window's values taken again and Z of every template point computed
// on the tilted plane; FALSE (with an alert) when a point has no position.
bool RecomputeZZPositions_SECMTemplateScan();
