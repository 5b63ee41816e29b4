// libFuzzer target for the range files of the amplifier self test: each
// input is read as the range file of a results block, once for a board with
// every option bit and the reference gain trim and once for a plain board.
// Built and run by `make fuzz`.
#include <cstring>

#include "amplifier/VxNBase.h"
#include "amplifier/calibration/VxNProtocol.h"
#include "amplifier/calibration/VxNTester.h"
#include "platform/PModal.h"
#include "tests/fuzz/FuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static VxNTestResults block;
  static const bool ready = [] {
    fuzz_driver::Headless();
    InitModule_Protocol();
    InitModule_VxNBase();
    InitModule_VxNTester();
    fuzz_driver::QuietHooks();
    return true;
  }();
  (void)ready;
  const std::string path = fuzz_driver::Put(data, size, "Ranges.txt");
  for (int pass = 0; pass < 2; ++pass) {
    HardwareVersion_VxNBase = pass == 0 ? 0xFFFF : 0;
    BoardVersion_VxNBase = pass == 0 ? 'Y' : 'K';
    std::memset(&block, 0, sizeof block);
    QueueButton_PModal("Yes");  // a file without the version is read anyway
    ReadProtocol_VxNProtocol(StrIn::C(path.c_str()), block.Mux, block.Results, block.HF);
  }
  fuzz_driver::Forget();
  return 0;
}
