// Batch control: one round trip of a block through a polling receiver at a
// sleep interval of 0.01 s, next to the bare interval; the interpreter over
// 100,000 command lines, next to splitting the same lines into words and
// next to that split with the commands' own plain work; and a
// master's copy of a slave trace from the slave's file, next to read().
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <cstring>
#include <ctime>
#include <cstdio>
#include <string>
#include <string_view>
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

// The words of a line, between blanks: the reference's whole work and the
// floor's first step alike.
void SplitWords(const std::string& line, std::vector<std::string>& words) {
  words.clear();
  size_t i = 0;
  while (i < line.size()) {
    while (i < line.size() && line[i] == ' ') ++i;
    const size_t start = i;
    while (i < line.size() && line[i] != ' ') ++i;
    if (i > start) words.emplace_back(line, start, i - start);
  }
}

// The reference: the same lines cut into their words.
void BM_BatchSplitWords(benchmark::State& state) {
  std::vector<std::string> words;
  for (auto _ : state) {
    for (const std::string& line : Lines()) {
      SplitWords(line, words);
      benchmark::DoNotOptimize(words.data());
    }
  }
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Lines().size()));
}
BENCHMARK(BM_BatchSplitWords)->Unit(benchmark::kMillisecond);

// The floor of the interpreter: the same lines cut into their words, and
// then only what their commands must do in the plainest code, with none of
// the program's: the first number of a line read as a time of day or a real
// (the value a protocol may ask for afterwards), each command's arguments
// read once, the clock read, and the reply texts written.
double PlainNumber(std::string_view word) {
  double value = 0.0;
  if (word.size() >= 8 && word[2] == ':' && word[5] == ':') {
    int h = 0, m = 0, sec = 0;
    std::from_chars(word.data(), word.data() + 2, h);
    std::from_chars(word.data() + 3, word.data() + 5, m);
    std::from_chars(word.data() + 6, word.data() + 8, sec);
    return 3600.0 * h + 60.0 * m + sec;
  }
  std::from_chars(word.data(), word.data() + word.size(), value);
  return value;
}

char* PutTwo(char* p, int64_t v) {
  *p++ = char('0' + v / 10);
  *p++ = char('0' + v % 10);
  return p;
}

void BM_BatchPlainCommands(benchmark::State& state) {
  std::vector<std::string> words;
  char reply[256];
  double lastValue = 0.0, values[16] = {};
  double sleep = 0.01;
  for (auto _ : state) {
    for (const std::string& line : Lines()) {
      SplitWords(line, words);
      reply[0] = 0;
      if (words.empty()) continue;
      const std::string_view command = words[0];
      for (size_t w = 1; w < words.size(); ++w)
        if (words[w][0] >= '0' && words[w][0] <= '9') {
          lastValue = PlainNumber(words[w]);
          break;
        }
      const auto put = [&reply](const char* text) { std::strcpy(reply, text); };
      if (command == "Query") {
        put("Reply_Query_Idle");
      } else if (command == "SetValue" && words.size() >= 3) {
        int index = 0;
        std::from_chars(words[1].data(), words[1].data() + words[1].size(), index);
        values[index & 15] = PlainNumber(words[2]);
        put("Reply_SetValue  Done");
      } else if (command == "GetTime") {
        timespec t;
        clock_gettime(CLOCK_REALTIME, &t);
        const int64_t ms = int64_t(t.tv_sec % 86400) * 1000 + t.tv_nsec / 1000000;
        char* p = reply;
        std::memcpy(p, "Time ", 5);
        p = PutTwo(p + 5, ms / 3600000);
        *p++ = ':';
        p = PutTwo(p, ms / 60000 % 60);
        *p++ = ':';
        p = PutTwo(p, ms / 1000 % 60);
        *p++ = '.';
        p = std::to_chars(p, p + 4, ms % 1000).ptr;
        *p = 0;
      } else if (command == "ConnectionIdentify") {
        char* p = reply;
        const auto text = [&p](const char* t) {
          const size_t n = std::strlen(t);
          std::memcpy(p, t, n);
          p += n;
        };
        text("ConnectionProperties Receiver, Polling, Connections= ");
        p = std::to_chars(p, p + 12, 1).ptr;
        text(", Target= ");
        p = std::to_chars(p, p + 12, 1).ptr;
        text(", Sleep= ");
        p = std::to_chars(p, p + 24, sleep).ptr;
        *p = 0;
      } else if (command == "SetSleep" && words.size() >= 2) {
        sleep = PlainNumber(words[1]);
      } else if (command.substr(0, 6) == "Reply_" || command == "acknowledged") {
      } else {
        put("error_not_found");
      }
      benchmark::DoNotOptimize(reply[0]);
      benchmark::DoNotOptimize(lastValue);
    }
  }
  benchmark::DoNotOptimize(values[0]);
  state.SetItemsProcessed(int64_t(state.iterations()) * int64_t(Lines().size()));
}
BENCHMARK(BM_BatchPlainCommands)->Unit(benchmark::kMillisecond);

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
