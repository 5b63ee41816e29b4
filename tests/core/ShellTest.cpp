/*
 * Tests Initialize_Shell and Run_Shell against a fake Console_Shell table. Each of its lambdas
 * logs its name into calls and succeeds or fails as the flags say. The tests then check the order
 * of those calls, the List buffer and its record limit, the default directory, the alerts recorded
 * in DefaultAlerts_Hooks, and Terminated_MacEnv. They also check that Run_Shell sets the arrow
 * cursor and runs the start procedure directly, or through EditShell_Shell when it is set.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "ShellRunFixture.h"
#include "core/BufferText.h"

namespace {

// State the console lambdas share; InstallConsole resets it before each use.
std::vector<std::string> calls;
bool graphicsOK = true, terminalOK = true, consoleOK = true;
int fakeWindow = 0, fakeTerminal = 0, fakeSystemWindow = 0;
BufferHandle consoleList = nullptr;

void InstallConsole() {
  calls.clear();
  graphicsOK = terminalOK = consoleOK = true;
  Console_Shell.clearConsole = [] { calls.push_back("clear"); };
  Console_Shell.initGraphics = [] {
    calls.push_back("graphics");
    return graphicsOK;
  };
  Console_Shell.initTerminal = [] {
    calls.push_back("terminal");
    return terminalOK;
  };
  Console_Shell.createConsole = [](BufferHandle list, GraphicsWindow*& w, Terminal*& t) {
    calls.push_back("create");
    consoleList = list;
    if (!consoleOK) return false;
    // Addresses of ints serve as window and terminal; the tests only compare them and never use
    // them.
    w = reinterpret_cast<GraphicsWindow*>(&fakeWindow);
    t = reinterpret_cast<Terminal*>(&fakeTerminal);
    return true;
  };
  Console_Shell.setConsole = [](GraphicsWindow*, Terminal*) -> void* {
    calls.push_back("set");
    return &fakeSystemWindow;
  };
  Console_Shell.initEditor = [] { calls.push_back("editor"); };
}

std::string Lines(BufferHandle list) {
  std::string out;
  // Records are numbered from 1.
  for (int32_t i = 1; i <= RecordCount_BufferText(list); ++i) {
    char text[300];
    Get_BufferText(list, i, text);
    out += "[" + std::string(text) + "]";
  }
  return out;
}

std::string FullName(BufferHandle b) {
  char name[256];
  GetSpec_Buffer(b, name);
  return name;
}

}  // namespace

class ShellTest : public ShellRunFixture {};

TEST_F(ShellTest, ConsoleBuffersNotebookLimitAndUserDefaultDirectory) {
  InstallConsole();
  Initialize_Shell();
  ASSERT_NE(List_Shell, nullptr);
  EXPECT_EQ(Lookup_Buffer("/Shell/List"), List_Shell);
  EXPECT_EQ(GetOrganization_Buffer(List_Shell), TextLines_Buffer);
  EXPECT_EQ(GetMaxRecords_BufferText(List_Shell), 20000);
  EXPECT_STREQ(ListTitle_Shell, "List");
  // A new List holds one empty line.
  EXPECT_EQ(Lines(List_Shell), "[]");  // one empty line
  EXPECT_EQ(FullName(GetDefaultDirectory_Buffer()), "/User");
  // A buffer named without a path lies in "User".
  EXPECT_EQ(FullName(Create_Buffer("Scratch", OneBlock_Buffer)), "/User/Scratch");
  // The console over "List" became the editor's console.
  EXPECT_EQ(calls, (std::vector<std::string>{"clear", "graphics", "terminal", "create", "set", "editor"}));
  EXPECT_EQ(consoleList, List_Shell);
  EXPECT_EQ(RootWindow_Shell, reinterpret_cast<GraphicsWindow*>(&fakeWindow));
  EXPECT_EQ(RootTerminal_Shell, reinterpret_cast<Terminal*>(&fakeTerminal));
  EXPECT_EQ(theWindowPtr_MacEnv, &fakeSystemWindow);
  EXPECT_TRUE(DefaultAlerts_Hooks.empty());
  // The oldest lines drop out beyond the limit.
  for (int i = 0; i < 20005; ++i) Append_BufferText(List_Shell, "line");
  EXPECT_EQ(RecordCount_BufferText(List_Shell), 20000);
}

TEST_F(ShellTest, NotebookLinesWrittenBeforeTheShellAreKept) {
  ASSERT_NE(Enter_Buffer("/Shell", Directory_Buffer), nullptr);
  // A List made before the shell starts is taken over with its lines, and the shell adds its empty
  // line after them.
  BufferHandle early = Create_Buffer("/Shell/List", TextLines_Buffer);
  Append_BufferText(early, "WriteLog.on found");
  Initialize_Shell();
  EXPECT_EQ(List_Shell, early);
  EXPECT_EQ(Lines(List_Shell), "[WriteLog.on found][]");
  EXPECT_EQ(GetMaxRecords_BufferText(List_Shell), 20000);
}

TEST_F(ShellTest, WithoutItsBuffersTheShellMakesNoConsoleAndSaysNothing) {
  // "Shell" taken by a buffer that is no directory.
  ASSERT_NE(Create_Buffer("/Shell", OneBlock_Buffer), nullptr);
  InstallConsole();
  BufferHandle before = GetDefaultDirectory_Buffer();
  Initialize_Shell();
  EXPECT_EQ(List_Shell, nullptr);
  EXPECT_EQ(RootWindow_Shell, nullptr);
  EXPECT_EQ(GetDefaultDirectory_Buffer(), before);
  EXPECT_EQ(calls, (std::vector<std::string>{"editor"}));
  EXPECT_TRUE(DefaultAlerts_Hooks.empty());
  EXPECT_FALSE(Terminated_MacEnv);
}

TEST_F(ShellTest, ConsoleFailuresAreFatalAlertsThatDoNotStopTheSetUp) {
  struct Case {
    bool graphics, terminal, console;
    const char* alert;
    std::vector<std::string> calls;
  } cases[] = {
      {false, true, true, "Graphics not initialized!", {"clear", "graphics", "editor"}},
      {true, false, true, "ANSITerm not initialized!", {"clear", "graphics", "terminal", "editor"}},
      {true, true, false, "Shell window could not be created!",
       {"clear", "graphics", "terminal", "create", "editor"}},
  };
  // Each failure stops the console calls at the failing step, yet the editor step still runs. The
  // alert is recorded and Terminated_MacEnv is set.
  for (const Case& c : cases) {
    InstallConsole();
    graphicsOK = c.graphics;
    terminalOK = c.terminal;
    consoleOK = c.console;
    ResetDefaults_Hooks();
    Terminated_MacEnv = false;
    Initialize_Shell();
    EXPECT_EQ(DefaultAlerts_Hooks, std::vector<std::string>{c.alert});
    EXPECT_TRUE(Terminated_MacEnv) << c.alert;
    EXPECT_EQ(calls, c.calls) << c.alert;
    EXPECT_EQ(RootWindow_Shell, nullptr);
    EXPECT_EQ(Lines(List_Shell), "[]") << c.alert;
    // Clears the buffers so that the next case's Initialize_Shell makes a new List.
    Shutdown_Buffer();
    List_Shell = nullptr;
  }
}

namespace {
int startups = 0;
int passes = 0;
bool RunUntilTerminated() {
  ++startups;
  // The edition's event loop: ends at its first test of the flag.
  passes = 0;
  while (!Terminated_MacEnv && passes < 1000) ++passes;
  return true;
}
}  // namespace

TEST_F(ShellTest, AFatalAlertDuringStartUpLetsItFinishAndTheLoopEndsAtTheFlag) {
  InstallConsole();
  consoleOK = false;
  SetLogging_PDraw(true);
  Initialize_MacEnv();
  EXPECT_EQ(DefaultAlerts_Hooks, std::vector<std::string>{"Shell window could not be created!"});
  EXPECT_TRUE(Terminated_MacEnv);
  EXPECT_TRUE(Drawn("6"));  // the last step of the start-up ran
  EXPECT_EQ(calls.back(), "editor");
  startups = 0;
  Run_Shell(RunUntilTerminated);
  EXPECT_EQ(startups, 1);
  EXPECT_EQ(passes, 0);
}

namespace {
std::vector<std::string> runCalls;
}

TEST_F(ShellTest, RunShellSetsTheArrowAndHandsTheStartProcedureToTheEditorsShell) {
  runCalls.clear();
  Environment_MacEnv.arrowCursor = [] { runCalls.push_back("arrow"); };
  // With no EditShell_Shell, Run_Shell sets the arrow and then calls the start procedure itself.
  Run_Shell([] {
    runCalls.push_back("start");
    return true;
  });
  EXPECT_EQ(runCalls, (std::vector<std::string>{"arrow", "start"}));
  // An editor's shell that takes over calls the stored procedure itself.
  runCalls.clear();
  // Once set, Run_Shell calls this instead, and the start procedure runs only through
  // StartupProc_Shell.
  EditShell_Shell = [] {
    runCalls.push_back("editor shell");
    StartupProc_Shell();
  };
  Run_Shell([] {
    runCalls.push_back("start");
    return false;
  });
  EXPECT_EQ(runCalls, (std::vector<std::string>{"arrow", "editor shell", "start"}));
}
