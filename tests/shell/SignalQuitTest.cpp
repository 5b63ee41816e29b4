// A quit by a termination signal: the built program, started as `make run`
// starts it with batch control on (GALVORA_BATCH=1), records a series into
// a new data file and gets a changed stimulus pool through the batch files,
// then SIGTERM or SIGINT (Ctrl+C) comes, headless and on a display (the SDL
// back end on an Xvfb server of the test's own). The program asks nothing
// and ends within 2 s, with exit code 0: the pool's file keeps its bytes,
// the data file reads back whole with the series, and the standard error
// names the changed pool and its file. A chooser that waits for the user
// on the display when the signal comes is left unanswered, and the same
// holds.
#include <fcntl.h>
#include <signal.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <filesystem>
#include <string>
#include <thread>

#include "tests/ProgramRun.h"
#include "tests/shell/SourceTree.h"

namespace fs = std::filesystem;

namespace {

using Clock = std::chrono::steady_clock;
using source_tree::BuildFolder;
using source_tree::Slurp;
using source_tree::SourceRoot;

double Since(Clock::time_point start) { return std::chrono::duration<double>(Clock::now() - start).count(); }

std::string Shell(const std::string& command) {
  std::string out;
  if (FILE* p = popen((command + " 2>&1").c_str(), "r")) {
    char buffer[4096];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, p)) > 0) out.append(buffer, n);
    pclose(p);
  }
  return out;
}

// An X server of the test's own, on a display number it picks itself.
class Xvfb {
 public:
  Xvfb() {
    int fds[2];
    if (pipe(fds) != 0) return;
    pid_ = fork();
    if (pid_ == 0) {
      close(fds[0]);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(null, 2);
      const std::string fd = std::to_string(fds[1]);
      execlp("Xvfb", "Xvfb", "-displayfd", fd.c_str(), "-screen", "0", "1024x768x24", "-nolisten", "tcp",
             static_cast<char*>(nullptr));
      _exit(127);
    }
    close(fds[1]);
    char text[16] = {};
    const ssize_t n = pid_ > 0 ? read(fds[0], text, sizeof text - 1) : 0;
    close(fds[0]);
    if (n > 0) display_ = ":" + std::to_string(std::atoi(text));
  }
  ~Xvfb() {
    if (pid_ <= 0) return;
    kill(pid_, SIGTERM);
    int status = 0;
    waitpid(pid_, &status, 0);
  }
  const std::string& display() const { return display_; }

 private:
  pid_t pid_ = -1;
  std::string display_;
};

class SignalQuitTest : public ProgramRunFixture {
 protected:
  fs::path program = BuildFolder() / "galvora";
  std::string configuration, pool, intactPool, dat, errors;

  void SetUp() override {
    ProgramRunFixture::SetUp();
    if (!fs::exists(program)) GTEST_SKIP() << "the program is not built";
    setenv("GALVORA_BATCH", "1", 1);
    WriteConfiguration();
    unsetenv("GALVORA_BATCH");
    configuration = Slurp(path);
    const std::string& text = configuration;
    const size_t at = text.find("PgfFile \"");
    ASSERT_NE(std::string::npos, at);
    const size_t start = at + std::strlen("PgfFile \"");
    pool = text.substr(start, text.find('"', start) - start);
    intactPool = Slurp(pool);
    ASSERT_FALSE(intactPool.empty()) << pool;
    dat = tmp + "Signal.dat";
    errors = tmp + "stderr.txt";
  }

  // Each run starts from the folder as set up, whatever the one before left.
  void Fresh() {
    temp_folder::Put(path, configuration);
    temp_folder::Put(pool, intactPool);
    for (const char* name : {"VxNBatch.In", "VxNBatch.Out", "Signal.dat"}) fs::remove(tmp + name);
  }

