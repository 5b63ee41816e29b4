// libFuzzer target for the keys file: each input is read as "Galvora.key"
// into the command keys of a File menu and the function keys of a Windows
// menu, the headless way the program reads it at start. Built and run by
// `make fuzz`.
#include "dialogs/MacrosTools.h"
#include "dialogs/ModMenus.h"
#include "platform/PMenu.h"
#include "tests/fuzz/FuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzz_driver::Headless();
    fuzz_driver::QuietHooks();
    NewMenuBar_PMenu(129, "Galvora");
    InitModule_ModMenus();
    int32_t windows = 0, file = 0;
    CreateMenu_ModMenus(windows, "Windows");
    for (const char* t : {"Control Window", "Oscilloscope", "Notebook"}) AppendItem_ModMenus(windows, StrIn::C(t));
    CreateMenu_ModMenus(file, "File");
    for (const char* t : {"New...", "Close"}) AppendItem_ModMenus(file, StrIn::C(t));
    return true;
  }();
  (void)ready;
  const std::string path = fuzz_driver::Put(data, size, "Galvora.key");
  int32_t keys[32] = {};
  LoadKeys_MacrosTools(StrIn::C(path.c_str()), keys, 31, true);
  fuzz_driver::Forget();
  return 0;
}
