// The sweep runner on simulated acquisition and on the simulated board:
// the order of leak and main sub-sweeps, completion, the simulated samples,
// compression and zero offsets, leak averaging, Break, time-outs, triggers
// that never come, failing starts and stores.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/ContAlloc.h"
#include "acquisition/StimGen.h"
#include "core/IOBytes.h"
#include "datafile/DataFile.h"
#include "datafile/DisplayHooks.h"
#include "datafile/FileIO.h"
#include "datafile/TraceBuffer.h"
#include "tests/acquisition/SweepRunFixture.h"

namespace {

class StimRunSweepTest : public SweepRunFixture {
 protected:
  void SetUp() override {
    SweepRunFixture::SetUp();
    CurrTree_TreeTools.Writable = false;  // nothing is stored unless a test opens a file
  }
  void TearDown() override {
    if (CurrTree_TreeTools.DataFile.isOpen && realFile) Close_IOBytes(CurrTree_TreeTools.DataFile);
    SweepRunFixture::TearDown();
  }
  // A new data file on disk, open for writing.
  void OpenRealFile() {
    char p[256] = {};
    Assign_Strings(p, StrIn::C((tmp + "Run.dat").c_str()));
    BundleHeader h{};
    ASSERT_TRUE(OpenDataFile_FileIO(p, h, true, true));
    CurrTree_TreeTools.StartPosition = kHeaderSize_DataFile;
    CurrTree_TreeTools.Writable = true;
    realFile = true;
    InitModule_DataFile();
    scratch.assign(1 << 16, 0);
    State_StimBase.ScratchVector = scratch.data();
    State_StimBase.ScratchSize = static_cast<int32_t>(scratch.size());
  }
  // A sequence of one channel (DA 0, AD 0) with a segment of voltage and
  // duration.
  Stimulation* OneChannel(int32_t sweeps, double interval, double voltage, double duration) {
    Stimulation* s = Sequence(sweeps, interval);
    StimChannel* c = Chan(s);
    c->AdcChannel = 0;
    c->StoreAdc = true;
    Assign_Strings(c->AdcUnit, "A");
    Seg(c, voltage, duration);
    return s;
  }
  static TraceRecord* TraceOf(int32_t i) {
    return static_cast<TraceRecord*>(Get_Tree(AqDescr_StimRun.Sweep, i));
  }
  // The trace's points as AD units.
  static std::vector<int32_t> Units(const TraceRecord* t) {
    std::vector<int32_t> v;
    for (int32_t k = 0; k < t->LoadedPoints; ++k)
      v.push_back(static_cast<int32_t>(std::lround(t->TraceData[k] / t->DataFactor)));
    return v;
  }
  bool realFile = false;
  std::vector<uint8_t> scratch;
};

TEST_F(StimRunSweepTest, LeakSubSweepsComeBeforeOrAfterTheMainSweepWithTheirPause) {
  struct Case {
    double delay;
    std::vector<std::string> order;
  } cases[] = {{-0.1, {"L1", "L2", "pause", "M"}}, {0.2, {"M", "pause", "L1", "L2"}}};
  for (const Case& c : cases) {
    order.clear();
    Stimulation* s = OneChannel(1, 1e-3, 0.05, 0.01);
    s->NumberOfLeaks = 2;
    s->LeakDelay = c.delay;
    ChannelAt(s, 1)->LeakStore = 1;
    ChannelAt(s, 1)->LeakSize = 0.25;
    const double start = GetTime_RealTime();
    ASSERT_TRUE(RunSweep(s, 1, true, 1e-3)) << c.delay;
    EXPECT_EQ(order, c.order) << c.delay;
    // A sub-sweep completes after 11 of its 18 samples; the pause runs from
    // the nominal end of the one before (19 ms after its start).
    EXPECT_NEAR(GetTime_RealTime() - start, 0.011 + 0.019 + std::fabs(c.delay) + 0.011, 0.004)
        << c.delay;
    EXPECT_TRUE(AqDescr_StimRun.SweepStopped);
    bool reselect = false;
    EXPECT_TRUE(EndOfSeries_StimRun(reselect, false));
  }
}

TEST_F(StimRunSweepTest, SimulatedSubSweepArrivesAtTheClockAndCompletesPastTheStimulus) {
  Stimulation* s = OneChannel(1, 1e-3, 0.05, 1.0);
  ASSERT_TRUE(Setup(s));
  AqDescr& d = AqDescr_StimRun;
  d.Simulated = true;
  double now = 0.0, last = 0.0;
  ASSERT_TRUE(StartSweep_StimRun(true, now, now));
  ASSERT_EQ(d.ActualPoints, 1000 + AfterStimPoints_StimGen);
  bool running = false;
  // Exactly ActualPoints - AfterStimPoints samples: not yet complete.
  AdvanceFakeClock(1.0 + 1e-7);
  EXPECT_TRUE(StillAcquiring_StimRun(last, now, running));
  EXPECT_TRUE(running);
  AdvanceFakeClock(1e-3);
  EXPECT_FALSE(StillAcquiring_StimRun(last, now, running));

  // Polled every 10 ms from the start, the same sweep takes about 1 s.
  order.clear();
  polls = 0;
  ASSERT_TRUE(RunSweep(s, 1, true, 0.01));
  EXPECT_NEAR(polls, 100, 2);
}

TEST_F(StimRunSweepTest, SimulatedCurrentIsScaledByTheRangeAndClippedAndAnInputWithoutOutputReadsZeros) {
  Stimulation* s = OneChannel(1, 1e-3, 1.0, 0.01);
  Seg(ChannelAt(s, 1), 5.0, 0.01);
  StimChannel* second = Chan(s);
  second->DacMode = 0;
  second->AdcChannel = 1;
  second->StoreAdc = true;
  Seg(second, 0.0, 0.02);
  Settings_Setup.CurrentIn = 0;
  SweepServices_StimRun.CurrentRangeIndex = [] { return -3; };
  ASSERT_TRUE(RunSweep(s, 1, true, 1e-3));
  const int16_t* t = MainPulse_StimGen[0];
  ASSERT_NE(t, nullptr);
  std::vector<int32_t> current = Units(TraceOf(1));
  ASSERT_EQ(current.size(), 20u);
  for (int32_t k = 0; k < 20; ++k) {
    const int32_t want = std::min(32767, std::max(-32768, 3 * t[k]));
    ASSERT_EQ(current[k], want) << k;
  }
  EXPECT_EQ(current[15], 32767);  // 5 V x 3 is beyond the converter
  EXPECT_EQ(Units(TraceOf(2)), std::vector<int32_t>(20, 0));
}

TEST_F(StimRunSweepTest, CompressionGroupsShiftsAndAverages) {
  std::vector<int16_t> in(1000);
  for (int32_t i = 0; i < 1000; ++i) in[i] = static_cast<int16_t>(i);
  struct Case {
    int32_t factor, skip, offset;
    uint16_t mode;
    float first, last;
  } cases[] = {
      {4, 0, 0, 0, 0.0f, 996.0f},   // one sample per group
      {4, 1, 0, 0, 1.0f, 997.0f},   // the sample at CompSkip
      {4, 1, 0, 2, 2.0f, 998.0f},   // mean of the group's samples after CompSkip
      {4, 0, 3, 0, 3.0f, 0.0f},     // moved by 3 samples; the last point is 0
      {4, 2, -1, 2, 1.5f, 997.5f},  // a negative offset starts the blocks at CompSkip + CompOffset
  };
  for (const Case& c : cases) {
    std::vector<float> out(260, -1.0f);
    TraceRecord trace{};
    CopyAndCompress_StimRun(&trace, in.data(), out.data(), 1.0, 0.0, 1000, c.factor, c.skip,
                            c.offset, c.mode, 0, false);
    EXPECT_EQ(out[0], c.first) << c.factor << c.skip << c.offset << c.mode;
    EXPECT_EQ(out[249], c.last) << c.factor << c.skip << c.offset << c.mode;
    EXPECT_EQ(out[250], -1.0f);  // 250 points and no more
  }
  // Accumulating adds to what is there.
  std::vector<float> sum(250, 1.0f);
  TraceRecord trace{};
  CopyAndCompress_StimRun(&trace, in.data(), sum.data(), 2.0, 0.5, 1000, 4, 0, 0, 0, 0, true);
  EXPECT_EQ(sum[1], 1.0f + 8.0f + 0.5f);
}

TEST_F(StimRunSweepTest, ZeroOffsetIsTheMeanOfTheZeroSegmentsSecondHalf) {
  Stimulation* s = OneChannel(1, 100e-6, 1.0, 0.01);
  StimSegment* ramp = SegmentAt(ChannelAt(s, 1), 1);
  ramp->SegmentClass = 1;
  Seg(ChannelAt(s, 1), 0.0, 0.005);
  ChannelAt(s, 1)->ZeroSegment = 1;
  ASSERT_TRUE(RunSweep(s, 1, true, 1e-3));
  const int16_t* t = MainPulse_StimGen[0];
  double lastHalf = 0.0, whole = 0.0;
  for (int32_t k = 0; k < 100; ++k) {
    whole += t[k] / 100.0;
    if (k >= 50) lastHalf += t[k] / 50.0;
  }
  ASSERT_GT(std::fabs(lastHalf - whole), 100.0);  // the ramp tells the halves apart
  const TraceRecord* trace = TraceOf(1);
  EXPECT_NEAR(trace->ZeroData / trace->DataFactor, lastHalf, 1e-3);
}

TEST_F(StimRunSweepTest, AveragedLeakIsTheSumDividedByLeakSizeTimesLeaks) {
  Stimulation* s = OneChannel(1, 1e-3, 0.05, 0.01);
  s->NumberOfLeaks = 4;
  s->LeakDelay = -0.001;
  ChannelAt(s, 1)->LeakStore = 1;
  ChannelAt(s, 1)->LeakSize = -0.25;
  Settings_Setup.SubtractLeak = false;
  ASSERT_TRUE(RunSweep(s, 1, true, 1e-3));
  const int16_t* leak = LeakPulse_StimGen[0];
  const int16_t* main = MainPulse_StimGen[0];
  TraceRecord* mainTrace = TraceOf(1);
  TraceRecord* leakTrace = TraceOf(2);
  ASSERT_NE(leakTrace->DataKind & LeakBit_Pulsed, 0);
  ASSERT_EQ(leakTrace->LoadedPoints, 10);
  for (int32_t k = 0; k < 10; ++k) {
    // Four equal responses summed and divided by -0.25 x 4.
    EXPECT_NEAR(leakTrace->TraceData[k] / leakTrace->DataFactor, -4.0 * leak[k], 1e-3) << k;
    // "SubtractLeak" off: the main trace in memory keeps its own samples.
    EXPECT_NEAR(mainTrace->TraceData[k] / mainTrace->DataFactor, main[k], 1e-3) << k;
  }
}

TEST_F(StimRunSweepTest, MissingLeakTraceFailsTheSweep) {
  Stimulation* s = OneChannel(1, 1e-3, 0.05, 0.01);
  s->NumberOfLeaks = 1;
  ChannelAt(s, 1)->LeakStore = 1;
  GetLeakTrace_DisplayHooks = [](SweepRecord*, TraceRecord*, TraceRecord*& leak) {
    leak = nullptr;
    return false;
  };
  EXPECT_FALSE(RunSweep(s, 1, true, 1e-3));
  const std::vector<std::string> lines = Notebook();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "leak trace missing!"), lines.end());
}

