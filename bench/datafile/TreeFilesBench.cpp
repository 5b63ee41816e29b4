// Storing all trees of a data file of 100,000 traces: as separate files
// (each through a crash-safe save) and packed into the bundle behind the
// samples (tree bytes, then the header), against writing the same bytes
// with plain POSIX calls into as many files, each flushed to the disk as the
// stores do (the limit).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <filesystem>
#include <string>
#include <vector>

#include "bench/Records.h"
#include "core/Buffer.h"
#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "datafile/AmplTree.h"
#include "datafile/FileIO.h"
#include "datafile/TreeTools.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace {

// Builds a new data file of 100,000 traces and times three ways of writing its trees: as separate
// files, packed into the bundle, and as plain POSIX writes of the same sizes. Build starts the
// modules, silences the output hooks, fills the trees and writes 1 MB of samples after the header.
// The bundle and raw benchmarks first store the trees once as separate files, so that TreeBytes or
// file_size can measure them. Each benchmark deletes the current trees when it is done.
constexpr int kSeries = 100;
constexpr int kSweeps = 10;
constexpr int kTraces = 100;  // 100 x 10 x 100 = 100,000 traces

std::string Folder() {
  // One fixed folder under the system temporary directory, created if missing. It is returned with
  // a trailing slash so that file names can be appended directly.
  const auto dir = std::filesystem::temp_directory_path() / "galvora-treefiles-bench";
  std::filesystem::create_directories(dir);
  return dir.string() + "/";
}

// Discards any text sent to the output hooks, so that building and storing print nothing.
void Quiet(const char*) {}

// The trees of a new data file with 100 series, each with its stimulus
// sequence and amplifier record, opened for writing with 1 MB of samples.
bool Build(const std::string& path) {
  InitModule_Buffer();
  InitModule_TreeFiles();
  InitModule_SetupProcs();
  InitModule_FileIO();
  WriteLine_Hooks = Quiet;
  WriteString_Hooks = Quiet;
  WriteAlertLine_Hooks = Quiet;
  FileTrees& t = CurrTree_TreeTools;
  // Clears the trees a previous benchmark left in CurrTree_TreeTools before new ones are made.
  DeleteTrees_TreeTools(t);
  if (!NewTrees_Bench()) return false;
  char p[256] = {};
  Assign_Strings(p, StrIn::C(path.c_str()));
  BundleHeader h{};
  if (!OpenDataFile_FileIO(p, h, true, true)) return false;
  // Entry 1 under the pulsed root is the group that receives every series.
  auto* group = static_cast<GroupRecord*>(Get_Tree(t.PulsedRoot, 1));
  for (int s = 0; s < kSeries; ++s) {
    auto* sequence = Created<Stimulation>(t.StimTree, t.StimRoot);
    Created(t.StimTree, sequence);
    SeriesRecord* series = nullptr;
    AddSeries_TreeTools(t.PulsedTree, group, series, 0);
    // Series and amplifier record are linked through the same series count, which SeriesNumber
    // copies below.
    series->AmplStateSeries = series->SeriesCount;
    auto* ampl = Created<AmplSeriesRecord>(t.AmplTree, t.AmplRoot);
    ampl->SeriesNumber = series->SeriesCount;
    Created(t.AmplTree, ampl);
    for (int w = 0; w < kSweeps; ++w) {
      SweepRecord* sweep = nullptr;
      AddSweep_TreeTools(t.PulsedTree, series, sweep, 0);
      // Counts from 1, matching the single stimulation sequence created in each series' pass.
      sweep->StimCount = s + 1;
      for (int r = 0; r < kTraces; ++r) {
        TraceRecord* trace = nullptr;
        AddTrace_TreeTools(t.PulsedTree, sweep, trace, 0);
        trace->DataPoints = 1000;
      }
    }
  }
  // 1 MB of filler samples (0x11), written directly after the header.
  std::vector<char> samples(1 << 20, 0x11);
  int32_t n = static_cast<int32_t>(samples.size());
  if (!SetPosition_IOBytes(t.DataFile, 0, kHeaderSize_DataFile) ||
      !Write_IOBytes(t.DataFile, n, samples.data()))
    return false;
  // The tree data goes after the header and the samples, that is, at kHeaderSize_DataFile +
  // 1,048,576.
  t.StartPosition = kHeaderSize_DataFile + n;
  State_StimBase.StoreData = true;
  State_StimBase.Interactive = false;
  return true;
}

