// The census of the procedure variables: the table knows every procedure
// variable the headers declare, and the program started as `make run` starts
// it, on each simulated interface, leaves at their defaults exactly the
// variables that tools/least-forms.txt lists, each with its reason.
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "shell/HookCensus.h"
#include "tests/shell/SourceTree.h"

namespace fs = std::filesystem;

namespace {

using source_tree::BuildFolder;
using source_tree::Slurp;
using source_tree::SourceRoot;

std::vector<std::string> Lines(const std::string& text) {
  std::vector<std::string> lines;
  std::stringstream s(text);
  for (std::string line; std::getline(s, line);)
    if (!line.empty()) lines.push_back(line);
  return lines;
}

// Runs the command with the extra environment; its output, "" on failure.
std::string RunCapture(const std::string& command) {
  std::string out;
  FILE* p = popen(command.c_str(), "r");
  if (p == nullptr) return out;
  char buffer[4096];
  size_t n;
  while ((n = fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
  pclose(p);
  return out;
}

}  // namespace

// A procedure variable declared in a header but missing from the census
// table would never be counted: the headers are scanned and compared.
TEST(HookCensusTest, TheTableHoldsEveryProcedureVariableTheHeadersDeclare) {
  const std::string command = std::string(GALVORA_PYTHON) + " " + (SourceRoot() / "tools/hook_census_scan.py").string() +
                              " " + SourceRoot().string();
  const std::vector<std::string> declared = Lines(RunCapture(command));
  ASSERT_GT(declared.size(), 500u) << "the scan found too little: " << command;
  std::set<std::string> table;
  const std::regex index(R"(\[\d+\])");
  for (const std::string& name : Names_HookCensus()) table.insert(std::regex_replace(name, index, "[]"));
  for (const std::string& name : declared)
    EXPECT_TRUE(table.count(name)) << name << " is declared but missing from shell/HookCensusTable.cpp";
  const std::set<std::string> scanned(declared.begin(), declared.end());
  for (const std::string& name : table) EXPECT_TRUE(scanned.count(name)) << name << " is in the table only";
}

namespace {

struct CensusRun {
  std::string simulate;
  fs::path folder;
  pid_t pid = -1;
  std::map<std::string, bool> installed;  // census name -> installed
};

pid_t Start(const fs::path& program, const CensusRun& run) {
  const std::string settings = (run.folder / "Galvora.set").string();
  const std::string census = (run.folder / "census.txt").string();
  const pid_t pid = fork();
  if (pid == 0) {
    if (chdir(run.folder.c_str()) != 0) _exit(126);
    setenv("GALVORA_BACKEND", "headless", 1);
    setenv("GALVORA_AUTOQUIT", "1", 1);
    setenv("GALVORA_SIMULATE", run.simulate.c_str(), 1);
    setenv("GALVORA_HOOK_CENSUS", census.c_str(), 1);
    unsetenv("GALVORA_SNAPSHOT");
    unsetenv("GALVORA_HEAD");
    // The program's own messages are not the test's.
    if (FILE* null = std::freopen("/dev/null", "w", stderr)) (void)null;
    execl(program.c_str(), program.c_str(), settings.c_str(), static_cast<char*>(nullptr));
    _exit(127);
  }
  return pid;
}

bool WaitFor(pid_t pid, std::chrono::steady_clock::time_point deadline) {
  for (;;) {
    int status = 0;
    if (waitpid(pid, &status, WNOHANG) == pid) return true;
    if (std::chrono::steady_clock::now() > deadline) {
      kill(pid, SIGKILL);
      waitpid(pid, &status, 0);
      return false;
    }
    std::this_thread::sleep_for(std::chrono::milliseconds(50));
  }
}

}  // namespace

// The program started headless with `make run`'s configuration on each
// simulated interface: every variable at its default is listed in
// tools/least-forms.txt with its reason, and every listed one holds its
// default on at least one interface (otherwise the list is stale).
TEST(HookCensusTest, TheVariablesAtTheirDefaultsAreExactlyTheListedLeastForms) {
  const fs::path build = BuildFolder();
  const fs::path program = build / "galvora";
  const fs::path config = build / "galvora_run_config";
  if (!fs::exists(program) || !fs::exists(config)) GTEST_SKIP() << "the program is not built in " << build;

  std::map<std::string, std::string> listed;
  const std::vector<std::string> listLines = Lines(Slurp(SourceRoot() / "tools/least-forms.txt"));
  ASSERT_FALSE(listLines.empty());
  for (const std::string& line : listLines) {
    if (line[0] == '#') continue;
    const size_t colon = line.find(": ");
    ASSERT_NE(colon, std::string::npos) << "no reason: " << line;
    const std::string name = line.substr(0, colon), reason = line.substr(colon + 2);
    EXPECT_FALSE(reason.empty()) << name;
    EXPECT_FALSE(listed.count(name)) << name << " is listed twice";
    listed[name] = reason;
  }

  const fs::path base = fs::temp_directory_path() / ("galvora-census-" + std::to_string(getpid()));
  fs::remove_all(base);
  std::vector<CensusRun> runs;
  for (const char* simulate : {"tanq-a", "tanq-b", "tanq-h", "loxar-h", "loxar-d"}) {
    CensusRun run;
    run.simulate = simulate;
    run.folder = base / simulate;
    fs::create_directories(run.folder);
    const std::string write = config.string() + " " + run.folder.string() + " 2>&1";
    RunCapture(write);
    ASSERT_TRUE(fs::exists(run.folder / "Galvora.set")) << write;
    runs.push_back(run);
  }
  // The five starts run side by side.
  for (CensusRun& run : runs) run.pid = Start(program, run);
  const auto deadline = std::chrono::steady_clock::now() + std::chrono::minutes(4);
  for (CensusRun& run : runs) {
    ASSERT_GT(run.pid, 0);
    EXPECT_TRUE(WaitFor(run.pid, deadline)) << run.simulate << ": the program did not end";
  }

  std::set<std::string> atDefaultSomewhere, seen;
  for (CensusRun& run : runs) {
    const std::vector<std::string> census = Lines(Slurp(run.folder / "census.txt"));
    ASSERT_GT(census.size(), 500u) << run.simulate << ": no census written";
    for (const std::string& line : census) {
      const size_t colon = line.rfind(": ");
      ASSERT_NE(colon, std::string::npos) << line;
      const std::string name = line.substr(0, colon), state = line.substr(colon + 2);
      ASSERT_TRUE(state == "default" || state == "installed") << line;
      seen.insert(name);
      if (state != "default") continue;
      atDefaultSomewhere.insert(name);
      EXPECT_TRUE(listed.count(name)) << run.simulate << ": " << name
                                      << " holds its default and is not listed in tools/least-forms.txt";
    }
  }
  for (const auto& [name, reason] : listed) {
    if (!seen.count(name)) {
      ADD_FAILURE() << name << " is listed in tools/least-forms.txt but the census has no such variable";
    } else if (!atDefaultSomewhere.count(name)) {
      ADD_FAILURE() << name << " is listed in tools/least-forms.txt but installed on every interface";
    }
  }
  fs::remove_all(base);
}
