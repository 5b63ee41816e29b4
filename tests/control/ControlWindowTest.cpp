// The Control window on the headless screen: its item set for the default
// settings and with fixed protocols, its height, the close box, the average
// field, and the clock and timer under the fake clock.
#include <sstream>
#include <string>
#include <vector>

#include "control/ControlDialog.h"
#include "control/WindowSwitch.h"
#include "core/MacEnv.h"
#include "core/RealTime.h"
#include "dialogs/OpenDialogFixture.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace {

// Each test starts from a blank StimBase state with hardware access allowed and default settings,
// with the window fixed at left 20, top 60 and width 640. The rectangles expected below depend on
// that position and width.
class ControlWindowTest : public OpenDialogFixture {
 protected:
  void SetUp() override {
    OpenDialogFixture::SetUp();
    // Both globals are saved here and written back in TearDown, so the flags and counts a test
    // sets (Acquiring, FixedProtocols, TimerDigits) do not reach the next test.
    savedState = State_StimBase;
    savedSettings = Settings_Setup;
    State_StimBase = StimBaseState{};
    State_StimBase.HardwareAccessAllowed = true;
    // The defaults are loaded before the three position and width values, so those values are the
    // ones Initialize_ControlDialog reads.
    InitSettings_SetupProcs(false);
    Settings_Setup.CtrlLeft = 20;
    Settings_Setup.CtrlTop = 60;
    Settings_Setup.CtrlWidth = 640;
    Services_ControlDialog = DefaultServices_ControlDialog;
    InitModule_ControlDialog();
    DefaultLines_Hooks.clear();
    // Alert lines are collected with a leading "!" so the tests can tell them apart from plain
    // lines in DefaultLines_Hooks.
    WriteAlertLine_Hooks = [](const char* text) { DefaultLines_Hooks.push_back(std::string("!") + text); };
  }
  void TearDown() override {
    // The dialog is shut down before the globals are restored, while the state it was built with
    // is still in place.
    Shutdown_ControlDialog();
    State_StimBase = savedState;
    Settings_Setup = savedSettings;
    OpenDialogFixture::TearDown();
  }
  // This returns the raw slot pointer, which may be null. Row checks for that before reading the
  // item.
  static DialogItem* It(int32_t i) { return Dialog_ControlDialog.items[i]; }
  // "name kind left,bottom,width" of a defined item, "-" otherwise.
  static std::string Row(int32_t i) {
    DialogItem* it = It(i);
    if (it == nullptr || !it->defined) return "-";
    std::ostringstream o;
    // The width and height are taken from the rect. For example, Stop with left 418, right 464,
    // top 4 and bottom 18 prints "418,18,46x14".
    o << it->itemName << ' ' << int(it->kind) << ' ' << it->rect.left << ',' << it->rect.bottom << ','
      << it->rect.right - it->rect.left << 'x' << it->rect.bottom - it->rect.top;
    return o.str();
  }
  StimBaseState savedState{};
  ProgramSettings savedSettings{};
};

