// The cost per series of opening a stored data file read-only, and the cost
// of appending one more series to it, at 1,000 and at 16,000 series of one
// sweep with two traces of 100 int16 samples. Both are linear in the file's
// size when the costs per series (per append) at the two sizes are alike
// (the report sets the larger file's against the smaller one's). The
// "Unranged" open is that of a file whose traces carry no Y range, as files
// recorded before the range was kept with a recorded trace: every trace is
// loaded once to find it.
#include <benchmark/benchmark.h>

#include <chrono>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/Check.h"
#include "bench/Records.h"
#include "core/Buffer.h"
#include "core/Hooks.h"
#include "core/Strings.h"
#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "datafile/AmplTree.h"
#include "datafile/DataFile.h"
#include "datafile/FileIO.h"
#include "datafile/TreeTools.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace {

constexpr int32_t kPoints = 100;

void Quiet(const char*) {}

std::vector<uint8_t>& ScratchVector() {
  static std::vector<uint8_t> v(1 << 20);
  return v;
}

void Start() {
  InitModule_Buffer();
  InitModule_TreeFiles();
  InitModule_SetupProcs();
  InitModule_FileIO();
  InitModule_DataFile();
  WriteLine_Hooks = Quiet;
  WriteString_Hooks = Quiet;
  WriteAlertLine_Hooks = Quiet;
  StimBaseState& s = State_StimBase;
  s.ScratchVector = ScratchVector().data();
  s.ScratchSize = static_cast<int32_t>(ScratchVector().size());
  s.Acquiring = false;
  s.Running = false;
  s.Interactive = false;
  Settings_Setup.FileFlush = 1;
  Settings_Setup.NotebookAutoStore = false;
  Settings_Setup.SolBaseOn = false;
  Settings_Setup.AutoName = false;
}

std::string PathOf(const char* kind, int32_t n) {
  const auto dir = std::filesystem::temp_directory_path() / "galvora-append-open-bench";
  std::filesystem::create_directories(dir);
  return (dir / (std::string(kind) + std::to_string(n) + ".dat")).string();
}

// Opening a file makes the data file trees again: set-ups that keep
// records in the trees build theirs again (bench/Records.h).
bool Open(const std::string& path, uint8_t mode) {
  ++TreesMade_Bench();
  Assign_Strings(Settings_Setup.DataFile, StrIn::C(path.c_str()));
  return OpenFiles_FileIO(true, false, mode, false);
}

// One series of one sweep with two traces, its samples stored and the
// trees appended as a recorded sweep is. ranged: the traces keep their Y
// range as a recorded trace does.
bool AddStoredSeries(int32_t index, bool ranged) {
  FileTrees& t = CurrTree_TreeTools;
  auto* group = static_cast<GroupRecord*>(Get_Tree(t.PulsedRoot, Entries_Tree(t.PulsedRoot)));
  auto* sequence = Created<Stimulation>(t.StimTree, t.StimRoot);
  if (!sequence || !Create_Tree(t.StimTree, sequence)) return false;
  SeriesRecord* series = nullptr;
  if (!AddSeries_TreeTools(t.PulsedTree, group, series, 0)) return false;
  auto* ampl = Created<AmplSeriesRecord>(t.AmplTree, t.AmplRoot);
  if (!ampl) return false;
  ampl->SeriesNumber = Entries_Tree(t.AmplRoot);
  series->AmplStateSeries = ampl->SeriesNumber;
  SweepRecord* sweep = nullptr;
  if (!AddSweep_TreeTools(t.PulsedTree, series, sweep, 0)) return false;
  sweep->StimCount = Entries_Tree(t.StimRoot);
  static std::vector<float> values(kPoints);
  for (int32_t r = 0; r < 2; ++r) {
    TraceRecord* trace = nullptr;
    if (!AddTrace_TreeTools(t.PulsedTree, sweep, trace, 0)) return false;
    trace->LinkDAChannel = 1;
    trace->SourceChannel = 1;
    trace->ADChannel = trace->ADChannel2 = 1;
    for (int32_t i = 0; i < kPoints; ++i) values[i] = static_cast<float>((index * 7 + r * 3 + i) % 2000);
    trace->DataFormat = Int16Format_DataFile;
    trace->DataFactor = 1.0;
    trace->CurrentFactor = 1.0;
    trace->CurrentOffset = 0.0;
    trace->IntegerDataOffset = 0.0;
    trace->XInterval = 1e-4;
    trace->TraceData = values.data();
    trace->LoadedPoints = kPoints;
    trace->DataPoints = kPoints;
    if (ranged) {
      trace->LoaderByte1 = 0;
      GetTraceYrange_DataFile(trace, values.data(), kPoints);
      trace->YMinMaxValid = trace->LoaderByte1 != 0;
    }
    if (!StoreTrace_DataFile(trace, 0, false, true)) return false;
    trace->TraceData = nullptr;
    trace->LoadedPoints = 0;
  }
  AppendSweep_FileIO(group, series, sweep, false);
  return true;
}

