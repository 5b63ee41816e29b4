// libFuzzer target for the approach curves' intake of the microscope's
// sample buffer: the first bytes of each input give the curve (points,
// traces, direction, the points already in, and for the tip-down whether
// the stroke rolls), the rest are the raw sample triples of one step, taken
// by the tip-down's and by the pull-up's intake. No sample may land outside
// the traces and no more samples may count than the curve has. Built and
// run by `make fuzz`.
#include <cstdint>
#include <cstring>
#include <vector>

#include "datafile/Pulsed.h"
#include "secm/scan/SECMPullup.h"
#include "secm/scan/SECMScan.h"
#include "secm/scan/SECMTipDown.h"
#include "tests/fuzz/FuzzDriver.h"

namespace {

// The traces, with a guard sample on either side.
struct Traces {
  std::vector<float> store[3];
  TraceRecord records[3]{};
  TraceRecord* pointers[3];
  int32_t points;
  explicit Traces(int32_t n) : points(n) {
    for (int32_t t = 0; t < 3; ++t) {
      store[t].assign(size_t(n) + 2, -7.0f);
      records[t].TraceData = store[t].data() + 1;
      records[t].LoadedPoints = records[t].DataPoints = n;
      pointers[t] = &records[t];
    }
  }
  bool GuardsKept() const {
    for (int32_t t = 0; t < 3; ++t)
      if (store[t][0] != -7.0f || store[t][size_t(points) + 1] != -7.0f) return false;
    return true;
  }
};

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzz_driver::Headless();
    fuzz_driver::QuietHooks();
    return true;
  }();
  (void)ready;
  if (size < 6) return 0;
  const int32_t samples = 1 + (data[0] | (data[1] << 8)) % 5000;
  const int32_t done = (data[3] | (data[4] << 8)) % (samples + 1);
  ScanParam_SECMScan.ChannelCount = uint8_t(1 + data[2] % 3);
  const size_t bytes = size - 6;
  const int32_t count = int32_t(std::min<size_t>(bytes / 12, size_t(kBufferTriples_SECMScan)));
  std::memcpy(BufferValue_SECMScan, data + 6, size_t(count) * 12);

  // Shear-force amplitude and phase: taken as read.
  TipDownParams& td = ScanParam_SECMTipDown;
  td = TipDownParams{};
  td.Samples = samples;
  td.SampleCount = done;
  td.Rolling = (data[5] & 1) != 0;
  td.Input1 = 4;
  td.Input2 = 6;
  td.Input3 = 5;
  Traces a(samples);
  StoreTriples_SECMTipDown(BufferValue_SECMScan, count, a.pointers);
  if (td.SampleCount > samples || td.SampleCount < done || !a.GuardsKept()) __builtin_trap();

  PullUpParams& pu = ScanParam_SECMPullup;
  pu = PullUpParams{};
  pu.Samples = samples;
  pu.SampleCount = done;
  pu.Speed = (data[2] & 4) != 0 ? 1.0 : -1.0;
  pu.Input1 = 4;
  pu.Input2 = 6;
  pu.Input3 = 5;
  StoreWritePos_SECMPullup = (data[5] & 2) != 0 ? (pu.Speed > 0 ? done : samples - 1 - done) : int32_t(data[4]) - 128;
  Traces b(samples);
  StoreTriples_SECMPullup(BufferValue_SECMScan, count, b.pointers);
  if (pu.SampleCount > samples || pu.SampleCount < done || !b.GuardsKept()) __builtin_trap();
  return 0;
}
