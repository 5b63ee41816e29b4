#include <string>
#include <vector>

#include "TanqFixture.h"
#include "core/Buffer.h"
#include "core/HookDefaults.h"
#include "core/Hooks.h"
#include "daq/ADTimerTask.h"
#include "daq/TanqDebug.h"

namespace {

class ADTimerTaskTest : public TanqFixture {
 protected:
  void TearDown() override {
    SetFakeClockAutoAdvance(true);  // the shutdown's rest-value run waits
    TanqFixture::TearDown();
  }
  // From now on the polling thread sleeps until the test moves the clock.
  static void StepByStep() { SetFakeClockAutoAdvance(false); }
  // Reads what is there into the buffers behind the got points.
  static int32_t ReadSome(int32_t channels, std::vector<std::vector<int16_t>>& ad, int32_t got, int32_t most) {
    int32_t points = 0;
    bool running = false, timeout = false;
    EXPECT_TRUE(AvailableStimAndSample_Tanq(points, running, timeout)) << ErrorText_TanqBase;
    EXPECT_FALSE(timeout);
    if (points > most) points = most;
    if (points <= 0) return 0;
    int16_t* buffers[4] = {};
    for (int32_t c = 0; c < channels; ++c) buffers[c] = ad[c].data() + got;
    EXPECT_TRUE(ReadStimAndSample_Tanq(channels, points, false, buffers)) << ErrorText_TanqBase;
    return points;
  }
};

TEST_F(ADTimerTaskTest, PeriodIsAnEighthOfTheFifoFillTimeAtMostFiftyMilliseconds) {
  ASSERT_TRUE(Open(Board(TanqA_TanqSim), TanqA_BoardKind)) << Error();
  std::vector<int16_t> ring(4096);
  const struct {
    int32_t fifo;
    double step, period;
  } cases[] = {{16383, 10e-6, 0.02048}, {262144, 5e-6, 0.05}, {16383, 5e-6, 0.01024}};
  for (const auto& c : cases) {
    FIFOLength_TanqBase = c.fifo;
    ASSERT_EQ(0, Start_ADTimerTask(ring.data(), 0, 0, 0, 4096, 1, c.step, false));
    EXPECT_TRUE(IsRunning_ADTimerTask());
    EXPECT_NEAR(c.period, ADTask.Period, 1e-12) << c.fifo << " " << c.step;
    Stop_ADTimerTask();
    EXPECT_FALSE(IsRunning_ADTimerTask());
    EXPECT_EQ(nullptr, ADTask.Thread);
  }
}

TEST_F(ADTimerTaskTest, AdRingIsAtLeastAMebisampleAndReusedUntilARunAsksForMore) {
  ASSERT_TRUE(Open(Board(TanqA_TanqSim), TanqA_BoardKind)) << Error();
  std::vector<int16_t> ring(2000000);
  EXPECT_EQ(-3, Start_ADTimerTask(nullptr, 10, 10, 0, 1000, 1, 10e-6, false));
  EXPECT_EQ(0, ADTask.State);
  EXPECT_EQ(nullptr, ADTask.Thread);

  ASSERT_EQ(0, Start_ADTimerTask(ring.data(), 100, 0, 0, 1000, 3, 10e-6, false));
  EXPECT_EQ(1048576, ADTask.AdCapacity);
  EXPECT_EQ(999, ADTask.AdRingLength);  // whole groups of 3
  EXPECT_EQ(999, ADTask.DaRingLength);
  int16_t* first = ADTask.AdBuffer;
  ASSERT_NE(nullptr, Lookup_Buffer("TimerTaskAdcFifo"));
  ASSERT_EQ(0, Start_ADTimerTask(ring.data(), 100, 0, 0, 500000, 1, 10e-6, false));
  EXPECT_EQ(first, ADTask.AdBuffer);
  ASSERT_EQ(0, Start_ADTimerTask(ring.data(), 100, 0, 0, 2000000, 1, 10e-6, false));
  EXPECT_EQ(2000384, ADTask.AdCapacity);  // 4,000,000 bytes rounded up to 1024
  Shutdown_ADTimerTask();
  EXPECT_EQ(nullptr, Lookup_Buffer("TimerTaskAdcFifo"));
  EXPECT_EQ(nullptr, ADTask.AdBuffer);
  EXPECT_EQ(0, ADTask.AdCapacity);
}

// Two DA and two AD channels on Tanq-B at the shortest step: 2 x 300,000
// samples through a FIFO of 262,144. Every AD sample arrives, in order, as
// the model cell's response: both inputs see their outputs one point late
// (Tanq-B holds all inputs of a pass at its first word and updates its
// outputs at the last word of the sequence).
TEST_F(ADTimerTaskTest, TanqBRunLongerThanTheFifoDeliversEverySampleInOrder) {
  ASSERT_TRUE(Open(Board(TanqB_TanqSim), TanqB_BoardKind)) << Error();
  StepByStep();
  const int32_t n = 300000;
  std::vector<std::vector<int16_t>> da(2, std::vector<int16_t>(n)), ad(2, std::vector<int16_t>(n, -1));
  for (int32_t k = 0; k < n; ++k) {
    da[0][k] = static_cast<int16_t>(k % 20011);
    da[1][k] = static_cast<int16_t>(-(k % 15013));
  }
  int16_t codes[2] = {0, 1};
  int16_t* daBuf[2] = {da[0].data(), da[1].data()};
  double interval = 10e-6;
  bool immediate = false;
  ASSERT_TRUE(StartStimAndSample_Tanq(2, 2, n, n, 1, codes, codes, interval, daBuf, nullptr, immediate, true,
                                      false)) << Error();
  ASSERT_TRUE(IsRunning_ADTimerTask());
  EXPECT_EQ(262144, DacFifoCount_TanqSim());
  EXPECT_EQ(262144, ADTask.DaWritten);
  int32_t got = 0;
  for (int32_t i = 0; i < 1000 && got < n; ++i) {
    AdvanceFakeClock(0.01);
    got += ReadSome(2, ad, got, n - got);
  }
  ASSERT_EQ(n, got);
  EXPECT_EQ(2 * n, ADTask.AdRead);
  EXPECT_EQ(2 * n, ADTask.DaWritten);
  EXPECT_EQ(0, ADTask.DaPending);
  EXPECT_EQ(2, Status_Tanq());  // no overflow ended the run
  int32_t wrong = 0;
  for (int32_t k = 0; k < n; ++k) {
    wrong += ad[0][k] != (k == 0 ? 0 : da[0][k - 1]);
    wrong += ad[1][k] != (k == 0 ? 0 : da[1][k - 1]);
  }
  EXPECT_EQ(0, wrong);
  Halt_Tanq();
  EXPECT_FALSE(IsRunning_ADTimerTask());
}

// A continuous Tanq-A run whose rings are far shorter than the run: the
// caller appends the stimulus as it goes and reads in pieces that do not
// divide the ring, so both rings wrap many times; the response follows the
// stimulus sample for sample. Later a reader that stops reading lets the
// AD ring fill: the task ends the run with an overflow.
TEST_F(ADTimerTaskTest, ContinuousRunWrapsBothRingsSampleExactlyAndEndsWhenTheRingIsFull) {
  temp_folder::Put(P("TanqDebug.On"), "");
  temp_folder::Put(P("ADTaskDebug.On"), "");
  ASSERT_TRUE(Open(Board(TanqA_TanqSim), TanqA_BoardKind)) << Error();
  StepByStep();
  const int32_t ring = 20000, total = 200000;
  auto value = [](int32_t k) { return static_cast<int16_t>((k * 7) % 30011); };
  std::vector<int16_t> first(ring);
  for (int32_t k = 0; k < ring; ++k) first[k] = value(k);
  int16_t code = 0;
  int16_t* daBuf[1] = {first.data()};
  double interval = 10e-6;
  bool immediate = false;
  ASSERT_TRUE(StartStimAndSample_Tanq(1, 1, ring, ring, 1, &code, &code, interval, daBuf, nullptr, immediate, false,
                                      true)) << Error();
  ASSERT_TRUE(IsRunning_ADTimerTask());
  EXPECT_EQ(ring, ADTask.DaRingLength);
  std::vector<std::vector<int16_t>> ad(1, std::vector<int16_t>(total));
  int32_t got = 0, appended = ring;
  std::vector<int16_t> more(7000);
  while (got < total) {
    AdvanceFakeClock(0.003);
    got += ReadSome(1, ad, got, std::min(3001, total - got));
    // Refill what the board has taken, in pieces of up to 7000 points.
    int32_t room = (ADTask.DaRingLength - ADTask.DaPending);
    int32_t count = std::min<int32_t>(room, 7000);
    if (count > 0) {
      for (int32_t k = 0; k < count; ++k) more[k] = value(appended + k);
      int16_t* list[1] = {more.data()};
      ASSERT_TRUE(AppendToFIFO_Tanq(1, count, false, list)) << Error();
      appended += count;
    }
  }
  ASSERT_EQ(2, Status_Tanq());
  // Tanq-A converts its input after the output of the same step.
  int32_t wrong = 0;
  for (int32_t k = 0; k < total; ++k) wrong += ad[0][k] != value(k);
  EXPECT_EQ(0, wrong);

  // An append of more than the free room would overwrite stimulus not yet
  // written: refused, nothing added.
  int32_t pending = ADTask.DaPending;
  std::vector<int16_t> big(ring);
  int16_t* list[1] = {big.data()};
  EXPECT_FALSE(AppendData_ADTimerTask(ring - pending + 1, 1, 1, list));
  EXPECT_LE(ADTask.DaPending, pending);  // passes only take from it

  // Nobody reads: the ring fills, the pass reads only the free space.
  bool ended = false;
  for (int32_t i = 0; i < 100 && !ended; ++i) {
    AdvanceFakeClock(0.005);
    GetAvailableData_ADTimerTask(ended);
  }
  ASSERT_TRUE(ended);
  EXPECT_EQ(ring, ADTask.AdAvailable);
  EXPECT_EQ(ring, GetAvailableData_ADTimerTask(ended));
  EXPECT_TRUE(ended);  // on every call
  int32_t points = 0;
  bool running = true, timeout = false;
  AvailableStimAndSample_Tanq(points, running, timeout);
  EXPECT_FALSE(running);
  EXPECT_EQ(3, Status_Tanq());
  // A read that halts the board stops the task first and still gets the
  // collected samples.
  int16_t* adBuf[1] = {ad[0].data()};
  ASSERT_TRUE(ReadStimAndSample_Tanq(1, 5000, true, adBuf));
  EXPECT_FALSE(IsRunning_ADTimerTask());
  EXPECT_EQ(1, Status_Tanq());
  EXPECT_EQ(ring - 5000, ADTask.AdAvailable);
  std::string file = DebugFile_TanqDebug;
  // On a busy machine the reads of the main thread may have done every pass
  // before the polling thread woke: its own lines are expected only then.
  const bool threadPassed = ADTask.Passes > 0;
  SetFakeClockAutoAdvance(true);
  Shutdown_Tanq();
  std::string log = temp_folder::Slurp(file);
  EXPECT_NE(std::string::npos, log.find("Start             ")) << log.substr(0, 400);
  EXPECT_NE(std::string::npos, log.find("   20.480ms")) << log.substr(0, 400);
  EXPECT_NE(std::string::npos, log.find("ReadWrite         "));
  if (threadPassed) { EXPECT_NE(std::string::npos, log.find("ReadWrite TASK    ")); }
  EXPECT_NE(std::string::npos, log.find("ReadData          "));
  EXPECT_NE(std::string::npos, log.find("AppendData        "));
  EXPECT_NE(std::string::npos, log.find(" => overflow"));
  EXPECT_NE(std::string::npos, log.find("\nStop"));
}

TEST_F(ADTimerTaskTest, AppendOutsideAContinuousRunIsRefused) {
  ASSERT_TRUE(Open(Board(TanqA_TanqSim), TanqA_BoardKind)) << Error();
  std::vector<int16_t> da(20000, 100), ad(20000);
  int16_t code = 0;
  int16_t* daBuf[1] = {da.data()};
  double interval = 10e-6;
  bool immediate = false;
  StepByStep();
  ASSERT_TRUE(StartStimAndSample_Tanq(1, 1, 20000, 20000, 1, &code, &code, interval, daBuf, nullptr, immediate,
                                      true, false)) << Error();
  EXPECT_FALSE(AppendToFIFO_Tanq(1, 10, false, daBuf));
  EXPECT_EQ("Tanq-A[PCI-0] error: AD-timer task error.", Error());
}

// The DA ring of a direct start wraps exactly at its end; appends that
// would overwrite pending data are refused without a change.
TEST_F(ADTimerTaskTest, AppendFillsToTheRingEndAndGoesOnAtItsStart) {
  ASSERT_TRUE(Open(Board(TanqA_TanqSim), TanqA_BoardKind)) << Error();
  StepByStep();  // the clock stands still: the thread makes no pass
  std::vector<int16_t> ring(1000, -1);
  ASSERT_EQ(0, Start_ADTimerTask(ring.data(), 0, 900, 700, 1000, 2, 10e-6, true));
  EXPECT_EQ(200, ADTask.DaPending);
  std::vector<int16_t> a(80), b(80);
  for (int32_t k = 0; k < 80; ++k) {
    a[k] = static_cast<int16_t>(k);
    b[k] = static_cast<int16_t>(1000 + k);
  }
  int16_t* list[2] = {a.data(), b.data()};
  ASSERT_TRUE(AppendData_ADTimerTask(80, 1, 2, list));
  EXPECT_EQ(360, ADTask.DaPending);
  for (int32_t k = 0; k < 50; ++k) {
    ASSERT_EQ(a[k], ring[900 + 2 * k]) << k;
    ASSERT_EQ(b[k], ring[901 + 2 * k]) << k;
  }
  for (int32_t k = 50; k < 80; ++k) {
    ASSERT_EQ(a[k], ring[2 * (k - 50)]) << k;
    ASSERT_EQ(b[k], ring[2 * (k - 50) + 1]) << k;
  }
  EXPECT_EQ(-1, ring[60]);
  std::vector<int16_t> big(400, 7);
  int16_t* bigList[2] = {big.data(), big.data()};
  EXPECT_FALSE(AppendData_ADTimerTask(321, 1, 2, bigList));  // 642 samples, 640 free
  EXPECT_EQ(360, ADTask.DaPending);
  EXPECT_EQ(-1, ring[60]);
  EXPECT_TRUE(AppendData_ADTimerTask(320, 1, 2, bigList));
  EXPECT_EQ(1000, ADTask.DaPending);
  EXPECT_FALSE(AppendData_ADTimerTask(5, 2, 2, bigList));  // another group size
}

// The thread sleeps on a clock that never moves: the stop wakes it and
// joins it within the kill's grace (a thread that slept on would be left
// running, and the kill would say so), and a read after the stop still
// finds what was there.
TEST_F(ADTimerTaskTest, StopWakesTheSleepingThreadAndJoinsIt) {
  ASSERT_TRUE(Open(Board(TanqB_TanqSim), TanqB_BoardKind)) << Error();
  StepByStep();
  ASSERT_EQ(WriteLine_Hooks, CoreWriteLine_Hooks);  // where the kill would say so
  std::vector<int16_t> ring(4096);
  for (int32_t i = 0; i < 3; ++i) {
    ASSERT_EQ(0, Start_ADTimerTask(ring.data(), 0, 0, 0, 4096, 1, 0.5, false));
    ASSERT_TRUE(IsRunning_ADTimerTask());
    ResetDefaults_Hooks();
    Stop_ADTimerTask();
    for (const std::string& line : DefaultLines_Hooks) EXPECT_EQ(line.find("left running"), std::string::npos) << line;
    EXPECT_EQ(0, ADTask.State);
    EXPECT_EQ(nullptr, ADTask.Thread);
    EXPECT_EQ(0, ADTask.LockCount);
  }
  Stop_ADTimerTask();  // no task: harmless
  EXPECT_EQ(0, ADTask.State);
}

}  // namespace
