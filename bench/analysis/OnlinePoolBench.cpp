// Loading and saving the analysis pool against the honest limit: a pool of
// 100 methods of 50 functions each (about 1.5 MB) loaded from its ".onl"
// file against a plain read of the same bytes, and stored into it against a
// plain write of the same bytes with its flush and rename. Aim: within 2x
// ("ratio" of the pool benchmarks is their time over the plain one's,
// measured in turns; "least_cpu_ratio" sets the least processor time of a
// turn against the plain one's, which a shared machine disturbs least, and
// "least_cpu_us" and "plain_least_cpu_us" give those two times; the report
// pairs them with the plain ones).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <chrono>
#include <ctime>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/OnlineFill.h"
#include "analysis/OnlineProcs.h"
#include "core/Hooks.h"
#include "core/TreeFiles.h"
#include "platform/PBackend.h"
#include "platform/PScreen.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace {

void Quiet(const char*) {}

struct Pool {
  std::string file, plain;
  std::vector<char> bytes;
  double readSeconds = 0, writeSeconds = 0;
  Pool() {
    // The graph benchmarks of this program keep their windows open on the
    // screen they found: starting a new one would free those windows.
    if (ScreenRect_PScreen().right <= 0) Start_PBackend(Headless_PBackend, 640, 480);
    InitModule_SetupProcs();
    InitModule_OnlineFill();
    InitModule_OnlineProcs();
    WriteLine_Hooks = Quiet;
    WriteAlertLine_Hooks = Quiet;
    State_StimBase.Interactive = false;
    const std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/";
    file = dir + "galvora-poolbench-" + std::to_string(getpid()) + ".onl";
    plain = file + ".plain";
    Assign_Strings(Settings_Setup.OnlineFile, "");
    LoadDefault_OnlineProcs();
    for (int m = 0; m < 100; ++m) {
      if (m > 0) AllocateOnline_OnlineProcs();
      for (int f = 1; f < 50; ++f) {
        auto* fn = static_cast<OnlineFunction*>(Create_Tree(OnlinePool_OnlineBase, OnlineMethod_OnlineBase));
        FillDefaultFunction_OnlineProcs(fn, uint8_t(f % 30));
      }
    }
    Store_TreeFiles(StrIn::C(file.c_str()), CipherKey{}, MasterPool_OnlineBase, true);
    FILE* in = std::fopen(file.c_str(), "rb");
    bytes.resize(4 << 20);
    bytes.resize(std::fread(bytes.data(), 1, bytes.size(), in));
    std::fclose(in);
    Assign_Strings(Settings_Setup.OnlineFile, StrIn::C(file.c_str()));
  }
  ~Pool() {
    std::remove(file.c_str());
    std::remove(plain.c_str());
  }
};

Pool& P() {
  static Pool pool;
  return pool;
}

// What a program that only wants the bytes does: open, learn the length,
// a buffer that is not cleared first (the loader clears none either), one
// read, close. The file's pages are as warm as for the load just before.
void PlainRead(const Pool& p) {
  const int fd = open(p.file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  fstat(fd, &st);
  std::unique_ptr<char[]> buffer(new char[static_cast<size_t>(st.st_size)]);
  benchmark::DoNotOptimize(read(fd, buffer.get(), static_cast<size_t>(st.st_size)));
  benchmark::ClobberMemory();
  close(fd);
}

void PlainWrite(const Pool& p) {
  const std::string temp = p.plain + ".tmp";
  const int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  benchmark::DoNotOptimize(write(fd, p.bytes.data(), p.bytes.size()));
  fsync(fd);
  close(fd);
  std::rename(temp.c_str(), p.plain.c_str());
}

template <typename F>
double Seconds(F f) {
  const auto t0 = std::chrono::steady_clock::now();
  f();
  return std::chrono::duration<double>(std::chrono::steady_clock::now() - t0).count();
}

double CpuNow() {
  timespec t;
  clock_gettime(CLOCK_THREAD_CPUTIME_ID, &t);
  return double(t.tv_sec) + 1e-9 * double(t.tv_nsec);
}

// Wall and processor time of f, the processor time kept at its least.
struct Timed {
  double wall = 0, leastCpu = 1e30;
  template <typename F>
  void Add(F f) {
    const double c0 = CpuNow();
    wall += Seconds(f);
    const double c = CpuNow() - c0;
    if (c < leastCpu) leastCpu = c;
  }
};

void BM_PoolPlainRead(benchmark::State& state) {
  Pool& p = P();
  for (auto _ : state) PlainRead(p);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.bytes.size()));
}
BENCHMARK(BM_PoolPlainRead)->Unit(benchmark::kMillisecond);

void BM_LoadPool(benchmark::State& state) {
  Pool& p = P();
  Timed own, plain;
  for (auto _ : state) {
    own.Add([] { Load_OnlineProcs(false); });
    state.PauseTiming();
    plain.Add([&] { PlainRead(p); });
    state.ResumeTiming();
  }
  state.counters["ratio"] = own.wall / plain.wall;
  state.counters["least_cpu_ratio"] = own.leastCpu / plain.leastCpu;
  state.counters["least_cpu_us"] = 1e6 * own.leastCpu;
  state.counters["plain_least_cpu_us"] = 1e6 * plain.leastCpu;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.bytes.size()));
}
BENCHMARK(BM_LoadPool)->Unit(benchmark::kMillisecond);

void BM_PoolPlainWrite(benchmark::State& state) {
  Pool& p = P();
  for (auto _ : state) PlainWrite(p);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.bytes.size()));
}
BENCHMARK(BM_PoolPlainWrite)->Unit(benchmark::kMillisecond);

void BM_SavePool(benchmark::State& state) {
  Pool& p = P();
  Timed own, plain;
  for (auto _ : state) {
    own.Add([&] { Store_TreeFiles(StrIn::C(p.file.c_str()), CipherKey{}, MasterPool_OnlineBase, true); });
    state.PauseTiming();
    plain.Add([&] { PlainWrite(p); });
    state.ResumeTiming();
  }
  state.counters["ratio"] = own.wall / plain.wall;
  state.counters["least_cpu_ratio"] = own.leastCpu / plain.leastCpu;
  state.counters["least_cpu_us"] = 1e6 * own.leastCpu;
  state.counters["plain_least_cpu_us"] = 1e6 * plain.leastCpu;
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.bytes.size()));
}
BENCHMARK(BM_SavePool)->Unit(benchmark::kMillisecond);

}  // namespace
