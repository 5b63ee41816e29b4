// The piezo stage, the relaxation, the counter and the analog inputs,
// against the simulated microscope and in demo mode.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "core/OSLayer.h"
#include "tests/secm_instrument/SECMFixture.h"

namespace {

class SECMPiezoTest : public SECMFixture {};

TEST_F(SECMPiezoTest, ZPositionsAndMicrovoltsFollowTheDirection) {
  Microscope();
  EXPECT_EQ(10000000, piezo_z_pos_to_uvolts(50.0));
  EXPECT_EQ(5000000, piezo_z_pos_to_uvolts(0.0));
  EXPECT_EQ(0, piezo_z_pos_to_uvolts(-50.0));
  EXPECT_DOUBLE_EQ(-50.0, uV_to_piezopos(0.0));
  HW_SECMGlobal.PiezoDirZ = -1;
  EXPECT_EQ(0, piezo_z_pos_to_uvolts(50.0));
  HW_SECMGlobal.PiezoDirZ = 1;
  // Set and read back through the board; the probe follows.
  const double before = ProbeHeight_SECMSim();
  motor_lauf_SECMGlobal(3, 12.5);
  EXPECT_NEAR(12.5, motor_zpos_SECMGlobal, 1e-6);
  EXPECT_NEAR(before + 12.5, ProbeHeight_SECMSim(), 1e-6);
  EXPECT_EQ(6250000, piezo_get_uvolts(3));
  EXPECT_EQ(0, piezo_get_uvolts(4));
  motor_lauf_SECMGlobal(1, 20.0);
  EXPECT_NEAR(20.0, piezo_get_x_pos_SECMGlobal(), 1e-6);
  // Outside the XY voltages nothing is sent; the line says so.
  TakeNotebookLines();
  motor_lauf_SECMGlobal(2, 200.0);
  EXPECT_NEAR(0.0, piezo_get_y_pos_SECMGlobal(), 1e-6);
  EXPECT_EQ(std::vector<std::string>{"Tipmira: Error setting y piezo position!"}, TakeNotebookLines());
  motor_lauf_SECMGlobal(3, NAN);
  motor_lauf_SECMGlobal(3, 1e300);
  EXPECT_TRUE(std::isfinite(motor_zpos_SECMGlobal));
}

TEST_F(SECMPiezoTest, UsableXYTravelFollowsZeroVoltageAndCorrection) {
  Microscope();
  EXPECT_DOUBLE_EQ(90.0, piezo_XY_get_max_SECMGlobal(1));
  HW_SECMGlobal.PiezoDirY = -1;
  EXPECT_DOUBLE_EQ(10.0, piezo_XY_get_max_SECMGlobal(2));
  SECMSettings_SECMGlobal.SECMCorrection = true;
  EXPECT_DOUBLE_EQ(85.0, piezo_XY_get_max_SECMGlobal(1));
  EXPECT_DOUBLE_EQ(5.0, piezo_XY_get_max_SECMGlobal(2));
  EXPECT_EQ(0.0, piezo_XY_get_max_SECMGlobal(3));
  HW_SECMGlobal.XPiezoZeroVolt = -1.0;
  EXPECT_EQ(0.0, piezo_XY_get_max_SECMGlobal(1));
  HW_SECMGlobal.ControllerVersion = 5;
  EXPECT_EQ(0.0, piezo_XY_get_max_SECMGlobal(2));
  Demo();
  EXPECT_EQ(90.0, piezo_XY_get_max_SECMGlobal(1));
}

TEST_F(SECMPiezoTest, ARelaxationStepsThePiezoBackWhileTheMotorTakesOver) {
  Microscope();
  // The piezo at 30 hands its offset to the motor: it travels by -30 to 0
  // while the motor rises by 30, so that the probe stays where it is.
  motor_lauf_SECMGlobal(3, 30.0);
  const double probe = ProbeHeight_SECMSim();
  piezo_z_relax_SECMGlobal(-30.0, 0.0, 5.0, true);
  EXPECT_TRUE(RelaxPiezoIsRunning_SECMGlobal);
  EXPECT_EQ(301u, Parameter_SECMSim(16, 32, 4));
  EXPECT_EQ(7u, Parameter_SECMSim(18, 5, 1));
  const std::vector<std::string> sent = Commands_SECMSim();
  EXPECT_NE(std::find(sent.begin(), sent.end(), "speed x=  0.010000  y=  0.010000  z=  0.010000"), sent.end())
      << ::testing::PrintToString(sent);
  for (int i = 0; i < 100 && RelaxPiezoIsRunning_SECMGlobal; ++i) {
    AdvanceFakeClock(0.25);
    rt_relax_z_piezo_SECMGlobal();
  }
  EXPECT_FALSE(RelaxPiezoIsRunning_SECMGlobal);
  EXPECT_FALSE(RT_Scan_IsRunning);
  EXPECT_EQ(1, MotorsCalls_SECMHooksRecord.relaxFinished);
  EXPECT_NEAR(0.0, piezo_get_z_pos_SECMGlobal(), 0.05);
  WaitForIdleState_SECMGlobal(60.0);
  EXPECT_NEAR(probe, ProbeHeight_SECMSim(), 0.05);
  EXPECT_EQ(0, counter_input_SECMGlobal);
  // Too short to step: finished at once, the scan task stopped all the same.
  const size_t calls = Calls_SECMSim().size();
  piezo_z_relax_SECMGlobal(0.005, 1.0, 5.0, false);
  EXPECT_FALSE(RelaxPiezoIsRunning_SECMGlobal);
  EXPECT_EQ(2, MotorsCalls_SECMHooksRecord.relaxFinished);
  EXPECT_EQ(1.0, MotorsCalls_SECMHooksRecord.relaxEnd);
  const std::vector<std::string> after = Calls_SECMSim();
  EXPECT_NE(std::find(after.begin() + long(calls), after.end(), "18:3"), after.end());
  // Demo mode: the scan state never says done, so it ends at once.
  Demo();
  piezo_z_relax_SECMGlobal(30.0, 2.0, 5.0, true);
  EXPECT_FALSE(RelaxPiezoIsRunning_SECMGlobal);
  EXPECT_EQ(3, MotorsCalls_SECMHooksRecord.relaxFinished);
}

TEST_F(SECMPiezoTest, TheCounterFollowsTheEncoderOfItsAxis) {
  Microscope();
  EXPECT_EQ(0, Do_Counter_Initialize_SECMGlobal());
  Update_SECM_State_SECMGlobal();
  EXPECT_EQ(0, motor_get_pos_counts_SECMGlobal());
  motor_lauf_SECMGlobal(4, 10.0);
  WaitForIdleState_SECMGlobal(60.0);
  Update_SECM_State_SECMGlobal();
  EXPECT_EQ(4000, motor_get_pos_counts_SECMGlobal());
  EXPECT_NEAR(10.0, motor_xxpos_SECMGlobal, 1e-9);
  motor_set_counter_input_SECMGlobal(6);
  EXPECT_EQ(2u, Parameter_SECMSim(16, 28, 2));
  motor_lauf_SECMGlobal(6, -2.5);
  WaitForIdleState_SECMGlobal(60.0);
  Update_SECM_State_SECMGlobal();
  EXPECT_EQ(-1000, motor_get_pos_counts_SECMGlobal());
  // Demo mode: 20 counts a second while a scan runs.
  Demo();
  MerkTime_SECMGlobal = ElapsedSeconds();
  AdvanceFakeClock(2.0);
  ScanFlag_SECMHooks = [] { return uint8_t(5); };
  EXPECT_EQ(40, motor_get_pos_counts_SECMGlobal());
  EXPECT_EQ(0, Do_Counter_Initialize_SECMGlobal());
}

TEST_F(SECMPiezoTest, GainsAndTheADRange) {
  EXPECT_EQ(1.0, getAmplGain_SECMGlobal(1));
  EXPECT_EQ(10.0, getAmplRange_SECMGlobal(6));
  EXPECT_EQ(1.0, getAmplGain_SECMGlobal(9));
  EXPECT_EQ(std::vector<std::string>{"getAmplGain: unknown Measure Mode : 9"}, TakeNotebookLines());
  GetIGainDisk_SECMHooks = [](double&, double&) { return 1e8; };
  EXPECT_EQ(2000000, adInput_to_microVolts(2e-8, 0));
  EXPECT_EQ(0.5, adInput_to_Volts(0.5, 5));
  EXPECT_EQ(7, MapToRT_Input(6));
  EXPECT_EQ(0.0, analog_read_volt_SECMGlobal(0));
  // A library that delivers no words reports the range as correct.
  EXPECT_TRUE(CheckADRange_SECMGlobal(3));
  Microscope();
  EXPECT_TRUE(CheckADRange_SECMGlobal(3));
  SetStatus_SECMSim("max_read_channel_block", 9);
  EXPECT_FALSE(CheckADRange_SECMGlobal(3));
  EXPECT_EQ(std::vector<std::string>{"ERROR: max_read_channel_block returned 9"}, TakeNotebookLines());
  SetStatus_SECMSim("max_open_channel", 9);
  EXPECT_FALSE(CheckADRange_SECMGlobal(3));
  EXPECT_TRUE(TakeNotebookLines().empty());
}

}  // namespace
