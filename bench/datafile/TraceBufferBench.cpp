// The running average of a repeated sweep (4 traces of 500,000 points per
// repetition, averaged in memory) and a corrected trace load (zero offset,
// leak trace added back, reference series subtracted; int16 samples of
// 500,000 points), each against memcpy of the same bytes: the samples the
// average reads and writes, and the stored bytes the load reads.
//
// The load's floor: the same three traces' stored bytes read from the same
// file, and the same arithmetic (conversion, leak, zero offset, reference)
// in one plain loop, without the program's code.
//
// The data file lives in the temporary folder (page cache), so these are
// the costs of our code, not of the disk.
#include <benchmark/benchmark.h>

#include <fcntl.h>
#include <unistd.h>

#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/Records.h"
#include "core/Buffer.h"
#include "core/IOBytes.h"
#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "datafile/DataFile.h"
#include "datafile/Pulsed.h"
#include "datafile/TempBuffer.h"
#include "datafile/TraceBuffer.h"
#include "datafile/TreeTools.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace {

constexpr int32_t kPoints = 500000;
constexpr int32_t kTraces = 4;

struct World {
  std::vector<uint8_t> scratch = std::vector<uint8_t>(16 * kPoints);
  BufferHandle heap = nullptr;
  SeriesRecord* series = nullptr;
  SweepRecord* sweep = nullptr;      // 4 traces for the average
  SweepRecord* loadSweep = nullptr;  // main and leak traces
  TraceRecord* main = nullptr;
  TraceRecord* leak = nullptr;
  TraceRecord* reference = nullptr;
  std::string path;
  TraceRecord* averaged[kTraces] = {};
  std::vector<float> samples[kTraces];
};

TraceRecord* StoredInt16(SweepRecord* sweep, int32_t number, float scale) {
  TraceRecord* r = nullptr;
  AddTrace_TreeTools(CurrTree_TreeTools.PulsedTree, sweep, r, number);
  std::vector<float> v(kPoints);
  for (int32_t i = 0; i < kPoints; ++i) v[i] = scale * float((i * 37) % 2000 - 1000);
  r->DataFormat = Int16Format_DataFile;
  r->DataFactor = r->CurrentFactor = 1e-3;
  r->TraceData = v.data();
  r->LoadedPoints = kPoints;
  StoreTrace_DataFile(r, 0, false, true);
  r->TraceData = nullptr;
  r->LoadedPoints = 0;
  r->DataPoints = kPoints;
  return r;
}

// Built again once another benchmark has made or opened trees
// (bench/Records.h).
World& Get() {
  static World* w = nullptr;
  static int32_t made = -1;
  static TreeHandle pulsed = nullptr;
  // Another benchmark of the binary may have pointed the scratch vector at
  // its own, smaller one: this world's is taken again at each use.
  const auto takeScratch = [] {
    State_StimBase.MaxSamplePoints = kPoints;
    State_StimBase.ScratchVector = w->scratch.data();
    State_StimBase.ScratchSize = static_cast<int32_t>(w->scratch.size());
  };
  if (w && !TreesChanged_Bench(made, pulsed)) {
    takeScratch();
    return *w;
  }
  delete w;
  w = new World;
  InitModule_Buffer();
  InitModule_TreeFiles();
  InitModule_SetupProcs();
  InitModule_DataFile();
  InitModule_TempBuffer();
  InitModule_TraceBuffer();
  takeScratch();
  State_StimBase.ScratchHeap = Enter_Buffer("ScratchHeap.VR", RecordHeap_Buffer);
  w->heap = Create_Buffer("Bench.VR", RecordHeap_Buffer);
  FileTrees& t = CurrTree_TreeTools;
  NewTrees_Bench();
  made = TreesMade_Bench();
  pulsed = t.PulsedTree;
  const std::string path =
      (std::filesystem::temp_directory_path() / "galvora-bench-load.dat").string();
  std::filesystem::remove(path);
  Open_IOBytes(StrIn::C(path.c_str()), nullptr, IORead | IOWrite | IOCreate, t.DataFile);
  t.StartPosition = 256;
  t.Writable = true;
  auto* group = static_cast<GroupRecord*>(Get_Tree(t.PulsedRoot, 1));
  AddSeries_TreeTools(t.PulsedTree, group, w->series, 0);
  AddSweep_TreeTools(t.PulsedTree, w->series, w->sweep, 0);
  for (int32_t k = 0; k < kTraces; ++k) {
    AddTrace_TreeTools(t.PulsedTree, w->sweep, w->averaged[k], 0);
    w->samples[k].assign(kPoints, float(k));
    w->averaged[k]->TraceData = w->samples[k].data();
    w->averaged[k]->LoadedPoints = kPoints;
  }
  // A main trace with its leak trace, and a reference series with the
  // same sweep and display number.
  AddSweep_TreeTools(t.PulsedTree, w->series, w->loadSweep, 0);
  w->main = StoredInt16(w->loadSweep, 1, 1.0f);
  TraceRecord* leak = w->leak = StoredInt16(w->loadSweep, 2, 0.1f);
  leak->DataKind |= LeakBit_Pulsed;
  w->main->LeakCount = 2;
  w->main->LeakTraces = 1;
  w->main->TraceID = 1;
  w->main->ZeroData = 0.25;
  SeriesRecord* ref = nullptr;
  SweepRecord* refSweep = nullptr;
  AddSeries_TreeTools(t.PulsedTree, group, ref, 0);
  AddSweep_TreeTools(t.PulsedTree, ref, refSweep, 0);
  refSweep->SweepCount = w->loadSweep->SweepCount;
  w->reference = StoredInt16(refSweep, 1, 0.5f);
  w->reference->TraceID = 1;
  w->path = path;
  t.ReferenceSeries = ref;
  return *w;
}

