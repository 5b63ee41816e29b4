// A protocol of Value, SetDAC, SetOneDig and WriteValue events executed as
// the runner executes non-blocking events, against the simulated interface
// with the I/O Control window's outputs.
#include <cstring>

#include "core/Tree.h"
#include "protocols/ProtBase.h"
#include "protocols/ProtProcs.h"
#include "protocols/ProtRun.h"
#include "protocols/ProtRunProcs.h"
#include "protocols/ProtTree.h"
#include "protocols/ProtFile.h"
#include "tests/iocontrol/IOControlsFixture.h"
#include "tests/window/ScreenLinesFixture.h"

namespace {

class ProtRunEventsTest : public IOControlsFixture {
 protected:
  void SetUp() override {
    IOControlsFixture::SetUp();
    InitModule_ProtFile();
    InitModule_ProtRun();
    InitModule_ProtRunProcs();
    tree = Define_Tree(StrIn::C("ProtEvents.VR"), 3, RamSizes_ProtTree, FileSizes_ProtFile, FileToRam_ProtFile,
                       RamToFile_ProtFile, RecordInit_ProtFile);
    ASSERT_NE(tree, nullptr);
    savedTree = ProtocolTree_ProtBase;
    ProtocolTree_ProtBase = tree;
    root = Create_Tree(tree, nullptr);
    protocol = static_cast<ProtocolRecord*>(Create_Tree(tree, root));
    Assign_Strings(protocol->name, "Run");
    TakeNotebookLines();
  }
  void TearDown() override {
    ProtocolTree_ProtBase = savedTree;
    Shutdown_Tree(tree);
    IOControlsFixture::TearDown();
  }
  ProtocolEvent* Add(EventKind kind) {
    auto* e = static_cast<ProtocolEvent*>(Create_Tree(tree, protocol));
    FillDefaultEvent_ProtProcs(e, kind, 0);
    return e;
  }
  bool Run(ProtocolEvent* e) {
    char error[256] = "";
    return Process_NonBlocking_Event_ProtRun(protocol, e, "", false, StrOut(error));
  }
  TreeHandle tree = nullptr, savedTree = nullptr;
  void* root = nullptr;
  ProtocolRecord* protocol = nullptr;
};

TEST_F(ProtRunEventsTest, ValueDacDigitalLineAndWriteValueReachTheInterface) {
  ProtocolEvent* value = Add(Value_EventKind);
  auto& v = Params_ProtBase<ValueParams>(value);
  v.target = 11;  // Value-1
  v.operation = 0;
  v.operand = 2.5;
  ProtocolEvent* set = Add(SetDAC_EventKind);
  auto& s = Params_ProtBase<SetDacParams>(set);
  s.dacChannel = 1;
  s.operation = 0;
  s.operand = 0.5;
  s.scaled = false;
  ProtocolEvent* inc = Add(SetDAC_EventKind);
  Params_ProtBase<SetDacParams>(inc) = s;
  Params_ProtBase<SetDacParams>(inc).operation = 1;
  Params_ProtBase<SetDacParams>(inc).operand = 0.25;
  ProtocolEvent* dig = Add(SetOneDig_EventKind);
  Params_ProtBase<DigitalParams>(dig).digLine = 3;
  Params_ProtBase<DigitalParams>(dig).high = true;
  ProtocolEvent* write = Add(WriteValue_EventKind);
  auto& w = Params_ProtBase<WriteValueParams>(write);
  std::memset(&w, 0, sizeof w);
  std::strcpy(w.prefix, "Done");
  w.toNotebook = w.lineFeed = true;

  for (ProtocolEvent* e : {value, set, inc, dig, write}) EXPECT_TRUE(Run(e)) << int(e->kind);
  EXPECT_EQ(Settings_Setup.Value[0], 2.5);
  EXPECT_NEAR(DacVolts_TanqSim(1), 0.75, 1e-3);
  EXPECT_EQ(IO_Digitizer.Dac[1].Holding, 0.75);
  EXPECT_EQ(DigitalOut_TanqSim(0) & 0x8, 0x8);
  EXPECT_EQ(TakeNotebookLines(), std::vector<std::string>{"Done"});
}

}  // namespace
