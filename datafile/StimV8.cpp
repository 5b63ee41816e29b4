/*
 * Fills the memory size of each of the three levels from its packed record type, once per run.
 */
#include "datafile/StimV8.h"

int32_t RamSizes_StimV8[kLevels_StimV8];

void InitModule_StimV8() {
  static bool done = false;
  if (done) return;
  done = true;
  RamSizes_StimV8[0] = sizeof(StimRootV8);
  RamSizes_StimV8[1] = sizeof(StimulationV8);
  RamSizes_StimV8[2] = sizeof(StimSegmentV8);
}
