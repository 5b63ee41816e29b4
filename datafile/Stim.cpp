#include "datafile/Stim.h"

int32_t RamSizes_Stim[kLevels_Stim];
int32_t RamSizes_StimV8[3];

void InitModule_Stim() {
  static bool done = false;
  if (done) return;
  done = true;
  RamSizes_Stim[0] = sizeof(StimRoot);
  RamSizes_Stim[1] = sizeof(Stimulation);
  RamSizes_Stim[2] = sizeof(StimChannel);
  RamSizes_Stim[3] = sizeof(StimSegment);
}

void InitModule_StimV8() {
  static bool done = false;
  if (done) return;
  done = true;
  RamSizes_StimV8[0] = 2;
  RamSizes_StimV8[1] = 436;
  RamSizes_StimV8[2] = 52;
}
