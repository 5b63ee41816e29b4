#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "core/MacEnv.h"
#include "core/OSLayer.h"
#include "core/Shell.h"
#include "core/Startup.h"
#include "core/UserQueue.h"
#include "platform/PBackend.h"

namespace {

bool bodyCalled = false;

// Runs the argument join over the given arguments (the first is the program).
std::string Join(std::vector<std::string> args) {
  std::vector<char*> argv;
  for (std::string& a : args) argv.push_back(a.data());
  argv.push_back(nullptr);
  ArgCount_Startup = static_cast<int>(args.size());
  ArgVector_Startup = argv.data();
  bodyCalled = false;
  _RunTime_Init([] { bodyCalled = true; });
  ArgCount_Startup = 0;
  ArgVector_Startup = nullptr;
  return CommandLine_MacEnv;
}

}  // namespace

TEST(StartupTest, ArgumentsAreJoinedQuotedAndSeparated) {
  EXPECT_EQ(Join({"galvora", "a", "b"}), "\"a\", \"b\"");
  EXPECT_TRUE(bodyCalled);
  EXPECT_EQ(Join({"galvora", "/a/b.set"}), "\"/a/b.set\"");
  EXPECT_EQ(Join({"galvora"}), "");
  EXPECT_TRUE(bodyCalled);
  EXPECT_EQ(Join({"galvora", ""}), "\"\"");
}

TEST(StartupTest, ArgumentsThatDoNotFitWholeAreLeftOut) {
  std::string big(1020, 'x');
  std::string line = Join({"galvora", "/a.set", big, "/b.dat"});
  EXPECT_EQ(line, "\"/a.set\"");
  // Exactly full: 1021 characters in quotes make 1023.
  std::string fits(1021, 'y');
  line = Join({"galvora", fits});
  EXPECT_EQ(line.size(), 1023u);
  EXPECT_EQ(CommandLine_MacEnv[1023], 0);
  line = Join({"galvora", fits + "z"});
  EXPECT_EQ(line, "");
}

namespace {
std::vector<std::string> events;
std::string lineAtStart;

bool TestStart() {
  events.push_back("start");
  lineAtStart = CommandLine_MacEnv;
  InstallAfterProc_UserQueue([] { events.push_back("after 1"); });
  InstallAfterProc_UserQueue([] { events.push_back("after 2"); });
  return true;
}

void TestDefine() {
  events.push_back("define");
  StartupProc_MacEnv = TestStart;
}
}  // namespace

// The whole program run happens once per process (tests may allow another).
TEST(StartupTest, ProgramRunDefinesStartsShutsDownAndReturnsZero) {
  std::string a0 = "galvora", a1 = "/x/run.dat";
  char* argv[] = {a0.data(), a1.data(), nullptr};
  char* envp[] = {nullptr};
  ResetRun_Startup();  // also when the test runs again in this process
  events.clear();
  lineAtStart.clear();
  DefineProgramProc_MacEnv = TestDefine;
  Terminated_MacEnv = true;  // Initialize_MacEnv sets the defaults
  InstallFakeClock(100.0, 1.0e9);  // the start-up's wait for launch events passes at once
  Start_PBackend(Headless_PBackend, 1024, 768);
  EXPECT_EQ(Main_Startup(2, argv, envp), 0);
  DefineProgramProc_MacEnv = nullptr;
  // The console shell was set up, and the heap released at the end.
  EXPECT_EQ(List_Shell, nullptr);
  EXPECT_EQ(LogoWindowPtr_MacEnv, nullptr);
  Shutdown_PBackend();
  RemoveFakeClock();
  EXPECT_EQ(events, (std::vector<std::string>{"define", "start", "after 2", "after 1"}));
  EXPECT_EQ(lineAtStart, "\"/x/run.dat\"");
  EXPECT_FALSE(Terminated_MacEnv);
  EXPECT_EQ(ArgCount_Startup, 2);
  EXPECT_EQ(Environment_Startup, envp);
  // Guarded: a second run does nothing.
  events.clear();
  _INIT_Startup_00();
  EXPECT_TRUE(events.empty());
}
