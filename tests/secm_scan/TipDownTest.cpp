// The tip-down on the simulated microscope: the start's piezo relaxation
// and refusals, the stop band, the strokes' samples into the traces, the
// draw-back, the stops and the return.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "datafile/Pulsed.h"
#include "platform/secm/SECMSim.h"
#include "secm/scan/SECMTipDown.h"
#include "secm_scan/SECMScanFixture.h"

class TipDownTest : public SECMScanFixture {
 protected:
  // Fills each of the three traces with n NaNs, so slots that were never written can be seen. The
  // records point into the fixture's own vectors, which must stay alive and unresized while the
  // records are used.
  void Traces(int32_t n) {
    for (int32_t t = 0; t < 3; ++t) {
      data[t].assign(size_t(n), std::numeric_limits<float>::quiet_NaN());
      records[t] = TraceRecord{};
      records[t].TraceData = data[t].data();
      records[t].LoadedPoints = records[t].DataPoints = n;
      traces[t] = &records[t];
    }
  }
  // A stroke of n points, raw readings that are not scaled (shear-force
  // amplitude and phase).
  static void Stroke(int32_t n, bool rolling) {
    // Mode 1 with three channels and a count of 0, so that StoreTriples_SECMTipDown writes the
    // stroke from its start.
    ScanParam_SECMScan.ScanMode = 1;
    ScanParam_SECMScan.ChannelCount = 3;
    TipDownParams& p = ScanParam_SECMTipDown;
    p.Samples = n;
    p.SampleCount = 0;
    p.Rolling = rolling;
    p.Input1 = 4;
    p.Input2 = 6;
    p.Input3 = 5;
  }
  // The Scan window's values as the tip-down takes them.
  static void Window(double height, int32_t samples, uint8_t axis) {
    ScanParam_SECMScan.ScanMode = 1;
    ScanParam_SECMScan.ScanAxis = axis;
    ScanModeParams& w = ModeParams_SECMScan[1];
    // In the tip-down, the mode's xWidth is the height that the start checks.
    w.xWidth = height;
    w.xSamples = samples;
    w.speed = -10.0;
    w.stopLevel = 10.0;
    Controls_SECMScan.breakKind = 0;
  }
  // Each pass runs one relaxation step or one scan step and advances the fake clock by 250 ms, for
  // at most 200 passes. The pass count is returned, so a result below 200 means the work finished.
  static int32_t StepUntilIdle() {
    int32_t steps = 0;
    while ((ScanFlag_SECMScan() != 0 || RelaxPiezoIsRunning_SECMGlobal) && steps < 200) {
      if (RelaxPiezoIsRunning_SECMGlobal) rt_relax_z_piezo_SECMGlobal();
      else DoScan_SECMScan();
      AdvanceFakeClock(0.25);
      ++steps;
    }
    return steps;
  }
  // A motor command to position (µm) was sent.
  static bool Sent(const std::string& prefix, double position) {
    for (const std::string& c : Commands_SECMSim())
      if (c.rfind(prefix, 0) == 0 && std::fabs(std::stod(c.substr(prefix.size())) - 100.0 * position) < 0.01)
        return true;
    return false;
  }

  std::vector<float> data[3];
  TraceRecord records[3]{};
  TraceRecord* traces[3]{};
};

TEST_F(TipDownTest, TheStartRelaxesThePiezoOnlyBelowAHair) {
  struct Case {
    uint8_t axis;
    double z;
    bool relaxed;
  };
  // Only axis 4 with the piezo below zero by more than 0.05 relaxes: -0.06 does, -0.05 does not,
  // and neither axis 3 nor a positive height does.
  for (const Case& c : {Case{4, -0.05, false}, Case{4, -0.06, true}, Case{3, -5.0, false}, Case{4, 3.0, false}}) {
    SCOPED_TRACE(c.z);
    Window(50.0, 501, c.axis);
    piezo_set_z(c.z);
    motor_zpos_SECMGlobal = c.z;
    EXPECT_TRUE(DoStartScan_SECMTipDown());
    // Both with and without relaxation, the start is expected to leave flag 5.
    EXPECT_EQ(ScanFlag_SECMScan(), 5);
    EXPECT_EQ(RelaxPiezoIsRunning_SECMGlobal, c.relaxed);
    if (c.relaxed) {
      EXPECT_EQ(relax_end_pos_SECMGlobal, 0.0);
      // Clearing the flag lets StepUntilIdle drive only the relaxation, which should bring the
      // piezo to 0.
      ScanParam_SECMScan.ScanFlag = 0;
      EXPECT_LT(StepUntilIdle(), 200);
      EXPECT_NEAR(piezo_get_z_pos_SECMGlobal(), 0.0, 0.01);
    }
    ScanParam_SECMScan.ScanFlag = 0;
  }
  EXPECT_TRUE(TakeAlertTexts().empty());
}

