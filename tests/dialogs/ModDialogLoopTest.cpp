// The event loop: idle passes, the way events reach the global filter, the
// Notebook and the dialogs, activation and front-only dialogs, closing the
// active dialog, polling from long work, the modal loops, termination,
// window updates, the framework's set-up and shutdown; and the mouse of
// the value drags.
#include "dialogs/ModDialogLoop.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "core/Buffer.h"
#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "core/RealTime.h"
#include "dialogs/MacrosTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogMouse.h"
#include "dialogs/ModDialogPopup.h"
#include "dialogs/ModDialogTools.h"
#include "dialogs/ModDialogUt.h"
#include "platform/PBackend.h"
#include "platform/PClock.h"
#include "platform/PCursor.h"
#include "platform/PDraw.h"
#include "platform/PEvents.h"
#include "platform/PMenu.h"
#include "platform/PScreen.h"
#include "window/ANSIBase.h"
#include "window/ANSITerm.h"
#include "window/EditState.h"
#include "window/Graphics.h"
#include "window/ModWindow.h"
#include "window/Mouse.h"

namespace {

// Shared log of everything the recording procedures see, one string per call, such as "filter:2",
// "A.before:0" or "nb.update", where the number is the event kind; tests compare it whole, so
// order matters, and SetUp clears it.
std::vector<std::string> calls;  // what the filter, the dialogs and the Notebook saw, in order
// One entry per filter call, in the same order as the "filter:" entries of calls, so a test can
// check which passes waited for an event.
std::vector<bool> waits;          // the wait flag of each filter call
std::vector<std::string> lines;   // Notebook lines
// Passed by reference to Execute_ModDialogLoop and ModalDialog_ModDialogLoop; RecordingFilter sets
// it to end those loops.
bool stopFlag = false;
int stopAfter = 0;  // the filter sets the stop flag after this many calls (0: never)
// Filter calls since the last reset; with stopAfter at 3 the third call sets stopFlag.
int filterCount = 0;

// Writes the kind byte as a decimal number, so log entries read "filter:55" rather than a raw
// character.
std::string Kind(uint8_t kind) { return std::to_string(int(kind)); }

// Logs the kind and wait flag, counts the call and raises stopFlag once the count reaches
// stopAfter. It changes none of the event bytes, so every event passes on to the dialog or
// Notebook unchanged.
void RecordingFilter(Terminal*, DialogRecord* d, uint8_t& kind, uint8_t&, uint8_t&, bool wait) {
  calls.push_back("filter:" + Kind(kind));
  waits.push_back(wait);
  ++filterCount;
  if (stopAfter > 0 && filterCount >= stopAfter) stopFlag = true;
  (void)d;
}

// The procedures of dialog N ("A" or "B").
template <char N>
struct Procs {
  // For example, Name("before:") in Procs<'A'> gives "A.before:", and Before then appends the
  // kind.
  static std::string Name(const char* what) { return std::string(1, N) + "." + what; }
  static void Before(uint8_t& k, uint8_t&, uint8_t&) { calls.push_back(Name("before:") + Kind(k)); }
  static void Unprocessed(uint8_t& k, uint8_t&, uint8_t&) { calls.push_back(Name("unprocessed:") + Kind(k)); }
  static void After(uint8_t& k, uint8_t&, uint8_t&) { calls.push_back(Name("after:") + Kind(k)); }
  static void Activate() { calls.push_back(Name("activate")); }
  static void Deactivate() { calls.push_back(Name("deactivate")); }
  // Logs the query, then answers with closeAnswer; SetUp resets the answer to true for both
  // letters, so only a test that sets it false sees a refusal.
  static bool CloseQuery(int32_t) {
    calls.push_back(Name("close"));
    return closeAnswer;
  }
  static bool closeAnswer;
};
// Each instantiation, A and B, gets its own flag from this one definition.
template <char N>
bool Procs<N>::closeAnswer = true;

// Fill takes no arguments, so OpenDialog stores the record, items, name and position here before
// handing Fill to Initialize_ModDialog.
DialogRecord* filling = nullptr;
DialogItem** fillingItems = nullptr;
std::string fillingName;
int fillingLeft = 0;
int fillingBottom = 0;

// Builds the record from the stored values, with a content of 300 by 200 placed at the stored left
// and bottom, and one text field as item 1.
void Fill() {
  InitializeRecord_ModDialogUt(*filling, fillingItems, 2, false, false, "Title", StrIn::C(fillingName.c_str()), 22,
                               12, 1, fillingLeft, fillingBottom, 300, 200, 1);
  FillTextField_ModDialogUt(*filling, 1, Text_ItemKind, "text", false, "Text", 10, 30, 100, 20);
}
// Empty second procedure for Initialize_ModDialog.
void NoSecond() {}

// Notebook services installed in SetUp; they only log, with an "nb" prefix, so tests can see when
// the loop routed something to the Notebook.
void NotebookEvent(uint8_t kind, uint8_t, uint8_t) { calls.push_back("nb:" + Kind(kind)); }
void NotebookUpdate() { calls.push_back("nb.update"); }
void NotebookClose() { calls.push_back("nb.close"); }
void NotebookDeactivate() { calls.push_back("nb.deactivate"); }
// Logs and returns true for every text window it is given.
bool TextWindowUpdate(PWindow*) {
  calls.push_back("text.update");
  return true;
}
void LogoUpdate() { calls.push_back("logo.update"); }

// Counts log entries equal to the given text.
int Count(const std::string& entry) {
  int n = 0;
  for (const std::string& c : calls) n += c == entry;
  return n;
}
// rfind with start position 0 can only match at the front, so this counts entries that begin with
// prefix, for example every "A." entry.
int CountPrefix(const std::string& prefix) {
  int n = 0;
  for (const std::string& c : calls) n += c.rfind(prefix, 0) == 0;
  return n;
}

// Each test runs on a fresh headless backend with a fake clock, the recording filter and services
// installed, and no dialog active; TearDown undoes all of it.
class ModDialogLoopTest : public ::testing::Test {
 protected:
  // The clock is replaced before the modules start, and the backend before Graphics and ANSITerm
  // initialise. Globals the tests change are reset here, because earlier tests leave them changed.
  void SetUp() override {
    Now_PClock = ElapsedSeconds;
    Sleep_PClock = Mach_Sleep;
    // With the fake clock, waiting takes exact simulated time, so a test can expect three idle
    // passes to take exactly 3/60 s.
    InstallFakeClock(100.0, 1.0e9);
    InitModule_ModDialog();
    InitModule_ModDialogLoop();
    InitModule_ModWindow();
    InitModule_ANSITerm();
    Start_PBackend(Headless_PBackend, 1024, 768);
    ClearQueue_PEvents();
    ASSERT_TRUE(Initialize_Graphics());
    ASSERT_TRUE(Initialize_ANSITerm());
    ResetDefaults_Hooks();
    // The root record heads the dialog list; clearing it drops any dialogs a previous test left
    // linked.
    ClearRecord_ModDialogUt(RootDialog_ModDialogTools);
    DialogPtr_ModDialog = &RootDialog_ModDialogTools;
    ListConsole_EditState = nullptr;
    gInBackground_MacEnv = false;
    Terminated_MacEnv = false;
    CombinedNames_MacEnv = false;
    FontFactor_MacEnv = 1.0;
    ScreenFactor_MacEnv = 1.0;
    ActiveTerminal_5 = nullptr;
    ActiveDialogPtr_6 = &RootDialog_ModDialogTools;
    // A poll increment of 0.1 s, which the poll test's timings rely on.
    PollIncrement_4 = 0.1;
    PollTime_3 = 0.0;
    DoProtocol_2 = false;
    AllowAsyncUpdates_ModDialogLoop = true;
    // Each global hook is saved before it is replaced, so TearDown can put the original back.
    savedServices = Services_ModDialogLoop;
    Services_ModDialogLoop.notebookEvent = NotebookEvent;
    Services_ModDialogLoop.notebookUpdate = NotebookUpdate;
    Services_ModDialogLoop.notebookClose = NotebookClose;
    Services_ModDialogLoop.notebookDeactivate = NotebookDeactivate;
    Services_ModDialogLoop.updateTextWindow = TextWindowUpdate;
    Services_ModDialogLoop.updateLogo = LogoUpdate;
    savedFilter = UserEventFilter_ModDialogTools;
    UserEventFilter_ModDialogTools = RecordingFilter;
    savedWriteLine = WriteLine_Hooks;
    WriteLine_Hooks = [](const char* text) { lines.push_back(text); };
    lines.clear();
    Procs<'A'>::closeAnswer = true;
    Procs<'B'>::closeAnswer = true;
    calls.clear();
    waits.clear();
    stopFlag = false;
    stopAfter = 0;
    filterCount = 0;
  }

