// The program started headless as `make run` starts it: with the run
// configuration (the Stato P1 on the simulated Tanq-B and its stimulus
// pool) the chain's hardware step starts the simulated potentiostat, its
// serial number reaches the settings and the loop starts. A dead head or
// no interface brings the check-for-life alert; "Exit" ends the program
// through the shutdown, "Demo Mode" starts offline. Without a
// configuration the "Startup Selection" window comes first.
#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>
#include <vector>

#include "amplifier_front/PotBase.h"
#include "amplifier_front/PotDevice.h"
#include "amplifier_front/PotSim.h"
#include "config/SetupStore.h"
#include "config_window/SetupDialog.h"
#include "amplifier_front/PotDialog.h"
#include "dialogs/ModDialogTools.h"
#include "control/ControlPool.h"
#include "control/ControlDialog.h"
#include "control/DialogUtKeys.h"
#include "config_window/SetupDialog.h"
#include "dialogs/ModDialogTools.h"
#include "amplifier_front/Amplifier.h"
#include "amplifier_front/PotDialog.h"
#include "core/Buffer.h"
#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "core/Shell.h"
#include "core/TempFolderFixture.h"
#include "core/Tree.h"
#include "daq/Tanq.h"
#include "datafile/Stim.h"
#include "datafile/TraceBuffer.h"
#include "dialogs/ModDialog.h"
#include "pgf_editor/PgfBase.h"
#include "dialogs/ModMenus.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "platform/PModal.h"
#include "platform/tanq/TanqSim.h"
#include "records/StatoTypes.h"
#include "state/SetupProcs.h"
#include "shell/AmplifierStep.h"
#include "shell/AppEnvironment.h"
#include "shell/Cellora.h"
#include "shell/ChainHooks.h"
#include "shell/ExecCellora.h"
#include "shell/Program.h"
#include "shell/QZInitialize.h"
#include "shell/StartDialog.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"
#include "text/TermWindow.h"
#include "tests/Slowdown.h"

namespace {

class PotentiostatStartTest : public ProgramRunFixture {
 protected:
  static bool Logo(const std::string& line) {
    const auto& l = LogoLines_QZInitialize;
    return std::find(l.begin(), l.end(), line) != l.end();
  }
  // The check-for-life alert (the one whose first button leaves).
  static const PModalRecord* CheckAlert() {
    for (const PModalRecord& r : Appeared_PModal())
      if (!r.buttons.empty() && r.buttons.back() == "Retry") return &r;
    return nullptr;
  }
};

TEST_F(PotentiostatStartTest, TheSimulatedStatoPAnswersAndTheLoopStarts) {
  WriteConfiguration();
  Run();
  EXPECT_TRUE(Logo("Initializing StatoP1_USB ... "));
  EXPECT_STREQ(Serial_PotSim, PotState_PotBase.SerialNumber);
  EXPECT_TRUE(LoopEntered_Cellora);
  EXPECT_EQ(1, shutdowns);
  // Nothing but the question of quitting comes up.
  for (const PModalRecord& r : Appeared_PModal())
    for (const std::string& t : r.texts)
      if (t.rfind("Exit Galvora", 0) != 0) ADD_FAILURE() << t;
}

TEST_F(PotentiostatStartTest, TheRunConfigurationNamesTheStatoPAndAPoolThatDrivesAndSamplesTheMonitors) {
  WriteConfiguration();
  EXPECT_EQ(1, Settings_Setup.ActiveAmpl);
  EXPECT_EQ('A', Settings_Setup.AmplVersion);
  EXPECT_EQ(TanqB_BoardKind, Settings_Setup.ADBoard);
  // The start finds every path the configuration names.
  static int pathAlerts;
  pathAlerts = 0;
  const BigAlertProc savedAlert = PathsAlert_SetupProcs;
  PathsAlert_SetupProcs = [](const char*, const char*, const char*, const char*) { ++pathAlerts; };
  IdleHook_ExecCellora = [] {
    // The pool as the chain loaded it from the run folder.
    auto* sequence = static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, 1));
    ASSERT_NE(nullptr, sequence);
    EXPECT_STREQ("IV", sequence->EntryName);
    ASSERT_EQ(2, Entries_Tree(sequence));
    auto* current = static_cast<StimChannel*>(Get_Tree(sequence, 1));
    auto* potential = static_cast<StimChannel*>(Get_Tree(sequence, 2));
    EXPECT_EQ(1, current->DacMode);
    EXPECT_EQ(StimDac_PotSim, current->DacChannel);
    EXPECT_EQ(ImonAdc_PotSim, current->AdcChannel);
    EXPECT_EQ(0, potential->DacMode);
    EXPECT_EQ(VmonAdc_PotSim, potential->AdcChannel);
    EXPECT_EQ(0.1, static_cast<StimSegment*>(Get_Tree(current, 2))->Voltage);
    Quit();
  };
  Run();
  PathsAlert_SetupProcs = savedAlert;
  EXPECT_TRUE(LoopEntered_Cellora);
  EXPECT_EQ(0, pathAlerts);
  // A second writing leaves the configuration as the program stored it.
  const int64_t before = std::filesystem::file_size(path);
  EXPECT_TRUE(WriteRunConfiguration_AmplifierStep(StrIn::C(tmp.c_str())));
  EXPECT_EQ(before, int64_t(std::filesystem::file_size(path)));
}

