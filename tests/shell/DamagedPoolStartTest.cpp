// The built program started as `make run` starts it, on the run folder that
// galvora_run_config writes, with its stimulus pool damaged the way a
// broken disk or editor leaves it: a sequence's sweep count anywhere from
// -1 to 2,147,483,647, and with the channels carrying their last segment
// into the next sweep. The program comes up within 2 s of processor time,
// and a termination signal at any moment of the start ends it within 1 s
// (on the real clock of an idle machine: the limits scale with the build's
// slowdown and the machine's load).
#include <gtest/gtest.h>

#include <signal.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "tests/shell/SourceTree.h"
#include "tests/Slowdown.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using source_tree::BuildFolder;
using source_tree::Slurp;

int32_t Int32At(const std::string& b, size_t at) {
  uint32_t v = 0;
  for (int i = 3; i >= 0; --i) v = (v << 8) | static_cast<uint8_t>(b[at + i]);
  return static_cast<int32_t>(v);
}
void PutInt32(std::string& b, size_t at, int32_t value) {
  const uint32_t v = static_cast<uint32_t>(value);
  for (int i = 0; i < 4; ++i) b[at + i] = static_cast<char>((v >> (8 * i)) & 0xff);
}

// The offsets of the records of a tree file by level (1 the sequences, 2
// their channels): the header ("eerT", the level count, each level's record
// size), then each record followed by its number of children, depth first.
struct TreeRecords {
  std::vector<size_t> atLevel[4];
};
bool Walk(const std::string& b, const std::vector<int32_t>& sizes, size_t& at, size_t level, TreeRecords& r) {
  if (level >= sizes.size() || at + sizes[level] + 4 > b.size()) return false;
  if (level < 4) r.atLevel[level].push_back(at);
  at += sizes[level];
  const int32_t children = Int32At(b, at);
  at += 4;
  for (int32_t i = 0; i < children; ++i)
    if (!Walk(b, sizes, at, level + 1, r)) return false;
  return true;
}
TreeRecords Records(const std::string& b) {
  TreeRecords r;
  if (b.size() < 8 || b.compare(0, 4, "eerT") != 0) return r;
  std::vector<int32_t> sizes;
  for (int32_t i = 0; i < Int32At(b, 4); ++i) sizes.push_back(Int32At(b, 8 + 4 * i));
  size_t at = 8 + 4 * sizes.size();
  Walk(b, sizes, at, 0, r);
  return r;
}

constexpr size_t kNumberSweeps = 144;  // in a sequence record
constexpr size_t kHoldLastSeg = 27;    // in a channel record
constexpr size_t kStimFlags = 76;      // in a channel record

class DamagedPoolStartTest : public ::testing::Test {
 protected:
  fs::path program = BuildFolder() / "galvora";
  fs::path tool = BuildFolder() / "galvora_run_config";
  fs::path folder = fs::temp_directory_path() / ("galvora-damaged-pool-" + std::to_string(getpid()));
  fs::path pool, settings, shot;
  std::string intact;

  void SetUp() override {
    if (!fs::exists(program) || !fs::exists(tool)) GTEST_SKIP() << "the program is not built";
    fs::remove_all(folder);
    fs::create_directories(folder);
    ASSERT_EQ(0, std::system(("'" + tool.string() + "' '" + folder.string() + "' >/dev/null 2>&1").c_str()));
    settings = folder / "Galvora.set";
    const std::string text = Slurp(settings);
    const size_t at = text.find("PgfFile \"");
    ASSERT_NE(std::string::npos, at);
    const size_t start = at + std::strlen("PgfFile \"");
    pool = text.substr(start, text.find('"', start) - start);
    intact = Slurp(pool);
    ASSERT_FALSE(Records(intact).atLevel[1].empty()) << pool;
    shot = folder / "up.png";
  }
  void TearDown() override { fs::remove_all(folder); }

  // The pool with every sequence's sweep count set, and every channel
  // carrying its last segment (relative too) when asked.
  void Damage(int32_t sweeps, bool holdLast, bool relative) {
    std::string b = intact;
    const TreeRecords r = Records(b);
    for (size_t at : r.atLevel[1]) PutInt32(b, at + kNumberSweeps, sweeps);
    for (size_t at : r.atLevel[2]) {
      if (holdLast) b[at + kHoldLastSeg] = 1;
      if (relative) b[at + kStimFlags] = static_cast<char>(b[at + kStimFlags] | 2);
    }
    std::ofstream(pool, std::ios::binary | std::ios::trunc) << b;
  }

