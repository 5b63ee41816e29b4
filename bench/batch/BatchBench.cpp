// Batch control: one round trip of a block through a polling receiver at a
// sleep interval of 0.01 s, next to the bare interval; the interpreter over
// 100,000 command lines, next to splitting the same lines into words; and a
// master's copy of a slave trace from the slave's file, next to read().
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <string>
#include <thread>
#include <vector>

#include "batch/BatchComm.h"
#include "batch/QZComm.h"
#include "batch/QZCommIO.h"
#include "core/IOBytes.h"
#include "core/IOBase.h"
#include "core/OSLayer.h"
#include "platform/PBackend.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "window/TermIO.h"

namespace {

using Clock = std::chrono::steady_clock;

void Start() {
  static const bool started = [] {
    Start_PBackend(Headless_PBackend, 640, 480);
    InitModule_TermIO();
    Initialize_IOBase();
    InitSettings_SetupProcs(false);
    return true;
  }();
  (void)started;
}

void PutBlock(const std::string& path, int32_t sig, const char* line) {
  char text[64];
  const int n = std::snprintf(text, sizeof text, "+%08d\n%s\n", sig, line);
  if (FILE* f = std::fopen(path.c_str(), "r+b")) {
    std::fwrite(text, 1, size_t(n), f);
    std::fclose(f);
  }
}

// The answer's header, read as a controller reads it.
int32_t AnswerSignature(const std::string& path) {
  char head[10] = {};
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    const size_t n = std::fread(head, 1, 9, f);
    std::fclose(f);
    if (n == 9 && head[0] == '+') return std::atoi(head + 1);
  }
  return -1;
}

