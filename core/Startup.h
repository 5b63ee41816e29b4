// The start-up module: the process entry, the runtime start that builds the
// command line, and the program run.
#pragma once

using RunTimeBody = void (*)();

// The process arguments as the entry received them.
extern int ArgCount_Startup;
extern char** ArgVector_Startup;
extern char** Environment_Startup;

// The process entry (called from the executable's main): stores the
// arguments, runs the program through _RunTime_Init and returns 0.
int Main_Startup(int argc, char** argv, char** envp);
// Joins the arguments into CommandLine_MacEnv (each in double quotes,
// separated by ", "), then calls the body.
void _RunTime_Init(RunTimeBody body);
// The whole program run (once): the initialisers of the environment and
// the console shell, Initialize_MacEnv, the edition's start procedure
// through Run_Shell, Shutdown_MacEnv.
void _INIT_Startup_00();
// Allows one more program run in this process; for tests, which run the
// program more than once.
void ResetRun_Startup();
