// The whole program for a test, started as `make run` starts it and used as
// a user uses it. tests/README.md shows a test written on it.
//
// Each test gets a temporary folder of its own, which is the program's
// current folder and holds its configuration ("Galvora.set", named on the
// command line) and the data files it writes. The screen is the headless
// back end's (1024 x 768), the clock a fake one, the interface the
// simulated Tanq-B (Configure_TanqSim or Simulate change it before Run).
//
//   WriteConfiguration()  `make run`'s configuration: the Stato P1 on the
//                         Tanq-B and a stimulus pool whose "IV" sequence
//                         steps the stimulus and samples both monitors
//   Then(step), ...       the script: on each idle pass of the main loop
//                         the current step runs until it returns TRUE
//   Run()                 starts the program, runs it until it has quit
//                         and shuts it down as after its main loop
//   RunInChild(body)      the same in a child process of its own, which
//                         reports what it saw through Note()
//   StoredFile f(path)    a data file read back (tests/StoredFile.h)
//
// The user's hands: menus chosen and items clicked with the mouse, items
// played as their window plays them, and the real dialogs answered from the
// headless back end's scripted queue (QueueAnswer_PModal, AnswerChooser).
#pragma once
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <vector>

#include "amplifier_front/Amplifier.h"
#include "amplifier_front/PotDevice.h"
#include "amplifier_front/PotSim.h"
#include "config/SetupStore.h"
#include "core/Buffer.h"
#include "core/BufferText.h"
#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "core/Shell.h"
#include "core/TempFolderFixture.h"
#include "control/DialogUt.h"
#include "daq/Tanq.h"
#include "datafile/DataFile.h"
#include "datafile/DataHooks.h"
#include "dialogs/Alert.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModMenus.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "platform/PMenu.h"
#include "platform/PModal.h"
#include "platform/PScreen.h"
#include "platform/head/HeadSim.h"
#include "platform/head/StatoKHeadSim.h"
#include "platform/head/StatoPHeadSim.h"
#include "platform/head/VexaNHeadSim.h"
#include "platform/loxard/SimLoxarDEnv.h"
#include "platform/tanq/TanqSim.h"
#include "shell/AmplifierStep.h"
#include "shell/AppEnvironment.h"
#include "shell/Cellora.h"
#include "shell/ChainHooks.h"
#include "shell/ExecCellora.h"
#include "shell/MainMenus.h"
#include "shell/MenuHooks.h"
#include "shell/Program.h"
#include "shell/StartDialog.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "tests/StoredFile.h"
#include "tests/Slowdown.h"
#include "text/TermWindow.h"
#include "tracewin/FileDialog.h"
#include "window/TermIO.h"

// The helpers of the test's steps, by their plain names in every test
// file that includes this header (a step is often a free function).
namespace program_run {

// ---- notes -------------------------------------------------------------------------------

inline std::string seen;        // what the run noted
inline std::string reportPath;  // where a child writes it
inline bool inChild = false;

// A line of the child's report, written at once, so that a start that
// does not end still tells how far it came.
inline void Note(const std::string& line) {
  seen += line + "\n";
  if (inChild) temp_folder::Put(reportPath, seen);
}
inline std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::string line;
  for (char c : text) {
    if (c != '\n') {
      line += c;
      continue;
    }
    lines.push_back(line);
    line.clear();
  }
  if (!line.empty()) lines.push_back(line);
  return lines;
}
inline bool HasLine(const std::vector<std::string>& lines, const std::string& text) {
  for (const std::string& l : lines)
    if (l == text) return true;
  return false;
}

// ---- the script --------------------------------------------------------------------------

// A step runs on each idle pass of the main loop until it returns TRUE;
// then the next one runs from the next pass on. Without a script the
// program quits at its first idle pass.
using Step = std::function<bool()>;
inline std::vector<Step> script;
inline size_t nextStep = 0;
inline int32_t idleCalls = 0;  // the idle passes so far
inline bool inStep = false;
// A step done in one pass.
inline Step Once(std::function<void()> step) {
  return [step] {
    step();
    return true;
  };
}
// ---- the quit's questions ----------------------------------------------------------------