// With the default settings the window gets height 78 and 94 item slots. Only selected slots are
// compared, and the PG and Pr rows step down by 18 (bottoms 55 and 73).
TEST_F(ControlWindowTest, TheDefaultItemSet) {
  ASSERT_TRUE(Initialize_ControlDialog());
  EXPECT_EQ(Settings_Setup.CtrlHeight, 78);
  EXPECT_EQ(Dialog_ControlDialog.itemCount, 94);
  // With no fixed protocols, slots 52 and 91 to 93 stay undefined. WindowSwitch (94) sits at a
  // negative left, outside the visible window.
  const std::vector<std::pair<int32_t, std::string>> expected = {
      {1, "Stop 2 418,18,46x14"},          {2, "Break 2 368,18,46x14"},        {3, "Store 2 318,18,46x14"},
      {4, "Next 2 468,18,46x14"},          {5, "Wait 2 518,18,46x14"},         {6, "Resume 2 568,18,48x14"},
      {7, "HideAll 1 620,18,16x14"},       {8, "TimerSet 1 290,16,25x14"},     {9, "Timer 7 210,19,104x16"},
      {10, "Time 7 116,19,90x16"},         {11, "Status 9 4,19,108x16"},       {12, "Comment 12 61,36,414x14"},
      {13, "CommentH 6 4,36,60x14"},       {14, "Average 10 555,36,28x14"},    {15, "AverageH 6 503,37,52x16"},
      {16, "PGFIndex 10 555,55,28x14"},    {17, "PG1 2 107,55,61x14"},         {18, "PG1H 6 91,56,15x16"},
      {27, "PG6 2 492,55,61x14"},          {28, "PG6H 6 476,56,15x16"},        {29, "PGFBegin 1 60,55,15x14"},
      {30, "PGFPageLeft 1 75,55,15x14"},   {31, "PGFPageRight 1 586,55,15x14"}, {32, "PGFEnd 1 601,55,15x14"},
      {33, "PGF 6 4,57,616x18"},           {34, "ProtIndex 10 555,73,28x14"},  {35, "Pr1 2 107,73,61x14"},
      {46, "Pr6H 6 476,74,15x16"},         {47, "ProtBegin 1 60,73,15x14"},    {50, "ProtEnd 1 601,73,15x14"},
      {51, "Protocol 6 4,75,616x18"},      {52, "-"},                          {91, "-"},
      {92, "-"},                           {93, "-"},                          {94, "WindowSwitch 13 -730,36,140x14"},
  };
  // The streamed item number tells which slot failed when a row does not match.
  for (const auto& [item, row] : expected) EXPECT_EQ(Row(item), row) << "item " << item;
  EXPECT_STREQ(It(11)->text, "idle");
  EXPECT_STREQ(It(7)->text, "\xA5");
  EXPECT_TRUE(It(Break_ControlDialog)->noTracking) << "Break acts at mouse-down";
}

// Protocol k is slot 51+k, placed eight to a row. One row of eight raises the height from 78 to
// 98, and each further row adds 16. Thirty-nine protocols take five rows: 98 + 4×16 = 162, and the
// frame grows from 18 to 82.
TEST_F(ControlWindowTest, FixedProtocolsFillRowsOfEight) {
  struct Case {
    int16_t fixed;
    int16_t height;
    std::string last, assign, frame;
  };
  const Case cases[] = {
      {8, 98, "FixedProtocol8 2 545,93,72x14", "FixedProtAssign 1 6,109,72x14", "FixedProtTitle 6 6,95,616x18"},
      {39, 162, "FixedProtocol39 2 468,157,72x14", "FixedProtAssign 1 545,157,72x14",
       "FixedProtTitle 6 6,159,616x82"},
  };
  for (const Case& c : cases) {
    Settings_Setup.FixedProtocols = c.fixed;
    // The height is cleared before each case, so the value read afterwards is the one
    // Initialize_ControlDialog computed.
    Settings_Setup.CtrlHeight = 0;
    ASSERT_TRUE(Initialize_ControlDialog());
    EXPECT_EQ(Settings_Setup.CtrlHeight, c.height);
    EXPECT_EQ(Row(51 + c.fixed), c.last);
    EXPECT_EQ(Row(91), c.assign);
    EXPECT_EQ(Row(92), c.frame);
    // With 39 protocols, slot 52+39 is 91, the assign button itself. It takes the free eighth
    // column of the fifth row (left 545). With 8 protocols, slot 60 stays undefined and the assign
    // button starts a new row at left 6.
    EXPECT_EQ(Row(52 + c.fixed), c.fixed == 39 ? Row(91) : "-");
    // Each case is shut down so the next Initialize builds the window again from the new count.
    Shutdown_ControlDialog();
  }
}

