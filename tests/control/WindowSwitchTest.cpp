// The window-switch table: entries, function keys, names and the message
// for a window that was never opened.
#include "control/WindowSwitch.h"
#include "dialogs/Unavailable.h"
#include "dialogs/OpenDialogFixture.h"
#include "state/StimBase.h"

namespace {

// Call counters that the switch procs below increment, so the tests can see which entry ran.
int runs[3] = {};
void RunA() { ++runs[0]; }
void RunB() { ++runs[1]; }

class WindowSwitchTest : public OpenDialogFixture {
 protected:
  void SetUp() override {
    OpenDialogFixture::SetUp();
    savedState = State_StimBase;
    State_StimBase = StimBaseState{};
    InitModule_WindowSwitch();
    // All entries are cleared because the table is global and InitModule alone is not relied on to
    // empty it.
    for (int32_t n = 0; n < kSwitchEntries_WindowSwitch; ++n) SetSwitchProc_WindowSwitch(n, "", nullptr, nullptr);
    runs[0] = runs[1] = 0;
    WriteAlertLine_Hooks = [](const char* text) { DefaultLines_Hooks.push_back(std::string("!") + text); };
    DefaultLines_Hooks.clear();
    DefaultAlerts_Hooks.clear();
  }
  void TearDown() override {
    State_StimBase = savedState;
    OpenDialogFixture::TearDown();
  }
  StimBaseState savedState{};
};

TEST_F(WindowSwitchTest, FunctionKeysRunTheLowestEntryWithTheKey) {
  SetSwitchProc_WindowSwitch(0, "Alpha", nullptr, RunA);
  SetSwitchProc_WindowSwitch(1, "Beta", nullptr, RunB);
  State_StimBase.FunctionKeys[0] = 7;
  State_StimBase.FunctionKeys[1] = 7;
  // Kind 24+7 is F7. Two entries share it; only entry 0 runs, and the kind is set to 1 once
  // consumed.
  uint8_t kind = 24 + 7;
  EXPECT_TRUE(ExecFunctionKey_WindowSwitch(kind));
  EXPECT_EQ(kind, 1);
  EXPECT_EQ(runs[0], 1);
  EXPECT_EQ(runs[1], 0);
  // A key no entry has, and kinds outside F1 to F15, stay unconsumed.
  for (uint8_t k : {uint8_t(24 + 9), uint8_t(24), uint8_t(40)}) {
    kind = k;
    EXPECT_FALSE(ExecFunctionKey_WindowSwitch(kind));
    EXPECT_EQ(kind, k);
  }
}

TEST_F(WindowSwitchTest, IndicesOutsideTheTableAndUnknownNamesChangeNothing) {
  SetSwitchProc_WindowSwitch(0, "Control Window", nullptr, RunA);
  SetSwitchProc_WindowSwitch(1, "Oscilloscope", nullptr, RunB);
  // Indices 32 and -1 lie outside the table and are ignored, so the count stays 2.
  SetSwitchProc_WindowSwitch(32, "Outside", nullptr, RunB);
  SetSwitchProc_WindowSwitch(-1, "Outside", nullptr, RunB);
  EXPECT_EQ(Count_WindowSwitch(), 2);
  // The name lookup ignores case. An unknown name gives 0.
  EXPECT_EQ(StringToTarget_WindowSwitch("oscilloscope"), 1);
  EXPECT_EQ(StringToTarget_WindowSwitch("Nowhere"), 0);
  ListSwitch_WindowSwitch(32);
  ListSwitch_WindowSwitch(-1);
  EXPECT_EQ(runs[0] + runs[1], 0);
  char text[80] = "to ";
  AppendTarget_WindowSwitch(1, text);
  EXPECT_STREQ(text, "to Oscilloscope");
  // A name is cut at 32 characters.
  SetSwitchProc_WindowSwitch(2, "0123456789012345678901234567890123456789", nullptr, nullptr);
  // A 40-character name keeps only its first 32 characters.
  EXPECT_STREQ(SwitchList_WindowSwitch[2].name, "01234567890123456789012345678901");
}

TEST_F(WindowSwitchTest, AWindowNeverOpenedIsReportedAsNotActivated) {
  // A record with open false, handed to ToTarget, stands for a window never opened.
  DialogRecord never{};
  SetSwitchProc_WindowSwitch(0, "Oscilloscope", &never, ToTarget_WindowSwitch);
  State_StimBase.Acquiring = true;  // while acquiring: a Notebook alert line
  ListSwitch_WindowSwitch(0);
  ASSERT_EQ(DefaultLines_Hooks.size(), 1u);
  EXPECT_EQ(DefaultLines_Hooks[0], "!The Window \"Oscilloscope\" is not yet activated!");
  EXPECT_TRUE(DefaultAlerts_Hooks.empty());
  // An entry without a window (undefined, or of a window that is not part
  // of the program) says that the function is not available.
  ListSwitch_WindowSwitch(5);
  EXPECT_EQ(DefaultLines_Hooks.back(), std::string("!") + kText_Unavailable);
  EXPECT_TRUE(HoldsDefault_WindowSwitch(5));
  EXPECT_FALSE(HoldsDefault_WindowSwitch(0));
}

TEST_F(WindowSwitchTest, TheConfigurationWindowIsRefusedWithNotebookLines) {
  State_StimBase.SetupReadOnly = true;
  // Both refusals go to the Notebook as alert lines: first for a locked configuration, then for a
  // running protocol.
  ToSetup_WindowSwitch();
  State_StimBase.SetupReadOnly = false;
  State_StimBase.ProtocolRunning = true;
  ToSetup_WindowSwitch();
  ASSERT_EQ(DefaultLines_Hooks.size(), 2u);
  EXPECT_EQ(DefaultLines_Hooks[0], "!Cannot open Configuration Window: Configuration is locked.");
  EXPECT_EQ(DefaultLines_Hooks[1], "!Cannot open Configuration Window: still executing or acquiring... ");
}

}  // namespace
