/*
 * Notes once the memory size of each of the four older record types, which the tree definition
 * pairs with their file sizes.
 */
#include "datafile/PulsedV8.h"

int32_t RamSizes_PulsedV8[kLevels_PulsedV8];

void InitModule_PulsedV8() {
  static bool done = false;
  if (done) return;
  done = true;
  RamSizes_PulsedV8[0] = sizeof(OldRootRecord);
  RamSizes_PulsedV8[1] = sizeof(OldGroupRecord);
  RamSizes_PulsedV8[2] = sizeof(OldSeriesRecord);
  RamSizes_PulsedV8[3] = sizeof(OldSweepRecord);
}
