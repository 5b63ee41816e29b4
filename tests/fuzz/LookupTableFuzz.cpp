// libFuzzer target for lookup table files (the amplifier's gain and filter
// tables): each input is read as a table, plain and inverted. Built and
// run by `make fuzz`.
#include "acquisition/Lookups.h"
#include "state/Setup.h"
#include "tests/fuzz/FuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzz_driver::Headless();
    fuzz_driver::QuietHooks();
    Assign_Strings(Settings_Setup.CommonPath, StrIn::C(fuzz_driver::Folder().c_str()));
    return true;
  }();
  (void)ready;
  const std::string path = fuzz_driver::Put(data, size, "IGain");
  for (bool inverse : {false, true}) {
    char name[256];
    Assign_Strings(name, StrIn::C(path.c_str()));
    LookupTable table{};
    if (LoadTable_Lookups(name, table, inverse)) {
      double value = 0.0;
      Value_Lookups(table, 0.5, value);
      NextEntry_Lookups(0.5, table, true);
      NextEntry_Lookups(0.5, table, false);
    }
  }
  fuzz_driver::Forget();
  return 0;
}