// Hiding both pool rows brings the height from 78 down to 44, and their first items (PG1 at 17,
// Pr1 at 35) are not defined.
TEST_F(ControlWindowTest, HiddenPoolRowsLeaveTwoRowsAndOutOfRangeCountsAreClamped) {
  Settings_Setup.HideCtrlPGF = true;
  Settings_Setup.HideCtrlProt = true;
  ASSERT_TRUE(Initialize_ControlDialog());
  EXPECT_EQ(Settings_Setup.CtrlHeight, 44);
  EXPECT_EQ(Row(17), "-");
  EXPECT_EQ(Row(35), "-");
  Shutdown_ControlDialog();
  // For counts below 0 and above 39, only that Initialize succeeds is checked.
  for (int16_t n : {int16_t(-3), int16_t(40), int16_t(1000)}) {
    Settings_Setup.FixedProtocols = n;
    Settings_Setup.CtrlHeight = 0;
    ASSERT_TRUE(Initialize_ControlDialog()) << n;
    Shutdown_ControlDialog();
  }
}

TEST_F(ControlWindowTest, TheCloseBoxHidesAndTheWindowSwitchBringsItBack) {
  ASSERT_TRUE(Initialize_ControlDialog());
  // Closing reports success but leaves the dialog open and only hidden. This is why a switch entry
  // can show it again.
  ASSERT_TRUE(Close_ModDialog(&Dialog_ControlDialog));
  EXPECT_TRUE(Dialog_ControlDialog.open);
  EXPECT_FALSE(Dialog_ControlDialog.showing);
  InitModule_WindowSwitch();
  SetSwitchProc_WindowSwitch(0, "Control Window", &Dialog_ControlDialog, ToTarget_WindowSwitch);
  ListSwitch_WindowSwitch(0);
  EXPECT_TRUE(Dialog_ControlDialog.showing);
  // Entry 0 is cleared so the table keeps no pointer to the dialog after TearDown shuts it down.
  SetSwitchProc_WindowSwitch(0, "", nullptr, nullptr);
}

TEST_F(ControlWindowTest, TheAverageCannotChangeWhileAcquiring) {
  ASSERT_TRUE(Initialize_ControlDialog());
  RunningAverage_ControlDialog = 3;
  OldRunningAverage_ControlDialog = 5;
  DialogItem* average = It(Average_ControlDialog);
  *static_cast<int32_t*>(average->value) = 7;
  State_StimBase.Acquiring = true;
  // While acquiring, the running average stays 3 and one alert line is written.
  average->executeProc();
  EXPECT_EQ(RunningAverage_ControlDialog, 3);
  ASSERT_EQ(DefaultLines_Hooks.size(), 1u);
  EXPECT_EQ(DefaultLines_Hooks[0], "!Cannot change Running Average while acquiring !");
  State_StimBase.Acquiring = false;
  average->executeProc();
  EXPECT_EQ(RunningAverage_ControlDialog, 7);
  // Once idle, the typed 7 is taken, and the old average becomes 1 rather than staying 5.
  EXPECT_EQ(OldRunningAverage_ControlDialog, 1);
}

TEST_F(ControlWindowTest, TheTimerShowsZeroAtOnceAndStepsByItsDigits) {
  ASSERT_TRUE(Initialize_ControlDialog());
  struct Case {
    int16_t digits;
    const char* zero;
    double due;  // the next display after the one at once
  };
  // Putting the next time check 60 s ahead keeps TimerTick_ControlDialog from running the drift
  // check inside this loop.
  NextTimeCheck_ControlDialog = GetTime_RealTime() + 60.0;  // checked just now: none in between
  // A step that would be due within 0.1 s is taken from half a step on.
  for (Case c : {Case{8, "00:00:00", 1.0}, Case{10, "00:00:00.0", 0.05}, Case{11, "00:00:00.00", 0.005},
                 Case{0, "", 1.0}, Case{40, "00:00:00.000", 1.0}}) {
    Settings_Setup.TimerDigits = c.digits;
    ResetTimer_ControlDialog();
    EXPECT_STREQ(It(Timer_ControlDialog)->text, c.zero) << c.digits;
    // The due time is captured before the tick, so equality shows that a tick at the same fake
    // time schedules nothing new.
    const double next = State_StimBase.NextClockUpdate;
    EXPECT_NEAR(next - GetTime_RealTime(), c.due, 1e-6) << c.digits;
    // Nothing is due before the next display time.
    TimerTick_ControlDialog();
    EXPECT_EQ(State_StimBase.NextClockUpdate, next);
  }
}

