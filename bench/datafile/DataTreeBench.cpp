// Storing and loading a data tree of 100,000 traces (about 51 MB) through
// the record converters, against writing and reading the same number of
// bytes with plain POSIX calls (one write, one read: the limit).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/Records.h"
#include "core/Buffer.h"
#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "datafile/PulsedFile.h"
#include "datafile/TreeTools.h"
#include "state/SetupProcs.h"

namespace {

constexpr int kSeries = 100;
constexpr int kSweeps = 10;
constexpr int kTraces = 100;  // per sweep: 100 x 10 x 100 = 100,000 traces

std::string FilePath(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

// Each call defines a fresh tree with the pulsed levels, sizes and record converters. The load
// benchmark defines one under its own name each iteration, so one iteration's tree is never reused
// by the next.
TreeHandle Define(const char* name) {
  return Define_Tree(StrIn::C(name), kLevels_Pulsed, RamSizes_Pulsed, FileSizes_PulsedFile,
                     FileToRam_PulsedFile, RamToFile_PulsedFile, RecordInit_PulsedFile);
}

// Builds one root and one group, then 100 series of 10 sweeps of 100 traces each. DataPoints runs
// from 1000 to 1099 within a sweep, so the trace records the converters write are not all alike.
TreeHandle BuildTree() {
  InitModule_Buffer();
  InitModule_TreeFiles();
  InitModule_SetupProcs();
  InitModule_TreeTools();
  TreeHandle t = Define("/BenchPulsed");
  RootRecord* root = Created<RootRecord>(t, nullptr);
  GroupRecord* group = nullptr;
  AddGroup_TreeTools(t, root, group, 1, 0);
  for (int s = 0; s < kSeries; ++s) {
    SeriesRecord* series = nullptr;
    AddSeries_TreeTools(t, group, series, 0);
    for (int w = 0; w < kSweeps; ++w) {
      SweepRecord* sweep = nullptr;
      AddSweep_TreeTools(t, series, sweep, 0);
      for (int r = 0; r < kTraces; ++r) {
        TraceRecord* trace = nullptr;
        AddTrace_TreeTools(t, sweep, trace, 0);
        trace->DataPoints = 1000 + r;
        trace->XInterval = 1e-4;
      }
    }
  }
  return t;
}

// The expected stored length: three fixed sizes, each record's file size per level, and 4 bytes
// for every record counted. That is 2 records above the series, plus per series 1 + 10 × (1 +
// 100). Worked through: 812 + 100 × (1728 + 10 × 51,552) + 4 × 101,102 = 52,130,020 bytes.
constexpr size_t kFileBytes =
    28 + 640 + 144 + kSeries * (1728 + kSweeps * (352 + kTraces * 512)) +
    4 * (2 + kSeries * (1 + kSweeps * (1 + kTraces)));

void BM_DataTreeStore(benchmark::State& state) {
  TreeHandle t = BuildTree();
  const std::string path = FilePath("galvora-bench.pul");
  for (auto _ : state) {
    if (Store_TreeFiles(StrIn::C(path.c_str()), nullptr, t, true) != 0)
      state.SkipWithError(Error_Tree);
  }
  // A change in any record's file size shows up here as an error rather than as a quietly wrong
  // throughput.
  if (t->storedLength != static_cast<int32_t>(kFileBytes)) state.SkipWithError("size");
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFileBytes));
  Shutdown_Tree(t);
}
BENCHMARK(BM_DataTreeStore)->Unit(benchmark::kMillisecond);

void BM_DataTreeLoad(benchmark::State& state) {
  TreeHandle t = BuildTree();
  const std::string path = FilePath("galvora-bench.pul");
  // The file is stored once and the tree shut down before timing, so the loop measures the load
  // alone.
  Store_TreeFiles(StrIn::C(path.c_str()), nullptr, t, true);
  Shutdown_Tree(t);
  for (auto _ : state) {
    TreeHandle back = Define("/BenchPulsedBack");
    int32_t levels;
    int32_t sizes[5];
    void* root = nullptr;
    if (Load_TreeFiles(StrIn::C(path.c_str()), nullptr, back, levels, sizes, root) != 0)
      state.SkipWithError(Error_Tree);
    // Shutting down each loaded tree keeps the loaded trees from piling up across iterations.
    Shutdown_Tree(back);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFileBytes));
}
BENCHMARK(BM_DataTreeLoad)->Unit(benchmark::kMillisecond);

void BM_DataTreePlainWrite(benchmark::State& state) {
  // A buffer of exactly the tree file's length, so both plain benchmarks move the same byte count
  // as the tree ones.
  std::vector<char> image(kFileBytes, 'x');
  const std::string path = FilePath("galvora-bench.raw");
  for (auto _ : state) {
    // O_TRUNC makes each iteration write a new file rather than overwrite one in place. The write
    // result goes to DoNotOptimize so the call is kept.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    benchmark::DoNotOptimize(write(fd, image.data(), image.size()));
    close(fd);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFileBytes));
}
BENCHMARK(BM_DataTreePlainWrite)->Unit(benchmark::kMillisecond);

void BM_DataTreePlainRead(benchmark::State& state) {
  std::vector<char> image(kFileBytes, 'x');
  const std::string path = FilePath("galvora-bench.raw");
  // The raw file is written once before timing. Each iteration then reopens it and takes
  // everything in one read call.
  int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  benchmark::DoNotOptimize(write(fd, image.data(), image.size()));
  close(fd);
  for (auto _ : state) {
    fd = open(path.c_str(), O_RDONLY);
    benchmark::DoNotOptimize(read(fd, image.data(), image.size()));
    close(fd);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFileBytes));
}
BENCHMARK(BM_DataTreePlainRead)->Unit(benchmark::kMillisecond);

}  // namespace
