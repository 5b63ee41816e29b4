// The scan dispatcher: the mode list, the steps, start, stop, abort, the
// return to the start and the handshake with a protocol that waits.
#include <algorithm>
#include <cmath>
#include <limits>

#include "platform/PModal.h"
#include "secm_scan/SECMScanFixture.h"

class ScanLifecycleTest : public SECMScanFixture {};

// With the piezo stage the list offers 14 modes, 13 to 16 among them; without it, 10. Each menu
// index must map to its mode and back: with the stage, index 1 is mode 11 and mode 11 maps back to
// index 1.
TEST_F(ScanLifecycleTest, ModeListWithAndWithoutPiezoStage) {
  const uint8_t piezo[] = {1, 11, 2, 3, 4, 5, 6, 7, 8, 13, 14, 15, 16, 17};
  const uint8_t plain[] = {1, 11, 2, 3, 4, 5, 6, 7, 8, 17};
  for (bool hasPiezo : {true, false}) {
    SCOPED_TRACE(hasPiezo);
    HW_SECMGlobal.HasXYPiezo = hasPiezo;
    const uint8_t* table = hasPiezo ? piezo : plain;
    const int32_t n = hasPiezo ? 14 : 10;
    for (int32_t i = 0; i < n; ++i) {
      EXPECT_EQ(Map_ScanMenu_To_ScanMode(i), table[i]);
      EXPECT_EQ(Map_ScanMode_To_ScanMenu(table[i]), i);
    }
    // Indexes outside the list, -1 and n, give mode 0.
    EXPECT_EQ(Map_ScanMenu_To_ScanMode(-1), 0);
    EXPECT_EQ(Map_ScanMenu_To_ScanMode(n), 0);
    // Modes in neither list map to index 0, the same index that mode 1 maps to, so that result
    // alone cannot tell a missing mode from the first entry.
    for (uint8_t none : {uint8_t(0), uint8_t(9), uint8_t(10), uint8_t(12), uint8_t(99)})
      EXPECT_EQ(Map_ScanMode_To_ScanMenu(none), 0);
  }
  // After the loop the stage has no piezo, so mode 13, index 9 in the piezo list, is no longer
  // offered and maps to 0.
  HW_SECMGlobal.HasXYPiezo = false;
  EXPECT_EQ(Map_ScanMode_To_ScanMenu(13), 0);
  EXPECT_STREQ(ScanModeName_SECMScan(2), "2D Scan");
  EXPECT_STREQ(ScanModeName_SECMScan(17), "Surface Tracked 3D Scan");
}

// The step dispatcher is driven by setting ScanFlag directly and calling DoScan_SECMScan once per
// step.
TEST_F(ScanLifecycleTest, StepStates) {
  // State 30 zeroes the piezo stage when the stage has XX and YY motors.
  for (bool motors : {true, false}) {
    SCOPED_TRACE(motors);
    HW_SECMGlobal.HasXYMotors = motors;
    piezo_set_x(5.0);
    piezo_set_y(-3.0);
    ScanParam_SECMScan.ScanFlag = 30;
    DoScan_SECMScan();
    // State 30 always ends the scan, whether or not the motors let it zero the piezo stage.
    EXPECT_EQ(ScanFlag_SECMScan(), 0);
    EXPECT_NEAR(piezo_get_x_pos_SECMGlobal(), motors ? 0.0 : 5.0, 0.01);
    EXPECT_NEAR(piezo_get_y_pos_SECMGlobal(), motors ? 0.0 : -3.0, 0.01);
  }
  // States the modes do not know and states above 30 change nothing.
  for (uint8_t flag : {uint8_t(14), uint8_t(20), uint8_t(31), uint8_t(255)}) {
    ScanParam_SECMScan.ScanFlag = flag;
    DoScan_SECMScan();
    EXPECT_EQ(ScanFlag_SECMScan(), flag);
  }
}

