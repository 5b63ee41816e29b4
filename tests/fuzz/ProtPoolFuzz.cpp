// libFuzzer target for the protocol pool file (".pro"): each input is read
// into a tree of its own as the pool's load reads it, every event line
// decoded, then the tree is deleted. Built and run by `make fuzz`.
#include "core/Tree.h"
#include "protocols/ProtASCII.h"
#include "protocols/ProtFile.h"
#include "protocols/ProtRun.h"
#include "protocols/ProtTree.h"
#include "tests/fuzz/FuzzDriver.h"

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzz_driver::Headless();
    InitModule_ProtASCII();
    InitModule_ProtFile();
    InitModule_ProtRun();
    fuzz_driver::QuietHooks();
    return true;
  }();
  (void)ready;
  const std::string path = fuzz_driver::Put(data, size, "Pool.pro");
  VersionNumber_ProtTree = 9;
  TreeHandle tree = Define_Tree("ProtocolFuzz.VR", 3, RamSizes_ProtTree, FileSizes_ProtFile, FileToRam_ProtFile,
                                RamToFile_ProtFile, RecordInit_ProtFile);
  ProtocolRoot* root = nullptr;
  Read_ProtASCII(StrIn::C(path.c_str()), tree, root);
  Shutdown_Tree(tree);
  fuzz_driver::Forget();
  return 0;
}
