// Gap-free recording: the rules of a gap-free sequence, the stream file's
// layout and block table, the holding between sweeps and pulses, the run
// without an interface and on the simulated board (every AD sample of the
// stream read back at its pulse's position), the sweep timing and the
// failures of the preparation.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstring>
#include <string>
#include <vector>

#include "acquisition/GapFree.h"
#include "acquisition/StimCheckHooks.h"
#include "acquisition/StimGen.h"
#include "core/IOBytes.h"
#include "core/OSLayer.h"
#include "datafile/TraceBuffer.h"
#include "tests/acquisition/SweepRunFixture.h"

namespace {

int32_t TwoAverages() { return 2; }

class GapFreeTest : public SweepRunFixture {
 protected:
  void SetUp() override {
    SweepRunFixture::SetUp();
    CurrTree_TreeTools.Writable = false;
    InitModule_GapFree();
    Install_GapFree();
    Assign_Strings(Settings_Setup.TempPath, StrIn::C(tmp.c_str()));
    ProgramKind_StimBase = 2;
    SetFakeClockAutoAdvance(true);
  }
  void TearDown() override {
    Shutdown_GapFree();
    InitModule_GapFree();
    ResetDefaults_StimCheckHooks();
    SweepRunFixture::TearDown();
  }
  // One channel, DA 0 and AD 0, a ramp to 0.5 V over points samples.
  Stimulation* Ramp(int32_t sweeps, double interval, int32_t points) {
    Stimulation* s = Sequence(sweeps, interval);
    s->GapFree = true;
    StimChannel* c = Chan(s);
    c->AdcChannel = 0;
    c->StoreAdc = true;
    Assign_Strings(c->AdcUnit, "A");
    Seg(c, 0.5, points * interval, 1);
    return s;
  }
  bool Prepare(Stimulation* s) {
    Assign_Strings(label_, "");
    return SetupSweep_StimRun(label_, sizeof label_ - 1, s, true, 1, true, false, false) &&
           IsAcquiring_GapFree();
  }
  std::vector<AqBlock> Blocks() {
    const GapFreeState& g = State_GapFree;
    return std::vector<AqBlock>(g.AqBlockSequence, g.AqBlockSequence + g.AqOutputBlock);
  }
  int16_t FileSample(int64_t offset) {
    IOHandle& h = State_GapFree.TempFileHandle;
    int16_t v = 0;
    int32_t n = 2;
    EXPECT_TRUE(SetPosition_IOBytes(h, 0, static_cast<int32_t>(offset)));
    EXPECT_TRUE(Read_IOBytes(h, n, &v));
    return v;
  }
  // Runs the pulse of sweep (1-based) through the gap-free calls as the
  // engine does, stepping the clock, and returns its AD samples.
  std::vector<int16_t> RunPulse(int32_t sweep, int32_t points, double step) {
    AqDescr& d = AqDescr_StimRun;
    if (sweep > 1) {
      Assign_Strings(label_, "");
      EXPECT_TRUE(SetupSweep_StimRun(label_, sizeof label_ - 1, d.Sequence, false, sweep, true,
                                     false, false));
    }
    d.SweepKind = 2;
    d.LeakIndex = 0;
    EXPECT_TRUE(PrepareStimulus_StimRun(sweep == 1, 2));
    d.StartFlags = 1;  // stimulate, as the engine's start sets it
    RealTimeSeconds now = GetTime_RealTime();
    WaitBeforeSweep_GapFree(now);
    waitEnds.push_back(now);
    acquiredAfterWait.push_back(State_GapFree.AquiredSeriesSamples);
    RealTimeSeconds start = 0.0;
    EXPECT_TRUE(StartStimulus_GapFree(start));
    std::vector<int16_t> out(points);
    std::vector<int16_t> other(points);
    int32_t got = 0;
    for (int32_t polls = 0; got < points && polls < 100000; ++polls) {
      int32_t count = 0;
      bool running = true, timeout = false;
      EXPECT_TRUE(AvailableSamples_GapFree(count, running, timeout)) << ::testing::PrintToString(Notebook());
      count = std::min(count, points - got);
      void* at[22] = {out.data() + got, other.data() + got};
      if (count > 0) {
        EXPECT_TRUE(ReadSamples_GapFree(count, at));
      }
      got += count;
      AdvanceFakeClock(step);
      PeriodicTask_GapFree();
    }
    EXPECT_EQ(got, points);
    return out;
  }
  std::vector<RealTimeSeconds> waitEnds;
  std::vector<int32_t> acquiredAfterWait;
};

TEST_F(GapFreeTest, RulesOfAGapFreeSequence) {
  std::string text;
  auto check = [&](Stimulation* s) {
    char t[129] = "";
    const bool ok = CheckStimulus_GapFree(s, StrOut(t));
    text = t;
    return ok;
  };
  Stimulation* s = Ramp(2, 1e-3, 10);
  EXPECT_TRUE(check(s));
  struct Case {
    void (*change)(Stimulation*);
    const char* message;
  };
  const Case cases[] = {
      {[](Stimulation* q) { q->HTTemplate = 1; }, "No auto-ranging allowed during gap-free acquisition."},
      {[](Stimulation* q) { q->ExtTrigger = 2; }, "Illegal trigger mode for gap-free acquisition."},
      {[](Stimulation* q) { q->LeakCompMode = 1; }, "Hardware leak not allowed for gap-free acquisition."},
      {[](Stimulation* q) {
         Assign_Strings(static_cast<StimChannel*>(Get_Tree(q, 1))->BuildInstruction, "SLAVE 1");
       },
       "Loading external traces not allowed for gap-free acquisition."},
  };
  for (const Case& c : cases) {
    Stimulation* q = Ramp(2, 1e-3, 10);
    c.change(q);
    EXPECT_FALSE(check(q));
    EXPECT_EQ(text, c.message);
  }
  Stimulation* sw = Ramp(2, 1e-3, 10);
  StimChannel* word = Chan(sw);
  word->DacMode = 2;
  word->AdcMode = 0;
  Seg(word, 0.0, 0.01);
  Assign_Strings(ChannelAt(sw, 1)->BuildInstruction, " VC-SWITCH=2");
  EXPECT_FALSE(check(sw));
  EXPECT_EQ(text, "Mode switching not allowed for gap-free acquisition.");
  Stimulation* cont = Ramp(2, 1e-3, 10);
  Seg(static_cast<StimChannel*>(Get_Tree(cont, 1)), 0.0, 0.01, 2);
  EXPECT_FALSE(check(cont));
  EXPECT_EQ(text, "GapFree: Number of Sweeps must be set to 1 if continuous segments are used.");
  s->GapFree = false;
  s->ExtTrigger = 3;
  EXPECT_TRUE(check(s));

  // One pulse in the series: recorded the ordinary way, no file touched.
  Stimulation* one = Ramp(1, 1e-3, 10);
  ASSERT_TRUE(SetupSweep_StimRun(label_, sizeof label_ - 1, one, true, 1, true, false, false));
  EXPECT_FALSE(IsGapFree_GapFree());
  EXPECT_FALSE(State_GapFree.TempFileHandle.isOpen);
}

TEST_F(GapFreeTest, StreamLayoutPutsEachSlotInItsBlockPart) {
  State_StimBase.MaxStimTraces = 3;
  // Three DA outputs give three slots; block size 1000 (the maximum
  // stimulus points); three sweeps of 900 samples.
  Stimulation* s = Sequence(3, 1e-3);
  s->GapFree = true;
  const double volts[3] = {0.1, 0.2, 0.3};
  for (int16_t k = 0; k < 3; ++k) {
    StimChannel* c = Chan(s);
    c->DacChannel = k;
    c->AdcChannel = k;
    c->StoreAdc = k == 0;
    c->AdcMode = k == 0 ? 1 : 0;
    c->LinkChannel = 1;
    Assign_Strings(c->AdcUnit, "A");
    Seg(c, volts[k], 0.9);
  }
  ASSERT_TRUE(Prepare(s)) << ::testing::PrintToString(Notebook()) << ::testing::PrintToString(Alerts());
  const GapFreeState& g = State_GapFree;
  EXPECT_EQ(g.ChannelBlockSize, 1000);
  EXPECT_EQ(g.ActiveChannels, 3);
  // Stream position 2500 of slot 1: byte 2 x (1000 x (2 x 3 + 1) + 500).
  EXPECT_EQ(FileSample(15000), MainPulse_StimGen[1][700]);
  EXPECT_EQ(FileSample(2 * (1000 * (2 * 3 + 0) + 500)), MainPulse_StimGen[0][700]);
  EXPECT_EQ(FileSample(2 * (1000 * (2 * 3 + 2) + 500)), MainPulse_StimGen[2][700]);
  EXPECT_NE(MainPulse_StimGen[1][700], MainPulse_StimGen[2][700]);
  int32_t length = 0;
  ASSERT_TRUE(GetLength_IOBytes(State_GapFree.TempFileHandle, length));
  EXPECT_GE(length, 3 * 1000 * 3 * 2);
  EXPECT_EQ(AfterStimPoints_StimGen, 0);
  EndOfSeries_GapFree();
  EXPECT_EQ(AfterStimPoints_StimGen, g.OldAfterStimPoints);
  EXPECT_FALSE(IsAcquiring_GapFree());
}

TEST_F(GapFreeTest, BlockTableFollowsLeaksAveragesAndIntervals) {
  // Leak delay -5, +5 and 0 ms with two leak pulses at 1 ms.
  struct Case {
    double delay;
    std::vector<int32_t> waits;  // Wait of the entries of the first repeat
    int32_t mainEntry;
  };
  const Case cases[] = {{-5e-3, {0, 5, 0}, 2}, {5e-3, {5, 0, 0}, 0}, {0.0, {0, 0, 0}, 0}};
  for (const Case& c : cases) {
    Stimulation* s = Ramp(1, 1e-3, 10);
    s->NumberOfLeaks = 2;
    s->LeakDelay = c.delay;
    static_cast<StimChannel*>(Get_Tree(s, 1))->LeakOn = true;
    ASSERT_TRUE(Prepare(s)) << c.delay;
    const std::vector<AqBlock> b = Blocks();
    ASSERT_EQ(b.size(), 3u);
    for (size_t i = 0; i < 3; ++i) EXPECT_EQ(b[i].Wait, c.waits[i] + (i == 2 ? 1 + State_GapFree.OldAfterStimPoints + 100 : 0)) << c.delay;
    EXPECT_EQ(b[c.mainEntry].Samples, AqDescr_StimRun.MainPoints);
    EndOfSeries_GapFree();
  }

  // 3 sweeps, 2 averages, one leak pulse before the main pulse: 12
  // entries; the second repeat's main pulse of sweep 2 is entry 7.
  Services_StimRun.RunningAverage = TwoAverages;
  Stimulation* s = Ramp(3, 1e-3, 10);
  s->NumberOfLeaks = 1;
  s->LeakDelay = -2e-3;
  static_cast<StimChannel*>(Get_Tree(s, 1))->LeakOn = true;
  ASSERT_TRUE(Prepare(s));
  const std::vector<AqBlock> b = Blocks();
  ASSERT_EQ(b.size(), 12u);
  AqDescr& d = AqDescr_StimRun;
  d.Sweep->SweepCount = 2;
  d.SweepKind = 2;
  Average_TraceBuffer.Summed = 1;  // the first repeat is in
  ASSERT_EQ(AverageCount_TraceBuffer(), 1);
  RealTimeSeconds start = 0.0;
  EXPECT_TRUE(StartStimulus_GapFree(start));
  EXPECT_EQ(State_GapFree.AqInputBlock, 7);
  EXPECT_EQ(State_GapFree.SamplesBeforeSweep, b[6].Start + b[6].Samples + b[6].Wait);
  EXPECT_EQ(b[7].Start, b[6].Start + b[6].Samples + b[6].Wait);
}

TEST_F(GapFreeTest, SweepIntervalShorterThanTheSweepFails) {
  // 10 ms at 100 us: 100 samples; a sweep of 120 samples does not fit, one
  // of 80 is followed by 20 holding samples.
  Stimulation* s = Ramp(2, 1e-4, 120);
  s->SweepInterval = 0.01;
  EXPECT_FALSE(Prepare(s));
  EXPECT_EQ(Notebook().back(), "GapFree: Sweep Interval must be at least sweep duration (or zero).");
  EXPECT_EQ(AfterStimPoints_StimGen, State_GapFree.OldAfterStimPoints);

  Stimulation* ok = Ramp(2, 1e-4, 80);
  ok->SweepInterval = 0.01;
  ASSERT_TRUE(Prepare(ok));
  const std::vector<AqBlock> b = Blocks();
  ASSERT_EQ(b.size(), 2u);
  EXPECT_EQ(b[0].Samples, AqDescr_StimRun.MainPoints);
  EXPECT_EQ(b[0].Samples + b[0].Wait, 100);
  EXPECT_EQ(b[1].Start, 100);
  // Shut down with the series set up and never ended: the sweeps after it
  // take their samples after the stimulus again.
  ASSERT_TRUE(Shutdown_GapFree());
  EXPECT_EQ(AfterStimPoints_StimGen, State_GapFree.OldAfterStimPoints);
}

TEST_F(GapFreeTest, WithoutInterfaceTheStreamIsReadBackAndSweepsKeepTheirInterval) {
  // No interface: the AD slots record the stimulus itself. With a 2 s
  // interval the wait before sweep 3 ends 4 s after stream sample 0.
  Stimulation* s = Ramp(3, 1e-3, 200);
  s->SweepInterval = 2.0;
  ASSERT_TRUE(Prepare(s));
  double sampleZero = 0.0;
  for (int32_t w = 1; w <= 3; ++w) {
    const std::vector<int16_t> got = RunPulse(w, AqDescr_StimRun.MainPoints, 0.01);
    if (w == 1) sampleZero = State_GapFree.AqStartTime;
    const std::vector<int16_t> want(MainPulse_StimGen[0], MainPulse_StimGen[0] + got.size());
    EXPECT_EQ(got, want) << w;
    RealTimeSeconds t = 0.0;
    ASSERT_TRUE(SweepStartTime_GapFree(t));
    EXPECT_NEAR(t, sampleZero + (w - 1) * 2.0, 1e-6);
  }
  EXPECT_NEAR(waitEnds[2], sampleZero + 4.0, 1e-6);
  // The transfer went on while the program waited: the stream is read up
  // to within one wait slice of the sweep's start.
  EXPECT_GE(acquiredAfterWait[2], 4000 - 25);
  EndOfSeries_GapFree();
  RealTimeSeconds t = 0.0;
  EXPECT_FALSE(SweepStartTime_GapFree(t));
  EXPECT_FALSE(ReadSamples_GapFree(1, nullptr));
}

TEST_F(GapFreeTest, SimulatedBoardStreamIsReadBackAtEveryPulse) {
  TanqSimConfig c;
  c.board = TanqA_TanqSim;
  c.cell.cm = 0.0;
  Configure_TanqSim(c);
  ASSERT_TRUE(InitInterface_Tanq(TanqA_BoardKind)) << ErrorText_TanqBase;
  // AD 0 reads DA 0 back, so every pulse must get its own DA samples.
  SetAnalogSource_TanqSim([](int32_t input, const double* da, double& volts) {
    if (input != 0) return false;
    volts = da[0];
    return true;
  });
  Stimulation* s = Ramp(3, 1e-3, 400);
  s->SweepInterval = 0.6;
  ASSERT_TRUE(Prepare(s));
  for (int32_t w = 1; w <= 3; ++w) {
    const std::vector<int16_t> got = RunPulse(w, AqDescr_StimRun.MainPoints, 0.013);
    int32_t worst = 0;
    for (size_t i = 0; i < got.size(); ++i)
      worst = std::max(worst, std::abs(got[i] - MainPulse_StimGen[0][i]));
    EXPECT_LE(worst, 2) << w << ::testing::PrintToString(Notebook());
  }
  // The whole stream went through: DA read and AD written reach its end.
  for (int32_t i = 0; i < 200 && State_GapFree.AquiredSeriesSamples < State_GapFree.DacOutputBlockLength +
                                        State_GapFree.DacOutputBlockCount * State_GapFree.ChannelBlockSize;
       ++i) {
    AdvanceFakeClock(0.05);
    PeriodicTask_GapFree();
  }
  EXPECT_EQ(State_GapFree.AdcOutputBlockCount * State_GapFree.ChannelBlockSize + State_GapFree.AdcOutputBlockLength,
            State_GapFree.DacOutputBlockCount * State_GapFree.ChannelBlockSize + State_GapFree.DacOutputBlockLength);
  EndOfSeries_GapFree();
  SetAnalogSource_TanqSim(nullptr);
}

// The traces of every sweep of a series run through the sweep runner as
// the protocol runner drives it, the first trace's sweep time beside them.
struct RunResult {
  std::vector<std::vector<float>> traces;  // sweep by sweep, trace by trace
  std::vector<double> sweepTimes;
};

TEST_F(GapFreeTest, SeriesThroughTheSweepRunnerRecordsWhatAnOrdinaryRunRecords) {
  // Without an interface the stream records its own stimulus; on the
  // simulated board AD 0 reads DA 0 back. Either way every pulse, leak
  // pulses included, gets the samples an ordinary run of the same
  // sequence gets. The sweeps follow each other on the stream one interval
  // apart, plus the holding between the pulses of a sweep (the interval
  // counts only the pulses); a sweep's time is that of its last pulse.
  struct Case {
    bool board;
    int32_t leaks;
    double leakDelay;
    double interval;
    double spacing;     // of the sweep times
    int32_t tolerance;  // AD counts: the board's converters round
    bool noDa = false;  // the channel only samples
  };
  const Case cases[] = {{false, 0, 0.0, 0.5, 0.5, 0},
                        {false, 1, -5e-3, 0.5, 0.505, 0},
                        {true, 0, 0.0, 0.5, 0.5, 2},
                        {true, 2, 4e-3, 1.0, 1.004, 2},
                        {false, 0, 0.0, 0.5, 0.5, 0, true}};
  auto make = [this](const Case& c) {
    Stimulation* s = Ramp(3, 1e-3, 200);
    if (c.noDa) static_cast<StimChannel*>(Get_Tree(s, 1))->DacMode = 0;
    s->SweepInterval = c.interval;
    s->NumberOfLeaks = c.leaks;
    s->LeakDelay = c.leakDelay;
    static_cast<StimChannel*>(Get_Tree(s, 1))->LeakOn = c.leaks > 0;
    return s;
  };
  auto run = [&](Stimulation* s, bool simulated) {
    RunResult r;
    for (int32_t w = 1; w <= s->NumberSweeps; ++w) {
      EXPECT_TRUE(RunSweep(s, w, simulated, 0.013)) << w << ::testing::PrintToString(Notebook());
      SweepRecord* sweep = AqDescr_StimRun.Sweep;
      if (!sweep) break;
      r.sweepTimes.push_back(sweep->SweepTime);
      for (int32_t i = 1; i <= Entries_Tree(sweep); ++i) {
        auto* tr = static_cast<TraceRecord*>(Get_Tree(sweep, i));
        r.traces.emplace_back(tr->TraceData, tr->TraceData + tr->DataPoints);
      }
      if (!simulated) { EXPECT_TRUE(IsAcquiring_GapFree()) << "stream stopped after sweep " << w; }
    }
    bool reselect = false;
    EXPECT_TRUE(EndOfSeries_StimRun(reselect, false));
    return r;
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(::testing::Message() << "board " << c.board << ", leaks " << c.leaks << ", no DA " << c.noDa);
    const RunResult want = run(make(c), true);
    ASSERT_FALSE(want.traces.empty());
    if (c.board) {
      TanqSimConfig sim;
      sim.board = TanqA_TanqSim;
      sim.cell.cm = 0.0;
      Configure_TanqSim(sim);
      ASSERT_TRUE(InitInterface_Tanq(TanqA_BoardKind)) << ErrorText_TanqBase;
      SetAnalogSource_TanqSim([](int32_t input, const double* da, double& volts) {
        if (input != 0) return false;
        volts = da[0];
        return true;
      });
    }
    order.clear();
    Notebook();
    const RunResult got = run(make(c), false);
    EXPECT_EQ(State_GapFree.AqOutputBlock, 3 * (c.leaks + 1)) << ::testing::PrintToString(Notebook());
    EXPECT_FALSE(IsAcquiring_GapFree());
    EXPECT_EQ(AfterStimPoints_StimGen, State_GapFree.OldAfterStimPoints);
    if (c.board) {
      EXPECT_LE(Status_Tanq(), 1) << "the board runs on after the series";
      SetAnalogSource_TanqSim(nullptr);
      Shutdown_Tanq();
      Reset_TanqSim();
      InitModule_Tanq();
    }
    ASSERT_EQ(got.traces.size(), want.traces.size());
    for (size_t k = 0; k < got.traces.size(); ++k) {
      ASSERT_EQ(got.traces[k].size(), want.traces[k].size()) << "trace " << k;
      float worst = 0.0f;
      for (size_t i = 0; i < got.traces[k].size(); ++i)
        worst = std::max(worst, std::abs(got.traces[k][i] - want.traces[k][i]));
      // One AD count of the ramp's channel is 10 V / 32768.
      EXPECT_LE(worst, (c.tolerance + 0.5) * 10.0 / 32768.0) << "trace " << k;
    }
    ASSERT_EQ(got.sweepTimes.size(), 3u);
    for (int32_t w = 1; w < 3; ++w)
      EXPECT_NEAR(got.sweepTimes[w] - got.sweepTimes[0], c.spacing * w, 1e-6) << w;
  }
}

TEST_F(GapFreeTest, TriggeredSeriesTimesItsSweepsFromTheTrigger) {
  // Trigger mode TrigSeries on the simulated board: until the trigger
  // comes nothing is sampled and the stream's start time stays unknown;
  // the first sweep's time is that of the first sample after the trigger,
  // not that of the start call, and the second follows it on the stream.
  TanqSimConfig sim;
  sim.board = TanqA_TanqSim;
  sim.cell.cm = 0.0;
  Configure_TanqSim(sim);
  ASSERT_TRUE(InitInterface_Tanq(TanqA_BoardKind)) << ErrorText_TanqBase;
  SetFakeClockAutoAdvance(false);  // the board moves only with the test's clock
  Stimulation* s = Ramp(2, 1e-3, 200);
  s->ExtTrigger = 1;
  static double released;
  static const double* startTime;
  static int32_t* pollCount;
  released = 0.0;
  pollCount = &polls;
  startTime = &State_GapFree.AqStartTime;
  polls = 0;
  onPoll = [] {
    if (*pollCount < 20) {
      EXPECT_EQ(*startTime, 0.0) << *pollCount;
    } else if (*pollCount == 20) {
      released = GetTime_RealTime();
      ReleaseTrigger_TanqSim();
    }
  };
  const double called = GetTime_RealTime();
  ASSERT_TRUE(RunSweep(s, 1, false, 0.013)) << ::testing::PrintToString(Notebook());
  ASSERT_TRUE(IsAcquiring_GapFree());
  const double first = AqDescr_StimRun.Sweep->SweepTime;
  onPoll = nullptr;
  ASSERT_TRUE(RunSweep(s, 2, false, 0.013));
  const double second = AqDescr_StimRun.Sweep->SweepTime;
  bool reselect = false;
  EXPECT_TRUE(EndOfSeries_StimRun(reselect, false));
  EXPECT_GT(released - called, 0.2);
  EXPECT_NEAR(first, released, 0.014);
  EXPECT_NEAR(second - first, State_GapFree.AqBlockSequence[1].Start * 1e-3, 1e-6);
  EXPECT_GT(State_GapFree.AqBlockSequence[1].Start, 0);
}

TEST_F(GapFreeTest, BreakInTheFirstSweepEndsTheSeriesAndTheStream) {
  // A Break 60 ms into a sweep of 200 samples: without "BreakStore" the
  // sweep is dropped, with it the samples that arrived are kept, the
  // stimulus of those stream positions. Either way the series and the
  // stream end.
  static int32_t* pollCount;
  for (bool breakStore : {false, true}) {
    SCOPED_TRACE(breakStore);
    Settings_Setup.BreakStore = breakStore;
    State_StimBase.ControlStatus = 0;
    Stimulation* s = Ramp(3, 1e-3, 200);
    polls = 0;
    pollCount = &polls;
    onPoll = [] {
      if (*pollCount == 6) State_StimBase.ControlStatus = 4;
    };
    const bool ran = RunSweep(s, 1, false, 0.01);
    onPoll = nullptr;
    EXPECT_EQ(ran, breakStore);
    if (breakStore) {
      auto* t = static_cast<TraceRecord*>(Get_Tree(AqDescr_StimRun.Sweep, 1));
      ASSERT_GT(t->LoadedPoints, 10);
      ASSERT_LT(t->LoadedPoints, 200);
      for (int32_t k = 1; k < t->LoadedPoints; ++k)
        EXPECT_GT(t->TraceData[k], t->TraceData[k - 1]) << k;  // the ramp
    }
    bool reselect = false;
    EndOfSeries_StimRun(reselect, true);
    EXPECT_FALSE(IsAcquiring_GapFree());
    EXPECT_EQ(AfterStimPoints_StimGen, State_GapFree.OldAfterStimPoints);
  }
  State_StimBase.ControlStatus = 0;
  Settings_Setup.BreakStore = false;
}

TEST_F(GapFreeTest, StreamBeyondTwoGigabytesFailsBeforeAnythingIsWritten) {
  // 1.5e9 holding samples at 1 ms: 3 GB of one slot.
  Stimulation* s = Ramp(2, 1e-3, 100);
  s->SweepInterval = 1.5e6;
  EXPECT_FALSE(Prepare(s));
  EXPECT_TRUE(Alerted("GapFree - Temporary Stimulus Template file size exceeds 2 GB limit."));
  int32_t length = 0;
  ASSERT_TRUE(GetLength_IOBytes(State_GapFree.TempFileHandle, length));
  EXPECT_LT(length, 1 << 20);
}

TEST_F(GapFreeTest, DebugLevelFromTheTellTaleFile) {
  struct Case {
    const char* content;
    int32_t level;
  };
  for (const Case& c : {Case{"0", 3}, Case{"2", 2}}) {
    InitModule_GapFree();
    EnterTemp();
    temp_folder::Put(P("GapFreeWrite.On"), std::string(c.content) + "\n");
    Stimulation* s = Ramp(2, 1e-3, 10);
    ASSERT_TRUE(Prepare(s));
    EXPECT_EQ(State_GapFree.DebugWrite, c.level);
    const std::vector<std::string> lines = Notebook();
    bool entry = false, summary = false;
    for (const std::string& l : lines) {
      entry |= l == "GapFree.BuildStimulus      - FALSE";
      summary |= l.rfind("   BuildStimulus: Dac-total =", 0) == 0;
    }
    EXPECT_TRUE(entry && summary) << c.content;
    std::vector<int16_t> buffer(64);
    void* at[22] = {buffer.data()};
    AdvanceFakeClock(0.01);
    RealTimeSeconds t = 0.0;
    StartStimulus_GapFree(t);
    AdvanceFakeClock(0.01);
    PeriodicTask_GapFree();
    ASSERT_TRUE(ReadSamples_GapFree(5, at));
    bool adRead = false;
    for (const std::string& l : Notebook()) adRead |= l.rfind("   LoadAdcBlock-1:", 0) == 0;
    EXPECT_EQ(adRead, c.level == 3) << c.content;
    EndOfSeries_GapFree();
    Shutdown_GapFree();
  }
}

}  // namespace
