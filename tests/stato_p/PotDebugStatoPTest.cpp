// The service block's test runner and calibration run on the simulated
// head with its large EEPROM: the abort switch between points, refusal of
// a second run inside the first, and the calibration into pages 4 to 7
// with the failure report and "Discard".
#include <gtest/gtest.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "StPMeasureFixture.h"
#include "SelftestFiles.h"
#include "daq/VelnorEEPROM.h"
#include "core/MacEnv.h"
#include "measure/TestIO.h"
#include "platform/head/EEPROMHeadSim.h"
#include "platform/head/StatoPHeadApi.h"
#include "potentiostat/stato_p/PotDebugStatoP.h"
#include "potentiostat/stato_p/StPEEPROM.h"
#include "potentiostat/stato_p/StPService.h"
#include "potentiostat/stato_p/StPSet.h"

namespace {

class PotDebugStatoPTest : public StPMeasureFixture {
 protected:
  std::vector<std::string> alerts, choices;
  int16_t choiceAnswer = 1;
  int32_t polls = 0;
  std::function<void()> onPoll;

  void SetUp() override {
    StPMeasureFixture::SetUp();
    InitModule_VelnorEEPROM();
    InitModule_StPService();
    InitModule_PotDebugStatoP();
    Ask_StPService.ok = [this](const std::string& m) { alerts.push_back(m); };
    Ask_StPService.beep = [] {};
    Ask_StPService.choice = [this](const std::string& m, const std::string&, const std::string&,
                                   const std::string&, int32_t) {
      choices.push_back(m);
      return choiceAnswer;
    };
    WindowProcs_PotDebugStatoP& w = Window_PotDebugStatoP;
    // The fixture's channels stay as they are: only the registers start over.
    w.initStatoP = [] {
      InitHardware_StPSet();
      return true;
    };
    w.resetAmplifier = [](bool) {
      InitHardware_StPSet();
      return true;
    };
    w.yesNo = [](const char* m) { return std::string(m) == "Calibrate amplifier 1 ?"; };
    w.poll = [this] {
      ++polls;
      if (onPoll) onPoll();
      return false;
    };
  }
  void TearDown() override {
    Detach_EEPROMHeadSim();
    StPMeasureFixture::TearDown();
  }
  void Start() {
    StatoPHeadAnalog a;
    a.noise = 50e-6;
    a.currentRangeGain[6] = 1.025;
    HeadOnLoxarD(a);
    State_StatoTypes.CommandIn = 17;
    State_StatoTypes.P.VoltageSubtractOn = State_StatoTypes.P.CurrentSubtractOn = true;
    Assign_Strings(State_StatoTypes.ModelName, "StatoP1");
    Assign_Strings(State_StatoTypes.SerialNumber, "123456");
    EEPROMHeadConfig config = ForBoard_EEPROMHeadSim(LoxarD_TanqSim);
    config.selectRegister = 32;
    config.chain = DigitalOut_StatoPHeadApi;
    Attach_EEPROMHeadSim(config);
  }
  static void SelftestFile(bool missed) { WriteLimitFile_SelftestFiles("Selftest_1x0.STP", missed); }

  static std::vector<uint8_t> Pages4to7() {
    std::vector<uint8_t> all = Large_EEPROMHeadSim();
    return std::vector<uint8_t>(all.begin() + 1024, all.begin() + 2048);
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& text) {
    for (const std::string& l : lines)
      if (l == text) return true;
    return false;
  }
};

TEST_F(PotDebugStatoPTest, CalibrationStoresARecordTheEEPROMReaderAcceptsAndReinitialises) {
  Start();
  SelftestFile(false);
  CalibrateStatoP_PotDebugStatoP();
  const std::vector<std::string> lines = Lines();
  EXPECT_TRUE(Has(lines, "StatoP1 was successfully calibrated.")) << ::testing::PrintToString(lines);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines.back(), "StatoP1 has been re-initialized.");
  EXPECT_EQ(std::ifstream("Protocol_123456.txt").good(), false);
  EXPECT_EQ(alerts, std::vector<std::string>{"StatoP1 was successfully calibrated."});
  StatoPScale read{};
  char error[256] = "";
  ASSERT_TRUE(ReadScale_StPEEPROM(read, error)) << error;
  EXPECT_NEAR(read.CurrentOutFactor[6], Scale_StPScale.CurrentOutFactor[6], 1e-12);
  EXPECT_FALSE(Running_PotDebugStatoP);
}

