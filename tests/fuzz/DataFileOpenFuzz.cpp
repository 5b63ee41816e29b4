// libFuzzer target for the whole open of a data file: each input is a
// ".dat" file opened read-only as the File menu does and closed again
// (tests/fuzz/DataFileOpenFuzzLoad.h). Built and run by `make fuzz`; the
// seeds are replayed by a normal test.
#include <unistd.h>

#include <string>

#include "tests/fuzz/DataFileOpenFuzzLoad.h"
#include "tests/fuzz/FuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    datafile_open_fuzz::Setup();
    return fuzz_driver::Folder() + "input.dat";
  }();
  datafile_open_fuzz::OpenOne(data, size, path);
  return 0;
}
