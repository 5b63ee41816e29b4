// libFuzzer target for the configuration file with the settings sections of
// the modules read as the program reads them: the microscope, photometry,
// the lock-in, the chirp and the amplifier front end install their
// sections first. The input is the file; a refused file must leave the
// settings record as it was. Built and run by `make fuzz`.
#include "amplifier_front/Amplifier.h"
#include "core/TextFile.h"
#include "lockin/LockIn.h"
#include "methods/ChirpPrivate.h"
#include "photometry/Photometry.h"
#include "secm/control/SECMProcs.h"
#include "tests/config/SetupFileFuzzLoad.h"
#include "tests/fuzz/FuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    setup_fuzz::Setup();
    InitModules_Amplifier();
    InstallHooks_Photometry();
    InitModules_LockIn();
    InstallHooks_Chirp();
    InitAllModules_SECMProcs();
    fuzz_driver::QuietHooks();
    return true;
  }();
  (void)ready;
  if (!setup_fuzz::Load(data, size)) __builtin_trap();
  fuzz_driver::Forget();
  static IOHandle none;
  InitVariables_TextFile(none, false);
  return 0;
}
