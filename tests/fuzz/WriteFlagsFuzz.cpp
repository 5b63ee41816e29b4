// libFuzzer target for the "WriteFlags" lines of a configuration file, as
// the Parameters window reads them: the first input byte chooses the file's
// version (this run's layout, or one of the older packed layouts that are
// converted), the rest is the file. Built and run by `make fuzz`.
#include <string>

#include "core/IOBytes.h"
#include "core/TextFile.h"
#include "parameters/ShowPulsed.h"
#include "state/Setup.h"
#include "tests/fuzz/FuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzz_driver::Headless();
    fuzz_driver::QuietHooks();
    InitModule_ShowPulsed();
    return true;
  }();
  (void)ready;
  if (size == 0) return 0;
  static const int32_t versions[4] = {949, 933, 932, -5};
  Settings_Setup.FileVersion = versions[data[0] % 4];
  const std::string path = fuzz_driver::Put(data + 1, size - 1, "Flags.set");
  IOHandle file;
  if (!Open_IOBytes(StrIn::C(path.c_str()), nullptr, IORead, file)) return 0;
  InitVariables_TextFile(file, false);
  ProcessSettings_ShowPulsed(false);
  Close_IOBytes(file);
  return 0;
}
