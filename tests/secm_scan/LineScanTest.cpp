// The 2D line scan on the simulated microscope: the samples of a step into
// the traces, the refusals of the start, the return to the start and the
// end of a line.
#include <cmath>
#include <cstdio>
#include <string>
#include <limits>
#include <vector>

#include "core/OSLayer.h"
#include "datafile/Pulsed.h"
#include "platform/secm/SECMSim.h"
#include "secm/scan/SECM2DScan.h"
#include "secm/scan/SECMAq.h"
#include "secm_scan/SECMScanFixture.h"

class LineScanTest : public SECMScanFixture {
 protected:
  // A line of n samples over three traces with buffers of their own.
  void Traces(int32_t n) {
    for (int32_t t = 0; t < 3; ++t) {
      data[t].assign(size_t(n), std::numeric_limits<float>::quiet_NaN());
      records[t] = TraceRecord{};
      records[t].TraceData = data[t].data();
      records[t].LoadedPoints = records[t].DataPoints = n;
      traces[t] = &records[t];
    }
  }
  // A 2D line as the start leaves it: N samples, the speed's direction,
  // raw readings that are not scaled (shear-force amplitude and phase).
  void Line(int32_t n, double speed, uint8_t channels) {
    ScanParam_SECMScan.ScanMode = 2;
    ScanParam_SECMScan.ChannelCount = channels;
    Scan2DParams& p = ScanParam_SECM2DScan;
    p = Scan2DParams{};
    p.samples = n;
    p.speed = speed;
    p.width = 100.0;
    p.codes[0] = 4;  // amplitude
    p.codes[1] = 6;  // phase, as its channel number
    p.codes[2] = 5;  // amplitude
    StoreWritePos_2 = speed > 0 ? 0 : n - 1;
  }
  // Steps the scan (and a running piezo relax) until it is idle.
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
  static bool Sent(const std::string& prefix) {
    for (const std::string& c : Commands_SECMSim())
      if (c.rfind(prefix, 0) == 0) return true;
    return false;
  }

  std::vector<float> data[3];
  TraceRecord records[3]{};
  TraceRecord* traces[3]{};
};

TEST_F(LineScanTest, TriplesFillTheLineInTheSpeedsDirection) {
  // Five samples of three traces arrive in batches of 3 and 4: the second
  // batch continues where the first ended, and its last triple lies beyond
  // the line and is dropped.
  const float batch[7][3] = {{1, 10, 100}, {2, 20, 200}, {3, 30, 300}, {4, 40, 400},
                             {5, 50, 500}, {6, 60, 600}, {7, 70, 700}};
  for (double speed : {10.0, -10.0}) {
    SCOPED_TRACE(speed);
    Line(5, speed, 3);
    Traces(5);
    ASSERT_TRUE(StoreTriples_SECM2DScan(batch, 3, traces));
    EXPECT_EQ(ScanParam_SECM2DScan.samplesDone, 3);
    ASSERT_TRUE(StoreTriples_SECM2DScan(batch + 3, 4, traces));
    EXPECT_EQ(ScanParam_SECM2DScan.samplesDone, 5);
    for (int32_t i = 0; i < 5; ++i) {
      // Position 0 holds the sample taken at the lower end of the line.
      const int32_t at = speed > 0 ? i : 4 - i;
      EXPECT_EQ(data[0][size_t(at)], batch[i][0]);
      EXPECT_EQ(data[1][size_t(at)], batch[i][1]);
      EXPECT_EQ(data[2][size_t(at)], batch[i][2]);
    }
  }
  // One trace recorded: the others stay untouched.
  Line(3, 1.0, 1);
  Traces(3);
  ASSERT_TRUE(StoreTriples_SECM2DScan(batch, 3, traces));
  EXPECT_EQ(data[0][2], 3.0f);
  EXPECT_TRUE(std::isnan(data[1][0]));
}

TEST_F(LineScanTest, ASampleWithoutItsPlaceStopsTheStore) {
  const float batch[2][3] = {{1, 2, 3}, {4, 5, 6}};
  Line(4, 10.0, 2);
  Traces(4);
  traces[1] = nullptr;
  EXPECT_FALSE(StoreTriples_SECM2DScan(batch, 2, traces));
  EXPECT_EQ(ScanParam_SECM2DScan.samplesDone, 0);
  // A write position outside the trace is refused, not written.
  Traces(4);
  StoreWritePos_2 = 4;
  EXPECT_FALSE(StoreTriples_SECM2DScan(batch, 1, traces));
  StoreWritePos_2 = -1;
  EXPECT_FALSE(StoreTriples_SECM2DScan(batch, 1, traces));
  for (const std::vector<float>& d : data)
    for (float v : d) EXPECT_TRUE(std::isnan(v));
  EXPECT_FALSE(WriteToTrace_SECMAq(1.0, nullptr, 0));
  // Without a scan's series there is no trace to write to.
  EXPECT_FALSE(WriteToTrace_SECMAq(1.0, 1, 1, 0));
}