// A closed data file of n such series at path.
bool Make(const std::string& path, int32_t n, bool ranged) {
  Start();
  const std::string base = path.substr(0, path.size() - 4);
  for (const char* e : {".dat", ".pul", ".pgf", ".amp", ".mrk", ".sol", ".onl", ".mth", ".txt"})
    std::filesystem::remove(base + e);
  Settings_Setup.UseBundle = true;
  if (!Open(path, NewFile_FileIO)) return false;
  for (int32_t i = 0; i < n; ++i)
    if (!AddStoredSeries(i, ranged)) return false;
  CloseFiles_FileIO(true);
  return true;
}

void OpenReadOnly(benchmark::State& state, const char* kind, bool ranged) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const std::string path = PathOf(kind, n);
  if (!Make(path, n, ranged)) return state.SkipWithError("make");
  for (auto _ : state) {
    if (!Open(path, ReadFile_FileIO)) state.SkipWithError("open");
    CloseFiles_FileIO(false);
  }
  state.SetItemsProcessed(state.iterations() * n);  // series per second
}

// Argument: the number of series.
void BM_OpenReadOnly(benchmark::State& state) { OpenReadOnly(state, "Ranged", true); }
void BM_OpenReadOnlyUnranged(benchmark::State& state) { OpenReadOnly(state, "Unranged", false); }

// One more series appended to a file of n series (the file grows by the
// iterations, a few per cent of the smaller file).
void BM_AppendSeries(benchmark::State& state) {
  const int32_t n = static_cast<int32_t>(state.range(0));
  const std::string path = PathOf("Append", n);
  if (!Make(path, n, true)) return state.SkipWithError("make");
  if (!Open(path, ModifyFile2_FileIO)) return state.SkipWithError("open");
  int32_t index = n;
  for (auto _ : state) {
    const auto start = std::chrono::steady_clock::now();
    if (!AddStoredSeries(index++, true)) state.SkipWithError("append");
    state.SetIterationTime(std::chrono::duration<double>(std::chrono::steady_clock::now() - start).count());
  }
  CloseFiles_FileIO(false);
}

}  // namespace

namespace {
// 1,000 series, and 16,000 but in the check of every benchmark (bench/Check.h).
void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000);
  if (!Checking_Bench()) b->Arg(16000);
}
}  // namespace

// A second at least, so that the first open after the file was made (the
// heap and the page cache still in the maker's state) weighs little.
BENCHMARK(BM_OpenReadOnly)->Apply(Sizes)->MinTime(Full_Bench(1.0, 1e-6))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OpenReadOnlyUnranged)->Apply(Sizes)->MinTime(Full_Bench(1.0, 1e-6))->Unit(benchmark::kMillisecond);
BENCHMARK(BM_AppendSeries)->Apply(Sizes)->Iterations(Full_Bench(40, 2))->UseManualTime()->Unit(
    benchmark::kMicrosecond);