TEST_F(PotDebugStatoPTest, AFailedCalibrationWritesTheReportAndDiscardLeavesTheEEPROM) {
  Start();
  SelftestFile(true);
  std::remove("Protocol_123456.txt");
  const std::vector<uint8_t> before = Pages4to7();
  choiceAnswer = 1;  // "Discard"
  CalibrateStatoP_PotDebugStatoP();
  EXPECT_EQ(Pages4to7(), before);
  EXPECT_EQ(alerts, std::vector<std::string>{"StatoP1 failed to calibrate."});
  ASSERT_EQ(choices.size(), 1u);
  EXPECT_EQ(choices[0], std::string("Calibration failed! Test Report is written to disk.") + LF_Alert +
                            "Discard calibration data?");
  std::ifstream report("Protocol_123456.txt");
  ASSERT_TRUE(report.good());
  std::stringstream text;
  text << report.rdbuf();
  EXPECT_NE(text.str().find("FAILED"), std::string::npos);
  // The report's Notebook line is left open; the next message continues it.
  EXPECT_EQ(Lines().back(), "Protocol file \"Protocol_123456.txt\" written.StatoP1 has been re-initialized.");

  // "Keep" stores the record all the same, with its own message.
  alerts.clear();
  choiceAnswer = 3;
  CalibrateStatoP_PotDebugStatoP();
  EXPECT_EQ(alerts, (std::vector<std::string>{"StatoP1 failed to calibrate.", "Scale successfully written to EEPROM."}));
  StatoPScale read{};
  char error[256] = "";
  EXPECT_TRUE(ReadScale_StPEEPROM(read, error)) << error;
}

// Filter corners above the chirp's highest bin (about 99 kHz) are not found:
// the step keeps that bin. Limits that ask for the real corner are missed,
// and the calibration says it failed instead of having succeeded.
TEST_F(PotDebugStatoPTest, FilterCornersThatMissTheirLimitsFailTheCalibration) {
  Start();
  WriteLimitFile_SelftestFiles("Selftest_1x0.STP", false, [](StatoPTestResults& r) {
    for (FilterTest& f : r.CurrentFilterFo) f.Fo.Lower = 1.0e6;
  });
  const std::vector<uint8_t> before = Pages4to7();
  choiceAnswer = 1;  // "Discard"
  CalibrateStatoP_PotDebugStatoP();
  EXPECT_EQ(alerts, std::vector<std::string>{"StatoP1 failed to calibrate."});
  EXPECT_FALSE(Has(Lines(), "StatoP1 was successfully calibrated."));
  EXPECT_EQ(Pages4to7(), before);
}

TEST_F(PotDebugStatoPTest, WithoutTheSelftestFileNothingIsMeasured) {
  Start();
  std::remove("Selftest_1x0.STP");
  EXPECT_FALSE(DoCalibrateStatoP_PotDebugStatoP(0));
  EXPECT_EQ(alerts, std::vector<std::string>{"Cannot calibrate without \"Selftest_1x0.STP\" file."});
  EXPECT_EQ(polls, 0);
}

