// The process entry lives in the start-up module; this file only installs
// the application's edition definition (the core cannot call up into the
// application) and hands the process over.
#include "core/MacEnv.h"
#include "core/Startup.h"
#include "shell/Program.h"

int main(int argc, char** argv, char** envp) {
  DefineProgramProc_MacEnv = Define_Program;
  return Main_Startup(argc, argv, envp);
}
