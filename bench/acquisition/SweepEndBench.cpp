// The end of a sweep at its largest: the samples of 22 AD inputs of
// 500,000 points each scaled into 32 trace buffers (22 main traces and 10
// leak traces that accumulate), then the 32 traces stored as 16-bit samples
// in a data file. References: a plain int16-to-float conversion loop and
// memcpy of the same sample bytes; for storing, write() of the same bytes
// to a file (what dd does). Counter "of_sweep": the time as a share of the
// sweep it serves at 10 us sampling (5 s).
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/StimRunSweep.h"
#include "bench/Records.h"
#include "core/Buffer.h"
#include "core/IOBytes.h"
#include "core/TreeFiles.h"
#include "datafile/DataFile.h"
#include "datafile/FileIO.h"
#include "datafile/Pulsed.h"
#include "datafile/TreeTools.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"

namespace {

constexpr int32_t kChannels = 22;
// There are more traces than inputs, so traces 22..31 read inputs t % kChannels, which are inputs
// 0..9.
constexpr int32_t kTraces = 32;
constexpr int32_t kPoints = 500000;
// 500,000 points × 10 us = 5 s, the value the "of_sweep" counter divides by.
constexpr double kSweepSeconds = kPoints * 10e-6;

// The AD pattern (i*7 + c*131) % 20000 - 10000 stays within -10000..9999, so it fits int16. For
// example, i = 0 and c = 1 give 131 - 10000 = -9869. The largest product, 499,999 × 7 + 21 × 131,
// fits int32.
struct Samples {
  std::vector<std::vector<int16_t>> ad;
  std::vector<std::vector<float>> traces;
  Samples() : ad(kChannels, std::vector<int16_t>(kPoints)), traces(kTraces, std::vector<float>(kPoints)) {
    for (int32_t c = 0; c < kChannels; ++c)
      for (int32_t i = 0; i < kPoints; ++i) ad[c][i] = static_cast<int16_t>((i * 7 + c * 131) % 20000 - 10000);
  }
};

// One static Samples, built on the first call and shared by every benchmark in this file. It holds
// 22 × 500,000 × 2 = 22,000,000 bytes of AD samples and 32 × 500,000 × 4 = 64,000,000 bytes of
// float traces. Each benchmark overwrites the traces the previous one left.
Samples& Data() {
  static Samples s;
  return s;
}

// With kIsIterationInvariantRate and kInvert, the counter reads seconds / (5 s × iterations),
// which is the time per sweep end as a share of the sweep. For example, 50 ms per iteration gives
// 0.01. Bytes processed count the 32,000,000 int16 sample bytes per iteration, even where floats
// are written.
void Counters(benchmark::State& state) {
  state.counters["of_sweep"] = benchmark::Counter(
      kSweepSeconds, benchmark::Counter::kIsIterationInvariantRate | benchmark::Counter::kInvert);
  state.SetBytesProcessed(state.iterations() * int64_t(kTraces) * kPoints * 2);
}

// Argument: the compression factor.
void BM_SamplesIntoTraces(benchmark::State& state) {
  Samples& s = Data();
  const int32_t factor = static_cast<int32_t>(state.range(0));
  TraceRecord trace{};
  for (auto _ : state) {
    for (int32_t t = 0; t < kTraces; ++t) {
      // A trace counts as a leak trace by its index alone: every trace from 22 on.
      const bool leak = t >= kChannels;
      // The scale 1/3200 is the same factor the conversion reference uses.
      CopyAndCompress_StimRun(&trace, s.ad[t % kChannels].data(), s.traces[t].data(), 1.0 / 3200.0,
                              0.0, kPoints, factor, 0, 0, factor > 1 ? 2 : 0, 0, leak);
    }
    // DoNotOptimize and ClobberMemory keep the trace writes from being removed as unused.
    benchmark::DoNotOptimize(s.traces[kTraces - 1].data());
    benchmark::ClobberMemory();
  }
  Counters(state);
}
BENCHMARK(BM_SamplesIntoTraces)->Arg(1)->Arg(4)->Unit(benchmark::kMillisecond);

void BM_ConversionReference(benchmark::State& state) {
  Samples& s = Data();
  for (auto _ : state) {
    for (int32_t t = 0; t < kTraces; ++t) {
      const int16_t* in = s.ad[t % kChannels].data();
      float* out = s.traces[t].data();
      // The same 1/3200 scale, without compression or leak accumulation, so this loop is only the
      // int16-to-float conversion.
      for (int32_t i = 0; i < kPoints; ++i) out[i] = static_cast<float>(in[i]) * (1.0f / 3200.0f);
    }
    benchmark::DoNotOptimize(s.traces[kTraces - 1].data());
    benchmark::ClobberMemory();
  }
  Counters(state);
}
BENCHMARK(BM_ConversionReference)->Unit(benchmark::kMillisecond);

void BM_SweepEndMemcpy(benchmark::State& state) {
  Samples& s = Data();
  for (auto _ : state) {
    for (int32_t t = 0; t < kTraces; ++t)
      std::memcpy(s.traces[t].data(), s.ad[t % kChannels].data(), size_t(kPoints) * 2);
    benchmark::DoNotOptimize(s.traces[kTraces - 1].data());
    benchmark::ClobberMemory();
  }
  Counters(state);
}
BENCHMARK(BM_SweepEndMemcpy)->Unit(benchmark::kMillisecond);

// TMPDIR is used when set and non-empty; otherwise the path falls back to /tmp.
std::string TempPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && dir[0] ? dir : "/tmp") + "/" + name;
}

