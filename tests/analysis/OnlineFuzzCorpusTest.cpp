// Replays the analysis file fuzzer's checked-in seeds (and whatever inputs
// of a fuzz run were added to them) through the same checks.
#include <gtest/gtest.h>

#include <dirent.h>

#include <filesystem>
#include <memory>

#include "tests/analysis/OnlineFuzzLoad.h"

namespace {

// Saves the output hooks, the settings and the stimulus state before onl_fuzz::Setup replaces
// them, so that they can be put back at the end and tests that run later in the same process see
// them as they were.
TEST(OnlineFuzzCorpusTest, EveryInputLoadsSoundly) {
  const auto savedString = WriteString_Hooks, savedLine = WriteLine_Hooks, savedAlertLine = WriteAlertLine_Hooks;
  const auto savedLn = WriteLn_Hooks;
  const auto savedOK = OKAlert_Hooks;
  InitModule_SetupProcs();
  const auto settings = std::make_unique<ProgramSettings>(Settings_Setup);
  const auto state = std::make_unique<StimBaseState>(State_StimBase);
  onl_fuzz::Setup();
  // Each entry in this folder is one input; entries whose names begin with a dot, which include
  // "." and "..", are skipped.
  const std::filesystem::path folder = std::filesystem::path(GALVORA_FIXTURES) / "fuzz" / "OnlineFileFuzz";
  DIR* dir = opendir(folder.c_str());
  ASSERT_NE(nullptr, dir);
  int count = 0;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    if (name[0] == '.') continue;
    const std::string bytes = onl_fuzz::Slurp((folder / name).string());
    EXPECT_TRUE(onl_fuzz::Load(reinterpret_cast<const uint8_t*>(bytes.data()), bytes.size())) << name;
    ++count;
  }
  closedir(dir);
  // At least six inputs are expected, so an empty or wrongly named folder fails the test instead
  // of passing with nothing checked.
  EXPECT_GE(count, 6);
  Settings_Setup = *settings;
  State_StimBase = *state;
  WriteString_Hooks = savedString;
  WriteLine_Hooks = savedLine;
  WriteAlertLine_Hooks = savedAlertLine;
  WriteLn_Hooks = savedLn;
  OKAlert_Hooks = savedOK;
  // Undoes the Start_PBackend call made in onl_fuzz::Setup.
  Shutdown_PBackend();
}

}  // namespace
