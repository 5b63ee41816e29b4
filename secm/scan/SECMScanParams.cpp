// The scan modes' parameter records: what the Scan window hands each mode
// when a scan starts, the records' values when the window is built, and the
// estimate of a scan's duration.
#include <cmath>
#include <cstring>

#include "secm/instrument/SECMGlobal.h"
#include "secm/scan/SECM2DScan.h"
#include "secm/scan/SECMScan.h"

namespace {

// Shorthand for the Scan window's bound values, which every Init procedure reads.
ScanControls& W() { return Controls_SECMScan; }

// Selects the mode as a side effect before returning its record, so each Init procedure also makes
// its mode the current one. The index is not checked against the record array.
ScanModeParams& Record(uint8_t mode) {
  ScanParam_SECMScan.ScanMode = mode;
  return ModeParams_SECMScan[mode];
}

// Trace 1 keeps its input mode, traces 2 and 3 their channel number.
void Codes(uint8_t codes[3]) {
  // Input 0 or 1 gives code 0, and input 3 gives code 2. Traces 2 and 3 are copied unchanged.
  codes[0] = uint8_t(inChan_SECMScan[0] >= 1 ? inChan_SECMScan[0] - 1 : 0);
  codes[1] = inChan_SECMScan[1];
  codes[2] = inChan_SECMScan[2];
}

// The set positions on all four axes at the moment of the call become the scan's start.
void Starts(ScanModeParams& p) {
  p.xxStart = xx_sollpos_SECMGlobal;
  p.yyStart = yy_sollpos_SECMGlobal;
  p.zzStart = zz_sollpos_SECMGlobal;
  p.ffStart = ff_sollpos_SECMGlobal;
}

void Protocol(ScanModeParams& p) {
  // The buffer is zeroed first and at most its size less one characters are copied, so the name
  // always ends in a zero, even when the window's name fills the buffer.
  std::memset(p.protocolName, 0, sizeof p.protocolName);
  std::memcpy(p.protocolName, W().protocolName, strnlen(W().protocolName, sizeof p.protocolName - 1));
}

// The common part of the raster modes: widths, counts, resolution.
void Raster(ScanModeParams& p) {
  p.xWidth = W().xWidth;
  p.yWidth = W().yWidth;
  p.xSamples = W().xSamples;
  p.ySamples = W().ySamples;
  p.yResolution = W().yResolution;
  // Point and line counters begin at 0 for each raster mode that calls this.
  p.point = p.line = 0;
}

}  // namespace

void TipDown_Init_Parameters() {
  ScanModeParams& p = Record(1);
  p.speed = SpeedAndDirection_SECMScan;
  p.xSamples = W().xSamples;
  p.xWidth = W().xWidth;
  Codes(p.codes);
  p.stopLevel = W().stopLevel;
  // Approach mode 1 scans on axis 3, and any other approach mode scans on axis 4.
  ScanParam_SECMScan.ScanAxis = W().approachMode == 1 ? 3 : 4;
}

void Pullup_Init_Parameters() {
  ScanModeParams& p = Record(11);
  ScanParam_SECMScan.ScanAxis = 4;
  p.xWidth = W().xWidth;
  p.xSamples = W().xSamples;
  p.speed = SpeedAndDirection_SECMScan;
  p.zStart = motor_zpos_SECMGlobal;
  Codes(p.codes);
}