// A Break in the middle of each sweep: with "BreakStore" the samples so far
// are stored; without it the sweep is dropped and removed at the end of the
// series, and the sweeps stored before stay.
TEST_F(StimRunSweepTest, BreakStoresTheSamplesSoFarOrDropsTheSweep) {
  for (bool breakStore : {true, false}) {
    OpenRealFile();
    Settings_Setup.BreakStore = breakStore;
    Settings_Setup.FileFlush = 0;
    Stimulation* s = OneChannel(2, 1e-3, 0.05, 0.1);
    ASSERT_TRUE(RunSweep(s, 1, true, 1e-3));
    SeriesRecord* series = AqDescr_StimRun.Series;
    polls = 0;
    onPoll = [] {
      if (AqDescr_StimRun.SimPointsRead == 0 &&
          GetTime_RealTime() - AqDescr_StimRun.SweepStartTime > 0.05)
        State_StimBase.ControlStatus = 4;
    };
    const bool second = RunSweep(s, 2, true, 1e-3);
    onPoll = nullptr;
    EXPECT_EQ(second, breakStore);
    bool reselect = false;
    EndOfSeries_StimRun(reselect, true);
    State_StimBase.ControlStatus = 0;
    ASSERT_EQ(Entries_Tree(series), breakStore ? 2 : 1) << breakStore;
    auto* first = static_cast<SweepRecord*>(Get_Tree(series, 1));
    EXPECT_EQ(static_cast<TraceRecord*>(Get_Tree(first, 1))->DataPoints, 100);
    if (breakStore) {
      auto* broken = static_cast<SweepRecord*>(Get_Tree(series, 2));
      const int32_t n = static_cast<TraceRecord*>(Get_Tree(broken, 1))->DataPoints;
      EXPECT_GT(n, 40);
      EXPECT_LT(n, 60);
    }
    Close_IOBytes(CurrTree_TreeTools.DataFile);
    realFile = false;
    CurrTree_TreeTools.Writable = false;
  }
}

