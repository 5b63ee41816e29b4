// libFuzzer target for the limits reader of the test protocols: each input
// is read as a range file by every record reader in turn, keyword searches
// and the interface timing corrections in between. Built and run by
// `make fuzz`.
#include "measure/Protocol.h"
#include "tests/fuzz/FuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzz_driver::Headless();
    InitModule_Protocol();
    fuzz_driver::QuietHooks();
    return true;
  }();
  (void)ready;
  const std::string path = fuzz_driver::Put(data, size, "Limits.txt");
  if (OpenInFile_Protocol(StrIn::C(path.c_str()))) {
    TransferTest t;
    OffsetDacTest d;
    SpanTest s;
    FilterTest f;
    RisetimeTest r;
    ExponentialTest e;
    TestValue v;
    for (int round = 0; round < 64 && !FileError_Protocol; ++round) {
      FindString_Protocol("Gain");
      ReadCalibFactors_Protocol();
      ReadRealValue_Protocol(v, 0.001);
      ReadTransfer_Protocol(t);
      ReadOffsetDac_Protocol(d);
      ReadSpan_Protocol(s);
      ReadFQ_Protocol(f);
      ReadRisetime_Protocol(r);
      ReadExponential_Protocol(e);
      ReadGain_Protocol(v, true);
    }
    CloseInFile_Protocol();
  }
  fuzz_driver::Forget();
  return 0;
}
