// libFuzzer target for the method-file and solution-file loaders: the
// first byte chooses the loader (even: method file, odd: solution tree
// file), the rest is the file. Built and run by tools/fuzz_records.sh; not
// part of the normal build.
#include "tests/records/RecordsFuzzLoad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (records_fuzz::Setup(), true);
  (void)ready;
  if (size == 0) return 0;
  const bool sound = (data[0] & 1) ? records_fuzz::LoadSolutions(data + 1, size - 1)
                                   : records_fuzz::LoadMethods(data + 1, size - 1);
  if (!sound) __builtin_trap();
  return 0;
}
