// The approach steps the constant-distance scans share, on the simulated
// microscope: the parameters of the approach and collision-prevention
// programs, the Z moves that stay within the piezo range, and the end of a
// return to the start.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "secm/scan/SECMApproachSteps.h"
#include "secm_scan/SECMScanFixture.h"

namespace {

// The approach that ControlApproach hands back as the control's current one. Each test sets only
// the fields it wants the steps to pick up.
ScanApproach_SECMScan breakOfControl{};
// Overwrites the whole record it is given with breakOfControl. SetUp installs it as the approach
// service, so the steps read whatever breakOfControl holds at that moment.
void ControlApproach(ScanApproach_SECMScan& a) { a = breakOfControl; }

}  // namespace

class ApproachStepsTest : public SECMScanFixture {
 protected:
  void SetUp() override {
    SECMScanFixture::SetUp();
    // The service table is saved before its approach hook is replaced, so that TearDown can put it
    // back and later tests see the real hook.
    saved = ConstDist_SECMScan;
    ConstDist_SECMScan.approach = ControlApproach;
    // breakOfControl lives at namespace scope, so it is reset here; otherwise values set by one
    // test would carry into the next.
    breakOfControl = ScanApproach_SECMScan{};
    // These tests rely on this range and on the 0 to 10 V span. With PiezoDirZ at +1, the first
    // loop of the Z test accepts targets up to 50.0 and refuses 50.000001.
    HW_SECMGlobal.ZPiezoRange = 100.0;
    HW_SECMGlobal.ZPiezoVoltMin = 0.0;
    HW_SECMGlobal.ZPiezoVoltMax = 10.0;
    HW_SECMGlobal.PiezoDirZ = 1;
  }
  void TearDown() override {
    ConstDist_SECMScan = saved;
    SECMScanFixture::TearDown();
  }
  // Reads a 4-byte simulator parameter back as signed. A stored -1000 comes back as its
  // two's-complement uint32 and is turned back into -1000 here.
  static int32_t Signed(uint16_t task, uint16_t par) { return int32_t(Parameter_SECMSim(task, par, 4)); }
  ConstDistServices_SECMScan saved{};
};

TEST_F(ApproachStepsTest, ProgramsTakeTheStepTheIntervalAndTheBreakValueOfTheControlNow) {
  ScanApproach_SECMScan a{};
  a.piezoStepSize = 1e-8;
  a.measureInterval = 0.01;
  a.pullUpDistance = 2e-6;
  a.breakValue = 0.5;
  a.flag = 7;
  breakOfControl.breakValue = 0.25;
  breakOfControl.piezoStepSize = 9.0;  // only the break value is taken
  // The expectations below show what is stored: input 2 as 3 and input 7 as 7. The signed step
  // increment is -1000 for a 1e-8 step with PiezoDirZ +1.
  StartApproach_SECMApproachSteps(a, 2, 7, 8);
  EXPECT_EQ(0.25, a.breakValue);
  EXPECT_EQ(1e-8, a.piezoStepSize);
  EXPECT_EQ(6u, Parameter_SECMSim(18, 5, 1));
  EXPECT_EQ(-1000, Signed(16, 40));
  EXPECT_EQ(1189u, Parameter_SECMSim(18, 6, 2));
  EXPECT_EQ(10u, Parameter_SECMSim(18, 8, 2));
  EXPECT_EQ(7u, Parameter_SECMSim(16, 32, 4));
  float level = 0.0f;
  // The level is held as the raw bits of a float. Copying the bits back, rather than converting
  // the integer, recovers 0.25f.
  const uint32_t bits = Parameter_SECMSim(16, 100, 4);
  std::memcpy(&level, &bits, 4);
  EXPECT_EQ(0.25f, level);
  EXPECT_EQ(3u, Parameter_SECMSim(16, 73, 1));  // the first input counted from 1
  EXPECT_EQ(7u, Parameter_SECMSim(16, 74, 1));

  // A piezo that falls with its voltage steps the other way.
  HW_SECMGlobal.PiezoDirZ = -1;
  // Opposite sign to the -1000 stored by the approach above. Only the direction changed, so the
  // magnitude stays 1000.
  EXPECT_NEAR(1000.0, Increment_SECMApproachSteps(1e-8), 1e-9);
  HW_SECMGlobal.PiezoDirZ = 1;

  breakOfControl.breakValue = 0.75;
  // The control's break value is taken here too. The earlier 0.25 would show up if the
  // collision-prevention program kept the old value.
  StartCollisionPrevention_SECMApproachSteps(a, 10.0, 0, 0, 0);
  EXPECT_EQ(0.75, a.breakValue);
  EXPECT_EQ(12u, Parameter_SECMSim(18, 5, 1));
  EXPECT_EQ(5000, Signed(16, 76));
  EXPECT_EQ(5u, Parameter_SECMSim(18, 8, 2));
}

