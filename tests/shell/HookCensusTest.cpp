// The census of the procedure variables: the table knows every procedure
// variable the headers declare, and the program started as `make run` starts
// it, on each simulated interface, leaves at their defaults exactly the
// variables that tools/least-forms.txt lists, each with a reason of one of
// three kinds; a "working default" names the procedure the variable really
// starts with.
#include <cxxabi.h>
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <cstdio>
#include <cstdlib>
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
#include "tests/Slowdown.h"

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

// tools/least-forms.txt: name -> reason (comment lines skipped).
std::map<std::string, std::string> ListedLeastForms() {
  std::map<std::string, std::string> listed;
  const std::vector<std::string> lines = Lines(Slurp(SourceRoot() / "tools/least-forms.txt"));
  EXPECT_FALSE(lines.empty());
  for (const std::string& line : lines) {
    if (line[0] == '#') continue;
    const size_t colon = line.find(": ");
    if (colon == std::string::npos) {
      ADD_FAILURE() << "no reason: " << line;
      continue;
    }
    const std::string name = line.substr(0, colon), reason = line.substr(colon + 2);
    EXPECT_FALSE(reason.empty()) << name;
    EXPECT_FALSE(listed.count(name)) << name << " is listed twice";
    listed[name] = reason;
  }
  return listed;
}

const char kWorkingDefault[] = "working default: ";

// The procedure a "working default" reason names, "" for other reasons.
std::string WorkingDefault(const std::string& reason) {
  const size_t n = sizeof kWorkingDefault - 1;
  return reason.compare(0, n, kWorkingDefault) == 0 ? reason.substr(n) : "";
}

}  // namespace

// Every reason is one of three kinds that can be checked against the code:
// what leaves the variable out of this edition, the working procedure it
// starts with, or the device or setting whose start installs it. A reason
// that waits for something ("absent", "not yet", "later") is how the list
// went stale before, so those words are refused.
TEST(HookCensusTest, EveryListedReasonIsOneOfTheThreeCheckableKinds) {
  const std::regex procedure(R"(^[A-Za-z_]\w*(::[A-Za-z_]\w*)*$)");
  for (const auto& [name, reason] : ListedLeastForms()) {
    std::string lower = reason;
    std::transform(lower.begin(), lower.end(), lower.begin(), [](unsigned char c) { return std::tolower(c); });
    for (const char* word : {"absent", "not yet", "missing", "later"})
      EXPECT_EQ(lower.find(word), std::string::npos) << name << ": the reason says \"" << word << "\": " << reason;
    const bool kind = reason.rfind("edition: ", 0) == 0 || reason.rfind(kWorkingDefault, 0) == 0 ||
                      reason.rfind("configuration: ", 0) == 0;
    EXPECT_TRUE(kind) << name << ": the reason starts with none of \"edition:\", \"working default:\", "
                      << "\"configuration:\": " << reason;
    if (reason.rfind(kWorkingDefault, 0) == 0) {
      EXPECT_TRUE(std::regex_match(WorkingDefault(reason), procedure))
          << name << ": a working default names one procedure, its C++ name alone: " << reason;
    } else if (kind) {
      EXPECT_GT(reason.size(), reason.find(": ") + 2) << name << ": the reason names nothing: " << reason;
    }
  }
}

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