// The user picks every amplifier of the Configuration window's list in
// turn, each time leaving the window: each change is over within seconds,
// the Potentiostat window stands rebuilt for the new kind with the keys of
// the key file in effect again, and afterwards the program still quits
// from its menu key.
TEST_F(PotentiostatStartTest, EveryAmplifierOfTheConfigurationWindowRebuildsThePotentiostatWindow) {
  WriteConfiguration();
  static std::vector<std::string> seen;
  static double slowest;
  static int passes;
  seen.clear();
  slowest = 0.0;
  passes = 0;
  IdleHook_ExecCellora = [] {
    if (++passes > 1) {
      // A program that no longer takes its quit key is ended from outside,
      // so that the test reports it instead of running on.
      if (passes > 1000) PostHighLevel_PEvents(QuitMessage_PEvents);
      Quit();
      return;
    }
    // A function key stored in the key file.
    State_StimBase.FunctionKeys[1] = 7;
    SaveKeys_DialogUt();
    DialogRecord& d = Dialog_SetupDialog;
    for (uint8_t entry : {1, 2, 3, 4, 5, 6, 7, 0}) {
      State_StimBase.FunctionKeys[1] = 0;
      Show_ModDialog(&d);
      Activate_SetupDialog();
      const auto start = std::chrono::steady_clock::now();
      StoreItemValue_ModDialog(&d, 26, d.lastValue, false);
      *static_cast<uint8_t*>(d.items[26]->value) = entry;
      ActiveItem_ModDialogTools = 26;
      ActiveSelectionMode_ModDialogTools = 3;
      d.items[26]->executeProc();
      ActiveItem_ModDialogTools = 0;
      ActiveSelectionMode_ModDialogTools = 0;
      slowest = std::max(slowest, std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
      d.closeQueryProc(0);
      seen.push_back(std::to_string(Settings_Setup.ActiveAmpl) + " " + State_StimBase.AmplifierName +
                     (WindowOpen_PotDialog() ? " open" : " closed") + " key " +
                     std::to_string(State_StimBase.FunctionKeys[1]));
    }
    Quit();
  };
  Run();
  EXPECT_LE(passes, 1000) << "the quit key no longer reached the program";
  EXPECT_LT(slowest, RealClockBound_Tests(5.0));
  EXPECT_EQ(seen, (std::vector<std::string>{"3 StatoK1_USB open key 7", "4 StatoK1 open key 7", "5 StatoL open key 7",
                                            "6 StatoL open key 7", "7 StatoC5 open key 7", "8 StatoC4 open key 7",
                                            "9 Pot open key 7", "1 StatoP1_USB open key 7"}));
}

TEST_F(PotentiostatStartTest, ADeadHeadOffersContinueAndExitEndsTheProgramThroughTheShutdown) {
  WriteConfiguration();
  SetDead_PotSim(true);
  for (int i = 0; i < 20; ++i) QueueButton_PModal("Retry");
  QueueButton_PModal("Exit");
  Run();
  const PModalRecord* alert = CheckAlert();
  ASSERT_NE(nullptr, alert);
  const std::vector<std::string> buttons = {"Exit", "Continue", "Retry"};
  EXPECT_EQ(buttons, alert->buttons);
  EXPECT_EQ(0, QueuedAnswers_PModal());
  EXPECT_FALSE(LoopEntered_Cellora);
  EXPECT_EQ(5, State_StimBase.ControlStatus);
  EXPECT_EQ(1, shutdowns);
}

TEST_F(PotentiostatStartTest, WithoutAnInterfaceDemoModeStartsOffline) {
  WriteConfiguration();
  Configure_TanqSim(FromName_TanqSim("none"));
  QueueButton_PModal("Demo Mode");
  Run();
  const PModalRecord* alert = CheckAlert();
  ASSERT_NE(nullptr, alert);
  const std::vector<std::string> buttons = {"Exit", "Demo Mode", "Retry"};
  EXPECT_EQ(buttons, alert->buttons);
  EXPECT_TRUE(LoopEntered_Cellora);
  EXPECT_EQ(0, Status_Tanq());
  EXPECT_EQ('A', State_StatoTypes.BoardVersion);
}

// Nobody answers in a headless run: the check is tried again once, then
// the program starts offline instead of leaving.
TEST_F(PotentiostatStartTest, NobodyToAnswerWithoutAnInterfaceStartsOffline) {
  WriteConfiguration();
  Configure_TanqSim(FromName_TanqSim("none"));
  Run();
  int checks = 0;
  for (const PModalRecord& r : Appeared_PModal())
    if (!r.buttons.empty() && r.buttons.back() == "Retry") ++checks;
  EXPECT_EQ(2, checks);
  EXPECT_TRUE(LoopEntered_Cellora);
}

// A configuration whose amplifier is "Undefined" (as a first start's
// defaults are): the "Startup Selection" window is the first window;
// "Stato P1 USB" and "Continue" run the chain with it.
TEST_F(PotentiostatStartTest, WithTheAmplifierUndefinedTheStartupSelectionComesFirst) {
  WriteConfiguration();
  {
    std::ifstream in(path, std::ios::binary);
    std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const std::string from = "ActiveAmpl \"StatoP1_USB\"";
    const size_t at = text.find(from);
    ASSERT_NE(std::string::npos, at);
    text.replace(at, from.size(), "ActiveAmpl \"Undefined\"");
    std::ofstream(path, std::ios::binary) << text;
  }
  static int passes = 0;
  static bool shown = false;
  passes = 0;
  shown = false;
  IdleHook_ExecCellora = [] {
    ++passes;
    if (passes == 1) {
      DialogRecord& d = Dialog_StartDialog;
      shown = d.open && d.showing && FirstDialogPtr_StimBase == &d;
      EXPECT_STREQ("Startup", d.idName);
      EXPECT_TRUE(Activate_StartDialog);
      EXPECT_EQ(3, Settings_Setup.ActiveAmpl);  // the proposal: Stato K USB
      Execute_ModDialog(&d, 5);                 // "Stato P1 USB"
      EXPECT_EQ(1, Settings_Setup.ActiveAmpl);
      EXPECT_EQ(LoxarD_BoardKind, Settings_Setup.ADBoard);
      // The Stato P1 comes with a Loxar D; the simulated board stands in.
      Settings_Setup.ADBoard = TanqB_BoardKind;
      Settings_Setup.ADBoardNo = 0;
      Execute_ModDialog(&d, 1);                  // "Continue"
    } else if (passes == 3) {
      Quit();
    }
  };
  Run();
  EXPECT_TRUE(shown);
  EXPECT_FALSE(State_StimBase.NoHardware);
  EXPECT_TRUE(Logo("Initializing StatoP1_USB ... "));
  EXPECT_STREQ(Serial_PotSim, PotState_PotBase.SerialNumber);
  EXPECT_GE(passes, 3);
  EXPECT_EQ(1, shutdowns);
}

// Damaged keys: an amplifier name that no kind has, a "Pot_" value of the
// wrong type. The configuration is refused with its alert and the start-up
// selection comes instead; nothing crashes or waits.
// `make run` writes its configuration with the program beside it, from
// the project's folder: every file it names must lie in the run folder, or
// the start would look for a "Data" folder beside the program's and alert
// about its absence every time.
TEST_F(PotentiostatStartTest, TheRunConfigurationToolNamesOnlyFilesInTheRunFolder) {
  const std::filesystem::path tool = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() /
                                     "galvora_run_config";
  if (!std::filesystem::exists(tool)) GTEST_SKIP() << "no " << tool;
  const std::filesystem::path folder = std::filesystem::path(tmp) / "run";
  std::filesystem::create_directories(folder);
  const std::string command = "cd / && '" + tool.string() + "' '" + folder.string() + "' >/dev/null 2>&1";
  ASSERT_EQ(0, std::system(command.c_str()));
  std::ifstream in(folder / "Galvora.set", std::ios::binary);
  const std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
  for (const char* key : {"DataFile", "OnlineFile", "ProtocolFile", "PgfFile"}) {
    const size_t at = text.find(std::string(key) + " \"");
    ASSERT_NE(std::string::npos, at) << key;
    const size_t start = at + std::strlen(key) + 2;
    const std::string file = text.substr(start, text.find('"', start) - start);
    EXPECT_TRUE(std::filesystem::equivalent(std::filesystem::path(file).parent_path(), folder)) << key << " " << file;
  }
}

// The program started on the configuration the tool wrote, with nothing
// of the settings layer started before the program's own modules: the
// stimulus pool of the run folder is loaded and its sequence labels the
// Control window's first sequence button.
TEST_F(PotentiostatStartTest, TheProgramOnTheToolsConfigurationLoadsThePoolOfTheRunFolder) {
  const std::filesystem::path tool = std::filesystem::read_symlink("/proc/self/exe").parent_path().parent_path() /
                                     "galvora_run_config";
  if (!std::filesystem::exists(tool)) GTEST_SKIP() << "no " << tool;
  ASSERT_EQ(0, std::system(("'" + tool.string() + "' '" + tmp + "' >/dev/null 2>&1").c_str()));
  static std::string first, button;
  first = button = "";
  IdleHook_ExecCellora = [] {
    if (auto* sequence = static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, 1))) first = sequence->EntryName;
    if (DialogItem* item = Dialog_ControlDialog.items[FirstSeqButton_ControlPool]) button = item->text;
    Quit();
  };
  Run();
  EXPECT_EQ("IV", first);
  EXPECT_EQ("IV", button);
}

