// The floor of a start: the program's own image (every procedure its entry
// reaches, so the same objects, static initialisers and shared libraries)
// loaded and ended at once, without starting anything. The start-up
// benchmark (bench/shell/StartupBench.cpp) sets the program's start and
// quit against it.
#include "core/Startup.h"
#include "platform/PBackend.h"
#include "shell/AmplifierStep.h"
#include "shell/AppEnvironment.h"
#include "shell/HookCensus.h"
#include "shell/Program.h"

int main(int argc, char**) {
  // Taken, not called: the linker keeps what the program's entry keeps.
  void (*volatile keep[])() = {StartIfAsked_HookCensus, Define_Program, InitModule_Program,
                               InitModule_AppEnvironment, Install_AmplifierStep, Shutdown_PBackend};
  int (*volatile start)(int, char**, char**) = Main_Startup;
  bool (*volatile backend)(int32_t, int32_t) = Initialize_PBackend;
  return (keep[0] && start && backend && argc > 0) ? 0 : 1;
}
