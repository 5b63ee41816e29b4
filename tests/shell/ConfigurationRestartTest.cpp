// The program started headless on the simulated interfaces: in the
// Configuration window the user chooses another interface kind (the
// hardware restarts on it) and changes the shown traces, closes the window
// and answers the restart question with Yes. The old configuration file is
// kept as ".s00", the new one stored, the program ends; started again, it
// runs with the new values.
#include <gtest/gtest.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "config/SetupStore.h"
#include "config_window/SetupDialog.h"
#include "core/Buffer.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "core/Shell.h"
#include "core/TempFolderFixture.h"
#include "daq/Tanq.h"
#include "dialogs/ModDialog.h"
#include "dialogs/ModDialogTools.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "platform/PModal.h"
#include "platform/tanq/TanqSim.h"
#include "shell/AmplifierStep.h"
#include "shell/AppEnvironment.h"
#include "shell/ExecCellora.h"
#include "shell/Program.h"
#include "state/Setup.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"

namespace {

int32_t idlePasses = 0;

// A line of what a start of the program saw: key and value.
void Note(const std::string& key, long value) { program_run::Note(key + " " + std::to_string(value)); }

// A user's change of an item of the Configuration window.
void Change(int32_t item, void (*set)()) {
  DialogRecord& d = Dialog_SetupDialog;
  StoreItemValue_ModDialog(&d, item, d.lastValue, false);
  set();
  ActiveItem_ModDialogTools = item;
  ActiveSelectionMode_ModDialogTools = 3;
  d.items[item]->executeProc();
  ActiveItem_ModDialogTools = 0;
  ActiveSelectionMode_ModDialogTools = 0;
}

// First start: once idle, the window is opened and used, then left.
void UseTheWindow() {
  if (++idlePasses != 3) return;
  Note("open", Status_Tanq());
  Note("board", GetBoardType_Tanq());
  Show_ModDialog(&Dialog_SetupDialog);
  Activate_SetupDialog();
  Change(27, [] { Settings_Setup.ADBoard = 3; });
  Note("open", Status_Tanq());
  Note("board", GetBoardType_Tanq());
  Change(12, [] { Settings_Setup.ShownTraces = 12; });
  QueueButton_PModal("Yes");
  Note("left", Dialog_SetupDialog.closeQueryProc(0));
  // The restart ended the loop; a program still running quits here.
  if (State_StimBase.ControlStatus < 5) PostKey_PEvents('q', 0, CmdKey_PEvents);
}

// Second start: the values in effect, then quit.
void LookAndQuit() {
  if (++idlePasses != 3) return;
  Note("shown", Settings_Setup.ShownTraces);
  Note("kind", Settings_Setup.ADBoard);
  Note("open", Status_Tanq());
  Note("board", GetBoardType_Tanq());
  PostKey_PEvents('q', 0, CmdKey_PEvents);
}

class ConfigurationRestartTest : public ProgramRunFixture {
 protected:
  // One start in a child process with file on the command line, the idle
  // procedure on the main loop, until the program has ended; the lines it
  // noted, the texts of its alerts last.
  std::vector<std::string> Start(const std::string& file, void (*idle)()) {
    return RunInChild([&] {
      // The Loxar D unit and the Tanq-B board are both there.
      setenv("GALVORA_SIMULATE", "loxar-d", 1);
      idlePasses = 0;
      IdleHook_ExecCellora = idle;
      Assign_Strings(CommandLine_MacEnv, StrIn::C(("\"" + file + "\"").c_str()));
      Run();
      Note("ended", Terminated_MacEnv);
      for (const std::string& t : AlertTexts()) program_run::Note("A " + t);
    });
  }
  static bool Has(const std::vector<std::string>& lines, const std::string& line) { return HasLine(lines, line); }
};

TEST_F(ConfigurationRestartTest, NewInterfaceAndShownTracesAfterTheRestart) {
  // The lab's configuration: the Tanq-B with an amplifier the program does
  // not control, eight traces shown.
  const std::string file = P("Galvora.set");
  Assign_Strings(ProgramName_StimBase, "Galvora");
  InitModule_SetupStore();
  Settings_Setup.ActiveAmpl = 9;
  Settings_Setup.ADBoard = 1;
  Settings_Setup.ADBoardNo = 0;
  Settings_Setup.ShownTraces = 8;
  Settings_Setup.VerifyExit = false;
  Assign_Strings(Settings_Setup.CommonPath, StrIn::C(tmp.c_str()));
  Assign_Strings(SettingsFile_StimBase, StrIn::C(file.c_str()));
  ASSERT_TRUE(StoreSettings_SetupProcs(false, false));
  Clear_Strings(SettingsFile_StimBase);
  const std::string original = temp_folder::Slurp(file);
  ASSERT_NE(original.find("\nShownTraces 8\n"), std::string::npos);

  std::vector<std::string> lines = Start(file, UseTheWindow);
  std::string all;
  for (const std::string& l : lines) all += l + "\n";
  SCOPED_TRACE("first start saw:\n" + all);
  ASSERT_FALSE(lines.empty());
  EXPECT_EQ(lines[0], "open 1") << "the Tanq-B runs";
  EXPECT_EQ(lines[1], "board 1");
  EXPECT_EQ(lines[2], "open 1") << "the hardware restarted on the Loxar D";
  EXPECT_EQ(lines[3], "board 3");
  EXPECT_TRUE(Has(lines, "A Initialize the Loxar D ?"));
  EXPECT_TRUE(Has(lines, "A To activate the new setting(s), you have to re-start Galvora now:"));
  EXPECT_TRUE(Has(lines, "ended 1"));
  EXPECT_EQ(temp_folder::Slurp(P("Galvora.s00")), original) << "the old file is kept whole";
  const std::string stored = temp_folder::Slurp(file);
  EXPECT_NE(stored.find("\nShownTraces 12\n"), std::string::npos);
  EXPECT_FALSE(temp_folder::Exists(P("Galvora.s01")));

  lines = Start(file, LookAndQuit);
  all.clear();
  for (const std::string& l : lines) all += l + "\n";
  SCOPED_TRACE("second start saw:\n" + all);
  EXPECT_TRUE(Has(lines, "shown 12"));
  EXPECT_TRUE(Has(lines, "kind 3"));
  EXPECT_TRUE(Has(lines, "open 1"));
  EXPECT_TRUE(Has(lines, "board 3"));
}

}  // namespace
