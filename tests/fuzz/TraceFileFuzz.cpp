// libFuzzer target for the single-trace import of the Replay menu: each
// input is read as an ASCII trace file, as raw 4-byte reals and as an Igor
// wave into a trace of a few points (the count taken from the first byte),
// and never more values than the trace has may be written. Built and run
// by `make fuzz`.
#include <cstdlib>
#include <vector>

#include "replay/TreeProcsTrace.h"
#include "tests/fuzz/FuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  fuzz_driver::QuietHooks();
  const int32_t points = size > 0 ? int32_t(data[0]) * 4 : 0;
  const std::string path = fuzz_driver::Put(data, size, "Imported.trace");
  std::vector<float> values(size_t(points) + 1);
  const float guard = -12345.0f;
  for (int32_t kind = 1; kind <= 3; ++kind) {
    values.back() = guard;
    ReadTraceFile_TreeProcs(kind, StrIn::C(path.c_str()), points, values.data());
    if (values.back() != guard) std::abort();
  }
  fuzz_driver::Forget();
  return 0;
}
