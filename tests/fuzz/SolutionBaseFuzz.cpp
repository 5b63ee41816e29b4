// libFuzzer target for the solution base as the manager loads it: each
// input is the ".sol" file that "SolBaseFile" names; a base that loads is
// walked as the lists, the sweep's copy and the labels walk it (up to 12
// chemical rows, any number of chemicals, indices in any order). Built and
// run by `make fuzz`.
#include <string>

#include "datafile/TreeTools.h"
#include "records/SolFile.h"
#include "solutions/SolFile.h"
#include "solutions/SolutionDialog.h"
#include "state/Setup.h"
#include "tests/fuzz/FuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzz_driver::Headless();
    fuzz_driver::QuietHooks();
    InitAllModules_SolFile();
    return true;
  }();
  (void)ready;
  const std::string path = fuzz_driver::Put(data, size, "Base.sol");
  Assign_Strings(Settings_Setup.SolBaseFile, StrIn::C(path.c_str()));
  Settings_Setup.SolBaseOn = true;
  if (LoadBase_SolFile()) {
    FileTrees& t = CurrTree_TreeTools;
    if (!t.SolTree && DefineSolTree_SolFile(t.SolTree)) t.SolRoot = Create_Tree(t.SolTree, nullptr);
    SolutionEntry* s = nullptr;
    for (int32_t n = 1; GetEntry_SolFile(n, s) && n <= 64; ++n) {
      AddOneSolution_SolFile(s->SolutionIndex, false);
      ASCIILabel_SolutionDialog(*s);
    }
    SRoot_8 = SolBaseRoot_SolutionDialog;
    Listing_SolutionDialog();
    SRoot_8 = nullptr;
    Shutdown_Tree(t.SolTree);
    t.SolRoot = nullptr;
  }
  ShutdownSolBase_SolutionDialog();
  return 0;
}
