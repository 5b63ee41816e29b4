// One step of a 2D line with a full buffer: 4,097 sample triples of three
// traces read from the controller's data, scaled and stored into their
// places (no redraw), next to copying the step's 49,164 bytes. Aim: the
// step under 1 ms.
#include <benchmark/benchmark.h>

#include <cstring>
#include <vector>

#include "datafile/Pulsed.h"
#include "secm/scan/SECM2DScan.h"
#include "secm/scan/SECMScan.h"

namespace {

constexpr int32_t kTriples = kBufferTriples_SECMScan;
constexpr size_t kBytes = size_t(kTriples) * 12;

std::vector<float> Readings() {
  std::vector<float> raw(size_t(kTriples) * 3);
  for (size_t i = 0; i < raw.size(); ++i) raw[i] = 1e-9f * float(i % 977);
  return raw;
}

void BM_CopyOfTheStepBytes(benchmark::State& state) {
  const std::vector<float> raw = Readings();
  std::vector<uint8_t> destination(kBytes);
  for (auto _ : state) {
    std::memcpy(destination.data(), raw.data(), kBytes);
    benchmark::DoNotOptimize(destination.data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_CopyOfTheStepBytes);

void BM_LineStep4097Triples(benchmark::State& state) {
  InitModule_SECMScan();
  ScanParam_SECMScan.ChannelCount = 3;
  const std::vector<float> raw = Readings();
  std::vector<float> data[3];
  TraceRecord records[3]{};
  TraceRecord* traces[3];
  for (int32_t t = 0; t < 3; ++t) {
    data[t].assign(size_t(kTriples), 0.0f);
    records[t].TraceData = data[t].data();
    records[t].LoadedPoints = records[t].DataPoints = kTriples;
    traces[t] = &records[t];
  }
  Scan2DParams& line = ScanParam_SECM2DScan;
  line.samples = kTriples;
  line.speed = 10.0;
  line.codes[0] = 0;  // disk current
  line.codes[1] = 2;  // ring current
  line.codes[2] = 3;  // disk potential
  for (auto _ : state) {
    line.samplesDone = 0;
    StoreWritePos_2 = 0;
    std::memcpy(BufferValue_SECMScan, raw.data(), kBytes);
    if (!StoreTriples_SECM2DScan(BufferValue_SECMScan, kTriples, traces)) state.SkipWithError("not stored");
    benchmark::DoNotOptimize(data[2].data());
    benchmark::ClobberMemory();
  }
}
BENCHMARK(BM_LineStep4097Triples);

}  // namespace