  // The program as `make run` starts it in the run folder, on the display
  // when one is given; its standard error into the file `errors`.
  pid_t Start(const std::string& display) {
    std::fflush(nullptr);
    const pid_t pid = fork();
    if (pid == 0) {
      if (chdir(tmp.c_str()) != 0) _exit(126);
      const int err = open(errors.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      const int null = open("/dev/null", O_WRONLY);
      dup2(null, 1);
      dup2(err, 2);
      setenv("GALVORA_BACKEND", display.empty() ? "headless" : "sdl", 1);
      if (!display.empty()) setenv("DISPLAY", display.c_str(), 1);
      setenv("GALVORA_SIMULATE", "tanq-b", 1);
      setenv("GALVORA_CELL", "couple", 1);
      unsetenv("GALVORA_AUTOQUIT");
      unsetenv("GALVORA_SNAPSHOT");
      execl(program.c_str(), program.c_str(), path.c_str(), static_cast<char*>(nullptr));
      _exit(127);
    }
    return pid;
  }

  // Through the batch files: a new data file, the "IV" sequence recorded
  // into it, and a new sequence in the pool (which changes the pool). With
  // openChooser, then File > Merge..., whose chooser waits for the user; the
  // last line says whether its block was still unanswered after a while.
  std::string RecordAndChangeThePool(bool openChooser) {
    const std::string script =
        "import sys, time\n"
        "sys.path.insert(0, '" + (SourceRoot() / "tools").string() + "')\n"
        "from batch_client import BatchClient\n"
        "c = BatchClient('" + tmp + "', timeout=60.0)\n"
        "c.connect()\n"
        "print(c.send('OpenFile NEW \"" + dat + "\"'))\n"
        "print(c.send('ExecuteSequence IV'))\n"
        "c.wait_idle()\n"
        "print(c.send('NewSequence IV, Steps, 0, 0, 5, 2, 0.01, -0.08, 0.05, 0.02 Vincr: 0.01'))\n"
        "if " + std::string(openChooser ? "True" : "False") + ":\n"
        "    sig = c.signature + 2\n"
        "    c._write_block(sig, ['Set @  File  \"Merge...\"'])\n"
        "    time.sleep(" + std::to_string(1.0 * Slowdown_Tests) + ")\n"
        "    b = c._read_block()\n"
        "    print('waiting' if b is None or b[0] != sig else 'answered')\n";
    const std::string file = tmp + "client.py";
    temp_folder::Put(file, script);
    return Shell(std::string(GALVORA_PYTHON) + " " + file);
  }

  // The exit code when the program ended within the seconds; -1 when it
  // ended by a signal, -2 when it did not end (it is killed then).
  static int EndsWithin(pid_t pid, double seconds) {
    const auto start = Clock::now();
    int status = 0;
    while (Since(start) < seconds) {
      if (waitpid(pid, &status, WNOHANG) == pid) return WIFEXITED(status) ? WEXITSTATUS(status) : -1;
      std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    kill(pid, SIGKILL);
    waitpid(pid, &status, 0);
    return -2;
  }

  // What every quit by a signal leaves: the pool's bytes, the recorded
  // series readable whole, the changed pool named with its file.
  void ExpectLeftWhole(const std::string& what) {
    EXPECT_TRUE(intactPool == Slurp(pool)) << what << ": the pool's file was written";
    const std::string said = Slurp(errors);
    EXPECT_NE(said.find("Galvora: The PGF-pool was modified and is not saved: \"" + pool + "\"\n"),
              std::string::npos)
        << what << ":\n"
        << said;
    StoredFile file = ReadBack(dat);
    ASSERT_TRUE(file.opened()) << what;
    ASSERT_EQ(1, file.AllSeries()) << what;
    ASSERT_GE(file.SweepsIn(1, 1), 1) << what;
    const TraceRecord* trace = file.Trace(1, 1, 1, 1);
    ASSERT_NE(nullptr, trace) << what;
    EXPECT_GT(trace->DataPoints, 0) << what;
    EXPECT_EQ(trace->DataPoints, int32_t(file.Samples(trace).size())) << what;
  }
};

}  // namespace

TEST_F(SignalQuitTest, SIGTERMAndCtrlCQuitWithoutAQuestionHeadlessAndOnADisplay) {
  Xvfb x;
  struct Case {
    bool onDisplay;
    int signal;
  } const cases[] = {{false, SIGTERM}, {false, SIGINT}, {true, SIGTERM}, {true, SIGINT}};
  for (const Case& c : cases) {
    const std::string what = std::string(c.onDisplay ? "on a display, " : "headless, ") +
                             (c.signal == SIGTERM ? "SIGTERM" : "SIGINT");
    if (c.onDisplay && x.display().empty()) {
      ADD_FAILURE() << "no Xvfb: " << what << " not tried";
      continue;
    }
    Fresh();
    const pid_t pid = Start(c.onDisplay ? x.display() : "");
    ASSERT_GT(pid, 0);
    const std::string client = RecordAndChangeThePool(false);
    EXPECT_NE(client.find("['Reply_NewSequence  Done']"), std::string::npos) << what << ":\n" << client;
    kill(pid, c.signal);
    EXPECT_EQ(0, EndsWithin(pid, 2.0 * Slowdown_Tests)) << what;
    ExpectLeftWhole(what);
  }
}

TEST_F(SignalQuitTest, AChooserWaitingForTheUserIsLeftUnansweredAndTheProgramEnds) {
  Xvfb x;
  if (x.display().empty()) GTEST_SKIP() << "no Xvfb";
  const pid_t pid = Start(x.display());
  ASSERT_GT(pid, 0);
  const std::string client = RecordAndChangeThePool(true);
  EXPECT_NE(client.find("['Reply_NewSequence  Done']"), std::string::npos) << client;
  // The batch block that chose Merge... is not answered while its chooser
  // waits for the user.
  EXPECT_NE(client.find("waiting\n"), std::string::npos) << client;
  kill(pid, SIGTERM);
  EXPECT_EQ(0, EndsWithin(pid, 2.0 * Slowdown_Tests));
  ExpectLeftWhole("a chooser open");
}
