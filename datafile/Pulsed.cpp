/*
 * Fills RamSizes_Pulsed once with the memory size of each record level, root to trace.
 */
#include "datafile/Pulsed.h"

int32_t RamSizes_Pulsed[kLevels_Pulsed];

void InitModule_Pulsed() {
  static bool done = false;
  if (done) return;
  done = true;
  RamSizes_Pulsed[0] = sizeof(RootRecord);
  RamSizes_Pulsed[1] = sizeof(GroupRecord);
  RamSizes_Pulsed[2] = sizeof(SeriesRecord);
  RamSizes_Pulsed[3] = sizeof(SweepRecord);
  RamSizes_Pulsed[4] = sizeof(TraceRecord);
}
