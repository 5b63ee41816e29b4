// The constant-distance matrix scans' grid and the template scan's points
// on the tilted plane, and the starts they refuse.
#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "protocols/ProtBase.h"
#include "secm/scan/SECMFast_CD_Matrix.h"
#include "secm/scan/SECMHPGL.h"
#include "secm/scan/SECMTemplateScan.h"
#include "secm/scan/SECM_SF_Matrix.h"
#include "secm_scan/SECMScanFixture.h"

// Adds no members of its own; each test reaches the scan modules only through the globals and
// helpers that SECMScanFixture provides.
class ConstDistMatrixTest : public SECMScanFixture {};

// With 5 points over 40 µm the points lie 40 / (5 - 1) = 10 µm apart, so point 2 is 20 µm from
// point 0, either up from a row start or back down from it.
TEST_F(ConstDistMatrixTest, RowsAndPointsByAlternationSpeedAndDirection) {
  struct Case {
    bool alternate, fast;
    double speed;
    bool reverse;
    double rowStart, first, third;  // points 0 and 2 of 5 over 40 µm from 100
  };
  // Slow rows run down from 100 when the speed is negative or zero, and an unreversed alternating
  // one of them starts at 60 to climb back to 100. Fast rows run up from 100 unreversed and back
  // from 140 reversed whatever the speed's sign, and the non-alternating reversed fast row keeps
  // its row start at 100 while its points run back from 140.
  for (const Case& c :
       {Case{false, false, 10, false, 100, 100, 120}, Case{false, false, -10, true, 100, 100, 80},
        Case{true, false, 10, false, 100, 100, 120}, Case{true, false, 10, true, 140, 140, 120},
        Case{true, false, -10, true, 100, 100, 80}, Case{true, false, -10, false, 60, 60, 80},
        Case{true, false, 0, true, 100, 100, 80}, Case{false, true, -10, false, 100, 100, 120},
        Case{true, true, -10, true, 140, 140, 120}, Case{false, true, 10, true, 100, 140, 120}}) {
    ConstDistMatrixParams p{};
    p.startX = 100.0;
    p.xWidth = 40.0;
    p.xSamples = 5;
    p.alternate = c.alternate;
    p.speed = c.speed;
    p.reverse = c.reverse;
    // Labels a failing expectation with the case's alternate and fast flags, speed and reverse
    // flag, since one loop checks all ten cases.
    const std::string trace = std::to_string(c.alternate) + std::to_string(c.fast) + " " + std::to_string(c.speed) +
                              " " + std::to_string(c.reverse);
    // The same parameters feed both functions, so the row start and the point positions must agree
    // for every case.
    EXPECT_EQ(RowStartX_SECM_SF_Matrix(p, c.fast), c.rowStart) << trace;
    EXPECT_EQ(PointX_SECM_SF_Matrix(p, 0, c.fast), c.first) << trace;
    EXPECT_EQ(PointX_SECM_SF_Matrix(p, 2, c.fast), c.third) << trace;
  }
}

TEST_F(ConstDistMatrixTest, StartsWithoutAProtocolAreRefused) {
  // The protocol root is a global shared with later tests, so it is saved here and put back once
  // all three modes have been checked.
  ProtocolRoot* saved = ProtocolRoot_ProtBase;
  ProtocolRoot_ProtBase = nullptr;
  // Modes 6, 8 and 16 are routed at the ternary below to the template, constant-distance matrix
  // and fast constant-distance matrix starts.
  for (uint8_t mode : {6, 8, 16}) {
    SCOPED_TRACE(int(mode));
    ScanParam_SECMScan.ScanMode = mode;
    Controls_SECMScan.start = true;
    // A 3 x 3 grid and a named protocol leave the absent protocol root as the condition each start
    // has to refuse.
    Controls_SECMScan.goBackEnabled = false;
    ModeParams_SECMScan[mode].xSamples = 3;
    ModeParams_SECMScan[mode].ySamples = 3;
    std::snprintf(ModeParams_SECMScan[mode].protocolName, 41, "Point");
    const bool started = mode == 6 ? DoStartScan_SECMTemplateScan()
                                   : mode == 8 ? DoStartScan_SECM_SF_Matrix() : DoStartScan_SECMFast_CD_Matrix();
    EXPECT_FALSE(started);
    // Only the fast scan goes back to its start after a refused start.
    EXPECT_EQ(ScanFlag_SECMScan(), mode == 16 ? 15 : 0);
    // A refused start also switches the window's start control back off.
    EXPECT_FALSE(Controls_SECMScan.start);
    // Exactly one alert is raised per refusal, and TakeAlertTexts empties the list for the next
    // mode.
    EXPECT_EQ(TakeAlertTexts(), std::vector<std::string>{"Please specify a sequence to run"});
  }
  ProtocolRoot_ProtBase = saved;
}

