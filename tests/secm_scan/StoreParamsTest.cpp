// The stored scan record of a scan's series.
#include <cmath>

#include "secm/scan/SECM2DScan.h"
#include "secm_scan/SECMScanFixture.h"

// Reuses SECMScanFixture as it stands; each test sets the globals that GetStoreParams_SECMScan
// reads and then checks the record it builds.
class StoreParamsTest : public SECMScanFixture {};

TEST_F(StoreParamsTest, TwoDimensionalLine) {
  ScanParam_SECMScan.ScanMode = 2;
  ScanParam_SECMScan.CDOperationMode = 3;
  ScanParam_SECMScan.CDRegulationInput = 5;
  ScanParam_SECMScan.SFAmplitude = 0.02;
  SpeedAndDirection_SECMScan = -10.0;
  ScanParam_SECMScan.ScanAxis = 1;
  // A reference, so the width, samples and slope below land in the line scan's parameters that the
  // record reads.
  Scan2DParams& p = ScanParam_SECM2DScan;
  p.width = 100.0;
  p.samples = 101;
  p.slope = 0.01;
  HW_SECMGlobal.AxisSign[0] = -1;
  xxpos_offset_SECMGlobal = 250.0;
  motor_xxpos_SECMGlobal = 1000.0;
  motor_xpos_SECMGlobal = 2.0;
  motor_x_drift_comp_SECMGlobal = 0.5;
  const SECMScanRecord r = GetStoreParams_SECMScan();
  EXPECT_STREQ(r.Tag, "SCM");
  EXPECT_EQ(r.ScanMode, 2);
  EXPECT_EQ(r.ScanAxis, 1);
  EXPECT_EQ(r.OperationMode, 3);
  EXPECT_EQ(r.RegulationInput, 5);
  EXPECT_EQ(r.CDAmplitude, 0.02);
  // A width of 100 µm over 101 samples has 100 intervals, giving 1 µm, which the record holds in
  // metres as 1e-6.
  EXPECT_DOUBLE_EQ(r.XIncrement, 1e-6);
  // The speed of -10 µm/s is stored as -1e-5 m/s and keeps its sign.
  EXPECT_DOUBLE_EQ(r.ScanSpeed, -1e-5);
  EXPECT_EQ(r.XSlope, 0.01);
  EXPECT_DOUBLE_EQ(r.XOrigin, 250e-6);
  // The expected 1002.5 µm is the sum of motor_xxpos 1000, motor_xpos 2 and the drift compensation
  // 0.5, with AxisSign[0] at -1 not flipping it.
  EXPECT_DOUBLE_EQ(r.XStart, 1002.5e-6);
  EXPECT_EQ(r.YSlope, 0.0);
  // A line over time moves at no speed.
  ScanParam_SECMScan.ScanAxis = 0;
  EXPECT_EQ(GetStoreParams_SECMScan().ScanSpeed, 0.0);
  EXPECT_EQ(GetStoreParams_SECMScan().ScanAxis, 0);
  // A line of one sample has no step.
  p.samples = 1;
  // One sample has no interval between samples, and the record is expected to carry a step of 0.
  EXPECT_EQ(GetStoreParams_SECMScan().XIncrement, 0.0);
  // Mode 2 is a known mode, so building the record raised no alert.
  EXPECT_TRUE(TakeAlertTexts().empty());
}

TEST_F(StoreParamsTest, FieldsByMode) {
  struct Case {
    uint8_t mode;
    uint8_t axis;
    // Each flag says whether the record takes that value from the mode's parameters or leaves it
    // at 0.
    bool speed;      // the record carries the scan speed
    bool alternate;
    bool yIncrement;
    bool matrix;
  };
  for (const Case& c : {Case{1, 4, true, false, false, false}, Case{11, 4, true, false, false, false},
                        Case{3, 1, true, true, true, false}, Case{4, 1, true, true, true, false},
                        Case{13, 1, false, true, true, false}, Case{5, 1, true, true, true, true},
                        Case{14, 1, false, true, true, true}, Case{6, 1, false, false, false, false},
                        Case{7, 1, true, true, true, false}, Case{8, 1, true, true, true, true},
                        Case{15, 1, false, true, true, false}, Case{16, 1, true, true, true, true},
                        Case{10, 5, false, false, false, false}}) {
    SCOPED_TRACE(int(c.mode));
    ScanParam_SECMScan.ScanMode = c.mode;
    // 20 µm/s becomes 2e-5 m/s in the modes that carry a speed.
    SpeedAndDirection_SECMScan = 20.0;
    ScanModeParams& p = ModeParams_SECMScan[c.mode];
    p.alternate = true;
    // A yResolution of 2 µm gives a YIncrement of 2e-6 in the modes that carry one.
    p.yResolution = 2.0;
    p.xWidth = 50.0;
    p.xSamples = 11;
    p.point = 3;
    p.line = 4;
    p.reversed = true;
    p.collisionPrevention = true;
    const SECMScanRecord r = GetStoreParams_SECMScan();
    EXPECT_EQ(r.ScanMode, c.mode);
    EXPECT_EQ(r.ScanAxis, c.axis);
    if (c.mode != 10) {
      EXPECT_DOUBLE_EQ(r.ScanSpeed, c.speed ? 2e-5 : 0.0);
    }
    EXPECT_EQ(r.ScanAlternate, c.alternate);
    EXPECT_EQ(r.YIncrement, c.yIncrement ? 2e-6 : 0.0);
    // A point reached on a reversed line counts in the positive X direction.
    EXPECT_EQ(r.MatrixXIndex, c.matrix ? 7 : 0);
    EXPECT_EQ(r.MatrixYIndex, c.matrix ? 3 : 0);
    // Every case sets collisionPrevention, but only modes 7 and 8 are expected to copy it into the
    // record.
    EXPECT_EQ(r.CollisionPrevention, c.mode == 7 || c.mode == 8);
  }
  EXPECT_TRUE(TakeAlertTexts().empty());
}

TEST_F(StoreParamsTest, UnknownModeAndReset) {
  // Modes 0, 9, 12 and 200 match no scan mode, so the record falls back to mode 0 and axis 1.
  for (uint8_t mode : {uint8_t(0), uint8_t(9), uint8_t(12), uint8_t(200)}) {
    SCOPED_TRACE(int(mode));
    ScanParam_SECMScan.ScanMode = mode;
    motor_zzpos_SECMGlobal = 40.0;
    const SECMScanRecord r = GetStoreParams_SECMScan();
    EXPECT_EQ(TakeAlertTexts(), std::vector<std::string>{"unknown scan mode!"});
    EXPECT_EQ(r.ScanMode, 0);
    EXPECT_EQ(r.ScanAxis, 1);
    // ZStart still comes from the motor: 40 µm plus motor_zpos in µm, both converted to metres.
    EXPECT_DOUBLE_EQ(r.ZStart, 40e-6 + 1e-6 * motor_zpos_SECMGlobal);
  }
  // After the reset, the stored record holds the default tag, mode, axis and regulation input, and
  // a zero start.
  ResetStoreParams();
  EXPECT_STREQ(StoreParams_SECMScan.Tag, "SCM");
  EXPECT_EQ(StoreParams_SECMScan.ScanMode, 0);
  EXPECT_EQ(StoreParams_SECMScan.ScanAxis, 1);
  EXPECT_EQ(StoreParams_SECMScan.RegulationInput, 4);
  EXPECT_EQ(StoreParams_SECMScan.XStart, 0.0);
}
