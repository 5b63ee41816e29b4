/*
 * Defines the program's creator code, names, start procedure and buffer heap defaults for the Mac
 * environment layer, and initializes its dependent modules once.
 */
#include "shell/Program.h"

#include "core/Buffer.h"
#include "core/MacEnv.h"
#include "core/Strings.h"
#include "core/VelnorTypes.h"
#include "shell/ExecCellora.h"

namespace {
bool initialized = false;
}

void Define_Program() {
  MakeFourCharCode_VelnorTypes(Creator_MacEnv, 'G', 'v', 'r', 'a');
  Assign_Strings(ShortName_MacEnv, "Galvora");
  Assign_Strings(LongName_MacEnv, "Galvora");
  // The environment calls this procedure to start the program once it is set up.
  StartupProc_MacEnv = StartGalvora_ExecCellora;
  DefBufferHeap_Buffer = 16000;
  DefBufferHeapMin_Buffer = 3600;
  DefAllocHeapMin_Buffer = 400;
}

void InitModule_Program() {
  // Repeated calls return at once, so each dependency is initialized a single time.
  if (initialized) return;
  initialized = true;
  InitModule_MacEnv();
  InitModule_ExecCellora();
}
