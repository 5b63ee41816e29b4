// libFuzzer target for the self-test range files: each input is read as
// the range file whose limits the results of a self test are compared
// with. Built and run by `make fuzz`.
#include "potentiostat/stato_p/StPProtocol.h"
#include "tests/fuzz/FuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzz_driver::Headless();
    InitModule_StPProtocol();
    fuzz_driver::QuietHooks();
    return true;
  }();
  (void)ready;
  const std::string path = fuzz_driver::Put(data, size, "Ranges_1.0.STP");
  Read_StPProtocol(StrIn::C(path.c_str()));
  fuzz_driver::Forget();
  return 0;
}
