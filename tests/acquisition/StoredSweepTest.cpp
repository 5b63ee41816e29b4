// A series recorded end to end: DA templates of a sequence with one DA and
// two AD channels, the simulated Tanq-A board run by its polling thread
// (the runs are longer than the board FIFO), AD samples into the traces,
// stored in a new data file that is bundled at close, opened again read
// only and read back against the model cell's response to the stimulus.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <sys/stat.h>
#include <vector>

#include "acquisition/StimGen.h"
#include "daq/ADTimerTask.h"
#include "datafile/DataFile.h"
#include "datafile/FileIO.h"
#include "tests/StoredFile.h"
#include "tests/acquisition/SweepRunFixture.h"

namespace {

constexpr double kInterval = 20e-6;
// Segment voltages and durations of the stimulus: 10,000, 20,000 and
// 10,000 samples.
constexpr double kVolts[3] = {0.1, -0.05, 0.2};
constexpr double kSeconds[3] = {0.2, 0.4, 0.2};

class StoredSweepTest : public SweepRunFixture {
 protected:
  void SetUp() override {
    SweepRunFixture::SetUp();
    EnterTemp();
    recording.Apply(tmp);
    CurrTree_TreeTools.DataFile.isOpen = false;
  }
  void TearDown() override {
    SetFakeClockAutoAdvance(true);
    if (CurrTree_TreeTools.DataFile.isOpen) CloseFiles_FileIO(false);
    SetAnalogSource_TanqSim(nullptr);
    Shutdown_DataFile();
    SweepRunFixture::TearDown();
  }
  static int64_t Size(const std::string& path) {
    struct stat st {};
    return stat(path.c_str(), &st) == 0 ? st.st_size : -1;
  }
  RecordingSettings recording;
};

// The potential monitor on input 1 reads the command potential of output 0.
bool PotentialMonitor(int32_t input, const double* daVolts, double& volts) {
  if (input != 1) return false;
  volts = daVolts[0];
  return true;
}

TEST_F(StoredSweepTest, SeriesOfSweepsLongerThanTheFifoIsStoredAndReadBackExactly) {
  Configure_TanqSim(DoublingCellOnTanqA());
  SetAnalogSource_TanqSim(PotentialMonitor);
  ASSERT_TRUE(InitInterface_Tanq(TanqA_BoardKind)) << ErrorText_TanqBase;
  ASSERT_LT(FIFOLength_TanqBase, 40000);

  ASSERT_TRUE(OpenFiles_FileIO(false, true, NewFile_FileIO, true));
  const std::string dat = CurrTree_TreeTools.FilePath;
  FileTrees& t = CurrTree_TreeTools;
  if (Entries_Tree(t.PulsedRoot) == 0) {
    GroupRecord* group = nullptr;
    ASSERT_TRUE(AddGroup_TreeTools(t.PulsedTree, t.PulsedRoot, group, 0, 0));
  }
  Stimulation* s = Sequence(3, kInterval);
  StimChannel* current = Chan(s);
  current->AdcChannel = 0;
  current->StoreAdc = true;
  Assign_Strings(current->AdcUnit, "A");
  for (int32_t k = 0; k < 3; ++k) Seg(current, kVolts[k], kSeconds[k]);
  StimChannel* potential = Chan(s);
  potential->DacMode = 0;
  potential->AdcChannel = 1;
  potential->StoreAdc = true;
  Assign_Strings(potential->AdcUnit, "V");
  Seg(potential, 0.0, 0.8);

  // The polling thread moves on only with the clock the runner advances.
  SetFakeClockAutoAdvance(false);
  static bool polled = false;
  onPoll = [] { polled = polled || IsRunning_ADTimerTask(); };
  const std::string pul = dat.substr(0, dat.size() - 4) + ".pul";
  std::vector<int64_t> pulSizes;
  bool ok = true;
  for (int32_t w = 1; w <= 3 && ok; ++w) {
    ok = RunSweep(s, w, false, 0.01);
    pulSizes.push_back(Size(pul));
  }
  ASSERT_TRUE(ok) << ErrorText_TanqBase << ::testing::PrintToString(Notebook());
  EXPECT_TRUE(polled);
  bool reselect = false;
  EXPECT_TRUE(EndOfSeries_StimRun(reselect, false));
  SetFakeClockAutoAdvance(true);
  // "FileFlush" 2: each sweep but the last is appended as it is stored; the
  // last by the end of the series.
  ASSERT_EQ(pulSizes.size(), 3u);
  EXPECT_GT(pulSizes[0], 0);
  EXPECT_GT(pulSizes[1], pulSizes[0]);
  EXPECT_EQ(pulSizes[2], pulSizes[1]);
  EXPECT_GT(Size(pul), pulSizes[2]);

  // Each recorded trace keeps the range of its samples, stored with it.
  std::vector<double> kept;
  {
    void* series = Get_Tree(Get_Tree(t.PulsedRoot, 1), 1);
    for (int32_t w = 1; w <= Entries_Tree(series); ++w)
      for (int32_t k = 1; k <= Entries_Tree(Get_Tree(series, w)); ++k) {
        auto* trace = static_cast<TraceRecord*>(Get_Tree(Get_Tree(series, w), k));
        EXPECT_TRUE(trace->YMinMaxValid) << w << k;
        kept.push_back(trace->YMin);
        kept.push_back(trace->YMax);
      }
  }
  ASSERT_EQ(kept.size(), 12u);

  CloseFiles_FileIO(true);
  StoredFile file(dat);
  ASSERT_TRUE(file.opened());
  EXPECT_FALSE(t.Writable);

  // The model cell's answer in AD units, computed from the segments.
  std::vector<int16_t> command;
  for (int32_t k = 0; k < 3; ++k)
    for (int32_t i = 0; i < std::lround(kSeconds[k] / kInterval); ++i)
      command.push_back(static_cast<int16_t>(std::lround(kVolts[k] * 3200.0)));
  ASSERT_EQ(command.size(), 40000u);

  ASSERT_EQ(file.Groups(), 1);
  ASSERT_EQ(file.SeriesIn(1), 1);
  ASSERT_EQ(file.SweepsIn(1, 1), 3);
  for (int32_t w = 1; w <= 3; ++w) {
    ASSERT_EQ(file.TracesIn(1, 1, w), 2) << w;
    for (int32_t k = 1; k <= 2; ++k) {
      TraceRecord* trace = file.Trace(1, 1, w, k);
      ASSERT_EQ(trace->DataPoints, 40000) << w << k;
      ASSERT_EQ(trace->DataFormat, 0);
      const std::vector<int16_t> v = file.Samples(trace);
      ASSERT_EQ(v.size(), 40000u);
      const int32_t gain = k == 1 ? 2 : 1;
      int32_t wrong = 0, firstWrong = -1;
      for (int32_t i = 0; i < 40000; ++i) {
        const int32_t want = gain * command[i];
        if (v[i] != want && wrong++ == 0) firstWrong = i;
      }
      EXPECT_EQ(wrong, 0) << "sweep " << w << " trace " << k << " first at " << firstWrong
                          << ": " << (firstWrong >= 0 ? v[firstWrong] : 0);
      // The range opened is the one kept when the trace was recorded, that
      // of the stored samples.
      EXPECT_TRUE(trace->YMinMaxValid);
      const size_t at = static_cast<size_t>(4 * (w - 1) + 2 * (k - 1));
      EXPECT_EQ(trace->YMin, kept[at]);
      EXPECT_EQ(trace->YMax, kept[at + 1]);
      const auto [lo, hi] = std::minmax_element(v.begin(), v.end());
      EXPECT_NEAR(trace->YMin, *lo * trace->DataFactor, std::fabs(trace->DataFactor) / 2) << w << k;
      EXPECT_NEAR(trace->YMax, *hi * trace->DataFactor, std::fabs(trace->DataFactor) / 2) << w << k;
    }
  }
}

}  // namespace
