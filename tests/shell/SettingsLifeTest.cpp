// The settings over the program's life: started headless with a
// configuration file on the command line, the program takes its values and
// greets in the Notebook, stores the file when it quits, stores the same
// bytes again after the next start, and keeps a damaged file aside.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "config/SetupFile.h"
#include "core/Buffer.h"
#include "core/BufferText.h"
#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "core/Shell.h"
#include "core/TempFolderFixture.h"
#include "core/TextFile.h"
#include "platform/PBackend.h"
#include "platform/PEvents.h"
#include "platform/PModal.h"
#include "shell/AppEnvironment.h"
#include "shell/Program.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "tests/ProgramRun.h"

namespace {

// Each start of the program runs in a child process forked from the test,
// so every start begins from the state of a fresh process; the child
// reports what it saw in a file: the Notebook, some settings, the alerts.
class SettingsLifeTest : public ProgramRunFixture {
 protected:
  struct Seen {
    std::vector<std::string> notebook;
    std::vector<std::string> alerts;
    int32_t shownTraces = 0;
    std::string username;
    int32_t activeAmpl = 0;
  };

  // The edition's start with the file on its command line; it quits by
  // itself once it is up.
  void RunProgram(const std::string& file) {
    frontEnd = false;
    Reset_TanqSim();  // no interface attached
    IdleHook_ExecCellora = nullptr;
    setenv("GALVORA_AUTOQUIT", "1", 1);
    const std::string line = "\"" + file + "\"";
    Assign_Strings(CommandLine_MacEnv, StrIn::C(line.c_str()));
    RunToQuit();
    for (const std::string& l : NotebookLines()) Note("N " + l);
    for (const std::string& t : AlertTexts()) Note("A " + t);
    Note("S " + std::to_string(Settings_Setup.ShownTraces));
    Note("U " + std::string(Settings_Setup.Username));
    Note("K " + std::to_string(Settings_Setup.ActiveAmpl));
    Shutdown_MacEnv();
  }

  // One start of the program with the file on its command line, until it
  // has quit by itself.
  Seen Start(const std::string& file) {
    Seen seen;
    for (const std::string& line : RunInChild([&] { RunProgram(file); })) {
      const std::string value = line.size() > 2 ? line.substr(2) : "";
      switch (line.empty() ? ' ' : line[0]) {
        case 'N': seen.notebook.push_back(value); break;
        case 'A': seen.alerts.push_back(value); break;
        case 'S': seen.shownTraces = std::atoi(value.c_str()); break;
        case 'U': seen.username = value; break;
        case 'K': seen.activeAmpl = std::atoi(value.c_str()); break;
        default: break;
      }
    }
    return seen;
  }

  static bool Has(const std::vector<std::string>& lines, const std::string& text) { return HasLine(lines, text); }
};

TEST_F(SettingsLifeTest, StartsFromItsFileStoresItAtQuitAndKeepsADamagedOne) {
  // The lab's configuration: an amplifier chosen, some values of its own.
  const std::string file = P("lab.set");
  Assign_Strings(ProgramName_StimBase, "Galvora");
  InitModule_SetupFile();
  InitSettings_SetupProcs(false);
  Settings_Setup.ActiveAmpl = 4;
  Settings_Setup.ShownTraces = 8;
  Settings_Setup.StoreOnExit = true;
  Assign_Strings(Settings_Setup.Username, "Lab user");
  Assign_Strings(Settings_Setup.CommonPath, StrIn::C(tmp.c_str()));
  IOHandle out;
  ASSERT_TRUE(Create_TextFile(StrIn::C(file.c_str()), out));
  ASSERT_TRUE(Save_SetupFile(out));
  ASSERT_TRUE(Close_TextFile(out));
  InitSettings_SetupProcs(false);

  Seen seen = Start(file);
  EXPECT_EQ(seen.shownTraces, 8);
  EXPECT_EQ(seen.username, "Lab user");
  EXPECT_EQ(seen.activeAmpl, 4);
  bool welcome = false;
  for (const std::string& l : seen.notebook) welcome |= l.rfind("Welcome to Galvora - v", 0) == 0;
  EXPECT_TRUE(welcome);
  EXPECT_TRUE(Has(seen.notebook, "Configuration file: \"" + file + "\""));
  const std::string first = temp_folder::Slurp(file);
  ASSERT_FALSE(first.empty());
  EXPECT_NE(first.find("\nNeverStored  FALSE\n"), std::string::npos);

  Start(file);
  EXPECT_EQ(temp_folder::Slurp(file), first);

  // One value damaged: the message, the defaults, and the file kept aside.
  std::string damaged = first;
  const std::size_t at = damaged.find("\nShownTraces 8\n");
  ASSERT_NE(at, std::string::npos);
  damaged.replace(at, 15, "\nShownTraces x\n");
  temp_folder::Put(file, damaged);
  seen = Start(file);
  bool message = false;
  for (const std::string& a : seen.alerts) message |= a.find("\"ShownTraces\": encoding error.") != std::string::npos;
  EXPECT_TRUE(message);
  EXPECT_EQ(seen.shownTraces, 16);
  EXPECT_NE(seen.username, "Lab user");
  EXPECT_EQ(seen.activeAmpl, 10);
  EXPECT_FALSE(Has(seen.notebook, "Configuration file: \"" + file + "\""));
  EXPECT_EQ(temp_folder::Slurp(P("lab.s00")), damaged);
  EXPECT_NE(temp_folder::Slurp(file).find("\nShownTraces 16\n"), std::string::npos);
}

}  // namespace
