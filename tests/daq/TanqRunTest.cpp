/*
 * Checks the Tanq acquisition layer against a simulated board and a fake clock: rounding of
 * channel counts, the interval, step and compression chosen for each board kind, sample averaging,
 * the streaming start, available and read cycle with its pipeline delay and overflow handling, the
 * five-second no-data timeout, blocking runs through the divider model, behaviour with no board
 * open, and the naming of the debug log. A streaming run is started as one stimulus-and-sample
 * job. The clock is then advanced by whole sample intervals plus a nanosecond, so the last
 * conversion counted has happened. Only after that are availability and data polled.
 */
#include <cmath>
#include <vector>

#include "TanqFixture.h"
#include "daq/TanqDebug.h"

namespace {

using TanqRunTest = TanqFixture;

TEST(TanqIntervalTest, ChannelCountsRoundToSequenceLengths) {
  // Each row is {first count, second count, expected length}. The expected length is never below
  // the larger of the two counts: 3 and 7 give 8, 11 and 0 give 16, and 0 and 21 stay 21.
  const int32_t cases[][3] = {{0, 0, 1}, {1, 0, 1}, {2, 1, 2}, {3, 7, 8}, {5, 0, 5}, {9, 2, 10},
                              {11, 0, 16}, {0, 17, 20}, {0, 21, 21}};
  for (const auto& c : cases) EXPECT_EQ(c[2], PhysicalChannels_Tanq(c[0], c[1])) << c[0] << "," << c[1];
}

TEST_F(TanqRunTest, IntervalStepAndCompressionPerBoard) {
  int16_t codes[8] = {0, 1, 2, 3, 4, 5, 6, 7};
  // In the Tanq-A rows the obtained interval is a whole multiple of the step. For example, 0.2 s
  // is 4 × 0.05 s with compression 4, and the 0.17 s request falls to 3 × 0.05 s = 0.15 s with
  // compression 3.
  struct Case {
    uint8_t kind;
    int32_t channels;
    double requested, obtained, step;
    int32_t compression;
  } cases[] = {
      {TanqB_BoardKind, 3, 100e-6, 100e-6, 25e-6, 1},  // sequence 4, 20 ticks
      {TanqA_BoardKind, 1, 0.2, 0.2, 0.05, 4},
      {TanqA_BoardKind, 1, 0.17, 0.15, 0.05, 3},
      {TanqA_BoardKind, 2, 4e-6, 10e-6, 5e-6, 1},
      {LoxarH_BoardKind, 5, 30e-6, 40e-6, 20e-6, 1},  // 3 slots count as 4
  };
  for (const Case& c : cases) {
    SetBoardType_Tanq(c.kind);
    // interval goes in as the request and comes back as the obtained value; step and compression
    // are outputs only.
    double interval = c.requested, step = 0.0;
    int32_t compression = 0;
    ASSERT_TRUE(GetIntervalAndCompression_Tanq(0, c.channels, c.channels, codes, codes, interval, step, compression));
    EXPECT_NEAR(c.obtained, interval, 1e-12) << int(c.kind) << " " << c.requested;
    EXPECT_NEAR(c.step, step, 1e-12) << int(c.kind) << " " << c.requested;
    EXPECT_EQ(c.compression, compression) << int(c.kind) << " " << c.requested;
  }
  // Five inputs on converter 0 need five slots: 25 us at the shortest.
  SetBoardType_Tanq(LoxarH_BoardKind);
  // Input code 0 appears twice and there are no output channels; the 1 us request is raised to 25
  // us.
  int16_t same[5] = {0, 1, 2, 3, 0};
  double interval = 1e-6, step = 0.0;
  int32_t compression = 0;
  ASSERT_TRUE(GetIntervalAndCompression_Tanq(0, 0, 5, same, same, interval, step, compression));
  EXPECT_NEAR(25e-6, interval, 1e-12);
}

TEST(TanqCompressTest, AveragesTheFirstSamplesOfEachGroup) {
  // Groups of three with the first two samples averaged: (3 + 5) / 2 = 4 and (7 + 9) / 2 = 8, so
  // each 100 stays out of the result.
  const int16_t source[6] = {3, 5, 100, 7, 9, 100};
  int16_t out[2] = {};
  CompressData_Tanq(source, out, 2, 3, 2, 1);
  EXPECT_EQ(4, out[0]);
  EXPECT_EQ(8, out[1]);
}

// One DA and one AD channel on Tanq-B at 100 us: the data stream.
TEST_F(TanqRunTest, StreamStartsAfterThePipelineAndALateReaderOverflows) {
  // The simulated board loops each DA output back to its AD input, so after the pipeline the
  // samples read equal the stimulus values in order.
  ASSERT_TRUE(Open(Board(TanqB_TanqSim), TanqB_BoardKind)) << Error();
  std::vector<int16_t> da(100), ad(100);
  // The values 0, 100, ..., 9900 make every sample show its own position.
  for (int k = 0; k < 100; ++k) da[k] = static_cast<int16_t>(100 * k);
  int16_t daCode = 0, adCode = 0;
  int16_t* daBuf[1] = {da.data()};
  int16_t* adBuf[1] = {ad.data()};
  double interval = 100e-6;
  bool immediate = false;
  ASSERT_TRUE(StartStimAndSample_Tanq(1, 1, 100, 100, 1, &daCode, &adCode, interval, daBuf, adBuf, immediate, true,
                                      false));
  int32_t points = 0;
  bool running = false, timeout = true;
  ASSERT_TRUE(AvailableStimAndSample_Tanq(points, running, timeout));
  EXPECT_EQ(-5, points);  // the pipeline samples are still to come
  EXPECT_TRUE(running);
  // Sixty intervals plus a nanosecond give 60 conversions; less the 5 pipeline samples, that
  // leaves 55.
  AdvanceFakeClock(60 * 100e-6 + 1e-9);
  ASSERT_TRUE(AvailableStimAndSample_Tanq(points, running, timeout));
  EXPECT_EQ(55, points);
  ASSERT_TRUE(ReadStimAndSample_Tanq(1, 50, false, adBuf));
  for (int k = 0; k < 50; ++k) ASSERT_EQ(da[k], ad[k]) << k;
  AdvanceFakeClock(50 * 100e-6 + 1e-9);
  ASSERT_TRUE(ReadStimAndSample_Tanq(0, 50, false, adBuf));  // count 0: the started count
  for (int k = 0; k < 50; ++k) ASSERT_EQ(da[50 + k], ad[k]) << k;
  // The stimulus has ended: its last value holds.
  AdvanceFakeClock(10 * 100e-6 + 1e-9);
  ASSERT_TRUE(ReadStimAndSample_Tanq(1, 10, false, adBuf));
  // The last stimulus value is 99 × 100 = 9900.
  for (int k = 0; k < 10; ++k) EXPECT_EQ(9900, ad[k]);
  // A reader 100 s late: the first overflow report is tolerated, the second
  // ends the run with the FIFO taken as full.
  AdvanceFakeClock(100.0);
  // The first query after the long delay reports 262144 and status 2. The second reports the FIFO
  // length and status 3, which Halt_Tanq turns into 1.
  EXPECT_EQ(262144, GetReadAvailable_Tanq());
  EXPECT_EQ(2, Status_Tanq());
  EXPECT_EQ(FIFOLength_TanqBase, GetReadAvailable_Tanq());
  EXPECT_EQ(3, Status_Tanq());
  Halt_Tanq();
  EXPECT_EQ(1, Status_Tanq());
  // Two AD channels conflict with the one the run was started with, so the read fails and sets the
  // error text checked below.
  EXPECT_FALSE(ReadStimAndSample_Tanq(2, 10, false, adBuf));
  EXPECT_EQ("Tanq-B[PCI-0] error: ReadStimAndSample: conflicting numbers of ADC.", Error());
}

TEST_F(TanqRunTest, NoSamplesForFiveSecondsIsATimeoutUnlessWaitingForTheTrigger) {
  ASSERT_TRUE(Open(Board(TanqA_TanqSim), TanqA_BoardKind)) << Error();
  int16_t code = 0;
  std::vector<int16_t> ad(10);
  int16_t* adBuf[1] = {ad.data()};
  double interval = 100e-6;
  bool immediate = false;
  // This run produces samples only after ReleaseTrigger_TanqSim. While it waits, even 30 s passes
  // without a timeout.
  ASSERT_TRUE(StartStimAndSample_Tanq(0, 1, 0, 10, 8, &code, &code, interval, nullptr, adBuf, immediate, true,
                                      false));
  int32_t points = 0;
  bool running = false, timeout = false;
  AdvanceFakeClock(30.0);
  ASSERT_TRUE(AvailableStimAndSample_Tanq(points, running, timeout));
  EXPECT_FALSE(timeout);
  ReleaseTrigger_TanqSim();
  AdvanceFakeClock(20 * 100e-6 + 1e-9);
  ASSERT_TRUE(AvailableStimAndSample_Tanq(points, running, timeout));
  EXPECT_EQ(15, points);  // 20 conversions less the 5 pipeline samples
  ASSERT_TRUE(ReadStimAndSample_Tanq(1, 10, true, adBuf));

  ASSERT_TRUE(StartStimAndSample_Tanq(0, 1, 0, 10, 0, &code, &code, interval, nullptr, adBuf, immediate, true,
                                      false));
  // Frozen, the simulator takes no samples, so the five-second limit is crossed between 4.9 s and
  // 5.1 s; running stays true after the timeout.
  SetFrozen_TanqSim(true);
  AdvanceFakeClock(4.9);
  ASSERT_TRUE(AvailableStimAndSample_Tanq(points, running, timeout));
  EXPECT_FALSE(timeout);
  AdvanceFakeClock(0.2);
  ASSERT_TRUE(AvailableStimAndSample_Tanq(points, running, timeout));
  EXPECT_TRUE(timeout);
  EXPECT_TRUE(running);
}

TEST_F(TanqRunTest, TanqBWritesThreeSamplesForAOnePointStimulus) {
  ASSERT_TRUE(Open(Board(TanqB_TanqSim), TanqB_BoardKind)) << Error();
  int16_t code = 0, da = 1600, ad = 0;
  int16_t* daBuf[1] = {&da};
  int16_t* adBuf[1] = {&ad};
  double interval = 100e-6;
  bool immediate = false;
  ASSERT_TRUE(StartStimAndSample_Tanq(1, 1, 1, 1, 1, &code, &code, interval, daBuf, adBuf, immediate, true, false));
  EXPECT_EQ(3, DacFifoCount_TanqSim());
  EXPECT_EQ(0xC000, SequenceRAM[0]);
}

// The response read through the board layer equals the model cell's:
// input k reads DA output k x gain factor (a resistive divider).
TEST_F(TanqRunTest, BlockingRunsReturnTheCellResponseForOneAndThreeChannels) {
  const struct {
    TanqSimBoard sim;
    uint8_t kind;
  } boards[] = {{TanqA_TanqSim, TanqA_BoardKind}, {TanqB_TanqSim, TanqB_BoardKind}, {TanqH_TanqSim, LoxarH_BoardKind}};
  for (const auto& b : boards) {
    // The second argument to Board is the cell's gain factor, so every input should read half its
    // output.
    ASSERT_TRUE(Open(Board(b.sim, 0.5), b.kind)) << Error();
    for (int32_t channels : {1, 3}) {
      const int32_t n = 200;
      std::vector<std::vector<int16_t>> da(channels, std::vector<int16_t>(n)), ad(channels, std::vector<int16_t>(n));
      int16_t codes[3] = {0, 1, 2};
      int16_t* daBuf[3];
      int16_t* adBuf[3];
      for (int c = 0; c < channels; ++c) {
        // Channel c starts at 1000 × (c + 1) and rises by 400 every 50 samples. Channel 0, for
        // example, gives 1000, 1400, 1800, 2200, which is three changes per channel during the
        // run.
        for (int k = 0; k < n; ++k) da[c][k] = static_cast<int16_t>(1000 * (c + 1) + (k / 50) * 400);
        daBuf[c] = da[c].data();
        adBuf[c] = ad[c].data();
      }
      double interval = 200e-6;
      ASSERT_TRUE(PolyStimAndSample_Tanq(channels, channels, n, n, 1, codes, codes, interval, daBuf, adBuf))
          << Error();
      // Samples taken before a channel's new value reached its output may
      // still show the old one; all others are the divider's output.
      for (int c = 0; c < channels; ++c) {
        int mismatches = 0;
        // Integer halving, for example 1400 / 2 = 700. Up to 4 samples per channel may lag a
        // change, but the last sample must match.
        for (int k = 0; k < n; ++k) mismatches += ad[c][k] != da[c][k] / 2;
        EXPECT_LE(mismatches, 4) << int(b.kind) << " channels " << channels << " channel " << c;
        EXPECT_EQ(da[c][n - 1] / 2, ad[c][n - 1]);
      }
    }
    // Each board is shut down before the next one is opened.
    Shutdown_Tanq();
  }
}

TEST_F(TanqRunTest, ClosedInterfaceLoopsTheStimulusBackAndSamplesZeros) {
  // No board is opened in this test. The response length 3 limits the loop-back copy to the first
  // three stimulus values and leaves the two 9s in place.
  std::vector<int16_t> da = {1, 2, 3, 4, 5}, ad(5, 9);
  double interval = 1e-4;
  StimAndSample_Tanq(0, 0, interval, da.data(), ad.data(), 3, 5);  // a response buffer of 3
  EXPECT_EQ((std::vector<int16_t>{1, 2, 3, 9, 9}), ad);
  // Sampling with nothing open fills all five points with zeros.
  Sample_Tanq(0, interval, ad.data(), 5, 5);
  EXPECT_EQ(std::vector<int16_t>(5, 0), ad);
  // With nothing open, the read-available count is the full FIFO length.
  EXPECT_EQ(FIFOLength_TanqBase, GetReadAvailable_Tanq());
  int16_t code = 0;
  bool immediate = true;
  // A streaming start is refused while nothing is open.
  EXPECT_FALSE(StartStimAndSample_Tanq(0, 1, 0, 5, 0, &code, &code, interval, nullptr, nullptr, immediate, true,
                                       false));
}

TEST_F(TanqRunTest, DebugLogIsNamedByBoardAndStartTime) {
  // UTC keeps the time in the file name independent of the machine's zone.
  ZoneGuard zone("UTC");
  // The fake clock is removed so that the FakeNow time below is the start time the log name is
  // built from.
  RemoveFakeClock();
  FakeNow now(1554818733.0);  // 2019-04-09 14:05:33 UTC
  // Both .On marker files exist before Open, so logging is on from the start.
  temp_folder::Put(P("TanqDebug.On"), "");
  temp_folder::Put(P("ADTaskDebug.On"), "");
  ASSERT_TRUE(Open(Board(TanqA_TanqSim), TanqA_BoardKind)) << Error();
  EXPECT_EQ(P("TanqA_2019-04-09_14-05-33.txt"), std::string(DebugFile_TanqDebug));
  // The self-test's halt paused the log; the next polling task resumes it.
  EXPECT_EQ(4, DebugStatus_TanqDebug);
  // With writing on, an ADC FIFO read and a read-available query each go to the log; the query's
  // line and its time of day are checked below.
  SetWriting_TanqDebug(true);
  ReadFromAdcFIFO_Tanq(nullptr, 0);
  GetReadAvailable_Tanq();
  Shutdown_Tanq();
  EXPECT_EQ(2, DebugStatus_TanqDebug);
  std::string log = temp_folder::Slurp(P("TanqA_2019-04-09_14-05-33.txt"));
  EXPECT_NE(std::string::npos, log.find("GetReadAvailable  14:05:3"));
  // Puts back a fake clock, because this test removed the one it started with.
  InstallFakeClock(1000.0, 1.5e9);
}

}  // namespace
