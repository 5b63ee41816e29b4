// The sample file of the version-8 export: 10^7 samples (20 sweeps of
// 500,000 int16 samples, stored interleaved in blocks with a second trace, in
// the other byte order) copied into the export's data file the way the
// exporter copies each sweep, against one plain write of as many bytes to
// the same folder. The replay before each sweep and the two small tree files
// are timed apart (bench/display, bench/core). Aim: within 2x.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

#include "core/Buffer.h"
#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "datafile/DataFile.h"
#include "datafile/Pulsed.h"
#include "export/ExpBase.h"
#include "export/ExpOndraV8.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace {

constexpr int32_t kSweeps = 20;
constexpr int32_t kPoints = 500000;
constexpr int32_t kBlockBytes = 8192;
constexpr int32_t kScratchBytes = 16 * kPoints;

std::string FilePath(const char* name) { return (std::filesystem::temp_directory_path() / name).string(); }

bool LittleHost() {
  const uint16_t one = 1;
  return *reinterpret_cast<const uint8_t*>(&one) == 1;
}

std::vector<uint8_t>& Scratch() {
  static std::vector<uint8_t> s(kScratchBytes);
  return s;
}

void Quiet(const char*) {}

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  InitModule_Buffer();
  InitModule_SetupProcs();
  InitModule_DataFile();
  InitModule_ExpBase();
  State_StimBase.ScratchVector = Scratch().data();
  State_StimBase.ScratchSize = kScratchBytes;
  State_StimBase.MaxSamplePoints = kPoints;
  WriteLine_Hooks = Quiet;
  WriteAlertLine_Hooks = Quiet;
}

// The source: every sweep's trace interleaved block by block with a second
// trace of the same length, in the other byte order.
std::string MakeSource() {
  const std::string path = FilePath("galvora-bench-v8-source.dat");
  std::vector<uint8_t> data(size_t(kSweeps) * kPoints * 2 * 2);
  for (size_t i = 0; i < data.size() / 2; ++i) {
    const uint16_t v = uint16_t(i * 7);
    data[2 * i] = uint8_t(v >> 8);
    data[2 * i + 1] = uint8_t(v);
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    (void)!::write(fd, data.data(), data.size());
    ::close(fd);
  }
  return path;
}

TraceRecord Trace(int32_t sweep) {
  TraceRecord r{};
  r.DataFormat = 0;
  r.DataKind = LittleHost() ? 0 : LittleEndianBit_Pulsed;  // the other order
  r.DataOffset = sweep * kPoints * 4;
  r.DataPoints = kPoints;
  r.InterleaveSize = kBlockBytes;
  r.InterleaveSkip = kBlockBytes * 2;
  return r;
}

void BM_OndraV8Samples_Ours(benchmark::State& state) {
  Setup();
  IOHandle source;
  if (!Open_IOBytes(StrIn::C(MakeSource().c_str()), nullptr, IORead, source)) {
    state.SkipWithError("cannot open the source");
    return;
  }
  const std::string out = FilePath("galvora-bench-v8.dat");
  for (auto _ : state) {
    if (!Open_DataFileV8(StrIn::C(out.c_str()))) {
      state.SkipWithError("cannot open the export file");
      break;
    }
    int32_t position = 0;
    for (int32_t w = 0; w < kSweeps; ++w) {
      TraceRecord copy = Trace(w);
      if (!CopyTrace_DataFile(&copy, !LittleHost(), position, source, State_ExpBase.File)) {
        state.SkipWithError("copy failed");
        break;
      }
    }
    Close_DataFileV8();
  }
  Close_IOBytes(source);
  state.SetItemsProcessed(state.iterations() * int64_t(kSweeps) * kPoints);
  state.SetBytesProcessed(state.iterations() * int64_t(kSweeps) * kPoints * 2);
}

void BM_OndraV8Samples_PlainWrite(benchmark::State& state) {
  const std::string out = FilePath("galvora-bench-v8-plain.dat");
  std::vector<uint8_t> bytes(size_t(kSweeps) * kPoints * 2, 7);
  for (auto _ : state) {
    const int fd = ::open(out.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
    (void)!::write(fd, bytes.data(), bytes.size());
    ::fsync(fd);
    ::close(fd);
  }
  state.SetItemsProcessed(state.iterations() * int64_t(kSweeps) * kPoints);
  state.SetBytesProcessed(state.iterations() * int64_t(kSweeps) * kPoints * 2);
}

}  // namespace

BENCHMARK(BM_OndraV8Samples_Ours)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_OndraV8Samples_PlainWrite)->Unit(benchmark::kMillisecond);
