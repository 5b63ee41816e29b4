// The motor controller link against the simulated microscope's controller:
// command texts and number formats, replies parsed (and bad ones survived),
// status polls that end, speeds, origin, calibration and limits.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/OSLayer.h"
#include "tests/secm_instrument/SECMFixture.h"

namespace {

// Sent returns the commands and clears them, so each check sees only what was sent since the last
// call.
class SECMMotorsTest : public SECMFixture {
 protected:
  std::vector<std::string> Sent() {
    std::vector<std::string> c = Commands_SECMSim();
    ClearCommands_SECMSim();
    return c;
  }
};

TEST_F(SECMMotorsTest, MovesAreSentInHundredthsWithTheAxisSign) {
  Microscope();
  // Axes 4, 5 and 6 are X, Y and Z. 1.5 is sent as 150 hundredths in a 10-character field with
  // three decimals.
  motor_lauf_SECMGlobal(4, 1.5);
  motor_lauf_SECMGlobal(5, 1.5);  // Y runs with sign -1
  // Of these seven calls only four commands reach the controller: the huge value, NaN, the
  // unfitted focus axis and the out-of-range axes -1 and 8 do not each produce one.
  motor_lauf_SECMGlobal(6, 1e300);
  motor_lauf_SECMGlobal(6, NAN);
  motor_lauf_SECMGlobal(7, 3.0);  // no focus axis
  motor_lauf_SECMGlobal(-1, 3.0);
  motor_lauf_SECMGlobal(8, 3.0);
  const std::vector<std::string> sent = Sent();
  ASSERT_EQ(4u, sent.size());
  EXPECT_EQ("m x=   150.000", sent[0]);
  EXPECT_EQ("m y=  -150.000", sent[1]);
  EXPECT_EQ(0u, sent[2].find("m z=")) << sent[2];
  EXPECT_EQ(14u, sent[2].size()) << "a value too wide keeps its field: " << sent[2];
  // The target positions keep the value as given, before scaling or sign.
  EXPECT_EQ(1.5, xx_sollpos_SECMGlobal);
  EXPECT_EQ(1.5, yy_sollpos_SECMGlobal);

  SECMHardware h = Defaults();
  h.HasXYMotors = false;
  Microscope(h);
  motor_lauf_SECMGlobal(4, 1.0);
  motor_lauf_SECMGlobal(5, 1.0);
  // Without XY motors only Z gets a speed. 250 is sent as 250 / 1000 = 0.250000, followed by a
  // query of the Z speed.
  motor_set_velocity_SECMGlobal(250.0);
  const std::vector<std::string> without = Sent();
  ASSERT_EQ(2u, without.size());
  EXPECT_EQ("speed  z=  0.250000", without[0]);
  EXPECT_EQ("speed z?", without[1]);
}

TEST_F(SECMMotorsTest, PositionRepliesAreParsedAndBadOnesReadAsZero) {
  Microscope();
  QueueReply_SECMSim(":A 1234 -5678 90\r\n");
  // X is 1234 / 100 = 12.34.
  EXPECT_DOUBLE_EQ(12.34, motor_get_pos_SECMGlobal(4));
  QueueReply_SECMSim(":A 1234 -5678 90\r\n");
  // Y is −5678 / 100, with the sign flipped by Y's axis sign of −1, giving 56.78.
  EXPECT_DOUBLE_EQ(56.78, motor_get_pos_SECMGlobal(5));
  QueueReply_SECMSim(":A 1234 -5678 90\r\n");
  // Z is 90 / 100 = 0.9.
  EXPECT_DOUBLE_EQ(0.9, motor_get_pos_SECMGlobal(6));
  for (const std::string& bad : {std::string(""), std::string("no marker here\r\n"),
                                 std::string(10000, '7'), std::string(":A x y nan\r\n"), std::string(":A")}) {
    QueueReply_SECMSim(bad);
    // Axis 99 is not a motor axis, so only the parsing of the bad reply is exercised; the stored
    // positions must stay finite and small.
    motor_get_pos_SECMGlobal(99);
    EXPECT_TRUE(std::isfinite(motor_xxpos_SECMGlobal) && std::isfinite(motor_zzpos_SECMGlobal)) << bad.size();
    EXPECT_LT(std::fabs(motor_zzpos_SECMGlobal), 1e9);
    Rcv_String_SECMGlobal(nullptr, 0);
    char rest[64];
    // Reads until an empty reply or a nonzero status, so leftover text of a bad reply cannot reach
    // the next case.
    while (Rcv_String_SECMGlobal(rest, sizeof rest) == 0 && rest[0] != '\0') {
    }
  }
  // A who reply is handed back as received, with the line end removed.
  SetWho_SECMSim(":A stage 7");
  char reply[64];
  Send_String_SECMGlobal("who", false);
  Rcv_String_SECMGlobal(reply, sizeof reply);
  EXPECT_STREQ(":A stage 7", reply);
}

TEST_F(SECMMotorsTest, OnlyAPlainNMeansIdle) {
  Microscope();
  const struct {
    const char* reply;
    bool moving;
  } cases[] = {{"N\r\n", false}, {"N-1\r\n", true}, {"", true}, {"B\r\n", true}, {"\r\n", true}};
  for (const auto& c : cases) {
    QueueReply_SECMSim(c.reply);
    EXPECT_EQ(c.moving, motor_IsMoving_SECMGlobal()) << c.reply;
  }
  SECM_Demo_SECMGlobal = true;
  ClearCommands_SECMSim();
  // In demo mode the motors are idle without asking the controller.
  EXPECT_FALSE(motor_IsMoving_SECMGlobal());
  EXPECT_TRUE(Commands_SECMSim().empty());
}

TEST_F(SECMMotorsTest, WaitsForAControllerThatNeverStopsEnd) {
  Microscope();
  // A silent controller never answers. The fake clock advances on each wait, so the 60 s timeout
  // passes in fake time, and 61.5 allows for the last poll interval.
  SetSilent_SECMSim(true);
  double start = ElapsedSeconds();
  WaitForIdleState_SECMGlobal(60.0);
  EXPECT_LE(ElapsedSeconds() - start, 61.5);
  EXPECT_GE(ElapsedSeconds() - start, 60.0);
  TakeNotebookLines();
  start = ElapsedSeconds();
  motor_move_all_SECMGlobal(10, 10, 10, 0, 0);
  EXPECT_LE(ElapsedSeconds() - start, 61.5);
  EXPECT_EQ(std::vector<std::string>{"Tipmira: motors did not stop within 60 s."}, TakeNotebookLines());
  start = ElapsedSeconds();
  EXPECT_TRUE(motor_calibrate_SECMGlobal());
  // Calibration still reports success against the silent controller; the bound allows four such
  // timeouts plus 10 s.
  EXPECT_LE(ElapsedSeconds() - start, 4 * 62.0 + 10.0);
}

TEST_F(SECMMotorsTest, TheSimulatedStageTravelsAtTheSetSpeed) {
  Microscope();
  EXPECT_DOUBLE_EQ(100.0, motor_set_velocity_SECMGlobal(100.0));
  EXPECT_TRUE(LastSpeedRead_SECMGlobal);
  motor_lauf_SECMGlobal(6, 50.0);
  EXPECT_TRUE(motor_IsMoving_SECMGlobal());
  WaitForIdleState_SECMGlobal(60.0);
  EXPECT_FALSE(motor_IsMoving_SECMGlobal());
  EXPECT_DOUBLE_EQ(50.0, motor_get_pos_SECMGlobal(6));
  // Distances at speeds of their own: each axis takes its distance per second.
  motor_move_sequentially_SECMGlobal(0.0, 0.0, 20.0, 0.0);
  EXPECT_DOUBLE_EQ(20.0, motor_get_pos_SECMGlobal(6));
  // Speed -20 from 100 by 30: down to 70 at 20.
  motor_move_by_SECMGlobal(6, -20.0, 100.0, 30.0);
  EXPECT_EQ(70.0, zz_sollpos_SECMGlobal);
  const std::vector<std::string> sent = Sent();
  EXPECT_NE(std::find(sent.begin(), sent.end(), "speed x=  0.020000  y=  0.020000  z=  0.020000"), sent.end())
      << ::testing::PrintToString(sent);
  EXPECT_NE(std::find(sent.begin(), sent.end(), "m z=  7000.000"), sent.end());
}

TEST_F(SECMMotorsTest, SpeedsAreHeldToTheirRangeAndAMissingNumberIsZero) {
  Microscope();
  // Speeds are clamped to 1 to 500; NaN is treated as the lower bound.
  EXPECT_DOUBLE_EQ(1.0, motor_set_reasonable_velocity_SECMGlobal(0.2));
  EXPECT_DOUBLE_EQ(500.0, motor_set_reasonable_velocity_SECMGlobal(800.0));
  EXPECT_DOUBLE_EQ(1.0, motor_set_reasonable_velocity_SECMGlobal(NAN));
  // Neither reply carries a number, so the speed read back is 0 and LastSpeedRead_SECMGlobal is
  // cleared.
  QueueReply_SECMSim(":A\r\n");
  QueueReply_SECMSim(":A speed\r\n");
  EXPECT_EQ(0.0, motor_set_velocity_SECMGlobal(300.0));
  EXPECT_FALSE(LastSpeedRead_SECMGlobal);
}

TEST_F(SECMMotorsTest, TheOriginMovesTheOffsetsAndTheLimitsFollowTheConfiguration) {
  SECMHardware h = Defaults();
  h.UseLimits = true;
  h.AxisLimits[0][0] = 100.0;
  h.AxisLimits[0][1] = 1100.0;
  Microscope(h);
  motor_setPosition_SECMGlobal(40.0, 30.0, 20.0, 0.0);
  WaitForIdleState_SECMGlobal(60.0);
  motor_setOrigin_SECMGlobal();
  EXPECT_DOUBLE_EQ(40.0, xxpos_offset_SECMGlobal);
  // Y runs with sign −1, so the offset taken at the origin is −30 rather than 30.
  EXPECT_DOUBLE_EQ(-30.0, yypos_offset_SECMGlobal);
  EXPECT_EQ(0.0, motor_xxpos_SECMGlobal);
  EXPECT_EQ(1, MotorsCalls_SECMHooksRecord.limitsShown);
  EXPECT_NEAR(0.0, MotorUnits_SECMSim(2), 1e-9);
  ClearCommands_SECMSim();
  TakeNotebookLines();
  motor_set_limits_SECMGlobal();
  const std::vector<std::string> sent = Sent();
  EXPECT_NE(std::find(sent.begin(), sent.end(), "su x=  1.000000"), sent.end());
  EXPECT_NE(std::find(sent.begin(), sent.end(), "sl z=-50.000000"), sent.end());
  const std::vector<std::string> lines = TakeNotebookLines();
  ASSERT_GE(lines.size(), 5u);
  EXPECT_EQ("Set Limits to:", lines[lines.size() - 4]);
  // The X row lists the configured limits 100 and 1100 in fields with three decimals.
  EXPECT_EQ(" XX:    100.000  1100.000", lines[lines.size() - 3]);
}

TEST_F(SECMMotorsTest, CalibrationRunsThroughAndReadsTheOffsets) {
  Microscope();
  SECMSettings_SECMGlobal.ZZ_UserStartPos = 25.0;
  EXPECT_TRUE(motor_calibrate_SECMGlobal());
  const std::vector<std::string> lines = TakeNotebookLines();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Position controller successfully calibrated"), lines.end());
  EXPECT_EQ(1, MotorsCalls_SECMHooksRecord.buttonsDisabled);
  EXPECT_EQ(1, MotorsCalls_SECMHooksRecord.originsSet);
  EXPECT_EQ(25000.0, HW_SECMGlobal.AxisLimits[0][1]);  // without limits in use: 0 .. range
  // The lower soft limit of -200 mm stands at the end of the stage's
  // travel, 12.5 mm below where it started: an offset of 12500 µm.
  EXPECT_DOUBLE_EQ(12500.0, xxpos_offset_SECMGlobal);
  EXPECT_TRUE(TakeAlertTexts().empty());

  // In demo mode calibration sends nothing and leaves the offset at 0.
  Demo();
  ClearCommands_SECMSim();
  EXPECT_TRUE(motor_calibrate_SECMGlobal());
  EXPECT_TRUE(Commands_SECMSim().empty());
  EXPECT_EQ(0.0, xxpos_offset_SECMGlobal);
}

TEST_F(SECMMotorsTest, SingleStepsAndDriftCompensation) {
  Microscope();
  SECMSettings_SECMGlobal.tip_diameter = 1e-5;
  motor_zzpos_SECMGlobal = 10.0;
  // Each single step moves the Z target by 1 from the stored position of 10.
  SingleUp_SECMGlobal();
  EXPECT_DOUBLE_EQ(11.0, zz_sollpos_SECMGlobal);
  SingleDown_SECMGlobal();
  EXPECT_DOUBLE_EQ(9.0, zz_sollpos_SECMGlobal);
  motor_tipup_SECMGlobal();
  EXPECT_DOUBLE_EQ(110.0, zz_sollpos_SECMGlobal);
  WaitForIdleState_SECMGlobal(60.0);
  // The motor stands 0.5 um short of its target: the piezo makes up for it,
  // but only with the correction switched on.
  zz_sollpos_SECMGlobal = 110.5;
  motor_compensate_drift_SECMGlobal();
  // The drift correction is off by default, so no compensation is stored.
  EXPECT_EQ(0.0, motor_z_drift_comp_SECMGlobal);
  SECMSettings_SECMGlobal.SECMCorrection = true;
  const double probe = ProbeHeight_SECMSim();
  motor_compensate_drift_SECMGlobal();
  EXPECT_DOUBLE_EQ(0.5, motor_z_drift_comp_SECMGlobal);
  EXPECT_NEAR(probe + 0.5, ProbeHeight_SECMSim(), 1e-6);
  EXPECT_NEAR(0.0, piezo_get_z_pos_SECMGlobal(), 1e-6);
}

TEST_F(SECMMotorsTest, LimitTestsFollowSignAndAxesFitted) {
  Demo();
  HW_SECMGlobal.HasFocusAxis = true;
  HW_SECMGlobal.AxisSign[0] = 1;
  HW_SECMGlobal.AxisSign[1] = 1;
  HW_SECMGlobal.AxisSign[3] = -1;
  xxpos_offset_SECMGlobal = 100.0;
  zzpos_offset_SECMGlobal = 0.0;
  ffpos_offset_SECMGlobal = 200.0;
  // X with offset 100 and sign +1 allows positions down to −100; −100.5 is half a unit beyond
  // that.
  EXPECT_TRUE(motor_check_limits_SECMGlobal(-100.0, 0.0, 0.0, 200.0));
  EXPECT_FALSE(motor_check_limits_SECMGlobal(-100.5, 0.0, 0.0, 200.0));
  // F allows offset to range + offset: 200 to 30000 + 200 = 30200; 199 lies below.
  EXPECT_TRUE(motor_check_limits_SECMGlobal(0.0, 0.0, 0.0, 30200.0));  // F: offset .. range + offset
  EXPECT_FALSE(motor_check_limits_SECMGlobal(0.0, 0.0, 0.0, 199.0));
  HW_SECMGlobal.HasXYMotors = false;
  // Without XY motors, X and Y are not checked at all, so ±1e9 passes.
  EXPECT_TRUE(motor_check_limits_SECMGlobal(-1e9, 1e9, 0.0, 200.0));
}

TEST_F(SECMMotorsTest, TheControllerIsSetUpWithTheTextsOfItsAxes) {
  SECMHardware h = Defaults();
  h.HasFocusAxis = true;
  Microscope(h);
  // ComCheck_SECMGlobal echoes every write and read to the Notebook, so the first lines are the
  // first command and the controller's ":A" reply.
  ComCheck_SECMGlobal = true;
  ASI_InitialSettings_SECMGlobal();
  ASI_setServoDefaults_SECMGlobal();
  ASI_setServoAxis_SECMGlobal(7, 3);
  ASI_EnableJoystick_SECMGlobal(true);
  EXPECT_TRUE(JoystickIsActive_SECMGlobal);
  ASI_EnableJoystick_SECMGlobal(false);
  ASI_LedLight_SECMGlobal(true);
  EXPECT_TRUE(LedOn_SECMSim());
  // The pitch for axis 2 is expected to be 6.35. Axis 4 is also asked, and the commands and the
  // single unknown-axis alert are checked afterwards.
  EXPECT_DOUBLE_EQ(6.35, motor_getPitch_SECMGlobal(2));
  motor_getPitch_SECMGlobal(4);
  const std::vector<std::string> expected = {
      std::string("\xFFH"), "um x=100000 y=100000 z=100000 f=100000", "PC x=0.00005 y=0.00005 z=0.00005 f=0.00005",
      "E x=0.0001 y=0.0001 z=0.0001 f=0.0001", "AC x=50 y=50 z=50 f=50", "MA X=2 Y=2 Z=2 F=2", "MA F=3",
      "j x+ y+ z+", "js x = 80", "js y = 5", "js z = 5", "be z=8", "j x- y- z-", "ttl y=1", "2 getpitch ", ""};
  EXPECT_EQ(expected, Sent());
  EXPECT_EQ(std::vector<std::string>{"Tipmira: unknown axis (should be 1, 2, or 3)"}, TakeAlertTexts());
  const std::vector<std::string> lines = TakeNotebookLines();
  ASSERT_FALSE(lines.empty());
  // The echoed write shows the carriage return that ends each command.
  EXPECT_EQ("Write: \xFFH\r", lines[0]);
  EXPECT_EQ("Read: :A", lines[1]);
  EXPECT_TRUE(TakeAlertTexts().empty());
}

}  // namespace