class DamagedKeyTest : public PotentiostatStartTest {
 protected:
  void StartWith(const char* key, const char* value, const char* alert) {
    WriteConfiguration();
    {
      std::ifstream in(path, std::ios::binary);
      std::string text((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
      const size_t at = text.find(std::string(key) + " ");
      ASSERT_NE(std::string::npos, at);
      text.replace(at, text.find('\n', at) - at, std::string(key) + " " + value);
      std::ofstream(path, std::ios::binary) << text;
    }
    selection = false;
    IdleHook_ExecCellora = [] {
      selection = Dialog_StartDialog.open && Dialog_StartDialog.showing;
      Quit_StartDialog();
    };
    Run();
    EXPECT_TRUE(selection);
    bool alerted = false;
    for (const PModalRecord& r : Appeared_PModal())
      for (const std::string& t : r.texts) alerted = alerted || t.find(alert) != std::string::npos;
    EXPECT_TRUE(alerted) << alert;
  }
  static inline bool selection = false;
};

TEST_F(DamagedKeyTest, AnUnknownAmplifierName) {
  StartWith("ActiveAmpl", "\"StatoX9\"", "\"ActiveAmpl\": Amplifier incorrect.");
}

TEST_F(DamagedKeyTest, APotValueOfTheWrongType) { StartWith("Pot_pH", "\"acid\"", "\"Pot_pH\": encoding error."); }

}  // namespace