// At the quit the program asks what to save. A user who quits takes the
// offered answers: "Save and Exit", "Save" for each modified pool, and
// "Save" in the chooser that names the pool's file; that file exists, so
// the chooser asks "Replace existing ..." and the user, who chose to save
// it, clicks "Replace". From the quit on, the test answers so; an answer
// the test queued itself goes first.
inline bool quitting = false;
inline std::function<void(PDialog*)> shownBeforeQuit;
inline void ReplaceWhenSaving(PDialog* d) {
  if (shownBeforeQuit) shownBeforeQuit(d);
  if (!quitting || QueuedAnswers_PModal() > 0 || Appeared_PModal().empty()) return;
  bool question = false;
  for (const std::string& t : Appeared_PModal().back().texts)
    if (t.rfind("Replace existing \"", 0) == 0) question = true;
  if (!question) return;
  for (int16_t i = 1; i <= CountItems_PModal(d); ++i) {
    if (ItemType_PModal(d, i) != Button_PModal || !ItemVisible_PModal(d, i)) continue;
    if (GetItemText_PModal(d, i) != "Replace") continue;
    const PRect r = ItemRect_PModal(d, i);
    PostClick_PEvents(LocalToGlobal_PScreen(GetWindowPort_PScreen(DialogWindow_PModal(d)),
                                            PPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2}));
    return;
  }
}
// The quit's questions answered as above, from now on: Quit() calls it,
// and so does the end of the script (its last step asks for the quit); a
// test that quits earlier in another way calls it first.
inline void AnswerTheQuit() {
  if (quitting) return;
  quitting = true;
  shownBeforeQuit = Shown_PModal;
  Shown_PModal = ReplaceWhenSaving;
}
inline void ForgetTheQuit() {
  if (!quitting) return;
  Shown_PModal = shownBeforeQuit;
  shownBeforeQuit = nullptr;
  quitting = false;
}

// Quit chosen by its menu key, its questions answered as a user answers.
inline void Quit() {
  AnswerTheQuit();
  PostKey_PEvents('q', 0, CmdKey_PEvents);
}
inline void Then(Step step) { script.push_back(std::move(step)); }
inline void ThenQuit() {
  Then([] {
    Quit();
    return true;
  });
}

// The start asks for a data file: the user goes on without one.
inline bool NoDataFileAtStart() {
  if (Dialog_FileDialog.showing) Execute_ModDialog(&Dialog_FileDialog, 2);
  return !Dialog_FileDialog.showing;
}
// Waits, the fake clock going on, until the recording has ended (or
// gives up after 200,000 passes, which the script's end then shows).
inline bool RecordingEnded() {
  AdvanceFakeClock(0.005);
  return !State_StimBase.Acquiring || idleCalls > 200000;
}

// The main loop's idle hook while the test runs: the current step, or
// the quit when there is no script. A step that lets the program take
// events does not start the script again from within. A test whose
// steps wait for more installs its own hook around this one.
inline std::string Said();
inline int32_t passesAfterScript = 0;
inline void RunScript() {
  ++idleCalls;
  if (script.empty()) return Quit();
  if (quitting && !inStep && nextStep >= script.size() && ++passesAfterScript == 200000) {
    // A question at the quit that nobody answered cancelled it: the run
    // ends here with a failure instead of waiting for ever.
    Note("still running after its script");
    if (!inChild) ADD_FAILURE() << "the program still runs after its script:\n" << Said();
    Terminate_MainMenus();
  }
  if (inStep || nextStep >= script.size()) return;
  inStep = true;
  const bool done = script[nextStep]();
  inStep = false;
  if (done) ++nextStep;
  // The last step done: what follows is the quit, whichever way the step
  // asked for it.
  if (done && nextStep == script.size()) AnswerTheQuit();
}

// ---- the user's hands --------------------------------------------------------------------

inline PPoint Centre(const PRect& r) { return PPoint{(r.left + r.right) / 2, (r.top + r.bottom) / 2}; }

