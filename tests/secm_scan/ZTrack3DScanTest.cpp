// The surface-tracked 3D scan on the simulated microscope: the starts it
// refuses, the line program it loads under the counter, and where a line's
// triples land in the traces.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "datafile/Pulsed.h"
#include "platform/secm/SECMSim.h"
#include "secm/scan/SECMZTrack3D.h"
#include "secm_scan/SECMScanFixture.h"

namespace {
bool tracking = true;
int32_t pauses = 0, starts = 0;
}  // namespace

class ZTrack3DScanTest : public SECMScanFixture {
 protected:
  void SetUp() override {
    SECMScanFixture::SetUp();
    saved = ConstDist_SECMScan;
    tracking = true;
    pauses = starts = 0;
    ConstDist_SECMScan.zTrackActive = [] { return tracking; };
    ConstDist_SECMScan.pauseZTrack = [] { ++pauses; };
    ConstDist_SECMScan.startZTrack = [] { ++starts; };
  }
  void TearDown() override {
    ConstDist_SECMScan = saved;
    SECMScanFixture::TearDown();
  }
  // The mode's record as the Scan window's set-up leaves it.
  static ScanModeParams& Mode(double width, int32_t samples, int32_t lines, double speed) {
    ScanParam_SECMScan.ScanMode = 17;
    Controls_SECMScan.start = true;
    Controls_SECMScan.xSamples = 77;
    ScanModeParams& p = ModeParams_SECMScan[17];
    p = ScanModeParams{};
    p.xWidth = width;
    p.yWidth = 100.0;
    p.xSamples = samples;
    p.ySamples = lines;
    p.speed = speed;
    p.codes[0] = 0;
    p.codes[1] = 5;
    p.codes[2] = 7;
    return p;
  }
  // A line about to start, as the states before it leave the record.
  static ZTrack3DParams& LineAt(double width, int32_t samples) {
    Mode(width, samples, 11, 10.0);
    ZTrack3DParams& p = ScanParam_SECMZTrack3D;
    p = ZTrack3DParams{};
    p.XWidth = width;
    p.YWidth = 100.0;
    p.Speed = 10.0;
    p.XSamples = samples;
    p.YSamples = 11;
    p.NumberOfInputs = 3;
    p.Input2 = 5;
    p.Input3 = 7;
    ScanParam_SECMScan.ScanFlag = 5;
    return p;
  }
  static void Idle() {
    motor_halt_SECMGlobal();
    motor_set_velocity_SECMGlobal(1000.0);
    DoStopScanTask_SECMGlobal();
    RelaxPiezoIsRunning_SECMGlobal = false;
    ScanParam_SECMScan.ScanFlag = 0;
  }

  ConstDistServices_SECMScan saved{};
};

TEST_F(ZTrack3DScanTest, StartsThatAreRefused) {
  constexpr const char* kTrack = "Please turn ON Z-Tracking in the Const. Dist. Dialog before starting this Scan Type!";
  constexpr const char* kTwo = "A scan needs at least 2 samples per line and 2 lines.";
  struct Case {
    bool tracking;
    double width;
    int32_t samples, lines;
    double speed;
    const char* said;   // alert, or Notebook line with ">"
    int32_t corrected;  // the window's samples afterwards (-1: unchanged)
  };
  // 100 µm at 10 µm/s: a point every 1/100 s at most, 1001 points.
  for (const Case& c : {Case{false, 100, 1001, 11, 10, kTrack, -1}, Case{true, 100, 1, 11, 10, kTwo, -1},
                        Case{true, 100, 1001, 1, 10, kTwo, -1}, Case{true, 100, 1001, 0, -10, kTwo, -1},
                        Case{true, 100, 1002, 11, 10, ">Tipmira: too many samples. Max samples = 1001", 1001},
                        Case{true, 100, 1002, 11, -10, ">Tipmira: too many samples. Max samples = 1001", 1001},
                        Case{true, 0, 101, 11, 10, ">Tipmira: too many samples. Max samples = 1", 1},
                        Case{true, -50, 101, 11, 10, ">Tipmira: too many samples. Max samples = 0", 0},
                        Case{true, std::nan(""), 101, 11, 10, ">Tipmira: too many samples. Max samples = 0", 0}}) {
    SCOPED_TRACE(std::string(c.said) + " " + std::to_string(c.width));
    tracking = c.tracking;
    Mode(c.width, c.samples, c.lines, c.speed);
    EXPECT_FALSE(DoStartScan_SECMZTrack3D());
    EXPECT_FALSE(Controls_SECMScan.start);
    EXPECT_EQ(ScanFlag_SECMScan(), 0);
    EXPECT_EQ(Controls_SECMScan.xSamples, c.corrected >= 0 ? c.corrected : 77);
    const std::vector<std::string> alerts = TakeAlertTexts();
    if (c.said[0] == '>') {
      EXPECT_TRUE(Has(TakeNotebookLines(), c.said + 1));
      EXPECT_TRUE(alerts.empty());
    } else {
      EXPECT_EQ(alerts, std::vector<std::string>{c.said});
    }
    // Nothing moved.
    EXPECT_FALSE(Has(Commands_SECMSim(), "m x="));
    Idle();
  }
}

