// The cost per series of loading a data tree (what opening a data file does
// for each series: its records taken into the buffer heap) at 1,000 and at
// 16,000 series of one sweep with two traces. Opening is linear in the
// file's size when the two costs per series are alike (the report sets
// the larger file's cost per series against the smaller one's).
#include <benchmark/benchmark.h>

#include <filesystem>
#include <string>

#include "bench/Records.h"
#include "core/Buffer.h"
#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "datafile/PulsedFile.h"
#include "datafile/TreeTools.h"
#include "state/SetupProcs.h"

namespace {

TreeHandle Define(const char* name) {
  return Define_Tree(StrIn::C(name), kLevels_Pulsed, RamSizes_Pulsed, FileSizes_PulsedFile,
                     FileToRam_PulsedFile, RamToFile_PulsedFile, RecordInit_PulsedFile);
}

// A stored data tree of n series; its path.
std::string StoredTree(int32_t n) {
  InitModule_Buffer();
  InitModule_TreeFiles();
  InitModule_SetupProcs();
  InitModule_TreeTools();
  const std::string path =
      (std::filesystem::temp_directory_path() / ("galvora-bench-open-" + std::to_string(n) + ".pul"))
          .string();
  TreeHandle t = Define("/BenchOpenStore");
  RootRecord* root = Created<RootRecord>(t, nullptr);
  GroupRecord* group = nullptr;
  AddGroup_TreeTools(t, root, group, 1, 0);
  for (int32_t s = 0; s < n; ++s) {
    SeriesRecord* series = nullptr;
    AddSeries_TreeTools(t, group, series, 0);
    SweepRecord* sweep = nullptr;
    AddSweep_TreeTools(t, series, sweep, 0);
    for (int32_t r = 0; r < 2; ++r) {
      TraceRecord* trace = nullptr;
      AddTrace_TreeTools(t, sweep, trace, 0);
      trace->DataPoints = 1000;
      trace->XInterval = 1e-4;
    }
  }
  Store_TreeFiles(StrIn::C(path.c_str()), nullptr, t, true);
  Shutdown_Tree(t);
  return path;
}

// Argument: the number of series.
void BM_OpenSeries(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  static std::string paths[2];
  std::string& path = paths[n > 1000 ? 1 : 0];
  if (path.empty()) path = StoredTree(n);
  for (auto _ : state) {
    TreeHandle back = Define("/BenchOpenLoad");
    int32_t levels;
    int32_t sizes[5];
    void* root = nullptr;
    if (Load_TreeFiles(StrIn::C(path.c_str()), nullptr, back, levels, sizes, root) != 0)
      state.SkipWithError(Error_Tree);
    Shutdown_Tree(back);
  }
  state.SetItemsProcessed(state.iterations() * n);  // series per second
}

}  // namespace

BENCHMARK(BM_OpenSeries)->Arg(1000)->Arg(16000)->Unit(benchmark::kMillisecond);