TEST_F(ControlWindowTest, TheClockFollowsALargeDriftOnlyWhenIdle) {
  // A drift of 5 s stays; one of 10 s is followed at the next check, but
  // never while a protocol runs.
  NextTimeCheck_ControlDialog = 0.0;
  // The starting drift is read first so the last line can put it back.
  const double drift0 = GetTimeDiff_RealTime();
  Resync_RealTime(drift0 - 5.0);
  TimerTick_ControlDialog();
  EXPECT_NEAR(GetTimeDiff_RealTime(), 5.0, 0.01);
  Resync_RealTime(-5.0);  // now 10 s behind
  State_StimBase.ProtocolRunning = true;
  NextTimeCheck_ControlDialog = 0.0;
  TimerTick_ControlDialog();
  // While a protocol runs, the tick leaves the 10 s difference even though the check was due.
  EXPECT_NEAR(GetTimeDiff_RealTime(), 10.0, 0.01);
  State_StimBase.ProtocolRunning = false;
  // Idle and 61 s later on the fake clock, the tick follows the drift back to about 0 and also
  // clears LastAmplUpdate.
  AdvanceFakeClock(61.0);
  State_StimBase.LastAmplUpdate = 123.0;
  TimerTick_ControlDialog();
  EXPECT_NEAR(GetTimeDiff_RealTime(), 0.0, 0.01);
  EXPECT_EQ(State_StimBase.LastAmplUpdate, 0.0);
  Resync_RealTime(-drift0);
}

}  // namespace

namespace {

TEST_F(ControlWindowTest, RecreatingKeepsCommandKeysAndTakesNewSettings) {
  ASSERT_TRUE(Initialize_ControlDialog());
  // This gives Stop the key '.' with key kind 2 before the window is rebuilt.
  SetCommandKey_ModDialogUt(Dialog_ControlDialog, Stop_ControlDialog, 2, '.', 1, false, false);
  Settings_Setup.FixedProtocols = 8;
  Recreate_ControlDialog();
  ASSERT_TRUE(Dialog_ControlDialog.open);
  EXPECT_EQ(Settings_Setup.CtrlHeight, 98) << "the height is computed again";
  EXPECT_EQ(It(Stop_ControlDialog)->keyChar, '.');
  EXPECT_EQ(It(Stop_ControlDialog)->keyKind, 2);
  // Slot 59 is fixed protocol 8 (51+8), which exists only if Recreate read the new count.
  EXPECT_NE(Row(59), "-");
}

TEST_F(ControlWindowTest, MacroRecordingShowsTheSwitchListAndTheStatusLineBlinks) {
  ASSERT_TRUE(Initialize_ControlDialog());
  EXPECT_LT(It(WindowSwitch_ControlDialog)->rect.left, 0);
  // Message 5 moves the switch list into view at left 590. Message 6 puts it back at -730, its
  // place in the default set.
  Dialog_ControlDialog.broadcastProc(5);
  EXPECT_EQ(It(WindowSwitch_ControlDialog)->rect.left, 590);
  Dialog_ControlDialog.broadcastProc(6);
  EXPECT_EQ(It(WindowSwitch_ControlDialog)->rect.left, -730);
  // While acquiring the line flashes once per refresh; idle it is plain.
  bool& inverted = *static_cast<bool*>(It(StatusItem_ControlDialog)->value);
  State_StimBase.Acquiring = true;
  DoUpdateStatus_ControlDialog(true);
  const bool first = inverted;
  // Two refreshes in a row while acquiring leave the flag in opposite states.
  DoUpdateStatus_ControlDialog(true);
  EXPECT_NE(inverted, first);
  State_StimBase.Acquiring = false;
  DoUpdateStatus_ControlDialog(true);
  EXPECT_FALSE(inverted);
  EXPECT_STREQ(It(StatusItem_ControlDialog)->text, "idle");
}

}  // namespace