TEST_F(ZTrack3DScanTest, LinesRunUnderTheCounterWithTrackingPaused) {
  struct Case {
    double resolution, width;
    int32_t samples;
    bool refused;
    uint32_t increment;  // parameter 40, 1/1000 counts a point
  };
  // A spacing finer than the counter is refused; 0.0025 µm a count takes
  // 1 µm over 1001 points (round(0.25) = 0); a resolution of 0, below or no
  // number counts as 0.0001 µm.
  for (const Case& c : {Case{0.01, 0.5, 1001, true, 0}, Case{0.0025, 1.0, 1001, false, 400},
                        Case{0.0025, 100.0, 1001, false, 40000}, Case{0.0, 100.0, 1001, false, 1000000},
                        Case{-1.0, 100.0, 1001, false, 1000000}, Case{std::nan(""), 100.0, 1001, false, 1000000}}) {
    SCOPED_TRACE(std::to_string(c.resolution) + " " + std::to_string(c.width));
    HW_SECMGlobal.CounterResolution = c.resolution;
    pauses = 0;
    LineAt(c.width, c.samples);
    DoScan_SECMScan();
    if (c.refused) {
      EXPECT_EQ(TakeAlertTexts(), std::vector<std::string>{"Desired resolution is too low"});
      EXPECT_FALSE(Controls_SECMScan.start);
      EXPECT_EQ(pauses, 0);
      Idle();
      continue;
    }
    EXPECT_EQ(ScanFlag_SECMScan(), 2);
    EXPECT_EQ(pauses, 1);
    EXPECT_EQ(Parameter_SECMSim(18, 5, 1), 15u);
    EXPECT_EQ(Parameter_SECMSim(16, 40, 4), c.increment);
    EXPECT_EQ(Parameter_SECMSim(18, 6, 2), 11890u);
    EXPECT_EQ(Parameter_SECMSim(18, 8, 2), 1u);
    Idle();
  }
  // With the X motor at 1000 µm and 0.0025 µm a count the counter starts at
  // 400,000 counts; the motor runs over the line and 1 % more, the other
  // way for a line towards smaller X.
  HW_SECMGlobal.CounterResolution = 0.0025;
  Do_Counter_Initialize_SECMGlobal();
  Idle();
  motor_lauf_SECMGlobal(4, 1000.0);
  WaitForIdleState_SECMGlobal(60.0);
  for (bool reverse : {false, true}) {
    motor_get_pos_SECMGlobal(99);
    ASSERT_NEAR(motor_xxpos_SECMGlobal, 1000.0, 1e-6);
    LineAt(100.0, 1001).Reverse = reverse;
    DoScan_SECMScan();
    EXPECT_EQ(Parameter_SECMSim(16, 36, 4), 2000400000u);
    EXPECT_DOUBLE_EQ(xx_sollpos_SECMGlobal, reverse ? 899.0 : 1101.0);
    Idle();
    motor_lauf_SECMGlobal(4, 1000.0);
    WaitForIdleState_SECMGlobal(60.0);
  }
}

TEST_F(ZTrack3DScanTest, WhereLinesStartAndTheScanEnds) {
  struct Case {
    double speed;
    bool reverse;
    double next, final;
  };
  // XX start 100, X width 40.
  for (const Case& c : {Case{10, false, 100, 100}, Case{10, true, 140, 140}, Case{-10, true, 100, 60},
                        Case{-10, false, 60, 100}}) {
    ZTrack3DParams p{};
    p.StartXX = 100.0;
    p.XWidth = 40.0;
    p.Speed = c.speed;
    p.Reverse = c.reverse;
    EXPECT_EQ(NextXXPos_SECMZTrack3D(p), c.next) << c.speed << c.reverse;
    EXPECT_EQ(FinalXXPos_SECMZTrack3D(p), c.final) << c.speed << c.reverse;
  }
}

TEST_F(ZTrack3DScanTest, LinesTowardsSmallerXAreStoredFromTheirEnd) {
  // Four points of three traces (amplitude and phase unscaled, the Z height
  // from the piezo's microvolts) in batches of 3 and 3: the last two
  // triples lie beyond the line and are dropped.
  const float batch[6][3] = {{1, 10, 5e6}, {2, 20, 5e6}, {3, 30, 5e6}, {4, 40, 5e6}, {5, 50, 5e6}, {6, 60, 5e6}};
  for (bool reverse : {false, true}) {
    SCOPED_TRACE(reverse);
    std::vector<float> data[3];
    TraceRecord records[3]{};
    TraceRecord* traces[3] = {nullptr, nullptr, nullptr};
    for (int32_t t = 0; t < 3; ++t) {
      data[t].assign(4, std::numeric_limits<float>::quiet_NaN());
      records[t].TraceData = data[t].data();
      records[t].LoadedPoints = records[t].DataPoints = 4;
      traces[t] = &records[t];
    }
    ZTrack3DParams& p = ScanParam_SECMZTrack3D;
    p = ZTrack3DParams{};
    p.XSamples = 4;
    p.Reverse = reverse;
    p.NumberOfInputs = 3;
    p.Input1 = 4;
    p.Input2 = 6;
    p.Input3 = 7;
    ASSERT_TRUE(StoreTriples_SECMZTrack3D(batch, 3, traces));
    ASSERT_TRUE(StoreTriples_SECMZTrack3D(batch + 3, 3, traces));
    EXPECT_EQ(p.PointCount, 4);
    for (int32_t i = 0; i < 4; ++i) {
      const size_t at = size_t(reverse ? 3 - i : i);
      EXPECT_EQ(data[0][at], float(i + 1)) << i;
      EXPECT_EQ(data[1][at], float(10 * (i + 1))) << i;
      // 5 V, the middle of the Z piezo: height 0.
      EXPECT_NEAR(data[2][at], 0.0, 1e-12) << i;
    }
  }
}