  // Shuts the newest dialog down until the list is empty. If shutting down leaves the same record
  // at the head, as with a record that is not open, the break stops an endless loop.
  void TearDown() override {
    while (DialogRecord* d = RootDialog_ModDialogTools.next) {
      Shutdown_ModDialog(d);
      if (RootDialog_ModDialogTools.next == d) break;
    }
    ListConsole_EditState = nullptr;
    // Terminals are closed before their windows are removed.
    for (Terminal* t : terminals) Close_ANSITerm(t);
    for (GraphicsWindow*& w : windows) Remove_ModWindow(w);
    terminals.clear();
    windows.clear();
    LogoWindowPtr_MacEnv = nullptr;
    // Restores the saved services, filter and line writer, then resets the globals a test may have
    // set.
    Services_ModDialogLoop = savedServices;
    UserEventFilter_ModDialogTools = savedFilter;
    WriteLine_Hooks = savedWriteLine;
    ActiveTerminal_5 = nullptr;
    ActiveDialogPtr_6 = &RootDialog_ModDialogTools;
    DoProtocol_2 = false;
    Terminated_MacEnv = false;
    gInBackground_MacEnv = false;
    ReportFrontClick_ANSITerm = true;
    Flush_ANSITerm();
    ClearQueue_PEvents();
    ResetDefaults_Hooks();
    // The backend is shut down only after the event queue is cleared, and the fake clock is
    // removed last.
    Shutdown_PBackend();
    RemoveFakeClock();
  }

