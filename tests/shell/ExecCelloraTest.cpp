#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/ProgramRun.h"
#include "core/Buffer.h"
#include "core/BufferText.h"
#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "core/Shell.h"
#include "dialogs/ModDialogLoop.h"
#include "dialogs/ModMenus.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "platform/PModal.h"
#include "platform/PScreen.h"
#include "shell/AppEnvironment.h"
#include "shell/ExecCellora.h"
#include "shell/Program.h"
#include "state/Setup.h"
#include "text/TermWindow.h"
#include "window/ANSITerm.h"
#include "window/EditState.h"
#include "window/TermIO.h"
#include "tests/Slowdown.h"

namespace fs = std::filesystem;

// The program run inside the test process, with the real layers, on the
// headless screen under a fake clock, in a folder of the test's own: the
// start-up, the run and the shutdown called one after the other as the
// start-up module calls them.
class ProgramRunTest : public ProgramRunFixture {
 protected:
  void SetUp() override {
    ProgramRunFixture::SetUp();
    // Here the quit comes from GALVORA_AUTOQUIT alone, not from the script.
    IdleHook_ExecCellora = nullptr;
  }
  void TearDown() override {
    unsetenv("GALVORA_AUTOQUIT");
    ProgramRunFixture::TearDown();
  }
  static std::string LastLine() {
    char text[300] = "";
    Get_BufferText(List_Shell, RecordCount_BufferText(List_Shell), text);
    return text;
  }
};

TEST_F(ProgramRunTest, StartsWithLogoMenusAndNotebookRunsTheLoopAndQuitsThroughTheMenu) {
  Initialize_MacEnv();
  ASSERT_FALSE(Terminated_MacEnv);
  EXPECT_TRUE(LogoShown_MacEnv);
  // The start-up console over "List": made from the console template,
  // hidden, the editor's console; the Notebook window is not there yet.
  ASSERT_NE(RootWindow_Shell, nullptr);
  ASSERT_NE(RootTerminal_Shell, nullptr);
  PWindow* notebook = static_cast<PWindow*>(theWindowPtr_MacEnv);
  ASSERT_NE(notebook, nullptr);
  EXPECT_EQ(GetTitle_PScreen(notebook), "List");
  EXPECT_FALSE(IsVisible_PScreen(notebook));
  EXPECT_EQ(ListConsole_EditState, nullptr);
  EXPECT_EQ(Console_EditState, RootTerminal_Shell);
  WriteLine_TermIO("written to the Notebook");
  EXPECT_EQ(LastLine(), "written to the Notebook");
  EXPECT_EQ(Lookup_Buffer("/Shell/List"), List_Shell);

  // The start procedure runs the event loop until Quit is chosen (by its
  // menu key, after the program has settled).
  setenv("GALVORA_AUTOQUIT", "1", 1);
  Run_Shell(StartupProc_MacEnv);
  EXPECT_TRUE(Terminated_MacEnv);
  EXPECT_EQ(CommandLine_MacEnv[0], 0);  // read and cleared by the set-up
  EXPECT_FALSE(LogoShown_MacEnv);       // hidden by the loop
  // The Notebook window took the start-up console's place.
  EXPECT_FALSE(IsVisible_PScreen(notebook));
  ASSERT_NE(Window_TermWindow, nullptr);
  EXPECT_TRUE(IsVisible_PScreen(static_cast<PWindow*>(Window_TermWindow->systemWindow)));
  EXPECT_EQ(Terminal_TermWindow, ListConsole_EditState);
  char name[80];
  GetMenuText_ModMenus(FileMenu_ModMenus, name);
  EXPECT_STREQ(name, "File");
  GetItemText_ModMenus(FileMenu_ModMenus, CountItems_ModMenus(FileMenu_ModMenus), name);
  EXPECT_STREQ(name, "Quit");
  GetMenuText_ModMenus(EditMenu_ModMenus, name);
  EXPECT_STREQ(name, "Edit");
  DialogRecord* first = nullptr;
  EXPECT_TRUE(WindowNameToDialogPtr_ModDialogLoop("Control", first));

  // Shutdown: the application's after-procedure closes the dialogs, then
  // the heap goes and the logo with it.
  Shutdown_MacEnv();
  EXPECT_FALSE(WindowNameToDialogPtr_ModDialogLoop("Control", first));
  EXPECT_EQ(LogoWindowPtr_MacEnv, nullptr);
  EXPECT_EQ(List_Shell, nullptr);
  EXPECT_EQ(ListConsole_EditState, nullptr);
  WriteLine_TermIO("after the heap was released");  // goes nowhere stale
}

// A run without a user whose quit is refused (here its question is
// cancelled every time) asks three times, then ends without asking, and
// says so in the Notebook.
TEST_F(ProgramRunTest, ARefusedAutomaticQuitIsAskedThreeTimesThenTheRunEnds) {
  Initialize_MacEnv();
  ASSERT_FALSE(Terminated_MacEnv);
  Settings_Setup.VerifyExit = true;
  IdleHook_ExecCellora = [] {
    if (QueuedAnswers_PModal() == 0)
      for (int i = 0; i < 10; ++i) QueueButton_PModal("Cancel");
  };
  setenv("GALVORA_AUTOQUIT", "1", 1);
  Run_Shell(StartupProc_MacEnv);
  EXPECT_TRUE(Terminated_MacEnv);
  int asked = 0;
  for (const PModalRecord& r : Appeared_PModal())
    if (!r.texts.empty() && r.texts[0].rfind("Exit ", 0) == 0) ++asked;
  EXPECT_EQ(3, asked);
  EXPECT_EQ(LastLine(), "GALVORA_AUTOQUIT: the quit was refused 3 times; the program ends without asking again.");
  Shutdown_MacEnv();
}

