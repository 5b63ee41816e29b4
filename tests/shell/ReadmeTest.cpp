// The README as a new user reads it: every command in its code blocks runs,
// every environment variable it names is read by the program or a simulator
// and every one they read is named, each value it lists is accepted by the
// code that reads it (and none accepted is missing), every file and folder
// it names exists or is made by the build or by `make run`, the stand-ins it
// lists are those of docs/PLATFORM.md, and it cites no document of the
// design.
#include <gtest/gtest.h>

#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "platform/head/StatoKHeadSim.h"
#include "platform/head/StatoPHeadSim.h"
#include "platform/serial/StatoLSim.h"
#include "shell/SimulatedHardware.h"
#include "tests/shell/SourceTree.h"

namespace fs = std::filesystem;

namespace {

using source_tree::BuildFolder;
using source_tree::Slurp;
using source_tree::SourceRoot;

std::set<std::string> Matches(const std::string& text, const std::regex& pattern, int group = 0) {
  std::set<std::string> found;
  for (std::sregex_iterator it(text.begin(), text.end(), pattern), end; it != end; ++it) found.insert((*it)[group]);
  return found;
}

// The commands of the README's code blocks (indented by four spaces), their
// comments cut off.
std::vector<std::string> Commands(const std::string& readme) {
  std::vector<std::string> commands;
  std::stringstream s(readme);
  for (std::string line; std::getline(s, line);) {
    if (line.rfind("    ", 0) != 0) continue;
    line = line.substr(4, line.find('#') == std::string::npos ? std::string::npos : line.find('#') - 4);
    while (!line.empty() && line.back() == ' ') line.pop_back();
    if (!line.empty()) commands.push_back(line);
  }
  return commands;
}

// The README's row of the variable in its table of environment variables:
// its first cell names it ("`NAME`" or "`NAME=<value>`").
std::string Row(const std::string& readme, const std::string& variable) {
  std::stringstream s(readme);
  for (std::string line; std::getline(s, line);) {
    if (line.rfind("| `", 0) != 0) continue;
    const std::string first = line.substr(0, line.find(" | "));
    if (first.find("`" + variable + "`") != std::string::npos || first.find("`" + variable + "=") != std::string::npos)
      return line;
  }
  return "";
}

// The values a row lists: its quoted words of the shape "name-suffix", with
// a letter range "<A..N>" at the end standing for each letter of the range.
std::set<std::string> ListedValues(const std::string& row) {
  std::set<std::string> values;
  static const std::regex word("`([a-z]+-[a-z0-9-]*)(<([A-Z])\\.\\.([A-Z])>)?`");
  for (std::sregex_iterator it(row.begin(), row.end(), word), end; it != end; ++it) {
    const std::smatch& m = *it;
    if (!m[2].matched) {
      values.insert(m[1]);
      continue;
    }
    for (char c = m[3].str()[0]; c <= m[4].str()[0]; ++c) values.insert(m[1].str() + char(std::tolower(c)));
  }
  return values;
}

// What the program and its simulators read, and accept, from the tree.
struct Tree {
  std::set<std::string> variables;  // every GALVORA_ variable the program reads
  std::set<std::string> candidates;  // names the simulators might accept
};

Tree ReadTree() {
  Tree t;
  static const std::regex read("getenv\\(\"(GALVORA_[A-Z_]+)\"\\)");
  static const std::regex literal("\"([a-z]+-[a-z0-9-]*)\"");
  for (const auto& top : fs::directory_iterator(SourceRoot())) {
    const std::string name = top.path().filename();
    if (!top.is_directory() || name[0] == '.' || name.rfind("build", 0) == 0 || name == "tests" || name == "bench")
      continue;
    for (const auto& e : fs::recursive_directory_iterator(top.path())) {
      const std::string ext = e.path().extension();
      if (ext != ".cpp" && ext != ".h") continue;
      const std::string text = Slurp(e.path());
      // Only the readers of the variables and the simulators' name parsers
      // hold names worth trying.
      const bool reads = text.find("getenv(\"GALVORA_") != std::string::npos;
      if (!reads && text.find("FromName_") == std::string::npos) continue;
      for (const std::string& v : Matches(text, read, 1)) t.variables.insert(v);
      for (const std::string& word : Matches(text, literal, 1)) {
        if (word.back() != '-') {
          t.candidates.insert(word);
          continue;
        }
        for (char c = 'a'; c <= 'z'; ++c) t.candidates.insert(word + c);
        for (char c = '0'; c <= '9'; ++c) t.candidates.insert(word + c);
      }
    }
  }
  return t;
}

// An interface name counts as accepted when the program knows the board it
// stands for (and so `make run` writes a configuration for it).
bool InterfaceAccepted(const std::string& name) {
  setenv("GALVORA_SIMULATE", name.c_str(), 1);
  const bool known = Environment_SimulatedHardware().board >= 0;
  unsetenv("GALVORA_SIMULATE");
  return known;
}

bool HeadAccepted(const std::string& name) {
  StatoPHeadConfig p;
  StatoKHeadConfig k;
  StatoLInstrument l;
  return FromName_StatoPHeadSim(name.c_str(), p) || FromName_StatoKHeadSim(name.c_str(), k) ||
         FromName_StatoLSim(name.c_str(), l);
}

const char* const kStandIns = "Stand-ins for what this machine lacks";

// The names in a table's first column of the section that the heading
// starts ("| **name** | ...").
std::set<std::string> StandIns(const std::string& text, const std::string& heading) {
  const size_t at = text.find(heading);
  if (at == std::string::npos) return {};
  size_t end = text.find("\n#", at + heading.size());
  const std::string section = text.substr(at, end == std::string::npos ? std::string::npos : end - at);
  return Matches(section, std::regex("\n[-|] \\*\\*([^*]+)\\*\\*"), 1);
}

// Files and folders the README names: words with a file extension, and
// words with a slash that start at a folder of the tree or at the build
// folder ("AD/DA" is no path). The run folders and the configuration that
// `make run` makes, and the examples given as the user's own, need not exist.
std::vector<std::string> MissingPaths(const std::string& readme, const fs::path& build) {
  static const std::regex path("(^|[\\s`(])((?:[A-Za-z0-9_.-]+/)+[A-Za-z0-9_.-]*|[A-Za-z0-9_-]+\\.(?:md|sh|set|hlp|h|cpp|png|txt|py|pdf))");
  const std::set<std::string> own = {"my.set", "shot.png"};
  std::vector<std::string> missing;
  for (std::string name : Matches(readme, path, 2)) {
    while (!name.empty() && (name.back() == '.' || name.back() == '/')) name.pop_back();
    if (own.count(name) || name == "Galvora.set") continue;
    if (name.rfind("build/run", 0) == 0) continue;
    const std::string first = name.substr(0, name.find('/'));
    if (name.find('/') != std::string::npos && first != "build" && !fs::is_directory(SourceRoot() / first)) continue;
    const bool found = name.rfind("build/", 0) == 0 ? fs::exists(build / name.substr(6)) : fs::exists(SourceRoot() / name);
    if (!found) missing.push_back(name);
  }
  return missing;
}

// Every fault of the README's text against the tree.
std::vector<std::string> Faults(const std::string& readme, const std::string& platform, const Tree& tree,
                                const fs::path& build) {
  std::vector<std::string> faults;
  static const std::regex cited("Part [0-9]+\\.[0-9]+|piece-|[Ss]pecification");
  if (std::regex_search(readme, cited)) faults.push_back("cites the design documents");

  const std::set<std::string> named = Matches(readme, std::regex("GALVORA_[A-Z_]*[A-Z]"));
  for (const std::string& v : named)
    if (!tree.variables.count(v)) faults.push_back(v + " is named but not read");
  for (const std::string& v : tree.variables) {
    if (!named.count(v)) faults.push_back(v + " is read but not named");
    else if (Row(readme, v).empty()) faults.push_back(v + " has no row in the table");
  }

  struct Listed {
    const char* variable;
    bool (*accepted)(const std::string&);
  };
  for (const Listed& l : {Listed{"GALVORA_SIMULATE", InterfaceAccepted}, Listed{"GALVORA_HEAD", HeadAccepted}}) {
    const std::string variable = l.variable;
    const std::set<std::string> listed = ListedValues(Row(readme, variable));
    std::set<std::string> all = listed;
    all.insert(tree.candidates.begin(), tree.candidates.end());
    for (const std::string& value : all) {
      const bool accepted = l.accepted(value);
      if (listed.count(value) && !accepted) faults.push_back(variable + "=" + value + " is listed but refused");
      if (!listed.count(value) && accepted) faults.push_back(variable + "=" + value + " is accepted but not listed");
    }
  }
  const std::string backend = Slurp(SourceRoot() / "platform/PBackend.cpp");
  for (const std::string& value : Matches(Row(readme, "GALVORA_BACKEND"), std::regex("`([a-z]+)`"), 1))
    if (backend.find("\"" + value + "\"") == std::string::npos) faults.push_back("GALVORA_BACKEND=" + value + " is not read");

  for (const std::string& name : MissingPaths(readme, build)) faults.push_back(name + " does not exist");

  const std::set<std::string> ours = StandIns(readme, kStandIns);
  const std::set<std::string> platforms = StandIns(platform, kStandIns);
  if (ours.empty()) faults.push_back("no stand-ins listed");
  if (ours != platforms) faults.push_back("the stand-ins differ from docs/PLATFORM.md");
  return faults;
}

int Shell(const std::string& command) {
  const int status = std::system(command.c_str());
  return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
}

std::string Quoted(const fs::path& p) { return "'" + p.string() + "'"; }

class ReadmeTest : public testing::Test {
 protected:
  void SetUp() override {
    readme = Slurp(SourceRoot() / "README.md");
    platform = Slurp(SourceRoot() / "docs/PLATFORM.md");
    build = BuildFolder();
  }
  std::string readme, platform;
  fs::path build;
};

TEST_F(ReadmeTest, ItsTextAgreesWithTheTree) {
  const Tree tree = ReadTree();
  EXPECT_FALSE(tree.variables.empty());
  std::string all;
  for (const std::string& f : Faults(readme, platform, tree, build)) all += f + "\n";
  EXPECT_EQ("", all);
}

// Each fault a change of the README could bring is found.
TEST_F(ReadmeTest, TheCheckFindsEachFault) {
  const Tree tree = ReadTree();
  struct Case {
    const char* what;
    std::string from, to;
  };
  const Case cases[] = {
      // A numbered section of a design document, made up here.
      {"a citation", "## What the system does not do",
       "Part " + std::to_string(1) + ".1\n\n## What the system does not do"},
      {"a variable nothing reads", "| `GALVORA_SCREEN", "| `GALVORA_NOWHERE` | x |\n| `GALVORA_SCREEN"},
      {"a value dropped", "`loxar-d2`", "`loxar-d`"},
      {"a value nothing accepts", "`loxar-d2`", "`loxar-d2`, `loxar-d3`"},
      {"a head dropped", "`statol-<A..D>`", "`statol-<A..C>`"},
      {"a file that is not there", "docs/ARCHITECTURE.md", "docs/ARCHITECTURE2.md"},
      {"a stand-in PLATFORM.md does not list", kStandIns, std::string(kStandIns) + "\n\n- **Teleporter**: none."},
  };
  for (const Case& c : cases) {
    const size_t at = readme.find(c.from);
    ASSERT_NE(std::string::npos, at) << c.what;
    std::string changed = readme;
    changed.replace(at, c.from.size(), c.to);
    EXPECT_FALSE(Faults(changed, platform, tree, build).empty()) << c.what;
  }
  // A variable the program reads that the README leaves out.
  const size_t row = readme.find("| `GALVORA_SCREEN");
  ASSERT_NE(std::string::npos, row);
  std::string changed = readme;
  changed.erase(row, readme.find('\n', row) + 1 - row);
  EXPECT_FALSE(Faults(changed, platform, tree, build).empty());
}

// Every command of the code blocks: `make run`'s steps after the build,
// headless and quitting at once in a scratch run folder; the example
// command line as written; the other make targets (long runs of their own)
// exist, as `make -n` shows; the single-folder ctest finds its tests.
TEST_F(ReadmeTest, ItsCommandsRun) {
  const fs::path galvora = build / "galvora";
  const fs::path tool = build / "galvora_run_config";
  if (!fs::exists(galvora) || !fs::exists(tool)) GTEST_SKIP() << "the program is not built";
  // A run folder of the test's own: nothing lands beside the program, where
  // other tests look.
  std::string pattern = ::testing::TempDir() + "readme-runXXXXXX";
  ASSERT_NE(mkdtemp(pattern.data()), nullptr);
  const fs::path scratch = pattern;
  const std::string headless = "GALVORA_BACKEND=headless GALVORA_AUTOQUIT=1 GALVORA_SIMULATE=tanq-b ";
  for (const std::string& command : Commands(readme)) {
    SCOPED_TRACE(command);
    if (command == "make run") {
      ASSERT_EQ(0, Shell("cd " + Quoted(scratch) + " && " + Quoted(tool) + " " + Quoted(scratch) + " >/dev/null 2>&1"));
      ASSERT_TRUE(fs::exists(scratch / "Galvora.set"));
      EXPECT_EQ(0, Shell("cd " + Quoted(scratch) + " && " + headless + "bash " + Quoted(SourceRoot() / "tools/run.sh") +
                       " " + Quoted(galvora) + " " + Quoted(scratch / "Galvora.set") + " >/dev/null 2>&1"));
    } else if (command.rfind("make ", 0) == 0) {
      EXPECT_EQ(0, Shell("cd " + Quoted(SourceRoot()) + " && make -n BUILD=" + Quoted(build) + " " +
                       command.substr(5) + " >/dev/null 2>&1"));
    } else if (command.rfind("ctest ", 0) == 0) {
      // A build of only some test binaries (while working on one folder)
      // lists no tests of a folder it did not build.
      std::smatch folder;
      if (std::regex_search(command, folder, std::regex("\\^([a-z_]+)")) &&
          !fs::exists(build / "tests" / ("tests_" + folder[1].str())))
        continue;
      const std::string listed = (scratch / "listed.txt").string();
      std::string rest = command.substr(6);
      const size_t dir = rest.find("--test-dir build");
      if (dir != std::string::npos) rest.replace(dir, 16, "--test-dir " + Quoted(build));
      ASSERT_EQ(0, Shell("ctest -N " + rest + " > " + listed));
      EXPECT_EQ(std::string::npos, Slurp(listed).find("Total Tests: 0"));
    } else {
      ADD_FAILURE() << "a command the check does not know";
    }
  }
  // The example of the text: a picture of the program, then its end.
  const std::smatch example = [&] {
    std::smatch m;
    std::regex_search(readme, m, std::regex("Example: `([^`]*) build/galvora`"));
    return m;
  }();
  ASSERT_FALSE(example.empty());
  // As written, from a folder with the program in build/: the program keeps
  // its configuration beside itself, so the copy keeps it out of the build.
  fs::create_directories(scratch / "build");
  std::error_code ec;
  fs::remove(scratch / "build/galvora", ec);
  fs::create_hard_link(galvora, scratch / "build/galvora", ec);
  if (ec) {
    ASSERT_TRUE(fs::copy_file(galvora, scratch / "build/galvora"));
  }
  const fs::path shot = scratch / "shot.png";
  EXPECT_EQ(0, Shell("cd " + Quoted(scratch) + " && " + example[1].str() + " build/galvora >/dev/null 2>&1"));
  EXPECT_EQ("\x89PNG", Slurp(shot).substr(0, 4));
  fs::remove_all(scratch, ec);
}

}  // namespace
