// The fast 3D scan on the simulated microscope: the starts it refuses, the
// line program it loads, and where a line's triples land in the traces.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "core/RealTime.h"
#include "datafile/Pulsed.h"
#include "platform/secm/SECMSim.h"
#include "secm/scan/SECMFast3D.h"
#include "secm_scan/SECMScanFixture.h"

class Fast3DScanTest : public SECMScanFixture {
 protected:
  // The mode's record as the Scan window's set-up leaves it.
  static ScanModeParams& Mode(double width, int32_t samples, int32_t lines) {
    ScanParam_SECMScan.ScanMode = 13;
    ScanParam_SECMScan.ChannelCount = 1;
    Controls_SECMScan.start = true;
    Controls_SECMScan.xSamples = 77;
    ScanModeParams& p = ModeParams_SECMScan[13];
    p = ScanModeParams{};
    p.xWidth = width;
    p.yWidth = 10.0;
    p.xSamples = samples;
    p.ySamples = lines;
    p.stepTime = 0.01;
    p.alternate = true;
    return p;
  }
  // The go-back a stop starts is not run here.
  static void Idle() {
    DoStopScanTask_SECMGlobal();
    RelaxPiezoIsRunning_SECMGlobal = false;
    ScanParam_SECMScan.ScanFlag = 0;
  }
};

TEST_F(Fast3DScanTest, StartsThatAreRefused) {
  constexpr const char* kTwo = "A scan needs at least 2 samples per line and 2 lines.";
  constexpr const char* kSlope = "Slope cannot be compensated: piezo out of range!";
  struct Case {
    double width;
    int32_t samples, lines;
    double slopeX, z;   // the piezo Z where the probe stands
    const char* said;   // alert, or Notebook line with ">"
    int32_t corrected;  // the window's samples afterwards (-1: unchanged)
  };
  for (const Case& c : {Case{10, 1, 11, 0, 0, kTwo, -1}, Case{10, 101, 1, 0, 0, kTwo, -1},
                        Case{10, 101, 0, 0, 0, kTwo, -1},
                        // At least 0.00153 µm a step: 0.1 µm takes 65 points.
                        Case{0.1, 66, 11, 0, 0, ">Tipmira: too many samples. Max samples = 65", 65},
                        Case{10, 1000000, 11, 0, 0, ">Tipmira: too many samples. Max samples = 6535", 6535},
                        Case{0, 101, 11, 0, 0, ">Tipmira: too many samples. Max samples = 0", 0},
                        Case{-5, 101, 11, 0, 0, ">Tipmira: too many samples. Max samples = 0", 0},
                        Case{std::nan(""), 101, 11, 0, 0, ">Tipmira: too many samples. Max samples = 0", 0},
                        Case{95, 101, 11, 0, 0, "Scan aborted! Piezo out of range!", -1},
                        // Z 20 µm of a half range of 50: 40 µm uphill leaves it.
                        Case{40, 101, 11, 1.0, 20, kSlope, -1}, Case{40, 101, 11, -2.0, 20, kSlope, -1}}) {
    SCOPED_TRACE(std::string(c.said) + " " + std::to_string(c.width));
    ScanModeParams& p = Mode(c.width, c.samples, c.lines);
    p.xSlope = c.slopeX;
    piezo_set_z(c.z);
    // A reverse line left by an earlier scan does not turn the check round.
    ScanParam_SECMFast3D.Reverse = true;
    EXPECT_FALSE(DoStartScan_SECMFast3D());
    EXPECT_FALSE(Controls_SECMScan.start);
    EXPECT_EQ(Controls_SECMScan.xSamples, c.corrected >= 0 ? c.corrected : 77);
    // The stop sends the probe back to the corner it started from.
    EXPECT_EQ(ScanFlag_SECMScan(), 15);
    const std::vector<std::string> alerts = TakeAlertTexts();
    if (c.said[0] == '>') {
      EXPECT_TRUE(Has(TakeNotebookLines(), c.said + 1));
      EXPECT_TRUE(alerts.empty());
    } else {
      EXPECT_EQ(alerts, std::vector<std::string>{c.said});
    }
    Idle();
  }
}

