// libFuzzer target for the trace import of the Buffer menu: each input is
// imported into trace buffer 1 as a text file of numbers, as raw binary
// samples and as a wave file, the buffer cleared before each. Built and
// run by `make fuzz`.
#include <vector>

#include "core/Buffer.h"
#include "core/IOBase.h"
#include "datafile/TraceBuffer.h"
#include "state/StimBase.h"
#include "tracewin/BufferMenu.h"
#include "tests/fuzz/FuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzz_driver::Headless();
    InitModule_TraceBuffer();
    ResetHooks_TraceBuffer();
    ResetHooks_BufferMenu();
    fuzz_driver::QuietHooks();
    static std::vector<uint8_t> scratch(4096 * 16);
    State_StimBase.MaxSamplePoints = 4096;
    State_StimBase.ScratchVector = scratch.data();
    State_StimBase.ScratchSize = static_cast<int32_t>(scratch.size());
    State_StimBase.ScratchHeap = Create_Buffer("ScratchHeap.VR", RecordHeap_Buffer);
    LineEndMode_IOBase = 2;
    return true;
  }();
  (void)ready;
  const std::string path = fuzz_driver::Put(data, size, "Imported.asc");
  for (int32_t kind : {Ascii_BufferMenu, Binary_BufferMenu, Igor_BufferMenu}) {
    SelectTarget_TraceBuffer(1, true);
    Init_TraceBuffer(1, false);
    ImportFile_BufferMenu(kind, StrIn::C(path.c_str()));
  }
  fuzz_driver::Forget();
  return 0;
}
