// The real-time programs: parameter sets per mode (and what the simulated
// board does with them), the state block and its sticky failure, the data
// buffer, the measure mode, scaling and versions.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/OSLayer.h"
#include "tests/secm_instrument/SECMFixture.h"

namespace {

// Fixture whose two helpers read parameters back from the simulated board and start a real-time
// program with only the arguments these tests vary.
class SECMRealTimeTest : public SECMFixture {
 protected:
  // Reinterprets a 4-byte parameter as signed, so a value sent in two's complement reads back
  // negative, such as -10000 for a rate of -10.
  static int32_t Signed(uint16_t task, uint16_t par) { return int32_t(Parameter_SECMSim(task, par, 4)); }
  static void Init(uint8_t mode, double distance, uint32_t samples, double rate, double increment = 0,
                   double slope = 0, double level1 = 0, double level2 = 0) {
    // The leading argument and the three before the mode are always passed as 0.
    Do_Init_RT_Parameters_SECMGlobal(0, increment, slope, distance, rate, level1, level2, samples, 0, 0, 0, mode);
  }
};

TEST_F(SECMRealTimeTest, LineScanDividersAndTheirMends) {
  Microscope();
  // Mode 0, 100 over 101 samples at rate 50 sets divider 11982 and divider 2; the loop frequency
  // is the base clock over their product, 1.1892e6 / 23964, about 49.6.
  Init(0, 100.0, 101, 50.0);
  EXPECT_EQ(11982u, Parameter_SECMSim(18, 6, 2));
  EXPECT_EQ(2u, Parameter_SECMSim(18, 8, 2));
  EXPECT_TRUE(RT_Scan_IsRunning);
  EXPECT_NEAR(1.1892e6 / (11982 * 2), RTFrequency_SECMGlobal, 1e-9);
  // Fewer than two samples count as two, a rate of 0 gives divider 0 with
  // the warning; nothing divides by zero.
  const struct {
    uint8_t mode;
    uint32_t samples;
    double rate;
    uint32_t divider;
    // The notebook line that must appear for the case, or null when none is checked.
    const char* line;
  } cases[] = {
      {0, 1, 50.0, 200, nullptr},
      {0, 0, 0.0, 0, "WARNING: ST_par_off_sample_ext is 0 !! Please reduce speed or number of samples"},
      {4, 1, 50.0, 200, nullptr},
      {12, 5, 20.0, 5, nullptr},
      {13, 1, 0.0, 0, "Tipmira Error: RT_Loop Interval is < 0 ms"},
  };
  for (const auto& c : cases) {
    SCOPED_TRACE(int(c.mode));
    // Each case resets the simulator and empties the notebook first, so a divider or warning left
    // by an earlier case cannot satisfy the check.
    Reset_SECMSim();
    TakeNotebookLines();
    Init(c.mode, 100.0, c.samples, c.rate);
    EXPECT_EQ(c.divider, Parameter_SECMSim(18, 8, 2));
    const std::vector<std::string> lines = TakeNotebookLines();
    if (c.line) { EXPECT_NE(std::find(lines.begin(), lines.end(), c.line), lines.end()); }
  }
  // Controller version 6: modes 2 and 3 run the counter set as mode 1.
  Reset_SECMSim();
  // With increment 0.5, parameter 40 reads 500, a thousand times the increment, and parameter 5
  // reads 1, the counter set.
  Init(2, 100.0, 0, 0.0, 0.5);
  EXPECT_EQ(1u, Parameter_SECMSim(18, 5, 1));
  EXPECT_EQ(500u, Parameter_SECMSim(16, 40, 4));
  EXPECT_EQ(2000000000u, Parameter_SECMSim(16, 36, 4));
}

TEST_F(SECMRealTimeTest, NegativeParametersGoOutAsTwosComplement) {
  Microscope();
  // A negative rate goes out scaled and signed: -10 becomes -10000 at parameter 40.
  Init(5, 0.0, 10, -10.0);
  EXPECT_EQ(-10000, Signed(16, 40));
  EXPECT_EQ(11892u, Parameter_SECMSim(18, 6, 2));
  // A huge distance over a tiny rate saturates the 16-bit divider at 65535 rather than wrapping; a
  // NaN distance yields 0.
  Init(0, 1e300, 3, 1e-300);
  EXPECT_EQ(65535u, Parameter_SECMSim(18, 8, 2));
  Init(0, NAN, 3, 10.0);
  EXPECT_EQ(0u, Parameter_SECMSim(18, 8, 2));
}

TEST_F(SECMRealTimeTest, UnknownModesAreToldYetStartBothPrograms) {
  Microscope();
  // Each unknown mode raises the alert once, yet both programs (calls 16:2 and 18:2) still start,
  // with divider 6 left at 0.
  for (uint8_t mode : {uint8_t(8), uint8_t(11), uint8_t(16)}) {
    Reset_SECMSim();
    Init(mode, 10.0, 10, 1.0);
    EXPECT_EQ(std::vector<std::string>{"Tipmira: Unknown Scan Mode"}, TakeAlertTexts());
    const std::vector<std::string> calls = Calls_SECMSim();
    EXPECT_NE(std::find(calls.begin(), calls.end(), "16:2"), calls.end());
    EXPECT_NE(std::find(calls.begin(), calls.end(), "18:2"), calls.end());
    EXPECT_EQ(0u, Parameter_SECMSim(18, 6, 2));
  }
  SetStatus_SECMSim("max_call_proc", 3);
  // Cleared first so that a start failing under the max_call_proc status is what keeps the flag
  // false.
  RT_Scan_IsRunning = false;
  Init(0, 10.0, 10, 1.0);
  EXPECT_FALSE(RT_Scan_IsRunning);
}

TEST_F(SECMRealTimeTest, ALineScanBuffersTheCurrentOverTheSample) {
  Microscope();
  SampleModel_SECMSim sample;
  sample.height = -5.0;
  sample.gains[0] = 1e8;
  // The same gain of 1e8 in the sample and in the hook, so a raw reading divided by the gain gives
  // the current in amperes.
  SetSample_SECMSim(sample);
  GetIGainDisk_SECMHooks = [](double&, double&) { return 1e8; };
  Init(0, 100.0, 101, 50.0);
  AdvanceFakeClock(0.5);
  int32_t waiting = 0, second = 0;
  Do_get_buffer_status_SECMGlobal(HandleBuffer_SECMGlobal, second, waiting);
  // A triple is three 4-byte floats, 12 bytes; half a second of loop passes gives about 0.5 ×
  // frequency × 12 bytes, with a margin of two triples.
  EXPECT_NEAR(0.5 * RTFrequency_SECMGlobal * 12, waiting, 24.0);
  float triples[30] = {};
  // The read is capped by the caller's room, 120 bytes for 30 floats, and returns the bytes
  // copied.
  const int32_t got = get_data_buffer_SECMGlobal(waiting, triples, int32_t(sizeof triples));
  EXPECT_EQ(int32_t(sizeof triples), got);
  EXPECT_NEAR(1.5778e-9, scale_RT_value_SECMGlobal(triples[0], 0), 1e-13);
  // Over an insulating stripe.
  sample.height = -5.0;
  SetSample_SECMSim(sample);
  motor_lauf_SECMGlobal(1, 50.0);
  motor_lauf_SECMGlobal(4, 100.0);
  WaitForIdleState_SECMGlobal(60.0);
  // Cleared after the move so that only readings over the stripe are read; the current drops from
  // about 1.58 nA to 0.53 nA.
  clear_data_buffer_SECMGlobal(HandleBuffer_SECMGlobal);
  AdvanceFakeClock(0.1);
  get_data_buffer_SECMGlobal(12, triples, 12);
  EXPECT_NEAR(0.5335e-9, scale_RT_value_SECMGlobal(triples[0], 0), 1e-13);
}

TEST_F(SECMRealTimeTest, BufferReadsStayWithinTheCallersRoom) {
  Demo();
  int32_t waiting = 0, second = 0;
  Do_get_buffer_status_SECMGlobal(0, second, waiting);
  EXPECT_EQ(20, waiting);
  EXPECT_EQ(100, second);
  float triples[9];
  // Filled with a non-zero pattern so any float the read does not write stays visibly non-zero.
  std::memset(triples, 0x7F, sizeof triples);
  // A request of 20 bytes is rounded up to whole triples, 24 bytes, but no further: the seventh
  // float keeps the fill.
  EXPECT_EQ(24, get_data_buffer_SECMGlobal(20, triples, int32_t(sizeof triples)));
  for (int i = 0; i < 6; ++i) EXPECT_EQ(0.0f, triples[i]);
  EXPECT_NE(0.0f, triples[6]);
  EXPECT_EQ(12, get_data_buffer_SECMGlobal(20, triples, 12));
  // Room for less than one triple copies nothing.
  EXPECT_EQ(0, get_data_buffer_SECMGlobal(20, triples, 11));

  Microscope();
  Init(0, 100.0, 101, 50.0);
  AdvanceFakeClock(1.0);
  // Even when the board reports 4000 more bytes than it has, a 12-byte room receives exactly one
  // triple.
  OverReportBuffer_SECMSim(4000);
  float few[3];
  EXPECT_EQ(12, get_data_buffer_SECMGlobal(4096, few, int32_t(sizeof few)));
}

TEST_F(SECMRealTimeTest, AFailedStateUpdateBlocksEveryLaterOne) {
  Microscope();
  motor_lauf_SECMGlobal(3, 10.0);
  Update_SECM_State_SECMGlobal();
  EXPECT_EQ(piezo_z_pos_to_uvolts(10.0), SECMState_SECMGlobal.zUV);
  TakeNotebookLines();
  SetStatus_SECMSim("max_get_data", 4);
  Update_SECM_State_SECMGlobal();
  // A failed state read sets the global error to 2 and logs the failing status.
  EXPECT_EQ(2, SECMGlobalError_SECMGlobal);
  EXPECT_EQ(std::vector<std::string>{"Tipmira: Error reading SECM state     4"}, TakeNotebookLines());
  // Clearing the status does not clear the error: both later calls only log it and make no board
  // call, as the unchanged call count shows.
  SetStatus_SECMSim("max_get_data", 0);
  ClearCommands_SECMSim();
  const size_t calls = Calls_SECMSim().size();
  Update_SECM_State_SECMGlobal();
  piezo_get_z_pos_SECMGlobal();
  EXPECT_EQ(std::vector<std::string>({"SECMGlobalError: 2", "SECMGlobalError: 2"}), TakeNotebookLines());
  EXPECT_EQ(calls, Calls_SECMSim().size());
}

TEST_F(SECMRealTimeTest, MeasureModesAndScaling) {
  Microscope();
  // Mode 3 is stored as measure mode 2 and written to parameter 52; an unknown mode 7 leaves 2 in
  // place and is logged.
  Do_set_measure_mode_SECMGlobal(3);
  EXPECT_EQ(2, measure_mode_SECMGlobal);
  EXPECT_EQ(2u, Parameter_SECMSim(16, 52, 1));
  Do_set_measure_mode_SECMGlobal(7);
  EXPECT_EQ(2, measure_mode_SECMGlobal);
  EXPECT_EQ(std::vector<std::string>{"Unknown_MeasureMode : 7"}, TakeNotebookLines());
  int32_t divider = -1, channel = -1, code = -1;
  EXPECT_TRUE(measure_mode_to_tcount_SECMGlobal(1, divider, channel, code));
  EXPECT_EQ(1, divider);
  EXPECT_EQ(2, channel);
  EXPECT_EQ(2, code);
  EXPECT_TRUE(measure_mode_to_tcount_SECMGlobal(5, divider, channel, code));
  EXPECT_EQ(10, divider);
  // An unmapped mode returns false and leaves the outputs as they were, divider still 10.
  EXPECT_FALSE(measure_mode_to_tcount_SECMGlobal(8, divider, channel, code));
  EXPECT_EQ(10, divider);

  GetIGainDisk_SECMHooks = [](double&, double&) { return 1e8; };
  GetVScaleRing_SECMHooks = [](double& scale, double& offset) {
    scale = 2.0;
    offset = 0.25;
    return 2.0;
  };
  EXPECT_DOUBLE_EQ(1e-11, scale_RT_value_SECMGlobal(1e-3, 0));
  // With the gain of 1e8, 1e-3 V scales to 1e-11 A; with the voltage scale 2 and offset 0.25, 2.0
  // in mode 3 gives 2.0 / 2 + 0.25 = 1.25.
  EXPECT_DOUBLE_EQ(1.25, scale_RT_value_SECMGlobal(2.0, 3));
  EXPECT_DOUBLE_EQ(0.0, scale_RT_value_SECMGlobal(5e6, 6));
  // An unknown input mode scales to 0 and logs a line.
  EXPECT_DOUBLE_EQ(0.0, scale_RT_value_SECMGlobal(1.0, 7));
  EXPECT_EQ(std::vector<std::string>{"Unknown Input Mode : 7"}, TakeNotebookLines());
}

// What the simulated board's loop does with a mode's set: an approach
// stops at the break value, a tip-down at the level, a piezo line after its
// points.
TEST_F(SECMRealTimeTest, SimulatedModesEndInTheirStates) {
  Microscope();
  SampleModel_SECMSim sample;
  sample.height = -20.0;
  SetSample_SECMSim(sample);
  GetRegulationMode_SECMHooks = [] { return uint8_t(0); };
  // Approach: 0.1 um per millisecond until the shear-force amplitude falls to 0.5.
  Do_Init_RT_Parameters_SECMGlobal(0, 10000, 0, 0, 0.001, 0.5, 0, 100, 0, 0, 0, 6);
  AdvanceFakeClock(0.3);
  EXPECT_EQ(2, GetScanState_SECMGlobal());
  EXPECT_NEAR(1.0, ProbeHeight_SECMSim(), 0.11);
  // Tip-down at -100 um/s until the current (read at a gain of 1e8 V/A)
  // leaves 0.9 .. 1.4 nA: the conductor's feedback rises near the surface.
  DoStopScanTask_SECMGlobal();
  Reset_SECMSim();
  sample.gains[0] = 1e8;
  SetSample_SECMSim(sample);
  GetIGainDisk_SECMHooks = [](double&, double&) { return 1e8; };
  // The Z piezo is set to 0 first so the tip-down starts from a known place 20 µm above.
  motor_lauf_SECMGlobal(3, 0.0);
  Do_Init_RT_Parameters_SECMGlobal(0, 0, 0, 0, -100.0, 0.9e-9, 1.4e-9, 100, 0, 0, 0, 5);
  AdvanceFakeClock(1.0);
  EXPECT_EQ(2, GetScanState_SECMGlobal());
  EXPECT_LT(ProbeHeight_SECMSim(), 7.0);
  EXPECT_GT(ProbeHeight_SECMSim(), 4.0);
  // A line of 11 points along the X piezo, 1 um apart, one triple each.
  DoStopScanTask_SECMGlobal();
  Reset_SECMSim();
  Do_Init_RT_Parameters_SECMGlobal(0, 0, 0, 10.0, 0.01, 0, 0, 11, 0, 0, 0, 13);
  const double startX = piezo_get_x_pos_SECMGlobal();
  AdvanceFakeClock(1.0);
  EXPECT_EQ(2, GetScanState_SECMGlobal());
  int32_t waiting = 0, second = 0;
  Do_get_buffer_status_SECMGlobal(HandleBuffer_SECMGlobal, second, waiting);
  // Eleven triples, 132 bytes, one per point of the line.
  EXPECT_EQ(11 * 12, waiting);
  DoStopScanTask_SECMGlobal();
  EXPECT_NEAR(startX + 10.0, piezo_get_x_pos_SECMGlobal(), 1e-3);
}

// The counter-driven, spectra, collision and tracking loops of the board.
TEST_F(SECMRealTimeTest, SimulatedLoopsFollowCounterClockAndContact) {
  Microscope();
  int32_t waiting = 0, second = 0;
  // A triple each time the counter advances: 10 um of X at 0.0025 um a count.
  Do_Counter_Initialize_SECMGlobal();
  motor_set_velocity_SECMGlobal(10.0);
  Do_Init_RT_Parameters_SECMGlobal(0, 0, 0, 10.0, 10.0, 0, 0, 100, 0, 0, 0, 1);
  AdvanceFakeClock(0.5);
  Do_get_buffer_status_SECMGlobal(HandleBuffer_SECMGlobal, second, waiting);
  EXPECT_EQ(0, waiting);
  // At 0.0025 µm a count, 0.01 µm of the X motor is 4 counts, hence 4 triples; before the move the
  // buffer stayed empty.
  motor_lauf_SECMGlobal(4, 0.01);
  WaitForIdleState_SECMGlobal(60.0);
  Do_get_buffer_status_SECMGlobal(HandleBuffer_SECMGlobal, second, waiting);
  EXPECT_EQ(4 * 12, waiting);
  // Spectra: a triple every 25 ms, whatever the loop's rate.
  DoStopScanTask_SECMGlobal();
  Do_Init_RT_Parameters_SECMGlobal(0, 0, 0, 0, 0.001, 0, 0, 100, 0, 0, 0, 10);
  AdvanceFakeClock(1.0);
  Do_get_buffer_status_SECMGlobal(HandleBuffer_SECMGlobal, second, waiting);
  // One triple every 25 ms gives 40 in a second, give or take one.
  EXPECT_NEAR(40 * 12, waiting, 12);
  // Collision prevention: in contact (no amplitude left) the probe is pulled up.
  DoStopScanTask_SECMGlobal();
  SampleModel_SECMSim sample;
  sample.height = 0.0;
  SetSample_SECMSim(sample);
  GetRegulationMode_SECMHooks = [] { return uint8_t(0); };
  const double before = ProbeHeight_SECMSim();
  // Mode 12 with the sample at 0, so the probe starts in contact.
  Do_Init_RT_Parameters_SECMGlobal(0, 0, 0, 0, 100.0, 0.2, 0, 100, 0, 0, 0, 12);
  AdvanceFakeClock(0.05);
  EXPECT_GT(ProbeHeight_SECMSim(), before);
  // Tracking a set point the probe cannot reach ends at the end of travel.
  DoStopScanTask_SECMGlobal();
  sample.height = -1000.0;
  SetSample_SECMSim(sample);
  Do_Init_RT_Parameters_SECMGlobal(0, 0, 0, 0.5, 0, 0, 0, 100, 0, 0, 0, 9);
  // Up to 20 s of fake time for the tracking loop to reach state 3.
  for (int i = 0; i < 20 && GetScanState_SECMGlobal() != 3; ++i) AdvanceFakeClock(1.0);
  EXPECT_EQ(3, GetScanState_SECMGlobal());
  // 0 µV is the lower end of the Z range under the first direction, -50 µm.
  EXPECT_EQ(0, piezo_get_uvolts(3));
  DoStopScanTask_SECMGlobal();
  // The autofocus unit answers on the same line.
  char reply[64];
  for (const char* command : {"LK F=72", "Extra x?"}) {
    Send_String_SECMGlobal(command, false);
    Rcv_String_SECMGlobal(reply, sizeof reply);
  }
  // Only the reply to the last command is checked.
  EXPECT_STREQ("GL   55   3", reply);
}

TEST_F(SECMRealTimeTest, VersionsSlotsAndSignals) {
  Microscope();
  SetVersions_SECMSim(4, 12, 5, 3);
  int32_t major = 0, minor = 0;
  EXPECT_TRUE(Get_RT_Util_Version_SECMGlobal(major, minor));
  EXPECT_EQ(4, major);
  EXPECT_EQ(12, minor);
  EXPECT_TRUE(Get_RT_Scan_Version_SECMGlobal(major, minor));
  EXPECT_EQ(5, major);
  EXPECT_EQ(3, minor);
  EXPECT_TRUE(Write_hw_version_to_RT_SECMGlobal());
  // The hardware version goes to parameter 26 of task 18 as 6.
  EXPECT_EQ(6u, Parameter_SECMSim(18, 26, 2));
  EXPECT_TRUE(Write_slot_info_to_RT_SECMGlobal());
  EXPECT_EQ(4u, Parameter_SECMSim(16, 22, 2));
  // A failed write or read under these statuses makes the call return false.
  SetStatus_SECMSim("max_write_par_ushort", 2);
  EXPECT_FALSE(Write_slot_info_to_RT_SECMGlobal());
  SetStatus_SECMSim("max_read_par_uchar", 2);
  EXPECT_FALSE(Get_RT_Scan_Version_SECMGlobal(major, minor));
  Controller_SetSignal_SECMGlobal(1, true);
  EXPECT_TRUE(SECMSettings_SECMGlobal.ControllerSignals[1]);
  EXPECT_EQ(1u, Parameter_SECMSim(16, 117, 1));
  ClearCommands_SECMSim();
  SF_set_ampl_volt_SECMGlobal(0.05);
  // An amplitude of 0.05 goes out as a WRDAC value ten times larger, 0.500.
  EXPECT_EQ(std::vector<std::string>{"WRDAC x =      0.500"}, Commands_SECMSim());
  Demo();
  // In demo mode the approach state reads 2, the version read succeeds and the scan state is 0.
  EXPECT_EQ(2, SF_get_approach_state_SECMGlobal());
  EXPECT_TRUE(Get_RT_Util_Version_SECMGlobal(major, minor));
  EXPECT_EQ(0, GetScanState_SECMGlobal());
}

}  // namespace