// A block of "Query" written right after a pass of the receiver, the
// receiver's passes run as fast as a main loop runs them, until the answer
// header is there.
void BM_BatchRoundTrip(benchmark::State& state) {
  Start();
  const std::string folder = "/tmp/galvora_bench_batch_" + std::to_string(getpid()) + "/";
  mkdir(folder.c_str(), 0700);
  const std::string in = folder + "VxNBatch.In", out = folder + "VxNBatch.Out";
  if (FILE* f = std::fopen(in.c_str(), "wb")) {
    std::fputs("+00000000\nStarted\n", f);
    std::fclose(f);
  }
  InitModules_QZComm();
  WriteToTermIO_BatchComm = false;
  Settings_Setup.BatchCommKind = 1;
  Settings_Setup.BatchCommPolling = true;
  Assign_Strings(Settings_Setup.BatchCommPath, StrIn::C(folder.c_str()));
  State_StimBase.BatchActive = true;
  if (!Startup_QZComm()) state.SkipWithError("no start");
  SetSleep_BatchComm(0.01);
  // One block answered first, untimed.
  int32_t sig = 2;
  PutBlock(in, sig, "Query");
  for (const auto limit = Clock::now() + std::chrono::seconds(5); Clock::now() < limit;)
    if (Process_QZComm() && AnswerSignature(out) == sig) break;
  for (auto _ : state) {
    // Right behind the pass that answered the last block: the next pass is
    // a whole interval away.
    sig += 2;
    PutBlock(in, sig, "Query");
    const auto start = Clock::now();
    const auto limit = start + std::chrono::seconds(5);
    while (Clock::now() < limit) {
      if (Process_QZComm() && AnswerSignature(out) == sig) break;
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
  Close_QZComm();
  rmdir(folder.c_str());
}
BENCHMARK(BM_BatchRoundTrip)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

// The reference: the sleep interval itself.
void BM_BatchSleepInterval(benchmark::State& state) {
  for (auto _ : state) {
    const auto start = Clock::now();
    while (Clock::now() - start < std::chrono::milliseconds(10)) {
    }
    state.SetIterationTime(std::chrono::duration<double>(Clock::now() - start).count());
  }
}
BENCHMARK(BM_BatchSleepInterval)->UseManualTime()->Unit(benchmark::kMillisecond)->Iterations(50);

const std::vector<std::string>& Lines() {
  static const std::vector<std::string> lines = [] {
    const char* kinds[] = {"SetValue 3 1.5", "Query", "Reply_Value 12:30:00", "GetTime", "Nonsense 1 2",
                           "ConnectionIdentify", "SetSleep 0.1", "acknowledged"};
    std::vector<std::string> v;
    for (int i = 0; i < 100000; ++i) v.emplace_back(kinds[i % 8]);
    return v;
  }();
  return lines;
}

void BM_BatchInterpreter(benchmark::State& state) {
  Start();
  InitModules_QZComm();
  Connection_BatchComm.Polling = true;
  for (auto _ : state) {
    for (const std::string& line : Lines()) {
      SetLine_BatchComm(StrIn(line.c_str(), int32_t(line.size())));
      benchmark::DoNotOptimize(ProcessNextCommand_56(Process_QZCommands_16));
      benchmark::DoNotOptimize(OutputString_BatchComm[0]);
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Lines().size()));
}
BENCHMARK(BM_BatchInterpreter)->Unit(benchmark::kMillisecond);

// The reference: the same lines cut into their words.
void BM_BatchSplitWords(benchmark::State& state) {
  std::vector<std::string> words;
  for (auto _ : state) {
    for (const std::string& line : Lines()) {
      words.clear();
      size_t i = 0;
      while (i < line.size()) {
        while (i < line.size() && line[i] == ' ') ++i;
        const size_t start = i;
        while (i < line.size() && line[i] != ' ') ++i;
        if (i > start) words.emplace_back(line, start, i - start);
      }
      benchmark::DoNotOptimize(words.data());
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Lines().size()));
}
BENCHMARK(BM_BatchSplitWords)->Unit(benchmark::kMillisecond);

}  // namespace

// A slave trace of 10^6 4-byte reals copied from the slave's data file, as
// the master copies it after each sweep, next to read() of the same bytes.
constexpr int32_t kSlavePoints = 1000000;

const std::string& SlaveFile() {
  static const std::string path = [] {
    char folder[] = "/tmp/galvora-bench-XXXXXX";
    const std::string p = std::string(mkdtemp(folder)) + "/Slave.dat";
    std::vector<float> samples(size_t(kSlavePoints) + 64, 1.5f);
    if (FILE* f = std::fopen(p.c_str(), "wb")) {
      std::fwrite(samples.data(), sizeof(float), samples.size(), f);
      std::fclose(f);
    }
    return p;
  }();
  return path;
}

void BM_SlaveTraceCopy(benchmark::State& state) {
  Start();
  IOHandle file;
  if (!Open_IOBytes(StrIn::C(SlaveFile().c_str()), nullptr, IORead | IOShared, file)) {
    state.SkipWithError("no slave file");
    return;
  }
  SlaveTraceInfo entry{};
  entry.DataPoints = kSlavePoints;
  entry.FileOffset = 256;
  entry.DataFormat = 2;
  entry.LittleEndian = IsLittleEndian();
  std::vector<float> samples(static_cast<size_t>(kSlavePoints), 0.0f);
  for (auto _ : state) {
    if (!ReadSlaveSamples_QZCommIO(file, entry, samples.data())) state.SkipWithError("read failed");
    benchmark::DoNotOptimize(samples.data());
  }
  Close_IOBytes(file);
}
BENCHMARK(BM_SlaveTraceCopy)->Unit(benchmark::kMillisecond);

void BM_SlaveTraceRead(benchmark::State& state) {
  const int fd = open(SlaveFile().c_str(), O_RDONLY);
  std::vector<float> samples(static_cast<size_t>(kSlavePoints), 0.0f);
  for (auto _ : state) {
    size_t done = 0;
    const size_t want = samples.size() * sizeof(float);
    while (done < want) {
      const ssize_t n = pread(fd, reinterpret_cast<char*>(samples.data()) + done, want - done, off_t(256 + done));
      if (n <= 0) break;
      done += size_t(n);
    }
    benchmark::DoNotOptimize(samples.data());
  }
  close(fd);
}
BENCHMARK(BM_SlaveTraceRead)->Unit(benchmark::kMillisecond);
