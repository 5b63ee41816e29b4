// libFuzzer target for the LoxarD calibration files: each input is read
// as a unit's calibration in text form into the device information record,
// every field and then only the calibration fields. Built and run by
// `make fuzz`.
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
  const std::string path = fuzz_driver::Put(data, size, "calib.txt");
  for (bool allFields : {true, false}) {
    InitDeviceInformation_LoxarDTools(0, 1, "");
    int32_t missing = 0;
    LoadCalibInfoAsASCII_LoxarDTools(StrIn::C(path.c_str()), allFields, missing);
  }
  fuzz_driver::Forget();
  return 0;
}
