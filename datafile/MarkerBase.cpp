/*
 * Records the memory sizes of the marker root (index 0) and marker record (index 1), once.
 */
#include "datafile/MarkerBase.h"

int32_t RamSizes_MarkerBase[2];

void InitModule_MarkerBase() {
  static bool done = false;
  if (done) return;
  done = true;
  RamSizes_MarkerBase[0] = sizeof(MarkerRoot);
  RamSizes_MarkerBase[1] = sizeof(MarkerRecord);
}
