/*
 * Sets up the solution tree of the data file: defines it with the solution sizes and converters,
 * fills a new root and reports a swapped load.
 */
#include "records/SolFile.h"

#include <cstring>

#include "core/Hooks.h"
#include "records/SolutionFile.h"
#include "state/Setup.h"

bool DefineSolTree_SolFile(TreeHandle& tree) {
  // The memory sizes must be filled before Define_Tree receives them.
  InitModule_Solution();
  tree = Define_Tree("SolBuf.VR", kLevels_Solution, RamSizes_Solution, FileSizes_SolutionFile,
                     FileToRam_SolutionFile, RamToFile_SolutionFile, RecordInit_SolutionFile);
  return tree != nullptr;
}

void DefaultSolRoot_SolFile(SolutionRoot& root) {
  root.Version = 1000;
  // The first 80 characters, without a NUL when all 80 are used.
  std::memset(root.BaseFileName, 0, sizeof root.BaseFileName);
  const size_t n = strnlen(Settings_Setup.SolBaseFile, sizeof Settings_Setup.SolBaseFile);
  // At most 80 bytes are copied; a shorter name leaves the rest zero.
  std::memcpy(root.BaseFileName, Settings_Setup.SolBaseFile, n < sizeof root.BaseFileName ? n : sizeof root.BaseFileName);
}

void TreeLoadResult_SolFile() {
  if (LoadResult_SolutionFile == 2) WriteLine_Hooks(" Solution Base swapped. ");
}
