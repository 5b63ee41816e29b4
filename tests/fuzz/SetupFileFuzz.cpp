// libFuzzer target for the configuration file reader: the input is the
// file. Built and run by tools/fuzz_setup.sh; not part of the normal build.
#include "tests/config/SetupFileFuzzLoad.h"
#include "core/TextFile.h"
#include "tests/fuzz/FuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (setup_fuzz::Setup(), true);
  (void)ready;
  if (!setup_fuzz::Load(data, size)) __builtin_trap();
  fuzz_driver::Forget();
  // The text reader keeps the last file's image until the next run starts:
  // dropped here, so every input frees what it allocates and libFuzzer need
  // not run it a second time looking for a leak.
  static IOHandle none;
  InitVariables_TextFile(none, false);
  return 0;
}
