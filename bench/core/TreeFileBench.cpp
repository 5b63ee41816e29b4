// Storing and loading a tree of 100,000 records against writing and reading
// the same bytes with plain POSIX calls (one write, one read: the limit).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/Records.h"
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
  void* root = Created(t, nullptr);
  for (int s = 0; s < kSeries; ++s) {
    void* series = Created(t, root);
    std::memset(series, s & 0xFF, 64);
    for (int w = 0; w < kSweeps; ++w) std::memset(Created(t, series), w, 64);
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

// The same bytes saved as a whole-file save must be: into a temporary,
// flushed to the disk, renamed over the old file, the folder flushed. This
// is the floor of Store_TreeFiles, which saves that way.
void BM_SafeSaveWrite(benchmark::State& state) {
  std::vector<char> image(kFileBytes, 'x');
  const std::string path = FilePath("galvora-bench.raw");
  const std::string temp = path + ".tmp";
  const std::string folder = std::filesystem::temp_directory_path().string();
  for (auto _ : state) {
    int fd = open(temp.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    benchmark::DoNotOptimize(write(fd, image.data(), image.size()));
    fsync(fd);
    close(fd);
    rename(temp.c_str(), path.c_str());
    int dir = open(folder.c_str(), O_RDONLY | O_DIRECTORY);
    fsync(dir);
    close(dir);
  }
  state.SetBytesProcessed(state.iterations() * static_cast<int64_t>(kFileBytes));
}
BENCHMARK(BM_SafeSaveWrite)->Unit(benchmark::kMillisecond);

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

// The honest floor of a load: the stored tree file in one read, then one
// pass that parses its record blocks (image, child count, children) into
// records laid out one after the other.
struct Parsed {
  const uint8_t* at;
  const uint8_t* end;
  uint8_t* out;
};

bool ParseBlock(Parsed& p, int level, const int32_t* sizes, int levels) {
  const int32_t size = sizes[level];
  if (p.end - p.at < size + 4) return false;
  std::memcpy(p.out, p.at, static_cast<size_t>(size));
  p.out += size;
  p.at += size;
  int32_t children;
  std::memcpy(&children, p.at, 4);
  p.at += 4;
  if (children > 0 && level + 1 >= levels) return false;
  for (int32_t i = 0; i < children; ++i)
    if (!ParseBlock(p, level + 1, sizes, levels)) return false;
  return true;
}

void BM_ReadAndParse(benchmark::State& state) {
  TreeHandle t = BuildTree();
  const std::string path = FilePath("galvora-bench.tree");
  Store_TreeFiles(StrIn::C(path.c_str()), nullptr, t, true);
  const int64_t bytes = t->storedLength;
  Shutdown_Tree(t);
  std::vector<uint8_t> image(static_cast<size_t>(bytes));
  std::vector<uint8_t> records(static_cast<size_t>(bytes));
  for (auto _ : state) {
    int fd = open(path.c_str(), O_RDONLY);
    benchmark::DoNotOptimize(read(fd, image.data(), image.size()));
    close(fd);
    int32_t levels, sizes[3];
    std::memcpy(&levels, image.data() + 4, 4);
    std::memcpy(sizes, image.data() + 8, 12);
    Parsed p{image.data() + 20, image.data() + image.size(), records.data()};
    if (levels != 3 || !ParseBlock(p, 0, sizes, levels)) state.SkipWithError("parse");
    benchmark::DoNotOptimize(records.data());
  }
  state.SetBytesProcessed(state.iterations() * bytes);
}
BENCHMARK(BM_ReadAndParse)->Unit(benchmark::kMillisecond);

}  // namespace