// A running average of 3: the sweep is acquired three times and stored
// once, holding the mean of the repeats and their count. The simulated
// current is scaled by 1, 2 and 3 in turn, so the mean is twice the first.
TEST_F(StimRunSweepTest, RunningAverageStoresTheMeanOfTheRepeats) {
  for (double interval : {0.0, 0.05}) {
    OpenRealFile();
    Settings_Setup.CurrentIn = 0;
    Services_StimRun.RunningAverage = [] { return 3; };
    SweepServices_StimRun.CurrentRangeIndex = [] { return 1 + AverageCount_TraceBuffer(); };
    Stimulation* s = OneChannel(1, 1e-3, 0.5, 0.01);
    s->SweepInterval = interval;
    ASSERT_TRUE(RunSweep(s, 1, true, 1e-3)) << interval;
    EXPECT_EQ(AverageCount_TraceBuffer(), 3);
    SeriesRecord* series = AqDescr_StimRun.Series;
    ASSERT_EQ(Entries_Tree(series), 1);
    const TraceRecord* t = TraceOf(1);
    EXPECT_EQ(t->AverageCount, 3);
    const int16_t* stim = MainPulse_StimGen[0];
    ASSERT_NE(stim, nullptr);
    const std::vector<int32_t> mean = Units(t);
    ASSERT_EQ(mean.size(), 10u);
    for (int32_t k = 0; k < 10; ++k) EXPECT_EQ(mean[k], 2 * stim[k]) << k;
    std::vector<int16_t> stored(10);
    ASSERT_TRUE(ReadTraceData_DataFile(t, CurrTree_TreeTools.DataFile, t->DataOffset, 10, 2,
                                       stored.data(), SwapTrace_DataFile(t), true));
    for (int32_t k = 0; k < 10; ++k) EXPECT_EQ(stored[k], 2 * stim[k]) << interval << " " << k;
    bool reselect = false;
    EXPECT_TRUE(EndOfSeries_StimRun(reselect, false));
    Close_IOBytes(CurrTree_TreeTools.DataFile);
    realFile = false;
    CurrTree_TreeTools.Writable = false;
    order.clear();
  }
}

