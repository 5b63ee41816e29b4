// Reading trace samples stored in the other byte order and converting them
// to real32 (the work of every trace load), contiguous and interleaved, in
// scratch-vector chunks as the loader does; against a plain reference that
// reads the same bytes with pread, byte-swaps and converts them in simple
// loops. Storing a trace (real32 -> int16 through the scratch vector,
// append) against one plain write of the same bytes.
//
// Arguments: samples per trace. The files live in the temporary folder (page
// cache), so these are the costs of our code, not of the disk.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

#include "bench/Check.h"
#include "bench/Records.h"
#include "core/Buffer.h"
#include "core/Hooks.h"
#include "core/IOBytes.h"
#include "core/OSLayer.h"
#include "datafile/DataFile.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace {

constexpr int32_t kScratchBytes = 16 * 500000;  // 16 bytes per maximum sample point
constexpr int32_t kBlockBytes = 8192;           // interleaved: blocks of 4096 samples
constexpr int32_t kTraces = 2;                  // two traces side by side
constexpr double kFactor = 3.05e-4;
constexpr double kOffset = 0.25;

std::string FilePath(const char* name) {
  return (std::filesystem::temp_directory_path() / name).string();
}

std::vector<uint8_t>& Scratch() {
  static std::vector<uint8_t> s(kScratchBytes);
  return s;
}

void Setup() {
  static bool done = false;
  if (done) return;
  done = true;
  InitModule_Buffer();
  InitModule_SetupProcs();
  InitModule_DataFile();
  State_StimBase.ScratchVector = Scratch().data();
  State_StimBase.ScratchSize = kScratchBytes;
  State_StimBase.MaxSamplePoints = 500000;
}

// A file of n int16 samples of trace 0 in the other byte order, contiguous
// or in blocks interleaved with a second trace.
std::string MakeFile(int64_t n, bool interleaved) {
  const std::string path = FilePath(interleaved ? "galvora-bench-il.dat" : "galvora-bench-c.dat");
  const int64_t bytes = n * 2 * (interleaved ? kTraces : 1);
  std::vector<uint8_t> data(static_cast<size_t>(bytes));
  for (int64_t i = 0; i < bytes / 2; ++i) {
    const uint16_t v = static_cast<uint16_t>(i * 7);
    data[2 * i] = static_cast<uint8_t>(v >> 8);  // the other order on this host
    data[2 * i + 1] = static_cast<uint8_t>(v);
  }
  const int fd = ::open(path.c_str(), O_WRONLY | O_CREAT | O_TRUNC, 0644);
  if (fd >= 0) {
    (void)!::write(fd, data.data(), data.size());
    ::close(fd);
  }
  return path;
}

TraceRecord MakeTrace(int64_t n, bool interleaved) {
  TraceRecord r{};
  r.DataFormat = 0;
  r.DataKind = IsLittleEndian() ? 0 : 1;  // swapped
  r.DataOffset = 0;
  r.DataPoints = static_cast<int32_t>(n);
  r.CurrentFactor = kFactor;
  r.CurrentOffset = kOffset;
  if (interleaved) {
    r.InterleaveSize = kBlockBytes;
    r.InterleaveSkip = kBlockBytes * kTraces;
  }
  return r;
}

// Our loader's way: chunks of the scratch vector, read de-interleaved and
// swapped, then converted.
void ReadOurs(benchmark::State& state, bool interleaved) {
  Setup();
  const int64_t n = state.range(0);
  const std::string path = MakeFile(n, interleaved);
  IOHandle file;
  if (!Open_IOBytes(StrIn::C(path.c_str()), nullptr, IORead, file)) {
    state.SkipWithError("cannot open");
    return;
  }
  TraceRecord r = MakeTrace(n, interleaved);
  std::vector<float> out(static_cast<size_t>(n));
  const int32_t chunk = kScratchBytes / 2;
  for (auto _ : state) {
    for (int64_t done = 0; done < n;) {
      const int32_t m = static_cast<int32_t>(n - done < chunk ? n - done : chunk);
      ReadTraceData_DataFile(&r, file, static_cast<int32_t>(done * 2), m, 2, Scratch().data(),
                             true, false);
      ConvertFormat_DataFile(&r, 0, 2, Scratch().data(), out.data() + done, m, true);
      done += m;
    }
    benchmark::DoNotOptimize(out.data());
  }
  Close_IOBytes(file);
  state.SetItemsProcessed(state.iterations() * n);
  state.SetBytesProcessed(state.iterations() * n * 2);
}

// The plain way: pread the bytes (block by block when interleaved), swap,
// convert, with simple loops.
void ReadPlain(benchmark::State& state, bool interleaved) {
  const int64_t n = state.range(0);
  const std::string path = MakeFile(n, interleaved);
  const int fd = ::open(path.c_str(), O_RDONLY);
  std::vector<uint16_t> raw(static_cast<size_t>(n));
  std::vector<float> out(static_cast<size_t>(n));
  for (auto _ : state) {
    if (!interleaved) {
      (void)!::pread(fd, raw.data(), static_cast<size_t>(n * 2), 0);
    } else {
      const int64_t perBlock = kBlockBytes / 2;
      for (int64_t k = 0; k * perBlock < n; ++k) {
        const int64_t m = n - k * perBlock < perBlock ? n - k * perBlock : perBlock;
        (void)!::pread(fd, raw.data() + k * perBlock, static_cast<size_t>(m * 2),
                       static_cast<off_t>(k * kBlockBytes * kTraces));
      }
    }
    for (int64_t i = 0; i < n; ++i) raw[i] = static_cast<uint16_t>(raw[i] >> 8 | raw[i] << 8);
    for (int64_t i = 0; i < n; ++i)
      out[i] = static_cast<float>(static_cast<int16_t>(raw[i]) * kFactor + kOffset);
    benchmark::DoNotOptimize(out.data());
  }
  ::close(fd);
  state.SetItemsProcessed(state.iterations() * n);
  state.SetBytesProcessed(state.iterations() * n * 2);
}

