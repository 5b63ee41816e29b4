// The triggered tip-down on the simulated microscope: the refusals of the
// start, a point without its trace, the motor's states and the return.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "platform/secm/SECMSim.h"
#include "secm/scan/SECMTriggeredTD.h"
#include "secm_scan/SECMScanFixture.h"

class TriggeredTDTest : public SECMScanFixture {
 protected:
  // Resets the whole triggered tip-down record before setting the four fields, so nothing from an
  // earlier case carries over; mode 12 with one channel selects this scan.
  static void Steps(double height, double speed, int32_t samples) {
    ScanParam_SECMScan.ScanMode = 12;
    ScanParam_SECMScan.ChannelCount = 1;
    TriggeredTipDownParams& p = ScanParam_SECMTriggeredTD;
    p = TriggeredTipDownParams{};
    p.Height = height;
    p.Speed = speed;
    p.Samples = samples;
    p.StartZZ = 20.0;
  }
  // Each step runs one state of the scan and moves the fake clock 0.25 s. The 200-step cap ends a
  // machine that never reaches flag 0, and a result of 200 shows the cap was hit.
  static int32_t StepUntilIdle() {
    int32_t steps = 0;
    while (ScanFlag_SECMScan() != 0 && steps < 200) {
      DoScan_SECMScan();
      AdvanceFakeClock(0.25);
      ++steps;
    }
    return steps;
  }
  // A ZZ motor command to position (µm) was sent.
  static bool Sent(double position) {
    // A motor command carries 100 times the position in µm, so Sent(20.0) matches "m z=2000"
    // within 0.01.
    for (const std::string& c : Commands_SECMSim())
      if (c.rfind("m z=", 0) == 0 && std::fabs(std::stod(c.substr(4)) - 100.0 * position) < 0.01) return true;
    return false;
  }
};

// Every case is refused before anything moves: flag 0, LED off and no ZZ move to StartZZ. A zero,
// negative or NaN height or speed gives a maximum of 0, and the window's samples are set to that
// maximum; 0 samples instead raises an alert and leaves the window alone.
TEST_F(TriggeredTDTest, StartsThatAreRefused) {
  const double nan = std::numeric_limits<double>::quiet_NaN();
  struct Case {
    double height, speed;
    int32_t samples;
    const char* said;   // Notebook line, or alert with *
    int32_t corrected;  // the window's samples afterwards (-1: unchanged)
  };
  for (const Case& c : {Case{10, 1, 1001, "Tipmira: too many samples. Max samples = 1000", 1000},
                        Case{10, 1, 1000000, "Tipmira: too many samples. Max samples = 1000", 1000},
                        Case{10, 1, 0, "*A scan needs at least 2 samples.", -1},
                        Case{0, 1, 10, "Tipmira: too many samples. Max samples = 0", 0},
                        Case{-3, 1, 10, "Tipmira: too many samples. Max samples = 0", 0},
                        Case{nan, 1, 10, "Tipmira: too many samples. Max samples = 0", 0},
                        Case{10, 0, 10, "Tipmira: too many samples. Max samples = 0", 0},
                        Case{10, nan, 10, "Tipmira: too many samples. Max samples = 0", 0}}) {
    SCOPED_TRACE(c.said);
    Steps(c.height, c.speed, c.samples);
    // 77 marks the window's value so that "unchanged" can be told from a correction.
    Controls_SECMScan.xSamples = 77;
    ClearCommands_SECMSim();
    EXPECT_FALSE(DoStartScan_SECMTriggeredTD());
    EXPECT_EQ(ScanFlag_SECMScan(), 0);
    EXPECT_FALSE(LedOn_SECMSim());
    EXPECT_FALSE(Sent(20.0));
    EXPECT_EQ(Controls_SECMScan.xSamples, c.corrected >= 0 ? c.corrected : 77);
    const std::vector<std::string> lines = TakeNotebookLines();
    EXPECT_TRUE(Has(lines, "started --> Triggered Tip Down"));
    if (c.said[0] == '*') {
      EXPECT_EQ(TakeAlertTexts(), std::vector<std::string>{c.said + 1});
    } else {
      EXPECT_TRUE(Has(lines, c.said));
    }
  }
}

// Measuring at write position 10, equal to Samples, with no trace set up: one step stops the scan,
// turns the LED off and counts no point.
TEST_F(TriggeredTDTest, APointWithoutItsTraceStopsTheScan) {
  Steps(10, 1, 10);
  Set_LED_SECMGlobal(true);
  ScanParam_SECMTriggeredTD.WritePos = 10;
  Controls_SECMScan.start = true;
  ScanParam_SECMScan.ScanFlag = 1;
  DoScan_SECMScan();
  EXPECT_EQ(ScanFlag_SECMScan(), 0);
  EXPECT_FALSE(LedOn_SECMSim());
  EXPECT_EQ(ScanParam_SECMTriggeredTD.Count, 0);
}

TEST_F(TriggeredTDTest, StatesOfTheMotorAndTheReturn) {
  Steps(10, 1, 10);
  // A reached position measures next.
  ScanParam_SECMScan.ScanFlag = 2;
  DoScan_SECMScan();
  EXPECT_EQ(ScanFlag_SECMScan(), 1);
  ClearCommands_SECMSim();
  // Going to the start sets flag 16 and sends ZZ to StartZZ (20 µm); the steps after it then
  // return the scan to flag 0.
  DoGotoStart_SECMTriggeredTD();
  EXPECT_EQ(ScanFlag_SECMScan(), 16);
  EXPECT_TRUE(Sent(20.0));
  EXPECT_LT(StepUntilIdle(), 200);
  EXPECT_EQ(ScanFlag_SECMScan(), 0);
  // Flags with no state are left as they are, and the Notebook line names the flag.
  for (uint8_t flag : {uint8_t(9), uint8_t(99)}) {
    ScanParam_SECMScan.ScanFlag = flag;
    DoScan_SECMTriggeredTD();
    EXPECT_EQ(ScanFlag_SECMScan(), flag);
    EXPECT_EQ(TakeNotebookLines().back(), "Triggered TipDown: unknown scan flag: " + std::to_string(flag));
  }
  ScanParam_SECMScan.ScanFlag = 0;
}