void Scan2D_Init_Parameters() {
  ScanParam_SECMScan.ScanMode = 2;
  Scan2DParams& p = ScanParam_SECM2DScan;
  // An axis mode above 4 falls back to 1, and the same axis is written both to the shared scan
  // state and to record 2.
  const uint8_t axis = uint8_t(W().axisMode <= 4 ? W().axisMode : 1);
  ScanParam_SECMScan.ScanAxis = axis;
  ModeParams_SECMScan[2].axis = axis;
  p.speed = SpeedAndDirection_SECMScan;
  p.samples = W().xSamples;
  p.width = W().xWidth;
  p.samplesDone = 0;
  p.speedError = 0.0;
  p.zStart = motor_zpos_SECMGlobal;
  Codes(p.codes);
  // Axis 0 has no start and no slope. Axes 1 and 2 start at the X or Y set position and take that
  // axis's slope. Axis 3 starts at ZZ. Axis 4 starts at the motor Z position with slope 1.
  switch (axis) {
    case 0:
      p.axisStart = 0.0;
      p.slope = 0.0;
      break;
    case 1:
      p.axisStart = xx_sollpos_SECMGlobal;
      p.slope = W().xSlope;
      break;
    case 2:
      p.axisStart = yy_sollpos_SECMGlobal;
      p.slope = W().ySlope;
      break;
    case 3:
      p.axisStart = zz_sollpos_SECMGlobal;
      p.slope = 0.0;
      break;
    default:
      p.axisStart = motor_zpos_SECMGlobal;
      p.slope = 1.0;
      break;
  }
}

void DepthScan_Init_Parameters() {
  ScanModeParams& p = Record(3);
  p.speed = SpeedAndDirection_SECMScan;
  // Reversed whenever the speed is not positive: -10, 0 and NaN all give true.
  p.reversed = !(p.speed > 0.0);
  p.yResolution = W().yResolution;
  p.lineWait = W().lineWait;
  Starts(p);
  p.zStart = motor_zpos_SECMGlobal;
  p.xWidth = W().xWidth;
  p.yWidth = W().yWidth;
  p.xSamples = W().xSamples;
  p.ySamples = W().ySamples;
  p.alternate = W().alternate;
  p.line = 0;
  Codes(p.codes);
}

void Scan3D_Init_Parameters() {
  // Record 3 is filled first and then copied whole into record 4, so both end up equal apart from
  // the slopes. The current mode ends as 4 because Record(4) runs last.
  DepthScan_Init_Parameters();
  ScanModeParams& p = Record(4);
  p = ModeParams_SECMScan[3];
  p.xSlope = W().xSlope;
  p.ySlope = W().ySlope;
}

void Matrix_Init_Parameters() {
  ScanModeParams& p = Record(5);
  Raster(p);
  p.speed = SpeedAndDirection_SECMScan;
  Starts(p);
  // The Z start here leaves out the Z drift compensation, unlike the depth and 3D modes.
  p.zStart = motor_zpos_SECMGlobal - motor_z_drift_comp_SECMGlobal;
  // A speed of 10 keeps the window's slopes and -10 inverts both. A speed of 0 counts as negative.
  const double sign = p.speed > 0.0 ? 1.0 : -1.0;
  p.xSlope = sign * W().xSlope;
  p.ySlope = sign * W().ySlope;
  p.alternate = W().alternate;
  Protocol(p);
}

void Template_Init_Parameters_SECMScan() {
  ScanModeParams& p = Record(6);
  // Only the magnitude of the speed is kept. The sample count comes from the window's total
  // samples, and the line counter starts at 1 rather than 0.
  p.speed = std::fabs(SpeedAndDirection_SECMScan);
  Starts(p);
  p.xSamples = W().totalSamples;
  p.xSlope = W().xSlope;
  p.ySlope = W().ySlope;
  p.point = 0;
  p.line = 1;
  Protocol(p);
}

void ConstDist_Init_Parameters() {
  ScanModeParams& p = Record(7);
  Raster(p);
  p.speed = SpeedAndDirection_SECMScan;
  Starts(p);
  p.zStart = motor_zpos_SECMGlobal - motor_z_drift_comp_SECMGlobal;
  p.alternate = W().alternate;
  p.collisionPrevention = W().collision;
  p.cdDistance = W().distance;
  // Traces 2 and 3 get the fixed codes 7 and 8 instead of the window's channels.
  p.codes[0] = uint8_t(inChan_SECMScan[0] >= 1 ? inChan_SECMScan[0] - 1 : 0);
  p.codes[1] = 7;
  p.codes[2] = 8;
}

