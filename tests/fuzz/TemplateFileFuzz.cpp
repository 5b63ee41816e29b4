// libFuzzer target for the raw stimulus templates (".tpl"): each input is
// the template file of channel 1 of the entry "IV" beside the stimulus
// pool, read for 16-bit and 32-bit samples and several requested lengths
// into a buffer whose guard elements must stay untouched. Built and run by
// `make fuzz`.
#include <cstring>
#include <vector>

#include "acquisition/StimGen.h"
#include "state/Setup.h"
#include "tests/fuzz/FuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzz_driver::Headless();
    InitModule_StimGen();
    ResetHooks_StimGen();
    fuzz_driver::QuietHooks();
    Assign_Strings(Settings_Setup.PgfFile, StrIn::C((fuzz_driver::Folder() + "stim.pgf").c_str()));
    return true;
  }();
  (void)ready;
  fuzz_driver::Put(data, size, "IV_1.tpl");
  for (int32_t elementSize : {2, 4}) {
    for (int32_t requested : {0, 1, 7, 1000}) {
      constexpr uint8_t kGuard = 0xEE;
      std::vector<uint8_t> buffer(static_cast<size_t>(requested + 2) * 4, kGuard);
      int32_t loaded = 0;
      bool perChannel = false;
      AllowGlobal_StimGen = 0;
      LoadFile_StimGen("IV", 1, 1, requested, elementSize, buffer.data(), 0.25, loaded, perChannel);
      const size_t used = static_cast<size_t>(requested) * elementSize;
      for (size_t i = used; i < buffer.size(); ++i)
        if (buffer[i] != kGuard) __builtin_trap();
      if (loaded < 0 || loaded > requested) __builtin_trap();
    }
  }
  fuzz_driver::Forget();
  return 0;
}
