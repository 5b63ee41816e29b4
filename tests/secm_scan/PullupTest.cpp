// The pull-up on the simulated microscope: the samples of a step into the
// traces, the refusals of the start, the stop's end position and the
// return to the start.
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>
#include <vector>

#include "datafile/Pulsed.h"
#include "platform/secm/SECMSim.h"
#include "secm/scan/SECMPullup.h"
#include "secm_scan/SECMScanFixture.h"

// Fixture for the pull-up (scan mode 11 on axis 4) with three local traces, a setup for a curve as
// its start would leave it, and a stepper that runs the scan until idle.
class PullupTest : public SECMScanFixture {
 protected:
  // Fills each of the three traces with n NaNs and points its record at that buffer, so any value
  // other than NaN was written by the store; each call resets the records and sets all three
  // pointers again.
  void Traces(int32_t n) {
    for (int32_t t = 0; t < 3; ++t) {
      data[t].assign(size_t(n), std::numeric_limits<float>::quiet_NaN());
      records[t] = TraceRecord{};
      records[t].TraceData = data[t].data();
      records[t].LoadedPoints = records[t].DataPoints = n;
      traces[t] = &records[t];
    }
  }
  // A curve as the start leaves it, with raw readings that are not scaled
  // (shear-force amplitude and phase).
  static void Curve(int32_t n, double speed, uint8_t channels) {
    ScanParam_SECMScan.ScanMode = 11;
    ScanParam_SECMScan.ScanAxis = 4;
    ScanParam_SECMScan.ChannelCount = channels;
    PullUpParams& p = ScanParam_SECMPullup;
    p = PullUpParams{};
    p.Samples = n;
    p.Speed = speed;
    p.Input1 = 4;
    p.Input2 = 6;
    p.Input3 = 5;
    StoreWritePos_SECMPullup = speed > 0 ? 0 : n - 1;
  }
  // Alternates the piezo relax and DoScan_SECMScan with 0.25 s of fake clock per step; the cap of
  // 100 steps lets a scan that never goes idle fail the caller's check instead of hanging.
  static int32_t StepUntilIdle() {
    int32_t steps = 0;
    while (ScanFlag_SECMScan() != 0 && steps < 100) {
      if (RelaxPiezoIsRunning_SECMGlobal) rt_relax_z_piezo_SECMGlobal();
      else DoScan_SECMScan();
      AdvanceFakeClock(0.25);
      ++steps;
    }
    return steps;
  }

  std::vector<float> data[3];
  TraceRecord records[3]{};
  TraceRecord* traces[3]{};
};

TEST_F(PullupTest, TriplesFillTheCurveFromItsLowerEnd) {
  // Five points arrive in batches of 3 and 4: the last triple lies beyond
  // the curve and is dropped; point 0 holds the lower end either way.
  const float batch[7][3] = {{1, 10, 100}, {2, 20, 200}, {3, 30, 300}, {4, 40, 400},
                             {5, 50, 500}, {6, 60, 600}, {7, 70, 700}};
  for (double speed : {1.0, -1.0}) {
    SCOPED_TRACE(speed);
    Curve(5, speed, 3);
    Traces(5);
    ASSERT_TRUE(StoreTriples_SECMPullup(batch, 3, traces));
    ASSERT_TRUE(StoreTriples_SECMPullup(batch + 3, 4, traces));
    // Seven triples were offered; the count stops at the curve's 5 points.
    EXPECT_EQ(ScanParam_SECMPullup.SampleCount, 5);
    // The write position ends one past the last point written: 5 going up, -1 going down.
    EXPECT_EQ(StoreWritePos_SECMPullup, speed > 0 ? 5 : -1);
    for (int32_t i = 0; i < 5; ++i) {
      const size_t at = size_t(speed > 0 ? i : 4 - i);
      EXPECT_EQ(data[0][at], batch[i][0]);
      EXPECT_EQ(data[1][at], batch[i][1]);
      EXPECT_EQ(data[2][at], batch[i][2]);
    }
  }
}

