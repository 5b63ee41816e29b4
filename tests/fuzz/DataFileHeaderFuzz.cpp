// libFuzzer target for the data file header reader and the trace sample
// reader (see DataFileFuzzLoad.h). Built and run by
// `FUZZ_TARGET=header tools/fuzz-datafile.sh`; the corpus is replayed by a
// normal test.
#include <unistd.h>

#include <cstdint>
#include <string>

#include "core/Buffer.h"
#include "core/Hooks.h"
#include "datafile/DataHooks.h"
#include "state/SetupProcs.h"
#include "tests/fuzz/DataFileFuzzLoad.h"
#include "tests/fuzz/FuzzDriver.h"

namespace {

void Quiet(const char*) {}
void QuietLn() {}
void NoBeep() {}

std::string path;
std::string other;

void Setup() {
  InitModule_Buffer();
  InitModule_SetupProcs();
  InitModule_DataFile();
  WriteString_Hooks = Quiet;
  WriteLine_Hooks = Quiet;
  WriteLn_Hooks = QuietLn;
  WriteAlertLine_Hooks = Quiet;
  OKAlert_Hooks = Quiet;
  Beep_DataHooks = NoBeep;
  path = fuzz_driver::Folder() + "input.dat";
  other = fuzz_driver::Folder() + "input.copy";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static bool ready = (Setup(), true);
  (void)ready;
  datafile_fuzz::LoadOne(data, size, path, other);
  return 0;
}