int64_t TreeBytes(const std::string& path) {
  int64_t n = 0;
  for (const char* e : {".pul", ".pgf", ".amp", ".mrk"}) {
    std::error_code ec;
    // Replaces the four-character extension (".dat") with each tree extension. A missing file sets
    // ec and adds nothing.
    const auto size = std::filesystem::file_size(path.substr(0, path.size() - 4) + e, ec);
    if (!ec) n += static_cast<int64_t>(size);
  }
  return n;
}

void BM_TreesAsSeparateFiles(benchmark::State& state) {
  const std::string path = Folder() + "Separate.dat";
  if (!Build(path)) return state.SkipWithError("build");
  Settings_Setup.UseBundle = false;
  for (auto _ : state)
    if (!DoStoreTreeFiles_FileIO(false)) state.SkipWithError("store");
  // The byte count is taken after the loop, from the tree files that the stores just wrote.
  state.SetBytesProcessed(state.iterations() * TreeBytes(path));
  DeleteTrees_TreeTools(CurrTree_TreeTools);
}
BENCHMARK(BM_TreesAsSeparateFiles)->Unit(benchmark::kMillisecond);

void BM_TreesPackedIntoBundle(benchmark::State& state) {
  const std::string path = Folder() + "Bundle.dat";
  if (!Build(path)) return state.SkipWithError("build");
  // One store as separate files, so that TreeBytes has files to measure. The bundle is credited
  // with those same tree bytes.
  if (!DoStoreTreeFiles_FileIO(false)) return state.SkipWithError("store");
  const int64_t bytes = TreeBytes(path);
  Settings_Setup.UseBundle = true;
  for (auto _ : state)
    if (!DoStoreTreeFiles_FileIO(true)) state.SkipWithError("bundle");
  state.SetBytesProcessed(state.iterations() * bytes);
  DeleteTrees_TreeTools(CurrTree_TreeTools);
}
BENCHMARK(BM_TreesPackedIntoBundle)->Unit(benchmark::kMillisecond);

// The same bytes in four files, one write and one fsync each.
void BM_RawWriteOfTheSameBytes(benchmark::State& state) {
  const std::string path = Folder() + "Raw.dat";
  if (!Build(path)) return state.SkipWithError("build");
  if (!DoStoreTreeFiles_FileIO(false)) return state.SkipWithError("store");
  std::vector<int64_t> sizes;
  for (const char* e : {".pul", ".pgf", ".amp", ".mrk"})
    sizes.push_back(static_cast<int64_t>(std::filesystem::file_size(path.substr(0, path.size() - 4) + e)));
  DeleteTrees_TreeTools(CurrTree_TreeTools);
  int64_t total = 0;
  for (int64_t s : sizes) total += s;
  // One buffer holding every file's bytes, sliced in order by sizes with p.
  std::vector<char> bytes(static_cast<size_t>(total), 0x22);
  for (auto _ : state) {
    const char* p = bytes.data();
    for (size_t i = 0; i < sizes.size(); ++i) {
      const std::string name = Folder() + "raw" + std::to_string(i);
      const int fd = ::open(name.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
      // Any failing step marks the benchmark, but the loop still closes a valid descriptor and
      // advances p.
      if (fd < 0 || ::write(fd, p, static_cast<size_t>(sizes[i])) != sizes[i] || ::fsync(fd) != 0)
        state.SkipWithError("write");
      if (fd >= 0) ::close(fd);
      p += sizes[i];
    }
  }
  state.SetBytesProcessed(state.iterations() * total);
}
BENCHMARK(BM_RawWriteOfTheSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace
