#include "core/Startup.h"

#include <cstring>
#include <string>

#include "core/MacEnv.h"
#include "core/Platform.h"
#include "core/Shell.h"
#include "core/Strings.h"
#include "platform/PFileNames.h"

int ArgCount_Startup = 0;
char** ArgVector_Startup = nullptr;
char** Environment_Startup = nullptr;

namespace {
bool started = false;
}  // namespace

int Main_Startup(int argc, char** argv, char** envp) {
  ArgCount_Startup = argc;
  ArgVector_Startup = argv;
  Environment_Startup = envp;
  _RunTime_Init(_INIT_Startup_00);
  return 0;
}

void ResetRun_Startup() { started = false; }

void _RunTime_Init(RunTimeBody body) {
  char* line = CommandLine_MacEnv;
  const std::size_t capacity = sizeof CommandLine_MacEnv;
  line[0] = 0;
  std::size_t used = 0;
  for (int i = 1; i < ArgCount_Startup && ArgVector_Startup != nullptr; ++i) {
    if (ArgVector_Startup[i] == nullptr) break;
    // The arguments are the system's names: the program's text holds them
    // in its own characters.
    const std::string text = FromOS_PFileNames(ArgVector_Startup[i]);
    const char* arg = text.c_str();
    std::size_t n = text.size();
    std::size_t separator = used > 0 ? 2 : 0;
    // An argument that does not fit whole is left out, and so are those
    // behind it: a cut path would name another file.
    if (used + separator + n + 2 > capacity - 1) break;
    if (separator) {
      line[used++] = ',';
      line[used++] = ' ';
    }
    line[used++] = '"';
    std::memcpy(line + used, arg, n);
    used += n;
    line[used++] = '"';
    line[used] = 0;
  }
  if (body != nullptr) body();
}

void _INIT_Startup_00() {
  if (started) return;
  started = true;
  InitModule_Platform();
  InitModule_MacEnv();
  InitModule_Shell();
  Initialize_MacEnv();
  // The start procedure that Initialize_MacEnv's edition definition set;
  // it returns when the program has been told to terminate.
  Run_Shell(StartupProc_MacEnv);
  Shutdown_MacEnv();
}
