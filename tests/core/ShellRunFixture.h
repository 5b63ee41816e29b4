// A headless screen, a fake clock and the environment's procedure
// variables saved and restored, for the core's tests of a run (start-up,
// logo, console shell, shutdown) with an edition definition of their own.
// The whole program's tests start it through tests/ProgramRun.h.
#pragma once
#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

#include "core/Buffer.h"
#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "core/Shell.h"
#include "core/Strings.h"
#include "core/UserQueue.h"
#include "platform/PBackend.h"
#include "platform/PDraw.h"
#include "platform/PEvents.h"
#include "platform/PScreen.h"

// Fixture for a run of the program in tests: it saves the global procedure tables and settings,
// installs a fake clock and a headless screen, and puts everything back in TearDown.
class ShellRunFixture : public ::testing::Test {
 protected:
  void SetUp() override {
    InitModule_MacEnv();
    InitModule_Shell();
    // Starts the fake clock and the headless backend before any test code can read the time or
    // open a window.
    InstallFakeClock(100.0, 1.0e9);
    Start_PBackend(Headless_PBackend, 1024, 768);
    ClearQueue_PEvents();
    // Copies of the procedure tables, so a test may overwrite any member and TearDown can restore
    // them.
    savedEnvironment = Environment_MacEnv;
    savedConsole = Console_Shell;
    savedDefine = DefineProgramProc_MacEnv;
    savedEditShell = EditShell_Shell;
    // Program definition goes to Define, so each run gets the fixture's names.
    DefineProgramProc_MacEnv = Define;
    ResetDefaults_Hooks();
    SetCommandLine("");
    ScreenFactor_MacEnv = 1.0;
    FontFactor_MacEnv = 1.0;
  }

  void TearDown() override {
    SetLogging_PDraw(false);
    ClearLog_PDraw();
    // The logo is disposed of before Shutdown_PBackend at the end, while its window can still be
    // closed.
    DisposeLogo_MacEnv();
    LogoSuppressed_MacEnv = false;
    List_Shell = nullptr;
    RootWindow_Shell = nullptr;
    RootTerminal_Shell = nullptr;
    Shutdown_Buffer();
    Environment_MacEnv = savedEnvironment;
    Console_Shell = savedConsole;
    DefineProgramProc_MacEnv = savedDefine;
    EditShell_Shell = savedEditShell;
    Terminated_MacEnv = false;
    // Set back to Terminate_MacEnv, not to a saved copy.
    QuitProc_MacEnv = Terminate_MacEnv;
    SetCommandLine("");
    ResetDefaults_Hooks();
    ClearQueue_PEvents();
    Shutdown_PBackend();
    RemoveFakeClock();
  }

  static void Define() {
    Assign_Strings(ShortName_MacEnv, "Galvora");
    Assign_Strings(LongName_MacEnv, "Galvora");
  }

  static void SetCommandLine(const char* text) {
    // Zeroes the whole array and then copies at most size - 1 chars, so the line always ends in
    // NUL even when the text is too long.
    std::memset(CommandLine_MacEnv, 0, sizeof CommandLine_MacEnv);
    std::strncpy(CommandLine_MacEnv, text, sizeof CommandLine_MacEnv - 1);
  }

  static PWindow* Logo() { return static_cast<PWindow*>(LogoWindowPtr_MacEnv); }

  // The logged text entries drawn into the logo window.
  static std::vector<PDrawOp> LogoTexts() {
    std::vector<PDrawOp> out;
    if (Logo() == nullptr) return out;
    // Text ops are matched to the logo by the name of its window's port.
    const std::string port = GetPortName_PDraw(GetWindowPort_PScreen(Logo()));
    for (const PDrawOp& op : Log_PDraw())
      if (op.kind == "Text" && op.port == port) out.push_back(op);
    return out;
  }
  // The whole text of one draw must match; part of a line does not count.
  static bool Drawn(const std::string& text) {
    for (const PDrawOp& op : LogoTexts())
      if (op.text == text) return true;
    return false;
  }

  EnvironmentProcs savedEnvironment{};
  ConsoleProcs savedConsole{};
  DefineProgramProc savedDefine = nullptr;
  EditShellProc savedEditShell = nullptr;
};
