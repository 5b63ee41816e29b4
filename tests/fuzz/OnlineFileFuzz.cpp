// libFuzzer target for the analysis file: each input is an ".onl" file
// loaded as the analysis pool the way the start loads it, with the checks
// of tests/analysis/OnlineFuzzLoad.h. Built and run by tools/fuzz_onl.sh;
// not part of the normal build.
#include "tests/analysis/OnlineFuzzLoad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (onl_fuzz::Setup(), true);
  (void)ready;
  if (!onl_fuzz::Load(data, size)) __builtin_trap();
  return 0;
}
