// Loading and storing a stimulus pool (1,000 sequences of 4 channels with
// 20 segments each, and 32 sequences of 8 channels with 250 segments each):
// the pool load with its checks and the tree load alone, the pool store,
// and a raw read and write of the same bytes.
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <vector>

#include "bench/Records.h"
#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "daq/Tanq.h"
#include "daq/TanqBase.h"
#include "datafile/StimFile.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfPool.h"
#include "platform/PBackend.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace {


void RemovePoolFiles();

const std::string& PoolPath() {
  static const std::string path = [] {
    std::atexit(RemovePoolFiles);
    return "/tmp/galvora_bench_" + std::to_string(getpid()) + ".pgf";
  }();
  return path;
}
std::string RawPath() { return PoolPath() + ".raw"; }

void RemovePoolFiles() {
  std::remove(PoolPath().c_str());
  std::remove(RawPath().c_str());
}

// The pool of the benchmark's shape in memory, stored as the configured
// pool file.
void MakePool(const benchmark::State& state) {
  const int kSequences = int(state.range(0)), kChannels = int(state.range(1)), kSegments = int(state.range(2));
  static int64_t made = -1;
  const int64_t shape = (int64_t(kSequences) << 32) | (kChannels << 16) | kSegments;
  if (made == shape) return;
  if (made < 0) {
    Start_PBackend(Headless_PBackend, 1024, 768);
    InitModule_SetupProcs();
    InitModule_PgfPool();
    // The channels of an AD/DA board, so that the sequences' channels pass
    // the pool's checks (without a board every AD input is refused, and the
    // load would time the refusals).
    InitModule_TanqBase();
    SetBoardType_Tanq(TanqA_BoardKind);
    Settings_Setup.ADBoard = TanqA_BoardKind;
    State_StimBase.Interactive = false;
    State_StimBase.MaxSamplePoints = 500000;
    Assign_Strings(Settings_Setup.PgfFile, StrIn::C(PoolPath().c_str()));
  }
  made = shape;
  GenDefPool_PgfPool();
  for (int i = 0; i < kSequences; ++i) {
    Stimulation* s = i == 0 ? static_cast<Stimulation*>(Get_Tree(PgfPoolRoot_PgfBase, 1))
                            : GenDefStimulus_PgfPool(PgfPoolTree_PgfBase, PgfPoolRoot_PgfBase, "S");
    for (int j = Entries_Tree(s); j < kChannels; ++j)
      FillDefaultChannel_PgfPool(Created<StimChannel>(PgfPoolTree_PgfBase, s));
    for (int j = 1; j <= kChannels; ++j) {
      auto* c = static_cast<StimChannel*>(Get_Tree(s, j));
      // Inputs and outputs the board has (the defaults name the amplifier's
      // inputs, which a plain board lacks); channels past the board's DA
      // outputs only record.
      c->AdcChannel = static_cast<int16_t>((j - 1) % NumberAdcChannels_TanqBase);
      c->DacChannel = static_cast<int16_t>((j - 1) % NumberDacChannels_TanqBase);
      if (j > NumberDacChannels_TanqBase) c->DacMode = 0;
      for (int k = Entries_Tree(c); k < kSegments; ++k)
        FillDefaultStimSegment_PgfPool(s, Created<StimSegment>(PgfPoolTree_PgfBase, c));
    }
  }
  Save_PgfPool();
}

void BM_LoadPoolWithChecks(benchmark::State& state) {
  MakePool(state);
  for (auto _ : state) benchmark::DoNotOptimize(Load_PgfPool());
}
BENCHMARK(BM_LoadPoolWithChecks)->Args({1000, 4, 20})->Args({32, 8, 250})->Unit(benchmark::kMillisecond);

void BM_LoadTreeFileAlone(benchmark::State& state) {
  MakePool(state);
  for (auto _ : state) {
    TreeHandle tree = Define_Tree("BenchLoad.VR", kLevels_Stim, RamSizes_Stim, FileSizes_StimFile,
                                  FileToRam_StimFile, RamToFile_StimFile, RecordInit_StimFile);
    int32_t levels = kLevels_Stim;
    int32_t sizes[kLevels_Stim] = {};
    void* root = nullptr;
    benchmark::DoNotOptimize(Load_TreeFiles(StrIn::C(PoolPath().c_str()), nullptr, tree, levels, sizes, root));
    Shutdown_Tree(tree);
  }
}
BENCHMARK(BM_LoadTreeFileAlone)->Args({1000, 4, 20})->Args({32, 8, 250})->Unit(benchmark::kMillisecond);

void BM_SaveStimulusPool(benchmark::State& state) {
  MakePool(state);
  for (auto _ : state) benchmark::DoNotOptimize(Save_PgfPool());
}
BENCHMARK(BM_SaveStimulusPool)->Args({1000, 4, 20})->Args({32, 8, 250})->Unit(benchmark::kMillisecond);

// The reference: the same bytes read whole, and written whole to a new
// file that is flushed and renamed over the old one.
void BM_RawReadWrite(benchmark::State& state) {
  MakePool(state);
  std::vector<char> bytes;
  for (auto _ : state) {
    FILE* in = std::fopen(PoolPath().c_str(), "rb");
    std::fseek(in, 0, SEEK_END);
    bytes.resize(size_t(std::ftell(in)));
    std::fseek(in, 0, SEEK_SET);
    benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), in));
    std::fclose(in);
    const std::string temp = RawPath() + ".tmp";
    FILE* out = std::fopen(temp.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), out);
    std::fflush(out);
    fsync(fileno(out));
    std::fclose(out);
    std::rename(temp.c_str(), RawPath().c_str());
  }
}
BENCHMARK(BM_RawReadWrite)->Args({1000, 4, 20})->Args({32, 8, 250})->Unit(benchmark::kMillisecond);

}  // namespace
