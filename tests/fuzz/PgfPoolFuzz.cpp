// libFuzzer target for the stimulus pool file: each input is a ".pgf" file
// loaded as the pool the way the program loads it, with every check of its
// sequences (sample points, intervals, the stimulus checks) and, for an
// old file, the version-8 conversion; the headless back end gives every
// question its default answer. Nothing may crash, hang or leak. Built and
// run by `make fuzz`.
#include <unistd.h>

#include <cstdint>
#include <cstdio>
#include <string>

#include "core/Hooks.h"
#include "pgf_editor/PgfBase.h"
#include "pgf_editor/PgfHooks.h"
#include "pgf_editor/PgfPool.h"
#include "platform/PBackend.h"
#include "platform/PModal.h"
#include "state/Setup.h"
#include "state/SetupProcs.h"
#include "state/StimBase.h"
#include "tests/fuzz/FuzzDriver.h"

namespace {

void Quiet(const char*) {}
void QuietLn() {}

std::string Start() {
  Start_PBackend(Headless_PBackend, 640, 480);
  InitModule_SetupProcs();
  InitModule_PgfPool();
  ResetDefaults_PgfHooks();
  WriteString_Hooks = Quiet;
  WriteLine_Hooks = Quiet;
  WriteLn_Hooks = QuietLn;
  WriteAlertLine_Hooks = Quiet;
  State_StimBase.Interactive = true;
  State_StimBase.MaxSamplePoints = 500000;
  LoadStartupPgf_PgfBase = false;
  return fuzz_driver::Folder() + "input.pgf";
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const std::string path = Start();
  if (FILE* f = std::fopen(path.c_str(), "wb")) {
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
  }
  Assign_Strings(Settings_Setup.PgfFile, StrIn::C(path.c_str()));
  ClearAnswers_PModal();
  Load_PgfPool();
  Shutdown_PgfPool();
  return 0;
}