void SF_Matrix_Init_Parameters() {
  ScanModeParams& p = Record(8);
  Raster(p);
  p.speed = SpeedAndDirection_SECMScan;
  Starts(p);
  p.zStart = motor_zpos_SECMGlobal - motor_z_drift_comp_SECMGlobal;
  p.alternate = W().alternate;
  p.collisionPrevention = W().collision;
  p.cdDistance = W().distance;
  Protocol(p);
}

void FastScan3D_Init_Parameters() {
  ScanModeParams& p = Record(13);
  Raster(p);
  p.stepTime = W().stepTime;
  p.xSlope = W().xSlope;
  p.ySlope = W().ySlope;
  p.lineWait = W().lineWait;
  p.zStart = motor_zpos_SECMGlobal;
  p.zzStart = zz_sollpos_SECMGlobal;
  p.alternate = W().alternate;
  Codes(p.codes);
}

void FastMatrix_Init_Parameters() {
  ScanModeParams& p = Record(14);
  Raster(p);
  p.stepTime = W().stepTime;
  p.zStart = motor_zpos_SECMGlobal - motor_z_drift_comp_SECMGlobal;
  // Both slopes are always inverted here, whatever the speed's sign.
  p.xSlope = -W().xSlope;
  p.ySlope = -W().ySlope;
  p.alternate = W().alternate;
  Protocol(p);
}

void Fast_CD_3D_Init_Parameters() {
  ScanModeParams& p = Record(15);
  Raster(p);
  p.stepTime = W().stepTime;
  p.zStart = motor_zpos_SECMGlobal - motor_z_drift_comp_SECMGlobal;
  p.alternate = W().alternate;
  p.cdDistance = W().distance;
  p.codes[0] = uint8_t(inChan_SECMScan[0] >= 1 ? inChan_SECMScan[0] - 1 : 0);
  p.codes[1] = 7;
  p.codes[2] = 8;
}

void Fast_CD_Matrix_Init_Parameters() {
  ScanModeParams& p = Record(16);
  Raster(p);
  p.stepTime = W().stepTime;
  p.zStart = motor_zpos_SECMGlobal - motor_z_drift_comp_SECMGlobal;
  p.alternate = W().alternate;
  p.cdDistance = W().distance;
  Protocol(p);
}

void ZTrack3D_Init_Parameters() {
  ScanModeParams& p = Record(17);
  p.codes[0] = uint8_t(inChan_SECMScan[0] >= 1 ? inChan_SECMScan[0] - 1 : 0);
  const uint8_t r = ScanParam_SECMScan.CDRegulationInput;
  // With regulation input 2 and first channel 3, the codes are 2, 7, 0. With regulation input 2
  // and first channel 1, they are 0, 3, 7.
  if (r + 1 == inChan_SECMScan[0]) {
    p.codes[1] = 7;
    p.codes[2] = 0;
  } else {
    p.codes[1] = uint8_t(r + 1);
    p.codes[2] = 7;
  }
  p.speed = SpeedAndDirection_SECMScan;
  p.reversed = !(p.speed > 0.0);
  p.yResolution = W().yResolution;
  p.lineWait = W().lineWait;
  Starts(p);
  p.zStart = motor_zpos_SECMGlobal;
  p.xWidth = W().xWidth;
  p.yWidth = W().yWidth;
  p.xSamples = W().xSamples;
  p.ySamples = W().ySamples;
  // Always alternating, whatever the window says.
  p.alternate = true;
  p.line = 0;
}

