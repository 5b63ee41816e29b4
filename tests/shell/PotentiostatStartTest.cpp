// The program started headless with a configuration naming the Stato P1 on
// the simulated Tanq-B: the chain's hardware step starts the simulated
// potentiostat, its serial number reaches the settings and the loop starts.
#include <gtest/gtest.h>

#include <algorithm>
#include <string>
#include <vector>

#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotDevice.h"
#include "amplifier_front/PotSim.h"
#include "config/SetupStore.h"
#include "core/Buffer.h"
#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "core/Shell.h"
#include "core/TempFolderFixture.h"
#include "daq/Tanq.h"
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
#include "shell/QZInitialize.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "text/TermWindow.h"

namespace {

void QuitWhenIdle() { PostKey_PEvents('q', 0, CmdKey_PEvents); }

class PotentiostatStartTest : public TempFolderFixture {
 protected:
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
    IdleHook_ExecCellora = QuitWhenIdle;
    SetDead_PotSim(false);
    WriteConfiguration();
  }
  void TearDown() override {
    IdleHook_ExecCellora = nullptr;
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
  // The configuration of a Stato P1 (letter A) on the Tanq-B.
  void WriteConfiguration() {
    InitModule_SetupStore();
    path = tmp + "/Galvora.set";
    Settings_Setup.ActiveAmpl = 1;
    Settings_Setup.AmplVersion = 'A';
    Settings_Setup.ADBoard = 1;
    Settings_Setup.ADBoardNo = 0;
    Assign_Strings(ProgramName_StimBase, "Galvora");
    Assign_Strings(SettingsFile_StimBase, StrIn::C(path.c_str()));
    ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
    Clear_Strings(SettingsFile_StimBase);
    Assign_Strings(CommandLine_MacEnv, StrIn::C(path.c_str()));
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
  static bool Logo(const std::string& line) {
    const auto& l = LogoLines_QZInitialize;
    return std::find(l.begin(), l.end(), line) != l.end();
  }
  std::string path;
  ConsoleProcs savedConsole{};
  AlertTextProc savedAlert = nullptr;
};

TEST_F(PotentiostatStartTest, TheSimulatedStatoPAnswersAndTheLoopStarts) {
  Configure_TanqSim(FromName_TanqSim("tanq-b"));
  Run();
  EXPECT_TRUE(Logo("Initializing StatoP1_USB ... "));
  EXPECT_STREQ(Serial_PotSim, PotState_PotBase.SerialNumber);
  EXPECT_TRUE(LoopEntered_Cellora);
  // Nothing but the question of quitting comes up.
  for (const PModalRecord& r : Appeared_PModal())
    for (const std::string& t : r.texts)
      if (t.rfind("Exit Galvora", 0) != 0) ADD_FAILURE() << t;
}

}  // namespace