  // The program as `make run` starts it, in the run folder.
  pid_t Start() {
    fs::remove(shot);
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(folder.c_str()) != 0) _exit(126);
      setenv("GALVORA_BACKEND", "headless", 1);
      setenv("GALVORA_SIMULATE", "tanq-b", 1);
      setenv("GALVORA_CELL", "couple", 1);
      setenv("GALVORA_SNAPSHOT", shot.c_str(), 1);
      unsetenv("GALVORA_AUTOQUIT");
      execl(program.c_str(), program.c_str(), settings.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  }
  // The processor seconds the program has used so far: what its start
  // costs, whatever else the machine runs meanwhile.
  static double ProcessorSeconds(pid_t pid) {
    std::ifstream in("/proc/" + std::to_string(pid) + "/stat");
    std::string stat((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    const size_t close = stat.rfind(')');
    if (close == std::string::npos) return -1.0;
    std::istringstream fields(stat.substr(close + 2));
    std::string field;
    double ticks = 0.0;
    for (int i = 3; i <= 15 && fields >> field; ++i)
      if (i == 14 || i == 15) ticks += std::stod(field);  // user and system time
    return ticks / static_cast<double>(sysconf(_SC_CLK_TCK));
  }
  // Seconds until the program is up (its snapshot taken), or -1.
  double UpWithin(pid_t pid, double seconds) {
    const auto start = Clock::now();
    while (std::chrono::duration<double>(Clock::now() - start).count() < seconds) {
      if (fs::exists(shot)) return std::chrono::duration<double>(Clock::now() - start).count();
      int status = 0;
      if (waitpid(pid, &status, WNOHANG) == pid) return -1.0;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    return -1.0;
  }
  // TRUE when the program ended within the seconds; it is killed otherwise.
  static bool EndsWithin(pid_t pid, double seconds) {
    const auto deadline = Clock::now() + std::chrono::duration<double>(seconds);
    int status = 0;
    while (Clock::now() < deadline) {
      if (waitpid(pid, &status, WNOHANG) == pid) return true;
      std::this_thread::sleep_for(std::chrono::milliseconds(10));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return false;
  }
};

}  // namespace

TEST_F(DamagedPoolStartTest, TheProgramComesUpWithinTwoSecondsWithAnySweepCount) {
  struct Case {
    int32_t sweeps;
    bool holdLast, relative;
  };
  std::vector<Case> cases;
  for (int32_t sweeps : {-1, 0, 1, 2, 2047, 2048, 2049, 10000, 10001, 2147483646, 2147483647})
    cases.push_back({sweeps, false, false});
  for (int32_t sweeps : {10001, 1000000, 2147483646, 2147483647}) {
    cases.push_back({sweeps, true, false});
    cases.push_back({sweeps, true, true});
  }
  for (const Case& c : cases) {
    Damage(c.sweeps, c.holdLast, c.relative);
    const pid_t pid = Start();
    ASSERT_GT(pid, 0);
    // Up within 2 s of processor time (the wall clock of a loaded machine
    // runs ahead of it; a stall would use it all).
    const double up = UpWithin(pid, RealClockBound_Tests(7.5));
    const double used = ProcessorSeconds(pid);
    const std::string what = std::to_string(c.sweeps) + " sweeps" + (c.holdLast ? ", last segment held" : "") +
                             (c.relative ? ", relative" : "");
    EXPECT_GE(up, 0.0) << what;
    EXPECT_LT(used, ProcessorBound_Tests(1.0)) << what;
    kill(pid, SIGTERM);
    EXPECT_TRUE(EndsWithin(pid, RealClockBound_Tests(1.0))) << what;
  }
}

TEST_F(DamagedPoolStartTest, ATerminationSignalAtAnyMomentOfTheStartEndsTheProgram) {
  Damage(2147483647, true, true);
  // How long the start takes here: the signal is sent at 0.1 s steps
  // through it, and once after it.
  pid_t pid = Start();
  ASSERT_GT(pid, 0);
  const double up = UpWithin(pid, RealClockBound_Tests(2.5));
  kill(pid, SIGTERM);
  ASSERT_TRUE(EndsWithin(pid, RealClockBound_Tests(1.0)));
  ASSERT_GE(up, 0.0);
  // The signal is taken up once the start is through: the program ends
  // within 1 s of it, or of its start's end on a machine that stretches
  // the start beyond that.
  for (double at = 0.1; at <= up + 0.15; at += 0.1) {
    pid = Start();
    ASSERT_GT(pid, 0);
    std::this_thread::sleep_for(std::chrono::duration<double>(at));
    kill(pid, SIGTERM);
    EXPECT_TRUE(EndsWithin(pid, std::max(0.0, up - at) + RealClockBound_Tests(1.0)))
        << "signal after " << at << " s of a start of " << up << " s";
  }
}