TEST_F(ApproachStepsTest, ZTargetsAboveTheRangeOrWithoutANumberAreNotMovedTo) {
  struct Case {
    double target;
    bool moved;
  } cases[] = {{50.0, true}, {-10.0, true}, {50.000001, false}, {std::nan(""), false},
               {std::numeric_limits<double>::infinity(), false}};
  for (const Case& c : cases) {
    // Each case starts with Z at 0 and an empty notebook. A refused move then reads back 0, and
    // only this case's warning is seen.
    motor_lauf_SECMGlobal(3, 0.0);
    TakeNotebookLines();
    // The label passed in ("distance") is quoted inside the warning text that is checked below.
    EXPECT_EQ(c.moved, MoveZ_SECMApproachSteps(c.target, "distance")) << c.target;
    const double z = PiezoZ_SECMApproachSteps(true);
    if (c.moved) {
      EXPECT_NEAR(c.target, z, 0.001) << c.target;
      EXPECT_TRUE(TakeNotebookLines().empty());
    } else {
      EXPECT_NEAR(0.0, z, 0.001) << c.target;
      EXPECT_TRUE(Has(TakeNotebookLines(), "WARNING: desired position (\"distance\") exceeds piezo range !!"));
    }
  }
  // A draw-back beyond the range leaves the probe at the contact height and
  // does not hold it.
  motor_lauf_SECMGlobal(3, 49.5);
  const double before = Get_timer_SECMGlobal();
  // From 49.5, a draw-back of 1.0 would pass 50.0, the highest target the loop accepts. It returns
  // false, and the elapsed-time check shows the 5.0 hold is not waited out.
  EXPECT_FALSE(DrawBack_SECMApproachSteps(1.0, 5.0, true));
  EXPECT_LT(Get_timer_SECMGlobal() - before, 1.0);
  EXPECT_NEAR(49.5, PiezoZ_SECMApproachSteps(false), 0.001);
}

TEST_F(ApproachStepsTest, PausesOfNoLengthReturnAtOnce) {
  // Zero, negative, NaN and infinite lengths must all return within 0.01 s of the fake timer.
  for (double s : {0.0, -1.0, std::nan(""), std::numeric_limits<double>::infinity()}) {
    const double before = Get_timer_SECMGlobal();
    Pause_SECMApproachSteps(s);
    EXPECT_LT(Get_timer_SECMGlobal() - before, 0.01) << s;
  }
}

TEST_F(ApproachStepsTest, AReturnWhoseApproachMissesTheSurfaceEndsWhereTheProbeIs) {
  ScanApproach_SECMScan a{};
  a.pullUpDistance = 2e-6;
  // Flag 19 lets the checks tell "left running" (still 19) apart from "ended" (0).
  ScanParam_SECMScan.ScanFlag = 19;
  SF_set_approach_state_SECMGlobal(1);
  // Approach state 1 leaves the flag untouched. State 4 ends the scan with the piezo-out-of-range
  // note.
  FinishGoBack_SECMApproachSteps(a, "PullupDistance");
  EXPECT_EQ(19, ScanFlag_SECMScan());
  SF_set_approach_state_SECMGlobal(4);
  FinishGoBack_SECMApproachSteps(a, "PullupDistance");
  EXPECT_EQ(0, ScanFlag_SECMScan());
  EXPECT_TRUE(Has(TakeNotebookLines(), "Scan aborted: Piezo out of range!"));

  // At the surface: pulled up by the pull-up distance.
  for (uint8_t state : {2, 3, 99}) {
    // Starting at -20, a pull-up of 2e-6 m, that is 2 µm, ends at -18. The same result holds for
    // states 2, 3 and even 99.
    motor_lauf_SECMGlobal(3, -20.0);
    ScanParam_SECMScan.ScanFlag = 19;
    SF_set_approach_state_SECMGlobal(state);
    FinishGoBack_SECMApproachSteps(a, "PullupDistance");
    EXPECT_EQ(0, ScanFlag_SECMScan());
    EXPECT_NEAR(-18.0, PiezoZ_SECMApproachSteps(true), 0.001) << int(state);
  }
}
