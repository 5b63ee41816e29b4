// Writing 10^7 exported samples (20 sweeps of 500,000 samples, one trace)
// the way the exporters write them, against one plain write of as many
// bytes to the same folder. The replay that precedes each sweep in an
// export is timed apart (bench/display), so this is the cost of the
// writers: the ASCII rows (index, time and value cells in exponent
// notation, written as lines through the export file) and the MAT-file
// (tags, then the time and value columns as 8-byte reals through the
// scratch vector). Memory stays flat: the ASCII file goes out in blocks of
// 1 MB, the MAT-file through the scratch vector of 8 MB.
// Aim: the MAT-file within 2x of the reference, ASCII within 10x.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cmath>
#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/IOBase.h"
#include "export/ExpASCII.h"
#include "export/ExpBase.h"
#include "export/MatFile.h"
#include "state/Setup.h"
#include "state/StimBase.h"

namespace {

constexpr int32_t kSweeps = 20;
constexpr int32_t kPoints = 500000;
constexpr double kInterval = 1e-5;

std::string FilePath(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

const std::vector<float>& Samples() {
  static const std::vector<float> s = [] {
    std::vector<float> v(kPoints);
    for (int32_t i = 0; i < kPoints; ++i) v[size_t(i)] = float(3.05e-4 * int16_t(20000 * std::sin(i * 1e-3)));
    return v;
  }();
  return s;
}

void Setup() {
  static std::vector<uint8_t> scratch(size_t(16) * kPoints);
  State_StimBase.ScratchVector = scratch.data();
  State_StimBase.ScratchSize = int32_t(scratch.size());
  Settings_Setup.ScientUnits = true;
  LineEndMode_IOBase = 2;
  InitModule_ExpBase();
}

void PlainWrite(const std::string& path, int64_t bytes) {
  static std::vector<char> block(size_t(1) << 20, '1');
  const int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  for (int64_t done = 0; done < bytes;) {
    const size_t n = size_t(std::min<int64_t>(int64_t(block.size()), bytes - done));
    if (write(fd, block.data(), n) != ssize_t(n)) break;
    done += int64_t(n);
  }
  close(fd);
}

void BM_ASCIIExport(benchmark::State& state) {
  Setup();
  const std::string path = FilePath("bench-export.asc");
  const std::vector<float>& v = Samples();
  for (auto _ : state) {
    OpenFile_ExpBase(StrIn::C(path.c_str()));
    std::string line;
    for (int32_t w = 0; w < kSweeps; ++w) {
      for (int32_t j = 0; j < kPoints; ++j) {
        char index[16];
        std::snprintf(index, sizeof index, "%7d", j);
        line.assign(index);
        line += ", ";
        AppendNumberCell_ExpASCII(line, kInterval * j);
        line += ", ";
        AppendNumberCell_ExpASCII(line, v[size_t(j)]);
        WriteLine_ExpBase(line.data(), int32_t(line.size()));
      }
    }
    CloseFile_ExpBase(true);
  }
  state.SetItemsProcessed(state.iterations() * kSweeps * kPoints);
  state.counters["bytes"] = double(std::filesystem::file_size(path));
}
BENCHMARK(BM_ASCIIExport)->Unit(benchmark::kMillisecond)->Iterations(1);

void BM_MATExport(benchmark::State& state) {
  Setup();
  const std::string path = FilePath("bench-export.mat");
  const std::vector<float>& v = Samples();
  for (auto _ : state) {
    Open_MatFile(StrIn::C(path.c_str()));
    for (int32_t w = 0; w < kSweeps; ++w) {
      const std::string name = "Trace_1_1_" + std::to_string(w + 1) + "_1";
      AppendLongrealArrayTags_MatFile(kPoints, 2, StrIn::C(name.c_str()));
      for (int32_t j = 0; j < kPoints; ++j) AppendLongReal_MatFile(kInterval * j);
      AppendTraceDataChunk_17(v.data(), kPoints);
      WriteScratch_MatFile();
    }
    Close_MatFile(true);
  }
  state.SetItemsProcessed(state.iterations() * kSweeps * kPoints);
  state.counters["bytes"] = double(std::filesystem::file_size(path));
}
BENCHMARK(BM_MATExport)->Unit(benchmark::kMillisecond)->Iterations(3);

// The references: one plain write of as many bytes as each file, one
// benchmark per writer so that each pairs with its own.
void BM_MATPlainWrite(benchmark::State& state) {
  const std::string path = FilePath("bench-export.plain");
  const int64_t bytes = int64_t(kSweeps) * kPoints * 16 + 128 + kSweeps * 80;
  for (auto _ : state) PlainWrite(path, bytes);
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_MATPlainWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

void BM_ASCIIPlainWrite(benchmark::State& state) {
  const std::string path = FilePath("bench-export.plain");
  const int64_t bytes = int64_t(kSweeps) * kPoints * 43;
  for (auto _ : state) PlainWrite(path, bytes);
  state.counters["bytes"] = double(bytes);
}
BENCHMARK(BM_ASCIIPlainWrite)->Unit(benchmark::kMillisecond)->Iterations(3);

}  // namespace
