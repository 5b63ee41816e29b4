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
#include "tests/StoredFile.h"
#include "tests/protocols/RunAcqFixture.h"

namespace {

constexpr double kInterval = 100e-6;
constexpr double kVolts[2] = {0.1, -0.05};
constexpr double kSeconds[2] = {0.02, 0.03};  // 200 and 300 samples

class ProtRunFileTest : public RunAcqFixture {
 protected:
  // NoHardware is cleared after the base setup so the series acquire through the Tanq interface
  // that the test opens.
  void SetUp() override {
    RunAcqFixture::SetUp();
    EnterTemp();
    recording.Apply(tmp);
    State_StimBase.NoHardware = false;
  }
  // The fake clock goes back to auto advance first. The data file is closed here only when an
  // early assertion left it open.
  void TearDown() override {
    SetFakeClockAutoAdvance(true);
    if (CurrTree_TreeTools.DataFile.isOpen) CloseFiles_FileIO(false);
    Shutdown_DataFile();
    RunAcqFixture::TearDown();
  }
  RecordingSettings recording;
};

TEST_F(ProtRunFileTest, ProtocolRecordsItsSeriesIntoTheDataFile) {
  // The doubling cell is why each stored sample must equal twice the command value in the final
  // check.
  Configure_TanqSim(DoublingCellOnTanqA());
  ASSERT_TRUE(InitInterface_Tanq(TanqA_BoardKind)) << ErrorText_TanqBase;
  CurrTree_TreeTools.DataFile.isOpen = false;
  ASSERT_TRUE(OpenFiles_FileIO(false, true, NewFile_FileIO, true));
  // The path is kept because the files are closed after the run, and StoredFile reopens the file
  // by this path.
  const std::string dat = CurrTree_TreeTools.FilePath;
  FileTrees& t = CurrTree_TreeTools;
  // A group is added only to an empty pulsed tree, so the file ends with exactly one group.
  if (Entries_Tree(t.PulsedRoot) == 0) {
    GroupRecord* group = nullptr;
    ASSERT_TRUE(AddGroup_TreeTools(t.PulsedTree, t.PulsedRoot, group, 0, 0));
  }
  // The stimulus pool holds "IV" of 3 sweeps.
  PgfPoolTree_PgfBase = t.StimTree;
  PgfPoolRoot_PgfBase = t.StimRoot;
  // Three sweeps of two segments each: 0.02 s and 0.03 s at 100 µs give 200 + 300 = 500 points,
  // stored from ADC 0.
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
  // This reads as RepeatCount = 2, so the IF is true only on the second repetition. The file
  // therefore gets three series: IV, IV, then the labelled one.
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
  // The in-memory tree is shut down and its globals cleared, so the run uses only what
  // Load_ProtProcs reads back from the file.
  Shutdown_Tree(ProtocolTree_ProtBase);
  ProtocolTree_ProtBase = nullptr;
  ProtocolRoot_ProtBase = nullptr;
  Protocol_ProtBase = nullptr;
  InitEvents_ProtProcs();
  Assign_Strings(Settings_Setup.ProtocolFile, StrIn::C(pro.c_str()));
  ASSERT_TRUE(Load_ProtProcs(false, false));
  ASSERT_NE(ProtocolRoot_ProtBase, nullptr);
  ASSERT_EQ(Entries_Tree(ProtocolRoot_ProtBase), 1);

  // Drains earlier notebook lines so the checks below see only this run's lines.
  Notebook();
  char message[256] = "";
  ASSERT_TRUE(Services_ProtRun.ExecProtocol(1, StrOut(message))) << message;
  // The cap is 200000 passes 5 ms apart. A count below it shows the protocol ended by itself.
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
  // Cleared because they pointed into the stimulus tree of the file just closed.
  PgfPoolTree_PgfBase = nullptr;
  PgfPoolRoot_PgfBase = nullptr;
  StoredFile file(dat);
  ASSERT_TRUE(file.opened());
  EXPECT_FALSE(t.Writable);

  std::vector<int16_t> command;
  for (int32_t k = 0; k < 2; ++k)
    for (int32_t i = 0; i < std::lround(kSeconds[k] / kInterval); ++i)
      command.push_back(static_cast<int16_t>(std::lround(kVolts[k] * 3200.0)));
  ASSERT_EQ(command.size(), 500u);

  ASSERT_EQ(file.Groups(), 1);
  ASSERT_EQ(file.SeriesIn(1), 3);
  const char* labels[3] = {"IV", "IV", "second"};
  for (int32_t k = 1; k <= 3; ++k) {
    EXPECT_STREQ(file.Series(1, k)->SeriesLabel, labels[k - 1]) << k;
    ASSERT_EQ(file.SweepsIn(1, k), 3) << k;
    for (int32_t w = 1; w <= 3; ++w) {
      ASSERT_EQ(file.TracesIn(1, k, w), 1);
      TraceRecord* trace = file.Trace(1, k, w, 1);
      ASSERT_EQ(trace->DataPoints, 500);
      const std::vector<int16_t> v = file.Samples(trace);
      ASSERT_EQ(v.size(), 500u);
      int32_t wrong = 0;
      // Mismatches are counted so that a bad sweep reports one number instead of up to 500
      // failures.
      for (int32_t i = 0; i < 500; ++i) wrong += v[i] != 2 * command[i];
      EXPECT_EQ(wrong, 0) << "series " << k << " sweep " << w;
    }
  }
}

}  // namespace
