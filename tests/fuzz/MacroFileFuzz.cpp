// libFuzzer target for macro files: each input is appended to a fresh
// protocol pool as the Control window's "Append Macros" does with the file
// chosen (the chooser, drawn anew for every input, is left out), every
// macro becoming a protocol and every step an event. Built and run by
// `make fuzz`.
#include "control/ControlMacros.h"
#include "core/Tree.h"
#include "datafile/DataHooks.h"
#include "protocols/ProtASCII.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtFile.h"
#include "protocols/ProtHooks.h"
#include "protocols/ProtProcs.h"
#include "protocols/ProtRun.h"
#include "protocols/ProtTree.h"
#include "state/StimBase.h"
#include "tests/fuzz/FuzzDriver.h"

namespace {

// A pool of one empty protocol, as a new protocols file starts.
void NewPool() {
  if (ProtocolTree_ProtBase) Shutdown_Tree(ProtocolTree_ProtBase);
  ProtocolTree_ProtBase = Define_Tree("Protocol.VR", 3, RamSizes_ProtTree, FileSizes_ProtFile, FileToRam_ProtFile,
                                      RamToFile_ProtFile, RecordInit_ProtFile);
  ProtocolRoot_ProtBase = static_cast<ProtocolRoot*>(Create_Tree(ProtocolTree_ProtBase, nullptr));
  ProtocolRoot_ProtBase->version = VersionNumber_ProtTree;
  Protocol_ProtBase = nullptr;
  Event_ProtBase = nullptr;
  CurrentEvent_ProtBase = 0;
  InitEvents_ProtProcs();
  AllocateProtocol_ProtProcs();
  Assign_Strings(Protocol_ProtBase->name, "Fuzz");
  ActiveProtIndex_ProtBase = 1;
  ProtScrollOffset_ProtBase = 0;
  SwitchProtocol_ProtProcs(Protocol_ProtBase);
}

}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
  static const bool ready = [] {
    fuzz_driver::Headless();
    InitModule_ProtASCII();
    InitModule_ProtFile();
    InitModule_ProtRun();
    ResetDefaults_ProtHooks();
    fuzz_driver::QuietHooks();
    VersionNumber_ProtTree = 9;
    State_StimBase.Interactive = true;
    return true;
  }();
  (void)ready;
  NewPool();
  const std::string path = fuzz_driver::Put(data, size, "Recorded.mac");
  AppendMacrosFile_ControlDialog(StrIn::C(path.c_str()));
  fuzz_driver::Forget();
  // The protocol hooks' least forms note every call: without the notes of
  // the last input each input frees what it allocates, and libFuzzer runs
  // no leak check over the whole heap after it.
  Calls_ProtHooks.clear();
  Calls_ProtHooks.shrink_to_fit();
  return 0;
}