// What numpy.fromfile(path, '>i2').astype(float32) does, in C++: one read
// of the whole file and a swap and widen in a loop the compiler vectorises
// (the processor's vector width chosen when the program runs), no scaling.
__attribute__((target_clones("avx512f", "avx2", "default"))) void SwapWiden(const uint16_t* raw,
                                                                           float* out, int64_t n) {
  for (int64_t i = 0; i < n; ++i)
    out[i] = static_cast<float>(static_cast<int16_t>(static_cast<uint16_t>(raw[i] >> 8 | raw[i] << 8)));
}

void BM_ReadAndWiden(benchmark::State& state) {
  const int64_t n = state.range(0);
  const std::string path = MakeFile(n, false);
  std::vector<uint16_t> raw(static_cast<size_t>(n));
  std::vector<float> out(static_cast<size_t>(n));
  for (auto _ : state) {
    const int fd = ::open(path.c_str(), O_RDONLY);
    (void)!::read(fd, raw.data(), static_cast<size_t>(n * 2));
    ::close(fd);
    SwapWiden(raw.data(), out.data(), n);
    benchmark::DoNotOptimize(out.data());
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetBytesProcessed(state.iterations() * n * 2);
}

void BM_ReadContiguous_Ours(benchmark::State& s) { ReadOurs(s, false); }
void BM_ReadContiguous_Plain(benchmark::State& s) { ReadPlain(s, false); }
void BM_ReadInterleaved_Ours(benchmark::State& s) { ReadOurs(s, true); }
void BM_ReadInterleaved_Plain(benchmark::State& s) { ReadPlain(s, true); }

void Quiet(const char*) {}

// Storing: real32 samples appended as int16 through the scratch vector.
void BM_Store_Ours(benchmark::State& state) {
  Setup();
  WriteLine_Hooks = Quiet;
  const int64_t n = state.range(0);
  const std::string path = FilePath("galvora-bench-store.dat");
  FileTrees& t = CurrTree_TreeTools;
  // The trees' data file becomes this one and is closed at the end: set-ups
  // that keep a data file of their own build it again (bench/Records.h).
  ++TreesMade_Bench();
  if (!Open_IOBytes(StrIn::C(path.c_str()), nullptr, IORead | IOWrite | IOCreate, t.DataFile)) {
    state.SkipWithError("cannot open");
    return;
  }
  std::vector<float> values(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) values[i] = static_cast<float>((i % 20000) * kFactor);
  TraceRecord r = MakeTrace(n, false);
  r.TraceData = values.data();
  r.LoadedPoints = static_cast<int32_t>(n);
  for (auto _ : state) {
    t.StartPosition = 0;
    StoreTrace_DataFile(&r, 0, false, true);
  }
  Close_IOBytes(t.DataFile);
  state.SetItemsProcessed(state.iterations() * n);
  state.SetBytesProcessed(state.iterations() * n * 2);
}

// One write of the stored bytes, already converted.
void BM_Store_PlainWrite(benchmark::State& state) {
  const int64_t n = state.range(0);
  const std::string path = FilePath("galvora-bench-store.dat");
  const int fd = ::open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0644);
  std::vector<int16_t> data(static_cast<size_t>(n), 7);
  for (auto _ : state) (void)!::pwrite(fd, data.data(), static_cast<size_t>(n * 2), 0);
  ::close(fd);
  state.SetItemsProcessed(state.iterations() * n);
  state.SetBytesProcessed(state.iterations() * n * 2);
}

// The conversion of the store alone, into the same 1 MB pieces without
// writing them: the part of storing that a write of ready bytes does not
// pay. This plus BM_Store_PlainWrite is the floor of BM_Store_Ours.
void BM_Store_ConvertOnly(benchmark::State& state) {
  Setup();
  const int64_t n = state.range(0);
  std::vector<float> values(static_cast<size_t>(n));
  for (int64_t i = 0; i < n; ++i) values[i] = static_cast<float>((i % 20000) * kFactor);
  TraceRecord r = MakeTrace(n, false);
  constexpr int32_t kPiece = 1024 * 1024 / 2;
  for (auto _ : state) {
    for (int64_t done = 0; done < n; done += kPiece) {
      const int32_t count = static_cast<int32_t>(n - done < kPiece ? n - done : kPiece);
      ConvertFormat_DataFile(&r, Real32Format_DataFile, Int16Format_DataFile, values.data() + done,
                             Scratch().data(), count, false);
    }
    benchmark::ClobberMemory();
  }
  state.SetItemsProcessed(state.iterations() * n);
  state.SetBytesProcessed(state.iterations() * n * 2);
}

}  // namespace

// 10^6 and 10^7 samples; 10^6 only in the check of every benchmark (bench/Check.h).
void Sizes(benchmark::internal::Benchmark* b) {
  b->Arg(1000000);
  if (!Checking_Bench()) b->Arg(10000000);
}

BENCHMARK(BM_ReadContiguous_Ours)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadAndWiden)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadContiguous_Plain)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadInterleaved_Ours)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_ReadInterleaved_Plain)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Store_Ours)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Store_PlainWrite)->Apply(Sizes)->Unit(benchmark::kMillisecond);
BENCHMARK(BM_Store_ConvertOnly)->Apply(Sizes)->Unit(benchmark::kMillisecond);
