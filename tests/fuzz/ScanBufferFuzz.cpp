// libFuzzer target for the intake of the microscope's sample buffer: the
// first bytes of each input give the line (samples, direction, traces, the
// write position it stands at), the rest are the raw sample triples as the
// real-time controller delivers them, taken as one step takes them. No
// sample may land outside the line's traces and no more samples may count
// than the line has. Built and run by `make fuzz`.
#include <cstdint>
#include <cstring>
#include <vector>

#include "datafile/Pulsed.h"
#include "secm/scan/SECM2DScan.h"
#include "secm/scan/SECMScan.h"
#include "tests/fuzz/FuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzz_driver::Headless();
    fuzz_driver::QuietHooks();
    return true;
  }();
  (void)ready;
  if (size < 6) return 0;
  const int32_t samples = 1 + (data[0] | (data[1] << 8)) % 5000;
  const bool up = (data[2] & 1) != 0;
  ScanParam_SECMScan.ChannelCount = uint8_t(1 + data[2] % 3);
  Scan2DParams& line = ScanParam_SECM2DScan;
  line = Scan2DParams{};
  line.samples = samples;
  line.speed = up ? 10.0 : -10.0;
  line.codes[0] = 4;  // shear-force amplitude and phase: taken as read
  line.codes[1] = 6;
  line.codes[2] = 5;
  line.samplesDone = (data[3] | (data[4] << 8)) % (samples + 1);
  const int32_t start = up ? line.samplesDone : samples - 1 - line.samplesDone;
  StoreWritePos_2 = (data[5] & 1) != 0 ? start : int32_t(data[4]) - 128;
  // The traces, with a guard sample on either side.
  std::vector<float> store[3];
  TraceRecord traces[3]{};
  TraceRecord* pointers[3];
  for (int32_t t = 0; t < 3; ++t) {
    store[t].assign(size_t(samples) + 2, -7.0f);
    traces[t].TraceData = store[t].data() + 1;
    traces[t].LoadedPoints = traces[t].DataPoints = samples;
    pointers[t] = &traces[t];
  }
  // Whole triples only, as many as one step takes.
  const size_t bytes = size - 6;
  const int32_t count = int32_t(std::min<size_t>(bytes / 12, size_t(kBufferTriples_SECMScan)));
  std::memcpy(BufferValue_SECMScan, data + 6, size_t(count) * 12);
  const int32_t before = line.samplesDone;
  StoreTriples_SECM2DScan(BufferValue_SECMScan, count, pointers);
  if (line.samplesDone > samples || line.samplesDone < before) __builtin_trap();
  for (int32_t t = 0; t < 3; ++t)
    if (std::memcmp(&store[t][0], "\0\0\xE0\xC0", 4) != 0 || std::memcmp(&store[t][size_t(samples) + 1], "\0\0\xE0\xC0", 4) != 0)
      __builtin_trap();
  return 0;
}
