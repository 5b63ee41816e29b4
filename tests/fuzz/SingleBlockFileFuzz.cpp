// libFuzzer target for single-block files: each input is checked as a
// header under every combination of the checksum and expiry switches, then
// read as the amplifier's scale file and C-fast table. Built and run by
// `make fuzz`.
#include <cstring>
#include <vector>

#include "amplifier/VxNScaleFiles.h"
#include "daq/GLP.h"
#include "daq/SingleBlockFile.h"
#include "tests/fuzz/FuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzz_driver::Headless();
    InitModule_SingleBlockFile();
    fuzz_driver::QuietHooks();
    return true;
  }();
  (void)ready;
  // An exact-size copy lets the sanitizers see any read past the bytes loaded.
  std::vector<uint8_t> image(data, data + size);
  const int32_t length = static_cast<int32_t>(size);
  for (int mode = 0; mode < 4; ++mode) {
    Check_GLP = (mode & 1) != 0;
    Enforce_GLP = (mode & 2) != 0;
    CalibExpiry_GLP = mode == 3 ? 0.0 : 366.0;
    char date[16];
    int32_t offset = 0, dataLength = 0, kind = 0;
    bool swapped = false;
    CheckHeader_SingleBlockFile(image.data(), length, "VXAN-Scale", date, offset, dataLength, kind, swapped);
  }
  Check_GLP = Enforce_GLP = false;
  CalibExpiry_GLP = 366.0;
  static VxNScaleRecord record;
  char serial[32];
  char letter = 0;
  FileToScale_VxNScaleFiles(image.data(), length, record, int32_t(sizeof record), "", 0, serial, letter);
  static float table[CFastDataSize_VxNScaleFiles / 4 + 16];
  FileToCFast_VxNScaleFiles(image.data(), length, table, int32_t(sizeof table));
  return 0;
}
