// libFuzzer target for the EEPROM image of a LoxarD unit: each input is
// the 512-byte device information record as a unit's EEPROM holds it,
// decoded, its checksum and fields checked and its device type and board
// fields derived, as the unit tools do after reading it. Shorter inputs
// are padded with zeros. Built and run by `make fuzz`.
#include <cstring>

#include "daq/LoxarDTools.h"
#include "tests/fuzz/FuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    InitModule_LoxarDTools();
    fuzz_driver::QuietHooks();
    return true;
  }();
  (void)ready;
  uint8_t image[512] = {};
  std::memcpy(image, data, size < sizeof image ? size : sizeof image);
  DeviceInformation record{};
  Decode_LoxarDTools(image, record);
  ValidateCRC_LoxarDTools(record);
  ValidateDeviceInformation_LoxarDTools(record);
  UpdateDeviceType_LoxarDTools(record);
  UpdateVelnorFields_LoxarDTools(record);
  uint8_t back[512];
  Encode_LoxarDTools(record, back);
  fuzz_driver::Forget();
  return 0;
}