void SetDefaultParameters_SECMScan() {
  struct Default {
    uint8_t mode;
    double width, yWidth;
    int32_t xSamples, ySamples;
    double speed;
  };
  // The tip-down row uses half the Z piezo range as its width. Its speed of -10 is the only
  // negative default, and the fast modes default to speed 0.
  const double half = 0.5 * HW_SECMGlobal.ZPiezoRange;
  for (const Default& d : {Default{1, half, 0, 0, 0, -10}, Default{11, 1, 0, 1001, 0, 1},
                           Default{3, 100, 10, 1001, 11, 10}, Default{4, 100, 100, 1001, 11, 10},
                           Default{5, 100, 0, 11, 11, 10}, Default{6, 0, 0, 0, 0, 10},
                           Default{7, 100, 0, 11, 11, 10}, Default{8, 100, 0, 11, 11, 10},
                           Default{13, 10, 10, 101, 11, 0}, Default{14, 10, 10, 11, 11, 0},
                           Default{15, 10, 10, 11, 11, 0}, Default{16, 10, 10, 11, 11, 0},
                           Default{17, 100, 100, 1001, 11, 10}}) {
    ScanModeParams& p = ModeParams_SECMScan[d.mode];
    p.xWidth = d.width;
    p.yWidth = d.yWidth;
    p.xSamples = d.xSamples;
    p.ySamples = d.ySamples;
    p.speed = d.speed;
  }
  // Fields the table has no column for are set one by one after the loop.
  ModeParams_SECMScan[1].stopLevel = 10.0;
  ModeParams_SECMScan[1].breakAfterDelta = 1e-9;
  ModeParams_SECMScan[7].collisionPrevention = ModeParams_SECMScan[8].collisionPrevention = true;
  ModeParams_SECMScan[15].stepTime = 0.05;
  // The line scan keeps its defaults in its own record rather than in mode record 2.
  ScanParam_SECM2DScan.width = 100.0;
  ScanParam_SECM2DScan.samples = 1001;
}

// Returns false for a mode it cannot estimate. Modes 5, 6, 8, 14 and 16 return true with zero
// seconds.
bool ExperimentTime_SECMScan(uint8_t mode, double& seconds) {
  const ScanControls& w = W();
  const double W_ = w.xWidth, H = w.yWidth, v = std::fabs(SpeedAndDirection_SECMScan);
  const double nx = w.xSamples, ny = w.ySamples, cycles = w.cycles, t = w.stepTime;
  // A mode beyond the array reads record 0. Every such mode still reaches the default case and
  // returns false.
  const ScanModeParams& cd = ModeParams_SECMScan[mode < kScanModes_SECMScan ? mode : 0];
  // Pull-up steps per point, for example 10 / 0.5 = 20. A step size of zero or below gives 0 and
  // avoids the division.
  const double k = cd.piezoStepSize > 0.0 ? std::round(cd.pullUpDistance / cd.piezoStepSize) : 0.0;
  const double m = cd.measureInterval;
  switch (mode) {
    case 4: {
      const double back = w.alternate ? 0.0 : W_ / SECMSettings_SECMGlobal.DefaultSpeed;
      // Width 100, speed 10, alternate on, line wait 0.5, 11 lines and 1 cycle give (10 + 0 + 0.5)
      // × 11 = 115.5.
      seconds = (W_ / v + back + w.lineWait) * ny * cycles;
      return true;
    }
    case 7: seconds = (nx * ny * k * m + W_ / v * ny) * cycles; return true;
    // Step time 0.05, 101 samples, 11 lines, alternate off and line wait 1 give (5.05 + 1) × 11 =
    // 66.55. Cycles are not counted here.
    case 13: seconds = (t * nx + (w.alternate ? 0.0 : w.lineWait)) * ny; return true;
    case 15: seconds = (nx * ny * k * m + nx * ny * t) * cycles; return true;
    // One pass of every line plus a single traverse of the height, with no cycles.
    case 17: seconds = W_ / v * ny + H / v; return true;
    case 5:
    case 6:
    case 8:
    case 14:
    case 16: seconds = 0.0; return true;
    default: return false;
  }
}
