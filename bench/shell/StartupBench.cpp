// The whole start and quit of `make run`'s configuration: the program
// started headless (GALVORA_BACKEND=headless) on the configuration that
// `make run` writes (galvora_run_config, here into a temporary folder),
// with the simulated Tanq-B and its model cell, quitting by itself once it
// is up (GALVORA_AUTOQUIT=1), next to its floor: the same image loaded and
// ended at once (galvora_bare_start). Aim: at most 0.3 s on a quiet
// machine.
//
// A start takes a few tenths of a second and on a shared machine most of
// them wait for a core somewhere: the two programs take turns, and each
// row is the least of its starts, the one least disturbed. One warm-up
// start first, untimed: the first start on a fresh configuration adds to
// it, as the first `make run` does, and every later start reads what it
// saved.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

extern char** environ;

namespace {

namespace fs = std::filesystem;

constexpr int kRounds = 10;

// Exit status of a program run to its end in `folder`, its output
// discarded; -1 when it could not be started or ended by a signal.
int RunProgram(const std::string& program, const std::vector<std::string>& args, const fs::path& folder,
               const std::vector<std::string>& settings) {
  std::vector<std::string> env;
  for (char** e = environ; *e; ++e) env.emplace_back(*e);
  env.insert(env.end(), settings.begin(), settings.end());
  std::vector<char*> envp, argv;
  for (std::string& s : env) envp.push_back(s.data());
  envp.push_back(nullptr);
  std::vector<std::string> all{program};
  all.insert(all.end(), args.begin(), args.end());
  for (std::string& s : all) argv.push_back(s.data());
  argv.push_back(nullptr);
  posix_spawn_file_actions_t actions;
  posix_spawn_file_actions_init(&actions);
  posix_spawn_file_actions_addopen(&actions, 1, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addopen(&actions, 2, "/dev/null", O_WRONLY, 0);
  posix_spawn_file_actions_addchdir_np(&actions, folder.c_str());
  pid_t pid = 0;
  const int failed = posix_spawn(&pid, program.c_str(), &actions, nullptr, argv.data(), envp.data());
  posix_spawn_file_actions_destroy(&actions);
  if (failed) return -1;
  int status = 0;
  if (waitpid(pid, &status, 0) != pid || !WIFEXITED(status)) return -1;
  return WEXITSTATUS(status);
}

struct Starts {
  bool done = false;
  std::string error;  // empty when both programs ran
  double program = 0, bare = 0;
};

double Seconds(std::chrono::steady_clock::duration d) { return std::chrono::duration<double>(d).count(); }

const Starts& Measure() {
  static Starts s;
  if (s.done) return s;
  s.done = true;
  std::error_code ec;
  const fs::path folder = fs::temp_directory_path() / ("galvora-start-" + std::to_string(getpid()));
  fs::remove_all(folder, ec);
  fs::create_directories(folder, ec);
  const std::string set = (folder / "Galvora.set").string();
  const std::vector<std::string> settings{"GALVORA_BACKEND=headless", "GALVORA_AUTOQUIT=1",
                                          "GALVORA_SIMULATE=tanq-b", "GALVORA_CELL=couple"};
  if (RunProgram(GALVORA_RUN_CONFIG, {folder.string()}, folder, {}) != 0) {
    s.error = "galvora_run_config could not write the configuration";
  } else if (RunProgram(GALVORA_PROGRAM, {set}, folder, settings) != 0) {
    s.error = "the program did not quit by itself with exit status 0";
  } else {
    s.program = s.bare = 1e9;
    for (int i = 0; i < kRounds && s.error.empty(); ++i) {
      auto t0 = std::chrono::steady_clock::now();
      const int bare = RunProgram(GALVORA_BARE_START, {}, folder, settings);
      auto t1 = std::chrono::steady_clock::now();
      const int program = RunProgram(GALVORA_PROGRAM, {set}, folder, settings);
      auto t2 = std::chrono::steady_clock::now();
      if (bare != 0 || program != 0) s.error = "a start ended with an exit status other than 0";
      s.bare = std::min(s.bare, Seconds(t1 - t0));
      s.program = std::min(s.program, Seconds(t2 - t1));
    }
  }
  fs::remove_all(folder, ec);
  return s;
}

void Report(benchmark::State& state, double Starts::*which) {
  const Starts& s = Measure();
  for (auto _ : state) {
    if (!s.error.empty()) {
      state.SkipWithError(s.error.c_str());
      break;
    }
    state.SetIterationTime(s.*which);
  }
}

void BM_StartAndQuit(benchmark::State& state) { Report(state, &Starts::program); }
BENCHMARK(BM_StartAndQuit)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

void BM_BareStart(benchmark::State& state) { Report(state, &Starts::bare); }
BENCHMARK(BM_BareStart)->UseManualTime()->Iterations(1)->Unit(benchmark::kMillisecond);

}  // namespace
