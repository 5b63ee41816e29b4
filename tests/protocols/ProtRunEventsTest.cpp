// A protocol of Value, SetDAC, SetOneDig and WriteValue events executed as
// the runner executes non-blocking events, against the simulated interface
// with the I/O Control window's outputs; and the same protocol with an IF
// on the AD input the simulated cell drives, run by the runner itself.
#include <algorithm>
#include <cstring>

#include "core/OSLayer.h"
#include "protocols/ProtRunHooks.h"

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

// Fixture with its own protocol tree, made the current one, holding a root and one protocol named
// "Run". Events are added to it directly and run on the simulated interface set up by
// IOControlsFixture.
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
    // Drains notebook lines from setup so that the tests see only their own writes.
    TakeNotebookLines();
  }
  void TearDown() override {
    // The runner is stopped before the tree it walks is put back and shut down.
    StopProtocol_ProtRun();
    ProtocolTree_ProtBase = savedTree;
    Shutdown_Tree(tree);
    IOControlsFixture::TearDown();
  }
  // Appends an event under the protocol with the default parameters for its kind, at the given
  // nesting level.
  ProtocolEvent* Add(EventKind kind, int16_t level = 0) {
    auto* e = static_cast<ProtocolEvent*>(Create_Tree(tree, protocol));
    FillDefaultEvent_ProtProcs(e, kind, level);
    return e;
  }
  // A WriteValue event with zeroed parameters, the given prefix as its text, and output to the
  // notebook ending in a line feed.
  ProtocolEvent* AddWrite(const char* prefix, int16_t level) {
    ProtocolEvent* e = Add(WriteValue_EventKind, level);
    auto& w = Params_ProtBase<WriteValueParams>(e);
    std::memset(&w, 0, sizeof w);
    std::strcpy(w.prefix, prefix);
    w.toNotebook = w.lineFeed = true;
    return e;
  }
  // Runs one event as the runner would and discards the error text. The result is whether the
  // event succeeded.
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
  // Copies the first SetDAC's channel and scaling, then turns it into an add of 0.25, so DA 1 goes
  // from 0.5 V to 0.75 V. Both the board voltage and the stored holding value show 0.75.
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

TEST_F(ProtRunEventsTest, TheRunnerDrivesTheInterfaceAndBranchesOnTheCellsInput) {
  ProtocolEvent* value = Add(Value_EventKind);
  Params_ProtBase<ValueParams>(value).target = 11;
  Params_ProtBase<ValueParams>(value).operation = 0;
  Params_ProtBase<ValueParams>(value).operand = 2.5;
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
  // IF AD-1 > 0.6 V: the cell wires DA 1 (0.75 V) to AD 1.
  ProtocolEvent* test = Add(If_EventKind);
  auto& c = Params_ProtBase<IfParams>(test);
  c.operand1 = 0;
  c.index1 = 1;
  c.comparison = 0;
  c.operand2 = 5;
  c.value = 0.6;
  AddWrite("AD-1 is high", 1);
  Add(Else_EventKind, 1);
  AddWrite("AD-1 is low", 1);
  Add(EndIf_EventKind, 1);
  AddWrite("Done", 0);

  // The interface's own waits move the fake clock on.
  InstallFakeClock(1000.0, 1.5e9);
  // Clears services left by earlier runs, so the runner uses its defaults with the fake clock.
  ResetServices_ProtRun();
  Settings_Setup.WriteEvents = false;
  Settings_Setup.WipeAtStart = false;
  ProtocolRoot_ProtBase = static_cast<ProtocolRoot*>(root);
  ActivateProtocol_ProtProcs(protocol);
  // The event count must be known before starting. Control status 0 lets the runner proceed with
  // no Next, Break or Wait pending.
  GetMaxEvents_ProtProcs();
  State_StimBase.ControlStatus = 0;
  StartProtocol_ProtRun(0, LastEvent_ProtBase, false, true);
  // At most 1000 passes, each moving the clock 10 ms on, so a run that never ends still stops the
  // loop.
  for (int32_t pass = 0; pass < 1000 && State_StimBase.ProtocolRunning; ++pass) {
    NextProtocol_ProtRun();
    AdvanceFakeClock(0.01);
  }
  // Read before StopProtocol_ProtRun, which ends any run that is still going.
  const bool running = State_StimBase.ProtocolRunning;
  StopProtocol_ProtRun();
  // The protocol globals point into this fixture's tree, so they are cleared before TearDown shuts
  // the tree down.
  ProtocolRoot_ProtBase = nullptr;
  Protocol_ProtBase = nullptr;
  RemoveFakeClock();

  EXPECT_FALSE(running);
  EXPECT_EQ(Settings_Setup.Value[0], 2.5);
  EXPECT_NEAR(DacVolts_TanqSim(1), 0.75, 1e-3);
  EXPECT_EQ(DigitalOut_TanqSim(0) & 0x8, 0x8);
  const std::vector<std::string> lines = TakeNotebookLines();
  auto has = [&](const char* line) { return std::find(lines.begin(), lines.end(), line) != lines.end(); };
  // AD 1 reads the 0.75 V set on DA 1, which is above 0.6, so only the first branch writes and
  // "Done" follows EndIf.
  EXPECT_TRUE(has("AD-1 is high"));
  EXPECT_FALSE(has("AD-1 is low"));
  EXPECT_TRUE(has("Done"));
}

}  // namespace
