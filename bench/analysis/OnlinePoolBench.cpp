// Loading and saving the analysis pool against the honest limit: a pool of
// 100 methods of 50 functions each (about 1.5 MB) loaded from its ".onl"
// file against a plain read of the same bytes (and against that read with
// each record copied into a record of its own, the floor), and stored into
// it against a plain write of the same bytes with its flush and rename. Aim: within 2x
// ("ratio" of the pool benchmarks is their time over the plain one's,
// measured in turns; "least_cpu_ratio" sets the least processor time of a
// turn against the plain one's, which a shared machine disturbs least, and
// "least_cpu_us" and "plain_least_cpu_us" give those two times; the report
// pairs them with the plain ones).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstdlib>
#include <cstring>
#include <ctime>
#include <memory>
#include <cstdio>
#include <string>
#include <vector>

#include "analysis/OnlineFill.h"
#include "analysis/OnlineProcs.h"
#include "bench/Records.h"
#include "core/Hooks.h"
#include "core/TreeFiles.h"
#include "platform/PBackend.h"
#include "platform/PScreen.h"
#include "records/OnlineTree.h"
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
        auto* fn = Created<OnlineFunction>(OnlinePool_OnlineBase, OnlineMethod_OnlineBase);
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

// The floor of the load: the same read, then every record brought into a
// record of its own at its memory size, the tree's shape walked from the
// child count behind each record. The file is in this host's byte order,
// so a record's conversion is the copy of its bytes and the clearing of
// what its image does not fill; all records come from one allocation.
struct PlainWalk {
  const uint8_t* in;
  const uint8_t* end;
  int32_t levels;
  int32_t fileSize[8];
  int32_t ramSize[8];
  uint8_t* out;
  bool Record(int32_t level) {
    const int32_t f = fileSize[level], m = ramSize[level];
    if (end - in < f + 4) return false;
    std::memcpy(out, in, size_t(std::min(f, m)));
    if (m > f) std::memset(out + f, 0, size_t(m - f));
    out += (m + 7) & ~7;
    in += f;
    int32_t children = 0;
    std::memcpy(&children, in, 4);
    in += 4;
    if (children > 0 && level + 1 >= levels) return false;
    for (int32_t i = 0; i < children; ++i)
      if (!Record(level + 1)) return false;
    return true;
  }
};

void PlainReadConvert(const Pool& p) {
  const int fd = open(p.file.c_str(), O_RDONLY | O_CLOEXEC);
  struct stat st;
  fstat(fd, &st);
  const size_t length = static_cast<size_t>(st.st_size);
  std::unique_ptr<uint8_t[]> buffer(new uint8_t[length]);
  benchmark::DoNotOptimize(read(fd, buffer.get(), length));
  close(fd);
  PlainWalk walk{};
  walk.in = buffer.get() + 8;
  walk.end = buffer.get() + length;
  std::memcpy(&walk.levels, buffer.get() + 4, 4);
  walk.levels = std::min(walk.levels, kLevels_OnlineTree);
  size_t arena = 0;
  for (int32_t l = 0; l < walk.levels; ++l) {
    std::memcpy(&walk.fileSize[l], walk.in + 4 * l, 4);
    walk.ramSize[l] = RamSizes_OnlineTree[l];
    arena += (length / size_t(walk.fileSize[l] + 4) + 1) * size_t((walk.ramSize[l] + 7) & ~7);
  }
  walk.in += 4 * walk.levels;
  std::unique_ptr<uint8_t[]> records(new uint8_t[arena]);
  walk.out = records.get();
  if (!walk.Record(0)) std::abort();
  benchmark::DoNotOptimize(records.get());
  benchmark::ClobberMemory();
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

void BM_PoolPlainReadConvert(benchmark::State& state) {
  Pool& p = P();
  for (auto _ : state) PlainReadConvert(p);
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(p.bytes.size()));
}
BENCHMARK(BM_PoolPlainReadConvert)->Unit(benchmark::kMillisecond);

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
