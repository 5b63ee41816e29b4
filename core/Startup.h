// The start-up module: the process entry and the runtime start.
#pragma once

// The process entry (called from the executable's main).
int Main_Startup(int argc, char** argv, char** envp);
