// libFuzzer target for the configuration file reader: the input is the
// file. Built and run by tools/fuzz_setup.sh; not part of the normal build.
#include "tests/config/SetupFileFuzzLoad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (setup_fuzz::Setup(), true);
  (void)ready;
  if (!setup_fuzz::Load(data, size)) __builtin_trap();
  return 0;
}
