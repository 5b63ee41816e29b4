// The control status, the status line, the running-task names and the
// hardware access of the Control window's services, on the headless screen
// with the window in its present form.
#include <string>

#include "control/ControlDialog.h"
#include "dialogs/OpenDialogFixture.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

// Returned by GapFree, which SetUp installs as isAcquiringGapFree, so tests can switch gap-free
// recording on and off without a board.
bool gapFree = false;
bool GapFree() { return gapFree; }

class ControlStatusTest : public OpenDialogFixture {
 protected:
  void SetUp() override {
    OpenDialogFixture::SetUp();
    // SetUp saves the whole state and starts from a default StimBaseState with only hardware
    // access allowed; TearDown restores the saved state.
    savedState = State_StimBase;
    State_StimBase = StimBaseState{};
    State_StimBase.HardwareAccessAllowed = true;
    Services_ControlDialog = DefaultServices_ControlDialog;
    Services_ControlDialog.isAcquiringGapFree = GapFree;
    gapFree = false;
    InitModule_ControlDialog();
    Assign_Strings(LongName_MacEnv, "Galvora");  // the window's title
  }
  void TearDown() override {
    Shutdown_ControlDialog();
    Services_ControlDialog = DefaultServices_ControlDialog;
    State_StimBase = savedState;
    OpenDialogFixture::TearDown();
  }
  StimBaseState savedState{};
};

TEST_F(ControlStatusTest, QuitIsFinalAndWaitNeedsSomethingRunning) {
  // With nothing running, SetWait leaves the status at 0; once a protocol runs, Wait, Next and
  // Break give 1, 2 and 4.
  SetWait_ControlDialog(true);  // idle: nothing can be put on hold
  EXPECT_EQ(State_StimBase.ControlStatus, 0);
  State_StimBase.ProtocolRunning = true;
  SetWait_ControlDialog(true);
  EXPECT_EQ(State_StimBase.ControlStatus, 1);
  SetNext_ControlDialog(true);
  EXPECT_EQ(State_StimBase.ControlStatus, 2);
  SetBreak_ControlDialog();
  EXPECT_EQ(State_StimBase.ControlStatus, 4);
  EXPECT_FALSE(State_StimBase.QuitRequested);

  SetStatus_ControlDialog(5);
  EXPECT_TRUE(State_StimBase.QuitRequested);
  // Status 5 sets QuitRequested, and setting 0 afterwards does not stick: the next update brings 5
  // back.
  SetStatus_ControlDialog(0);
  EXPECT_EQ(State_StimBase.ControlStatus, 0);
  DoUpdateStatus_ControlDialog(false);
  EXPECT_EQ(State_StimBase.ControlStatus, 5);
}

TEST_F(ControlStatusTest, AbortedCountsBreakOnlyForANamedTask) {
  struct Case {
    uint8_t status;
    bool named;
    bool aborted;
  };
  // Status 3 never counts as aborted, 4 (Break) counts only while a named task is Running, and 5
  // always counts.
  for (Case c : {Case{3, false, false}, Case{3, true, false}, Case{4, false, false}, Case{4, true, true},
                 Case{5, false, true}, Case{5, true, true}}) {
    State_StimBase.Running = c.named;
    State_StimBase.ControlStatus = c.status;
    EXPECT_EQ(Aborted_ControlDialog(), c.aborted) << int(c.status) << " named " << c.named;
  }
}

TEST_F(ControlStatusTest, ElevenNamesAreKeptAndTheTwelfthStopIsIdle) {
  ASSERT_TRUE(Initialize_ControlDialog());
  // After thirteen starts the index stays at 11, while the status line shows the newest name,
  // "13".
  for (int i = 1; i <= 13; ++i) StartRunning_ControlDialog(StrIn::C(std::to_string(i).c_str()));
  EXPECT_EQ(StatusIndex_ControlDialog, 11);
  DoUpdateStatus_ControlDialog(false);
  EXPECT_STREQ(StatusLine_ControlDialog, "13");
  std::string shown;
  for (int stop = 1; stop <= 11; ++stop) {
    StopRunning_ControlDialog();
    shown += std::string(StatusLine_ControlDialog) + " ";
  }
  // The eleven stops show the names 11 down to 1, so the twelfth and thirteenth names are not on
  // the stack.
  EXPECT_EQ(shown, "11 10 9 8 7 6 5 4 3 2 1 ");
  EXPECT_TRUE(State_StimBase.Running);
  StopRunning_ControlDialog();
  EXPECT_FALSE(State_StimBase.Running);
  EXPECT_STREQ(StatusLine_ControlDialog, "idle");
  // Nothing announced: the flag stays clear.
  StopRunning_ControlDialog();
  EXPECT_FALSE(State_StimBase.Running);
}

