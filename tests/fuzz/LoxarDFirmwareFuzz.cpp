// libFuzzer target for the LoxarD firmware files: each input is written
// to unit 0 as a firmware file is, its header and checksum checked before
// anything is sent (no unit is attached, so an accepted image fails at
// the upload). Built and run by `make fuzz`.
#include "daq/LoxarDTools.h"
#include "tests/fuzz/FuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzz_driver::Headless();
    InitModule_LoxarDTools();
    fuzz_driver::QuietHooks();
    return true;
  }();
  (void)ready;
  const std::string path = fuzz_driver::Put(data, size, "LoxarD.fw");
  WriteFirmware_LoxarDTools(StrIn::C(path.c_str()), 0);
  fuzz_driver::Forget();
  return 0;
}
