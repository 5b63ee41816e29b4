// Reading and writing the whole configuration file of the defaults, next to
// a plain read and write of the same bytes (the honest limit: the file
// system's own cost for the file).
#include <benchmark/benchmark.h>
#include <unistd.h>

#include <cstdio>
#include <string>
#include <vector>

#include "config/SetupFile.h"
#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/TextFile.h"
#include "dialogs/Alert.h"
#include "platform/PBackend.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace {

// Assigned to both line hooks in Prepare, so any line handed to them is dropped.
void Quiet(const char*) {}

// Uses /dev/shm when this process may write there, otherwise /tmp; either way the folder ends in a
// slash so Name can append a file name.
std::string Folder() { return access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/"; }

const std::string& Name() {
  // Built once per process; the process id in the name keeps two benchmark processes running at
  // once from sharing a file.
  static const std::string name = Folder() + "galvora-setbench-" + std::to_string(getpid()) + ".set";
  return name;
}

void Prepare() {
  // Every benchmark calls Prepare, so this guard makes the backend start and the module setup
  // happen once per process.
  static bool done = false;
  if (done) return;
  done = true;
  Start_PBackend(Headless_PBackend, 640, 480);
  InitModule_Alert();
  InitModule_SetupFile();
  Assign_Strings(ProgramName_StimBase, "Galvora");
  WriteLine_Hooks = Quiet;
  WriteAlertLine_Hooks = Quiet;
  InitSettings_SetupProcs(false);
}

// Creates the file at Name and saves the settings into it; the file is closed even when the save
// fails, and true comes back only if both the save and the close succeeded.
bool WriteFile() {
  IOHandle file;
  if (!Create_TextFile(StrIn::C(Name().c_str()), file)) return false;
  const bool ok = Save_SetupFile(file);
  return Close_TextFile(file) && ok;
}

void BM_WriteSetupFile(benchmark::State& state) {
  Prepare();
  for (auto _ : state)
    if (!WriteFile()) state.SkipWithError("the file was not written");
}
BENCHMARK(BM_WriteSetupFile)->Unit(benchmark::kMillisecond);

void BM_ReadSetupFile(benchmark::State& state) {
  Prepare();
  // The file is written once before the loop, so each iteration times only opening and reading it.
  if (!WriteFile()) state.SkipWithError("the file was not written");
  for (auto _ : state) {
    IOHandle file;
    bool defaultsSet = false;
    // Short-circuit: Read_SetupFile runs only when the open succeeded, while Close_IOBytes is
    // called after either outcome.
    if (!Open_IOBytes(StrIn::C(Name().c_str()), nullptr, IORead, file) ||
        !Read_SetupFile(StrIn::C(Name().c_str()), file, defaultsSet))
      state.SkipWithError("the file was not read");
    Close_IOBytes(file);
  }
}
BENCHMARK(BM_ReadSetupFile)->Unit(benchmark::kMillisecond);

std::vector<char> Bytes() {
  Prepare();
  WriteFile();
  // At most 1 MiB is read, and the vector is then cut to the count actually read, so a file that
  // cannot be opened gives an empty vector.
  std::vector<char> bytes(1 << 20);
  FILE* f = std::fopen(Name().c_str(), "rb");
  const std::size_t n = f ? std::fread(bytes.data(), 1, bytes.size(), f) : 0;
  if (f) std::fclose(f);
  bytes.resize(n);
  return bytes;
}

// The same bytes written whole, flushed to the disk and renamed over the
// file, as every whole-file save is.
void BM_RawWriteSameBytes(benchmark::State& state) {
  const std::vector<char> bytes = Bytes();
  const std::string temp = Name() + ".tmp";
  for (auto _ : state) {
    FILE* f = std::fopen(temp.c_str(), "wb");
    std::fwrite(bytes.data(), 1, bytes.size(), f);
    std::fflush(f);
    fsync(fileno(f));
    std::fclose(f);
    std::rename(temp.c_str(), Name().c_str());
  }
  // Throughput counts the payload per iteration, e.g. 1000 iterations of a 4096-byte file report
  // 4,096,000 bytes.
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_RawWriteSameBytes)->Unit(benchmark::kMillisecond);

void BM_RawReadSameBytes(benchmark::State& state) {
  std::vector<char> bytes = Bytes();
  for (auto _ : state) {
    FILE* f = std::fopen(Name().c_str(), "rb");
    // The vector already has the file's size, so each fread asks for exactly the bytes written by
    // Bytes.
    benchmark::DoNotOptimize(std::fread(bytes.data(), 1, bytes.size(), f));
    std::fclose(f);
  }
  state.SetBytesProcessed(int64_t(state.iterations()) * int64_t(bytes.size()));
}
BENCHMARK(BM_RawReadSameBytes)->Unit(benchmark::kMillisecond);

}  // namespace
