// The program started headless on the simulated interface with a Stato P1:
// the user switches Store on (a new data file under an automatic name) and
// clicks the Control window's first sequence button; the series runs pass by
// pass from the main event filter while the status line says "acquiring";
// after quitting, the file opened read only holds the group, the series and
// its sweeps.
#include <gtest/gtest.h>

#include <functional>
#include <string>
#include <vector>

#include "amplifier_front/PotDevice.h"
#include "amplifier_front/PotSim.h"
#include "config/SetupStore.h"
#include "control/ControlDialog.h"
#include "control/ControlPool.h"
#include "core/Buffer.h"
#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "core/Shell.h"
#include "core/TempFolderFixture.h"
#include "core/Tree.h"
#include "daq/Tanq.h"
#include "datafile/DataFile.h"
#include "datafile/FileIO.h"
#include "datafile/Pulsed.h"
#include "datafile/Stim.h"
#include "datafile/TreeTools.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModMenus.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfDialog.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "platform/PModal.h"
#include "platform/tanq/TanqSim.h"
#include "shell/AmplifierStep.h"
#include "shell/AppEnvironment.h"
#include "shell/ChainHooks.h"
#include "shell/ExecCellora.h"
#include "shell/Program.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "text/TermWindow.h"
#include "tracewin/FileDialog.h"