TEST_F(PullupTest, TheIntakeEndsAtTheFirstPointWithoutItsPlace) {
  const float batch[3][3] = {{1, 2, 3}, {4, 5, 6}, {7, 8, 9}};
  Curve(5, 1.0, 2);
  Traces(5);
  traces[1] = nullptr;
  // With two channels the second reading of point 0 has no trace, so the store returns false at
  // that point.
  EXPECT_FALSE(StoreTriples_SECMPullup(batch, 3, traces));
  // The first trace got the first point; nothing after the failure.
  EXPECT_EQ(data[0][0], 1.0f);
  EXPECT_TRUE(std::isnan(data[0][1]));
  // Point 0 is not counted, though its first reading was written.
  EXPECT_EQ(ScanParam_SECMPullup.SampleCount, 0);
}

TEST_F(PullupTest, StartsThatAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double height, speed, z;
    int32_t samples;
    const char* said;   // Notebook line, or alert with *
    int32_t corrected;  // the window's samples afterwards (0: unchanged)
  };
  // At height 10 and speed 1 the limit is 1001 samples, at height 1 and speed 100/333 it is 251. A
  // height or speed that is zero, negative or NaN gives a limit of 1, to which the samples are
  // corrected; fewer than 2 samples raise an alert and keep the window's 77.
  for (const Case& c : {Case{10, 1, 0, 1002, "Tipmira: too many samples. Max samples = 1001", 1001},
                        Case{10, 1, 0, 1000000, "Tipmira: too many samples. Max samples = 1001", 1001},
                        Case{1, 100.0 / 333.0, 0, 334, "Tipmira: too many samples. Max samples = 251", 251},
                        Case{10, 1, 0, 1, "*A scan needs at least 2 samples.", 0},
                        Case{10, 1, 0, 0, "*A scan needs at least 2 samples.", 0},
                        Case{0, 1, 0, 101, "Tipmira: too many samples. Max samples = 1", 1},
                        Case{-5, 1, 0, 101, "Tipmira: too many samples. Max samples = 1", 1},
                        Case{nan, 1, 0, 101, "Tipmira: too many samples. Max samples = 1", 1},
                        Case{10, 0, 0, 101, "Tipmira: too many samples. Max samples = 1", 1},
                        Case{10, nan, 0, 101, "Tipmira: too many samples. Max samples = 1", 1},
                        Case{10, 1, 45, 101, "*Tipmira: Piezo out of range ", 0}}) {
    SCOPED_TRACE(c.said);
    // The mode's own parameters and the window's controls both get the case, and the window's
    // samples start at 77 so that a correction shows.
    ScanModeParams& w = ModeParams_SECMScan[11];
    w.xWidth = c.height;
    w.speed = c.speed;
    w.xSamples = c.samples;
    ScanParam_SECMScan.ScanMode = 11;
    ScanParam_SECMScan.ScanAxis = 4;
    Controls_SECMScan.xWidth = c.height;
    Controls_SECMScan.xSamples = 77;
    Controls_SECMScan.start = true;
    piezo_set_z(c.z);
    // The motor Z follows the piezo, so in the last case only the piezo range decides: 45 plus a
    // height of 10 upwards.
    motor_zpos_SECMGlobal = piezo_get_z_pos_SECMGlobal();
    // Calls made before the start are kept aside so that only the start's own calls are checked.
    const std::vector<std::string> before = Calls_SECMSim();
    EXPECT_FALSE(DoStartScan_SECMPullup());
    EXPECT_EQ(ScanFlag_SECMScan(), 0);
    EXPECT_FALSE(Controls_SECMScan.start);
    EXPECT_EQ(Controls_SECMScan.xSamples, c.corrected != 0 ? c.corrected : 77);
    // Nothing was started on the controller.
    for (size_t i = before.size(); i < Calls_SECMSim().size(); ++i) EXPECT_NE(Calls_SECMSim()[i], "18:2");
    if (c.said[0] == '*') {
      EXPECT_EQ(TakeAlertTexts(), std::vector<std::string>{c.said + 1});
    } else {
      EXPECT_TRUE(Has(TakeNotebookLines(), c.said));
      EXPECT_TRUE(TakeAlertTexts().empty());
    }
  }
  // Downwards from 45 µm the end (35 µm) lies inside the range.
  ModeParams_SECMScan[11].speed = -1.0;
  // The last case left height 10 and Z 45 in place; only the speed is turned around.
  Controls_SECMScan.start = true;
  DoStartScan_SECMPullup();
  EXPECT_TRUE(TakeAlertTexts() != std::vector<std::string>{"Tipmira: Piezo out of range "});
  // Whatever this start set going is stopped before the test ends.
  StopScan_SECMScan();
}

