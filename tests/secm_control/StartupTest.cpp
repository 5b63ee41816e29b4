// The start-up of the real-time controller and of the motor controller on
// the simulated microscope and in demo mode, with the user's choices
// answered from the scripted queue; the motor calibration and the program
// paths.
#include "secm_control/SECMControlFixture.h"

// Adds to the control fixture a start-up on the simulated microscope and a prefix counter for
// Notebook lines.
class StartupTest : public SECMControlFixture {
 protected:
  // The installation in demo mode, then the simulated microscope behind
  // the library with the demo configuration.
  void Simulated() {
    // Install comes before the library is simulated, so the demo configuration that Install leaves
    // is what the simulated board starts with.
    Install();
    Simulate_MaxApi(true);
    Reset_SECMSim();
    // Demo mode is switched off so that Do_Initialize takes the path through the simulated board
    // rather than the demo path.
    SECM_Demo_SECMGlobal = false;
    // With slot 4 at 0, ShearforceActive_SECMGlobal reports no shear-force module even though the
    // default configuration enables shear force.
    HW_SECMGlobal.ModuleSlots[4] = 0;
    // Draining the Notebook and the alerts here means each test sees only what its own start-up
    // writes.
    TakeNotebookLines();
    TakeAlertTexts();
  }
  static int32_t Count(const std::vector<std::string>& lines, const std::string& prefix) {
    int32_t n = 0;
    // rfind with position 0 can only match at the start, so it is a prefix test; the bool result
    // adds 1 or 0.
    for (const std::string& l : lines) n += l.rfind(prefix, 0) == 0;
    return n;
  }
};

TEST_F(StartupTest, SimulatedBoardStartsEveryStep) {
  Simulated();
  // The speed is set to a known value before start-up, so the check below runs against something
  // other than zero.
  SECMSettings_SECMGlobal.DefaultSpeed = 250.0;
  Do_Initialize();
  const std::vector<std::string> lines = TakeNotebookLines();
  EXPECT_TRUE(Has(lines, "Tipmira: Initialization was successful")) << Joined(lines);
  EXPECT_TRUE(Has(lines, "maxsecm version: 15. 2")) << Joined(lines);
  EXPECT_TRUE(Has(lines, "maxscan version: 15. 0")) << Joined(lines);
  EXPECT_TRUE(Has(lines, "Position controller detected")) << Joined(lines);
  EXPECT_EQ(Count(lines, "mdd version ("), 3) << Joined(lines);  // no shear-force module
  EXPECT_TRUE(TakeAlertTexts().empty());
  EXPECT_FALSE(SECM_Demo_SECMGlobal);
  EXPECT_NE(HandleBuffer_SECMGlobal, 0);
  // The speed the controller reports replaces the setting.
  EXPECT_GT(SECMSettings_SECMGlobal.DefaultSpeed, 0.0);
}

// Each attempt to load the library fails and raises one alert, so two repeats and the final demo
// choice give three alerts.
TEST_F(StartupTest, LibraryMissingRepeatedTwiceThenDemoMode) {
  Simulated();
  // The simulated max_init_lib returns the library-missing status on every call, so no repeat can
  // succeed.
  SetStatus_SECMSim("max_init_lib", kLibraryMissing_MaxApi);
  QueueButton_PModal("Repeat");
  QueueButton_PModal("Repeat");
  QueueButton_PModal("Demo mode");
  Do_Initialize();
  const std::vector<std::string> alerts = TakeAlertTexts();
  ASSERT_EQ(alerts.size(), 3u);
  for (const std::string& a : alerts) EXPECT_EQ(a, "Tipmira - Error loading maxw32.dll: file not found.");
  const std::vector<std::string> lines = TakeNotebookLines();
  ASSERT_FALSE(lines.empty());
  // The last line is checked rather than any line, because the failure message has to come after
  // every attempt.
  EXPECT_EQ(lines.back(), "Tipmira: Not initialized !");
  EXPECT_TRUE(SECM_Demo_SECMGlobal);
}

// A repeat after a failed board reset loads the library again, so its version line appears once
// per attempt: two attempts, two lines.
TEST_F(StartupTest, BoardResetRepeatedStartsTheLibraryAgain) {
  Simulated();
  SetStatus_SECMSim("max_reset_board", 1);
  QueueButton_PModal("Repeat");
  QueueButton_PModal("Demo mode");
  Do_Initialize();
  // One alert per failed reset: the first attempt and the repeat, and after that the queued choice
  // turns on demo mode.
  EXPECT_EQ(TakeAlertTexts(), (std::vector<std::string>{"Tipmira: Initialization of MAX board failed!",
                                                        "Tipmira: Initialization of MAX board failed!"}));
  const std::vector<std::string> lines = TakeNotebookLines();
  EXPECT_EQ(Count(lines, "Lib Version: "), 2) << Joined(lines);
  EXPECT_TRUE(SECM_Demo_SECMGlobal);
}