namespace {

// The run's script: each idle pass of the main loop calls the current step
// until it says it is done.
std::vector<std::function<bool()>> script;
size_t nextStep = 0;
int32_t idleCalls = 0;
void RunScript() {
  ++idleCalls;
  if (nextStep < script.size() && script[nextStep]()) ++nextStep;
}

class SequenceButtonRunTest : public TempFolderFixture {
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
    script.clear();
    nextStep = 0;
    idleCalls = 0;
    IdleHook_ExecCellora = RunScript;
    SetDead_PotSim(false);
    WriteConfiguration();
  }
  void TearDown() override {
    IdleHook_ExecCellora = nullptr;
    script.clear();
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
  // A Stato P1 on the Tanq-B; data files under automatic names in the
  // temporary folder.
  void WriteConfiguration() {
    InitModule_SetupStore();
    const std::string path = tmp + "Galvora.set";
    Settings_Setup.ActiveAmpl = 1;
    Settings_Setup.AmplVersion = 'A';
    Settings_Setup.ADBoard = 1;
    Settings_Setup.ADBoardNo = 0;
    Assign_Strings(Settings_Setup.DataFile, StrIn::C((tmp + "Earlier.dat").c_str()));
    Assign_Strings(Settings_Setup.NameDescr, "Run");
    Settings_Setup.PgfFile[0] = 0;
    Settings_Setup.AutoName = true;
    Settings_Setup.UseBundle = true;
    Settings_Setup.FileFlush = 2;
    Settings_Setup.NotebookAutoStore = false;
    Settings_Setup.CtrlShow = true;
    Assign_Strings(ProgramName_StimBase, "Galvora");
    Assign_Strings(SettingsFile_StimBase, StrIn::C(path.c_str()));
    ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
    Clear_Strings(SettingsFile_StimBase);
    Assign_Strings(CommandLine_MacEnv, StrIn::C(path.c_str()));
  }

  // A click on item i of the Control window: its value flipped as the
  // window does and its procedure run.
  static void Click(int32_t i) {
    DialogRecord* d = &Dialog_ControlDialog;
    StoreItemValue_ModDialog(d, i, d->lastValue, false);
    MacroItem r = d->lastValue;
    r.item = int16_t(i);
    r.value.boolean = !r.value.boolean;
    PlaybackItem_ModDialog(d, r, true);
  }
  // The script: on without a data file, Store on, the first sequence
  // button, the series' passes, Quit.
  void Script() {
    script.push_back([] {
      // The start asks for a data file: the user goes on without one.
      if (Dialog_FileDialog.showing) Execute_ModDialog(&Dialog_FileDialog, 2);
      return !Dialog_FileDialog.showing;
    });
    script.push_back([this] {
      EXPECT_TRUE(Dialog_ControlDialog.open);
      Click(Store_ControlDialog);
      EXPECT_TRUE(Storing_FileIO());
      dat = CurrTree_TreeTools.FilePath;
      Stimulation* first = GetIndexedSequence_PgfDialog(1);
      EXPECT_NE(first, nullptr);
      // The user gives the sequence three sweeps and its stimulus the
      // first DA channel in the editor.
      if (first != nullptr) {
        first->NumberSweeps = 3;
        sweeps = first->NumberSweeps;
        for (int32_t k = 1; k <= Entries_Tree(first); ++k) static_cast<StimChannel*>(Get_Tree(first, k))->DacChannel = 0;
      }
      Click(FirstSeqButton_ControlPool);
      EXPECT_TRUE(State_StimBase.Acquiring);
      return true;
    });
    script.push_back([this] {
      AdvanceFakeClock(0.005);
      if (State_StimBase.Acquiring) {
        DoUpdateStatus_ControlDialog(false);
        shownAcquiring |= std::string(StatusLine_ControlDialog).find("acquiring") != std::string::npos;
        return idleCalls > 200000;
      }
      PostKey_PEvents('q', 0, CmdKey_PEvents);
      return true;
    });
  }

  // The sweep records of the running data file's last series (0 while it
  // has none); the sweep being recorded has its record already.
  static int32_t SweepsSoFar() {
    auto* root = CurrTree_TreeTools.PulsedRoot;
    if (root == nullptr || Entries_Tree(root) == 0) return 0;
    void* group = Get_Tree(root, Entries_Tree(root));
    if (Entries_Tree(group) == 0) return 0;
    return Entries_Tree(Get_Tree(group, Entries_Tree(group)));
  }
  // The script's last steps for a run broken off: Break once the first
  // sweep is complete (the second one has begun), then the series' end and
  // Quit. A Break while the first sweep still runs drops that sweep, and
  // the file, left without a stored series, is removed at closing.
  void BreakAfterFirstSweep() {
    script.pop_back();
    script.push_back([this] {
      AdvanceFakeClock(0.005);
      if (State_StimBase.Acquiring && SweepsSoFar() < 2) return idleCalls > 200000;
      EXPECT_TRUE(State_StimBase.Acquiring) << "the series ended before Break";
      Click(Break_ControlDialog);
      sweepsAtBreak = SweepsSoFar();
      return true;
    });
    script.push_back([] {
      AdvanceFakeClock(0.005);
      if (State_StimBase.Acquiring) return idleCalls > 400000;
      PostKey_PEvents('q', 0, CmdKey_PEvents);
      return true;
    });
  }

  void Run() {
    Configure_TanqSim(FromName_TanqSim("tanq-b"));
    Install_AmplifierStep();
    Initialize_MacEnv();
    ASSERT_FALSE(Terminated_MacEnv);
    Run_Shell(StartupProc_MacEnv);
    EXPECT_TRUE(Terminated_MacEnv);
    EXPECT_EQ(nextStep, script.size()) << "the program ended before its script";
    Shutdown_Tanq();
    Shutdown_MacEnv();
  }

  // The file opened again read only: the sweeps of its one series, each
  // with its samples.
  int32_t StoredSweeps() {
    // The program's trees went with its heap at the shutdown.
    CurrTree_TreeTools = FileTrees{};
    InitModule_DataFile();
    InitModule_FileIO();
    Assign_Strings(Settings_Setup.DataFile, StrIn::C(dat.c_str()));
    FileTrees& t = CurrTree_TreeTools;
    EXPECT_TRUE(OpenFiles_FileIO(true, false, ReadFile_FileIO, true));
    EXPECT_FALSE(t.Writable);
    int32_t result = -1;
    if (t.PulsedRoot != nullptr && Entries_Tree(t.PulsedRoot) == 1) {
      void* group = Get_Tree(t.PulsedRoot, 1);
      result = -2;
      if (Entries_Tree(group) == 1) {
        auto* series = Get_Tree(group, 1);
        result = Entries_Tree(series);
        for (int32_t w = 1; w <= result; ++w) {
          auto* trace = static_cast<TraceRecord*>(Get_Tree(Get_Tree(series, w), 1));
          EXPECT_TRUE(trace != nullptr && trace->DataPoints > 0) << "sweep " << w;
        }
      }
    }
    CloseFiles_FileIO(false);
    DeleteTrees_TreeTools(CurrTree_TreeTools);  // the trees go before the heap does
    return result;
  }

  std::string dat;
  int32_t sweeps = 0;
  int32_t sweepsAtBreak = 0;
  bool shownAcquiring = false;
  ConsoleProcs savedConsole{};
  AlertTextProc savedAlert = nullptr;
};

TEST_F(SequenceButtonRunTest, TheFirstSequenceButtonRecordsASeriesIntoTheDataFile) {
  Script();
  Run();
  EXPECT_TRUE(shownAcquiring);
  ASSERT_FALSE(dat.empty());
  ASSERT_GE(sweeps, 2);
  EXPECT_EQ(StoredSweeps(), sweeps);
}

// Break after the first sweep: the sweep running then has not all its
// samples and is dropped (Break keeps no partial sweep unless the settings
// say so); the series ends with the sweeps stored before, in a file that
// opens again.
TEST_F(SequenceButtonRunTest, BreakAfterTheFirstSweepKeepsTheSweepsStoredBefore) {
  Script();
  BreakAfterFirstSweep();
  Run();
  ASSERT_FALSE(dat.empty());
  ASSERT_GE(sweeps, 3);
  EXPECT_EQ(sweepsAtBreak, 2);
  EXPECT_EQ(StoredSweeps(), 1);
}

}  // namespace
