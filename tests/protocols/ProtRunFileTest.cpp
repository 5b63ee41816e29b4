// A protocol run end to end: a ".pro" file is written and loaded, its
// protocol started as the Control window's button does, and the runner's
// passes record its series from the simulated Tanq-A board into a new data
// file, which is closed, opened again read only and read back against the
// model cell's response.
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "datafile/DataFile.h"
#include "datafile/FileIO.h"
#include "tests/protocols/RunAcqFixture.h"

namespace {

constexpr double kInterval = 100e-6;
constexpr double kVolts[2] = {0.1, -0.05};
constexpr double kSeconds[2] = {0.02, 0.03};  // 200 and 300 samples

class ProtRunFileTest : public RunAcqFixture {
 protected:
  void SetUp() override {
    RunAcqFixture::SetUp();
    EnterTemp();
    InitModule_DataFile();
    InitModule_FileIO();
    scratch.assign(1 << 20, 0);
    State_StimBase.ScratchVector = scratch.data();
    State_StimBase.ScratchSize = static_cast<int32_t>(scratch.size());
    State_StimBase.MaxStimPoints = 100000;
    State_StimBase.MaxSamplePoints = 100000;
    State_StimBase.Interactive = true;
    State_StimBase.NoHardware = false;
    Assign_Strings(Settings_Setup.DataFile, StrIn::C((tmp + "Earlier.dat").c_str()));
    Assign_Strings(Settings_Setup.NameDescr, "Run");
    Assign_Strings(Settings_Setup.PgfFile, StrIn::C((tmp + "Default.pgf").c_str()));
    Settings_Setup.AutoName = true;
    Settings_Setup.UseBundle = true;
    Settings_Setup.FileFlush = 2;
    Settings_Setup.NotebookAutoStore = false;
    Settings_Setup.SolBaseOn = false;
  }
  void TearDown() override {
    SetFakeClockAutoAdvance(true);
    if (CurrTree_TreeTools.DataFile.isOpen) CloseFiles_FileIO(false);
    Shutdown_DataFile();
    RunAcqFixture::TearDown();
  }
};

TEST_F(ProtRunFileTest, ProtocolRecordsItsSeriesIntoTheDataFile) {
  // A cell of 1 MOhm + 1 MOhm read at 4 V/uA: the input gives twice the
  // command potential.
  TanqSimConfig config;
  config.board = TanqA_TanqSim;
  config.cell.cm = 0.0;
  config.cell.rs = 1.0e6;
  config.cell.rm = 1.0e6;
  config.cell.gain = 4.0e6;
  Configure_TanqSim(config);
  ASSERT_TRUE(InitInterface_Tanq(TanqA_BoardKind)) << ErrorText_TanqBase;
  CurrTree_TreeTools.DataFile.isOpen = false;
  ASSERT_TRUE(OpenFiles_FileIO(false, true, NewFile_FileIO, true));
  const std::string dat = CurrTree_TreeTools.FilePath;
  FileTrees& t = CurrTree_TreeTools;
  if (Entries_Tree(t.PulsedRoot) == 0) {
    GroupRecord* group = nullptr;
    ASSERT_TRUE(AddGroup_TreeTools(t.PulsedTree, t.PulsedRoot, group, 0, 0));
  }
  // The stimulus pool holds "IV" of 3 sweeps.
  PgfPoolTree_PgfBase = t.StimTree;
  PgfPoolRoot_PgfBase = t.StimRoot;
  Stimulation* s = Sequence(3, kInterval);
  StimChannel* current = Chan(s);
  current->AdcChannel = 0;
  current->StoreAdc = true;
  Assign_Strings(current->AdcUnit, "A");
  for (int32_t k = 0; k < 2; ++k) Seg(current, kVolts[k], kSeconds[k]);

  // Protocol "Run": REPEAT 2 x; Series "IV"; IF Repeat = 2; Series "IV"
  // labelled "second"; END_IF; END_REPEAT; saved and loaded as a file.
  Params_ProtBase<RepeatParams>(Add(Repeat_EventKind)).count = 2;
  AddSeries("IV", Series_EventKind, 1);
  ProtocolEvent* ifEvent = Add(If_EventKind, 1);
  IfParams& condition = Params_ProtBase<IfParams>(ifEvent);
  condition.operand1 = 7;
  condition.comparison = 4;
  condition.operand2 = 5;
  condition.value = 2.0;
  Assign_Strings(Params_ProtBase<SeriesParams>(AddSeries("IV", Series_EventKind, 2)).seriesLabel,
                 "second");
  Add(EndIf_EventKind, 2);
  Add(EndRepeat_EventKind, 1);
  const std::string pro = tmp + "Run.pro";
  ASSERT_TRUE(Save_ProtASCII(StrIn::C(pro.c_str()), ProtocolRoot_ProtBase));
  Shutdown_Tree(ProtocolTree_ProtBase);
  ProtocolTree_ProtBase = nullptr;
  ProtocolRoot_ProtBase = nullptr;
  Protocol_ProtBase = nullptr;
  InitEvents_ProtProcs();
  Assign_Strings(Settings_Setup.ProtocolFile, StrIn::C(pro.c_str()));
  ASSERT_TRUE(Load_ProtProcs(false, false));
  ASSERT_NE(ProtocolRoot_ProtBase, nullptr);
  ASSERT_EQ(Entries_Tree(ProtocolRoot_ProtBase), 1);

  Notebook();
  char message[256] = "";
  ASSERT_TRUE(Services_ProtRun.ExecProtocol(1, StrOut(message))) << message;
  const int32_t passes = RunFor(200000, 0.005);
  EXPECT_FALSE(State_StimBase.ProtocolRunning);
  EXPECT_LT(passes, 200000);
  std::vector<std::string> lines = Notebook();
  auto has = [&](const std::string& text, bool prefix) {
    for (const std::string& l : lines)
      if (prefix ? l.rfind(text, 0) == 0 : l == text) return true;
    return false;
  };
  EXPECT_TRUE(has("Execute protocol:   Run", false));
  EXPECT_TRUE(has("          repeat: 1 of 2", false));
  EXPECT_TRUE(has("          repeat: 2 of 2", false));
  EXPECT_TRUE(has("       IF result: ", true));

  CloseFiles_FileIO(true);
  PgfPoolTree_PgfBase = nullptr;
  PgfPoolRoot_PgfBase = nullptr;
  Assign_Strings(Settings_Setup.DataFile, StrIn::C(dat.c_str()));
  ASSERT_TRUE(OpenFiles_FileIO(true, false, ReadFile_FileIO, true));
  EXPECT_FALSE(t.Writable);

  std::vector<int16_t> command;
  for (int32_t k = 0; k < 2; ++k)
    for (int32_t i = 0; i < std::lround(kSeconds[k] / kInterval); ++i)
      command.push_back(static_cast<int16_t>(std::lround(kVolts[k] * 3200.0)));
  ASSERT_EQ(command.size(), 500u);

  ASSERT_EQ(Entries_Tree(t.PulsedRoot), 1);
  void* group = Get_Tree(t.PulsedRoot, 1);
  ASSERT_EQ(Entries_Tree(group), 3);
  const char* labels[3] = {"IV", "IV", "second"};
  for (int32_t k = 1; k <= 3; ++k) {
    auto* series = static_cast<SeriesRecord*>(Get_Tree(group, k));
    EXPECT_STREQ(series->SeriesLabel, labels[k - 1]) << k;
    ASSERT_EQ(Entries_Tree(series), 3) << k;
    for (int32_t w = 1; w <= 3; ++w) {
      void* sweep = Get_Tree(series, w);
      ASSERT_EQ(Entries_Tree(sweep), 1);
      auto* trace = static_cast<TraceRecord*>(Get_Tree(sweep, 1));
      ASSERT_EQ(trace->DataPoints, 500);
      std::vector<int16_t> v(500);
      ASSERT_TRUE(ReadTraceData_DataFile(trace, t.DataFile, trace->DataOffset, 500, 2, v.data(),
                                         SwapTrace_DataFile(trace), true));
      int32_t wrong = 0;
      for (int32_t i = 0; i < 500; ++i) wrong += v[i] != 2 * command[i];
      EXPECT_EQ(wrong, 0) << "series " << k << " sweep " << w;
    }
  }
}

}  // namespace
