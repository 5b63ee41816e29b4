// The matrix scans' geometry and the starts they refuse.
#include <string>
#include <vector>

#include "protocols/ProtBase.h"
#include "secm/scan/SECMFastMatrix.h"
#include "secm/scan/SECMMatrix.h"
#include "secm_scan/SECMScanFixture.h"

class MatrixScanTest : public SECMScanFixture {};

// With five points over 40 µm the step is 40 / (5 - 1) = 10 µm, so point 2 lies 20 µm from the
// first end. In the alternating slow cases the line lies on the speed's side of the start
// (100..140 for +10, 60..100 for -10); without reverse the points rise from its lower end, with
// reverse they fall from its upper end.
TEST_F(MatrixScanTest, PointsByAlternationSpeedAndDirection) {
  struct Case {
    bool alternate, fast;
    double speed;
    bool reverse;
    double first, third;  // points 0 and 2 of 5 over 40 µm from 100
  };
  // The fast cases expect what speed +10 gives in the slow cases, so a negative speed does not
  // move their points.
  for (const Case& c : {Case{false, false, 10, false, 100, 120}, Case{false, false, -10, true, 100, 80},
                        Case{true, false, 10, false, 100, 120}, Case{true, false, 10, true, 140, 120},
                        Case{true, false, -10, false, 60, 80}, Case{true, false, -10, true, 100, 80},
                        Case{true, true, -10, true, 140, 120}, Case{false, true, -10, false, 100, 120}}) {
    MatrixScanParams p{};
    p.xxStart = 100.0;
    p.xWidth = 40.0;
    p.xSamples = 5;
    p.alternate = c.alternate;
    p.speed = c.speed;
    p.reverse = c.reverse;
    EXPECT_EQ(PointX_SECMMatrix(p, 0, c.fast), c.first) << c.alternate << c.fast << c.speed << c.reverse;
    EXPECT_EQ(PointX_SECMMatrix(p, 2, c.fast), c.third) << c.alternate << c.fast << c.speed << c.reverse;
  }
}

// With the protocol root cleared, a protocol name alone is not enough: both the matrix (mode 5)
// and the fast matrix (mode 14) refuse, clear the start control and raise the same alert.
TEST_F(MatrixScanTest, StartsThatAreRefused) {
  ProtocolRoot* saved = ProtocolRoot_ProtBase;
  ProtocolRoot_ProtBase = nullptr;
  for (uint8_t mode : {5, 14}) {
    SCOPED_TRACE(int(mode));
    ScanParam_SECMScan.ScanMode = mode;
    Controls_SECMScan.start = true;
    ModeParams_SECMScan[mode].xSamples = 3;
    std::snprintf(ModeParams_SECMScan[mode].protocolName, 41, "Point");
    EXPECT_FALSE(mode == 5 ? DoStartScan_SECMMatrix() : DoStartScan_SECMFastMatrix());
    // A stopped fast scan returns to its start on its own.
    EXPECT_EQ(ScanFlag_SECMScan(), mode == 5 ? 0 : 15);
    EXPECT_FALSE(Controls_SECMScan.start);
    EXPECT_EQ(TakeAlertTexts(), std::vector<std::string>{"Please specify a sequence to run"});
  }
  // The root is put back so later tests see the pool again.
  ProtocolRoot_ProtBase = saved;
}
