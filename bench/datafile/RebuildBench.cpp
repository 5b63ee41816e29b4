// Rebuilding a 1 GB data file through its copy (1024 traces of 1 MB, every
// second one in the other byte order, so that each chunk is swapped on its
// way), against `cp` of the same file followed by `sync`, as the rebuild
// also puts its copy on the disk before it renames it.
#include <benchmark/benchmark.h>

#include <cstdlib>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/Check.h"
#include "bench/Records.h"
#include "core/Buffer.h"
#include "core/Bytes.h"
#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/Tree.h"
#include "core/TreeFiles.h"
#include "datafile/DataFile.h"
#include "datafile/FileIO.h"
#include "datafile/TreeTools.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace {

// 16 traces (16 MB) in the check of every benchmark (bench/Check.h).
const int32_t kTraces = Full_Bench(1024, 16);
// 512 × 1024 int16 points make 1 MB per trace; with 1024 traces the file holds 1 GB of samples.
constexpr int32_t kPoints = 512 * 1024;  // int16: 1 MB per trace

// Creates the folder if needed and returns it with a trailing slash, ready for a file name to be
// appended.
std::string Folder() {
  const auto dir = std::filesystem::temp_directory_path() / "galvora-rebuild-bench";
  std::filesystem::create_directories(dir);
  return dir.string() + "/";
}

void Quiet(const char*) {}

// Kept at namespace scope because State_StimBase holds a pointer to its data after Build returns.
std::vector<uint8_t> gScratch;

// Opens a new data file on fresh trees and writes kTraces traces, one sweep each, directly after
// the header. It leaves the file open for the rebuild.
bool Build(const std::string& path) {
  InitModule_Buffer();
  InitModule_TreeFiles();
  InitModule_SetupProcs();
  InitModule_FileIO();
  InitModule_DataFile();
  WriteLine_Hooks = Quiet;
  WriteString_Hooks = Quiet;
  WriteAlertLine_Hooks = Quiet;
  gScratch.assign(1 << 20, 0);
  State_StimBase.ScratchVector = gScratch.data();
  State_StimBase.ScratchSize = static_cast<int32_t>(gScratch.size());
  Settings_Setup.FileFlush = 0;
  FileTrees& t = CurrTree_TreeTools;
  DeleteTrees_TreeTools(t);
  if (!NewTrees_Bench()) return false;
  char p[256] = {};
  Assign_Strings(p, StrIn::C(path.c_str()));
  BundleHeader h{};
  if (!OpenDataFile_FileIO(p, h, true, true)) return false;
  auto* group = static_cast<GroupRecord*>(Get_Tree(t.PulsedRoot, 1));
  SeriesRecord* series = nullptr;
  AddSeries_TreeTools(t.PulsedTree, group, series, 0);
  // Every sample byte is 0x11.
  std::vector<char> samples(static_cast<size_t>(kPoints) * 2, 0x11);
  // The samples are written back to back from the end of the header, so trace i's stored offset
  // below matches where its bytes land.
  if (!SetPosition_IOBytes(t.DataFile, 0, kHeaderSize_DataFile)) return false;
  for (int32_t i = 0; i < kTraces; ++i) {
    SweepRecord* sweep = nullptr;
    AddSweep_TreeTools(t.PulsedTree, series, sweep, 0);
    TraceRecord* trace = nullptr;
    AddTrace_TreeTools(t.PulsedTree, sweep, trace, 0);
    trace->DataPoints = kPoints;
    trace->DataFormat = Int16Format_DataFile;
    // For example, trace 3 starts at kHeaderSize_DataFile + 3,145,728.
    trace->DataOffset = kHeaderSize_DataFile + i * kPoints * 2;
    // True for even traces on a little-endian host and for odd ones on a big-endian host. Even
    // traces are therefore always in host order and odd ones in the other order.
    const bool little = (i % 2 == 0) == IsLittleEndian();
    if (little)
      trace->DataKind |= LittleEndianBit_Pulsed;
    else
      trace->DataKind &= static_cast<uint16_t>(~LittleEndianBit_Pulsed);
    int32_t n = static_cast<int32_t>(samples.size());
    if (!Write_IOBytes(t.DataFile, n, samples.data())) return false;
  }
  // Set to the end of the sample data.
  t.StartPosition = kHeaderSize_DataFile + kTraces * kPoints * 2;
  return true;
}

void BM_RebuildCopy(benchmark::State& state) {
  const std::string path = Folder() + "Big.dat";
  if (!Build(path)) {
    state.SkipWithError("could not build the data file");
    return;
  }
  for (auto _ : state) {
    char oldName[256] = "";
    // CreateCopy_DataFile fills oldName with a file name; that file is removed outside the timed
    // part.
    if (!CreateCopy_DataFile(oldName)) {
      state.SkipWithError("rebuild failed");
      break;
    }
    state.PauseTiming();
    std::filesystem::remove(oldName);
    state.ResumeTiming();
  }
  // Each iteration counts the sample bytes alone: kTraces × 1 MB.
  state.SetBytesProcessed(state.iterations() * int64_t{kTraces} * kPoints * 2);
  Close_DataFile();
  std::filesystem::remove_all(Folder());
}
BENCHMARK(BM_RebuildCopy)->Unit(benchmark::kMillisecond)->Iterations(Full_Bench(3, 1));

// The reference: the same bytes copied by `cp` and put on the disk.
void BM_CpReference(benchmark::State& state) {
  const std::string path = Folder() + "Big.dat";
  if (!Build(path)) {
    state.SkipWithError("could not build the data file");
    return;
  }
  // The data file is closed before copying; only cp and sync are timed.
  Close_DataFile();
  // The path is single-quoted for the shell, and sync runs only if cp succeeds.
  const std::string command = "cp '" + path + "' '" + Folder() + "Copy.da0' && sync";
  for (auto _ : state) {
    if (std::system(command.c_str()) != 0) {
      state.SkipWithError("cp failed");
      break;
    }
    // Removing the copy is not timed, matching the rebuild benchmark.
    state.PauseTiming();
    std::filesystem::remove(Folder() + "Copy.da0");
    state.ResumeTiming();
  }
  state.SetBytesProcessed(state.iterations() * int64_t{kTraces} * kPoints * 2);
  std::filesystem::remove_all(Folder());
}
// Three iterations, or one in the check of every benchmark, like the rebuild.
BENCHMARK(BM_CpReference)->Unit(benchmark::kMillisecond)->Iterations(Full_Bench(3, 1));

}  // namespace