TEST_F(ProgramRunTest, AFatalAlertDuringStartUpDoesNotStopItAndTheLoopEndsAtTheFlag) {
  Console_Shell.createConsole = [](BufferHandle, GraphicsWindow*&, Terminal*&) { return false; };
  Initialize_MacEnv();
  EXPECT_TRUE(Terminated_MacEnv);
  ASSERT_FALSE(Appeared_PModal().empty());
  bool alerted = false;
  for (const PModalRecord& r : Appeared_PModal())
    for (const std::string& t : r.texts) alerted |= t == "Shell window could not be created!";
  EXPECT_TRUE(alerted);
  // The start-up went on to its end: the Notebook buffer has its line.
  ASSERT_NE(List_Shell, nullptr);
  EXPECT_EQ(RecordCount_BufferText(List_Shell), 1);
  // The event loop ends at its first test of the flag.
  Run_Shell(StartupProc_MacEnv);
  EXPECT_TRUE(Terminated_MacEnv);
  Shutdown_MacEnv();
}

TEST(AppEnvironmentTest, InstallsTheLayersIntoTheEnvironmentAndTheEventReading) {
  InitModule_AppEnvironment();
  EXPECT_NE(Environment_MacEnv.initLayers, nullptr);
  EXPECT_NE(Environment_MacEnv.input, nullptr);
  EXPECT_NE(Console_Shell.createConsole, nullptr);
  EXPECT_NE(HighLevelEvent_ANSITerm, nullptr);
  EXPECT_EQ(Services_ModDialogLoop.hideLogo, &HideLogo_MacEnv);
  EXPECT_EQ(Services_ModDialogLoop.updateLogo, &UpdateLogo_MacEnv);
}

// ---- the program as a process ------------------------------------------------------------

namespace {

fs::path ProgramPath() {
  std::error_code ec;
  fs::path self = fs::read_symlink("/proc/self/exe", ec);
  if (ec) return {};
  return self.parent_path().parent_path() / "galvora";
}

// A folder of the test's own for the program's configuration, removed
// when the test ends.
struct RunFolder {
  fs::path path;
  RunFolder() {
    std::string pattern = (fs::temp_directory_path() / "galvora-process-XXXXXX").string();
    if (mkdtemp(pattern.data()) != nullptr) path = pattern;
  }
  ~RunFolder() {
    std::error_code ec;
    if (!path.empty()) fs::remove_all(path, ec);
  }
};

// Starts the program headless with the extra environment; its process id.
// Its configuration is named on the command line, in the test's own run
// folder, as `make run` names the run folder's: what the quit stores goes
// there, never beside the program or into the current folder, where every
// other start would find it.
pid_t Launch(const fs::path& program, const std::vector<std::string>& environment, const RunFolder& folder) {
  const std::string settings = (folder.path / "Galvora.set").string();
  pid_t pid = fork();
  if (pid == 0) {
    setenv("GALVORA_BACKEND", "headless", 1);
    for (const std::string& e : environment) putenv(const_cast<char*>(e.c_str()));
    execl(program.c_str(), program.c_str(), "-nologo", settings.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

// The exit code, or -1 when the program did not end in time (it is
// killed then) or ended by a signal.
int WaitFor(pid_t pid, double seconds) {
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(seconds);
  for (;;) {
    int status = 0;
    pid_t r = waitpid(pid, &status, WNOHANG);
    if (r == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return -1;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  }
}

bool IsPNG(const fs::path& file) {
  std::ifstream in(file, std::ios::binary);
  char head[8] = {};
  in.read(head, 8);
  return in && std::string(head + 1, 3) == "PNG";
}

}  // namespace

TEST(ProgramProcessTest, StartsHeadlessTakesASnapshotAndEndsWithZeroAfterQuit) {
  fs::path program = ProgramPath();
  if (!fs::exists(program)) GTEST_SKIP() << "the program is not built: " << program;
  fs::path shot = fs::temp_directory_path() / ("galvora-shot-" + std::to_string(getpid()) + ".png");
  fs::remove(shot);
  std::string snapshot = "GALVORA_SNAPSHOT=" + shot.string();
  RunFolder folder;
  ASSERT_FALSE(folder.path.empty());
  pid_t pid = Launch(program, {snapshot, "GALVORA_AUTOQUIT=1"}, folder);
  ASSERT_GT(pid, 0);
  EXPECT_EQ(WaitFor(pid, RealClockBound_Tests(15.0)), 0);
  EXPECT_TRUE(IsPNG(shot));
  fs::remove(shot);
}

TEST(ProgramProcessTest, TheTerminationSignalIsAQuitRequest) {
  fs::path program = ProgramPath();
  if (!fs::exists(program)) GTEST_SKIP() << "the program is not built: " << program;
  fs::path shot = fs::temp_directory_path() / ("galvora-up-" + std::to_string(getpid()) + ".png");
  fs::remove(shot);
  std::string snapshot = "GALVORA_SNAPSHOT=" + shot.string();
  RunFolder folder;
  ASSERT_FALSE(folder.path.empty());
  pid_t pid = Launch(program, {snapshot}, folder);
  ASSERT_GT(pid, 0);
  // Up and running once the snapshot is there.
  auto deadline = std::chrono::steady_clock::now() + std::chrono::duration<double>(RealClockBound_Tests(15.0));
  while (!fs::exists(shot) && std::chrono::steady_clock::now() < deadline)
    std::this_thread::sleep_for(std::chrono::milliseconds(20));
  ASSERT_TRUE(fs::exists(shot));
  kill(pid, SIGTERM);
  EXPECT_EQ(WaitFor(pid, RealClockBound_Tests(7.5)), 0);
  fs::remove(shot);
}
