// libFuzzer target for the whole open of a data file: each input is a
// ".dat" file opened read-only as the File menu does and closed again
// (tests/fuzz/DataFileOpenFuzzLoad.h). Built and run by `make fuzz`; the
// seeds are replayed by a normal test.
#include <unistd.h>

#include <string>

#include "tests/fuzz/DataFileOpenFuzzLoad.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = [] {
    datafile_open_fuzz::Setup();
    const std::string dir = access("/dev/shm", W_OK) == 0 ? "/dev/shm/" : "/tmp/";
    return dir + "galvora-openfuzz-" + std::to_string(getpid()) + ".dat";
  }();
  datafile_open_fuzz::OpenOne(data, size, path);
  return 0;
}