TEST_F(TipDownTest, StartsThatAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double height;
    int32_t samples;
    const char* alert;
  };
  // Fewer than 2 samples and any height that is not above 0 are refused. NaN is listed as well,
  // because it fails every ordered comparison.
  for (const Case& c : {Case{50, 1, "A scan needs at least 2 samples."}, Case{50, 0, "A scan needs at least 2 samples."},
                        Case{0, 501, "Tipmira: the height must be above 0."},
                        Case{-5, 501, "Tipmira: the height must be above 0."},
                        Case{nan, 501, "Tipmira: the height must be above 0."}}) {
    SCOPED_TRACE(c.height);
    Window(c.height, c.samples, 4);
    piezo_set_z(-10.0);
    motor_zpos_SECMGlobal = -10.0;
    EXPECT_FALSE(DoStartScan_SECMTipDown());
    EXPECT_EQ(ScanFlag_SECMScan(), 0);
    EXPECT_FALSE(RelaxPiezoIsRunning_SECMGlobal);
    EXPECT_EQ(TakeAlertTexts(), std::vector<std::string>{c.alert});
  }
}

TEST_F(TipDownTest, StopBandOfEitherBreakKind) {
  struct Case {
    double reference;
    uint8_t kind;
    double lower, upper;
  };
  // Kind 0 uses 10 as a percentage of the reference, so -2e-9 gives -2.2e-9 to -1.8e-9. Kind 1
  // uses 1e-9 as an absolute margin, so the band is -3e-9 to -1e-9. A reference of 0 under kind 0
  // gives an empty band at 0.
  const double accuracy[2] = {10.0, 1e-9};
  for (const Case& c : {Case{-2e-9, 0, -2.2e-9, -1.8e-9}, Case{2e-9, 0, 1.8e-9, 2.2e-9}, Case{-2e-9, 1, -3e-9, -1e-9},
                        Case{0.0, 0, 0.0, 0.0}}) {
    double lower = 0.0, upper = 0.0;
    StopBand_SECMTipDown(c.reference, c.kind, accuracy, lower, upper);
    // The tolerance is far below the nanoscale values being compared.
    EXPECT_NEAR(lower, c.lower, 1e-20);
    EXPECT_NEAR(upper, c.upper, 1e-20);
  }
}

TEST_F(TipDownTest, TheFirstStrokeFillsBackwardsAndLaterOnesRoll) {
  const float batch[7][3] = {{1, 10, 100}, {2, 20, 200}, {3, 30, 300}, {4, 40, 400},
                             {5, 50, 500}, {6, 60, 600}, {7, 70, 700}};
  Traces(5);
  // First stroke of 5 points in batches of 2 and 5: indices 4, 3, 2, 1, 0;
  // the batch's last two triples lie beyond the stroke and are dropped.
  Stroke(5, false);
  StoreTriples_SECMTipDown(batch, 2, traces);
  StoreTriples_SECMTipDown(batch + 2, 5, traces);
  // The count stops at the stroke's 5 samples, although 7 triples were offered.
  EXPECT_EQ(ScanParam_SECMTipDown.SampleCount, 5);
  for (int32_t t = 0; t < 3; ++t)
    for (int32_t i = 0; i < 5; ++i) EXPECT_EQ(data[t][size_t(4 - i)], batch[i][t]);
  // The second stroke: each new value at 0, the oldest drops out at 4.
  Stroke(5, true);
  StoreTriples_SECMTipDown(batch + 5, 1, traces);
  // Rolling: the new 6 enters at index 0 and pushes the others up, and the oldest value drops out.
  EXPECT_EQ(data[0], (std::vector<float>{6, 5, 4, 3, 2}));
  StoreTriples_SECMTipDown(batch, 2, traces);
  // Of the two values 1 and 2, the later one, 2, ends at index 0. The count of 3 is counted from 0
  // as Stroke set it: 1 value plus 2 values.
  EXPECT_EQ(data[0], (std::vector<float>{2, 1, 6, 5, 4}));
  EXPECT_EQ(data[1], (std::vector<float>{20, 10, 60, 50, 40}));
  EXPECT_EQ(data[2], (std::vector<float>{200, 100, 600, 500, 400}));
  EXPECT_EQ(ScanParam_SECMTipDown.SampleCount, 3);
}

TEST_F(TipDownTest, AStepWithoutItsTracesWaits) {
  Stroke(5, false);
  // No traces have been set up, so the step is expected to log the missing trace and stay at flag
  // 2 to try again.
  ScanParam_SECMScan.ScanFlag = 2;
  DoScan_SECMScan();
  EXPECT_EQ(ScanFlag_SECMScan(), 2);
  EXPECT_TRUE(Has(TakeNotebookLines(), "## GetTrace returned NIL ##"));
  ScanParam_SECMScan.ScanFlag = 0;
}