  // Opens a dialog as its client does, with the recording procedures of N,
  // its content at (left, bottom - 200) .. (left + 300, bottom).
  template <char N>
  void OpenDialog(DialogRecord& d, DialogItem** items, const char* name, int left, int bottom) {
    filling = &d;
    fillingItems = items;
    fillingName = name;
    fillingLeft = left;
    fillingBottom = bottom;
    ASSERT_TRUE(Initialize_ModDialog(&d, 0, Fill, NoSecond, false, true, true, true, false, StrIn::C(name)));
    // Replaces the procedures set up by Initialize with the recording ones of N before the dialog
    // is shown.
    SetProcs_ModDialog(&d, ReturnFALSE_ModDialogUt, NoItem_ModDialogUt, Procs<N>::Activate, Procs<N>::Deactivate,
                       Procs<N>::Before, Procs<N>::Unprocessed, Procs<N>::After, NoProc_ModDialogUt,
                       Procs<N>::CloseQuery, ReturnTRUE_ModDialogUt, ReturnTRUE_ModDialogUt);
    Show_ModDialog(&d);
    ASSERT_TRUE(d.open);
    ASSERT_NE(d.terminal, nullptr);
  }

  // A text window of the text layer (reference value: its terminal).
  Terminal* MakeTextWindow(int16_t top, int16_t left, const char* title) {
    WindowParameters p{top, left, int16_t(top + 150), int16_t(left + 250), 22, 12};
    GraphicsWindow* w = Create_ModWindow(0, p, DocumentZoom_ModWindow, StrIn::C(title), true, true, true);
    if (!w) return nullptr;
    windows.push_back(w);
    Terminal* t = Create_ANSITerm(true, w);
    if (t) {
      // Stores the terminal as the window's reference value.
      SetRefCon_PScreen(w->systemWindow, t);
      terminals.push_back(t);
    }
    return t;
  }

  // No pending activates, updates or queued events.
  void Settle() {
    for (DialogRecord* d = RootDialog_ModDialogTools.next; d; d = d->next) Validate_ModWindow(d->window);
    for (GraphicsWindow* w : windows) Validate_ModWindow(w);
    LastKeyCode_ANSIBase = 0;
    Flush_ANSITerm();
  }

  // Turns an offset inside the content into a global point; the default of 150, 100 is the middle
  // of a 300 by 200 dialog content.
  PPoint ContentPoint(PWindow* w, int dh = 150, int dv = 100) {
    PRect r = GetContentRect_PScreen(w);
    return PPoint{r.left + dh, r.top + dv};
  }

  // Passes until the filter has seen an event of kind (at most tries).
  bool RunUntilFilterSees(uint8_t kind, int tries = 8) {
    std::string entry = "filter:" + Kind(kind);
    for (int i = 0; i < tries; ++i) {
      DoPoll_ModDialogLoop(true);
      if (!calls.empty() && Count(entry) > 0) return true;
    }
    return false;
  }