// No reply is queued, so the test only ends if start-up stops repeating after some bounded number
// of attempts and falls back to demo mode.
TEST_F(StartupTest, BoardThatNeverResetsEndsInDemoModeWhenNobodyAnswers) {
  Simulated();
  SetStatus_SECMSim("max_reset_board", 1);
  // Unanswered, the choice takes its default "Repeat" every time.
  Do_Initialize();
  EXPECT_TRUE(SECM_Demo_SECMGlobal);
  EXPECT_EQ(TakeNotebookLines().back(), "Tipmira: Not initialized !");
}

TEST_F(StartupTest, ControllerReplies) {
  struct Case {
    std::string who;
    bool detected;
  };
  // A bare "Yes" is not taken as the controller, "Yes, here" is, and a 300-character reply must be
  // handled as a detection.
  for (const Case& c : {Case{"Yes", false}, Case{"Yes, here", true}, Case{std::string(300, 'w'), true}}) {
    // The size is used as the trace label because the long case would print 300 characters.
    SCOPED_TRACE(c.who.size());
    Simulated();
    SetWho_SECMSim(c.who);
    Do_Initialize();
    const std::vector<std::string> lines = TakeNotebookLines();
    const std::vector<std::string> alerts = TakeAlertTexts();
    EXPECT_EQ(Has(lines, "Position controller detected"), c.detected) << Joined(lines);
    EXPECT_EQ(Has(alerts, "Position Controller not found !"), !c.detected) << Joined(alerts);
    // Shutting down after each case lets the next Simulated call begin from a closed library.
    Shutdown_SECMProcs();
  }
}

TEST_F(StartupTest, IncompatibleProgramsTurnDemoModeOnAfterBoth) {
  Simulated();
  // The versions 15.1 and 14.0 both differ from the accepted 15.2 and 15.0 seen in the first test.
  SetVersions_SECMSim(15, 1, 14, 0);
  Do_Initialize();
  // Both alerts are expected, so the second program is checked even after the first has already
  // failed.
  EXPECT_EQ(TakeAlertTexts(),
            (std::vector<std::string>{
                "Tipmira error: incompatible version of RT program \"MAXSECM.EXE. Tipmira will run in DEMO mode only\"",
                "Tipmira error: incompatible version of RT program \"MAXSCAN.EXE. Tipmira will run in DEMO mode only\""}));
  const std::vector<std::string> lines = TakeNotebookLines();
  EXPECT_TRUE(Has(lines, "maxsecm version: 15. 1")) << Joined(lines);
  EXPECT_TRUE(Has(lines, "maxscan version: 14. 0")) << Joined(lines);
  EXPECT_TRUE(SECM_Demo_SECMGlobal);
}

TEST_F(StartupTest, DemoStartUpFromTheMenuKeepsTheDefaultSpeed) {
  // Without Simulated the layer stays in Install's demo mode, which is the start-up the menu
  // gives.
  Install();
  SECMSettings_SECMGlobal.DefaultSpeed = 500.0;
  TakeNotebookLines();
  TakeAlertTexts();
  Do_Initialize();
  const std::vector<std::string> lines = TakeNotebookLines();
  EXPECT_TRUE(Has(lines, "Tipmira: Initialization was successful")) << Joined(lines);
  EXPECT_TRUE(Has(lines, "Yes, here I am !")) << Joined(lines);
  // Demo start-up leaves the configured speed alone, whereas the simulated board's start-up
  // replaces it.
  EXPECT_EQ(SECMSettings_SECMGlobal.DefaultSpeed, 500.0);
  EXPECT_TRUE(TakeAlertTexts().empty());
}

TEST_F(StartupTest, CalibrationCancelledLeavesTheMotors) {
  Simulated();
  ClearCommands_SECMSim();
  // Cancel declines the calibration, so no command may reach the controller, yet the warning alert
  // is still shown once.
  QueueButton_PModal("Cancel");
  CalibrateMotors();
  EXPECT_TRUE(Commands_SECMSim().empty());
  const std::vector<std::string> alerts = TakeAlertTexts();
  ASSERT_EQ(alerts.size(), 1u);
  EXPECT_EQ(alerts[0].rfind("WARNING: During the calibration", 0), 0u);
}

TEST_F(StartupTest, ProgramPathsUnderTheCommonFolder) {
  // The buffer is 96 bytes and the long case uses a 120-character common path, so the second call
  // checks what happens when the path cannot fit.
  char path[96] = "";
  Assign_Strings(Settings_Setup.CommonPath, "C:\\Common");
  InsertRelativeRealTimeFolderPath("maxsecm.exe", path, sizeof path);
  EXPECT_STREQ(path, "C:\\Common\\rt\\maxsecm.exe");
  Assign_Strings(Settings_Setup.CommonPath, StrIn::C(std::string(120, 'c').c_str()));
  InsertRelativeRealTimeFolderPath("maxsecm.exe", path, sizeof path);
  // The test expects exactly 80 'c' characters with no rt folder or program name added.
  EXPECT_EQ(std::string(path), std::string(80, 'c'));
}
