// libFuzzer target for impedance calibration files (".EIS"): each input is
// read as the loader reads it, one line per text line, and converted into
// the correction table with 1, 4 and 10 current ranges; the table then
// answers a few lookups. Built and run by `make fuzz`.
#include "core/Buffer.h"
#include "core/BufferText.h"
#include "core/Load.h"
#include "methods/EIS_Method.h"
#include "tests/fuzz/FuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzz_driver::Headless();
    fuzz_driver::QuietHooks();
    ManualCorrection_EIS_Method = [](double, double) {};
    return true;
  }();
  (void)ready;
  const std::string path = fuzz_driver::Put(data, size, "Amp_000000.EIS");
  for (int32_t ranges : {1, 4, 10}) {
    BufferHandle buffer = Create_Buffer("EIS_Calibrate", TextLines_Buffer);
    if (!buffer) break;
    if (Text_Load(StrIn::C(path.c_str()), CipherKey{}, buffer, 512, false) == 0 &&
        ConvertCalibration_EIS_Method(buffer, ranges)) {
      for (double f : {1e-3, 1.0, 999.5, 25000.0})
        (void)CalibrationTable_EIS_Method[LookupRow_EIS_Method(f)][1 + (ranges - 1)];
    }
    Delete_Buffer(buffer);
  }
  fuzz_driver::Forget();
  return 0;
}
