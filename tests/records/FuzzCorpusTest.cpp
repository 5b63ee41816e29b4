// Replays the loader fuzzer's small checked-in corpus (and whatever inputs
// of a fuzz run were added to it) through the same checks.
#include <gtest/gtest.h>

#include <dirent.h>

#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "core/Hooks.h"
#include "records/RecordHooks.h"
#include "tests/records/RecordsFuzzLoad.h"

namespace {

// Any load that fails is reported with the file's name. The output and alert hooks are saved first
// and put back after the loop, so the hooks that held before the test hold again afterwards.
TEST(FuzzCorpusTest, EveryInputLoadsSoundly) {
  const auto savedString = WriteString_Hooks, savedLine = WriteLine_Hooks, savedAlertLine = WriteAlertLine_Hooks;
  const auto savedLn = WriteLn_Hooks;
  const auto savedOK = OKAlert_Hooks;
  records_fuzz::Setup();
  const std::string folder = std::string(GALVORA_FIXTURES) + "/records-corpus/";
  DIR* dir = opendir(folder.c_str());
  ASSERT_NE(nullptr, dir);
  int count = 0;
  while (dirent* e = readdir(dir)) {
    const std::string name = e->d_name;
    // Skips every name that begins with a dot, which covers "." and "..".
    if (name[0] == '.') continue;
    std::ifstream in(folder + name, std::ios::binary);
    std::stringstream s;
    s << in.rdbuf();
    const std::string bytes = s.str();
    const auto* data = reinterpret_cast<const uint8_t*>(bytes.data());
    // Names starting with "sol-" go to the solutions loader, and all other files go to the methods
    // loader.
    const bool sol = name.rfind("sol-", 0) == 0;
    EXPECT_TRUE(sol ? records_fuzz::LoadSolutions(data, bytes.size()) : records_fuzz::LoadMethods(data, bytes.size()))
        << name;
    ++count;
  }
  closedir(dir);
  // At least nine inputs must be read, so an empty or missing corpus fails rather than passing
  // with nothing checked.
  EXPECT_GE(count, 9);
  WriteString_Hooks = savedString;
  WriteLine_Hooks = savedLine;
  WriteAlertLine_Hooks = savedAlertLine;
  WriteLn_Hooks = savedLn;
  OKAlert_Hooks = savedOK;
  Asked_RecordHooks.clear();
  ResetDefaults_Hooks();
}

}  // namespace