// The first item of a menu whose text starts with prefix; 0 when none.
inline int32_t MenuItem(int32_t menu, const std::string& prefix) {
  for (int32_t i = 1; i <= CountItems_ModMenus(menu); ++i) {
    char t[80];
    GetItemText_ModMenus(menu, i, t);
    if (std::string(t).rfind(prefix, 0) == 0) return i;
  }
  return 0;
}
// A menu item chosen with the mouse: down on the title, up on the item.
inline void ChooseItem(int32_t menu, int32_t item) {
  PostMouseDown_PEvents(Centre(TitleRect_PMenu(int16_t(menu))));
  PostMouseMove_PEvents(Centre(DropItemRect_PMenu(int16_t(menu), int16_t(item))));
  PostMouseUp_PEvents(Centre(DropItemRect_PMenu(int16_t(menu), int16_t(item))));
}
// The same by the item's text; FALSE (and noted) when the menu has none.
inline bool Choose(int32_t menu, const std::string& prefix) {
  const int32_t item = MenuItem(menu, prefix);
  if (item == 0) {
    Note("no item " + prefix);
    return false;
  }
  ChooseItem(menu, item);
  return true;
}
// A click with the mouse on item i of a window.
inline void ClickItem(DialogRecord& d, int32_t i) {
  const PRect content = GetContentRect_PScreen(d.systemWindow);
  const DialogRect& r = d.items[i]->rect;
  PostClick_PEvents(PPoint{content.left + (r.left + r.right) / 2, content.top + (r.top + r.bottom) / 2});
}
// Item i played as its window plays the user's change: refused by the
// window's check, or changed and run.
inline void Play(DialogRecord& d, int32_t i, MacroItem r) {
  if (d.helpProc != nullptr && d.helpProc(i)) return;
  r.item = int16_t(i);
  StoreItemValue_ModDialog(&d, i, d.lastValue, false);
  PlaybackItem_ModDialog(&d, r, true);
}
inline void Press(DialogRecord& d, int32_t i) {
  MacroItem r{};
  r.value.boolean = true;
  Play(d, i, r);
}
inline void PickEntry(DialogRecord& d, int32_t i, int16_t entry) {
  MacroItem r{};
  r.value.words[0] = entry;
  Play(d, i, r);
}
// A number typed into a field, as the field takes it.
inline void TypeValue(DialogRecord& d, int32_t i, double value) {
  StoreItemValue_ModDialog(&d, i, d.lastValue, false);
  MacroItem r{};
  r.item = int16_t(i);
  r.value.longReal = value;
  PlaybackItem_ModDialog(&d, r, true);
}
// A switch or button of a window clicked: its value flipped as the
// window does and its procedure run.
inline void Toggle(DialogRecord& d, int32_t i) {
  StoreItemValue_ModDialog(&d, i, d.lastValue, false);
  MacroItem r = d.lastValue;
  r.item = int16_t(i);
  r.value.boolean = !r.value.boolean;
  PlaybackItem_ModDialog(&d, r, true);
}
// The next file chooser: the user types path into its name field and
// presses its default button.
inline void AnswerChooser(const std::string& path) {
  PScriptedAnswer a;
  a.item = 1;
  a.texts = {{8, path}};
  QueueAnswer_PModal(a);
}
inline bool InFront(const DialogRecord& d) { return d.open && d.showing && d.inFront; }

// ---- what the program said ---------------------------------------------------------------

// The texts of every alert and dialog that came up.
inline std::vector<std::string> AlertTexts() {
  std::vector<std::string> out;
  for (const PModalRecord& r : Appeared_PModal())
    for (const std::string& t : r.texts) out.push_back(t);
  return out;
}
inline std::vector<std::string> NotebookLines() {
  std::vector<std::string> out;
  for (int32_t i = 1; List_Shell != nullptr && i <= RecordCount_BufferText(List_Shell); ++i) {
    char t[300] = "";
    Get_BufferText(List_Shell, i, t);
    out.emplace_back(t);
  }
  return out;
}
// Both, one line each ("A " alert text, "N " Notebook line), for a
// report or a failure's message.
inline std::string Said() {
  std::string text;
  for (const std::string& t : AlertTexts()) text += "A " + t + "\n";
  for (const std::string& l : NotebookLines()) text += "N " + l + "\n";
  return text;
}

}  // namespace program_run

using namespace program_run;

class ProgramRunFixture : public TempFolderFixture {
 public:
  // ---- the start -----------------------------------------------------------------------