// Hardware leak compensation: the leak sub-sweeps' scaled samples are summed
// into the amplifier's leak buffer, and the main trace is left as measured.
// What an earlier, longer leak series left behind them is cleared.
TEST_F(StimRunSweepTest, HardwareLeakSumsTheLeakSamplesIntoTheBufferAndSubtractsNothing) {
  int16_t* earlier = GetHardLeakBuffer_StimGen();
  ASSERT_NE(earlier, nullptr);
  std::fill(earlier, earlier + State_StimBase.MaxStimPoints, int16_t{16256});
  Stimulation* s = OneChannel(1, 1e-3, 0.5, 0.01);
  s->NumberOfLeaks = 2;
  s->LeakDelay = -0.01;
  ChannelAt(s, 1)->LeakStore = 1;
  ChannelAt(s, 1)->LeakSize = 0.25;
  SweepServices_StimRun.FixupAdcFactor = [](TraceRecord*, bool, double& f, double& o) {
    f = 1.0;
    o = 0.0;
  };
  onPoll = [] { AqDescr_StimRun.StimCopy->LeakCompMode = 1; };
  ASSERT_TRUE(RunSweep(s, 1, true, 1e-3));
  onPoll = nullptr;
  EXPECT_EQ(order, (std::vector<std::string>{"L1", "L2", "pause", "M"}));
  const int16_t* hard = GetHardLeakBuffer_StimGen();
  const int16_t* leak = LeakPulse_StimGen[0];
  const int16_t* main = MainPulse_StimGen[0];
  ASSERT_NE(hard, nullptr);
  ASSERT_NE(leak, nullptr);
  ASSERT_GT(AqDescr_StimRun.LeakPoints, 0);
  for (int32_t k = 0; k < AqDescr_StimRun.LeakPoints; ++k) ASSERT_EQ(hard[k], 2 * leak[k]) << k;
  for (int32_t k = AqDescr_StimRun.LeakPoints; k < State_StimBase.MaxStimPoints; ++k) ASSERT_EQ(hard[k], 0) << k;
  const TraceRecord* measured = TraceOf(1);  // scaled by 1: AD units
  ASSERT_EQ(measured->LoadedPoints, 10);
  for (int32_t k = 0; k < 10; ++k) EXPECT_EQ(std::lround(measured->TraceData[k]), main[k]) << k;
  bool reselect = false;
  EXPECT_TRUE(EndOfSeries_StimRun(reselect, false));
}

TEST_F(StimRunSweepTest, TriggerThatNeverComesWaitsUntilBreak) {
  Stimulation* s = OneChannel(1, 1e-3, 0.05, 0.01);
  s->ExtTrigger = 2;
  Settings_Setup.BreakStore = false;
  onPoll = [] {
    if (GetTime_RealTime() - AqDescr_StimRun.SweepStartTime > 30.0) State_StimBase.ControlStatus = 4;
  };
  EXPECT_FALSE(RunSweep(s, 1, true, 0.1));
  EXPECT_GT(polls, 299);  // 30 s of polls without a sample
  EXPECT_FALSE(AqDescr_StimRun.SweepStopped);

  // Pressing "Resume" is the simulated trigger: the first poll afterwards
  // has one sample and ends the wait.
  State_StimBase.ControlStatus = 0;
  onPoll = nullptr;
  ASSERT_TRUE(Setup(s));
  AqDescr& d = AqDescr_StimRun;
  d.Simulated = true;
  double now = GetTime_RealTime(), last = now;
  bool running = false;
  ASSERT_TRUE(StartSweep_StimRun(true, now, now));
  AdvanceFakeClock(5.0);
  EXPECT_TRUE(StillAcquiring_StimRun(last, now, running));
  EXPECT_EQ(SimulatedAvailable_StimRun(GetTime_RealTime()), 0);
  SweepServices_StimRun.ResumePressed = [] { return true; };
  EXPECT_EQ(SimulatedAvailable_StimRun(GetTime_RealTime()), 1);
  EXPECT_TRUE(StillAcquiring_StimRun(last, now, running));
  EXPECT_FALSE(d.WaitForTrigger);
  EXPECT_DOUBLE_EQ(last, now + d.SweepDuration);  // the runner's time moves with the trigger
  bool waiting = true;
  while (StillAcquiring_StimRun(last, now, running)) AdvanceFakeClock(1e-3);
  EXPECT_TRUE(ResumeMainOrLeak_StimRun(now, waiting, false, true));
  EXPECT_FALSE(waiting);
  EXPECT_EQ(TraceOf(1)->LoadedPoints, 10);
}

TEST_F(StimRunSweepTest, BoardThatStallsTimesOutAndABoardErrorSetsBreak) {
  TanqSimConfig c;
  c.board = TanqA_TanqSim;
  c.cell.cm = 0.0;
  Configure_TanqSim(c);
  ASSERT_TRUE(InitInterface_Tanq(TanqA_BoardKind)) << ErrorText_TanqBase;
  Stimulation* s = OneChannel(1, 1e-3, 0.05, 0.5);
  Settings_Setup.BreakStore = false;
  SetFrozen_TanqSim(true);
  // The sweep ends without its samples: dropped, not read past what came.
  EXPECT_FALSE(RunSweep(s, 1, false, 0.5));
  EXPECT_TRUE(AqDescr_StimRun.ReadTimeout);
  EXPECT_FALSE(AqDescr_StimRun.SweepStopped);
  EXPECT_EQ(Notebook(), std::vector<std::string>{" ## Read Timeout! ## "});
  SetFrozen_TanqSim(false);

  // A board error: shown in an alert, Break set; the end of the series
  // leaves the board stopped.
  Alerts();
  InjectStatus_TanqSim("TanqA_Start", 7);
  EXPECT_FALSE(RunSweep(s, 1, false, 1e-3));
  EXPECT_EQ(Alerts(), std::vector<std::string>{"Tanq-A[PCI-0] error: Unknown status 0x00000007."});
  EXPECT_EQ(State_StimBase.ControlStatus, 4);
  bool reselect = false;
  EndOfSeries_StimRun(reselect, true);
  EXPECT_FALSE(BoardRunning_StimRun);
  EXPECT_EQ(Status_Tanq(), 1);
}

TEST_F(StimRunSweepTest, BoardThatFailsToStartOrOverflowsEndsTheSweep) {
  TanqSimConfig c;
  c.board = TanqA_TanqSim;
  c.cell.cm = 0.0;
  Configure_TanqSim(c);
  ASSERT_TRUE(InitInterface_Tanq(TanqA_BoardKind)) << ErrorText_TanqBase;
  State_StimBase.MaxStimPoints = 100000;
  State_StimBase.MaxSamplePoints = 100000;
  Stimulation* s = OneChannel(1, 20e-6, 0.05, 0.8);
  InjectStatus_TanqSim("TanqA_WriteFIFO", 7);
  EXPECT_FALSE(RunSweep(s, 1, false, 0.01));
  EXPECT_EQ(Notebook(), std::vector<std::string>{"Tanq-A[PCI-0] error: Unknown status 0x00000007."});
  EXPECT_EQ(polls, 0);
  EXPECT_FALSE(BoardRunning_StimRun);
  bool reselect = false;
  EndOfSeries_StimRun(reselect, true);

  // A reader 50 s late: the run ends with its FIFO overflowed.
  order.clear();
  polls = 0;
  SetFakeClockAutoAdvance(false);
  EXPECT_FALSE(RunSweep(s, 1, false, 50.0, 20));
  SetFakeClockAutoAdvance(true);
  EXPECT_LE(polls, 3);
  EXPECT_TRUE(AqDescr_StimRun.ReadTimeout);
  EXPECT_EQ(Notebook(), std::vector<std::string>{" ## Read Timeout! ## "});
  EndOfSeries_StimRun(reselect, true);
  EXPECT_FALSE(BoardRunning_StimRun);
  EXPECT_EQ(Status_Tanq(), 1);
}

