// The process entry lives in the start-up module; this file only starts the
// window system, installs the application's edition definition, its
// layers into the environment (the core cannot call up into them) and the
// potentiostat front end into the initialisation chain, and hands the
// process over.
#include "core/MacEnv.h"
#include "core/Startup.h"
#include "platform/PBackend.h"
#include "shell/AmplifierStep.h"
#include "shell/AppEnvironment.h"
#include "shell/HookCensus.h"
#include "shell/Program.h"

int main(int argc, char** argv, char** envp) {
  StartIfAsked_HookCensus();  // the starting values, before anything installs
  Initialize_PBackend();
  DefineProgramProc_MacEnv = Define_Program;
  InitModule_Program();
  InitModule_AppEnvironment();
  Install_AmplifierStep();
  int result = Main_Startup(argc, argv, envp);
  Shutdown_PBackend();
  return result;
}
