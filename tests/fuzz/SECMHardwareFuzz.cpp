// libFuzzer target for the microscope's configuration file: each input is
// written as "Tipmira.config" in the common folder and loaded. Built and
// run by `make fuzz`.
#include <cstring>
#include <string>

#include "core/IOBase.h"
#include "core/Strings.h"
#include "dialogs/Alert.h"
#include "secm/instrument/SECMGlobal.h"
#include "state/Setup.h"
#include "tests/fuzz/FuzzDriver.h"
#include "window/TermIO.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzz_driver::Headless();
    Initialize_IOBase();
    InitModule_TermIO();
    InitModule_Alert();
    fuzz_driver::QuietHooks();
    return true;
  }();
  (void)ready;
  fuzz_driver::Put(data, size, "Tipmira.config");
  Assign_Strings(Settings_Setup.CommonPath, StrIn::C(fuzz_driver::Folder().c_str()));
  InitModule_SECMGlobal();
  LoadSECMHardware_SECMGlobal();
  // What the rest of the layer relies on: the name ends within its field.
  if (std::memchr(HW_SECMGlobal.Name, 0, sizeof HW_SECMGlobal.Name) == nullptr) __builtin_trap();
  fuzz_driver::Forget();
  return 0;
}
