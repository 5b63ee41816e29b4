// libFuzzer target for a slave's "SweepInfoExt" answer as a master reads
// it into its table of trace descriptions, and for the slave references of
// build instructions. Entries land only at trace-kind numbers 1..32. Built
// and run by `make fuzz`.
#include <string>

#include "batch/QZCommIO.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "tests/fuzz/FuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzz_driver::Headless();
    fuzz_driver::QuietHooks();
    InitSettings_SetupProcs(false);
    return true;
  }();
  (void)ready;
  std::string text(reinterpret_cast<const char*>(data), size);
  if (text.size() > 1023) text.resize(1023);
  static SlaveTraceInfo table[kSlaveTraces_QZCommIO];
  for (SlaveTraceInfo& e : table) e = SlaveTraceInfo{};
  ParseSweepInfoExt_QZCommIO(StrIn(text.c_str(), int32_t(text.size())), table);
  if (table[0].DataPoints != 0) __builtin_trap();
  int32_t connection = 0, kind = 0;
  std::string instruction = text.substr(0, 127);
  if (ParseSlaveReference_QZCommIO(StrIn(instruction.c_str(), int32_t(instruction.size())), connection, kind) == 1 &&
      (connection < 0 || connection > 3))
    __builtin_trap();
  fuzz_driver::Forget();
  return 0;
}