  void SetUp() override {
    TempFolderFixture::SetUp();
    EnterTemp();
    InstallFakeClock(100.0, 1.0e9);
    Start_PBackend(Headless_PBackend, 1024, 768);
    ClearQueue_PEvents();
    InitModule_Program();
    InitModule_AppEnvironment();
    // The alerts and the Notebook writer of a run (or of a window test) that
    // ended without its shutdown are given back, as the program's end gives
    // them back: the start installs them afresh, and the test's end does not
    // put back hooks of a run that is gone.
    Shutdown_Alert();
    Shutdown_TermIO();
    savedConsole = Console_Shell;
    savedAlert = OKAlert_Hooks;
    savedStartMenu = StartMenu_Cellora;
    savedFront = {Amplifier_DialogUt, TaskServices_Amplifier, Window_Amplifier, MenuInstaller_Amplifier,
                  RunChain_StartDialog, FileOpenedOrMerged_DataHooks, FillDefaultStimRoot_DataHooks,
                  WorkingScale_DataFile};
    DefineProgramProc_MacEnv = Define_Program;
    ClearAppeared_PModal();
    ClearAnswers_PModal();
    ForgetNotebook();
    // The start takes over a heap that exists already: no line or buffer
    // of an earlier run may be found in it.
    Shutdown_Buffer();
    Services_ChainHooks = DefaultServices_ChainHooks;
    Services_ChainHooks.closeComm = CountShutdown;
    shutdowns = 0;
    script.clear();
    nextStep = 0;
    idleCalls = 0;
    passesAfterScript = 0;
    inStep = false;
    ForgetTheQuit();
    // A dialog hook is a test's own: one that an earlier test left would
    // answer this run's dialogs.
    Shown_PModal = nullptr;
    seen.clear();
    IdleHook_ExecCellora = RunScript;
    Reset_PotDevice();
    Reset_PotSim();
    // Fresh interfaces without heads: one an earlier test attached (or
    // that GALVORA_HEAD attached while an interface came up, the simulated
    // Loxar D units included) would answer in place of the named one.
    Shutdown_SimLoxarDEnv();
    Detach_StatoPHeadSim();
    Detach_StatoKHeadSim();
    Detach_VexaNHeadSim();
    Detach_HeadSim();
    Reset_TanqSim();
    Configure_TanqSim(FromName_TanqSim("tanq-b"));
    path = tmp + "Galvora.set";
    Assign_Strings(CommandLine_MacEnv, StrIn::C(path.c_str()));
  }

  void TearDown() override {
    IdleHook_ExecCellora = nullptr;
    // The quit's answers put back the hook from before the quit, which the
    // test's own tear-down may already have taken away: none stays.
    ForgetTheQuit();
    Shown_PModal = nullptr;
    script.clear();
    StartMenu_Cellora = savedStartMenu;
    // What the front end's installation and the start linked goes back, so
    // that a later test of a single layer finds the layer's own defaults.
    Amplifier_DialogUt = savedFront.lists;
    TaskServices_Amplifier = savedFront.tasks;
    Window_Amplifier = savedFront.window;
    MenuInstaller_Amplifier = savedFront.menu;
    RunChain_StartDialog = savedFront.chain;
    FileOpenedOrMerged_DataHooks = savedFront.fileOpened;
    FillDefaultStimRoot_DataHooks = savedFront.stimRoot;
    WorkingScale_DataFile = savedFront.workingScale;
    Shutdown_StartDialog();
    Services_ChainHooks = DefaultServices_ChainHooks;
    Services_MenuHooks = DefaultServices_MenuHooks;
    Console_Shell = savedConsole;
    OKAlert_Hooks = savedAlert;
    DefineProgramProc_MacEnv = nullptr;
    Terminated_MacEnv = false;
    ForgetNotebook();
    Shutdown_Buffer();
    List_Shell = nullptr;
    ClearQueue_PEvents();
    ClearAnswers_PModal();
    StatoP_PotDevice.shutdown();
    Reset_PotDevice();
    Reset_PotSim();
    if (simulated) {
      unsetenv("GALVORA_SIMULATE");
      unsetenv("GALVORA_HEAD");
    }
    Reset_TanqSim();
    Shutdown_PBackend();
    RemoveFakeClock();
    CommandLine_MacEnv[0] = 0;
    TempFolderFixture::TearDown();
  }

  // `make run`'s configuration, written into the test's folder.
  void WriteConfiguration() {
    if (!WriteRunConfiguration_AmplifierStep(StrIn::C(tmp.c_str()))) {
      Note("no configuration");
      ADD_FAILURE() << "the run configuration was not written into " << tmp;
    }
    Clear_Strings(SettingsFile_StimBase);
  }
  // The settings in effect stored as the configuration, as the program
  // stores them (after a test changed some of those WriteConfiguration set).
  void StoreConfiguration() {
    Assign_Strings(ProgramName_StimBase, "Galvora");
    Assign_Strings(SettingsFile_StimBase, StrIn::C(path.c_str()));
    if (!StoreSettings_SetupProcs(false, false)) ADD_FAILURE() << "the configuration was not stored";
    Clear_Strings(SettingsFile_StimBase);
  }
  // The simulated devices named as `make run` names them
  // (GALVORA_SIMULATE, GALVORA_HEAD: see docs/PLATFORM.md), in place of the
  // Tanq-B; before anything else of the test, the configuration too.
  void Simulate(const char* devices, const char* head = nullptr) {
    setenv("GALVORA_SIMULATE", devices, 1);
    if (head != nullptr) setenv("GALVORA_HEAD", head, 1);
    simulated = true;
    Reset_TanqSim();
  }