TEST_F(PotDebugStatoPTest, AbortEndsTheRunAtTheNextPointAndASecondRunIsRefusedMeanwhile) {
  Start();
  SelftestFile(false);
  ASSERT_TRUE(Read_StPProtocol("Selftest_1x0.STP"));
  ProtocolLoaded_StPService = true;
  bool nestedRefused = false;
  onPoll = [&] {
    if (polls == 1) nestedRefused = !TestButton_PotDebugStatoP(168) && !TestButton_PotDebugStatoP(166);
    if (polls == 3) Aborted_TestBase = true;
  };
  ASSERT_TRUE(TestButton_PotDebugStatoP(166));
  EXPECT_TRUE(nestedRefused);
  EXPECT_EQ(polls, 3);  // no step after the abort reached a point
  EXPECT_TRUE(Aborted_TestBase);
  EXPECT_FALSE(Running_PotDebugStatoP);

  // The next run starts with Abort off and measures again.
  onPoll = nullptr;
  polls = 0;
  ASSERT_TRUE(TestButton_PotDebugStatoP(168));
  EXPECT_FALSE(Aborted_TestBase);
  EXPECT_GT(polls, 0);
}

TEST_F(PotDebugStatoPTest, PausingWaitsAtAPointRepeatsOnRequestAndStepMovesOn) {
  Start();
  Pausing_TestBase = true;
  int32_t executed = 0, passes = 0;
  // One point of a step as the steps run it.
  InitializeTestConditions_PotDebugStatoP();
  onPoll = [&] {
    if (passes == 3) Repeat_TestBase = true;
    if (passes == 5) Continue_TestBase = true;
  };
  do {
    ++passes;
    if (ExecuteTest_PotDebugStatoP()) ++executed;
  } while (!DoContinue_PotDebugStatoP());
  EXPECT_EQ(passes, 5);
  EXPECT_EQ(executed, 3);  // the first pass, then passes 4 and 5 with Repeat on
  EXPECT_FALSE(Repeat_TestBase);
  EXPECT_FALSE(Continue_TestBase);
  EXPECT_FALSE(Stopped_TestBase);
  Pausing_TestBase = false;

  Terminated_MacEnv = true;  // quitting turns into an abort
  EXPECT_TRUE(DoAbort_PotDebugStatoP());
  EXPECT_TRUE(Aborted_TestBase);
  EXPECT_TRUE(DoContinue_PotDebugStatoP());
  EXPECT_FALSE(ExecuteTest_PotDebugStatoP());
  Terminated_MacEnv = false;
}

TEST_F(PotDebugStatoPTest, WithTheInterfaceClosedNoTestRuns) {
  EXPECT_FALSE(TestButton_PotDebugStatoP(168));
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_NE(alerts[0].find(" is not initialized."), std::string::npos);
}

TEST_F(PotDebugStatoPTest, TheCalibrateEntryIsRefusedWhileARunIsInProgress) {
  int32_t asked = 0;
  Window_PotDebugStatoP.yesNo = [&](const char*) {
    ++asked;
    return true;
  };
  Running_PotDebugStatoP = true;
  CalibrateStatoP_PotDebugStatoP();
  EXPECT_EQ(asked, 0);
  EXPECT_TRUE(Running_PotDebugStatoP);  // the run in progress keeps its mark
  Running_PotDebugStatoP = false;
}

TEST_F(PotDebugStatoPTest, ASilentEEPROMFailsTheCalibrationAndTheHeadIsStillReinitialised) {
  Start();
  // The EEPROM gone silent: the head alone on the lines.
  Detach_EEPROMHeadSim();
  SetDigitalObserver_TanqSim(DigitalOut_StatoPHeadApi);
  InputSource_TanqSim head;
  head.digital = DigitalIn_StatoPHeadApi;
  SetInputSource_TanqSim(head);
  SelftestFile(false);
  CalibrateStatoP_PotDebugStatoP();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].rfind("Writing scale to EEPROM failed: ", 0), 0u) << alerts[0];
  EXPECT_GT(alerts[0].size(), std::string("Writing scale to EEPROM failed: ").size());  // the layer's reason
  const std::vector<std::string> lines = Lines();
  EXPECT_FALSE(Has(lines, "StatoP1 was successfully calibrated."));
  EXPECT_EQ(lines.back(), "StatoP1 has been re-initialized.");
}

}  // namespace
