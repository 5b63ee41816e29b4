/*
 * Exercises Show_LoopDialog through a caller whose start, stop, abort, done and pass procedures
 * are plain functions that log to the one Caller record and answer from it. The pass procedure
 * runs each test's script, which inspects the dialog window by its name and posts keys that the
 * dialog reads on a later pass. In these scripts Return works the item-1 button (Start, or Stop
 * while running) and Escape asks to abort. The fixture initialises the loop dialog and alert
 * modules and clears the modal log and the Caller record before each test, and clears the record
 * again afterwards.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "OpenDialogFixture.h"
#include "core/RealTime.h"
#include "dialogs/Alert.h"
#include "dialogs/LoopDialog.h"
#include "dialogs/ModDialogLoop.h"
#include "platform/PDraw.h"
#include "platform/PModal.h"

namespace {

// What the caller's procedures saw, and what they are to answer.
struct Caller {
  // The order in which start, stop and abort were called; tests compare the whole list.
  std::vector<std::string> calls;
  int passes = 0;        // loop calls
  bool startAnswer = true;
  bool abortAnswer = true;
  // Polls counts up before the check. With 3, polls 1 and 2 answer FALSE and poll 3 answers TRUE;
  // with 0, the very first poll already answers TRUE.
  int doneAfter = -1;    // done answers TRUE from this many polls on; -1 never
  int polls = 0;
  // The pass procedure's script: pass number -> action.
  std::function<void(int)> onPass;
  // Items 4, 3 and 1 in that order: first line, second line, button text.
  std::vector<std::string> linesWhenDone;  // the two lines and the button when done ended it
};
// One record at namespace scope, because the procedures handed to the dialog take no context.
// SetUp and TearDown both reset it.
Caller caller;

// d starts as nullptr so the result is null unless the lookup fills it. Tests use a null result to
// see that the window has closed.
DialogRecord* Loop() {
  DialogRecord* d = nullptr;
  WindowNameToDialogPtr_ModDialogLoop("LoopDialog", d);
  return d;
}

std::string Text(DialogRecord* d, int item) {
  if (!d || !d->items[item]) return "<none>";
  const DialogItem& it = *d->items[item];
  if (it.kind == Text_ItemKind) return static_cast<const char*>(it.value);
  return it.text;
}

bool Start() {
  caller.calls.push_back("start");
  return caller.startAnswer;
}
void Stop() { caller.calls.push_back("stop"); }
bool Abort() {
  caller.calls.push_back("abort");
  return caller.abortAnswer;
}
// Every call counts as a poll. When done answers TRUE, the dialog's lines are copied at that
// moment, before the window goes away.
bool Done() {
  ++caller.polls;
  bool done = caller.doneAfter >= 0 && caller.polls >= caller.doneAfter;
  if (done) {
    DialogRecord* d = Loop();
    caller.linesWhenDone = {Text(d, 4), Text(d, 3), Text(d, 1)};
  }
  return done;
}
// Passes are numbered from 1, and the script gets the new number.
void Pass() {
  ++caller.passes;
  if (caller.onPass) caller.onPass(caller.passes);
  // A safety net: no test runs this long.
  if (caller.passes > 5000) Terminate_MacEnv();
}

// The key goes into the platform event queue and reaches the dialog on a later pass, not during
// this call.
void Key(uint8_t character) { PostKey_PEvents(character); }

}  // namespace

class LoopDialogTest : public OpenDialogFixture {
 protected:
  // The base fixture is set up first, so the module initialisers and the modal log reset run on
  // the fixture's platform.
  void SetUp() override {
    OpenDialogFixture::SetUp();
    InitModule_LoopDialog();
    InitModule_Alert();
    ClearAppeared_PModal();
    ClearAnswers_PModal();
    caller = Caller{};
  }
  void TearDown() override {
    caller = Caller{};
    OpenDialogFixture::TearDown();
  }

  // Runs the dialog with the usual texts; startText may be empty.
  bool Run(bool& aborted, const char* startText = "Start", bool beep = false) {
    // The dialog shows "Press Start" and "Unit not found" while waiting. Once the operation runs
    // it shows "Waiting for the unit..." and "Searching" instead, as the first test checks on
    // items 3 and 4.
    return Show_LoopDialog("Identify", Start, Stop, Abort, Done, Pass, "Waiting for the unit...", "Press Start",
                           StrIn::C(startText), "Abort", "Unit not found", "Searching", aborted, beep);
  }
};

// The start key is posted on pass 2. Polls end at 3 while the lines copied at done are the running
// ones, so done is only polled once the operation has started.
TEST_F(LoopDialogTest, StartRunsTheOperationUntilDoneWithTheRunningTexts) {
  caller.doneAfter = 3;
  caller.onPass = [](int pass) {
    if (pass == 2) {
      // Before the start: the waiting texts, the window as laid out.
      DialogRecord* d = Loop();
      ASSERT_NE(d, nullptr);
      EXPECT_EQ(Text(d, 4), "Unit not found");
      EXPECT_EQ(Text(d, 3), "Press Start");
      EXPECT_EQ(Text(d, 1), "Start");
      EXPECT_EQ(Text(d, 2), "Abort");
      EXPECT_TRUE(d->frontOnly);
      EXPECT_EQ(GetTitle_PScreen(d->systemWindow), "Identify");
      PRect c = GetContentRect_PScreen(d->systemWindow);
      // The content rectangle of the laid-out window is 536 by 118.
      EXPECT_EQ(c.right - c.left, 536);
      EXPECT_EQ(c.bottom - c.top, 118);
      Key(13);  // Return: Start
    }
  };
  // Starts as true, so the test sees the dialog clear it.
  bool aborted = true;
  EXPECT_TRUE(Run(aborted));
  EXPECT_FALSE(aborted);
  EXPECT_EQ(caller.calls, std::vector<std::string>{"start"});
  EXPECT_EQ(caller.polls, 3);
  EXPECT_EQ(caller.linesWhenDone, (std::vector<std::string>{"Searching", "Waiting for the unit...", "Stop"}));
  EXPECT_EQ(Loop(), nullptr);  // the window is gone
}

// A static, because the script lambda captures nothing and its results are read after Run returns.
TEST_F(LoopDialogTest, StopGivesBackTheWaitingStateAndAbortEndsAsAborted) {
  static std::vector<std::string> stopped;
  stopped.clear();
  caller.onPass = [](int pass) {
    if (pass == 2) Key(13);  // Start
    if (pass == 10) Key(13);  // Stop
    if (pass == 20) {
      DialogRecord* d = Loop();
      stopped = {Text(d, 4), Text(d, 3), Text(d, 1)};
      Key(27);  // Escape: Abort
    }
  };
  bool aborted = false;
  EXPECT_TRUE(Run(aborted));
  EXPECT_TRUE(aborted);
  // Stop calls the caller's stop procedure and hands back the waiting texts; Escape then calls
  // abort.
  EXPECT_EQ(caller.calls, (std::vector<std::string>{"start", "stop", "abort"}));
  EXPECT_EQ(stopped, (std::vector<std::string>{"Unit not found", "Press Start", "Start"}));
}

// With an empty start text, item 1 is left undefined and start is called at once, without a key.
TEST_F(LoopDialogTest, WithoutStartTextTheOperationStartsAtOnceAndReturnDoesNothing) {
  caller.onPass = [](int pass) {
    if (pass == 2) {
      DialogRecord* d = Loop();
      EXPECT_FALSE(d->items[1]->defined);
      Key(13);  // nothing to start or stop
    }
    if (pass == 10) Key(27);
  };
  bool aborted = false;
  EXPECT_TRUE(Run(aborted, ""));
  EXPECT_TRUE(aborted);
  EXPECT_EQ(caller.calls, (std::vector<std::string>{"start", "abort"}));
}

// With no start text and doneAfter 0, start runs at once and the first poll ends the dialog, so
// exactly one pass runs.
TEST_F(LoopDialogTest, DoneOnTheFirstPassEndsAfterOnePass) {
  caller.doneAfter = 0;
  bool aborted = true;
  EXPECT_TRUE(Run(aborted, ""));
  EXPECT_FALSE(aborted);
  EXPECT_EQ(caller.passes, 1);
  EXPECT_EQ(caller.polls, 1);
}

// While abort answers FALSE, Escape only records the call and the dialog keeps polling. Abort is
// granted on the second try at pass 20.
TEST_F(LoopDialogTest, ARefusedAbortKeepsTheDialogRunning) {
  caller.abortAnswer = false;
  caller.onPass = [](int pass) {
    if (pass == 3) Key(27);  // refused
    if (pass == 20) {
      EXPECT_NE(Loop(), nullptr);
      caller.abortAnswer = true;
      Key(27);
    }
  };
  bool aborted = false;
  EXPECT_TRUE(Run(aborted, ""));
  EXPECT_TRUE(aborted);
  EXPECT_EQ(caller.calls, (std::vector<std::string>{"start", "abort", "abort"}));
  EXPECT_GE(caller.polls, 17);  // done was polled on the passes between
}

// When start answers FALSE, whether it is called at once or from the button, the dialog ends as
// aborted. No pass runs and no alert appears.
TEST_F(LoopDialogTest, AFailedStartEndsAsAbortedWithoutMessage) {
  caller.startAnswer = false;
  bool aborted = false;
  EXPECT_TRUE(Run(aborted, ""));
  EXPECT_TRUE(aborted);
  EXPECT_EQ(caller.calls, std::vector<std::string>{"start"});
  EXPECT_EQ(caller.passes, 0);
  EXPECT_TRUE(Appeared_PModal().empty());
  // The same from the Start button.
  caller = Caller{};
  caller.startAnswer = false;
  caller.onPass = [](int pass) {
    if (pass == 2) Key(13);
  };
  EXPECT_TRUE(Run(aborted));
  EXPECT_TRUE(aborted);
  EXPECT_EQ(caller.calls, std::vector<std::string>{"start"});
}

// Beeps are counted as a rise in SysBeepCount since t0, and each new one gets its time from t0
// logged. Escape after 5 s leaves room for blinks at 0, 2 and 4 s.
TEST_F(LoopDialogTest, WaitingLineBlinksEveryTwoSecondsWithABeepWhenAsked) {
  static std::vector<double> beepTimes;
  static uint32_t beeps0;
  static double t0;
  beepTimes.clear();
  beeps0 = SysBeepCount();
  t0 = GetTime_RealTime();
  caller.onPass = [](int) {
    while (SysBeepCount() - beeps0 > beepTimes.size()) beepTimes.push_back(GetTime_RealTime() - t0);
    if (GetTime_RealTime() - t0 > 5.0) Key(27);
  };
  bool aborted = false;
  EXPECT_TRUE(Run(aborted, "Start", true));
  EXPECT_TRUE(aborted);
  ASSERT_EQ(beepTimes.size(), 3u);
  EXPECT_NEAR(beepTimes[0], 0.0, 0.1);
  EXPECT_NEAR(beepTimes[1], 2.0, 0.1);
  EXPECT_NEAR(beepTimes[2], 4.0, 0.1);
  // Without the flag: no beep.
  caller = Caller{};
  beeps0 = SysBeepCount();
  t0 = GetTime_RealTime();
  caller.onPass = [](int) {
    if (GetTime_RealTime() - t0 > 5.0) Key(27);
  };
  EXPECT_TRUE(Run(aborted, "Start", false));
  EXPECT_EQ(SysBeepCount(), beeps0);
}

namespace {
// Texts drawn into the loop dialog's window since the log was cleared.
std::vector<std::string> DrawnTexts() {
  // Only Text operations count. The log holds just what was drawn since the last ClearLog_PDraw
  // with logging on.
  std::vector<std::string> out;
  for (const PDrawOp& op : Log_PDraw())
    if (op.kind == "Text") out.push_back(op.text);
  return out;
}
bool WasDrawn(const std::string& text) {
  for (const std::string& t : DrawnTexts())
    if (t == text) return true;
  return false;
}
}  // namespace

// Whether the dialog runs decides which line blinks. A new text for the blinking line waits for
// its next blink, and the other line is redrawn at once.
TEST_F(LoopDialogTest, NewMessagesRedrawTheBlinkingLineAtItsBlinkAndTheOtherAtOnce) {
  static double t0;
  static std::vector<std::string> seenNow, seenLater, seenRunning;
  seenNow.clear();
  seenLater.clear();
  seenRunning.clear();
  caller.onPass = [](int pass) {
    DialogRecord* d = Loop();
    if (pass == 2) {
      // Not running: the first line blinks (first blink at pass 1).
      t0 = GetTime_RealTime();
      // Logging is switched on only at pass 2, so drawing done while the window was first laid out
      // stays out of the log.
      SetLogging_PDraw(true);
      ClearLog_PDraw();
      // Empty strings leave both lines unchanged, so nothing is drawn.
      NewMessages_LoopDialog("", "");  // nothing changes
      EXPECT_TRUE(DrawnTexts().empty());
      NewMessages_LoopDialog("First changed", "Second changed");
      EXPECT_EQ(Text(d, 4), "First changed");
      seenNow = DrawnTexts();
    }
    // Once 2.1 s have gone by, the first line has had a blink at 2 s. Its redraw is collected, and
    // then Start is posted.
    if (pass > 2 && GetTime_RealTime() - t0 > 2.1 && seenLater.empty()) {
      seenLater = DrawnTexts();
      ClearLog_PDraw();
      Key(13);  // Start
    }
    // The button reading "Stop" shows the operation has started, so the running case begins here,
    // once.
    if (!seenLater.empty() && seenRunning.empty() && d->items[1]->text == std::string("Stop")) {
      ClearLog_PDraw();
      NewMessages_LoopDialog("Running 1", "Running 2");
      seenRunning = DrawnTexts();
    }
    // Waits past 3 s for a later blink of the second line, then ends the dialog.
    if (!seenRunning.empty() && GetTime_RealTime() - t0 > 3.0) {
      EXPECT_TRUE(WasDrawn("Running 2"));  // with its next blink
      Key(27);
    }
  };
  bool aborted = false;
  EXPECT_TRUE(Run(aborted));
  // Not running: the second line at once, the blinking first one at its blink.
  EXPECT_NE(std::find(seenNow.begin(), seenNow.end(), "Second changed"), seenNow.end());
  EXPECT_EQ(std::find(seenNow.begin(), seenNow.end(), "First changed"), seenNow.end());
  EXPECT_NE(std::find(seenLater.begin(), seenLater.end(), "First changed"), seenLater.end());
  // Running: the first line at once, the blinking second one later.
  EXPECT_NE(std::find(seenRunning.begin(), seenRunning.end(), "Running 1"), seenRunning.end());
  EXPECT_EQ(std::find(seenRunning.begin(), seenRunning.end(), "Running 2"), seenRunning.end());
}

// Start runs at pass 2 and the button is hidden at pass 5. Return at pass 8 finds no button, so
// stop is never called.
TEST_F(LoopDialogTest, HideStartItemTakesTheButtonAwayForGood) {
  caller.onPass = [](int pass) {
    if (pass == 2) Key(13);
    if (pass == 5) HideStartItem_LoopDialog();
    if (pass == 8) {
      EXPECT_FALSE(Loop()->items[1]->defined);
      Key(13);  // no Stop any more
    }
    if (pass == 15) Key(27);
  };
  bool aborted = false;
  EXPECT_TRUE(Run(aborted));
  EXPECT_EQ(caller.calls, (std::vector<std::string>{"start", "abort"}));
}

// Termination during a pass closes the window and reports an abort. It is the same call that Pass
// uses as its limit.
TEST_F(LoopDialogTest, TheProgramsTerminationEndsTheDialogAsAborted) {
  caller.onPass = [](int pass) {
    if (pass == 4) Terminate_MacEnv();
  };
  bool aborted = false;
  EXPECT_TRUE(Run(aborted, ""));
  EXPECT_TRUE(aborted);
  EXPECT_EQ(Loop(), nullptr);
}

TEST_F(LoopDialogTest, ASetUpFailureAlertsReturnsFalseAndCallsNothing) {
  // A stale dialog buffer keeps the record from being built.
  ASSERT_NE(Create_Buffer("LoopDialogDialBuffer", RecordHeap_Buffer), nullptr);
  // Starts as true, so the test sees the failed setup clear it.
  bool aborted = true;
  EXPECT_FALSE(Run(aborted, ""));
  EXPECT_FALSE(aborted);
  EXPECT_TRUE(caller.calls.empty());
  EXPECT_EQ(caller.passes, 0);
  ASSERT_FALSE(Appeared_PModal().empty());
  const PModalRecord& last = Appeared_PModal().back();
  EXPECT_NE(std::find(last.texts.begin(), last.texts.end(), "Cannot setup Loop Dialog"), last.texts.end());
  // The stale buffer is deleted so that later tests can build the dialog again.
  BufferHandle stale = Lookup_Buffer("LoopDialogDialBuffer");
  Delete_Buffer(stale);
}