TEST_F(StimRunSweepTest, FailingStoreIsReportedAndRemovesTheTrace) {
  Stimulation* s = OneChannel(1, 1e-3, 0.05, 0.01);
  CurrTree_TreeTools.Writable = true;  // a file that is open but cannot be written
  ASSERT_TRUE(Setup(s));
  ASSERT_TRUE(AqDescr_StimRun.StoreSeries);
  AqDescr_StimRun.Simulated = true;
  double now = GetTime_RealTime(), last = now;
  ASSERT_TRUE(StartSweep_StimRun(true, now, now));
  bool running = true, waiting = false;
  while (StillAcquiring_StimRun(last, now, running)) AdvanceFakeClock(1e-3);
  EXPECT_FALSE(ResumeMainOrLeak_StimRun(now, waiting, false, true));
  const std::vector<std::string> lines = Notebook();
  EXPECT_NE(std::find(lines.begin(), lines.end(), "Storing traces failed."), lines.end());
  EXPECT_EQ(Entries_Tree(AqDescr_StimRun.Sweep), 0);
  // The sweep is not complete: the end of the series removes it.
  EXPECT_FALSE(AqDescr_StimRun.SweepStopped);
  GroupRecord* group = AqDescr_StimRun.Group;
  auto sweeps = [&] {
    int32_t n = 0;
    for (int32_t i = 1; i <= Entries_Tree(group); ++i) n += Entries_Tree(Get_Tree(group, i));
    return n;
  };
  const int32_t before = sweeps();
  bool reselect = false;
  EndOfSeries_StimRun(reselect, true);
  EXPECT_TRUE(reselect);
  EXPECT_EQ(sweeps(), before - 1);
}


// Slow acquisition: one due sample per interval from the main loop, each
// with one stimulus step of the template while it lasts; a sequence
// without DA outputs only samples.
TEST_F(StimRunSweepTest, SlowAcquisitionTakesOneDueSamplePerIntervalWithItsStimulusStep) {
  TanqSimConfig c;
  c.board = TanqA_TanqSim;
  c.cell.cm = 0.0;
  Configure_TanqSim(c);
  ASSERT_TRUE(InitInterface_Tanq(TanqA_BoardKind)) << ErrorText_TanqBase;
  State_StimBase.AllowSlowAq = true;
  IO_Digitizer.Adc[0].Scale = 2.0;
  IO_Digitizer.Adc[0].Offset = 0.5;
  for (bool outputs : {true, false}) {
    Stimulation* s = OneChannel(1, 1.0, 1.0, 3.0);
    s->HTTemplate = 1;
    if (!outputs) ChannelAt(s, 1)->DacMode = 0;
    ASSERT_TRUE(Setup(s));
    AqDescr& d = AqDescr_StimRun;
    ASSERT_TRUE(d.SlowAcquisition);
    double now = GetTime_RealTime();
    ASSERT_TRUE(StartSweep_StimRun(true, now, now));
    bool running = false, timeout = false;
    EXPECT_EQ(SlowAvailable_StimRun(now + 0.5, running, timeout), 0);
    State_StimBase.AdcVolts[0] = 0.25;
    SetDacReal_Tanq(0, 0.3);
    EXPECT_EQ(SlowAvailable_StimRun(now + 1.0, running, timeout), 1) << outputs;
    EXPECT_TRUE(running);
    EXPECT_EQ(d.SlowPointsDone, outputs ? 1 : 0);
    // The input's volts; the read scales them.
    EXPECT_FLOAT_EQ(d.SlowSamples[0], 0.25f);
    EXPECT_NEAR(DacVolts_TanqSim(0), outputs ? 1.0 : 0.3, 1e-3) << outputs;
    EXPECT_EQ(SlowAvailable_StimRun(now + 1.5, running, timeout), 0);  // next due at 2 s
    EXPECT_EQ(SlowAvailable_StimRun(now + 2.0, running, timeout), 1);
    EXPECT_EQ(d.SlowPointsDone, outputs ? 2 : 0);
    Halt_StimRun();
    bool reselect = false;
    EndOfSeries_StimRun(reselect, true);
  }
}

}  // namespace
