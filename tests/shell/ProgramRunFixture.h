// The whole program started headless in the test's folder, as `make run`
// starts it: the run configuration (the Stato P1 on the simulated Tanq-B
// and its stimulus pool) written there, the headless screen and its
// scripted alert answers, the fake clock, and the idle hook that quits
// once the main loop runs. Run() starts the program and returns after its
// shutdown; the chain's closing of the communication is counted.
#pragma once
#include <gtest/gtest.h>

#include <string>

#include "amplifier_front/PotDevice.h"
#include "amplifier_front/PotSim.h"
#include "core/Buffer.h"
#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "core/Shell.h"
#include "core/TempFolderFixture.h"
#include "daq/Tanq.h"
#include "datafile/TraceBuffer.h"
#include "dialogs/ModMenus.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "platform/PModal.h"
#include "platform/tanq/TanqSim.h"
#include "shell/AmplifierStep.h"
#include "shell/AppEnvironment.h"
#include "shell/Cellora.h"
#include "shell/ChainHooks.h"
#include "shell/ExecCellora.h"
#include "shell/Program.h"
#include "shell/StartDialog.h"
#include "state/StimBase.h"
#include "text/TermWindow.h"

class ProgramRunFixture : public TempFolderFixture {
 protected:
  static void QuitWhenIdle() { PostKey_PEvents('q', 0, CmdKey_PEvents); }
  static void CountShutdown() { ++shutdowns; }

  void SetUp() override {
    TempFolderFixture::SetUp();
    EnterTemp();
    InstallFakeClock(100.0, 1.0e9);
    Start_PBackend(Headless_PBackend, 1024, 768);
    ClearQueue_PEvents();
    InitModule_Program();
    InitModule_AppEnvironment();
    savedConsole = Console_Shell;
    savedAlert = OKAlert_Hooks;
    DefineProgramProc_MacEnv = Define_Program;
    ClearAppeared_PModal();
    ClearAnswers_PModal();
    Menu_TermWindow = 0;
    Window_TermWindow = nullptr;
    Terminal_TermWindow = nullptr;
    ClearMenuProcs_ModMenus();
    Shutdown_Buffer();
    Services_ChainHooks = DefaultServices_ChainHooks;
    Services_ChainHooks.closeComm = CountShutdown;
    shutdowns = 0;
    IdleHook_ExecCellora = QuitWhenIdle;
    Reset_PotDevice();
    SetDead_PotSim(false);
    path = tmp + "/Galvora.set";
    Assign_Strings(CommandLine_MacEnv, StrIn::C(path.c_str()));
  }
  void TearDown() override {
    IdleHook_ExecCellora = nullptr;
    StartMenu_Cellora = savedStartMenu;
    Shutdown_StartDialog();
    Services_ChainHooks = DefaultServices_ChainHooks;
    Console_Shell = savedConsole;
    OKAlert_Hooks = savedAlert;
    DefineProgramProc_MacEnv = nullptr;
    Terminated_MacEnv = false;
    Menu_TermWindow = 0;
    Window_TermWindow = nullptr;
    Terminal_TermWindow = nullptr;
    ClearMenuProcs_ModMenus();
    Shutdown_Buffer();
    List_Shell = nullptr;
    ClearQueue_PEvents();
    ClearAnswers_PModal();
    StatoP_PotDevice.shutdown();
    Reset_PotDevice();
    SetDead_PotSim(false);
    Reset_TanqSim();
    Shutdown_PBackend();
    RemoveFakeClock();
    TempFolderFixture::TearDown();
  }
  // The configuration of `make run`, written into the test's folder.
  void WriteConfiguration() {
    ASSERT_TRUE(WriteRunConfiguration_AmplifierStep(StrIn::C(tmp.c_str())));
    Clear_Strings(SettingsFile_StimBase);
  }
  void Run() {
    Install_AmplifierStep();
    Initialize_MacEnv();
    ASSERT_FALSE(Terminated_MacEnv);
    Run_Shell(StartupProc_MacEnv);
    EXPECT_TRUE(Terminated_MacEnv);
    Shutdown_Tanq();  // before the heap that holds its caches goes
    Shutdown_MacEnv();
  }

  static inline int shutdowns = 0;
  std::string path;
  bool (*savedStartMenu)() = StartMenu_Cellora;
  ConsoleProcs savedConsole{};
  AlertTextProc savedAlert = nullptr;
};