TEST_F(TipDownTest, DrawBackOnlyWithThePiezo) {
  for (uint8_t axis : {uint8_t(4), uint8_t(3)}) {
    SCOPED_TRACE(int(axis));
    Stroke(5, false);
    ScanParam_SECMScan.ScanAxis = axis;
    // A full stroke at flag 3, with the piezo 20 below a start of 0, is the state in which the
    // draw-back runs.
    ScanParam_SECMTipDown.SampleCount = 5;
    ScanParam_SECMTipDown.Height = 20.0;
    ScanParam_SECMTipDown.StartZ = 0.0;
    piezo_set_z(-20.0);
    ScanParam_SECMScan.ScanFlag = 3;
    DoScan_SECMScan();
    EXPECT_EQ(ScanFlag_SECMScan(), 1);
    EXPECT_TRUE(ScanParam_SECMTipDown.Rolling);
    // The piezo relaxes only on axis 4, so it returns to 0 there and stays at -20 on axis 3.
    EXPECT_EQ(RelaxPiezoIsRunning_SECMGlobal, axis == 4);
    ScanParam_SECMScan.ScanFlag = 0;
    StepUntilIdle();
    EXPECT_NEAR(piezo_get_z_pos_SECMGlobal(), axis == 4 ? 0.0 : -20.0, 0.1);
  }
}

TEST_F(TipDownTest, TheStopKeepsTheDefaultSpeedWithoutANumber) {
  SECMSettings_SECMGlobal.DefaultSpeed = 250.0;
  Stroke(5, false);
  Controls_SECMScan.start = true;
  ScanParam_SECMScan.ScanFlag = 4;
  // A controller that does not answer gives no number.
  SetSilent_SECMSim(true);
  DoScan_SECMScan();
  SetSilent_SECMSim(false);
  EXPECT_EQ(ScanFlag_SECMScan(), 0);
  EXPECT_FALSE(Controls_SECMScan.start);
  EXPECT_TRUE(Controls_SECMScan.goBackEnabled);
  EXPECT_EQ(SECMSettings_SECMGlobal.DefaultSpeed, 250.0);
}

TEST_F(TipDownTest, GoBackReturnsMotorAndPiezo) {
  SECMSettings_SECMGlobal.DefaultSpeed = 100.0;
  Stroke(5, false);
  // The motor is to return to StartZZ 30 and the piezo to ReturnZ -5.
  ScanParam_SECMTipDown.StartZZ = 30.0;
  ScanParam_SECMTipDown.ReturnZ = -5.0;
  ClearCommands_SECMSim();
  Controls_SECMScan.goBackEnabled = true;
  DoGotoStart_SECMScan();
  // Flag 16 holds while the motor is moving back; stepping ends it at 0 with the motor at 30.
  EXPECT_EQ(ScanFlag_SECMScan(), 16);
  EXPECT_TRUE(Sent("m z=", 30.0));
  EXPECT_NEAR(piezo_get_z_pos_SECMGlobal(), -5.0, 0.01);
  EXPECT_LT(StepUntilIdle(), 200);
  EXPECT_EQ(ScanFlag_SECMScan(), 0);
  EXPECT_NEAR(motor_get_pos_SECMGlobal(6), 30.0, 0.01);
}

TEST_F(TipDownTest, StopInEveryStateAndUnknownStates) {
  // Every state from the start (5) to the return (16) is ended by the stop, with flag 0 and start
  // cleared.
  for (uint8_t flag : {uint8_t(5), uint8_t(1), uint8_t(2), uint8_t(3), uint8_t(4), uint8_t(16)}) {
    Stroke(5, false);
    Controls_SECMScan.start = true;
    ScanParam_SECMScan.ScanFlag = flag;
    AbortScan_SECMScan();
    EXPECT_EQ(ScanFlag_SECMScan(), 0);
    EXPECT_FALSE(Controls_SECMScan.start);
  }
  // Flags 9 and 99 are not tip-down states, so the step leaves them unchanged and logs them.
  for (uint8_t flag : {uint8_t(9), uint8_t(99)}) {
    ScanParam_SECMScan.ScanFlag = flag;
    DoScan_SECMTipDown();
    EXPECT_EQ(ScanFlag_SECMScan(), flag);
    EXPECT_EQ(TakeNotebookLines().back(), "TipDown Scan: unknown scan flag: " + std::to_string(flag));
  }
  // Leaves the scan flag at 0, as the other tests do once they are done.
  ScanParam_SECMScan.ScanFlag = 0;
}
