// The raster scans: the 3D scan (scan mode 4) images an area line by line
// along the XX motor, one line per step of the YY motor, and corrects the
// tilt of the sample in X and Y with the Z piezo; the depth scan (scan
// mode 3, SECMDepthScan.h) is its twin in the vertical plane, one line per
// step of the ZZ motor downwards, without correction. Each line is sampled
// by the real-time controller like a 2D line and stored as one sweep; the
// image is one series, in a new group when the data file stores.
//
// States per line: 7 (XX to the line's start), 6 (wait, Z correction), 8
// (YY or ZZ to the line), 1 (wait, next sweep), 5 (line start), 2 (the
// line's samples); 4 starts a cycle, 3 holds; 16 to 18 return to the start.
#pragma once
#include <cstdint>

struct RasterScanParams {
  double startTime;         // SECM timer (s) when the scan started
  double xWidth;            // µm along XX
  double yWidth;            // µm along YY (depth scan: the depth along ZZ)
  double speed;             // µm/s, the sign is the first line's direction
  double xSlope, ySlope;    // Z µm per µm of XX and YY (depth scan: 0)
  double yResolution;       // µm per line, for the stored scan record
  double zStart;            // Z piezo position at the set-up
  double xxStart, yyStart, zzStart;
  double lineWait;          // s before each line
  int32_t xSamples;         // N
  int32_t lines;            // lines per cycle
  int32_t samplesDone;      // of the current line
  int32_t line;             // current line, 0-based; -1 before a cycle's first
  int32_t cycles, cycle;
  int32_t writePos;         // trace position of the sample being stored
  bool reverse;             // the current line runs against +XX
  bool alternate;           // lines alternate in direction
  uint8_t codes[3];         // trace codes 1..3
};
extern RasterScanParams ScanParam_SECM3DScan;

// The Z corrections of the next XX and YY moves and whether each comes
// after its move (a correction that lowers the probe) or before it.
extern double x_slope_inc_4, y_slope_inc_5;
extern bool x_slope_after_XX_2, y_slope_after_YY_3;

void InitModule_SECM3DScan();

void DoGotoStart_SECM3DScan();
bool DoStartScan_SECM3DScan();
void DoScan_SECM3DScan();
void DoStopScan_SECM3DScan();

// The XX position where the next line starts, and where XX goes after the
// last line of a cycle.
double NextLineXX_SECM3DScan(const RasterScanParams& p);
double FinalXX_SECM3DScan(const RasterScanParams& p);

// ---- shared with the depth scan ---------------------------------------------
// The raster machine of both modes; depth TRUE steps ZZ downwards, corrects
// nothing and uses the depth scan's texts and record.
namespace raster_scan {
bool Start(bool depth);
void Step(bool depth);
void GotoStart(bool depth);
}  // namespace raster_scan
