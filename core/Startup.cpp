#include "core/Startup.h"

int Main_Startup(int, char**, char**) { return 0; }