// The 32 traces stored through the data file, the file cut back after each
// sweep so it does not grow.
void BM_StoreTraces(benchmark::State& state) {
  InitModule_Buffer();
  InitModule_TreeFiles();
  InitModule_SetupProcs();
  InitModule_TreeTools();
  InitModule_DataFile();
  // The 1 MiB scratch is static, so the pointer handed to State_StimBase stays valid after this
  // run returns.
  static std::vector<uint8_t> scratch(1 << 20);
  State_StimBase.ScratchVector = scratch.data();
  State_StimBase.ScratchSize = static_cast<int32_t>(scratch.size());
  FileTrees& f = CurrTree_TreeTools;
  if (!NewTrees_Bench()) {
    state.SkipWithError("no trees");
    return;
  }
  const std::string path = TempPath("galvora_sweep_end_bench.dat");
  char p[256] = {};
  Assign_Strings(p, StrIn::C(path.c_str()));
  BundleHeader h{};
  if (!OpenDataFile_FileIO(p, h, true, true)) {
    state.SkipWithError("the data file could not be opened");
    return;
  }
  f.Writable = true;
  Samples& s = Data();
  std::vector<TraceRecord> traces(kTraces);
  for (int32_t t = 0; t < kTraces; ++t) {
    TraceRecord& r = traces[t];
    std::memset(&r, 0, sizeof r);
    r.DataFormat = 0;
    r.DataFactor = 1.0 / 3200.0;
    r.CurrentFactor = r.DataFactor;
    // Each record points into the shared float traces, so the stored values are whatever an
    // earlier benchmark left there.
    r.TraceData = s.traces[t].data();
    r.LoadedPoints = kPoints;
    r.DataPoints = kPoints;
  }
  for (auto _ : state) {
    // Setting StartPosition back to the header size each iteration makes every sweep's 32 traces
    // overwrite the previous sweep's.
    f.StartPosition = kHeaderSize_DataFile;
    for (TraceRecord& r : traces)
      if (!StoreTrace_DataFile(&r, 0, false, true)) {
        state.SkipWithError("storing failed");
        // The break leaves only the trace loop. The state loop stops at its next check after
        // SkipWithError.
        break;
      }
  }
  Counters(state);
  Close_IOBytes(f.DataFile);
  DeleteTrees_TreeTools(f);
  std::remove(path.c_str());
}
// Real time is used because file writes can block outside CPU time.
BENCHMARK(BM_StoreTraces)->Unit(benchmark::kMillisecond)->UseRealTime();

void BM_WriteReference(benchmark::State& state) {
  const std::string path = TempPath("galvora_sweep_end_dd.dat");
  const int fd = open(path.c_str(), O_CREAT | O_TRUNC | O_WRONLY, 0600);
  if (fd < 0) {
    state.SkipWithError("the file could not be opened");
    return;
  }
  Samples& s = Data();
  for (auto _ : state) {
    // Starting at offset 0 on every iteration, pwrite rewrites the same 32,000,000 bytes, so the
    // file does not grow. The fd's own offset is never moved.
    off_t at = 0;
    for (int32_t t = 0; t < kTraces; ++t) {
      const size_t n = size_t(kPoints) * 2;
      // A short write counts as a failure, the same as an error.
      if (pwrite(fd, s.ad[t % kChannels].data(), n, at) != static_cast<ssize_t>(n)) {
        state.SkipWithError("write failed");
        break;
      }
      at += static_cast<off_t>(n);
    }
  }
  Counters(state);
  close(fd);
  std::remove(path.c_str());
}
BENCHMARK(BM_WriteReference)->Unit(benchmark::kMillisecond)->UseRealTime();

}  // namespace
