// Gap-free recording's file traffic: per sample and channel the stream
// file is read once for the DA FIFO, written once with the AD sample and
// read once more when the pulse takes its samples (3 x channels x 2 bytes
// per sample). Measured through the module's block access on a stream of
// 4 channel slots and 10 blocks of 100,000 samples, next to pread/pwrite of
// the same bytes at the same offsets on a plain descriptor (what dd does).
// Counter "samples_per_s": stream samples per second (per channel); the
// fastest interface samples at 200 kHz.
#include <benchmark/benchmark.h>
#include <fcntl.h>
#include <unistd.h>

#include <cstdlib>
#include <string>
#include <vector>

#include "acquisition/GapFree.h"
#include "acquisition/GapFreePrivate.h"
#include "core/IOBase.h"
#include "core/IOBytes.h"

namespace {

constexpr int32_t kSlots = 4;
constexpr int32_t kBlock = 100000;
constexpr int32_t kBlocks = 10;
constexpr int64_t kFileBytes = int64_t(kSlots) * kBlock * kBlocks * 2;

std::string TempPath(const char* name) {
  const char* dir = std::getenv("TMPDIR");
  return std::string(dir && dir[0] ? dir : "/tmp") + "/" + name;
}

struct Buffers {
  std::vector<std::vector<int16_t>> transfer, pulse;
  Buffers()
      : transfer(kSlots, std::vector<int16_t>(kBlock, 7)), pulse(kSlots, std::vector<int16_t>(kBlock)) {}
};

void Counters(benchmark::State& state) {
  state.SetBytesProcessed(state.iterations() * kFileBytes * 3);
  state.counters["samples_per_s"] =
      benchmark::Counter(double(kBlock) * kBlocks, benchmark::Counter::kIsIterationInvariantRate);
}

void BM_GapFreeTransfer(benchmark::State& state) {
  Initialize_IOBase();
  InitModule_GapFree();
  GapFreeState& g = State_GapFree;
  static Buffers b;
  const std::string path = TempPath("galvora_gapfree_bench.tmp");
  if (!Open_IOBytes(StrIn::C(path.c_str()), nullptr, IORead | IOWrite | IOCreate, g.TempFileHandle) ||
      !SetLength_IOBytes(g.TempFileHandle, static_cast<int32_t>(kFileBytes))) {
    state.SkipWithError("the stream file could not be made");
    return;
  }
  g.ChannelBlockSize = kBlock;
  g.ActiveDacChannels = g.ActiveAdcChannels = g.ActiveChannels = kSlots;
  g.ActiveDacEnabled = true;
  for (int32_t j = 0; j < kSlots; ++j) g.TransferBuffer[j] = b.transfer[j].data();
  void* pulse[kTransferBuffers_GapFree] = {};
  for (int32_t j = 0; j < kSlots; ++j) pulse[j] = b.pulse[j].data();
  for (auto _ : state) {
    g.DacOutputBlockCount = kBlocks;
    g.DacOutputBlockLength = 0;
    g.DacInputBlockCount = g.DacInputBlockLength = 0;
    g.AdcOutputBlockCount = g.AdcOutputBlockLength = 0;
    for (int32_t k = 0; k < kBlocks; ++k) {
      int32_t m = 0;
      if (!gapfree::LoadDacBlock(kBlock, m) || !gapfree::WriteAdcBlock(kBlock, true) ||
          !gapfree::LoadAdcBlock(kBlock, pulse, k * kBlock)) {
        state.SkipWithError("file access failed");
        break;
      }
    }
    benchmark::ClobberMemory();
  }
  Counters(state);
  for (int16_t*& t : g.TransferBuffer) t = nullptr;
  Close_IOBytes(g.TempFileHandle);
  unlink(path.c_str());
}
BENCHMARK(BM_GapFreeTransfer)->Unit(benchmark::kMillisecond);

void BM_PreadPwriteReference(benchmark::State& state) {
  static Buffers b;
  const std::string path = TempPath("galvora_gapfree_ref.tmp");
  const int fd = open(path.c_str(), O_RDWR | O_CREAT | O_TRUNC, 0600);
  if (fd < 0 || ftruncate(fd, kFileBytes) != 0) {
    state.SkipWithError("the reference file could not be made");
    return;
  }
  const size_t bytes = size_t(kBlock) * 2;
  for (auto _ : state) {
    for (int32_t k = 0; k < kBlocks; ++k)
      for (int32_t j = 0; j < kSlots; ++j) {
        const off_t at = off_t(2) * (int64_t(kBlock) * (int64_t(k) * kSlots + j));
        bool ok = pread(fd, b.transfer[j].data(), bytes, at) == ssize_t(bytes);
        ok = ok && pwrite(fd, b.transfer[j].data(), bytes, at) == ssize_t(bytes);
        ok = ok && pread(fd, b.pulse[j].data(), bytes, at) == ssize_t(bytes);
        if (!ok) state.SkipWithError("file access failed");
      }
    benchmark::ClobberMemory();
  }
  Counters(state);
  close(fd);
  unlink(path.c_str());
}
BENCHMARK(BM_PreadPwriteReference)->Unit(benchmark::kMillisecond);

}  // namespace