TEST_F(ControlStatusTest, TheStatusLineShowsTheFirstMatchingState) {
  ASSERT_TRUE(Initialize_ControlDialog());
  struct Case {
    const char* what;
    void (*set)(StimBaseState&);
    const char* text;
    uint8_t code;
  };
  // Each case sets only its own flags; "acquiring over task" shows that Acquiring wins over a
  // Running task. With TestPulseMode 1 and the interface closed, the text is idle but the code is
  // 9.
  const Case cases[] = {
      {"trigger", [](StimBaseState& s) { s.Acquiring = true, WaitingForTrigger_ControlDialog = true; },
       "wait for trigger", 3},
      {"aq wait", [](StimBaseState& s) { s.Acquiring = true, s.ControlStatus = 1; }, "aq: waiting", 8},
      {"gap-free", [](StimBaseState& s) { s.Acquiring = true, gapFree = true; }, "gap-free", 2},
      {"acquiring over task", [](StimBaseState& s) { s.Acquiring = true, s.Running = true; }, "acquiring", 2},
      {"ex wait", [](StimBaseState& s) { s.ProtocolRunning = true, s.ControlStatus = 1; }, "ex: waiting", 8},
      {"protocol", [](StimBaseState& s) { s.ProtocolRunning = true; }, "run protocol", 4},
      {"noise", [](StimBaseState& s) { s.TestPulseMode = 2; }, "noise", 10},
      {"test, interface closed", [](StimBaseState& s) { s.TestPulseMode = 1; }, "idle", 9},
      {"locked", [](StimBaseState& s) { s.Locked = true; }, "locked", 0},
      {"idle", [](StimBaseState&) {}, "idle", 1},
  };
  for (const Case& c : cases) {
    StimBaseState& s = State_StimBase;
    s.Acquiring = s.ProtocolRunning = s.Running = s.Locked = false;
    s.ControlStatus = 0;
    s.TestPulseMode = 0;
    WaitingForTrigger_ControlDialog = false;
    gapFree = false;
    c.set(s);
    // Starting from 11, which no case expects, proves that each case's code comes from this
    // update.
    Status_ControlDialog = 11;
    DoUpdateStatus_ControlDialog(true);
    EXPECT_STREQ(StatusLine_ControlDialog, c.text) << c.what;
    EXPECT_EQ(Status_ControlDialog, c.code) << c.what;
  }
}

TEST_F(ControlStatusTest, GapFreeRecordingHoldsTheInterface) {
  // Access is allowed only while neither gap-free recording runs nor the hardware is released.
  EXPECT_TRUE(AllowHardwareAccess_ControlDialog());
  gapFree = true;
  EXPECT_FALSE(AllowHardwareAccess_ControlDialog());
  gapFree = false;
  State_StimBase.HardwareReleased = true;
  EXPECT_FALSE(AllowHardwareAccess_ControlDialog());
}

// The protocol runner shows its Stop, Break, Next and Wait states on the
// Control window's buttons of those numbers, without changing the status;
// the Store button and other items are not run-state buttons.
TEST_F(ControlStatusTest, TheRunnerSetsTheRunStateButtonsItNames) {
  ASSERT_TRUE(Initialize_ControlDialog());
  auto shown = [](int32_t item) { return *static_cast<bool*>(ItemVector_ControlDialog[item]->value); };
  for (int32_t item : {Stop_ControlDialog, Break_ControlDialog, Next_ControlDialog, Wait_ControlDialog}) {
    SetButton_ControlDialog(item, true);
    EXPECT_TRUE(shown(item)) << item;
    SetButton_ControlDialog(item, false);
    EXPECT_FALSE(shown(item)) << item;
  }
  // Showing the four run-state buttons leaves ControlStatus at 0.
  EXPECT_EQ(State_StimBase.ControlStatus, 0);
  const bool store = shown(Store_ControlDialog);
  SetButton_ControlDialog(Store_ControlDialog, !store);
  EXPECT_EQ(shown(Store_ControlDialog), store);
  // Item 0 and one past kItems_ControlDialog lie outside the item numbers; these calls carry no
  // expectation beyond returning.
  SetButton_ControlDialog(0, true);
  SetButton_ControlDialog(kItems_ControlDialog + 1, true);
}

}  // namespace