TEST_F(LineScanTest, StartsThatAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    uint8_t axis;
    double width, speed;
    int32_t samples;
    const char* said;     // Notebook line, or alert with *
    int32_t corrected;    // the window's samples afterwards (0: unchanged)
  };
  for (const Case& c : {Case{1, 100, 10, 2000, "Tipmira: too many samples. Max samples = 1001", 1001},
                        Case{1, 100, 10, 100001, "Tipmira: too many samples. Max samples = 1001", 1001},
                        Case{1, 100, 0, 101, "Tipmira 2D: the line needs", 0},
                        Case{1, 100, nan, 101, "Tipmira 2D: the line needs", 0},
                        Case{1, 0, 10, 101, "Tipmira 2D: the line needs", 0},
                        Case{1, -5, 10, 101, "Tipmira 2D: the line needs", 0},
                        Case{1, 100, 10, 1, "Tipmira 2D: the line needs", 0},
                        Case{4, 80, 1, 51, "*Tipmira: Piezo out of range ", 0},
                        Case{4, 10, 0.01, 5000, "*Tipmira: too many samples (bit resolution). Max samples = 3126", 3126},
                        Case{1, 100, 10, 101, "*Slope cannot be compensated: piezo out of range!", 0}}) {
    SCOPED_TRACE(c.said);
    ScanParam_SECMScan.ScanAxis = c.axis;
    Controls_SECMScan.xWidth = c.width;
    Controls_SECMScan.xSamples = 77;
    Controls_SECMScan.start = true;
    Line(c.samples, c.speed, 1);
    ScanParam_SECM2DScan.width = c.width;
    ScanParam_SECM2DScan.slope = std::string(c.said).find("Slope") != std::string::npos ? 1.0 : 0.0;
    motor_zpos_SECMGlobal = 0.0;
    EXPECT_FALSE(DoStartScan_SECM2DScan());
    EXPECT_EQ(ScanFlag_SECMScan(), 0);
    EXPECT_FALSE(Controls_SECMScan.start);
    EXPECT_TRUE(Controls_SECMScan.enabled);
    EXPECT_EQ(Controls_SECMScan.xSamples, c.corrected != 0 ? c.corrected : 77);
    if (c.said[0] == '*') {
      EXPECT_EQ(TakeAlertTexts(), std::vector<std::string>{c.said + 1});
    } else {
      EXPECT_TRUE(Has(TakeNotebookLines(), c.said));
      EXPECT_TRUE(TakeAlertTexts().empty());
    }
  }
}

TEST_F(LineScanTest, GoBackByAxis) {
  struct Case {
    uint8_t axis;
    const char* command;  // sent to the motor controller, "" none
    bool relaxed;         // the Z piezo was moved on the way
  };
  SECMSettings_SECMGlobal.DefaultSpeed = 100.0;
  for (const Case& c : {Case{1, "m x=", true}, Case{2, "m y=", true}, Case{3, "m z=", false},
                        Case{0, "", false}, Case{4, "", true}}) {
    SCOPED_TRACE(int(c.axis));
    ScanParam_SECMScan.ScanMode = 2;
    ScanParam_SECMScan.ScanAxis = c.axis;
    ScanParam_SECM2DScan.axisStart = 120.0;
    ScanParam_SECM2DScan.zStart = -10.0;
    piezo_set_z(20.0);
    ClearCommands_SECMSim();
    Controls_SECMScan.goBackEnabled = true;
    DoGotoStart_SECMScan();
    EXPECT_EQ(ScanFlag_SECMScan(), 16);
    EXPECT_LT(StepUntilIdle(), 100);
    EXPECT_EQ(ScanFlag_SECMScan(), 0);
    EXPECT_FALSE(Controls_SECMScan.goBackEnabled);
    if (c.command[0] != 0) { EXPECT_TRUE(Sent(c.command)); }
    EXPECT_FALSE(Sent("m x=") && c.axis != 1);
    if (c.relaxed) EXPECT_GT(std::fabs(piezo_get_z_pos_SECMGlobal() - 20.0), 1.0);
    else EXPECT_NEAR(piezo_get_z_pos_SECMGlobal(), 20.0, 0.1);
  }
}

TEST_F(LineScanTest, EndOfTheLineDrivesToItsNominalEnd) {
  SECMSettings_SECMGlobal.DefaultSpeed = 250.0;
  struct Case {
    double speed;
    bool goBackWaiting;
    double target;  // the XX target in 1/100 µm; 0 none
  };
  for (const Case& c : {Case{10.0, false, 15000}, Case{-10.0, false, 5000}, Case{10.0, true, 0}}) {
    SCOPED_TRACE(c.speed);
    ScanParam_SECMScan.ScanMode = 2;
    ScanParam_SECMScan.ScanAxis = 1;
    Line(101, c.speed, 1);
    ScanParam_SECM2DScan.axisStart = 100.0;
    ScanParam_SECM2DScan.width = 50.0;
    GoBackWaiting_SECMGlobal = c.goBackWaiting;
    ClearCommands_SECMSim();
    DoStopScan_SECM2DScan();
    bool moved = false;
    for (const std::string& s : Commands_SECMSim())
      if (s.rfind("m x=", 0) == 0) {
        moved = true;
        EXPECT_NEAR(std::stod(s.substr(4)), c.target, 0.01);
      }
    EXPECT_EQ(moved, c.target != 0);
    GoBackWaiting_SECMGlobal = false;
  }
  // A speed reply without a number keeps the default speed.
  ClearCommands_SECMSim();
  QueueReply_SECMSim(":A ?\r\n");
  DoStopScan_SECM2DScan();
  EXPECT_EQ(SECMSettings_SECMGlobal.DefaultSpeed, 250.0);
}

TEST_F(LineScanTest, UnknownStatesChangeNothing) {
  ScanParam_SECMScan.ScanMode = 2;
  for (uint8_t flag : {uint8_t(2), uint8_t(8), uint8_t(19)}) {
    ScanParam_SECMScan.ScanFlag = flag;
    DoScan_SECMScan();
    EXPECT_EQ(ScanFlag_SECMScan(), flag);
    const std::vector<std::string> lines = TakeNotebookLines();
    ASSERT_FALSE(lines.empty());
    char expected[64];
    std::snprintf(expected, sizeof expected, "Tipmira 2D: unknown scan flag:%10d", flag);
    EXPECT_EQ(lines.back(), expected);
  }
  ScanParam_SECMScan.ScanFlag = 0;
}
