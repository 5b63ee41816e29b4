// The stored scan record of the series a scan records.
#include <cstring>

#include "dialogs/Alert.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/scan/SECM2DScan.h"
#include "secm/scan/SECMScan.h"

// The last record built, kept after each call to the builder.
SECMScanRecord StoreParams_SECMScan{};

void ResetStoreParams() { ResetScanRecord_SECMFiles(StoreParams_SECMScan); }

// Starts from a value-initialised record, so any field a mode does not set keeps its initial
// value.
SECMScanRecord GetStoreParams_SECMScan() {
  SECMScanRecord r{};
  // Copies three letters and the terminating zero.
  std::memcpy(r.Tag, "SCM", 4);
  const int32_t* dir = HW_SECMGlobal.AxisSign;
  // An offset of 500 with axis sign -1 gives -(500 × 1e-6 × -1) = 5e-4.
  r.XOrigin = -(xxpos_offset_SECMGlobal * 1e-6 * dir[0]);
  r.YOrigin = -(yypos_offset_SECMGlobal * 1e-6 * dir[1]);
  r.ZOrigin = -(zzpos_offset_SECMGlobal * 1e-6 * dir[2]);
  r.OperationMode = ScanParam_SECMScan.CDOperationMode;
  r.RegulationInput = ScanParam_SECMScan.CDRegulationInput;
  r.CDAmplitude = ScanParam_SECMScan.SFAmplitude;
  r.CDFrequency = ScanParam_SECMScan.SFFrequency;
  r.ScanAxis = 1;
  const uint8_t mode = ScanParam_SECMScan.ScanMode;
  // A mode beyond the array reads record 0.
  const ScanModeParams& p = ModeParams_SECMScan[mode < kScanModes_SECMScan ? mode : 0];
  const double speed = 1e-6 * SpeedAndDirection_SECMScan;
  // One X step of a line; a line of fewer than two samples has none.
  const double xIncrement = p.xSamples > 1 ? p.xWidth / double(p.xSamples - 1) * 1e-6 : 0.0;
  const uint16_t matrixX = MatrixXIndex_SECMFiles(p.xSamples, p.point, p.reversed);
  const uint16_t matrixY = p.line >= 1 && p.line <= 65536 ? uint16_t(p.line - 1) : 0;
  auto constDist = [&] {
    r.ScanAlternate = p.alternate;
    r.YIncrement = 1e-6 * p.yResolution;
    r.XIncrement = xIncrement;
    r.BreakAfterDelta = p.breakAfterDelta;
    r.PullUpDistance = p.pullUpDistance;
    r.PiezoStepSize = p.piezoStepSize;
    r.MeasureInterval = p.measureInterval;
    r.CDSlopeDistance = p.slopeDistance;
    r.CDDistance = p.cdDistance;
  };
  auto raster = [&] {
    r.ScanAlternate = p.alternate;
    r.XSlope = p.xSlope;
    r.YSlope = p.ySlope;
    r.YIncrement = 1e-6 * p.yResolution;
    r.XIncrement = xIncrement;
  };
  switch (mode) {
    case 1:
    case 11:
      r.ScanAxis = 4;
      r.ScanSpeed = speed;
      if (mode == 1) r.StopLevel = p.stopLevel;
      break;
    case 2: {
      const Scan2DParams& line = ScanParam_SECM2DScan;
      const uint8_t axis = ScanParam_SECMScan.ScanAxis;
      // An axis above 4 is stored as 1. Axis 0 also records no speed.
      r.ScanAxis = axis <= 4 ? axis : 1;
      r.XSlope = line.slope;
      r.XIncrement = line.samples > 1 ? line.width / double(line.samples - 1) * 1e-6 : 0.0;
      r.ScanSpeed = axis == 0 ? 0.0 : speed;
      break;
    }
    case 3:
      r.ScanAlternate = p.alternate;
      r.YIncrement = 1e-6 * p.yResolution;
      r.XIncrement = xIncrement;
      r.LineWait = p.lineWait;
      r.ScanSpeed = speed;
      break;
    case 4:
    case 13:
      raster();
      r.LineWait = p.lineWait;
      // The fast 3D mode times its steps and stores no speed.
      r.ScanSpeed = mode == 4 ? speed : 0.0;
      break;
    case 5:
    case 14:
      raster();
      r.MatrixXIndex = matrixX;
      r.MatrixYIndex = matrixY;
      r.ScanSpeed = mode == 5 ? speed : 0.0;
      break;
    case 6:
      r.XSlope = p.xSlope;
      r.YSlope = p.ySlope;
      r.HPGLScaling = SECMSettings_SECMGlobal.HPGLScale;
      r.MinIncrement = 1e-6 * SECMSettings_SECMGlobal.MinIncrement;
      r.ScanSpeed = 0.0;
      break;
    case 7:
    case 8:
    case 15:
    case 16:
      constDist();
      r.ScanSpeed = mode == 15 ? 0.0 : speed;
      if (mode == 7 || mode == 8) r.CollisionPrevention = p.collisionPrevention;
      if (mode == 8 || mode == 16) {
        r.MatrixXIndex = matrixX;
        r.MatrixYIndex = matrixY;
      }
      break;
    case 10:
      r.ScanAxis = 5;
      // This speed comes from the mode's record without the 1e-6 scaling used elsewhere.
      r.ScanSpeed = p.speed;
      break;
    case 17:
      r.ScanAlternate = p.alternate;
      // The tracking mode stores its own record's speed, scaled, rather than the window's.
      r.ScanSpeed = 1e-6 * p.speed;
      r.TrackSetPoint = p.trackSetPoint;
      r.TrackSlope = p.trackSlope;
      r.TrackKp = p.trackKp;
      break;
    default:
      // An unknown mode still gets its start positions filled and the record stored.
      OK_Alert(StrIn::C("unknown scan mode!"));
      break;
  }
  // Modes 0, 9 and 12 and any mode beyond the array leave ScanMode at its initial value.
  if (mode != 0 && mode != 9 && mode != 12 && mode < kScanModes_SECMScan) r.ScanMode = mode;
  // X and Y add both motor position sets and the drift compensation. Z adds only the two position
  // sets.
  r.XStart = 1e-6 * (motor_xxpos_SECMGlobal + motor_xpos_SECMGlobal + motor_x_drift_comp_SECMGlobal);
  r.YStart = 1e-6 * (motor_yypos_SECMGlobal + motor_ypos_SECMGlobal + motor_y_drift_comp_SECMGlobal);
  r.ZStart = 1e-6 * (motor_zzpos_SECMGlobal + motor_zpos_SECMGlobal);
  StoreParams_SECMScan = r;
  return r;
}
