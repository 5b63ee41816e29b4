// libFuzzer target for the Notebook text item of a data file: each input
// is the item's bytes, read into the Notebook's lines as the open of a
// data file reads them, in each of the three line end modes. Built and run
// by `make fuzz`.
#include "core/Buffer.h"
#include "core/IOBase.h"
#include "core/IOBytes.h"
#include "core/Shell.h"
#include "text/TermWindow.h"
#include "tests/fuzz/FuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzz_driver::Headless();
    InitModule_TermWindow();
    fuzz_driver::QuietHooks();
    Enter_Buffer("/Shell", Directory_Buffer);
    List_Shell = Create_Buffer("/Shell/List", TextLines_Buffer);
    return true;
  }();
  (void)ready;
  const std::string path = fuzz_driver::Put(data, size, "Notebook.dat");
  IOHandle file;
  if (Open_IOBytes(StrIn::C(path.c_str()), nullptr, IORead, file)) {
    LineEndMode_IOBase = static_cast<int16_t>(size % 3);
    LoadNotebook_TermWindow(file, 0, static_cast<int32_t>(size));
    Close_IOBytes(file);
  }
  LineEndMode_IOBase = 2;
  fuzz_driver::Forget();
  return 0;
}