  // Value-initialised records, kept as fixture members so TearDown can find and shut them down
  // through the list.
  DialogRecord a{};
  DialogRecord b{};
  DialogItem* itemsA[3] = {};
  DialogItem* itemsB[3] = {};
  std::vector<Terminal*> terminals;
  std::vector<GraphicsWindow*> windows;
  LoopServiceProcs savedServices{};
  EventFilterProc savedFilter = nullptr;
  NotebookTextProc savedWriteLine = nullptr;
};

// With stopAfter at 3, the third filter call sets stopFlag and Execute returns after that pass.
// Each idle pass logs filter, before and after with kind 0; no unprocessed entry appears for an
// idle event.
TEST_F(ModDialogLoopTest, IdlePassesCallTheFilterAndTheActiveDialogsKeyProcedures) {
  OpenDialog<'A'>(a, itemsA, "Alpha", 100, 300);
  Settle();
  stopAfter = 3;
  double start = ElapsedSeconds();
  Execute_ModDialogLoop(a.terminal, &a, RecordingFilter, stopFlag);
  EXPECT_EQ(calls, (std::vector<std::string>{"filter:0", "A.before:0", "A.after:0", "filter:0", "A.before:0",
                                             "A.after:0", "filter:0", "A.before:0", "A.after:0"}));
  EXPECT_EQ(waits, (std::vector<bool>{true, true, true}));
  EXPECT_EQ(ActiveDialogPtr_6, &a);
  EXPECT_EQ(ActiveTerminal_5, a.terminal);
  // Each idle pass waited one tick for an event, no more.
  EXPECT_NEAR(ElapsedSeconds() - start, 3.0 / 60.0, 1e-6);
  EXPECT_EQ(UserEventFilter_ModDialogTools, &RecordingFilter);
}

TEST_F(ModDialogLoopTest, AKeyGoesToTheDialogsProceduresAroundTheDialogCore) {
  OpenDialog<'A'>(a, itemsA, "Alpha", 100, 300);
  Settle();
  // Set directly rather than through ForceActive_ModDialogLoop, so no activate entries appear in
  // the log.
  ActiveTerminal_5 = a.terminal;
  ActiveDialogPtr_6 = &a;
  // Turns on the protocol, which the key log writes through WriteLine_Hooks into lines.
  DoProtocol_2 = true;
  PostKey_PEvents('x');
  EXPECT_TRUE(DoPoll_ModDialogLoop(true));
  // No item takes the key: the unprocessed procedure sees it.
  EXPECT_EQ(calls, (std::vector<std::string>{"filter:2", "A.before:2", "A.unprocessed:2", "A.after:2"}));
  // The key log wrote the event to the Notebook.
  EXPECT_EQ(lines.size(), 1u);
}

// The click into the Notebook behind first deactivates A, then reaches the filter and the Notebook
// under the same kind. After that, keys go to the Notebook, and A's procedures see none.
TEST_F(ModDialogLoopTest, ANotebookKeyGoesToTheFilterAndTheNotebookOnly) {
  OpenDialog<'A'>(a, itemsA, "Alpha", 100, 300);
  Terminal* notebook = MakeTextWindow(450, 500, "Notebook");
  ASSERT_NE(notebook, nullptr);
  ListConsole_EditState = notebook;
  // Turned off in this test and the next; TearDown sets it back to true.
  ReportFrontClick_ANSITerm = false;
  ASSERT_TRUE(ForceActive_ModDialogLoop(&a));
  Settle();
  calls.clear();
  // A click into the Notebook behind makes it the active terminal.
  PostClick_PEvents(ContentPoint(notebook->Window, 50, 50));
  ASSERT_TRUE(DoPoll_ModDialogLoop(true));
  EXPECT_EQ(ActiveTerminal_5, notebook);
  EXPECT_EQ(ActiveDialogPtr_6, nullptr);
  EXPECT_EQ(calls, (std::vector<std::string>{"A.deactivate", "filter:55", "nb:55"}));
  EXPECT_FALSE(a.active);

  Settle();
  calls.clear();
  PostKey_PEvents('k');
  // Polls several passes, since the key may not reach the filter on the first one.
  ASSERT_TRUE(RunUntilFilterSees(Character_KeyKind));
  EXPECT_EQ(Count("nb:2"), 1);
  EXPECT_EQ(CountPrefix("A."), 0);
}

// With A front-only, a click on the Notebook behind is handed to A as kind 1; A stays active and
// in front.
TEST_F(ModDialogLoopTest, AFrontOnlyDialogInFrontConsumesABackgroundClick) {
  Terminal* notebook = MakeTextWindow(450, 500, "Notebook");
  ListConsole_EditState = notebook;
  OpenDialog<'A'>(a, itemsA, "Alpha", 100, 300);
  a.frontOnly = true;
  ReportFrontClick_ANSITerm = false;
  ASSERT_TRUE(ForceActive_ModDialogLoop(&a));
  Settle();
  calls.clear();
  PostClick_PEvents(ContentPoint(notebook->Window, 50, 50));
  ASSERT_TRUE(DoPoll_ModDialogLoop(true));
  EXPECT_EQ(calls, (std::vector<std::string>{"filter:1", "A.before:1", "A.after:1"}));
  EXPECT_EQ(ActiveDialogPtr_6, &a);
  EXPECT_EQ(ActiveTerminal_5, a.terminal);
  EXPECT_TRUE(a.active);
  EXPECT_EQ(FrontWindow_PScreen(), a.systemWindow);
}

// B is marked packed before it is brought to the front. Activation takes a few passes, so up to
// four polls run, and both activation kinds pass the filter once each.
TEST_F(ModDialogLoopTest, ActivationFollowsTheWindowsAndUnpacksThePackedDialog) {
  OpenDialog<'A'>(a, itemsA, "Alpha", 100, 300);
  OpenDialog<'B'>(b, itemsB, "Beta", 500, 600);
  ASSERT_TRUE(ForceActive_ModDialogLoop(&a));
  Settle();
  calls.clear();
  b.packed = true;
  SelectWindow_PScreen(b.systemWindow);  // the platform deactivates A and activates B
  for (int i = 0; i < 4 && ActiveDialogPtr_6 != &b; ++i) DoPoll_ModDialogLoop(true);
  EXPECT_EQ(ActiveDialogPtr_6, &b);
  EXPECT_EQ(ActiveTerminal_5, b.terminal);
  EXPECT_FALSE(b.packed);
  EXPECT_EQ(Count("A.deactivate"), 1);
  EXPECT_FALSE(a.active);
  EXPECT_EQ(Count("filter:52"), 1);
  EXPECT_EQ(Count("filter:53"), 1);
}

TEST_F(ModDialogLoopTest, ClosingTheActiveDialogForGoodLeavesNoActiveDialog) {
  OpenDialog<'B'>(b, itemsB, "Beta", 500, 600);
  OpenDialog<'A'>(a, itemsA, "Alpha", 100, 300);
  // A static pointer is used because the close lambda must capture nothing to convert to a plain
  // procedure pointer; the other tests keep static state for the same reason.
  static DialogRecord* closing;
  closing = &a;
  SetProcs_ModDialog(&a, ReturnFALSE_ModDialogUt, NoItem_ModDialogUt, Procs<'A'>::Activate, Procs<'A'>::Deactivate,
                     Procs<'A'>::Before, Procs<'A'>::Unprocessed, Procs<'A'>::After, NoProc_ModDialogUt,
                     [](int32_t) {
                       calls.push_back("A.close");
                       Shutdown_ModDialog(closing);
                       return true;
                     },
                     ReturnTRUE_ModDialogUt, ReturnTRUE_ModDialogUt);
  ASSERT_TRUE(ForceActive_ModDialogLoop(&a));
  Settle();
  calls.clear();
  PRect box = GoAwayBoxRect_PScreen(a.systemWindow);
  // Clicks the middle of A's close box.
  PostClick_PEvents(PPoint{(box.left + box.right) / 2, (box.top + box.bottom) / 2});
  ASSERT_TRUE(DoPoll_ModDialogLoop(true));
  EXPECT_EQ(Count("A.close"), 1);
  EXPECT_FALSE(a.open);
  EXPECT_EQ(ActiveDialogPtr_6, nullptr);

  // The next key goes to the global filter alone, although the terminal it
  // came through was closed with the dialog.
  Flush_ANSITerm();
  calls.clear();
  PostKey_PEvents('k');
  ASSERT_TRUE(DoPoll_ModDialogLoop(true));
  EXPECT_EQ(calls, (std::vector<std::string>{"filter:2"}));
  // The window that comes to the front becomes the active one.
  SelectWindow_PScreen(b.systemWindow);
  // Brings B to the front and posts its activation, then polls up to three times until B is
  // active.
  PostActivate_PEvents(b.systemWindow, true);
  for (int i = 0; i < 3 && ActiveDialogPtr_6 != &b; ++i) DoPoll_ModDialogLoop(true);
  EXPECT_EQ(ActiveDialogPtr_6, &b);
}

TEST_F(ModDialogLoopTest, PollRunsAPassOnlyWhenThePollTimeHasCome) {
  OpenDialog<'A'>(a, itemsA, "Alpha", 100, 300);
  Settle();
  ActiveTerminal_5 = a.terminal;
  ActiveDialogPtr_6 = &a;
  DoPoll_ModDialogLoop(true);
  double pollTime = PollTime_3;
  EXPECT_NEAR(pollTime, GetTime_RealTime() + 0.1 - 1.0 / 60.0, 1e-6);
  calls.clear();
  waits.clear();
  // Within 0.1 s of the pass nothing happens, not even with a key waiting.
  PostKey_PEvents('k');
  // The poll time is about 0.083 s ahead of now, so 0.05 s is too early; the second 0.05 s puts
  // the clock 0.1 s ahead, past it, and the waiting key runs a pass.
  AdvanceFakeClock(0.05);
  EXPECT_FALSE(Poll_ModDialogLoop());
  EXPECT_TRUE(calls.empty());
  // Then a waiting event runs a pass, which starts the next 0.1 s.
  AdvanceFakeClock(0.05);
  EXPECT_TRUE(Poll_ModDialogLoop());
  EXPECT_EQ(calls.front(), "filter:2");
  // A polled pass does not wait for an event.
  EXPECT_EQ(waits, (std::vector<bool>{false}));
  calls.clear();
  // That pass moved the poll time 0.1 s ahead, so an immediate second poll does nothing.
  EXPECT_FALSE(Poll_ModDialogLoop());
  EXPECT_TRUE(calls.empty());
  // Without an event each call after the poll time passes the filter idle
  // and leaves the poll time alone.
  AdvanceFakeClock(0.11);
  pollTime = PollTime_3;
  EXPECT_FALSE(Poll_ModDialogLoop());
  EXPECT_FALSE(Poll_ModDialogLoop());
  EXPECT_EQ(calls, (std::vector<std::string>{"filter:0", "filter:0"}));
  EXPECT_EQ(PollTime_3, pollTime);

  // A longer increment spaces the polled passes from now.
  SetPollIncrement_ModDialogLoop(0.5);
  calls.clear();
  AdvanceFakeClock(0.45);
  EXPECT_FALSE(Poll_ModDialogLoop());
  EXPECT_TRUE(calls.empty());
  AdvanceFakeClock(0.06);
  EXPECT_FALSE(Poll_ModDialogLoop());
  EXPECT_EQ(calls, (std::vector<std::string>{"filter:0"}));
}

// During the modal loop the filter checks that B is the active dialog and marks B done on its
// third call. Afterwards A and its terminal are active again, and A saw nothing.
TEST_F(ModDialogLoopTest, TheModalLoopRunsTheDialogUntilDoneAndGivesTheActiveOnesBack) {
  OpenDialog<'A'>(a, itemsA, "Alpha", 100, 300);
  OpenDialog<'B'>(b, itemsB, "Beta", 500, 600);
  Settle();
  ActiveTerminal_5 = a.terminal;
  ActiveDialogPtr_6 = &a;
  static DialogRecord* modal;
  modal = &b;
  b.done = false;
  UserEventFilter_ModDialogTools = [](Terminal* t, DialogRecord* d, uint8_t& k, uint8_t& c, uint8_t& m, bool w) {
    RecordingFilter(t, d, k, c, m, w);
    EXPECT_EQ(ActiveDialogPtr_6, modal);
    if (filterCount == 3) modal->done = true;
  };
  ModalDialog_ModDialogLoop(&b, stopFlag);
  EXPECT_EQ(filterCount, 3);
  EXPECT_EQ(Count("B.before:0"), 3);
  EXPECT_EQ(CountPrefix("A."), 0);
  EXPECT_EQ(ActiveDialogPtr_6, &a);
  EXPECT_EQ(ActiveTerminal_5, a.terminal);

  // The stop flag ends it too; a dialog that is not open returns at once.
  UserEventFilter_ModDialogTools = RecordingFilter;
  b.done = false;
  filterCount = 0;
  stopAfter = 2;
  ModalDialog_ModDialogLoop(&b, stopFlag);
  EXPECT_EQ(filterCount, 2);
  // A cleared record that was never opened: both modal loops return without a filter call, and
  // ModalPoll's procedure fails the test if it is ever called.
  DialogRecord closed{};
  ClearRecord_ModDialogUt(closed);
  closed.done = false;
  filterCount = 0;
  stopFlag = false;
  ModalDialog_ModDialogLoop(&closed, stopFlag);
  ModalPoll_ModDialogLoop(&closed, [] { ADD_FAILURE() << "ran"; }, true);
  EXPECT_EQ(filterCount, 0);
}

// done and shutDown start true, yet the procedure still runs three rounds and shutDown ends false.
// With the filter on, three rounds make two filter calls, each one waiting.
TEST_F(ModDialogLoopTest, ModalPollRunsTheProcedureAndOptionallyTheFilter) {
  OpenDialog<'B'>(b, itemsB, "Beta", 500, 600);
  Settle();
  static DialogRecord* modal;
  static int rounds;
  modal = &b;
  for (bool filter : {true, false}) {
    rounds = 0;
    filterCount = 0;
    waits.clear();
    calls.clear();
    b.done = true;
    b.shutDown = true;
    ModalPoll_ModDialogLoop(&b, [] {
      if (++rounds == 3) modal->done = true;
    }, filter);
    EXPECT_EQ(rounds, 3);
    EXPECT_FALSE(b.shutDown);
    EXPECT_EQ(filterCount, filter ? 2 : 0);
    for (bool wait : waits) EXPECT_TRUE(wait);
    EXPECT_EQ(CountPrefix("B."), 0);  // the dialog's key procedures are left out
  }
}

// While a modal dialog runs its loop, a window behind it whose content must
// be drawn again is drawn, whether the dialog covers it wholly or in part.
TEST_F(ModDialogLoopTest, WindowsBehindAModalPollAreDrawnEvenWhenWhollyCovered) {
  static DialogRecord* modal;
  static int rounds;
  modal = &b;
  // At left 100, B has the same place and size as A and covers it wholly; at 250 it covers A only
  // in part.
  for (int left : {100, 250}) {
    SCOPED_TRACE("the modal window at " + std::to_string(left));
    OpenDialog<'A'>(a, itemsA, "Alpha", 100, 300);
    OpenDialog<'B'>(b, itemsB, "Beta", left, 300);
    Settle();
    DoProtocol_2 = true;
    lines.clear();
    // Marks A's whole port for drawing; the one "ProcUpdate: Alpha" line, logged because the
    // protocol is on, shows it was drawn once.
    InvalRect_PScreen(a.systemWindow, GetPortBounds_PDraw(GetWindowPort_PScreen(a.systemWindow)));
    rounds = 0;
    ModalPoll_ModDialogLoop(&b, [] {
      if (++rounds == 4) modal->done = true;
    }, false);
    EXPECT_EQ(std::count(lines.begin(), lines.end(), "ProcUpdate: Alpha"), 1);
    EXPECT_FALSE(NeedsUpdate_PScreen(a.systemWindow));
    DoProtocol_2 = false;
    // Both dialogs are shut down each round, so the next round opens the same records again.
    Shutdown_ModDialog(&b);
    Shutdown_ModDialog(&a);
  }
}

// Terminate sets done and shutDown on both open dialogs and sets Terminated_MacEnv. After that, a
// poll returns false and neither loop calls the filter.
TEST_F(ModDialogLoopTest, TerminationEndsEveryLoopAfterItsPass) {
  OpenDialog<'A'>(a, itemsA, "Alpha", 100, 300);
  OpenDialog<'B'>(b, itemsB, "Beta", 500, 600);
  Settle();
  b.done = false;
  Terminate_ModDialogLoop();
  EXPECT_TRUE(Terminated_MacEnv);
  for (DialogRecord* d : {&a, &b}) {
    EXPECT_TRUE(d->done);
    EXPECT_TRUE(d->shutDown);
  }
  EXPECT_FALSE(DoPoll_ModDialogLoop(true));
  EXPECT_EQ(filterCount, 0);
  Execute_ModDialogLoop(a.terminal, &a, RecordingFilter, stopFlag);  // returns after one pass
  ModalDialog_ModDialogLoop(&b, stopFlag);
  EXPECT_EQ(filterCount, 0);
}

// Switching from A to B logs exactly one deactivate and one activate; B ends active, in front and
// frontmost, and a null dialog is refused.
TEST_F(ModDialogLoopTest, ForceActiveDeactivatesTheOtherAndActivatesOnce) {
  OpenDialog<'A'>(a, itemsA, "Alpha", 100, 300);
  OpenDialog<'B'>(b, itemsB, "Beta", 500, 600);
  ASSERT_TRUE(ForceActive_ModDialogLoop(&a));
  calls.clear();
  ASSERT_TRUE(ForceActive_ModDialogLoop(&b));
  EXPECT_EQ(calls, (std::vector<std::string>{"A.deactivate", "B.activate"}));
  EXPECT_EQ(ActiveDialogPtr_6, &b);
  EXPECT_EQ(ActiveTerminal_5, b.terminal);
  EXPECT_TRUE(b.active);
  EXPECT_TRUE(b.inFront);
  EXPECT_FALSE(a.active);
  EXPECT_EQ(FrontWindow_PScreen(), b.systemWindow);
  EXPECT_FALSE(ForceActive_ModDialogLoop(nullptr));
}

// Names match without regard to case. When two dialogs match, the one opened later, B, is found;
// on failure found is set to nullptr.
TEST_F(ModDialogLoopTest, DialogsAreFoundByNameNewestFirstIgnoringCase) {
  OpenDialog<'A'>(a, itemsA, "Alpha", 100, 300);
  OpenDialog<'B'>(b, itemsB, "Beta", 500, 600);
  DialogRecord* found = nullptr;
  EXPECT_TRUE(WindowNameToDialogPtr_ModDialogLoop("aLPHA", found));
  EXPECT_EQ(found, &a);
  Assign_Strings(a.name, "Same");
  Assign_Strings(b.name, "same");
  EXPECT_TRUE(WindowNameToDialogPtr_ModDialogLoop("SAME", found));
  EXPECT_EQ(found, &b);
  EXPECT_FALSE(WindowNameToDialogPtr_ModDialogLoop("Gamma", found));
  EXPECT_EQ(found, nullptr);
}

TEST_F(ModDialogLoopTest, KnownWindowsAreRedrawnInsideTheirUpdate) {
  OpenDialog<'A'>(a, itemsA, "Alpha", 100, 300);
  Terminal* notebook = MakeTextWindow(450, 500, "Notebook");
  Terminal* editor = MakeTextWindow(450, 100, "Editor");
  ListConsole_EditState = notebook;
  WindowParameters p{600, 600, 700, 700, 22, 12};
  GraphicsWindow* logo = Create_ModWindow(0, p, Document_ModWindow, "Logo", false, false, true);
  windows.push_back(logo);
  GraphicsWindow* plain = Create_ModWindow(0, p, Document_ModWindow, "Plain", false, false, true);
  windows.push_back(plain);
  LogoWindowPtr_MacEnv = logo->systemWindow;
  DoProtocol_2 = true;
  // The editor's expected line includes its window id, so it is built at run time.
  std::string editorLine = "ProcUpdate (ANSI)    wind:" + std::to_string(WindowId_PScreen(editor->Window));
  struct Case {
    PWindow* window;
    bool result;
    const char* call;
    std::string line;
  };
  // Each case gives the window, the expected result, the service call expected (if any) and the
  // one protocol line expected. Dialogs answer true with no service call; the Notebook is redrawn
  // but answers false; an unknown window or null answers false and does nothing.
  const Case cases[] = {
      {a.systemWindow, true, nullptr, "ProcUpdate: Alpha"},
      {notebook->Window, false, "nb.update", "ProcUpdate: Notebook"},
      {editor->Window, true, "text.update", editorLine},
      {logo->systemWindow, true, "logo.update", "ProcUpdate: Logo"},
      {plain->systemWindow, false, nullptr, ""},
      {nullptr, false, nullptr, ""},
  };
  for (const Case& c : cases) {
    calls.clear();
    lines.clear();
    // Marks a 50 by 50 corner for drawing first, so each known window has something to redraw; a
    // null window is passed as it is.
    if (c.window) InvalRect_PScreen(c.window, MakeRect_PTypes(0, 0, 50, 50));
    EXPECT_EQ(UpdateKnownWindow_ModDialogLoop(c.window), c.result) << c.line;
    EXPECT_EQ(calls, c.call ? std::vector<std::string>{c.call} : std::vector<std::string>{}) << c.line;
    EXPECT_EQ(lines, c.line.empty() ? std::vector<std::string>{} : std::vector<std::string>{c.line});
    // Only windows drawn through a service are checked to have nothing left to draw.
    if (c.window && c.call) {
      EXPECT_FALSE(NeedsUpdate_PScreen(c.window)) << c.line;
    }
  }
  // Without asynchronous updates nothing is redrawn.
  AllowAsyncUpdates_ModDialogLoop = false;
  calls.clear();
  EXPECT_FALSE(UpdateKnownWindow_ModDialogLoop(editor->Window));
  EXPECT_TRUE(calls.empty());
  // Redrawing everything ends with the Notebook.
  AllowAsyncUpdates_ModDialogLoop = true;
  UpdateAll_ModDialogLoop();
  EXPECT_EQ(calls, (std::vector<std::string>{"nb.update"}));
}

// With closeAnswer false, A refuses and only its query is logged. With the Notebook in front, its
// close service is called instead.
TEST_F(ModDialogLoopTest, CloseFrontWindowAsksTheDialogOrHidesTheNotebook) {
  OpenDialog<'A'>(a, itemsA, "Alpha", 100, 300);
  Terminal* notebook = MakeTextWindow(450, 500, "Notebook");
  ListConsole_EditState = notebook;
  SelectWindow_PScreen(a.systemWindow);
  Procs<'A'>::closeAnswer = false;
  CloseFrontWindow_ModDialogLoop();
  EXPECT_EQ(calls, (std::vector<std::string>{"A.close"}));
  calls.clear();
  SelectWindow_PScreen(notebook->Window);
  CloseFrontWindow_ModDialogLoop();
  EXPECT_EQ(calls, (std::vector<std::string>{"nb.close"}));
}

// Values are set away from their defaults first, so the checks show that
// InitAllModules_ModDialogLoop resets them: 2.0 back to 0.1, and the protocol off.
TEST_F(ModDialogLoopTest, TheFrameworkStartsAndShutsDownInOrder) {
  OpenDialog<'A'>(a, itemsA, "Alpha", 100, 300);
  OpenDialog<'B'>(b, itemsB, "Beta", 500, 600);
  ActiveTerminal_5 = a.terminal;
  ActiveDialogPtr_6 = &a;
  PollIncrement_4 = 2.0;
  DoProtocol_2 = true;
  InitAllModules_ModDialogLoop();
  EXPECT_EQ(ActiveTerminal_5, nullptr);
  EXPECT_EQ(ActiveDialogPtr_6, &RootDialog_ModDialogTools);
  EXPECT_EQ(PollIncrement_4, 0.1);
  EXPECT_EQ(PollTime_3, 0.0);
  EXPECT_FALSE(DoProtocol_2);
  EXPECT_NE(MenuEvent_PMenu, nullptr);     // the menu timer and previews
  EXPECT_NE(TrackingIdle_PEvents, nullptr);

  static int ended;
  ended = 0;
  // Starts a recording whose end procedure counts calls; ended is zeroed again after starting, so
  // only the call made by shutdown counts.
  SetRecordMode_MacrosTools(true, nullptr, [] { ++ended; }, nullptr, "", 0);
  ended = 0;
  ShutAllModules_ModDialogLoop();
  EXPECT_FALSE(RecordingActive_ModDialog);
  EXPECT_EQ(ended, 1);  // the recording was told it stopped
  EXPECT_EQ(RootDialog_ModDialogTools.next, nullptr);
  EXPECT_FALSE(a.open);
  EXPECT_FALSE(b.open);
}

// Splices a record that was never opened at the head of the doubly linked list. Shutdown closes A
// and B behind it, unlinks them, and leaves the stuck record at the head with no successor.
TEST_F(ModDialogLoopTest, ShuttingDownPassesOverADialogThatStaysInTheList) {
  OpenDialog<'B'>(b, itemsB, "Beta", 500, 600);
  OpenDialog<'A'>(a, itemsA, "Alpha", 100, 300);
  // The newest entry of the list is a record that is not open: shutting it
  // down leaves it where it is.
  DialogRecord stuck{};
  DialogRecord& root = RootDialog_ModDialogTools;
  stuck.previous = &root;
  stuck.next = root.next;
  root.next->previous = &stuck;
  root.next = &stuck;
  ShutAllModules_ModDialogLoop();
  EXPECT_FALSE(a.open);
  EXPECT_FALSE(b.open);
  EXPECT_EQ(root.next, &stuck);
  EXPECT_EQ(stuck.next, nullptr);
  // Unlinks the stuck record so TearDown's loop finds an empty list.
  root.next = nullptr;
}

// Each combination of pair and dark shows its own cursor image. The mouse is then placed and read
// in coordinates of the current port's content, so A's port is made current and restored
// afterwards.
TEST_F(ModDialogLoopTest, TheMouseOfTheDragsWorksInTheCurrentWindow) {
  struct Case {
    bool pair;
    bool dark;
    int32_t image;
  };
  for (const Case& c : {Case{false, false, 5000}, Case{true, false, 5001}, Case{false, true, 4998},
                        Case{true, true, 4999}}) {
    SetDragCursor_ModDialogMouse(c.pair, c.dark);
    EXPECT_EQ(ShownImage_PCursor(), c.image);
  }
  OpenDialog<'A'>(a, itemsA, "Alpha", 100, 300);
  OpenMouseDevice_ModDialogMouse();
  PPort* saved = GetPort_PDraw();
  SetPort_PDraw(GetWindowPort_PScreen(a.systemWindow));
  // 30, 40 inside A's content is the content's left edge plus 30 and top edge plus 40 in global
  // terms, and reads back as 30, 40.
  SetMouseLocation_ModDialogMouse(30, 40);
  PRect content = GetContentRect_PScreen(a.systemWindow);
  EXPECT_EQ(GetMouse_PEvents().h, content.left + 30);
  EXPECT_EQ(GetMouse_PEvents().v, content.top + 40);
  int32_t x = 0, y = 0;
  GetMouseLocation_ModDialogMouse(x, y);
  EXPECT_EQ(x, 30);
  EXPECT_EQ(y, 40);
  SetPort_PDraw(saved);
}

}  // namespace
