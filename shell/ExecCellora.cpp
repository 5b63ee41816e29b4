#include "shell/ExecCellora.h"

namespace {
bool initialized = false;
}

bool StartGalvora_ExecCellora() { return true; }

void InitModule_ExecCellora() {
  if (initialized) return;
  initialized = true;
}