// With start Z 2 and height 10, stopping upward leaves the piezo at 2 + 10 = 12 and downward at 2
// - 10 = -8; with a return to the start pending it stays at 2. Each stop leaves the scan idle.
TEST_F(PullupTest, TheStopSetsThePiezoToTheEndOfTheMovement) {
  SECMSettings_SECMGlobal.DefaultSpeed = 250.0;
  struct Case {
    double speed;
    bool goBackWaiting;
    double end;
  };
  for (const Case& c : {Case{1.0, false, 12.0}, Case{-1.0, false, -8.0}, Case{1.0, true, 2.0}}) {
    SCOPED_TRACE(c.speed);
    Curve(101, c.speed, 1);
    ScanParam_SECMPullup.StartZ = 2.0;
    ScanParam_SECMPullup.Height = 10.0;
    piezo_set_z(2.0);
    GoBackWaiting_SECMGlobal = c.goBackWaiting;
    DoStopScan_SECMPullup();
    EXPECT_NEAR(piezo_get_z_pos_SECMGlobal(), c.end, 0.01);
    EXPECT_EQ(ScanFlag_SECMScan(), 0);
    // Cleared so the pending return does not reach the next case.
    GoBackWaiting_SECMGlobal = false;
  }
  // A controller that does not answer gives no number: the default speed
  // stays.
  SetSilent_SECMSim(true);
  DoStopScan_SECMPullup();
  SetSilent_SECMSim(false);
  EXPECT_EQ(SECMSettings_SECMGlobal.DefaultSpeed, 250.0);
  // Nor does the demo's controller.
  const bool demo = SECM_Demo_SECMGlobal;
  // Demo mode is set only for this stop and then restored; the speed is set to 500 so the check
  // cannot pass on the earlier 250.
  SECM_Demo_SECMGlobal = true;
  SECMSettings_SECMGlobal.DefaultSpeed = 500.0;
  DoStopScan_SECMPullup();
  SECM_Demo_SECMGlobal = demo;
  EXPECT_EQ(SECMSettings_SECMGlobal.DefaultSpeed, 500.0);
}

// Going back (flag 16) brings the piezo from 7 to the curve's ReturnZ of -3 as the steps run, then
// clears the flag and the go-back control.
TEST_F(PullupTest, GoBackRelaxesThePiezoToWhereTheScanStarted) {
  SECMSettings_SECMGlobal.DefaultSpeed = 100.0;
  Curve(101, 1.0, 1);
  ScanParam_SECMPullup.ReturnZ = -3.0;
  piezo_set_z(7.0);
  Controls_SECMScan.goBackEnabled = true;
  DoGotoStart_SECMScan();
  EXPECT_EQ(ScanFlag_SECMScan(), 16);
  EXPECT_LT(StepUntilIdle(), 100);
  EXPECT_EQ(ScanFlag_SECMScan(), 0);
  EXPECT_FALSE(Controls_SECMScan.goBackEnabled);
  EXPECT_NEAR(piezo_get_z_pos_SECMGlobal(), -3.0, 0.1);
}

// DoScan_SECMPullup acts on none of the flags 2, 9 and 99: each is left as set and noted as a line
// with the flag right-aligned in ten places.
TEST_F(PullupTest, UnknownStatesChangeNothing) {
  ScanParam_SECMScan.ScanMode = 11;
  for (uint8_t flag : {uint8_t(2), uint8_t(9), uint8_t(99)}) {
    ScanParam_SECMScan.ScanFlag = flag;
    DoScan_SECMPullup();
    EXPECT_EQ(ScanFlag_SECMScan(), flag);
    const std::vector<std::string> lines = TakeNotebookLines();
    ASSERT_FALSE(lines.empty());
    char expected[64];
    std::snprintf(expected, sizeof expected, "Tipmira PullUp: unknown scan flag:%10d", flag);
    EXPECT_EQ(lines.back(), expected);
  }
  // Reset to idle so the last unknown flag does not outlast the test.
  ScanParam_SECMScan.ScanFlag = 0;
}
