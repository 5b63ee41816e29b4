#include "daq/GLP.h"

bool Check_GLP = false;
bool Enforce_GLP = false;
double CalibExpiry_GLP = 366.0;

void InitModule_GLP() {
  static bool initialized = false;
  if (initialized) return;
  initialized = true;
  Check_GLP = false;
  Enforce_GLP = false;
  CalibExpiry_GLP = 366.0;
}
