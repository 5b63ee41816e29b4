#include <gtest/gtest.h>

#include <cstring>
#include <string>

#include "core/Hooks.h"
#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "core/Strings.h"

namespace {

void SetCommandLine(const char* text) {
  std::memset(CommandLine_MacEnv, 0, sizeof CommandLine_MacEnv);
  std::strncpy(CommandLine_MacEnv, text, sizeof CommandLine_MacEnv - 1);
}

}  // namespace

TEST(MacEnvTest, CommandLineLookupByEnding) {
  InitModule_MacEnv();
  struct Case {
    const char* line;
    const char* key;
    bool found;
    const char* result;
  } cases[] = {
      {"", ".set", false, ""},
      {"\"/a/b.set\"", ".SET", true, "/a/b.set"},  // case is ignored
      {"\"x\", \"/a/b.dat\"", ".dat", true, "/a/b.dat"},
      {"\"x\", \"/a/b.dat\"", ".set", false, ""},
      // A document appended later: a comma and no blank.
      {"\"a\", \"b\",\"/x/y.dat\"", ".dat", true, "/x/y.dat"},
      // The key inside an argument but not at its end is no match ...
      {"\"/a/x.settings\"", ".set", false, ""},
      // ... and does not hide a later argument that it does end.
      {"\"/a/x.settings\", \"/b/y.set\"", ".set", true, "/b/y.set"},
      {"\"/my docs/run 1.dat\"", ".dat", true, "/my docs/run 1.dat"},
      {"\"-NOLOGO\", \"/c/d.exe\"", ".exe", true, "/c/d.exe"},
  };
  for (const Case& c : cases) {
    SetCommandLine(c.line);
    char result[256] = "unchanged";
    EXPECT_EQ(GetFromCommandLine_MacEnv(result, StrIn::C(c.key)), c.found) << c.line << " / " << c.key;
    if (c.found) {
      EXPECT_STREQ(result, c.result) << c.line;
    }
  }
  // The result is cut to the caller's capacity.
  SetCommandLine("\"/long/path/file.dat\"");
  char small[8];
  EXPECT_TRUE(GetFromCommandLine_MacEnv(small, StrIn::C(".dat")));
  EXPECT_STREQ(small, "/long/p");
  EXPECT_FALSE(GetFromCommandLine_MacEnv(small, StrIn::C("")));
  SetCommandLine("");
}

TEST(MacEnvTest, AlertAndExitShowsTheMessageSetsTheFlagAndReturns) {
  InitModule_MacEnv();
  ResetDefaults_Hooks();
  Terminated_MacEnv = false;
  uint32_t beeps = SysBeepCount();
  AlertAndExit_MacEnv("Menu resource could not be loaded!");
  EXPECT_TRUE(Terminated_MacEnv);
  ASSERT_EQ(DefaultAlerts_Hooks.size(), 1u);
  EXPECT_EQ(DefaultAlerts_Hooks[0], "Menu resource could not be loaded!");
  EXPECT_EQ(SysBeepCount(), beeps + 1);
  // An empty message only asks for termination.
  ResetDefaults_Hooks();
  Terminated_MacEnv = false;
  AlertAndExit_MacEnv("");
  EXPECT_TRUE(Terminated_MacEnv);
  EXPECT_TRUE(DefaultAlerts_Hooks.empty());
  EXPECT_EQ(SysBeepCount(), beeps + 1);
  Terminated_MacEnv = false;
  QuitProc_MacEnv();  // Terminate_MacEnv until the menus install their own
  EXPECT_TRUE(Terminated_MacEnv);
  Terminated_MacEnv = false;
  ResetDefaults_Hooks();
}