// SECMScanDone is set as if a protocol waits. StartScan_SECMScan still answers true, but the scan
// ends at once: the flag is back at 0, the controls are released, Go back is enabled and the wait
// is cleared, all without an alert.
TEST_F(ScanLifecycleTest, StartOfAModeThatCannotRunEndsTheScanAndTheWait) {
  State_StimBase.SECMScanDone = true;
  EXPECT_TRUE(StartScan_SECMScan(11));
  EXPECT_EQ(ScanParam_SECMScan.ScanMode, 11);
  // Mode 11 sits at menu index 1 in both lists.
  EXPECT_EQ(Controls_SECMScan.listIndex, 1);
  EXPECT_EQ(ScanFlag_SECMScan(), 0);
  EXPECT_FALSE(Controls_SECMScan.start);
  EXPECT_FALSE(Controls_SECMScan.stopEnabled);
  EXPECT_TRUE(Controls_SECMScan.goBackEnabled);
  EXPECT_TRUE(Controls_SECMScan.enabled);
  EXPECT_FALSE(State_StimBase.SECMScanDone);
  EXPECT_EQ(StoreParams_SECMScan.ScanAxis, 1);
  EXPECT_EQ(StoreParams_SECMScan.RegulationInput, 4);
  EXPECT_TRUE(TakeAlertTexts().empty());
}

// ScanMode 1 is the mode the scan has before these starts; refusals must leave it there.
TEST_F(ScanLifecycleTest, RefusedStarts) {
  // Modes the list does not offer on this stage start nothing.
  HW_SECMGlobal.HasXYPiezo = false;
  for (uint8_t mode : {uint8_t(9), uint8_t(12), uint8_t(13), uint8_t(99)}) {
    SCOPED_TRACE(int(mode));
    // A refused start returns false and keeps the mode, notes why, and leaves the controls
    // enabled.
    EXPECT_FALSE(StartScan_SECMScan(mode));
    EXPECT_EQ(ScanParam_SECMScan.ScanMode, 1);
    EXPECT_TRUE(Has(TakeNotebookLines(), "New scan mode could not be set."));
    EXPECT_TRUE(Controls_SECMScan.enabled);
  }
  // A start while a scan runs changes nothing.
  Controls_SECMScan.start = true;
  ScanParam_SECMScan.ScanFlag = 3;
  EXPECT_FALSE(StartScan_SECMScan(2));
  StartTheScan();
  EXPECT_EQ(ScanParam_SECMScan.ScanMode, 1);
  EXPECT_EQ(ScanFlag_SECMScan(), 3);
  const std::vector<std::string> lines = TakeNotebookLines();
  // Each of the two refused attempts writes the message once.
  EXPECT_EQ(std::count_if(lines.begin(), lines.end(),
                          [](const std::string& l) {
                            return l.find("Cannot start a scan while another one is running!") != std::string::npos;
                          }),
            2);
}

