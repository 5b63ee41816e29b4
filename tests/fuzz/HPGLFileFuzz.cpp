// libFuzzer target for the HP-GL reader of the template scan: each input is
// written as a plotter file and read into the template positions, then
// stepped through as one text in test mode's way. The reader must end, keep
// within its table and report a count it stored. Built and run by
// `make fuzz`.
#include <cmath>
#include <string>

#include "core/IOBase.h"
#include "dialogs/Alert.h"
#include "secm/instrument/SECMGlobal.h"
#include "secm/scan/SECMHPGL.h"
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
  InitModule_SECMHPGL();
  SECMSettings_SECMGlobal.HPGLScale = 1.0;
  // The first byte chooses the minimal increment, negative ones included.
  SECMSettings_SECMGlobal.MinIncrement = size > 0 ? (int32_t(data[0]) - 64) * 0.01 : 0.0;
  State_SECMHPGL.minIncrement = SECMSettings_SECMGlobal.MinIncrement / 0.0254;
  const std::string path = fuzz_driver::Put(data, size, "template.plt");
  const int32_t n = ScanPath_SECMHPGL(path);
  if (n < -1 || n > kHPGLPoints_SECMGlobal) __builtin_trap();
  if (n > 0 && (HPGLPosition_SECMGlobal[0].x != 0.0 || HPGLPosition_SECMGlobal[0].y != 0.0)) __builtin_trap();
  // The same bytes as one text, stepped as far as a file scan goes.
  const std::string text(reinterpret_cast<const char*>(data), size);
  int32_t position = 0;
  uint8_t status = Start_SECMHPGL;
  std::string log;
  for (int32_t i = 0; i < 11000; ++i) {
    double x = 0.0, y = 0.0;
    bool pen = false;
    if (!Scan_SECMHPGL(text.c_str(), position, x, y, pen, status, log)) break;
    if (position < 0 || position > int32_t(text.size())) __builtin_trap();
    if (status == End_SECMHPGL) break;
  }
  fuzz_driver::Forget();
  return 0;
}
