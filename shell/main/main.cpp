// The process entry lives in the start-up module; this file only hands the
// process over to it.
#include "core/Startup.h"

int main(int argc, char** argv, char** envp) { return Main_Startup(argc, argv, envp); }