  // The program started as its main() starts it, run until it has quit,
  // and shut down as after its main loop.
  void Run() {
    RunToQuit();
    ShutDown();
  }
  // The start and the main loop, up to the quit: the program's state can be
  // looked at before ShutDown().
  void RunToQuit() {
    if (frontEnd) Install_AmplifierStep();
    Initialize_MacEnv();
    if (Terminated_MacEnv) {
      Note("ended at the start");
      if (!inChild) ADD_FAILURE() << "the start ended the program";
      return;
    }
    Run_Shell(StartupProc_MacEnv);
    Note("ended " + std::to_string(Terminated_MacEnv) + " steps " + std::to_string(nextStep) + "/" +
         std::to_string(script.size()));
    if (inChild) return;
    EXPECT_TRUE(Terminated_MacEnv);
    EXPECT_EQ(nextStep, script.size()) << "the program ended before its script";
  }
  static void ShutDown() {
    Shutdown_Tanq();  // before the heap that holds its caches goes
    Shutdown_MacEnv();
  }

  // A data file the run wrote, read back after the program's shutdown (its
  // trees went with the program's heap; the file modules start afresh).
  static StoredFile ReadBack(const std::string& file) {
    CurrTree_TreeTools = FileTrees{};
    InitModule_DataFile();
    InitModule_FileIO();
    return StoredFile(file);
  }

  // ---- a start in a child process ------------------------------------------------------

  // body runs in a child process forked from the test (from the state of
  // this fixture's set-up), so that the start begins as in a fresh process.
  // What the child noted comes back as lines; the child is killed, and the
  // test fails, when it has not ended after two minutes (the real-clock
  // limit of a 30 s start: times the sanitized build's slowdown).
  std::vector<std::string> RunInChild(const std::function<void()>& body) {
    reportPath = P("seen.txt");
    std::remove(reportPath.c_str());
    seen.clear();
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      inChild = true;
      body();
      temp_folder::Put(reportPath, seen);
      _exit(0);
    }
    if (pid < 0) return {};
    int status = 0;
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::duration<double>(RealClockBound_Tests(30.0));
    while (std::chrono::steady_clock::now() < giveUp && waitpid(pid, &status, WNOHANG) == 0) usleep(50000);
    if (waitpid(pid, &status, WNOHANG) == 0) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      ADD_FAILURE() << "the program did not end";
    }
    return Lines(temp_folder::Slurp(reportPath));
  }

  // ---- the rest ------------------------------------------------------------------------

  // FALSE: the start without the potentiostat front end in the chain (an
  // edition's own steps), for the tests of the start-up chain itself.
  bool frontEnd = true;
  // The configuration file named on the command line.
  std::string path;
  // The times the chain's last shutdown step ran.
  static inline int shutdowns = 0;

 private:
  static void CountShutdown() {
    ++shutdowns;
    DefaultServices_ChainHooks.closeComm();
  }
  // The Notebook window and its menu belong to a run that ended (here or
  // in an earlier test of this process).
  static void ForgetNotebook() {
    Menu_TermWindow = 0;
    Window_TermWindow = nullptr;
    Terminal_TermWindow = nullptr;
    Visible_TermWindow = false;
    InPollLoop_TermWindow = false;
    ClearMenuProcs_ModMenus();
  }

  ConsoleProcs savedConsole{};
  AlertTextProc savedAlert = nullptr;
  bool (*savedStartMenu)() = nullptr;
  struct FrontLinks {
    AmplifierProcs_DialogUt lists;
    AmplifierTaskServices tasks;
    AmplifierWindowServices window;
    void (*menu)();
    bool (*chain)(bool);
    PlainProc fileOpened;
    StimRootProc stimRoot;
    WorkingScaleProc workingScale;
  } savedFront{};
  bool simulated = false;
};
