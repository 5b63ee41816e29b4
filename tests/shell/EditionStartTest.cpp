// The program started as the edition through its entry, headless under a
// fake clock: the chain's logo lines, the switch table, the periodic tasks
// of an idle pass, Quit and the shutdown order; a chain that fails never
// enters the loop. And the main event filter on its own.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "control/WindowSwitch.h"
#include "core/TempFolderFixture.h"
#include "core/Buffer.h"
#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "core/Shell.h"
#include "dialogs/ModMenus.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "platform/PModal.h"
#include "shell/AppEnvironment.h"
#include "shell/Cellora.h"
#include "shell/ChainHooks.h"
#include "shell/ExecCellora.h"
#include "shell/MainInitUt.h"
#include "shell/Program.h"
#include "shell/QZInitialize.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"
#include "text/TermWindow.h"

namespace {

// Every recorder appends its name here in call order. Both fixtures share it and clear it in
// SetUp.
std::vector<std::string> calls;
// The lambda captures nothing and only touches the global list, so one macro fills every service
// slot.
#define RECORDER(name) \
  [] { calls.emplace_back(name); }

// The nine periodic services are replaced by recorders, named in the order kAllTasks expects.
void InstallTaskRecorders() {
  ChainServices& c = Services_ChainHooks;
  c.nextProtocol = RECORDER("NextProtocol_ProtRun");
  c.periodicAmplifier = RECORDER("PeriodicTask_Amplifier");
  c.periodicSECM = RECORDER("PeriodicTask_SECMProcs");
  c.periodicThales = RECORDER("PeriodicTask_Thales_Method");
  c.periodicSerial = RECORDER("PeriodicTask_SerialDialog");
  c.periodicPhotometry = RECORDER("PeriodicTask_Photometry");
  c.periodicCurvora = RECORDER("PeriodicTask_Curvora");
  c.periodicSound = RECORDER("PeriodicTask_SoundDevices");
  c.periodicGapFree = RECORDER("PeriodicTask_GapFree");
}
// This is the order in which one filter pass is expected to run the tasks. Tests compare the
// recorded calls against it.
const std::vector<std::string> kAllTasks = {
    "NextProtocol_ProtRun",      "PeriodicTask_Amplifier",   "PeriodicTask_SECMProcs",
    "PeriodicTask_Thales_Method", "PeriodicTask_SerialDialog", "PeriodicTask_Photometry",
    "PeriodicTask_Curvora",      "PeriodicTask_SoundDevices", "PeriodicTask_GapFree"};

int idlePasses = 0;
std::vector<std::string> firstPass;
// On the first idle pass, this copies the last calls, at most nine, as that pass's tasks. It then
// posts Cmd-q, so the loop quits after one pass. The min keeps the copy within bounds when fewer
// than nine calls were recorded.
void Idle() {
  if (++idlePasses == 1) {
    // The tasks of this pass: the filter runs them before the idle step.
    firstPass.assign(calls.end() - std::min(calls.size(), kAllTasks.size()), calls.end());
    PostKey_PEvents('q', 0, CmdKey_PEvents);
  }
  // Clearing after each pass leaves the next pass's window holding only its own calls.
  calls.clear();
}

int gapFreeShutdowns = 0;

// The edition's own start (no potentiostat front end, no interface
// attached), in a folder of its own: the program writes its configuration
// where the command line names it, never into the folder the tests run in,
// where another test would find it.
class EditionStartTest : public ProgramRunFixture {
 protected:
  void SetUp() override {
    ProgramRunFixture::SetUp();
    frontEnd = false;
    Reset_TanqSim();
    InstallTaskRecorders();
    calls.clear();
    firstPass.clear();
    idlePasses = 0;
    gapFreeShutdowns = 0;
    // The GapFree entry is found by module name, not by position. Its procedure is saved and
    // replaced by a counter, and TearDown puts it back by the same search.
    for (int i = 0; i < ShutdownCount_MainInitUt; ++i)
      if (std::string(ShutdownList_MainInitUt[i].module) == "GapFree") {
        savedGapFree = ShutdownList_MainInitUt[i].proc;
        ShutdownList_MainInitUt[i].proc = [] { ++gapFreeShutdowns; };
      }
    // Every idle pass of the loop now goes through Idle, which ends the run after the first pass.
    IdleHook_ExecCellora = Idle;
  }
  void TearDown() override {
    for (int i = 0; i < ShutdownCount_MainInitUt; ++i)
      if (std::string(ShutdownList_MainInitUt[i].module) == "GapFree") ShutdownList_MainInitUt[i].proc = savedGapFree;
    ProgramRunFixture::TearDown();
  }
  // The start and the main loop; the test shuts the program down.
  void Run() { RunToQuit(); }
  void (*savedGapFree)() = nullptr;
};

// ShutdownLog_MainInitUt must equal this sequence after Shutdown_MacEnv, from FileIO first to
// ModDialogLoop last. The failing-start test expects the same sequence.
const std::vector<std::string> kShutdownOrder = {
    "FileIO",        "GapFree",   "MethodDialog", "Calculator",   "ParserDialog", "Parser",        "MarkerDialog",
    "SolChanger",    "SolFile",   "PhotometryPgf", "Photometry",  "ProbeSelector", "SECMProcs",    "Amplifier",
    "OnlineDialog",  "ShowPulsed", "SetupDialog", "Chirp",        "LockIn",       "PgfDialog",     "ProtDialog",
    "ControlDialog", "IOControls", "TreeProcs",   "OsciDialog",   "IconWindow",   "Export",        "FileDialog",
    "Curvora",       "SerialDialog", "StimRun",   "TraceProperty", "Login",       "PgfPool",       "LogUtil",
    "SetupProcs",    "TempBuffer", "SoundDevices", "ModDialogLoop"};

TEST_F(EditionStartTest, TheChainRunsInOrderTheLoopRunsTheTasksAndQuitShutsDownInOrder) {
  Run();
  const std::vector<std::string> logo = {"Initializing Galvora ...",
                                         "Loading Configuration ...",
                                         "Initializing IconWindow ...",
                                         "Initializing Notebook ...",
                                         "Initializing Tanq-A ... ",  // the default interface
                                         "Initializing Oscilloscope ...",
                                         "Initializing Tipmira ...",
                                         "Initializing Configuration ...",
                                         "Initializing Replay ...",
                                         "Initializing Solution Base ...",
                                         "Initializing Solution Changer ...",
                                         "Initializing Data Parameters ...",
                                         "Initializing Analysis ...",
                                         "Initializing PGF Editor ...",
                                         "Loading PGF Templates ...",
                                         "Initializing Potentiostat Window ...",
                                         "Initializing Photometry Window ...",
                                         "Initializing LockIn ...",  // on by default
                                         "Initializing Control Window ...",
                                         "Initializing Protocol Editor ...",
                                         "Initializing Imaging ...",
                                         "Initializing Vistrel ...",
                                         "Loading Protocols ...",
                                         "Loading help file ...",
                                         "Initializing Menus ...",
                                         "Loading Keys File ...",
                                         "Updating Windows ..."};
  EXPECT_EQ(LogoLines_QZInitialize, logo);
  // The switch table has 22 entries with "Notebook" last, at 21, and "I/O Control" resolves to
  // target 11.
  EXPECT_EQ(Count_WindowSwitch(), 22);
  EXPECT_STREQ(SwitchList_WindowSwitch[21].name, "Notebook");
  EXPECT_EQ(StringToTarget_WindowSwitch("I/O Control"), 11);
  // Idle posts the quit on its first pass, so a second pass means Quit did not end the loop.
  EXPECT_EQ(idlePasses, 1) << "Quit ends the loop";
  EXPECT_EQ(firstPass, kAllTasks);
  EXPECT_EQ(State_StimBase.ControlStatus, 5);
  Shutdown_MacEnv();
  EXPECT_EQ(ShutdownLog_MainInitUt, kShutdownOrder);
  EXPECT_EQ(gapFreeShutdowns, 1);
}

TEST_F(EditionStartTest, AFailingIOControlStepNeverEntersTheLoopAndShutsDownOnce) {
  // The I/O control step now fails. The logo therefore stops at its line, the idle hook never
  // runs, and the full shutdown still happens with GapFree shut down once.
  Services_ChainHooks.initializeIOControls = [] { return false; };
  Run();
  EXPECT_EQ(idlePasses, 0);
  ASSERT_FALSE(LogoLines_QZInitialize.empty());
  EXPECT_EQ(LogoLines_QZInitialize.back(), "Initializing I/O Controls ...");
  EXPECT_EQ(State_StimBase.ControlStatus, 5);
  Shutdown_MacEnv();
  EXPECT_EQ(ShutdownLog_MainInitUt, kShutdownOrder);
  EXPECT_EQ(gapFreeShutdowns, 1);
}

// ---- the filter on its own ---------------------------------------------------------------

class MainFilterTest : public ::testing::Test {
 protected:
  // Each filter test starts from a default stimulus state and the default services, then has the
  // tasks recorded.
  void SetUp() override {
    saved = State_StimBase;
    State_StimBase = StimBaseState{};
    Services_ChainHooks = DefaultServices_ChainHooks;
    InstallTaskRecorders();
    calls.clear();
  }
  void TearDown() override {
    Services_ChainHooks = DefaultServices_ChainHooks;
    State_StimBase = saved;
  }
  // Runs one filter pass with no event records, character and modifiers 0, and the given event
  // kind.
  static void Pass(uint8_t kind = 0) {
    uint8_t character = 0, modifiers = 0;
    MainEventFilter_5(nullptr, nullptr, kind, character, modifiers, true);
  }
  StimBaseState saved{};
};

TEST_F(MainFilterTest, AMacroTextPausesAllButSoundAndGapFree) {
  // While macro playback is active, only the sound and gap-free tasks run. Once playback reports
  // inactive, the filter clears MacroExecuting and runs all nine tasks.
  State_StimBase.MacroExecuting = true;
  Services_ChainHooks.macroPlaybackActive = [] { return true; };
  Pass();
  EXPECT_EQ(calls, (std::vector<std::string>{"PeriodicTask_SoundDevices", "PeriodicTask_GapFree"}));
  calls.clear();
  Services_ChainHooks.macroPlaybackActive = [] { return false; };
  Pass();
  EXPECT_FALSE(State_StimBase.MacroExecuting);
  EXPECT_EQ(calls, kAllTasks);
}

TEST_F(MainFilterTest, ATaskThatPollsTheLoopIsNotStartedAgainInsideItself) {
  Services_ChainHooks.nextProtocol = [] {
    calls.emplace_back("NextProtocol_ProtRun");
    Pass();  // an alert or a poll inside the step
  };
  Pass();
  // The inner pass runs every other task once, the outer pass all of them
  // in their order after it.
  std::vector<std::string> expected = {"NextProtocol_ProtRun"};
  expected.insert(expected.end(), kAllTasks.begin() + 1, kAllTasks.end());
  expected.insert(expected.end(), kAllTasks.begin() + 1, kAllTasks.end());
  EXPECT_EQ(calls, expected);
}

TEST_F(MainFilterTest, OnlyF5ToF15ReachTheSwitchTable) {
  // The counter is static, so the captureless lambda can reach it. It is reset because a static
  // keeps its value across runs.
  static int runs = 0;
  runs = 0;
  InitModule_WindowSwitch();
  SetSwitchProc_WindowSwitch(0, "First", nullptr, [] { ++runs; });
  State_StimBase.FunctionKeys[0] = 3;
  // The kind is 24 plus the key number. With key 3 stored, the switch procedure does not run; with
  // key 5 it runs once.
  Pass(24 + 3);
  EXPECT_EQ(runs, 0);
  State_StimBase.FunctionKeys[0] = 5;
  Pass(24 + 5);
  EXPECT_EQ(runs, 1);
  // The switch slot is emptied so later tests do not find this procedure.
  SetSwitchProc_WindowSwitch(0, "", nullptr, nullptr);
}

}  // namespace