// The census takes the starting values at the first line of main. A service
// table that gets its defaults only when its module starts would hold NIL
// there, and the census would count its defaults as installed: the scan
// names every such table.
TEST(HookCensusTest, EveryServiceTableHoldsItsDefaultsBeforeMain) {
  const std::string command = std::string(GALVORA_PYTHON) + " " + (SourceRoot() / "tools/hook_census_scan.py").string() +
                              " " + SourceRoot().string() + " --late && echo scanned";
  std::vector<std::string> late = Lines(RunCapture(command));
  ASSERT_FALSE(late.empty() || late.back() != "scanned") << "the scan failed: " << command;
  late.pop_back();
  for (const std::string& line : late)
    ADD_FAILURE() << line << ": give it its defaults from a static initialiser too";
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

// The procedures of the program binary by address, from its symbol table
// (nm), and the names the census's start texts stand for.
class ProcedureNames {
 public:
  explicit ProcedureNames(const fs::path& program) {
    std::stringstream s(RunCapture("nm -C --defined-only '" + program.string() + "' 2>/dev/null"));
    for (std::string line; std::getline(s, line);) {
      // "<address> <kind> <demangled name>"
      const size_t a = line.find(' '), b = a == std::string::npos ? a : line.find(' ', a + 1);
      if (b == std::string::npos || std::string("tTwWiI").find(line[a + 1]) == std::string::npos) continue;
      const uintptr_t address = std::strtoull(line.substr(0, a).c_str(), nullptr, 16);
      const std::string name = line.substr(b + 1);
      if (name.find(" [clone ") != std::string::npos) continue;  // a part of a procedure, never its start
      byAddress_[address].push_back(Plain(name));
      if (name == "Take_HookCensus()") anchor_ = address;
    }
  }
  bool Usable() const { return anchor_ != 0; }

  // What a census start text ("nil", "proc <offset>", "object <type>")
  // names: the procedures at that address; a lambda by the procedure or
  // default table it is written in, which its variable's declaration names.
  struct Found {
    std::vector<std::string> names;
    std::string text;
  };
  Found Of(const std::string& start) const {
    if (start.rfind("proc ", 0) == 0) {
      const std::string offset = start.substr(5);
      const bool negative = offset[0] == '-';
      const uintptr_t magnitude = std::strtoull(offset.c_str() + (negative ? 1 : 0), nullptr, 16);
      const auto at = byAddress_.find(negative ? anchor_ - magnitude : anchor_ + magnitude);
      if (at == byAddress_.end()) return {{}, "a procedure the symbol table does not name (" + start + ")"};
      Found found;
      for (const std::string& name : at->second) Add(found, name);
      return found;
    }
    if (start.rfind("object ", 0) == 0) {
      int status = 0;
      char* type = abi::__cxa_demangle(start.substr(7).c_str(), nullptr, nullptr, &status);
      Found found;
      Add(found, status == 0 ? Plain(type) : start.substr(7));
      std::free(type);
      return found;
    }
    return {{}, start == "nil" ? "NIL" : start};
  }

 private:
  static void Add(Found& found, const std::string& name) {
    const size_t lambda = name.find("::{lambda");
    const std::string named = lambda == std::string::npos ? name : Plain(name.substr(0, lambda));
    found.names.push_back(named);
    found.text += (found.text.empty() ? "" : " = ") + (lambda == std::string::npos ? name : "a lambda in " + named);
  }

  // "(anonymous namespace)::Name(int, bool)" -> "Name".
  static std::string Plain(std::string name) {
    for (size_t at; (at = name.find("(anonymous namespace)::")) != std::string::npos;) name.erase(at, 23);
    if (!name.empty() && name.back() == ')') {
      int depth = 0;
      for (size_t i = name.size(); i-- > 0;) {
        depth += name[i] == ')' ? 1 : name[i] == '(' ? -1 : 0;
        if (depth == 0) {
          name.erase(i);
          break;
        }
      }
    }
    int depth = 0;
    size_t from = 0;
    for (size_t i = 0; i < name.size(); ++i) {
      if (name[i] == '<' || name[i] == '(' || name[i] == '{') ++depth;
      if (name[i] == '>' || name[i] == ')' || name[i] == '}') --depth;
      if (depth == 0 && name[i] == ' ') from = i + 1;  // after a template's return type
    }
    return name.substr(from);
  }

  std::map<uintptr_t, std::vector<std::string>> byAddress_;
  uintptr_t anchor_ = 0;
};

}  // namespace

// The program started headless with `make run`'s configuration on each
// simulated interface: every variable at its default is listed in
// tools/least-forms.txt with its reason, every listed one holds its default
// on at least one interface (otherwise the list is stale), and every
// working default is the procedure the variable starts with.
TEST(HookCensusTest, TheVariablesAtTheirDefaultsAreExactlyTheListedLeastForms) {
  const fs::path build = BuildFolder();
  const fs::path program = build / "galvora";
  const fs::path config = build / "galvora_run_config";
  if (!fs::exists(program) || !fs::exists(config)) GTEST_SKIP() << "the program is not built in " << build;

  const std::map<std::string, std::string> listed = ListedLeastForms();
  ASSERT_FALSE(listed.empty());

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
  const auto deadline = std::chrono::steady_clock::now() +
                        std::chrono::duration_cast<std::chrono::steady_clock::duration>(
                            std::chrono::duration<double>(RealClockBound_Tests(60.0)));
  for (CensusRun& run : runs) {
    ASSERT_GT(run.pid, 0);
    EXPECT_TRUE(WaitFor(run.pid, deadline)) << run.simulate << ": the program did not end";
  }

  std::set<std::string> atDefaultSomewhere, seen;
  std::map<std::string, std::string> starts;  // census name -> what it started with
  for (CensusRun& run : runs) {
    const std::vector<std::string> census = Lines(Slurp(run.folder / "census.txt"));
    ASSERT_GT(census.size(), 500u) << run.simulate << ": no census written";
    for (const std::string& line : census) {
      // "<name>: <state>[ <start>]"; names hold no ": ", starts no line break.
      const size_t colon = line.find(": ");
      ASSERT_NE(colon, std::string::npos) << line;
      const std::string name = line.substr(0, colon), rest = line.substr(colon + 2);
      const size_t space = rest.find(' ');
      const std::string state = rest.substr(0, space);
      ASSERT_TRUE(state == "default" || state == "installed") << line;
      if (space != std::string::npos) starts.emplace(name, rest.substr(space + 1));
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

  // A "working default" names the procedure the variable starts with, as its
  // declaration initialises it. The census takes each variable at the first
  // line of main, after the static initialisers and before anything
  // installs, and gives the address it held; the binary's symbol table names
  // that address. This holds whatever way the source spells the initialiser
  // (a plain "= Name", a default table built by designated or positional
  // initialisers or by a procedure, a default member initialiser), where a
  // scan of the source would have to follow each of them and could read a
  // stale spelling; the address is what the program really holds.
  const ProcedureNames procedures(program);
  ASSERT_TRUE(procedures.Usable()) << "the symbol table of " << program << " could not be read with nm";
  for (const auto& [name, reason] : listed) {
    const std::string claimed = WorkingDefault(reason);
    if (claimed.empty() || !starts.count(name)) continue;
    const ProcedureNames::Found found = procedures.Of(starts.at(name));
    if (std::find(found.names.begin(), found.names.end(), claimed) == found.names.end())
      ADD_FAILURE() << name << " starts with " << found.text << ", but tools/least-forms.txt names the working default "
                    << claimed;
  }
  fs::remove_all(base);
}
