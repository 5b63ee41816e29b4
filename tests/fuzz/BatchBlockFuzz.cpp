// libFuzzer target for the batch in-file: each input is the in-file of a
// polling receiver (behind a complete header when its first byte is even,
// as it stands otherwise), and one pass of the receiver with the program's
// command procedure runs over it. The answer block must stay well formed:
// "+", eight digits, a line end, and nothing past the connection's region.
// Built and run by `make fuzz`.
#include <cstdio>
#include <cstring>
#include <string>

#include "batch/BatchComm.h"
#include "batch/QZComm.h"
#include "core/IOBase.h"
#include "core/OSLayer.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "tests/fuzz/FuzzDriver.h"

namespace {

std::string Slurp(const std::string& path) {
  std::string out;
  if (FILE* f = std::fopen(path.c_str(), "rb")) {
    char buffer[65536];
    size_t n;
    while ((n = std::fread(buffer, 1, sizeof buffer, f)) > 0) out.append(buffer, n);
    std::fclose(f);
  }
  return out;
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzz_driver::Headless();
    fuzz_driver::QuietHooks();
    Initialize_IOBase();
    SetDirectory_IOBase(StrIn::C(fuzz_driver::Folder().c_str()));
    InitSettings_SetupProcs(false);
    InstallFakeClock(100.0, 1.0e9);
    return true;
  }();
  (void)ready;
  const std::string folder = fuzz_driver::Folder();
  InitModules_QZComm();
  Settings_Setup.BatchCommKind = 1;
  Settings_Setup.BatchCommPolling = true;
  Settings_Setup.BatchCommAddresses = 0;
  Settings_Setup.BatchCommTarget = 0;
  Assign_Strings(Settings_Setup.BatchCommPath, StrIn::C(folder.c_str()));
  const uint8_t header[] = "+00000000\n";
  fuzz_driver::Put(header, sizeof header - 1, "VxNBatch.In");
  if (!Startup_QZComm()) __builtin_trap();
  std::string in;
  if (size > 0 && (data[0] & 1) == 0) in = "+00000002\n";
  in.append(reinterpret_cast<const char*>(data), size);
  fuzz_driver::Put(reinterpret_cast<const uint8_t*>(in.data()), in.size(), "VxNBatch.In");
  AdvanceFakeClock(10.0);
  Process_QZComm();
  const std::string out = Slurp(folder + "VxNBatch.Out");
  if (!out.empty()) {
    if (out.size() < 10 || out.size() > size_t(kRegionSize_BatchComm)) __builtin_trap();
    if (out[0] != '+' || out[9] != '\n') __builtin_trap();
    for (int i = 1; i <= 8; ++i)
      if (out[size_t(i)] < '0' || out[size_t(i)] > '9') __builtin_trap();
  }
  Close_QZComm();
  State_StimBase.ControlStatus = 0;
  fuzz_driver::Forget();
  return 0;
}
