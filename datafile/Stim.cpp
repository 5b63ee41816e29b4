/*
 * Notes once the memory size of each stimulus tree level, from root to segment, for defining the
 * tree.
 */
#include "datafile/Stim.h"

int32_t RamSizes_Stim[kLevels_Stim];

void InitModule_Stim() {
  static bool done = false;
  if (done) return;
  done = true;
  RamSizes_Stim[0] = sizeof(StimRoot);
  RamSizes_Stim[1] = sizeof(Stimulation);
  RamSizes_Stim[2] = sizeof(StimChannel);
  RamSizes_Stim[3] = sizeof(StimSegment);
}
