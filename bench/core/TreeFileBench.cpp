// Storing and loading a tree of 100,000 records against writing and reading
// the same bytes with plain POSIX calls (one write, one read: the limit).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Buffer.h"
#include "core/Tree.h"
#include "core/TreeFiles.h"

namespace {

// root -> 1000 series -> 99 sweeps each: 100,001 records of 64 bytes.
constexpr int kSeries = 1000;
constexpr int kSweeps = 99;
const int32_t kSizes[3] = {64, 64, 64};

std::string FilePath(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

TreeHandle BuildTree() {
  InitModule_Buffer();
  InitModule_TreeFiles();
  TreeHandle t = Define_Tree("/BenchTree", 3, kSizes, kSizes, nullptr, nullptr, nullptr);
  void* root = Create_Tree(t, nullptr);
  for (int s = 0; s < kSeries; ++s) {
    void* series = Create_Tree(t, root);
    std::memset(series, s & 0xFF, 64);
    for (int w = 0; w < kSweeps; ++w) std::memset(Create_Tree(t, series), w, 64);
  }
  return t;
}

void BM_TreeStore(benchmark::State& state) {
  TreeHandle t = BuildTree();
  const std::string path = FilePath("galvora-bench.tree");
  for (auto _ : state) {
    if (Store_TreeFiles(StrIn::C(path.c_str()), nullptr, t, true) != 0) state.SkipWithError(Error_Tree);
  }
  state.SetBytesProcessed(state.iterations() * t->storedLength);
  Shutdown_Tree(t);
}
BENCHMARK(BM_TreeStore)->Unit(benchmark::kMillisecond);

void BM_TreeLoad(benchmark::State& state) {
  TreeHandle t = BuildTree();
  const std::string path = FilePath("galvora-bench.tree");
  Store_TreeFiles(StrIn::C(path.c_str()), nullptr, t, true);
  const int64_t bytes = t->storedLength;
  Shutdown_Tree(t);
  for (auto _ : state) {
    TreeHandle back = Define_Tree("/BenchBack", 3, kSizes, kSizes, nullptr, nullptr, nullptr);
    int32_t levels;
    int32_t sizes[3];
    void* root = nullptr;
    if (Load_TreeFiles(StrIn::C(path.c_str()), nullptr, back, levels, sizes, root) != 0)
      state.SkipWithError(Error_Tree);
    Shutdown_Tree(back);
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_TreeLoad)->Unit(benchmark::kMillisecond);

// The same number of bytes in one write and one read.
constexpr size_t kFileBytes = 8 + 3 * 4 + (1 + kSeries + kSeries * kSweeps) * (64 + 4);

void BM_PlainWrite(benchmark::State& state) {
  std::vector<char> image(kFileBytes, 'x');
  const std::string path = FilePath("galvora-bench.raw");
  for (auto _ : state) {
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    benchmark::DoNotOptimize(write(fd, image.data(), image.size()));
    close(fd);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFileBytes));
}
BENCHMARK(BM_PlainWrite)->Unit(benchmark::kMillisecond);

void BM_PlainRead(benchmark::State& state) {
  std::vector<char> image(kFileBytes, 'x');
  const std::string path = FilePath("galvora-bench.raw");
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
BENCHMARK(BM_PlainRead)->Unit(benchmark::kMillisecond);

}  // namespace
