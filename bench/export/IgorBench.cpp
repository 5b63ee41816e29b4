// Writing 10^7 exported samples (20 sweeps of 500,000 samples, one trace)
// the way the Igor exporter writes them, against one plain write of as
// many bytes: as binary wave files (one ".ibw" per sweep and its load and
// rename lines in the text file) and as text waves (one number line per
// sample in the text file). The replay before each sweep is timed apart
// (bench/display).
// Aim: binary waves within 2x of the reference, text waves within 10x.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/IOBase.h"
#include "core/IOFiles.h"
#include "datafile/Pulsed.h"
#include "export/ExpBase.h"
#include "export/ExpIgor.h"
#include "state/Setup.h"

namespace {

constexpr int32_t kSweeps = 20;
constexpr int32_t kPoints = 500000;

std::filesystem::path Folder() { return std::filesystem::temp_directory_path() / "bench-igor"; }

const std::vector<float>& Samples() {
  static const std::vector<float> s = [] {
    std::vector<float> v(kPoints);
    for (int32_t i = 0; i < kPoints; ++i) v[size_t(i)] = float(3.05e-4 * int16_t(20000 * std::sin(i * 1e-3)));
    return v;
  }();
  return s;
}

TraceRecord Trace() {
  TraceRecord t{};
  t.XInterval = 1e-5;
  Assign_Strings(t.XUnit, "s");
  Assign_Strings(t.YUnit, "A");
  return t;
}

void Setup() {
  LineEndMode_IOBase = 2;
  InitModule_ExpBase();
  std::filesystem::create_directories(Folder());
  SetDirectory_IOFiles(StrIn::C(Folder().c_str()));
  Assign_Strings(State_ExpBase.FileBody, "Bench12");
  State_ExpBase.FileBodyLength = 7;
  Assign_Strings(State_ExpBase.IgorPath, "Bench12_Path");
  ResetShortNames_ExpIgor();
}

void BM_IgorBinaryWaves(benchmark::State& state) {
  Setup();
  const std::string path = (Folder() / "bench.itx").string();
  const TraceRecord t = Trace();
  for (auto _ : state) {
    OpenFile_ExpBase(StrIn::C(path.c_str()));
    State_ExpBase.WritingOK = true;
    for (int32_t w = 0; w < kSweeps; ++w)
      WriteBinaryWave_22("Bench12_1_1_" + std::to_string(w + 1) + "_1", &t, Samples().data(), 0, kPoints, false);
    CloseFile_ExpBase(true);
  }
  state.SetItemsProcessed(state.iterations() * kSweeps * kPoints);
}
BENCHMARK(BM_IgorBinaryWaves)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IgorTextWaves(benchmark::State& state) {
  Setup();
  const std::string path = (Folder() / "bench.itx").string();
  for (auto _ : state) {
    OpenFile_ExpBase(StrIn::C(path.c_str()));
    State_ExpBase.WritingOK = true;
    for (int32_t w = 0; w < kSweeps; ++w)
      WriteTraceAsASCII_18("Bench12_1_1_" + std::to_string(w + 1) + "_1", Samples().data(), 0, kPoints, true, true);
    CloseFile_ExpBase(true);
  }
  state.SetItemsProcessed(state.iterations() * kSweeps * kPoints);
  state.counters["bytes"] = double(std::filesystem::file_size(path));
}
BENCHMARK(BM_IgorTextWaves)->Unit(benchmark::kMillisecond)->Iterations(1);

// The references: one plain write of as many bytes as the binary wave
// files and as the text file, one benchmark per form so that each pairs
// with its own.
void IgorPlainWrite(benchmark::State& state, int64_t bytes) {
  static std::vector<char> block(size_t(1) << 20, '1');
  const std::string path = (std::filesystem::temp_directory_path() / "bench-igor.plain").string();
  for (auto _ : state) {
    const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    for (int64_t done = 0; done < bytes;) {
      const size_t n = size_t(std::min<int64_t>(int64_t(block.size()), bytes - done));
      if (write(fd, block.data(), n) != ssize_t(n)) break;
      done += int64_t(n);
    }
    close(fd);
  }
  state.counters["bytes"] = double(bytes);
}

void BM_IgorBinaryPlainWrite(benchmark::State& state) {
  IgorPlainWrite(state, int64_t(kSweeps) * (kPoints * 4 + 142));
}
BENCHMARK(BM_IgorBinaryPlainWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_IgorTextPlainWrite(benchmark::State& state) { IgorPlainWrite(state, int64_t(kSweeps) * kPoints * 17); }
BENCHMARK(BM_IgorTextPlainWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