TEST_F(ScanLifecycleTest, SpeedLimits) {
  struct Case {
    double speed;
    bool accepted;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  MinSpeed_SECMScan = 0.05;
  Select(2);
  // Only the magnitude counts, so -0.05 passes like 0.05. 0.0499 and 0 fall below the limit, NaN
  // fails the comparison, and 1e6 shows no upper bound is applied.
  for (const Case& c : {Case{0.05, true}, Case{-0.05, true}, Case{0.0499, false}, Case{-0.0499, false},
                        Case{0.0, false}, Case{nan, false}, Case{1e6, true}}) {
    SCOPED_TRACE(c.speed);
    SpeedAndDirection_SECMScan = c.speed;
    // Set before each start so the check below proves the wait is cleared on refusal as well as on
    // success.
    State_StimBase.SECMScanDone = true;
    StartTheScan();
    const std::vector<std::string> alerts = TakeAlertTexts();
    if (c.accepted) {
      EXPECT_TRUE(alerts.empty());
    } else {
      ASSERT_EQ(alerts.size(), 1u);
      EXPECT_EQ(alerts[0], "Speed must be >=  0.050\xB5m/s or <= -0.050\xB5m/s");
    }
    // Either way the scan has ended, its controls are back and the
    // protocol may go on.
    EXPECT_FALSE(Controls_SECMScan.start);
    EXPECT_TRUE(Controls_SECMScan.enabled);
    EXPECT_FALSE(State_StimBase.SECMScanDone);
  }
}

TEST_F(ScanLifecycleTest, CellModeQuestion) {
  State_StatoTypes.CellMode = 1;
  Select(2);
  // The answer is queued before the start that puts up the question.
  QueueButton_PModal("Abort");
  StartTheScan();
  EXPECT_EQ(TakeAlertTexts(), std::vector<std::string>{"Potentiostat is not in Cell mode. Switch to Cell mode?"});
  EXPECT_TRUE(Controls_SECMScan.enabled);
  // Abort stops before a scan runs, so Go back stays disabled. No Change lets the scan run, so the
  // question appears again and Go back is enabled afterwards.
  EXPECT_FALSE(Controls_SECMScan.goBackEnabled);  // no scan ran
  QueueButton_PModal("No Change");
  StartTheScan();
  EXPECT_EQ(TakeAlertTexts().size(), 1u);
  EXPECT_TRUE(Controls_SECMScan.goBackEnabled);  // the scan ran and ended
}

TEST_F(ScanLifecycleTest, StopsByMode) {
  struct Case {
    uint8_t mode;
    bool aborted;
    // 30 is the step that zeroes the piezo stage.
    uint8_t flagAfter;  // 30: the piezo stage goes to its middle next
    bool unknown;       // "WARNING: Unknown Scan Selector"
  };
  // Aborting mode 13 or 16 leads to state 30, while stopping mode 13 leads to state 15. Mode 4
  // simply ends. Modes 0, 9 and 12 end with the unknown-selector warning, even when aborted.
  for (const Case& c : {Case{13, true, 30, false}, Case{16, true, 30, false}, Case{13, false, 15, false},
                        Case{4, true, 0, false}, Case{0, false, 0, true}, Case{9, false, 0, true},
                        Case{12, true, 0, true}}) {
    SCOPED_TRACE(int(c.mode));
    ScanParam_SECMScan.ScanMode = c.mode;
    ScanParam_SECMScan.ScanFlag = 2;
    Controls_SECMScan.start = true;
    if (c.aborted) AbortScan_SECMScan();
    else StopScan_SECMScan();
    // AbortedByUser_SECMScan records only AbortScan_SECMScan, never StopScan_SECMScan.
    EXPECT_EQ(AbortedByUser_SECMScan, c.aborted);
    EXPECT_EQ(ScanFlag_SECMScan(), c.flagAfter);
    EXPECT_EQ(Has(TakeNotebookLines(), "WARNING: Unknown Scan Selector"), c.unknown);
    // A fast scan that ended by itself starts its return to the start at once.
    EXPECT_EQ(Controls_SECMScan.goBack, c.mode == 13 && !c.aborted);
    EXPECT_TRUE(Controls_SECMScan.goBackEnabled);
    // These globals carry over between cases, so each case resets them to start from the same
    // state.
    AbortedByUser_SECMScan = false;
    Controls_SECMScan.goBack = false;
    RelaxPiezoIsRunning_SECMGlobal = false;
  }
}

TEST_F(ScanLifecycleTest, ProtocolHandshake) {
  ScanParam_SECMScan.ScanMode = 2;
  // Nobody waits: the flags stay clear.
  StopScan_SECMScan();
  EXPECT_FALSE(State_StimBase.SECMScanDone || State_StimBase.SECMAqRunning);
  // A protocol that waits for the scan alone goes on when it stops.
  State_StimBase.SECMScanDone = State_StimBase.SECMAqRunning = true;
  StopScan_SECMScan();
  EXPECT_FALSE(State_StimBase.SECMScanDone || State_StimBase.SECMAqRunning);
  EXPECT_TRUE(Controls_SECMScan.goBackEnabled);
  // One that asked to go back waits for the return as well.
  State_StimBase.SECMScanDone = true;
  // With GoBackWaiting_SECMGlobal set, the stop moves to state 16 and keeps SECMScanDone set until
  // the return has finished.
  GoBackWaiting_SECMGlobal = true;
  StopScan_SECMScan();
  EXPECT_TRUE(State_StimBase.SECMScanDone);
  EXPECT_EQ(ScanFlag_SECMScan(), 16);
  // The bound of 10 steps keeps the test from looping forever if the return never reaches state 0.
  for (int32_t i = 0; i < 10 && ScanFlag_SECMScan() != 0; ++i) DoScan_SECMScan();
  EXPECT_EQ(ScanFlag_SECMScan(), 0);
  // Finishing the return clears the wait, the go-back request and the switch together.
  EXPECT_FALSE(State_StimBase.SECMScanDone);
  EXPECT_FALSE(GoBackWaiting_SECMGlobal);
  EXPECT_FALSE(Controls_SECMScan.goBack);
  EXPECT_FALSE(Controls_SECMScan.goBackEnabled);
  // The Go back switch is dead until a scan ended.
  DoGotoStart_SECMScan();
  EXPECT_FALSE(Controls_SECMScan.goBack);
}

TEST_F(ScanLifecycleTest, DefaultSpeedOfTheReturn) {
  SECMSettings_SECMGlobal.DefaultSpeed = 250.0;
  ScanParam_SECMScan.ScanMode = 2;
  StopScan_SECMScan();
  DoGotoStart_SECMScan();
  // The return may change DefaultSpeed; the check only requires it to stay finite and positive,
  // not 250.
  EXPECT_TRUE(std::isfinite(SECMSettings_SECMGlobal.DefaultSpeed));
  EXPECT_GT(SECMSettings_SECMGlobal.DefaultSpeed, 0.0);
}

TEST_F(ScanLifecycleTest, SmallQueries) {
  SpeedAndDirection_SECMScan = -12.5;
  EXPECT_EQ(GetAbsSpeed_SECMScan(), 12.5);
  // Inputs 20 and 0.01 are expected to give exactly 0.2.
  EXPECT_EQ(getSlopeComp_SECMScan(20.0, 0.01), 0.2);
  ScanParam_SECMScan.ScanMode = 17;
  // Only mode 17 counts as a tracked scan, and only while its flag is nonzero; mode 4 with flag 2
  // does not.
  EXPECT_FALSE(ZTrackScanRunning_SECMScan());
  ScanParam_SECMScan.ScanFlag = 2;
  EXPECT_TRUE(ZTrackScanRunning_SECMScan());
  ScanParam_SECMScan.ScanMode = 4;
  EXPECT_FALSE(ZTrackScanRunning_SECMScan());
  ScanParam_SECMScan.ScanFlag = 0;
  inChan_SECMScan[0] = 5;
  // The measure mode is read from inChan_SECMScan[0], and the hook returns the same value.
  EXPECT_EQ(GetMeasureMode_SECMScan(), 5);
  EXPECT_EQ(GetMeasureMode_SECMHooks(), 5);
  EXPECT_EQ(ScanFlag_SECMHooks(), 0);
}

TEST_F(ScanLifecycleTest, SamplesDownToWholeSteps) {
  struct Case {
    uint8_t axis;
    double resolution;  // of that axis
    double width;
    int32_t n, expected;
  };
  const double nan = std::numeric_limits<double>::quiet_NaN();
  // Axis 1 at 0.0025 over 100 µm gives 40000 steps. 201 samples make 200 intervals of 200 steps,
  // so 201 stays. 200 samples would give 199 intervals, which do not divide 40000, so 161 samples
  // (160 intervals of 250) are expected. On axis 3, 10000 steps give 126 samples (125 intervals of
  // 80). Axes 0 and 4, resolutions of 0, -1 or NaN, and counts of 0 or 1 leave n as it is.
  for (const Case& c : {Case{1, 0.0025, 100, 201, 201}, Case{1, 0.0025, 100, 200, 161}, Case{2, 0.0025, 100, 201, 201},
                        Case{3, 0.01, 100, 200, 126}, Case{0, 5.0, 100, 201, 201}, Case{1, 0.0, 100, 201, 201},
                        Case{1, -1.0, 100, 100001, 100001}, Case{1, nan, 100, 201, 201}, Case{1, 0.0025, 100, 1, 1},
                        Case{1, 0.0025, 100, 0, 0}, Case{4, 1.0, 100, 3, 3}}) {
    SCOPED_TRACE(std::to_string(c.axis) + " " + std::to_string(c.n));
    ScanParam_SECMScan.ScanAxis = c.axis;
    // Axis 1 reads CounterResolution, axis 2 StepResolution[1] and axis 3 StepResolution[0]. Every
    // other axis keeps 0.0025, so only the case's axis sees the case's resolution.
    HW_SECMGlobal.CounterResolution = c.axis == 1 ? c.resolution : 0.0025;
    HW_SECMGlobal.StepResolution[1] = c.axis == 2 ? c.resolution : 0.0025;
    HW_SECMGlobal.StepResolution[0] = c.axis == 3 ? c.resolution : 0.0025;
    Controls_SECMScan.xWidth = c.width;
    EXPECT_EQ(GetXSamplesDown_SECMScan(c.n), c.expected);
  }
}