// Point 1 sits 1e-4 m along X, so an X slope of 0.01 puts it 1e-6 m up; point 2 sits 2e-5 m along
// Y, so a Y slope of -0.02 puts it 4e-7 m down; point 0 at the origin stays at 0.
TEST_F(ConstDistMatrixTest, TemplatePointsLieOnThePlaneOfTheSlopes) {
  // Three template points are stored; the window's count below is clipped against this number.
  State_SECMHPGL.points = 3;
  HPGLPosition_SECMGlobal[0] = HPGLPoint_SECMGlobal{0.0, 0.0, 5.0, true};
  HPGLPosition_SECMGlobal[1] = HPGLPoint_SECMGlobal{1e-4, 0.0, 5.0, false};
  HPGLPosition_SECMGlobal[2] = HPGLPoint_SECMGlobal{0.0, 2e-5, 5.0, false};
  Controls_SECMScan.xSlope = 0.01;
  Controls_SECMScan.ySlope = -0.02;
  // The window's count is clipped to the points stored.
  for (int32_t shown : {3, 10001, -1}) {
    // A count of 10001 is cut to the 3 stored points and a negative count gives 0 positions, yet
    // the recompute still succeeds.
    Controls_SECMScan.totalSamples = shown;
    ASSERT_TRUE(RecomputeZZPositions_SECMTemplateScan());
    EXPECT_EQ(ScanParam_SECMTemplateScan.positionCount, shown < 0 ? 0 : 3) << shown;
  }
  Controls_SECMScan.totalSamples = 3;
  ASSERT_TRUE(RecomputeZZPositions_SECMTemplateScan());
  EXPECT_EQ(HPGLPosition_SECMGlobal[0].z, 0.0);
  EXPECT_NEAR(HPGLPosition_SECMGlobal[1].z, 1e-6, 1e-18);
  EXPECT_NEAR(HPGLPosition_SECMGlobal[2].z, -4e-7, 1e-18);
  // A slope that is no number leaves no place to go to.
  Controls_SECMScan.ySlope = std::nan("");
  EXPECT_FALSE(RecomputeZZPositions_SECMTemplateScan());
  EXPECT_EQ(TakeAlertTexts(), std::vector<std::string>{"Template point 1 has no valid position."});
}

// The tip diameter of 25e-6 m is 25 µm, so the drawback lies at 100 + 25 or 100 - 25 depending on
// the Z axis sign, and the flag then moves to 18.
TEST_F(ConstDistMatrixTest, TheTemplatesReturnLiftsByOneTipDiameterAlongTheZAxis) {
  for (int32_t sign : {1, -1}) {
    HW_SECMGlobal.AxisSign[2] = sign;
    SECMSettings_SECMGlobal.tip_diameter = 25e-6;
    ScanParam_SECMTemplateScan.originZZ = 100.0;
    DoGotoStart_SECMTemplateScan();
    EXPECT_NEAR(ScanParam_SECMTemplateScan.drawbackZZ, 100.0 + sign * 25.0, 1e-9);
    EXPECT_EQ(ScanFlag_SECMScan(), 18);
  }
  // A controller that answers no speed leaves the default speed as it was.
  SECMSettings_SECMGlobal.DefaultSpeed = 123.0;
  SetSilent_SECMSim(true);
  DoGotoStart_SECMTemplateScan();
  SetSilent_SECMSim(false);
  EXPECT_EQ(SECMSettings_SECMGlobal.DefaultSpeed, 123.0);
  // Clears the flag 18 left by the go-to-start so the fixture ends with an idle scan.
  ScanParam_SECMScan.ScanFlag = 0;
}

// A flag that is a pause of its mode passes silently, while an unknown one logs its mode's line
// with the number padded. In both cases the flag is left as it was.
TEST_F(ConstDistMatrixTest, StatesNoModeKnowsAreReportedAndLeftAlone) {
  struct Case {
    uint8_t mode, flag;
    const char* line;  // "" when the state is a pause of the mode
  } cases[] = {{8, 18, ""},
               {8, 99, "Const. Dist Matrix Scan: unknown scan flag        99"},
               {16, 5, ""},
               {16, 18, "Fast Const. Dist Matrix Scan: unknown scan flag:        18"},
               {6, 5, ""},
               {6, 99, "Template Scan: unknown scan flag:  99"}};
  for (const Case& c : cases) {
    ScanParam_SECMScan.ScanMode = c.mode;
    ScanParam_SECMScan.ScanFlag = c.flag;
    // Empties the Notebook first so the lines read afterwards come only from this step.
    TakeNotebookLines();
    ModeProcs_SECMScan(c.mode).step();
    EXPECT_EQ(ScanFlag_SECMScan(), c.flag) << int(c.mode);
    const std::vector<std::string> lines = TakeNotebookLines();
    // An empty expected line means the step must have written nothing at all.
    if (c.line[0] == 0) EXPECT_TRUE(lines.empty()) << int(c.mode) << " " << int(c.flag);
    else EXPECT_TRUE(Has(lines, c.line)) << int(c.mode) << " " << int(c.flag);
  }
  // Resets the flag so later tests do not inherit the last case's 99.
  ScanParam_SECMScan.ScanFlag = 0;
}