void BM_RunningAverage4x500k(benchmark::State& state) {
  World& w = Get();
  CurrTree_TreeTools.Selection.Sweep = w.sweep;
  AverageInRAM_TraceBuffer = true;
  InitAverage_TraceBuffer(1 << 30, false);
  for (auto _ : state) {
    benchmark::DoNotOptimize(StillAveraging_TraceBuffer());
    benchmark::ClobberMemory();
  }
  // Each trace's samples are read, the mean updated and copied back.
  state.SetBytesProcessed(state.iterations() * int64_t{kTraces} * kPoints * 4);
}

void BM_RunningAverageMemcpy(benchmark::State& state) {
  World& w = Get();
  std::vector<float> mean(kPoints);
  for (auto _ : state) {
    for (int32_t k = 0; k < kTraces; ++k) std::memcpy(mean.data(), w.samples[k].data(), kPoints * 4);
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kTraces} * kPoints * 4);
}

void BM_CorrectedLoad500k(benchmark::State& state) {
  World& w = Get();
  Settings_Setup.SubtractZero = true;
  Settings_Setup.SubtractLeak = false;
  Settings_Setup.SubRefSeries = true;
  Settings_Setup.DrawKind[1] |= 0x400;
  for (auto _ : state) {
    const bool ok = LoadTrace_DataFile(w.loadSweep, w.main, w.heap, kPoints, 0, true, false);
    benchmark::DoNotOptimize(ok);
    if (!ok) state.SkipWithError("load failed");
  }
  // Three stored traces of int16: main, leak and reference.
  state.SetBytesProcessed(state.iterations() * 3 * int64_t{kPoints} * 2);
}

void BM_CorrectedLoadMemcpy(benchmark::State& state) {
  std::vector<uint8_t> from(3 * kPoints * 2, 1), to(3 * kPoints * 2);
  for (auto _ : state) {
    std::memcpy(to.data(), from.data(), from.size());
    benchmark::ClobberMemory();
  }
  state.SetBytesProcessed(state.iterations() * int64_t(from.size()));
}

// One pass of the corrections over stored int16 samples, as a plain loop
// compiled for the widest vectors.
#pragma GCC push_options
#pragma GCC optimize("vect-cost-model=dynamic", "fp-contract=off")
__attribute__((target_clones("arch=x86-64-v4", "default"))) void PlainPass(
    const int16_t* s, const int16_t* l, const int16_t* r, float* out, int32_t n, double a,
    double b, double la, double lb, double lz, double z, double ra, double rb) {
  for (int32_t i = 0; i < n; ++i) {
    float m = static_cast<float>(a * s[i] + b);
    const float leak = static_cast<float>(la * l[i] + lb);
    m = static_cast<float>(static_cast<double>(m) + leak - lz);
    m = static_cast<float>(static_cast<double>(m) - z);
    out[i] = m - static_cast<float>(ra * r[i] + rb);
  }
}
#pragma GCC pop_options

void BM_CorrectedLoadPlainPass(benchmark::State& state) {
  World& w = Get();
  const int fd = ::open(w.path.c_str(), O_RDONLY);
  if (fd < 0) {
    state.SkipWithError("open failed");
    return;
  }
  std::vector<int16_t> raw(3 * size_t{kPoints});
  std::vector<float> out(kPoints);
  const TraceRecord* traces[3] = {w.main, w.leak, w.reference};
  const size_t bytes = size_t{kPoints} * 2;
  const double z = w.main->ZeroData, lz = w.leak->ZeroData;
  for (auto _ : state) {
    bool ok = true;
    for (int k = 0; k < 3; ++k)
      ok &= ::pread(fd, raw.data() + k * size_t{kPoints}, bytes, traces[k]->DataOffset) ==
            static_cast<ssize_t>(bytes);
    if (!ok) state.SkipWithError("read failed");
    PlainPass(raw.data(), raw.data() + kPoints, raw.data() + 2 * kPoints, out.data(), kPoints,
              1e-3, 0.0, 1e-3, 0.0, lz, z, 1e-3, 0.0);
    benchmark::ClobberMemory();
  }
  ::close(fd);
  state.SetBytesProcessed(state.iterations() * 3 * int64_t{kPoints} * 2);
}

}  // namespace

BENCHMARK(BM_RunningAverage4x500k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_RunningAverageMemcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CorrectedLoad500k)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CorrectedLoadMemcpy)->Unit(benchmark::kMicrosecond);
BENCHMARK(BM_CorrectedLoadPlainPass)->Unit(benchmark::kMicrosecond);
