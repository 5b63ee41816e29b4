/*
 * Fills the memory sizes of the three solution-tree levels, which stay zero until
 * InitModule_Solution runs.
 */
#include "records/Solution.h"

int32_t RamSizes_Solution[kLevels_Solution] = {0, 0, 0};

void InitModule_Solution() {
  RamSizes_Solution[0] = sizeof(SolutionRoot);
  RamSizes_Solution[1] = sizeof(SolutionEntry);
  RamSizes_Solution[2] = sizeof(ChemicalEntry);
}