TEST_F(Fast3DScanTest, LinesRunForwardAndBackOverTheSignedWidth) {
  // 10 µm in 101 points of 10 ms, the surface rising 0.02 along X, on 0 to
  // 10 V over 100 µm: 10,000 µV of X and -200 µV of Z a point (the
  // controller steps Z against that sign).
  struct Case {
    bool alternate, reverse;
    double stepTime;
    int32_t x, z;
    bool waits;
  };
  for (const Case& c : {Case{true, false, 0.01, 10000, -200, false}, Case{true, true, 0.01, -10000, 200, false},
                        Case{false, false, 0.01, 10000, -200, true}}) {
    SCOPED_TRACE(std::to_string(c.alternate) + std::to_string(c.reverse));
    Mode(10.0, 101, 11);
    Fast3DParams& p = ScanParam_SECMFast3D;
    p = Fast3DParams{};
    p.XWidth = 10.0;
    p.XSamples = 101;
    p.YSamples = 11;
    p.StepTime = c.stepTime;
    p.SlopeX = 0.02;
    p.LineWait = 2.0;
    p.Alternate = c.alternate;
    p.Reverse = c.reverse;
    ScanParam_SECMScan.ScanFlag = 5;
    const double before = GetTime_RealTime();
    DoScan_SECMScan();
    EXPECT_EQ(ScanFlag_SECMScan(), 2);
    EXPECT_EQ(int32_t(Parameter_SECMSim(16, 40, 4)), c.x);
    EXPECT_EQ(int32_t(Parameter_SECMSim(16, 48, 4)), c.z);
    EXPECT_EQ(Parameter_SECMSim(16, 32, 4), 101u);
    EXPECT_EQ(Parameter_SECMSim(18, 5, 1), 13u);
    EXPECT_EQ(Parameter_SECMSim(18, 29, 1), 0u);
    EXPECT_EQ(Parameter_SECMSim(18, 6, 2), 1189u);
    EXPECT_EQ(Parameter_SECMSim(18, 8, 2), 10u);
    // Only lines that all start at X start wait before they run.
    EXPECT_EQ(GetTime_RealTime() - before >= 2.0, c.waits);
    Idle();
  }
  // A step time the controller cannot keep starts no line: the scan ends
  // instead of waiting for points that never come.
  for (double stepTime : {0.0, std::nan("")}) {
    Mode(10.0, 101, 11);
    ScanParam_SECMFast3D.StepTime = stepTime;
    ScanParam_SECMScan.ScanFlag = 5;
    DoScan_SECMScan();
    EXPECT_TRUE(Has(TakeNotebookLines(), "Tipmira Error: RT_Loop Interval is < 0 ms"));
    EXPECT_FALSE(Controls_SECMScan.start);
    EXPECT_NE(ScanFlag_SECMScan(), 2);
    Idle();
  }
}

TEST_F(Fast3DScanTest, ReverseLinesAreStoredFromStartXAndExtraTriplesDropped) {
  // Five points of two traces (the shear-force amplitude, unscaled, and
  // channel 6, the phase) arrive in batches of 3 and 4: the second batch
  // goes on where the first ended and its last triple is dropped.
  const float batch[7][3] = {{1, 10, 0}, {2, 20, 0}, {3, 30, 0}, {4, 40, 0}, {5, 50, 0}, {6, 60, 0}, {7, 70, 0}};
  for (bool reverse : {false, true}) {
    SCOPED_TRACE(reverse);
    std::vector<float> data[3];
    TraceRecord records[3]{};
    TraceRecord* traces[3] = {nullptr, nullptr, nullptr};
    for (int32_t t = 0; t < 2; ++t) {
      data[t].assign(5, std::numeric_limits<float>::quiet_NaN());
      records[t].TraceData = data[t].data();
      records[t].LoadedPoints = records[t].DataPoints = 5;
      traces[t] = &records[t];
    }
    ScanParam_SECMScan.ChannelCount = 2;
    Fast3DParams& p = ScanParam_SECMFast3D;
    p = Fast3DParams{};
    p.XSamples = 5;
    p.Reverse = reverse;
    p.Input1 = 4;
    p.Input2 = 6;
    ASSERT_TRUE(StoreTriples_SECMFast3D(batch, 3, traces));
    ASSERT_TRUE(StoreTriples_SECMFast3D(batch + 3, 4, traces));
    EXPECT_EQ(p.PointCount, 5);
    for (int32_t i = 0; i < 5; ++i) {
      const int32_t at = reverse ? 4 - i : i;
      EXPECT_EQ(data[0][size_t(at)], float(i + 1)) << i;
      EXPECT_EQ(data[1][size_t(at)], float(10 * (i + 1))) << i;
    }
    // A trace that is missing stops the storing at once.
    p.PointCount = 0;
    traces[1] = nullptr;
    EXPECT_FALSE(StoreTriples_SECMFast3D(batch, 1, traces));
  }
}
